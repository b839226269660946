#pragma once

// The engine side of a script's compute buffer: element count, stride,
// type flags and the device identifier (0 once destroyed). Identifiers come
// from the real device's process-wide counter, so they are valid at once
// behind a recording client; the other calls go to the calling thread's
// device.
//
// Sizes are counted in 64 bits: a count x stride above 4 GB, or a negative
// count or stride, is refused with an error and makes no device buffer.
// Data transfers are cut to the buffer and down to whole elements.
//
// Buffers with a device identifier are listed in a registry, so holders that
// keep only an identifier or a pointer (command buffers) can tell a live
// buffer from a released one when they run.
//
// A script's buffer that is dropped without Release reaches the engine on
// the runtime's finalizer thread, which must not touch the device: its
// record (made with ORVEX_NEW under label Shader) is queued and destroyed
// with its device buffer on the main thread, at the next buffer creation,
// release or dispatch.
//
// Threading: main thread, but for ReleaseFromFinalizer (any thread).

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum ComputeBufferType : uint32_t
{
    kComputeBufferTypeDefault = 0,
    kComputeBufferTypeRaw = 1,
    kComputeBufferTypeAppend = 2,
    kComputeBufferTypeCounter = 4,
    kComputeBufferTypeIndirectArguments = 0x100,
};

class ComputeBuffer
{
public:
    ComputeBuffer() = default;
    ~ComputeBuffer() { DestroyBuffer(); }
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // False (no device buffer) for sizes refused as above.
    bool InitBuffer(int32_t count, int32_t stride, uint32_t type);
    void DestroyBuffer();
    // Bytes moved: min(count x stride, byteCount) in whole elements; 0
    // for null data, no bytes or no buffer.
    size_t SetData(const void* data, size_t byteCount);
    size_t GetData(void* out, size_t byteCount) const;
    // Only buffers with a hidden counter (append or counter).
    void SetCounterValue(uint32_t value);
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t offset);

    int32_t GetCount() const { return m_Count; }
    int32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetID() const { return m_ID; }
    bool HasCounter() const { return (m_Type & (kComputeBufferTypeAppend | kComputeBufferTypeCounter)) != 0; }

    // Queues `buffer` (null does nothing) for DestroyFinalized.
    static void ReleaseFromFinalizer(ComputeBuffer* buffer);
    // Main thread: destroys and frees every queued buffer.
    static void DestroyFinalized();

    // The live buffer of that identifier, or null (0, or released).
    static ComputeBuffer* FindLive(ComputeBufferID id);
    // Whether `buffer` is a live buffer with a device identifier.
    static bool IsLive(const ComputeBuffer* buffer);

private:
    size_t TransferSize(size_t byteCount) const;

    int32_t m_Count = 0;
    int32_t m_Stride = 0;
    uint32_t m_Type = 0;
    ComputeBufferID m_ID = 0;
};
