// Developer tool: the wiring census. Runs the player's start-up in batch mode
// without graphics on a data folder and prints, for every member of every
// hook record, who set it:
//   | record | member | set <provider> |  the member changed while the
//            player's wiring list installed an entry of that provider
//            library; "orvex_platform" for the shell's own installers
//            (InstallPlayerStartupSteps, InstallPlayerFrameHooks), "player
//            start-up" for any other step of the start-up, "program load"
//            for a record a library installs while the program loads;
//   | record | member | default |  the member holds what it held when the
//            process started (no record at all for a record installed by
//            pointer).
// Records and members in the fixed order of the table below. A record that
// is not installed (a null record pointer) reads as all zero.
//   wiring-probe <data folder> [log file, default /dev/null]
// The census goes to the standard output the process started with (the
// player's log file takes the standard streams over).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerStartupSteps.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Meshes/BlendShapeDeformation.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "Runtime/Mono/ScriptRenderHooks.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerStartupSteps.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct RecordInfo
{
    const char* name;
    // The installed record; null when none is.
    const void* (*current)();
    size_t size;
    size_t alignment;
    // Installed by pointer: no record (all zero) is the default.
    bool byPointer;
};

struct MemberInfo
{
    const char* record;
    const char* name;
    size_t offset;
    size_t size;
};

