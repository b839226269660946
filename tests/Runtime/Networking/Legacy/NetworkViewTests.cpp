#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

namespace
{
using orvexrak::SystemAddress;

struct Sent
{
    NetworkManager* from;
    SystemAddress to;
    std::vector<uint8_t> bytes;
    orvexrak::PacketReliability reliability;
    uint8_t ID() const { return bytes.size() > 9 ? bytes[9] : 0; }
};
std::vector<Sent> gSent;

bool Capture(NetworkManager& manager, const SystemAddress& to, const uint8_t* data, uint32_t size,
             orvexrak::PacketReliability reliability)
{
    gSent.push_back(Sent{&manager, to, std::vector<uint8_t>(data, data + size), reliability});
    return true;
}

int gScriptCalls = 0;
void WriteNothing(Component&, BitstreamPacker&, const NetworkMessageInfo&)
{
    ++gScriptCalls;
}

const SystemAddress kServer(0x0100007Fu, 41000);
const SystemAddress kClients[2] = {SystemAddress(0x0100007Fu, 41001), SystemAddress(0x0100007Fu, 41002)};

class NetworkViewTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gSent.clear();
        NetworkManager::SetOutgoingObserver(&Capture);
        m_Server = NewManager();
        m_Server->BeginOfflineServer(kClients, 2);
        SetManagerInContext(kNetworkManagerSlot, m_Server);
    }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, true);
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        for (NetworkManager* manager : m_Managers)
            DestroyAndFreeObject(manager);
        NetworkManager::SetOutgoingObserver(nullptr);
        NetworkView::SetScriptSerializer(nullptr);
        EngineFixture::TearDown();
    }

    NetworkManager* NewManager()
    {
        m_Managers.push_back(static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
        return m_Managers.back();
    }
    // A client admitted as player 1 (batches 1 and 2) of kServer.
    NetworkManager* NewClient()
    {
        NetworkManager* client = NewManager();
        client->BeginOfflineClient(kServer);
        orvexrak::BitStream message;
        message.Write(uint8_t(kNetworkPlayerID));
        for (int32_t value : {1, 0, 1, 50, 2, 1, 2})
            message.Write(value);
        Deliver(*client, message.GetData(), message.GetNumberOfBytesUsed(), kServer);
        EXPECT_EQ(NetworkViewIDHost::kClient, client->GetPeerType());
        return client;
    }
    // A view observing its transform, joining the manager in the slot.
    NetworkView* NewView(NetworkManager* manager, const NetworkViewID& id, int32_t mode = 1)
    {
        SetManagerInContext(kNetworkManagerSlot, manager);
        static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Networked"), kComponents);
        m_Objects.push_back(gameObject);
        NetworkView* view = static_cast<NetworkView*>(gameObject->QueryComponentByType(NetworkView::GetTypeStatic()));
        view->SetStateSynchronization(mode);
        view->SetEnabled(false);
        view->SetEnabled(true);
        view->SetViewID(id);
        SetManagerInContext(kNetworkManagerSlot, m_Server);
        return view;
    }
    static Transform& TransformOf(NetworkView* view)
    {
        return *static_cast<Transform*>(view->GetGameObjectPtr()->QueryTransform());
    }
    static void Deliver(NetworkManager& to, const uint8_t* data, uint32_t size, const SystemAddress& sender)
    {
        std::vector<uint8_t> bytes(data, data + size);
        orvexrak::Packet packet;
        packet.systemAddress = sender;
        packet.data = bytes.data();
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        to.ProcessPacket(NetworkManager::GetPacketMessageID(packet), packet);
    }
    // The ids of the messages one send round gives, in order.
    std::string Round(NetworkManager* manager)
    {
        gSent.clear();
        manager->SendStates();
        std::string ids;
        for (const Sent& sent : gSent)
            ids += std::to_string(sent.ID()) + "@" + std::to_string(sent.to.port) + " ";
        return ids;
    }

    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Managers;
    std::vector<GameObject*> m_Objects;
};

