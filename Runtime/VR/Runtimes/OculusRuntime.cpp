/*
 * Drives an Oculus headset through the OVRPlugin library on behalf of the engine's VR device.
 * Registration publishes a few start functions; OculusInitialize then makes the one state record,
 * loads and binds the plug-in and fills the device's callback table, through which the later work
 * arrives. Callbacks that talk to the plug-in look at the shared state first and do nothing, or
 * give a fixed answer, while no plug-in is bound. The library file has its signature and signer
 * names checked through an open descriptor, and the module is then loaded through that same
 * descriptor. The state ends with the shutdown event, a failed initialisation or a reset.
 */
#include "Runtime/VR/Runtimes/OculusRuntime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/Runtimes/OculusSignerNames.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRSplashScreen.h"

namespace
{
constexpr const char* kPluginName = "OVRPlugin";
constexpr uint32_t kNameCharacters = 400;
// Used only to ask whether the headset is present; GetNode asks for poses by other node numbers.
constexpr int32_t kHeadNode = 9;
// The floor for both scales, so a zero, negative or not-a-number request never reaches the
// plug-in.
constexpr float kMinScale = 0.01f;
constexpr float kMaxRenderScale = 4.0f;
constexpr float kMaxViewportScale = 1.0f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPi = 3.14159265f;

// Built from the same list as the pointer table, so an index here is a slot there, provided that
// the list stays in slot order.
const char* const kEntryPointNames[] = {
#define ORVEX_OVRP_NAME(slot, name, result, parameters) #name,
    ORVEX_OVRP_ENTRY_POINTS(ORVEX_OVRP_NAME)
#undef ORVEX_OVRP_NAME
};
static_assert(sizeof(kEntryPointNames) / sizeof(kEntryPointNames[0]) == kOvrpEntryPointCount, "63 entry points");

// Borrowed, not copied. Null selects the built-in names.
const OculusSignerNameList* s_NameOverride = nullptr;
// Kept from registration so that CurrentRenderer can ask for the graphics interface later.
PluginInterfaceRegistry* s_Registry = nullptr;
// Null until OculusInitialize makes it. DeleteState sets it back to null, which turns the
// callbacks off.
OculusRuntimeState* s_State = nullptr;
// getAdapterLuid's own table.
OVRPluginEntryPoints s_AdapterEntryPoints = {};

// The entry point of the slot as a pointer cell of the table.
void** Slot(OVRPluginEntryPoints& table, int32_t slot)
{
    // Treats the table as an array of pointers, so its function pointers must stand at its very
    // start, in slot order and without gaps. Any field that is not an entry point has to come
    // after them.
    return reinterpret_cast<void**>(&table) + slot;
}

float Clamp(float value, float low, float high)
{
    // The negated test also catches a value that is not a number, which fails every comparison: it
    // becomes low. With the render limits, 5 gives 4 and 0 gives 0.01.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// A state can exist before its plug-in is loaded, so both are tested. True means that every entry
// point except the optional slot is there; users of that slot test its pointer as well.
bool Bound(const OculusRuntimeState* state)
{
    return state != nullptr && state->entryPoints.loaded != 0;
}

void DeleteState()
{
    delete s_State;
    s_State = nullptr;
}

// The runtime's own services of the signature kit, found by name.
struct TrustFunctions
{
    wintrust::WinVerifyTrustFunction verify = nullptr;
    wintrust::ProvDataFromStateDataFunction providerData = nullptr;
    wintrust::ProvSignerFromChainFunction signer = nullptr;
    wintrust::CertGetNameStringWFunction getName = nullptr;
};

// All or nothing: with either module or any of the four functions missing, no signature can be
// checked and OpenVerifiedPlugin refuses the file. The error number is not looked at; the returned
// pointers decide.
bool FindTrustFunctions(TrustFunctions& out)
{
    int32_t error = 0;
    void* wintrustModule = win32::LoadLibrary("wintrust", &error);
    void* crypt32Module = win32::LoadLibrary("crypt32", &error);
    if (wintrustModule == nullptr || crypt32Module == nullptr)
        return false;
    out.getName = reinterpret_cast<wintrust::CertGetNameStringWFunction>(
        win32::GetProcAddress(crypt32Module, "CertGetNameStringW", &error));
    out.verify = reinterpret_cast<wintrust::WinVerifyTrustFunction>(
        win32::GetProcAddress(wintrustModule, "WinVerifyTrust", &error));
    out.providerData = reinterpret_cast<wintrust::ProvDataFromStateDataFunction>(
        win32::GetProcAddress(wintrustModule, "WTHelperProvDataFromStateData", &error));
    out.signer = reinterpret_cast<wintrust::ProvSignerFromChainFunction>(
        win32::GetProcAddress(wintrustModule, "WTHelperGetProvSignerFromChain", &error));
    return out.getName != nullptr && out.verify != nullptr && out.providerData != nullptr && out.signer != nullptr;
}

std::u16string Utf16Path(const char* path)
{
    // The path's bytes as the code page gives them: UTF-8 here.
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0;)
    {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow, and the next line strips its
        // length bits. C3 A9 has one: 0xC3 leaves 3, and 3 << 6 | 0x29 is 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Stops at the first byte that is not a continuation. The closing zero is not one, so a
        // sequence cut short at the end of the path cannot carry the read past it.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000)
        {
            // Characters above 0xFFFF need a surrogate pair. 0x1F600 becomes 0xF600, whose upper
            // bits give 0xD83D and whose lower ten give 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// A certificate's name into the 400-character buffer; false when it does not
// fit whole (a cut name could match a prefix).
bool ReadName(wintrust::CertGetNameStringWFunction getName, const wintrust::CertContext* cert, uint32_t flags,
              const void* typePara, char16_t (&out)[kNameCharacters])
{
    // Without a buffer the call only returns the length, which includes the closing zero, so a
    // name of up to 399 characters fits.
    const uint32_t needed = getName(cert, wintrust::kCertNameAttrType, flags, typePara, nullptr, 0);
    if (needed == 0 || needed > kNameCharacters)
        return false;
    // The second call must report the same length as the first, otherwise the text is not taken as
    // whole.
    return getName(cert, wintrust::kCertNameAttrType, flags, typePara, out, kNameCharacters) == needed;
}

// Exact comparison, case included; a null equals nothing, not even another null.
bool SameText(const char16_t* a, const char16_t* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    size_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i)
    {
    }
    // The loop stops at the first difference or at the end of a. Comparing the characters at that
    // place also rejects prefixes: "ab" against "abc" stops at index 2, where 0 differs from c.
    return a[i] == b[i];
}

// --- Callbacks -----------------------------------------------------------------

void LogFromPlugin(uint8_t level, const char* text)
{
    // The text is an argument and not the format, so percent signs in it print as they are. No
    // line break is added.
    std::fprintf(level <= 1 ? stdout : stderr, "%s", text != nullptr ? text : "");
}

void RefreshFieldOfView(OculusRuntimeState& state)
{
    // Node 0, the first eye, stands for both: the device record has one field of view and one
    // aspect.
    const ovrpFrustumf frustum = state.entryPoints.ovrp_GetNodeFrustum(0);
    // Angles outside (0, pi) keep what was there.
    if (!(frustum.fovX > 0.0f && frustum.fovX < kPi && frustum.fovY > 0.0f && frustum.fovY < kPi))
        return;
    // The engine gets the vertical angle in degrees, so 1.5708 radians becomes about 90.
    state.callbacks->fieldOfView = frustum.fovY * kRadiansToDegrees;
    // The sides of the image relate as the tangents of the half angles, not as the angles
    // themselves. Half angles with tangents 1 and 0.5 give an aspect of 2, although the angles are
    // about 90 and 53 degrees. The range test above keeps the divisor positive.
    state.callbacks->aspect = std::tan(frustum.fovX * 0.5f) / std::tan(frustum.fovY * 0.5f);
}

// Clamps only what is sent; the state keeps the value as asked. A render scale of 5 stays 5 in the
// state and goes out as 4.
void SendScales(OculusRuntimeState& state)
{
    state.entryPoints.ovrp_SetEyeTextureScale(Clamp(state.renderScale, kMinScale, kMaxRenderScale));
    state.entryPoints.ovrp_SetEyeViewportScale(Clamp(state.viewportScale, kMinScale, kMaxViewportScale));
}

// Events carry one integer, so scale events pass the bits of a float in it: 0x3F800000 comes out
// as 1.0. Converting the number instead of copying its bits would give a huge scale.
float FloatOf(int32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Main-thread half of the frame protocol. The meaning of data depends on the event: the frame
// index for the update events, float bits for the scale events.
void OnMainThreadEvent(int32_t event, int32_t data)
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state))
        return;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    switch (event)
    {
    case kVRMainPreUpdate:
        // Sends scales left over from a render scale change before this frame's update.
        if (state->scalesDirty != 0)
        {
            SendScales(*state);
            state->scalesDirty = 0;
        }
        ovrp.ovrp_Update(data);
        // On mobile the field of view is read again every frame; elsewhere it is read at
        // initialisation and in RefreshInfo.
        if (state->mobile != 0)
            RefreshFieldOfView(*state);
        break;
    case kVRMainLateUpdate:
    case kVRMainFrameRenderBegin:
        ovrp.ovrp_Update(data);
        break;
    case kVRMainFrameViewportScale:
        state->viewportScale = FloatOf(data);
        SendScales(*state);
        break;
    // Changes the texture scale while the viewport covers the whole texture, and leaves the wanted
    // viewport scale to the next pre-update through scalesDirty. With a viewport scale of 0.7 and
    // a new render scale of 2, this sends 1 and 2 now, then 2 and 0.7 at the next pre-update.
    case kVRMainRenderScaleChanged:
        state->renderScale = FloatOf(data);
        ovrp.ovrp_SetEyeViewportScale(1.0f);
        ovrp.ovrp_SetEyeTextureScale(Clamp(state->renderScale, kMinScale, kMaxRenderScale));
        state->scalesDirty = 1;
        break;
    case kVRMainRecenter:
        ovrp.ovrp_RecenterTrackingOrigin(0);
        break;
    case kVRMainShutdown:
        // The plug-in shuts down first, because ovrp refers to the table inside the state that the
        // next call deletes. From then on Bound is false and later events do nothing.
        ovrp.ovrp_Shutdown();
        DeleteState();
        break;
    default:
        break;
    }
}

// Render-thread half of the protocol. It reads the same state pointer as the main thread's events,
// so the state must not be deleted while render events can still arrive. The result is 0 for every
// event; data is an eye index for the end of an eye and a frame index for the begin and end of a
// frame.
int32_t OnRenderThreadEvent(int32_t event, int32_t data)
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state))
        return 0;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    switch (event)
    {
    case kVRRenderEndEyeRender:
        ovrp.ovrp_EndEye(data);
        break;
    case kVRRenderEndOfFrame:
        ovrp.ovrp_EndFrame(data);
        break;
    case kVRRenderFrameRenderBegin:
        ovrp.ovrp_BeginFrame(data);
        break;
    case kVRRenderActivated:
        ovrp.ovrp_SetupDistortionWindow();
        break;
    case kVRRenderDeactivated:
        ovrp.ovrp_DestroyDistortionWindow();
        break;
    // Pausing (data not 0) gives up the distortion window as deactivation does; resuming sets it
    // up again.
    case kVRRenderPauseChanged:
        if (data != 0)
            ovrp.ovrp_DestroyDistortionWindow();
        else
            ovrp.ovrp_SetupDistortionWindow();
        break;
    default:
        break;
    }
    return 0;
}

