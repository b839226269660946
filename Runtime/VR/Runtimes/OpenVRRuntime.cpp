/*
 * Connects the engine's VR device layer to the OpenVR client: it registers a device definition,
 * starts the client under Direct3D 11 or Vulkan, and fills a record of callbacks for poses, input,
 * projection and eye textures. The callbacks get no context argument, so they share one global
 * state and do nothing, or answer false or zero, while it is null. After a present, fresh poses go
 * into a render table and a game table; main-thread events then copy one or the other into the
 * table that node queries read. The render-thread shutdown event has to run before the main-thread
 * one, which deletes the state the former needs to stop the client.
 */
#include "Runtime/VR/Runtimes/OpenVRRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/VR/VRDefinitionRegistry.h"

namespace
{
using namespace openvr;

constexpr const char* kLibraryName = "openvr_api";
constexpr int32_t kRendererD3D11 = 2;
constexpr int32_t kRendererVulkan = 21;
// Slots 4 and 5 of the node table hold the hands, and slots 0 and 1 the eyes. ApplyPoses writes no
// other slot, so 2 and 3 keep what ResetNodeTable gave them.
constexpr int32_t kNodeLeftHand = 4;
constexpr int32_t kNodeRightHand = 5;
// Head height, in the client's metres, that ApplyPoses uses while no headset is connected, so that
// the eyes do not end up on the floor.
constexpr float kHeightWithoutHeadset = 1.75f;

// Process-wide values kept outside the state.
OpenVRRendererQuery g_RendererQuery = nullptr;
// Takes precedence over g_RendererQuery while it is set; see CurrentRenderer.
OpenVRRendererQuery g_RendererOverride = nullptr;
// While set, it replaces both the library load and the symbol search in LoadOpenVRApi.
OpenVRExportLookup g_ExportLookup = nullptr;
const VRDefinitionInterface* g_Registration = nullptr;
// Renderer number read once in OpenVRInitialize. It decides how the eye texture entries are
// stored, submitted and freed, so those three places have to agree on its meaning.
int32_t g_Renderer = 0;
// Owned here: OpenVRInitialize creates it and DeleteState destroys it. Callbacks can arrive before
// the one or after the other, which is why each entry point tests it for null.
OpenVRRuntimeState* g_State = nullptr;
// Allocated by OpenVRGetAdapterLuid, which hands out a pointer into it; that pointer dies with
// FreeAdapterLuid.
OpenVRAdapterLuid* g_AdapterLuid = nullptr;
// One mesh per eye. They lie outside the state, so DeleteState leaves them alone; they last until
// the next fetch or ResetOpenVRRuntime.
OpenVRHiddenAreaMesh g_Meshes[2];

// The viewport scale travels as the int32_t argument of a render event, so its bits are
// reinterpreted, not converted: 0x3F800000 becomes 1.0f. memcpy does this without breaking the
// aliasing rules.
float FloatOfBits(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int32_t BitsOfFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An index of -1 stands for "no such device or axis", because 0 is a valid axis.
void ResetSlot(OpenVRControllerSlot& slot)
{
    slot.deviceIndex = slot.thumbAxis = slot.triggerAxis = slot.secondTriggerAxis = -1;
}

// Zeroes the records and then sets the fourth rotation component to 1, since an all-zero
// quaternion is no rotation while (0, 0, 0, 1) is the identity.
void ResetNodeTable(VRNodeRecord* nodes)
{
    std::memset(nodes, 0, sizeof(VRNodeRecord) * kOpenVRNodeCount);
    for (int32_t i = 0; i < kOpenVRNodeCount; ++i)
        nodes[i].rotation[3] = 1.0f;
}

void FreeAdapterLuid()
{
    ORVEX_DELETE(g_AdapterLuid, kMemVR);
    g_AdapterLuid = nullptr;
}

void FreeMesh(OpenVRHiddenAreaMesh& mesh)
{
    ORVEX_FREE(kMemVR, mesh.indices);
    ORVEX_FREE(kMemVR, mesh.vertices);
    mesh = OpenVRHiddenAreaMesh();
}

// Under Vulkan the entry is a VRVulkanTextureData_t that CreateEyeTexture allocated, so it is
// deleted here. Under Direct3D 11 it is the caller's pointer and is merely forgotten. Clearing the
// entry keeps a second call from deleting it twice.
void FreeEyeTextureEntry(OpenVRRuntimeState& state, int32_t eye)
{
    if (g_Renderer == kRendererVulkan && state.eyeTextures[eye] != nullptr)
        ORVEX_DELETE(static_cast<VRVulkanTextureData_t*>(state.eyeTextures[eye]), kMemVR);
    state.eyeTextures[eye] = nullptr;
}

// The eye entries go first because the state holds the pointers to them. Calling this with no
// state is harmless, which lets the shutdown, restart and reset paths all use it.
void DeleteState()
{
    if (g_State == nullptr)
        return;
    FreeEyeTextureEntry(*g_State, 0);
    FreeEyeTextureEntry(*g_State, 1);
    ORVEX_DELETE(g_State, kMemVR);
    g_State = nullptr;
}

// Answers 0 when neither query is set. OpenVRInitialize accepts no such renderer, so the device
// then refuses to start.
int32_t CurrentRenderer()
{
    if (g_RendererOverride != nullptr)
        return g_RendererOverride();
    return g_RendererQuery != nullptr ? g_RendererQuery() : 0;
}

// --- Starting the client ------------------------------------------------

void LogInitError(const OpenVRApiTable& api, const char* format, int32_t error)
{
    // Both texts are tested for null before logging, because a null argument for %s is undefined.
    const char* symbol = api.VR_GetVRInitErrorAsSymbol(error);
    const char* description = api.VR_GetVRInitErrorAsEnglishDescription(error);
    ORVEX_ERROR(format, symbol != nullptr ? symbol : "", description != nullptr ? description : "");
}

// Expects api.system to be null on entry, since the success test reads it even when
// VR_InitInternal failed and no interface was asked for. On failure it leaves the pointer null
// again, which tells OpenVRInitialize that there is no system left to shut down.
bool StartSystem(OpenVRApiTable& api)
{
    int32_t error = kInitErrorNone;
    api.VR_InitInternal(&error, kApplicationScene);
    if (error == kInitErrorNone)
        api.system = static_cast<IVRSystem*>(api.VR_GetGenericInterface(kSystemVersion, &error));
    if (api.system != nullptr && error == kInitErrorNone)
        return true;
    LogInitError(api, "VR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", error);
    if (api.system != nullptr)
    {
        api.VR_ShutdownInternal();
        api.system = nullptr;
    }
    return false;
}

// Needs a client started by StartSystem. A missing chaperone gives just a warning, while a missing
// compositor fails the start, because poses, timing and submission all go through it.
bool StartCompositor(OpenVRApiTable& api)
{
    int32_t error = kInitErrorNone;
    api.chaperone = static_cast<IVRChaperone*>(api.VR_GetGenericInterface(kChaperoneVersion, &error));
    if (api.chaperone == nullptr || error != kInitErrorNone)
    {
        const char* symbol = api.VR_GetVRInitErrorAsSymbol(error);
        const char* description = api.VR_GetVRInitErrorAsEnglishDescription(error);
        ORVEX_WARNING("VR: OpenVR Warning! VRChaperone failed initialization with error code %s: \"%s\"!",
                      symbol != nullptr ? symbol : "", description != nullptr ? description : "");
    }
    // The same variable serves both requests, so a chaperone error has to be cleared before the
    // compositor's result is judged.
    error = kInitErrorNone;
    api.compositor = static_cast<IVRCompositor*>(api.VR_GetGenericInterface(kCompositorVersion, &error));
    if (api.compositor == nullptr || error != kInitErrorNone)
    {
        LogInitError(api, "VR: OpenVR ERROR! Compositor failed initialization with error code %s: \"%s\"!", error);
        api.compositor = nullptr;
        return false;
    }
    return true;
}

// --- Poses --------------------------------------------------------------

// The client's right-handed 3 x 4 matrix as the engine's left-handed 4 x 4:
// the terms that mix z with x or y and the z translation change sign.
Matrix4x4f ConvertMatrix(const HmdMatrix34_t& m)
{
    Matrix4x4f out;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c)
        {
            // Negating the z axis on both sides of the transform flips a term once for a z row and
            // once for a z column. The term m[2][2] is hit twice and keeps its sign, whereas a z
            // translation of 2 becomes -2.
            const bool flip = (r == 2 && (c == 0 || c == 1 || c == 3)) || (c == 2 && r != 2);
            out.Get(r, c) = flip ? -m.m[r][c] : m.m[r][c];
        }
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return out;
}

void SetNode(VRNodeRecord& node, const char* name, const Matrix4x4f& m)
{
    // The name is cleared first and copied one byte short of the field, so it ends in a zero even
    // when it is cut.
    std::memset(node.name, 0, sizeof(node.name));
    std::strncpy(node.name, name, sizeof(node.name) - 1);
    node.position[0] = m.Get(0, 3);
    node.position[1] = m.Get(1, 3);
    node.position[2] = m.Get(2, 3);
    const Quaternionf q = Matrix4x4ToQuaternion(m);
    node.rotation[0] = q.x;
    node.rotation[1] = q.y;
    node.rotation[2] = q.z;
    node.rotation[3] = q.w;
}

void SetIdentityNode(VRNodeRecord& node, const char* name)
{
    SetNode(node, name, Matrix4x4f());
}

// What one pose pass needs of the client, asked once per update.
struct DeviceRoles
{
    Matrix4x4f eyeToHead[2];
    int32_t role[kMaxTrackedDevices];
};

// Turns one set of device poses into node records, and runs twice per update: for the render poses
// and for the game poses. Nodes it does not write keep their last value, so a hand whose
// controller lost its role stays where it was.
void ApplyPoses(const TrackedDevicePose_t* poses, const DeviceRoles& roles, VRNodeRecord* nodes)
{
    const TrackedDevicePose_t& head = poses[kHeadDeviceIndex];
    bool eyes = true;
    Matrix4x4f headMatrix;
    if (head.deviceIsConnected)
    {
        // A connected headset that is neither tracking nor out of range, for example while
        // calibrating, leaves both eye nodes at their previous pose instead of making the view
        // jump.
        eyes = head.trackingResult == kTrackingRunningOK || head.trackingResult == kTrackingRunningOutOfRange;
        if (eyes)
            headMatrix = ConvertMatrix(head.deviceToAbsoluteTracking);
    }
    else
    {
        headMatrix.SetTranslate(Vector3f(0.0f, kHeightWithoutHeadset, 0.0f));
    }
    if (eyes)
    {
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f eyeMatrix = headMatrix;
            // The eye offset is given in head space, so it has to be multiplied on the right of
            // the head matrix; the other order would turn the head around the wrong origin.
            eyeMatrix *= roles.eyeToHead[eye];
            SetNode(nodes[eye], eye == 0 ? "HMD1_LeftEye" : "HMD1_RightEye", eyeMatrix);
        }
    }
    // Starts at 1 because index 0 is the headset. If two devices report the same hand, the higher
    // index is written last and wins, which matches the index UpdateOpenVRPoses keeps for that
    // hand.
    for (int32_t i = 1; i < kMaxTrackedDevices; ++i)
    {
        const int32_t role = roles.role[i];
        if (role != kRoleLeftHand && role != kRoleRightHand)
            continue;
        VRNodeRecord& node = nodes[role == kRoleLeftHand ? kNodeLeftHand : kNodeRightHand];
        const char* name = role == kRoleLeftHand ? "HMD1_LeftHand" : "HMD1_Righthand";
        // Unlike the eyes, a hand without a valid pose is set to the identity and does not hold
        // its last position.
        if (poses[i].poseIsValid)
            SetNode(node, name, ConvertMatrix(poses[i].deviceToAbsoluteTracking));
        else
            SetIdentityNode(node, name);
    }
}

