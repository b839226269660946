// A particle system's playback: the main settings' rule after a read, play,
// stop, pause, clear, the state queries (which answer from the clock while
// the system is culled) and the culling rule (ParticleSystem.h). Main thread.

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Without a time manager the clock stands at 0.
double GameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

// The clock says the culled system has finished.
bool CulledSystemFinished(const ParticleSystem& system)
{
    const double now = GameTime();
    const double lifetime = system.GetModules().initial.startLifetime.scalar;
    // The left side is the playback time the system would have reached unculled; a one-shot is
    // over once its last possible particle has died. With lifetime 5, length 5 and culling at game
    // time 10 with playback time 2, that is after game time 18: 18 - 10 + 2 = 10.
    if (!system.main.looping && now - system.state.cullTime + system.state.time > lifetime + system.main.lengthInSec)
        return true;
    // A particle born right at the stop lives one more lifetime, so a stopped system, looping or
    // not, is finished after that.
    return system.state.stopEmitting && now - system.state.stopTime > lifetime;
}

bool CurvesOptimized(std::initializer_list<const MinMaxCurve*> curves)
{
    // Constants and pairs of constants pass whatever their flag says; other curve states need the
    // optimized form. One failing curve fails the whole list.
    for (const MinMaxCurve* curve : curves)
        if (!curve->isOptimized && curve->minMaxState != kMinMaxCurveConstant &&
            curve->minMaxState != kMinMaxCurveTwoConstants)
            return false;
    return true;
}
} // namespace

void ParticleSystemMainSettings::CheckConsistency()
{
    // The comparisons are written so that a NaN fails the first one and ends at the lower limit,
    // 0.1; the simulation speed below ends at 0 in the same way.
    lengthInSec = lengthInSec >= 0.1f ? (lengthInSec <= 100000.0f ? lengthInSec : 100000.0f) : 0.1f;
    if (startDelay.scalar < 0.0f)
        startDelay.SetScalar(0.0f);
    simulationSpeed = simulationSpeed >= 0.0f ? (simulationSpeed <= 100.0f ? simulationSpeed : 100.0f) : 0.0f;
    if (!looping)
        prewarm = false;
    if (looping && prewarm)
    {
        // Prewarm and a start delay exclude each other: the whole curve is replaced, so no random
        // or keyed delay survives. Play relies on this when it skips drawing a delay for a
        // prewarmed system.
        startDelay = MinMaxCurve();
        SetConstantCurve(startDelay, 0.0f);
    }
}

// The random streams restart from main.randomSeed, so a new seed has to be stored before this
// call. With an unchanged seed the streams start from the same point again.
void ParticleSystem::ReseedModules()
{
    state.emissionState.Reset(main.randomSeed);
    ParticleSystemModules& modules = GetModules();
    modules.initial.Reseed(main);
    modules.shape.ResetRandom(main);
    modules.collision.randomState.Seed(main.randomSeed);
    modules.force.ResetRandom(main);
    modules.noise.ResetScroll();
    modules.lights.ResetRandom(main.randomSeed);
}

