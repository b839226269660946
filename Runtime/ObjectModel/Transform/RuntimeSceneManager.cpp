// The scene manager of Scene.h: lookups, level files, loading, the steps of
// a load's integration, the active scene, unloading and merging.

#include <cstring>
#include <ctime>
#include <utility>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/HierarchyCollector.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"

namespace
{
StaticObjectSlotOf<RuntimeSceneManager> s_SceneManagerSlot("SceneManager", "RuntimeSceneManager", kMemSceneManager);

const uint8_t kZeroIdentifier[16] = {};

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Handle 0 stands for no scene, for example as the previous scene when the first one becomes
// active.
int32_t HandleOf(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

// The scene and serialized file of a loaded scene bundle that holds `name`,
// when the store confirms the file is in memory.
bool FindSceneInLoadedBundle(const char* name, CoreString& scenePath, CoreString& levelFile)
{
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    if (hooks.getScenePathInBundle == nullptr || hooks.isStreamFromMemory == nullptr)
        return false;
    // The output strings may have been written even when the answer is false, so callers must not
    // rely on them then.
    if (!hooks.getScenePathInBundle(OrEmpty(name), scenePath, levelFile))
        return false;
    return hooks.isStreamFromMemory(levelFile.c_str());
}

uint32_t GetBuildSceneCount()
{
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Without the hook the count is 0, which puts every build index out of range.
    return hooks.getSceneCount != nullptr ? hooks.getSceneCount() : 0;
}

void GetBuildScene(int32_t index, LevelPathRecord& out)
{
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // A failed lookup empties both strings, while a missing hook leaves them as they were, so
    // callers pass in a record that is already empty.
    if (hooks.getScene != nullptr && !hooks.getScene(index, out.scenePath, out.levelFile))
    {
        out.scenePath.clear();
        out.levelFile.clear();
    }
}

// Destroys the scene's root game objects until its root list is empty. A
// root that survives its destroy (refused, or a Transform without a game
// object) is unlinked so the loop always ends.
void DestroyRoots(Scene& scene)
{
    while (Transform* root = scene.GetFirstRoot())
    {
        GameObject* gameObject = root->GetGameObjectPtr();
        GetObjectLifecycleHooks().destroyObject(gameObject != nullptr ? static_cast<Object*>(gameObject) : root, true);
        // The root may be freed by now, so only its address is compared. It is dereferenced just
        // when the scene still lists it first.
        if (scene.GetFirstRoot() == root)
            scene.RemoveRootTransform(*root);
    }
}
} // namespace

RuntimeSceneManager& GetSceneManager()
{
    // The manager is created by the first call that needs it.
    return *s_SceneManagerSlot.GetOrCreate();
}

// Level files

bool GetLevelPathByBuildIndex(const char* name, int32_t buildIndex, LevelPathRecord& out)
{
    // Cleared first so that a reused record carries no paths over from an earlier lookup.
    out.scenePath.clear();
    out.levelFile.clear();
    out.sharedAssetsFile.clear();
    out.buildIndex = -1;

    const uint32_t sceneCount = GetBuildSceneCount();
    // An index of -1 asks for a lookup by name, in which a loaded bundle wins over the build list.
    if (buildIndex == -1)
    {
        if (FindSceneInLoadedBundle(name, out.scenePath, out.levelFile))
        {
            // A bundle scene keeps build index -1, and its shared assets file is named after its
            // level file.
            out.sharedAssetsFile = out.levelFile + ".sharedAssets";
            return true;
        }
        // The failed bundle lookup may have left text behind, which the test for empty paths below
        // would take for a found scene.
        out.scenePath.clear();
        out.levelFile.clear();
        const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
        out.buildIndex = hooks.getSceneIndex != nullptr ? hooks.getSceneIndex(OrEmpty(name)) : -1;
        // The sign is tested before the cast, since -1 would otherwise become a huge unsigned
        // number.
        if (out.buildIndex >= 0 && static_cast<uint32_t>(out.buildIndex) < sceneCount)
            GetBuildScene(out.buildIndex, out);
    }
    else
    {
        out.buildIndex = buildIndex;
        // The cast also rejects negative indices: -2 turns into 4294967294, which is beyond the
        // scene count.
        if (static_cast<uint32_t>(buildIndex) >= sceneCount)
            return false;
        GetBuildScene(buildIndex, out);
    }
    if (out.scenePath.empty() && out.levelFile.empty())
        return false;
    // Index 3 gives "sharedassets3.assets".
    out.sharedAssetsFile = FormatString("sharedassets%d.assets", out.buildIndex);
    return true;
}

bool IsSceneInLoadedBundle(const char* name)
{
    CoreString scenePath;
    CoreString levelFile;
    return FindSceneInLoadedBundle(name, scenePath, levelFile);
}

// Listeners receive handles, not pointers, and look the scene up themselves when they need it.
void InvokeSceneCallbacks(CallbackArray<int32_t, int32_t>& list, const Scene* first, const Scene* second)
{
    list.Invoke(HandleOf(first), HandleOf(second));
}

// The counter is the monotonic clock in nanoseconds: its frequency is 10^9.
uint64_t GetHighResolutionTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    return ticks;
}

