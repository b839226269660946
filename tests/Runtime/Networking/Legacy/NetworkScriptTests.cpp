// The scripts' side of network views over the scripting runtime: [RPC]
// calls of tests/Runtime/Networking/Legacy/NetworkScriptFixture.cs between
// a server and a client without sockets, the state a script serializes and
// the instantiation message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkScripting.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"
#include "tests/Runtime/Networking/Legacy/LegacyPacketSupport.h"

using orvexrak::SystemAddress;
using ScriptBehaviourSupport::Drain;

namespace
{
// Labels for the two ends, with no socket behind them. They must differ, because CallFromClient
// picks out the messages bound for the server by this address.
const SystemAddress kServer(0x0100007Fu, 42000);
const SystemAddress kClient(0x0100007Fu, 42001);

// The manager is not owned and stays valid until TearDown frees it, while the bytes are the
// entry's own copy.
struct Sent
{
    NetworkManager* from;
    SystemAddress to;
    std::vector<uint8_t> bytes;
};
// Global because Capture is a plain function with no fixture to write to. It outlives a test, so
// SetUp empties it.
std::vector<Sent> gSent;

// Stands in for the wire: the bytes are copied, since the tests look at them after the send has
// returned.
bool Capture(NetworkManager& manager, const SystemAddress& to, const uint8_t* data, uint32_t size,
             orvexrak::PacketReliability)
{
    gSent.push_back(Sent{&manager, to, std::vector<uint8_t>(data, data + size)});
    return true;
}

class NetworkScriptTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so it has to be asked for
        // here. GoogleTest still runs TearDown afterwards, with both views null.
        if (HasFatalFailure())
            return;
        InstallNetworkScripting();
        gSent.clear();
        NetworkManager::SetOutgoingObserver(&Capture);
        m_Server = NewManager();
        m_Server->BeginOfflineServer(&kClient, 1);
        m_Client = NewManager();
        m_Client->BeginOfflineClient(kServer);
        // Player 1 with the batches 1 and 2.
        orvexrak::BitStream message;
        message.Write(uint8_t(kNetworkPlayerID));
        // The loop variable is int32_t so that each value takes four bytes in the message. With 50
        // ids a batch, batch 1 covers 50 to 99, so the allocation below gives the AllocatedID: 50
        // of the expected texts.
        for (int32_t value : {1, 0, 1, 50, 2, 1, 2})
            message.Write(value);
        DeliverToManager(*m_Client,
                         std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed()),
                         kServer);
        const NetworkViewID id = m_Client->AllocateViewID();
        // Both ends carry the same id, since an arriving call names its view by it.
        m_ServerView = NewNetworkedObject(m_Server, id);
        m_ClientView = NewNetworkedObject(m_Client, id);
        // "Unmarked" is registered as well, so its refusal comes from the missing attribute and
        // not from an unknown name. "Nowhere" is left out on purpose: no script has it.
        for (NetworkManager* manager : {m_Server, m_Client})
            for (const char* name : {"Take", "Say", "Values", "Arrays", "Both", "Strings", "Unmarked"})
                manager->RegisterScriptRPC(name);
        // Drops whatever the setup sent or journaled, so a test's expectations start from nothing.
        gSent.clear();
        Drain();
    }
    void TearDown() override
    {
        // The views are disabled while their managers still exist. They are null when SetUp gave
        // up early.
        for (NetworkView* view : {m_ServerView, m_ClientView})
            if (view != nullptr)
                view->SetEnabled(false);
        // Emptied before the managers are freed, so that the slot does not keep a dangling
        // pointer.
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        for (NetworkManager* manager : m_Managers)
            DestroyAndFreeObject(manager);
        NetworkManager::SetOutgoingObserver(nullptr);
        UninstallNetworkScripting();
        ScriptBehaviourTest::TearDown();
    }

    // The list is what TearDown frees, so a manager made here needs no cleanup in the test.
    NetworkManager* NewManager()
    {
        m_Managers.push_back(static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
        return m_Managers.back();
    }
    // A game object with a view (mode off) and the two fixture scripts.
    NetworkView* NewNetworkedObject(NetworkManager* manager, const NetworkViewID& id)
    {
        // A view joins the manager found in the slot, so it is set before the component exists. It
        // is not put back: after SetUp the slot holds the client.
        SetManagerInContext(kNetworkManagerSlot, manager);
        GameObject* gameObject = NewGameObject("Networked");
        CoreString error;
        NetworkView* view = static_cast<NetworkView*>(AddComponentByClassName(*gameObject, "NetworkView", &error));
        EXPECT_NE(view, nullptr) << error.c_str();
        m_Made.push_back(view->GetInstanceID());
        // The order counts. A call runs in the first script that has the method, and the
        // serialization test takes this script by its component index 2.
        AddScript(*gameObject, "RPCReceiver");
        AddScript(*gameObject, "RPCSecond");
        view->SetStateSynchronization(kNetworkSyncOff);
        // A changed mode decides the view's list only at the next enable, hence the switch off and
        // on.
        view->SetEnabled(false);
        view->SetEnabled(true);
        view->SetViewID(id);
        return view;
    }

    // The arguments as the scripts' object[] holds them.
    static MonoArray* Arguments(const std::vector<MonoObject*>& values)
    {
        // A null entry stays null in the array, which is how a test passes a null argument.
        MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_object_class(), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            Scripting::SetArrayElementObject(array, i, values[i]);
        return array;
    }
    // mono_value_box copies as many bytes as a value of the class has, so T must have that size:
    // uint8_t for Boolean and Byte, int32_t for Int32.
    template<class T>
    static MonoObject* Box(MonoClass* klass, T value)
    {
        return BoxData(klass, &value);
    }
    // For structs given as raw words. The cast only satisfies Mono's signature; the data is read
    // and not changed.
    static MonoObject* BoxData(MonoClass* klass, const void* data)
    {
        return g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), klass, const_cast<void*>(data));
    }
    static MonoObject* Int(int32_t value) { return Box(g_MonoFunctions.mono_get_int32_class(), value); }
    // Copies the elements as raw bytes, so size must be the element's size in the managed array
    // (12 for a Vector3), and the element type must hold no object references.
    static MonoObject* Array(MonoClass* element, const void* data, size_t count, size_t size)
    {
        MonoArray* array = Scripting::NewArray(element, count);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(Scripting::GetArrayElementPtr(array, i, int(size)), static_cast<const char*>(data) + i * size,
                        size);
        return reinterpret_cast<MonoObject*>(array);
    }

    // The client's call, then every message to the server; what each side's
    // scripts journaled, "client | server".
    std::string CallFromClient(const char* name, uint8_t mode, const std::vector<MonoObject*>& values)
    {
        m_ClientView->RPC(name, mode, Arguments(values));
        // Both sides write to one journal, so the client's part is taken out before the server
        // runs anything.
        const std::string client = Drain();
        for (const Sent& sent : gSent)
            if (sent.from == m_Client && sent.to == kServer)
                DeliverToManager(*m_Server, sent.bytes, kClient);
        // Also drops what the server sent while it handled the call, so it cannot show up in the
        // next one.
        gSent.clear();
        return client + " | " + Drain();
    }

    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
    NetworkView* m_ServerView = nullptr;
    NetworkView* m_ClientView = nullptr;
    std::vector<NetworkManager*> m_Managers;
};
} // namespace