TEST_F(NetworkViewTest, DeltaModeSendsTheInitialStateOnceAndThenOnlyChangesPastTheThresholds)
{
    NetworkView* view = NewView(m_Server, m_Server->AllocateViewID());
    EXPECT_EQ("128@41001 128@41002 ", Round(m_Server));
    EXPECT_EQ(orvexrak::RELIABLE_ORDERED, gSent[0].reliability);
    EXPECT_EQ("", Round(m_Server));

    const struct
    {
        Vector3f move;
        bool sent;
    } moves[] = {
        {Vector3f(0.00001f, 0.00001f, 0.00001f), false},
        {Vector3f(0.00002f, 0.0f, 0.0f), true},
        {Vector3f(0.00002f, 0.00001f, 0.0f), false},
        {Vector3f(0.0f, -0.5f, 0.0f), true},
    };
    Transform& transform = TransformOf(view);
    for (const auto& move : moves)
    {
        transform.SetLocalTRS(move.move, transform.GetLocalRotation(), transform.GetLocalScale());
        EXPECT_EQ(move.sent ? "127@41001 127@41002 " : "", Round(m_Server)) << move.move.x << " " << move.move.y;
    }
}

TEST_F(NetworkViewTest, UnreliableModeSendsAPlainUpdateAtEverySend)
{
    NewView(m_Server, m_Server->AllocateViewID(), 2);
    EXPECT_EQ("128@41001 128@41002 ", Round(m_Server));
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ("127@41001 127@41002 ", Round(m_Server));
        EXPECT_EQ(orvexrak::UNRELIABLE_SEQUENCED, gSent[0].reliability);
        // Header (27, time, id), a short view id and ten plain floats: no
        // delta bits.
        EXPECT_EQ(1u + 8 + 1 + 2 + 40, gSent[0].bytes.size());
    }
}

TEST_F(NetworkViewTest, AClearedSendMaskHoldsBackTheInitialStateUntilItIsSet)
{
    NewView(m_Server, m_Server->AllocateViewID());
    m_Server->SetSendingEnabled(2, 0, false);
    EXPECT_EQ("128@41001 ", Round(m_Server));
    EXPECT_EQ("", Round(m_Server));
    m_Server->SetSendingEnabled(2, 0, true);
    EXPECT_EQ("128@41002 ", Round(m_Server));
    EXPECT_EQ("", Round(m_Server));
}

TEST_F(NetworkViewTest, AScriptThatWritesNothingStillSendsItsInitialState)
{
    NetworkView::SetScriptSerializer(&WriteNothing);
    NetworkView* view = NewView(m_Server, m_Server->AllocateViewID());
    Component* script = AddComponentUnchecked(*view->GetGameObjectPtr(), MonoBehaviour::GetTypeStatic());
    ASSERT_NE(script, nullptr);
    view->SetObserved(script);
    EXPECT_EQ("128@41001 128@41002 ", Round(m_Server));
    EXPECT_EQ("", Round(m_Server));
    EXPECT_EQ(2, gScriptCalls);
}

TEST_F(NetworkViewTest, AClientTakesTheServersStatesAndRefusesOnesForItsOwnView)
{
    NetworkManager* client = NewClient();
    const NetworkViewID serverID = m_Server->AllocateViewID();
    NetworkView* sent = NewView(m_Server, serverID);
    NetworkView* received = NewView(client, serverID);
    const NetworkViewID clientID = client->AllocateViewID();
    NetworkView* own = NewView(client, clientID);
    NewView(m_Server, clientID);

    NetworkLogCapture log;
    // An update before any initial state is refused.
    TransformOf(sent).SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    NetworkManager* server = m_Server;
    orvexrak::BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    sent->Pack(stream, nullptr, 0, &state, kNetworkStateUpdate);
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kServer);
    char text[NetworkViewID::kTextCapacity];
    EXPECT_EQ(1, log.Count(std::string("Received state update for view ID ") + serverID.ToString(text) +
                           " but no initial state has ever been sent. Ignoring message.\n"));

    Round(server);
    for (const Sent& message : gSent)
        if (message.to == kClients[0])
            Deliver(*client, message.bytes.data(), uint32_t(message.bytes.size()), kServer);
    EXPECT_TRUE(received->HasReceivedInitialState());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), TransformOf(received).GetLocalPosition());
    TransformOf(sent).SetLocalTRS(Vector3f(1.0f, 2.5f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Round(server);
    for (const Sent& message : gSent)
        if (message.to == kClients[0])
            Deliver(*client, message.bytes.data(), uint32_t(message.bytes.size()), kServer);
    EXPECT_EQ(Vector3f(1.0f, 2.5f, 3.0f), TransformOf(received).GetLocalPosition());

    // The client's own view: it sends to the server only, and ignores a
    // state for it.
    EXPECT_EQ("128@41000 ", Round(client));
    own->Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kServer);
    EXPECT_EQ(1, log.Count("State update for an object this players owns has been received. Packet was ignored."));
    // From someone who is not the server.
    sent->Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kClients[1]);
    EXPECT_EQ(1, log.Count(std::string("State update was received from someone else than the server. Packet was "
                                       "ignored. Sender was ") +
                           kClients[1].ToString()));
}