bool FiniteValues(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Reports one of five tracked nodes in engine space. It fails only without a bound plug-in,
// without a record or with an index outside 0 to 4; a node that exists but is not tracked still
// succeeds, with default values.
bool GetNode(int32_t index, VRNodeRecord* node)
{
    static const char* const kNames[] = {"HMD1_LeftEye", "HMD1_RightEye", "HMD1_LeftHand", "HMD1_Righthand",
                                         "Default Tracker"};
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || node == nullptr || index < 0 || index > 4)
        return false;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    std::memset(node->name, 0, sizeof(node->name));
    // The cleared buffer and the length less one keep the name terminated, even when it is cut.
    std::strncpy(node->name, kNames[index], sizeof(node->name) - 1);
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The plug-in's node 2 is skipped: indices 0 and 1 stay as they are, while 2, 3 and 4 ask for
    // nodes 3, 4 and 5.
    const int32_t source = index < 2 ? index : index + 1;
    const ovrpPosef pose = ovrp.ovrp_GetNodePose(source);
    // The eyes take the pose without a tracking test. The other nodes take the position and the
    // rotation each only when it is tracked, so a hand with rotation alone stays at the origin but
    // still turns.
    if (index < 2 || ovrp.ovrp_GetNodePositionTracked(source) != 0)
    {
        position[0] = pose.position.x;
        position[1] = pose.position.y;
        position[2] = pose.position.z;
    }
    if (index < 2 || ovrp.ovrp_GetNodeOrientationTracked(source) != 0)
    {
        rotation[0] = pose.orientation.x;
        rotation[1] = pose.orientation.y;
        rotation[2] = pose.orientation.z;
        rotation[3] = pose.orientation.w;
    }
    node->position[0] = position[0];
    node->position[1] = position[1];
    // Mirrors the z axis to change handedness: (1, 2, 3) becomes (1, 2, -3).
    node->position[2] = -position[2];
    // Mirroring z reverses turns about x and y but not about z, so only those two parts change
    // sign. A quarter turn about y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707). Position
    // and rotation must be converted together.
    node->rotation[0] = -rotation[0];
    node->rotation[1] = -rotation[1];
    node->rotation[2] = rotation[2];
    node->rotation[3] = rotation[3];
    return true;
}

