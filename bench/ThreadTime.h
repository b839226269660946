#pragma once

// The calling thread's processor time in seconds, for benchmarks that time
// their iterations themselves: an iteration that the scheduler stops for
// another program (the benchmark cores are shared) is not charged for the
// time it waited.
//
// Threading: any thread, its own time.

#include <ctime>

inline double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}
