// The stand-in "OVRPlugin": the 63 entry points (C linkage) over a simulated
// headset, shipped in a game's Plugins folder like the real plug-in and found,
// verified and loaded by the "Oculus" runtime. It links nothing of the engine
// and includes only the standard library and two standalone headers.
//
// Without a control call it describes one connected headset with focus, an
// eye size of 640 x 720, three texture stages, both eyes at (+-0.032, 0, 0),
// a frustum of 90 x 100 degrees, no hands, no controllers and no audio
// devices. Every call is
// counted by slot; ovrp_Shutdown prints one line of counts to standard output
// ("ovrp stand-in: begin=<n> endframe=<n> endeye=<n> update=<n>").
//
// The control surface (ovrpStandIn_*, found with dlsym by the tests) sets
// every simulated value and reads the counts and the last float and integer
// argument of each slot.
//
// Variants built from this file: ORVEX_OVRP_NO_OVERLAY leaves out
// ovrp_SetOverlayQuad3, ORVEX_OVRP_MISSING_TWO leaves out ovrp_GetVersion and
// ovrp_GetNativeSDKVersion.
//
// ovrp_SetupEyeTexture makes a Direct3D 11 texture through the device it is
// handed (render API 5) and answers 0 for the other APIs, so that the engine
// makes its own.
//
// Threading: the counts are atomics (the render events arrive on the
// graphics thread); the control surface is called before the calls it
// shapes.

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"
#include "Runtime/VR/Runtimes/OVRPluginApi.h"

// Answers a VR plug-in's C interface from one global record of simulated state. Each ovrp_ call
// first notes itself and its arguments under its own slot number, then returns a fixed value or a
// field of that record. The ovrpStandIn_ functions write the same record and read the notes back,
// so a test shapes the answers, lets the engine run and then checks what arrived. The initializers
// hold the default state, which is set up at load and again by a reset. The exports need C linkage
// and default visibility to be found by name.
#define OVRP_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The member initializers are the default headset, except for the poses and tracking flags, which
// DefaultPoses fills in. Its fields are plain, not atomic, so only the counts may be read while
// another thread is making calls.
struct Headset
{
    char productName[128] = "Orvex Stand-in Headset";
    ovrpSizei eyeSize = {640, 720};
    int32_t stageCount = 3;
    // The four node arrays share one index and one length, 16, which ValidNode repeats as a
    // literal; change them together.
    ovrpPosef poses[16] = {};
    ovrpBool orientationTracked[16] = {};
    ovrpBool positionTracked[16] = {};
    ovrpBool present[16] = {};
    // The last two values are angles in radians: 1.5707964 is 90 degrees and 1.7453293 is 100
    // degrees.
    ovrpFrustumf frustum = {0.1f, 1000.0f, 1.5707964f, 1.7453293f};
    ovrpControllerState remote = {};
    ovrpControllerState touch = {};
    ovrpBool focus = 1;
    ovrpBool shouldQuit = 0;
    ovrpBool shouldRecenter = 0;
    ovrpBool recreate = 0;
    ovrpBool arraySupported = 0;
    ovrpBool multiViewSupported = 0;
    // Handed back unchanged by ovrp_Initialize, but only the exact value 1 also marks the headset
    // as initialized.
    ovrpBool initializeResult = 1;
    ovrpBool scaleResult = 1;
    ovrpBool flipResult = 1;
    ovrpBool previewRect = 1;
    ovrpRecti rect = {0, 0, 640, 720};
    uint64_t adapterLuid[2] = {0x12345678u, 0};
    // No audio devices of its own unless a test names them.
    bool hasAudio = false;
    uint8_t audioOut[16] = {};
    uint8_t audioIn[16] = {};
    float occlusionVertices[6] = {0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.1f};
    uint16_t occlusionIndices[3] = {0, 1, 2};
    int32_t renderApi = 0;
    int32_t originType = 0;
    bool initialized = false;
    // Indexed by eye, then stage. The pointers are borrowed: nothing here adds or drops a
    // reference through them.
    void* eyeTextures[2][16] = {};
};

