/*
 * Tracks 8-bit and 16-bit ids in fixed-size windows that slide as newer ids arrive, measuring
 * distances by wrapping subtraction so that id wraparound needs no special case. The bitmaps keep
 * bit i for the id i behind the newest, so moving on is a shift, while sent messages and fragment
 * slots sit in rings. The base and words AckBits builds for accepted messages have the layout
 * ReliableSendWindow::Acknowledge reads to free sent entries. Fragments go in through Add and come
 * out joined through TakeComplete. Nothing here locks, so calls on one window must not overlap.
 */
#include "Runtime/Networking/Transport/TransportWindows.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportBuses.h"

// ---- ReceivedPacketWindow

void ReceivedPacketWindow::Init(uint16_t newest)
{
    // Ids before the first one seen count as received: after Init(100), a late 99 is 1 back, finds
    // its bit set and is reported as kDuplicate.
    std::memset(m_Bits, 0xFF, sizeof(m_Bits));
    m_Newest = newest;
    m_Initialised = true;
}

ReceivedPacketWindow::Result ReceivedPacketWindow::Accept(uint16_t id, uint32_t* lost)
{
    *lost = 0;
    if (!m_Initialised)
    {
        Init(id);
        return kAccepted;
    }
    // The signed 16-bit difference gives the direction across the wrap: with newest 65535, id 2 is
    // 3 ahead; with newest 2, id 65535 is 3 behind.
    int32_t ahead = static_cast<int16_t>(static_cast<uint16_t>(id - m_Newest));
    if (ahead <= 0)
    {
        uint32_t back = static_cast<uint32_t>(-ahead);
        if (back >= kBits || GetBit(back))
            return kDuplicate;
        SetBit(back);
        return kAccepted;
    }
    if (ahead > kBits)
        return kTooFar;
    // Bit i means newest - i: a shift by `ahead` moves every bit up.
    uint32_t d = static_cast<uint32_t>(ahead);
    // An id is judged lost only when it leaves the window, so late packets still have time to
    // arrive. This must run before the shift discards the bits. A step of 3 examines bits 509 to
    // 511.
    for (uint32_t i = kBits - d; i < kBits; ++i)
    {
        if (!GetBit(i))
            ++*lost;
    }
    uint64_t shifted[kBits / 64] = {};
    for (uint32_t i = 0; i + d < kBits; ++i)
    {
        if (GetBit(i))
            shifted[(i + d) / 64] |= uint64_t(1) << ((i + d) % 64);
    }
    std::memcpy(m_Bits, shifted, sizeof(m_Bits));
    // The ids passed over (1 .. d - 1 behind the new newest) stay unset.
    SetBit(0);
    m_Newest = id;
    return kAccepted;
}

// ---- AckBits

void AckBits::Reset(uint32_t acksType)
{
    m_Count = 32 * (acksType == 0 ? 1 : acksType > 4 ? 4 : acksType);
    std::memset(m_Words, 0, sizeof(m_Words));
    // With every bit set, the first id 1 pushes out a set bit and is accepted, while id 0 equals
    // the base and is a duplicate.
    for (uint32_t i = 0; i < m_Count; ++i)
        SetBit(i);
    m_Base = 0;
}

void AckBits::Shift(uint32_t d)
{
    uint32_t shifted[4] = {};
    for (uint32_t i = 0; i + d < m_Count; ++i)
    {
        if (GetBit(i))
            shifted[(i + d) / 32] |= 1u << ((i + d) % 32);
    }
    std::memcpy(m_Words, shifted, sizeof(m_Words));
}

