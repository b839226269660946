// VR device definitions as a runtime plug-in hands them over, and the device
// names of the build settings and the "-vrmode" option: the registry keeps
// what the build lists, the manager makes the device of the first usable
// name on the null device and runs a few frames. Whatever the records: names
// are read over at most 64 bytes, the stored counts stay within 0..5, the
// device's name is a registered one, a definition registered while the
// device lives leaves the device's own copy as it was, and the manager's end
// leaves no device and no loop hook.
//
// Input: a byte of definition count (at most 4) and one of the runtime's
// behaviour (bit 0 refuses initialising, bit 1 absent, bit 2 a pause wish
// callback, bit 3 the wish itself, bits 4-5 the fence mode, bit 6 the flush
// mode, bit 7 cannot be disabled); per definition its name and display name
// (64 bytes each), library and audio plug-in counts (32 bits each) and a byte
// choosing its entry points (bits 0-1 initialize: none, the recorder's, one
// that refuses; bits 2-3 isPresent: none, true, false); then the build's
// names separated by '\n', a 0xFF byte and the option's value.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceManager.h"
#include "Runtime/VR/VRWiring.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
constexpr size_t kDefinitionBytes = 64 + 64 + 4 + 4 + 1;
NullGfxDevice* s_Device = nullptr;
uint8_t s_Behaviour = 0;
int32_t s_Events = 0;

void OnMain(int32_t, int32_t)
{
    ++s_Events;
}

int32_t OnRender(int32_t event, int32_t)
{
    ++s_Events;
    return event;
}

bool PauseWish()
{
    return (s_Behaviour & 8) != 0;
}

bool RecorderInitialize(VRDeviceCallbacks* record)
{
    if (s_Behaviour & 1)
        return false;
    record->onMainThreadEvent = &OnMain;
    record->onRenderThreadEvent = &OnRender;
    record->shouldPause = (s_Behaviour & 4) ? &PauseWish : nullptr;
    record->fenceMode = (s_Behaviour >> 4) & 3;
    record->gpuFlushMode = (s_Behaviour >> 6) & 1;
    record->cannotBeDisabled = (s_Behaviour & 0x80) ? 1 : 0;
    return true;
}

bool Refuse(VRDeviceCallbacks*)
{
    return false;
}

bool Present()
{
    return (s_Behaviour & 2) == 0;
}

bool Absent()
{
    return false;
}

void Setup()
{
    fuzzobjects::Initialize();
    s_Device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(s_Device);
    SetGfxDeviceForCurrentThread(s_Device);
    InstallVRWiring();
}

VRDeviceDefinition TakeDefinition(FuzzInput& input)
{
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    const std::vector<uint8_t> name = input.TakeBytes(64);
    std::memcpy(definition.name, name.data(), name.size());
    const std::vector<uint8_t> display = input.TakeBytes(64);
    std::memcpy(definition.displayName, display.data(), display.size());
    definition.libraryCount = input.Take<int32_t>();
    definition.audioPluginCount = input.Take<int32_t>();
    const uint8_t entries = input.Take<uint8_t>();
    const int32_t initialize = entries & 3;
    definition.initialize = initialize == 1 ? &RecorderInitialize : (initialize == 2 ? &Refuse : nullptr);
    const int32_t present = (entries >> 2) & 3;
    definition.isPresent = present == 1 ? &Present : (present == 2 ? &Absent : nullptr);
    return definition;
}

