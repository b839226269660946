/*
 * Connects the navigation classes to the static class list and the navigation manager to two
 * player-loop slots. The class list is reached through a static registration object, while the
 * slots are set and emptied by the install and uninstall calls. Both hooks fetch the manager anew
 * on each call, so it may appear or go away while they stay installed.
 */
#include "Runtime/AI/AIWiring.h"

#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/AI/NavMeshSettings.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr AIModuleClass kClasses[kAIModuleClassCount] = {
    {126, NavMeshProjectSettings::RegisterClass}, {238, NavMeshData::RegisterClass},
    {195, NavMeshAgent::RegisterClass},           {196, NavMeshSettings::RegisterClass},
    {191, OffMeshLink::RegisterClass},            {208, NavMeshObstacle::RegisterClass},
};

// The library's classes are one entry of the static class list.
StaticTypeRegistration s_AIModuleRegistration(RegisterAIModuleClasses);

void SetHooks(bool installed)
{
    // Installing and uninstalling share this path, so a slot filled by one is emptied by the
    // other.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::NavMeshPreUpdate] = installed ? &NavMeshPreUpdateHook : nullptr;
    table[PlayerLoopSlot::NavMeshAgentsUpdate] = installed ? &NavMeshAgentsUpdateHook : nullptr;
}
} // namespace

const AIModuleClass* GetAIModuleClasses()
{
    return kClasses;
}

void RegisterAIModuleClasses(TypeRegistry& registry)
{
    for (const AIModuleClass& entry : kClasses)
        entry.registerClass(registry);
}

void NavMeshPreUpdateHook()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the update still runs, with a step of zero.
    manager->Update(time != nullptr ? float(time->GetDeltaTime()) : 0.0f);
}

void NavMeshAgentsUpdateHook()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // Runs before the carving test, so obstacles are updated even when the manager has no carving
    // object.
    manager->UpdateObstacles();
    orvex::NavMeshCarving* carving = manager->GetCarving();
    if (carving == nullptr)
        return;
    // Preparation comes before scheduling, and in play mode the scheduled batch is left pending
    // when this hook returns.
    carving->PrepareCarveJobs();
    carving->ScheduleCarveJobs();
    // Outside play mode nothing applies the batch at the next pre-update.
    if (!IsPlayModeActive())
        carving->ApplyCarveResults();
}

void InstallAIWiring()
{
    SetHooks(true);
}

void UninstallAIWiring()
{
    SetHooks(false);
}