void RefreshInfo(VRDeviceCallbacks* record)
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || record == nullptr)
        return;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    // Cleared first, so a shorter product name leaves no tail of an earlier one.
    std::memset(record->model, 0, sizeof(record->model));
    if (const char* product = ovrp.ovrp_GetSystemProductName())
        std::memcpy(record->model, product, strnlen(product, sizeof(record->model)));
    RefreshFieldOfView(*state);
    const ovrpSizei size = ovrp.ovrp_GetEyeTextureSize(0);
    record->eyeTextureWidth = size.w;
    record->eyeTextureHeight = size.h;
    // Mobile renders both eyes through multi-view, other platforms through texture arrays, so each
    // asks its own question.
    const bool arrays = (state->mobile != 0 ? ovrp.ovrp_GetSystemMultiViewSupported()
                                            : ovrp.ovrp_GetEyeTextureArraySupported()) != 0;
    // The value 1 is there in any case and 4 is added for arrays, so the result is 1 or 5.
    record->stereoModes = 1 + (arrays ? 4 : 0);
    record->eyeTextureFlags = arrays ? 4 : 0;
    record->eyeTextureSetCount = ovrp.ovrp_GetEyeTextureStageCount();
    ovrpRecti rect = {};
    // The size test guards the divisions below. When it or the query fails, the rectangle already
    // in the record stays.
    if (ovrp.ovrp_GetEyePreviewRect(0, &rect) != 0 && size.w > 0 && size.h > 0)
    {
        const float w = static_cast<float>(size.w);
        const float h = static_cast<float>(size.h);
        record->hasDeviceViewRect = 1;
        record->deviceViewRect[0] = static_cast<float>(rect.x) / w;
        // Turns the rectangle upside down as it is scaled to 0..1. With a texture 1000 high, y 100
        // and height 600, the origin is (1000 - 100 - 600) / 1000 = 0.3.
        record->deviceViewRect[1] = static_cast<float>(size.h - rect.y - rect.height) / h;
        record->deviceViewRect[2] = static_cast<float>(rect.width) / w;
        record->deviceViewRect[3] = static_cast<float>(rect.height) / h;
    }
}

