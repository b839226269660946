#pragma once

// The memory code's view of the main thread: the identifier the threads layer
// records, which the memory code records itself when start-up has not done so
// yet (the first allocations can come before). Internal to Runtime/Core/Memory.

#include <cstdint>

// Records the calling thread as the main thread (first call wins unless
// `force` is set).
void MemorySetMainThread(bool force);
bool MemoryHasMainThread();
bool MemoryIsMainThread();
