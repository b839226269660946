/*
 * Owns what all transport hosts share (packet buses, block pools, workers and the reactor) and
 * keeps the table of hosts. A host enters through AddHost and leaves in two steps: RemoveHost
 * marks it and tells the workers, and TryRemoveHost deletes it once its socket is closed and no
 * worker needs it. An entry's generation rises when its host goes, so events made for the old host
 * can be recognised. Events come from one pool and go back through FreeEvent, which also gives up
 * the data they carry.
 */
#include "Runtime/Networking/Transport/TransportRuntime.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"

TransportHostBase::TransportHostBase(int socketHandle, uint32_t slotCount, uint32_t outgoingCapacity,
                                     uint16_t bufferSize)
    : m_Socket(socketHandle), m_SlotCount(slotCount), m_Outgoing("SentPacketHostBus", outgoingCapacity, bufferSize, 0),
      m_ReceivedEvents("ReceivedEventBus", 1024), m_SentEvents("SentEventBus", 1024)
{
    SetSocket(socketHandle);
    for (int i = 0; i < kMaxTransportWorkers; ++i)
    {
        m_WorkerHolds[i].store(false, std::memory_order_relaxed);
        m_RemovalPassed[i].store(false, std::memory_order_relaxed);
    }
}

// The handle is published after the flag is set, so a thread that loads it finds a socket that
// does not block. A negative handle is stored as it is and means no socket.
void TransportHostBase::SetSocket(int socketHandle)
{
    // The reactor reads each socket until it has nothing more.
    if (socketHandle >= 0)
        fcntl(socketHandle, F_SETFL, fcntl(socketHandle, F_GETFL, 0) | O_NONBLOCK);
    m_Socket.store(socketHandle, std::memory_order_release);
}

void TransportHostBase::SetEventBusCapacities(uint32_t received, uint32_t sent)
{
    m_ReceivedEvents.SetCapacity(received);
    m_SentEvents.SetCapacity(sent);
}

// Only the first workerCount flags are looked at; those of workers that do not exist stay false
// and would hold up the removal forever.
bool TransportHostBase::AllWorkersPassedRemoval(int workerCount) const
{
    for (int i = 0; i < workerCount; ++i)
    {
        if (!m_RemovalPassed[i].load(std::memory_order_acquire))
            return false;
    }
    return true;
}

TransportHostBase::~TransportHostBase()
{
    CloseSocket();
}

void TransportHostBase::CloseSocket()
{
    // The exchange hands the descriptor to one caller only, so it is closed once even when the
    // destructor follows an earlier call. A second close could hit a descriptor that has since
    // been given out again.
    int handle = m_Socket.exchange(-1, std::memory_order_acq_rel);
    if (handle >= 0)
        close(handle);
}