// clang-format off
#define ORVEX_RECORD(type, expression)                                                                                 \
    {#type, []() -> const void* { return &(expression); }, sizeof(type), alignof(type), false}
#define ORVEX_POINTER_RECORD(type, expression)                                                                         \
    {#type, []() -> const void* { return (expression); }, sizeof(type), alignof(type), true}
#define ORVEX_MEMBER(type, member) {#type, #member, offsetof(type, member), sizeof(type::member)}
// clang-format on

const RecordInfo kRecords[] = {
    ORVEX_RECORD(GfxDeviceHooks, GetGfxDeviceHooks()),
    ORVEX_RECORD(GfxDevicePluginHooks, GetGfxDevicePluginHooks()),
    ORVEX_POINTER_RECORD(DiskHooks, GetDiskHooks()),
    ORVEX_RECORD(TransformNodeHooks, GetTransformNodeHooks()),
    ORVEX_RECORD(ObjectLifecycleHooks, GetObjectLifecycleHooks()),
    ORVEX_POINTER_RECORD(ScriptingRuntimeHooks, GetScriptingRuntimeHooks()),
    ORVEX_POINTER_RECORD(ScriptComponentHooks, GetScriptComponentHooks()),
    ORVEX_POINTER_RECORD(RectTransformScriptHooks, GetRectTransformScriptHooks()),
    ORVEX_RECORD(DelayedCallTimeHooks, GetDelayedCallTimeHooks()),
    ORVEX_RECORD(SpriteRendererHooks, GetSpriteRendererHooks()),
    ORVEX_RECORD(LoadingHooks, GetLoadingHooks()),
    ORVEX_RECORD(SceneLoadingHooks, GetSceneLoadingHooks()),
    ORVEX_RECORD(ScriptLayoutHooks, GetScriptLayoutHooks()),
    ORVEX_RECORD(AssetBundleHooks, GetAssetBundleHooks()),
    ORVEX_POINTER_RECORD(AssetBundleCacheHooks, GetAssetBundleHooks().cache),
    ORVEX_RECORD(ScriptRenderHooks, GetScriptRenderHooks()),
    ORVEX_RECORD(PlayerStartupSteps, GetPlayerStartupSteps()),
    ORVEX_RECORD(PlayerLoopEnvironmentHooks, GetPlayerLoopEnvironmentHooks()),
    ORVEX_RECORD(DisplayRenderingHooks, GetDisplayRenderingHooks()),
    ORVEX_RECORD(PrimitiveHooks, GetPrimitiveHooks()),
    ORVEX_RECORD(DisplayScreenHooks, GetDisplayScreenHooks()),
    ORVEX_RECORD(BuiltinShaderHooks, GetBuiltinShaderHooks()),
    ORVEX_RECORD(ShaderCameraHooks, GetShaderCameraHooks()),
    ORVEX_RECORD(TextureHooks, GetTextureHooks()),
    ORVEX_RECORD(SkinnedMeshWeightAccess, GetSkinnedMeshWeightAccess()),
    ORVEX_RECORD(MeshHooks, GetMeshHooks()),
    ORVEX_RECORD(TessellatorHooks, GetTessellatorHooks()),
};

// Every member of every record, in declaration order (CheckMemberTable
// refuses a table that misses one at a record's end or between two).
const MemberInfo kMembers[] = {
    // GfxDeviceHooks
    ORVEX_MEMBER(GfxDeviceHooks, getBuildGraphicsApis),
    ORVEX_MEMBER(GfxDeviceHooks, getGraphicsJobs),
    ORVEX_MEMBER(GfxDeviceHooks, setGraphicsJobs),
    ORVEX_MEMBER(GfxDeviceHooks, isLinearColorSpace),
    ORVEX_MEMBER(GfxDeviceHooks, printStartupError),
    ORVEX_MEMBER(GfxDeviceHooks, installFrameSync),
    ORVEX_MEMBER(GfxDeviceHooks, getPluginRenderEventCount),
    ORVEX_MEMBER(GfxDeviceHooks, getPluginRenderEvent),
    ORVEX_MEMBER(GfxDeviceHooks, releaseJobDevices),
    ORVEX_MEMBER(GfxDeviceHooks, releaseShaderDeviceData),
    ORVEX_MEMBER(GfxDeviceHooks, shadingContextGraphicsJobs),
    ORVEX_MEMBER(GfxDeviceHooks, internShaderPropertyName),
    ORVEX_MEMBER(GfxDeviceHooks, shaderPropertyNameText),
    ORVEX_MEMBER(GfxDeviceHooks, createMemoryDynamicGeometryBuffer),
    ORVEX_MEMBER(GfxDeviceHooks, nextDynamicGeometryFrame),
    ORVEX_MEMBER(GfxDeviceHooks, transformBatchVertices),
    ORVEX_MEMBER(GfxDeviceHooks, reloadAllTextures),
    ORVEX_MEMBER(GfxDeviceHooks, recreateAllRenderTextures),
    ORVEX_MEMBER(GfxDeviceHooks, setBackBufferActive),
    ORVEX_MEMBER(GfxDeviceHooks, createTextureIdTable),
    ORVEX_MEMBER(GfxDeviceHooks, releaseTextureIdTable),
    ORVEX_MEMBER(GfxDeviceHooks, asyncResourceUpload),
    ORVEX_MEMBER(GfxDeviceHooks, syncAsyncResourceUpload),
    ORVEX_MEMBER(GfxDeviceHooks, issueVREvent),
    ORVEX_MEMBER(GfxDeviceHooks, processorCount),
    ORVEX_MEMBER(GfxDeviceHooks, isInteractive),
    ORVEX_MEMBER(GfxDeviceHooks, physicalMemoryMB),
    ORVEX_MEMBER(GfxDeviceHooks, getD3D11FullscreenMode),
    ORVEX_MEMBER(GfxDeviceHooks, waitPumpingMessages),
    ORVEX_MEMBER(GfxDeviceHooks, getNativeXWindow),
    ORVEX_MEMBER(GfxDeviceHooks, warmupVertexDeclaration),
    ORVEX_MEMBER(GfxDeviceHooks, getScreenDestinationRect),
    ORVEX_MEMBER(GfxDeviceHooks, prepareScreenCopyPass),
    // GfxDevicePluginHooks
    ORVEX_MEMBER(GfxDevicePluginHooks, getRenderer),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D9Object),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D9Device),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D12Device),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D12FrameFence),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D12NextFrameFenceValue),
    ORVEX_MEMBER(GfxDevicePluginHooks, executeD3D12CommandList),
    ORVEX_MEMBER(GfxDevicePluginHooks, setD3D12VideoMemoryControlValues),
    ORVEX_MEMBER(GfxDevicePluginHooks, getD3D12CommandQueue),
    // DiskHooks
    ORVEX_MEMBER(DiskHooks, isAvailable),
    ORVEX_MEMBER(DiskHooks, getCurrentDirectory),
    ORVEX_MEMBER(DiskHooks, setCurrentDirectory),
    ORVEX_MEMBER(DiskHooks, toAbsolutePath),
    ORVEX_MEMBER(DiskHooks, isAbsolutePath),
    ORVEX_MEMBER(DiskHooks, exists),
    ORVEX_MEMBER(DiskHooks, isDirectory),
    ORVEX_MEMBER(DiskHooks, size),
    ORVEX_MEMBER(DiskHooks, createFile),
    ORVEX_MEMBER(DiskHooks, createDirectory),
    ORVEX_MEMBER(DiskHooks, deletePath),
    ORVEX_MEMBER(DiskHooks, setAttributes),
    ORVEX_MEMBER(DiskHooks, isLocked),
    ORVEX_MEMBER(DiskHooks, enumerate),
    ORVEX_MEMBER(DiskHooks, lastErrorText),
    ORVEX_MEMBER(DiskHooks, open),
    ORVEX_MEMBER(DiskHooks, read),
    ORVEX_MEMBER(DiskHooks, readAt),
    ORVEX_MEMBER(DiskHooks, write),
    ORVEX_MEMBER(DiskHooks, writeAt),
    ORVEX_MEMBER(DiskHooks, truncate),
    ORVEX_MEMBER(DiskHooks, fileSize),
    ORVEX_MEMBER(DiskHooks, close),
    // TransformNodeHooks
    ORVEX_MEMBER(TransformNodeHooks, getFather),
    ORVEX_MEMBER(TransformNodeHooks, getChildCount),
    ORVEX_MEMBER(TransformNodeHooks, getChild),
    ORVEX_MEMBER(TransformNodeHooks, getAccess),
    ORVEX_MEMBER(TransformNodeHooks, setAccess),
    ORVEX_MEMBER(TransformNodeHooks, readLocalPose),
    ORVEX_MEMBER(TransformNodeHooks, writeLocalPose),
    ORVEX_MEMBER(TransformNodeHooks, handlesTransformChanged),
    ORVEX_MEMBER(TransformNodeHooks, sendTransformChanged),
    ORVEX_MEMBER(TransformNodeHooks, setFather),
    ORVEX_MEMBER(TransformNodeHooks, setChildCount),
    ORVEX_MEMBER(TransformNodeHooks, setChild),
    // ObjectLifecycleHooks
    ORVEX_MEMBER(ObjectLifecycleHooks, destroyObject),
    ORVEX_MEMBER(ObjectLifecycleHooks, createGameObject),
    ORVEX_MEMBER(ObjectLifecycleHooks, addComponentByClassName),
    ORVEX_MEMBER(ObjectLifecycleHooks, addComponentByType),
    ORVEX_MEMBER(ObjectLifecycleHooks, createPrimitive),
    // ScriptingRuntimeHooks
    ORVEX_MEMBER(ScriptingRuntimeHooks, acquireHandle),
    ORVEX_MEMBER(ScriptingRuntimeHooks, releaseHandle),
    ORVEX_MEMBER(ScriptingRuntimeHooks, getHandleTarget),
    ORVEX_MEMBER(ScriptingRuntimeHooks, setWrapperNativePointer),
    ORVEX_MEMBER(ScriptingRuntimeHooks, getThreadLocalSlot),
    ORVEX_MEMBER(ScriptingRuntimeHooks, setThreadLocalSlot),
    // ScriptComponentHooks
    ORVEX_MEMBER(ScriptComponentHooks, findScriptClass),
    ORVEX_MEMBER(ScriptComponentHooks, bindScriptClass),
    ORVEX_MEMBER(ScriptComponentHooks, copyScriptFrom),
    ORVEX_MEMBER(ScriptComponentHooks, getScriptClass),
    ORVEX_MEMBER(ScriptComponentHooks, isDestroyUnderWay),
    ORVEX_MEMBER(ScriptComponentHooks, getRequiredComponents),
    ORVEX_MEMBER(ScriptComponentHooks, getParentTypeDisallowingMultiple),
    ORVEX_MEMBER(ScriptComponentHooks, isSubclassOf),
    ORVEX_MEMBER(ScriptComponentHooks, managedClassOfEngineType),
    ORVEX_MEMBER(ScriptComponentHooks, getClassName),
    ORVEX_MEMBER(ScriptComponentHooks, getClassNamespace),
    ORVEX_MEMBER(ScriptComponentHooks, hasScript),
    // RectTransformScriptHooks
    ORVEX_MEMBER(RectTransformScriptHooks, sendReapplyDrivenProperties),
    // DelayedCallTimeHooks
    ORVEX_MEMBER(DelayedCallTimeHooks, getFixedTime),
    ORVEX_MEMBER(DelayedCallTimeHooks, getFrameTime),
    ORVEX_MEMBER(DelayedCallTimeHooks, getCurTime),
    ORVEX_MEMBER(DelayedCallTimeHooks, getFrameCount),
    // SpriteRendererHooks
    ORVEX_MEMBER(SpriteRendererHooks, querySprite),
    // LoadingHooks
    ORVEX_MEMBER(LoadingHooks, refreshTextureUploadSettings),
    ORVEX_MEMBER(LoadingHooks, getPendingUpload),
    ORVEX_MEMBER(LoadingHooks, isUploadFinished),
    ORVEX_MEMBER(LoadingHooks, proceduralMaterialsBusy),
    ORVEX_MEMBER(LoadingHooks, proceduralMaterialsStep),
    ORVEX_MEMBER(LoadingHooks, proceduralMaterialsLoadStarted),
    ORVEX_MEMBER(LoadingHooks, audioBeforeSceneUnload),
    ORVEX_MEMBER(LoadingHooks, resetInputState),
    ORVEX_MEMBER(LoadingHooks, unloadObjectsForSceneLoad),
    ORVEX_MEMBER(LoadingHooks, collectUnusedAssets),
    ORVEX_MEMBER(LoadingHooks, resetPlayerAfterLoad),
    ORVEX_MEMBER(LoadingHooks, resetTimeManagerAfterLoad),
    ORVEX_MEMBER(LoadingHooks, sceneLoadTimings),
    // SceneLoadingHooks
    ORVEX_MEMBER(SceneLoadingHooks, createSceneLoadOperation),
    ORVEX_MEMBER(SceneLoadingHooks, createSceneUnloadOperation),
    ORVEX_MEMBER(SceneLoadingHooks, createUnloadUnusedAssetsOperation),
    ORVEX_MEMBER(SceneLoadingHooks, queueOperation),
    ORVEX_MEMBER(SceneLoadingHooks, waitForAllAsyncOperations),
    ORVEX_MEMBER(SceneLoadingHooks, isStreamFromMemory),
    ORVEX_MEMBER(SceneLoadingHooks, getScenePathInBundle),
    ORVEX_MEMBER(SceneLoadingHooks, getSceneIndex),
    ORVEX_MEMBER(SceneLoadingHooks, getSceneCount),
    ORVEX_MEMBER(SceneLoadingHooks, getScene),
    ORVEX_MEMBER(SceneLoadingHooks, executeLoadTimeMethods),
    ORVEX_MEMBER(SceneLoadingHooks, scriptsSceneLoaded),
    ORVEX_MEMBER(SceneLoadingHooks, scriptsSceneUnloaded),
    ORVEX_MEMBER(SceneLoadingHooks, scriptsActiveSceneChanged),
    // ScriptLayoutHooks
    ORVEX_MEMBER(ScriptLayoutHooks, getScriptFullClassName),
    ORVEX_MEMBER(ScriptLayoutHooks, getScriptFieldRegion),
    ORVEX_MEMBER(ScriptLayoutHooks, getScriptClassNameOfScript),
    ORVEX_MEMBER(ScriptLayoutHooks, isScriptObject),
    ORVEX_MEMBER(ScriptLayoutHooks, createBehaviourInstance),
    ORVEX_MEMBER(ScriptLayoutHooks, getCurrentScriptingDomain),
    ORVEX_MEMBER(ScriptLayoutHooks, attachThreadToScripting),
    ORVEX_MEMBER(ScriptLayoutHooks, detachThreadFromScripting),
    // AssetBundleHooks
    ORVEX_MEMBER(AssetBundleHooks, getScenePathFromName),
    ORVEX_MEMBER(AssetBundleHooks, getRuntimeClassHash),
    ORVEX_MEMBER(AssetBundleHooks, getScriptHash),
    ORVEX_MEMBER(AssetBundleHooks, unloadBundle),
    ORVEX_MEMBER(AssetBundleHooks, cache),
    // AssetBundleCacheHooks
    ORVEX_MEMBER(AssetBundleCacheHooks, getEntryName),
    ORVEX_MEMBER(AssetBundleCacheHooks, getCacheFolderPath),
    ORVEX_MEMBER(AssetBundleCacheHooks, createTempFolder),
    ORVEX_MEMBER(AssetBundleCacheHooks, getAvailableSpace),
    ORVEX_MEMBER(AssetBundleCacheHooks, ensureSpaceFree),
    ORVEX_MEMBER(AssetBundleCacheHooks, moveCacheFolder),
    ORVEX_MEMBER(AssetBundleCacheHooks, deleteCacheFolder),
    ORVEX_MEMBER(AssetBundleCacheHooks, lockCacheFolder),
    ORVEX_MEMBER(AssetBundleCacheHooks, unlockCacheFolder),
    ORVEX_MEMBER(AssetBundleCacheHooks, isCompressionEnabled),
    ORVEX_MEMBER(AssetBundleCacheHooks, writeEntryInfo),
    ORVEX_MEMBER(AssetBundleCacheHooks, readEntryInfo),
    ORVEX_MEMBER(AssetBundleCacheHooks, addToIndex),
    ORVEX_MEMBER(AssetBundleCacheHooks, markEntryUsed),
    // ScriptRenderHooks
    ORVEX_MEMBER(ScriptRenderHooks, addImageFilter),
    ORVEX_MEMBER(ScriptRenderHooks, removeImageFilter),
    ORVEX_MEMBER(ScriptRenderHooks, addRenderObject),
    // PlayerStartupSteps
    ORVEX_MEMBER(PlayerStartupSteps, printStartupError),
    ORVEX_MEMBER(PlayerStartupSteps, cleanupCursors),
    ORVEX_MEMBER(PlayerStartupSteps, stopLoadingAndReleaseScenes),
    ORVEX_MEMBER(PlayerStartupSteps, shutdownScripting),
    ORVEX_MEMBER(PlayerStartupSteps, shutdownInput),
    ORVEX_MEMBER(PlayerStartupSteps, getCurrentResolution),
    ORVEX_MEMBER(PlayerStartupSteps, setResolutionImmediate),
    ORVEX_MEMBER(PlayerStartupSteps, setCursorVisible),
    ORVEX_MEMBER(PlayerStartupSteps, releaseCursorLock),
    ORVEX_MEMBER(PlayerStartupSteps, tryGetIntPreference),
    ORVEX_MEMBER(PlayerStartupSteps, getScreenDefaults),
    ORVEX_MEMBER(PlayerStartupSteps, applyQualitySettings),
    // PlayerLoopEnvironmentHooks
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getQualityVSyncCount),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getScreenRefreshRate),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getDeviceCapsVSyncCount),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, isWindowed),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, isMinimized),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getCursorClientPosition),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getBlitRect),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getScreenSize),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, setCursorInsideWindow),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, applyDefaultCursor),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, drainMainThreadJobs),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, dispatchPluginEvents),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, usesOnMouseEvents),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, sendMouseEvents),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, legacyNetworkUpdate),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, masterServerUpdate),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, substanceUpdate),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, writePendingScreenshot),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, applyPendingScreenChange),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, resetInputState),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, setAllowCursorLock),
    ORVEX_MEMBER(PlayerLoopEnvironmentHooks, getJoystickNames),
    // DisplayRenderingHooks
    ORVEX_MEMBER(DisplayRenderingHooks, getDisplayCount),
    ORVEX_MEMBER(DisplayRenderingHooks, isDisplayActive),
    ORVEX_MEMBER(DisplayRenderingHooks, isStereoOutput),
    ORVEX_MEMBER(DisplayRenderingHooks, isMainWindowVisible),
    ORVEX_MEMBER(DisplayRenderingHooks, drawSoftwareCursor),
    // PrimitiveHooks
    ORVEX_MEMBER(PrimitiveHooks, setCapsuleHeight),
    ORVEX_MEMBER(PrimitiveHooks, setMaterial),
    // DisplayScreenHooks
    ORVEX_MEMBER(DisplayScreenHooks, switchToWindowed),
    ORVEX_MEMBER(DisplayScreenHooks, setMultiDisplay),
    ORVEX_MEMBER(DisplayScreenHooks, mainWindow),
    // BuiltinShaderHooks
    ORVEX_MEMBER(BuiltinShaderHooks, getBuiltinShader),
    // ShaderCameraHooks
    ORVEX_MEMBER(ShaderCameraHooks, getCurrentCamera),
    ORVEX_MEMBER(ShaderCameraHooks, getPixelRect),
    ORVEX_MEMBER(ShaderCameraHooks, getRenderTargetRect),
    ORVEX_MEMBER(ShaderCameraHooks, getTargetColorFormat),
    // TextureHooks
    ORVEX_MEMBER(TextureHooks, reloadProceduralMaterials),
    ORVEX_MEMBER(TextureHooks, markSpritesDirty),
    // SkinnedMeshWeightAccess
    ORVEX_MEMBER(SkinnedMeshWeightAccess, getMesh),
    ORVEX_MEMBER(SkinnedMeshWeightAccess, getWeight),
    ORVEX_MEMBER(SkinnedMeshWeightAccess, setWeight),
    // MeshHooks
    ORVEX_MEMBER(MeshHooks, setRendererMesh),
    // TessellatorHooks
    ORVEX_MEMBER(TessellatorHooks, create),
    ORVEX_MEMBER(TessellatorHooks, addContour),
    ORVEX_MEMBER(TessellatorHooks, tessellate),
    ORVEX_MEMBER(TessellatorHooks, vertices),
    ORVEX_MEMBER(TessellatorHooks, elements),
    ORVEX_MEMBER(TessellatorHooks, destroy),
};

