// The definition registry: what the build allows, name comparison, the
// order of registrations, the plug-in interface and the built-in "stereo"
// and "split" displays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

// Adds a snapshot of the registered names, so a test can compare content and order in one step.
class VRDefinitionRegistryTest : public VRFixture
{
protected:
    std::vector<std::string> StoredNames()
    {
        std::vector<std::string> names;
        // The name field may fill all its 64 bytes without a terminator, so the length is measured
        // with that limit.
        for (int32_t i = 0; i < GetVRDeviceDefinitionCount(); ++i)
            names.push_back(std::string(GetVRDeviceDefinition(i).name, strnlen(GetVRDeviceDefinition(i).name, 64)));
        return names;
    }
};

TEST_F(VRDefinitionRegistryTest, OnlyNamesTheBuildListsAreKeptWithoutRegardToCase)
{
    // "openvr" and "SPLIT" match the list despite their case and are kept in the spelling they
    // were registered with; "Oculus" is not listed and is dropped.
    BuildFor({"OpenVR", "split"});
    RegisterVRDeviceDefinition(RecorderDefinition("openvr"));
    RegisterVRDeviceDefinition(RecorderDefinition("Oculus"));
    RegisterVRDeviceDefinition(RecorderDefinition("SPLIT"));
    EXPECT_EQ((std::vector<std::string>{"openvr", "SPLIT"}), StoredNames());
    EXPECT_NE(nullptr, FindVRDeviceDefinition("OpenVR"));
    EXPECT_NE(nullptr, FindVRDeviceDefinition("OPENVR"));
    EXPECT_EQ(nullptr, FindVRDeviceDefinition("Oculus"));
    // One character too many and one too few: a shared beginning is not a match.
    EXPECT_EQ(nullptr, FindVRDeviceDefinition("openvr2"));
    EXPECT_EQ(nullptr, FindVRDeviceDefinition("openv"));
    EXPECT_TRUE(IsVRDeviceInBuild("Split"));
    EXPECT_FALSE(IsVRDeviceInBuild("stereo"));
}

TEST_F(VRDefinitionRegistryTest, ARegisteredNameMovesToTheEndAndRemovalShiftsTheRest)
{
    BuildFor({"split", "stereo", "recorder"});
    RegisterSplitVRDeviceDefinition();
    RegisterStereoVRDeviceDefinition();
    RegisterVRDeviceDefinition(RecorderDefinition("recorder"));
    // Registering "split" again moves it instead of adding a copy: split, stereo, recorder becomes
    // stereo, recorder, split.
    RegisterSplitVRDeviceDefinition();
    EXPECT_EQ((std::vector<std::string>{"stereo", "recorder", "split"}), StoredNames());
    RemoveVRDeviceDefinition("STEREO");
    EXPECT_EQ((std::vector<std::string>{"recorder", "split"}), StoredNames());
    // Removing a name that is not stored changes nothing, so two definitions remain.
    RemoveVRDeviceDefinition("absent");
    EXPECT_EQ(2, GetVRDeviceDefinitionCount());
}

TEST_F(VRDefinitionRegistryTest, NamesWithoutATerminatorCompareOverTheirSixtyFourBytes)
{
    std::string full(64, 'a');
    // The build lists the 64-character name and a 65-character one that differs only past the end
    // of the field.
    BuildFor({full.c_str(), (full + "b").c_str()});
    VRDeviceDefinition definition = RecorderDefinition("");
    // Fills the whole field and leaves no terminator. A comparison that ran past it would read on
    // into "bcd" and miss the 64-character name.
    std::memset(definition.name, 'a', sizeof(definition.name));
    // The bytes after the field belong to the display name.
    std::strcpy(definition.displayName, "bcd");
    RegisterVRDeviceDefinition(definition);
    ASSERT_EQ(1, GetVRDeviceDefinitionCount());
    EXPECT_NE(nullptr, FindVRDeviceDefinition(full.c_str()));
    EXPECT_EQ(nullptr, FindVRDeviceDefinition((full + "b").c_str()));
    // With 63 characters the name ends inside the field, where the stored one still has an 'a', so
    // it must not match.
    EXPECT_EQ(nullptr, FindVRDeviceDefinition(full.substr(0, 63).c_str()));
}

