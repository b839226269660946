// The stand-in head-mounted display client (OpenVRStandIn.h): the six
// exports over a simulated headset and two controllers, answered from one
// control record, with every Submit recorded.

#include "Kits/OpenVR/OpenVRStandIn.h"

#include <cstdio>
#include <cstring>

namespace
{
// Acts as an OpenVR client library whose replies are read from one writable control record in
// g_StandIn instead of from hardware. A caller must get through VR_InitInternal before
// VR_GetGenericInterface hands out the static interface objects; those objects hold no state and
// read g_StandIn on each call, so an edit to the control record shows in the next reply. Calls
// also leave traces there: counters, and a ring of submitted textures. The openvrStandIn_
// functions expose that record, the counters and the ring, and VR_ShutdownInternal prints a tally
// of them.
constexpr int32_t kKeptSubmits = 4096;

struct StandIn
{
    // Reset rewrites the control record, the counts and submitCount, but leaves started as it was,
    // so a reset in the middle of a session does not end it.
    OpenVRStandInControl control;
    OpenVRStandInCounts counts;
    OpenVRStandInSubmit submits[kKeptSubmits];
    // Total submits since the last reset, not capped at the ring size; readers clamp it to
    // kKeptSubmits themselves.
    int32_t submitCount;
    bool started;
};

StandIn g_StandIn;

// Identity rotation with the offset in the fourth column, so a column vector p maps to p + (x, y,
// z).
openvr::HmdMatrix34_t Translation(float x, float y, float z)
{
    openvr::HmdMatrix34_t m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

void SetDefaults(OpenVRStandInControl& c)
{
    // Zeroing comes first because the rest only writes the values that are not zero: the
    // null-interface switches, the init error, the controller states and the role of device 0 all
    // rely on it.
    std::memset(&c, 0, sizeof(c));
    std::strcpy(c.initErrorSymbol, "VRInitError_None");
    std::strcpy(c.initErrorDescription, "No Error (0)");
    c.hmdPresent = 1;
    // Devices 0 to 2 are the headset and two controllers. This has to run before the pose loop,
    // which copies the connected flag into each pose.
    for (int32_t i = 0; i < 3; ++i)
        c.connected[i] = 1;
    c.deviceClass[0] = 1;
    c.deviceClass[1] = c.deviceClass[2] = openvr::kDeviceClassController;
    c.role[1] = openvr::kRoleLeftHand;
    c.role[2] = openvr::kRoleRightHand;
    const float controllerX[3] = {0.0f, -0.2f, 0.2f};
    for (int32_t i = 0; i < openvr::kMaxTrackedDevices; ++i)
    {
        openvr::TrackedDevicePose_t& pose = c.renderPoses[i];
        // Headset at the origin; device 1 lands at (-0.2, -0.3, -0.3) and device 2 at (0.2, -0.3,
        // -0.3). Later slots get a position too but are marked invalid and disconnected.
        pose.deviceToAbsoluteTracking = Translation(i < 3 ? controllerX[i] : 0.0f, i == 0 ? 0.0f : -0.3f,
                                                    i == 0 ? 0.0f : -0.3f);
        pose.trackingResult = i < 3 ? openvr::kTrackingRunningOK : 1;
        pose.poseIsValid = i < 3 ? 1 : 0;
        pose.deviceIsConnected = c.connected[i];
        c.gamePoses[i] = pose;
    }
    // Controllers: a track pad on axis 0, the trigger on axis 1.
    for (int32_t i = 1; i < 3; ++i)
    {
        c.axisType[i][0] = openvr::kAxisTrackPad;
        c.axisType[i][1] = openvr::kAxisTrigger;
    }
    c.eyeToHead[0] = Translation(-0.032f, 0.0f, 0.0f);
    c.eyeToHead[1] = Translation(0.032f, 0.0f, 0.0f);
    // One row per eye in the order left, right, top, bottom that GetProjectionRaw unpacks. The
    // rows mirror each other horizontally: the outer tangent is 1.0 and the inner one 0.9. The
    // array must keep the shape of the projection field, since it is copied as raw bytes.
    const float tangents[2][4] = {{-1.0f, 0.9f, -1.1f, 1.0f}, {-0.9f, 1.0f, -1.1f, 1.0f}};
    std::memcpy(c.projection, tangents, sizeof(tangents));
    c.recommendedWidth = 640;
    c.recommendedHeight = 720;
    // One corner triangle per eye.
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        c.hiddenArea[eye][0] = {{0.0f, 0.0f}};
        c.hiddenArea[eye][1] = {{0.1f, 0.0f}};
        c.hiddenArea[eye][2] = {{0.0f, 0.1f}};
        c.hiddenAreaTriangles[eye] = 1;
    }
    c.dxgiOutputIndex = 0;
    c.displayFrequency = 90.0f;
    std::strcpy(c.strings[0], "stand-in tracking");
    std::strcpy(c.strings[1], "Stand-in HMD");
    std::strcpy(c.strings[2], "SN-0001");
    std::strcpy(c.strings[3], "stand-in render model");
    c.frameTimingAvailable = 1;
    // GetFrameTiming compares the caller's size with this value, so changing it makes the call
    // fail as a size mismatch would.
    c.frameTimingSize = sizeof(openvr::Compositor_FrameTiming);
    c.totalRenderGpuMs = 4.5f;
    c.droppedFrames = 2;
    c.framePresents = 1;
    c.trackingSpace = openvr::kTrackingStanding;
}

bool ValidIndex(uint32_t index)
{
    // The index is unsigned, so a negative number converted by the caller becomes huge and fails
    // this one comparison.
    return index < static_cast<uint32_t>(openvr::kMaxTrackedDevices);
}

class StandInSystem final : public openvr::IVRSystem
{
public:
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override
    {
        if (width != nullptr)
            *width = g_StandIn.control.recommendedWidth;
        if (height != nullptr)
            *height = g_StandIn.control.recommendedHeight;
    }
    void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) override
    {
        // Any eye value other than 1 reads as eye 0, which keeps the index inside the two rows.
        const float* t = g_StandIn.control.projection[eye == 1 ? 1 : 0];
        *left = t[0];
        *right = t[1];
        *top = t[2];
        *bottom = t[3];
    }
    openvr::HmdMatrix34_t GetEyeToHeadTransform(int32_t eye) override
    {
        return g_StandIn.control.eyeToHead[eye == 1 ? 1 : 0];
    }
    void GetDXGIOutputInfo(int32_t* adapterIndex) override { *adapterIndex = g_StandIn.control.dxgiOutputIndex; }
    void ResetSeatedZeroPose() override { ++g_StandIn.counts.resetSeatedZeroPose; }
    int32_t GetControllerRoleForTrackedDeviceIndex(uint32_t index) override
    {
        return ValidIndex(index) ? g_StandIn.control.role[index] : 0;
    }
    int32_t GetTrackedDeviceClass(uint32_t index) override
    {
        // Unlike the role, the class depends on the connected flag: clearing it turns the class to
        // 0 while the stored deviceClass stays for a later reconnect.
        return ValidIndex(index) && g_StandIn.control.connected[index] ? g_StandIn.control.deviceClass[index] : 0;
    }
    bool IsTrackedDeviceConnected(uint32_t index) override
    {
        return ValidIndex(index) && g_StandIn.control.connected[index] != 0;
    }
    float GetFloatTrackedDeviceProperty(uint32_t index, int32_t property, int32_t* error) override
    {
        // The value is returned even when displayFrequencyError is set, so a test can pair a
        // plausible rate with an error.
        if (index == 0 && property == openvr::kPropDisplayFrequency)
        {
            *error = g_StandIn.control.displayFrequencyError;
            return g_StandIn.control.displayFrequency;
        }
        *error = 1;
        return 0.0f;
    }
    int32_t GetInt32TrackedDeviceProperty(uint32_t index, int32_t property, int32_t* error) override
    {
        // Counted before the checks, so rejected queries count as well.
        ++g_StandIn.counts.axisTypeQueries;
        // The axis properties are taken as consecutive: kPropAxis0Type + 1 gives axis 1, by
        // default the trigger on devices 1 and 2. A valid device without that axis answers 0 with
        // no error.
        const int32_t axis = property - openvr::kPropAxis0Type;
        if (ValidIndex(index) && axis >= 0 && axis < 5)
        {
            *error = 0;
            return g_StandIn.control.axisType[index][axis];
        }
        *error = 1;
        return 0;
    }
    uint32_t GetStringTrackedDeviceProperty(uint32_t index, int32_t property, char* buffer, uint32_t size,
                                            int32_t* error) override
    {
        // Maps the property range onto the strings array: with 1000 as the first property, 1002
        // gives 2, by default "SN-0001".
        const int32_t which = property - openvr::kPropTrackingSystemName;
        if (index != 0 || which < 0 || which > 3)
        {
            if (error != nullptr)
                *error = 1;
            return 0;
        }
        const char* text = g_StandIn.control.strings[which];
        const uint32_t length =
            static_cast<uint32_t>(strnlen(text, static_cast<size_t>(openvr::kStringPropertyLength)));
        // Writes exactly `size` bytes, unterminated when the text fills them.
        if (buffer != nullptr && size > 0)
        {
            // For "SN-0001" (length 7), a size of 8 copies the text and its terminator, while a
            // size of 7 copies seven characters and no terminator.
            const uint32_t copied = length < size ? length : size;
            std::memcpy(buffer, text, copied);
            if (copied < size)
                buffer[copied] = '\0';
        }
        if (error != nullptr)
            *error = 0;
        // The full size needed, terminator included, whatever was copied. A null buffer with size
        // 0 can thus ask first: "SN-0001" answers 8.
        return length + 1;
    }
    openvr::HiddenAreaMesh_t GetHiddenAreaMesh(int32_t eye, int32_t) override
    {
        ++g_StandIn.counts.hiddenAreaMesh;
        const int32_t e = eye == 1 ? 1 : 0;
        // The mesh points into the control record, so later edits or a reset change the vertices a
        // caller still holds.
        return {g_StandIn.control.hiddenArea[e], g_StandIn.control.hiddenAreaTriangles[e]};
    }
    bool GetControllerState(uint32_t index, openvr::VRControllerState_t* state, uint32_t stateSize) override
    {
        ++g_StandIn.counts.controllerState;
        // The index test must stay ahead of the connected lookup, which it keeps in bounds. On
        // failure the caller's state is left untouched.
        if (!ValidIndex(index) || stateSize != sizeof(openvr::VRControllerState_t) || !g_StandIn.control.connected[index])
            return false;
        *state = g_StandIn.control.controllerState[index];
        return true;
    }
};