#undef ORVEX_MEMBER
#undef ORVEX_POINTER_RECORD
#undef ORVEX_RECORD

const size_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);

struct MemberState
{
    const RecordInfo* record = nullptr;
    std::vector<unsigned char> initial;
    std::vector<unsigned char> last;
    std::string setter;
};

std::vector<MemberState> s_States;
int s_CensusFd = -1;
int s_Failures = 0;

const RecordInfo* FindRecord(const char* name)
{
    for (const RecordInfo& record : kRecords)
    {
        if (std::strcmp(record.name, name) == 0)
            return &record;
    }
    return nullptr;
}

std::vector<unsigned char> ReadMember(size_t index)
{
    const MemberInfo& member = kMembers[index];
    std::vector<unsigned char> bytes(member.size, 0);
    if (const void* record = s_States[index].record->current())
        std::memcpy(bytes.data(), static_cast<const unsigned char*>(record) + member.offset, member.size);
    return bytes;
}

// Each record's members must follow each other without a gap larger than
// alignment padding and reach the record's end; every record must have
// members.
bool CheckMemberTable()
{
    bool ok = true;
    for (const RecordInfo& record : kRecords)
    {
        size_t end = 0;
        bool any = false;
        for (const MemberInfo& member : kMembers)
        {
            if (std::strcmp(member.record, record.name) != 0)
                continue;
            const size_t padded = (end + member.size - 1) / member.size * member.size;
            if (member.offset < end || member.offset > padded)
            {
                std::fprintf(stderr, "wiring-probe: %s.%s does not follow the previous member of the table\n",
                             record.name, member.name);
                ok = false;
            }
            end = member.offset + member.size;
            any = true;
        }
        const size_t recordEnd = (end + record.alignment - 1) / record.alignment * record.alignment;
        if (!any || recordEnd != record.size)
        {
            std::fprintf(stderr, "wiring-probe: the table misses members of %s\n", record.name);
            ok = false;
        }
    }
    return ok;
}

