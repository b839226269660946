#pragma once

// Runtime scenes and the scene manager.
//
// A Scene is one scene that exists in the running game: a handle (taken from
// the instance-id counter, so it never equals an object's id), the asset path
// and the name derived from it, the shared-assets file and 16-byte identifier
// it was created with, its build index (-1 outside the build settings' list),
// its load state, the instance ids of its four level game managers (manager
// table slots 25-28) and the list of its root Transforms. Scenes are
// reference counted: every list that holds a scene (the manager's arrays, a
// load operation) takes a reference; the last Release frees it, and a freed
// scene leaves its roots without a scene.
//
// The RuntimeSceneManager keeps the scenes in creation order, the scenes with
// a load in flight, the active scene, the stack of scenes being integrated
// and the kept objects (DontDestroyOnLoad). It resolves scene names and build
// indices to level files, creates the load and unload operations, and is
// called back by the load operation while a scene is integrated (push,
// kept-object collection, unload of the previous scenes, level game
// managers, load finished). What it needs from the store, the player loop,
// asset bundles and the scripts goes through SceneLoadingHooks
// (Runtime/Serialization/SceneLoadingHooks.h); the engine hears of scene
// changes through GlobalCallbacks' activeSceneChanged, sceneUnloaded and
// scenesMerged lists (scene handles, 0 for none).
//
// Threading: main thread only. The reference count is atomic because load
// operations hold scenes while the loading thread runs them.
//
// The root list is intrusive: each Transform carries its list node and its
// scene pointer. A Transform is added at the front; a merge appends the
// source's roots at the end of the destination's list. New parentless
// Transforms join the scene on top of the integration stack, else the active
// scene (Transform.cpp). The manager lives in a start-up slot (created on
// first use as well, so the object model's tests need no start-up pass).
//
// The unused-asset collection gathers its extra roots through the
// GlobalCallbacks `unusedAssetRootMarking` list, whose entries mark instance
// ids through the UnusedAssetRootMarker they are handed.

#include <atomic>
#include <cstdint>
#include <set>

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"

class ActivationQueue;
class AsyncOperation;
class Object;
class Transform;
struct TransformRootListNode;
struct UnusedAssetRootMarker;

enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

enum SceneLoadMode : int32_t
{
    // Replaces the loaded scenes.
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    // The first scene at start-up: single, with the start-up steps.
    kSceneLoadFirstScene = 2,
};

enum : int32_t
{
    kFirstLevelGameManagerSlot = kOcclusionCullingSettingsSlot,
    kLevelGameManagerCount = kManagerSlotCount - kGlobalManagerCount,
};

