// The fixed palette table.
#include "launcher/ui/model/palette.h"

#include <array>

namespace theme {
namespace {

constexpr std::array<Palette, 3> kPalettes = {{
    {rgba(18, 64, 40, 255), rgba(6, 20, 14, 255), rgba(90, 220, 120, 255)},  // green
    {rgba(16, 52, 70, 255), rgba(6, 16, 24, 255), rgba(80, 190, 235, 255)},  // blue
    {rgba(72, 24, 20, 255), rgba(22, 8, 8, 255), rgba(240, 110, 80, 255)},   // red-orange
}};

}  // namespace

Palette palette_for(int index) {
    const int n = static_cast<int>(kPalettes.size());
    // The remainder must be non-negative before the cast, or it would become a huge index: with
    // three palettes, -1 gives 2 (red-orange) and 4 gives 1 (blue).
    return kPalettes[static_cast<std::size_t>(((index % n) + n) % n)];
}

}  // namespace theme
