/*
 * Passes messages of varying length from several threads to one through a ring with three byte
 * positions. Reserve advances the reserve position to hand out space, Commit advances the commit
 * position to publish it, and Read advances the read position to give it back. Bytes between read
 * and commit are ready for the consumer; those between commit and reserve are still being written.
 * A reserved message must be committed, because later producers wait in Commit until it is.
 */
#include "Runtime/Core/Threads/MessageRing.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace
{
const uint32_t kLengthWordSize = 4;

// Rounds up to a multiple of 4, so 5 gives 8. The 64-bit sum keeps lengths near 2^32 from wrapping
// to a small total that Reserve would accept.
uint64_t PaddedLength(uint32_t length)
{
    return (static_cast<uint64_t>(length) + 3) & ~static_cast<uint64_t>(3);
}

uint32_t LoadPosition(const uint32_t* position)
{
    return __atomic_load_n(position, __ATOMIC_ACQUIRE);
}
} // namespace

MessageRing::MessageRing()
    : m_Base(nullptr), m_End(nullptr), m_Size(0), m_ReadPosition(0), m_CommitPosition(0), m_ReservePosition(0)
{
}

MessageRing::~MessageRing()
{
    Destroy();
}

bool MessageRing::Create(uint32_t size)
{
    // The old buffer and its unread messages go first, so a refused size also leaves the ring
    // without a buffer.
    Destroy();
    ORVEX_ERROR_RETURN(size >= 8 && (size & (size - 1)) == 0, false,
                       "MessageRing size must be a power of two of at least 8 bytes, not %u", size);
    m_Base = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemThread, size, 16));
    if (m_Base == nullptr)
        return false;
    m_End = m_Base + size;
    m_Size = size;
    m_ReadPosition = m_CommitPosition = m_ReservePosition = 0;
    return true;
}

void MessageRing::Destroy()
{
    if (m_Base != nullptr)
        ORVEX_FREE(kMemThread, m_Base);
    m_Base = m_End = nullptr;
    m_Size = 0;
    m_ReadPosition = m_CommitPosition = m_ReservePosition = 0;
}

void* MessageRing::Reserve(uint32_t length)
{
    uint64_t total = kLengthWordSize + PaddedLength(length);
    // A message must leave at least one byte free: a full ring would look
    // empty (reserve position equal to read position).
    if (m_Base == nullptr || total >= m_Size)
        return nullptr;
    const uint32_t mask = m_Size - 1;
    uint32_t w = LoadPosition(&m_ReservePosition);
    for (;;)
    {
        uint32_t r = LoadPosition(&m_ReadPosition);
        uint64_t end = w + total;
        uint32_t wrapped = static_cast<uint32_t>(end) & mask;
        // end stays unwrapped for these tests. In a 16-byte ring with w = r = 8 and length 5,
        // total is 12, end 20 and wrapped 4, which is below r, so the message fits. Landing on r
        // itself is refused.
        if (w < r && end >= r)
            return nullptr;
        if (w >= r && end != wrapped && wrapped >= r)
            return nullptr;
        if (__atomic_compare_exchange_n(&m_ReservePosition, &w, wrapped, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        {
            // Positions and the ring size are multiples of 4, so the length word never straddles
            // the end.
            uint32_t* word = reinterpret_cast<uint32_t*>(m_Base + w);
            *word = length;
            return word;
        }
    }
}

uint32_t MessageRing::OffsetOf(const void* message) const
{
    return static_cast<uint32_t>(static_cast<const uint8_t*>(message) - m_Base);
}

void MessageRing::CopyIn(uint32_t position, const void* data, uint32_t length)
{
    // position is a payload position relative to the base; it may lie past
    // the end by up to one message, in which case it wraps as a whole.
    if (position >= m_Size)
    {
        std::memcpy(m_Base + (position - m_Size), data, length);
        return;
    }
    uint32_t first = m_Size - position;
    if (first > length)
        first = length;
    std::memcpy(m_Base + position, data, first);
    std::memcpy(m_Base, static_cast<const uint8_t*>(data) + first, length - first);
}

void MessageRing::Write(void* message, const void* data, uint32_t offset, uint32_t length)
{
    uint32_t reserved = *static_cast<const uint32_t*>(message);
    // Comparing length with reserved - offset avoids a sum of offset and length that could
    // overflow.
    ORVEX_ERROR_RETURN_VOID(offset <= reserved && length <= reserved - offset,
                            "MessageRing::Write of %u bytes at offset %u exceeds the message length %u", length, offset,
                            reserved);
    CopyIn(OffsetOf(message) + kLengthWordSize + offset, data, length);
}

void MessageRing::Commit(void* message, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr && length > 0)
        Write(message, data, offset, length);
    uint32_t position = OffsetOf(message);
    // Read before the exchange: once published, the message may be consumed and its space reserved
    // again.
    uint32_t reserved = *static_cast<const uint32_t*>(message);
    uint32_t next = static_cast<uint32_t>(position + kLengthWordSize + PaddedLength(reserved)) & (m_Size - 1);
    for (;;)
    {
        // A failed exchange overwrites expected, so it is set again for each try.
        uint32_t expected = position;
        if (__atomic_compare_exchange_n(&m_CommitPosition, &expected, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
        // An earlier reservation is not published yet.
        ThreadSleep(0.0);
    }
}

// buffer needs room for the padded length: a 5-byte message writes 8 bytes.
bool MessageRing::Read(void* buffer)
{
    return Read(buffer, 0xFFFFFFFFu, nullptr);
}

bool MessageRing::Read(void* buffer, uint32_t bufferSize, uint32_t* length)
{
    if (m_Base == nullptr)
        return false;
    uint32_t r = m_ReadPosition;
    if (r == LoadPosition(&m_CommitPosition))
        return false;
    uint32_t messageLength = *reinterpret_cast<const uint32_t*>(m_Base + r);
    uint32_t padded = static_cast<uint32_t>(PaddedLength(messageLength));
    uint32_t copy = padded < bufferSize ? padded : bufferSize;
    uint32_t payload = r + kLengthWordSize;
    if (payload >= m_Size)
        payload -= m_Size;
    uint32_t first = m_Size - payload;
    if (first > copy)
        first = copy;
    std::memcpy(buffer, m_Base + payload, first);
    std::memcpy(static_cast<uint8_t*>(buffer) + first, m_Base, copy - first);
    if (length != nullptr)
        *length = messageLength;
    // Stored after the copies, because producers may overwrite the message as soon as they see the
    // new position.
    __atomic_store_n(&m_ReadPosition, (r + kLengthWordSize + padded) & (m_Size - 1), __ATOMIC_RELEASE);
    return true;
}
