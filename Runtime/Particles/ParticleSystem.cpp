/*
 * Builds, loads and tears down a particle system and sizes its particle storage to what its
 * settings ask. The settings modules hang off the reference-counted storage, so construction makes
 * both and destruction gives them up after waiting for a pending job. Stored data passes through
 * Transfer, which converts older layouts, corrects values and then marks the state as changed.
 * UpdateOptionalArrays makes the storage follow the module settings, and ReserveNewParticles makes
 * room before particles are started. Registered systems share one manager list, each remembering
 * its own index in it.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// Limits the memory reserved up front from an estimate, not the number of particles a system may
// hold.
constexpr uint32_t kMaxEstimatedParticles = 50000;
// The most particles a system can hold whatever its maximum says (a negative
// maximum, which a script may set, reads as a huge unsigned one).
uint32_t MaxParticles(const ParticleSystem& system)
{
    const uint32_t maximum = uint32_t(system.GetModules().initial.maxNumParticles);
    return maximum < ParticleArrays::kMaxCount ? maximum : ParticleArrays::kMaxCount;
}

// ceil(x) as a 32-bit integer, saturated; NaN gives 0.
int32_t CeilToInt32(float x)
{
    const float rounded = std::ceil(x);
    // NaN is the one value unequal to itself.
    if (!(rounded == rounded))
        return 0;
    // This is 2 to the power 31, one past the largest int32_t. Converting a float outside the
    // integer's range is undefined, so both ends are caught before the cast.
    if (rounded >= 2147483648.0f)
        return INT32_MAX;
    if (rounded <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(rounded);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(ParticleSystem, 198, .initCallback = ParticleSystem::InitializeClass,
                      .postInitCallback = ParticleSystem::PostInitializeClass,
                      .cleanupCallback = ReleaseParticleSystemPropertyBinding)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Particles(ParticleArrays::Create())
{
    // GetModules dereferences this pointer without a test, so it must be set before anything else
    // uses the system.
    m_Particles->modules = ParticleSystemModules::Create();
}

// The order matters: the job is waited for before anything it uses goes away, and the mesh link is
// cut while the modules still exist. The release comes last, since it may free both storage and
// modules.
ParticleSystem::~ParticleSystem()
{
    // A pending update job still writes this system.
    if (jobPending && !updateFence.IsEmpty())
        SyncFence(updateFence);
    // The mesh shape's node names this system to its mesh.
    GetModules().shape.UnlinkMeshUser();
    RemoveFromManager(*this);
    // The last reference (this one, or a renderer job's) frees the storage
    // and the modules.
    m_Particles->Release();
}

void ParticleSystem::InitializeClass()
{
    // The new name has to match the one Transfer uses, or values stored under the old name would
    // not reach the setting.
    RegisterSerializedFieldRename("ParticleSystem", "speed", "simulationSpeed");
    RegisterParticleSystemPropertyBinding();
}

namespace
{
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // The message's integer payload is passed on as the change mask argument; the callback is
    // registered for this class, which makes the downcast valid.
    static_cast<ParticleSystem*>(receiver)->OnTransformChanged(int32_t(data.data));
}

// The shape's mesh changed or goes away: no emission may read the table
// while it is rebuilt or dropped, so the pending job completes first.
void HandleMeshModified(Object* receiver, int32_t, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.OnMeshDataChanged(system.GetName());
}
void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.OnMeshCleared();
}
} // namespace

// The handler joins once the messages are numbered.
void ParticleSystem::PostInitializeClass()
{
    // A negative index means the message has no number yet, so its handler is not registered.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(ParticleSystem::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
    if (kOnDidModifyMesh.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(ParticleSystem::GetTypeStatic(), kOnDidModifyMesh,
                                                    HandleMeshModified, kOnDidModifyMesh.GetParameterType());
    if (kOnDidModifyMeshDelete.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(ParticleSystem::GetTypeStatic(), kOnDidModifyMeshDelete,
                                                    HandleMeshDeleted, kOnDidModifyMeshDelete.GetParameterType());
}

namespace
{
// What the stored form names the custom space's Transform.
constexpr char kTransformReferenceTypeName[] = "PPtr<Transform>";
} // namespace

// One routine reads, writes and remaps references, depending on the transfer type. The order of
// fields and alignments is the stored layout, so moving a line changes the format. Checks and
// state updates run just for reading transfers.
template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Remembered so the end of the function can tell whether reading changed the scaling mode.
    const int32_t scalingBefore = main.scalingMode;
    ParticleSystemMainSettings& m = main;
    bool versionOne = false;
    // Stays false for transfers that do not match stored fields, so those take the current layout
    // throughout.
    if constexpr (TransferFunction::IsMatchingReader())
        versionOne = transfer.IsOldVersion(1);
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m.lengthInSec, "lengthInSec");
        transfer.Transfer(m.simulationSpeed, "simulationSpeed");
        transfer.Transfer(m.looping, "looping");
        transfer.Transfer(m.prewarm, "prewarm");
        transfer.Transfer(m.playOnAwake, "playOnAwake");
        transfer.Transfer(m.autoRandomSeed, "autoRandomSeed");
        // The flags before this are single bytes, so the stream is padded before the next wider
        // value.
        transfer.Align();
        if (versionOne)
        {
            // The first version stored the delay as one number. The curve is reset before taking
            // it, so nothing of an earlier curve survives.
            float delay = m.startDelay.scalar;
            transfer.Transfer(delay, "startDelay");
            m.startDelay = MinMaxCurve();
            m.startDelay.SetScalar(delay);
        }
        else
            transfer.Transfer(m.startDelay, "startDelay");
        transfer.Align();
        bool oldSpace = false;
        if constexpr (TransferFunction::IsMatchingReader())
            oldSpace = transfer.IsOldVersion(4);
        if (oldSpace)
        {
            // Older data stored whether the particles stay local.
            bool local = m.moveWithTransform != kParticleSystemSimulationSpaceWorld;
            transfer.Transfer(local, "moveWithTransform");
            m.moveWithTransform = local ? kParticleSystemSimulationSpaceLocal : kParticleSystemSimulationSpaceWorld;
        }
        else
            transfer.Transfer(m.moveWithTransform, "moveWithTransform");
        transfer.Align();
    }
    // References go through a typed wrapper and the ID is copied back afterwards. This part lies
    // outside the remapping guards because a remapping transfer has to visit it, while plain
    // values do not concern it.
    ClassNamedPPtr<kTransformReferenceTypeName> custom;
    custom.SetInstanceID(m.moveWithCustomTransform);
    transfer.Transfer(custom, "moveWithCustomTransform");
    m.moveWithCustomTransform = custom.GetInstanceID();
    if constexpr (!TransferFunction::IsRemapping())
    {
        // The oldest data scaled only the shape.
        if (versionOne)
            m.scalingMode = 2;
        else
            transfer.Transfer(m.scalingMode, "scalingMode");
        // The seed is stored signed; casting there and back keeps its 32 bits, so large seeds
        // survive.
        int32_t seed = int32_t(m.randomSeed);
        transfer.Transfer(seed, "randomSeed");
        m.randomSeed = uint32_t(seed);
        // For that older data the automatic seed flag is derived instead of read: a seed of 0
        // means automatic, any other value a fixed seed. It has to follow the reading of the seed.
        if constexpr (TransferFunction::IsMatchingReader())
            if (transfer.IsOldVersion(3))
                m.autoRandomSeed = m.randomSeed == 0;
    }
    // The main settings are corrected before the modules, because the emission check below relies
    // on the system length.
    if constexpr (TransferFunction::IsReading())
        m.CheckConsistency();

    ParticleSystemModules& modules = GetModules();
    transfer.Transfer(modules.initial, "InitialModule");
    if constexpr (TransferFunction::IsReading())
        modules.initial.CheckConsistency();
    transfer.Transfer(modules.shape, "ShapeModule");
    if constexpr (TransferFunction::IsReading())
        modules.shape.ValidateAfterTransfer();
    transfer.Transfer(modules.emission, "EmissionModule");
    if constexpr (TransferFunction::IsReading())
        modules.emission.CheckConsistency(m.lengthInSec);
    transfer.Transfer(modules.size, "SizeModule");
    transfer.Transfer(modules.rotation, "RotationModule");
    transfer.Transfer(modules.color, "ColorModule");
    transfer.Transfer(modules.uv, "UVModule");
    transfer.Transfer(modules.velocity, "VelocityModule");
    transfer.Transfer(modules.inheritVelocity, "InheritVelocityModule");
    if constexpr (TransferFunction::IsReading())
        modules.inheritVelocity.CheckConsistency();
    transfer.Transfer(modules.force, "ForceModule");
    transfer.Transfer(modules.externalForces, "ExternalForcesModule");
    transfer.Transfer(modules.clampVelocity, "ClampVelocityModule");
    if constexpr (TransferFunction::IsReading())
        modules.clampVelocity.CheckConsistency();
    transfer.Transfer(modules.noise, "NoiseModule");
    if constexpr (TransferFunction::IsReading())
        modules.noise.CheckConsistency();
    transfer.Transfer(modules.sizeBySpeed, "SizeBySpeedModule");
    transfer.Transfer(modules.rotationBySpeed, "RotationBySpeedModule");
    if constexpr (TransferFunction::IsReading())
        modules.rotationBySpeed.CheckConsistency();
    transfer.Transfer(modules.colorBySpeed, "ColorBySpeedModule");
    transfer.Transfer(modules.collision, "CollisionModule");
    if constexpr (TransferFunction::IsReading())
        modules.collision.CheckConsistency();
    transfer.Transfer(modules.trigger, "TriggerModule");
    if constexpr (TransferFunction::IsReading())
        modules.trigger.CheckConsistency();
    transfer.Transfer(modules.sub, "SubModule");
    transfer.Transfer(modules.lights, "LightsModule");
    if constexpr (TransferFunction::IsReading())
        modules.lights.CheckConsistency();
    transfer.Transfer(modules.trail, "TrailModule");
    transfer.Transfer(modules.customData, "CustomDataModule");
    if constexpr (TransferFunction::IsReading())
        modules.customData.CheckConsistency();

    // The first version kept velocity inheritance as a number in the initial module. It moves into
    // the separate module as a constant curve, after that module's own transfer, which could
    // otherwise overwrite it.
    if (versionOne && modules.initial.inheritVelocity > 0.0f)
    {
        modules.inheritVelocity.enabled = true;
        modules.inheritVelocity.m_Curve = MinMaxCurve();
        modules.inheritVelocity.m_Curve.SetScalar(modules.initial.inheritVelocity);
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Computed last, once the modules it may depend on have been read and corrected.
        state.canCull = ComputeCanCull();
        state.scriptWritten = true;
        // The modules' own streams restart with what was read.
        modules.force.ResetRandom(m);
        modules.noise.ResetScroll();
        modules.lights.ResetRandom(m.randomSeed);
        // A changed scaling mode is reported as a space change, so it is handled like one; an
        // equal mode leaves the flag as it was.
        if (m.scalingMode != scalingBefore)
            state.spaceChanged = true;
    }
}

// The modules belong to the storage, so whoever holds a reference to the storage keeps the
// settings alive too.
ParticleSystemModules& ParticleSystem::GetModules()
{
    return *m_Particles->modules;
}

const ParticleSystemModules& ParticleSystem::GetModules() const
{
    return *m_Particles->modules;
}

// Makes the storage match what the enabled modules need. Arrays are enabled before particles are
// written, since later code relies on their flags. The 3D size and rotation flags and the trail
// flag can also be switched off here; the others stay on once set.
void ParticleSystem::UpdateOptionalArrays(ParticleSystem& system)
{
    ParticleArrays& particles = system.GetParticles();
    const ParticleSystemModules& modules = system.GetModules();
    bool need3DRotation = false;
    bool need3DSize = false;
    auto want3DRotation = [&]()
    {
        if (!particles.uses3DRotation)
            particles.Enable3DRotation();
        need3DRotation = true;
    };
    auto want3DSize = [&]()
    {
        if (!particles.uses3DSize)
            particles.Enable3DSize();
        need3DSize = true;
    };

    // A system may have no renderer, so that is tested first. The stored mode is read directly,
    // and just the mesh mode asks for an axis per particle.
    if (system.renderer && system.renderer->m_RenderMode == kParticleRenderModeMesh && !particles.hasAxisOfRotation)
        particles.EnableAxisOfRotation();
    if (modules.initial.enabled && modules.initial.rotation3D)
        want3DRotation();
    if (modules.initial.enabled && modules.initial.size3D)
        want3DSize();
    if (modules.shape.enabled && modules.shape.alignToDirection)
        want3DRotation();
    // Either rotation module needs angular velocity, and IntegrateParticles skips turning
    // altogether without it. Separate axes on a disabled module do not count.
    if (modules.rotation.enabled || modules.rotationBySpeed.enabled)
    {
        if ((modules.rotation.enabled && modules.rotation.separateAxes) ||
            (modules.rotationBySpeed.enabled && modules.rotationBySpeed.separateAxes))
            want3DRotation();
        if (!particles.hasAngularVelocity)
            particles.EnableAngularVelocity();
    }
    if ((modules.size.enabled && modules.size.separateAxes) ||
        (modules.sizeBySpeed.enabled && modules.sizeBySpeed.separateAxes))
        want3DSize();
    // A birth velocity per particle is kept just for mode 0 with one of the two curve states;
    // other states do not ask for the extra array.
    const int16_t inheritState = modules.inheritVelocity.m_Curve.minMaxState;
    if (modules.inheritVelocity.enabled && modules.inheritVelocity.m_Mode == 0 &&
        (inheritState == kMinMaxCurveCurve || inheritState == kMinMaxCurveTwoCurves) && !particles.hasInitialVelocity)
        particles.EnableBirthEmitterVelocity();
    if (modules.trail.enabled)
    {
        if (!particles.hasTrailData)
        {
            // Histories of an earlier enabled time start empty.
            particles.hasTrailData = true;
            // Room is made for the full capacity, not just for the live particles, so the
            // histories match the slots that may be filled later.
            particles.trailData.Reserve(particles.GetCapacity(), -1);
            particles.trailData.ResetAll();
        }
    }
    else
        particles.hasTrailData = false;
    if (modules.lights.enabled && !particles.hasLightData)
    {
        // Sized to the live count with zeros, so particles already alive when the module is
        // switched on start from a defined value.
        particles.lightData.clear();
        particles.lightData.reserve(particles.GetCapacity());
        particles.lightData.resize_with_value(particles.GetCount(), 0.0f);
        particles.hasLightData = true;
    }
    if (modules.customData.enabled)
        for (int stream = 0; stream < CustomDataModule::kStreams; ++stream)
            if (modules.customData.mode[stream] != 0 && !particles.hasCustomData[stream])
                particles.EnableCustomData(stream);
    // With the flag off, size is taken from x alone. A script that asked for separate axes keeps
    // them even when no module needs them.
    if (!need3DSize && !system.uses3DSizeFromScript)
        particles.uses3DSize = false;
    if (!need3DRotation && !system.uses3DRotationFromScript)
        particles.uses3DRotation = false;
}

// Makes room for new particles from the next group of four on, so they do not share a group with
// older ones. It trims requested to what fits, gives the old count in first and returns the
// aligned start. With 5 live and 6 requested it returns 8 and sets the count to 16. The caller
// must then set the true count, even when requested comes back as 0.
uint32_t ParticleSystem::ReserveNewParticles(ParticleSystem& system, ParticleArrays& particles, uint32_t& requested,
                                             uint32_t& first)
{
    const uint32_t count = particles.GetCount();
    const uint32_t maximum = MaxParticles(system);
    // A maximum lowered below the live count leaves no room (the plain
    // difference would wrap and let new particles overwrite live ones).
    if (count >= maximum)
        requested = 0;
    // Added in 64 bits, since a large request could wrap a 32-bit sum and slip under the maximum.
    const uint64_t wanted = uint64_t(count) + requested;
    uint32_t total = wanted < maximum ? uint32_t(wanted) : maximum;
    if (total < count)
        total = count;
    // With 8 live, a maximum of 10 and 5 requested, the request is cut to 2.
    if (requested > total - count)
        requested = total - count;
    const uint32_t size = RoundUp4(RoundUp4(count) + requested);
    // Capacity is asked for in multiples of 32, so a few extra particles do not force a new
    // allocation each time.
    particles.Reserve(RoundUp32(size));
    particles.SetCount(size);
    first = total < count ? total : count;
    return RoundUp4(first);
}

// Registers the system once; a managerIndex of zero or more means it is already listed. Storage is
// reserved at this point to spare growth during the first updates.
void ParticleSystem::AddToManager(ParticleSystem& system)
{
    if (system.managerIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& systems = GetParticleSystemManagerList();
    // Doubling keeps the cost of growing the list low: room for 1, 2, 4, 8 systems and so on.
    if (systems.size() == systems.capacity())
        systems.reserve(systems.capacity() == 0 ? 1 : systems.capacity() * 2);
    system.managerIndex = int32_t(systems.size());
    systems.push_back(&system);

    // Read as unsigned, a negative estimate becomes huge and ends up at the limit.
    uint32_t estimate = uint32_t(EstimateMaxParticles(system));
    if (estimate > kMaxEstimatedParticles)
        estimate = kMaxEstimatedParticles;
    const uint32_t maximum = MaxParticles(system);
    const uint32_t capacity = maximum < estimate ? maximum : estimate;
    system.GetParticles().Reserve(RoundUp32(capacity));
}

// Removal takes constant time but does not keep the list's order. An unlisted system is ignored,
// so calling this twice does no harm.
void ParticleSystem::RemoveFromManager(ParticleSystem& system)
{
    if (system.managerIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& systems = GetParticleSystemManagerList();
    const uint32_t index = uint32_t(system.managerIndex);
    // The last system takes the freed place.
    ParticleSystem* last = systems.back();
    systems[index] = last;
    last->managerIndex = int32_t(index);
    systems.pop_back();
    // This must come last: when the system is itself the last entry, the line that updates the
    // moved system has just given it a valid index again.
    system.managerIndex = -1;
}

// Adds a steady part, rates times lifetime, to the largest number of burst particles alive
// together. Rates of 10 and 0 with a lifetime of 2.5 give 25. The result guides a reservation and
// does not limit emission.
int32_t ParticleSystem::EstimateMaxParticles(const ParticleSystem& system)
{
    const ParticleSystemModules& modules = system.GetModules();
    const Vector2f lifetime = CurveRange(modules.initial.startLifetime);
    const Vector2f rate = CurveRange(modules.emission.rateOverTime);
    const Vector2f distanceRate = CurveRange(modules.emission.rateOverDistance);
    const int32_t rateCount = CeilToInt32((rate.x + distanceRate.x) * lifetime.x);

    const EmissionModule& emission = modules.emission;
    // The stored count is forced into the range of the burst array, so the loops below cannot run
    // past it.
    const int32_t burstCount = emission.m_BurstCount < 0                            ? 0
                               : emission.m_BurstCount > EmissionModule::kMaxBursts ? EmissionModule::kMaxBursts
                                                                                    : emission.m_BurstCount;
    uint32_t best = 0;
    for (int32_t i = 0; i < burstCount; ++i)
    {
        // Each burst opens a window lasting one lifetime, and later bursts inside it are added.
        // The inner loop stops at the first burst outside, so it relies on rising times. For
        // bursts of 10, 20 and 30 at 0, 1 and 3 seconds with a lifetime of 2, the windows hold 30,
        // 50 and 30, so the best is 50.
        const float end = emission.m_Bursts[i].time + lifetime.y;
        uint32_t sum = emission.m_Bursts[i].maxCount;
        for (int32_t j = i + 1; j < burstCount && double(end) >= double(emission.m_Bursts[j].time); ++j)
            sum += emission.m_Bursts[j].maxCount;
        best = sum > best ? sum : best;
    }
    // Added as unsigned numbers, where an overflow wraps instead of being undefined.
    return int32_t(best + uint32_t(rateCount));
}

namespace
{
// One system of the sub-emitter walk: its longest chain of target
// lifetimes, once it is known.
struct SubEmitterVisit
{
    const ParticleSystem* system;
    float tail;
    // False while the walk is still below this system, which is how a loop back to it is
    // recognised.
    bool done;
};

// The longest chain of lifetimes below `system`: each system is walked once
// (a later path reuses its result) and a system on the current path ends
// the chain there.
float LongestSubEmitterTail(const ParticleSystem& system, dynamic_array<SubEmitterVisit>& visits)
{
    // A negative result tells the caller that the system is on the current path. A finished system
    // returns its stored tail, so shared targets are not walked again.
    for (const SubEmitterVisit& visit : visits)
        if (visit.system == &system)
            return visit.done ? visit.tail : -1.0f;
    // An index is kept rather than a reference, because the recursive calls add entries and may
    // move the array.
    const uint32_t at = visits.size();
    visits.push_back({&system, 0.0f, false});
    float tail = 0.0f;
    for (const SubEmitterData& entry : system.GetModules().sub.subEmitters)
    {
        const ParticleSystem* emitter = entry.GetEmitter();
        if (emitter == nullptr)
            continue;
        // A target that leads back onto the path adds nothing, not even its own lifetime, which
        // ends the recursion on loops.
        const float below = LongestSubEmitterTail(*emitter, visits);
        if (below < 0.0f)
            continue;
        const float lifetime = CurveRange(emitter->GetModules().initial.startLifetime).y;
        // For a system feeding B with lifetime 2, which feeds C with lifetime 3, C has tail 0, B
        // has 3 and the system 5. With several targets the longest chain wins.
        tail = std::fmax(tail, float(double(lifetime) + double(below)));
    }
    visits[at].tail = tail;
    visits[at].done = true;
    return tail;
}
} // namespace

// Gives the time until the last descendant can be gone, counted from base: a base of 4 and a tail
// of 5 give 9. A system without targets other than itself gives 0, not base.
float ParticleSystem::GetMaxSubEmitterLifetime(const ParticleSystem& system, float base)
{
    dynamic_array<SubEmitterVisit> visits(kMemTempAlloc);
    const float tail = LongestSubEmitterTail(system, visits);
    bool any = false;
    for (const SubEmitterData& entry : system.GetModules().sub.subEmitters)
    {
        const ParticleSystem* emitter = entry.GetEmitter();
        // A system that names just itself does not count as having sub-emitters.
        any |= emitter != nullptr && emitter != &system;
    }
    return any ? float(double(tail) + double(base)) : 0.0f;
}