// Finds which of the five axes serve as thumb control and triggers. With the types trackpad,
// trigger, trigger on axes 0 to 2, the slot becomes thumb 0, trigger 1, second trigger 2. An index
// below zero leaves the slot empty. UpdateOpenVRPoses calls this just when a hand's device index
// changes, which spares the property queries in other frames.
void DiscoverAxes(IVRSystem& system, OpenVRControllerSlot& slot, int32_t index)
{
    ResetSlot(slot);
    slot.deviceIndex = index;
    if (index < 0)
        return;
    for (int32_t k = 0; k < 5; ++k)
    {
        int32_t error = 0;
        // The axis type properties have consecutive numbers, so adding k to the first one selects
        // axis k.
        const int32_t type = system.GetInt32TrackedDeviceProperty(static_cast<uint32_t>(index), kPropAxis0Type + k,
                                                                  &error);
        if (type == kAxisTrackPad || type == kAxisJoystick)
            slot.thumbAxis = k;
        else if (type == kAxisTrigger)
        {
            if (slot.triggerAxis < 0)
                slot.triggerAxis = k;
            else
                slot.secondTriggerAxis = k;
        }
    }
}

// The caller has to make sure that the compositor exists. The valid flags and values are cleared
// before the query, so a failed query reports no data and not the previous frame's numbers.
void UpdateStatistics(const OpenVRApiTable& api, VRDeviceCallbacks* record)
{
    if (record == nullptr)
        return;
    record->gpuTimeValid = 0;
    record->gpuTimeLastFrame = 0.0f;
    record->droppedFrameCountValid = 0;
    record->droppedFrameCount = 0;
    record->framePresentCountValid = 0;
    record->framePresentCount = 0;
    Compositor_FrameTiming timing;
    std::memset(&timing, 0, sizeof(timing));
    // The client reads this field to learn which layout of the structure the caller was built
    // with, so it has to be set before the call.
    timing.size = sizeof(timing);
    if (!api.compositor->GetFrameTiming(&timing, 0))
        return;
    record->gpuTimeValid = 1;
    record->gpuTimeLastFrame = timing.totalRenderGpuMs;
    record->droppedFrameCountValid = 1;
    record->droppedFrameCount = static_cast<int32_t>(timing.numDroppedFrames);
    record->framePresentCountValid = 1;
    record->framePresentCount = static_cast<int32_t>(timing.numFramePresents);
}

