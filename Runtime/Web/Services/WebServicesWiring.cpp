#include "Runtime/Web/Services/WebServicesWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"

void CloudServicesUpdateStep()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->Update();
}

void InstallWebServicesWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::CloudServicesUpdate] = &CloudServicesUpdateStep;
}

void UninstallWebServicesWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::CloudServicesUpdate] = nullptr;
}
