/*
 * Turns command-line options and the build's API list into one running graphics device, and takes
 * it down again. ParseGfxDeviceArgs fills g_Args, which InitializeGfxDevice reads for the creation
 * flags and the forced renderer, so parsing has to come first. Candidates are then tried one after
 * another through CreateClientGfxDevice until one yields a device. CreateRealGfxDevice is the
 * other end of the seam: it picks the registered factory for a renderer, or the built-in one.
 * DestroyGfxDevice undoes the global set-up of the main device.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxJobsDevices.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Internal/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Shared by parsing, flag computation and selection. The default forcedRenderer of -1 means that
// nothing is forced.
GfxDeviceArgs g_Args;

// Indexed by renderer number, so the position matters: entry 18 must stay "Direct3D 12" because
// kGfxRendererD3D12 is 18. Unnamed numbers hold "" to keep the later ones in place.
const char* const kRendererNames[kGfxRendererCount] = {
    "OpenGL",
    "Direct3D 9",
    "Direct3D 11",
    "",
    "Null",
    "",
    "",
    "",
    "OpenGL ES 2",
    "",
    "",
    "OpenGL ES 3",
    "PS Vita",
    "PS4",
    "Xbox One",
    "PSM",
    "Metal",
    "OpenGL Core",
    "Direct3D 12",
    "Nintendo 3DS",
    "Wii U",
    "Vulkan",
    "Nintendo Switch (NVN)",
};

// After the forced renderer and the build's list: this platform's APIs, then
// the Direct3D chain (whose factories answer null here).
const int32_t kFallbackRenderers[] = {kGfxRendererVulkan, kGfxRendererOpenGLCore, kGfxRendererD3D11, kGfxRendererD3D9};

const char kAllFailedText[] = "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, "
                              "have drivers for your\r\ngraphics card and have not disabled 3D acceleration\r\nin "
                              "display settings.";

// --- Factories ---
GfxDevice* NoDeviceOnThisPlatform(int32_t, uint32_t)
{
    return nullptr;
}
GfxDevice* BuiltinNull(int32_t, uint32_t)
{
    return CreateNullGfxDevice();
}

// Gives the factory used when none is registered. Only the null renderer gets a device from it;
// for the others the result is no device, either through a factory that answers null or through a
// null factory.
GfxDeviceFactory BuiltinFactory(int32_t renderer)
{
    switch (renderer)
    {
    case kGfxRendererNull:
        return &BuiltinNull;
    // Every other renderer is a back end library of its own, which registers
    // its factory with SetGfxDeviceFactory when the player wires it in;
    // without one the renderer has no device here.
    case kGfxRendererD3D9:
    case kGfxRendererD3D11:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        return &NoDeviceOnThisPlatform;
    default:
        return nullptr;
    }
}

GfxDeviceFactory g_Factories[kGfxRendererCount] = {};

// --- The client seam ---
constexpr int kMaxRecordedCalls = 64;
// A log of the first 64 creation attempts. Later attempts still create devices but are not
// recorded.
ClientDeviceCall g_ClientCalls[kMaxRecordedCalls];
int32_t g_ClientCallCount = 0;

int32_t ReadGpuIndex(const char* text)
{
    // Strict: only decimal digits; anything else (a sign included) is 0, and
    // the back end checks the index against its adapters.
    if (text == nullptr || *text == '\0')
        return 0;
    // 64 bits wide so that the step before the range check cannot overflow: value is at most
    // 2147483647 there, and ten times that plus 9 still fits. "12" gives 1, then 1 * 10 + 2 = 12;
    // "-1" and "2147483648" both give 0.
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        if (value > 0x7fffffff)
            return 0;
    }
    return static_cast<int32_t>(value);
}

// Tells whether the build carries shaders for a forced renderer. Without a list the answer is
// false for every renderer, the null one included, which is why InitializeGfxDevice exempts that
// one itself.
bool IsInBuildList(int32_t renderer)
{
    const int32_t* apis = nullptr;
    int32_t count = 0;
    if (!GetGfxDeviceHooks().getBuildGraphicsApis(&apis, &count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (apis[i] == renderer)
            return true;
        // A build that lists Direct3D 11 also counts for a forced Direct3D 12, but not the other
        // way round.
        if (renderer == kGfxRendererD3D12 && apis[i] == kGfxRendererD3D11)
            return true;
    }
    return false;
}

GfxDevice* CreateGfxDeviceFromBuildList(uint32_t flags)
{
    const int32_t* apis = nullptr;
    int32_t count = 0;
    if (!GetGfxDeviceHooks().getBuildGraphicsApis(&apis, &count))
        return nullptr;
    // List order is preference order: the first API that yields a device wins. The client rule is
    // applied afresh to the caller's flags for each entry, so a bit added for one API does not
    // carry over to the next.
    for (int32_t i = 0; i < count; ++i)
        if (GfxDevice* device = CreateClientGfxDevice(apis[i], ApplyGfxClientRule(apis[i], flags)))
            return device;
    return nullptr;
}

// "native" and "legacy" switch graphics jobs on with mode 0 or 1. Any other value but "off"
// switches them on with -1 as the mode, and "off" switches them off. Without the option the
// setting is left alone.
void ApplyGraphicsJobsOption()
{
    if (!HasCommandLineArgument("force-gfx-jobs"))
        return;
    const char* value = GetFirstValueForCommandLineArgument("force-gfx-jobs");
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (std::strcmp(value, "native") == 0)
        hooks.setGraphicsJobs(true, 0);
    else if (std::strcmp(value, "legacy") == 0)
        hooks.setGraphicsJobs(true, 1);
    else
        hooks.setGraphicsJobs(std::strcmp(value, "off") != 0, -1);
}

// Runs in the player loop after the late updates.
void GfxDeviceFrameSync()
{
    GfxDevice* device = GetMainGfxDevice();
    // Also covers a frame that runs while there is no main device.
    if (device == nullptr || device->IsRenderingThreadSafe())
        return;
    device->SyncAsyncJobs();
    device->AdvanceDynamicGeometryFrame(GetGfxDeviceHooks().nextDynamicGeometryFrame());
}
} // namespace

const char* GetGfxRendererName(int32_t renderer)
{
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return "Unknown device type";
    return kRendererNames[renderer];
}

void ParseGfxDeviceArgs()
{
    // Starts from the defaults, so a second parse keeps nothing from the first, nor a renderer set
    // with SetGfxDeviceForcedRenderer.
    g_Args = GfxDeviceArgs();
    if (HasCommandLineArgument("nographics"))
    {
        g_Args.forcedRenderer = kGfxRendererNull;
        return;
    }
    // Only one threading option counts: direct wins over st, and st over mt.
    if (HasCommandLineArgument("force-gfx-direct"))
        g_Args.threadingOption = kGfxThreadingOptionDirect;
    else if (HasCommandLineArgument("force-gfx-st"))
        g_Args.threadingOption = kGfxThreadingOptionNoWorker;
    else if (HasCommandLineArgument("force-gfx-mt"))
        g_Args.threadingOption = kGfxThreadingOptionThreaded;

    // From here on each renderer option overwrites the one before, so the order of these tests is
    // the priority: with both force-d3d9 and force-vulkan given, Vulkan is forced.
    if (HasCommandLineArgument("force-d3d9"))
        g_Args.forcedRenderer = kGfxRendererD3D9;

    static const struct
    {
        const char* name;
        int32_t level;
    } kGLCoreOptions[] = {
        {"force-glcore32", 5}, {"force-glcore33", 6},  {"force-glcore40", 7},  {"force-glcore41", 8},
        {"force-glcore42", 9}, {"force-glcore43", 10}, {"force-glcore44", 11}, {"force-glcore45", 12},
        {"force-glcore", 12},  {"force-opengl", 12},
    };
    for (const auto& option : kGLCoreOptions)
    {
        if (HasCommandLineArgument(option.name))
        {
            g_Args.glLevel = option.level;
            g_Args.forcedRenderer = kGfxRendererOpenGLCore;
            // The first match in table order wins, not the first on the command line: with
            // force-glcore33 and force-glcore45 both given, the level is 6.
            break;
        }
    }

    if (HasCommandLineArgument("force-gles20"))
    {
        g_Args.forcedRenderer = kGfxRendererOpenGLES20;
        g_Args.glLevel = 1;
    }
    static const struct
    {
        const char* name;
        int32_t level;
    } kGLESOptions[] = {{"force-gles30", 2}, {"force-gles31", 3}, {"force-gles31aep", 4}, {"force-gles", 4}};
    for (const auto& option : kGLESOptions)
    {
        // No break here, so the last match in the table wins: force-gles30 with force-gles31 gives
        // level 3. A match also replaces what force-gles20 or a desktop OpenGL option set.
        if (HasCommandLineArgument(option.name))
        {
            g_Args.forcedRenderer = kGfxRendererOpenGLES3x;
            g_Args.glLevel = option.level;
        }
    }

    if (HasCommandLineArgument("force-d3d11"))
        g_Args.forcedRenderer = kGfxRendererD3D11;
    if (HasCommandLineArgument("force-d3d12"))
        g_Args.forcedRenderer = kGfxRendererD3D12;
    // Sets only the flag and does not force Direct3D 9 by itself.
    if (HasCommandLineArgument("force-d3d9-ref"))
        g_Args.referenceDevice = true;
    if (HasCommandLineArgument("force-vulkan"))
        g_Args.forcedRenderer = kGfxRendererVulkan;
    if (HasCommandLineArgument("gpu"))
        g_Args.gpuIndex = ReadGpuIndex(GetFirstValueForCommandLineArgument("gpu"));
    g_Args.forceFeatureLevel10_0 = HasCommandLineArgument("force-feature-level-10-0");
    g_Args.forceFeatureLevel10_1 = HasCommandLineArgument("force-feature-level-10-1");
    g_Args.forceFeatureLevel11_0 = HasCommandLineArgument("force-feature-level-11-0");
    g_Args.forceFeatureLevel11_1 = HasCommandLineArgument("force-feature-level-11-1");
    const char* multiGpu = GetFirstValueForCommandLineArgument("force-multigpu");
    if (multiGpu != nullptr && *multiGpu != '\0')
    {
        const long count = std::strtol(multiGpu, nullptr, 10);
        // Clamps to 1..4: "8" gives 4 and "-2" gives 1. Text that is not a number reads as 0 and
        // so gives 1 too.
        g_Args.multiGpuCount = count <= 0 ? 1 : count > 4 ? 4 : static_cast<int32_t>(count);
    }
}

const GfxDeviceArgs& GetGfxDeviceArgs()
{
    return g_Args;
}

void SetGfxDeviceForcedRenderer(int32_t renderer)
{
    // The value is not checked here; InitializeGfxDevice treats a number outside 0..22 as nothing
    // forced.
    g_Args.forcedRenderer = renderer;
}

void ResetGfxDeviceArgs()
{
    g_Args = GfxDeviceArgs();
}

uint32_t ComputeGfxDeviceCreationFlags()
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // Threading by default needs both more than one processor and an interactive run. An explicit
    // force-gfx-mt skips this test.
    const bool multi = hooks.processorCount() > 1 && hooks.isInteractive();
    uint32_t flags = 0;
    switch (g_Args.threadingOption)
    {
    case kGfxThreadingOptionThreaded:
        flags |= kGfxCreateThreaded;
        break;
    case kGfxThreadingOptionNoWorker:
        break;
    case kGfxThreadingOptionDirect:
        flags |= kGfxCreateNoClient;
        // Direct drops the client but still takes the automatic choice about threading. On an
        // interactive machine with several processors the result is 4 | 1 = 5, or 7 with the
        // reference device as well.
        [[fallthrough]];
    default:
        if (multi)
            flags |= kGfxCreateThreaded;
        break;
    }
    if (g_Args.referenceDevice)
        flags |= kGfxCreateReferenceDevice;
    return flags;
}

// Adds kGfxCreateNoClient for renderers outside the list below. With flags 1, Direct3D 11 (2)
// keeps 1, while Direct3D 12 (18) and the null device (4) get 1 | 4 = 5. Vulkan depends on whether
// graphics jobs are on.
uint32_t ApplyGfxClientRule(int32_t renderer, uint32_t flags)
{
    switch (renderer)
    {
    case 1:
    case 2:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 20:
    case 22:
        return flags;
    case kGfxRendererVulkan:
        return GetGfxDeviceHooks().getGraphicsJobs() ? (flags | kGfxCreateNoClient) : flags;
    default:
        return flags | kGfxCreateNoClient;
    }
}

void SetGfxDeviceFactory(int32_t renderer, GfxDeviceFactory factory)
{
    // Numbers out of range are ignored. Passing null removes a registration, and the built-in
    // factory answers again.
    if (renderer >= 0 && renderer < kGfxRendererCount)
        g_Factories[renderer] = factory;
}

GfxDevice* CreateRealGfxDevice(int32_t renderer, uint32_t flags)
{
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return nullptr;
    // A registered factory takes precedence over the built-in one, even for the null renderer.
    GfxDeviceFactory factory = g_Factories[renderer] != nullptr ? g_Factories[renderer] : BuiltinFactory(renderer);
    return factory != nullptr ? factory(renderer, flags) : nullptr;
}

GfxDevice* CreateClientGfxDevice(int32_t renderer, uint32_t flags)
{
    // Recorded before the attempt, so failed tries show up in the log too.
    if (g_ClientCallCount < kMaxRecordedCalls)
        g_ClientCalls[g_ClientCallCount++] = ClientDeviceCall{renderer, flags};
    return MakeGfxDeviceClient(renderer, flags);
}

int32_t GetClientDeviceCallCount()
{
    return g_ClientCallCount;
}

ClientDeviceCall GetClientDeviceCall(int32_t index)
{
    // An index outside the recorded calls gives renderer -1, which no real renderer uses.
    return index >= 0 && index < g_ClientCallCount ? g_ClientCalls[index] : ClientDeviceCall{-1, 0};
}

void ClearClientDeviceCalls()
{
    g_ClientCallCount = 0;
}

GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // Has to come before any device is tried, because the client rule for Vulkan asks whether
    // graphics jobs are on.
    ApplyGraphicsJobsOption();
    // A jobs device is an extra one beside the main device, so the steps that change global state
    // are skipped for it throughout this function.
    const bool jobsDevice = (flags & kGfxCreateJobsDevice) != 0;
    if (!jobsDevice)
        GetGlobalCallbacks().beforeGraphicsDeviceCreated.Invoke();

    // Adds to the caller's flags and never clears one, so kGfxCreateJobsDevice reaches the
    // factories.
    flags |= ComputeGfxDeviceCreationFlags();

    GfxDevice* device = nullptr;
    const int32_t forced = g_Args.forcedRenderer;
    if (forced >= 0 && forced < kGfxRendererCount)
    {
        ConsolePrintf("Forcing GfxDevice: %s\n", GetGfxRendererName(forced));
        if (forced != kGfxRendererNull && !IsInBuildList(forced))
        {
            ORVEX_ERROR("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n",
                        GetGfxRendererName(forced));
            if (!HasCommandLineArgument("force-gfx-without-build"))
            {
                ConsolePrintf("Add -force-gfx-without-build to the command line to start it anyway\n");
                // Gives up without trying the build list or the fallbacks. A forced renderer that
                // is in the build but yields no device does go on to them.
                return nullptr;
            }
        }
        device = CreateClientGfxDevice(forced, ApplyGfxClientRule(forced, flags));
    }
    if (device == nullptr)
        device = CreateGfxDeviceFromBuildList(flags);
    // The null test in the loop condition ends the loop at the first success, and skips it
    // entirely when an earlier step already found a device.
    for (size_t i = 0; device == nullptr && i < sizeof(kFallbackRenderers) / sizeof(kFallbackRenderers[0]); ++i)
        device = CreateClientGfxDevice(kFallbackRenderers[i], flags);
    if (device == nullptr)
    {
        hooks.printStartupError(kAllFailedText);
        if (!jobsDevice)
            SetGfxThreadingMode(kGfxThreadingNone);
        return nullptr;
    }

    if (!jobsDevice)
    {
        // Made current before the set-up below, so that code run from there can already reach the
        // device.
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
    }
    // Runs for jobs devices as well, unlike the steps around it.
    GetGraphicsCaps().InitCommon();
    if (!jobsDevice)
    {
        CreateTextureIdMap();
        hooks.createTextureIdTable();
        hooks.setBackBufferActive(0, -1);
        hooks.installFrameSync(&GfxDeviceFrameSync);
    }
    return device;
}

void DestroyGfxDevice()
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // Job devices borrow the main client's worker: they go first.
    DestroyGfxJobsDevices();
    hooks.releaseJobDevices();
    GfxDevice* device = GetMainGfxDevice();
    // Without a main device only the jobs devices are released; the hooks and tables below are
    // left as they are.
    if (device == nullptr)
        return;
    // Both pointers are cleared before the delete, so nothing can fetch the device through them
    // while it is being destroyed. The thread's pointer is left alone if it names another device.
    if (GetGfxDevicePointer() == device)
        SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    ORVEX_DELETE(device, kMemGfxDevice);
    // The frame-sync slot empties with the device.
    hooks.installFrameSync(nullptr);
    // Shader data and the texture tables go after the device, so they still exist while its
    // destructor runs.
    hooks.releaseShaderDeviceData();
    ReleaseTextureIdMap();
    hooks.releaseTextureIdTable();
}