// --- Hidden-area meshes -------------------------------------------------

void FetchHiddenAreaMesh(IVRSystem& system, int32_t eye)
{
    OpenVRHiddenAreaMesh& mesh = g_Meshes[eye];
    // The old mesh is released before anything can fail, so each early return below leaves an
    // empty mesh with an index count of 0 and not a stale one.
    FreeMesh(mesh);
    const HiddenAreaMesh_t answer = system.GetHiddenAreaMesh(eye, kHiddenAreaStandard);
    if (answer.triangleCount == 0 || answer.vertexData == nullptr)
        return;
    // The limit is tested before the sizes are computed, which bounds the allocations below
    // however large the reported count is.
    if (answer.triangleCount > kOpenVRMaxHiddenAreaTriangles)
    {
        ORVEX_WARNING("VR: OpenVR hidden-area mesh of eye %d has %u triangles, more than %u: not used", eye,
                      answer.triangleCount, kOpenVRMaxHiddenAreaTriangles);
        return;
    }
    // The client gives three separate vertices per triangle, each of two floats. Two triangles
    // therefore take 6 vertices, 12 floats and 6 indices.
    const size_t count = static_cast<size_t>(answer.triangleCount) * 3;
    mesh.vertices = static_cast<float*>(ORVEX_MALLOC_NULL(kMemVR, count * 2 * sizeof(float)));
    mesh.indices = static_cast<uint32_t*>(ORVEX_MALLOC_NULL(kMemVR, count * sizeof(uint32_t)));
    if (mesh.vertices == nullptr || mesh.indices == nullptr)
    {
        FreeMesh(mesh);
        return;
    }
    std::memcpy(mesh.vertices, answer.vertexData, count * 2 * sizeof(float));
    // No vertices are shared, so the index list simply counts up: 0, 1, 2 for the first triangle,
    // 3, 4, 5 for the second.
    for (size_t i = 0; i < count; ++i)
        mesh.indices[i] = static_cast<uint32_t>(i);
    mesh.indexCount = static_cast<int32_t>(count);
}

// --- Device information ---------------------------------------------------

void ReadString(IVRSystem& system, int32_t property, CoreString& out)
{
    char buffer[kStringPropertyLength];
    std::memset(buffer, 0, sizeof(buffer));
    system.GetStringTrackedDeviceProperty(kHeadDeviceIndex, property, buffer, sizeof(buffer), nullptr);
    // The last byte is forced to zero so that assign stops inside the buffer whatever the client
    // wrote.
    buffer[sizeof(buffer) - 1] = '\0';
    out.assign(buffer);
}

// Falls back to 16384 when the graphics caps give no positive limit, so RefreshEyeTextureSize does
// not reject every size.
int32_t TextureLimit()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.maxTextureSize > 0 ? caps.maxTextureSize : 16384;
}

