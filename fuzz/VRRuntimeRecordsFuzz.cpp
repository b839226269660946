// What a VR runtime answers, frame by frame, for a stereo camera on the null
// device: its node records, controller records, eye sizes, texture set
// count, stereo modes, flags, depth code and projection. Whatever it says:
// names are read over at most 64 bytes, node positions and rotations come
// back finite (a bad rotation reads as identity, a bad position as zero),
// the eye views stay finite, created eye textures have sides within the
// device's limit, and the device's end leaves no device.
//
// Input: a flags byte (bit 0 tracked nodes, bit 1 controllers, bit 2 a
// projection callback, bit 3 positional tracking off, bit 4 swapped eye
// offsets, bit 5 an eye viewport); eye width and height (32 bits each), the
// set count (a byte, modulo 4), the stereo modes (a byte), the eye texture
// flags (32 bits), the depth code (32 bits), a render scale (float); a node
// count (modulo 9) and that many 92-byte node records; a controller count
// (modulo 13) and that many 196-byte controller records; then the 16 floats
// of the projection matrix.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VREyeTextures.h"
#include "Runtime/VR/VRNodeTracker.h"
#include "Runtime/VR/VRWiring.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
struct Answers
{
    uint8_t flags = 0;
    int32_t eyeWidth = 0;
    int32_t eyeHeight = 0;
    int32_t setCount = 0;
    uint8_t stereoModes = 0;
    uint32_t eyeFlags = 0;
    int32_t depthFormat = 0;
    float renderScale = 1.0f;
    std::vector<VRNodeRecord> nodes;
    std::vector<VRControllerRecord> controllers;
    float projection[16] = {};
};

Answers s_Answers;
NullGfxDevice* s_Device = nullptr;

bool GetNode(int32_t index, VRNodeRecord* node)
{
    if (index < 0 || size_t(index) >= s_Answers.nodes.size())
        return false;
    *node = s_Answers.nodes[size_t(index)];
    return true;
}

void GetControllers(VRControllerRecord* records)
{
    for (size_t i = 0; i < s_Answers.controllers.size() && i < kVRMaxControllers; ++i)
        records[i] = s_Answers.controllers[i];
}

bool GetProjection(int32_t, float, float, float matrix[16])
{
    std::memcpy(matrix, s_Answers.projection, sizeof(s_Answers.projection));
    return true;
}

bool Initialize(VRDeviceCallbacks* record)
{
    const Answers& a = s_Answers;
    record->eyeTextureWidth = a.eyeWidth;
    record->eyeTextureHeight = a.eyeHeight;
    record->eyeTextureSetCount = a.setCount;
    record->stereoModes = a.stereoModes;
    record->eyeTextureFlags = a.eyeFlags;
    record->depthFormat = a.depthFormat;
    record->hasTrackedNodes = (a.flags & 1) ? 1 : 0;
    record->getNode = (a.flags & 1) ? &GetNode : nullptr;
    record->getControllerStates = (a.flags & 2) ? &GetControllers : nullptr;
    record->getProjectionMatrix = (a.flags & 4) ? &GetProjection : nullptr;
    record->swapEyeOffset = (a.flags & 16) ? 1 : 0;
    record->hasEyeViewport = (a.flags & 32) ? 1 : 0;
    record->eyeViewport[2] = record->eyeViewport[3] = 1.0f;
    return true;
}

bool Present()
{
    return true;
}

void Setup()
{
    fuzzobjects::Initialize();
    s_Device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(s_Device);
    SetGfxDeviceForCurrentThread(s_Device);
    InstallVRWiring();
    // A device that makes any render texture up to 4096 pixels a side.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureSupport = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
}