class StandInChaperone final : public openvr::IVRChaperone
{
};

class StandInCompositor final : public openvr::IVRCompositor
{
public:
    void SetTrackingSpace(int32_t space) override
    {
        ++g_StandIn.counts.setTrackingSpace;
        g_StandIn.control.trackingSpace = space;
    }
    int32_t GetTrackingSpace() override { return g_StandIn.control.trackingSpace; }
    int32_t WaitGetPoses(openvr::TrackedDevicePose_t* renderPoses, uint32_t renderCount,
                         openvr::TrackedDevicePose_t* gamePoses, uint32_t gameCount) override
    {
        ++g_StandIn.counts.waitGetPoses;
        // Both arrays are clamped separately; entries beyond kMaxTrackedDevices keep what the
        // caller had in them. The call returns at once, without pacing to the display frequency.
        const uint32_t limit = static_cast<uint32_t>(openvr::kMaxTrackedDevices);
        for (uint32_t i = 0; i < renderCount && i < limit; ++i)
            renderPoses[i] = g_StandIn.control.renderPoses[i];
        for (uint32_t i = 0; i < gameCount && i < limit; ++i)
            gamePoses[i] = g_StandIn.control.gamePoses[i];
        return 0;
    }
    int32_t Submit(int32_t eye, const openvr::Texture_t* texture, const openvr::VRTextureBounds_t* bounds,
                   int32_t) override
    {
        ++g_StandIn.counts.submits;
        // Starting from zero gives missing arguments a defined record: a null texture is kept as
        // type 0 with handle 0, and so counts as a null image at shutdown.
        OpenVRStandInSubmit record = {};
        record.eye = eye;
        if (texture != nullptr)
        {
            record.type = texture->type;
            record.pointer = texture->handle;
            record.handle = reinterpret_cast<uint64_t>(texture->handle);
            if (texture->type == openvr::kTextureVulkan && texture->handle != nullptr)
            {
                // For Vulkan the handle points to a description, which is copied now so the record
                // does not depend on the caller keeping it alive. The image inside replaces the
                // pointer as the recorded handle, which lets a null image be noticed behind a
                // valid pointer.
                record.vulkan = *static_cast<const openvr::VRVulkanTextureData_t*>(texture->handle);
                record.handle = record.vulkan.image;
            }
        }
        if (bounds != nullptr)
            record.bounds = *bounds;
        // Once full, the oldest entry is overwritten: the 4097th submit (submitCount 4096) goes to
        // slot 0. From then on array order is no longer submit order; the oldest kept entry sits
        // at submitCount % kKeptSubmits.
        g_StandIn.submits[g_StandIn.submitCount % kKeptSubmits] = record;
        ++g_StandIn.submitCount;
        return 0;
    }
    bool GetFrameTiming(openvr::Compositor_FrameTiming* timing, uint32_t) override
    {
        if (!g_StandIn.control.frameTimingAvailable || timing == nullptr ||
            timing->size != g_StandIn.control.frameTimingSize)
            return false;
        // Saved because the memset below clears the whole record, including the size the caller
        // filled in.
        const uint32_t size = timing->size;
        std::memset(timing, 0, sizeof(*timing));
        timing->size = size;
        timing->totalRenderGpuMs = g_StandIn.control.totalRenderGpuMs;
        timing->numDroppedFrames = g_StandIn.control.droppedFrames;
        timing->numFramePresents = g_StandIn.control.framePresents;
        return true;
    }
    bool ShouldAppRenderWithLowResources() override { return g_StandIn.control.lowResources != 0; }
};

