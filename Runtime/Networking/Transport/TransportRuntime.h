#pragma once

// The transport's threads: one reactor ("ORNET") that reads every host
// socket, hands datagrams to the workers, sends what the workers built and
// wakes them once per period; ThreadPoolSize workers ("ornetworker %d")
// that each own a set of connections and their timer wheel. The main
// thread talks to them through lock-free buses and events only.
//
// A host is whatever owns a socket and its connections (TransportHostBase):
// the reactor asks it which worker a datagram goes to, the workers hand it
// the datagrams and events of its connections. Hosts live in a table of 16
// entries; an entry is published by writing the host before its state and
// retired through its generation, so a worker never follows a stale host.
// The only lock is the table's, taken by host removal: a removed host is
// destroyed once the reactor has closed its socket and every worker that
// held connections of it has cleaned them up.
//
// Reactor models: 0 waits on epoll for the sockets, at most the rest of the
// period; 1 polls the sockets and sleeps the rest of the period; 2 has no
// thread: PollReactor (the per-frame function) runs one pass once the period
// has passed. With no host the reactor thread sleeps until woken.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Transport/TimerWheel.h"
#include "Runtime/Networking/Transport/TransportBuses.h"
#include "Runtime/Networking/Transport/TransportConfig.h"
#include "Runtime/Networking/Transport/TransportRates.h"

class TransportRuntime;
class BroadcastDiscovery;
class WebSocketHost;

enum
{
    kMaxTransportHosts = 16,
    kMaxTransportWorkers = 255,
};

enum TransportHostState : uint8_t
{
    kHostFree = 0,
    kHostInUse = 1,
    kHostRemoving = 2,
};

// Something a worker's timer wheel calls back (a connection, a window entry).
class TransportTimerTarget
{
public:
    virtual ~TransportTimerTarget() = default;
    virtual void OnTimer(int worker, TimerKind kind, TimerLink* link) = 0;
};

class TransportHostBase
{
public:
    // Takes the socket (made non-blocking; closed by CloseSocket or the
    // destructor). The
    // outgoing bus, "SentPacketHostBus", holds finished datagrams for the
    // reactor.
    TransportHostBase(int socketHandle, uint32_t slotCount, uint32_t outgoingCapacity, uint16_t bufferSize);
    virtual ~TransportHostBase();
    TransportHostBase(const TransportHostBase&) = delete;
    TransportHostBase& operator=(const TransportHostBase&) = delete;

    // Reactor thread: the worker a datagram goes to, or -1 to drop it.
    virtual int RouteDatagram(const PacketBuffer& buffer) = 0;
    // Worker threads.
    virtual void HandleUserPacket(int worker, PacketBuffer& buffer) = 0;
    virtual void HandleSystemPacket(int worker, PacketBuffer& buffer) = 0;
    virtual void HandleEvent(int worker, const WorkerEvent& event) = 0;
    // The host is being removed: release the connections this worker holds.
    virtual void CleanupConnections(int worker) = 0;
    // Reactor thread: a datagram the host handles itself (discovery, the
    // relay server's messages to the host); true when it was taken.
    virtual bool HandleReactorPacket(PacketBuffer&) { return false; }
    // Reactor thread, once per iteration.
    virtual void ReactorStep(uint32_t) {}

    int GetSocket() const { return m_Socket.load(std::memory_order_acquire); }
    void CloseSocket();
    uint32_t GetSlotCount() const { return m_SlotCount; }
    PacketBus& GetOutgoing() { return m_Outgoing; }
    // Events for the main thread ("ReceivedEventBus", ReceivedPoolSize) and
    // from it ("SentEventBus", SentMessagePoolSize).
    TransportEventBus& GetReceivedEvents() { return m_ReceivedEvents; }
    TransportEventBus& GetSentEvents() { return m_SentEvents; }
    void SetEventBusCapacities(uint32_t received, uint32_t sent);

    // Whether a worker holds connections of this host.
    void SetWorkerHolds(int worker, bool holds) { m_WorkerHolds[worker].store(holds, std::memory_order_release); }
    bool GetWorkerHolds(int worker) const { return m_WorkerHolds[worker].load(std::memory_order_acquire); }
    bool AnyWorkerHolds() const;
    // Whether every worker has taken the host's removal event (until then a
    // worker may still be handling one of its datagrams).
    void SetRemovalPassed(int worker) { m_RemovalPassed[worker].store(true, std::memory_order_release); }
    bool AllWorkersPassedRemoval(int workerCount) const;

protected:
    // For a host that binds its socket after construction: made
    // non-blocking like the constructor's.
    void SetSocket(int socketHandle);
    void SetSlotCount(uint32_t slotCount) { m_SlotCount = slotCount; }

private:
    std::atomic<int> m_Socket;
    uint32_t m_SlotCount;
    PacketBus m_Outgoing;
    TransportEventBus m_ReceivedEvents;
    TransportEventBus m_SentEvents;
    std::atomic<bool> m_WorkerHolds[kMaxTransportWorkers];
    std::atomic<bool> m_RemovalPassed[kMaxTransportWorkers];
};

