#pragma once

#include <ctime>

// The calling thread's own processor time in seconds (user and system, page
// faults included). On a shared machine, time that other processes take is
// no part of either side of a comparison.
inline double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
