// The internal calls of OrvexEngine.SystemInfo (the first core group, beside
// Coroutine and ScriptableObject): the machine's facts
// (Platform/Windows/SystemInfo.h) and the current graphics device's
// capabilities, read anew on every call.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/RenderLoops/DepthTextures.h"

namespace
{
float GetBatteryLevelCall()
{
    return GetBatteryLevel();
}

int32_t GetBatteryStatusCall()
{
    return GetBatteryStatus();
}

MonoString* GetOperatingSystem()
{
    return Bindings::NewString(GetOSVersionString());
}

int32_t GetOperatingSystemFamilyCall()
{
    return GetOperatingSystemFamily();
}

MonoString* GetProcessorType()
{
    return Bindings::NewString(GetProcessorName());
}

MonoString* GetDeviceUniqueIdentifier()
{
    return Bindings::NewString(GetHardwareIdentifier());
}

MonoString* GetDeviceName()
{
    return Bindings::NewString(GetComputerNameUTF8());
}

MonoString* GetDeviceModelCall()
{
    return Bindings::NewString(GetDeviceModel());
}

// A desktop.
int32_t GetDeviceType()
{
    return 3;
}

bool GetSupportsAudio()
{
    return SupportsAudio();
}

const GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}

MonoString* GetGraphicsDeviceName()
{
    return Bindings::NewString(Caps().rendererString);
}

MonoString* GetGraphicsDeviceVendor()
{
    return Bindings::NewString(Caps().vendorString);
}

MonoString* GetGraphicsDeviceVersion()
{
    return Bindings::NewString(Caps().fullVersionString);
}

int32_t GetGraphicsDeviceID()
{
    return Caps().rendererID;
}

int32_t GetGraphicsDeviceVendorID()
{
    return Caps().vendorID;
}

// The null renderer until a device exists.
int32_t GetGraphicsDeviceType()
{
    return IsGfxDevice() ? GetUncheckedGfxDevice().GetRenderer() : kGfxRendererNull;
}

bool GetGraphicsUVStartsAtTop()
{
    return !Caps().usesNativeDepthRange;
}

int32_t GetGraphicsShaderLevel()
{
    return Caps().shaderCaps;
}

bool GetGraphicsMultiThreaded()
{
    return GetGfxThreadingMode() == kGfxThreadingClientWorker;
}

bool GetSupportsImageEffects()
{
    return Caps().npotRenderTextureSupport > 0;
}

bool GetSupportsShadows()
{
    const BuildSettings* build = GetBuildSettings();
    const GraphicsCaps& caps = Caps();
    return build != nullptr && build->hasShadows && caps.hasShadows && caps.supportsRenderToCubemap &&
           GetSupportsImageEffects();
}

bool GetSupportsRawShadowDepthSampling()
{
    return Caps().supportsRawShadowDepthSampling && GetSupportsShadows();
}

// The graphics settings' built-in motion-vector shader is set and supported
// and the device renders the motion-vector format, as the render loops
// decide it.
bool GetSupportsMotionVectors()
{
    return MotionVectorsSupported();
}

bool GetSupportsRenderToCubemap()
{
    return Caps().supportsRenderToCubemap;
}

bool GetSupports3DTextures()
{
    return Caps().supports3DTextures;
}

bool GetSupports2DArrayTextures()
{
    return Caps().supports2DArrayTextures;
}

bool GetSupports3DRenderTextures()
{
    return Caps().supports3DRenderTextures;
}

bool GetSupportsCubemapArrayTextures()
{
    return Caps().supportsCubemapArrayTextures;
}

int32_t GetCopyTextureSupport()
{
    return Caps().copyTextureSupport;
}

bool GetSupportsComputeShaders()
{
    return Caps().supportsComputeShaders;
}

bool GetSupportsInstancing()
{
    return Caps().supportsInstancing;
}

bool GetSupportsSparseTextures()
{
    return Caps().supportsSparseTextures != 0;
}

int32_t GetSupportedRenderTargetCount()
{
    return Caps().maxMRTs;
}

bool GetUsesReversedZBuffer()
{
    return Caps().usesReversedZBuffer;
}

int32_t GetNpotSupport()
{
    return Caps().npotSupport;
}

int32_t GetMaxTextureSize()
{
    return Caps().maxTextureSize;
}

int32_t GetMaxCubemapSize()
{
    return Caps().maxCubeMapSize;
}

int32_t GetMaxRenderTextureSize()
{
    return Caps().maxRenderTextureSize;
}

bool SupportsRenderTextureFormat(int32_t format)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        Scripting::RaiseArgumentException(
            "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
        return false;
    }
    return Caps().supportsRenderTextureFormat[format];
}

// Format 0 is no texture format.
bool SupportsTextureFormat(int32_t format)
{
    if (format < 1 || format >= kTextureFormatCount)
    {
        Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
        return false;
    }
    return Caps().supportsTextureFormat[format];
}