bool TransportHostBase::AnyWorkerHolds() const
{
    for (const std::atomic<bool>& holds : m_WorkerHolds)
    {
        if (holds.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

TransportRuntime::TransportRuntime(const GlobalConfig& config) : m_Config(config), m_Started(false)
{
    // At least one worker always exists, which AssignWorker relies on when it starts with worker
    // 0.
    m_WorkerCount = m_Config.m_ThreadPoolSize == 0 ? 1 : m_Config.m_ThreadPoolSize;
    uint16_t size = m_Config.m_MaxPacketSize;
    uint32_t received = m_Config.m_ReactorMaximumReceivedMessages;
    uint32_t sent = m_Config.m_ReactorMaximumSentMessages;
    m_ReceivedMessages = ORVEX_NEW(PacketBus, kMemOrnet, "ReceivedMessagesBus", received, size, received);
    m_SentMessages = ORVEX_NEW(PacketBus, kMemOrnet, "SentMessagesBus", sent, size, sent);
    m_SentPackets = ORVEX_NEW(PacketBus, kMemOrnet, "SentPacketBus", sent, size, sent);
    // Room for kFragmentsPerBlock packets of the largest configured size; the pools below add
    // their own extra bytes.
    size_t fragmentBlock = size_t(size) * kFragmentsPerBlock;
    m_FragmentedMessages = ORVEX_NEW(TransportBlockPool, kMemOrnet, "Received fragmented message allocator",
                                     fragmentBlock + kFragmentedBlockExtra, 1, kMaxFragmentedBlocks);
    m_WorkerEvents = ORVEX_NEW(TransportBlockPool, kMemOrnet, "Worker events allocator", sizeof(WorkerEvent),
                               sent == 0 ? 65535 : sent, 0);
    m_WebSocket = ORVEX_NEW(TransportBlockPool, kMemOrnet, "web socket allocator", fragmentBlock + kWebSocketBlockExtra,
                            1, 0);
    uint32_t now = GetNetworkTimeMs();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i] = ORVEX_NEW(TransportWorker, kMemOrnet, *this, i, now);
    m_Reactor = ORVEX_NEW(TransportReactor, kMemOrnet, *this);
    m_Statistics.Reset(now);
}

TransportRuntime::~TransportRuntime()
{
    // Shutdown comes first because it stops the threads and returns queued events and their data
    // to the pools, which must still exist at that point.
    Shutdown();
    ORVEX_DELETE(m_Reactor, kMemOrnet);
    for (int i = 0; i < m_WorkerCount; ++i)
        ORVEX_DELETE(m_Workers[i], kMemOrnet);
    ORVEX_DELETE(m_WebSocket, kMemOrnet);
    ORVEX_DELETE(m_WorkerEvents, kMemOrnet);
    ORVEX_DELETE(m_FragmentedMessages, kMemOrnet);
    ORVEX_DELETE(m_SentPackets, kMemOrnet);
    ORVEX_DELETE(m_SentMessages, kMemOrnet);
    ORVEX_DELETE(m_ReceivedMessages, kMemOrnet);
}

bool TransportRuntime::Start()
{
    if (m_Started)
        return true;
    // The workers start before the reactor, so they are already running when it begins its work.
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        if (!m_Workers[i]->Start())
            return false;
    }
    m_Started = true;
    return m_Reactor->Start();
}

void TransportRuntime::Shutdown()
{
    m_Reactor->Stop();
    // All workers are stopped before any queue is released; in a single loop, a worker still
    // running could post to a queue already emptied.
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i]->Stop();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i]->ReleaseQueued();
    for (HostEntry& entry : m_Hosts)
    {
        TransportHostBase* host = entry.host.exchange(nullptr, std::memory_order_acq_rel);
        if (host != nullptr)
        {
            // The host's queued events are freed while its buses still exist, since deleting the
            // host takes the buses with it.
            ReleaseHostEvents(*host);
            ORVEX_DELETE(host, kMemOrnet);
            entry.generation.fetch_add(1, std::memory_order_acq_rel);
            m_HostCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        entry.receivePending.store(false, std::memory_order_release);
        entry.state.store(kHostFree, std::memory_order_release);
    }
    m_Started = false;
}

// Returns -1 when the table is full, and the host then stays with the caller. After success the
// runtime owns it and deletes it in TryRemoveHost or Shutdown.
int TransportRuntime::AddHost(TransportHostBase* host, AssignHostId assign)
{
    int id = -1;
    {
        Mutex::AutoLock lock(m_HostsLock);
        for (int i = 0; i < kMaxTransportHosts && id < 0; ++i)
        {
            if (m_Hosts[i].state.load(std::memory_order_acquire) == kHostFree &&
                m_Hosts[i].host.load(std::memory_order_acquire) == nullptr)
                id = i;
        }
        if (id < 0)
            return -1;
        // Runs before the host is stored in the table, so no thread can find a host that does not
        // yet know its id.
        if (assign != nullptr)
            assign(host, id);
        // The host first, then the state that publishes it.
        m_Hosts[id].host.store(host, std::memory_order_release);
        m_Hosts[id].state.store(kHostInUse, std::memory_order_release);
    }
    // The first host starts the reactor; a later one ends its wait so that
    // the new socket is watched at once.
    if (m_HostCount.fetch_add(1, std::memory_order_acq_rel) == 0)
        m_Reactor->Wake();
    else
        m_Reactor->Nudge();
    return id;
}

// Only starts the removal: the host stays in the table and usable by threads that still work with
// it. The exchange lets one caller through, so a second call for the same host does nothing.
void TransportRuntime::RemoveHost(int hostId)
{
    HostEntry& entry = m_Hosts[hostId];
    uint8_t inUse = kHostInUse;
    if (!entry.state.compare_exchange_strong(inUse, kHostRemoving, std::memory_order_acq_rel))
        return;
    uint32_t generation = entry.generation.load(std::memory_order_acquire);
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        WorkerEvent* event = AllocateEvent();
        if (event == nullptr)
            continue;
        *event = WorkerEvent{kWorkerEventHostRemoved, static_cast<uint16_t>(hostId), generation, 0, 0, nullptr};
        m_Workers[i]->PostEvent(event);
    }
    m_Reactor->Nudge();
}

