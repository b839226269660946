/*
 * Owns the process-wide PhysX objects and connects the kit to the engine's memory, log and job
 * system. Start-up builds in dependency order: foundation, physics object, scene, default
 * material. Clean-up takes them down with the foundation last. Kit tasks enter through the
 * dispatcher, which turns them into engine jobs, or runs them in place while no job system exists.
 * A simulation step ends in the completion task: it is prepared before the step and then waited on
 * by a thread that helps with queued jobs.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include <cstdio>
#include <thread>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VehiclesModuleInterface.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

using namespace orvexpx;

namespace
{
PhysicsAllocator s_Allocator;
PhysicsErrorCallback s_ErrorCallback;
PhysicsCpuDispatcher s_Dispatcher;
PhysicsCompletionTask s_CompletionTask;

PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxScene* s_Scene = nullptr;
PxMaterial* s_DefaultMaterial = nullptr;
// Tells only that start-up has run; the kit pointers above can still be null then, so code that
// needs the kit has to test those.
bool s_Initialized = false;

// Counts the prefix and the terminator: 10240 - 1 - 16 leaves 10223 characters for the kit's own
// text.
constexpr size_t kErrorTextSize = 10240;

// The release has to follow the run, since it lets the task's continuation go ahead. The task is
// not touched after it.
void RunKitTask(void* userData)
{
    PxBaseTask* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}

void ResetSceneAfterUnload()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetSceneIfEmpty();
}
} // namespace

void* PhysicsAllocator::allocate(size_t size, const char*, const char*, int)
{
    return ORVEX_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void PhysicsAllocator::deallocate(void* ptr)
{
    if (ptr != nullptr)
        ORVEX_FREE(kMemPhysics, ptr);
}

void PhysicsErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // The foundation's error level masks these two codes as well; this test holds whatever level
    // is set.
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
        return;
    // The kit's text is data: it never becomes a format.
    char text[kErrorTextSize];
    // A null message becomes an empty string, because printing null through %s is undefined.
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message != nullptr ? message : "");
    if (code == PxErrorCode::eDEBUG_INFO)
        LogMessage(text, 0, file, line, kLogModeLog, 0, 0);
    LogMessage(text, 0, file, line, kLogModeError, 0, 0);
}

void PhysicsCpuDispatcher::submitTask(PxBaseTask& task)
{
    // Before the job system starts (and after it stops) the task runs here.
    if (!IsJobSystemCreated())
    {
        // The task is finished before submitTask returns, so a kit call that submits work may run
        // all of it on the calling thread.
        RunKitTask(&task);
        return;
    }
    // The fence stays local: the kit learns that a task has ended through the release in
    // RunKitTask, not through a fence.
    JobFence fence;
    ScheduleJob(fence, &RunKitTask, &task);
    ClearFence(fence);
}

PxU32 PhysicsCpuDispatcher::getWorkerCount() const
{
    // With 7 queue threads this answers 8, and with none it still answers 1.
    return static_cast<PxU32>(GetJobQueueThreadCount() + 1);
}

void PhysicsCompletionTask::Prepare(PxScene& scene)
{
    m_Scene = &scene;
    // The reference taken here keeps the task from running until WaitUntilDone drops it, so
    // clearing the flag afterwards cannot lose a completion. Without a new Prepare, the flag of
    // the last step would end the next wait at once.
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Done.store(false);
}

void PhysicsCompletionTask::WaitUntilDone()
{
    removeReference();
    while (!IsDone())
    {
        // Helping with jobs lets the step finish even when the workers are busy; with nothing to
        // run, the thread gives up its time slice instead of spinning.
        if (!ExecuteOneJob())
            std::this_thread::yield();
    }
}

PxPhysics* GetPhysicsSDK()
{
    return s_Physics;
}

PxFoundation* GetPhysicsFoundation()
{
    return s_Foundation;
}

PxScene* GetPhysicsScene()
{
    return s_Scene;
}

PxMaterial* GetDefaultPhysicsMaterial()
{
    return s_DefaultMaterial;
}

PhysicsCompletionTask& GetPhysicsCompletionTask()
{
    return s_CompletionTask;
}

PhysicsErrorCallback& GetPhysicsErrorCallback()
{
    return s_ErrorCallback;
}

bool IsPhysicsModuleInitialized()
{
    return s_Initialized;
}

void CreatePhysicsScene(bool enableAdaptiveForce, bool enablePCM)
{
    if (s_Physics == nullptr)
        return;
    PxSceneDesc desc(s_Physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    // The kit refuses a scene description that lacks a dispatcher or a filter shader.
    if (desc.cpuDispatcher == nullptr)
        desc.cpuDispatcher = &s_Dispatcher;
    if (desc.filterShader == nullptr)
        desc.filterShader = &PhysicsFilterShader;
    desc.flags |= PxSceneFlag::eENABLE_CCD;
    if (enableAdaptiveForce)
        desc.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    if (enablePCM)
        desc.flags |= PxSceneFlag::eENABLE_PCM;
    s_Scene = s_Physics->createScene(desc);
    if (s_Scene == nullptr)
        return;
    // The character-controller manager of the scene joins with the controllers.
    s_Scene->setGravity(PxVec3(0.0f, -9.81f, 0.0f));

    // The material outlives a scene: ReleasePhysicsScene leaves it alone, so a later scene finds
    // it here and only has its values set back.
    if (s_DefaultMaterial == nullptr)
        s_DefaultMaterial = s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        s_DefaultMaterial->setStaticFriction(1.0f);
        s_DefaultMaterial->setDynamicFriction(1.0f);
        s_DefaultMaterial->setRestitution(0.01f);
    }
    if (VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface())
        vehicles->OnPhysicsSceneCreated();
    if (ClothModuleInterface* cloth = GetClothModuleInterface())
        cloth->ForgetClothScene();
}

void ReleasePhysicsScene()
{
    if (ClothModuleInterface* cloth = GetClothModuleInterface())
        cloth->ReleaseClothScene();
    if (VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface())
        vehicles->OnPhysicsSceneReleased();
    // Cloth, vehicles and controllers let go while the scene still exists; the scene itself goes
    // last.
    CharacterController::ReleaseControllerManager();
    if (s_Scene != nullptr)
        s_Scene->release();
    s_Scene = nullptr;
}

void InitializePhysicsModule()
{
    // Data saved under the old names loads into the new fields. Two old names lead to the same
    // velocity iteration field. None of this depends on the kit starting.
    RegisterSerializedFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterSerializedFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterSerializedFieldRename("PhysicsManager", "m_SolverVelocityIterationCount",
                                  "m_DefaultSolverVelocityIterations");
    RegisterSerializedFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");

    s_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, s_Allocator, s_ErrorCallback);
    if (s_Foundation == nullptr)
        ORVEX_ERROR("Couldn't load physics");
    else
        s_Foundation->setErrorLevel(PxErrorCode::eMASK_ALL & ~(PxErrorCode::eDEBUG_WARNING | PxErrorCode::ePERF_WARNING));
    // Without a foundation s_Physics stays null, CreatePhysicsScene returns at once and the rest
    // of start-up still runs.
    if (s_Foundation != nullptr)
        s_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_Foundation, PxTolerancesScale());
    if (s_Physics == nullptr)
        ORVEX_ERROR("Couldn't load physics");
    // The kit has neither extensions to initialise nor a cooking object: the
    // collision meshes come with their own cooking.
    CreatePhysicsScene(false, true);
    if (VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface())
        vehicles->InitializeVehicles();
    GetGlobalCallbacks().levelUnloaded.Register(&ResetSceneAfterUnload);
    s_Initialized = true;
}

void CleanupPhysicsModule()
{
    s_Initialized = false;
    DestroyPhysicsModuleObject();
    GetGlobalCallbacks().levelUnloaded.Unregister(&ResetSceneAfterUnload);
    // Start-up may have stopped after the foundation, in which case that is the only kit object to
    // release.
    if (s_Physics == nullptr)
    {
        if (s_Foundation != nullptr)
            s_Foundation->release();
        s_Foundation = nullptr;
        return;
    }
    // Materials and cooking data are given up while the physics object still exists.
    ReleaseAllPhysicMaterialKitObjects();
    ReleasePhysicsCooking();
    if (s_Scene != nullptr)
        s_Scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    if (s_DefaultMaterial != nullptr)
        s_DefaultMaterial->release();
    s_DefaultMaterial = nullptr;
    if (VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface())
        vehicles->ShutdownVehicles();
    // PhysX wants the foundation released after everything made from it.
    s_Physics->release();
    s_Physics = nullptr;
    s_Foundation->release();
    s_Foundation = nullptr;
}