class Scene
{
public:
    // A new handle, empty path and name, zero identifier, build index -1,
    // not loaded, one reference (the creator's).
    Scene();
    Scene(const char* path, const char* sharedAssetsPath, const uint8_t identifier[16], int32_t buildIndex);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the scene when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    int32_t GetHandle() const { return m_Handle; }
    const CoreString& GetPath() const { return m_Path; }
    // Also sets the name: the path's last component without its extension.
    void SetPath(const char* path);
    const CoreString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    const CoreString& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const uint8_t* GetIdentifier() const { return m_Identifier; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    SceneLoadState GetLoadState() const { return m_LoadState; }
    void SetLoadState(SceneLoadState state) { m_LoadState = state; }

    // Links the Transform at the front of the list and stores this scene in
    // it; nothing when it is already linked.
    void AddRootTransform(Transform& transform);
    // Unlinks it and clears its scene; nothing when it is not in this list.
    void RemoveRootTransform(Transform& transform);
    uint32_t GetRootCount() const { return m_RootCount; }
    // The roots in list order: the first, then each one's next (null at the
    // end).
    Transform* GetFirstRoot() const;
    Transform* GetNextRoot(Transform& root) const;
    // Moves every root to the end of `destination`'s list.
    void MoveRootsTo(Scene& destination);
    // Unlinks every root (their scene cleared).
    void RemoveAllRoots();

    // Slots 25-28; null / 0 for another slot or an empty one. The object is
    // looked up (or loaded) by its id.
    Object* GetLevelGameManager(int32_t slot) const;
    int32_t GetLevelGameManagerInstanceID(int32_t slot) const;
    // Takes the managers of the slots' classes from the scene file's objects
    // (null: none were loaded), logging a duplicate and keeping the first,
    // then creates a manager for every slot whose class this build has and
    // whose manager is missing.
    void LoadLevelGameManagers(const ActivationQueue* loadedObjects);
    // Puts each live level game manager into its manager-table slot.
    void ActivateLevelGameManagers();
    // Destroys the level game managers and clears their ids.
    void DestroyLevelGameManagers();

private:
    // Only Release frees a scene.
    ~Scene();

    std::atomic<int32_t> m_RefCount{1};
    int32_t m_Handle;
    CoreString m_Path;
    CoreString m_Name;
    CoreString m_SharedAssetsPath;
    uint8_t m_Identifier[16] = {};
    int32_t m_BuildIndex = -1;
    SceneLoadState m_LoadState = kSceneNotLoaded;
    int32_t m_LevelGameManagers[kLevelGameManagerCount] = {};
    // Sentinel of the circular root list.
    TransformRootListNode* m_Head;
    uint32_t m_RootCount = 0;
};

// What a scene name or build index stands for.
struct LevelPathRecord
{
    CoreString scenePath;
    CoreString levelFile;
    CoreString sharedAssetsFile;
    int32_t buildIndex = -1;
};

// What one scene load cost, handed to the timing listeners; milliseconds.
struct SceneLoadTimings
{
    int32_t buildIndex = -1;
    float performMs = 0.0f;
    float integrationMs = 0.0f;
    float slicesMs = 0.0f;
    float totalMs = 0.0f;
};

typedef CallbackArray<const SceneLoadTimings&, const char*> SceneLoadTimingList;

class RuntimeSceneManager
{
public:
    // Main thread, after every scene load: its timings and the scene's name
    // (the analytics scene-load event and performance reporting listen).
    SceneLoadTimingList sceneLoadTimingCallbacks;

    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // --- Lookups ------------------------------------------------------------------
    // The first scene with that handle, build index or exact path; else null.
    virtual Scene* GetSceneByHandle(int32_t handle);
    Scene* GetSceneByBuildIndex(int32_t buildIndex);
    Scene* GetSceneByPath(const char* path);
    // Without a '/' in `name`: the first scene whose name's last component
    // equals it; with one: the first whose whole name equals it. ASCII case
    // is ignored; no extension is removed from `name`.
    Scene* GetSceneByName(const char* name);
    // The active scene, else the top of the integration stack, else null.
    Scene* GetActiveScene();
    // The top of the integration stack, else null.
    Scene* GetIntegratingScene() const;
    // False unless the scene is loaded and not already active; otherwise it
    // becomes active, its level game managers are activated and
    // activeSceneChanged runs with (previous, new).
    bool SetActiveScene(Scene* scene);
    // Every scene that is not in state kSceneNotLoaded, in order.
    void CollectLoadedScenes(dynamic_array<Scene*>& out);
    // Scenes in state kSceneLoaded.
    uint32_t GetLoadedSceneCount();
    const dynamic_array<Scene*>& GetScenes() const { return m_Scenes; }
    const dynamic_array<Scene*>& GetLoadingScenes() const { return m_LoadingScenes; }
    const dynamic_array<int32_t>& GetKeptObjects() const { return m_KeptObjects; }

    // --- Loading ------------------------------------------------------------------
    // Resolves the name or build index (GetLevelPathByBuildIndex) and loads
    // single or additive; null, with an error logged, when nothing matches
    // or no operation could be made.
    AsyncOperation* LoadSceneAsync(const char* name, int32_t buildIndex, bool additive, bool mustCompleteImmediately);
    // Creates the scene (appended, state kSceneLoading, in the loading
    // scenes) and its load operation and queues it; a single load also
    // queues an unused-asset collection behind it. Returns the operation
    // with the caller's reference, the scene through `outScene` (may be
    // null). Null when the hooks make no operation (the scene is dropped).
    AsyncOperation* LoadSceneOperation(const char* scenePath, const char* levelFile, const char* sharedAssetsFile,
                                       const uint8_t identifier[16], int32_t buildIndex, int32_t mode,
                                       bool mustCompleteImmediately, Scene** outScene);
    // LoadSceneOperation with mustCompleteImmediately, then waits for every
    // queued operation. Null when no operation could be made.
    Scene* LoadSceneSync(const char* scenePath, const char* levelFile, const char* sharedAssetsFile,
                         const uint8_t identifier[16], int32_t buildIndex, int32_t mode);
    // Empties the kept objects and loads the build settings' first scene
    // ("level0", "sharedassets0.assets", index 0, mode kSceneLoadFirstScene):
    // queued when behind the splash screen, else synchronously.
    Scene* LoadFirstScene(bool behindSplash);

