// The analyser is one short batch run whose passes free large working arrays and then allocate about
// as much again. Asking the C library to keep freed memory for those later allocations, instead of
// handing it back to the system, saves a zero-filled page fault per page reused; on images of many
// tiny functions that was about a quarter of the run.
#pragma once

// Call once, before the work starts. The heap then only grows for the rest of the process; where the
// C library has no such setting it does nothing. Windows' heap does not keep such memory by itself: it
// hands a block above its large-block threshold (about 1 MiB in a 64-bit process) back to the system
// on free, so a Windows form of this hint would need the same care.
void keep_freed_memory();
