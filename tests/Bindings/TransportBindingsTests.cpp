// The transport's internal calls through the engine assembly: the table's
// order, the library check of NetworkTransport's calls, the configuration
// records' setters and refusals, the scene-id counter and the byte arrays'
// size check.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EngineAssemblyCalls.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

// Drives the transport's script-facing calls through the engine assembly and checks the values,
// exceptions and log lines that come back. The null-terminated name table is both the list whose
// registration is tested and the source of the method names that the sweep over NetworkTransport
// calls. Configuration records are seen from two sides: calls on the managed wrapper change them,
// and the native pointer cached behind the wrapper shows the result. Host manager state and the
// scene-id counter outlive a single call, so the order of calls inside a test matters.
const char* const* GetTransportInternalCallNames();

using namespace EngineAssemblyCalls;

namespace
{
const char kNamespace[] = "OrvexEngine.Networking";
const char kTransportPrefix[] = "OrvexEngine.Networking.NetworkTransport::";

class TransportBindingsTest : public EngineFixture
{
protected:
    // Also runs after tests that never started the host manager or already shut it down, so
    // Shutdown has to accept a repeated call. It keeps a test that stops early at a failed
    // assertion from leaving the manager started for the next one.
    void TearDown() override
    {
        TransportHostManager::Shutdown();
        EngineFixture::TearDown();
    }
    // A configuration wrapper with its native record, made as its internal
    // constructor would.
    MonoObject* NewRecord(const char* className)
    {
        MonoClass* klass = EngineClass(kNamespace, className);
        MonoObject* object = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass);
        // mono_object_new allocates the object without running a constructor, so InitWrapper is
        // called by hand to attach the native record.
        EXPECT_EQ(Call(klass, "InitWrapper", {}, object).exception, "");
        return object;
    }
    // The count becomes the managed array's length, which SendWrapper compares with the size
    // passed beside it.
    MonoArray* Bytes(size_t count)
    {
        return g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_byte_class(),
                                              count);
    }
    // Zeroed arguments for every parameter: null for references, a zeroed
    // value (or out slot) otherwise.
    CallResult CallWithZeroes(MonoClass* klass, const char* name)
    {
        MonoMethod* method = FindMethod(klass, name, -1);
        EXPECT_NE(method, nullptr) << name;
        // EXPECT_NE only records the failure, so this return keeps a null method from reaching the
        // signature call.
        if (method == nullptr)
            return CallResult();
        MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
        std::vector<void*> arguments;
        void* iterator = nullptr;
        // Mono advances the iterator itself: it must start as null, and a null type ends the
        // parameter list.
        while (MonoType* type = g_MonoFunctions.mono_signature_get_params(signature, &iterator))
        {
            int code = g_MonoFunctions.mono_type_get_type(type);
            // Parameters with one of these type codes get a null pointer. The others get the
            // address of a zeroed slot, just as the tests pass &five for an integer.
            bool reference = code == 0x0e || code == 0x12 || code == 0x1c || code == 0x1d;
            // Each slot holds 16 zeroed bytes, and the call may write an out value into it. A
            // reference parameter gets a slot too, which stays unused.
            m_Slots.emplace_back(new uint64_t[2]{0, 0});
            arguments.push_back(reference ? nullptr : m_Slots.back().get());
        }
        return Call(klass, name, arguments);
    }
    // Each slot is its own heap block, so addresses already handed out stay valid while this
    // vector grows. As a member it also outlives the call.
    std::vector<std::unique_ptr<uint64_t[]>> m_Slots;
};
} // namespace

