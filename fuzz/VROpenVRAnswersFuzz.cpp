// What the head-mounted display client answers, frame by frame, to an
// initialised "OpenVR" runtime on the null device (a renderer answer of
// Vulkan): the stand-in client, linked in, says whatever the input says.
// Whatever it says: meshes above the bound are dropped and kept ones match
// their triangle count, eye sizes are the default or within the device's
// limit, property texts end within their buffers, controller slots name
// devices 0..15 and axes 0..4, at most two controller records are written,
// all-zero tangents give no projection, and the shut-down leaves no state.
//
// Input: a flags byte (bit 0 low resources, bit 1 frame timing available,
// bit 2 a property error on the display frequency, bit 3 double-wide
// submits); the recommended width and height (32 bits each); a mesh byte per
// eye (bit 7: a triangle count of 0xFFFFFFFF, bit 6: the bound plus one,
// else the byte modulo 5); the frame timing size (32 bits); the display
// frequency (float); the eight projection tangents; the model text (128
// bytes); then up to four frames, each: per device 0..3 a class byte, a role
// byte, a connected byte, five axis-type bytes, a pose (its 12 floats, a
// tracking result of 32 bits, a valid byte) and a 64-byte controller state.

#include <cmath>
#include <cstring>
#include <vector>

#include "Kits/OpenVR/OpenVRStandIn.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/VR/Runtimes/OpenVRRuntime.h"
#include "Runtime/VR/VREyeTextures.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

extern "C"
{
    uint32_t VR_InitInternal(int32_t* error, int32_t applicationType);
    void VR_ShutdownInternal();
    bool VR_IsHmdPresent();
    void* VR_GetGenericInterface(const char* version, int32_t* error);
    const char* VR_GetVRInitErrorAsSymbol(int32_t error);
    const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error);
}

namespace
{
constexpr int32_t kFuzzDevices = 4;
constexpr int32_t kFuzzFrames = 4;
constexpr int32_t kTextureLimit = 4096;

void* LookUp(const char* name)
{
    struct Export
    {
        const char* name;
        void* function;
    };
    const Export exports[] = {
        {"VR_InitInternal", reinterpret_cast<void*>(&VR_InitInternal)},
        {"VR_ShutdownInternal", reinterpret_cast<void*>(&VR_ShutdownInternal)},
        {"VR_IsHmdPresent", reinterpret_cast<void*>(&VR_IsHmdPresent)},
        {"VR_GetGenericInterface", reinterpret_cast<void*>(&VR_GetGenericInterface)},
        {"VR_GetVRInitErrorAsSymbol", reinterpret_cast<void*>(&VR_GetVRInitErrorAsSymbol)},
        {"VR_GetVRInitErrorAsEnglishDescription", reinterpret_cast<void*>(&VR_GetVRInitErrorAsEnglishDescription)},
    };
    for (const Export& e : exports)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}

int32_t Vulkan()
{
    return 21;
}

void Setup()
{
    FuzzInitialize();
    NullGfxDevice* device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    GetGraphicsCaps().maxTextureSize = kTextureLimit;
    SetOpenVRExportLookup(&LookUp);
    SetOpenVRRendererQuery(&Vulkan);
    RegisterOpenVRDeviceDefinition();
}

uint32_t MeshCount(uint8_t code)
{
    if (code & 0x80)
        return 0xFFFFFFFFu;
    if (code & 0x40)
        return kOpenVRMaxHiddenAreaTriangles + 1;
    return code % 5;
}

void CheckSlot(const OpenVRControllerSlot& slot)
{
    FUZZ_CHECK(slot.deviceIndex >= -1 && slot.deviceIndex < openvr::kMaxTrackedDevices);
    for (int32_t axis : {slot.thumbAxis, slot.triggerAxis, slot.secondTriggerAxis})
        FUZZ_CHECK(axis >= -1 && axis < 5);
}

void CheckMeshes(const OpenVRStandInControl& control)
{
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const OpenVRHiddenAreaMesh& mesh = GetOpenVRHiddenAreaMesh(eye);
        const uint32_t triangles = control.hiddenAreaTriangles[eye];
        if (triangles > kOpenVRMaxHiddenAreaTriangles)
            FUZZ_CHECK(mesh.indexCount == 0 && mesh.vertices == nullptr && mesh.indices == nullptr);
        else
            FUZZ_CHECK(mesh.indexCount == static_cast<int32_t>(triangles * 3));
    }
}

