#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"
#include "tests/Runtime/Networking/Legacy/LegacyPacketSupport.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

using orvexrak::SystemAddress;

namespace
{
std::vector<std::string> gProxyMessages;
std::vector<std::pair<SystemAddress, std::vector<uint8_t>>> gProxySent;

void ObserveProxy(const char* message, int32_t value)
{
    gProxyMessages.push_back(std::string(message) + " " + std::to_string(value));
}

bool CaptureProxySend(NetworkManager&, const SystemAddress& to, const uint8_t* data, uint32_t size,
                      orvexrak::PacketReliability)
{
    gProxySent.push_back({to, std::vector<uint8_t>(data, data + size)});
    return true;
}

// Bits written most significant first into bytes, the last one padded with
// zeros: the reference the messages are compared with.
struct BitWriter
{
    std::string bits;
    void Put(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits += ((value >> i) & 1) ? '1' : '0';
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1')
                out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }
};

class ProxyTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gProxyMessages.clear();
        gProxySent.clear();
        NetworkManager::SetScriptMessageObserver(&ObserveProxy);
        manager = static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        manager->SetProxyAddress(proxy.Address());
        manager->SetUseProxy(true);
    }
    void TearDown() override
    {
        NetworkManager::SetOutgoingObserver(nullptr);
        DestroyAndFreeObject(manager);
        NetworkManager::SetScriptMessageObserver(nullptr);
        EngineFixture::TearDown();
    }
    bool Pump(const std::function<bool()>& done)
    {
        for (int step = 0; step < 4000; ++step)
        {
            proxy.Update();
            manager->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    fakes::FakeProxy proxy;
    NetworkManager* manager = nullptr;
};
} // namespace

TEST_F(ProxyTest, TheRelayGrantDecidesTheServersInitialization)
{
    struct Case
    {
        uint16_t port;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {0, "OnServerInitialized -1",
         "Failed to initialize relay service from proxy server. No available ports reported."},
        {40123, "OnServerInitialized -2",
         "Successfully initialized relay service from proxy server. Using port 40123."},
    };
    manager->SetDebugLevel(1);
    for (const Case& c : cases)
    {
        proxy.SetRelayPort(c.port);
        manager->Disconnect(0, true);
        NetworkLogCapture log;
        gProxyMessages.clear();
        ASSERT_EQ(0, manager->InitializeServer(2, 0, false));
        // Nothing before the proxy answers.
        EXPECT_TRUE(gProxyMessages.empty());
        ASSERT_TRUE(Pump([&] { return !gProxyMessages.empty(); }));
        EXPECT_EQ(std::vector<std::string>{c.message}, gProxyMessages);
        EXPECT_EQ(1, log.Count(c.text));
        EXPECT_EQ(c.port, manager->GetRelayPort());
    }
}

TEST_F(ProxyTest, AProxiedClientAnswersTheProxysAcceptanceWithItsInitAndNeverLogsThePassword)
{
    manager->SetDebugLevel(2);
    NetworkLogCapture log;
    const CoreString password("s3cret-pw");
    ASSERT_EQ(0, manager->Connect("127.0.0.1", 25000, 0, password));
    ASSERT_TRUE(Pump([&] { return !proxy.ClientInits().empty(); }));

    // 132: version 1, the server (inverted address, port), a password bit,
    // its length and bytes, the use-NAT bit, version 1; nothing realigned.
    BitWriter expected;
    expected.Put(132, 8);
    expected.Put(1, 32);
    expected.Put(~uint32_t(0x7F000001), 32);
    expected.Put(25000, 16);
    expected.Put(1, 1);
    expected.Put(password.size(), 32);
    for (char c : std::string(password.c_str()))
        expected.Put(uint8_t(c), 8);
    expected.Put(0, 1);
    expected.Put(1, 32);
    EXPECT_EQ(expected.Bytes(), proxy.ClientInits()[0]);
    for (const std::string& line : log.Get())
        EXPECT_EQ(std::string::npos, line.find("s3cret")) << line;
}

TEST_F(ProxyTest, AProxiedPlayerIsAdmittedAndItsMessagesGoWrappedToTheProxy)
{
    manager->BeginOfflineServer(nullptr, 0);
    NetworkManager::SetOutgoingObserver(&CaptureProxySend);
    const SystemAddress behind("10.0.0.7", 41000);
    orvexrak::BitStream relayed;
    relayed.Write(uint8_t(kNetworkProxyRelayed));
    relayed.Write(behind);
    relayed.Write(uint8_t(kNetworkClientInit));
    relayed.Write(uint32_t(1));
    DeliverToManager(*manager,
                     std::vector<uint8_t>(relayed.GetData(), relayed.GetData() + relayed.GetNumberOfBytesUsed()),
                     proxy.Address());
    ASSERT_EQ(1u, manager->GetPlayers().size());
    EXPECT_TRUE(manager->GetPlayers()[0].proxied);
    EXPECT_EQ(behind, manager->GetPlayers()[0].address);
    ASSERT_EQ(1u, gProxySent.size());
    EXPECT_EQ(proxy.Address(), gProxySent[0].first);
    const std::vector<uint8_t>& sent = gProxySent[0].second;
    ASSERT_GE(sent.size(), 8u);
    BitWriter head;
    head.Put(kNetworkProxyRelay, 8);
    head.Put(~uint32_t(0x0A000007), 32);
    head.Put(41000, 16);
    head.Put(kNetworkPlayerID, 8);
    EXPECT_EQ(head.Bytes(), std::vector<uint8_t>(sent.begin(), sent.begin() + 8));

    // The proxied client leaving, and what no one handles.
    NetworkLogCapture log;
    orvexrak::BitStream left;
    left.Write(uint8_t(kNetworkProxyRelayed));
    left.Write(behind);
    left.Write(uint8_t(19));
    DeliverToManager(*manager, std::vector<uint8_t>(left.GetData(), left.GetData() + left.GetNumberOfBytesUsed()),
                     proxy.Address());
    EXPECT_TRUE(manager->GetPlayers().empty());
    DeliverToManager(*manager, {kNetworkProxyRelayed, 1, 2}, proxy.Address());
    EXPECT_EQ(1, log.Count("Malformed relayed message from " + std::string(proxy.Address().ToString())));
}

