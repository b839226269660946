/*
 * Runs the cloth simulation for one frame as a begin and end pair around a background job. The
 * begin half smooths the frame time, prepares the cloths, has their renderers skinned and
 * schedules the job. The job turns the skinned input into constraints, steps the one shared scene
 * and writes positions back, and the end half waits for it and hands the results to the renderers.
 * The scene, the fence and the frame times are file-level state shared with the job, so
 * main-thread code completes the job before it releases or replaces the scene.
 */
#include "Runtime/Physics/Cloth/ClothModule.h"

#include <thread>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"

namespace
{
// The done flag the cloth job waits on, running queued jobs meanwhile.
class ClothCompletionTask : public orvexpx::PxLightCpuTask
{
public:
    void Prepare(orvexpx::PxClothScene& scene)
    {
        // The flag is cleared before the task is armed, because this one static task serves each
        // step and still holds true from the last.
        m_Done.store(false);
        setContinuation(*scene.getTaskManager(), nullptr);
    }
    void run() override { m_Done.store(true); }
    const char* getName() const override { return "Completion Task"; }
    void WaitUntilDone()
    {
        // Prepare leaves the task holding one reference of its own and simulate adds another.
        // Dropping ours lets run() fire once the step has finished; without it the loop below
        // would never end.
        removeReference();
        while (!m_Done.load())
            if (!ExecuteOneJob())
                std::this_thread::yield();
    }

private:
    std::atomic<bool> m_Done{false};
};

orvexpx::PxClothScene* s_Scene = nullptr;
// The smoothed time sets the length of a step, while the raw s_FrameDelta decides whether there is
// a step at all.
float s_SmoothedDelta = 0.0f;
JobFence s_Fence;
bool s_JobScheduled = false;
float s_FrameDelta = 0.0f;
Random s_Random(1);
PhysicsCpuDispatcher s_Dispatcher;
ClothCompletionTask s_Completion;
// The skinned renderers of this frame's cloths (manager indices).
dynamic_array<int32_t> s_ClothRenderers(kMemPhysics);

Cloth* ClothOf(orvexpx::PxCloth* actor)
{
    return static_cast<Cloth*>(actor->userData);
}

template<class F>
void ForEachCloth(orvexpx::PxClothScene& scene, F&& f)
{
    // The actors are copied out first, since the callback may change the scene while the loop
    // runs: PrepareFrame rebuilds a cloth whose mesh has changed.
    dynamic_array<orvexpx::PxCloth*> actors(kMemTempAlloc);
    actors.resize_uninitialized(scene.getNbActors());
    scene.getActors(actors.data(), uint32_t(actors.size()));
    for (orvexpx::PxCloth* actor : actors)
        if (Cloth* cloth = ClothOf(actor))
            f(*cloth);
}

void ReleaseScene()
{
    if (s_Scene == nullptr)
        return;
    s_Scene->fetchResults(false);
    s_Scene->release();
    s_Scene = nullptr;
}

// The cloth job: skinned input, one step, write-back; a scene without
// cloths is released.
void ClothJob(void* data)
{
    orvexpx::PxClothScene& scene = *static_cast<orvexpx::PxClothScene*>(data);
    ForEachCloth(scene, [](Cloth& cloth) { cloth.UpdateFromSkinnedInput(); });
    if (scene.getNbActors() == 0)
    {
        // Called directly and not through the module, which would wait on the fence of this very
        // job. s_Scene is null afterwards, and GetClothSceneCreating makes a new scene when one is
        // next wanted.
        ReleaseScene();
        return;
    }
    // A paused frame skips the step but still writes back below, so the renderers get vertices to
    // draw.
    if (IsPlayModeActive() && s_FrameDelta > 0.0f)
    {
        s_Completion.Prepare(scene);
        scene.simulate(s_SmoothedDelta, &s_Completion);
        s_Completion.WaitUntilDone();
    }
    scene.fetchResults(true);
    ForEachCloth(scene, [](Cloth& cloth) { cloth.WriteBack(); });
}

// The physics scene was made again, and with it goes the cloth scene: the
// cloths of a released one are outside any scene, those of one forgotten
// unreleased are still in it. Every enabled cloth of an active game object
// goes into the new cloth scene, which the first one makes.
void ReturnClothsToScene()
{
    dynamic_array<Object*> cloths(kMemTempAlloc);
    Object::FindObjectsOfType(Cloth::GetTypeStatic(), cloths);
    for (Object* object : cloths)
    {
        Cloth& cloth = *static_cast<Cloth*>(object);
        orvexpx::PxCloth* kit = cloth.GetKitCloth();
        GameObject* gameObject = cloth.GetGameObjectPtr();
        if (kit == nullptr || gameObject == nullptr || !gameObject->IsActive() || !cloth.GetEnabled())
            continue;
        orvexpx::PxClothScene* old = kit->getScene();
        // This cloth is already in the new scene, so it is left as it is.
        if (old != nullptr && old == s_Scene)
            continue;
        if (old != nullptr)
            old->removeActor(*kit);
        cloth.Create();
    }
}

bool HooksMayRun()
{
    return IsPlayerLoopActive() && IsGfxDevice() && GetGfxDevice().IsValidState();
}

class ClothModule : public ClothModuleInterface
{
public:
    void RegisterClothPlayerLoopHooks() override
    {
        // The loop slots of orders 75 and 94 are the physics wiring's.
        if (orvexpx::PxPhysics* physics = GetPhysicsSDK())
            orvexpx::PxRegisterCloth(*physics);
    }
    void* GetClothScene() override { return GetClothSceneCreating(); }
    void ReleaseClothScene() override
    {
        CompleteClothJobsIfRunning();
        ReleaseScene();
    }
    void ForgetClothScene() override
    {
        CompleteClothJobsIfRunning();
        // Cleared before the cloths are returned: with the old pointer still set, they would count
        // as being in the current scene and be skipped.
        s_Scene = nullptr;
        ReturnClothsToScene();
    }
    void CompleteClothJobs() override { CompleteClothJobsIfRunning(); }
    void SetClothSceneGravity(const Vector3f& gravity) override
    {
        if (s_Scene != nullptr)
        {
            CompleteClothJobsIfRunning();
            s_Scene->setGravity(orvexpx::PxVec3(gravity.x, gravity.y, gravity.z));
        }
    }
    bool RecreateClothIfMeshChanged(Object& cloth, Object&) override
    {
        return static_cast<Cloth&>(cloth).RecreateIfMeshChanged();
    }
    void UpdateClothColliderSpheres(Object& cloth) override { static_cast<Cloth&>(cloth).UpdateColliderSpheres(); }
    void UpdateClothFromSkin(Object& cloth, const void* positions, const void* normals, const void*, size_t stride,
                             bool writeBackNow) override
    {
        Cloth& c = static_cast<Cloth&>(cloth);
        const Vector3f* p = static_cast<const Vector3f*>(positions);
        const Vector3f* n = static_cast<const Vector3f*>(normals);
        if (!writeBackNow)
        {
            // Before the job: the frame's input, which the job turns into
            // constraints.
            c.TakeSkinnedInput(p, n, stride);
            return;
        }
        // A replaced mesh: the cloth is rebuilt already; its particles
        // start at the skinned input and go to the renderer now.
        c.PrepareFrame();
        c.TakeSkinnedInput(p, n, stride);
        c.UpdateFromSkinnedInput();
        c.WriteBack();
        c.HandOutputToRenderer();
    }
};

ClothModule* s_Module = nullptr;
} // namespace

