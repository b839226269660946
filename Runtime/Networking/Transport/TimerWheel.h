#pragma once

// The timer wheel of a transport worker: everything a connection does later
// than now (connect retries, pings, resends, delayed and forced sends) waits
// in one of its slots. The granularity g is MinTimerTimeout and the wheel has
// MaxTimerTimeout / g + 1 slots; a delay d waits d / g ticks (at least 1),
// and a delay beyond the wheel goes to the farthest slot (the one before the
// current) and is reported. Each slot keeps five intrusive lists, handled in
// the order connect, ping, resend, send, forced send.
//
// Times are the transport's unsigned 32-bit milliseconds, compared with
// serial arithmetic, so the wheel runs across the counter's wrap. A wheel
// and its links belong to one worker thread.

#include <cstdint>

// a is later than b when a - b, as a signed 32-bit value, is positive.
inline bool IsTimeLater(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

enum TimerKind
{
    kTimerConnect,
    kTimerPing,
    kTimerResend,
    kTimerSend,
    kTimerForcedSend,
    kTimerKindCount,
};

// A link of a timer list; `owner` is the caller's (a connection, a window
// entry). A connection's connect and ping timers share one link.
struct TimerLink
{
    TimerLink* next = nullptr;
    TimerLink* prev = nullptr;
    int32_t slot = -1;
    uint8_t kind = 0;
    // The send timer's due time.
    uint32_t dueTime = 0;
    void* owner = nullptr;

    bool IsLinked() const { return slot >= 0; }
};

enum class TimerSchedule
{
    Scheduled,
    // Beyond the wheel: placed in the farthest slot.
    Farthest,
    // The link is in use (an error is logged for ping, connect and resend;
    // ack and plain sends already scheduled do nothing).
    AlreadyScheduled,
};

class TimerWheel
{
public:
    TimerWheel(uint32_t minTimerTimeout, uint32_t maxTimerTimeout, uint32_t now);
    ~TimerWheel();
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetCurrentSlot() const { return m_Current; }

    TimerSchedule AddPing(TimerLink& link, int connectionId, uint32_t delay);
    TimerSchedule AddConnection(TimerLink& link, int connectionId, uint32_t delay);
    TimerSchedule AddResend(TimerLink& link, uint32_t delay);
    TimerSchedule AddAckSend(TimerLink& link, uint32_t delay);
    // Records the due time now + delay; beyond the wheel it takes the
    // farthest slot without a report.
    TimerSchedule AddSend(TimerLink& link, uint32_t delay, uint32_t now);
    void Remove(TimerLink& link);

    // Handles every slot whose time has come. Each link is taken off its list
    // before the handler sees it, so the handler may schedule it again.
    typedef void (*Handler)(void* context, TimerKind kind, TimerLink* link);
    void Process(uint32_t now, Handler handler, void* context);

private:
    struct Slot
    {
        TimerLink* heads[kTimerKindCount];
        bool hasEntries;
    };
    TimerSchedule Insert(TimerLink& link, TimerKind kind, uint32_t delay);
    // Refuses a linked link with busyText (given the connection id) and
    // reports a delay beyond the wheel with farText.
    TimerSchedule InsertReported(TimerLink& link, TimerKind kind, uint32_t delay, const char* busyText,
                                 int connectionId, const char* farText);

    Slot* m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Granularity;
    uint32_t m_Current;
    // When the current slot is due.
    uint32_t m_DueTime;
};
