/*
 * Runs the frame of the particle systems in the manager's list, in two halves. UpdateAll marks the
 * sub-emitter targets, shares out the raycast budget, orders the systems by a walk of the
 * sub-emitter graph, prepares each one and then starts one job per system. SyncJobs later waits
 * for the jobs, lets EndUpdate send messages and set the renderer's bounds, and drops systems that
 * are empty and no longer emitting. The jobPending flag links the halves: it is set when a job is
 * started and cleared by whichever sync comes first.
 */
#include "Runtime/Particles/ParticleSystemManager.h"

#include <ctime>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/ParticleTrailJob.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/QualitySettings.h"

namespace
{
// Marks for the graph walk. They must be back at kUnseen between frames, or a system would be
// passed over. UpdateAll uses kDone a second time, while preparing, for systems whose job has been
// set up.
enum : uint8_t
{
    kUnseen = 0,
    kOnPath = 1,
    kDone = 2,
};

struct ScheduledJob
{
    ParticleSystemJobData data;
    float dt;
    int32_t raycastBudget;
};

// Takes over the job and frees it last, as the two clean-up calls before that still read
// job->data. UpdateAll allocates with the same memory label and hands each job over once, directly
// or through the job system.
void RunUpdateJob(void* userData)
{
    ScheduledJob* job = static_cast<ScheduledJob*>(userData);
    ParticleSystem::UpdateJob(job->data, job->dt, 0, job->raycastBudget);
    // The mesh shape's reference on its vertex data ends with the update.
    job->data.system->GetModules().shape.ReleaseMeshData();
    CollisionModule::FreePlanes(job->data);
    ORVEX_DELETE(job, kMemParticles);
}

bool HasSubEmitters(const ParticleSystem& system)
{
    const SubModule& sub = system.GetModules().sub;
    return sub.enabled && !sub.subEmitters.empty();
}

// Post-order walk of the sub-emitter graph from `system`: targets first,
// so the reversed list has every feeder before its targets. A reference to
// a system on the current path closes a cycle and is dropped.
void WalkSubEmitters(ParticleSystem& system, dynamic_array<ParticleSystem*>& order)
{
    // With A feeding B and C, and B feeding C, the list becomes C, B, A and reads A, B, C when
    // reversed. C is met again from A but is kDone by then and is not listed twice.
    system.scheduleMark = kOnPath;
    if (HasSubEmitters(system))
        for (const SubEmitterData& entry : system.GetModules().sub.subEmitters)
        {
            ParticleSystem* target = entry.GetEmitter();
            if (target == nullptr)
                continue;
            if (target->scheduleMark == kOnPath)
            {
                if (!system.cycleReported)
                {
                    system.cycleReported = true;
                    ORVEX_WARNING("A particle system's sub-emitters lead back to it; that reference is skipped");
                }
                continue;
            }
            // A target reached through an unlisted feeder is a target too.
            target->state.isSubEmitter = true;
            target->state.stopEmitting = true;
            if (target->scheduleMark == kUnseen)
                WalkSubEmitters(*target, order);
        }
    system.scheduleMark = kDone;
    order.push_back(&system);
}

} // namespace

int32_t ParticleSystemManager::GetQualityRaycastBudget()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality ? quality->GetCurrent().particleRaycastBudget : QualitySetting().particleRaycastBudget;
}

// Quality 0 gets a budget equal to its particle count, outside the total; the others first take an
// equal share and then, in list order, what is left. A total of 100 for counts 10, 80 and 50 gives
// a share of 33, so 10, 33 and 33, and the remaining 24 go to the second, which ends at 57.
void ParticleSystemManager::ShareRaycastBudget(int32_t total)
{
    dynamic_array<ParticleSystem*> budgeted(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        const CollisionModule& collision = system->GetModules().collision;
        const int32_t quality = collision.quality;
        if (quality != system->collisionQualitySeen)
        {
            // Quality 2 takes part on every fifth call: the countdown starts at 4, steps down to 0
            // over four calls, is eligible on the next and goes back to 4. The others stay at 0
            // and are eligible on each call.
            system->collisionFrameInterval = quality == 2 ? 4 : 0;
            system->collisionCountdown = system->collisionFrameInterval;
            system->collisionQualitySeen = quality;
        }
        system->raycastBudget = 0;
        if (collision.enabled && collision.type == 1 && system->collisionCountdown == 0 &&
            system->IsActiveInHierarchy())
        {
            if (quality == 0)
                system->raycastBudget = int32_t(system->GetParticles().GetCount());
            else
                budgeted.push_back(system);
        }
        system->collisionCountdown =
            system->collisionCountdown == 0 ? system->collisionFrameInterval : system->collisionCountdown - 1;
    }
    if (budgeted.empty())
        return;
    const int32_t share = total / int32_t(budgeted.size());
    for (ParticleSystem* system : budgeted)
    {
        const int32_t count = int32_t(system->GetParticles().GetCount());
        system->raycastBudget = count < share ? count : share;
        total = total - system->raycastBudget > 0 ? total - system->raycastBudget : 0;
    }
    for (ParticleSystem* system : budgeted)
    {
        const int32_t count = int32_t(system->GetParticles().GetCount());
        const int32_t room = count - system->raycastBudget;
        const int32_t extra = room < total ? room : total;
        system->raycastBudget += extra;
        total -= extra;
    }
}