orvexpx::PxClothScene* GetClothSceneCreating()
{
    if (s_Scene != nullptr)
        return s_Scene;
    orvexpx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    orvexpx::PxRegisterCloth(*physics);
    orvexpx::PxClothSceneDesc desc;
    // Used only when there is no physics manager to ask.
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        gravity = manager->GetGravity();
    desc.gravity = orvexpx::PxVec3(gravity.x, gravity.y, gravity.z);
    // The scene keeps this pointer, so the dispatcher is a static that outlives it.
    desc.cpuDispatcher = &s_Dispatcher;
    s_Scene = orvexpx::PxCreateClothScene(*physics, desc);
    return s_Scene;
}

orvexpx::PxClothScene* GetClothScenePtr()
{
    return s_Scene;
}

void CompleteClothJobsIfRunning()
{
    if (!s_JobScheduled)
        return;
    s_JobScheduled = false;
    SyncFence(s_Fence);
}

Random& GetClothRandom()
{
    return s_Random;
}

float GetClothSmoothedDeltaTime()
{
    return s_SmoothedDelta;
}

void AdvanceClothSmoothedDelta(float d)
{
    // An average of 0 means no history, so the next delta is taken whole. After 0.02, a frame of
    // 0.03 gives 0.3 * 0.02 + 0.7 * 0.03 = 0.027.
    s_SmoothedDelta = s_SmoothedDelta == 0.0f ? d : 0.3f * s_SmoothedDelta + 0.7f * d;
}

void ClothSimulationBeginHook()
{
    if (!HooksMayRun())
        return;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the delta is 0, so the cloths are prepared but not stepped.
    StartClothFrame(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void StartClothFrame(float deltaTime)
{
    AdvanceClothSmoothedDelta(deltaTime);
    if (s_Scene == nullptr)
        return;
    s_FrameDelta = deltaTime;
    CompleteClothJobsIfRunning();
    ForEachCloth(*s_Scene, [](Cloth& cloth) { cloth.PrepareFrame(); });
    // Skinning follows PrepareFrame, whose root bone record defines the cloth space the vertices
    // are skinned into. It also fills the list that FinishClothFrame works through.
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SkinRenderers(true, &s_ClothRenderers);
    if (!IsJobSystemCreated())
    {
        // The job runs inline here and s_JobScheduled stays false, so later completion calls have
        // nothing to wait for.
        ClothJob(s_Scene);
        return;
    }
    s_Fence = JobFence();
    ScheduleJob(s_Fence, &ClothJob, s_Scene);
    s_JobScheduled = true;
}

void ClothSimulationEndHook()
{
    if (!HooksMayRun())
        return;
    FinishClothFrame();
}

void FinishClothFrame()
{
    CompleteClothJobsIfRunning();
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr || s_ClothRenderers.empty())
    {
        s_ClothRenderers.clear();
        return;
    }
    // Renderers are looked up again by index, and one that is gone or no longer carries a cloth is
    // passed over.
    for (int32_t index : s_ClothRenderers)
        if (SkinnedMeshRenderer* renderer = manager->GetRenderer(index))
            if (Cloth* cloth = static_cast<Cloth*>(renderer->GetCloth()))
                cloth->HandOutputToRenderer();
    manager->FinishClothRenderers(s_ClothRenderers);
    s_ClothRenderers.clear();
}

ClothModuleInterface& GetClothModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(ClothModule, kMemPhysics);
    return *s_Module;
}

void DestroyClothModule()
{
    if (s_Module == nullptr)
        return;
    CompleteClothJobsIfRunning();
    ReleaseScene();
    ORVEX_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}

void ResetClothModuleState()
{
    CompleteClothJobsIfRunning();
    s_ClothRenderers.clear();
    ReleaseScene();
    // Zero makes the next delta count whole, and seed 1 matches the initial one, so random
    // sequences repeat after a reset.
    s_SmoothedDelta = 0.0f;
    s_Random.SetSeed(1);
}