bool ParticleSystem::IsActiveInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Starts, restarts or resumes the system; on an inactive object it does nothing. `needsRestart`
// decides which: Stop and Deactivate set it, so the next call begins at time 0, while Pause clears
// it, so the next call skips the restart block and goes on from the current time.
void ParticleSystem::Play(bool withPrewarm)
{
    if (!IsActiveInHierarchy())
        return;
    // A prewarmed loop starts as if it had run a whole lifetime: the
    // restart simulates that, then the cycle begins again at time 0 with the
    // particles kept.
    if (withPrewarm && state.needsRestart && main.prewarm && main.looping && !state.isSubEmitter)
    {
        Simulate(0.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
        // A cycle too long to prewarm in float steps (reported) ends
        // stopped and cleared.
        if (state.playState == kParticleSystemStopped)
            return;
        state.time = 0.0f;
        state.loopCount = 0;
        state.pendingTime = 0.0f;
        ReseedModules();
    }
    // A sub-emitter is just marked as playing and listed. It gets no new seed, delay or time here,
    // and `needsRestart` stays set; a call while it is already playing changes nothing.
    if (state.isSubEmitter)
    {
        if (state.playState != kParticleSystemPlaying)
        {
            state.needsRestart = true;
            state.playState = kParticleSystemPlaying;
            AddToManager(*this);
        }
        return;
    }
    if (state.needsRestart)
    {
        // Drawn before the delay and ReseedModules below, which both start from this seed. With
        // automatic seeds off the stored seed is kept, so the delay draw repeats on each restart.
        if (main.autoRandomSeed)
            main.randomSeed = NextParticleSystemManagerSeed();
        state.playState = kParticleSystemPlaying;
        if (!main.prewarm)
        {
            // A local generator draws the delay, so the draw does not advance the modules' own
            // streams.
            Random random(main.randomSeed);
            const float r = random.GetFloat();
            state.startDelayLeft = main.startDelay.Evaluate4(Lanes4(0.0f), Lanes4(r))[0];
        }
        state.time = 0.0f;
        state.loopCount = 0;
        state.scriptWritten = false;
        uses3DRotationFromScript = false;
        uses3DSizeFromScript = false;
        // The answer is kept in the state for the culling test further down and for
        // OnBecameInvisible; it is not worked out again there, so it reflects the settings at this
        // restart.
        state.canCull = ComputeCanCull();
        state.pendingTime = 0.0f;
        ReseedModules();
        // Systems reached through the sub-emitter module restart with it.
        for (const SubEmitterData& entry : GetModules().sub.subEmitters)
            if (ParticleSystem* target = entry.GetEmitter(); target != nullptr && target != this)
                target->ReseedModules();
    }
    state.playState = kParticleSystemPlaying;
    state.stopEmitting = false;
    state.firstUpdate = true;
    // A system started while unseen is not simulated. Its bounds are set so the renderer has a box
    // that can come into view, `cullTime` marks where the unseen time begins, and OnBecameVisible
    // catches up from there.
    if (state.culled && state.canCull && !state.scriptWritten)
    {
        SetRendererBounds();
        state.cullTime = GameTime();
        RemoveFromManager(*this);
        return;
    }
    AddToManager(*this);
}

void ParticleSystem::SetRendererBounds()
{
    RefreshTransformInfo();
    EndUpdate();
}

void ParticleSystem::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A system added after its renderer reads the renderer's settings too.
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Component* present =
            gameObject ? gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()) : nullptr)
        renderer = &static_cast<const ParticleSystemRenderer*>(present)->GetData();
    // With these modes, or on an inactive object, loading ends after the renderer link; nothing is
    // reseeded or played.
    if (awakeMode == 16 || awakeMode == 0 || !IsActiveInHierarchy())
        return;
    ReseedModules();
    ParticleSystemState& s = state;
    RefreshTransformInfo();
    // Both positions start out equal, so the way from the object's earlier place is not taken for
    // emitter movement.
    s.previousEmitterPosition = s.emitterPosition;
    s.largestScriptSize = 0.0f;
    s.scriptWritten = false;
    uses3DRotationFromScript = false;
    uses3DSizeFromScript = false;
    if (main.playOnAwake)
        Play(true);
    // Particles can be present without the system playing, and they still need updates.
    if (GetParticles().GetCount() != 0 || IsPlaying())
        AddToManager(*this);
}

void ParticleSystem::Reset()
{
    Super::Reset();
    // A missing renderer is added here. If that fails the error is logged and the reset goes on
    // without one.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()) == nullptr)
        {
            CoreString error;
            AddComponentByType(*gameObject, ParticleSystemRenderer::GetTypeStatic(), nullptr, &error);
            if (!error.empty())
                ORVEX_LOG("%s", error.c_str());
        }
    main = ParticleSystemMainSettings();
    // Has to follow the assignment above, which overwrites the seed with the default one.
    main.randomSeed = NextParticleSystemManagerSeed();
    GetModules().ResetAll();
}

void ParticleSystem::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Pending jobs are finished before anything else, because the lines below empty the particle
    // storage those jobs may still use.
    SyncJobs(true);
    state.needsRestart = true;
    state.stopEmitting = true;
    state.stopTime = GameTime();
    Clear();
    state.playState = kParticleSystemStopped;
    UpdateBounds(*this, GetParticles(), state);
    RemoveFromManager(*this);
}

namespace
{
ParticleSystem* SystemOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
}

// Goes through the whole subtree, including children below an object that has no particle system
// itself.
void SetPlayOnAwakeBelow(Transform& transform, bool value)
{
    if (ParticleSystem* system = SystemOf(transform))
        system->main.playOnAwake = value;
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        SetPlayOnAwakeBelow(*transform.GetChild(i), value);
}
} // namespace