void TakeFrame(FuzzInput& input, OpenVRStandInControl& c)
{
    for (int32_t i = 0; i < kFuzzDevices; ++i)
    {
        c.deviceClass[i] = input.Take<uint8_t>() % 4;
        c.role[i] = input.Take<uint8_t>() % 4;
        c.connected[i] = input.Take<uint8_t>() & 1;
        for (int32_t k = 0; k < 5; ++k)
            c.axisType[i][k] = input.Take<uint8_t>() % 6;
        openvr::TrackedDevicePose_t pose;
        std::memset(&pose, 0, sizeof(pose));
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t col = 0; col < 4; ++col)
                pose.deviceToAbsoluteTracking.m[r][col] = input.Take<float>();
        pose.trackingResult = input.Take<int32_t>();
        pose.poseIsValid = input.Take<uint8_t>() & 1;
        pose.deviceIsConnected = c.connected[i];
        c.renderPoses[i] = c.gamePoses[i] = pose;
        const std::vector<uint8_t> state = input.TakeBytes(sizeof(openvr::VRControllerState_t));
        std::memset(&c.controllerState[i], 0, sizeof(c.controllerState[i]));
        std::memcpy(&c.controllerState[i], state.data(), state.size());
    }
}

void RunFrame(VRDeviceCallbacks& record, bool doubleWide)
{
    VREyeTextureDescription description = {record.eyeTextureWidth, record.eyeTextureHeight, 1, 1, 1, {}};
    uint64_t image = 0x1234;
    record.createEyeTexture(0, 0, nullptr, doubleWide ? kVRStereoDoubleWide : kVRStereoPerEye, &description, &image);
    record.onRenderThreadEvent(kVRRenderPostPresent, 0);
    record.onMainThreadEvent(kVRMainLateUpdate, 0);
    record.onRenderThreadEvent(kVRRenderEndOfFrame, 0);
    record.onMainThreadEvent(kVRMainEndOfFrame, 0);
    record.refreshInfo(&record);
    const int32_t w = record.eyeTextureWidth, h = record.eyeTextureHeight;
    const bool defaultSize = (w == kOpenVRDefaultEyeWidth && h == kOpenVRDefaultEyeHeight) ||
                             (w == kOpenVRDefaultEyeWidth / 2 && h == kOpenVRDefaultEyeHeight / 2);
    FUZZ_CHECK(defaultSize || (w > 0 && h > 0 && w <= kTextureLimit && h <= kTextureLimit));
    FUZZ_CHECK(std::memchr(record.model, '\0', sizeof(record.model)) != nullptr);
    const OpenVRRuntimeState* state = GetOpenVRRuntimeState();
    FUZZ_CHECK(state->modelNumber.size() < openvr::kStringPropertyLength);
    CheckSlot(state->leftController);
    CheckSlot(state->rightController);
    VRControllerRecord controllers[kVRMaxControllers];
    std::memset(controllers, 0, sizeof(controllers));
    record.getControllerStates(controllers);
    for (int32_t i = 2; i < kVRMaxControllers; ++i)
        FUZZ_CHECK(controllers[i].name[0] == '\0');
    VRNodeRecord node;
    for (int32_t i = 0; i < 8; ++i)
        FUZZ_CHECK(record.getNode(i, &node) == (i <= 5));
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    int32_t count = 0;
    record.getOcclusionMesh(1, &vertices, &indices, &count);
    for (int32_t i = 0; i < count; ++i)
        FUZZ_CHECK(indices[i] == static_cast<uint32_t>(i));
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    openvrStandIn_Reset();
    OpenVRStandInControl& c = *openvrStandIn_Control();
    const uint8_t flags = input.Take<uint8_t>();
    c.lowResources = flags & 1;
    c.frameTimingAvailable = (flags >> 1) & 1;
    c.displayFrequencyError = (flags >> 2) & 1;
    c.recommendedWidth = input.Take<uint32_t>();
    c.recommendedHeight = input.Take<uint32_t>();
    for (int32_t eye = 0; eye < 2; ++eye)
        c.hiddenAreaTriangles[eye] = MeshCount(input.Take<uint8_t>());
    c.frameTimingSize = input.Take<uint32_t>();
    c.displayFrequency = input.Take<float>();
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int32_t i = 0; i < 4; ++i)
            c.projection[eye][i] = input.Take<float>();
    const std::vector<uint8_t> model = input.TakeBytes(openvr::kStringPropertyLength);
    std::memset(c.strings[1], 0, sizeof(c.strings[1]));
    std::memcpy(c.strings[1], model.data(), model.size());
    TakeFrame(input, c);

    VRDeviceCallbacks record;
    std::memset(&record, 0, sizeof(record));
    FUZZ_CHECK(OpenVRInitialize(&record));
    CheckMeshes(c);
    float matrix[16];
    bool zero = true;
    for (int32_t i = 0; i < 4; ++i)
        zero = zero && std::fabs(c.projection[0][i]) < 1e-6f;
    if (zero)
        FUZZ_CHECK(!record.getProjectionMatrix(0, 0.1f, 100.0f, matrix));
    else
        record.getProjectionMatrix(0, 0.1f, 100.0f, matrix);
    record.getProjectionMatrix(2, 0.1f, 100.0f, matrix);
    for (int32_t frame = 0; frame < kFuzzFrames; ++frame)
    {
        RunFrame(record, (flags & 8) != 0);
        if (input.Empty())
            break;
        TakeFrame(input, c);
    }
    record.destroyEyeTexture(0, 0);
    record.onRenderThreadEvent(kVRRenderShutdown, 0);
    record.onMainThreadEvent(kVRMainShutdown, 0);
    FUZZ_CHECK(GetOpenVRRuntimeState() == nullptr);
    ResetOpenVRRuntime();
    return 0;
}

