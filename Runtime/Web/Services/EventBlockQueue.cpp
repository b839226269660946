/*
 * Collects events into blocks on a worker thread and closes each block when it is full, urgent,
 * timed out or flushed. QueueEvent wraps a record in a job, AddEvent puts it into the current
 * slot, and CloseBlock saves the block and hands it to the listener. The calling side and the
 * worker share the state, the current slot, the count of adds in flight and the timer fields
 * through atomics, and the header through a lock. Init must come before Start, and the scheduler
 * must outlive the queue.
 */
#include "Runtime/Web/Services/EventBlockQueue.h"

#include <chrono>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"

namespace
{
// One past the last slot index, so it can never be mistaken for a real slot.
constexpr uint32_t kNoBlock = EventBlockQueue::kSlotCount;
constexpr uint32_t kNoIdentity = 0xFFFFFFFFu;

uint32_t SteadySeconds()
{
    // Counts from the first call on a clock that never goes backwards, so changes of the system
    // time do not disturb the flush timer.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return uint32_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

std::atomic<ServiceSecondsClock> s_SecondsClock{&SteadySeconds};

struct AddJobData
{
    EventBlockQueue* queue;
    EventRecord* record;
};
} // namespace

void SetServiceSecondsClock(ServiceSecondsClock clock)
{
    s_SecondsClock.store(clock != nullptr ? clock : &SteadySeconds);
}

uint32_t GetServiceSeconds()
{
    return s_SecondsClock.load()();
}

EventBlockQueue::EventBlockQueue()
    : m_State(kServiceStateNone), m_EventsPerBlock(1), m_FlushSeconds(0), m_Header(kMemCloudService),
      m_Scheduler(nullptr), m_Listener(nullptr), m_Current(kNoBlock), m_AddsInFlight(0), m_TimerArmed(0),
      m_ArmedSlot(kNoIdentity), m_ArmedSeconds(kNoIdentity), m_SeenSlot(kNoIdentity), m_SeenSeconds(kNoIdentity),
      m_TimerStart(0)
{
}

EventBlockQueue::~EventBlockQueue()
{
    // Jobs hold plain pointers to this queue and its blocks, so they must finish first. The
    // scheduler is null when Init never ran.
    if (m_Scheduler != nullptr)
        m_Scheduler->WaitIdle();
}

bool EventBlockQueue::IsActive() const
{
    const int32_t state = m_State.load();
    return state == kServiceStateRunning || state == kServiceStatePaused;
}

bool EventBlockQueue::Init(const CoreString& archiveFolder, CloudJobScheduler* scheduler)
{
    if (m_State.load() != kServiceStateNone)
        return false;
    m_Scheduler = scheduler;
    m_Current.store(kNoBlock);
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].index = uint16_t(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].baseFolder = archiveFolder;
    }
    // Stored last, once the slots are set up. Events are still turned away until Start.
    m_State.store(kServiceStateStopped);
    return true;
}

bool EventBlockQueue::Start(const CoreString& header, uint32_t eventsPerBlock, uint32_t flushSeconds)
{
    const int32_t state = m_State.load();
    if (state == kServiceStateNone)
        return false;
    // On a running queue the arguments are ignored; SetHeader is the way to change the header
    // then.
    if (state == kServiceStateRunning)
        return true;
    {
        Mutex::AutoLock lock(m_HeaderLock);
        // Affects only blocks opened from now on: AddEvent copies the header when it opens a slot.
        m_Header = header;
    }
    m_EventsPerBlock = eventsPerBlock;
    m_FlushSeconds = flushSeconds;
    // Resuming after a pause keeps the timer of the block being filled (the
    // worker armed it once and will not again); it counts from the next frame.
    if (state != kServiceStatePaused)
    {
        m_TimerArmed.store(0);
        m_ArmedSlot.store(kNoIdentity);
        m_ArmedSeconds.store(kNoIdentity);
    }
    m_SeenSlot = m_SeenSeconds = kNoIdentity;
    m_State.store(kServiceStateRunning);
    return true;
}

