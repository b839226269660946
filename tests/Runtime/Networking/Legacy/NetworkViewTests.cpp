/*
 * Runs network views, remote calls and instantiation among several managers in one process,
 * without sockets. An observer puts each outgoing message into gSent, and the tests either compare
 * it there or hand it to the manager it was meant for, with the sender's address they choose.
 * NetworkViewTest covers state synchronisation, NetworkRPCTest adds two clients and a recording
 * script side, and NetworkInstantiateTest adds prefabs. A new view joins the manager found in the
 * context slot, so the helpers switch the slot around its creation. The hooks set here are global,
 * and TearDown has to reset them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Networking/Legacy/LegacyPacketSupport.h"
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
    // For state messages: the timestamp id takes byte 0 and the time bytes 1 to 8, so the
    // message's own id is byte 9. A message of nine bytes or fewer gives 0.
    uint8_t ID() const { return bytes.size() > 9 ? bytes[9] : 0; }
};
// Shared by Round, which empties it before a send, and Flush, which empties it by delivering. A
// test that reads it directly does so between the two.
std::vector<Sent> gSent;

bool Capture(NetworkManager& manager, const SystemAddress& to, const uint8_t* data, uint32_t size,
             orvexrak::PacketReliability reliability)
{
    gSent.push_back(Sent{&manager, to, std::vector<uint8_t>(data, data + size), reliability});
    return true;
}

int gScriptCalls = 0;
// Plays a script that is asked for its state and adds nothing to the stream; the counter shows
// that it was asked.
void WriteNothing(Component&, BitstreamPacker&, const NetworkMessageInfo&)
{
    ++gScriptCalls;
}

// A stand-in of the scripting side: every call takes one int, which a
// negative argument refuses; an arriving call is recorded with its sender.
struct IntCalls : NetworkRPCScripting
{
    // The arguments are a pointer to one int32_t. Returning false gives up the call before it is
    // sent or run locally.
    bool PackCall(NetworkView&, const char*, orvexrak::BitStream& stream, void* arguments) override
    {
        const int32_t value = *static_cast<int32_t*>(arguments);
        if (value < 0)
            return false;
        stream.Write(value);
        return true;
    }
    void InvokeCall(NetworkView& view, const char* name, orvexrak::BitStream& stream,
                    const NetworkMessageInfo& info) override
    {
        int32_t value = 0;
        const bool read = stream.Read(value);
        // The text starts with one digit for the instance id check, as in "0Hit 5 from 1 stamped",
        // which Ran cuts off again. A stream without the argument gives "cut", and a negative time
        // leaves out "stamped".
        calls.push_back(std::to_string(view.GetGameObjectPtr()->GetInstanceID() == 0) + name + " " +
                        (read ? std::to_string(value) : "cut") + " from " + std::to_string(info.sender) +
                        (info.timeStamp >= 0 ? " stamped" : ""));
        // Kept in step with calls: entry i here is the view on which text i ran.
        calledViews.push_back(&view);
    }
    void SendNetworkInstantiateMessage(GameObject& root, const NetworkMessageInfo& info) override
    {
        instantiated.push_back(std::to_string(root.GetComponentCount()) + " components from " +
                               std::to_string(info.sender) + (info.viewID.IsUnassigned() ? "" : " with a view"));
    }
    // Leaves the instantiations alone, so those add up over a whole test.
    void Clear()
    {
        calls.clear();
        calledViews.clear();
    }
    std::vector<std::string> calls;
    std::vector<NetworkView*> calledViews;
    std::vector<std::string> instantiated;
};

// The last digits of the ports, 0 to 2, are the peer numbers in Flush's traces, so they have to
// differ.
const SystemAddress kServer(0x0100007Fu, 41000);
const SystemAddress kClients[2] = {SystemAddress(0x0100007Fu, 41001), SystemAddress(0x0100007Fu, 41002)};

// Base of the tests here: a server with two admitted players, to which a test adds clients and
// views. The context slot holds the server whenever no view is being made.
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
        // The test's objects, the clones and the children of either.
        std::vector<int32_t> roots;
        // Ids and not pointers, because a root can be listed several times and is gone after its
        // first destruction. The lookup by id then finds nothing and skips it.
        for (GameObject* object : m_Objects)
            roots.push_back(object->GetInstanceID());
        for (NetworkManager* manager : m_Managers)
            for (NetworkView* view : manager->GetAllViews())
            {
                Transform* transform = static_cast<Transform*>(view->GetGameObjectPtr()->QueryTransform());
                // Climbs to the topmost parent, since destroying that takes the whole hierarchy
                // with it.
                while (transform->GetParent() != nullptr)
                    transform = transform->GetParent();
                roots.push_back(transform->GetGameObjectPtr()->GetInstanceID());
            }
        for (int32_t id : roots)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DestroyObjectHighLevel(object, true);
        // The managers go after the objects, as views still refer to them while they are being
        // destroyed, and after the slot has let go of them.
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        for (NetworkManager* manager : m_Managers)
            DestroyAndFreeObject(manager);
        NetworkManager::SetOutgoingObserver(nullptr);
        NetworkView::SetScriptSerializer(nullptr);
        // The script side can be a member of the derived fixture, so the global pointer must not
        // outlive the test.
        SetNetworkRPCScripting(nullptr);
        EngineFixture::TearDown();
    }

    NetworkManager* NewManager()
    {
        m_Managers.push_back(static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
        return m_Managers.back();
    }
    // A client admitted as player 1 (batches 1 and 2) or 2 (3 and 4) of
    // kServer.
    NetworkManager* NewClient(int32_t player = 1)
    {
        NetworkManager* client = NewManager();
        client->BeginOfflineClient(kServer);
        orvexrak::BitStream message;
        message.Write(uint8_t(kNetworkPlayerID));
        // Player 2 gets batches 3 and 4, so its first id is 150. The batches must match those the
        // server noted for the player, or the server would not see it as the owner of its views.
        for (int32_t value : {1, 0, player, 50, 2, player * 2 - 1, player * 2})
            message.Write(value);
        Deliver(*client, message.GetData(), message.GetNumberOfBytesUsed(), kServer);
        EXPECT_EQ(NetworkViewIDHost::kClient, client->GetPeerType());
        return client;
    }
    // A view observing its transform, joining the manager in the slot.
    NetworkView* NewView(NetworkManager* manager, const NetworkViewID& id, int32_t mode = 1)
    {
        // Only for the creation and the enabling below; afterwards the slot goes back to the
        // server, whichever manager was asked for.
        SetManagerInContext(kNetworkManagerSlot, manager);
        static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Networked"), kComponents);
        m_Objects.push_back(gameObject);
        NetworkView* view = static_cast<NetworkView*>(gameObject->QueryComponentByType(NetworkView::GetTypeStatic()));
        view->SetStateSynchronization(mode);
        // The mode takes effect on the view's list at an enable, so the view is switched off and
        // on after it is set.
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
        // The bytes are copied into a vector of their own, so the caller's stream can be used
        // again afterwards.
        DeliverToManager(to, std::vector<uint8_t>(data, data + size), sender);
    }
    // The ids of the messages one send round gives, in order.
    std::string Round(NetworkManager* manager)
    {
        // Forgets what was captured before, so the result and gSent describe this round alone.
        // "128@41001 " is an initial state for player 1, "127@41001 " an update.
        gSent.clear();
        manager->SendStates();
        std::string ids;
        for (const Sent& sent : gSent)
            ids += std::to_string(sent.ID()) + "@" + std::to_string(sent.to.port) + " ";
        return ids;
    }

    // Hands every captured message to the manager of its address and
    // empties the capture; the messages that came in, as "from>to id".
    std::string Flush(const std::vector<std::pair<SystemAddress, NetworkManager*>>& peers)
    {
        std::string trace;
        // Handling a message can send further ones, which land at the end of the queue. The loop
        // therefore runs until nothing new comes, and the server's forwards are delivered as well.
        while (!gSent.empty())
        {
            // Copied out, because the entry is erased next and the delivery may add to the vector.
            const Sent sent = gSent.front();
            gSent.erase(gSent.begin());
            SystemAddress from = kServer;
            for (const auto& peer : peers)
                if (peer.second == sent.from)
                    from = peer.first;
            // A message to an address that no listed peer has is dropped and does not appear in
            // the trace.
            for (const auto& peer : peers)
                if (peer.first == sent.to)
                {
                    // Noted before the delivery, so the trace keeps the order of arrival: "1>0 0>2
                    // " is a client's message that the server passed on to player 2.
                    trace += std::to_string(from.port % 10) + ">" + std::to_string(sent.to.port % 10) + " ";
                    Deliver(*peer.second, sent.bytes.data(), uint32_t(sent.bytes.size()), from);
                }
        }
        return trace;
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
    // Nothing has moved since the initial state, so there is no update to send.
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
        // Rotation and scale are written back as they are, so the position alone decides whether
        // an update goes out.
        transform.SetLocalTRS(move.move, transform.GetLocalRotation(), transform.GetLocalScale());
        EXPECT_EQ(move.sent ? "127@41001 127@41002 " : "", Round(m_Server)) << move.move.x << " " << move.move.y;
    }
}

TEST_F(NetworkViewTest, StillViewsSitOutTheRoundsUntilTheirTransformMoves)
{
    NetworkView* views[3];
    for (NetworkView*& view : views)
        view = NewView(m_Server, m_Server->AllocateViewID());
    // The third hangs under a parent of its own at the origin.
    static const char* const kParentComponents[] = {"Transform", nullptr};
    GameObject* parent = CreateGameObject(CoreString("Parent"), kParentComponents);
    m_Objects.push_back(parent);
    Transform& parentTransform = *static_cast<Transform*>(parent->QueryTransform());
    TransformOf(views[2]).SetParent(&parentTransform);
    // Three initial states for two players. The visits count views and not messages, hence 3.
    EXPECT_EQ("128@41001 128@41002 128@41001 128@41002 128@41001 128@41002 ", Round(m_Server));
    EXPECT_EQ(3u, m_Server->GetLastStateRoundVisits());

    const Vector3f away(0.0f, 2.0f, 0.0f);
    Transform& moved = TransformOf(views[1]);
    const struct
    {
        const char* what;
        Transform* transform;
        Vector3f position;
        const char* sent;
        uint32_t visits;
    } steps[] = {
        {"nothing moves", nullptr, Vector3f(), "", 0},
        {"the second moves", &moved, away, "127@41001 127@41002 ", 1},
        {"the second is set where it is", &moved, away, "", 0},
        {"the second moves less than the threshold", &moved, away + Vector3f(0.000005f, 0.0f, 0.0f), "", 1},
        {"the third's parent moves", &parentTransform, away, "", 1},
        {"nothing moves again", nullptr, Vector3f(), "", 0},
    };
    for (const auto& step : steps)
    {
        if (step.transform != nullptr)
            step.transform->SetLocalTRS(step.position, step.transform->GetLocalRotation(),
                                        step.transform->GetLocalScale());
        EXPECT_EQ(step.sent, Round(m_Server)) << step.what;
        // The count belongs to the latest round, so it is read after Round has run.
        EXPECT_EQ(step.visits, m_Server->GetLastStateRoundVisits()) << step.what;
    }

    // A scope change wakes the view; a new scope index sends its initial state.
    EXPECT_TRUE(views[0]->SetScopeForPlayer(1, false));
    EXPECT_EQ("", Round(m_Server));
    EXPECT_EQ(1u, m_Server->GetLastStateRoundVisits());
    // Takes the scope index and not the player number: index 0 is player 1. The state goes out
    // although that player was just taken out of scope.
    views[0]->ResendInitialState(0);
    EXPECT_EQ("128@41001 ", Round(m_Server));
    // A player's send mask differs: every view is visited again.
    m_Server->SetSendingEnabled(2, 0, false);
    // The initial states were sent long ago and nothing has moved, so the visits to the three
    // views give no message.
    EXPECT_EQ("", Round(m_Server));
    EXPECT_EQ(3u, m_Server->GetLastStateRoundVisits());
}

// The transform change dispatch hands its batches to job threads: the moves
// collected there still wake exactly the moved views.
TEST_F(NetworkViewTest, MovesDispatchedOnJobThreadsWakeExactlyTheMovedViews)
{
    // Stops the worker threads at the end of the test body, before TearDown destroys the objects
    // they work on.
    struct JobSystemScope
    {
        JobSystemScope() { CreateJobSystem("Network Jobs", "Worker Thread", 3); }
        ~JobSystemScope() { ShutdownJobSystem(); }
    } jobs;
    std::vector<NetworkView*> views;
    for (int i = 0; i < 128; ++i)
        views.push_back(NewView(m_Server, m_Server->AllocateViewID()));
    // Sends the initial states, which puts the still views to sleep; from here on a visit means
    // that a move woke the view.
    Round(m_Server);
    EXPECT_EQ(128u, m_Server->GetLastStateRoundVisits());
    EXPECT_EQ("", Round(m_Server));
    EXPECT_EQ(0u, m_Server->GetLastStateRoundVisits());
    // Every fourth of 128 views makes 32. The y of 1 matters for view 0, whose x would otherwise
    // leave it at the origin.
    for (size_t i = 0; i < views.size(); i += 4)
        TransformOf(views[i]).SetLocalTRS(Vector3f(float(i), 1.0f, 0.0f), Quaternionf::Identity(), Vector3f(1.0f, 1.0f, 1.0f));
    Round(m_Server);
    EXPECT_EQ(32u, m_Server->GetLastStateRoundVisits());
    // 32 updates for two players make 64. They are counted and not compared in order, since the
    // order in which the threads report the moves is of no concern here.
    std::vector<std::string> sent;
    for (const Sent& message : gSent)
        sent.push_back(std::to_string(message.ID()) + "@" + std::to_string(message.to.port));
    EXPECT_EQ(64u, sent.size());
    EXPECT_EQ(32, std::count(sent.begin(), sent.end(), "127@41001"));
    EXPECT_EQ(32, std::count(sent.begin(), sent.end(), "127@41002"));
}

TEST_F(NetworkViewTest, UnreliableModeSendsAPlainUpdateAtEverySend)
{
    NewView(m_Server, m_Server->AllocateViewID(), 2);
    EXPECT_EQ("128@41001 128@41002 ", Round(m_Server));
    for (int round = 0; round < 2; ++round)
    {
        // Unlike delta mode, the update goes out although the view has not moved.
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
    // The initial state held back for player 2 is not taken as sent: it stays due and goes out
    // once the mask allows it, to that player alone.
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
    // An empty update is dropped, but the initial state goes out even when empty, since a receiver
    // refuses updates before it.
    EXPECT_EQ("128@41001 128@41002 ", Round(m_Server));
    EXPECT_EQ("", Round(m_Server));
    // Two calls in two rounds with two players, so the script is not run anew for each player.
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
    // The server's copy of the client's view, so both views exist on both sides.
    NewView(m_Server, clientID);

    NetworkLogCapture log;
    // An update before any initial state is refused.
    TransformOf(sent).SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    NetworkManager* server = m_Server;
    orvexrak::BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    // Packed by hand because a send round would begin with the initial state, and this test needs
    // an update that comes first.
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
    // Only y changes, so this arrives as an update on top of the initial state, and x and z must
    // come through unharmed.
    TransformOf(sent).SetLocalTRS(Vector3f(1.0f, 2.5f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Round(server);
    for (const Sent& message : gSent)
        if (message.to == kClients[0])
            Deliver(*client, message.bytes.data(), uint32_t(message.bytes.size()), kServer);
    EXPECT_EQ(Vector3f(1.0f, 2.5f, 3.0f), TransformOf(received).GetLocalPosition());

    // The client's own view: it sends to the server only, and ignores a
    // state for it.
    EXPECT_EQ("128@41000 ", Round(client));
    // The message itself is in order and comes from the server. It is refused because the id
    // belongs to the receiver's own batches.
    own->Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kServer);
    EXPECT_EQ(1, log.Count("State update for an object this players owns has been received. Packet was ignored."));
    // From someone who is not the server.
    sent->Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
    // A client takes states from the server alone, so the same kind of message from another
    // player's address is turned away.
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
    // The owner follows from the id: it lies in a batch that the server gave to player 1.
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

TEST_F(NetworkViewTest, AClientBehindTheProxyPrefixesItsStatesAndCallsAndTheServerTakesThemRelayed)
{
    const SystemAddress proxy(0x0100007Fu, 41500);
    NetworkManager* client = NewManager();
    // The proxy is set before the connection begins, so that the admission is already expected
    // from its address.
    client->SetProxyAddress(proxy);
    client->SetUseProxy(true);
    client->BeginOfflineClient(kServer);
    orvexrak::BitStream admission;
    admission.Write(uint8_t(kNetworkPlayerID));
    for (int32_t value : {1, 0, 1, 50, 2, 1, 2})
        admission.Write(value);
    // Behind the proxy the server's messages come from the proxy.
    Deliver(*client, admission.GetData(), admission.GetNumberOfBytesUsed(), kServer);
    // The same bytes from the server's own address leave the client disconnected; from the proxy
    // they admit it.
    EXPECT_EQ(NetworkViewIDHost::kDisconnected, client->GetPeerType());
    Deliver(*client, admission.GetData(), admission.GetNumberOfBytesUsed(), proxy);
    ASSERT_EQ(NetworkViewIDHost::kClient, client->GetPeerType());

    const NetworkViewID clientID = client->AllocateViewID();
    NetworkView* own = NewView(client, clientID);
    NetworkView* onServer = NewView(m_Server, clientID);
    TransformOf(own).SetLocalTRS(Vector3f(4.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    orvexrak::BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    own->Pack(stream, nullptr, 0, &state, kNetworkInitialState);
    const uint8_t* bytes = stream.GetData();
    // Makes sure that the bytes up to index 10, read below, exist.
    ASSERT_GT(stream.GetNumberOfBytesUsed(), 11u);
    EXPECT_EQ(kNetworkProxyClientPrefix, bytes[0]);
    EXPECT_EQ(orvexrak::ID_TIMESTAMP, bytes[1]);
    // The prefix moves everything by one byte, so the message's id is at 10 instead of 9.
    EXPECT_EQ(kNetworkInitialState, bytes[10]);

    gSent.clear();
    orvexrak::BitStream argument;
    argument.Write(int32_t(5));
    client->SendRPCByMode("Probe", 0, argument, clientID, 0);
    ASSERT_EQ(1u, gSent.size());
    // The call is meant for the server but goes out to the proxy's address, with the prefix in
    // front.
    EXPECT_EQ(proxy, gSent[0].to);
    ASSERT_GE(gSent[0].bytes.size(), 2u);
    EXPECT_EQ(kNetworkProxyClientPrefix, gSent[0].bytes[0]);
    EXPECT_EQ(orvexrak::ID_RPC, gSent[0].bytes[1]);
    gSent.clear();
    // Player 1's own calls: the unassigned view id names no single view, and ~0u has the bits of
    // all groups set.
    client->RemoveRPCs(1, NetworkViewID(), ~0u);
    ASSERT_EQ(1u, gSent.size());
    EXPECT_EQ(proxy, gSent[0].to);
    ASSERT_GE(gSent[0].bytes.size(), 2u);
    EXPECT_EQ(kNetworkProxyClientPrefix, gSent[0].bytes[0]);
    EXPECT_EQ(kNetworkRemoveRPCs, gSent[0].bytes[1]);
    // Kept as a copy, since it is relayed further down, after gSent may have been used for other
    // messages.
    const std::vector<uint8_t> removal = gSent[0].bytes;

    // The proxy hands the state on without the prefix, behind the client's
    // address.
    m_Server->SetProxyAddress(proxy);
    orvexrak::BitStream relayed;
    relayed.Write(uint8_t(kNetworkProxyRelayed));
    relayed.Write(kClients[0]);
    // Leaves out the prefix byte in front. The server then treats the rest as coming from the
    // address before it, which is the view's owner, and applies the state.
    relayed.Write(reinterpret_cast<const char*>(bytes + 1), stream.GetNumberOfBytesUsed() - 1);
    Deliver(*m_Server, relayed.GetData(), relayed.GetNumberOfBytesUsed(), proxy);
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), TransformOf(onServer).GetLocalPosition());

    // The client's removal of its buffered calls arrives relayed too.
    orvexrak::BitStream call;
    // Gives the server a buffered call of player 1, so that the relayed removal has something to
    // take away.
    m_Server->BufferRPC("Probe", 1, clientID, 0, call);
    orvexrak::BitStream relayedRemoval;
    relayedRemoval.Write(uint8_t(kNetworkProxyRelayed));
    relayedRemoval.Write(kClients[0]);
    relayedRemoval.Write(reinterpret_cast<const char*>(removal.data() + 1), uint32_t(removal.size() - 1));
    Deliver(*m_Server, relayedRemoval.GetData(), relayedRemoval.GetNumberOfBytesUsed(), proxy);
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
}

TEST_F(NetworkViewTest, RefusalsOfScopeGroupsAndLookups)
{
    NetworkView* view = NewView(m_Server, m_Server->AllocateViewID());
    NetworkLogCapture log;
    // An unknown player changes nothing and is reported, with false as the result.
    EXPECT_FALSE(view->SetScopeForPlayer(7, false));
    EXPECT_EQ(1, log.Count("Player index 7 not found when setting scope in network view AllocatedID: 1"));
    EXPECT_TRUE(view->SetScopeForPlayer(1, false));
    // Player 1 is out of scope, so even the initial state goes to player 2 alone.
    EXPECT_EQ("128@41002 ", Round(m_Server));

    view->SetGroup(32);
    EXPECT_EQ(1, log.Count("Groups must be between 0 and 31."));
    // 32 is one past the last group, and the view keeps the group it had.
    EXPECT_EQ(0, view->GetGroup());

    // A disabled view is on neither list and is not found.
    view->SetEnabled(false);
    EXPECT_TRUE(m_Server->GetSynchronisedViews().empty());
    EXPECT_TRUE(m_Server->GetUnsynchronisedViews().empty());
    // The manager still knows a disabled view, which is how TearDown finds its object.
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
    // The header takes 10 bytes and the id 2, so 11 ends inside the id, 12 right behind it and 30
    // among the floats. Even with just the last byte missing the position stays at zero: a state
    // is applied whole or not at all.
    for (uint32_t size : {0u, 5u, 11u, 12u, 30u, stream.GetNumberOfBytesUsed() - 1})
    {
        Deliver(*client, stream.GetData(), size, kServer);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), TransformOf(received).GetLocalPosition()) << size;
    }
    Deliver(*client, stream.GetData(), stream.GetNumberOfBytesUsed(), kServer);
    // The uncut message is applied, so the refusals above were due to the length.
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), TransformOf(received).GetLocalScale());
}

// Adds both players as real peers, with one view of player 1's on each of the three. m_Peers and
// m_Views share one order, so an index is the peer's number: 0 the server, 1 and 2 the clients.
class NetworkRPCTest : public NetworkViewTest
{
protected:
    void SetUp() override
    {
        NetworkViewTest::SetUp();
        SetNetworkRPCScripting(&m_Calls);
        m_First = NewClient(1);
        m_Second = NewClient(2);
        m_Peers = {{kServer, m_Server}, {kClients[0], m_First}, {kClients[1], m_Second}};
        // A view of player 1's on every peer.
        const NetworkViewID id = m_First->AllocateViewID();
        for (const auto& peer : m_Peers)
        {
            peer.second->RegisterScriptRPC("Hit");
            // Mode 0 sends no states, so gSent holds nothing but calls in these tests.
            m_Views.push_back(NewView(peer.second, id, 0));
        }
        gSent.clear();
    }
    // Makes the call and delivers what follows from it, then gives the route. The recorded calls
    // are cleared first, so Ran has to be read before the next Call.
    std::string Call(NetworkView* view, uint8_t mode, int32_t value)
    {
        m_Calls.Clear();
        view->RPC("Hit", mode, &value);
        return Flush(m_Peers);
    }
    // Lists the recorded calls in the order they ran, as "peer:name argument from sender". The
    // peer is found through the view, because one recorder serves the three peers.
    std::string Ran() const
    {
        std::string text;
        for (size_t i = 0; i < m_Calls.calls.size(); ++i)
            for (size_t peer = 0; peer < m_Views.size(); ++peer)
                if (m_Calls.calledViews[i] == m_Views[peer])
                    text += std::to_string(peer) + ":" + m_Calls.calls[i].substr(1) + "; ";
        return text;
    }

    // Registered by address as the global script side, which the base's TearDown takes back while
    // this member still exists.
    IntCalls m_Calls;
    NetworkManager* m_First = nullptr;
    NetworkManager* m_Second = nullptr;
    std::vector<std::pair<SystemAddress, NetworkManager*>> m_Peers;
    std::vector<NetworkView*> m_Views;
};

TEST_F(NetworkRPCTest, CallsReachTheirAudienceThroughTheServer)
{
    const struct
    {
        size_t caller;
        uint8_t mode;
        const char* route;
        const char* ran;
    } cases[] = {
        // All from a client: at once locally (no sender), then the server,
        // which forwards it to the other client.
        {1, kRPCAll, "1>0 0>2 ", "1:Hit 5 from -1 stamped; 0:Hit 5 from 1 stamped; 2:Hit 5 from 0 stamped; "},
        {1, kRPCServer, "1>0 ", "0:Hit 5 from 1 stamped; "},
        {1, kRPCOthers, "1>0 0>2 ", "0:Hit 5 from 1 stamped; 2:Hit 5 from 0 stamped; "},
        // The server sends to every client whatever the audience.
        {0, kRPCServer, "0>1 0>2 ", "1:Hit 5 from 0 stamped; 2:Hit 5 from 0 stamped; "},
    };
    for (const auto& c : cases)
    {
        // Call comes first, since it fills the record that Ran reads.
        EXPECT_EQ(c.route, Call(m_Views[c.caller], c.mode, 5)) << int(c.mode);
        EXPECT_EQ(c.ran, Ran()) << int(c.mode);
    }
    // A refused argument sends nothing.
    EXPECT_EQ("", Call(m_Views[1], kRPCAll, -1));
    EXPECT_EQ("", Ran());
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
}

TEST_F(NetworkRPCTest, ACallToOnePlayerIsRelayedByTheServerWithoutRunningThere)
{
    int32_t value = 9;
    // The call goes from player 1 to player 2. Clients talk to the server only, so it travels in
    // two hops, and the receiver sees the server (0) as its sender.
    m_Views[1]->RPCToPlayer("Hit", 2, &value);
    EXPECT_EQ("1>0 0>2 ", Flush(m_Peers));
    EXPECT_EQ("2:Hit 9 from 0 stamped; ", Ran());

    NetworkLogCapture log;
    // Player 7 does not exist; the call is dropped with an error before anything is sent.
    m_Views[0]->RPCToPlayer("Hit", 7, &value);
    EXPECT_EQ(1, log.Count("Can't send RPC function because the target is not connected to the server."));
    EXPECT_EQ("", Flush(m_Peers));
}

TEST_F(NetworkRPCTest, BufferedCallsReachALateJoinerInOrderAndRemovalsTakeOnlyTheirOwn)
{
    Call(m_Views[1], kRPCAll | kRPCBuffered, 1);
    Call(m_Views[0], kRPCOthers | kRPCBuffered, 2);
    Call(m_Views[1], kRPCOthers, 3);
    // The third call lacks kRPCBuffered and is not kept. The two others stay in the order they
    // were made, under the player who made them.
    ASSERT_EQ(2u, m_Server->GetBufferedRPCs().size());
    EXPECT_EQ(1, m_Server->GetBufferedRPCs()[0].playerID);
    EXPECT_EQ(0, m_Server->GetBufferedRPCs()[1].playerID);

    // A late joiner: its admission sends the buffer, in order.
    const SystemAddress late(0x0100007Fu, 41003);
    orvexrak::BitStream init;
    init.Write(uint8_t(kNetworkClientInit));
    init.Write(uint32_t(1));
    gSent.clear();
    // The address is new to the server, so this admits a third player, and the buffered calls are
    // what it gets.
    Deliver(*m_Server, init.GetData(), init.GetNumberOfBytesUsed(), late);
    ASSERT_EQ(2u, gSent.size());
    std::vector<std::pair<SystemAddress, NetworkManager*>> peers = m_Peers;
    m_Calls.Clear();
    for (const Sent& sent : gSent)
        EXPECT_EQ(late, sent.to);
    // Delivered to player 2's peer in place of the late joiner's.
    for (Sent& sent : gSent)
        sent.to = kClients[1];
    Flush(m_Peers);
    // Call 1 was made by player 1, but a replay comes from the server, hence "from 0".
    EXPECT_EQ("2:Hit 1 from 0 stamped; 2:Hit 2 from 0 stamped; ", Ran());

    // A client's removal names only its own calls; one for the server's is
    // refused.
    NetworkLogCapture log;
    // Player 0 is the server. The client may ask, but the server checks the sender against the
    // player named and keeps the call.
    m_First->RemoveRPCs(0, NetworkViewID(), ~0u);
    Flush(m_Peers);
    EXPECT_EQ(1, log.Count(std::string("Refused to remove the calls of player 0 for ") + kClients[0].ToString()));
    m_First->RemoveRPCs(1, NetworkViewID(), ~0u);
    Flush(m_Peers);
    ASSERT_EQ(1u, m_Server->GetBufferedRPCs().size());
    EXPECT_EQ(0, m_Server->GetBufferedRPCs()[0].playerID);
    // With -1 in place of a player, the server clears what is left, whoever made it.
    m_Server->RemoveRPCs(-1, NetworkViewID(), ~0u);
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
}

TEST_F(NetworkRPCTest, ArrivingCallsThatFindNothingAreLogged)
{
    NetworkLogCapture log;
    // A name the peer never registered: the kit's error and no call.
    orvexrak::BitStream parameters;
    // Holds a view id and nothing else. That is enough for the unknown name, which is refused
    // earlier, and it serves again below as the cut header.
    m_Views[0]->GetViewID().Write(parameters);
    orvexrak::BitStream packet;
    orvexrak::WriteRPCPacket(packet, "Unknown", &parameters, nullptr);
    Deliver(*m_Server, packet.GetData(), packet.GetNumberOfBytesUsed(), kClients[0]);
    EXPECT_EQ(1, log.Count("Internal RPC error. Invalid RPC index, function not registered."));
    // A view that is not there, and a cut header.
    orvexrak::BitStream missing;
    NetworkViewID::Allocated(4000).Write(missing);
    // These bits follow the id in a call's header. Without them the call would be refused as cut,
    // like the last one, and the missing view would never be looked up.
    missing.Write(false);
    missing.Write(false);
    missing.Write(false);
    // The packet is used three times and must hold one call at a time.
    packet.Reset();
    orvexrak::WriteRPCPacket(packet, "Hit", &missing, nullptr);
    Deliver(*m_Server, packet.GetData(), packet.GetNumberOfBytesUsed(), kClients[0]);
    EXPECT_EQ(1, log.Count("Could't invoke RPC function 'Hit' because the networkView 'AllocatedID: 4000' doesn't "
                           "exist"));
    packet.Reset();
    orvexrak::WriteRPCPacket(packet, "Hit", &parameters, nullptr);
    Deliver(*m_Server, packet.GetData(), packet.GetNumberOfBytesUsed(), kClients[0]);
    EXPECT_EQ(1, log.Count(std::string("Failed to read the header of the RPC 'Hit' from ") + kClients[0].ToString()));
    EXPECT_EQ("", Ran());
}

// Adds prefabs that the peers list under one asset GUID. A peer finds its own copy by that GUID,
// so a test can give the peers prefabs that differ.
class NetworkInstantiateTest : public NetworkRPCTest
{
protected:
    // A prefab: a root and `children` children, each with a view;
    // listed under kAsset on `manager`.
    GameObject* NewPrefab(NetworkManager* manager, int children)
    {
        static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
        GameObject* root = CreateGameObject(CoreString("Ship"), kComponents);
        m_Objects.push_back(root);
        for (int i = 0; i < children; ++i)
        {
            GameObject* child = CreateGameObject(CoreString("Turret"), kComponents);
            static_cast<Transform*>(child->QueryTransform())
                ->SetParent(static_cast<Transform*>(root->QueryTransform()), false);
        }
        // An asset: stored active, never active itself.
        root->SetActive(false);
        // Done between the two SetActive calls: the tree has to be persistent before it is
        // switched on again, or the prefab's own views would become active like those of ordinary
        // objects.
        MarkPersistent(*static_cast<Transform*>(root->QueryTransform()));
        root->SetActive(true);
        EXPECT_TRUE(manager->AddPrefab(kAsset, PPtr<GameObject>(root)));
        return root;
    }
    // Marks the object, its components and then its children in turn, so no view of the hierarchy
    // is left out.
    static void MarkPersistent(Transform& transform)
    {
        GameObject& gameObject = *transform.GetGameObjectPtr();
        gameObject.SetIsPersistent(true);
        for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            gameObject.GetComponentPtrAtIndex(i)->SetIsPersistent(true);
        for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
            MarkPersistent(*transform.GetChild(i));
    }
    static size_t SyncViews(NetworkManager* manager) { return manager->GetSynchronisedViews().size(); }

    const GUID kAsset{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
};

TEST_F(NetworkInstantiateTest, AnInstantiationClonesThePrefabOnEveryPeerWithTheSameViewIDs)
{
    GameObject* prefab = NewPrefab(m_First, 1);
    NewPrefab(m_Server, 1);
    // Player 2's prefab has one view more.
    NewPrefab(m_Second, 2);
    // Taken before the instantiation, so the check below counts the clone's views alone.
    const size_t before = SyncViews(m_Second);

    NetworkLogCapture log;
    Object* clone = m_First->Instantiate(*prefab, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->IsDerivedFrom(GameObject::GetTypeStatic()));
    EXPECT_NE(clone, prefab);
    EXPECT_EQ("1>0 0>2 ", Flush(m_Peers));
    // The caller is told at once and without a sender (-1), then the server from player 1, then
    // player 2 from the server. The root of each clone has a Transform and a NetworkView, hence 2.
    EXPECT_EQ((std::vector<std::string>{"2 components from -1", "2 components from 1", "2 components from 0"}),
              m_Calls.instantiated);

    dynamic_array<NetworkViewID> ids(kMemTempAlloc);
    // The clone's child has its view on a game object of its own, so one id is found, that of the
    // root.
    for (NetworkView* view : m_First->GetSynchronisedViews())
        if (view->GetGameObjectPtr() == clone)
            ids.push_back(view->GetViewID());
    ASSERT_EQ(1u, ids.size());
    // The ids come from the caller's own batches, which is what makes player 1 the owner on the
    // server as well.
    EXPECT_EQ(1, m_Server->GetViewIDAllocator().GetOwner(ids[0]));
    NetworkView* onServer = m_Server->FindNetworkView(ids[0]);
    ASSERT_NE(onServer, nullptr);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), TransformOf(onServer).GetLocalPosition());
    EXPECT_EQ(kClients[0], onServer->GetOwnerAddress());
    // The receiver with three views gives two ids and leaves the third.
    EXPECT_EQ(1, log.Count("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    // The clone's three views join the list, including the one left without an id.
    EXPECT_EQ(before + 3, SyncViews(m_Second));
    size_t unassigned = 0;
    for (NetworkView* view : m_Second->GetSynchronisedViews())
        unassigned += view->GetViewID().IsUnassigned() ? 1 : 0;
    EXPECT_EQ(1u, unassigned);
    // An instantiation is kept on the server without being asked to, so that a late joiner gets
    // the object too.
    ASSERT_EQ(1u, m_Server->GetBufferedRPCs().size());
    EXPECT_EQ(1, m_Server->GetBufferedRPCs()[0].playerID);
    EXPECT_EQ(std::string(kRPCNetworkInstantiate), m_Server->GetBufferedRPCs()[0].name.c_str());
}

TEST_F(NetworkInstantiateTest, AComponentTravelsAsItsIndexAndComesBackCloned)
{
    GameObject* prefab = NewPrefab(m_Server, 0);
    NewPrefab(m_First, 0);
    NewPrefab(m_Second, 0);
    Component* view = prefab->QueryComponentByType(NetworkView::GetTypeStatic());
    // Given a component, Instantiate clones its whole game object and returns the matching
    // component of the clone.
    Object* clone = m_Server->Instantiate(*view, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsDerivedFrom(NetworkView::GetTypeStatic()));
    EXPECT_NE(clone, view);
    // Group (4 bytes), GUID (16), then the index byte.
    ASSERT_EQ(1u, m_Server->GetBufferedRPCs().size());
    // 4 + 16 bytes come before it, so the index is byte 20. The receiver uses it to find the
    // component in its own prefab.
    EXPECT_EQ(uint8_t(prefab->GetComponentIndex(view)), m_Server->GetBufferedRPCs()[0].bytes[20]);
    EXPECT_EQ("0>1 0>2 ", Flush(m_Peers));
    EXPECT_EQ(3u, m_Calls.instantiated.size());
}

TEST_F(NetworkInstantiateTest, RefusedInstantiations)
{
    GameObject* prefab = NewPrefab(m_First, 0);
    static const char* const kComponents[] = {"Transform", nullptr};
    GameObject* unlisted = CreateGameObject(CoreString("Loose"), kComponents);
    m_Objects.push_back(unlisted);
    NetworkLogCapture log;
    // The object is in no prefab list, so there is no GUID under which the other peers could find
    // it.
    EXPECT_EQ(nullptr, m_First->Instantiate(*unlisted, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0));
    EXPECT_EQ(1, log.Count("The object Loose must be a prefab in the project view."));
    // A manager that never began a connection, neither as server nor as client.
    NetworkManager* offline = NewManager();
    EXPECT_EQ(nullptr, offline->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0));
    EXPECT_EQ(1, log.Count("Failed Network.Instantiate because we are not connected."));
    EXPECT_EQ("", Flush(m_Peers));

    // A client's call naming ids of another player's batch is refused.
    NewPrefab(m_Server, 0);
    // The call is built by hand, as a client's own Instantiate would use its own ids. It holds the
    // group, the GUID, the index byte, position and rotation, the number of ids and the ids.
    orvexrak::BitStream parameters;
    parameters.Write(int32_t(0));
    for (uint32_t word : kAsset.data)
        parameters.Write(word);
    parameters.Write(uint8_t(255));
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        parameters.Write(value);
    parameters.Write(uint32_t(1));
    // Id 1 lies in batch 0, which belongs to the server, while the sender is player 1.
    NetworkViewID::Allocated(1).Write(parameters);
    orvexrak::BitStream packet;
    orvexrak::WriteRPCPacket(packet, kRPCNetworkInstantiate, &parameters, nullptr);
    const size_t views = m_Server->GetAllViews().size();
    Deliver(*m_Server, packet.GetData(), packet.GetNumberOfBytesUsed(), kClients[0]);
    EXPECT_EQ(1, log.Count("Refused the Network.Instantiate of player 1: view ID AllocatedID: 1 is not its own"));
    // The refusal comes before the clone is made and before the call is buffered, so nothing of it
    // reaches late joiners.
    EXPECT_EQ(views, m_Server->GetAllViews().size());
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
}

TEST_F(NetworkInstantiateTest, DestroysReachEveryPeerFromTheOwnerOnly)
{
    GameObject* prefab = NewPrefab(m_First, 0);
    NewPrefab(m_Server, 0);
    NewPrefab(m_Second, 0);
    m_First->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    // Two objects, so that one can be destroyed while the other shows that nothing else went with
    // it.
    m_First->Instantiate(*prefab, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    Flush(m_Peers);
    std::vector<NetworkViewID> ids;
    for (NetworkView* view : m_First->GetSynchronisedViews())
        if (view != m_Views[1])
            ids.push_back(view->GetViewID());
    ASSERT_EQ(2u, ids.size());

    NetworkLogCapture log;
    // Player 2 may not destroy player 1's object.
    orvexrak::BitStream parameters;
    // Built by hand and delivered as player 2's, to test the server's own check of the owner.
    ids[0].Write(parameters);
    orvexrak::BitStream packet;
    orvexrak::WriteRPCPacket(packet, kRPCNetworkDestroy, &parameters, nullptr);
    Deliver(*m_Server, packet.GetData(), packet.GetNumberOfBytesUsed(), kClients[1]);
    char text[NetworkViewID::kTextCapacity];
    EXPECT_EQ(1, log.Count(std::string("Refused the Network.Destroy of view ID '") + ids[0].ToString(text) +
                           "' from player 2, who does not own it"));

    // The owner's destroy reaches the server, which forwards it.
    m_First->DestroyViewID(ids[0]);
    EXPECT_EQ("1>0 0>2 ", Flush(m_Peers));
    // On each peer the first object's id must be gone and the second's still there.
    for (NetworkManager* manager : {m_Server, m_First, m_Second})
    {
        const auto& views = manager->GetSynchronisedViews();
        EXPECT_TRUE(
            std::none_of(views.begin(), views.end(), [&](NetworkView* view) { return view->GetViewID() == ids[0]; }));
        EXPECT_TRUE(
            std::any_of(views.begin(), views.end(), [&](NetworkView* view) { return view->GetViewID() == ids[1]; }));
    }

    // A client destroys only its own player objects: the server's view on
    // it stays.
    m_First->DestroyPlayerObjects(2);
    EXPECT_EQ(1, log.Count("A client can only destroy his own player objects, 2 is a remote player"));
    const NetworkViewID serverID = m_Server->AllocateViewID();
    // The client's copy of a view whose id is from the server's batch, next to the player's own
    // object that is about to go.
    NewView(m_First, serverID, 1);
    m_First->DestroyPlayerObjects(1);
    // The remaining clone is destroyed because its id belongs to player 1. The test looks at the
    // client alone here and delivers no messages.
    EXPECT_EQ(nullptr, m_First->FindNetworkView(ids[1]));
    EXPECT_NE(nullptr, m_First->FindNetworkView(serverID));
}
} // namespace
