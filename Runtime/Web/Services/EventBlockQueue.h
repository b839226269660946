#pragma once

// A service's in-memory queue of event blocks: four block slots filled on the
// service's worker thread. A block closes when it is full, when an urgent
// event arrives, when the kind of its events changes (kind-2 blocks carry the
// tag "2") or when its flush interval has passed; a closed block is saved and
// offered to the listener (the uploader).
//
// Threading: QueueEvent, Start, Pause, Stop, Kick, SetHeader and Tick run on
// the main thread; adding and closing run on the scheduler's one worker, so
// they never overlap. Stop closes the current block on the calling thread
// only after the worker has finished what it was given (nothing else can
// close a block then); with adds in flight the last add closes it.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/Services/EventBlock.h"

class CloudJobScheduler;

// The shared state word of the services' worker objects.
enum ServiceState : int32_t
{
    kServiceStateNone = 0,
    kServiceStateRunning = 1,
    kServiceStatePaused = 2,
    kServiceStateStopped = 3, // initialised, or stopped
};

class EventBlockListener
{
public:
    virtual ~EventBlockListener() = default;
    // A write-through event opened the block.
    virtual void OnBlockStarted(EventBlock& block) = 0;
    // The block was closed; setting its `kept` flag keeps it from being reset.
    virtual void OnBlockClosed(EventBlock& block) = 0;
};

// The timer's clock: whole seconds since start-up; tests set their own.
typedef uint32_t (*ServiceSecondsClock)();
void SetServiceSecondsClock(ServiceSecondsClock clock);
uint32_t GetServiceSeconds();

class EventBlockQueue
{
public:
    static constexpr uint32_t kSlotCount = 4;

    EventBlockQueue();
    ~EventBlockQueue();
    EventBlockQueue(const EventBlockQueue&) = delete;
    EventBlockQueue& operator=(const EventBlockQueue&) = delete;

    bool Init(const CoreString& archiveFolder, CloudJobScheduler* scheduler);
    void SetListener(EventBlockListener* listener) { m_Listener = listener; }
    bool Start(const CoreString& header, uint32_t eventsPerBlock, uint32_t flushSeconds);
    void SetHeader(const CoreString& header);
    bool Pause(bool flush);
    bool Stop();
    void Kick();
    bool QueueEvent(EventRecord* record);
    void Tick();
    // The container's shut-down: straight to 0.
    void Shutdown() { m_State.store(kServiceStateNone); }

    int32_t GetState() const { return m_State.load(); }
    EventBlock& GetBlock(uint32_t index) { return m_Blocks[index]; }
    uint32_t GetCurrentIndex() const { return m_Current.load(); }

private:
    static void AddJob(void* userData);
    static void TimerJob(void* userData);
    static void FlushJob(void* userData);

    void AddEvent(EventRecord* record);
    void CloseBlock(EventBlock& block);
    void ArmTimer(EventBlock& block);
    void FlushCurrent();
    bool IsActive() const;

    std::atomic<int32_t> m_State;
    std::atomic<uint32_t> m_EventsPerBlock;
    std::atomic<uint32_t> m_FlushSeconds;
    CoreString m_Header;
    Mutex m_HeaderLock;
    CloudJobScheduler* m_Scheduler;
    EventBlockListener* m_Listener;
    EventBlock m_Blocks[kSlotCount];
    std::atomic<uint32_t> m_Current;
    std::atomic<int32_t> m_AddsInFlight;
    std::atomic<int32_t> m_TimerArmed;
    // (slot, seconds) of the armed block, and as the timer last saw it.
    std::atomic<uint32_t> m_ArmedSlot;
    std::atomic<uint32_t> m_ArmedSeconds;
    uint32_t m_SeenSlot;
    uint32_t m_SeenSeconds;
    uint32_t m_TimerStart;
};
