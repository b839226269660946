#include "Runtime/PlayerLoop/Player/PlayerStartup.h"

#include "Runtime/PlayerLoop/Player/Screenshots.h"

#include <unistd.h>

#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/PlayerDataArchive.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/Managers/GlobalManagerLoader.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartupSteps.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
bool g_PlayerCoreInitialized = false;
bool g_EngineInitialized = false;
bool g_EngineGraphicsInitialized = false;
bool g_PlayerCleanupDone = false;
// Set once LoadDefaultResources gave the built-in resource names their files.
bool g_DefaultResourcesMapped = false;
CoreString* g_DataFolderPath = nullptr;
const char* g_DataFolderOverride = nullptr;
PlayerStartupSteps g_Steps;

const char kGlobalManagersFile[] = "globalgamemanagers";
const char kGlobalManagerAssetsFile[] = "globalgamemanagers.assets";

void FreeDataFolderPath(void*)
{
    ORVEX_DELETE(g_DataFolderPath, kMemUtility);
    g_DataFolderPath = nullptr;
}
StaticRegistration s_DataFolderPathRegistration("DataFolderPath", nullptr, FreeDataFolderPath);

void PrintStartupError(const char* text)
{
    if (g_Steps.printStartupError != nullptr)
        g_Steps.printStartupError(text);
    else
        ConsolePrintf("%s\n", text);
}

// The graphics device from the command line's choice; its start-up failures
// join the start-up error text. Vertex formats shared with the device and the
// global shading context (released with the device's shader data) exist only
// once it does.
bool InitializePlayerGfxDevice()
{
    GfxDeviceHooks hooks{};
    hooks.printStartupError = &PrintStartupError;
    SetGfxDeviceHooks(&hooks);
    ParseGfxDeviceArgs();
    if (InitializeGfxDevice(0) == nullptr)
        return false;
    InitializeStaticVertexFormats();
    const PlayerSettings* settings = GetPlayerSettings();
    ShadingContext::CreateGlobal(settings != nullptr && settings->graphicsJobs);
    if (const TimeManager* time = GetTimeManagerPtr())
        SetShaderTimeValues(-1.0f, float(time->GetTimeSinceLevelLoad()), time->GetDeltaTime(),
                            time->GetSmoothDeltaTime());
    else
        SetShaderTimeValues(0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

// The player settings' screen defaults, used where no preference is stored.
struct StartupScreenDefaults
{
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = false;
};

// The player settings' screen defaults; the record's own without settings.
void GetPlayerScreenDefaults(StartupScreenDefaults& out)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    out.defaultScreenWidth = settings->defaultScreenWidth;
    out.defaultScreenHeight = settings->defaultScreenHeight;
    out.defaultIsFullScreen = settings->defaultIsFullScreen;
    out.defaultIsNativeResolution = settings->defaultIsNativeResolution;
}

CoreString JoinPath(const char* folder, const char* name)
{
    CoreString path(folder, kMemUtility);
    if (!path.empty() && path[path.size() - 1] != '/')
        path += "/";
    path += name;
    return path;
}

bool IsFileThroughFileSystem(const CoreString& path)
{
    FileSystemEntry entry(path.c_str());
    return entry.Exists() && !entry.QueryIsDirectory();
}

bool IsFolderThroughFileSystem(const CoreString& path)
{
    FileSystemEntry entry(path.c_str());
    return entry.Exists() && entry.QueryIsDirectory();
}

CoreString ExecutablePath()
{
    if (IsFileSystemCreated())
        return GetFileSystem()->GetExecutablePath();
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return CoreString(buffer, n > 0 ? static_cast<size_t>(n) : 0, kMemUtility);
}

bool IsRootGameObject(GameObject& gameObject)
{
    if (gameObject.GetComponentCount() == 0)
        return true;
    Component* first = gameObject.GetComponentPtrAtIndex(0);
    if (first == nullptr || !first->IsDerivedFrom(Transform::GetTypeStatic()))
        return true;
    return static_cast<Transform*>(first)->GetParent() == nullptr;
}

// Destroys, without cleanup calls, every live object that `keep` does not
// hold back.
void DestroyLiveObjects(bool (*keep)(Object& object))
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(Object::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && (keep == nullptr || !keep(*object)))
            DestroyAndFreeObject(object);
    }
}

bool IsGameManager(Object& object)
{
    return object.IsDerivedFrom(GameManager::GetTypeStatic());
}