bool CreateEyeTexture(int32_t eye, int32_t stage, void* handleA, int32_t, const VREyeTextureDescription* description,
                      void* handleB)
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || description == nullptr)
        return false;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    // Array mode is chosen once for the whole set, ahead of its first texture. The caller
    // therefore has to create eye 0, stage 0 before the others.
    if (eye == 0 && stage == 0)
        ovrp.ovrp_SetEyeTextureArrayEnabled(description->sliceCount > 1 ? 1 : 0);
    // The plug-in takes the height before the width.
    return ovrp.ovrp_SetupEyeTexture(eye, stage, handleA, description->height, description->width,
                                     description->sampleCount, description->sRGB, handleB) != 0;
}

bool DestroyEyeTexture(int32_t eye, int32_t stage)
{
    OculusRuntimeState* state = s_State;
    return Bound(state) && state->entryPoints.ovrp_DestroyEyeTexture(eye, stage) != 0;
}

// Pauses unless the plug-in reports focus with exactly 1, so an unbound runtime also counts as
// paused. The quit and restart questions answer false in that case.
bool ShouldPause()
{
    OculusRuntimeState* state = s_State;
    return !Bound(state) || state->entryPoints.ovrp_GetAppHasVrFocus() != 1;
}

bool ShouldQuit()
{
    OculusRuntimeState* state = s_State;
    return Bound(state) && state->entryPoints.ovrp_GetAppShouldQuit() != 0;
}

bool NeedsRestart()
{
    OculusRuntimeState* state = s_State;
    return Bound(state) && state->entryPoints.ovrp_GetAppShouldRecreateDistortionWindow() != 0;
}

bool GetOcclusionMesh(int32_t eye, const float** vertices, const uint32_t** indices, int32_t* count)
{
    if (vertices == nullptr || indices == nullptr || count == nullptr)
        return false;
    *vertices = nullptr;
    *indices = nullptr;
    *count = 0;
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || state->entryPoints.ovrp_GetEyeOcclusionMesh == nullptr || eye < 0 || eye > 1)
        return false;
    const float* meshVertices = nullptr;
    const uint16_t* meshIndices = nullptr;
    int32_t meshCount = 0;
    if (state->entryPoints.ovrp_GetEyeOcclusionMesh(eye, &meshVertices, &meshIndices, &meshCount) == 0)
        return false;
    if (meshVertices == nullptr || meshIndices == nullptr || meshCount <= 0)
        return false;
    // The engine reads 32-bit indices and the plug-in gives 16-bit ones, so they are widened into
    // a buffer kept per eye. The returned index pointer holds until the next call for the same eye
    // or until the state is deleted; the vertices remain the plug-in's memory.
    std::vector<uint32_t>& wide = state->occlusionIndices[eye];
    wide.assign(meshIndices, meshIndices + meshCount);
    *vertices = meshVertices;
    *indices = wide.data();
    *count = meshCount;
    return true;
}

// False tells the caller that no layer was shown, which also happens when the plug-in lacks the
// optional overlay entry point.
bool ShowSplashLayer(void* texture, const float position[3], const float size[3])
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || state->entryPoints.ovrp_SetOverlayQuad3 == nullptr)
        return false;
    // Only the position's z changes sign, as in GetNode; the identity rotation needs no
    // conversion.
    ovrpPosef pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {position[0], position[1], -position[2]}};
    const ovrpVector3f scale = {size[0], size[1], size[2]};
    state->entryPoints.ovrp_SetOverlayQuad3(kOvrpOverlayShow, texture, nullptr, nullptr, pose, scale, 0);
    return true;
}

// Addresses the same layer 0 that ShowSplashLayer fills, with no texture and no size.
void HideSplashLayer()
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || state->entryPoints.ovrp_SetOverlayQuad3 == nullptr)
        return;
    const ovrpPosef pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -0.0f}};
    const ovrpVector3f scale = {0.0f, 0.0f, 0.0f};
    state->entryPoints.ovrp_SetOverlayQuad3(kOvrpOverlayHide, nullptr, nullptr, nullptr, pose, scale, 0);
}

// One controller record: the name, every axis and button not reported.
VRControllerRecord& NextRecord(VRControllerRecord* records, int32_t& used, const char* name)
{
    // Takes the next free record and moves the count on. GetControllerStates can ask for three, so
    // the caller's array must have room for that many.
    VRControllerRecord& record = records[used++];
    std::memset(record.name, 0, sizeof(record.name));
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    for (float& axis : record.axes)
        axis = 255.0f;
    for (uint8_t& button : record.buttons)
        button = 255;
    return record;
}

uint8_t Bit(uint32_t bits, int bit)
{
    return (bits >> bit) & 1u ? 1 : 0;
}

float BitAxis(uint32_t bits, int bit)
{
    return Bit(bits, bit) != 0 ? 1.0f : 0.0f;
}

