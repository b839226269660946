#pragma once

// The load operations the preload queue runs (PreloadManager.h): reading a
// list of objects, loading and integrating a scene, unloading a scene and
// collecting unused assets.
//
// An object load (LoadObjectsOperation) reads its instance ids on the loading
// thread through the player's store (PlayerPersistentObjectStore.h). Every
// object read is handed to the per-object read callback, which queues
// textures and audio clips whose upload is still in flight on the pending-
// upload stream of the operation's ObjectIntegrationQueue, and animation
// clips, textures, audio clips and meshes on its id stream (awakened early);
// after the read pass every read object follows in activation-class order.
// The main thread drains the queue in time slices: each entry is taken and
// awoken (TakeAndAwakeThreadedObject) only when its upload has finished and
// the store's activation lock can be had without waiting; otherwise the slice
// ends and the next frame tries again, so the main thread never blocks on a
// read pass.
//
// A scene load (SceneLoadOperation) first reads the objects named by the
// shared-assets file's PreloadData (path id 1), then that whole file, then
// the level file's objects with preallocated ids: global game managers are
// left out, and every object of a known class that is none of Material,
// Sprite, AnimationClip, Texture, AudioClip and Mesh goes into the scene's
// own activation queue, awoken together at integration. The progress stops
// at 0.9. Once the queue has drained, the operation answers "not ready" for
// one more frame, then integrates by its mode (SceneLoadOperation below);
// while scripts keep scene activation disallowed the preload queue holds it
// (and everything behind it) at 0.9.
//
// What the steps need of modules above the store goes through LoadingHooks
// (LoadingHooks.h); the scene manager's steps are called directly.
//
// Threading: Perform runs on the loading thread, everything else on the main
// thread. The integration queue's streams are the only data the loading
// thread writes and the main thread reads; the progress is the operation's
// atomic.
//
// Several modules fill SceneLoadingHooks, each get-modify-set
// (InstallSceneLoading the store's members, the build settings the scene
// list). CleanupSceneLoading stops and destroys the preload queue before it
// clears the scenes that were still loading, so nothing integrates into a
// cleared scene. tools/scene-harness (SceneHarnessCheck) runs the whole road
// from outside over a data folder it writes with tools/serialized.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/Serialization/Store/LoadProgress.h"
#include "Runtime/Serialization/Store/Loading/ObjectIntegrationQueue.h"

class Object;
class Scene;
struct RuntimeTypeRecord;

// The classes the loading steps tell apart, looked up by name when a read
// starts (their libraries sit above the store); null when this build has
// none.
struct LoadClassRecords
{
    const RuntimeTypeRecord* texture = nullptr;
    const RuntimeTypeRecord* audioClip = nullptr;
    const RuntimeTypeRecord* animationClip = nullptr;
    const RuntimeTypeRecord* mesh = nullptr;
    const RuntimeTypeRecord* material = nullptr;
    const RuntimeTypeRecord* sprite = nullptr;

    static LoadClassRecords Resolve();
    // Material, Sprite, AnimationClip, Texture, AudioClip, Mesh or derived.
    bool IsEarlyAsset(const RuntimeTypeRecord& type) const;
};

class LoadObjectsOperation : public AsyncOperation
{
public:
    explicit LoadObjectsOperation(MemoryLabel label);
    // Frees the path, the queue's blocks and the id array.
    ~LoadObjectsOperation() override;

    // Main thread, before queueing.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetPath(const char* path) { m_Path = path != nullptr ? path : ""; }
    const CoreString& GetPath() const { return m_Path; }
    ObjectIntegrationQueue& GetIntegrationQueue() { return m_Queue; }

    // Reads the ids, hands the read objects to the queue, progress 1.
    void Perform() override;
    // Drains the queue; ready when it is empty and procedural materials are
    // not busy.
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    // Frees the queue's blocks.
    void IntegrateMainThread() override;
    const char* GetDebugName() override { return "LoadObjectsOperation"; }

