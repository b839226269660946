#pragma once

// The main thread's identifier: recorded once by the player start-up, before
// any other engine thread exists, and read by every main-thread test. Until it
// is recorded no thread counts as the main thread.
//
// ThreadId is the kernel thread identifier (gettid, 32 bits), cached per
// thread. SetMainThreadId records it once; IsMainThread answers false for
// every thread until then. InitializeMainThreadMemory (MemoryManager.h)
// claims the place for the caller when no main thread was recorded, so test
// and bench mains call it directly.

#include "Runtime/Core/Threads/PlatformThread.h"

void SetMainThreadId(ThreadId thread);
ThreadId GetMainThreadId();
// Records the calling thread as the main thread unless one is recorded
// already; of threads claiming at once exactly one is recorded. True when
// the caller is the main thread afterwards.
bool ClaimMainThread();
// CurrentThreadId() equals the recorded main thread identifier.
bool IsMainThread();