void ParticleSystem::SetPlayOnAwakeInHierarchy(bool value)
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject ? gameObject->QueryTransform() : nullptr;
    if (component == nullptr)
    {
        main.playOnAwake = value;
        return;
    }
    // Climbs while the direct parent has a system, then writes the value from there down. With A
    // and B carrying systems in Root > A > B and Root carrying none, a call on B stops at A and
    // sets both; a parent without a system ends the climb even if one further up has it.
    Transform* top = static_cast<Transform*>(component);
    while (top->GetParent() != nullptr && SystemOf(*top->GetParent()) != nullptr)
        top = top->GetParent();
    SetPlayOnAwakeBelow(*top, value);
}

void ParticleSystem::OnTransformChanged(int32_t mask)
{
    SyncJobs(false);
    // Under this mask the system's own setting is spread over the systems it now shares a
    // hierarchy with.
    if ((mask & 0x40) != 0 && (mask & 0x10) == 0)
        SetPlayOnAwakeInHierarchy(main.playOnAwake);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    Component* component = gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic());
    if (component == nullptr)
        return;
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(component);
    // The new transform is received in local copies, because the product below pairs the new
    // simulationToWorld with the worldToSimulation still held in `state`. For an emitter moved
    // from x = 1 to x = 4, a box centred at 1 maps to 0 in simulation space and then to 4.
    Matrix4x4f simulationToWorld = state.simulationToWorld;
    Matrix4x4f emitterToSimulation = state.emitterToSimulation;
    Vector3f shapeScale = state.shapeScale;
    Vector3f emitterScale = state.emitterScale;
    UpdateTransformInfo(simulationToWorld, emitterToSimulation, shapeScale, emitterScale);
    // The old world box carried from the old space into the new one.
    Matrix4x4f moved;
    MultiplyMatrices4x4(&simulationToWorld, &state.worldToSimulation, &moved);
    renderer.SetWorldBounds(TransformAABB(renderer.GetWorldAABB(), moved));
}

void ParticleSystem::OnBecameInvisible()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Component* renderer =
        gameObject ? gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()) : nullptr;
    if (renderer == nullptr || !static_cast<const ParticleSystemRenderer*>(renderer)->IsInScene())
        return;
    // A system that cannot be caught up from the clock, or whose particles a script has written,
    // stays listed and keeps simulating unseen.
    if (state.culled || !state.canCull || state.scriptWritten)
        return;
    state.culled = true;
    state.cullTime = GameTime();
    RemoveFromManager(*this);
}

void ParticleSystem::OnBecameVisible()
{
    if (!state.culled)
        return;
    // Cleared before IsPlaying is asked, which would otherwise answer from the clock; here the
    // stored play state is wanted, and the clock is checked separately below.
    state.culled = false;
    if (!IsPlaying())
        return;
    // Finished while unseen: stopped at once. Otherwise the time spent
    // unseen is simulated in fixed steps (first up to a stop that came
    // while unseen, still emitting), and the system goes on from there.
    if (CulledSystemFinished(*this))
    {
        Stop(false);
        return;
    }
    // Saved because Play at the end switches emission back on, which would undo a stop made before
    // or during the unseen time.
    const bool stopEmitting = state.stopEmitting;
    const double stopTime = state.stopTime;
    const bool wrap = main.looping && main.lengthInSec > 0.0f;
    // For a loop, whole cycles are left out: with a length of 5, 12 unseen seconds simulate 2. The
    // remainder is taken in double precision before narrowing to float, so long times keep their
    // fraction.
    auto cycle = [&](double t) { return float(wrap ? std::fmod(t, double(main.lengthInSec)) : t); };
    double elapsed = GameTime() - state.cullTime;
    // Splits the unseen time at the stop. Culled at 10, stopped at 13 and seen again at 15: 3
    // seconds are simulated with emission on, then the remaining 2 with it off.
    if (state.stopTime > state.cullTime)
    {
        const double untilStop = state.stopTime - state.cullTime;
        state.stopEmitting = false;
        Simulate(cycle(untilStop), kParticleSimulateFixedTimeStep);
        state.stopEmitting = true;
        elapsed -= untilStop;
    }
    Simulate(cycle(elapsed), kParticleSimulateFixedTimeStep);
    Play(true);
    state.stopEmitting = stopEmitting;
    state.stopTime = stopTime;
}