// Chooses the eye texture size and writes it to the record. It runs at the end of each main-thread
// frame as well as from RefreshInfo, so a changed recommendation or a low-resource request takes
// effect while running. The record must not be null.
void RefreshEyeTextureSize(OpenVRRuntimeState& state, VRDeviceCallbacks* record)
{
    uint32_t width = kOpenVRDefaultEyeWidth;
    uint32_t height = kOpenVRDefaultEyeHeight;
    if (state.api.system != nullptr)
    {
        uint32_t w = 0, h = 0;
        state.api.system->GetRecommendedRenderTargetSize(&w, &h);
        const uint32_t limit = static_cast<uint32_t>(TextureLimit());
        // A recommendation is taken whole or not at all: if either side is zero or over the limit,
        // both default values stay, so width and height always come from the same source.
        if (w > 0 && h > 0 && w <= limit && h <= limit)
        {
            width = w;
            height = h;
        }
    }
    if (state.api.compositor != nullptr && state.api.compositor->ShouldAppRenderWithLowResources())
    {
        // Halved, but never to nothing.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    // Compares with the record before overwriting it. Without this test the current eye textures
    // would be invalidated on every frame. The callback runs after the new values are stored, so
    // code that it triggers reads the new size.
    const bool changed = record->stereoModes != 7 || record->eyeTextureWidth != static_cast<int32_t>(width) ||
                         record->eyeTextureHeight != static_cast<int32_t>(height) || record->eyeTextureSetCount != 1;
    record->stereoModes = 7;
    record->eyeTextureWidth = static_cast<int32_t>(width);
    record->eyeTextureHeight = static_cast<int32_t>(height);
    record->eyeTextureSetCount = 1;
    if (changed && g_Registration != nullptr && g_Registration->InvalidateCurrentEyeTextures != nullptr)
        g_Registration->InvalidateCurrentEyeTextures();
}

// Turns a tangent from the raw projection into degrees without its sign: -1 and 1 both give 45.
float HalfAngle(float tangent)
{
    return std::atan(std::fabs(tangent)) * 180.0f / 3.14159265358979f;
}

// Fills the descriptive part of the record: model name, texture size, field of view, aspect and
// refresh rate. Without a system it still writes usable defaults. The strings are read just while
// the headset is connected, so earlier ones survive a disconnect.
void RefreshInfo(VRDeviceCallbacks* record)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr || record == nullptr)
        return;
    IVRSystem* system = state->api.system;
    if (system != nullptr && system->IsTrackedDeviceConnected(kHeadDeviceIndex))
    {
        ReadString(*system, kPropTrackingSystemName, state->trackingSystemName);
        ReadString(*system, kPropModelNumber, state->modelNumber);
        ReadString(*system, kPropRenderModelName, state->renderModelName);
        ReadString(*system, kPropSerialNumber, state->serialNumber);
        std::memset(record->model, 0, sizeof(record->model));
        std::strncpy(record->model, state->modelNumber.c_str(), sizeof(record->model) - 1);
    }
    RefreshEyeTextureSize(*state, record);
    // Half-angles in degrees: left, right, top, bottom of each eye.
    float angles[2][4];
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        float t[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        if (system != nullptr)
            system->GetProjectionRaw(eye, &t[0], &t[1], &t[2], &t[3]);
        for (int32_t i = 0; i < 4; ++i)
            angles[eye][i] = system != nullptr ? HalfAngle(t[i]) : 45.0f;
    }
    // The vertical field of view is twice the larger of the top and bottom angles, and the wider
    // eye decides. It therefore covers an eye whose view is not symmetric.
    const float eye0 = 2.0f * std::max(angles[0][2], angles[0][3]);
    const float eye1 = 2.0f * std::max(angles[1][2], angles[1][3]);
    record->fieldOfView = std::max(eye0, eye1);
    const float toRadians = 3.14159265358979f / 180.0f;
    // Takes the outer angles, left of eye 0 and right of eye 1. With the 45 degree defaults both
    // tangents are tan(45) = 1, the field of view is 90 and the aspect is 1.
    const float horizontal = std::tan((angles[0][0] + angles[1][1]) * toRadians / 2.0f);
    const float vertical = std::tan(record->fieldOfView * toRadians / 2.0f);
    record->aspect = vertical != 0.0f ? horizontal / vertical : 1.0f;
    record->deviceViewRect[0] = 0.15f;
    record->deviceViewRect[1] = 0.15f;
    record->deviceViewRect[2] = 0.7f;
    record->deviceViewRect[3] = 0.7f;
    // 90 stands until the client reports a positive rate without an error.
    record->refreshRate = 90.0f;
    if (system != nullptr)
    {
        int32_t error = 0;
        const float rate = system->GetFloatTrackedDeviceProperty(kHeadDeviceIndex, kPropDisplayFrequency, &error);
        if (error == kPropertyErrorNone && rate > 0.0f)
            record->refreshRate = rate;
    }
}

// --- Submitting -----------------------------------------------------------

int32_t TextureType()
{
    // OpenVRInitialize admits just two renderers: 2 takes the DirectX case and 21 the default one.
    switch (g_Renderer)
    {
    case 1:
    case 2:
        return kTextureDirectX;
    case 8:
    case 11:
    case 17:
        return kTextureOpenGL;
    default:
        return kTextureVulkan;
    }
}

// Hands both eyes to the compositor. Bit 1 of submitMode selects one texture per eye, otherwise
// both eyes read entry 0; bit 2 says that the eyes lie side by side in one texture.
void SubmitEyes(OpenVRRuntimeState& state)
{
    if (state.api.compositor == nullptr)
        return;
    const float s = FloatOfBits(state.viewportScale);
    const bool doubleWide = (state.submitMode & 2) != 0;
    const bool multiPass = (state.submitMode & 1) != 0;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        VRTextureBounds_t bounds;
        // The v range runs from s down to 0, which turns the image upside down for the compositor.
        // The scale s limits the area to the part that was rendered. With s = 0.5 and side-by-side
        // eyes, eye 1 gets u from 0.25 to 0.5 and v from 0.5 to 0.
        if (doubleWide)
            bounds = {eye * s / 2.0f, s, eye * s / 2.0f + s / 2.0f, 0.0f};
        else
            bounds = {0.0f, s, s, 0.0f};
        void* entry = state.eyeTextures[multiPass ? eye : 0];
        Texture_t texture;
        texture.type = TextureType();
        texture.colorSpace = kColorSpaceAuto;
        // For Vulkan the handle is the address of the data block itself. Otherwise the entry
        // points to a slot that holds the texture, and it is read at each submit, so the slot has
        // to stay valid until the eye texture is destroyed.
        if (g_Renderer == kRendererVulkan)
            texture.handle = entry;
        else
            texture.handle = entry != nullptr ? *static_cast<void**>(entry) : nullptr;
        state.api.compositor->Submit(eye, &texture, &bounds, 0);
    }
}

// --- Callbacks ------------------------------------------------------------