// A loaded resource of the built-in table: what the other objects fall back
// on while they go (the error shader a material takes when its shader is
// destroyed before it), so these go last.
bool IsBuiltinResource(Object& object)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return false;
    for (const BuiltinResourceEntry& entry : manager->GetEntries())
        if (entry.instanceID == object.GetInstanceID())
            return true;
    return false;
}

// The delayed calls a level load releases (mode bit 0x10).
const uint32_t kDelayedCallsAfterLevelLoad = 0x10;

// The player's step at the end of a single scene load; the store's other
// members of the record stay as they are.
void SetPlayerAfterLoadStep(bool installed)
{
    LoadingHooks hooks = GetLoadingHooks();
    hooks.resetPlayerAfterLoad = installed ? &PlayerAfterLevelLoad : nullptr;
    SetLoadingHooks(hooks);
}

bool IsGameManagerOrBuiltinResource(Object& object)
{
    return IsGameManager(object) || IsBuiltinResource(object);
}
} // namespace

PlayerStartupSteps& GetPlayerStartupSteps()
{
    return g_Steps;
}

void SetPlayerStartupSteps(const PlayerStartupSteps& steps)
{
    g_Steps = steps;
}

void InitializePlayerCore()
{
    if (g_PlayerCoreInitialized)
        return;
    g_PlayerCoreInitialized = true;
    SetMainThreadId(CurrentThreadId());
    InitializeCore();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    RunInitCallbacks();
}

bool IsPlayerCoreInitialized()
{
    return g_PlayerCoreInitialized;
}

void PlayerFinalCleanup()
{
    if (!g_PlayerCoreInitialized)
        return;
    g_PlayerCoreInitialized = false;
    RunCleanupCallbacks();
    if (IsFileSystemCreated())
        DestroyFileSystem();
    SetFileSystemCurrentDirectory("");
    CleanupLogListeners();
    ForgetLogFilePath();
    CleanupCore();
}

bool IsPlayerDataFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return false;
    return IsFileThroughFileSystem(JoinPath(folder, kGlobalManagersFile)) ||
           IsFileThroughFileSystem(JoinPath(folder, "data.orvex3d"));
}

namespace
{
// The executable path without its extension + "_Data".
CoreString OwnDataFolderCandidate(const char* executablePath)
{
    const char* slash = std::strrchr(executablePath, '/');
    const char* dot = std::strrchr(executablePath, '.');
    size_t baseLength = std::strlen(executablePath);
    if (dot != nullptr && (slash == nullptr || dot > slash + 1))
        baseLength = static_cast<size_t>(dot - executablePath);
    CoreString candidate(executablePath, baseLength, kMemUtility);
    candidate += "_Data";
    return candidate;
}
} // namespace

CoreString ComputeDataFolderPath(const char* executablePath)
{
    if (executablePath == nullptr || executablePath[0] == '\0')
        return CoreString(kMemUtility);
    const char* slash = std::strrchr(executablePath, '/');
    CoreString folder(executablePath, slash != nullptr ? static_cast<size_t>(slash - executablePath) : 0, kMemUtility);
    if (slash == executablePath)
        folder = "/";

    CoreString candidate = OwnDataFolderCandidate(executablePath);
    if (IsPlayerDataFolder(candidate.c_str()))
        return candidate;
    const char* fallbacks[] = {"DataSource", "Data"};
    for (const char* name : fallbacks)
    {
        candidate = folder.empty() ? CoreString(name, kMemUtility) : JoinPath(folder.c_str(), name);
        if (IsPlayerDataFolder(candidate.c_str()))
            return candidate;
    }
    return CoreString(kMemUtility);
}

CoreString DescribeUnusableDataFolder(const char* executablePath)
{
    if (executablePath == nullptr || executablePath[0] == '\0')
        return CoreString(kMemUtility);
    const CoreString folder = OwnDataFolderCandidate(executablePath);
    if (!IsFolderThroughFileSystem(folder))
        return CoreString(kMemUtility);
    const CoreString managers = JoinPath(folder.c_str(), kGlobalManagersFile);
    return FormatString("'%s' is missing: the folder '%s' holds no game data (nor 'data.orvex3d').",
                        managers.c_str(), folder.c_str());
}

bool CheckFirstSceneFile(const char* dataFolder)
{
    if (dataFolder == nullptr || dataFolder[0] == '\0')
        return true;
    const CoreString level = JoinPath(dataFolder, "level0");
    if (IsFileThroughFileSystem(level))
        return true;
    ORVEX_ERROR("'%s' is missing: the first scene of the build settings cannot be loaded.", level.c_str());
    return false;
}

