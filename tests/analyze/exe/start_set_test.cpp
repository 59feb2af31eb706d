// The discovery's start set against std::set, the structure it replaces, under random inserts, erases
// and neighbour searches: inside the bit range, outside it, and at both ends of the address space.
#include "analyze/exe/start_set.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

#include <fmt/format.h>

namespace Quillfer {
namespace {

// Applies the same random inserts and erases to a StartSet and a std::set and demands equal
// answers after each step. The two reference functions derive the expected neighbour from the
// ordered set, with nullopt where there is none. Each case builds both containers afresh for its
// own bit range, and a closing walk compares the full contents.
std::optional<std::uint32_t> reference_before(const std::set<std::uint32_t>& s, std::uint32_t a,
                                              bool strict) {
    // With {4, 8} and a = 8, lower_bound stops at 8, so the element before it is 4; upper_bound
    // stops at the end, so the element before it is 8 itself.
    auto it = strict ? s.lower_bound(a) : s.upper_bound(a);
    if (it == s.begin()) return std::nullopt;
    return *std::prev(it);
}

std::optional<std::uint32_t> reference_after(const std::set<std::uint32_t>& s, std::uint32_t a) {
    auto it = s.upper_bound(a);
    if (it == s.end()) return std::nullopt;
    return *it;
}

TEST(StartSet, AgreesWithAnOrderedSet) {
    const struct {
        const char* name;
        std::uint32_t lo, hi;
        std::uint32_t span_lo, span_hi;  // where the random addresses fall
    } cases[] = {
        {"inside a small text", 0x80010000u, 0x80010100u, 0x80010000u, 0x80010100u},
        {"text and both sides", 0x80010000u, 0x80011000u, 0x8000FF00u, 0x80011100u},
        {"several summary levels", 0x80000000u, 0x80200000u, 0x80000000u, 0x80200000u},
        {"no text: all beside", 0x80010000u, 0x80010000u, 0x8000FF00u, 0x80010100u},
        {"address space ends", 0u, 0x100u, 0u, 0x100u},
        {"top of the address space", 0xFFFFFF00u, 0xFFFFFFFFu, 0xFFFFFE00u, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed in each case makes a failing step number reachable again on the next run.
        std::mt19937 random(2026);
        std::uniform_int_distribution<std::uint32_t> address(c.span_lo, c.span_hi);
        StartSet starts(c.lo, c.hi);
        std::set<std::uint32_t> expected;
        for (int step = 0; step < 4000; ++step) {
            // Both ends of the address space are forced in, even where the span does not reach
            // them. Step 0 divides by both numbers and takes the highest address.
            const std::uint32_t a = step % 97 == 0 ? 0xFFFFFFFFu : step % 89 == 0 ? 0u : address(random);
            SCOPED_TRACE(fmt::format("step {} at {:#x}", step, a));
            // Half of the draws insert and a quarter erase; the rest change nothing, so the
            // queries below also run on an untouched set.
            switch (random() % 4) {
                case 0:
                case 1:
                    ASSERT_EQ(starts.insert(a), expected.insert(a).second);
                    break;
                case 2:
                    ASSERT_EQ(starts.erase(a), expected.erase(a) != 0);
                    break;
                default:
                    break;
            }
            ASSERT_EQ(starts.size(), expected.size());
            ASSERT_EQ(starts.contains(a), expected.count(a) != 0);
            ASSERT_EQ(starts.last_before(a, true), reference_before(expected, a, true));
            ASSERT_EQ(starts.last_before(a, false), reference_before(expected, a, false));
            ASSERT_EQ(starts.first_after(a), reference_after(expected, a));
        }
        // Walking from the first start visits every start in order.
        std::vector<std::uint32_t> walked;
        // The walk ends when first_after finds nothing above the last start.
        for (std::optional<std::uint32_t> s = starts.first(); s; s = starts.first_after(*s))
            walked.push_back(*s);
        EXPECT_EQ(walked, std::vector<std::uint32_t>(expected.begin(), expected.end()));
    }
}

}  // namespace
}  // namespace Quillfer