void EventBlockQueue::SetHeader(const CoreString& header)
{
    Mutex::AutoLock lock(m_HeaderLock);
    m_Header = header;
}

bool EventBlockQueue::Pause(bool flush)
{
    int32_t expected = kServiceStateRunning;
    // The exchange lets only one caller move from running to paused. A paused queue still accepts
    // events, but Tick no longer fires the timer.
    if (!m_State.compare_exchange_strong(expected, kServiceStatePaused))
        return false;
    if (flush)
        m_Scheduler->Schedule(&FlushJob, this);
    return true;
}

bool EventBlockQueue::Stop()
{
    if (!IsActive())
        return false;
    // Set before the count is read, so QueueEvent turns new events away from here on. CloseBlock
    // then saves without telling the listener.
    m_State.store(kServiceStateStopped);
    m_TimerArmed.store(0);
    if (m_AddsInFlight.load() != 0)
        return true; // the last add closes the block
    // Jobs given earlier (a flush, a timer) finish first, so that one block is
    // never closed by two threads; no add can be queued meanwhile.
    m_Scheduler->WaitIdle();
    const uint32_t current = m_Current.load();
    if (current != kNoBlock)
        CloseBlock(m_Blocks[current]);
    return true;
}

void EventBlockQueue::Kick()
{
    if (m_State.load() != kServiceStateNone)
        m_Scheduler->Schedule(&FlushJob, this);
}

bool EventBlockQueue::QueueEvent(EventRecord* record)
{
    if (!IsActive())
        return false;
    AddJobData* data = ORVEX_NEW(AddJobData, kMemCloudService);
    data->queue = this;
    data->record = record;
    // Raised before scheduling, because the worker may run the job before Schedule returns.
    m_AddsInFlight.fetch_add(1);
    record->owner = this;
    // This reference keeps the record alive for the job, which releases it; the block takes its
    // own in EventBlock::AddEvent.
    record->AddRef();
    if (!m_Scheduler->Schedule(&AddJob, data))
    {
        m_AddsInFlight.fetch_sub(1);
        record->Release();
        ORVEX_DELETE(data, kMemCloudService);
        return false;
    }
    // True means the job was queued. The event can still be dropped later if no slot is free.
    return true;
}

void EventBlockQueue::AddJob(void* userData)
{
    AddJobData* data = static_cast<AddJobData*>(userData);
    data->queue->AddEvent(data->record);
    data->record->Release();
    // Lowered only after AddEvent has returned, so the job still counts itself while it tests for
    // being the last add.
    data->queue->m_AddsInFlight.fetch_sub(1);
    ORVEX_DELETE(data, kMemCloudService);
}

void EventBlockQueue::AddEvent(EventRecord* record)
{
    const char* tag = record->kind == 2 ? "2" : "";
    EventBlock* block = nullptr;
    // Runs at most twice: a block with events and another tag is closed, and the newly opened one
    // is empty and takes any tag. For example, a kind 2 event closes an untagged block and starts
    // one tagged "2".
    for (;;)
    {
        uint32_t current = m_Current.load();
        if (current == kNoBlock)
        {
            for (uint32_t i = 0; i < kSlotCount && current == kNoBlock; ++i)
            {
                // A kept block stays in use after CloseBlock, so its slot is skipped here.
                if (!m_Blocks[i].inUse)
                    current = i;
            }
            if (current == kNoBlock)
                return; // all four slots busy: the event is dropped
            EventBlock& opened = m_Blocks[current];
            Mutex::AutoLock lock(m_HeaderLock);
            opened.inUse = true;
            opened.header = m_Header;
            opened.headerDirty = true;
            m_Current.store(current);
        }
        block = &m_Blocks[current];
        if (tag[0] == '\0' && block->tag.empty())
            break;
        if (block->events.empty())
        {
            block->tag = tag;
            block->headerDirty = true;
            break;
        }
        if (std::strcmp(block->tag.c_str(), tag) == 0)
            break;
        m_TimerArmed.store(0);
        CloseBlock(*block);
    }
    block->AddEvent(record);
    // With a limit of 3 the third event closes the block; limits of 0 and 1 both close it at every
    // event.
    bool full = block->EventCount() >= m_EventsPerBlock;
    const int32_t state = m_State.load();
    if (state == kServiceStateRunning || state == kServiceStatePaused)
    {
        // An urgent event closes the block at once, taking along the events that were waiting in
        // it.
        if (record->flags & kServiceEventUrgent)
            full = true;
        else if (record->flags & kServiceEventWriteThrough)
        {
            // Writes the event to disk now, while the block stays open for more. The listener is
            // told only when this is the block's first event.
            block->Save();
            if (block->EventCount() == 1 && m_Listener != nullptr)
                m_Listener->OnBlockStarted(*block);
        }
        if (full)
        {
            m_TimerArmed.store(0);
            CloseBlock(*block);
        }
        else if (!block->timerArmed)
            ArmTimer(*block);
    }
    else if (state == kServiceStateStopped && (full || m_AddsInFlight.load() == 1))
    {
        // A count of 1 is this job itself, so no other add is left to close the block after a
        // stop.
        m_TimerArmed.store(0);
        CloseBlock(*block);
    }
}