bool Finite(const Matrix4x4f& m)
{
    for (int32_t i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckEyeTextures(const VRDevice& device)
{
    const VREyeTextureManager* manager = device.GetEyeTextureManager();
    if (manager == nullptr)
        return;
    const int32_t limit = GetGraphicsCaps().maxRenderTextureSize;
    for (const VREyeTextureSet& set : manager->GetSets())
        for (const RenderTexture* texture : set.textures)
            if (texture != nullptr)
                FUZZ_CHECK(texture->GetWidth() > 0 && texture->GetWidth() <= limit && texture->GetHeight() > 0 &&
                           texture->GetHeight() <= limit);
}

void RunFrame(VRDevice& device, Camera& camera)
{
    device.PreUpdate();
    device.LateUpdate();
    device.BeginCameraRender(camera, true);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.BeginEyeRender(camera, eye, 0);
        Matrix4x4f view, projection;
        FUZZ_CHECK(Finite(device.GetStereoViewMatrix(view, camera, eye)));
        device.GetStereoProjectionMatrix(projection, camera, eye);
        device.EndEyeRender(camera, eye);
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }
    Matrix4x4f view, projection;
    float separation = 0.0f;
    device.GetStereoCullingMatrices(camera, view, projection, separation);
    FUZZ_CHECK(std::isfinite(separation));
    device.EndCameraRender(camera);
    device.EndOfFrame();
    device.PostPresent();
    for (int32_t node = 0; node < 7; ++node)
    {
        const CoreString name(VRDevice::GetNodeName(node), kMemVR);
        FUZZ_CHECK(Finite(device.GetLocalPosition(name)));
        const Quaternionf q = device.GetLocalRotation(name);
        FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    }
    CheckEyeTextures(device);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Answers& a = s_Answers;
    a = Answers();
    a.flags = input.Take<uint8_t>();
    a.eyeWidth = input.Take<int32_t>();
    a.eyeHeight = input.Take<int32_t>();
    a.setCount = input.Take<uint8_t>() % 4;
    a.stereoModes = input.Take<uint8_t>();
    a.eyeFlags = input.Take<uint32_t>();
    a.depthFormat = input.Take<int32_t>();
    a.renderScale = input.Take<float>();
    const int32_t nodes = input.Take<uint8_t>() % 9;
    for (int32_t i = 0; i < nodes; ++i)
    {
        VRNodeRecord node;
        const std::vector<uint8_t> bytes = input.TakeBytes(sizeof(node));
        std::memset(&node, 0, sizeof(node));
        std::memcpy(&node, bytes.data(), bytes.size());
        a.nodes.push_back(node);
    }
    const int32_t controllers = input.Take<uint8_t>() % 13;
    for (int32_t i = 0; i < controllers; ++i)
    {
        VRControllerRecord record;
        const std::vector<uint8_t> bytes = input.TakeBytes(sizeof(record));
        std::memset(&record, 0, sizeof(record));
        std::memcpy(&record, bytes.data(), bytes.size());
        a.controllers.push_back(record);
    }
    const std::vector<uint8_t> matrix = input.TakeBytes(sizeof(a.projection));
    std::memcpy(a.projection, matrix.data(), matrix.size());

    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strcpy(definition.name, "fuzz");
    definition.initialize = &Initialize;
    definition.isPresent = &Present;
    const char* classes[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), classes);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    {
        VRDevice* device = new VRDevice(definition);
        PublishVRDevice(device);
        if (device->Initialize(true))
        {
            device->SetPositionalTrackingDisabled((a.flags & 8) != 0);
            device->Activate();
            device->SetRenderScale(a.renderScale);
            for (int32_t frame = 0; frame < 3; ++frame)
                RunFrame(*device, camera);
        }
        device->Shutdown();
        PublishVRDevice(nullptr);
        delete device;
    }
    FUZZ_CHECK(GetVRDevice() == nullptr);
    DestroyObjectHighLevel(cameraObject, true);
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

struct SeedCase
{
    uint8_t flags = 0;
    int32_t width = 0, height = 0;
    uint8_t sets = 0, modes = 0;
    uint32_t eyeFlags = 0;
    int32_t depth = 0;
    float scale = 1.0f;
    std::vector<VRNodeRecord> nodes;
    std::vector<VRControllerRecord> controllers;
    float projection[16] = {};
};

std::vector<uint8_t> Encode(const SeedCase& c)
{
    std::vector<uint8_t> bytes;
    Put(bytes, c.flags);
    Put(bytes, c.width);
    Put(bytes, c.height);
    Put(bytes, c.sets);
    Put(bytes, c.modes);
    Put(bytes, c.eyeFlags);
    Put(bytes, c.depth);
    Put(bytes, c.scale);
    Put(bytes, uint8_t(c.nodes.size()));
    for (const VRNodeRecord& node : c.nodes)
        Put(bytes, node);
    Put(bytes, uint8_t(c.controllers.size()));
    for (const VRControllerRecord& record : c.controllers)
        Put(bytes, record);
    for (float value : c.projection)
        Put(bytes, value);
    return bytes;
}

VRNodeRecord SeedNode(const char* name, float x, float y, float z, float qw)
{
    VRNodeRecord node;
    std::memset(&node, 0, sizeof(node));
    std::strncpy(node.name, name, sizeof(node.name));
    node.position[0] = x;
    node.position[1] = y;
    node.position[2] = z;
    node.rotation[3] = qw;
    return node;
}

VRControllerRecord SeedController(const char* name, uint8_t button)
{
    VRControllerRecord record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name));
    for (float& axis : record.axes)
        axis = 255.0f;
    std::memset(record.buttons, 255, sizeof(record.buttons));
    record.buttons[0] = button;
    record.axes[0] = 0.5f;
    return record;
}
} // namespace