class TransportWorker
{
public:
    TransportWorker(TransportRuntime& runtime, int index, uint32_t now);
    ~TransportWorker();
    TransportWorker(const TransportWorker&) = delete;
    TransportWorker& operator=(const TransportWorker&) = delete;

    bool Start();
    // Asks the thread to quit, wakes and joins it.
    void Stop();

    // The event is queued and the worker woken once.
    void PostEvent(WorkerEvent* event);
    // The datagram is queued with one more reference; the reactor's periodic
    // wake-up makes the worker read it.
    void PostDatagram(PacketBuffer* buffer);
    void Wake() { m_Semaphore.Signal(); }

    int GetIndex() const { return m_Index; }
    const char* GetName() const { return m_Name; }
    uint64_t GetAssignedCount() const { return m_Assigned.load(std::memory_order_acquire); }
    void CountAssignment() { m_Assigned.fetch_add(1, std::memory_order_acq_rel); }
    // Worker thread only.
    TimerWheel& GetTimerWheel() { return m_Wheel; }
    uint64_t GetIterationCount() const { return m_Iterations.load(std::memory_order_acquire); }

    // One pass: the timer wheel, every received datagram, every event.
    void RunIteration();
    // What is still queued is released (shutdown).
    void ReleaseQueued();

private:
    static void* ThreadMain(void* worker);
    static void OnTimer(void* worker, TimerKind kind, TimerLink* link);
    void HandleDatagram(PacketBuffer* buffer);
    void HostRemovalStep(int hostId, bool removalEvent);

    TransportRuntime& m_Runtime;
    int m_Index;
    char m_Name[24];
    Thread m_Thread;
    Semaphore m_Semaphore;
    PointerQueue m_Events;
    PointerQueue m_Datagrams;
    TimerWheel m_Wheel;
    std::atomic<uint64_t> m_Assigned{0};
    std::atomic<uint64_t> m_Iterations{0};
};

class TransportReactor
{
public:
    explicit TransportReactor(TransportRuntime& runtime);
    ~TransportReactor();
    TransportReactor(const TransportReactor&) = delete;
    TransportReactor& operator=(const TransportReactor&) = delete;

    // Models 0 and 1 start the thread "ORNET"; model 2 has none.
    bool Start();
    void Stop();
    // Sets the running flag, has the library statistics reset and wakes the
    // thread (the first host was added).
    void Wake();
    // Ends the current wait early (a host is being removed; quitting).
    void Nudge();

    // One iteration of the reactor's loop (the thread's; PollReactor's for
    // model 2 once the period has passed).
    void RunIteration();
    uint8_t GetModel() const { return m_Model; }
    // Whether a thread of its own runs the iterations (models 0 and 1).
    bool HasThread() const { return m_Thread.IsRunning(); }
    bool IsWaiting() const { return m_Waiting.load(std::memory_order_acquire); }
    uint64_t GetIterationCount() const { return m_Iterations.load(std::memory_order_acquire); }
    uint32_t GetLastFlush() const { return m_LastFlush; }

private:
    static void* ThreadMain(void* reactor);
    void ReadSocket(int hostId, TransportHostBase& host);
    void FlushAndWakeWorkers();
    void RetireRemovedHosts();
    void WaitForSockets();

    TransportRuntime& m_Runtime;
    uint8_t m_Model;
    Thread m_Thread;
    // Pollable: it also ends the epoll wait.
    Semaphore m_Semaphore;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_ResetStatistics{false};
    std::atomic<bool> m_Waiting{false};
    std::atomic<uint64_t> m_Iterations{0};
    int32_t m_RemainingPeriod;
    uint32_t m_LastFlush;
    int m_Epoll;
    // A datagram read while the received-messages bus is full lands here.
    uint8_t* m_Scratch;
};

class TransportRuntime
{
public:
    explicit TransportRuntime(const GlobalConfig& config);
    // Shutdown.
    ~TransportRuntime();
    TransportRuntime(const TransportRuntime&) = delete;
    TransportRuntime& operator=(const TransportRuntime&) = delete;

    // Starts the workers and the reactor.
    bool Start();
    // Stops and joins the reactor and every worker, releases what is still
    // queued and destroys every host.
    void Shutdown();

