/*
 * Tests the reactor, the worker threads and the buses of TransportRuntime, with real UDP sockets
 * on the loopback address. The tests that run threads bind a socket, start the runtime and pass a
 * TransportHostStandIn to AddHost; packets or posted events then feed it, and the checks read
 * counters of the host and the runtime. Other threads bring about the awaited states, so
 * Eventually polls for them. An in-use count back at 0 after removal or shutdown shows that no
 * buffer or event leaked.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/UdpSocket.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Runtime/Networking/TransportHostStandIn.h"

namespace
{
// Reads the names from Linux's /proc. Equal names merge in the set, so count() tells whether a
// name is present, not how many threads carry it.
std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    // If opendir fails, the loop is skipped and the set stays empty.
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr)
    {
        if (entry->d_name[0] == '.')
            continue;
        // A thread may end between readdir and this open; the read then fails and an empty name is
        // added, which matches none of the names tested.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    if (tasks != nullptr)
        closedir(tasks);
    return names;
}

// Polls a condition the other threads make true (bounded, never timed). Each
// round sleeps a whole millisecond: a shorter sleep only yields, and twenty
// thousand yields can pass before a loaded machine runs the reactor once.
template<class Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (condition())
            return true;
        ThreadSleep(0.001);
    }
    // One more look, since the condition may have come true during the last sleep.
    return condition();
}

// There is no destructor, so this struct does not close handle; the tests pass it on to a host.
struct BoundSocket
{
    BoundSocket()
    {
        handle = BindUdpSocket("127.0.0.1", 0);
        // The port is read through a duplicate, so the end of probe cannot take handle with it.
        UdpSocket probe(dup(handle));
        port = static_cast<uint16_t>(probe.GetLocalPort());
        ResolveAddress("127.0.0.1", port, AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    int handle;
    uint16_t port;
    sockaddr_in address;
};

// A user packet of 100 bytes for the connection.
void SendUserPacket(UdpSocket& sender, const sockaddr_in& to, uint16_t connection, uint8_t tag)
{
    uint8_t packet[100] = {};
    // The id goes high byte first: connection 9 gives bytes 0, 9. A connection of 0 would not make
    // a user packet.
    packet[0] = static_cast<uint8_t>(connection >> 8);
    packet[1] = static_cast<uint8_t>(connection);
    packet[2] = tag;
    sender.SendTo(packet, sizeof(packet), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}
} // namespace

TEST(TransportThread, WorkersAreAssignedFewestFirstAndTheLibraryBusesAreNamed)
{
    GlobalConfig config;
    config.m_ThreadPoolSize = 2;
    config.m_ReactorMaximumSentMessages = 0;
    TransportRuntime runtime(config);
    // A tie goes to the lowest index. The counts run 0,0 then 1,0 then 1,1, so the third call
    // gives worker 0 again and leaves it with two.
    EXPECT_EQ(runtime.AssignWorker(), 0);
    EXPECT_EQ(runtime.AssignWorker(), 1);
    EXPECT_EQ(runtime.AssignWorker(), 0);
    EXPECT_EQ(runtime.GetWorker(0).GetAssignedCount(), 2u);
    EXPECT_STREQ(runtime.GetWorker(1).GetName(), "ornetworker 1");

    EXPECT_STREQ(runtime.GetReceivedMessagesBus().GetName(), "ReceivedMessagesBus");
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetCapacity(), 1024u);
    EXPECT_STREQ(runtime.GetSentMessagesBus().GetName(), "SentMessagesBus");
    EXPECT_STREQ(runtime.GetSentPacketBus().GetName(), "SentPacketBus");
    EXPECT_STREQ(runtime.GetFragmentedMessageAllocator().GetName(), "Received fragmented message allocator");
    // The size is rounded up to a multiple of 16: 2000 x 128 + 168 is 256168, which becomes
    // 256176.
    EXPECT_EQ(runtime.GetFragmentedMessageAllocator().GetBlockSize(), (2000u * 128 + 168 + 15) & ~15u);
    EXPECT_STREQ(runtime.GetWorkerEventsAllocator().GetName(), "Worker events allocator");
    EXPECT_STREQ(runtime.GetWebSocketAllocator().GetName(), "web socket allocator");

    // Events come in chunks of 65535 when ReactorMaximumSentMessages is 0.
    WorkerEvent* event = runtime.AllocateEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(runtime.GetWorkerEventsAllocator().GetChunkCount(), 1u);
    runtime.FreeEvent(event);

    // The fragmented-message allocator stops at its bound.
    TransportBlockPool pool("bounded", 64, 2, 2);
    // Two chunks of two blocks make four, so the fifth request must come back null.
    void* blocks[5];
    for (void*& block : blocks)
        block = pool.Allocate();
    EXPECT_NE(blocks[3], nullptr);
    EXPECT_EQ(blocks[4], nullptr);
    // The loop also passes the null fifth entry, so Deallocate has to accept null without lowering
    // the count.
    for (void* block : blocks)
        pool.Deallocate(block);
    EXPECT_EQ(pool.GetInUse(), 0u);

    PacketBus bus("bus", 2, 100, 0);
    PacketBuffer* a = bus.Acquire();
    PacketBuffer* b = bus.Acquire();
    // Both buffers are out, and the bus gives null here; it neither grows nor waits.
    EXPECT_EQ(bus.Acquire(), nullptr);
    EXPECT_TRUE(bus.Push(a));
    EXPECT_TRUE(bus.Push(b));
    // The queue has room for two entries. A refused push must not keep a reference, or the in-use
    // count could not return to 0 below.
    EXPECT_FALSE(bus.Push(a));
    // A queued buffer holds a reference of its own. After these two releases both are still in
    // use, and releasing what Pop returns is what frees them.
    a->Release();
    b->Release();
    EXPECT_EQ(bus.GetInUse(), 2u);
    bus.Pop()->Release();
    bus.Pop()->Release();
    EXPECT_EQ(bus.GetInUse(), 0u);
    EXPECT_EQ(bus.GetFree(), 2u);
}

TEST(TransportThread, ReactorAtCapacityDropsCountsAndGetsEveryBufferBack)
{
    GlobalConfig config;
    config.m_ReactorMaximumReceivedMessages = 4;
    // Workers are not woken during the test: the four buffers stay queued.
    config.m_ThreadAwakeTimeout = 600000;
    BoundSocket socket;
    TransportRuntime runtime(config);
    ASSERT_TRUE(runtime.Start());
    // The test does not delete the host it allocates: AddHost hands it to the runtime.
    TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, false);
    ASSERT_EQ(runtime.AddHost(host), 0);

    UdpSocket sender;
    std::thread feeder([&] {
        // The feeder pauses after every 50 packets. At i = 149 it waits until at least 50 were
        // received, then sends 50 more before the next check, so while the waits succeed at most
        // 150 packets are unread.
        for (int i = 0; i < 1000; ++i)
        {
            SendUserPacket(sender, socket.address, 1, static_cast<uint8_t>(i));
            // Keeps the kernel's receive queue short so that none is lost there.
            if (i % 50 == 49)
                Eventually([&] { return runtime.GetStatistics().GetReceived() + 100 > uint32_t(i); });
        }
    });
    feeder.join();
    ASSERT_TRUE(Eventually([&] { return runtime.GetStatistics().GetReceived() == 1000; }));
    // The received count includes dropped packets: 1000 came in, four took the buffers and 996
    // found none.
    EXPECT_EQ(runtime.GetStatistics().GetDropped(), 996u);
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetInUse(), 4u);
    // Confirms that the workers really slept, so the four buffers were still queued and not yet
    // handled.
    EXPECT_EQ(host->m_UserPackets.load(), 0);
    runtime.Shutdown();
    // Shutdown has to release buffers that no worker took.
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetInUse(), 0u);
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetFree(), 4u);
    // Still four created: the load did not make the bus allocate beyond its limit.
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetCreated(), 4u);
}

TEST(TransportThread, EveryReactorModelDeliversAndFlushesEchoes)
{
    // Model 2 starts no reactor thread, so the test has to call PollReactor itself. Model 7 stands
    // for an unknown value, which falls back to model 0.
    for (uint8_t model : {0, 1, 2, 7})
    {
        GlobalConfig config;
        config.m_ThreadPoolSize = 2;
        config.m_ReactorModel = model;
        BoundSocket socket;
        TransportRuntime runtime(config);
        EXPECT_EQ(runtime.GetReactor().GetModel(), model == 7 ? 0 : model);
        ASSERT_TRUE(runtime.Start());
        // The last argument is true in this test alone, the one that waits for echoes.
        TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, true);
        host->m_HostId = runtime.AddHost(host);
        ASSERT_EQ(host->m_HostId.load(), 0);
        std::set<std::string> names = ThreadNames();
        EXPECT_EQ(names.count("ORNET"), model == 2 ? 0u : 1u) << int(model);
        // Linux keeps at most 15 characters of a thread name; "ornetworker 0" has 13 and so can be
        // compared whole.
        EXPECT_EQ(names.count("ornetworker 0"), 1u);
        EXPECT_EQ(names.count("ornetworker 1"), 1u);

        UdpSocket client;
        ASSERT_TRUE(client.SetNonBlocking());
        for (uint16_t connection = 1; connection <= 4; ++connection)
            SendUserPacket(client, socket.address, connection, static_cast<uint8_t>(connection));
        // Connection 9 is beyond the host's slots.
        NetworkLogCapture log;
        // The log capture has to exist before this packet leaves, or the warning could be missed.
        SendUserPacket(client, socket.address, 9, 9);
        int echoes = 0;
        uint8_t reply[200];
        // The comparison is exact on purpose: a fifth echo, for connection 9, would keep the
        // condition false and fail the test.
        ASSERT_TRUE(Eventually([&] {
            if (model == 2)
                runtime.PollReactor();
            // The socket is non-blocking, so this loop takes all echoes that are ready and ends
            // when nothing is left.
            while (client.Receive(reply, sizeof(reply)) == 100)
                ++echoes;
            return echoes == 4;
        })) << int(model);
        EXPECT_EQ(host->m_UserPackets.load(), 4);
        ASSERT_TRUE(Eventually([&] { return log.Count("Warning: wrong connectionId in received user packet\n") == 1; }));
        runtime.Shutdown();
        EXPECT_EQ(runtime.GetSentPacketBus().GetInUse(), 0u);
        EXPECT_EQ(runtime.GetReceivedMessagesBus().GetInUse(), 0u);
    }
}

TEST(TransportThread, ReactorWithoutHostSleepsUntilWoken)
{
    GlobalConfig config;
    BoundSocket socket;
    TransportRuntime runtime(config);
    ASSERT_TRUE(runtime.Start());
    // The wait has to be reached before the host is added; otherwise the checks below could not
    // tell sleeping from not yet started.
    ASSERT_TRUE(Eventually([&] { return runtime.GetReactor().IsWaiting(); }));
    // Waiting for a first host does not count as an iteration.
    EXPECT_EQ(runtime.GetReactor().GetIterationCount(), 0u);
    TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, false);
    runtime.AddHost(host);
    // Now it waits on the socket, for the first period at most.
    EXPECT_TRUE(Eventually([&] { return !runtime.GetReactor().IsWaiting(); }));
}

TEST(TransportThread, HostRemovalWaitsForEveryWorkerAndDropsWaitingDatagrams)
{
    GlobalConfig config;
    config.m_ThreadPoolSize = 2;
    // With a period this long the workers do not wake by timer, so datagrams are still queued when
    // the host is removed.
    config.m_ThreadAwakeTimeout = 600000;
    BoundSocket socket;
    TransportRuntime runtime(config);
    ASSERT_TRUE(runtime.Start());
    TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, false);
    int id = runtime.AddHost(host);
    host->SetWorkerHolds(1, true);
    UdpSocket client;
    for (uint16_t connection = 1; connection <= 6; ++connection)
        SendUserPacket(client, socket.address, connection, 0);
    ASSERT_TRUE(Eventually([&] { return runtime.GetStatistics().GetReceived() == 6; }));
    // Read before the removal, because freeing the entry raises the generation. Events carry the
    // generation they were made for, which tells them from those of a later host with the same id.
    uint32_t generation = runtime.GetHostGeneration(id);
    runtime.RemoveHost(id);
    // RemoveHost may return before the removal is finished, so the state is polled.
    ASSERT_TRUE(Eventually([&] { return runtime.GetHostState(id) == kHostFree; }));
    EXPECT_EQ(runtime.GetHost(id), nullptr);
    EXPECT_EQ(runtime.GetHostGeneration(id), generation + 1);
    // The six waiting datagrams must be returned along with the host, though none was delivered.
    EXPECT_EQ(runtime.GetReceivedMessagesBus().GetInUse(), 0u);
    EXPECT_EQ(runtime.GetWorkerEventsAllocator().GetInUse(), 0u);
    // The entry is free again for the next host.
    BoundSocket other;
    TransportHostStandIn* next = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, other.handle, 8, false);
    EXPECT_EQ(runtime.AddHost(next), id);
}

TEST(TransportThread, ShutdownJoinsEveryThreadWithEventsStillQueued)
{
    GlobalConfig config;
    config.m_ThreadPoolSize = 3;
    TransportRuntime runtime(config);
    BoundSocket socket;
    ASSERT_TRUE(runtime.Start());
    TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, false);
    int id = runtime.AddHost(host);
    // Each of the three workers gets 100 events, stamped with the host's id and current
    // generation.
    for (int i = 0; i < 300; ++i)
    {
        WorkerEvent* event = runtime.AllocateEvent();
        *event = WorkerEvent{kWorkerEventSend, static_cast<uint16_t>(id), runtime.GetHostGeneration(id), 1, 1, nullptr};
        runtime.PostEvent(i % 3, event);
    }
    // Called with no wait after the last post. Handled or still queued, all 300 events have to be
    // back in the allocator afterwards.
    runtime.Shutdown();
    EXPECT_EQ(runtime.GetWorkerEventsAllocator().GetInUse(), 0u);
    // A thread that was not joined would still be listed under /proc/self/task.
    std::set<std::string> names = ThreadNames();
    EXPECT_EQ(names.count("ORNET"), 0u);
    EXPECT_EQ(names.count("ornetworker 2"), 0u);
}

namespace
{
// Global because the callback is a plain function pointer that receives nothing but the host id.
std::atomic<int> g_EventsAvailable{0};
void CountEventAvailable(int hostId)
{
    // A wrong host id adds 100, so a total of exactly 2 proves both the number of calls and the
    // host.
    g_EventsAvailable.fetch_add(hostId == 0 ? 1 : 100);
}
} // namespace

TEST(TransportThread, WorkerEventsReachTheMainThroughTheHostsBoundedBus)
{
    GlobalConfig config;
    config.m_EventAvailable = &CountEventAvailable;
    // Reset here so that a repeated run in the same process starts from zero.
    g_EventsAvailable = 0;
    TransportRuntime runtime(config);
    BoundSocket socket;
    ASSERT_TRUE(runtime.Start());
    TransportHostStandIn* host = ORVEX_NEW(TransportHostStandIn, kMemOrnet, runtime, socket.handle, 8, false);
    // The capacity of 2 is set before AddHost makes the host visible to the workers. Of the three
    // events below, 5 and 6 fit and 7 is refused.
    host->SetEventBusCapacities(2, 2);
    host->m_HostId = runtime.AddHost(host);
    EXPECT_STREQ(host->GetReceivedEvents().GetName(), "ReceivedEventBus");
    for (uint32_t value : {5u, 6u, 7u})
    {
        WorkerEvent* event = runtime.AllocateEvent();
        *event = WorkerEvent{kWorkerEventConnect, 0, runtime.GetHostGeneration(0), 1, value, nullptr};
        runtime.PostEvent(0, event);
    }
    // The sum 5 + 6 + 7 = 18 shows that the worker handled all three events, including the one the
    // bus then refused.
    ASSERT_TRUE(Eventually([&] { return host->m_EventValues.load() == 18u; }));
    // Only the two queued events are announced; the refused one makes no call.
    EXPECT_EQ(g_EventsAvailable.load(), 2);
    EXPECT_EQ(host->m_RefusedAnswers.load(), 1);
    WorkerEvent* first = host->GetReceivedEvents().Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 5u);
    // A popped event belongs to the caller, who must give it back to the runtime.
    runtime.FreeEvent(first);
    // The one still queued is released at shutdown.
    runtime.Shutdown();
    EXPECT_EQ(runtime.GetWorkerEventsAllocator().GetInUse(), 0u);
}
