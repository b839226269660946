#pragma once

// System memory under every allocator: 16-byte-aligned blocks from the C run
// time, counted in one process-wide byte counter.

#include <cstddef>

void* LowLevelAllocate(size_t size);
void* LowLevelReallocate(void* ptr, size_t newSize, size_t oldSize);
void LowLevelFree(void* ptr, size_t size);
size_t GetLowLevelAllocatedBytes();

// Test hook: while set, LowLevelAllocate answers null for sizes of at least
// this many bytes (0 turns it off).
void SetLowLevelAllocateFailureThreshold(size_t bytes);
