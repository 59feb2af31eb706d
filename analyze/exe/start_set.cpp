/*
 * Keeps an ordered set of 32-bit addresses and answers nearest-neighbour queries on it. Every
 * operation first splits by address: those in the constructor's range live in levels_, the others
 * in outside_, and size_ counts both. set_bit and clear_bit keep one rule, that a summary bit is
 * set exactly when the word it stands for is non-zero. The searches depend on it: they climb the
 * levels until a word shows a candidate, then go down again without meeting an empty word. A
 * neighbour query asks both stores and keeps the closer answer.
 */
#include "analyze/exe/start_set.h"

#include <algorithm>
#include <bit>

namespace Quillfer {

namespace {

constexpr std::uint64_t bit_at(std::size_t index) {
    return std::uint64_t{1} << (index % 64);
}

}  // namespace

// A range of 65,536 addresses gives levels of 1024, 16 and 1 words. An empty range leaves levels_
// without any level; in_bits is then false for every address, which keeps contains from touching
// levels_[0].
StartSet::StartSet(std::uint32_t lo, std::uint32_t hi) : lo_(lo), bits_(hi > lo ? hi - lo : 0) {
    for (std::size_t count = bits_; count > 0;) {
        const std::size_t words = (count + 63) / 64;
        levels_.emplace_back(words, 0);
        if (words == 1) break;
        count = words;
    }
}

void StartSet::set_bit(std::size_t index) {
    for (std::vector<std::uint64_t>& level : levels_) {
        std::uint64_t& word = level[index / 64];
        const bool was_empty = word == 0;
        word |= bit_at(index);
        if (!was_empty) return;  // the levels above already mark this word
        index /= 64;
    }
}

void StartSet::clear_bit(std::size_t index) {
    for (std::vector<std::uint64_t>& level : levels_) {
        std::uint64_t& word = level[index / 64];
        word &= ~bit_at(index);
        if (word != 0) return;  // still marked above
        index /= 64;
    }
}

// With only bit 5 set and below = 130, word 2 of level 0 shows nothing, so level 1 is asked for a
// non-empty word under 2. It gives word 0, whose highest set bit is 5.
std::optional<std::size_t> StartSet::last_set_below(std::size_t below) const {
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        std::size_t w = below / 64;
        std::uint64_t mask = 0;
        if (w < levels_[l].size()) {
            // Keeps the bits strictly under below; for a multiple of 64 that is none, and the
            // search moves up a level.
            mask = levels_[l][w] & (bit_at(below) - 1);
        } else {
            // Past the level's end: the whole last word lies below (bits past the end are never set).
            w = levels_[l].size() - 1;
            mask = levels_[l][w];
        }
        if (mask != 0) {
            std::size_t index = w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(mask));
            // Leaves l wrapped round, which is harmless because the function returns straight
            // after.
            while (l-- > 0) {
                index = index * 64 + 63 - static_cast<std::size_t>(std::countl_zero(levels_[l][index]));
            }
            return index;
        }
        // Word w has been searched, so the level above must look strictly below its bit.
        below = w;
    }
    return std::nullopt;
}

std::optional<std::size_t> StartSet::first_set_from(std::size_t from) const {
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        const std::size_t w = from / 64;
        // Climbing from a level's last word can give an index past the next level's end, such as
        // 64 in a one-word level; nothing higher is set then.
        if (w >= levels_[l].size()) return std::nullopt;
        const std::uint64_t mask = levels_[l][w] & ~(bit_at(from) - 1);
        if (mask != 0) {
            std::size_t index = w * 64 + static_cast<std::size_t>(std::countr_zero(mask));
            while (l-- > 0) {
                index = index * 64 + static_cast<std::size_t>(std::countr_zero(levels_[l][index]));
            }
            return index;
        }
        from = w + 1;
    }
    return std::nullopt;
}

bool StartSet::insert(std::uint32_t address) {
    if (!in_bits(address)) {
        const bool added = outside_.insert(address).second;
        size_ += added ? 1 : 0;
        return added;
    }
    if (contains(address)) return false;
    set_bit(address - lo_);
    ++size_;
    return true;
}

bool StartSet::erase(std::uint32_t address) {
    if (!in_bits(address)) {
        const bool removed = outside_.erase(address) != 0;
        size_ -= removed ? 1 : 0;
        return removed;
    }
    if (!contains(address)) return false;
    clear_bit(address - lo_);
    --size_;
    return true;
}

bool StartSet::contains(std::uint32_t address) const {
    if (!in_bits(address)) return outside_.count(address) != 0;
    const std::size_t index = address - lo_;
    return (levels_[0][index / 64] & bit_at(index)) != 0;
}

std::optional<std::uint32_t> StartSet::last_before(std::uint32_t address, bool strict) const {
    // Everything below `limit` qualifies.
    const std::uint64_t limit = std::uint64_t{address} + (strict ? 0 : 1);
    std::optional<std::uint32_t> best;
    // A non-strict query for 0xFFFFFFFF gives the limit 0x100000000, which no set key can hold, so
    // all of outside_ qualifies.
    if (limit > 0xFFFFFFFFu) {
        if (!outside_.empty()) best = *outside_.rbegin();
    } else if (const auto it = outside_.lower_bound(static_cast<std::uint32_t>(limit));
               it != outside_.begin()) {
        best = *std::prev(it);
    }
    if (limit > lo_ && bits_ > 0) {
        const std::size_t below = static_cast<std::size_t>(std::min<std::uint64_t>(limit - lo_, bits_));
        if (const std::optional<std::size_t> index = last_set_below(below)) {
            const auto found = static_cast<std::uint32_t>(lo_ + *index);
            // outside_ can hold addresses on either side of the range, so neither store's answer
            // wins by default.
            if (!best || found > *best) best = found;
        }
    }
    return best;
}

std::optional<std::uint32_t> StartSet::first_after(std::uint32_t address) const {
    // Adding 1 would wrap to 0 and return the smallest start instead of none.
    if (address == 0xFFFFFFFFu) return std::nullopt;
    const std::uint32_t from = address + 1;
    std::optional<std::uint32_t> best;
    if (const auto it = outside_.lower_bound(from); it != outside_.end()) best = *it;
    if (bits_ > 0 && std::uint64_t{from} < std::uint64_t{lo_} + bits_) {
        const std::size_t index_from = from < lo_ ? 0 : from - lo_;
        if (const std::optional<std::size_t> index = first_set_from(index_from)) {
            const auto found = static_cast<std::uint32_t>(lo_ + *index);
            if (!best || found < *best) best = found;
        }
    }
    return best;
}

std::optional<std::uint32_t> StartSet::first() const {
    // first_after excludes its argument, so address 0 needs its own test.
    if (contains(0)) return 0;
    return first_after(0);
}

}  // namespace Quillfer