TEST_F(ProxyTest, AClientWithoutAReachableProxyIsRefused)
{
    manager->SetProxyAddress(SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, 10746));
    NetworkLogCapture log;
    EXPECT_EQ(kNetworkCreateSocketOrThreadFailure, manager->Connect("127.0.0.1", 25000, 0, CoreString()));
    EXPECT_EQ(1, log.Count("Cannot resolve proxy address, make sure you are connected to the internet before "
                           "connecting to a server."));
}

namespace
{
std::vector<std::pair<std::string, SystemAddress>> gRelayedCalls;

void RecordRelayedCall(orvexrak::RPCParameters* parameters)
{
    std::string text(parameters->functionName);
    if (parameters->numberOfBitsOfData == 32)
    {
        orvexrak::BitStream in(parameters->input, 4, false);
        int32_t value = 0;
        in.Read(value);
        text += " " + std::to_string(value);
    }
    gRelayedCalls.push_back({text, parameters->sender});
}
} // namespace

TEST_F(ProxyTest, AClientBehindTheProxyReachesTheServerAndHearsFromItOnlyThroughTheProxy)
{
    proxy.SetRelayPort(40123);
    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    ASSERT_TRUE(Pump([&] { return !gProxyMessages.empty(); }));
    ASSERT_EQ(std::vector<std::string>{"OnServerInitialized -2"}, gProxyMessages);
    // The server stands for itself as player -2: the proxy's address and GUID,
    // the granted port.
    EXPECT_STREQ("127.0.0.1", manager->GetPlayerIP(NetworkManager::kProxyServerPlayer).c_str());
    EXPECT_EQ(40123, manager->GetPlayerPort(NetworkManager::kProxyServerPlayer));
    EXPECT_EQ(proxy.GuidText(), manager->GetPlayerGUID(NetworkManager::kProxyServerPlayer));

    NetworkManager* client = static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    client->SetProxyAddress(proxy.Address());
    client->SetUseProxy(true);
    const uint16_t serverPort = manager->GetInternalPort();
    gRelayedCalls.clear();
    manager->GetPeer()->RegisterAsRemoteProcedureCall("ProxyProbe", &RecordRelayedCall);
    auto pumpBoth = [&](const std::function<bool()>& done) {
        return Pump([&] {
            client->NetworkUpdate();
            return done();
        });
    };
    ASSERT_EQ(0, client->Connect("127.0.0.1", serverPort, 0, CoreString()));
    ASSERT_TRUE(pumpBoth([&] { return client->GetPeerType() == NetworkViewIDHost::kClient; }));
    ASSERT_EQ(1u, manager->GetPlayers().size());
    const ConnectedPlayer player = manager->GetPlayers()[0];
    EXPECT_TRUE(player.proxied);
    EXPECT_EQ(player.playerID, client->GetPlayerID());
    // The client's address as the proxy saw it.
    EXPECT_EQ(client->GetInternalPort(), player.address.port);
    EXPECT_EQ(1, proxy.RelayedToClients());

    // The client's call goes prefixed to the proxy and arrives from the
    // address behind it; the server's goes wrapped and arrives from the proxy.
    orvexrak::BitStream argument;
    argument.Write(int32_t(7));
    client->SendRPCByMode("ProxyProbe", 0, argument, NetworkViewID(), 0);
    ASSERT_TRUE(pumpBoth([&] { return !gRelayedCalls.empty(); }));
    EXPECT_EQ("ProxyProbe 7", gRelayedCalls[0].first);
    EXPECT_EQ(player.address, gRelayedCalls[0].second);

    client->GetPeer()->RegisterAsRemoteProcedureCall("ProxyProbe", &RecordRelayedCall);
    orvexrak::BitStream answer;
    answer.Write(int32_t(9));
    manager->SendRPCToPlayer("ProxyProbe", player.playerID, answer, 0);
    ASSERT_TRUE(pumpBoth([&] { return gRelayedCalls.size() == 2; }));
    EXPECT_EQ("ProxyProbe 9", gRelayedCalls[1].first);
    EXPECT_EQ(proxy.Address(), gRelayedCalls[1].second);
    EXPECT_EQ(2, proxy.RelayedToClients());

    // Leaving reaches the server through the proxy.
    client->Disconnect(200, true);
    ASSERT_TRUE(pumpBoth([&] { return manager->GetPlayers().empty(); }));
    DestroyAndFreeObject(client);
}