// Construction and the manager's own callbacks

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager), m_LoadingScenes(kMemSceneManager), m_IntegratingScenes(kMemSceneManager),
      m_KeptObjects(kMemSceneManager)
{
    // Each registration passes this manager as user data, and the destructor has to remove the
    // same pairs.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.activeSceneChanged.Register(nullptr, &OnActiveSceneChanged, this);
    callbacks.sceneUnloaded.Register(nullptr, &OnSceneUnloaded, this);
    callbacks.unusedAssetRootMarking.Register(nullptr, &MarkLevelGameManagers, this);
}

// Objects are not destroyed here (the object world may be gone at shut-down):
// every reference is dropped, which unlinks the roots of freed scenes.
RuntimeSceneManager::~RuntimeSceneManager()
{
    // Unregistering comes first so that no callback reaches the manager while its lists are being
    // emptied.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged, this);
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded, this);
    callbacks.unusedAssetRootMarking.Unregister(&MarkLevelGameManagers, this);
    m_ActiveScene = nullptr;
    // Each list holds a reference of its own, so a scene that is still loading is released once
    // for each list it stands in.
    for (dynamic_array<Scene*>* list : {&m_IntegratingScenes, &m_LoadingScenes, &m_Scenes})
    {
        for (Scene* scene : *list)
            scene->Release();
        list->clear();
    }
}

void RuntimeSceneManager::OnActiveSceneChanged(const void*, int32_t previousHandle, int32_t newHandle)
{
    // The hook is read at the time of the call, so one installed after this manager was created
    // still gets the event.
    if (auto notify = GetSceneLoadingHooks().scriptsActiveSceneChanged)
        notify(previousHandle, newHandle);
}

void RuntimeSceneManager::OnSceneUnloaded(const void*, int32_t handle)
{
    if (auto notify = GetSceneLoadingHooks().scriptsSceneUnloaded)
        notify(handle);
}

// Reports the level managers of every listed scene, whatever its load state, as reachable to the
// search for unused assets.
void RuntimeSceneManager::MarkLevelGameManagers(const void* userData, const UnusedAssetRootMarker* marker)
{
    const RuntimeSceneManager& manager = *static_cast<const RuntimeSceneManager*>(userData);
    for (const Scene* scene : manager.m_Scenes)
        for (int32_t i = 0; i < kLevelGameManagerCount; ++i)
            marker->MarkReachable(scene->GetLevelGameManagerInstanceID(kFirstLevelGameManagerSlot + i));
}

// Lookups

