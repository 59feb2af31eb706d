// POSIX side of advise_large_array: madvise(MADV_HUGEPAGE) on the 2 MiB-aligned middle of the range,
// for kernels whose transparent huge pages are enabled on request only.
#include "analyze/platform/large_arrays.h"

#include <cstdint>

#include <sys/mman.h>

LargePageSpan large_page_middle(std::uintptr_t begin, std::size_t bytes) {
    constexpr std::uintptr_t kMask = (std::uintptr_t{2} << 20) - 1;
    if (bytes > UINTPTR_MAX - begin) return {};
    const std::uintptr_t last = (begin + bytes) & ~kMask;
    // Checked first, so that rounding begin up cannot pass the top of memory.
    if (last <= begin) return {};
    const std::uintptr_t first = (begin + kMask) & ~kMask;
    if (last <= first) return {};
    return {first, last - first};
}

void advise_large_array(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const LargePageSpan span = large_page_middle(reinterpret_cast<std::uintptr_t>(data), bytes);
    if (span.bytes > 0) ::madvise(reinterpret_cast<void*>(span.first), span.bytes, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
