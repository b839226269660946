/*
 * Ties each compute buffer record to a device buffer and to a registry keyed by identifier.
 * InitBuffer enters a record once the device has given it a nonzero identifier, and DestroyBuffer,
 * which the destructor also runs, takes it out again. Transfers and counter calls do nothing while
 * the identifier is 0. The registry has no lock and stays on the main thread; only the queue of
 * finalized buffers is shared between threads.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include <unordered_map>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
std::unordered_map<ComputeBufferID, ComputeBuffer*>& LiveBuffers()
{
    static std::unordered_map<ComputeBufferID, ComputeBuffer*> buffers;
    return buffers;
}

// The buffers finalized off the main thread, under their mutex. Never
// destroyed: the finalizer thread may run during the process's exit.
struct FinalizedBuffers
{
    Mutex mutex;
    dynamic_array<ComputeBuffer*> buffers{kMemShader};
};
FinalizedBuffers& Finalized()
{
    static FinalizedBuffers* finalized = new FinalizedBuffers();
    return *finalized;
}
} // namespace

void ComputeBuffer::ReleaseFromFinalizer(ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    FinalizedBuffers& finalized = Finalized();
    Mutex::AutoLock lock(finalized.mutex);
    finalized.buffers.push_back(buffer);
}

void ComputeBuffer::DestroyFinalized()
{
    // The queue is copied and emptied under the mutex but destroyed after it is released, so a
    // finalizer thread never waits for device calls.
    dynamic_array<ComputeBuffer*> queued(kMemTempAlloc);
    {
        FinalizedBuffers& finalized = Finalized();
        Mutex::AutoLock lock(finalized.mutex);
        if (finalized.buffers.empty())
            return;
        queued = finalized.buffers;
        finalized.buffers.clear();
    }
    for (ComputeBuffer* buffer : queued)
        ORVEX_DELETE(buffer, kMemShader);
}

ComputeBuffer* ComputeBuffer::FindLive(ComputeBufferID id)
{
    if (id == 0)
        return nullptr;
    const auto found = LiveBuffers().find(id);
    return found != LiveBuffers().end() ? found->second : nullptr;
}

bool ComputeBuffer::IsLive(const ComputeBuffer* buffer)
{
    // Reads the identifier through the pointer, so the record itself must still exist; the lookup
    // then checks that the identifier is listed for this very record.
    return buffer != nullptr && buffer->m_ID != 0 && FindLive(buffer->m_ID) == buffer;
}

bool ComputeBuffer::InitBuffer(int32_t count, int32_t stride, uint32_t type)
{
    DestroyFinalized();
    // The old device buffer goes before the sizes are checked, so a refused call leaves the record
    // with identifier 0, not with its former buffer.
    DestroyBuffer();
    ORVEX_REPORT_RETURN(IsGfxDevice(), kLogModeError, 0, false, "ComputeBuffer needs a graphics device");
    // Widened before the multiplication: 65536 elements of 65536 bytes would wrap in 32 bits, but
    // give 4294967296 here and are refused.
    const int64_t bytes = int64_t(count) * int64_t(stride);
    ORVEX_REPORT_RETURN(count >= 0 && stride >= 0 && bytes <= int64_t(UINT32_MAX), kLogModeError, 0, false,
                        "ComputeBuffer of %d elements of %d bytes is too large or negative", count, stride);
    m_Count = count;
    m_Stride = stride;
    m_Type = type;
    GetRealGfxDevice().CreateComputeBufferID(m_ID);
    if (m_ID != 0)
        LiveBuffers()[m_ID] = this;
    GetGfxDevice().CreateComputeBuffer(m_ID, size_t(count), size_t(stride), type);
    return true;
}

void ComputeBuffer::DestroyBuffer()
{
    if (m_ID == 0)
        return;
    // Must run while m_ID still holds the key. Without a device the record is still unlisted and
    // its identifier cleared.
    LiveBuffers().erase(m_ID);
    if (IsGfxDevice())
        GetGfxDevice().DestroyComputeBuffer(m_ID);
    m_ID = 0;
}

size_t ComputeBuffer::TransferSize(size_t byteCount) const
{
    if (m_Stride <= 0)
        return 0;
    // With 10 elements of 12 bytes the capacity is 120; a request for 50 bytes is cut to 48, four
    // whole elements, and one for 500 bytes to 120.
    const uint64_t capacity = uint64_t(m_Count) * uint64_t(m_Stride);
    const uint64_t bytes = byteCount < capacity ? uint64_t(byteCount) : capacity;
    return size_t(bytes - bytes % uint64_t(m_Stride));
}

size_t ComputeBuffer::SetData(const void* data, size_t byteCount)
{
    if (data == nullptr || byteCount == 0 || m_ID == 0)
        return 0;
    const size_t bytes = TransferSize(byteCount);
    if (bytes > 0)
        GetGfxDevice().SetComputeBufferData(m_ID, data, bytes, 0);
    return bytes;
}

size_t ComputeBuffer::GetData(void* out, size_t byteCount) const
{
    if (out == nullptr || byteCount == 0 || m_ID == 0)
        return 0;
    const size_t bytes = TransferSize(byteCount);
    if (bytes > 0)
        GetGfxDevice().GetComputeBufferData(m_ID, out, bytes, 0);
    return bytes;
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_ID != 0 && HasCounter())
        GetGfxDevice().SetComputeBufferCounterValue(m_ID, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t offset)
{
    // The count is read from the source's hidden counter, so only the source needs one.
    if (source == nullptr || destination == nullptr || source->m_ID == 0 || destination->m_ID == 0 ||
        !source->HasCounter())
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_ID, destination->m_ID, offset);
}