// Packs the connected controllers from the front in the order remote, left, right. Nothing is left
// free for an absent one: a right Touch alone lands in record 0. Records beyond the connected ones
// are not written, so controllers are told apart by name and not by position.
void GetControllerStates(VRControllerRecord* records)
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || records == nullptr)
        return;
    OVRPluginEntryPoints& ovrp = state->entryPoints;
    int32_t used = 0;
    const ovrpControllerState remote = ovrp.ovrp_GetControllerState(kOvrpControllerRemote);
    if ((remote.connectedControllers & kOvrpControllerRemote) != 0)
    {
        VRControllerRecord& record = NextRecord(records, used, "Oculus Remote");
        record.buttons[0] = Bit(remote.buttons, 20);
        record.buttons[1] = Bit(remote.buttons, 21);
        // Two buttons make one axis: bit 19 gives 1, bit 18 gives -1, and bit 19 wins when both
        // are down. The next line does the same with bits 16 and 17.
        record.axes[5] = Bit(remote.buttons, 19) ? 1.0f : Bit(remote.buttons, 18) ? -1.0f : 0.0f;
        record.axes[6] = Bit(remote.buttons, 16) ? 1.0f : Bit(remote.buttons, 17) ? -1.0f : 0.0f;
    }
    const ovrpControllerState touch = ovrp.ovrp_GetControllerState(kOvrpControllerTouch);
    VRControllerRecord* left = nullptr;
    VRControllerRecord* right = nullptr;
    if ((touch.connectedControllers & kOvrpControllerLeftTouch) != 0)
    {
        VRControllerRecord& record = NextRecord(records, used, "Oculus Touch Controller - Left");
        // The two arrays pair up by index: touch bit 8 goes to button 12, bit 9 to button 13, bit
        // 12 to button 14, and so on. Keep them equally long when changing them.
        const int touchBits[] = {8, 9, 12, 10, 11};
        const int touchButtons[] = {12, 13, 14, 16, 18};
        for (int i = 0; i < 5; ++i)
            record.buttons[touchButtons[i]] = Bit(touch.touches, touchBits[i]);
        // Near touches are reported as axes of 0 or 1, not as buttons.
        record.axes[12] = BitAxis(touch.nearTouches, 0);
        record.axes[14] = BitAxis(touch.nearTouches, 1);
        const int buttonBits[] = {8, 9, 10, 20};
        const int buttons[] = {2, 3, 8, 7};
        for (int i = 0; i < 4; ++i)
            record.buttons[buttons[i]] = Bit(touch.buttons, buttonBits[i]);
        record.axes[0] = touch.thumbstick[0];
        // The vertical stick axis changes sign on its way to the engine; the horizontal one does
        // not.
        record.axes[1] = -touch.thumbstick[1];
        record.axes[8] = touch.indexTrigger[0];
        // Axis 2 is shared by both index triggers, the left pulling it negative and the right
        // positive. This value holds when only the left controller is connected.
        record.axes[2] = -touch.indexTrigger[0];
        record.axes[10] = touch.handTrigger[0];
        // record is a reference into the caller's array, so the pointer stays valid after this
        // block.
        left = &record;
    }
    if ((touch.connectedControllers & kOvrpControllerRightTouch) != 0)
    {
        VRControllerRecord& record = NextRecord(records, used, "Oculus Touch Controller - Right");
        const int touchBits[] = {0, 1, 4, 2, 3};
        const int touchButtons[] = {10, 11, 15, 17, 19};
        for (int i = 0; i < 5; ++i)
            record.buttons[touchButtons[i]] = Bit(touch.touches, touchBits[i]);
        record.axes[13] = BitAxis(touch.nearTouches, 2);
        record.axes[15] = BitAxis(touch.nearTouches, 3);
        const int buttonBits[] = {0, 1, 2};
        const int buttons[] = {0, 1, 9};
        for (int i = 0; i < 3; ++i)
            record.buttons[buttons[i]] = Bit(touch.buttons, buttonBits[i]);
        record.axes[3] = touch.thumbstick[2];
        record.axes[4] = -touch.thumbstick[3];
        record.axes[9] = touch.indexTrigger[1];
        record.axes[2] = touch.indexTrigger[1];
        record.axes[11] = touch.handTrigger[1];
        right = &record;
    }
    if (left != nullptr && right != nullptr)
    {
        // With both hands connected, each record carries the combined axis: left 0.25 and right
        // 1.0 give 0.75 in both. This runs last because it replaces the one-handed values written
        // above.
        const float both = -touch.indexTrigger[0] + touch.indexTrigger[1];
        left->axes[2] = both;
        right->axes[2] = both;
    }
}

// Folds each origin type other than 0 into 1; without a plug-in the answer is 0. The setter folds
// its argument in the same way.
int32_t GetTrackingSpaceType()
{
    OculusRuntimeState* state = s_State;
    return Bound(state) && state->entryPoints.ovrp_GetTrackingOriginType() != 0 ? 1 : 0;
}

bool SetTrackingSpaceType(int32_t type)
{
    OculusRuntimeState* state = s_State;
    return Bound(state) && state->entryPoints.ovrp_SetTrackingOriginType(type != 0 ? 1 : 0) != 0;
}

// Makes a new screen on each call, and the factory argument is not used.
VRSplashScreen* MakeSplashScreen(void*)
{
    return new VRSplashScreen(DefaultVRSplashParameters(false));
}

