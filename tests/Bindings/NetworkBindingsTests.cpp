// The legacy networking's script calls over a network manager in slot 13
// (an offline server, no sockets, unless a case connects): the settings as
// the manager stores them, the view id and player calls, the BitStream a
// script serializes through (tests/Bindings/NetworkBindingsFixture.cs), the
// refusals of streams and views without their native object, and the ping
// record's life.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkScripting.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Ping.h"
#include "Support/LogCapture.h"
#include "tests/Bindings/EngineAssemblyCalls.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"
#include "tests/Runtime/Networking/IcmpSupport.h"

using namespace EngineAssemblyCalls;
using orvexrak::SystemAddress;

namespace
{
// Drives the engine assembly's networking classes by method name, much as a script would, and
// checks both what comes back (a boxed value, text or exception) and the native state behind it.
// The fixture puts a fresh NetworkManager in its context slot for each test, so a call made
// through Mono and a direct look through m_Manager see the same object. Arguments go in as
// addresses for value types and as object pointers for strings, arrays and wrappers. Native
// objects bound to managed ones, such as a stream's packer, stay owned by the native side.
// Observers, probes and hooks are set outside the manager and have to be taken back by whoever set
// them.
MonoImage* NetworkFixtureImage()
{
    // Opened on the first call and kept for the whole process. A null result is kept too, so the
    // engine image has to be loaded before the first call; SetUp sees to that by running the base
    // SetUp first.
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_NETWORK_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// Looked up by name on each call and null when the fixture image could not be opened.
MonoClass* StateProbe()
{
    MonoImage* image = NetworkFixtureImage();
    return image != nullptr ? g_MonoFunctions.mono_class_from_name(image, "OrvexNetworkFixture", "StateProbe")
                            : nullptr;
}

const SystemAddress kPlayers[] = {SystemAddress(0x0100007Fu, 42001), SystemAddress(0x0100007Fu, 42002)};

// Filled by Capture, a free function with no object of its own to write to. It outlives a test, so
// a test that counts sends clears it first.
std::vector<SystemAddress> gSentTo;

// Matches the outgoing observer's signature. Only the destination is kept, one entry per send in
// sending order; the payload and the reliability are ignored.
bool Capture(NetworkManager&, const SystemAddress& to, const uint8_t*, uint32_t, orvexrak::PacketReliability)
{
    gSentTo.push_back(to);
    return true;
}

// Mono copies the value into the new object, so the source may be a local. The memory at value
// must have the layout of klass. The cast is there only because the Mono function takes a
// non-const pointer.
MonoObject* Boxed(MonoClass* klass, const void* value)
{
    return g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), klass, const_cast<void*>(value));
}

// Builds the object[] that a remote call takes as its arguments. An empty list gives an array of
// length 0, which is a different case from passing no array at all.
MonoArray* Objects(const std::vector<MonoObject*>& values)
{
    MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_object_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        Scripting::SetArrayElementObject(array, i, values[i]);
    return array;
}

class NetworkBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would run on a runtime that never started.
        if (HasFatalFailure())
            return;
        ASSERT_NE(NetworkFixtureImage(), nullptr);
        // The registration of internal calls belongs to the process, not to a test, so it runs for
        // the first test only. The manager and the class pointers below are taken anew each time.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            for (const char* name : {"NetworkPlayer", "NetworkViewID", "NetworkView", "Network", "BitStream",
                                     "NetworkMessageInfo", "MasterServer"})
                GetCoreInternalCallRegistrar(kCallsNetwork, name)();
            GetCoreInternalCallRegistrar(kCallsPing)();
        }
        InstallNetworkScripting();
        m_Manager = static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The script calls are passed no manager, so they find it through this slot. The fixture
        // keeps ownership, and a test that swaps the manager has to update both the slot and
        // m_Manager.
        SetManagerInContext(kNetworkManagerSlot, m_Manager);
        m_Network = EngineClass("OrvexEngine", "Network");
        m_ViewID = EngineClass("OrvexEngine", "NetworkViewID");
        m_Player = EngineClass("OrvexEngine", "NetworkPlayer");
        m_BitStream = EngineClass("OrvexEngine", "BitStream");
        m_Ping = EngineClass("OrvexEngine", "Ping");
    }
    // Runs even when SetUp stopped early, which is why m_Manager may still be null here. The slot
    // is emptied before the object is freed so that it never points at freed memory, and the
    // scripting hooks go only after the manager has.
    void TearDown() override
    {
        // The observer is static and would otherwise go on recording in later tests.
        NetworkManager::SetOutgoingObserver(nullptr);
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        if (m_Manager != nullptr)
            DestroyAndFreeObject(m_Manager);
        UninstallNetworkScripting();
        ScriptBehaviourTest::TearDown();
    }

    // Takes the accessor's full name, such as "get_sendRate", not the property's.
    CallResult Get(const char* property) { return Call(m_Network, property); }
    // Mono reads the argument through its address with the width the managed method declares, so T
    // must match that type exactly. Callers therefore write int32_t(200) or -3.5F rather than
    // leave the type to chance.
    template<class T>
    CallResult Set(const char* property, T value)
    {
        return Call(m_Network, property, {&value});
    }
    // A string is a reference, so the object pointer itself is the argument, not its address. Null
    // text becomes a null managed string, which differs from "".
    CallResult SetText(const char* property, const char* text)
    {
        return Call(m_Network, property, {text != nullptr ? Scripting::NewStringUTF8(text) : nullptr});
    }
    // A managed BitStream bound to the packer (null: none).
    MonoObject* Stream(BitstreamPacker* packer)
    {
        // mono_object_new runs no constructor, so the native pointer has to be put in by hand. The
        // stream only borrows the packer, which must live as long as calls are made on the stream.
        MonoObject* stream = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_BitStream);
        Scripting::SetCachedNativePointer(stream, packer);
        return stream;
    }

    // Owned by the fixture; null before SetUp has produced it and whenever a test has destroyed
    // it.
    NetworkManager* m_Manager = nullptr;
    MonoClass* m_Network = nullptr;
    MonoClass* m_ViewID = nullptr;
    MonoClass* m_Player = nullptr;
    MonoClass* m_BitStream = nullptr;
    MonoClass* m_Ping = nullptr;
};
} // namespace