StandInSystem g_System;
StandInChaperone g_Chaperone;
StandInCompositor g_Compositor;

struct DefaultsAtLoad
{
    // Runs when the library is loaded, so the defaults are in place before the first export is
    // called, even if no test ever resets.
    DefaultsAtLoad() { openvrStandIn_Reset(); }
} g_DefaultsAtLoad;
} // namespace

// C linkage keeps the names unmangled and default visibility keeps them exported under
// hidden-visibility builds; lookup by name needs both.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT uint32_t VR_InitInternal(int32_t* error, int32_t)
{
    ++g_StandIn.counts.init;
    *error = g_StandIn.control.initError;
    // A failed start also clears started, so after a failed second init the interfaces are refused
    // again.
    g_StandIn.started = *error == openvr::kInitErrorNone;
    return g_StandIn.started ? 1u : 0u;
}

STANDIN_EXPORT void VR_ShutdownInternal()
{
    ++g_StandIn.counts.shutdown;
    g_StandIn.started = false;
    // The count line the check from outside reads: submits by texture type,
    // and how many carried a null image.
    int32_t byType[3] = {};
    int32_t nullImages = 0;
    // The tallies cover only the kept entries while the printed submit number is the full total:
    // after 5000 submits the types add up to 4096 at most.
    const int32_t kept = g_StandIn.submitCount < kKeptSubmits ? g_StandIn.submitCount : kKeptSubmits;
    for (int32_t i = 0; i < kept; ++i)
    {
        const OpenVRStandInSubmit& s = g_StandIn.submits[i];
        // A type outside 0..2 is left out of the per-type counts but can still add to the null
        // images.
        if (s.type >= 0 && s.type < 3)
            ++byType[s.type];
        nullImages += s.handle == 0;
    }
    std::printf("openvr stand-in: init %d, poses %d, submits %d (type 0: %d, type 1: %d, type 2: %d, null "
                "images: %d)\n",
                g_StandIn.counts.init, g_StandIn.counts.waitGetPoses, g_StandIn.submitCount, byType[0], byType[1],
                byType[2], nullImages);
    // Output to a pipe is normally buffered, so flushing makes the line visible to a reader right
    // away.
    std::fflush(stdout);
}

