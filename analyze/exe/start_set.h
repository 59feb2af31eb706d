// The candidate function starts of one discovery run: one bit per byte address of the text, with
// summary levels (a bit per non-empty 64-bit word of the level below) so that the neighbour searches
// skip empty stretches in a few steps. Addresses outside the text, which only forced entries and odd
// headers give, go to a small std::set beside the bits. A tree node per start cost more than the rest
// of discovery on images of tiny functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace Quillfer {

class StartSet {
public:
    // Bits for the addresses [lo, hi); an empty range keeps every address in the side set.
    StartSet(std::uint32_t lo, std::uint32_t hi);

    // Whether the address was absent (insert) or present (erase).
    bool insert(std::uint32_t address);
    bool erase(std::uint32_t address);
    bool contains(std::uint32_t address) const;
    std::size_t size() const { return size_; }

    // The largest start below address (strict) or not above it.
    std::optional<std::uint32_t> last_before(std::uint32_t address, bool strict) const;
    // The smallest start above address.
    std::optional<std::uint32_t> first_after(std::uint32_t address) const;
    // The smallest start of all.
    std::optional<std::uint32_t> first() const;

private:
    bool in_bits(std::uint32_t address) const { return address >= lo_ && address - lo_ < bits_; }
    void set_bit(std::size_t index);
    void clear_bit(std::size_t index);
    // Largest set index below `below` / smallest set index at or above `from`.
    std::optional<std::size_t> last_set_below(std::size_t below) const;
    std::optional<std::size_t> first_set_from(std::size_t from) const;

    std::uint32_t lo_;
    std::size_t bits_;                                // hi - lo
    std::vector<std::vector<std::uint64_t>> levels_;  // [0] one bit per address; the last has one word
    std::set<std::uint32_t> outside_;
    std::size_t size_ = 0;
};

}  // namespace Quillfer
