// The analyser's memory hints change nothing the program can see: an advised array keeps every value,
// also across pages the system backs differently, and odd ranges (empty, unaligned, tiny) are harmless.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "analyze/platform/heap_reuse.h"
#include "analyze/platform/large_arrays.h"

namespace {

TEST(MemoryHints, AdvisedArraysKeepTheirValues) {
    keep_freed_memory();
    const struct {
        const char* name;
        std::size_t words;
        std::size_t skip;  // words left out at the front, so that the advised range starts unaligned
    } cases[] = {{"empty", 0, 0},
                 {"one word", 1, 0},
                 {"below a large page", 1000, 3},
                 {"many large pages", 3 << 20, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> values(c.words + c.skip);
        std::iota(values.begin(), values.end(), 1u);
        advise_large_array(values.data() + c.skip, c.words * sizeof(std::uint32_t));
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], i + 1);
        // Memory handed back and allocated again after the hints still holds what is written to it.
        values = {};
        std::vector<std::uint32_t> again(c.words + c.skip, 7u);
        for (std::uint32_t v : again) ASSERT_EQ(v, 7u);
    }
    advise_large_array(nullptr, 0);
}

}  // namespace