TEST_F(NetworkBindingsTest, SettersStoreWhatTheManagerKeepsAndPortsAreCutTo16Bits)
{
    // A negative rate is stored as given, with no clamping. -3.5 is exact in binary, so plain
    // equality holds.
    EXPECT_EQ(Set("set_sendRate", -3.5F).exception, "");
    EXPECT_EQ(m_Manager->GetSendRate(), -3.5F);
    EXPECT_EQ(Unbox<float>(Get("get_sendRate")), -3.5F);

    // The allocator follows: the next batch request asks for enough ids.
    EXPECT_EQ(Set("set_minimumAllocatableViewIDs", int32_t(200)).exception, "");
    EXPECT_EQ(m_Manager->GetMinimumAllocatableViewIDs(), 200);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().GetMinimumViewIDs(), 200);
    EXPECT_EQ(Unbox<int32_t>(Get("get_minimumAllocatableViewIDs")), 200);

    EXPECT_EQ(Set("set_logLevel", int32_t(2)).exception, "");
    EXPECT_EQ(m_Manager->GetDebugLevel(), 2);
    EXPECT_EQ(Set("set_isMessageQueueRunning", false).exception, "");
    EXPECT_FALSE(m_Manager->IsMessageQueueRunning());
    EXPECT_EQ(Set("set_useNat", true).exception, "");
    EXPECT_TRUE(Unbox<bool>(Get("get_useNat")));
    EXPECT_EQ(Set("set_useProxy", true).exception, "");
    EXPECT_TRUE(m_Manager->GetUseProxy());

    struct PortCase
    {
        const char* setter;
        const char* getter;
        int32_t given;
        int32_t stored;
    };
    // The low 16 bits are kept: 70000 - 65536 = 4464, -1 becomes 65535 and 65541 becomes 5. The
    // 10746 row must stay last, because the proxy address check further down expects that port.
    const PortCase ports[] = {
        {"set_natFacilitatorPort", "get_natFacilitatorPort", 70000, 70000 & 0xFFFF},
        {"set_natFacilitatorPort", "get_natFacilitatorPort", -1, 0xFFFF},
        {"set_proxyPort", "get_proxyPort", 65536 + 5, 5},
        {"set_proxyPort", "get_proxyPort", 10746, 10746},
    };
    // Without a facilitator address the port getter answers the default port and logs a resolve
    // failure, so the address comes first to make the stored port readable.
    SetText("set_natFacilitatorIP", "127.0.0.1");
    for (const PortCase& port : ports)
    {
        EXPECT_EQ(Set(port.setter, port.given).exception, "");
        EXPECT_EQ(Unbox<int32_t>(Get(port.getter)), port.stored) << port.setter << " " << port.given;
    }

    // Addresses: dotted texts without the port; anything else unsets.
    SetText("set_proxyIP", "127.0.0.1");
    EXPECT_EQ(Text(Get("get_proxyIP").value), "127.0.0.1");
    // Setting the address leaves the port alone: this is still the 10746 of the last table row.
    EXPECT_EQ(m_Manager->GetProxyAddress().port, 10746);
    // The cast lets the list deduce const char*, which a bare nullptr among string literals would
    // prevent. An address with a port attached counts as unreadable, just like plain words.
    for (const char* bad : {"not an address", "", static_cast<const char*>(nullptr), "127.0.0.1:80"})
    {
        SetText("set_proxyIP", bad);
        EXPECT_EQ(Text(Get("get_proxyIP").value), "") << (bad != nullptr ? bad : "null");
        EXPECT_FALSE(IsAssigned(m_Manager->GetProxyAddress()));
    }
}

