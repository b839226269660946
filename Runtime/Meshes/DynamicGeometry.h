#pragma once

// The mesh layer's dynamic geometry for the graphics device: the buffer that
// keeps its per-frame chunks in plain memory (the null device's), and the
// dynamic-geometry frame counter the device's frame sync advances with.
//
// Least form: chunks are not handed out yet; the buffer records the frame.
//
// Threading: the counter and the buffer are used from the main thread.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

class MemoryDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit MemoryDynamicGeometryBuffer(MemoryLabel label) : m_Label(label) {}
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

// Made under `label`; the device deletes it under its own label.
DynamicGeometryBuffer* CreateMemoryDynamicGeometryBuffer(MemoryLabel label);

// The current value of the frame counter, then one more.
uint32_t GetDynamicGeometryFrame();

// Fills the device layer's mesh entries (GfxDeviceHooks).
void InstallMeshDeviceHooks();