Scene* RuntimeSceneManager::GetSceneByHandle(int32_t handle)
{
    // Scenes enter this list when their load is requested, so the result may still be loading.
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

// When several scenes share an index, the first in list order is returned.
Scene* RuntimeSceneManager::GetSceneByBuildIndex(int32_t buildIndex)
{
    for (Scene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

Scene* RuntimeSceneManager::GetSceneByPath(const char* path)
{
    // The match is exact and case-sensitive. A null path counts as empty and finds a scene that
    // has no path.
    const size_t length = std::strlen(OrEmpty(path));
    for (Scene* scene : m_Scenes)
    {
        const CoreString& scenePath = scene->GetPath();
        if (scenePath.size() == length && std::memcmp(scenePath.c_str(), OrEmpty(path), length) == 0)
            return scene;
    }
    return nullptr;
}

// A name with a slash is compared with the whole scene name, any other with the last component
// only, both ignoring case. A scene named "Levels/Intro" is found by "intro" and by
// "levels/intro".
Scene* RuntimeSceneManager::GetSceneByName(const char* name)
{
    name = OrEmpty(name);
    const bool wholeName = std::strchr(name, '/') != nullptr;
    for (Scene* scene : m_Scenes)
    {
        const CoreString& sceneName = scene->GetName();
        const char* compared =
            wholeName ? sceneName.c_str() : GetLastPathComponentCStr(sceneName.c_str(), sceneName.size());
        if (StrICmp(compared, name) == 0)
            return scene;
    }
    return nullptr;
}

// While no scene is active, the one being integrated stands in for it. The result is null when
// there is neither.
Scene* RuntimeSceneManager::GetActiveScene()
{
    return m_ActiveScene != nullptr ? m_ActiveScene : GetIntegratingScene();
}

// The list is used as a stack, and the scene pushed last is the current one.
Scene* RuntimeSceneManager::GetIntegratingScene() const
{
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

// Scenes that are loading or unloading are included here, unlike in GetLoadedSceneCount. The
// results are appended without taking references.
void RuntimeSceneManager::CollectLoadedScenes(dynamic_array<Scene*>& out)
{
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadState() != kSceneNotLoaded)
            out.push_back(scene);
}

uint32_t RuntimeSceneManager::GetLoadedSceneCount()
{
    uint32_t count = 0;
    for (Scene* scene : m_Scenes)
        count += scene->GetLoadState() == kSceneLoaded;
    return count;
}

// Active scene

void RuntimeSceneManager::MakeActive(Scene* scene)
{
    Scene* previous = m_ActiveScene;
    // Stored before the callbacks run, so a listener that asks for the active scene gets the new
    // one.
    m_ActiveScene = scene;
    scene->ActivateLevelGameManagers();
    InvokeSceneCallbacks(GetGlobalCallbacks().activeSceneChanged, previous, scene);
}

// Making the active scene active again returns false and sends no callback.
bool RuntimeSceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || scene->GetLoadState() != kSceneLoaded || scene == m_ActiveScene)
        return false;
    MakeActive(scene);
    return true;
}

// Loading

AsyncOperation* RuntimeSceneManager::LoadSceneAsync(const char* name, int32_t buildIndex, bool additive,
                                                    bool mustCompleteImmediately)
{
    LevelPathRecord level;
    // On failure nothing has been created or listed yet; the branches below only choose the
    // message that fits how the scene was asked for.
    if (!GetLevelPathByBuildIndex(name, buildIndex, level))
    {
        if (buildIndex >= 0)
            ORVEX_ERROR("Scene with build index: %d couldn't be loaded because it has not been added to the build "
                        "settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                        buildIndex);
        else if (OrEmpty(name)[0] == '\0')
            ORVEX_ERROR("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        else
            ORVEX_ERROR("Scene '%s' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                        "File->Build Settings...",
                        name);
        return nullptr;
    }
    return LoadSceneOperation(level.scenePath.c_str(), level.levelFile.c_str(), level.sharedAssetsFile.c_str(),
                              kZeroIdentifier, level.buildIndex, additive ? kSceneLoadAdditive : kSceneLoadSingle,
                              mustCompleteImmediately, nullptr);
}

AsyncOperation* RuntimeSceneManager::LoadSceneOperation(const char* scenePath, const char* levelFile,
                                                        const char* sharedAssetsFile, const uint8_t identifier[16],
                                                        int32_t buildIndex, int32_t mode, bool mustCompleteImmediately,
                                                        Scene** outScene)
{
    // Set at once so that a failed call leaves the caller with null.
    if (outScene != nullptr)
        *outScene = nullptr;
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    Scene* scene = ORVEX_NEW(Scene, kMemSceneManager, scenePath, sharedAssetsFile, identifier, buildIndex);
    AsyncOperation* operation =
        hooks.createSceneLoadOperation != nullptr
            ? hooks.createSceneLoadOperation(scene, OrEmpty(levelFile), mode, mustCompleteImmediately)
            : nullptr;
    // The new scene is not in any list yet, so dropping its first reference is the whole clean-up.
    if (operation == nullptr)
    {
        ORVEX_ERROR("Scene '%s' couldn't be loaded: no scene load operation could be created.", OrEmpty(scenePath));
        scene->Release();
        return nullptr;
    }
    // The list takes over the reference the scene was created with.
    m_Scenes.push_back(scene);
    scene->SetLoadState(kSceneLoading);
    // The list of loading scenes needs a second reference, which RemoveLoadingScene drops.
    scene->Retain();
    m_LoadingScenes.push_back(scene);
    // Queued only after the scene is listed and marked as loading, so the operation finds it in
    // that state.
    if (hooks.queueOperation != nullptr)
        hooks.queueOperation(operation);
    // A load in single mode is followed in the queue by a collection of unused assets.
    if (mode == kSceneLoadSingle && hooks.createUnloadUnusedAssetsOperation != nullptr)
    {
        if (AsyncOperation* collection = hooks.createUnloadUnusedAssetsOperation())
        {
            if (hooks.queueOperation != nullptr)
                hooks.queueOperation(collection);
            // Nobody is handed this operation, so its reference is dropped here. The load
            // operation goes to the caller, who has to release it.
            collection->Release();
        }
    }
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

Scene* RuntimeSceneManager::LoadSceneSync(const char* scenePath, const char* levelFile, const char* sharedAssetsFile,
                                          const uint8_t identifier[16], int32_t buildIndex, int32_t mode)
{
    Scene* scene = nullptr;
    AsyncOperation* operation =
        LoadSceneOperation(scenePath, levelFile, sharedAssetsFile, identifier, buildIndex, mode, true, &scene);
    if (operation == nullptr)
        return nullptr;
    // Waits for all queued operations, not just for this load.
    if (auto wait = GetSceneLoadingHooks().waitForAllAsyncOperations)
        wait();
    operation->Release();
    // The pointer carries no reference for the caller; the scene list keeps the scene alive.
    return scene;
}

Scene* RuntimeSceneManager::LoadFirstScene(bool behindSplash)
{
    // A fresh start forgets the objects that earlier scenes asked to keep.
    m_KeptObjects.clear();
    LevelPathRecord first;
    // The build list supplies only the scene path. The file names below are fixed, and without
    // build scenes the path stays empty.
    if (GetBuildSceneCount() > 0)
        GetBuildScene(0, first);
    if (!behindSplash)
        return LoadSceneSync(first.scenePath.c_str(), "level0", "sharedassets0.assets", kZeroIdentifier, 0,
                             kSceneLoadFirstScene);
    // Behind a splash screen the load is only queued, so the returned scene may not be loaded yet.
    Scene* scene = nullptr;
    if (AsyncOperation* operation = LoadSceneOperation(first.scenePath.c_str(), "level0", "sharedassets0.assets",
                                                       kZeroIdentifier, 0, kSceneLoadFirstScene, false, &scene))
        operation->Release();
    return scene;
}

// Steps of a load's integration

void RuntimeSceneManager::PushIntegratingScene(Scene* scene)
{
    ORVEX_ASSERT(scene != nullptr);
    if (scene == nullptr)
        return;
    // This reference is dropped at the end of SceneLoadFinished.
    scene->Retain();
    m_IntegratingScenes.push_back(scene);
}

// Adds the hierarchy of each kept object to the set and forgets ids whose object is gone. The set
// absorbs repeats when an object was kept twice.
void RuntimeSceneManager::CollectKeptObjects(std::set<int32_t>& out)
{
    for (uint32_t i = 0; i < m_KeptObjects.size();)
    {
        Object* object = InstanceIDToObject(m_KeptObjects[i]);
        if (object == nullptr)
        {
            // The last id fills the gap and the index stays put, so the moved id is examined next:
            // with 5 gone, the list 5, 7, 9 becomes 9, 7 and continues at 9.
            m_KeptObjects[i] = m_KeptObjects.back();
            m_KeptObjects.pop_back();
            continue;
        }
        CollectHierarchyObjects(*object, out);
        ++i;
    }
}

void RuntimeSceneManager::UnloadAllLoadedScenes()
{
    // Every loaded scene is announced before any is taken down, so listeners can still find all of
    // them by handle.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    for (uint32_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetLoadState() == kSceneLoaded)
            callbacks.sceneUnloaded.Invoke(m_Scenes[i]->GetHandle());

    // Scenes that are still loading are moved to the front in place: of a loaded, a loading and
    // another loaded scene, only the middle one remains and the count is 1.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_Scenes.size(); ++i)
    {
        Scene* scene = m_Scenes[i];
        if (scene->GetLoadState() == kSceneLoading)
        {
            m_Scenes[kept++] = scene;
            continue;
        }
        if (scene->GetLoadState() == kSceneLoaded)
        {
            scene->DestroyLevelGameManagers();
            // The roots are only unlinked here, not destroyed.
            scene->RemoveAllRoots();
        }
        scene->Release();
    }
    m_Scenes.resize_uninitialized(kept);
    // With no active scene left, the next load that finishes becomes the active one.
    m_ActiveScene = nullptr;
}

// Loads must finish in the reverse order of their pushes, because the scene is taken from the top
// of the stack and the argument serves only the check.
void RuntimeSceneManager::SceneLoadFinished(Scene* scene, int32_t mode)
{
    ORVEX_ASSERT(!m_IntegratingScenes.empty() && m_IntegratingScenes.back() == scene,
                 "the finished scene is not the one being integrated");
    if (m_IntegratingScenes.empty())
        return;
    Scene* finished = m_IntegratingScenes.back();
    m_IntegratingScenes.pop_back();
    // Must come before the activation below, which requires a loaded scene.
    finished->SetLoadState(kSceneLoaded);
    RemoveLoadingScene(finished);
    // An additive load leaves the current active scene in place; only a missing one is filled.
    if (m_ActiveScene == nullptr && finished->GetLoadState() == kSceneLoaded)
        MakeActive(finished);
    if (auto notify = GetSceneLoadingHooks().scriptsSceneLoaded)
        notify(finished->GetHandle(), mode);
    // The reference of the integration stack goes last, keeping the scene valid through the
    // activation and the script callback.
    finished->Release();
}

// Scenes and objects

Scene* RuntimeSceneManager::CreateScene()
{
    Scene* scene = ORVEX_NEW(Scene, kMemSceneManager);
    // The list owns the creation reference, so the returned pointer is only borrowed.
    m_Scenes.push_back(scene);
    scene->LoadLevelGameManagers(nullptr);
    // No load operation is involved, so the scene skips the loading state and can be activated or
    // unloaded at once.
    scene->SetLoadState(kSceneLoaded);
    return scene;
}

Scene* RuntimeSceneManager::CreateAndActivateScene()
{
    Scene* scene = CreateScene();
    SetActiveScene(scene);
    return scene;
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = GetGameObjectFromObject(object);
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    // A game object without a Transform is accepted, since it has no father that could be
    // destroyed with a scene.
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        ORVEX_REPORT(kLogModeWarning, object.GetInstanceID(),
                     "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Kept as an id, not a pointer, so an object destroyed later simply resolves to null in
    // CollectKeptObjects.
    m_KeptObjects.push_back(gameObject->GetInstanceID());
    // Once it is off the root list, unloading its scene no longer reaches the object.
    if (transform != nullptr && transform->GetScene() != nullptr)
        transform->GetScene()->RemoveRootTransform(*transform);
    return true;
}

// Unloading

bool RuntimeSceneManager::CanUnloadScene(Scene* scene)
{
    // The pointer is searched for before it is read, so null or a scene that was already removed
    // just gives false.
    bool listed = false;
    for (Scene* candidate : m_Scenes)
        listed |= candidate == scene;
    if (!listed)
        return false;
    switch (scene->GetLoadState())
    {
    case kSceneLoading:
    case kSceneUnloading:
        return false;
    case kSceneLoaded:
        // Scenes that are still loading do not count: one loaded scene next to a loading one
        // cannot be unloaded yet.
        if (GetLoadedSceneCount() == 1)
        {
            ORVEX_WARNING("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                          "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                          scene->GetPath().c_str(), scene->GetBuildIndex());
            return false;
        }
        return true;
    default:
        return true;
    }
}

AsyncOperation* RuntimeSceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // The operation is given the handle, so it does not depend on this pointer staying valid.
    AsyncOperation* operation =
        hooks.createSceneUnloadOperation != nullptr ? hooks.createSceneUnloadOperation(scene->GetHandle()) : nullptr;
    if (operation == nullptr)
        return nullptr;
    // Set only once the operation exists, so a failed request leaves the scene loaded. From here
    // on CanUnloadScene refuses a second request.
    scene->SetLoadState(kSceneUnloading);
    if (hooks.queueOperation != nullptr)
        hooks.queueOperation(operation);
    return operation;
}

bool RuntimeSceneManager::UnloadSceneNow(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetLoadState(kSceneUnloading);
    UnloadSceneInternal(scene);
    // Drops the reference of the list, which may free the scene; the caller should not use the
    // pointer afterwards without a reference of its own.
    RemoveScene(scene);
    return true;
}

void RuntimeSceneManager::UnloadSceneInternal(Scene* scene)
{
    if (scene == nullptr)
        return;
    // Callbacks and destroyed objects may drop the lists' references.
    scene->Retain();
    // Another loaded scene takes over before the roots are destroyed, so code that runs during the
    // destruction already sees the new active scene. If there is none, RemoveScene clears the
    // pointer.
    if (scene == m_ActiveScene)
    {
        for (Scene* other : m_Scenes)
        {
            if (other != scene && other->GetLoadState() == kSceneLoaded)
            {
                MakeActive(other);
                // Leaving at once also matters because the activation callbacks may have changed
                // the list being walked.
                break;
            }
        }
    }
    DestroyRoots(*scene);
    // Sent after the objects are gone but while the level managers still exist.
    GetGlobalCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelGameManagers();
    scene->SetLoadState(kSceneNotLoaded);
    scene->Release();
}

// Removes the first match and keeps the order of the rest, on which the lookups rely for their
// first hit. The reference is left for the caller to drop.
bool RuntimeSceneManager::RemoveFrom(dynamic_array<Scene*>& scenes, Scene* scene)
{
    for (uint32_t i = 0; i < scenes.size(); ++i)
    {
        if (scenes[i] == scene)
        {
            scenes.erase(scenes.begin() + i);
            return true;
        }
    }
    return false;
}

bool RuntimeSceneManager::RemoveScene(Scene* scene)
{
    if (!RemoveFrom(m_Scenes, scene))
        return false;
    // The active scene holds no reference of its own: it must not outlive
    // the array's.
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    scene->Release();
    return true;
}

bool RuntimeSceneManager::RemoveLoadingScene(Scene* scene)
{
    // The scene stays in the main list; only the reference of the loading list is given up below.
    if (!RemoveFrom(m_LoadingScenes, scene))
        return false;
    scene->Release();
    return true;
}

void RuntimeSceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    // The roots move first, so the unload below finds nothing of theirs to destroy.
    source->MoveRootsTo(*destination);
    InvokeSceneCallbacks(GetGlobalCallbacks().scenesMerged, source, destination);
    // A source that may not be unloaded, for example because it is still loading, stays listed
    // without the moved roots.
    if (CanUnloadScene(source))
    {
        source->SetLoadState(kSceneUnloading);
        UnloadSceneInternal(source);
        RemoveScene(source);
    }
}

void RuntimeSceneManager::ClearLoadingScenes()
{
    // The loading array is freed; each of its references is dropped last.
    dynamic_array<Scene*> loading(std::move(m_LoadingScenes));
    // Walks the local array, so callbacks that touch the member list do not disturb the loop.
    for (Scene* scene : loading)
    {
        UnloadSceneInternal(scene);
        RemoveScene(scene);
        // Until this point the loading reference keeps the scene valid, even after RemoveScene
        // dropped the one of the main list.
        scene->Release();
    }
}
