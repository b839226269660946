/*
 * Connects the optional substance system to the player loop, the loading code and the textures
 * through plain function pointers. The adapters look the system up on each call, so the wiring may
 * be in place before the system is created and after it is destroyed.
 */
#include "Runtime/Procedural/ProceduralWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Textures/Texture.h"

namespace
{
void SubstanceUpdate()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

bool ProceduralMaterialsBusy()
{
    SubstanceSystem* system = GetSubstanceSystem();
    // With no system there is no work to wait for, so loading sees an idle answer.
    return system != nullptr && system->IsBusy();
}

void ProceduralMaterialsStep(bool)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}
} // namespace

void InstallProceduralWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::SubstanceUpdate] = &SubstanceUpdate;
    // The table is read, changed in two members and written back whole, so hooks set by others
    // keep their values.
    LoadingHooks loading = GetLoadingHooks();
    loading.proceduralMaterialsBusy = &ProceduralMaterialsBusy;
    loading.proceduralMaterialsStep = &ProceduralMaterialsStep;
    SetLoadingHooks(loading);
    TextureHooks textures = GetTextureHooks();
    textures.reloadProceduralMaterials = &ReloadAllProceduralMaterials;
    SetTextureHooks(&textures);
}

void UninstallProceduralWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::SubstanceUpdate] = nullptr;
    LoadingHooks loading = GetLoadingHooks();
    loading.proceduralMaterialsBusy = nullptr;
    loading.proceduralMaterialsStep = nullptr;
    SetLoadingHooks(loading);
    TextureHooks textures = GetTextureHooks();
    textures.reloadProceduralMaterials = nullptr;
    SetTextureHooks(&textures);
}
