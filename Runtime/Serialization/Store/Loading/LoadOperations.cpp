// The load operations of LoadOperations.h: reading, draining, the scene's
// Perform and integration, unloads and the unused-asset collection.

#include "Runtime/Serialization/Store/Loading/LoadOperations.h"

#include <set>
#include <utility>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
// Reading an object list moves a load's progress up to this share, and the last tenth is set in
// one step when the operation completes. With a total of 10 objects, 5 steps give 0.9 x 5 / 10 =
// 0.45.
const float kReadProgressScale = 0.9f;
const int64_t kNanosecondsPerMillisecond = 1000000;
// The path ID under which Perform looks for the preload list in the shared-assets file. The type
// of whatever it finds there is still checked before the cast.
const int64_t kSharedAssetsPreloadPathID = 1;

// A null base matches nothing, so a class that was not resolved simply drops out of the tests
// below.
bool IsOf(const RuntimeTypeRecord& type, const RuntimeTypeRecord* base)
{
    return base != nullptr && type.IsDerivedFrom(*base);
}

// With no hook set this answers false, so integration is not held up.
bool ProceduralMaterialsBusy()
{
    const LoadingHooks& hooks = GetLoadingHooks();
    return hooks.proceduralMaterialsBusy != nullptr && hooks.proceduralMaterialsBusy();
}

// Both Perform methods call this before anything else, even when there turns out to be no store to
// read from.
void CountLoadStarted()
{
    if (auto started = GetLoadingHooks().proceduralMaterialsLoadStarted)
        started();
}

void CallIfSet(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// The scene loads still queued or integrating, for FindSceneLoadOperation.
Mutex s_SceneLoadsLock;
// Holds plain pointers and owns nothing: the constructor adds an operation and the destructor
// takes it out, both under the lock above.
dynamic_array<SceneLoadOperation*> s_SceneLoads(kMemSerialization);
} // namespace

// Object loads

LoadClassRecords LoadClassRecords::Resolve()
{
    LoadClassRecords records;
    if (!HasTypeRegistry())
        return records;
    records.texture = FindTypeByName("Texture");
    records.audioClip = FindTypeByName("AudioClip");
    records.animationClip = FindTypeByName("AnimationClip");
    records.mesh = FindTypeByName("Mesh");
    records.material = FindTypeByName("Material");
    records.sprite = FindTypeByName("Sprite");
    return records;
}

// Decides for Perform which level objects stay out of the scene's activation queue. Materials and
// sprites count as early here, although OnObjectRead does not itself queue them by instance ID.
bool LoadClassRecords::IsEarlyAsset(const RuntimeTypeRecord& type) const
{
    return IsOf(type, material) || IsOf(type, sprite) || IsOf(type, animationClip) || IsOf(type, texture) ||
           IsOf(type, audioClip) || IsOf(type, mesh);
}

LoadObjectsOperation::LoadObjectsOperation(MemoryLabel label)
    : AsyncOperation(label), m_InstanceIDs(label), m_Path(label)
{
}

LoadObjectsOperation::~LoadObjectsOperation()
{
    m_Path.clear();
    m_Queue.FreeStorage();
    m_InstanceIDs.clear();
}

// Called through LoadProgress for each object read, with the operation as user data. It sorts the
// object into the integration queue by class; a null object queues nothing but still publishes
// progress, so failed reads keep the progress moving.
void LoadObjectsOperation::OnObjectRead(Object* object, void* userData)
{
    LoadObjectsOperation& operation = *static_cast<LoadObjectsOperation*>(userData);
    const RuntimeTypeRecord* type = object != nullptr ? object->GetType() : nullptr;
    if (type != nullptr)
    {
        const LoadClassRecords& classes = operation.m_Classes;
        const bool uploads = IsOf(*type, classes.texture) || IsOf(*type, classes.audioClip);
        uint32_t command = 0;
        uint32_t fence = 0;
        if (uploads)
            if (auto pending = GetLoadingHooks().getPendingUpload)
                pending(*object, command, fence);
        // A non-zero fence means an upload is still pending, and the object goes to the queue that
        // waits for it. With fence 0, or no hook to ask, a texture or audio clip joins the plain
        // ID queue together with animation clips and meshes.
        if (fence != 0)
            operation.m_Queue.PushPendingUpload(command, fence, object->GetInstanceID());
        else if (uploads || IsOf(*type, classes.animationClip) || IsOf(*type, classes.mesh))
            operation.m_Queue.PushInstanceID(object->GetInstanceID());
    }
    operation.PublishReadProgress();
}