// Gives 0 when the registry or its graphics interface is missing. OculusRenderApiForRenderer has
// no case for 0, so initialisation then fails.
int32_t CurrentRenderer()
{
    if (s_Registry == nullptr || s_Registry->GetInterface == nullptr)
        return 0;
    const PluginGraphicsInterface* graphics =
        static_cast<const PluginGraphicsInterface*>(s_Registry->GetInterface(kGraphicsInterfaceGUID));
    return graphics != nullptr && graphics->GetRenderer != nullptr ? graphics->GetRenderer() : 0;
}
} // namespace

// An override replaces the built-in list as a whole; the two are not merged.
OculusSignerNameList GetExpectedSignerChainNames()
{
    if (s_NameOverride != nullptr)
        return *s_NameOverride;
    return OculusSignerNameList{kOculusSignerNameSets, kOculusSignerNameSetCount};
}

// Keeps the pointer itself, so the list must live until it is replaced or set to null.
void SetExpectedSignerChainNames(const OculusSignerNameList* names)
{
    s_NameOverride = names;
}

const char* GetOVRPluginEntryPointName(int32_t slot)
{
    return slot >= 0 && slot < kOvrpEntryPointCount ? kEntryPointNames[slot] : nullptr;
}

// The result also decides whether the runtime counts as mobile, since OculusInitialize tests it
// for OpenGL ES. Renderers without a case give -1 and the headset is not started.
int32_t OculusRenderApiForRenderer(int32_t renderer)
{
    switch (renderer)
    {
    case 1:
        return kOvrpRenderApiD3D9;
    case 2:
        return kOvrpRenderApiD3D11;
    case 8:
    case 11:
        return kOvrpRenderApiOpenGLES;
    case 17:
        return kOvrpRenderApiOpenGL;
    case 18:
        return kOvrpRenderApiD3D12;
    default:
        return -1;
    }
}

// Returns 0 when the whole chain matches this one set, -1 for a missing signer or wrong chain
// length, -2 for a certificate refused by its flags and -3 for a name that cannot be read or
// differs.
int32_t CheckSignerChainNames(const OculusSignerNameSet& set, const wintrust::ProviderSigner* signer,
                              wintrust::CertGetNameStringWFunction getName)
{
    if (signer == nullptr || signer->certChainCount != 3 || signer->certChain == nullptr)
        return -1;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const wintrust::ProviderCert& cert = signer->certChain[i];
        // A self-signed certificate passes only with its trustedRoot flag set; one marked as a
        // test certificate never passes, whatever its names.
        if ((cert.selfSigned != 0 && cert.trustedRoot == 0) || cert.testCert != 0)
            return -2;
        char16_t subject[kNameCharacters];
        char16_t issuer[kNameCharacters];
        if (getName == nullptr || !ReadName(getName, cert.cert, 0, "2.5.4.3", subject) ||
            !ReadName(getName, cert.cert, wintrust::kCertNameIssuerFlag, nullptr, issuer))
            return -3;
        // Pair i is held against certificate i, so a set must list its names in the order of the
        // chain.
        if (!SameText(subject, set.pairs[i].subject) || !SameText(issuer, set.pairs[i].issuer))
            return -3;
    }
    return 0;
}

// Returns an open descriptor of the accepted file, which the caller must close, or -1. Callers go
// on with that descriptor instead of opening the path again, so what was checked is what they use.
int OpenVerifiedPlugin(const char* path)
{
    TrustFunctions trust;
    if (path == nullptr || !FindTrustFunctions(trust))
        return -1;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const std::u16string widePath = Utf16Path(path);
    wintrust::FileInfo file = {sizeof(wintrust::FileInfo), widePath.c_str(), fd, nullptr};
    wintrust::TrustData data = {};
    data.size = sizeof(wintrust::TrustData);
    data.uiChoice = wintrust::kUiNone;
    data.revocationChecks = wintrust::kRevokeNone;
    data.unionChoice = wintrust::kChoiceFile;
    data.file = &file;
    // This action makes the verifier keep its state after the call, which the signer lookup below
    // needs.
    data.stateAction = wintrust::kStateActionVerify;
    data.providerFlags = wintrust::kRevocationCheckNone;
    bool accepted = false;
    if (trust.verify(wintrust::kInvalidHandle, &wintrust::kActionGenericVerifyV2, &data) == wintrust::kTrustOk &&
        data.stateData != nullptr && data.stateData != reinterpret_cast<void*>(wintrust::kInvalidHandle))
    {
        wintrust::ProviderData* provider = trust.providerData(data.stateData);
        // Exactly one signer is accepted, so there is no question of which signature the names
        // belong to.
        if (provider != nullptr && provider->signerCount == 1)
        {
            const wintrust::ProviderSigner* signer = trust.signer(provider, 0, 0, 0);
            const OculusSignerNameList names = GetExpectedSignerChainNames();
            // One matching set is enough, and the loop stops there. With an empty list nothing is
            // accepted.
            for (size_t i = 0; i < names.count && !accepted; ++i)
                accepted = CheckSignerChainNames(names.sets[i], signer, trust.getName) == 0;
        }
    }
    // The close call releases the verifier's state and runs after a failed check too. It has to
    // follow the name comparison, because the signer and its certificates belong to that state.
    data.stateAction = wintrust::kStateActionClose;
    trust.verify(wintrust::kInvalidHandle, &wintrust::kActionGenericVerifyV2, &data);
    if (accepted)
        return fd;
    close(fd);
    return -1;
}