TEST_F(VRDefinitionRegistryTest, ThePluginInterfaceRegistersAndInvalidatesTheCurrentDevice)
{
    // The registry is built anew so that the interface found below is the one registered here;
    // registering has to follow the initialization.
    CleanupPluginInterfaceRegistry();
    InitializePluginInterfaceRegistry();
    RegisterVRDefinitionInterface();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry);
    auto* table = static_cast<VRDefinitionInterface*>(
        registry->GetInterfaceSplit(kVRDefinitionInterfaceGUIDHigh, kVRDefinitionInterfaceGUIDLow));
    ASSERT_NE(nullptr, table);
    // Without a device nothing happens.
    table->InvalidateCurrentEyeTextures();
    BuildFor({"recorder"});
    table->RegisterVRDeviceDefinition(RecorderDefinition("recorder"));
    ASSERT_NE(nullptr, FindVRDeviceDefinition("recorder"));
    CreateVRDevice(Names({"recorder"}), true);
    VRDevice* device = GetVRDevice();
    ASSERT_NE(nullptr, device);
    device->Activate();
    // Discards the events recorded up to and including activation, so the comparison below sees
    // the late update alone.
    Events().Take();
    // The dirty eye textures are made again at the next late update, with
    // no eye textures the late update's events stay as they are.
    table->InvalidateCurrentEyeTextures();
    device->LateUpdate();
    EXPECT_EQ((std::vector<std::string>{"render 0 0", "main 3 0", "main 6 0"}), Events().Take());
    CleanupPluginInterfaceRegistry();
}

TEST_F(VRDefinitionRegistryTest, StoredCountsStayWithinTheirNameTables)
{
    BuildFor({"a", "b", "c"});
    // The first two columns are the counts registered, and both are limited to 0 through 5: -4 is
    // stored as 0, 5 stays 5, and 6 and 0x7FFFFFFF become 5.
    const int32_t counts[][3] = {{-4, 0, 0}, {5, 5, 5}, {0x7FFFFFFF, 6, 5}};
    const char* names[] = {"a", "b", "c"};
    for (int32_t i = 0; i < 3; ++i)
    {
        VRDeviceDefinition definition = RecorderDefinition(names[i]);
        definition.libraryCount = counts[i][0];
        definition.audioPluginCount = counts[i][1];
        RegisterVRDeviceDefinition(definition);
        const VRDeviceDefinition* stored = FindVRDeviceDefinition(names[i]);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(counts[i][2] == 0 && counts[i][0] < 0 ? 0 : std::min(counts[i][0], 5), stored->libraryCount);
        EXPECT_EQ(std::min(std::max(counts[i][1], 0), 5), stored->audioPluginCount);
    }
}

// The check's runtime loaded as a native plug-in: it finds the interface in
// the registry it is handed and its device reports through standard output.
TEST_F(VRDefinitionRegistryTest, TheRecorderPluginRegistersThroughTheInterface)
{
    CleanupPluginInterfaceRegistry();
    InitializePluginInterfaceRegistry();
    RegisterVRDefinitionInterface();
    BuildFor({"recorder"});
    // The plug-in registers its definition while it loads, so the build list and the interface
    // must be in place before this line. An unlisted name would be dropped and the lookup below
    // would give null.
    void* module = LoadNativePlugin(ORVEX_VR_RECORDER_PLUGIN);
    ASSERT_NE(nullptr, module);
    const VRDeviceDefinition* definition = FindVRDeviceDefinition("recorder");
    ASSERT_NE(nullptr, definition);
    EXPECT_STREQ("VR Recorder", definition->displayName);
    // Capturing starts after the load, so the text holds what is printed while the device is
    // created and activated.
    testing::internal::CaptureStdout();
    CreateVRDevice(Names({"recorder"}), true);
    ASSERT_NE(nullptr, GetVRDevice());
    GetVRDevice()->Activate();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("vr render 4 0 1\nvr main 2 0\nvr main 10 0\n")) << printed;
    EXPECT_FLOAT_EQ(90.0f, GetVRDevice()->GetRefreshRate());
    // The device runs code inside the plug-in, so it is unloaded before the module, and the
    // interface registry goes last.
    VRDeviceManager::UnloadDevice();
    UnloadNativePlugin(module);
    CleanupPluginInterfaceRegistry();
}

