#include "Runtime/Animation/AnimationWiring.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Without a time manager (a player whose global managers failed to load)
// the clocks keep their last times.
void PrepareFrame()
{
    DirectorManager& director = GetDirectorManager();
    director.GetPortPool().WarmUp();
    if (const TimeManager* time = GetTimeManagerPtr())
        director.GetFrameClock().SetTimes(time->GetDeltaTime(), float(time->GetUnscaledDeltaTime()),
                                          time->GetTimeScale());
    director.AdvanceFrameIDs(false);
}

void FixedPrepare()
{
    DirectorManager& director = GetDirectorManager();
    if (const TimeManager* time = GetTimeManagerPtr())
        director.GetFixedClock().SetTimes(time->GetFixedDeltaTime(), float(time->GetUnscaledDeltaTime()),
                                          time->GetTimeScale());
    director.AdvanceFrameIDs(true);
}

void RunPhase(int32_t phase)
{
    DirectorManager& director = GetDirectorManager();
    director.BeginPhase();
    director.ProcessPhase(phase);
    director.RunPhaseCallbacks(phase);
}

template<int32_t kPhase>
void PhaseHook()
{
    if (IsPlayModeActiveThisFrame())
        RunPhase(kPhase);
}

void LateUpdate()
{
    PhaseHook<5>();
    GetDirectorManager().LatePass();
}

void RenderUpdate()
{
    GfxDevice* device = GetMainGfxDevice();
    if (IsPlayerLoopActive() && device != nullptr && device->IsValidState())
        RunPhase(6);
}

void PostLateUpdate() {}

// Before the engine cleans up and when the script assemblies reload: the
// pending commands run and the script callbacks are forgotten.
void FlushDirector()
{
    DirectorManager& director = GetDirectorManager();
    director.BeginPhase();
    director.ResetCallbackCache();
}
} // namespace

void InstallAnimationWiring()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::DirectorPrepareFrame] = &PrepareFrame;
    table[PlayerLoopSlot::DirectorFixedPrepare] = &FixedPrepare;
    table[PlayerLoopSlot::DirectorFixedUpdate] = &PhaseHook<0>;
    table[PlayerLoopSlot::DirectorFixedUpdatePostPhysics] = &PhaseHook<1>;
    table[PlayerLoopSlot::DirectorUpdate] = &PhaseHook<2>;
    table[PlayerLoopSlot::DirectorAnimationUpdate] = &PhaseHook<3>;
    table[PlayerLoopSlot::DirectorPostAnimation] = &PhaseHook<4>;
    table[PlayerLoopSlot::DirectorLateUpdate] = &LateUpdate;
    table[PlayerLoopSlot::DirectorPostLateUpdate] = &PostLateUpdate;
    table[PlayerLoopSlot::DirectorRenderUpdate] = &RenderUpdate;
    // The legacy Animation components: once per fixed step for those that
    // animate physics, once per frame for the others.
    table[PlayerLoopSlot::LegacyAnimationFixedUpdate] = &LegacyAnimationUpdateHook;
    table[PlayerLoopSlot::LegacyAnimationUpdate] = &LegacyAnimationUpdateHook;
    GetGlobalCallbacks().beforeEngineCleanup.Register(FlushDirector);
    GetGlobalCallbacks().scriptAssembliesReloaded.Register(FlushDirector);
    // Animation outputs target Animators by instance id.
    SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget, true);
}

void UninstallAnimationWiring()
{
    // The graphs that the objects' clean-up handed to the director (an
    // Animator's own graph among them) go now: no phase runs after this.
    GetDirectorManager().BeginPhase();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    for (PlayerLoopSlot slot : {PlayerLoopSlot::DirectorPrepareFrame, PlayerLoopSlot::DirectorFixedPrepare,
                                PlayerLoopSlot::DirectorFixedUpdate, PlayerLoopSlot::DirectorFixedUpdatePostPhysics,
                                PlayerLoopSlot::DirectorUpdate, PlayerLoopSlot::DirectorAnimationUpdate,
                                PlayerLoopSlot::DirectorPostAnimation, PlayerLoopSlot::DirectorLateUpdate,
                                PlayerLoopSlot::DirectorPostLateUpdate, PlayerLoopSlot::DirectorRenderUpdate,
                                PlayerLoopSlot::LegacyAnimationFixedUpdate, PlayerLoopSlot::LegacyAnimationUpdate})
        table[slot] = nullptr;
    GetGlobalCallbacks().beforeEngineCleanup.Unregister(FlushDirector);
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(FlushDirector);
    SetAnimationOutputTargetResolver(nullptr);
}
