#pragma once

namespace base {

// Keeps up to 256 MiB of freed heap in the process instead of handing the top
// of the heap back to the system, so that memory freed by one frame (or one
// parse) serves the next without faulting its pages in again. The game calls
// it once before anything is drawn; the benchmarks call it to measure what the
// game sees.
void keepFreedMemory();

} // namespace base
