// POSIX side of advise_large_array: madvise(MADV_HUGEPAGE) on the 2 MiB-aligned middle of the range,
// for kernels whose transparent huge pages are enabled on request only.
#include "analyze/platform/large_arrays.h"

#include <cstdint>

#include <sys/mman.h>

void advise_large_array(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
