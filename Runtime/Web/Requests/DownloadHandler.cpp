/*
 * Holds the two plain body handlers: one gathers a response in a growing block, the other feeds a
 * request body out in pieces. A response flows through ReceiveData, which makes room with Reserve
 * and appends under the handler's lock, and the getters take the same lock. The upload side has no
 * lock, because its bytes are fixed once Create returns and only the atomic read position moves.
 */
#include "Runtime/Web/Requests/DownloadHandler.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// Atomic because a worker may read it while another thread sets it.
std::atomic<size_t> s_AllocationLimit{SIZE_MAX};

uint32_t Clamp32(size_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}
} // namespace

DownloadHandler::~DownloadHandler()
{
    m_ScriptObject.Release();
}

void DownloadHandler::Release()
{
    // Acquire and release ordering lets the thread that drops the last reference see the other
    // threads' writes before it destroys the handler.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        DownloadHandler* self = this;
        ORVEX_DELETE(self, kMemWebRequest);
    }
}

void UploadHandler::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        UploadHandler* self = this;
        ORVEX_DELETE(self, kMemWebRequest);
    }
}

// --- DownloadHandlerBuffer ----------------------------------------------------

DownloadHandlerBuffer* DownloadHandlerBuffer::Create()
{
    return ORVEX_NEW(DownloadHandlerBuffer, kMemWebRequest);
}

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    ORVEX_FREE(kMemWebRequest, m_Bytes);
}

void DownloadHandlerBuffer::SetAllocationLimitForTests(size_t bytes)
{
    s_AllocationLimit.store(bytes, std::memory_order_release);
}

// The caller holds m_Lock. Capacity doubles from 256, so a need of 1000 bytes goes through 512 to
// 1024. Near the top it saturates at SIZE_MAX, because a wrapped doubling would keep the loop from
// ending.
bool DownloadHandlerBuffer::Reserve(size_t needed)
{
    if (needed <= m_Capacity)
        return true;
    size_t capacity = m_Capacity == 0 ? 256 : m_Capacity;
    while (capacity < needed)
        capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    void* grown = nullptr;
    if (capacity <= s_AllocationLimit.load(std::memory_order_acquire))
        grown = ORVEX_REALLOC_NULL(kMemWebRequest, m_Bytes, capacity);
    if (grown == nullptr)
    {
        // m_Bytes and m_Capacity are left as they were, so the bytes received so far remain
        // readable.
        m_OutOfMemory.store(true, std::memory_order_release);
        return false;
    }
    m_Bytes = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    return true;
}

size_t DownloadHandlerBuffer::ReceiveData(const void* bytes, size_t length)
{
    Mutex::AutoLock lock(m_Lock);
    // The overflow test must come before the sum: a wrapped sum would look small, Reserve would
    // succeed and the copy would run past the block.
    if (length > SIZE_MAX - m_Length || !Reserve(m_Length + length))
        return 0;
    std::memcpy(m_Bytes + m_Length, bytes, length);
    m_Length += length;
    AddReceivedBytes(length);
    return length;
}

// Only a hint, so failure here is silent and does not set m_OutOfMemory; ReceiveData still grows
// the block as bytes arrive. An announced 100 MiB reserves 16 MiB, then grows to 32, 64 and 128.
void DownloadHandlerBuffer::ReceiveContentLength(uint32_t length)
{
    Mutex::AutoLock lock(m_Lock);
    if (length <= m_Capacity)
        return;
    // A server's word is not a reason to take more than the cap up front.
    size_t wanted = length < kMaxReserve ? length : kMaxReserve;
    if (wanted <= m_Capacity || wanted > s_AllocationLimit.load(std::memory_order_acquire))
        return;
    if (void* grown = ORVEX_REALLOC_NULL(kMemWebRequest, m_Bytes, wanted))
    {
        m_Bytes = static_cast<uint8_t*>(grown);
        m_Capacity = wanted;
    }
}

// The lock covers only the read of the pointer. A later growth may move the block, so use
// CopyReceivedBytes while data is still arriving.
const uint8_t* DownloadHandlerBuffer::GetData()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Bytes;
}

uint32_t DownloadHandlerBuffer::GetCapacity()
{
    return Clamp32(GetCapacityBytes());
}

uint32_t DownloadHandlerBuffer::GetDataLength()
{
    return Clamp32(GetLength());
}

size_t DownloadHandlerBuffer::GetLength()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Length;
}

void DownloadHandlerBuffer::CopyReceivedBytes(dynamic_array<uint8_t>& out)
{
    Mutex::AutoLock lock(m_Lock);
    out.resize_uninitialized(m_Length);
    if (m_Length != 0)
        std::memcpy(out.data(), m_Bytes, m_Length);
}

size_t DownloadHandlerBuffer::GetCapacityBytes()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Capacity;
}

// Measures the bytes against the capacity, not the announced length: 384 bytes in a block of 512
// give 0.75. The value can drop when the block doubles.
float DownloadHandlerBuffer::GetProgress()
{
    if (IsDone())
        return 1.0f;
    Mutex::AutoLock lock(m_Lock);
    if (m_Capacity == 0)
        return 0.0f;
    double ratio = static_cast<double>(m_Length) / static_cast<double>(m_Capacity);
    return ratio > 1.0 ? 1.0f : static_cast<float>(ratio);
}

// --- UploadHandlerRaw ------------------------------------------------------------

UploadHandlerRaw* UploadHandlerRaw::Create(const void* bytes, uint32_t length)
{
    UploadHandlerRaw* handler = ORVEX_NEW(UploadHandlerRaw, kMemWebRequest);
    if (bytes != nullptr && length > 0)
    {
        handler->m_Bytes = static_cast<uint8_t*>(ORVEX_MALLOC(kMemWebRequest, length));
        std::memcpy(handler->m_Bytes, bytes, length);
        handler->m_Length = length;
    }
    return handler;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    ORVEX_FREE(kMemWebRequest, m_Bytes);
}

// Hands out the next piece of at most size * count bytes. A 10-byte body read 4 at a time returns
// 4, 4, 2 and then 0. Position is loaded and stored in separate steps, so only one thread may read
// at a time.
int64_t UploadHandlerRaw::ReadData(void* buffer, size_t size, size_t count)
{
    if (m_Bytes == nullptr || m_Length == 0)
        return -1;
    uint32_t position = m_Position.load(std::memory_order_acquire);
    if (position >= m_Length)
        return 0;
    // Saturates when the product would overflow; the test on size also avoids dividing by zero.
    size_t wanted = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : size * count;
    size_t copied = m_Length - position < wanted ? m_Length - position : wanted;
    std::memcpy(buffer, m_Bytes + position, copied);
    // The cast loses nothing, since copied is at most m_Length - position.
    m_Position.store(position + static_cast<uint32_t>(copied), std::memory_order_release);
    return static_cast<int64_t>(copied);
}

uint32_t UploadHandlerRaw::GetRemainingBytes()
{
    uint32_t position = m_Position.load(std::memory_order_acquire);
    return position >= m_Length ? 0 : m_Length - position;
}

float UploadHandlerRaw::GetProgress()
{
    // An absent body counts as fully sent, which also avoids a division by zero.
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(m_Position.load(std::memory_order_acquire)) / static_cast<float>(m_Length);
}