void OnMainThreadEvent(int32_t event, int32_t)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr)
        return;
    switch (event)
    {
    // Swaps in the render poses late in the frame, so that what GetNode answers from here on
    // matches the poses being rendered.
    case kVRMainLateUpdate:
        std::memcpy(state->nodes, state->renderNodes, sizeof(state->nodes));
        break;
    // Puts the game poses in place for the next frame's simulation. The lock pairs with the one in
    // UpdateOpenVRPoses, which writes gameNodes from the render thread; without it the copy could
    // mix two updates.
    case kVRMainEndOfFrame:
    {
        {
            Mutex::AutoLock lock(state->nodeLock);
            std::memcpy(state->nodes, state->gameNodes, sizeof(state->nodes));
        }
        if (state->callbacks != nullptr)
            RefreshEyeTextureSize(*state, state->callbacks);
        break;
    }
    // The seated zero pose has a meaning in the seated space, so the request is ignored in any
    // other.
    case kVRMainRecenter:
        if (state->api.compositor != nullptr && state->api.system != nullptr &&
            state->api.compositor->GetTrackingSpace() == kTrackingSeated)
            state->api.system->ResetSeatedZeroPose();
        break;
    case kVRMainShutdown:
        FreeAdapterLuid();
        DeleteState();
        break;
    default:
        break;
    }
}

int32_t OnRenderThreadEvent(int32_t event, int32_t data)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr)
        return 0;
    switch (event)
    {
    // With submitMode at 0 there are no eye textures to show, as before the first CreateEyeTexture
    // or after a DestroyEyeTexture, and nothing is submitted.
    case kVRRenderEndOfFrame:
        if ((state->submitMode & 3) != 0)
            SubmitEyes(*state);
        break;
    // Poses are fetched right after the present because the compositor's wait blocks until it is
    // time to begin the next frame; that wait paces the render thread.
    case kVRRenderPostPresent:
        UpdateOpenVRPoses(*state);
        break;
    case kVRRenderFrameViewportScale:
        state->viewportScale = data;
        break;
    case kVRRenderShutdown:
        if (state->callbacks != nullptr)
            state->callbacks->nativeHandle = nullptr;
        // The interfaces belong to the client and end with it. They are cleared before the
        // shutdown call, so that callbacks which test them turn away and do not use a dead
        // pointer.
        state->api.system = nullptr;
        state->api.chaperone = nullptr;
        state->api.compositor = nullptr;
        if (state->api.VR_ShutdownInternal != nullptr)
            state->api.VR_ShutdownInternal();
        FreeAdapterLuid();
        ORVEX_LOG("OpenVR Shutdown");
        break;
    default:
        break;
    }
    return 0;
}

// Copies from the table that the main-thread events fill, so the answer depends on the point in
// the frame: game poses during simulation, render poses after the late update.
bool GetNode(int32_t index, VRNodeRecord* node)
{
    if (g_State == nullptr || node == nullptr || index < 0 || index > 5)
        return false;
    *node = g_State->nodes[index];
    return true;
}

// Writes one hand's state into its own set of axis and button positions, so records of the left
// and right hand never use the same index. It also adds this hand's share to the combined axis.
// The slot has to hold a valid device index.
void FillController(const OpenVRControllerSlot& slot, bool left, IVRSystem& system, VRControllerRecord& record,
                    float& combined)
{
    VRControllerState_t state;
    std::memset(&state, 0, sizeof(state));
    // A failed call may have written part of the structure, so it is zeroed again and the controls
    // read as released.
    if (!system.GetControllerState(static_cast<uint32_t>(slot.deviceIndex), &state, sizeof(state)))
        std::memset(&state, 0, sizeof(state));
    std::memset(record.name, 0, sizeof(record.name));
    std::strcpy(record.name, left ? "OpenVR Controller - Left" : "OpenVR Controller - Right");
    auto axis = [&](int32_t index) -> const VRControllerAxis_t* {
        return index >= 0 && index < 5 ? &state.axis[index] : nullptr;
    };
    const VRControllerAxis_t* thumb = axis(slot.thumbAxis);
    const VRControllerAxis_t* trigger = axis(slot.triggerAxis);
    const VRControllerAxis_t* grip = axis(slot.secondTriggerAxis);
    const uint64_t pressed = state.buttonPressed;
    const uint64_t touched = state.buttonTouched;
    auto bit = [](uint64_t mask, int32_t b) { return static_cast<uint8_t>((mask >> b) & 1u); };
    record.axes[left ? 0 : 3] = thumb != nullptr ? thumb->x : 0.0f;
    record.axes[left ? 1 : 4] = thumb != nullptr ? -thumb->y : 0.0f;
    record.axes[left ? 8 : 9] = trigger != nullptr ? trigger->x : 0.0f;
    // A controller with a second trigger axis gives an analog grip value; one without it gives 1
    // or 0 from button bit 2.
    record.axes[left ? 10 : 11] = grip != nullptr ? grip->x : (bit(pressed, 2) ? 1.0f : 0.0f);
    record.buttons[left ? 8 : 9] = bit(pressed, 32);
    record.buttons[left ? 2 : 0] = bit(pressed, 1);
    record.buttons[left ? 16 : 17] = bit(touched, 32);
    record.buttons[left ? 14 : 15] = bit(touched, 33);
    // The left hand counts negative and the right hand positive: 0.25 on the left and 1.0 on the
    // right give 0.75.
    combined += left ? -state.axis[1].x : state.axis[1].x;
}

// Records are packed without gaps, so a lone right controller lands in records[0]. The array needs
// room for two. Records beyond the connected controllers are not touched.
void GetControllerStates(VRControllerRecord* records)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr || records == nullptr || state->api.system == nullptr)
        return;
    float combined = 0.0f;
    int32_t filled = 0;
    const OpenVRControllerSlot* slots[2] = {&state->leftController, &state->rightController};
    for (int32_t s = 0; s < 2; ++s)
    {
        if (slots[s]->deviceIndex < 0)
            continue;
        FillController(*slots[s], s == 0, *state->api.system, records[filled], combined);
        ++filled;
    }
    // Runs as a second pass because the sum is complete only after both hands have been read; each
    // filled record gets the same value.
    for (int32_t i = 0; i < filled; ++i)
        records[i].axes[2] = combined;
}

