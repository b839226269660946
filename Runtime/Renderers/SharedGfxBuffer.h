#pragma once

// A counted device buffer shared by a skinned renderer and the render nodes
// that draw it (label Geometry). The count starts at 1; the last release
// deletes the device buffer through the current device. It is the mesh
// snapshot's first-stream holder (MeshRenderingData), so a node drawing the
// skinned vertices keeps the buffer alive.
//
// Acquire reuses `existing` when it holds the only reference, its buffer is
// not lost and the descriptor matches (or, with acceptLarger, is at least as
// large); otherwise it drops one reference of `existing` and makes a new
// buffer. MakeUnique answers the object itself when it holds the only
// reference, else a new buffer of the same descriptor (one reference of the
// old dropped), so a buffer an earlier node still draws is never rewritten.
//
// Threading: the count changes atomically on any thread; Acquire and
// MakeUnique run on the main thread.

#include "Runtime/Meshes/MeshRenderingData.h"

class SharedGfxBuffer : public GfxBufferHolder
{
public:
    ~SharedGfxBuffer() override;
    static SharedGfxBuffer* Acquire(SharedGfxBuffer* existing, const GfxBufferDesc& desc, bool acceptLarger);
    static SharedGfxBuffer* MakeUnique(SharedGfxBuffer* buffer);
    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // Null-safe.
    static void Release(SharedGfxBuffer* buffer);
    bool IsShared() const { return __atomic_load_n(&refCount, __ATOMIC_ACQUIRE) > 1; }
};