#ifndef ORVEX_OPENVR_WITHOUT_IS_HMD_PRESENT
// Answers without a prior init. Defining the macro removes the symbol altogether, so a lookup by
// name finds nothing.
STANDIN_EXPORT bool VR_IsHmdPresent()
{
    return g_StandIn.control.hmdPresent != 0;
}
#endif

STANDIN_EXPORT void* VR_GetGenericInterface(const char* version, int32_t* error)
{
    *error = 0;
    if (!g_StandIn.started)
    {
        *error = 1;
        return nullptr;
    }
    if (std::strcmp(version, openvr::kSystemVersion) == 0)
    {
        *error = g_StandIn.control.systemInterfaceError;
        // The error and the null switch are independent here, so a test can return a pointer
        // together with an error, or null with error 0. The cast to the interface type before
        // void* matters because the caller converts back to that type.
        return g_StandIn.control.nullSystem ? nullptr : static_cast<openvr::IVRSystem*>(&g_System);
    }
    if (std::strcmp(version, openvr::kChaperoneVersion) == 0)
    {
        if (g_StandIn.control.nullChaperone)
        {
            *error = 105;
            return nullptr;
        }
        return static_cast<openvr::IVRChaperone*>(&g_Chaperone);
    }
    if (std::strcmp(version, openvr::kCompositorVersion) == 0)
    {
        if (g_StandIn.control.nullCompositor)
        {
            *error = 105;
            return nullptr;
        }
        return static_cast<openvr::IVRCompositor*>(&g_Compositor);
    }
    *error = 105;
    return nullptr;
}

