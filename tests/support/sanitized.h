#pragma once
// Whether this build runs under AddressSanitizer, where a program runs
// several times slower: tests wait longer there, for the same things, and
// the long random and sweeping tests run a part of what the optimised build
// runs. That part is the start of the same run (the same configurations from
// the same seeds, the same frames), or every second or fourth step of a
// sweep whose steps lie side by side (a length of 1 in the optimised build
// and the stride under the sanitizers), and long enough to reach every kind of
// step and every branch of the code the whole run reaches: the sanitizers
// look at each path the code takes, and the optimised build takes every
// configuration. OSTRANE_SHORT_RUNS asks any build for the short runs, to
// compare what the two reach.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

#ifdef OSTRANE_SHORT_RUNS
constexpr bool SHORT_RUNS = true;
#else
constexpr bool SHORT_RUNS = SANITIZED;
#endif

// The length of a long run: whole in the optimised build, its start under
// the sanitizers
constexpr int runLength(int whole, int sanitized) { return SHORT_RUNS ? sanitized : whole; }

// A time to wait in milliseconds, as long again several times over in the
// sanitizer build
constexpr int patience(int ms) { return SANITIZED ? ms * 4 : ms; }
