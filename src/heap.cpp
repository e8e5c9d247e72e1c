/*
 * Sets glibc's heap trim threshold to 268,435,456 bytes through mallopt.
 */
#include "heap.h"

#include <malloc.h>

namespace base {

void keepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 256 << 20); }

} // namespace base
