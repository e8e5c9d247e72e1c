#pragma once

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