void ParticleSystem::Stop(bool keepParticles)
{
    state.needsRestart = true;
    state.stopEmitting = true;
    state.stopTime = GameTime();
    // With particles left the play state stays as it is, so they can live out their time while
    // nothing new is emitted. `stopTime` matters for this path; on the other one Clear sets it
    // back to 0.
    if (keepParticles && GetParticles().GetCount() != 0)
        return;
    Clear();
    state.playState = kParticleSystemStopped;
    UpdateBounds(*this, GetParticles(), state);
}

// The particles and the playback time are kept, and clearing `needsRestart` lets the next Play
// resume from them.
void ParticleSystem::Pause()
{
    state.playState = kParticleSystemPaused;
    state.needsRestart = false;
    RemoveFromManager(*this);
}

// Empties the particles and what goes with them but leaves the play state and the manager's list
// alone, so a playing system carries on emitting. Both culling times return to 0, so a caller that
// needs one must set it afterwards.
void ParticleSystem::Clear()
{
    ParticleArrays& particles = GetParticles();
    particles.SetCount(0);
    state.emissionBatches.clear();
    if (particles.hasTriggerState)
        particles.triggerState.clear();
    state.cullTime = 0.0;
    state.stopTime = 0.0;
    // No particle left to carry a light.
    GetModules().lights.ReleaseLights();
}

bool ParticleSystem::IsPlaying() const
{
    // A culled system is off the update list and its stored state can still say playing after its
    // end, so the clock is asked first.
    if (state.culled && CulledSystemFinished(*this))
        return false;
    return state.playState == kParticleSystemPlaying;
}

bool ParticleSystem::IsEmitting() const
{
    return !state.stopEmitting && IsPlaying();
}

bool ParticleSystem::IsStopped() const
{
    if (state.culled && CulledSystemFinished(*this))
        return true;
    return state.playState == kParticleSystemStopped;
}

bool ParticleSystem::IsAlive() const
{
    if (state.culled && CulledSystemFinished(*this))
        return false;
    // A paused or playing system counts as alive even with no particles, and a stopped one as long
    // as it still holds some.
    return state.playState != kParticleSystemStopped || GetParticles().GetCount() != 0;
}

// True when the system may be left unsimulated while unseen and caught up later from the elapsed
// time alone. Whatever depends on the emitter's path or on the steps in between rules that out,
// and a single such setting is enough.
bool ParticleSystem::ComputeCanCull() const
{
    const ParticleSystemModules& m = GetModules();
    if (main.moveWithTransform == kParticleSystemSimulationSpaceWorld ||
        main.moveWithTransform == kParticleSystemSimulationSpaceCustom)
        return false;
    // Emission by distance needs the path the emitter took, which is not recorded while the system
    // is culled.
    if (m.emission.rateOverDistance.scalar != 0.0f)
        return false;
    for (const ParticleSystemModule* module :
         {static_cast<const ParticleSystemModule*>(&m.externalForces),
          static_cast<const ParticleSystemModule*>(&m.clampVelocity),
          static_cast<const ParticleSystemModule*>(&m.rotationBySpeed),
          static_cast<const ParticleSystemModule*>(&m.collision), static_cast<const ParticleSystemModule*>(&m.trigger),
          static_cast<const ParticleSystemModule*>(&m.sub), static_cast<const ParticleSystemModule*>(&m.noise),
          static_cast<const ParticleSystemModule*>(&m.trail)})
        if (module->enabled)
            return false;
    // Stricter than the curve tests below: even two constants are refused for gravity.
    if (m.initial.gravityModifier.minMaxState != kMinMaxCurveConstant)
        return false;
    // A moving arc or radius depends on every step's phase.
    if (m.shape.enabled && !m.shape.AllowsCulling())
        return false;
    // The x and y curves count only with separate axes; otherwise their state is ignored and
    // `curve` alone decides.
    if (m.rotation.enabled && (!CurvesOptimized({&m.rotation.curve}) ||
                               (m.rotation.separateAxes && !CurvesOptimized({&m.rotation.x, &m.rotation.y}))))
        return false;
    if (m.velocity.enabled && !CurvesOptimized({&m.velocity.x, &m.velocity.y, &m.velocity.z}))
        return false;
    if (m.force.enabled && !CurvesOptimized({&m.force.x, &m.force.y, &m.force.z}))
        return false;
    return true;
}