void EventBlockQueue::ArmTimer(EventBlock& block)
{
    // Slot and seconds are stored before the armed flag, so a Tick that sees the flag reads the
    // matching pair. The block's seconds tell a reused slot from its earlier block.
    m_ArmedSlot.store(block.index);
    m_ArmedSeconds.store(block.seconds);
    block.timerArmed = true;
    m_TimerArmed.store(1);
}

void EventBlockQueue::Tick()
{
    if (m_State.load() != kServiceStateRunning || m_TimerArmed.load() == 0)
        return;
    const uint32_t now = GetServiceSeconds();
    const uint32_t slot = m_ArmedSlot.load();
    const uint32_t seconds = m_ArmedSeconds.load();
    if (slot != m_SeenSlot || seconds != m_SeenSeconds)
    {
        // Time runs from the first Tick that sees the block: with a limit of 10, a block first
        // seen at 100 is flushed by the first Tick at 110 or later.
        m_TimerStart = now;
        m_SeenSlot = slot;
        m_SeenSeconds = seconds;
    }
    if (now - m_TimerStart < m_FlushSeconds || slot >= kSlotCount)
        return;
    // The worker may have disarmed the timer since the test above; the exchange makes sure that
    // only a timer still armed is fired.
    if (m_TimerArmed.exchange(0) == 0)
        return;
    m_Blocks[slot].flushDue = true;
    m_Scheduler->Schedule(&TimerJob, &m_Blocks[slot]);
}

void EventBlockQueue::TimerJob(void* userData)
{
    EventBlock* block = static_cast<EventBlock*>(userData);
    EventBlockQueue* queue = block->owner;
    // The block may have been closed between Tick and this job. CloseBlock clears both flags, so a
    // late job does nothing.
    if (block->timerArmed && block->flushDue && queue->IsActive())
        queue->CloseBlock(*block);
}

void EventBlockQueue::FlushJob(void* userData)
{
    static_cast<EventBlockQueue*>(userData)->FlushCurrent();
}

void EventBlockQueue::FlushCurrent()
{
    const uint32_t current = m_Current.load();
    if (current == kNoBlock)
        return;
    m_TimerArmed.store(0);
    CloseBlock(m_Blocks[current]);
}

void EventBlockQueue::CloseBlock(EventBlock& block)
{
    uint32_t expected = block.index;
    // Clears the current slot only if it is this block, so closing another one does not detach the
    // block being filled.
    m_Current.compare_exchange_strong(expected, kNoBlock);
    block.timerArmed = false;
    block.flushDue = false;
    if (block.dirty)
        block.Save();
    // Comes after the save, so the listener gets a block that already has its folder name.
    if (IsActive() && m_Listener != nullptr)
        m_Listener->OnBlockClosed(block);
    // Reset frees the slot and the records in memory but leaves the saved folder on disk. A block
    // marked as kept retains both its slot and its events.
    if (!block.kept)
        block.Reset();
}