CoreString GetDataFolderPath()
{
    if (g_DataFolderPath == nullptr)
        g_DataFolderPath = ORVEX_NEW(CoreString, kMemUtility,
                                     g_DataFolderOverride != nullptr ? CoreString(g_DataFolderOverride, kMemUtility)
                                                                     : ComputeDataFolderPath(ExecutablePath().c_str()));
    return *g_DataFolderPath;
}

void SetDataFolderPathOverride(const char* folder)
{
    g_DataFolderOverride = folder;
}

void GetMonoDllPath(CoreString& libraryPath, CoreString& monoFolder)
{
    // The system runtime's file name; a data folder's runtime keeps it.
    const char* const kLibraryName = "libmonoboehm-2.0.so.1";
    CoreString mono = JoinPath(GetDataFolderPath().c_str(), "Mono");
    CoreString architecture = JoinPath(mono.c_str(), "x86_64");
    if (!GetDataFolderPath().empty() && IsFolderThroughFileSystem(architecture))
    {
        monoFolder = mono;
        libraryPath = JoinPath(architecture.c_str(), kLibraryName);
        return;
    }
    monoFolder = CoreString(kMemUtility);
    libraryPath = CoreString(kLibraryName, kMemUtility);
}

bool InitializeEngine()
{
    SetMainThreadId(CurrentThreadId());
    StartBatchDeleteThread();
    // The start-up table's "BaseObject" entry made an empty registry and id
    // map; the object model's start makes the registry afresh with the core
    // classes. The id map is kept while it is as that entry made it, since
    // building its buckets is a large part of the start-up's own work; one
    // that was used since is made afresh too.
    if (!IsInstanceIDMapFresh())
        DestroyInstanceIDMap();
    DestroyTypeRegistry();
    InitializeObjectModel();
    InitializeAsyncReadManager();
    FillManagerTableTypes();
    // Every library's hooks, in the wiring list's order.
    InstallPlayerWiring();
    // Modules that registered since the first pass.
    RunInitCallbacks();
    // Each module's registration once per process, then its initialisation.
    InitializeModules();
    GetModuleCallbacks().initialize.Invoke();
    RegisterCorePlayerLoopHooks();
    g_EngineInitialized = true;
    return true;
}

void LoadDefaultResources(const char* dataFolder)
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || dataFolder == nullptr || dataFolder[0] == '\0')
        return;
    store->SetPathRemap(GetBuiltinResourceNames().defaultResources,
                        JoinPath(dataFolder, kBuiltinResourceFilePath).c_str());
    const CoreString extra = IsFileSystemCreated() ? GetFileSystem()->ToAbsolutePath(kBuiltinExtraResourceFilePath)
                                                   : JoinPath(dataFolder, kBuiltinExtraResourceFilePath);
    store->SetPathRemap(ToLower(CoreString(kBuiltinExtraResourceFilePath, kMemTempAlloc)).c_str(), extra.c_str());
    g_DefaultResourcesMapped = true;
}

