#pragma once

// Platform thread functions: the caller's thread identifier, sleeping and the
// name a debugger or the kernel shows for a thread. Any thread.
//
// Sleeping goes through a replaceable hook so that code which sleeps (spin
// loops, retry loops) can be checked without depending on real time.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

// The kernel's identifier of a thread (never 0 for a live thread).
typedef uint32_t ThreadId;

ThreadId CurrentThreadId();

// Sleeps seconds x 1,000 milliseconds, truncated towards zero; negative and
// zero durations only give up the rest of the time slice.
void ThreadSleep(double seconds);

// Names the thread for debuggers and system tools. The kernel keeps only
// kKernelThreadNameLength bytes, so it is given the name cut there (never in
// the middle of a UTF-8 sequence). A null name does nothing.
enum
{
    kKernelThreadNameLength = 15
};
void SetThreadDebugName(ThreadId thread, const char* name);

// Writes the form of name that the kernel keeps into out (at least
// kKernelThreadNameLength + 1 bytes), always terminated.
void CutThreadNameForKernel(const char* name, char* out);