TEST_F(NetworkBindingsTest, TheTesterSettingsRetargetItAndATestResultStands)
{
    // Address and port are set separately, and the port is cut to 16 bits here as well: 70000
    // reads back as 4464.
    SetText("set_connectionTesterIP", "127.0.0.1");
    EXPECT_EQ(Set("set_connectionTesterPort", int32_t(70000)).exception, "");
    EXPECT_EQ(Text(Get("get_connectionTesterIP").value), "127.0.0.1");
    EXPECT_EQ(Unbox<int32_t>(Get("get_connectionTesterPort")), 70000 & 0xFFFF);
    ASSERT_NE(m_Manager->GetConnectionTester(), nullptr);
    // A public address test on a host that is no server answers at once,
    // and stands until a new test is forced.
    ConnectionTester::SetPublicAddressProbe([] { return true; });
    EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "TestConnection", {})), kPublicIPNoServerStarted);
    // With force false the NAT test does not start over; it answers with the result the first call
    // left behind.
    bool force = false;
    EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "TestConnectionNAT", {&force})), kPublicIPNoServerStarted);
    // The probe is static, so it is taken out again before other tests run.
    ConnectionTester::SetPublicAddressProbe(nullptr);
    // A text that is no address unsets the target, and the earlier result does not survive the
    // change: the last status reads -1.
    SetText("set_connectionTesterIP", "nowhere");
    EXPECT_EQ(Text(Get("get_connectionTesterIP").value), "");
    EXPECT_EQ(m_Manager->GetLastTestStatus(), -1);
}

TEST_F(NetworkBindingsTest, MasterServerCallsReachTheInterfaceAndTheHostListBecomesHostData)
{
    // The fixture knows nothing of this second object. The test puts it in its slot and has to
    // empty the slot and free the object itself at the end.
    MasterServerInterface* master = static_cast<MasterServerInterface*>(
        Object::Produce(&MasterServerInterface::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kMasterServerInterfaceSlot, master);
    MonoClass* klass = EngineClass("OrvexEngine", "MasterServer");
    Call(klass, "set_ipAddress", {Scripting::NewStringUTF8("127.0.0.1")});
    // Named variables, because each value is passed by address.
    int32_t port = 4000, rate = 3;
    bool dedicated = true;
    Call(klass, "set_port", {&port});
    Call(klass, "set_updateRate", {&rate});
    Call(klass, "set_dedicatedServer", {&dedicated});
    EXPECT_EQ(Text(Call(klass, "get_ipAddress").value), "127.0.0.1");
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_port")), 4000);
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_updateRate")), 3);
    EXPECT_TRUE(Unbox<bool>(Call(klass, "get_dedicatedServer")));
    {
        LogCapture log;
        // An empty game type is refused with a log line, not an exception. The refused
        // registration leaves no row behind, so the row identifier is still -1 after
        // UnregisterHost.
        Call(klass, "RequestHostList", {Scripting::NewStringUTF8("")});
        EXPECT_EQ(log.Count("Empty game type given in QueryHostList(), aborting query."), 1);
        Call(klass, "RegisterHost",
             {Scripting::NewStringUTF8(""), Scripting::NewStringUTF8("name"), Scripting::NewStringUTF8("")});
        EXPECT_EQ(log.Count("Empty game type given during host registration, aborting"), 1);
        EXPECT_EQ(Call(klass, "UnregisterHost").exception, "");
        EXPECT_EQ(master->GetRowIdentifier(), -1);
        // No facilitator is set: the connect by GUID fails at once.
        EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "Internal_ConnectToGuid",
                                      {Scripting::NewStringUTF8("12345"), Scripting::NewStringUTF8("")})),
                  int32_t(kNetworkCreateSocketOrThreadFailure));
        // The connect by GUID failed, yet the use of NAT reads as on afterwards.
        EXPECT_TRUE(m_Manager->GetUseNat());
    }

    // A reply of one host, as the master server sends it.
    orvexrak::DatabaseTable table;
    // One column for each of the 13 cells of the row below; the two counts have to change
    // together.
    table.columns.resize(13);
    orvexrak::DatabaseRow row;
    char ips[32] = {};
    std::memcpy(ips, "10.0.0.2", 8);
    std::memcpy(ips + 16, "192.168.1.4", 11);
    using orvexrak::DatabaseCell;
    row.cells = {DatabaseCell::Numeric(1),   DatabaseCell::Numeric(0),     DatabaseCell::Numeric(0),
                 DatabaseCell::Numeric(0),   DatabaseCell::Numeric(1),     DatabaseCell::Text("probe"),
                 DatabaseCell::Numeric(2),   DatabaseCell::Numeric(8),     DatabaseCell::Numeric(0),
                 DatabaseCell::Raw(ips, 32), DatabaseCell::Numeric(25000), DatabaseCell::Text("ok"),
                 DatabaseCell::Text("99")};
    table.rows = {row};
    orvexrak::BitStream reply;
    orvexrak::WriteDatabaseTable(reply, table);
    // Has to come before the reply is processed. The reply carries no game type, and the
    // "test-type" in the host data expected below is the one asked for here.
    master->RequestHostList("test-type");
    orvexrak::Packet packet;
    packet.systemAddress = SystemAddress("127.0.0.1", 4000);
    // The packet points into reply's buffer, so reply must live until ProcessPacket returns.
    packet.data = reply.GetData();
    packet.length = reply.GetNumberOfBytesUsed();
    master->ProcessPacket(packet);

    MonoClass* probe = g_MonoFunctions.mono_class_from_name(NetworkFixtureImage(), "OrvexNetworkFixture", "HostProbe");
    ASSERT_NE(probe, nullptr);
    // The 32 raw bytes come out as two separate addresses, and the unused rest of each slot adds
    // nothing.
    EXPECT_EQ(Text(Call(probe, "Describe").value), "True test-type probe 2 8 10.0.0.2,192.168.1.4 25000 False ok 99;");
    Call(klass, "ClearHostList");
    EXPECT_EQ(Text(Call(probe, "Describe").value), "");

    SetManagerInContext(kMasterServerInterfaceSlot, nullptr);
    DestroyAndFreeObject(master);
}

