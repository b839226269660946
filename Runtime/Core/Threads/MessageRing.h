#pragma once

// A ring of length-prefixed messages: many producers, one consumer. A message
// is a 32-bit length word followed by its payload padded to a multiple of 4;
// the payload may wrap from the end of the ring to its start. Producers
// reserve space by compare-exchange, write, and commit; commits are published
// in reservation order, so a producer that commits early waits (yielding) for
// the ones that reserved before it. Only the consumer reads.
//
// Reserve refuses any message whose length word plus padded payload is not
// smaller than the ring; Write refuses bytes beyond the reserved length; Read
// has a bounded form.

#include <cstddef>
#include <cstdint>

class MessageRing
{
public:
    MessageRing();
    ~MessageRing();
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Allocates size bytes (a power of two, at least 8) under the Thread
    // label; false with an error for other sizes or when memory runs out.
    bool Create(uint32_t size);
    void Destroy();

    // The address of the new message's length word, or null when the ring
    // has no room (or the message can never fit).
    void* Reserve(uint32_t length);
    // Copies length bytes into the payload, offset bytes after the length
    // word, wrapping at the end. Bytes past the reserved length are refused.
    void Write(void* message, const void* data, uint32_t offset, uint32_t length);
    // Writes (when data is given and length > 0), then publishes the message
    // once every message reserved before it is published.
    void Commit(void* message, const void* data, uint32_t offset, uint32_t length);
    // Copies the next published payload (its padded length) into buffer; false
    // when nothing is published.
    bool Read(void* buffer);
    // As Read, copying at most bufferSize bytes; the whole message is consumed
    // either way. length receives the unpadded length when not null.
    bool Read(void* buffer, uint32_t bufferSize, uint32_t* length);

    uint32_t GetSize() const { return m_Size; }

private:
    uint32_t OffsetOf(const void* message) const;
    void CopyIn(uint32_t position, const void* data, uint32_t length);

    uint8_t* m_Base;
    uint8_t* m_End;
    uint32_t m_Size;
    uint32_t m_ReadPosition;
    uint32_t m_CommitPosition;
    uint32_t m_ReservePosition;
};
