/*
 * Runs one worker thread that sleeps on a semaphore and, on each wake-up, advances its timer
 * wheel, then empties its datagram queue, then its event queue. Other threads feed the queues
 * through the Post methods. An item reaches its host just when the slot is in use and still has
 * the generation stamped on the item; otherwise it becomes a chance to take this worker's step in
 * removing that host. Stop joins the thread before the destructor gives back what is still queued.
 */
#include "Runtime/Networking/Transport/TransportRuntime.h"

#include <cstdio>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/PacketFormats.h"

TransportWorker::TransportWorker(TransportRuntime& runtime, int index, uint32_t now)
    : m_Runtime(runtime), m_Index(index), m_Semaphore(0),
      m_Wheel(runtime.GetConfig().m_MinTimerTimeout, runtime.GetConfig().m_MaxTimerTimeout, now)
{
    std::snprintf(m_Name, sizeof(m_Name), "ornetworker %d", index);
    m_Thread.SetName(m_Name);
}

TransportWorker::~TransportWorker()
{
    Stop();
    ReleaseQueued();
}

bool TransportWorker::Start()
{
    if (m_Thread.IsRunning())
        return true;
    return m_Thread.Run(&ThreadMain, this);
}

void TransportWorker::Stop()
{
    if (!m_Thread.IsRunning() && m_Thread.GetThreadId() == 0)
        return;
    // The quit flag goes up before the signal; in the other order the worker could wake, see no
    // flag, sleep again and leave WaitForExit waiting.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit();
}

void TransportWorker::PostEvent(WorkerEvent* event)
{
    m_Events.Push(event);
    m_Semaphore.Signal();
}

void TransportWorker::PostDatagram(PacketBuffer* buffer)
{
    // The queue holds its own reference, taken before the push because the worker may pop and
    // release the buffer at once. No signal is sent here, so the buffer waits for the next
    // wake-up.
    buffer->Retain();
    m_Datagrams.Push(buffer);
}

void* TransportWorker::ThreadMain(void* data)
{
    TransportWorker* worker = static_cast<TransportWorker*>(data);
    while (!worker->m_Thread.IsQuitSignaled())
    {
        worker->m_Semaphore.WaitForSignal();
        if (worker->m_Thread.IsQuitSignaled())
            break;
        worker->RunIteration();
    }
    return nullptr;
}

void TransportWorker::OnTimer(void* data, TimerKind kind, TimerLink* link)
{
    TransportWorker* worker = static_cast<TransportWorker*>(data);
    if (link->owner != nullptr)
        static_cast<TransportTimerTarget*>(link->owner)->OnTimer(worker->m_Index, kind, link);
}

// One pass drains both queues, so a later signal for an item already taken costs just a pass that
// runs the timers.
void TransportWorker::RunIteration()
{
    m_Wheel.Process(GetNetworkTimeMs(), &OnTimer, this);
    while (PacketBuffer* buffer = static_cast<PacketBuffer*>(m_Datagrams.Pop()))
    {
        HandleDatagram(buffer);
        buffer->Release();
    }
    while (WorkerEvent* event = static_cast<WorkerEvent*>(m_Events.Pop()))
    {
        int hostId = event->hostId;
        TransportHostBase* host = m_Runtime.GetHost(hostId);
        // A slot can be reused: an event stamped with generation 3 is not delivered to a
        // generation 4 host now in the same slot.
        bool current = host != nullptr && m_Runtime.GetHostState(hostId) == kHostInUse &&
                       m_Runtime.GetHostGeneration(hostId) == event->hostGeneration;
        if (current && event->kind != kWorkerEventHostRemoved)
        {
            host->HandleEvent(m_Index, *event);
            m_Runtime.FreeEvent(event);
            continue;
        }
        // The event goes back before the removal step, which may free the
        // host's entry: once an entry reads as free, no event of its host is
        // still held.
        const bool removal =
            event->kind == kWorkerEventHostRemoved && m_Runtime.GetHostGeneration(hostId) == event->hostGeneration;
        m_Runtime.FreeEvent(event);
        HostRemovalStep(hostId, removal);
    }
    m_Iterations.fetch_add(1, std::memory_order_acq_rel);
}

void TransportWorker::HandleDatagram(PacketBuffer* buffer)
{
    int hostId = buffer->hostId;
    TransportHostBase* host = m_Runtime.GetHost(hostId);
    if (host == nullptr || m_Runtime.GetHostState(hostId) != kHostInUse ||
        m_Runtime.GetHostGeneration(hostId) != buffer->hostGeneration)
    {
        HostRemovalStep(hostId, false);
        return;
    }
    const uint8_t* data = buffer->Data();
    if (data[0] == 0 && data[1] == 0)
    {
        host->HandleSystemPacket(m_Index, *buffer);
        return;
    }
    // The id is big-endian: bytes 0x01 0x2C give 300, which needs a slot count of at least 301.
    uint16_t connectionId = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if (connectionId >= host->GetSlotCount())
    {
        NetworkLog(kLogModeWarning, "Warning: wrong connectionId in received user packet\n");
        return;
    }
    // While every received buffer is in use, user packets are dropped.
    PacketBus& received = m_Runtime.GetReceivedMessagesBus();
    if (received.GetCapacity() != 0 && received.GetInUse() >= received.GetCapacity())
    {
        m_Runtime.GetStatistics().CountDropped();
        return;
    }
    host->HandleUserPacket(m_Index, *buffer);
}

// Drops this worker's connections and its hold on a host being removed, then tries to free the
// entry. The host must not be touched after TryRemoveHost. A stale datagram that comes after the
// hold is gone finds held false and starts no new attempt.
void TransportWorker::HostRemovalStep(int hostId, bool removalEvent)
{
    // Under the table's lock: another thread may be retiring the host.
    Mutex::AutoLock lock(m_Runtime.GetHostsLock());
    TransportHostBase* host = m_Runtime.GetHost(hostId);
    if (host == nullptr || m_Runtime.GetHostState(hostId) != kHostRemoving)
        return;
    host->CleanupConnections(m_Index);
    bool held = host->GetWorkerHolds(m_Index);
    host->SetWorkerHolds(m_Index, false);
    if (removalEvent)
        host->SetRemovalPassed(m_Index);
    if (held || removalEvent)
        m_Runtime.TryRemoveHost(hostId);
}

void TransportWorker::ReleaseQueued()
{
    while (PacketBuffer* buffer = static_cast<PacketBuffer*>(m_Datagrams.Pop()))
        buffer->Release();
    while (WorkerEvent* event = static_cast<WorkerEvent*>(m_Events.Pop()))
        m_Runtime.FreeEvent(event);
}
