// The OpenVR runtime's per-frame graphics-thread work against the stand-in
// client, linked in, for 10,000 frames: the pose fetch after present
// (WaitGetPoses, the frame statistics, the render pass and the game pass
// under the node lock over 16 tracked devices, the controller slots) and the
// end-of-frame submits of both eyes. The floor converts the same 16 poses to
// node records twice and copies the table once per frame, the conversion
// work the runtime cannot avoid. Target: within 2x of the floor.
//
// The client's own calls and the lock are the runtime's rule, not its
// choice: BM_OpenVRClientCalls makes the same stand-in calls alone
// (WaitGetPoses, GetFrameTiming, 15 class and role queries, two eye-to-head
// transforms, two submits) and BM_OpenVRNodeLock takes and leaves the lock
// once, so their share of BM_OpenVRFrame is read off beside it.

#include <benchmark/benchmark.h>

#include <cstring>

#include "Kits/OpenVR/OpenVRStandIn.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/VR/Runtimes/OpenVRRuntime.h"
#include "Runtime/VR/VREyeTextures.h"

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
constexpr int kFrames = 10000;

void* LookUp(const char* name)
{
    if (std::strcmp(name, "VR_InitInternal") == 0)
        return reinterpret_cast<void*>(&VR_InitInternal);
    if (std::strcmp(name, "VR_ShutdownInternal") == 0)
        return reinterpret_cast<void*>(&VR_ShutdownInternal);
    if (std::strcmp(name, "VR_IsHmdPresent") == 0)
        return reinterpret_cast<void*>(&VR_IsHmdPresent);
    if (std::strcmp(name, "VR_GetGenericInterface") == 0)
        return reinterpret_cast<void*>(&VR_GetGenericInterface);
    if (std::strcmp(name, "VR_GetVRInitErrorAsSymbol") == 0)
        return reinterpret_cast<void*>(&VR_GetVRInitErrorAsSymbol);
    if (std::strcmp(name, "VR_GetVRInitErrorAsEnglishDescription") == 0)
        return reinterpret_cast<void*>(&VR_GetVRInitErrorAsEnglishDescription);
    return nullptr;
}

int32_t Vulkan()
{
    return 21;
}

// Every one of the 16 devices connected and tracked: the headset, the two
// hands and 13 further controllers of no hand role.
void ConnectAll()
{
    openvrStandIn_Reset();
    OpenVRStandInControl& c = *openvrStandIn_Control();
    for (int32_t i = 0; i < openvr::kMaxTrackedDevices; ++i)
    {
        c.connected[i] = 1;
        if (i > 0)
            c.deviceClass[i] = openvr::kDeviceClassController;
        c.renderPoses[i].poseIsValid = c.gamePoses[i].poseIsValid = 1;
        c.renderPoses[i].deviceIsConnected = c.gamePoses[i].deviceIsConnected = 1;
        c.renderPoses[i].trackingResult = c.gamePoses[i].trackingResult = openvr::kTrackingRunningOK;
    }
}

struct World
{
    VRDeviceCallbacks record;
    uint64_t images[2] = {0x1000, 0x2000};

    World()
    {
        InitializeCore();
        SetOpenVRExportLookup(&LookUp);
        SetOpenVRRendererQuery(&Vulkan);
        ConnectAll();
        std::memset(&record, 0, sizeof(record));
        OpenVRInitialize(&record);
        VREyeTextureDescription description = {640, 720, 1, 1, 1, {}};
        for (int32_t eye = 0; eye < 2; ++eye)
            record.createEyeTexture(eye, 0, nullptr, kVRStereoPerEye, &description, &images[eye]);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_OpenVRFrame(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            world.record.onRenderThreadEvent(kVRRenderPostPresent, frame);
            world.record.onRenderThreadEvent(kVRRenderEndOfFrame, frame);
        }
        benchmark::DoNotOptimize(GetOpenVRRuntimeState()->gameNodes);
    }
}
BENCHMARK(BM_OpenVRFrame)->Unit(benchmark::kMillisecond);