// Must run before the read starts: OnObjectRead tests against the class records resolved here. The
// progress record keeps a pointer to m_ReadProgress and to this operation, so it must not outlive
// the operation.
void LoadObjectsOperation::BeginReadProgress(LoadProgress& progress, float total)
{
    m_Classes = LoadClassRecords::Resolve();
    m_ReadProgress = 0.0f;
    progress.output = &m_ReadProgress;
    progress.scale = kReadProgressScale;
    progress.total = total;
    progress.callbacks.push_back({&OnObjectRead, this});
}

// Reads the listed objects, with OnObjectRead filling m_Queue along the way, then has the store
// post to the same queue. Progress ends at 1 here, although the queued objects are only awakened
// later in the time slices.
void LoadObjectsOperation::Perform()
{
    CountLoadStarted();
    if (PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore())
    {
        LoadProgress progress;
        BeginReadProgress(progress, float(m_InstanceIDs.size()));
        store->LoadObjects(m_InstanceIDs.data(), m_InstanceIDs.size(), progress);
        store->PostThreadedObjectsToOperation(m_Queue);
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

// Awakens queued objects until the budget is spent and returns true only once the queue is empty;
// false means call again. The clock is looked at before each object, so one slow object can
// overrun the budget.
bool LoadObjectsOperation::DrainIntegrationQueue(int32_t budgetMs)
{
    if (m_Queue.IsEmpty())
        return true;
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    ORVEX_ASSERT(store != nullptr, "objects were queued without a store");
    if (store == nullptr)
        return false;

    // Elapsed time is cut down to whole milliseconds. With a budget of 2, an elapsed 1.9 ms counts
    // as 1 and the loop goes on, while 2.1 ms counts as 2 and stops it. A budget of 0 awakens
    // nothing.
    const int64_t start = GetPreloadClockTime();
    auto withinBudget = [start, budgetMs]()
    { return (GetPreloadClockTime() - start) / kNanosecondsPerMillisecond < int64_t(budgetMs); };
    const LoadingHooks& hooks = GetLoadingHooks();

    uint32_t command = 0;
    uint32_t fence = 0;
    int32_t instanceID = 0;
    // Entries are peeked first and popped only after the object was awakened, so an early return
    // leaves the entry at the head for the next slice. An unfinished upload there also holds back
    // the plain IDs below.
    while (withinBudget() && m_Queue.PeekPendingUpload(command, fence, instanceID))
    {
        if (hooks.isUploadFinished != nullptr && !hooks.isUploadFinished(command, fence))
            return false;
        // The lock is tried, not waited for: when it is taken, the slice ends instead of blocking
        // the calling thread.
        if (!store->TryLockActivation())
            return false;
        store->TakeAndAwakeThreadedObject(instanceID);
        m_Queue.PopPendingUpload();
    }
    while (withinBudget() && m_Queue.PeekInstanceID(instanceID))
    {
        if (!store->TryLockActivation())
            return false;
        store->TakeAndAwakeThreadedObject(instanceID);
        m_Queue.PopInstanceID();
    }
    // The loops also stop when time runs out, so the queue has to be asked again here.
    return m_Queue.IsEmpty();
}

// The procedural materials are asked about only after the queue has drained; while they are busy
// the operation stays in its time-sliced stage.
bool LoadObjectsOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    return DrainIntegrationQueue(budgetMs) && !ProceduralMaterialsBusy();
}

void LoadObjectsOperation::IntegrateMainThread()
{
    m_Queue.FreeStorage();
}

// An empty request is finished on the spot and never enters the preload queue, so its Perform does
// not run and the load-started hook is not called for it.
LoadObjectsOperation* CreateLoadObjectsOperation(const char* path, const int32_t* instanceIDs, uint32_t count)
{
    LoadObjectsOperation* operation = ORVEX_NEW(LoadObjectsOperation, kMemSerialization, kMemSerialization);
    operation->SetPath(path);
    if (count == 0)
    {
        MarkOperationDone(*operation);
        return operation;
    }
    for (uint32_t i = 0; i < count; ++i)
        operation->GetInstanceIDs().push_back(instanceIDs[i]);
    // Queued last, once the path and all IDs are in place, because Perform may run on another
    // thread from here on.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// Progress is set before the states, so whoever sees the operation done also finds its progress at
// 1.
void MarkOperationDone(AsyncOperation& operation)
{
    operation.SetProgress(1.0f);
    operation.SetState(kAsyncOperationPerformed);
    operation.SetState(kAsyncOperationDone);
}

// Scene loads

SceneLoadOperation::SceneLoadOperation(Scene* scene, const char* levelFile, int32_t mode, bool mustCompleteImmediately)
    : LoadObjectsOperation(kMemSceneLoad), m_Scene(scene),
      m_LevelFile(levelFile != nullptr ? levelFile : "", kMemSceneLoad), m_ActivationQueue(kMemSceneLoad), m_Mode(mode),
      m_MustCompleteImmediately(mustCompleteImmediately)
{
    // The reference taken here is held until the destructor, so the scene outlives the whole load.
    // Without a scene, Perform reads nothing.
    ORVEX_ASSERT(scene != nullptr);
    if (m_Scene != nullptr)
        m_Scene->Retain();
    // Listed as the last step, since other threads can find the operation from this point.
    Mutex::AutoLock lock(s_SceneLoadsLock);
    s_SceneLoads.push_back(this);
}

// The operation leaves the list before its queue and scene reference go, so a search cannot meet
// it half torn down.
SceneLoadOperation::~SceneLoadOperation()
{
    {
        Mutex::AutoLock lock(s_SceneLoadsLock);
        for (uint32_t i = 0; i < s_SceneLoads.size(); ++i)
        {
            if (s_SceneLoads[i] == this)
            {
                s_SceneLoads.erase(s_SceneLoads.begin() + i);
                break;
            }
        }
    }
    m_ActivationQueue.Clear();
    if (m_Scene != nullptr)
        m_Scene->Release();
}

// Scenes are compared by address, and operations that are done are passed over even while they
// still exist. If several match, the one created first is returned.
SceneLoadOperation* FindSceneLoadOperation(const Scene* scene)
{
    Mutex::AutoLock lock(s_SceneLoadsLock);
    for (SceneLoadOperation* operation : s_SceneLoads)
        if (operation->GetScene() == scene && operation->GetState() != kAsyncOperationDone)
            return operation;
    return nullptr;
}

// Reads everything the scene needs without awakening the scene itself: it finds the preload list,
// reports files that did not open, picks the level objects, then reads preload objects, shared
// assets and the level file in that order. Early assets go on to the time slices, the rest to
// m_ActivationQueue for IntegrateMainThread.
void SceneLoadOperation::Perform()
{
    CountLoadStarted();
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || m_Scene == nullptr)
    {
        SetProgress(kReadProgressScale);
        return;
    }
    const CoreString sharedAssets = m_Scene->GetSharedAssetsPath();
    const char* level = m_LevelFile.c_str();

    // The shared-assets file's preload list: the live object, else read now.
    dynamic_array<int32_t> preloadIDs(kMemTempAlloc);
    if (!sharedAssets.empty())
    {
        const int32_t preloadID =
            store->GetInstanceIDFromPathAndPathID(sharedAssets.c_str(), kSharedAssetsPreloadPathID);
        Object* preload = FindObjectInInstanceIDMap(preloadID);
        if (preload == nullptr)
            preload = store->LoadFromFile(preloadID);
        if (preload != nullptr && preload->IsDerivedFrom(PreloadData::GetTypeStatic()))
            static_cast<PreloadData*>(preload)->GetAssetInstanceIDs(preloadIDs);
    }

    // The files the preload list reads from (the shared-assets file's
    // externals) name themselves when they cannot be opened, as the level
    // file does: their objects would otherwise only come out null.
    dynamic_array<CoreString> preloadSources(kMemTempAlloc);
    if (!sharedAssets.empty())
    {
        // The file and its externals are read under the store lock. The path names are copied out,
        // so the reports below can be made after it is released.
        store->Lock();
        if (SerializedFile* file = store->GetSerializedFileByPath(sharedAssets.c_str()))
            for (const ExternalFileReference& external : file->GetExternals())
                preloadSources.push_back(external.pathName);
        store->Unlock();
    }
    for (const CoreString& source : preloadSources)
        store->ReportUnopenedFile(source.c_str(), false);
    // The shared-assets file itself, missing or damaged, leaves the scene
    // without its assets.
    if (!sharedAssets.empty())
        store->ReportUnopenedFile(sharedAssets.c_str(), true);
    store->ReportUnopenedFile(level, false);

    // The level file's objects: managers are left out; objects that are not
    // early assets wait for the scene's activation queue.
    const LoadClassRecords classes = LoadClassRecords::Resolve();
    const RuntimeTypeRecord& globalManager = GlobalGameManager::GetTypeStatic();
    dynamic_array<int64_t> selected(kMemTempAlloc);
    dynamic_array<uint8_t> forActivation(kMemTempAlloc);
    {
        // Fills two arrays in step, so forActivation[i] always belongs to selected[i]. For a file
        // with a global manager, a mesh and a game object, the manager is skipped, selected gets
        // two path IDs and forActivation becomes 0, 1. An object of unknown type is read too, but
        // is not marked for activation.
        store->Lock();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
        store->GetPathIDsAndTypesInFile(level, pathIDs, types);
        for (uint32_t i = 0; i < pathIDs.size(); ++i)
        {
            const RuntimeTypeRecord* type = types[i];
            if (type != nullptr && type->IsDerivedFrom(globalManager))
                continue;
            selected.push_back(pathIDs[i]);
            forActivation.push_back(type != nullptr && !classes.IsEarlyAsset(*type) ? 1 : 0);
        }
        store->Unlock();
    }

    LoadProgress progress;
    // The total counts the preload IDs and the selected level objects; the rest of the
    // shared-assets file is not part of it.
    BeginReadProgress(progress, float(preloadIDs.size() + selected.size()));
    store->LoadObjects(preloadIDs.data(), preloadIDs.size(), progress);
    if (!sharedAssets.empty())
        store->LoadFileCompletelyThreaded(sharedAssets.c_str(), nullptr, nullptr, -1, false, progress);
    store->PostThreadedObjectsToOperation(m_Queue);

    {
        // One hold of the lock spans labelling, reading, queueing and unloading, so no other
        // thread that takes the lock gets in between these steps.
        store->Lock();
        if (SerializedFile* file = store->GetSerializedFileByPath(level))
            file->SetObjectLabel(kMemSceneLoad);
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        // Sized to match the selection, so that the loop below can pair each returned ID with its
        // activation mark by index.
        instanceIDs.resize_initialized(selected.size());
        store->LoadFileCompletelyThreaded(level, selected.data(), instanceIDs.data(), int32_t(selected.size()), true,
                                          progress);
        dynamic_array<int32_t> activated(kMemTempAlloc);
        for (uint32_t i = 0; i < instanceIDs.size(); ++i)
            if (forActivation[i] != 0)
                activated.push_back(instanceIDs[i]);
        // Done before the post that follows: the scene's own objects are handed to the activation
        // queue first, then the store posts to the time-sliced queue.
        store->QueueForActivation(activated.data(), activated.size(), m_ActivationQueue);
        store->PostThreadedObjectsToOperation(m_Queue);
        // Streams that come from memory are left loaded; only the others are unloaded after
        // reading.
        if (!store->IsStreamFromMemory(level))
            store->UnloadStream(level, true);
        if (!sharedAssets.empty() && !store->IsStreamFromMemory(sharedAssets.c_str()))
            store->UnloadStream(sharedAssets.c_str(), true);
        store->Unlock();
    }
    SetProgress(kReadProgressScale);
}

bool SceneLoadOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    if (!DrainIntegrationQueue(budgetMs) || ProceduralMaterialsBusy())
        return false;
    // The delay is used up once, so the next call that finds the queue empty and the materials
    // idle returns true. In any other state there is no delay.
    if (GetState() == kAsyncOperationPerformed && !m_ActivationDelayed)
    {
        // One more frame between the last awakened asset and the scene.
        m_ActivationDelayed = true;
        return false;
    }
    return true;
}

