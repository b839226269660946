/*
 * Checks a ClusterInputManager through a fixture that gives each test a fresh manager. Inputs
 * enter either through the stored list, as serialized data would, or through AddInput and
 * EditInput, and their values are read back by name. The device test runs local VRPN servers and
 * calls Update until the values sent have arrived, since delivery takes several updates. The last
 * two tests work without devices: one compares the synchronisation record byte by byte, the other
 * sends the stored inputs through a binary write and read and counts the warnings.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "Kits/VRPN/TestServer/VRPNTestServer.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/Cluster/ClusterDevices.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "tests/Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestManager.h"

namespace
{
// A module that answers one node kind.
class NodeStandIn : public ClusterRendererModuleInterface
{
public:
    // Construction registers this object as the global interface and destruction sets that pointer
    // to null instead of bringing back an earlier one. So keep one instance at a time and let a
    // scope bound its life.
    explicit NodeStandIn(bool master) : m_Master(master) { SetClusterRendererModuleInterface(this); }
    ~NodeStandIn() override { SetClusterRendererModuleInterface(nullptr); }
    bool IsFrameGateOpen() override { return m_Master; }
    bool IsClusterSynchronizationOff() override { return false; }
    bool IsMaster() override { return m_Master; }
    bool IsDisconnected() override { return false; }
    int32_t GetNodeIndex() override { return 0; }
    void SetNodeIndex(int32_t) override {}

private:
    bool m_Master;
};

// Makes an entry to push straight into the stored list. This skips the checks of AddInput, which
// is how tests get types and indices that are out of range.
ClusterInput Stored(const char* name, const char* device, const std::string& server, int32_t index, int32_t type)
{
    ClusterInput input;
    input.m_Name = name;
    input.m_DeviceName = device;
    input.m_ServerUrl = server.c_str();
    input.m_Index = index;
    input.m_Type = type;
    return input;
}

class ClusterInputTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        manager.reset(new TestManager<ClusterInputManager>(kClusterInputManagerSlot));
    }
    // The reverse of SetUp: the manager goes while the engine fixture it was made under still
    // stands.
    void TearDown() override
    {
        manager.reset();
        EngineFixture::TearDown();
    }

    // Updates until the condition holds (at most 2000 updates 2 ms apart).
    template<class Condition>
    bool UpdateUntil(ClusterDeviceRegistry& registry, Condition condition)
    {
        // The condition is tested after an update, so it sees that update's values. With 2 ms of
        // sleep a pass, a condition that stays false costs at least 4 seconds before the result is
        // false.
        for (int pass = 0; pass < 2000; ++pass)
        {
            (*manager)->Update(registry);
            if (condition())
                return true;
            ThreadSleep(0.002);
        }
        return false;
    }

    // Needs two dereferences to reach the ClusterInputManager: one for the pointer, one for the
    // TestManager around it.
    std::unique_ptr<TestManager<ClusterInputManager>> manager;
};
} // namespace

TEST_F(ClusterInputTest, AddAndEditRefuseStoredAndUnknownNamesWithTheirTexts)
{
    ClusterInputManager& inputs = **manager;
    // Goes in before the table runs, because the rows named Stored expect a refusal for a
    // serialized input.
    inputs.GetStoredInputs().push_back(Stored("Stored", "Pad", "localhost", 0, kClusterInputButton));
    struct Case
    {
        bool edit;
        const char* name;
        bool accepted;
        const char* text;
    };
    // The rows share one manager and depend on their order: the second row adds Added, so the
    // third is refused as a duplicate and the last can edit it.
    const Case cases[] = {
        {false, "Stored", false,
         "Cluster Input : Cannot add input Stored. It existed in serialized Cluster Input. Check Project Settings > "
         "Cluster Input.\n"},
        {false, "Added", true, ""},
        {false, "Added", false,
         "Cluster Input : Cannot add input Added. It was added before. Use EditInput if you like to edit added "
         "input.\n"},
        {true, "Stored", false,
         "Cluster Input : Cannot Edit input Stored. It existed in serialized Cluster Input. Edit at Project Settings "
         "> Cluster Input.\n"},
        {true, "Nobody", false,
         "Cluster Input : Cannot find input Nobody. Use AddInput if you like to add a new input entry.\n"},
        {true, "Added", true, ""},
    };
    for (const Case& c : cases)
    {
        // Captured anew for each row, so the text must match exactly; an accepted call has to
        // print nothing.
        testing::internal::CaptureStdout();
        const bool accepted = c.edit ? inputs.EditInput(c.name, "Stick", "localhost", 1, kClusterInputAxis)
                                     : inputs.AddInput(c.name, "Pad", "localhost", 0, kClusterInputButton);
        EXPECT_EQ(c.accepted, accepted) << c.name;
        EXPECT_EQ(c.text, testing::internal::GetCapturedStdout()) << c.name;
    }
    // One stored and one added input. The refused calls and the edit must not add entries; the
    // edit changes Added in place from a button to an axis.
    EXPECT_EQ(2u, inputs.GetInputCount());
    EXPECT_EQ(kClusterInputAxis, inputs.GetAddedInputs()[0].m_Type);
    // Unknown names read as neutral values: zero, not pressed, the origin and the identity
    // rotation, whose w is 1.
    EXPECT_EQ(0.0f, inputs.GetAxis("Nobody"));
    EXPECT_FALSE(inputs.GetButton("Nobody"));
    EXPECT_EQ(1.0f, inputs.GetTrackerRotation("Nobody").w);
    EXPECT_EQ(0.0f, inputs.GetTrackerPosition("Nobody").x);
}

TEST_F(ClusterInputTest, TheUpdateReadsTheDevicesOfTheMasterOnly)
{
    VRPNTestServer server;
    ASSERT_TRUE(server.Start());
    server.AddDevice("Stick", kVRPNAnalog);
    server.AddDevice("Pad", kVRPNButton);
    server.AddDevice("Other", kVRPNAnalog);
    server.AddDevice("Hand", kVRPNTracker);
    // Started only to obtain a well-formed address, then stopped, so that inputs using it find no
    // server there.
    VRPNTestServer silent;
    ASSERT_TRUE(silent.Start());
    const std::string nobody = silent.GetAddress();
    silent.Stop();

    ClusterInputManager& inputs = **manager;
    inputs.GetStoredInputs().push_back(Stored("axis", "Stick", server.GetAddress(), 1, kClusterInputAxis));
    // Same kind and device: the first input's remote, whatever this server.
    inputs.GetStoredInputs().push_back(Stored("axis5", "Stick", nobody, 5, kClusterInputAxis));
    // The server sends 40 channels, 0 to 39, so index 40 is the first one past the end and must
    // read 0.
    inputs.GetStoredInputs().push_back(Stored("far", "Stick", server.GetAddress(), 40, kClusterInputAxis));
    inputs.GetStoredInputs().push_back(Stored("odd", "Stick", server.GetAddress(), 1, 9));
    inputs.AddInput("pad", "Pad", server.GetAddress().c_str(), 2, kClusterInputButton);
    inputs.AddInput("head", "Head", nobody.c_str(), 3, kClusterInputTracker);
    inputs.AddInput("empty", "Empty", "", 0, kClusterInputAxis);
    inputs.AddInput("hand", "Hand", server.GetAddress().c_str(), 31, kClusterInputTracker);
    // Set before any update, so the check for 7 further down shows that the updates leave this
    // input alone.
    inputs.SetAxis("odd", 7.0f);

    // The module's registry, which the connection query reads.
    CreateClusterDeviceRegistry();
    // Declared after the servers and therefore destroyed before them, also when a failed ASSERT
    // returns early from the test.
    struct Destroy
    {
        ~Destroy() { DestroyClusterDeviceRegistry(); }
    } destroy;
    ClusterDeviceRegistry& registry = *GetClusterDeviceRegistry();
    {
        // While this object lives the node is a slave, and five updates must not create a single
        // device. Its scope ends before the updates that are expected to read devices.
        NodeStandIn slave(false);
        for (int i = 0; i < 5; ++i)
            inputs.Update(registry);
        EXPECT_EQ(0u, registry.GetDeviceCount());
    }

    double channels[40] = {};
    channels[1] = 0.25;
    channels[5] = 0.5;
    server.SetAnalog("Stick", channels, 40);
    // The state sent is 9 and not 1: a non-zero state has to read as pressed.
    server.SetButton("Pad", 2, 9);
    // Sensors outside 0..31 are not stored anywhere.
    const double far[3] = {9, 9, 9}, near[3] = {1, 2, 3}, turn[4] = {0, 1, 0, 0};
    // The two sensors outside the range go first and carry 9s; sensor 31, the last valid one, then
    // brings 1, 2, 3, which is what the input must show.
    server.SetTracker("Hand", 32, far, turn);
    server.SetTracker("Hand", -1, far, turn);
    server.SetTracker("Hand", 31, near, turn);
    // Waits for the axis, the button and the tracker together, because the checks below need all
    // three devices to have reported. Exact comparison works since 0.25 and 3 have exact float
    // values.
    ASSERT_TRUE(UpdateUntil(registry, [&] {
        return inputs.GetAxis("axis") == 0.25f && inputs.GetButton("pad") && inputs.GetTrackerPosition("hand").z == 3.0f;
    }));
    EXPECT_EQ(1.0f, inputs.GetTrackerRotation("hand").y);
    EXPECT_EQ(0.5f, inputs.GetAxis("axis5"));
    EXPECT_EQ(0.0f, inputs.GetAxis("far"));
    // A type outside 0..3 is custom: kept as scripts set it.
    EXPECT_EQ(7.0f, inputs.GetAxis("odd"));
    // Stick, Pad, Head and Hand; the empty server makes nothing.
    EXPECT_EQ(4u, registry.GetDeviceCount());
    // The three answers differ in cause: Stick has a live server, Head has a device but nobody
    // answers at its address, and the input with the empty server has no device at all.
    EXPECT_TRUE(inputs.CheckConnectionToServer("axis"));
    EXPECT_FALSE(inputs.CheckConnectionToServer("head"));
    EXPECT_FALSE(inputs.CheckConnectionToServer("empty"));
    EXPECT_EQ(0.0f, inputs.GetTrackerPosition("head").x);
    EXPECT_EQ(1.0f, inputs.GetTrackerRotation("head").w);

    // An edited input reads its new device from the next update on.
    double other[2] = {0.0, 3.0};
    server.SetAnalog("Other", other, 2);
    // The edit gives this input a server for the first time. Index 1 picks the second channel of
    // Other, so 3 is expected and not 0.
    ASSERT_TRUE(inputs.EditInput("empty", "Other", server.GetAddress().c_str(), 1, kClusterInputAxis));
    ASSERT_TRUE(UpdateUntil(registry, [&] { return inputs.GetAxis("empty") == 3.0f; }));
}

TEST_F(ClusterInputTest, TheSynchronisationRecordHoldsThirtyThreeNativeBytesPerInput)
{
    ClusterInputManager& inputs = **manager;
    inputs.GetStoredInputs().push_back(Stored("b", "Pad", "", 0, kClusterInputButton));
    inputs.GetStoredInputs().push_back(Stored("t", "Head", "", 0, kClusterInputTracker));
    inputs.AddInput("a", "Stick", "", 0, kClusterInputAxis);
    // Setting values by name needs no device, so the record's content is fully determined here.
    inputs.SetButton("b", true);
    inputs.SetAxis("a", 1.0f);
    inputs.SetTrackerPosition("t", Vector3f(2.0f, -1.0f, 0.5f));
    inputs.SetTrackerRotation("t", Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    dynamic_array<uint8_t> record(kMemTempAlloc);
    inputs.WriteSyncRecord(record);
    // Stored b, stored t, added a; little-endian floats.
    const uint8_t expected[3 * kClusterInputRecordSize] = {
        1, 0, 0, 0, 0, /* pos */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        /* rot */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f,
        0, 0, 0, 0, 0, /* pos */ 0, 0, 0, 0x40, 0, 0, 0x80, 0xbf, 0, 0, 0, 0x3f,
        /* rot */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0,
        0, 0, 0, 0x80, 0x3f, /* pos */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        /* rot */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f,
    };
    // Must stop the test on a mismatch, as the memcmp below would otherwise read past a shorter
    // record.
    ASSERT_EQ(sizeof(expected), record.size());
    EXPECT_EQ(0, std::memcmp(expected, record.data(), sizeof(expected)));

    // The reader takes exactly its inputs' bytes.
    inputs.SetAxis("a", 5.0f);
    // Changing the axis to 5 first tells the outcomes apart: a record one byte short leaves the 5,
    // the whole one brings back the 1.
    EXPECT_FALSE(inputs.ReadSyncRecord(record.data(), record.size() - 1));
    EXPECT_EQ(5.0f, inputs.GetAxis("a"));
    EXPECT_TRUE(inputs.ReadSyncRecord(record.data(), record.size()));
    EXPECT_EQ(1.0f, inputs.GetAxis("a"));
}