Headset s_Headset;
// Three parallel arrays with one element per entry point. The slot is the literal each function
// passes to Count, so renumbering one changes what tests and the shutdown line read.
std::atomic<int32_t> s_Counts[kOvrpEntryPointCount];
std::atomic<int32_t> s_LastInts[kOvrpEntryPointCount];
std::atomic<float> s_LastFloats[kOvrpEntryPointCount];

// Overwrites both last arguments on every call, so a call that passes none leaves zeros behind.
// The three updates are separate atomic steps: a reader on another thread can see the new count
// with the previous arguments. The slot is not range-checked and must be below
// kOvrpEntryPointCount.
void Count(int32_t slot, int32_t intArgument = 0, float floatArgument = 0.0f)
{
    s_Counts[slot].fetch_add(1);
    s_LastInts[slot].store(intArgument);
    s_LastFloats[slot].store(floatArgument);
}

void DefaultPoses(Headset& headset)
{
    // A value-initialized pose is not enough, since a rotation needs the identity quaternion,
    // whose w of 1 comes last.
    for (ovrpPosef& pose : headset.poses)
        pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    // Nodes 0 and 1 are the eyes, 0.064 apart around the origin.
    headset.poses[0].position.x = -0.032f;
    headset.poses[1].position.x = 0.032f;
    // Only these nodes start present and tracked; the other twelve answer 0 until
    // ovrpStandIn_SetNode changes them.
    for (int node : {0, 1, 2, 9})
    {
        headset.orientationTracked[node] = 1;
        headset.positionTracked[node] = 1;
        headset.present[node] = 1;
    }
}

bool ValidNode(int32_t node)
{
    return node >= 0 && node < 16;
}

// Its constructor applies the poses when the library loads. It must stay below s_Headset: objects
// in one source file are constructed in order of definition, and the headset's own initializers
// would otherwise overwrite the poses.
struct Defaults
{
    Defaults() { DefaultPoses(s_Headset); }
} s_Defaults;
} // namespace