// Marks the objects to be kept, runs the unload hooks, then takes the marks off again, so that
// they do not linger into a later unload.
void SceneLoadOperation::UnloadPreviousScenes()
{
    std::set<int32_t> kept;
    GetSceneManager().CollectKeptObjects(kept);
    for (int32_t id : kept)
        if (Object* object = FindObjectInInstanceIDMap(id))
            object->SetMarkedKept(true);

    const LoadingHooks& hooks = GetLoadingHooks();
    CallIfSet(hooks.audioBeforeSceneUnload);
    CallIfSet(hooks.unloadObjectsForSceneLoad);

    // The objects are looked up again by ID instead of through remembered pointers, since the
    // hooks may have destroyed some of them.
    for (int32_t id : kept)
        if (Object* object = InstanceIDToObject(id))
            object->SetMarkedKept(false);
}

// Expects the activation queue to have been registered already, as both callers do. The level's
// managers are loaded first, and the two callbacks enclose AwakeAll: the first sees the objects
// before they awake, the second after.
void SceneLoadOperation::CompleteLoad()
{
    const int32_t handle = m_Scene->GetHandle();
    m_Scene->LoadLevelGameManagers(&m_ActivationQueue);
    // In the additive modes the level's managers are loaded but not activated.
    if (m_Mode != kSceneLoadAdditive && m_Mode != 5)
        m_Scene->ActivateLevelGameManagers();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.sceneLoadedBeforeAwake.Invoke(handle, &m_ActivationQueue, m_Mode);
    m_ActivationQueue.AwakeAll();
    callbacks.sceneLoaded.Invoke(handle, &m_ActivationQueue, m_Mode);
}