TEST_F(NetworkBindingsTest, PasswordsAreCopiedAnsweredAsStoredAndNeverLogged)
{
    // Set before the passwords, so that the count of zero at the end also covers what is logged at
    // level 2.
    m_Manager->SetDebugLevel(2);
    LogCapture log;
    // The accented letter takes two bytes in UTF-8, so this text has 12 characters but 13 bytes. A
    // conversion that mixed up the two lengths would cut it or add to it.
    SetText("set_proxyPassword", "proxy s\u00e9cret");
    SetText("set_incomingPassword", "door s\u00e9cret");
    EXPECT_EQ(Text(Get("get_proxyPassword").value), "proxy s\u00e9cret");
    EXPECT_EQ(Text(Get("get_incomingPassword").value), "door s\u00e9cret");
    EXPECT_EQ(m_Manager->GetProxyPassword(), CoreString("proxy s\u00e9cret"));
    SetText("set_proxyPassword", nullptr);
    EXPECT_EQ(Text(Get("get_proxyPassword").value), "");
    // Both passwords contain this word, so one search covers the two of them. The null set just
    // before it was stored as the empty text.
    EXPECT_EQ(log.Count("s\u00e9cret"), 0);
}

TEST_F(NetworkBindingsTest, TheFacilitatorWithoutAnAddressLogsTheResolveFailureAndAnswersEmpty)
{
    LogCapture log;
    // The getter does not raise: it answers the empty text and logs once.
    EXPECT_EQ(Text(Get("get_natFacilitatorIP").value), "");
    EXPECT_EQ(log.Count("Cannot resolve facilitator address, make sure you are connected to the internet before "
                        "connecting to a server with NAT punchthrough enabled"),
              1);
    // Each getter call without an address logs again, so the running count goes from 1 to 2. Once
    // an address is set it stays at 2.
    EXPECT_EQ(Unbox<int32_t>(Get("get_natFacilitatorPort")), NetworkManager::kDefaultFacilitatorPort);
    EXPECT_EQ(log.Count("Cannot resolve facilitator address"), 2);

    SetText("set_natFacilitatorIP", "127.0.0.1");
    EXPECT_EQ(Text(Get("get_natFacilitatorIP").value), "127.0.0.1");
    EXPECT_EQ(log.Count("Cannot resolve facilitator address"), 2);
}

TEST_F(NetworkBindingsTest, ViewIDCallsWriteCompareAndNameTheIdentifier)
{
    // Filled with 0xAB so that the zeros checked below can only come from the call, which must
    // write all 12 bytes. The buffer then serves as an unassigned view id in the comparison.
    uint8_t unassigned[12];
    std::memset(unassigned, 0xAB, sizeof(unassigned));
    EXPECT_EQ(Call(m_ViewID, "INTERNAL_get_unassigned", {unassigned}).exception, "");
    for (uint8_t byte : unassigned)
        EXPECT_EQ(byte, 0);

    NetworkViewID scene = NetworkViewID::Scene(3, 1);
    NetworkViewID allocated = NetworkViewID::Allocated(7);
    NetworkViewID copy = scene;
    EXPECT_TRUE(Unbox<bool>(Call(m_ViewID, "INTERNAL_CALL_Internal_Compare", {unassigned, unassigned})));
    EXPECT_TRUE(Unbox<bool>(Call(m_ViewID, "INTERNAL_CALL_Internal_Compare", {&scene, &copy})));
    EXPECT_FALSE(Unbox<bool>(Call(m_ViewID, "INTERNAL_CALL_Internal_Compare", {&scene, &allocated})));
    EXPECT_EQ(Text(Call(m_ViewID, "INTERNAL_CALL_Internal_GetString", {&scene}).value), "SceneID: 3 Level Prefix: 1");
    EXPECT_EQ(Text(Call(m_ViewID, "INTERNAL_CALL_Internal_GetString", {&allocated}).value), "AllocatedID: 7");

    // The server owns scene ids and the batches it keeps; player 1 the one
    // handed to it at its admission.
    m_Manager->BeginOfflineServer(kPlayers, 1);
    const NetworkViewID own = m_Manager->AllocateViewID();
    // Ids are dealt out in batches, so the id equal to the batch size is the first one past the
    // batch 0 to size - 1, and it falls into the batch of player 1.
    const NetworkViewID players = NetworkViewID::Allocated(uint32_t(m_Manager->GetViewIDAllocator().GetBatchSize()));
    // Starts at a value no assertion expects, so a call that failed to write the owner would be
    // noticed.
    int32_t owner = -2;
    EXPECT_TRUE(Unbox<bool>(Call(m_ViewID, "INTERNAL_CALL_Internal_IsMine", {const_cast<NetworkViewID*>(&own)})));
    EXPECT_FALSE(Unbox<bool>(Call(m_ViewID, "INTERNAL_CALL_Internal_IsMine", {const_cast<NetworkViewID*>(&players)})));
    Call(m_ViewID, "INTERNAL_CALL_Internal_GetOwner", {const_cast<NetworkViewID*>(&players), &owner});
    EXPECT_EQ(owner, 1);
}