AckBits::Result AckBits::Accept(uint16_t id)
{
    uint16_t newer = static_cast<uint16_t>(id - m_Base);
    // A difference of 0 or above 32769 means the id is at or behind the base and is handled below.
    if (newer >= 1 && newer <= 32769)
    {
        uint32_t d = newer;
        if (d > m_Count)
        {
            NetworkLog(kLogModeWarning,
                       "Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n",
                       m_Base, id);
            return kRefused;
        }
        // Every id pushed out must have been accepted, since the peer could no longer be told
        // about it afterwards. With 32 bits and base 40, id 42 needs bits 30 and 31 (ids 10 and 9)
        // set. Refusing changes no state, so the same id can be accepted once the gap is filled.
        for (uint32_t i = m_Count - d; i < m_Count; ++i)
        {
            if (!GetBit(i))
            {
                NetworkLog(kLogModeWarning, "Warning: not all old messages was acknowledged\n");
                return kRefused;
            }
        }
        Shift(d);
        SetBit(0);
        m_Base = id;
        return kAccepted;
    }
    uint32_t d = static_cast<uint16_t>(m_Base - id);
    if (d >= m_Count)
    {
        if (d > m_Count)
            NetworkLog(kLogModeWarning, "Warning: receive reliable message older then window size\n");
        return kRefused;
    }
    if (GetBit(d))
        return kDuplicate;
    SetBit(d);
    return kAccepted;
}

// ---- ReliableSendWindow

void ReliableSendWindow::Init(uint32_t acksType, void* timerOwner)
{
    m_Size = acksType == 0 ? 0 : 32 * (acksType > 4 ? 4 : acksType);
    m_Entries = m_Storage;
    m_Head = 0;
    m_InFlight = 0;
    for (Entry& entry : m_Storage)
    {
        entry.buffer = nullptr;
        entry.acknowledged = true;
        entry.link.owner = timerOwner;
    }
}

ReliableSendWindow::Entry* ReliableSendWindow::Push(uint16_t id, PacketBuffer* buffer)
{
    // This also covers a size of 0, which would otherwise reach the modulo below.
    if (m_InFlight >= m_Size)
        return nullptr;
    Entry& entry = m_Entries[m_Head];
    m_Head = (m_Head + 1) % m_Size;
    ++m_InFlight;
    entry.id = id;
    // No reference is added here, yet Free calls Release, so the caller's reference passes to the
    // window. Starting the resend timer is left to the caller.
    entry.buffer = buffer;
    entry.acknowledged = false;
    return &entry;
}

void ReliableSendWindow::Free(Entry& entry, TimerWheel* wheel)
{
    // The entry will be reused by Push, so its timer must not stay in the wheel.
    if (entry.link.IsLinked() && wheel != nullptr)
        wheel->Remove(entry.link);
    if (entry.buffer != nullptr)
        entry.buffer->Release();
    entry.buffer = nullptr;
    entry.acknowledged = true;
}

bool ReliableSendWindow::Acknowledge(uint16_t newestSent, uint16_t base, const uint32_t* words, uint32_t bitCount,
                                     TimerWheel* wheel, uint32_t* acknowledged)
{
    *acknowledged = 0;
    // The distance from the newest sent id back to the base. A base ahead of newestSent wraps to a
    // large value and is rejected.
    uint32_t d = static_cast<uint16_t>(newestSent - base);
    if (d >= 513)
        return false;
    // Bit i belongs to the entry d + i behind the newest, which relies on entries being pushed
    // with consecutive ids. With size 32, head 5 and d 1, bit 0 selects position 3.
    for (uint32_t i = 0; i < bitCount && d + i < m_InFlight; ++i)
    {
        if (((words[i / 32] >> (i % 32)) & 1) == 0)
            continue;
        // The newest entry is the one before the head.
        Entry& entry = m_Entries[(m_Head + m_Size - 1 - (d + i)) % m_Size];
        if (!entry.acknowledged)
        {
            Free(entry, wheel);
            ++*acknowledged;
        }
    }
    // Only the oldest end shrinks: an entry acknowledged out of order keeps its place until all
    // older ones are acknowledged, so a single gap can hold the window full.
    while (m_InFlight > 0 && m_Entries[(m_Head + m_Size - m_InFlight) % m_Size].acknowledged)
        --m_InFlight;
    return true;
}

