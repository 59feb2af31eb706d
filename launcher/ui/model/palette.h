// The three colour palettes that tell the games apart, as packed colours in Dear ImGui's byte order, so
// that the pure helpers and their tests need no Dear ImGui.
#pragma once

#include <cstdint>

namespace theme {

// The packed form of IM_COL32(r, g, b, a): red in the lowest byte.
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{g} << 8) | uint32_t{r};
}

// The colour with its alpha byte replaced by `alpha` (0..255).
constexpr uint32_t with_alpha(uint32_t colour, int alpha) {
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

// A game's colours: top and bottom of its backdrop gradient (top also fills its play buttons), accent
// for its title, selection frame and progress bar.
struct Palette {
    uint32_t top;
    uint32_t bottom;
    uint32_t accent;
};

// The palette of the game at `index` in the collection: green, blue, red-orange, then again.
Palette palette_for(int index);

}  // namespace theme