// Meant to be tried repeatedly: while a receive is pending, the socket is open, or a worker holds
// the host or has not passed its removal, it returns and changes nothing.
void TransportRuntime::TryRemoveHost(int hostId)
{
    Mutex::AutoLock lock(m_HostsLock);
    HostEntry& entry = m_Hosts[hostId];
    TransportHostBase* host = entry.host.load(std::memory_order_acquire);
    if (entry.state.load(std::memory_order_acquire) != kHostRemoving || host == nullptr)
        return;
    if (entry.receivePending.load(std::memory_order_acquire) || host->GetSocket() >= 0 || host->AnyWorkerHolds() ||
        !host->AllWorkersPassedRemoval(m_WorkerCount))
        return;
    // The pointer is cleared and the generation raised before the host is deleted, so it can no
    // longer be looked up. kHostFree is stored last, when nothing of the old host is left.
    entry.host.store(nullptr, std::memory_order_release);
    entry.generation.fetch_add(1, std::memory_order_acq_rel);
    ReleaseHostEvents(*host);
    ORVEX_DELETE(host, kMemOrnet);
    m_HostCount.fetch_sub(1, std::memory_order_acq_rel);
    entry.state.store(kHostFree, std::memory_order_release);
}

// Picks the worker with the fewest assignments, the lower index on a tie. Counts of 2, 1, 1 choose
// worker 1; it is counted at once, so the next call sees 2, 2, 1 and chooses worker 2.
int TransportRuntime::AssignWorker()
{
    int chosen = 0;
    for (int i = 1; i < m_WorkerCount; ++i)
    {
        if (m_Workers[i]->GetAssignedCount() < m_Workers[chosen]->GetAssignedCount())
            chosen = i;
    }
    m_Workers[chosen]->CountAssignment();
    return chosen;
}

// Returns null when the pool has no block to give. Zeroing matters: callers add flags with |=, and
// an event without data must have a null pointer to pass as a marker and to be freed without
// releasing anything.
WorkerEvent* TransportRuntime::AllocateEvent()
{
    WorkerEvent* event = static_cast<WorkerEvent*>(m_WorkerEvents->Allocate());
    if (event != nullptr)
        std::memset(static_cast<void*>(event), 0, sizeof(WorkerEvent));
    return event;
}

// A packet buffer loses one reference, while a reassembled block goes straight back to its pool.
// Clearing the pointer makes a second call harmless.
void TransportRuntime::ReleaseEventData(WorkerEvent& event)
{
    if (event.data != nullptr && event.dataKind == kEventDataBuffer)
        static_cast<PacketBuffer*>(event.data)->Release();
    else if (event.data != nullptr && event.dataKind == kEventDataBlock)
        m_FragmentedMessages->Deallocate(event.data);
    event.data = nullptr;
    event.dataKind = kEventDataNone;
}

void TransportRuntime::FreeEvent(WorkerEvent* event)
{
    if (event == nullptr)
        return;
    ReleaseEventData(*event);
    m_WorkerEvents->Deallocate(event);
}

// On false the event still belongs to the caller. The callback runs on the posting thread, and
// only after the push, so the event is already on the bus when it is called.
bool TransportRuntime::PostMainThreadEvent(int hostId, WorkerEvent* event)
{
    TransportHostBase* host = GetHost(hostId);
    if (host == nullptr || !host->GetReceivedEvents().Push(event))
        return false;
    m_Config.m_EventAvailable(hostId);
    return true;
}

void TransportRuntime::ReleaseHostEvents(TransportHostBase& host)
{
    while (WorkerEvent* event = host.GetReceivedEvents().Pop())
        FreeEvent(event);
    while (WorkerEvent* event = host.GetSentEvents().Pop())
        FreeEvent(event);
}

// The buffer passes to the outgoing bus only on true; after false it is still the caller's to
// release.
bool TransportRuntime::SendDatagram(int hostId, PacketBuffer* buffer)
{
    TransportHostBase* host = GetHost(hostId);
    if (host == nullptr || !host->GetOutgoing().Push(buffer))
    {
        NetworkLog(kLogModeError, "Error: sent failed\n");
        return false;
    }
    return true;
}

// Runs the reactor from the calling thread, for model 2 only, and at most once per awake timeout.
void TransportRuntime::PollReactor()
{
    if (m_Reactor->GetModel() != 2)
        return;
    uint32_t now = GetNetworkTimeMs();
    // The signed difference survives the wrap of the millisecond clock: a last flush at 0xFFFFFFF0
    // and a now of 0x10 give 32, not a huge or negative span.
    if (static_cast<int32_t>(now - m_Reactor->GetLastFlush()) < static_cast<int32_t>(m_Config.m_ThreadAwakeTimeout))
        return;
    m_Reactor->RunIteration();
}