namespace
{
void ReportDamagedBuiltinResourceFiles()
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || !g_DefaultResourcesMapped)
        return;
    // Named once here: the draws that need their shaders would otherwise
    // only say, frame after frame, that a resource is not there.
    store->ReportUnopenedFile(GetBuiltinResourceNames().defaultResources, true);
    store->ReportUnopenedFile(ToLower(CoreString(kBuiltinExtraResourceFilePath, kMemTempAlloc)).c_str(), true);
}
} // namespace

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* dataFolderForResources)
{
    ShowDebuggerAttachMessage();
    SetFileSystemCurrentDirectory(dataFolder);
    // The folders under the data folder (Plugins, StreamingAssets) are
    // found from it.
    if (dataFolder != nullptr && dataFolder[0] != '\0')
        SetDataPath(CoreString(dataFolder));
    if (GetPlayerPersistentObjectStore() == nullptr)
        CreatePlayerPersistentObjectStore();
    LoadDefaultResources(dataFolderForResources);
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // The console tells when the folder has no archive; loose files serve then.
    InstallPlayerDataArchive(dataFolder);
    InstallSceneLoading();
    SetPlayerAfterLoadStep(true);

    CoreString managers = JoinPath(dataFolder, kGlobalManagersFile);
    if (!IsFileThroughFileSystem(managers))
    {
        ConsolePrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }
    // The store names files as the scenes' external references do: relative
    // to the data folder (the file system's current folder), so that a scene's
    // reference into the global managers' files meets the objects already
    // loaded instead of opening those files a second time.
    CoreString error;
    if (!LoadSettingsManagersFile(kGlobalManagersFile, error))
    {
        // A file the store could not open names itself and where reading
        // failed; that line goes to the error dialog in place of the loader's
        // text, which the log then shows once.
        const CoreString fileError = GetPlayerPersistentObjectStore()->GetSerializedFileErrorMessage(kGlobalManagersFile);
        PrintStartupError(fileError.empty() ? error.c_str() : fileError.c_str());
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool InitializeEngineGraphics()
{
    if (g_EngineGraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", kSerializedFilePlayerVersion);
    if (!InitializePlayerGfxDevice())
        return false;
    // Camera culling and the renderers' updates schedule jobs.
    InitializeJobSystem();
    InitializeBuiltinResources();
    ReportDamagedBuiltinResourceFiles();
    // Shaders built from here on can fall back to the error shader.
    Shader::GetDefault();
    g_EngineGraphicsInitialized = true;
    GetGlobalCallbacks().graphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return g_EngineGraphicsInitialized;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintStartupError("InitializeEngineGraphics failed");
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    int32_t missing = 0;
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (!IsManagerSlotFilled(slot))
            missing |= 1 << slot;
    }
    // By name, as the settings managers were loaded.
    CoreString error = LoadGlobalManagers(kGlobalManagersFile, kGlobalManagerAssetsFile, missing);
    if (!error.empty())
    {
        // The managers' assets file, when it is what failed, named with the
        // cause (missing, cut short, not a serialized file).
        if (PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore())
            store->ReportUnopenedFile(kGlobalManagerAssetsFile, true);
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->WarmUpPreloadedShaders();
    GetGlobalCallbacks().playerGraphicsInitialized.Invoke();
    return true;
}

bool ApplyStartupResolution()
{
    if (g_Steps.applyQualitySettings != nullptr)
        g_Steps.applyQualitySettings();
    StartupScreenDefaults defaults;
    GetPlayerScreenDefaults(defaults);

    int32_t width = defaults.defaultScreenWidth;
    int32_t height = defaults.defaultScreenHeight;
    int32_t fullscreen = defaults.defaultIsFullScreen ? 1 : 0;
    bool hasWidth = false;
    bool hasHeight = false;
    if (g_Steps.tryGetIntPreference != nullptr)
    {
        hasWidth = g_Steps.tryGetIntPreference("Screenmanager Resolution Width", width);
        hasHeight = g_Steps.tryGetIntPreference("Screenmanager Resolution Height", height);
        g_Steps.tryGetIntPreference("Screenmanager Is Fullscreen mode", fullscreen);
    }
    bool isFullscreen = fullscreen != 0;
    if (isFullscreen && !(hasWidth && hasHeight) && defaults.defaultIsNativeResolution &&
        g_Steps.getCurrentResolution != nullptr)
    {
        int32_t currentWidth = width;
        int32_t currentHeight = height;
        if (g_Steps.getCurrentResolution(currentWidth, currentHeight))
        {
            width = currentWidth;
            height = currentHeight;
        }
    }
    bool accepted =
        g_Steps.setResolutionImmediate == nullptr || g_Steps.setResolutionImmediate(width, height, isFullscreen, 0);
    if (g_Steps.setCursorVisible != nullptr)
        g_Steps.setCursorVisible(true);
    return accepted;
}

AsyncOperation* LoadFirstScene(bool async)
{
    // The moment the first scene starts to load (performance reporting's
    // start-up milestone).
    GetGlobalCallbacks().firstSceneLoaded.Invoke();
    // Behind the splash screen the scene's load operation is still queued; the
    // queue holds its reference.
    Scene* scene = GetSceneManager().LoadFirstScene(async);
    if (!async || scene == nullptr)
        return nullptr;
    return FindSceneLoadOperation(scene);
}

void PlayerAfterLevelLoad()
{
    // The load raised the after-level-load list (levelLoadCleanup) itself,
    // right before this step.
    GetRenderBufferManager().GarbageCollect(0);
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ClearLogMessageOnceSet();
    if (IsMonoLoaded())
        Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    PrepareRendererSceneForRender();
    if (Object* physics = GetManagerFromTable(kPhysicsManagerSlot))
        physics->AwakeAfterLoad(0);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(kDelayedCallsAfterLevelLoad);
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}

void StopLoadingAndReleaseScenes()
{
    // What the loading thread still finishes is integrated; what it never
    // took is dropped.
    GetPreloadManager().Stop();
    RuntimeSceneManager& scenes = GetSceneManager();
    const dynamic_array<Scene*> loaded(scenes.GetScenes());
    for (Scene* scene : loaded)
        scenes.RemoveScene(scene);
}

bool PlayerQuitCheck(bool force)
{
    if (!IsManagerSlotFilled(kPlayerSettingsSlot))
        return true;
    SetApplicationQuitFlags(true);

    MessageData data;
    SendMessageToAllGameObjects(kOnApplicationQuit, data);
    if (!force && !IsApplicationQuitRequested())
        return false;
    // The quit goes ahead: the networking managers shut their connections.
    for (int32_t slot : {int32_t(kNetworkManagerSlot), int32_t(kMasterServerInterfaceSlot)})
    {
        if (GameManager* manager = GetManagerOfClass<GameManager>(slot))
            manager->OnApplicationQuitHook();
    }

    if (g_Steps.setCursorVisible != nullptr)
        g_Steps.setCursorVisible(true);
    if (g_Steps.releaseCursorLock != nullptr)
        g_Steps.releaseCursorLock();
    StopLoadingAndReleaseScenes();
    return true;
}

bool PlayerCleanup(bool force)
{
    if (g_PlayerCleanupDone)
        return false;
    SetPlayerPause(kPlayerPaused);
    if (!PlayerQuitCheck(force))
    {
        SetPlayerPause(kPlayerRunning);
        return false;
    }
    g_PlayerCleanupDone = true;
    GetGlobalCallbacks().playerQuitting.Invoke();
    // Leaving play mode: what a module keeps for the session goes while the
    // graphics device still runs.
    GetGlobalCallbacks().exitPlayMode.Invoke();
    // Video textures stop and get their device textures back while the
    // device still runs.
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->StopMovies();
    ShutdownPreloadManager();
    StopScreenshotWriter();
    CleanupEngine();
    if (g_Steps.shutdownScripting != nullptr)
        g_Steps.shutdownScripting();
    ShutdownJobSystem();
    if (g_Steps.shutdownInput != nullptr)
        g_Steps.shutdownInput();
    if (GetPlayerPersistentObjectStore() != nullptr)
        DestroyPlayerPersistentObjectStore();
    // The read service closes the files it keeps open through the file
    // system, which PlayerFinalCleanup destroys after this.
    CleanupAsyncReadManager();
    return true;
}

bool IsPlayerCleanupDone()
{
    return g_PlayerCleanupDone;
}

void CleanupAllObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(GameObject::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(InstanceIDToObject(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && IsRootGameObject(*gameObject))
            DestroyObjectHighLevel(gameObject, true);
    }
    ReleaseAllScriptInstancesInExecutionOrder();
    // The modules' late clean-up: what goes once no game object is left,
    // before the assets (the terrain data, without telling its users).
    GetGlobalCallbacks().engineCleanupLate.Invoke();
    DestroyLiveObjects(&IsGameManagerOrBuiltinResource);
    PersistentObjectStore& store = GetPersistentObjectStore();
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        store.ForgetObject(manager->GetInstanceID(), 1);
        DestroyAndFreeObject(manager);
        SetManagerInContext(slot, nullptr);
    }
    DestroyLiveObjects(&IsBuiltinResource);
    DestroyLiveObjects(nullptr);
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    if (TextRenderingModuleInterface* text = GetTextRenderingModuleInterface())
        text->ClearTextMeshGeneratorCache();
}

void CleanupEngine()
{
    if (!g_EngineInitialized)
        return;
    g_EngineInitialized = false;
    // The modules' own clean-up that needs the objects still there (the
    // director runs the commands scripts left, their graphs' last
    // callbacks among them) comes first.
    GetGlobalCallbacks().beforeEngineCleanup.Invoke();
    ClearPropertiesOfAllMaterials();
    // The built-in resources stay findable while the other objects go (a
    // shader destroyed under a live material hands it the error shader) and
    // go last.
    CleanupAllObjects();
    // The error shader's form outlives the shader objects (those that failed
    // to build share it): it goes with its programs while the device is
    // still there.
    ResetBuiltinShaderState();
    BuiltinResourceManager* builtinResources = GetBuiltinResourceManager();
    if (g_EngineGraphicsInitialized && builtinResources != nullptr)
        builtinResources->DestroyAllResources();
    InitializeModules();
    GetModuleCallbacks().cleanup.Invoke();
    SetPlayerAfterLoadStep(false);
    CleanupSceneLoading();
    // Queued deletions finish before the instance-id map goes away.
    StopBatchDeleteThread();
    if (g_Steps.cleanupCursors != nullptr)
        g_Steps.cleanupCursors();
    UninstallPlayerWiring();
    CleanupObjectModel();
    ClearManagerTable();
    if (g_EngineGraphicsInitialized)
    {
        ReleaseSkyboxMeshes();
        DestroyGfxDevice();
        g_EngineGraphicsInitialized = false;
    }
}