    // The host's id, or -1 when the table is full. Wakes the reactor.
    // `assign` (when given) sees the id before the entry's state publishes
    // the host.
    typedef void (*AssignHostId)(TransportHostBase* host, int hostId);
    int AddHost(TransportHostBase* host, AssignHostId assign = nullptr);
    // Marks the host as being removed and tells every worker.
    void RemoveHost(int hostId);
    // Destroys a removed host once its socket is closed, every worker has
    // passed its removal event and none holds connections of it (under the
    // table's lock).
    void TryRemoveHost(int hostId);
    Mutex& GetHostsLock() { return m_HostsLock; }
    uint8_t GetHostState(int hostId) const { return m_Hosts[hostId].state.load(std::memory_order_acquire); }
    uint32_t GetHostGeneration(int hostId) const { return m_Hosts[hostId].generation.load(std::memory_order_acquire); }
    TransportHostBase* GetHost(int hostId) const { return m_Hosts[hostId].host.load(std::memory_order_acquire); }
    int GetHostCount() const { return m_HostCount.load(std::memory_order_acquire); }

    // The worker with the fewest connections assigned so far (the lowest
    // index on a tie), counting the assignment.
    int AssignWorker();
    // A zeroed event, or null when the allocator is at its bound.
    WorkerEvent* AllocateEvent();
    // Releases what the event carries (its buffer or block), then the event.
    void FreeEvent(WorkerEvent* event);
    void ReleaseEventData(WorkerEvent& event);
    void PostEvent(int worker, WorkerEvent* event) { m_Workers[worker]->PostEvent(event); }
    // An event for the main thread on the host's received-event bus, then
    // the event-available callback with the host id; false when the bus is
    // full (the event stays the caller's).
    bool PostMainThreadEvent(int hostId, WorkerEvent* event);
    // A finished datagram for the reactor to send; refused (with its log)
    // when the host's outgoing bus is full.
    bool SendDatagram(int hostId, PacketBuffer* buffer);
    // Model 2's driver: one reactor pass once the period has passed.
    void PollReactor();

    const GlobalConfig& GetConfig() const { return m_Config; }
    int GetWorkerCount() const { return m_WorkerCount; }
    TransportWorker& GetWorker(int index) { return *m_Workers[index]; }
    TransportReactor& GetReactor() { return *m_Reactor; }
    PacketBus& GetReceivedMessagesBus() { return *m_ReceivedMessages; }
    PacketBus& GetSentMessagesBus() { return *m_SentMessages; }
    PacketBus& GetSentPacketBus() { return *m_SentPackets; }
    TransportBlockPool& GetFragmentedMessageAllocator() { return *m_FragmentedMessages; }
    TransportBlockPool& GetWorkerEventsAllocator() { return *m_WorkerEvents; }
    TransportBlockPool& GetWebSocketAllocator() { return *m_WebSocket; }
    LibraryStatistics& GetStatistics() { return m_Statistics; }
    // The library's discovery record, which the reactor steps (the owner
    // keeps it alive until the runtime is shut down).
    void SetDiscovery(BroadcastDiscovery* discovery) { m_Discovery.store(discovery, std::memory_order_release); }
    BroadcastDiscovery* GetDiscovery() const { return m_Discovery.load(std::memory_order_acquire); }
    // The WebSocket host the reactor services each iteration (or none).
    void SetWebSocketHost(WebSocketHost* host) { m_WebSocketHost.store(host, std::memory_order_release); }
    WebSocketHost* GetWebSocketHost() const { return m_WebSocketHost.load(std::memory_order_acquire); }

private:
    friend class TransportReactor;
    void ReleaseHostEvents(TransportHostBase& host);
    struct HostEntry
    {
        std::atomic<uint8_t> state{kHostFree};
        std::atomic<uint32_t> generation{0};
        std::atomic<TransportHostBase*> host{nullptr};
        // The reactor watches the socket (model 0).
        std::atomic<bool> receivePending{false};
    };

    GlobalConfig m_Config;
    int m_WorkerCount;
    bool m_Started;
    PacketBus* m_ReceivedMessages;
    PacketBus* m_SentMessages;
    PacketBus* m_SentPackets;
    TransportBlockPool* m_FragmentedMessages;
    TransportBlockPool* m_WorkerEvents;
    TransportBlockPool* m_WebSocket;
    TransportWorker* m_Workers[kMaxTransportWorkers];
    TransportReactor* m_Reactor;
    HostEntry m_Hosts[kMaxTransportHosts];
    std::atomic<int> m_HostCount{0};
    Mutex m_HostsLock;
    LibraryStatistics m_Statistics;
    std::atomic<BroadcastDiscovery*> m_Discovery{nullptr};
    std::atomic<WebSocketHost*> m_WebSocketHost{nullptr};
};