TEST_F(NetworkViewTest, TheServerTakesStatesFromTheViewsOwnerOnly)
{
    NetworkManager* client = NewClient();
    const NetworkViewID clientID = client->AllocateViewID();
    NetworkView* own = NewView(client, clientID);
    NetworkView* onServer = NewView(m_Server, clientID);
    EXPECT_EQ(kClients[0], onServer->GetOwnerAddress());
    TransformOf(own).SetLocalTRS(Vector3f(4.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    orvexrak::BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    own->Pack(stream, nullptr, 0, &state, kNetworkInitialState);

    NetworkLogCapture log;
    // Player 2 and a stranger own nothing of it: dropped without a word.
    for (const SystemAddress& sender : {kClients[1], SystemAddress(0x0100007Fu, 41999)})
        Deliver(*m_Server, stream.GetData(), stream.GetNumberOfBytesUsed(), sender);
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), TransformOf(onServer).GetLocalPosition());
    Deliver(*m_Server, stream.GetData(), stream.GetNumberOfBytesUsed(), kClients[0]);
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), TransformOf(onServer).GetLocalPosition());
    // The server relays it to every player but the owner.
    EXPECT_EQ("128@41002 ", Round(m_Server));
}

TEST_F(NetworkViewTest, RefusalsOfScopeGroupsAndLookups)
{
    NetworkView* view = NewView(m_Server, m_Server->AllocateViewID());
    NetworkLogCapture log;
    EXPECT_FALSE(view->SetScopeForPlayer(7, false));
    EXPECT_EQ(1, log.Count("Player index 7 not found when setting scope in network view AllocatedID: 1"));
    EXPECT_TRUE(view->SetScopeForPlayer(1, false));
    EXPECT_EQ("128@41002 ", Round(m_Server));

    view->SetGroup(32);
    EXPECT_EQ(1, log.Count("Groups must be between 0 and 31."));
    EXPECT_EQ(0, view->GetGroup());

    // A disabled view is on neither list and is not found.
    view->SetEnabled(false);
    EXPECT_TRUE(m_Server->GetSynchronisedViews().empty());
    EXPECT_TRUE(m_Server->GetUnsynchronisedViews().empty());
    EXPECT_EQ(1u, m_Server->GetAllViews().size());
    EXPECT_EQ(nullptr, m_Server->FindNetworkView(view->GetViewID()));
    EXPECT_EQ(1, log.Count("View ID AllocatedID: 1 not found during lookup. Strange behaviour may occur"));
    EXPECT_EQ("", Round(m_Server));
    // Mode 0 joins the unsynchronised list at the next enable.
    view->SetStateSynchronization(0);
    view->SetEnabled(true);
    EXPECT_EQ(1u, m_Server->GetUnsynchronisedViews().size());
    EXPECT_EQ(view, m_Server->FindNetworkView(view->GetViewID()));
}

TEST_F(NetworkViewTest, CutStatesApplyNothingPastTheirEnd)
{
    NetworkManager* client = NewClient();
    const NetworkViewID id = m_Server->AllocateViewID();
    NetworkView* sent = NewView(m_Server, id, 2);
    NetworkView* received = NewView(client, id, 2);
    TransformOf(sent).SetLocalTRS(Vector3f(1.0f, 1.0f, 1.0f), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    orvexrak::BitStream stream;
    sent->Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
    for (uint32_t size : {0u, 5u, 11u, 12u, 30u, stream.GetNumberOfBytesUsed() - 1})
    {
        Deliver(*client, stream.GetData(), size, kServer);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), TransformOf(received).GetLocalPosition()) << size;
    }
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kServer);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), TransformOf(received).GetLocalScale());
}
} // namespace
