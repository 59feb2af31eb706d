// The range the large-page hint is given for: only whole 2 MiB-aligned pages inside the array, never
// a byte outside it, and nothing for a range that would pass the top of memory.
#include "analyze/platform/large_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LargePageMiddle, WholeAlignedPagesInside) {
    constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
    constexpr std::uintptr_t kAt = 64 * kPage;
    constexpr std::uintptr_t kTop = UINTPTR_MAX - kPage + 1;  // the last large page of memory
    struct Case {
        const char* name;
        std::uintptr_t begin;
        std::size_t bytes;
        LargePageSpan span;
    };
    const Case cases[] = {
        {"empty", kAt, 0, {}},
        {"null and empty", 0, 0, {}},
        {"one byte short of a page", kAt, kPage - 1, {}},
        {"exactly one page", kAt, kPage, {kAt, kPage}},
        {"one page from an unaligned start", kAt + 4, kPage, {}},
        {"one page with a ragged start", kAt - 4, kPage + 4, {kAt, kPage}},
        {"one page with both ends ragged", kAt - 4, kPage + 8, {kAt, kPage}},
        {"ragged ends around two pages", kAt + 1, 3 * kPage, {kAt + kPage, 2 * kPage}},
        {"the page at address 0", 0, kPage, {0, kPage}},
        {"small range in the last page", UINTPTR_MAX - 10, 5, {}},
        {"unaligned start in the last page, to its end", kTop + 4, kPage - 5, {}},
        {"the last page to the last byte", kTop, kPage - 1, {}},
        {"past the top of memory", UINTPTR_MAX - 10, 20, {}},
        {"the whole address space", 0, UINTPTR_MAX, {0, kTop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LargePageSpan span = large_page_middle(c.begin, c.bytes);
        EXPECT_EQ(span.first, c.span.first);
        EXPECT_EQ(span.bytes, c.span.bytes);
    }
}

}  // namespace
