/*
 * Runs the socket side of the transport: it reads datagrams into bus buffers, routes them to
 * workers, sends what the hosts queued and retires removed hosts. Model 0 waits in epoll, model 1
 * polls and rests for the remainder of a period, and model 2 polls without a thread of its own. A
 * host's socket is read and flushed only while its entry is in use; once the entry is marked as
 * removing, the end of an iteration closes the socket. Other threads reach the loop through atomic
 * flags and the semaphore.
 */
#include "Runtime/Networking/Transport/TransportRuntime.h"

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportDiscovery.h"
#include "Runtime/Networking/Transport/WebSocketHost.h"

namespace
{
enum
{
    kFirstPeriodMs = 10000,
    // One event for each host socket and one for the semaphore.
    kMaxEpollEvents = kMaxTransportHosts + 1,
};
// Host ids stay below kMaxTransportHosts, so this key can't be mistaken for one.
const uint32_t kWakeKey = 0xFFFFFFFFu;
} // namespace

TransportReactor::TransportReactor(TransportRuntime& runtime)
    : m_Runtime(runtime), m_Model(runtime.GetConfig().GetReactorModel()), m_Semaphore(0, Semaphore::kPollable),
      m_RemainingPeriod(kFirstPeriodMs), m_LastFlush(GetNetworkTimeMs()), m_Epoll(-1)
{
    m_Thread.SetName("ORNET");
    m_Scratch = static_cast<uint8_t*>(ORVEX_MALLOC(kMemOrnet, 65536));
    if (m_Model == 0)
    {
        // The semaphore wakes the wait too (a new host, a removal, quitting).
        m_Epoll = epoll_create1(EPOLL_CLOEXEC);
        epoll_event watch = {};
        watch.events = EPOLLIN;
        watch.data.u32 = kWakeKey;
        epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_Semaphore.GetDescriptor(), &watch);
    }
}

TransportReactor::~TransportReactor()
{
    // The thread uses the epoll descriptor and the scratch memory, so it has to end before they
    // go.
    Stop();
    if (m_Epoll >= 0)
        close(m_Epoll);
    ORVEX_FREE(kMemOrnet, m_Scratch);
}

// Model 2 reports success without a thread; RunIteration then has to be called from outside. A
// second call while the thread runs changes nothing.
bool TransportReactor::Start()
{
    if (m_Model == 2 || m_Thread.IsRunning())
        return true;
    return m_Thread.Run(&ThreadMain, this);
}

void TransportReactor::Stop()
{
    if (m_Thread.GetThreadId() == 0)
        return;
    // The quit flag comes before the signal, so a thread woken by it finds the flag set.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit();
}

// Both flags are stored before the signal, so the woken thread sees them. The reset is only
// requested here, because the interval fields of the statistics aren't atomic and belong to the
// reactor.
void TransportReactor::Wake()
{
    m_Running.store(true, std::memory_order_release);
    m_ResetStatistics.store(true, std::memory_order_release);
    m_Semaphore.Signal();
}

// Cuts a wait short without asking for a statistics reset.
void TransportReactor::Nudge()
{
    m_Semaphore.Signal();
}

void* TransportReactor::ThreadMain(void* data)
{
    TransportReactor* reactor = static_cast<TransportReactor*>(data);
    while (!reactor->m_Thread.IsQuitSignaled())
    {
        if (reactor->m_Running.load(std::memory_order_acquire))
            reactor->RunIteration();
        // With nothing to serve the thread sleeps without a time limit. The quit flag is checked
        // again because it may have been set during the iteration.
        if (reactor->m_Runtime.GetHostCount() == 0 && reactor->m_Runtime.GetWebSocketHost() == nullptr &&
            !reactor->m_Thread.IsQuitSignaled())
        {
            reactor->m_Waiting.store(true, std::memory_order_release);
            reactor->m_Semaphore.WaitForSignal();
            reactor->m_Waiting.store(false, std::memory_order_release);
        }
    }
    return nullptr;
}