    // --- Steps of a load operation's integration -------------------------------------
    // Takes a reference until SceneLoadFinished pops it.
    void PushIntegratingScene(Scene* scene);
    // The kept objects with their whole hierarchies; ids of kept objects
    // that no longer exist leave the kept list.
    void CollectKeptObjects(std::set<int32_t>& out);
    // sceneUnloaded for every loaded scene; then every scene that is not
    // loading leaves the array (a loaded one after its level game managers
    // were destroyed and its roots unlinked); no scene is active afterwards.
    void UnloadAllLoadedScenes();
    // The top of the integration stack becomes loaded and leaves the loading
    // scenes and the stack; with no active scene it becomes active. The
    // scripts hear of the load.
    void SceneLoadFinished(Scene* scene, int32_t mode);

    // --- Scenes and objects -------------------------------------------------------
    // A new empty scene with its level game managers, loaded, not active.
    Scene* CreateScene();
    Scene* CreateAndActivateScene();
    // Keeps the object's root game object across single loads and takes it
    // out of its scene. False, with a warning, for an object without a game
    // object or one whose Transform has a parent.
    bool DontDestroyOnLoad(Object& object);

    // --- Unloading ------------------------------------------------------------------
    // False for a scene that is not in the array, that is loading or
    // unloading, or that is the only loaded scene (warned).
    bool CanUnloadScene(Scene* scene);
    // Queues an unload operation (state kSceneUnloading); null when refused.
    AsyncOperation* UnloadSceneAsync(Scene* scene);
    bool UnloadSceneNow(Scene* scene);
    // Passes the active role on when it can, destroys the roots, runs
    // sceneUnloaded, destroys the level game managers; state kSceneNotLoaded.
    void UnloadSceneInternal(Scene* scene);
    // Takes the scene out of the array and releases that reference; it stops
    // being the active scene. False when it was not there.
    bool RemoveScene(Scene* scene);
    bool RemoveLoadingScene(Scene* scene);
    // Moves the source's roots to the destination, runs scenesMerged and
    // unloads the source when CanUnloadScene allows.
    virtual void MergeScenes(Scene* source, Scene* destination);
    // Shut-down: every scene still loading is unloaded and removed.
    void ClearLoadingScenes();

private:
    static void OnActiveSceneChanged(const void* userData, int32_t previousHandle, int32_t newHandle);
    static void OnSceneUnloaded(const void* userData, int32_t handle);
    static void MarkLevelGameManagers(const void* userData, const UnusedAssetRootMarker* marker);
    void MakeActive(Scene* scene);
    static bool RemoveFrom(dynamic_array<Scene*>& scenes, Scene* scene);

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene = nullptr;
    dynamic_array<Scene*> m_IntegratingScenes;
    dynamic_array<int32_t> m_KeptObjects;
};

RuntimeSceneManager& GetSceneManager();

// Fills `out` with the scene path, level file, shared-assets file and build
// index of a scene: build index -1 looks the name up in the loaded scene
// bundles, then in the build settings' list; another index is taken from the
// list. False when nothing matches.
bool GetLevelPathByBuildIndex(const char* name, int32_t buildIndex, LevelPathRecord& out);
// Whether a loaded scene bundle holds the scene and its file is in memory.
bool IsSceneInLoadedBundle(const char* name);

// Calls every entry of a scene list with the two scenes' handles (0 for
// none).
void InvokeSceneCallbacks(CallbackArray<int32_t, int32_t>& list, const Scene* first, const Scene* second);

// The platform's monotonic high-resolution counter and its conversion.
uint64_t GetHighResolutionTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
