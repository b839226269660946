/*
 * Turns delays into slots of a ring and hands each timer to a callback when its slot comes due.
 * The Add methods check the caller's link, then Insert puts it at the head of a list in a slot
 * counted from the current one. Process walks the ring forward and unlinks each timer through
 * Remove before calling the handler. Links stay the caller's memory and must remain valid while
 * they are listed.
 */
#include "Runtime/Networking/Transport/TimerWheel.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"

TimerWheel::TimerWheel(uint32_t minTimerTimeout, uint32_t maxTimerTimeout, uint32_t now)
    : m_Granularity(minTimerTimeout == 0 ? 1 : minTimerTimeout), m_Current(0), m_DueTime(now)
{
    // A granularity of 10 and a maximum of 500 give 51 slots, so the longest wait is 50 ticks.
    m_SlotCount = maxTimerTimeout / m_Granularity + 1;
    m_Slots = static_cast<Slot*>(ORVEX_CALLOC(kMemOrnet, m_SlotCount, sizeof(Slot)));
}

TimerWheel::~TimerWheel()
{
    ORVEX_FREE(kMemOrnet, m_Slots);
}

TimerSchedule TimerWheel::Insert(TimerLink& link, TimerKind kind, uint32_t delay)
{
    uint32_t ticks = delay / m_Granularity;
    // Zero ticks would mean the current slot, whose lists Process may be draining. Division rounds
    // down: with a granularity of 10, a delay of 25 waits 2 ticks.
    if (ticks == 0)
        ticks = 1;
    TimerSchedule result = TimerSchedule::Scheduled;
    uint32_t slot;
    if (ticks < m_SlotCount)
        slot = static_cast<uint32_t>((uint64_t(m_Current) + ticks) % m_SlotCount);
    else
    {
        // With 51 slots and slot 3 current this is slot 2, so the timer fires after 50 ticks,
        // earlier than asked.
        slot = (m_Current + m_SlotCount - 1) % m_SlotCount;
        result = TimerSchedule::Farthest;
    }
    Slot& target = m_Slots[slot];
    link.slot = static_cast<int32_t>(slot);
    link.kind = static_cast<uint8_t>(kind);
    link.prev = nullptr;
    link.next = target.heads[kind];
    if (link.next != nullptr)
        link.next->prev = &link;
    target.heads[kind] = &link;
    // Remove leaves this set, so true only means the lists may hold something.
    target.hasEntries = true;
    return result;
}

void TimerWheel::Remove(TimerLink& link)
{
    if (!link.IsLinked())
        return;
    Slot& slot = m_Slots[link.slot];
    if (link.prev != nullptr)
        link.prev->next = link.next;
    else
        slot.heads[link.kind] = link.next;
    if (link.next != nullptr)
        link.next->prev = link.prev;
    link.next = link.prev = nullptr;
    link.slot = -1;
}

TimerSchedule TimerWheel::InsertReported(TimerLink& link, TimerKind kind, uint32_t delay, const char* busyText,
                                          int connectionId, const char* farText)
{
    if (link.IsLinked())
    {
        NETWORK_ERROR(busyText, connectionId);
        return TimerSchedule::AlreadyScheduled;
    }
    TimerSchedule result = Insert(link, kind, delay);
    if (result == TimerSchedule::Farthest)
        NETWORK_ERROR(farText, static_cast<int>(delay));
    return result;
}

TimerSchedule TimerWheel::AddPing(TimerLink& link, int connectionId, uint32_t delay)
{
    return InsertReported(link, kTimerPing, delay, "AddPing: Connection {%d} has already in the list", connectionId,
                          "Requested timeout for ping is to big: {%d}");
}

TimerSchedule TimerWheel::AddConnection(TimerLink& link, int connectionId, uint32_t delay)
{
    return InsertReported(link, kTimerConnect, delay, "AddConnection: Connection {%d} has already in the list",
                          connectionId, "Requested timeout for connecting request is to big: {%d}");
}

TimerSchedule TimerWheel::AddResend(TimerLink& link, uint32_t delay)
{
    return InsertReported(link, kTimerResend, delay, "Event has already in the list", 0,
                          "Requested timeout for RTO timer is too big: {%d}");
}

TimerSchedule TimerWheel::AddAckSend(TimerLink& link, uint32_t delay)
{
    if (link.IsLinked())
        return TimerSchedule::AlreadyScheduled;
    TimerSchedule result = Insert(link, kTimerForcedSend, delay);
    if (result == TimerSchedule::Farthest)
        NETWORK_ERROR("Requested timeout for ping is to big: {%d}", static_cast<int>(delay));
    return result;
}

TimerSchedule TimerWheel::AddSend(TimerLink& link, uint32_t delay, uint32_t now)
{
    if (link.IsLinked())
        return TimerSchedule::AlreadyScheduled;
    // Written after the check, so a refused call keeps the earlier due time.
    link.dueTime = now + delay;
    return Insert(link, kTimerSend, delay);
}

void TimerWheel::Process(uint32_t now, Handler handler, void* context)
{
    // A slot due exactly now runs too: from a due time of 100, with a granularity of 10 and now at
    // 125, the slots due at 100, 110 and 120 are handled and the due time ends at 130.
    while (!IsTimeLater(m_DueTime, now))
    {
        // The slot stays current while it is handled: what a handler
        // schedules again lands at least one tick further, the farthest slot
        // being the one before it.
        Slot& slot = m_Slots[m_Current];
        if (slot.hasEntries)
        {
            for (int kind = 0; kind < kTimerKindCount; ++kind)
            {
                // The head is read afresh each time because a handler may remove other links from
                // this list. The link added last runs first.
                while (TimerLink* link = slot.heads[kind])
                {
                    Remove(*link);
                    handler(context, static_cast<TimerKind>(kind), link);
                }
            }
            slot.hasEntries = false;
        }
        m_Current = (m_Current + 1) % m_SlotCount;
        m_DueTime += m_Granularity;
    }
}
