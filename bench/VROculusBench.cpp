// One frame's work of the "Oculus" runtime against the stand-in plug-in the
// build makes (signed into a scratch folder with tools/vr-sign, verified and
// loaded as a game's plug-in): the main-thread events of a frame (pre-update,
// late update, frame render begin), the render-thread events (frame begin,
// both eye ends, end of frame), five getNode calls, the controller states and
// the device information every 60th frame; 10,000 frames. The floor calls
// the same ovrp_ entry points with the same arguments directly: the plug-in's
// own cost. Target: within 1.5 times the floor.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Kits/WinTrust/WinTrust.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/VR/Runtimes/OculusRuntime.h"

namespace
{
constexpr int kFrames = 10000;
// Both benchmarks use this interval. Frames 0, 60 and so on up to 9960 qualify, which is 167 of
// the 10,000.
constexpr int kInfoEvery = 60;

int32_t Direct3D11()
{
    return 2;
}

// Only the first entry is filled, so the runtime gets an answer about the renderer without a
// graphics device behind it.
PluginGraphicsInterface s_Graphics = {&Direct3D11, nullptr, nullptr};

// Both halves of the GUID have to match; any other interface is reported as absent with null.
void* GetInterface(PluginGUID guid)
{
    return guid.high == kGraphicsInterfaceGUID.high && guid.low == kGraphicsInterfaceGUID.low ? &s_Graphics
                                                                                              : nullptr;
}

PluginInterfaceRegistry s_Registry = {&GetInterface, nullptr, nullptr, nullptr};

// The set-up shared by both benchmarks. ready stays false when a step of the constructor gives up
// early, and each benchmark checks it before using the record.
struct World
{
    VRDeviceCallbacks record = {};
    bool ready = false;

    // The order matters: the plug-in has to be copied and signed, and the certificate variables
    // and data path set, before OculusInitialize looks for it.
    World()
    {
        InitializeCore();
        wintrust::RegisterWinTrustModules();
        // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards
        // it holds the folder's real path.
        char pattern[] = "/tmp/vr-oculus-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        const std::string folder = pattern;
        const std::string plugins = folder + "/Plugins";
        const std::string sign = ORVEX_VR_SIGN;
        // The && chain stops at the first step that fails. The plug-in is copied before it is
        // signed, so the signature goes into the scratch copy and the build's own file stays as it
        // was.
        const std::string make = "mkdir -p '" + plugins + "' && cp '" + std::string(ORVEX_VR_PLUGIN_DIR) +
                                 "/standard/OVRPlugin.so' '" + plugins + "/' && '" + sign + "' chain '" + folder +
                                 "/chain' good && '" + sign + "' sign '" + folder + "/chain' '" + plugins +
                                 "/OVRPlugin.so'";
        if (std::system(make.c_str()) != 0)
            return;
        // These are OpenSSL's variables for its default certificate file and directory. They point
        // at the chain made above, and the 1 replaces values already in the environment.
        setenv("SSL_CERT_FILE", (folder + "/chain/root.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", (folder + "/chain").c_str(), 1);
        SetDataPath(CoreString(folder.c_str()));
        RegisterOculusVRDeviceDefinition(&s_Registry);
        ready = OculusInitialize(&record);
    }
};

// The first benchmark to ask builds the world, before its timed loop starts; later calls get the
// same one, so the plug-in is loaded once per process.
World& GetWorld()
{
    static World world;
    return world;
}

// One iteration is all 10,000 frames, so a result of 10 ms means 1 µs per frame. The work goes
// through the callbacks that OculusInitialize put in the record.
void BM_VROculus_Frame(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the stand-in plug-in did not start");
        return;
    }
    VRDeviceCallbacks& record = world.record;
    VRNodeRecord node;
    VRControllerRecord controllers[kVRMaxControllers];
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            record.onMainThreadEvent(kVRMainPreUpdate, frame);
            record.onMainThreadEvent(kVRMainLateUpdate, frame);
            record.onMainThreadEvent(kVRMainFrameRenderBegin, frame);
            record.onRenderThreadEvent(kVRRenderFrameRenderBegin, frame);
            // For this event the second argument is the eye, 0 or 1, where the other events pass
            // the frame number.
            record.onRenderThreadEvent(kVRRenderEndEyeRender, 0);
            record.onRenderThreadEvent(kVRRenderEndEyeRender, 1);
            record.onRenderThreadEvent(kVRRenderEndOfFrame, frame);
            for (int32_t index = 0; index < 5; ++index)
                record.getNode(index, &node);
            record.getControllerStates(controllers);
            if (frame % kInfoEvery == 0)
                record.refreshInfo(&record);
        }
        benchmark::DoNotOptimize(node);
        benchmark::DoNotOptimize(controllers);
    }
}

