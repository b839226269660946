#pragma once

// The Vulkan device's dynamic geometry buffer: the device layer's chunked
// form (DynamicGeometryBufferPooled.h, packed mode) over Vulkan vertex and
// index buffers made, written and drawn through the owning device. Chunk
// buffers are 4 MiB on the core device and 512 KiB on a graphics-job
// context device (at least 64 KiB, more for a larger write); quads are
// drawn as triangles.
//
// Threading: one per recording device, used on that device's thread.

#include <cstdint>

#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"

constexpr uint32_t kVKDynamicChunkSize = 0x400000;
constexpr uint32_t kVKContextDynamicChunkSize = 0x80000;

class DynamicGeometryBufferVK : public DynamicGeometryBufferPooled
{
public:
    DynamicGeometryBufferVK(GfxDevice& device, uint32_t chunkSize)
        : DynamicGeometryBufferPooled(device, kModePacked, chunkSize, chunkSize, true)
    {
    }
};