// Remembers the texture of one eye for SubmitEyes. Under Vulkan it builds an owned data block from
// the image handle and the device context; under Direct3D 11 it keeps the pointer it was given.
bool CreateEyeTexture(int32_t eye, int32_t, void*, int32_t stereoMode, const VREyeTextureDescription* description,
                      void* handleB)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr)
        return false;
    state->submitMode = stereoMode;
    if (eye < 0 || eye > 1)
        return false;
    if (g_Renderer == kRendererVulkan)
    {
        // Releases the entry of an earlier call first, since storing the new block would otherwise
        // leak the old one. With a null handle the eye is thus left without a texture.
        FreeEyeTextureEntry(*state, eye);
        if (handleB == nullptr)
            return false;
        VRVulkanTextureData_t* data = ORVEX_NEW(VRVulkanTextureData_t, kMemVR);
        // Zeroed so that the size, sample count and format are 0, not garbage, when no description
        // is given.
        std::memset(data, 0, sizeof(*data));
        // The whole 64-bit image handle the back end stored in the slot.
        std::memcpy(&data->image, handleB, sizeof(data->image));
        const VKContext& vk = GetVKContext();
        data->device = vk.device;
        data->physicalDevice = vk.physicalDevice;
        data->instance = vk.instance;
        data->queue = vk.graphicsQueue;
        data->queueFamilyIndex = vk.queueFamilyIndex;
        if (description != nullptr)
        {
            data->width = static_cast<uint32_t>(description->width);
            data->height = static_cast<uint32_t>(description->height);
            data->sampleCount = static_cast<uint32_t>(description->sampleCount);
            data->format = description->sRGB ? kFormatR8G8B8A8Srgb : kFormatR8G8B8A8Unorm;
        }
        state->eyeTextures[eye] = data;
    }
    else if (g_Renderer == kRendererD3D11)
    {
        state->eyeTextures[eye] = handleB;
    }
    return false;
}

bool DestroyEyeTexture(int32_t eye, int32_t)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr)
        return false;
    if (eye >= 0 && eye <= 1)
        FreeEyeTextureEntry(*state, eye);
    // Turns submission off for both eyes, even if just one was destroyed, until CreateEyeTexture
    // sets a mode again.
    state->submitMode = 0;
    return false;
}

// Builds an off-centre projection from the client's tangents. Eyes 0 and 1 get their own frustum;
// any higher number gets one that spans both. When it returns false the matrix is left unwritten.
bool GetProjectionMatrix(int32_t eye, float nearPlane, float farPlane, float matrix[16])
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr || state->api.system == nullptr || eye < 0)
        return false;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    IVRSystem& system = *state->api.system;
    if (eye <= 1)
    {
        system.GetProjectionRaw(eye, &left, &right, &top, &bottom);
    }
    else
    {
        float l1, r1, t1, b1;
        system.GetProjectionRaw(0, &left, &right, &top, &bottom);
        system.GetProjectionRaw(1, &l1, &r1, &t1, &b1);
        // The shared frustum takes its left, top and bottom from eye 0 and its right edge from eye
        // 1, so it reaches across the outer edges of both.
        right = r1;
    }
    const float eps = 1e-6f;
    // Four tangents near zero mean that the client gave no projection; a frustum of no width would
    // divide by zero.
    if (std::fabs(left) < eps && std::fabs(right) < eps && std::fabs(top) < eps && std::fabs(bottom) < eps)
        return false;
    Matrix4x4f m;
    // A tangent times the near distance gives the edge on the near plane: -1.2 at a near plane of
    // 0.1 becomes -0.12.
    m.SetFrustum(left * nearPlane, right * nearPlane, bottom * nearPlane, top * nearPlane, nearPlane, farPlane);
    for (int32_t i = 0; i < 16; ++i)
        matrix[i] = m[i];
    return true;
}

// The pointers lead into g_Meshes and are not copies, so the caller must not free them or keep
// them past the next fetch or reset. An eye without a mesh still returns true, with a count of 0.
bool GetOcclusionMesh(int32_t eye, const float** vertices, const uint32_t** indices, int32_t* count)
{
    if (vertices == nullptr || indices == nullptr || count == nullptr)
        return false;
    const OpenVRHiddenAreaMesh& mesh = g_Meshes[eye != 0 ? 1 : 0];
    *vertices = mesh.vertices;
    *indices = mesh.indices;
    *count = mesh.indexCount;
    return true;
}

int32_t GetTrackingSpaceType()
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr || state->api.compositor == nullptr)
        return 0;
    return state->api.compositor->GetTrackingSpace() != 0 ? 1 : 0;
}

bool SetTrackingSpaceType(int32_t type)
{
    OpenVRRuntimeState* state = g_State;
    if (state == nullptr || state->api.compositor == nullptr)
        return false;
    state->api.compositor->SetTrackingSpace(type != 0 ? kTrackingStanding : kTrackingSeated);
    return true;
}

// Called last in OpenVRInitialize, so a failed start leaves the engine's record without callbacks
// into this runtime.
void WriteCallbacks(VRDeviceCallbacks* record, const OpenVRApiTable& api)
{
    record->deviceViewMode = 1;
    record->handlesFramePacing = 1;
    record->fenceMode = 2;
    record->gpuFlushMode = 2;
    record->hasTrackedNodes = 1;
    record->hasFieldOfView = 1;
    record->hasAspect = 1;
    record->hasStereoSeparation = 1;
    record->hasDeviceViewRect = 1;
    record->nativeHandle = api.system;
    record->onMainThreadEvent = &OnMainThreadEvent;
    record->onRenderThreadEvent = &OnRenderThreadEvent;
    record->getNode = &GetNode;
    record->getControllerStates = &GetControllerStates;
    record->refreshInfo = &RefreshInfo;
    record->createEyeTexture = &CreateEyeTexture;
    record->destroyEyeTexture = &DestroyEyeTexture;
    record->getProjectionMatrix = &GetProjectionMatrix;
    record->getOcclusionMesh = &GetOcclusionMesh;
    record->getTrackingSpaceType = &GetTrackingSpaceType;
    record->setTrackingSpaceType = &SetTrackingSpaceType;
}

