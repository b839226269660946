#pragma once

// The per-frame vertex and index chunks of a device (immediate mode, batching
// and generated geometry), as far as the device layer sees them: a device
// creates one on first use (CreateDynamicGeometryBuffer) and passes each new
// frame number on. The mesh layer gives the buffer that keeps its chunks in
// memory (MemoryDynamicGeometryBuffer, Runtime/Meshes).

#include <cstdint>

class DynamicGeometryBuffer
{
public:
    virtual ~DynamicGeometryBuffer() = default;
    virtual void AdvanceFrame(uint32_t frame) { m_Frame = frame; }
    uint32_t GetFrame() const { return m_Frame; }

private:
    uint32_t m_Frame = 0;
};
