/*
 * Connects the particle systems and the legacy emitters to the engine's frame and scene-load
 * events through a module interface slot, three player-loop hooks and two global callbacks. Over a
 * frame the begin hook runs the manager's UpdateAll and the end hook its SyncJobs. Uninstalling
 * releases the connections in the reverse of the order in which installing made them.
 */
#include "Runtime/Particles/ParticlesWiring.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/ParticleSystemModuleInterface.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// Every listed system's pending job, then the renderers' jobs.
class ParticleSystemModule : public ParticleSystemModuleInterface
{
public:
    void SyncAll() override
    {
        for (ParticleSystem* system : GetParticleSystemManager().systems)
            system->SyncJobs(false);
        GetParticleSystemManager().WaitRendererJobs();
    }
};

// The interface slot holds this object's address, so it needs static storage.
ParticleSystemModule s_Module;

// After a scene has loaded its systems take a frame's update at once.
void UpdateAfterSceneLoad(int32_t, void*, int32_t)
{
    // Does in one call, and in the same order, what the begin and end hooks do at two points of a
    // frame.
    ParticleSystemManager::UpdateAll();
    ParticleSystemManager::SyncJobs();
}

void SetHooks(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    // Uninstalling writes null whatever the slots hold by then.
    table[PlayerLoopSlot::ParticleSystemBeginUpdate] = installed ? &ParticleSystemBeginUpdateHook : nullptr;
    table[PlayerLoopSlot::ParticleSystemEndUpdate] = installed ? &ParticleSystemEndUpdateHook : nullptr;
    table[PlayerLoopSlot::LegacyParticlesUpdate] = installed ? &UpdateLegacyParticleEmitters : nullptr;
}
} // namespace

void InstallParticlesWiring()
{
    SetParticleSystemModuleInterface(&s_Module);
    SetHooks(true);
    GetGlobalCallbacks().sceneLoaded.Register(&UpdateAfterSceneLoad);
    // The legacy emitters take one more step while a loaded scene is
    // integrated.
    GetGlobalCallbacks().levelLoadCleanup.Register(&UpdateLegacyParticleEmitters);
}

void UninstallParticlesWiring()
{
    GetGlobalCallbacks().levelLoadCleanup.Unregister(&UpdateLegacyParticleEmitters);
    GetGlobalCallbacks().sceneLoaded.Unregister(&UpdateAfterSceneLoad);
    SetHooks(false);
    // An interface that someone else has put in the slot since stays there.
    if (GetParticleSystemModuleInterface() == &s_Module)
        SetParticleSystemModuleInterface(nullptr);
}

void ParticleSystemBeginUpdateHook()
{
    ParticleSystemManager::UpdateAll();
}

void ParticleSystemEndUpdateHook()
{
    ParticleSystemManager::SyncJobs();
}
