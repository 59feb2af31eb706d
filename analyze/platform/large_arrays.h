// Large working arrays that are filled once from start to end: asks the system to back them with large
// pages where it can. Filling an array of records for every function of a big image otherwise costs a
// page fault per 4 KiB, which was the larger part of the time on images of many tiny functions.
#pragma once

#include <cstddef>
#include <cstdint>

// A hint only: nothing changes for the caller if the system ignores it or the range is too small.
void advise_large_array(void* data, std::size_t bytes);

// The whole 2 MiB-aligned large pages inside [begin, begin + bytes): the part the hint is given for.
struct LargePageSpan {
    std::uintptr_t first = 0;
    std::size_t bytes = 0;  // 0 when not one whole large page fits, or the range passes the top of memory
    bool operator==(const LargePageSpan&) const = default;
};
LargePageSpan large_page_middle(std::uintptr_t begin, std::size_t bytes);