void RunFrames(int32_t count)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    for (int32_t frame = 0; frame < count; ++frame)
    {
        VRDeviceManager::BeginFrame();
        for (PlayerLoopSlot slot : {PlayerLoopSlot::VRPreUpdate, PlayerLoopSlot::VRFixedUpdate})
        {
            if (table[slot] != nullptr)
                table[slot]();
        }
        for (PlayerLoopFunction hook : {table.vrLateUpdateHook, table.vrEndOfFrameHook, table.vrPostPresentHook})
        {
            if (hook != nullptr)
                hook();
        }
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t count = input.Take<uint8_t>() % 5;
    s_Behaviour = input.Take<uint8_t>();
    std::vector<VRDeviceDefinition> definitions;
    for (int32_t i = 0; i < count; ++i)
        definitions.push_back(TakeDefinition(input));
    const std::vector<uint8_t> rest = input.TakeRest();
    const auto split = std::find(rest.begin(), rest.end(), uint8_t(0xFF));
    const std::string names(rest.begin(), split);
    std::string option = split == rest.end() ? std::string() : std::string(split + 1, rest.end());
    option.erase(std::find(option.begin(), option.end(), '\0'), option.end());

    BuildSettings* build = static_cast<BuildSettings*>(
        Object::Produce(&BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    dynamic_array<CoreString> enabled(kMemVR);
    size_t start = 0;
    for (size_t at = 0; at <= names.size(); ++at)
    {
        if (at == names.size() || names[at] == '\n')
        {
            if (at > start)
                enabled.push_back(CoreString(names.c_str() + start, at - start, kMemString));
            start = at + 1;
        }
    }
    build->SetEnabledVRDevices(enabled);
    SetManagerInContext(kBuildSettingsSlot, build);
    const char* argv[] = {"player", "-vrmode", option.c_str()};
    ParseCommonCommandLineOptions(option.empty() ? 1 : 3, argv);

    s_Events = 0;
    VRDeviceManager::Create();
    for (const VRDeviceDefinition& definition : definitions)
        RegisterVRDeviceDefinition(definition);
    for (int32_t i = 0; i < GetVRDeviceDefinitionCount(); ++i)
    {
        const VRDeviceDefinition& stored = GetVRDeviceDefinition(i);
        FUZZ_CHECK(stored.libraryCount >= 0 && stored.libraryCount <= kVRMaxLibraries);
        FUZZ_CHECK(stored.audioPluginCount >= 0 && stored.audioPluginCount <= kVRMaxAudioPlugins);
    }
    GetGlobalCallbacks().beforeGraphicsDeviceCreated.Invoke();
    GetGlobalCallbacks().beforeFirstSceneLoad.Invoke();
    RunFrames(2);

    if (VRDevice* device = GetVRDevice())
    {
        const char* name = device->GetDeviceName();
        FUZZ_CHECK(std::strlen(name) <= kVRNameLength);
        FUZZ_CHECK(FindVRDeviceDefinition(name) != nullptr);
        FUZZ_CHECK(std::strlen(device->GetDeviceModel()) <= kVRNameLength);
        // A definition of the same name registered now moves the registry's
        // entries; the device's copy stays.
        const VRDeviceDefinition before = device->GetDefinition();
        VRDeviceDefinition replacement = before;
        replacement.initialize = &Refuse;
        RegisterVRDeviceDefinition(replacement);
        FUZZ_CHECK(std::memcmp(&before, &device->GetDefinition(), sizeof(before)) == 0);
        VRDeviceManager::SetVREnabled(false);
        VRDeviceManager::SetVREnabled(true);
        VRDeviceManager::LoadDeviceByName(enabled, true);
    }
    RunFrames(2);
    VRDeviceManager::Destroy();
    FUZZ_CHECK(GetVRDevice() == nullptr);
    FUZZ_CHECK(GetVRModuleInterface() == nullptr);
    FUZZ_CHECK(GetPlayerLoopHookTable()[PlayerLoopSlot::VRPreUpdate] == nullptr);
    FUZZ_CHECK(GetPlayerLoopHookTable()[PlayerLoopSlot::VRBeginFrame] == nullptr);
    ClearVRDeviceDefinitions();
    SetApplicationQuitFlags(false);
    ParseCommonCommandLineOptions(0, nullptr);
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroyAndFreeObject(build);
    return 0;
}

namespace
{
std::vector<uint8_t> DefinitionBytes(const char* name, size_t nameBytes, int32_t libraries, uint8_t entries)
{
    std::vector<uint8_t> bytes(kDefinitionBytes, 0);
    std::memcpy(bytes.data(), name, nameBytes);
    std::memcpy(bytes.data() + 64, "Recorder", 8);
    std::memcpy(bytes.data() + 128, &libraries, 4);
    std::memcpy(bytes.data() + 132, &libraries, 4);
    bytes[136] = entries;
    return bytes;
}

std::vector<uint8_t> Input(uint8_t behaviour, const std::vector<std::vector<uint8_t>>& definitions,
                           const std::string& build, const std::string& option)
{
    std::vector<uint8_t> bytes = {uint8_t(definitions.size()), behaviour};
    for (const std::vector<uint8_t>& definition : definitions)
        bytes.insert(bytes.end(), definition.begin(), definition.end());
    bytes.insert(bytes.end(), build.begin(), build.end());
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), option.begin(), option.end());
    return bytes;
}
} // namespace

// vr_definitions: the suites' recorder and the built-in names in each fence
// mode, a refusing runtime before a usable one, an absent one, a name of 64
// bytes without a terminator, counts past their tables, the option's empty
// runs and an empty build list.
void SeedVRDefinitions(const std::filesystem::path& folder)
{
    const uint8_t recorder = 1 | (1 << 2);
    const std::vector<uint8_t> plain = DefinitionBytes("recorder", 8, 0, recorder);
    for (uint8_t mode : {0, 1, 2})
    {
        const std::string name = "recorder-fence-" + std::to_string(mode);
        FuzzSeed(folder, "vr_definitions", name.c_str(),
                 Input(uint8_t(mode << 4), {plain}, "recorder\nstereo", ""));
    }
    FuzzSeed(folder, "vr_definitions", "option-stereo", Input(0x40, {plain}, "recorder\nstereo\nsplit", "stereo"));
    FuzzSeed(folder, "vr_definitions", "refusing-then-recorder",
             Input(0, {DefinitionBytes("first", 5, 0, 2 | (1 << 2)), plain}, "first\nrecorder", ""));
    FuzzSeed(folder, "vr_definitions", "absent-with-pause-wish", Input(2 | 4 | 8, {plain}, "recorder", ""));
    FuzzSeed(folder, "vr_definitions", "null-entry-points", Input(0, {DefinitionBytes("bare", 4, 0, 0)}, "bare", ""));
    const std::string full(64, 'q');
    FuzzSeed(folder, "vr_definitions", "unterminated-name",
             Input(0, {DefinitionBytes(full.c_str(), 64, 0, recorder)}, full + "\n" + full + "x", ""));
    FuzzSeed(folder, "vr_definitions", "counts-past-tables",
             Input(0x80, {DefinitionBytes("recorder", 8, 0x7FFFFFFF, recorder)}, "RECORDER", ",,recorder,,"));
    FuzzSeed(folder, "vr_definitions", "empty-build-list", Input(0, {plain}, "", "recorder"));
}
FUZZ_SEEDS(SeedVRDefinitions)