ParticleSystemManager::ParticleSystemManager() : random(uint32_t(std::time(nullptr)))
{
    systems.reserve(32);
}

ParticleSystemManager& GetParticleSystemManager()
{
    static ParticleSystemManager manager;
    return manager;
}

dynamic_array<ParticleSystem*>& GetParticleSystemManagerList()
{
    return GetParticleSystemManager().systems;
}

void SeedParticleSystemManagerRandom(uint32_t seed)
{
    GetParticleSystemManager().random.SetSeed(seed);
}

uint32_t NextParticleSystemManagerSeed()
{
    return GetParticleSystemManager().random.GetNext();
}

void InitializeParticleSystemModule()
{
    GetParticleSystemManager();
    RegisterParticleRendererPreparation();
    RegisterParticleTrailJob();
}

// Update jobs and renderer jobs are finished before the systems are taken off the list. The
// removal loop ends only because RemoveFromManager shrinks that list.
void CleanupParticleSystemModule()
{
    ParticleSystemManager& manager = GetParticleSystemManager();
    for (ParticleSystem* system : manager.systems)
        system->SyncJobs(false);
    manager.WaitRendererJobs();
    while (!manager.systems.empty())
        ParticleSystem::RemoveFromManager(*manager.systems.back());
    UnregisterParticleRendererPreparation();
    UnregisterParticleLightCulling();
}

void ParticleSystemManager::UpdateAll()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr || !IsPlayModeActive())
        return;
    GetParticleSystemManager().UpdateAll(time->GetDeltaTime(), time->GetCurTime());
}