ReliableSendWindow::Entry* ReliableSendWindow::FindByLink(TimerLink* link)
{
    for (uint32_t i = 0; i < m_Size; ++i)
    {
        if (&m_Entries[i].link == link)
            return &m_Entries[i];
    }
    return nullptr;
}

void ReliableSendWindow::Clear(TimerWheel* wheel)
{
    for (uint32_t i = 0; i < m_Size; ++i)
        Free(m_Entries[i], wheel);
    m_Head = 0;
    m_InFlight = 0;
}

// ---- SequenceWindow

void SequenceWindow::Init(uint32_t slots)
{
    // The cap is the length of m_Items.
    m_Slots = slots > 130 ? 130 : slots;
    std::memset(m_Items, 0, sizeof(m_Items));
    m_Next = 1;
}

SequenceWindow::Result SequenceWindow::Store(uint8_t sequence, void* item)
{
    // A sequence already passed wraps to a large distance: with 1 expected, 0 gives 255 and is
    // dropped. On kDropped the item was not stored and remains the caller's.
    uint32_t d = static_cast<uint8_t>(sequence - m_Next);
    if (d >= m_Slots)
        return kDropped;
    void*& slot = m_Items[(m_Next + d) % m_Slots];
    if (slot != nullptr)
        return kDropped;
    slot = item;
    return kStored;
}

void* SequenceWindow::TakeNext()
{
    if (m_Slots == 0)
        return nullptr;
    void*& slot = m_Items[m_Next % m_Slots];
    void* item = slot;
    if (item != nullptr)
    {
        slot = nullptr;
        ++m_Next;
    }
    return item;
}

void* SequenceWindow::TakeAny()
{
    // Drains by position, not by sequence, and leaves m_Next alone; the window itself never frees
    // an item.
    for (uint32_t i = 0; i < m_Slots; ++i)
    {
        if (m_Items[i] != nullptr)
        {
            void* item = m_Items[i];
            m_Items[i] = nullptr;
            return item;
        }
    }
    return nullptr;
}

// ---- FragmentWindow

void FragmentWindow::Init(uint32_t slots, bool reliable, bool sequenced, uint16_t fragmentSize,
                          TransportBlockPool* pool)
{
    // The slot array is allocated once and reused. Clear has to run before m_Pool is replaced,
    // because held blocks must go back to the pool they came from.
    if (m_Slots == nullptr)
    {
        m_SlotCount = slots;
        m_Slots = static_cast<Slot*>(ORVEX_MALLOC(kMemOrnet, sizeof(Slot) * slots));
        std::memset(m_Slots, 0, sizeof(Slot) * slots);
    }
    else
        Clear();
    m_Reliable = reliable;
    m_Sequenced = sequenced;
    m_FragmentSize = fragmentSize;
    m_Pool = pool;
    m_First = 0;
    m_Next = 1;
}

void FragmentWindow::FreeSlot(Slot& slot)
{
    if (slot.block != nullptr && m_Pool != nullptr)
        m_Pool->Deallocate(slot.block);
    std::memset(&slot, 0, sizeof(slot));
}

void FragmentWindow::Clear()
{
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        FreeSlot(m_Slots[i]);
}

FragmentWindow::~FragmentWindow()
{
    // Blocks still held are returned to the pool here, so the pool must outlive the window.
    Clear();
    ORVEX_FREE(kMemOrnet, m_Slots);
}

uint32_t FragmentWindow::Distance(uint8_t id) const
{
    // Ids run from 1 to 255 and skip 0, hence modulo 255: with m_Next 254, id 2 is 3 ahead (254,
    // 255, 1, 2).
    return (static_cast<uint32_t>(id) + 255 - m_Next) % 255;
}

void FragmentWindow::Advance()
{
    // The slot is freed whatever its state, and before m_First moves, since SlotAt counts from
    // m_First.
    FreeSlot(SlotAt(0));
    m_First = (m_First + 1) % m_SlotCount;
    m_Next = NextFragmentedMessageId(m_Next);
}