// The floor: the same 16 poses turned into node records (position and
// rotation of the left-handed matrix) for both passes, and the table copied.
void BM_OpenVRFloor(benchmark::State& state)
{
    TheWorld();
    const OpenVRStandInControl& c = *openvrStandIn_Control();
    VRNodeRecord nodes[2][openvr::kMaxTrackedDevices];
    VRNodeRecord published[openvr::kMaxTrackedDevices];
    std::memset(nodes, 0, sizeof(nodes));
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int32_t pass = 0; pass < 2; ++pass)
                for (int32_t i = 0; i < openvr::kMaxTrackedDevices; ++i)
                {
                    const openvr::HmdMatrix34_t& m = (pass == 0 ? c.renderPoses : c.gamePoses)[i].deviceToAbsoluteTracking;
                    Matrix4x4f matrix;
                    for (int32_t r = 0; r < 3; ++r)
                        for (int32_t col = 0; col < 4; ++col)
                            matrix.Get(r, col) = ((r == 2) != (col == 2)) && col != 3 ? -m.m[r][col] : m.m[r][col];
                    matrix.Get(2, 3) = -m.m[2][3];
                    const Quaternionf q = Matrix4x4ToQuaternion(matrix);
                    VRNodeRecord& node = nodes[pass][i];
                    node.position[0] = matrix.Get(0, 3);
                    node.position[1] = matrix.Get(1, 3);
                    node.position[2] = matrix.Get(2, 3);
                    node.rotation[0] = q.x;
                    node.rotation[1] = q.y;
                    node.rotation[2] = q.z;
                    node.rotation[3] = q.w;
                }
            std::memcpy(published, nodes[1], sizeof(published));
            benchmark::DoNotOptimize(published);
        }
    }
}
BENCHMARK(BM_OpenVRFloor)->Unit(benchmark::kMillisecond);

// The client's calls of a frame alone (the stand-in's share).
void BM_OpenVRClientCalls(benchmark::State& state)
{
    TheWorld();
    OpenVRRuntimeState& runtime = *GetOpenVRRuntimeState();
    openvr::IVRSystem& system = *runtime.api.system;
    openvr::IVRCompositor& compositor = *runtime.api.compositor;
    openvr::TrackedDevicePose_t render[openvr::kMaxTrackedDevices], game[openvr::kMaxTrackedDevices];
    const openvr::Texture_t texture = {runtime.eyeTextures[0], openvr::kTextureVulkan, 0};
    const openvr::VRTextureBounds_t bounds = {0.0f, 1.0f, 1.0f, 0.0f};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            compositor.WaitGetPoses(render, openvr::kMaxTrackedDevices, game, openvr::kMaxTrackedDevices);
            openvr::Compositor_FrameTiming timing;
            timing.size = sizeof(timing);
            benchmark::DoNotOptimize(compositor.GetFrameTiming(&timing, 0));
            for (uint32_t i = 1; i < openvr::kMaxTrackedDevices; ++i)
            {
                benchmark::DoNotOptimize(system.GetTrackedDeviceClass(i));
                benchmark::DoNotOptimize(system.GetControllerRoleForTrackedDeviceIndex(i));
            }
            benchmark::DoNotOptimize(system.GetEyeToHeadTransform(0));
            benchmark::DoNotOptimize(system.GetEyeToHeadTransform(1));
            compositor.Submit(0, &texture, &bounds, 0);
            compositor.Submit(1, &texture, &bounds, 0);
        }
    }
}
BENCHMARK(BM_OpenVRClientCalls)->Unit(benchmark::kMillisecond);

// The node lock of a frame alone, uncontended.
void BM_OpenVRNodeLock(benchmark::State& state)
{
    TheWorld();
    Mutex& lock = GetOpenVRRuntimeState()->nodeLock;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            lock.Lock();
            lock.Unlock();
        }
    }
}
BENCHMARK(BM_OpenVRNodeLock)->Unit(benchmark::kMillisecond);
} // namespace