// One pass: read and flush, then the periodic steps, then removals. Removals come last, when the
// pass has finished using its host pointers.
void TransportReactor::RunIteration()
{
    uint32_t period = m_Runtime.GetConfig().m_ThreadAwakeTimeout;
    uint32_t start = GetNetworkTimeMs();
    // The statistics are the reactor's to write: a wake-up asks for the reset.
    if (m_ResetStatistics.exchange(false, std::memory_order_acq_rel))
        m_Runtime.GetStatistics().Reset(start);
    if (m_Model == 0)
        WaitForSockets();
    else
    {
        for (int id = 0; id < kMaxTransportHosts; ++id)
        {
            TransportHostBase* host = m_Runtime.GetHost(id);
            if (host != nullptr && m_Runtime.GetHostState(id) == kHostInUse)
                ReadSocket(id, *host);
        }
        FlushAndWakeWorkers();
        if (m_Model == 1)
        {
            // Signed, because the work may overrun the period: with a period of 10 ms, 3 ms of
            // work leaves a rest of 7, while 14 ms gives -4 and no rest.
            int32_t rest = static_cast<int32_t>(period) - static_cast<int32_t>(GetNetworkTimeMs() - start);
            if (rest > 0 && !m_Thread.IsQuitSignaled())
                m_Semaphore.WaitForSignalFor(rest / 1000.0);
        }
    }
    // Read again, since the wait above may have taken most of a period.
    uint32_t now = GetNetworkTimeMs();
    if (BroadcastDiscovery* discovery = m_Runtime.GetDiscovery())
        discovery->Step(now);
    if (WebSocketHost* webSocket = m_Runtime.GetWebSocketHost())
    {
        // A host being removed is no longer serviced; its remover waits.
        if (webSocket->IsWaitingForRemoval())
        {
            // Unpublished before the acknowledgement: after that the remover may go on and destroy
            // the host, so it must not be touched again.
            m_Runtime.SetWebSocketHost(nullptr);
            webSocket->AcknowledgeRemoval();
        }
        else
            webSocket->Service();
    }
    for (int id = 0; id < kMaxTransportHosts; ++id)
    {
        TransportHostBase* host = m_Runtime.GetHost(id);
        if (host != nullptr && m_Runtime.GetHostState(id) == kHostInUse)
            host->ReactorStep(now);
    }
    RetireRemovedHosts();
    m_Iterations.fetch_add(1, std::memory_order_acq_rel);
}

// Here receivePending means that the socket is in the epoll set. New hosts are added at the start
// of the next wait, and a failed addition leaves the flag clear, so it is tried again on the next
// pass.
void TransportReactor::WaitForSockets()
{
    uint32_t period = m_Runtime.GetConfig().m_ThreadAwakeTimeout;
    for (int id = 0; id < kMaxTransportHosts; ++id)
    {
        TransportRuntime::HostEntry& entry = m_Runtime.m_Hosts[id];
        TransportHostBase* host = entry.host.load(std::memory_order_acquire);
        if (host == nullptr || entry.state.load(std::memory_order_acquire) != kHostInUse ||
            entry.receivePending.load(std::memory_order_acquire) || host->GetSocket() < 0)
            continue;
        epoll_event watch = {};
        watch.events = EPOLLIN;
        watch.data.u32 = static_cast<uint32_t>(id);
        if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, host->GetSocket(), &watch) == 0)
            entry.receivePending.store(true, std::memory_order_release);
        else
            NETWORK_ERROR("reactor filed to acomplish request with code {%d}, bytesReceived {%d}\n", errno, 0);
    }
    epoll_event ready[kMaxEpollEvents];
    // Never longer than one period: the first wait (10 s) would otherwise
    // hold the first datagrams a new host sends until a peer speaks.
    int wait = m_RemainingPeriod > 0 ? m_RemainingPeriod : 0;
    if (wait > static_cast<int>(period))
        wait = static_cast<int>(period);
    int count = epoll_wait(m_Epoll, ready, kMaxEpollEvents, wait);
    if (count < 0 && errno != EINTR)
        NETWORK_ERROR("reactor filed to acomplish request with code {%d}, bytesReceived {%d}\n", errno, 0);
    for (int i = 0; i < count; ++i)
    {
        if (ready[i].data.u32 == kWakeKey)
        {
            // Takes the signal back; left there, the level-triggered watch would make the next
            // epoll_wait return at once.
            m_Semaphore.TryWaitForSignal();
            continue;
        }
        int id = static_cast<int>(ready[i].data.u32);
        TransportHostBase* host = m_Runtime.GetHost(id);
        // The host may have begun its removal since its socket was added, so the state is checked
        // again.
        if (host != nullptr && m_Runtime.GetHostState(id) == kHostInUse)
            ReadSocket(id, *host);
    }
    // Time since the last flush counts against the period, so steady traffic can't postpone the
    // flush forever: with a period of 10 ms and a flush 4 ms ago, 6 ms remain. A wait that times
    // out flushes at once.
    m_RemainingPeriod = static_cast<int32_t>(period) - static_cast<int32_t>(GetNetworkTimeMs() - m_LastFlush);
    if (m_RemainingPeriod <= 0 || count == 0)
    {
        m_RemainingPeriod = static_cast<int32_t>(period);
        FlushAndWakeWorkers();
    }
}