TEST_F(TransportBindingsTest, TheTableKeepsItsOrderAndEveryNameIsRegistered)
{
    const char* const* names = GetTransportInternalCallNames();
    int count = 0;
    while (names[count] != nullptr)
    {
        EXPECT_TRUE(Scripting::IsInternalCallRegistered(names[count])) << names[count];
        ++count;
    }
    // The terminating null is not counted, so 112 names make 111 the last row, the highest one
    // pinned below.
    EXPECT_EQ(count, 112);
    // Rows 32 and 33, and rows 51 and 52, are neighbours where the class changes. A name moved
    // from one class's block to another shifts such a boundary even when the total stays 112.
    const struct
    {
        int row;
        const char* name;
    } rows[] = {
        {0, "OrvexEngine.Networking.ConnectionSimulatorConfig::.ctor"},
        {6, "OrvexEngine.Networking.ConnectionConfigInternal::InitPacketSize"},
        {32, "OrvexEngine.Networking.ConnectionConfigInternal::Dispose"},
        {33, "OrvexEngine.Networking.HostTopologyInternal::InitWrapper"},
        {51, "OrvexEngine.Networking.GlobalConfigInternal::Dispose"},
        {52, "OrvexEngine.Networking.NetworkTransport::InitWithNoParameters"},
        {88, "OrvexEngine.Networking.NetworkTransport::AddWsHostWrapper"},
        {93, "OrvexEngine.Networking.NetworkTransport::get_IsStarted"},
        {111, "OrvexEngine.Networking.NetworkTransport::GetBroadcastConnectionMessage"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(names[r.row], r.name) << r.row;
}

TEST_F(TransportBindingsTest, CallsBeforeInitRaiseTheLibraryExceptionExceptTheListedOnes)
{
    // AddSceneId first: the counter starts at 1.
    MonoClass* transport = EngineClass(kNamespace, "NetworkTransport");
    int32_t five = 5;
    EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(Call(transport, "AddSceneId", {&five}).value)), 6);
    // Reads back the 6 that AddSceneId(5) has just returned, so both calls work on one counter.
    // This has to precede the sweep, which calls the NetworkTransport rows with zeroes.
    EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(Call(transport, "GetNextSceneId").value)), 6);

    // Rows that answer without an exception before Init. The loop skips 52 to 54, so of the 57
    // rows it calls, 10 must succeed and 47 must raise the library message.
    const std::set<int> working = {52, 53, 54, 55, 56, 57, 62, 63, 77, 78, 79, 80, 93};
    const char* const* names = GetTransportInternalCallNames();
    for (int row = 52; row < 112; ++row)
    {
        // Init and Shutdown themselves are not called here.
        if (row >= 52 && row <= 54)
            continue;
        // sizeof counts the terminating zero, hence the minus 1. Row 93 is cut down to
        // "get_IsStarted"; the loop relies on every row from 52 on having this prefix.
        std::string method = names[row] + sizeof(kTransportPrefix) - 1;
        // Null and zero arguments are enough: a refused row must raise the library message, not an
        // error about its arguments.
        CallResult result = CallWithZeroes(transport, method.c_str());
        if (working.count(row) != 0)
            EXPECT_EQ(result.exception, "") << method;
        else
            EXPECT_EQ(result.exception, "NullReferenceException: Before using the library you should call Init() and do "
                                        "not forget to call Shutdown() afterwards")
                << method;
    }
    EXPECT_FALSE(TransportHostManager::IsStarted());
}

