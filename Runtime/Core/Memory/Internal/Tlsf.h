#pragma once

// Two-level segregated fit over one memory pool: constant-time allocation and
// free with immediate coalescing. The control structure (free-list heads and
// bitmaps) sits at the start of the pool memory. Sizes are counted in 8-byte
// granules; each block carries one 8-byte header word. Not thread-safe.
//
// Our own implementation: 32 second-level lists, blocks up to 1 GiB; the
// accepted pool range is derived from the control structure's size.

#include <cstddef>

typedef void* TlsfHandle;

// Smallest and largest pool memory (control structure included) accepted.
size_t TlsfMinimumPoolBytes();
size_t TlsfMaximumPoolBytes();

// Null, with a message on the console, when `bytes` is out of range.
TlsfHandle TlsfCreateWithPool(void* memory, size_t bytes);
void* TlsfMemalign(TlsfHandle tlsf, size_t alignment, size_t size);
void TlsfFree(TlsfHandle tlsf, void* ptr);
// Resizes in place when the block or its free neighbour allows, else moves
// within the pool; null (old block kept) when the pool cannot serve.
void* TlsfReallocAligned(TlsfHandle tlsf, void* ptr, size_t alignment, size_t size);
size_t TlsfBlockSize(const void* ptr);
// Verifies bitmaps, free lists and the physical block chain.
bool TlsfCheck(TlsfHandle tlsf);

// Visits every block of the pool; a null walker prints each block.
typedef void (*TlsfWalker)(void* ptr, size_t size, int used, void* user);
void TlsfWalkPool(TlsfHandle tlsf, TlsfWalker walker, void* user);