// Runs once the time slices are finished, and does the part that cannot be split: replacing or
// adding to the loaded scenes and awakening the new one.
void SceneLoadOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = GetSceneManager();
    manager.PushIntegratingScene(m_Scene);
    m_Queue.FreeStorage();

    const LoadingHooks& hooks = GetLoadingHooks();
    switch (m_Mode)
    {
    case kSceneLoadSingle:
    case kSceneLoadFirstScene:
        // The old scenes go before RegisterAll, so the new scene's queued objects are not yet
        // registered while the unload hooks run.
        UnloadPreviousScenes();
        CallIfSet(hooks.resetInputState);
        m_ActivationQueue.RegisterAll();
        CompleteLoad();
        // The level-load clean-up list runs early, the random reset last.
        GetGlobalCallbacks().levelLoadCleanup.Invoke();
        CallIfSet(hooks.resetPlayerAfterLoad);
        // The first scene sends no level-loaded message; later single loads send it with the
        // scene's build index.
        if (m_Mode != kSceneLoadFirstScene)
        {
            MessageData data;
            data.type = &MessageParameterTypes::Int;
            data.data = m_Scene->GetBuildIndex();
            SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
        }
        GetGlobalCallbacks().levelLoadedRandomReset.Invoke();
        CallIfSet(hooks.resetTimeManagerAfterLoad);
        // Only the first scene awakens the physics manager here, and an empty manager slot is
        // skipped.
        if (m_Mode == kSceneLoadFirstScene)
            if (Object* physics = GetManagerFromTable(kPhysicsManagerSlot))
                physics->AwakeAfterLoad(0);
        break;
    case kSceneLoadAdditive:
    case 5:
        // Adding a scene leaves the others loaded and skips the input, player and time resets, the
        // clean-up lists and the level-loaded message.
        m_ActivationQueue.RegisterAll();
        CompleteLoad();
        break;
    // A mode not named above registers and awakens nothing, yet still passes through the finishing
    // steps below.
    default:
        break;
    }

    manager.SceneLoadFinished(m_Scene, m_Mode);
    // The runtime-initialize manager's "after scene load" methods (it runs
    // them for the first scene and mode 4 only).
    if (auto executeLoadTimeMethods = GetSceneLoadingHooks().executeLoadTimeMethods)
        executeLoadTimeMethods(m_Mode);
    // The queue is emptied only now because the scene-loaded callbacks are handed a pointer to it.
    m_ActivationQueue.Clear();
    m_Queue.FreeStorage();
    SetProgress(1.0f);
}