void RaiseD3D11GpuThreadPriority()
{
    // Raises the priority of the device's GPU work to 7, the top of DXGI's range of -7 to 7.
    // Failure at any step is ignored, since the runtime works without it.
    d3d11::Device* device = GetD3D11Device();
    if (device == nullptr)
        return;
    d3d11::DxgiDevice* dxgi = nullptr;
    if (d3d11::Succeeded(device->QueryInterface(d3d11::kIidDxgiDevice, reinterpret_cast<void**>(&dxgi))) &&
        dxgi != nullptr)
    {
        dxgi->SetGPUThreadPriority(7);
        // QueryInterface added a reference, which is given back here.
        dxgi->Release();
    }
}

void* LookUpExport(void* module, const char* name)
{
    if (g_ExportLookup != nullptr)
        return g_ExportLookup(name);
    return FindNativePluginSymbol(module, name);
}
} // namespace

// Starts with empty controller slots, identity poses and a full-size viewport, so the callbacks
// have sound values before the first update or scale event. The zeroed api table matters too: a
// nonzero loaded flag would make LoadOpenVRApi skip the binding.
OpenVRRuntimeState::OpenVRRuntimeState()
    : trackingSystemName(kMemVR), modelNumber(kMemVR), renderModelName(kMemVR), serialNumber(kMemVR)
{
    ResetSlot(leftController);
    ResetSlot(rightController);
    std::memset(&api, 0, sizeof(api));
    viewportScale = BitsOfFloat(1.0f);
    ResetNodeTable(nodes);
    ResetNodeTable(renderNodes);
    ResetNodeTable(gameNodes);
}

