#include "Runtime/AI/AIWiring.h"

#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
void SetHooks(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::NavMeshPreUpdate] = installed ? &NavMeshPreUpdateHook : nullptr;
    table[PlayerLoopSlot::NavMeshAgentsUpdate] = installed ? &NavMeshAgentsUpdateHook : nullptr;
}
} // namespace

void NavMeshPreUpdateHook()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    manager->Update(time != nullptr ? float(time->GetDeltaTime()) : 0.0f);
}

void NavMeshAgentsUpdateHook()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    manager->UpdateObstacles();
    orvex::NavMeshCarving* carving = manager->GetCarving();
    if (carving == nullptr)
        return;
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
