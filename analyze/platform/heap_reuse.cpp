// POSIX side of keep_freed_memory: glibc's malloc settings; other C libraries are left as they are.
#include "analyze/platform/heap_reuse.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keep_freed_memory() {
#if defined(__GLIBC__)
    // Large blocks would each get their own mapping, unmapped again on free; from the heap they are
    // reused. The heap's free top is never given back (trimmed) while the run lasts.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}