// vr_runtime_records: the suites' cases (a double-wide eye of 1512 x 1680 at
// 1.4, a scale of 20, a multi-pass runtime under a double-wide request, no
// sets, depth code 7, a hand node, eyes with positional tracking off, one
// controller name twice, non-finite and zero rotations, unterminated names,
// an all-zero and a finite projection).
void SeedVRRuntimeRecords(const std::filesystem::path& folder)
{
    SeedCase doubleWide;
    doubleWide.width = 1512;
    doubleWide.height = 1680;
    doubleWide.sets = 2;
    doubleWide.modes = 2;
    doubleWide.scale = 1.4f;
    FuzzSeed(folder, "vr_runtime_records", "double-wide", Encode(doubleWide));
    SeedCase large = doubleWide;
    large.modes = 1;
    large.width = large.height = 100;
    large.scale = 20.0f;
    FuzzSeed(folder, "vr_runtime_records", "scale-20", Encode(large));
    SeedCase resolve = large;
    resolve.scale = 1.0f;
    resolve.eyeFlags = 1;
    resolve.depth = 7;
    FuzzSeed(folder, "vr_runtime_records", "resolve-depth-7", Encode(resolve));
    SeedCase none;
    FuzzSeed(folder, "vr_runtime_records", "no-sets", Encode(none));
    SeedCase nodes;
    nodes.flags = 1 | 2 | 8;
    nodes.nodes = {SeedNode("HMD1_LeftEye", -0.5f, 1.7f, 0.2f, 1.0f),
                   SeedNode("HMD1_RightEye", -0.436f, 1.7f, 0.2f, 1.0f),
                   SeedNode("HMD1_LeftHand", 0.2f, 0.5f, 0.1f, 1.0f)};
    nodes.controllers = {SeedController("VR Pad", 1), SeedController("VR Pad", 0)};
    FuzzSeed(folder, "vr_runtime_records", "nodes-and-controllers", Encode(nodes));
    SeedCase bad = nodes;
    bad.flags = 1 | 2 | 4 | 16 | 32;
    bad.nodes = {SeedNode("HMD1_LeftEye", std::nanf(""), 0.0f, 0.0f, 0.0f),
                 SeedNode("HMD1_RightEye", INFINITY, 0.0f, 0.0f, std::nanf(""))};
    std::memset(bad.nodes[1].name, 'n', sizeof(bad.nodes[1].name));
    bad.controllers = {SeedController("VR Pad", 2)};
    std::memset(bad.controllers[0].name, 'c', sizeof(bad.controllers[0].name));
    bad.scale = std::nanf("");
    FuzzSeed(folder, "vr_runtime_records", "non-finite-and-unterminated", Encode(bad));
    SeedCase projection = doubleWide;
    projection.flags = 4;
    for (int32_t i = 0; i < 16; ++i)
        projection.projection[i] = float(i + 1);
    FuzzSeed(folder, "vr_runtime_records", "runtime-projection", Encode(projection));
}
FUZZ_SEEDS(SeedVRRuntimeRecords)