    // The per-object read callback (LoadProgress::ObjectCallback); userData is
    // the operation. Loading thread.
    static void OnObjectRead(Object* object, void* userData);

protected:
    // Takes and awakes queued objects for at most `budgetMs` whole
    // milliseconds of the preload clock: pending uploads first, each only
    // once finished, then the ids; stops at the first entry whose upload is
    // unfinished or whose activation lock is taken. True when both streams
    // are empty.
    bool DrainIntegrationQueue(int32_t budgetMs);
    // A progress record over `total` objects scaled to 0.9, with the read
    // callback bound to this operation.
    void BeginReadProgress(LoadProgress& progress, float total);
    // Loading thread: publishes what the progress record wrote.
    void PublishReadProgress() { SetProgress(m_ReadProgress); }

    dynamic_array<int32_t> m_InstanceIDs;
    ObjectIntegrationQueue m_Queue;
    // Resolved by BeginReadProgress, read by the read callback.
    LoadClassRecords m_Classes;

private:
    CoreString m_Path;
    // Written by the progress record on the loading thread, published
    // through SetProgress after each object.
    float m_ReadProgress = 0.0f;
};

// Load modes: 0 single, 1 additive, 2 the first scene (SceneLoadMode in
// Scene.h); 3, 4 and 5 are accepted (3 and 4 integrate nothing, 5 as
// additive; 4 runs the after-first-scene step like 2).
class SceneLoadOperation : public LoadObjectsOperation
{
public:
    // Holds a reference to the scene until destroyed.
    SceneLoadOperation(Scene* scene, const char* levelFile, int32_t mode, bool mustCompleteImmediately);
    ~SceneLoadOperation() override;

    Scene* GetScene() const { return m_Scene; }
    int32_t GetLoadMode() const { return m_Mode; }
    const CoreString& GetLevelFile() const { return m_LevelFile; }
    const ActivationQueue& GetActivationQueue() const { return m_ActivationQueue; }

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_acquire); }
    void SetAllowSceneActivation(bool allow) override
    {
        m_AllowSceneActivation.store(allow, std::memory_order_release);
    }
    void ReportDurations(float performMs, float integrationMs, float slicesMs, float totalMs) override;
    void Perform() override;
    // Drains, waits for procedural materials, then answers false once after
    // it was performed (the delayed frame).
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    // The scene's integration by mode, then progress 1.
    void IntegrateMainThread() override;
    bool MustCompleteImmediately() override { return m_MustCompleteImmediately; }
    const char* GetDebugName() override { return "SceneLoadOperation"; }

private:
    // Level game managers, the before-awake callbacks, AwakeAll, the
    // after-awake callbacks.
    void CompleteLoad();
    // Kept-object marking, the unload step, clearing the marks.
    void UnloadPreviousScenes();

    Scene* m_Scene;
    CoreString m_LevelFile;
    ActivationQueue m_ActivationQueue;
    int32_t m_Mode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_ActivationDelayed = false;
    bool m_MustCompleteImmediately;
};

class SceneUnloadOperation : public AsyncOperation
{
public:
    explicit SceneUnloadOperation(int32_t sceneHandle);
    void Perform() override {}
    // Unloads and removes the scene when it still exists; progress 1.
    void IntegrateMainThread() override;
    const char* GetDebugName() override { return "SceneUnloadOperation"; }

private:
    int32_t m_SceneHandle;
};

class UnloadUnusedAssetsOperation : public AsyncOperation
{
public:
    explicit UnloadUnusedAssetsOperation(uint8_t flag);
    // Closes the serialized files nothing needs any more.
    void Perform() override;
    // The unused-asset collection with the flag, then progress 1.
    void IntegrateMainThread() override;
    // The loading thread waits until the collection ran.
    bool LoadingThreadMayContinue() override { return false; }
    const char* GetDebugName() override { return "UnloadUnusedAssetsOperation"; }

private:
    uint8_t m_Flag;
};

// Progress 1, state 1, then state 2: an operation finished without the queue.
void MarkOperationDone(AsyncOperation& operation);

// The scripts' asynchronous resource load: the resource entries' ids (and
// their dependencies') under `path` are already in `instanceIDs`. None: the
// operation is returned done and not queued; else it is queued. The caller
// owns the returned reference.
LoadObjectsOperation* CreateLoadObjectsOperation(const char* path, const int32_t* instanceIDs, uint32_t count);

// The load operation of a scene that is still queued or integrating, or
// null. Borrowed: the queue holds the reference. Main thread.
SceneLoadOperation* FindSceneLoadOperation(const Scene* scene);