void ParticleSystemManager::UpdateAll(float dt, double now)
{
    if (dt == 0.0f)
        return;
    deltaTime = dt;
    // All flags are cleared before any is set; in one loop, a target later in the list than its
    // feeder would lose the flag again.
    for (ParticleSystem* system : systems)
        system->state.isSubEmitter = false;
    for (ParticleSystem* system : systems)
        if (HasSubEmitters(*system))
            for (const SubEmitterData& entry : system->GetModules().sub.subEmitters)
                if (ParticleSystem* target = entry.GetEmitter())
                {
                    target->state.stopEmitting = true;
                    target->state.scriptWritten = true;
                    target->state.isSubEmitter = true;
                }

    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        system->RefreshTransformInfo();
        system->UpdateRigidbodyVelocity();
        if (!system->state.isSubEmitter)
            roots.push_back(system);
    }
    ShareRaycastBudget(GetQualityRaycastBudget());
    WaitRendererJobs();

    // Every system once, feeders before targets; systems that only feed
    // each other in a cycle (no root reaches them) start from the first of
    // them in list order.
    dynamic_array<ParticleSystem*> order(kMemTempAlloc);
    for (ParticleSystem* system : systems)
        roots.push_back(system);
    for (ParticleSystem* root : roots)
        if (root->scheduleMark == kUnseen)
        {
            dynamic_array<ParticleSystem*> walk(kMemTempAlloc);
            WalkSubEmitters(*root, walk);
            for (uint32_t i = walk.size(); i-- > 0;)
                order.push_back(walk[i]);
        }

    // The marks are this frame's only: targets reached outside the list
    // start unseen next frame as well.
    for (ParticleSystem* system : order)
        system->scheduleMark = kUnseen;

    // Every system is prepared before any job starts: a feeder's job writes
    // its targets' storage through their shapes, and reads their lights and
    // collision records, which the preparation sets up.
    dynamic_array<ScheduledJob*> jobs(kMemTempAlloc);
    for (ParticleSystem* system : order)
    {
        if (system->state.isSubEmitter)
        {
            // Targets never emit on their own.
            if (system->IsActiveInHierarchy() && system->state.playState != kParticleSystemPlaying)
            {
                // SyncJobs removes a target once it has no particles, because stopEmitting is set
                // on it. It is put back here so that the frame's sync covers it again. The loop
                // runs over order, so growing the manager's list does not disturb it.
                system->state.playState = kParticleSystemPlaying;
                ParticleSystem::AddToManager(*system);
            }
            system->state.stopEmitting = true;
            system->state.stopTime = now;
        }
        // A target outside the list (its game object inactive) is not
        // waited for at the frame's end: its last job completes here, before
        // another one writes the same system.
        if (system->jobPending)
            system->SyncJobs(false);
        ShapeModule& shape = system->GetModules().shape;
        if (shape.enabled)
        {
            const Matrix4x4f worldToEmitter = system->GetWorldToEmitter();
            shape.AcquireMeshData(*system, system->GetName(), &worldToEmitter);
        }
        ScheduledJob* job = ORVEX_NEW(ScheduledJob, kMemParticles);
        job->data.system = system;
        job->data.now = now;
        if (const TimeManager* time = GetTimeManagerPtr())
        {
            job->data.maximumParticleDeltaTime = time->GetMaximumParticleDeltaTime();
            job->data.fixedDeltaTime = time->GetFixedDeltaTime();
        }
        job->data.PrepareModules();
        job->dt = deltaTime;
        job->raycastBudget = system->raycastBudget;
        CollisionModule& collision = system->GetModules().collision;
        if (collision.enabled)
            collision.PrepareUpdate(job->data);
        LightsModule& lights = system->GetModules().lights;
        if (lights.enabled)
            lights.PrepareFrame();
        // Targets scheduled earlier carry the mark and are left out.
        ParticleSystem::BuildSubEmitterTables(job->data, *system);
        system->scheduleMark = kDone;
        jobs.push_back(job);
    }
    for (ParticleSystem* system : order)
        system->scheduleMark = kUnseen;

    const bool threaded = IsJobSystemCreated();
    dynamic_array<ParticleSystem*> waitBeforeReturn(kMemTempAlloc);
    JobFence chain;
    for (ScheduledJob* job : jobs)
    {
        ParticleSystem* system = job->data.system;
        const bool related = system->state.isSubEmitter || HasSubEmitters(*system);
        // Without a job system the update runs here at once. The flag with an empty fence makes
        // SyncJobs skip the wait and still call EndUpdate.
        if (!threaded)
        {
            RunUpdateJob(job);
            system->jobPending = true;
            system->updateFence = JobFence();
            continue;
        }
        system->jobPending = true;
        // A feeder's job writes its targets' storage, so related systems run one after another on
        // one chain, while unrelated ones run freely. For A, X, B with A feeding B, B waits for
        // A's fence and X for none.
        if (related && !chain.IsEmpty())
            ScheduleJobDepends(system->updateFence, &RunUpdateJob, job, chain);
        else
            ScheduleJob(system->updateFence, &RunUpdateJob, job);
        if (related)
            chain = system->updateFence;
        // Systems with triggers, or with the collision type that gets a raycast budget, finish
        // before this returns; the rest may run on until they are synced. jobPending stays set, so
        // their EndUpdate still comes with the sync.
        const ParticleSystemModules& modules = system->GetModules();
        if (modules.trigger.enabled || (modules.collision.enabled && modules.collision.type == 1))
            waitBeforeReturn.push_back(system);
    }
    for (uint32_t i = waitBeforeReturn.size(); i-- > 0;)
        WaitForFence(waitBeforeReturn[i]->updateFence);
}

void ParticleSystemManager::SyncJobs()
{
    const TimeManager* time = GetTimeManagerPtr();
    GetParticleSystemManager().SyncJobs(time ? time->GetDeltaTime() : 0.0f);
}

void ParticleSystemManager::SyncJobs(float dt)
{
    // After a removal the index stays put, because slot i then holds a system not yet looked at,
    // or the list has ended.
    for (uint32_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        if (system->jobPending)
        {
            // Cleared before EndUpdate, whose handlers may call back into the system: a nested
            // sync then finds nothing pending and does not end the update twice.
            system->jobPending = false;
            if (!system->updateFence.IsEmpty())
                SyncFence(system->updateFence);
            if (dt != 0.0f)
                system->EndUpdate();
        }
        if (system->GetParticles().GetCount() == 0 && system->state.stopEmitting)
        {
            system->state.playState = kParticleSystemStopped;
            ParticleSystem::RemoveFromManager(*system);
            continue;
        }
        ++i;
    }
}

void ParticleSystemManager::WaitRendererJobs()
{
    for (JobFence* fence : {&rendererFence1, &rendererFence2})
        if (!fence->IsEmpty())
            SyncFence(*fence);
}