OVRP_EXPORT ovrpBool ovrp_PreInitialize()
{
    Count(0);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetInitialized()
{
    Count(1);
    return s_Headset.initialized ? 1 : 0;
}

OVRP_EXPORT ovrpBool ovrp_Initialize(int32_t renderApi, ovrpLogCallback log)
{
    Count(2, renderApi);
    // Kept because ovrp_SetupEyeTexture later decides by this value whether it can make a texture.
    s_Headset.renderApi = renderApi;
    s_Headset.initialized = s_Headset.initializeResult == 1;
    if (log != nullptr)
        log(0, "ovrp stand-in: initialized\n");
    return s_Headset.initializeResult;
}

OVRP_EXPORT ovrpBool ovrp_Shutdown()
{
    Count(3);
    s_Headset.initialized = false;
    // The slots follow the order of the printed labels, not their numbers. The counts are not
    // cleared here, so they run from load or from the last ovrpStandIn_Reset, across several
    // initializations.
    std::printf("ovrp stand-in: begin=%d endframe=%d endeye=%d update=%d\n", s_Counts[29].load(),
                s_Counts[31].load(), s_Counts[30].load(), s_Counts[28].load());
    // Standard output is usually block-buffered when redirected, so without the flush the line
    // could be lost if the process ends abruptly.
    std::fflush(stdout);
    return 1;
}

#ifndef ORVEX_OVRP_MISSING_TWO
OVRP_EXPORT const char* ovrp_GetVersion()
{
    Count(4);
    return "1.0.0";
}

OVRP_EXPORT const char* ovrp_GetNativeSDKVersion()
{
    Count(5);
    return "1.0.0";
}
#endif

// The address is only an opaque non-null handle. It stays the same across a reset, which assigns
// to the record in place.
OVRP_EXPORT void* ovrp_GetNativeSDKPointer()
{
    Count(6);
    return &s_Headset;
}

OVRP_EXPORT const void* ovrp_GetDisplayAdapterId()
{
    Count(7);
    return s_Headset.adapterLuid;
}

OVRP_EXPORT const void* ovrp_GetAudioOutId()
{
    Count(8);
    return s_Headset.hasAudio ? s_Headset.audioOut : nullptr;
}

OVRP_EXPORT const void* ovrp_GetAudioInId()
{
    Count(9);
    return s_Headset.hasAudio ? s_Headset.audioIn : nullptr;
}

OVRP_EXPORT ovrpBool ovrp_SetupDistortionWindow()
{
    Count(10);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_DestroyDistortionWindow()
{
    Count(11);
    return 1;
}

// Height comes before width in this parameter list. ovrp_Initialize must have run first, since the
// render API it stored is tested here.
OVRP_EXPORT ovrpBool ovrp_SetupEyeTexture(int32_t eye, int32_t stage, void* device, int32_t height, int32_t width,
                                          int32_t samples, uint8_t sRGB, void* result)
{
    // Packs both arguments into one integer: eye 1 with stage 2 is recorded as 102. Refused calls
    // are recorded too.
    Count(12, eye * 100 + stage);
    // The stage limit is the size of the pointer table, not the advertised stage count, so stage 5
    // is accepted even when three stages are reported.
    if (s_Headset.renderApi != kOvrpRenderApiD3D11 || device == nullptr || result == nullptr || eye < 0 || eye > 1 ||
        stage < 0 || stage >= 16)
        return 0;
    d3d11::Texture2DDesc desc;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.format = sRGB != 0 ? 29u : 28u;
    // Direct3D 11 requires at least one sample, so zero or a negative count becomes 1.
    desc.sampleCount = static_cast<uint32_t>(samples > 0 ? samples : 1);
    // Both bindings are needed for a texture that is drawn into as a target and then sampled in a
    // shader.
    desc.bindFlags = d3d11::kBindRenderTarget | d3d11::kBindShaderResource;
    d3d11::Texture2D* texture = nullptr;
    if (static_cast<d3d11::Device*>(device)->CreateTexture2D(&desc, nullptr, &texture) < 0 || texture == nullptr)
        return 0;
    // The engine's back end owns the texture (and releases it: the destroy
    // below answers 0).
    s_Headset.eyeTextures[eye][stage] = texture;
    *static_cast<void**>(result) = texture;
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_DestroyEyeTexture(int32_t eye, int32_t stage)
{
    Count(13, eye * 100 + stage);
    // Only forgets the pointer, without releasing the texture. An index out of range is counted
    // and otherwise ignored.
    if (eye >= 0 && eye <= 1 && stage >= 0 && stage < 16)
        s_Headset.eyeTextures[eye][stage] = nullptr;
    return 0;
}

OVRP_EXPORT ovrpSizei ovrp_GetEyeTextureSize(int32_t eye)
{
    Count(14, eye);
    return s_Headset.eyeSize;
}

OVRP_EXPORT int32_t ovrp_GetEyeTextureStageCount()
{
    Count(15);
    return s_Headset.stageCount;
}

OVRP_EXPORT ovrpBool ovrp_GetEyeTextureFlippedY()
{
    Count(16);
    return 0;
}

OVRP_EXPORT ovrpBool ovrp_SetEyeTextureFlippedY(ovrpBool flipped)
{
    Count(17, flipped);
    // The answer is whatever the test chose, which lets it play a plug-in that refuses the change.
    // The requested value survives only as the last integer of slot 17.
    return s_Headset.flipResult;
}

OVRP_EXPORT ovrpBool ovrp_GetEyeTextureShared()
{
    Count(18);
    return 0;
}

OVRP_EXPORT ovrpBool ovrp_SetEyeTextureShared(ovrpBool shared)
{
    Count(19, shared);
    return 1;
}

OVRP_EXPORT float ovrp_GetEyeTextureScale()
{
    Count(20);
    // Reads back the argument last recorded for slot 21, the setter below, so there is no separate
    // field. The value changes even when the setter answers 0, and it is 0 before the first set
    // and after a reset.
    return s_LastFloats[21].load();
}

OVRP_EXPORT ovrpBool ovrp_SetEyeTextureScale(float scale)
{
    Count(21, 0, scale);
    return s_Headset.scaleResult;
}

OVRP_EXPORT float ovrp_GetEyeViewportScale()
{
    Count(22);
    // Works like the texture scale, with slot 23 as its store.
    return s_LastFloats[23].load();
}

OVRP_EXPORT ovrpBool ovrp_SetEyeViewportScale(float scale)
{
    Count(23, 0, scale);
    return s_Headset.scaleResult;
}

// Gives both eyes the same single triangle: six floats are three x, y pairs, and the count of 3
// fits the indices. The pointers lead into the static record, so the caller must not free them.
// All three output pointers are written unchecked and must not be null.
OVRP_EXPORT ovrpBool ovrp_GetEyeOcclusionMesh(int32_t eye, const float** vertices, const uint16_t** indices,
                                              int32_t* count)
{
    Count(24, eye);
    *vertices = s_Headset.occlusionVertices;
    *indices = s_Headset.occlusionIndices;
    *count = 3;
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetEyeOcclusionMeshEnabled()
{
    Count(25);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_SetEyeOcclusionMeshEnabled(ovrpBool enabled)
{
    Count(26, enabled);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetEyePreviewRect(int32_t eye, ovrpRecti* rect)
{
    Count(27, eye);
    // On failure the caller's rectangle is left untouched. The eye is recorded but does not affect
    // the result.
    if (s_Headset.previewRect == 0 || rect == nullptr)
        return 0;
    *rect = s_Headset.rect;
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_Update(int32_t frameIndex)
{
    Count(28, frameIndex);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_BeginFrame(int32_t frameIndex)
{
    Count(29, frameIndex);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_EndEye(int32_t eye)
{
    Count(30, eye);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_EndFrame(int32_t frameIndex)
{
    Count(31, frameIndex);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetTrackingOrientationSupported()
{
    Count(32);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetTrackingOrientationEnabled()
{
    Count(33);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_SetTrackingOrientationEnabled(ovrpBool enabled)
{
    Count(34, enabled);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetTrackingPositionSupported()
{
    Count(35);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetTrackingPositionEnabled()
{
    Count(36);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_SetTrackingPositionEnabled(ovrpBool enabled)
{
    Count(37, enabled);
    return 1;
}

OVRP_EXPORT ovrpPosef ovrp_GetTrackingCalibratedOrigin()
{
    Count(38);
    return ovrpPosef{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}

OVRP_EXPORT int32_t ovrp_GetTrackingOriginType()
{
    Count(39);
    return s_Headset.originType;
}

OVRP_EXPORT ovrpBool ovrp_SetTrackingOriginType(int32_t type)
{
    Count(40, type);
    s_Headset.originType = type;
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_RecenterTrackingOrigin(uint32_t flags)
{
    // The cast only fits the unsigned flags into the integer record; a mask with its top bit set
    // reads back as a negative number.
    Count(41, static_cast<int32_t>(flags));
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetNodePresent(int32_t node)
{
    Count(42, node);
    // An unknown node is still counted and simply answers as absent.
    return ValidNode(node) ? s_Headset.present[node] : 0;
}

OVRP_EXPORT ovrpBool ovrp_GetNodeOrientationTracked(int32_t node)
{
    Count(43, node);
    return ValidNode(node) ? s_Headset.orientationTracked[node] : 0;
}

OVRP_EXPORT ovrpBool ovrp_GetNodePositionTracked(int32_t node)
{
    Count(44, node);
    return ValidNode(node) ? s_Headset.positionTracked[node] : 0;
}

OVRP_EXPORT ovrpPosef ovrp_GetNodePose(int32_t node)
{
    Count(45, node);
    // An out-of-range node gets the identity pose, so the caller cannot tell it from a node
    // resting at the origin.
    return ValidNode(node) ? s_Headset.poses[node] : ovrpPosef{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}

OVRP_EXPORT ovrpPosef ovrp_GetNodeVelocity(int32_t node)
{
    Count(46, node);
    // No motion is simulated: moving a node through the control surface never produces a velocity.
    return ovrpPosef{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}

OVRP_EXPORT ovrpPosef ovrp_GetNodeAcceleration(int32_t node)
{
    Count(47, node);
    return ovrpPosef{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}

OVRP_EXPORT ovrpFrustumf ovrp_GetNodeFrustum(int32_t node)
{
    Count(48, node);
    // One frustum serves all nodes, and the node number is not checked.
    return s_Headset.frustum;
}

OVRP_EXPORT const char* ovrp_GetSystemProductName()
{
    Count(49);
    // Points into the live record, so a later ovrpStandIn_SetProductName or reset changes the text
    // under a caller that kept the pointer.
    return s_Headset.productName;
}

OVRP_EXPORT ovrpBool ovrp_GetAppSRGB()
{
    Count(50);
    return 0;
}

OVRP_EXPORT ovrpBool ovrp_SetAppSRGB(ovrpBool sRGB)
{
    Count(51, sRGB);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetAppHasVrFocus()
{
    Count(52);
    return s_Headset.focus;
}

OVRP_EXPORT ovrpBool ovrp_GetAppShouldQuit()
{
    Count(53);
    return s_Headset.shouldQuit;
}

OVRP_EXPORT ovrpBool ovrp_GetAppShouldRecenter()
{
    Count(54);
    return s_Headset.shouldRecenter;
}

OVRP_EXPORT ovrpBool ovrp_GetAppShouldRecreateDistortionWindow()
{
    Count(55);
    return s_Headset.recreate;
}

OVRP_EXPORT ovrpControllerState ovrp_GetControllerState(uint32_t mask)
{
    Count(56, static_cast<int32_t>(mask));
    // Compares the whole mask rather than testing a bit: the remote's bit combined with any other
    // selects the touch state.
    return mask == kOvrpControllerRemote ? s_Headset.remote : s_Headset.touch;
}

OVRP_EXPORT ovrpBool ovrp_SetupDisplayObjects(void*, void*, void*)
{
    Count(57);
    return 1;
}

#ifndef ORVEX_OVRP_NO_OVERLAY
OVRP_EXPORT ovrpBool ovrp_SetOverlayQuad3(uint32_t flags, void*, void*, void*, ovrpPosef pose, ovrpVector3f scale,
                                          int32_t)
{
    // One float has to vouch for two structures passed by value, so a field of each is summed: a
    // pose z of 2.0 and a scale x of 0.5 are recorded as 2.5.
    Count(58, static_cast<int32_t>(flags), pose.position.z + scale.x);
    return 1;
}
#endif

OVRP_EXPORT ovrpBool ovrp_GetSystemMultiViewSupported()
{
    Count(59);
    return s_Headset.multiViewSupported;
}

OVRP_EXPORT ovrpBool ovrp_GetEyeTextureArraySupported()
{
    Count(60);
    return s_Headset.arraySupported;
}

OVRP_EXPORT ovrpBool ovrp_SetEyeTextureArrayEnabled(ovrpBool enabled)
{
    Count(61, enabled);
    return 1;
}

OVRP_EXPORT ovrpBool ovrp_GetEyeTextureArrayEnabled()
{
    Count(62);
    return 0;
}

// --- The control surface ----------------------------------------------------------

OVRP_EXPORT void ovrpStandIn_Reset()
{
    // Also clears the initialized flag, the render API and the remembered textures, without
    // releasing them. Direct3D 11 eye textures are refused until ovrp_Initialize is called again.
    s_Headset = Headset();
    // The assignment above has wiped the poses and tracking flags, and the load-time constructor
    // does not run a second time.
    DefaultPoses(s_Headset);
    for (int32_t slot = 0; slot < kOvrpEntryPointCount; ++slot)
    {
        s_Counts[slot].store(0);
        s_LastInts[slot].store(0);
        s_LastFloats[slot].store(0.0f);
    }
}

OVRP_EXPORT int32_t ovrpStandIn_CallCount(int32_t slot)
{
    // A count of -1 marks a slot out of range, distinct from 0 for an entry point not called.
    return slot >= 0 && slot < kOvrpEntryPointCount ? s_Counts[slot].load() : -1;
}

OVRP_EXPORT int32_t ovrpStandIn_LastInt(int32_t slot)
{
    return slot >= 0 && slot < kOvrpEntryPointCount ? s_LastInts[slot].load() : 0;
}

OVRP_EXPORT float ovrpStandIn_LastFloat(int32_t slot)
{
    return slot >= 0 && slot < kOvrpEntryPointCount ? s_LastFloats[slot].load() : 0.0f;
}

OVRP_EXPORT void ovrpStandIn_SetProductName(const char* name)
{
    // Names longer than 127 characters are cut to leave room for the terminator. Passing the name
    // as an argument, not as the format, keeps percent signs in it literal.
    std::snprintf(s_Headset.productName, sizeof(s_Headset.productName), "%s", name != nullptr ? name : "");
}

OVRP_EXPORT void ovrpStandIn_SetEyeTextures(int32_t width, int32_t height, int32_t stages, ovrpBool arrays,
                                            ovrpBool multiView)
{
    // The preview rectangle does not follow the eye size; it stays as it was until
    // ovrpStandIn_SetPreviewRect changes it.
    s_Headset.eyeSize = {width, height};
    s_Headset.stageCount = stages;
    s_Headset.arraySupported = arrays;
    s_Headset.multiViewSupported = multiView;
}

OVRP_EXPORT void ovrpStandIn_SetNode(int32_t node, const ovrpPosef* pose, ovrpBool orientationTracked,
                                     ovrpBool positionTracked, ovrpBool present)
{
    // A bad node or a null pose drops the whole call, so the flags cannot be changed without
    // supplying a pose.
    if (!ValidNode(node) || pose == nullptr)
        return;
    s_Headset.poses[node] = *pose;
    s_Headset.orientationTracked[node] = orientationTracked;
    s_Headset.positionTracked[node] = positionTracked;
    s_Headset.present[node] = present;
}

OVRP_EXPORT void ovrpStandIn_SetFrustum(const ovrpFrustumf* frustum)
{
    if (frustum != nullptr)
        s_Headset.frustum = *frustum;
}

OVRP_EXPORT void ovrpStandIn_SetControllers(const ovrpControllerState* remote, const ovrpControllerState* touch)
{
    // Null means a neutral, value-initialized state here, whereas a null frustum or rectangle
    // keeps the previous one.
    s_Headset.remote = remote != nullptr ? *remote : ovrpControllerState();
    s_Headset.touch = touch != nullptr ? *touch : ovrpControllerState();
}

OVRP_EXPORT void ovrpStandIn_SetFlags(ovrpBool focus, ovrpBool shouldQuit, ovrpBool shouldRecenter,
                                      ovrpBool recreate)
{
    // These stay set until the next control call. Polling does not consume them, and
    // ovrp_RecenterTrackingOrigin does not clear the recenter request.
    s_Headset.focus = focus;
    s_Headset.shouldQuit = shouldQuit;
    s_Headset.shouldRecenter = shouldRecenter;
    s_Headset.recreate = recreate;
}

OVRP_EXPORT void ovrpStandIn_SetResults(ovrpBool initialize, ovrpBool scale, ovrpBool flip)
{
    s_Headset.initializeResult = initialize;
    // Governs both the texture scale and the viewport scale setter.
    s_Headset.scaleResult = scale;
    s_Headset.flipResult = flip;
}

OVRP_EXPORT void ovrpStandIn_SetPreviewRect(ovrpBool available, const ovrpRecti* rect)
{
    // Availability changes even with a null rectangle, so a test can hide the stored one and show
    // it again.
    s_Headset.previewRect = available;
    if (rect != nullptr)
        s_Headset.rect = *rect;
}

OVRP_EXPORT void ovrpStandIn_SetAudio(const uint8_t* out, const uint8_t* in)
{
    // Both identifiers are required; if either is null, both queries answer null.
    s_Headset.hasAudio = out != nullptr && in != nullptr;
    if (s_Headset.hasAudio)
    {
        // Copies a fixed 16 bytes from each argument, so shorter buffers must not be passed. The
        // caller may free its buffers afterwards.
        std::memcpy(s_Headset.audioOut, out, sizeof(s_Headset.audioOut));
        std::memcpy(s_Headset.audioIn, in, sizeof(s_Headset.audioIn));
    }
}