// The members that changed since the last look are set by the setter.
void Attribute(const char* setter)
{
    for (size_t i = 0; i < kMemberCount; ++i)
    {
        std::vector<unsigned char> now = ReadMember(i);
        if (now != s_States[i].last)
        {
            s_States[i].setter = setter;
            s_States[i].last = now;
        }
    }
}

// Changes before an entry came from the start-up steps before it.
void BeforeWiringEntry(const PlayerWiringEntry&)
{
    Attribute("player start-up");
}

void AfterWiringEntry(const PlayerWiringEntry& entry)
{
    Attribute(entry.provider);
}

void WriteCensus()
{
    std::string text;
    for (size_t i = 0; i < kMemberCount; ++i)
    {
        const MemberState& state = s_States[i];
        const bool isDefault = ReadMember(i) == state.initial;
        text += "| ";
        text += kMembers[i].record;
        text += " | ";
        text += kMembers[i].name;
        text += isDefault ? " | default |\n" : " | set " + state.setter + " |\n";
    }
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = write(s_CensusFd, text.data() + written, text.size() - written);
        if (n <= 0)
        {
            ++s_Failures;
            return;
        }
        written += static_cast<size_t>(n);
    }
}

void OnPlayerStarted()
{
    Attribute("player start-up");
    WriteCensus();
    // The normal quit: the loop ends on the posted quit message, then the
    // shut-down runs.
    if (!RequestPlayerQuit(true))
    {
        std::fprintf(stderr, "wiring-probe: the quit was refused\n");
        std::fflush(stderr);
        _exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: wiring-probe <data folder> [log file]\n");
        return 2;
    }
    if (!CheckMemberTable())
        return 1;
    s_CensusFd = dup(STDOUT_FILENO);
    if (s_CensusFd < 0)
        return 1;

    s_States.resize(kMemberCount);
    for (size_t i = 0; i < kMemberCount; ++i)
    {
        s_States[i].record = FindRecord(kMembers[i].record);
        s_States[i].last = ReadMember(i);
        s_States[i].initial = s_States[i].last;
        // A pointer record installed while the program loaded (by a
        // library's static initialiser) is not a default.
        if (s_States[i].record->byPointer)
        {
            std::fill(s_States[i].initial.begin(), s_States[i].initial.end(), 0);
            if (s_States[i].initial != s_States[i].last)
                s_States[i].setter = "program load";
        }
    }
    // The shell's installers, as PlayerMain runs them first; PlayerMain's own
    // calls then set the same values again.
    InstallPlayerStartupSteps();
    InstallPlayerFrameHooks();
    Attribute("orvex_platform");

    // Absolute: the start-up changes the current directory.
    char* dataFolder = realpath(argv[1], nullptr);
    if (dataFolder == nullptr)
    {
        std::fprintf(stderr, "wiring-probe: no data folder %s\n", argv[1]);
        return 1;
    }
    SetDataFolderPathOverride(dataFolder);
    SetPlayerWiringBeforeObserver(&BeforeWiringEntry);
    SetPlayerWiringObserver(&AfterWiringEntry);
    SetPlayerStartedCallback(&OnPlayerStarted);
    const char* logFile = argc > 2 ? argv[2] : "/dev/null";
    const char* const playerArgs[] = {argv[0], "-batchmode", "-nographics", "-logfile", logFile};
    const int code = PlayerMain(nullptr, 5, playerArgs, 0);
    SetPlayerStartedCallback(nullptr);
    SetPlayerWiringObserver(nullptr);
    SetPlayerWiringBeforeObserver(nullptr);
    std::free(dataFolder);
    return code != 0 || s_Failures != 0 ? 1 : 0;
}
