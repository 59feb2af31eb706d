// The analyser is one short batch run whose passes free large working arrays and then allocate about
// as much again. Asking the C library to keep freed memory for those later allocations, instead of
// handing it back to the system, saves a zero-filled page fault per page reused; on images of many
// tiny functions those faults were a third of the run.
#pragma once

// Call once, before the work starts. The heap then only grows for the rest of the process; where the
// C library has no such setting (Windows' heap keeps freed blocks by itself) it does nothing.
void keep_freed_memory();
