#pragma once

#include "hashmap.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// The readers report problems on standard output; printing every message would slow fuzzing down to a crawl.
// Set OSTRANE_FUZZ_VERBOSE to see them while reproducing a single input.
inline void quietOutput() {
    if (!getenv("OSTRANE_FUZZ_VERBOSE")) {
        if (!freopen("/dev/null", "w", stdout)) fclose(stdout);
    }
}

// Has every hash table that an input builds checked whole once, as it is
// destroyed after the last change made to it: each change checks only what it
// touched. A broken table ends the run there.
inline void checkEveryTable() { base::checkHashMapsAtTheirEnd = true; }

// Touches every byte of a buffer that claims to hold size bytes, so that a buffer smaller than its owner believes
// shows up as an out-of-bounds read under AddressSanitizer
inline unsigned touch(const unsigned char* data, size_t size) {
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

// Folds a float into a checksum without a conversion that could overflow
inline unsigned bits(float value) {
    unsigned u;
    memcpy(&u, &value, sizeof(u));
    return u;
}

// A broken invariant of a reader's result is a finding like any crash
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                              \
            abort();                                                                                                   \
        }                                                                                                              \
    } while (0)

} // namespace fuzz