// Gives only a yes or no and keeps nothing open; LoadOculusPlugin uses the descriptor instead.
int32_t VerifyPluginSignature(const char* path)
{
    const int fd = OpenVerifiedPlugin(path);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

bool LoadOculusPlugin(OVRPluginEntryPoints& entryPoints, const char* libraryName)
{
    // A table that is already filled is kept as it is, and the library name is then not looked at.
    if (entryPoints.loaded != 0)
        return true;
    CoreString path;
    // A name that cannot be resolved is tried as a path itself, and a null name as an empty one.
    if (!ResolveNativePluginPath(libraryName, path))
        path = libraryName != nullptr ? libraryName : "";
    const int fd = OpenVerifiedPlugin(path.c_str());
    if (fd < 0)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Security error. This plugin is invalid!\n");
        return false;
    }
    // The verified file itself, whatever its path names now: a shared
    // object of this machine, opened through its descriptor.
    unsigned char bytes[64] = {};
    // Reading at an explicit offset leaves the descriptor's own position where it was.
    const ssize_t got = pread(fd, bytes, sizeof(bytes), 0);
    LibraryHeader header;
    void* module = nullptr;
    if (got > 0 && ParseLibraryHeader(bytes, static_cast<size_t>(got), header) && header.sharedObjectOfThisMachine)
    {
        // The dynamic loader hands back a module loaded before under the same
        // name, so each load names the descriptor differently ("./" steps
        // the path resolution drops); the same file loaded twice is still
        // found by its identity.
        static int s_Loads = 0;
        // The third load with descriptor 7, for example, opens /proc/self/fd/./././7.
        std::string verified = "/proc/self/fd/";
        for (int i = ++s_Loads; i > 0; --i)
            verified += "./";
        verified += std::to_string(fd);
        module = OpenNativePluginModule(verified.c_str());
    }
    // A loaded module keeps its own mapping of the file, so the descriptor is no longer needed.
    close(fd);
    if (module == nullptr)
        return false;
    RegisterNativePlugin(module);
    std::memset(&entryPoints, 0, sizeof(entryPoints));
    bool loaded = true;
    // Goes on after a missing symbol, so each one gets its own warning in a single run.
    for (int32_t slot = 0; slot < kOvrpEntryPointCount; ++slot)
    {
        void* address = FindNativePluginSymbol(module, kEntryPointNames[slot]);
        *Slot(entryPoints, slot) = address;
        if (address == nullptr && slot != kOvrpOptionalSlot)
        {
            ORVEX_WARNING("VR: Oculus could not be loaded: Failed to load symbol %s.", kEntryPointNames[slot]);
            loaded = false;
        }
    }
    // Set only when nothing required is missing. After a failure the table may hold some
    // addresses, but loaded stays 0 and Bound keeps them from being called.
    entryPoints.loaded = loaded ? 1 : 0;
    return loaded;
}

bool OculusInitialize(VRDeviceCallbacks* callbacks)
{
    if (callbacks == nullptr)
        return false;
    const int32_t renderer = CurrentRenderer();
    // A second call reuses the state with its scales and its first renderer; only the callbacks
    // pointer is replaced.
    if (s_State == nullptr)
    {
        s_State = new OculusRuntimeState();
        std::memset(s_State, 0, sizeof(*s_State));
        s_State->callbacks = callbacks;
        s_State->renderer = renderer;
        // Set to 1 after the clearing, since a scale of 0 would be clamped to 0.01.
        s_State->renderScale = 1.0f;
        s_State->viewportScale = 1.0f;
    }
    OculusRuntimeState& state = *s_State;
    state.callbacks = callbacks;
    const int32_t api = OculusRenderApiForRenderer(state.renderer);
    if (api < 0)
    {
        DeleteState();
        return false;
    }
    state.mobile = api == kOvrpRenderApiOpenGLES ? 1 : 0;
    if (!LoadOculusPlugin(state.entryPoints, kPluginName))
    {
        DeleteState();
        return false;
    }
    OVRPluginEntryPoints& ovrp = state.entryPoints;
    if (state.mobile != 0)
        ovrp.ovrp_PreInitialize();
    // The conditions run from left to right and stop at the first failure, so the scales and the
    // flip are sent only to an initialised plug-in. Only desktop OpenGL asks for unflipped
    // textures; OpenGL ES gets 1 like the Direct3D ones.
    if (ovrp.ovrp_Initialize(api, &LogFromPlugin) != 1 ||
        ovrp.ovrp_SetEyeTextureScale(Clamp(state.renderScale, kMinScale, kMaxRenderScale)) != 1 ||
        ovrp.ovrp_SetEyeViewportScale(Clamp(state.viewportScale, kMinScale, kMaxViewportScale)) != 1 ||
        ovrp.ovrp_SetEyeTextureFlippedY(api == kOvrpRenderApiOpenGL ? 0 : 1) != 1)
    {
        DeleteState();
        return false;
    }
    callbacks->handlesFramePacing = 1;
    callbacks->fenceMode = 2;
    callbacks->gpuFlushMode = 1;
    callbacks->hasTrackedNodes = 1;
    callbacks->hasFieldOfView = 1;
    callbacks->hasAspect = 1;
    callbacks->hasStereoSeparation = 1;
    callbacks->deviceViewMode = state.mobile != 0 ? 0 : 1;
    // On mobile the headset cannot be switched off, and no device view is chosen above.
    callbacks->cannotBeDisabled = state.mobile;
    callbacks->nativeHandle = ovrp.ovrp_GetNativeSDKPointer();
    callbacks->onMainThreadEvent = &OnMainThreadEvent;
    callbacks->onRenderThreadEvent = &OnRenderThreadEvent;
    callbacks->getNode = &GetNode;
    callbacks->refreshInfo = &RefreshInfo;
    callbacks->createEyeTexture = &CreateEyeTexture;
    callbacks->destroyEyeTexture = &DestroyEyeTexture;
    callbacks->shouldPause = &ShouldPause;
    callbacks->shouldQuit = &ShouldQuit;
    callbacks->getOcclusionMesh = &GetOcclusionMesh;
    callbacks->showSplashLayer = &ShowSplashLayer;
    callbacks->hideSplashLayer = &HideSplashLayer;
    callbacks->getControllerStates = &GetControllerStates;
    callbacks->needsRestart = &NeedsRestart;
    callbacks->getTrackingSpaceType = &GetTrackingSpaceType;
    callbacks->setTrackingSpaceType = &SetTrackingSpaceType;
    if (VRDevice* device = GetVRDevice())
        device->SetSplashScreenFactory(&MakeSplashScreen, nullptr);
    // An update for frame 0 comes before the first reading of the frustum, so the device has a
    // field of view before its first frame.
    ovrp.ovrp_Update(0);
    RefreshFieldOfView(state);
    return true;
}

