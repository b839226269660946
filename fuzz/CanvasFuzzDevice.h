#pragma once

// The device of the canvas fuzz targets: the null device with buffers of
// exactly their size, mapped whole, so that the address sanitizer watches
// every write into the batch geometry; and the start the targets share (the
// object world, the shader property names, the device as the main one and
// two workers).
//
// Threading: the batching jobs write mapped buffers on workers; creation and
// deletion are the main thread's.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"

struct FuzzBuffer : GfxBuffer
{
    std::vector<uint8_t> bytes;
};

class FuzzDevice : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t) override
    {
        FuzzBuffer* buffer = new FuzzBuffer;
        buffer->desc = desc;
        buffer->bytes.resize(size_t(desc.size));
        return buffer;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        FuzzBuffer* own = static_cast<FuzzBuffer*>(buffer);
        FUZZ_CHECK(offset + size <= own->bytes.size());
        return own->bytes.data() + offset;
    }
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<FuzzBuffer*>(buffer); }
};

// Starts what the canvas targets run on; the device lives for the process.
inline FuzzDevice* StartCanvasFuzzEngine(const char* jobSystemName)
{
    fuzzobjects::Initialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    FuzzDevice* device = new FuzzDevice;
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    CreateJobSystem(jobSystemName, "Worker Thread", 2);
    return device;
}
