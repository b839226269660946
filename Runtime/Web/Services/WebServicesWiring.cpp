/*
 * Fills two entries of the player loop's function table and nulls them again on uninstall; the
 * cloud step looks its manager up on each tick, so it can stay installed while no manager exists.
 */
#include "Runtime/Web/Services/WebServicesWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"

void CloudServicesUpdateStep()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->Update();
}

void InstallWebServicesWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::ConnectSessionUpdate] = &ConnectSessionTick;
    GetPlayerLoopHookTable()[PlayerLoopSlot::CloudServicesUpdate] = &CloudServicesUpdateStep;
}

void UninstallWebServicesWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::ConnectSessionUpdate] = nullptr;
    GetPlayerLoopHookTable()[PlayerLoopSlot::CloudServicesUpdate] = nullptr;
}