// Makes 20 plug-in calls per frame, and six more on every 60th. When the runtime changes which
// calls it makes, this list has to follow, or the ratio of the two results loses its meaning.
void BM_VROculus_Floor(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready || GetOculusRuntimeState() == nullptr)
    {
        state.SkipWithError("the stand-in plug-in did not start");
        return;
    }
    // The entry points are those the runtime loaded, so both benchmarks run the same plug-in code.
    const OVRPluginEntryPoints& ovrp = GetOculusRuntimeState()->entryPoints;
    ovrpPosef pose = {};
    ovrpControllerState controller = {};
    ovrpRecti rect = {};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Three updates, one for each of the three main-thread events in the other benchmark.
            ovrp.ovrp_Update(frame);
            ovrp.ovrp_Update(frame);
            ovrp.ovrp_Update(frame);
            ovrp.ovrp_BeginFrame(frame);
            ovrp.ovrp_EndEye(0);
            ovrp.ovrp_EndEye(1);
            ovrp.ovrp_EndFrame(frame);
            for (int32_t index = 0; index < 5; ++index)
            {
                // The plug-in's node 2 is left out: indices 0 to 4 become nodes 0, 1, 3, 4 and 5.
                const int32_t source = index < 2 ? index : index + 1;
                pose = ovrp.ovrp_GetNodePose(source);
                // The first two nodes are asked for their pose only. The other three add two
                // tracking queries each, which gives 11 node calls per frame.
                if (index >= 2)
                {
                    benchmark::DoNotOptimize(ovrp.ovrp_GetNodePositionTracked(source));
                    benchmark::DoNotOptimize(ovrp.ovrp_GetNodeOrientationTracked(source));
                }
                benchmark::DoNotOptimize(pose);
            }
            // The two controller queries, remote and touch, stand against the single
            // getControllerStates call of the other benchmark.
            controller = ovrp.ovrp_GetControllerState(kOvrpControllerRemote);
            benchmark::DoNotOptimize(controller);
            controller = ovrp.ovrp_GetControllerState(kOvrpControllerTouch);
            benchmark::DoNotOptimize(controller);
            if (frame % kInfoEvery == 0)
            {
                benchmark::DoNotOptimize(ovrp.ovrp_GetSystemProductName());
                benchmark::DoNotOptimize(ovrp.ovrp_GetNodeFrustum(0));
                benchmark::DoNotOptimize(ovrp.ovrp_GetEyeTextureSize(0));
                benchmark::DoNotOptimize(ovrp.ovrp_GetEyeTextureArraySupported());
                benchmark::DoNotOptimize(ovrp.ovrp_GetEyeTextureStageCount());
                benchmark::DoNotOptimize(ovrp.ovrp_GetEyePreviewRect(0, &rect));
            }
        }
    }
}
} // namespace

BENCHMARK(BM_VROculus_Frame)->Unit(benchmark::kMillisecond);
// Read against the frame benchmark: with a floor of 40 ms, the target of 1.5 times allows it 60
// ms.
BENCHMARK(BM_VROculus_Floor)->Unit(benchmark::kMillisecond);