FragmentWindow::Result FragmentWindow::Add(uint8_t id, uint8_t index, uint8_t count, const uint8_t* data, size_t size,
                                           bool combined)
{
    if (m_Slots == nullptr || id == 0)
        return kViolation;
    // The limit of 128 fragments matches the bits in mask and the entries in sizes.
    if (count == 0 || count > 128 || index >= count || (!combined && size > m_FragmentSize))
        return kViolation;
    // Nothing is written outside the block.
    size_t blockSize = m_Pool != nullptr ? m_Pool->GetBlockSize() : 0;
    if (size_t(index) * m_FragmentSize + size > blockSize)
        return kViolation;
    uint32_t d = Distance(id);
    // Ids more than half the id space ahead are behind the window.
    if (d >= 128)
        return kIgnored;
    // A reliable window never skips a message, so it ignores the fragment; an unreliable one
    // slides just far enough. With 4 slots and m_Next 10, id 15 is 5 ahead, so two advances put it
    // in the last slot.
    if (d >= m_SlotCount)
    {
        if (m_Reliable)
            return kIgnored;
        // The oldest incomplete messages give way.
        while (Distance(id) >= m_SlotCount)
            Advance();
        d = Distance(id);
    }
    Slot& slot = SlotAt(d);
    // A delivered slot has given up its block, so without this check a late repeat would start the
    // message again.
    if (slot.delivered)
        return kIgnored;
    if (slot.block == nullptr)
    {
        slot.block = m_Pool != nullptr ? static_cast<uint8_t*>(m_Pool->Allocate()) : nullptr;
        if (slot.block == nullptr)
            return kNoMemory;
        slot.id = id;
        slot.count = count;
        slot.combined = combined;
    }
    else if (slot.count != count)
        return kViolation;
    // Repeats are not counted, so received reaches count only when every distinct fragment is
    // present.
    if ((slot.mask[index / 32] >> (index % 32)) & 1)
        return kIgnored;
    if (size != 0)
        std::memcpy(slot.block + size_t(index) * m_FragmentSize, data, size);
    slot.sizes[index] = static_cast<uint16_t>(size);
    slot.mask[index / 32] |= 1u << (index % 32);
    if (++slot.received == slot.count)
        slot.complete = true;
    return kStored;
}

bool FragmentWindow::Assemble(Slot& slot, Complete* complete)
{
    size_t at = 0;
    for (uint32_t i = 0; i < slot.count; ++i)
    {
        // Pieces only move down, and source and target may overlap, hence memmove. With fragment
        // size 100 and sizes 60 and 100, the second piece moves from 100 to 60 and the total is
        // 160.
        size_t from = size_t(i) * m_FragmentSize;
        if (from != at && slot.sizes[i] != 0)
            std::memmove(slot.block + at, slot.block + from, slot.sizes[i]);
        at += slot.sizes[i];
    }
    complete->block = slot.block;
    complete->size = at;
    complete->combined = slot.combined;
    // Ownership of the block passes to the caller; clearing the pointer keeps FreeSlot from
    // returning it to the pool as well.
    slot.block = nullptr;
    slot.complete = false;
    slot.delivered = true;
    return true;
}

bool FragmentWindow::TakeComplete(Complete* complete)
{
    if (m_Slots == nullptr)
        return false;
    // Delivered slots at the front make room.
    while (SlotAt(0).delivered)
        Advance();
    if (m_Sequenced)
    {
        // An incomplete first message holds back all later ones, even complete ones.
        Slot& first = SlotAt(0);
        if (!first.complete)
            return false;
        Assemble(first, complete);
        Advance();
        return true;
    }
    // Without sequencing, a complete message may overtake incomplete ones. Its slot stays marked
    // as delivered until it reaches the front and Advance clears it.
    for (uint32_t d = 0; d < m_SlotCount; ++d)
    {
        Slot& slot = SlotAt(d);
        if (slot.complete)
        {
            Assemble(slot, complete);
            while (SlotAt(0).delivered)
                Advance();
            return true;
        }
    }
    return false;
}
