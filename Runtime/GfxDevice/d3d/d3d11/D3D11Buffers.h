#pragma once

// Vertex and index buffers of the Direct3D 11 back end. A buffer keeps the
// description it was made from (the generic part) and its Direct3D buffer,
// null when creation failed: such a buffer stays a live object whose
// updates do nothing and whose writes report. The description's mode picks
// the usage and the map type:
//   0 static        DEFAULT, no CPU access, mapped with WRITE (which fails)
//   1 dynamic       DYNAMIC + CPU write, WRITE_DISCARD
//   2 appended      DYNAMIC + CPU write, WRITE_DISCARD at offset 0, else
//                   WRITE_NO_OVERWRITE
//   3 stream output DEFAULT, bound for stream output too
// Indices are always 16-bit.
//
// The draws (GfxDeviceD3D11::DrawBuffers and its kin, D3D11Buffers.cpp)
// bind the streams, the input layout of the current vertex program, the
// index buffer and the topology, keep the built-in per-draw buffer
// "OrvexDrawCallInfo" (first instance, instance count) current, repeat the
// draws per eye in single-pass stereo and count into the frame statistics.
//
// Threading: the thread that owns the device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct GfxBufferD3D11 : GfxBuffer
{
    ~GfxBufferD3D11() override
    {
        if (buffer != nullptr)
            buffer->Release();
    }
    d3d11::Buffer* buffer = nullptr;
};

// The map type of a write at `offset` into a buffer of `mode`.
int32_t GetBufferMapTypeD3D11(int32_t mode, size_t offset);
// Primitives of `count` indices (or vertices) of a primitive type.
uint32_t CountPrimitivesD3D11(int32_t primitive, uint32_t count);