TEST_F(NetworkBindingsTest, SharedBodiesAnswerAlikeAndConnectionsListThePlayers)
{
    m_Manager->BeginOfflineServer(kPlayers, 2);
    // The server is player 0, and both classes give the same answer.
    EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "Internal_GetPlayer")), 0);
    EXPECT_EQ(Unbox<int32_t>(Call(m_Player, "Internal_GetPlayerIndex")), 0);
    // 1 and 2 are connected and 9 is unknown; the two ping calls have to agree for the unknown
    // player too.
    for (int32_t player : {1, 2, 9})
        EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "INTERNAL_CALL_GetAveragePing", {&player})),
                  Unbox<int32_t>(Call(m_Network, "INTERNAL_CALL_GetLastPing", {&player})))
            << player;

    CallResult connections = Get("get_connections");
    ASSERT_EQ(connections.exception, "");
    MonoArray* array = reinterpret_cast<MonoArray*>(connections.value);
    ASSERT_EQ(Scripting::GetArrayLength(array), 2u);
    // The array holds the 4-byte player numbers in place, not references, hence the element size
    // of 4. The numbers run from 1 in the order of kPlayers.
    for (uintptr_t i = 0; i < 2; ++i)
        EXPECT_EQ(*reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(array, i, 4)), int32_t(i + 1));
    EXPECT_TRUE(Unbox<bool>(Get("get_isServer")));
    EXPECT_FALSE(Unbox<bool>(Get("get_isClient")));
    EXPECT_EQ(Unbox<int32_t>(Get("get_peerType")), 1);

    int32_t player = 2;
    EXPECT_EQ(Text(Call(m_Player, "Internal_GetIPAddress", {&player}).value), "127.0.0.1");
    EXPECT_EQ(Unbox<int32_t>(Call(m_Player, "Internal_GetPort", {&player})), 42002);
    // An unknown player raises nothing: the address is empty, the port 0 and the GUID the text
    // "0".
    player = 9;
    EXPECT_EQ(Text(Call(m_Player, "Internal_GetIPAddress", {&player}).value), "");
    EXPECT_EQ(Unbox<int32_t>(Call(m_Player, "Internal_GetPort", {&player})), 0);
    EXPECT_EQ(Text(Call(m_Player, "Internal_GetGUID", {&player}).value), "0");

    m_Manager->Disconnect(0, true);
    connections = Get("get_connections");
    // With nobody connected the getter still answers an array, of length 0, rather than null.
    EXPECT_EQ(Scripting::GetArrayLength(reinterpret_cast<MonoArray*>(connections.value)), 0u);
}