TEST_F(TransportBindingsTest, ConfigurationRecordsTakeTheirValuesAndRefuseWhatTheyMust)
{
    MonoClass* configClass = EngineClass(kNamespace, "ConnectionConfigInternal");
    MonoObject* config = NewRecord("ConnectionConfigInternal");
    int32_t reliable = 3;
    int32_t unreliable = 0;
    Call(configClass, "AddChannel", {&unreliable}, config);
    Call(configClass, "AddChannel", {&reliable}, config);
    // Two channels were added and occupy indices 0 and 1, so 2 is the first index out of range.
    int32_t index = 2;
    EXPECT_EQ(Call(configClass, "GetChannel", {&index}, config).exception,
              "IndexOutOfRangeException: requested channel greater than channel size");
    index = 1;
    CallResult second = Call(configClass, "GetChannel", {&index}, config);
    EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(second.value)), 3);
    // A refused size leaves the record alone: m_PacketSize is still 1500 when read below.
    uint16_t tiny = 20;
    EXPECT_EQ(Call(configClass, "InitPacketSize", {&tiny}, config).exception,
              "IndexOutOfRangeException: PacketSize is too small");
    uint32_t timeout = 777;
    Call(configClass, "InitPingTimeout", {&timeout}, config);

    auto* record = static_cast<ConnectionConfig*>(Scripting::GetCachedNativePointer(config));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_PingTimeout, 777u);
    EXPECT_EQ(record->m_PacketSize, 1500);
    struct PathCase
    {
        size_t length;
        int32_t result;
    };
    for (const PathCase& c : {PathCase{1023, 0}, PathCase{1100, 1024}})
    {
        // The two paths use different letters, so even a partial overwrite by the refused one
        // would show in the stored text.
        std::string path(c.length, c.length == 1023 ? 'a' : 'b');
        MonoString* text = g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), path.c_str());
        CallResult result = Call(configClass, "InitSSLCertFilePath", {text}, config);
        EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(result.value)), c.result);
        // The longer path leaves the shorter one.
        EXPECT_EQ(std::string(record->m_SSLCertFilePath), std::string(1023, 'a'));
    }

    // A topology of the record, then the record gone: setters raise "GetRef".
    MonoClass* topologyClass = EngineClass(kNamespace, "HostTopologyInternal");
    MonoObject* topology = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), topologyClass);
    int32_t count = 3;
    EXPECT_EQ(Call(topologyClass, "InitWrapper", {config, &count}, topology).exception, "");
    auto* native = static_cast<HostTopology*>(Scripting::GetCachedNativePointer(topology));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetDefaultConnectionCount(), 3);
    EXPECT_EQ(native->GetDefaultConfig().m_PingTimeout, 777u);
    // Disposed only after the topology has been built from it and checked. The managed wrapper
    // survives, but calls through it now find no native record.
    Call(configClass, "Dispose", {}, config);
    EXPECT_EQ(Call(configClass, "InitPingTimeout", {&timeout}, config).exception, "NullReferenceException: GetRef");
    // Here the topology itself is alive and only the argument is disposed, yet the same exception
    // is raised.
    EXPECT_EQ(Call(topologyClass, "AddSpecialConnectionConfigWrapper", {config}, topology).exception,
              "NullReferenceException: GetRef");
    Call(topologyClass, "Dispose", {}, topology);
}

TEST_F(TransportBindingsTest, ArraysAreCheckedAgainstTheirSizeAndTheSimulatorIsRefused)
{
    MonoClass* transport = EngineClass(kNamespace, "NetworkTransport");
    // Without this, SendWrapper would raise the library exception before its size check could be
    // seen.
    Call(transport, "InitWithNoParameters");
    ASSERT_TRUE(TransportHostManager::IsStarted());
    NetworkLogCapture log;
    int32_t host = 0;
    int32_t connection = 1;
    int32_t channel = 0;
    // One more than the 10-byte buffer holds. The refusal raises no exception: it shows as a zero
    // result, an error code and one log line.
    int32_t size = 11;
    uint8_t error = 0;
    MonoArray* buffer = Bytes(10);
    CallResult sent = Call(transport, "SendWrapper", {&host, &connection, &channel, buffer, &size, &error});
    EXPECT_EQ(sent.exception, "");
    EXPECT_EQ(*static_cast<uint8_t*>(g_MonoFunctions.mono_object_unbox(sent.value)), 0);
    EXPECT_EQ(error, kTransportBadMessage);
    EXPECT_EQ(log.Count("Send: size {11} is greater than the array's length {10}"), 1);

    MonoString* address = g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), "127.0.0.1");
    int32_t port = 9;
    int32_t exception = 0;
    // The refused call still returns normally, with 0 as its result and the reason only in the
    // log.
    CallResult simulated =
        Call(transport, "ConnectWithSimulator", {&host, address, &port, &exception, &error, nullptr});
    EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(simulated.value)), 0);
    EXPECT_EQ(log.Count("network simulation allowed only for editor or developer build or in debug mode only"), 1);
    Call(transport, "Shutdown");
    EXPECT_FALSE(TransportHostManager::IsStarted());
}