// Before OculusInitialize has bound the plug-in the answer is no. After that, mobile is always
// present, an initialised plug-in is asked for the head node, and otherwise a successful
// pre-initialisation counts as present.
bool OculusIsPresent()
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state))
        return false;
    if (state->mobile != 0)
        return true;
    if (state->entryPoints.ovrp_GetInitialized() == 1)
        return state->entryPoints.ovrp_GetNodePresent(kHeadNode) == 1;
    return state->entryPoints.ovrp_PreInitialize() == 1;
}

// Works without the state, loading the plug-in into its own table, so the adapter can be asked for
// before OculusInitialize. The table stays filled for later calls, and the pointer returned is the
// plug-in's memory.
const uint64_t* OculusGetAdapterLuid()
{
    if (!LoadOculusPlugin(s_AdapterEntryPoints, kPluginName))
        return nullptr;
    if (s_AdapterEntryPoints.ovrp_GetDisplayAdapterId == nullptr || s_AdapterEntryPoints.ovrp_PreInitialize() == 0)
        return nullptr;
    return static_cast<const uint64_t*>(s_AdapterEntryPoints.ovrp_GetDisplayAdapterId());
}

const uint8_t* OculusGetAudioOutputDeviceId()
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || state->entryPoints.ovrp_GetAudioOutId == nullptr)
        return nullptr;
    return static_cast<const uint8_t*>(state->entryPoints.ovrp_GetAudioOutId());
}

const uint8_t* OculusGetAudioInputDeviceId()
{
    OculusRuntimeState* state = s_State;
    if (!Bound(state) || state->entryPoints.ovrp_GetAudioInId == nullptr)
        return nullptr;
    return static_cast<const uint8_t*>(state->entryPoints.ovrp_GetAudioInId());
}

// Lends the state without giving it away; the pointer goes stale at shutdown, after a failed
// initialisation or at a reset.
OculusRuntimeState* GetOculusRuntimeState()
{
    return s_State;
}

// Clears the adapter table as well, so the next adapter query loads the plug-in afresh. The
// registry and the signer-name override stay as they were.
void ResetOculusRuntime()
{
    DeleteState();
    std::memset(&s_AdapterEntryPoints, 0, sizeof(s_AdapterEntryPoints));
}

void RegisterOculusVRDeviceDefinition(PluginInterfaceRegistry* registry)
{
    s_Registry = registry;
    VRDeviceDefinition definition;
    // Zeroing the record first ends each name copied below with a zero, since at most
    // kVRNameLength - 1 characters are written.
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.name, "Oculus", kVRNameLength - 1);
    std::strncpy(definition.displayName, "Oculus", kVRNameLength - 1);
    std::strncpy(definition.libraryNames[0], kPluginName, kVRNameLength - 1);
    definition.libraryCount = 1;
    std::strncpy(definition.audioPluginNames[0], "AudioPluginOculusSpatializer", kVRNameLength - 1);
    definition.audioPluginCount = 1;
    definition.flag0 = 1;
    definition.isHeadMounted = 1;
    definition.flag3 = 1;
    definition.initialize = &OculusInitialize;
    definition.isPresent = &OculusIsPresent;
    definition.getAdapterLuid = &OculusGetAdapterLuid;
    definition.getAudioOutputDeviceId = &OculusGetAudioOutputDeviceId;
    definition.getAudioInputDeviceId = &OculusGetAudioInputDeviceId;
    RegisterVRDeviceDefinition(definition);
}
