#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Runtime/Networking/TransportPair.h"

namespace
{
std::string s_Raised;
void FakeRaiser(const char* message)
{
    s_Raised = message;
}

class TransportManager : public ::testing::Test, public TransportFixtureBase
{
protected:
    void TearDown() override { StopLibrary(); }
};
} // namespace

TEST_F(TransportManager, GetBeforeInitRaisesAndInitPublishesTheLibrary)
{
    TransportHostManager::SetNullReferenceRaiser(&FakeRaiser);
    s_Raised.clear();
    EXPECT_EQ(TransportHostManager::Get(), nullptr);
    EXPECT_EQ(s_Raised,
              "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    EXPECT_FALSE(TransportHostManager::IsStarted());
    StartLibrary();
    EXPECT_TRUE(TransportHostManager::IsStarted());
    EXPECT_EQ(TransportHostManager::Get(), manager);
    EXPECT_EQ(GetTransportModuleInterface(), manager);
    EXPECT_NE(GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate], nullptr);
    StopLibrary();
    EXPECT_EQ(GetTransportModuleInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate], nullptr);
    TransportHostManager::SetNullReferenceRaiser(nullptr);
}

TEST_F(TransportManager, HostsTableRefusesTheSeventeenthAndReusesRemovedEntries)
{
    StartLibrary();
    NetworkLogCapture log;
    HostTopology empty(FastConfig(), 0);
    EXPECT_EQ(manager->AddHost(empty, "127.0.0.1", 0), -1);
    EXPECT_EQ(log.Count("maximum hosts connections cannot be 0"), 1);
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back(AddHost(FastConfig(), 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(AddHost(FastConfig(), 1), -1);
    EXPECT_EQ(log.Count("maximum hosts cannot exceed {16}"), 1);

    uint32_t generation = manager->GetRuntime().GetHostGeneration(3);
    ASSERT_TRUE(manager->RemoveHost(3));
    // Operations on a host being removed are refused at once.
    uint8_t error = 0;
    EXPECT_EQ(manager->Connect(3, "127.0.0.1", 1, 0, &error), 0);
    EXPECT_EQ(error, kTransportBadHost);
    EXPECT_FALSE(manager->RemoveHost(3));
    EXPECT_EQ(log.Count("host id {3} out of bound or host has been already removed"), 1);
    for (int i = 0; i < 5000 && manager->GetRuntime().GetHostState(3) != kHostFree; ++i)
        ThreadSleep(0.001);
    ASSERT_EQ(manager->GetRuntime().GetHostState(3), kHostFree);
    EXPECT_NE(manager->GetRuntime().GetHostGeneration(3), generation);
    EXPECT_EQ(AddHost(FastConfig(), 1), 3);
    EXPECT_EQ(manager->Connect(17, "127.0.0.1", 1, 0, &error), 0);
    EXPECT_EQ(log.Count("host id out of bound id {17} max id should be greater 0 and less than {16}"), 1);
}

TEST_F(TransportManager, AnEventOfAnEarlierGenerationIsDropped)
{
    StartLibrary();
    int server = AddHost(FastConfig());
    int client = AddHost(FastConfig());
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    TransportHost* host = manager->GetHostForTests(server);
    WorkerEvent* stale = manager->GetRuntime().AllocateEvent();
    stale->connectionId = static_cast<uint16_t>(b);
    stale->channel = kStateChannel;
    stale->sessionId = host->GetSlot(static_cast<uint16_t>(b)).sessionId;
    stale->hostGeneration = manager->GetRuntime().GetHostGeneration(server) + 1;
    // A state event of the current generation would close the connection's
    // cycle; this one is another host's and goes.
    host->GetSlot(static_cast<uint16_t>(b)).state.store(kSlotCleanedUp);
    ASSERT_TRUE(host->GetReceivedEvents().Push(stale));
    EXPECT_EQ(ReceiveOne(server).type, kNoEvent);
    host->GetSlot(static_cast<uint16_t>(b)).state.store(kSlotConnected);
}

TEST_F(TransportManager, SuspensionWithTheFlagSetStartsTheLibraryAgain)
{
    GlobalConfig global = FastGlobalConfig();
    global.m_ThreadPoolSize = 3;
    StartLibrary(global);
    AddHost(FastConfig());
    TransportHostManager::OnApplicationSuspended(false);
    EXPECT_EQ(TransportHostManager::GetIfExists(), manager);
    EXPECT_NE(manager->GetHostForTests(0), nullptr);
    NetworkLogCapture log;
    // Through the engine's pause list.
    GetGlobalCallbacks().playerPauseChanged.Invoke(true);
    EXPECT_EQ(log.Count("Application has been suspended, all multiplayer features will re-init"), 1);
    manager = TransportHostManager::GetIfExists();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetHostForTests(0), nullptr);
    EXPECT_EQ(manager->GetConfig().m_ThreadPoolSize, 3);
}

TEST_F(TransportManager, EndPointsSimulatorsAndStatisticsFollowTheirRules)
{
    StartLibrary();
    int host = AddHost(FastConfig());
    NetworkLogCapture log;
    uint8_t error = 0;
    uint8_t record[32] = {};
    struct Case
    {
        int length;
        uint16_t family;
        bool accepted;
    };
    const Case cases[] = {{16, 2, true}, {28, 23, true}, {16, 23, false}, {28, 2, false}, {12, 2, false}};
    for (const Case& c : cases)
    {
        std::memset(record, 0, sizeof(record));
        std::memcpy(record, &c.family, 2);
        record[2] = 0x30;
        record[4] = 127;
        record[7] = 1;
        if (c.family == 23)
            record[23] = 1;
        error = 0;
        int id = manager->ConnectEndPoint(host, record, c.length, 0, &error);
        EXPECT_EQ(id != 0, c.accepted) << c.length << " " << c.family;
        EXPECT_EQ(error, c.accepted ? 0 : kTransportBadOperation);
    }
    EXPECT_EQ(log.Count("Invalid sockaddr object"), 3);
    EXPECT_EQ(manager->ConnectWithSimulator(host, "127.0.0.1", 1, 0, &error), 0);
    EXPECT_EQ(log.Count("network simulation allowed only for editor or developer build or in debug mode only"), 1);
    manager->SetPacketStat(1, 7, 42);
    manager->SetPacketStat(1, 255, 9);
    EXPECT_EQ(manager->GetPacketStat(1, 7), 42);
    EXPECT_EQ(manager->GetPacketStat(0, 7), 0);
}

TEST_F(TransportManager, RepeatedConnectRequestsOfOnePeerEachTakeASlotUntilTheyTimeOut)
{
    StartLibrary();
    ConnectionConfig config = FastConfig();
    config.m_DisconnectTimeout = 200;
    int server = AddHost(config);
    TransportHost* host = manager->GetHostForTests(server);
    UdpSocket raw;
    sockaddr_in to = {};
    ResolveAddress("127.0.0.1", static_cast<uint16_t>(PortOf(server)), AF_INET, reinterpret_cast<sockaddr*>(&to),
                   sizeof(to));
    ConnectRequest request = {};
    request.header.type = kSystemConnect;
    request.header.sessionId = 5;
    request.header.senderConnectionId = 1;
    request.layout = kLayoutB;
    request.crc = __builtin_bswap32(host->GetConfigs().m_Configs[0].m_CRC);
    uint8_t bytes[kConnectRequestSize];
    ASSERT_EQ(WriteConnectRequest(request, bytes, sizeof(bytes)), size_t(kConnectRequestSize));
    raw.SendTo(bytes, sizeof(bytes), reinterpret_cast<sockaddr*>(&to), sizeof(to));
    raw.SendTo(bytes, sizeof(bytes), reinterpret_cast<sockaddr*>(&to), sizeof(to));
    auto accepted = [&]()
    {
        int count = 0;
        for (uint16_t id = 1; id < host->GetSlotCount(); ++id)
            count += host->GetSlot(id).GetState() == kSlotAccepted ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 5000 && accepted() < 2; ++i)
        ThreadSleep(0.001);
    EXPECT_EQ(accepted(), 2);
    // Neither is ever confirmed: both end by time-out.
    ReceivedEvent first;
    ReceivedEvent second;
    ASSERT_TRUE(WaitFor(server, kDisconnectEvent, &first));
    ASSERT_TRUE(WaitFor(server, kDisconnectEvent, &second));
    EXPECT_EQ(first.error, kTransportTimeout);
    EXPECT_NE(first.connection, second.connection);
}

TEST_F(TransportManager, ThreadTrafficSurvivesHostRemovalAndShutdownInFlight)
{
    StartLibrary();
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    uint8_t fragmented = config.AddChannel(static_cast<uint8_t>(QosType::ReliableFragmented));
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    std::vector<uint8_t> bytes(3000, 7);
    int received = 0;
    uint8_t error = 0;
    for (int round = 0; round < 200; ++round)
    {
        manager->Send(client, a, round % 2 == 0 ? reliable : fragmented, bytes.data(), round % 2 == 0 ? 100 : 3000,
                      &error);
        manager->Send(server, b, reliable, bytes.data(), 50, &error);
        error = 0;
        for (int host : {server, client})
        {
            ReceivedEvent event = ReceiveOne(host);
            received += event.type == kDataEvent ? 1 : 0;
        }
    }
    for (int i = 0; i < 5000 && received < 50; ++i)
    {
        ReceivedEvent event = ReceiveOne(server);
        received += event.type == kDataEvent ? 1 : 0;
        if (event.type == kNoEvent)
            ThreadSleep(0.001);
    }
    EXPECT_GE(received, 50);
    // Traffic still in flight while the host goes and the library stops.
    ASSERT_TRUE(manager->RemoveHost(server));
    for (int i = 0; i < 50; ++i)
        manager->Send(client, a, reliable, bytes.data(), 100, &error);
    StopLibrary();
    EXPECT_EQ(TransportHostManager::GetIfExists(), nullptr);
}