TEST_F(NetworkBindingsTest, ABitStreamCarriesAScriptsStateBothWays)
{
    m_Manager->BeginOfflineServer(kPlayers, 1);
    orvexrak::BitStream written;
    // The last argument gives the direction: false writes, true reads.
    BitstreamPacker writer(written, nullptr, nullptr, 0, false);
    MonoObject* out = Stream(&writer);
    EXPECT_EQ(Call(StateProbe(), "Write", {out}).exception, "");

    // The stream reads the buffer of written in place, so written must outlive it.
    orvexrak::BitStream reading(written.GetData(), written.GetNumberOfBytesUsed(), false);
    BitstreamPacker reader(reading, nullptr, nullptr, 0, true);
    CallResult read = Call(StateProbe(), "Read", {Stream(&reader)});
    ASSERT_EQ(read.exception, "");
    // The reader has to take the values in the order they were written, as the stream holds no
    // names. The text with characters of two and three bytes in UTF-8 checks that its length
    // survives the trip.
    EXPECT_EQ(Text(read.value), "True False | True Q -1234 123456789 2.5 1,-2,3.5 0.5,-0.5,0.5,-0.5 AllocatedID: 1 "
                                "h\u00e9llo \u2603 7");
    EXPECT_TRUE(reader.HasReadOk());

    // A bool is widened: any non-zero byte goes as true and comes back as 1.
    orvexrak::BitStream flags;
    BitstreamPacker flagWriter(flags, nullptr, nullptr, 0, false);
    // The call takes the byte by reference and writes the normalised value back even when sending,
    // so the caller's 2 turns into 1.
    uint8_t odd = 2;
    EXPECT_EQ(Call(m_BitStream, "Serializeb", {&odd}, Stream(&flagWriter)).exception, "");
    EXPECT_EQ(odd, 1);
    orvexrak::BitStream flagReading(flags.GetData(), flags.GetNumberOfBytesUsed(), false);
    BitstreamPacker flagReader(flagReading, nullptr, nullptr, 0, true);
    // Neither 0 nor 1, so the 1 read below must come from the stream.
    uint8_t back = 0x55;
    Call(m_BitStream, "Serializeb", {&back}, Stream(&flagReader));
    EXPECT_EQ(back, 1);
    EXPECT_EQ(flags.GetNumberOfBitsUsed(), 1u);
}

TEST_F(NetworkBindingsTest, AStreamOrViewWithoutItsNativeObjectRaises)
{
    // A stream whose packer is gone, as one a script kept past its call.
    MonoObject* kept = Stream(nullptr);
    // The script holds on to the stream, and UseKept catches the exception itself and returns it
    // as text. That is why it is read from the value here and from the exception field in the
    // direct calls below.
    EXPECT_EQ(Call(StateProbe(), "Keep", {kept}).exception, "");
    EXPECT_EQ(Text(Call(StateProbe(), "UseKept").value), "NullReferenceException: CHECK_PTR");
    int32_t value = 0;
    EXPECT_EQ(Call(m_BitStream, "Serializei", {&value}, kept).exception, "NullReferenceException: CHECK_PTR");
    EXPECT_EQ(Call(m_BitStream, "get_isReading", {}, kept).exception, "NullReferenceException: CHECK_PTR");

    // A view whose native object was destroyed: no message.
    GameObject* gameObject = NewGameObject("Viewed");
    CoreString error;
    Component* view = AddComponentByClassName(*gameObject, "NetworkView", &error);
    ASSERT_NE(view, nullptr) << error.c_str();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(view);
    ASSERT_NE(wrapper, nullptr);
    MonoClass* viewClass = EngineClass("OrvexEngine", "NetworkView");
    int32_t group = 3;
    EXPECT_EQ(Call(viewClass, "set_group", {&group}, wrapper).exception, "");
    EXPECT_EQ(static_cast<NetworkView*>(view)->GetGroup(), 3);
    // Only the native view goes; the managed wrapper lives on without it. From here on view must
    // not be used, only the wrapper.
    DestroyObjectHighLevel(view, true);
    EXPECT_EQ(Call(viewClass, "set_group", {&group}, wrapper).exception, "NullReferenceException: ");
    EXPECT_EQ(Call(viewClass, "get_observed", {}, wrapper).exception, "NullReferenceException: ");
    int32_t player = 1;
    // The INTERNAL_CALL_ form is static and takes the view as its first argument, but it raises
    // the same exception as the instance calls.
    EXPECT_EQ(Call(viewClass, "INTERNAL_CALL_SetScope", {wrapper, &player, &group}).exception,
              "NullReferenceException: ");
}

TEST_F(NetworkBindingsTest, InstantiateAndConnectRefuseWhatTheyCannotDo)
{
    LogCapture log;
    GameObject* prefab = NewGameObject("Prefab");
    Vector3f position(1, 2, 3);
    Quaternionf rotation(0, 0, 0, 1);
    int32_t group = 0;
    CallResult made = Call(m_Network, "INTERNAL_CALL_Instantiate",
                           {Scripting::ScriptingWrapperFor(prefab), &position, &rotation, &group});
    // Not being connected is answered with null and a log line, while a null prefab raises.
    EXPECT_EQ(made.exception, "");
    EXPECT_EQ(made.value, nullptr);
    EXPECT_EQ(log.Count("Failed Network.Instantiate because we are not connected."), 1);
    EXPECT_EQ(Call(m_Network, "INTERNAL_CALL_Instantiate", {nullptr, &position, &rotation, &group}).exception,
              "NullReferenceException: ");

    // Null elements of an address list are skipped; none left is the empty
    // target.
    MonoArray* addresses = Scripting::NewArray(Scripting::FindCorlibClass("String", "System"), 2);
    int32_t remotePort = 25000;
    int32_t localPort = 0;
    EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "Internal_ConnectToIPs",
                                  {addresses, &remotePort, &localPort, Scripting::NewStringUTF8("")})),
              int32_t(kNetworkEmptyConnectTarget));
    EXPECT_EQ(log.Count("is null and was skipped"), 2);
    EXPECT_EQ(log.Count("Empty host IP list given in Connect"), 1);
    // A null array is treated as an empty list and does not raise.
    EXPECT_EQ(Unbox<int32_t>(Call(m_Network, "Internal_ConnectToIPs", {nullptr, &remotePort, &localPort, nullptr})),
              int32_t(kNetworkEmptyConnectTarget));
    // A null address connects nowhere.
    EXPECT_EQ(
        Unbox<int32_t>(Call(m_Network, "Internal_ConnectToSingleIP", {nullptr, &remotePort, &localPort, nullptr})),
        int32_t(kNetworkConnectFailed));
    m_Manager->Disconnect(0, true);
}

