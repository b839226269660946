#pragma once

// The windows of a transport connection, all owned by its worker:
// - ReceivedPacketWindow: which of the last 512 packet ids of the peer
//   arrived, counting those that never did;
// - AckBits: which of the last N = 32 * AcksType reliable message ids of the
//   peer were accepted (the acknowledgement base and bits every user packet
//   carries), with the acceptance rule of reliable messages;
// - ReliableSendWindow: the N reliable messages (or blocks) sent and not yet
//   acknowledged, each with its resend timer;
// - SequenceWindow: messages of a reliable sequenced channel held until the
//   ones before them arrived;
// - FragmentWindow: the fragmented messages of a channel being reassembled,
//   each in one block of the fragmented-message allocator.

#include <cstddef>
#include <cstdint>

#include "Runtime/Networking/Transport/TimerWheel.h"

class TransportBlockPool;
struct PacketBuffer;

// a is newer than b (8-bit serial numbers): the difference modulo 256 is
// between 1 and 127.
inline bool IsSequenceNewer(uint8_t a, uint8_t b)
{
    uint8_t d = static_cast<uint8_t>(a - b);
    return d != 0 && d < 128;
}

class ReceivedPacketWindow
{
public:
    enum Result
    {
        kAccepted,
        kDuplicate,
        // 513 or more ids ahead of the newest.
        kTooFar,
    };
    enum
    {
        kBits = 512,
    };
    // Every bit set, the newest id given: nothing counts as lost.
    void Init(uint16_t newest);
    void Reset() { m_Initialised = false; }
    bool IsInitialised() const { return m_Initialised; }
    // An id the window has not seen: its bit is set; ids it passes over that
    // leave the window unset count into *lost.
    Result Accept(uint16_t id, uint32_t* lost);
    uint16_t GetNewest() const { return m_Newest; }

private:
    bool GetBit(uint32_t i) const { return (m_Bits[i / 64] >> (i % 64)) & 1; }
    void SetBit(uint32_t i) { m_Bits[i / 64] |= uint64_t(1) << (i % 64); }
    uint64_t m_Bits[kBits / 64] = {};
    uint16_t m_Newest = 0;
    bool m_Initialised = false;
};

class AckBits
{
public:
    enum Result
    {
        kAccepted,
        kDuplicate,
        kRefused,
    };
    // All bits set and the base 0.
    void Reset(uint32_t acksType);
    // The reliable receive check of an incoming id (it logs its refusals).
    Result Accept(uint16_t id);
    uint16_t GetBase() const { return m_Base; }
    // Bit i (0 = the base) in word i / 32.
    const uint32_t* GetWords() const { return m_Words; }
    uint32_t GetBitCount() const { return m_Count; }
    bool GetBit(uint32_t i) const { return (m_Words[i / 32] >> (i % 32)) & 1; }

private:
    void SetBit(uint32_t i) { m_Words[i / 32] |= 1u << (i % 32); }
    void Shift(uint32_t d);
    uint32_t m_Words[4] = {};
    uint32_t m_Count = 32;
    uint16_t m_Base = 0;
};

class ReliableSendWindow
{
public:
    struct Entry
    {
        // The bytes as first sent, copied into a packet again on resend.
        PacketBuffer* buffer = nullptr;
        uint16_t id = 0;
        bool acknowledged = true;
        // Resent after AllCostTimeout.
        bool allCost = false;
        TimerLink link;
    };

    // N = 32 * AcksType entries (0: none).
    void Init(uint32_t acksType, void* timerOwner);
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetInFlight() const { return m_InFlight; }
    uint32_t GetFree() const { return m_Size - m_InFlight; }
    // The next entry (its id the newest); null when full.
    Entry* Push(uint16_t id, PacketBuffer* buffer);
    // Acknowledgements of the peer for ids base - i (bit i); *acknowledged
    // counts the entries freed. False when the base is out of the window.
    bool Acknowledge(uint16_t newestSent, uint16_t base, const uint32_t* words, uint32_t bitCount, TimerWheel* wheel,
                     uint32_t* acknowledged);
    Entry* FindByLink(TimerLink* link);
    // Frees every entry (timers unlinked).
    void Clear(TimerWheel* wheel);

private:
    void Free(Entry& entry, TimerWheel* wheel);
    Entry* m_Entries = nullptr;
    Entry m_Storage[128];
    uint32_t m_Size = 0;
    // The position after the newest entry.
    uint32_t m_Head = 0;
    uint32_t m_InFlight = 0;
};

// Items (opaque pointers) held by sequence number until delivered in order.
class SequenceWindow
{
public:
    // W slots; the first sequence expected is 1.
    void Init(uint32_t slots);
    enum Result
    {
        kStored,
        kDropped,
    };
    Result Store(uint8_t sequence, void* item);
    // The next item in order, or null.
    void* TakeNext();
    // What is held, one call per item, until null.
    void* TakeAny();

private:
    void* m_Items[130] = {};
    uint32_t m_Slots = 0;
    uint8_t m_Next = 1;
};

// One channel's fragmented messages being put together. Fragment i of a
// message lies at i * fragmentSize in its block; on completion the pieces
// are moved together in index order.
class FragmentWindow
{
public:
    struct Complete
    {
        uint8_t* block;
        size_t size;
        bool combined;
    };
    enum Result
    {
        kStored,
        kIgnored,
        // A protocol violation: the connection closes.
        kViolation,
        kNoMemory,
    };
    FragmentWindow() = default;
    ~FragmentWindow();
    FragmentWindow(const FragmentWindow&) = delete;
    FragmentWindow& operator=(const FragmentWindow&) = delete;
    void Init(uint32_t slots, bool reliable, bool sequenced, uint16_t fragmentSize, TransportBlockPool* pool);
    // Releases every block.
    void Clear();
    // A combined message is whole fragment 0 of 1 (it may pass FragmentSize).
    Result Add(uint8_t id, uint8_t index, uint8_t count, const uint8_t* data, size_t size, bool combined = false);
    // Complete messages ready for delivery (in id order when sequenced); the
    // block is the caller's to deallocate.
    bool TakeComplete(Complete* complete);

private:
    struct Slot
    {
        uint8_t* block;
        uint8_t id;
        uint8_t count;
        uint8_t received;
        bool complete;
        bool delivered;
        bool combined;
        uint32_t mask[4];
        uint16_t sizes[128];
    };
    uint32_t Distance(uint8_t id) const;
    Slot& SlotAt(uint32_t distance) { return m_Slots[(m_First + distance) % m_SlotCount]; }
    void FreeSlot(Slot& slot);
    void Advance();
    bool Assemble(Slot& slot, Complete* complete);

    Slot* m_Slots = nullptr;
    uint32_t m_SlotCount = 0;
    uint32_t m_First = 0;
    // The id of the first slot (1 .. 255).
    uint8_t m_Next = 1;
    bool m_Reliable = false;
    bool m_Sequenced = false;
    uint16_t m_FragmentSize = 0;
    TransportBlockPool* m_Pool = nullptr;
};