// Stored inputs keep what they hold; each one with a type or an index out of
// range is named once, with its file.
TEST_F(ClusterInputTest, StoredInputsOutOfRangeAreNamedOnceAndReadTheirDefaults)
{
    ClusterInputManager& inputs = **manager;
    inputs.GetStoredInputs().push_back(Stored("fine", "Stick", "", 3, kClusterInputAxis));
    inputs.GetStoredInputs().push_back(Stored("farIndex", "Stick", "", 40, kClusterInputAxis));
    inputs.GetStoredInputs().push_back(Stored("negativeIndex", "Head", "", -1, kClusterInputTracker));
    inputs.GetStoredInputs().push_back(Stored("oddType", "Stick", "", 1, 12));
    // Index 99 is no error for a custom input, so this entry must not be named in the log.
    inputs.GetStoredInputs().push_back(Stored("customIndex", "Stick", "", 99, kClusterInputCustom));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        inputs.TransferWrite(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    // A separate manager, so what it holds can only come from the bytes; the first one still has
    // the original entries.
    TestManager<ClusterInputManager> loaded(kClusterInputManagerSlot);
    LogCapture logs;
    {
        MemoryCacheReader backend(bytes);
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, bytes.size());
        loaded->TransferRead(reader);
        ASSERT_FALSE(reader.GetCachedReader().HasFailed());
    }
    ASSERT_EQ(5u, loaded->GetStoredInputs().size());
    EXPECT_EQ(40, loaded->GetStoredInputs()[1].m_Index);
    EXPECT_EQ(12, loaded->GetStoredInputs()[3].m_Type);
    // Three of the five entries are named: farIndex, negativeIndex and oddType. The loop then
    // makes sure that each has its own message, not one of them three.
    EXPECT_EQ(3, logs.Count("MemoryStream"));
    for (const char* name : {"farIndex", "negativeIndex", "oddType"})
        EXPECT_EQ(1, logs.Count(std::string("input ") + name + " in MemoryStream")) << name;

    ClusterDeviceRegistry registry;
    // Gives the tracker a rotation with w 0 first, so that w 1 after the update proves the update
    // reset it to the identity.
    loaded->SetTrackerRotation("negativeIndex", Quaternionf(1, 0, 0, 0));
    loaded->Update(registry);
    EXPECT_EQ(1.0f, loaded->GetTrackerRotation("negativeIndex").w);
    EXPECT_EQ(0.0f, loaded->GetAxis("farIndex"));
}