TEST_F(NetworkBindingsTest, APingOwnsItsRecordUntilDestroyed)
{
    MonoObject* ping = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_Ping);
    // The object was allocated without running a constructor, so it is called by name here. It
    // creates the native record and stores its pointer in the managed object.
    EXPECT_EQ(Call(m_Ping, ".ctor", {Scripting::NewStringUTF8("127.0.0.1")}, ping).exception, "");
    PingRequest* record = static_cast<PingRequest*>(Scripting::GetCachedNativePointer(ping));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(Call(m_Ping, "get_ip", {}, ping).value), "127.0.0.1");

    EXPECT_EQ(Call(m_Ping, "DestroyPing", {}, ping).exception, "");
    EXPECT_EQ(Scripting::GetCachedNativePointer(ping), nullptr);
    // After the destroy the calls differ: get_isDone answers false, while get_time and get_ip need
    // the record and raise.
    CallResult done = Call(m_Ping, "get_isDone", {}, ping);
    EXPECT_EQ(done.exception, "");
    EXPECT_FALSE(Unbox<bool>(done));
    EXPECT_EQ(Call(m_Ping, "get_time", {}, ping).exception, "NullReferenceException: GetRef");
    EXPECT_EQ(Call(m_Ping, "get_ip", {}, ping).exception, "NullReferenceException: GetRef");
    // A second destroy finds nothing to free.
    EXPECT_EQ(Call(m_Ping, "DestroyPing", {}, ping).exception, "");
}