namespace
{
template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

struct SeedDevice
{
    uint8_t deviceClass = 0, role = 0, connected = 1;
    uint8_t axisTypes[5] = {};
    float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    int32_t trackingResult = 200;
    uint8_t valid = 1;
    openvr::VRControllerState_t state = {};
};

struct SeedCase
{
    uint8_t flags = 2;
    uint32_t width = 640, height = 720;
    uint8_t meshes[2] = {1, 1};
    uint32_t timingSize = 176;
    float frequency = 90.0f;
    float tangents[8] = {-1.0f, 0.9f, -1.1f, 1.0f, -0.9f, 1.0f, -1.1f, 1.0f};
    char model[128] = "Stand-in HMD";
    std::vector<std::vector<SeedDevice>> frames;
};

SeedCase Defaults()
{
    SeedCase c;
    std::vector<SeedDevice> devices(kFuzzDevices);
    devices[0].deviceClass = 1;
    for (int32_t i = 1; i < 3; ++i)
    {
        devices[i].deviceClass = 2;
        devices[i].role = static_cast<uint8_t>(i);
        devices[i].axisTypes[0] = 1;
        devices[i].axisTypes[1] = 3;
        devices[i].state.axis[1].x = 1.0f;
    }
    devices[3].connected = 0;
    c.frames = {devices, devices};
    return c;
}

std::vector<uint8_t> Encode(const SeedCase& c)
{
    std::vector<uint8_t> bytes;
    Put(bytes, c.flags);
    Put(bytes, c.width);
    Put(bytes, c.height);
    Put(bytes, c.meshes[0]);
    Put(bytes, c.meshes[1]);
    Put(bytes, c.timingSize);
    Put(bytes, c.frequency);
    for (float t : c.tangents)
        Put(bytes, t);
    bytes.insert(bytes.end(), c.model, c.model + sizeof(c.model));
    for (const std::vector<SeedDevice>& frame : c.frames)
        for (const SeedDevice& d : frame)
        {
            Put(bytes, d.deviceClass);
            Put(bytes, d.role);
            Put(bytes, d.connected);
            for (uint8_t type : d.axisTypes)
                Put(bytes, type);
            for (float v : d.matrix)
                Put(bytes, v);
            Put(bytes, d.trackingResult);
            Put(bytes, d.valid);
            Put(bytes, d.state);
        }
    return bytes;
}
} // namespace

// vr_openvr_answers: the suites' cases (the default headset with both
// controllers at full trigger, no headset, a lost track, a second trigger
// axis and unknown axis types, low resources, sizes of 0 and beyond the
// limit, a missing frequency, all-zero tangents, meshes above the bound, a
// frame timing of another size, a model text without terminator, double-wide
// submits).
void SeedVROpenVRAnswers(const std::filesystem::path& folder)
{
    const char* target = "vr_openvr_answers";
    SeedCase base = Defaults();
    FuzzSeed(folder, target, "default-full-triggers", Encode(base));
    SeedCase noHeadset = Defaults();
    noHeadset.frames[0][0].connected = 0;
    noHeadset.frames[1][0].trackingResult = 100;
    FuzzSeed(folder, target, "no-headset-then-lost", Encode(noHeadset));
    SeedCase axes = Defaults();
    axes.frames[0][1].axisTypes[2] = 3;
    axes.frames[1][1].axisTypes[0] = 5;
    axes.frames[1][2].role = 3;
    axes.frames[1][1].state.buttonPressed = 1u << 2;
    FuzzSeed(folder, target, "second-trigger-and-unknown-types", Encode(axes));
    SeedCase sizes = Defaults();
    sizes.flags = 1 | 4 | 8;
    sizes.width = 0;
    sizes.frequency = 0.0f;
    FuzzSeed(folder, target, "low-resources-zero-size-double-wide", Encode(sizes));
    SeedCase huge = Defaults();
    huge.width = huge.height = 1u << 30;
    huge.meshes[0] = 0x80;
    huge.meshes[1] = 0x40;
    huge.timingSize = 200;
    std::memset(huge.model, 'M', sizeof(huge.model));
    FuzzSeed(folder, target, "huge-size-meshes-timing-model", Encode(huge));
    SeedCase zero = Defaults();
    std::memset(zero.tangents, 0, sizeof(zero.tangents));
    zero.frames[0][0].matrix[0] = NAN;
    FuzzSeed(folder, target, "zero-tangents-nan-pose", Encode(zero));
}

FUZZ_SEEDS(SeedVROpenVRAnswers)