#define ORVEX_SYSTEM_INFO_CALL(name, function) "OrvexEngine.SystemInfo::" name,
#define ORVEX_SYSTEM_INFO_CALLS(X)                                                                                     \
    X("get_batteryLevel", GetBatteryLevelCall)                                                                           \
    X("get_batteryStatus", GetBatteryStatusCall)                                                                         \
    X("get_operatingSystem", GetOperatingSystem)                                                                       \
    X("get_operatingSystemFamily", GetOperatingSystemFamilyCall)                                                         \
    X("get_processorType", GetProcessorType)                                                                           \
    X("get_deviceUniqueIdentifier", GetDeviceUniqueIdentifier)                                                         \
    X("get_deviceName", GetDeviceName)                                                                                 \
    X("get_deviceModel", GetDeviceModelCall)                                                                             \
    X("get_deviceType", GetDeviceType)                                                                                 \
    X("get_supportsAudio", GetSupportsAudio)                                                                           \
    X("get_graphicsDeviceName", GetGraphicsDeviceName)                                                                 \
    X("get_graphicsDeviceVendor", GetGraphicsDeviceVendor)                                                             \
    X("get_graphicsDeviceVersion", GetGraphicsDeviceVersion)                                                           \
    X("get_graphicsDeviceID", GetGraphicsDeviceID)                                                                     \
    X("get_graphicsDeviceVendorID", GetGraphicsDeviceVendorID)                                                         \
    X("get_graphicsDeviceType", GetGraphicsDeviceType)                                                                 \
    X("get_graphicsUVStartsAtTop", GetGraphicsUVStartsAtTop)                                                           \
    X("get_graphicsShaderLevel", GetGraphicsShaderLevel)                                                               \
    X("get_graphicsMultiThreaded", GetGraphicsMultiThreaded)                                                           \
    X("get_supportsShadows", GetSupportsShadows)                                                                       \
    X("get_supportsRawShadowDepthSampling", GetSupportsRawShadowDepthSampling)                                         \
    X("get_supportsMotionVectors", GetSupportsMotionVectors)                                                           \
    X("get_supportsRenderToCubemap", GetSupportsRenderToCubemap)                                                       \
    X("get_supportsImageEffects", GetSupportsImageEffects)                                                             \
    X("get_supports3DTextures", GetSupports3DTextures)                                                                 \
    X("get_supports2DArrayTextures", GetSupports2DArrayTextures)                                                       \
    X("get_supports3DRenderTextures", GetSupports3DRenderTextures)                                                     \
    X("get_supportsCubemapArrayTextures", GetSupportsCubemapArrayTextures)                                             \
    X("get_copyTextureSupport", GetCopyTextureSupport)                                                                 \
    X("get_supportsComputeShaders", GetSupportsComputeShaders)                                                         \
    X("get_supportsInstancing", GetSupportsInstancing)                                                                 \
    X("get_supportsSparseTextures", GetSupportsSparseTextures)                                                         \
    X("get_supportedRenderTargetCount", GetSupportedRenderTargetCount)                                                 \
    X("get_usesReversedZBuffer", GetUsesReversedZBuffer)                                                               \
    X("get_npotSupport", GetNpotSupport)                                                                               \
    X("get_maxTextureSize", GetMaxTextureSize)                                                                         \
    X("get_maxCubemapSize", GetMaxCubemapSize)                                                                         \
    X("get_maxRenderTextureSize", GetMaxRenderTextureSize)                                                             \
    X("SupportsRenderTextureFormat", SupportsRenderTextureFormat)                                                      \
    X("SupportsTextureFormat", SupportsTextureFormat)
#define ORVEX_SYSTEM_INFO_FUNCTION(name, function) reinterpret_cast<const void*>(&function),

const char* const kSystemInfoCallNames[] = {ORVEX_SYSTEM_INFO_CALLS(ORVEX_SYSTEM_INFO_CALL) nullptr};
const void* const kSystemInfoCallFunctions[] = {ORVEX_SYSTEM_INFO_CALLS(ORVEX_SYSTEM_INFO_FUNCTION) nullptr};
static_assert(sizeof(kSystemInfoCallNames) == sizeof(kSystemInfoCallFunctions), "one function per name");

void RegisterSystemInfoBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSystemInfoCallNames, kSystemInfoCallFunctions});
}

const CoreInternalCallRegistration s_SystemInfo(kCallsSystemInfo, RegisterSystemInfoBindings, "SystemInfo");
} // namespace

// The macros of this file end with it.
#undef ORVEX_SYSTEM_INFO_CALL
#undef ORVEX_SYSTEM_INFO_CALLS
#undef ORVEX_SYSTEM_INFO_FUNCTION
