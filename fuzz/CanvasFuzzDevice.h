#pragma once

// The device of the canvas fuzz targets: the null device with buffers of
// exactly their size, mapped whole, so that the address sanitizer watches
// every write into the batch geometry.
//
// Threading: the batching jobs write mapped buffers on workers; creation and
// deletion are the main thread's.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "fuzz/FuzzSupport.h"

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