// The single-system form of the manager's sync, with the step taken from the time manager.
// Dropping empty systems from the list is left to the manager's sync.
void ParticleSystem::SyncJobs(bool waitRendererJobs)
{
    if (jobPending)
    {
        jobPending = false;
        if (!updateFence.IsEmpty())
            SyncFence(updateFence);
        const TimeManager* time = GetTimeManagerPtr();
        if (time && time->GetDeltaTime() != 0.0f)
            EndUpdate();
    }
    if (waitRendererJobs)
        GetParticleSystemManager().WaitRendererJobs();
}

// Runs once per finished update, from whichever sync clears jobPending. The messages go first, as
// their handlers query the trigger lists that are emptied below.
void ParticleSystem::EndUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const ParticleSystemModules& modules = GetModules();
    if (modules.collision.enabled && modules.collision.collisionMessages)
        SendCollisionMessages();
    if (modules.trigger.enabled)
        SendTriggerMessage();
    if (modules.lights.enabled)
        RegisterParticleLightCulling();
    for (dynamic_array<uint32_t>& list : GetParticles().triggerLists)
        list.clear();
    Component* component = gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic());
    if (component == nullptr)
        return;
    // Without valid bounds the box shrinks to a point at the emitter. Both are in simulation
    // space, so for local or custom space the box is taken to world space before the renderer gets
    // it.
    MinMaxAABB box = state.bounds;
    if (!box.IsValid())
        box = MinMaxAABB(state.emitterPosition, state.emitterPosition);
    AABB bounds = box.ToAABB();
    if (main.moveWithTransform != kParticleSystemSimulationSpaceWorld)
        bounds = TransformAABB(bounds, state.simulationToWorld);
    static_cast<ParticleSystemRenderer*>(component)->SetWorldBounds(bounds);
    state.spaceChanged = false;
}

void ParticleSystem::UpdateTransformInfo(Matrix4x4f& simulationToWorld, Matrix4x4f& emitterToSimulation,
                                         Vector3f& shapeScale, Vector3f& emitterScale) const
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject ? gameObject->QueryTransform() : nullptr;
    if (component == nullptr)
        return;
    const Transform& transform = *static_cast<Transform*>(component);
    Matrix4x4f matrix;
    // The modes differ in where the scale goes. With a parent scaled by 2 and an own scale of 3,
    // unrotated, mode 0 has 6 in the matrix and a shape scale of 1, mode 1 has 3 in the matrix,
    // ignoring the parent, and the default leaves the matrix unscaled and passes 6 as the shape
    // scale.
    switch (main.scalingMode)
    {
    case 0:
        shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform.GetLocalToWorldMatrix();
        emitterScale = transform.GetLossyScale();
        break;
    case 1:
        emitterScale = transform.GetLocalScale();
        shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform.GetLocalToWorldMatrixNoScale();
        matrix.Scale(emitterScale);
        break;
    default:
        // Shape scaling, and every value it does not know.
        emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform.GetLocalToWorldMatrixNoScale();
        shapeScale = transform.GetLossyScale();
        break;
    }
    // Both matrices start as the emitter's own and stay so when the custom transform cannot be
    // resolved.
    emitterToSimulation = matrix;
    simulationToWorld = matrix;
    if (main.moveWithTransform == kParticleSystemSimulationSpaceCustom)
    {
        PPtr<Transform> custom = PPtr<Transform>::FromInstanceID(main.moveWithCustomTransform);
        if (const Transform* space = custom.Resolve())
        {
            simulationToWorld = space->GetLocalToWorldMatrix();
            const Matrix4x4f worldToSpace = space->GetWorldToLocalMatrix();
            // Points go from emitter space to world and then into the custom space, so the product
            // is worldToSpace times matrix.
            MultiplyMatrices4x4(&worldToSpace, &matrix, &emitterToSimulation);
        }
    }
}

void ParticleSystem::UpdateRigidbodyVelocity()
{
    // The 3D and 2D physics query modules report a body's velocity once
    // their interfaces exist; until then no emitter has one.
    state.hasRigidbodyVelocity = false;
    const InheritVelocityModule& inherit = GetModules().inheritVelocity;
    // The test on hasInitialVelocity limits this to arrays still without the stream. UpdateAll
    // calls it ahead of scheduling, so the arrays are set up before this frame's job uses them.
    if (inherit.enabled && inherit.m_Mode == 0 && !GetParticles().hasInitialVelocity)
        GetParticles().EnableBirthEmitterVelocity();
}