TEST_F(NetworkScriptTest, ArgumentsOfEveryKindArriveAsTheyWereSentWithTheCallsInfo)
{
    // Sent for all: at once here (no sender), then on the server.
    EXPECT_EQ("Take 7 from -1 stamped AllocatedID: 50 | Take 7 from 1 stamped AllocatedID: 50",
              CallFromClient("Take", kRPCAll, {Int(7)}));
    // Sent to the server alone, the call does not run on the client, so the left half is empty.
    EXPECT_EQ(" | Take 8 from 1 stamped AllocatedID: 50", CallFromClient("Take", kRPCServer, {Int(8)}));

    MonoClass* vector3 = Scripting::FindEngineClass("Vector3");
    MonoClass* viewID = Scripting::FindEngineClass("NetworkViewID");
    const float point[3] = {1.0f, -2.0f, 3.0f};
    const float turn[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // The three words are level prefix, id and type, where type 0 is allocated: {0, 9, 0} reads
    // "AllocatedID: 9".
    const uint32_t id[3] = {0, 9, 0};
    EXPECT_EQ(" | Values True 200 2 1/-2/3 0/0/1/0 AllocatedID: 9 4",
              CallFromClient("Values", kRPCServer,
                             {Box(g_MonoFunctions.mono_get_boolean_class(), uint8_t(1)),
                              Box(g_MonoFunctions.mono_get_byte_class(), uint8_t(200)),
                              Box(g_MonoFunctions.mono_get_single_class(), 0.5f), BoxData(vector3, point),
                              BoxData(Scripting::FindEngineClass("Quaternion"), turn), BoxData(viewID, id),
                              Box(Scripting::FindEngineClass("NetworkPlayer"), int32_t(4))}));

    // A negative value and one beyond 16 bits show that elements keep their sign and full width.
    const int32_t counts[3] = {5, -1, 70000};
    const float points[6] = {1, 2, 3, 4, 5, 6};
    // Two ids of three words: {0, 3, 0} is "AllocatedID: 3", and {2, 4, 1}, with type 1 for a
    // scene view, is "SceneID: 4 Level Prefix: 2".
    const uint32_t ids[6] = {0, 3, 0, 2, 4, 1};
    const uint8_t flags[2] = {1, 0};
    EXPECT_EQ(
        " | Arrays 5 -1 70000 1/2/3 4/5/6 AllocatedID: 3 SceneID: 4 Level Prefix: 2 True False",
        CallFromClient("Arrays", kRPCServer,
                       {Array(g_MonoFunctions.mono_get_int32_class(), counts, 3, 4), Array(vector3, points, 2, 12),
                        Array(viewID, ids, 2, 12), Array(g_MonoFunctions.mono_get_boolean_class(), flags, 2, 1)}));
}

TEST_F(NetworkScriptTest, RefusedCallsLogTheirReasonAndSendNothing)
{
    const struct
    {
        const char* name;
        std::vector<MonoObject*> values;
        const char* error;
    } cases[] = {
        {"Take",
         {Box(g_MonoFunctions.mono_get_single_class(), 1.0f)},
         "Sending RPC failed because 'Take' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' but "
         "got 'System.Single'"},
        {"Take", {}, "Sending RPC 'Take' failed because the number of supplied parameters doesn't match"},
        {"Take", {nullptr}, "Sending RPC failed because 'Take' parameter 0 was null"},
        {"Strings",
         {reinterpret_cast<MonoObject*>(Scripting::NewArray(g_MonoFunctions.mono_get_string_class(), 1))},
         "Sending RPC failed because 'Strings' parameter 0 (System.String[]) is not supported."},
        {"Unmarked",
         {Int(1)},
         "RPC call failed because the function 'Unmarked' in 'RPCReceiver' does not have the RPC "
         "attribute"},
        {"Nowhere",
         {},
         "RPC call failed because the function 'Nowhere' does not exist in the any script attached "
         "to'Networked'"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so the count below is that case's own.
        LogCapture logs;
        // kRPCAll would run the call on the client at once. The empty left half therefore shows
        // that the refusal comes before the local run as well as before the send.
        EXPECT_EQ(" | ", CallFromClient(c.name, kRPCAll, c.values)) << c.error;
        EXPECT_EQ(1, logs.Count(c.error)) << c.error;
    }
}

TEST_F(NetworkScriptTest, OnlyTheFirstScriptWithTheMethodRunsAndALongStringGoesCut)
{
    // Both scripts have this method, yet one entry a side is journaled, from the script added
    // first.
    EXPECT_EQ("first 3 | first 3", CallFromClient("Both", kRPCAll, {Int(3)}));

    LogCapture logs;
    // 5000 characters are over the limit of 4096: the string is shortened and the call still goes
    // out, with one error logged by the sender.
    const std::string text(5000, 'a');
    EXPECT_EQ(" | Say 4096 a", CallFromClient("Say", kRPCServer,
                                              {reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(text.c_str()))}));
    EXPECT_EQ(1, logs.Count("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
}

TEST_F(NetworkScriptTest, AnObservedScriptSerializesThroughAStreamBoundForTheCallOnly)
{
    // The client owns the view and sends its state to the server.
    Component* script = m_ClientView->GetGameObjectPtr()->GetComponentPtrAtIndex(2);
    m_ClientView->SetObserved(script);
    m_ClientView->SetStateSynchronization(kNetworkSyncReliableDeltaCompressed);
    // Observing and the mode were changed on an enabled view, so it is enabled anew to join the
    // synchronised list.
    m_ClientView->SetEnabled(false);
    m_ClientView->SetEnabled(true);
    m_Client->SendStates();
    // The initial state goes although the script writes nothing; no update
    // follows.
    ASSERT_EQ(1u, gSent.size());
    // A state message starts with the timestamp id (1 byte) and the time (8 bytes), so its own id
    // is byte 9.
    EXPECT_EQ(kNetworkInitialState, gSent[0].bytes[9]);
    EXPECT_EQ("serialize -1 -1 AllocatedID: 50", Drain());
    gSent.clear();
    m_Client->SendStates();
    EXPECT_TRUE(gSent.empty());
    // The script was asked again in the second round, but as it wrote nothing, no message was made
    // of it.
    EXPECT_EQ("serialize -1 -1 AllocatedID: 50", Drain());

    MonoObject* kept = ScriptBehaviourSupport::CallStatic("RPCReceiver", "Kept");
    ASSERT_NE(kept, nullptr);
    MonoClassField* pointer = Scripting::GetClassField(Scripting::FindEngineClass("BitStream"), "m_Ptr");
    ASSERT_NE(pointer, nullptr);
    // The script kept its stream object past the call. Its native pointer must be null by then, or
    // a later use would reach a stream that is gone. The offset counts from the start of the
    // object.
    EXPECT_EQ(nullptr, *reinterpret_cast<void**>(reinterpret_cast<char*>(kept) + Scripting::GetFieldOffset(pointer)));
}

TEST_F(NetworkScriptTest, InstantiationReachesEveryScriptOfTheHierarchyInOrderWithTheInfo)
{
    GameObject* root = m_ServerView->GetGameObjectPtr();
    GameObject* child = NewGameObject("Child", root);
    AddScript(*child, "RPCReceiver");
    NetworkMessageInfo info;
    info.timeStamp = 2.0;
    info.sender = 1;
    info.viewID = m_ServerView->GetViewID();
    GetNetworkRPCScripting()->SendNetworkInstantiateMessage(*root, info);
    // The root's two scripts come first in component order, then the child's one, so the journal
    // holds three entries.
    EXPECT_EQ(
        "instantiated from 1 stamped AllocatedID: 50,second instantiated,instantiated from 1 stamped AllocatedID: 50",
        Drain());
}