// Reads until recvfrom has nothing more to give, so the socket must be non-blocking or the last
// call would hold up the whole reactor.
void TransportReactor::ReadSocket(int hostId, TransportHostBase& host)
{
    PacketBus& bus = m_Runtime.GetReceivedMessagesBus();
    LibraryStatistics& statistics = m_Runtime.GetStatistics();
    // Stamped on each buffer along with the id, so that a datagram can be told from those of a
    // later host in the same entry.
    uint32_t generation = m_Runtime.GetHostGeneration(hostId);
    int handle = host.GetSocket();
    while (handle >= 0)
    {
        PacketBuffer* buffer = bus.Acquire();
        sockaddr_storage from;
        socklen_t fromLength = sizeof(from);
        // Without a free buffer the datagram is still read, into scratch memory; otherwise it
        // would stay in the socket and keep it ready.
        uint8_t* target = buffer != nullptr ? buffer->Data() : m_Scratch;
        size_t room = buffer != nullptr ? buffer->capacity : 65536;
        // With MSG_TRUNC the result is the datagram's real length even when it didn't fit: 2000
        // bytes read into room for 1500 return 2000, which the check below rejects.
        ssize_t size = recvfrom(handle, target, room, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0)
        {
            if (buffer != nullptr)
                buffer->Release();
            // An earlier send's port-unreachable report: read on.
            if (errno == ECONNREFUSED || errno == EINTR)
                continue;
            break;
        }
        uint32_t now = GetNetworkTimeMs();
        statistics.CountReceived(now);
        if (buffer == nullptr)
        {
            // Every received buffer is in use: dropped and counted.
            statistics.CountDropped();
            continue;
        }
        // The length is tested first, so the classifier never gets a size beyond the buffer.
        if (static_cast<size_t>(size) > room || ClassifyDatagram(target, static_cast<size_t>(size)) == DatagramKind::Dropped)
        {
            buffer->Release();
            continue;
        }
        buffer->length = static_cast<uint16_t>(size);
        buffer->address = from;
        buffer->addressLength = fromLength;
        buffer->arrivalTime = now;
        buffer->hostId = static_cast<uint16_t>(hostId);
        buffer->hostGeneration = generation;
        // True means the host has dealt with the packet itself, and no worker gets it.
        if (host.HandleReactorPacket(*buffer))
        {
            buffer->Release();
            continue;
        }
        // An index outside the workers, such as -1, drops the datagram. The reactor gives up its
        // reference in either case, so a worker keeping the buffer needs one of its own.
        int worker = host.RouteDatagram(*buffer);
        if (worker >= 0 && worker < m_Runtime.GetWorkerCount())
            m_Runtime.GetWorker(worker).PostDatagram(buffer);
        buffer->Release();
    }
}

void TransportReactor::FlushAndWakeWorkers()
{
    for (int id = 0; id < kMaxTransportHosts; ++id)
    {
        // A host being removed has its last datagrams released when its
        // socket closes (RetireRemovedHosts).
        TransportHostBase* host = m_Runtime.GetHost(id);
        if (host == nullptr || m_Runtime.GetHostState(id) != kHostInUse)
            continue;
        int handle = host->GetSocket();
        // Each buffer is released whether or not it was sent; a failed send is not retried here.
        while (PacketBuffer* buffer = host->GetOutgoing().Pop())
        {
            if (handle >= 0)
                SendUdpDatagram(handle, buffer->Data(), buffer->length,
                                reinterpret_cast<const sockaddr*>(&buffer->address), buffer->addressLength);
            buffer->Release();
        }
    }
    m_LastFlush = GetNetworkTimeMs();
    // Woken after the reading, so the workers find the datagrams already posted.
    for (int i = 0; i < m_Runtime.GetWorkerCount(); ++i)
        m_Runtime.GetWorker(i).Wake();
}

void TransportReactor::RetireRemovedHosts()
{
    for (int id = 0; id < kMaxTransportHosts; ++id)
    {
        TransportRuntime::HostEntry& entry = m_Runtime.m_Hosts[id];
        // A cheap test without the lock; the state and host are read again under it, since a
        // worker may have finished the removal in between.
        if (entry.state.load(std::memory_order_acquire) != kHostRemoving)
            continue;
        // Under the table's lock: a worker may be retiring the host.
        Mutex::AutoLock lock(m_Runtime.GetHostsLock());
        TransportHostBase* host = entry.host.load(std::memory_order_acquire);
        if (host == nullptr || entry.state.load(std::memory_order_acquire) != kHostRemoving)
            continue;
        if (entry.receivePending.load(std::memory_order_acquire))
        {
            // Taken out of the epoll set while the descriptor is still open, because its number
            // may be reused after the close. The flag is set only in model 0, so the other models
            // skip this.
            if (host->GetSocket() >= 0)
                epoll_ctl(m_Epoll, EPOLL_CTL_DEL, host->GetSocket(), nullptr);
            entry.receivePending.store(false, std::memory_order_release);
        }
        // Its last datagrams are only released.
        while (PacketBuffer* buffer = host->GetOutgoing().Pop())
            buffer->Release();
        host->CloseSocket();
        // An entry still marked as removing afterwards is visited again on the next pass, so the
        // steps above must bear repeating.
        m_Runtime.TryRemoveHost(id);
    }
}
