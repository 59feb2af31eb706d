// Large working arrays that are filled once from start to end: asks the system to back them with large
// pages where it can. Filling an array of records for every function of a big image otherwise costs a
// page fault per 4 KiB, which was the larger part of the time on images of many tiny functions.
#pragma once

#include <cstddef>

// A hint only: nothing changes for the caller if the system ignores it or the range is too small.
void advise_large_array(void* data, std::size_t bytes);