TEST_F(NetworkBindingsTest, AViewsCallsReachTheViewAndItsRemoteCalls)
{
    gSentTo.clear();
    NetworkManager::SetOutgoingObserver(&Capture);
    m_Manager->BeginOfflineServer(kPlayers, 1);
    // The name is registered with the manager before any view calls it.
    m_Manager->RegisterScriptRPC("Take");
    GameObject* gameObject = NewGameObject("Networked");
    CoreString error;
    NetworkView* view = static_cast<NetworkView*>(AddComponentByClassName(*gameObject, "NetworkView", &error));
    ASSERT_NE(view, nullptr) << error.c_str();
    m_Made.push_back(view->GetInstanceID());
    MonoBehaviour* receiver = AddScript(*gameObject, "RPCReceiver");
    ASSERT_NE(receiver, nullptr);
    MonoClass* viewClass = EngineClass("OrvexEngine", "NetworkView");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(view);

    int32_t mode = 0;
    EXPECT_EQ(Call(viewClass, "set_stateSynchronization", {&mode}, wrapper).exception, "");
    view->SetEnabled(false);
    view->SetEnabled(true);
    NetworkViewID id = m_Manager->AllocateViewID();
    EXPECT_EQ(Call(viewClass, "INTERNAL_CALL_Internal_SetViewID", {wrapper, &id}).exception, "");
    NetworkViewID back;
    Call(viewClass, "Internal_GetViewID", {&back}, wrapper);
    EXPECT_TRUE(back == id && view->GetViewID() == id);
    // The very same managed object comes back, not an equal one, so a script can compare views by
    // reference.
    EXPECT_EQ(Call(viewClass, "INTERNAL_CALL_Find", {&id}).value, wrapper);
    NetworkViewID missing = NetworkViewID::Allocated(9999);
    EXPECT_EQ(Call(viewClass, "INTERNAL_CALL_Find", {&missing}).value, nullptr);

    MonoObject* script = Scripting::ScriptingWrapperFor(receiver);
    // The script passes a wrapper and the view stores the native component behind it. Reading it
    // back gives the same wrapper, and null clears it.
    EXPECT_EQ(Call(viewClass, "set_observed", {script}, wrapper).exception, "");
    EXPECT_EQ(view->GetObserved(), receiver);
    EXPECT_EQ(Call(viewClass, "get_observed", {}, wrapper).value, script);
    EXPECT_EQ(Call(viewClass, "set_observed", {nullptr}, wrapper).exception, "");
    EXPECT_EQ(view->GetObserved(), nullptr);
    EXPECT_EQ(Call(viewClass, "get_observed", {}, wrapper).value, nullptr);

    // Arguments that do not match the declaration send nothing.
    LogCapture log;
    const Vector3f point(1, 2, 3);
    const int32_t five = 5;
    mode = 1;
    MonoString* take = Scripting::NewStringUTF8("Take");
    // A boxed Vector3 where the receiver's method takes an integer; the same call with a boxed 5
    // goes through below.
    Call(viewClass, "Internal_RPC", {take, &mode, Objects({Boxed(Scripting::FindEngineClass("Vector3"), &point)})},
         wrapper);
    EXPECT_EQ(log.Count("didn't match the RPC declaration"), 1);
    // No argument array and no name: refused as well, without a crash.
    EXPECT_EQ(Call(viewClass, "Internal_RPC", {take, &mode, nullptr}, wrapper).exception, "");
    EXPECT_EQ(Call(viewClass, "Internal_RPC", {nullptr, &mode, Objects({})}, wrapper).exception, "");
    EXPECT_TRUE(gSentTo.empty());
    Call(viewClass, "Internal_RPC", {take, &mode, Objects({Boxed(g_MonoFunctions.mono_get_int32_class(), &five)})},
         wrapper);
    int32_t player = 1;
    Call(viewClass, "INTERNAL_CALL_Internal_RPC_Target",
         {wrapper, take, &player, Objects({Boxed(g_MonoFunctions.mono_get_int32_class(), &five)})});
    // One send from the call by mode and one from the call aimed at player 1. With a single player
    // connected both go to the same address, and the three refused calls before them added
    // nothing.
    ASSERT_EQ(gSentTo.size(), 2u);
    EXPECT_TRUE(gSentTo[0] == kPlayers[0] && gSentTo[1] == kPlayers[0]);

    // A buffered call is kept until removed by player, view and group.
    mode = 6;
    Call(viewClass, "Internal_RPC", {take, &mode, Objects({Boxed(g_MonoFunctions.mono_get_int32_class(), &five)})},
         wrapper);
    // A size of 1 also shows that the earlier calls with mode 1 were not kept.
    ASSERT_EQ(m_Manager->GetBufferedRPCs().size(), 1u);
    int32_t anyPlayer = -1;
    // The groups are a bit mask: 1u << 5 is 32 and selects group 5 alone, which leaves the call in
    // place. With all bits set the mask matches and the call is removed. The player -1 matches any
    // player.
    uint32_t otherGroup = 1u << 5;
    Call(m_Network, "INTERNAL_CALL_Internal_RemoveRPCs", {&anyPlayer, &id, &otherGroup});
    EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), 1u);
    uint32_t allGroups = ~0u;
    Call(m_Network, "INTERNAL_CALL_Internal_RemoveRPCs", {&anyPlayer, &id, &allGroups});
    EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), 0u);

    bool relevant = false;
    CallResult scoped = Call(viewClass, "INTERNAL_CALL_SetScope", {wrapper, &player, &relevant});
    EXPECT_EQ(scoped.exception, "");
    // Scope is kept by the player's scope index, which is looked up from the player number and
    // need not equal it.
    EXPECT_FALSE(view->IsInScope(uint32_t(m_Manager->FindPlayer(1)->scopeIndex)));
    view->SetEnabled(false);
}

// The manager's ping thread ends (its service waits for it) before the
// answers are read.
TEST_F(NetworkBindingsTest, APingOfLoopbackAnswersAndADroppedEchoStaysNotDone)
{
    if (!icmptest::HaveIcmpSocket())
        GTEST_SKIP() << "no ICMP socket: net.ipv4.ping_group_range excludes this group and there is no CAP_NET_RAW";
    for (bool dropped : {false, true})
    {
        // Installed before the ping is created, so that its echo already meets the hook. It is put
        // back only after the manager is gone, when the ping thread can no longer use it.
        PingSendHook previous = SetPingSendHook(dropped ? &icmptest::DropEcho : nullptr);
        MonoObject* ping = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_Ping);
        EXPECT_EQ(Call(m_Ping, ".ctor", {Scripting::NewStringUTF8("127.0.0.1")}, ping).exception, "");
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        DestroyAndFreeObject(m_Manager);
        // Keeps TearDown from freeing the manager a second time should the test end before a new
        // one is made.
        m_Manager = nullptr;
        SetPingSendHook(previous);
        const bool done = Unbox<bool>(Call(m_Ping, "get_isDone", {}, ping));
        const int32_t time = Unbox<int32_t>(Call(m_Ping, "get_time", {}, ping));
        if (dropped)
        {
            EXPECT_FALSE(done);
            // An unanswered ping that still has its record answers -1, unlike a destroyed one,
            // where get_time raises.
            EXPECT_EQ(time, -1);
        }
        else
        {
            EXPECT_TRUE(done);
            EXPECT_GE(time, 0);
            EXPECT_LE(time, 1000);
        }
        Call(m_Ping, "DestroyPing", {}, ping);
        // The next round needs a manager to start its ping, and after the last round this is the
        // one TearDown frees.
        m_Manager = static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kNetworkManagerSlot, m_Manager);
    }
}