STANDIN_EXPORT const char* VR_GetVRInitErrorAsSymbol(int32_t error)
{
    // Tested before the configured error, so 105 keeps its fixed text even when initError is 105.
    // Other codes match only the current initError: by default 0 gives "VRInitError_None" and 1
    // gives "VRInitError_Unknown".
    if (error == 105)
        return "VRInitError_Init_InterfaceNotFound";
    return error == g_StandIn.control.initError ? g_StandIn.control.initErrorSymbol : "VRInitError_Unknown";
}

STANDIN_EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error)
{
    if (error == 105)
        return "Interface Not Found (105)";
    return error == g_StandIn.control.initError ? g_StandIn.control.initErrorDescription : "Unknown error";
}

STANDIN_EXPORT void openvrStandIn_Reset()
{
    SetDefaults(g_StandIn.control);
    std::memset(&g_StandIn.counts, 0, sizeof(g_StandIn.counts));
    // The ring's contents stay in memory; a count of 0 is what makes them forgotten. Pointers
    // obtained earlier from the functions below remain valid, since the storage never moves.
    g_StandIn.submitCount = 0;
}

STANDIN_EXPORT OpenVRStandInControl* openvrStandIn_Control()
{
    // Writable and live: edits take effect without a commit step, and the next reset overwrites
    // them.
    return &g_StandIn.control;
}

STANDIN_EXPORT const OpenVRStandInCounts* openvrStandIn_Counts()
{
    return &g_StandIn.counts;
}

STANDIN_EXPORT const OpenVRStandInSubmit* openvrStandIn_Submits(int32_t* count)
{
    // Clamped to the ring size, so the count is a valid bound for the returned array even after
    // wrapping.
    if (count != nullptr)
        *count = g_StandIn.submitCount < kKeptSubmits ? g_StandIn.submitCount : kKeptSubmits;
    return g_StandIn.submits;
}