// Binds the client's entry points into the table, or returns at once if that table is already
// bound. The loaded flag is set just when all names were found, so a later call on a partly filled
// table tries again.
bool LoadOpenVRApi(OpenVRApiTable& api, const char* libraryName)
{
    if (api.loaded)
        return true;
    void* module = nullptr;
    if (g_ExportLookup == nullptr)
    {
        FindNativePlugin(libraryName, &module);
        if (module == nullptr)
            return false;
    }
    bool bound = true;
    // Takes the slot by reference and casts the symbol to that slot's own function type. A missing
    // symbol does not stop the binding, so one run logs all missing names.
    auto bind = [&](auto& slot, const char* name)
    {
        void* symbol = LookUpExport(module, name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
        if (symbol == nullptr)
        {
            ORVEX_ERROR("VR: OpenVR could not be loaded: Failed to load symbol %s. This is likely due to an old "
                        "version of the SteamVR package that contains openvr_api.dll. Please update to the latest "
                        "SteamVR package.",
                        name);
            bound = false;
        }
    };
    bind(api.VR_InitInternal, "VR_InitInternal");
    bind(api.VR_ShutdownInternal, "VR_ShutdownInternal");
    bind(api.VR_IsHmdPresent, "VR_IsHmdPresent");
    bind(api.VR_GetGenericInterface, "VR_GetGenericInterface");
    bind(api.VR_GetVRInitErrorAsSymbol, "VR_GetVRInitErrorAsSymbol");
    bind(api.VR_GetVRInitErrorAsEnglishDescription, "VR_GetVRInitErrorAsEnglishDescription");
    api.loaded = bound ? 1 : 0;
    return bound;
}

// Fetches new poses and spreads them over the render and game tables, then refreshes the
// controller slots. It runs once during the start and after that on each post-present event. It
// can block in WaitGetPoses, so nodeLock is taken just for the short write that follows.
void UpdateOpenVRPoses(OpenVRRuntimeState& state)
{
    IVRSystem* system = state.api.system;
    IVRCompositor* compositor = state.api.compositor;
    if (system == nullptr || compositor == nullptr)
        return;
    TrackedDevicePose_t renderPoses[kMaxTrackedDevices];
    TrackedDevicePose_t gamePoses[kMaxTrackedDevices];
    std::memset(renderPoses, 0, sizeof(renderPoses));
    std::memset(gamePoses, 0, sizeof(gamePoses));
    compositor->WaitGetPoses(renderPoses, kMaxTrackedDevices, gamePoses, kMaxTrackedDevices);
    UpdateStatistics(state.api, state.callbacks);

    DeviceRoles roles;
    // The eye offsets are asked for on every update because they can change while running, for
    // example when the wearer adjusts the lens distance.
    for (int32_t eye = 0; eye < 2; ++eye)
        roles.eyeToHead[eye] = ConvertMatrix(system->GetEyeToHeadTransform(eye));
    // Stays at -1 when no controller claims the hand. The comparison at the end then empties that
    // slot, and GetControllerStates skips it.
    int32_t leftIndex = -1, rightIndex = -1;
    roles.role[0] = 0;
    for (int32_t i = 1; i < kMaxTrackedDevices; ++i)
    {
        roles.role[i] = 0;
        if (system->GetTrackedDeviceClass(static_cast<uint32_t>(i)) != kDeviceClassController)
            continue;
        const int32_t role = system->GetControllerRoleForTrackedDeviceIndex(static_cast<uint32_t>(i));
        if (role == kRoleLeftHand)
            leftIndex = i;
        else if (role == kRoleRightHand)
            rightIndex = i;
        else
            continue;
        roles.role[i] = role;
    }
    ApplyPoses(renderPoses, roles, state.renderNodes);
    {
        Mutex::AutoLock lock(state.nodeLock);
        ApplyPoses(gamePoses, roles, state.gameNodes);
    }
    if (leftIndex != state.leftController.deviceIndex)
        DiscoverAxes(*system, state.leftController, leftIndex);
    if (rightIndex != state.rightController.deviceIndex)
        DiscoverAxes(*system, state.rightController, rightIndex);
}

bool OpenVRInitialize(VRDeviceCallbacks* callbacks)
{
    // The renderer is settled before the old state is deleted or the library loaded, so with an
    // unsupported renderer neither happens.
    g_Renderer = CurrentRenderer();
    if (g_Renderer != kRendererD3D11 && g_Renderer != kRendererVulkan)
        return false;
    if (callbacks == nullptr)
        return false;
    DeleteState();
    g_State = ORVEX_NEW(OpenVRRuntimeState, kMemVR);
    OpenVRRuntimeState& state = *g_State;
    // The state keeps this pointer and writes statistics and sizes through it later, so the record
    // has to live as long as the state does.
    state.callbacks = callbacks;
    // The order matters, as each step uses what the one before it set up: entry points, then the
    // system, then the compositor. The first failure skips the rest.
    if (!LoadOpenVRApi(state.api, kLibraryName) || !StartSystem(state.api) || !StartCompositor(state.api))
    {
        // A started system is shut down with the failure of the compositor.
        if (state.api.system != nullptr && state.api.VR_ShutdownInternal != nullptr)
            state.api.VR_ShutdownInternal();
        FreeAdapterLuid();
        DeleteState();
        return false;
    }
    ORVEX_LOG("OpenVR initialized!");
    // A first update fills the tables before any event arrives, and the copy makes those poses
    // visible to GetNode from the first frame.
    UpdateOpenVRPoses(state);
    std::memcpy(state.nodes, state.renderNodes, sizeof(state.nodes));
    for (int32_t eye = 0; eye < 2; ++eye)
        FetchHiddenAreaMesh(*state.api.system, eye);
    WriteCallbacks(callbacks, state.api);
    if (g_Renderer == kRendererD3D11)
        RaiseD3D11GpuThreadPriority();
    return true;
}

bool OpenVRIsPresent()
{
    return g_State != nullptr && g_State->api.VR_IsHmdPresent != nullptr && g_State->api.VR_IsHmdPresent();
}

// Finds the graphics adapter the headset is attached to, so it can run before a device exists. It
// starts the client on a local table, asks for the adapter index and shuts the client down again,
// leaving g_State alone. The result points into g_AdapterLuid, so it must not be kept past the
// shutdown events.
const uint64_t* OpenVRGetAdapterLuid()
{
    if (g_AdapterLuid != nullptr)
        return nullptr;
    OpenVRApiTable api;
    // LoadOpenVRApi tests the loaded flag and StartSystem the system pointer, so both must start
    // at zero.
    std::memset(&api, 0, sizeof(api));
    if (!LoadOpenVRApi(api, kLibraryName) || !StartSystem(api))
        return g_AdapterLuid != nullptr ? &g_AdapterLuid->luid : nullptr;
    int32_t index = -1;
    api.system->GetDXGIOutputInfo(&index);
    if (index >= 0)
    {
        if (d3d11::DxgiAdapter* adapter = GetDXGIAdapterByIndex(static_cast<uint32_t>(index)))
        {
            d3d11::AdapterDesc desc;
            if (d3d11::Succeeded(adapter->GetDesc(&desc)))
            {
                g_AdapterLuid = ORVEX_NEW(OpenVRAdapterLuid, kMemVR);
                // The high part is widened to 64 bits before the shift, since shifting a 32-bit
                // value by 32 is undefined. High 1 and low 2 give 0x0000000100000002.
                g_AdapterLuid->luid = static_cast<uint64_t>(desc.adapterLuid.lowPart) |
                                      (static_cast<uint64_t>(static_cast<uint32_t>(desc.adapterLuid.highPart)) << 32);
            }
            adapter->Release();
        }
    }
    if (api.system != nullptr)
        api.VR_ShutdownInternal();
    return g_AdapterLuid != nullptr ? &g_AdapterLuid->luid : nullptr;
}

// Makes the device known to the engine without starting the client. It also fetches the renderer
// query and the registration table, which OpenVRInitialize and RefreshEyeTextureSize use later, so
// it belongs before them.
const char* RegisterOpenVRDeviceDefinition()
{
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
    {
        if (registry->GetInterface != nullptr)
        {
            const auto* graphics =
                static_cast<const PluginGraphicsInterface*>(registry->GetInterface(kGraphicsInterfaceGUID));
            g_RendererQuery = graphics != nullptr ? graphics->GetRenderer : nullptr;
        }
    }
    // The registration interface as a plug-in finds it, else the registry's
    // own table.
    g_Registration = &GetVRDefinitionInterface();
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
    {
        if (registry->GetInterface != nullptr)
        {
            const PluginGUID guid{kVRDefinitionInterfaceGUIDHigh, kVRDefinitionInterfaceGUIDLow};
            if (const auto* found = static_cast<const VRDefinitionInterface*>(registry->GetInterface(guid)))
                g_Registration = found;
        }
    }
    VRDeviceDefinition definition;
    // Zeroed so that the fields not set below hold 0 rather than stack contents.
    std::memset(&definition, 0, sizeof(definition));
    std::strcpy(definition.name, "OpenVR");
    std::strcpy(definition.displayName, "OpenVR");
    std::strcpy(definition.libraryNames[0], kLibraryName);
    definition.libraryCount = 1;
    definition.flag0 = 1;
    definition.isHeadMounted = 1;
    definition.initialize = &OpenVRInitialize;
    definition.isPresent = &OpenVRIsPresent;
    definition.getAdapterLuid = &OpenVRGetAdapterLuid;
    RegisterVRDeviceDefinition(definition);
    return "OpenVR";
}

OpenVRRuntimeState* GetOpenVRRuntimeState()
{
    return g_State;
}

const OpenVRHiddenAreaMesh& GetOpenVRHiddenAreaMesh(int32_t eye)
{
    return g_Meshes[eye != 0 ? 1 : 0];
}

// Affects later binding only; a table that is already loaded keeps its functions. Passing null
// goes back to the native plug-in loader.
void SetOpenVRExportLookup(OpenVRExportLookup lookup)
{
    g_ExportLookup = lookup;
}

// Passing null goes back to the query found at registration. The new choice counts from the next
// OpenVRInitialize, since g_Renderer is read there.
void SetOpenVRRendererQuery(OpenVRRendererQuery query)
{
    g_RendererOverride = query;
}

// Frees everything this runtime allocated, including the meshes that outlive the state. The
// renderer queries, the export lookup and the registration stay set, so a new start needs no new
// registration.
void ResetOpenVRRuntime()
{
    DeleteState();
    FreeAdapterLuid();
    FreeMesh(g_Meshes[0]);
    FreeMesh(g_Meshes[1]);
}