TEST_F(VRDefinitionRegistryTest, TheBuiltInDisplaysDescribeThemselves)
{
    // All three built-in names are listed, since registration passes over any the build does not
    // name. They are stored in the order they are registered.
    BuildFor({"stereo", "split", "None"});
    RegisterBuiltinVRDeviceDefinitions();
    EXPECT_EQ((std::vector<std::string>{"stereo", "split", "None"}), StoredNames());
    // The expected values of one display: the first fields are compared with its definition, those
    // from stereoModes on with the record that its initialize function fills.
    struct Case
    {
        const char* name;
        const char* displayName;
        uint8_t flag0, stereoDisplay;
        uint32_t stereoModes;
        int32_t sets;
        uint32_t flags;
        int32_t viewMode;
        uint8_t simpleSkybox, swapEyeOffset;
    };
    const Case cases[] = {
        {"stereo", "Stereo Display (non head-mounted)", 0, 1, 0, 0, 0, 0, 1, 1},
        {"split", "Split Stereo Display (non head-mounted)", 1, 0, 3, 1, 8, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VRDeviceDefinition* definition = FindVRDeviceDefinition(c.name);
        ASSERT_NE(nullptr, definition);
        EXPECT_STREQ(c.displayName, definition->displayName);
        EXPECT_EQ(c.flag0, definition->flag0);
        EXPECT_EQ(c.stereoDisplay, definition->isStereoDisplay);
        EXPECT_EQ(0, definition->isHeadMounted);
        EXPECT_EQ(0, definition->libraryCount);
        EXPECT_EQ(nullptr, definition->getAdapterLuid);
        ASSERT_NE(nullptr, definition->isPresent);
        EXPECT_TRUE(definition->isPresent());
        VRDeviceCallbacks record;
        // Zeroing the record first makes a field that initialize leaves alone read as 0 or null,
        // which the comparisons with 0 and the null callback check rely on.
        std::memset(&record, 0, sizeof(record));
        ASSERT_TRUE(definition->initialize(&record));
        EXPECT_EQ(c.stereoModes, record.stereoModes);
        EXPECT_EQ(c.sets, record.eyeTextureSetCount);
        EXPECT_EQ(c.flags, record.eyeTextureFlags);
        EXPECT_EQ(c.viewMode, record.deviceViewMode);
        EXPECT_EQ(c.simpleSkybox, record.simpleSkybox);
        EXPECT_EQ(c.swapEyeOffset, record.swapEyeOffset);
        EXPECT_EQ(nullptr, record.onMainThreadEvent);
    }
    // The stereo device: its window is a stereo surface and, active, its
    // cameras draw the plain skybox.
    CreateVRDevice(Names({"stereo"}), true);
    VRDevice* device = GetVRDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->IsStereoDisplay());
    device->Activate();
    EXPECT_TRUE(device->IsActive());
    EXPECT_FALSE(device->UsesStandardSkybox());
}

// The sizes catch a field that is added or widened. The offset checks catch groups of fields that
// change places, which could leave the size as it was.
TEST(VRDeviceRecords, FixedRecordsKeepTheirSizesAndTheDefinitionCopiesWhole)
{
    EXPECT_EQ(92u, sizeof(VRNodeRecord));
    EXPECT_EQ(196u, sizeof(VRControllerRecord));
    // Field order of the definition: names, counts, flags, entry points.
    EXPECT_LT(offsetof(VRDeviceDefinition, audioPluginCount), offsetof(VRDeviceDefinition, flag0));
    EXPECT_LT(offsetof(VRDeviceDefinition, splashFollowsHead), offsetof(VRDeviceDefinition, initialize));
    EXPECT_LT(offsetof(VRDeviceCallbacks, framePresentCount), offsetof(VRDeviceCallbacks, nativeHandle));
    EXPECT_LT(offsetof(VRDeviceCallbacks, getOcclusionMesh), offsetof(VRDeviceCallbacks, beforeOcclusionMesh));
}
} // namespace
