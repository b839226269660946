#pragma once

// The main thread's identifier: recorded once by the player start-up, before
// any other engine thread exists, and read by every main-thread test. Until it
// is recorded no thread counts as the main thread.

#include "Runtime/Core/Threads/PlatformThread.h"

void SetMainThreadId(ThreadId thread);
ThreadId GetMainThreadId();
// CurrentThreadId() equals the recorded main thread identifier.
bool IsMainThread();