void SceneLoadOperation::ReportDurations(float performMs, float integrationMs, float slicesMs, float totalMs)
{
    SceneLoadTimingList& listeners = GetSceneManager().sceneLoadTimingCallbacks;
    // With no listener, or no scene to name, the timings are not even gathered.
    if (listeners.GetCount() == 0 || m_Scene == nullptr)
        return;
    SceneLoadTimings timings;
    timings.buildIndex = m_Scene->GetBuildIndex();
    timings.performMs = performMs;
    timings.integrationMs = integrationMs;
    timings.slicesMs = slicesMs;
    timings.totalMs = totalMs;
    listeners.Invoke(timings, m_Scene->GetName().c_str());
}

// Scene unloads and the unused-asset collection

SceneUnloadOperation::SceneUnloadOperation(int32_t sceneHandle)
    : AsyncOperation(kMemSceneManager), m_SceneHandle(sceneHandle)
{
}

// The scene is looked up by handle at this point, so one that has gone in the meantime is skipped
// and the operation still completes. Its contents are unloaded before the manager drops the scene.
void SceneUnloadOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = GetSceneManager();
    if (Scene* scene = manager.GetSceneByHandle(m_SceneHandle))
    {
        manager.UnloadSceneInternal(scene);
        manager.RemoveScene(scene);
    }
    m_SceneHandle = 0;
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(uint8_t flag) : AsyncOperation(kMemSerialization), m_Flag(flag)
{
}

// Only the store's unused files are dealt with here; the assets themselves are collected in
// IntegrateMainThread, which does so even without a store.
void UnloadUnusedAssetsOperation::Perform()
{
    if (PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore())
        store->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // Without a collection hook nothing is collected, but progress still reaches 1.
    if (auto collect = GetLoadingHooks().collectUnusedAssets)
        collect(m_Flag);
    SetProgress(1.0f);
}
