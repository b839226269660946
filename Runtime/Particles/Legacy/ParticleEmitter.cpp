/*
 * Owns the particle records of one game object and runs their frame, along with the random
 * generators and the list of active emitters shared by the process. UpdateLegacyParticleEmitters
 * walks that list into UpdateParticleSystem, where TimedEmit turns rates into a count and Emit
 * grows the array and has the derived kind's InitParticles fill the new tail. The animator and the
 * collider then work on the same array and on m_Info, which therefore has to be filled before they
 * run. Scripts enter beside this path through EmitFromScript, EmitOne, SetParticles and
 * GetParticles.
 */
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
// Indexed by LegacyParticleGenerator, and the initial s_Rands below must repeat the same seeds in
// the same order; otherwise the draws before the first reset would follow another sequence than
// those after it.
constexpr uint32_t kSeeds[kLegacyRandCount] = {5u, 3u, 4u, 2u};
Rand s_Rands[kLegacyRandCount] = {Rand(5u), Rand(3u), Rand(4u), Rand(2u)};

// Linked through each emitter's own m_ActiveNode, so an emitter can be in the list once at most.
List<ParticleEmitter> s_ActiveEmitters;

void ResetEmissionRand()
{
    ResetLegacyParticleRand(kLegacyRandEmission);
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

bool IsGameObjectActive(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

// --- Generators and conversions ----------------------------------------------------

Rand& GetLegacyParticleRand(LegacyParticleGenerator which)
{
    // The reference is to shared state: each draw moves the sequence on for every later user of
    // that generator.
    return s_Rands[which];
}

uint32_t GetLegacyParticleRandSeed(LegacyParticleGenerator which)
{
    return kSeeds[which];
}

void ResetLegacyParticleRand(LegacyParticleGenerator which)
{
    s_Rands[which].SetSeed(kSeeds[which]);
}

uint8_t LegacyFloatToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // 0.5 gives 127.5 + 0.5 = 128, and LegacyColorToFloats turns that into 128 / 255, about 0.502,
    // so a float colour does not survive the round trip exactly.
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

ColorRGBA32 LegacyColorToBytes(const ColorRGBAf& color)
{
    return ColorRGBA32(LegacyFloatToByte(color.r), LegacyFloatToByte(color.g), LegacyFloatToByte(color.b),
                       LegacyFloatToByte(color.a));
}

ColorRGBAf LegacyColorToFloats(ColorRGBA32 color)
{
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

List<ParticleEmitter>& GetActiveLegacyEmitters()
{
    return s_ActiveEmitters;
}

void UpdateLegacyParticleEmitters()
{
    if (!IsPlayModeActive())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const float deltaTime = time->GetDeltaTime();
    // Written as a negated comparison so that a NaN delta time also leaves.
    if (!(deltaTime >= 0.0001f))
        return;
    // Handlers run inside the walk (collision messages): each emitter is
    // found again from its id, so one destroyed or deactivated meanwhile is
    // skipped.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    s_ActiveEmitters.ForEach([&ids](ParticleEmitter& emitter) { ids.push_back(emitter.GetInstanceID()); });
    for (int32_t id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        // The map returns a plain Object, so its type is confirmed before the cast below.
        if (object == nullptr || !object->IsDerivedFrom(ParticleEmitter::GetTypeStatic()))
            continue;
        ParticleEmitter* emitter = static_cast<ParticleEmitter*>(object);
        if (emitter->IsInActiveList())
            emitter->UpdateParticleSystem(deltaTime);
    }
}

// --- ParticleEmitter ----------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(ParticleEmitter, 88, .isAbstract = true, .initCallback = ParticleEmitter::InitializeClass,
                      .cleanupCallback = ParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Particles(kMemParticles), m_ActiveNode(this)
{
}

ParticleEmitter::~ParticleEmitter() = default;

void ParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Register(&ResetEmissionRand);
}

void ParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Unregister(&ResetEmissionRand);
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so a field that is moved, added or removed
    // changes what existing data reads as.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    transfer.Transfer(worldVelocity, "worldVelocity");
    transfer.Transfer(localVelocity, "localVelocity");
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    // Version 1 stored the share 40 times larger.
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
            emitterVelocityScale /= 40.0f;
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    // Runs after the version 1 division, so the ranges apply to current units: an old share of 2
    // is checked as 0.05.
    if constexpr (TransferFunction::IsReading())
    {
        LegacyStoredValues values;
        CheckStoredValues(values);
        values.Report(transfer, GetType()->className, GetName());
    }
}

void ParticleEmitter::CheckStoredValues(LegacyStoredValues& values)
{
    // The second argument is the default taken by a bad value. These defaults repeat those in
    // Reset and in the member initialisers, so the three places have to change together. Energies
    // and rates may be negative here; energies later pass through ClampLegacyEnergy, and TimedEmit
    // raises a negative count to 0.
    const float count = LegacyStoredValues::kCountLimit;
    values.Check(minSize, 0.1f, 0.0f);
    values.Check(maxSize, 0.1f, 0.0f);
    values.Check(minEnergy, 3.0f, -count, count);
    values.Check(maxEnergy, 3.0f, -count, count);
    values.Check(minEmission, 50.0f, -count, count);
    values.Check(maxEmission, 50.0f, -count, count);
    values.Check(emitterVelocityScale, 0.05f);
    values.CheckVector(worldVelocity);
    values.CheckVector(localVelocity);
    values.CheckVector(rndVelocity);
    values.CheckVector(tangentVelocity);
    values.Check(angularVelocity, 0.0f);
    values.Check(rndAngularVelocity, 0.0f);
}

void ParticleEmitter::Reset()
{
    // The lines below restore settings only; live particles, the emission accumulator and the
    // emitter positions stay as they are.
    Super::Reset();
    minSize = maxSize = 0.1f;
    minEnergy = maxEnergy = 3.0f;
    minEmission = maxEmission = 50.0f;
    emitterVelocityScale = 0.05f;
    worldVelocity = localVelocity = tangentVelocity = rndVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    useWorldSpace = true;
    rndRotation = false;
    rndAngularVelocity = angularVelocity = 0.0f;
    m_Enabled = m_Emit = true;
    m_OneShot = false;
}

void ParticleEmitter::SetEnabled(bool enabled)
{
    // List membership does not change: a disabled emitter stays in the active list and
    // UpdateParticleSystem leaves early, which freezes its particles where they are.
    m_Enabled = enabled;
}

void ParticleEmitter::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // ShouldAutodestruct reads this flag, so an emitter that is activated again must emit anew
    // before having stopped counts towards destruction.
    m_Info.hasEmitted = false;
    m_ActiveNode.RemoveFromList();
}

void ParticleEmitter::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (IsGameObjectActive(*this))
        ResetEmitterPositions();
    // TimedEmit starts a one-shot burst only when the array is empty, so leftover particles would
    // hold back the new burst.
    if (m_OneShot)
        ClearParticles();
    UpdateActiveListMembership();
}

void ParticleEmitter::UpdateActiveListMembership()
{
    if (IsGameObjectActive(*this))
    {
        // An emitter already in the list keeps its place, which keeps the update order and the
        // sequence of shared random draws steady.
        if (!m_ActiveNode.IsInList())
            s_ActiveEmitters.push_back(m_ActiveNode);
    }
    else
        m_ActiveNode.RemoveFromList();
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateActiveListMembership();
    // While emission is off TimedEmit does not run and emitterPosition goes stale. Without the
    // reset, the whole distance travelled meanwhile would count as one frame's motion.
    if (emit)
        ResetEmitterPositions();
}

void ParticleEmitter::ClearParticles()
{
    // For a one-shot emitter that is still emitting, an empty array also permits another burst at
    // its next update.
    m_Particles.resize_uninitialized(0);
    UpdateActiveListMembership();
}

void ParticleEmitter::ResetEmitterPositions()
{
    const Transform* transform = TransformOf(*this);
    // Particles simulated in local space are stored relative to the emitter, whose own position is
    // then the origin.
    if (useWorldSpace && transform != nullptr)
        emitterPosition = previousEmitterPosition = transform->GetPosition();
    else
        emitterPosition = previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
}

void ParticleEmitter::CalculateEmitVelocity(Vector3f& velocity, Matrix3x3f& matrix, float inverseDeltaTime)
{
    const Transform* transform = TransformOf(*this);
    matrix.SetIdentity();
    if (useWorldSpace)
    {
        if (transform != nullptr)
        {
            // The position is refreshed here as well, because emissions from scripts do not pass
            // through TimedEmit.
            emitterPosition = transform->GetPosition();
            QuaternionToMatrix3x3(transform->GetRotation(), matrix);
        }
        // The last term passes on part of the emitter's motion: 0.5 units in 0.02 s is 25 units a
        // second, and a scale of 0.05 adds 1.25. An inverse of 0, as EmitFromScript passes,
        // removes it.
        velocity = matrix.MultiplyVector3(localVelocity) + worldVelocity +
                   (emitterPosition - previousEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    else
    {
        const Vector3f world =
            transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity;
        velocity = localVelocity + world;
    }
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    m_Info.maxParticleSize = maxSize;
    m_Info.maxParticleSizeGrown = maxSize;
    m_Info.maxEnergy = ClampLegacyEnergy(maxEnergy);
    m_Info.useWorldSpace = useWorldSpace;
    // Set but not cleared here, so it still holds after emission is switched off, which is the
    // case ShouldAutodestruct looks for.
    if (m_Emit)
        m_Info.hasEmitted = true;
    m_Info.isEmitting = m_Emit;

    ParticleAnimator* animator =
        static_cast<ParticleAnimator*>(gameObject->QueryComponentByType(ParticleAnimator::GetTypeStatic()));
    // A finished one-shot that is due for destruction must not burst again: the refilled array
    // would keep Update from finding it empty, and the game object would live on.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_Info)))
        TimedEmit(deltaTime);
    // New particles are aged in the frame of their birth; InitLife adds energy to make up for it.
    if (animator != nullptr)
        animator->Update(m_Particles, m_Info, deltaTime);

    // The collider's messages run script handlers, which may destroy this
    // emitter or its game object: both are found again afterwards.
    const int32_t id = GetInstanceID();
    if (auto* collider = static_cast<WorldParticleCollider*>(
            gameObject->QueryComponentByType(WorldParticleCollider::GetTypeStatic())))
    {
        collider->Update(m_Particles, m_Info, deltaTime);
        // The lookup has to stand first: if this emitter is gone, the short circuit avoids
        // touching its members.
        if (FindObjectInInstanceIDMap(id) != this || GetGameObjectPtr() == nullptr)
            return;
        gameObject = GetGameObjectPtr();
    }
    // Comes last, once the animator and the collider are done with the positions and the box.
    if (auto* renderer =
            static_cast<ParticleRenderer*>(gameObject->QueryComponentByType(ParticleRenderer::GetTypeStatic())))
        renderer->SetTransformInfoDirty();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    const float limit = float(kMaxLegacyParticles);
    // A continuous emitter needs room for a full life of emission, rounded up: energy 1.5 at rate
    // 3 is 4.5 particles, so 5. A one-shot needs a single burst, rounded to nearest.
    int32_t capacity = !m_OneShot ? TruncateLegacyCount(std::min(maxEnergy * maxEmission, limit) + 0.99999994f)
                                  : TruncateLegacyCount(std::min(maxEmission, limit) + 0.5f);
    // Needed although the product was limited: in float, 16250 + 0.99999994 rounds to 16251.
    capacity = std::min(capacity, kMaxLegacyParticles);
    m_Particles.reserve(uint32_t(capacity));

    Rand& rand = GetLegacyParticleRand(kLegacyRandEmission);
    // Drawn on every call, even when nothing will be emitted, so the shared sequence moves by one
    // step per call. An r of 0 gives maxEmission, and values near 1 approach minEmission.
    const float r = rand.GetFloat();
    const float rate = std::min((1.0f - r) * maxEmission + r * minEmission, float(capacity));
    int32_t toEmit = 0;
    // The accumulator carries fractions between frames: a rate of 50 at 0.016 s adds 0.8, so the
    // first frame emits none, and the second reaches 1.6, emits one and keeps 0.6. A sum that is
    // not finite restarts at 0 instead of spoiling later frames.
    if (!m_OneShot)
    {
        const float accumulated = rate * deltaTime + emissionAccumulator;
        const float whole = std::isfinite(accumulated) ? std::trunc(accumulated) : 0.0f;
        toEmit = TruncateLegacyCount(whole);
        emissionAccumulator = std::isfinite(accumulated) ? accumulated - whole : 0.0f;
    }
    else if (m_Particles.empty())
        toEmit = TruncateLegacyCount(rate + 0.5f);
    // Counting against the reserved capacity means the Emit below needs no larger array. Particles
    // cut off here are lost, since the accumulator has already given up their whole part.
    const int64_t room = int64_t(m_Particles.capacity()) - int64_t(m_Particles.size());
    toEmit = int32_t(std::max<int64_t>(0, std::min<int64_t>(toEmit, room)));

    const Transform* transform = TransformOf(*this);
    if (useWorldSpace && transform != nullptr)
    {
        // Shifted even in frames that emit nothing, so that the difference spans one frame only.
        // The old position must be saved before the new one is read.
        previousEmitterPosition = emitterPosition;
        emitterPosition = transform->GetPosition();
    }
    else
        emitterPosition = previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // The fallback of 1 avoids dividing by a zero or tiny delta time.
    if (toEmit > 0)
        Emit(uint32_t(toEmit), deltaTime > 1e-5f ? 1.0f / deltaTime : 1.0f);
}

void ParticleEmitter::Emit(uint32_t count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    // Both positions start at the origin. Without this reset, an emitter placed elsewhere could
    // seem to have jumped there in one frame and fling its first particles.
    if (m_FirstEmission)
    {
        ResetEmitterPositions();
        m_FirstEmission = false;
    }
    const uint32_t oldCount = m_Particles.size();
    // Summed in 64 bits so that a huge count cannot wrap to a small total and shrink the array.
    const uint32_t newCount = uint32_t(std::min<uint64_t>(uint64_t(oldCount) + count, kMaxLegacyParticles));
    if (newCount <= oldCount)
        return;
    m_Particles.resize_initialized(newCount);
    Vector3f velocity;
    Matrix3x3f matrix;
    CalculateEmitVelocity(velocity, matrix, inverseDeltaTime);
    // Starting at oldCount leaves the live particles untouched.
    InitParticles(m_Particles, velocity, matrix, oldCount);
}

void ParticleEmitter::EmitFromScript(int32_t count)
{
    // A negative count would wrap as unsigned and drop a live particle.
    if (count <= 0)
        return;
    ResetEmitterPositions();
    Emit(uint32_t(count), 0.0f);
}

void ParticleEmitter::EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                              ColorRGBA32 color, float rotationDegrees, float angularVelocityDegrees)
{
    if (int32_t(m_Particles.size()) >= kMaxLegacyParticles)
        return;
    ParticleRecord particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = LegacyDegreesToRadians(rotationDegrees);
    particle.angularVelocity = LegacyDegreesToRadians(angularVelocityDegrees);
    // Equal energies place the particle at the start of its colour keys.
    particle.energy = particle.startEnergy = energy;
    particle.color = color;
    m_Particles.push_back(particle);
    // Widens the existing box at once, so the particle is covered before the animator next
    // rebuilds it.
    m_Info.aabb.Encapsulate(position);
    UpdateActiveListMembership();
}

void ParticleEmitter::SetParticles(const LegacyScriptParticle* source, int32_t count)
{
    // A null source or a negative count empties the emitter instead of failing.
    if (source == nullptr || count < 0)
        count = 0;
    if (count > kMaxLegacyParticles)
    {
        ORVEX_ERROR("You are assigning more than %d particles", kMaxLegacyParticles);
        count = kMaxLegacyParticles;
    }
    m_Info.aabb.Init();
    m_Particles.resize_initialized(uint32_t(count));
    uint32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const LegacyScriptParticle& in = source[i];
        // Slot kept is written first and claimed only if the particle lives. Energies 2, 0 and 1
        // fill slot 0, then slot 1, which the third overwrites, leaving two. A dropped particle's
        // position has still widened the box.
        ParticleRecord& out = m_Particles[kept];
        out.position = in.position;
        m_Info.aabb.Encapsulate(in.position);
        out.velocity = in.velocity;
        out.size = in.size;
        out.rotation = LegacyDegreesToRadians(in.rotation);
        out.angularVelocity = LegacyDegreesToRadians(in.angularVelocity);
        out.energy = in.energy;
        // startEnergy is never below energy, so the colour ratio in the animator stays within one
        // life.
        out.startEnergy = std::max(in.energy, in.startEnergy);
        out.color = LegacyColorToBytes(in.color);
        if (out.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize_uninitialized(kept);
}

bool ParticleEmitter::GetParticles(LegacyScriptParticle* destination, int32_t first, int32_t count) const
{
    // The 64-bit sum keeps a large first plus count from overflowing. With 10 particles, first 8
    // and count 3 reach 11 and fail, leaving the destination untouched, while first 10 with count
    // 0 succeeds.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ORVEX_ERROR("Reading out of bounds particles");
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const ParticleRecord& in = m_Particles[uint32_t(first + i)];
        LegacyScriptParticle& out = destination[i];
        out.position = in.position;
        out.velocity = in.velocity;
        out.size = in.size;
        out.rotation = LegacyRadiansToDegrees(in.rotation);
        out.angularVelocity = LegacyRadiansToDegrees(in.angularVelocity);
        out.energy = in.energy;
        out.startEnergy = in.startEnergy;
        out.color = LegacyColorToFloats(in.color);
    }
    return true;
}

// --- Common start values ------------------------------------------------------------

void ParticleEmitter::InitLife(ParticleRecord& particle, float dt, Rand& rand) const
{
    const float r = rand.GetFloat();
    particle.startEnergy = ClampLegacyEnergy((1.0f - r) * maxEnergy + r * minEnergy);
    // Makes up for the ageing in the frame of birth: with startEnergy 3 and 0.02 s, energy starts
    // at 3.021 and the animator leaves 3.001, so the particle begins with its whole life ahead.
    particle.energy = particle.startEnergy + dt + 0.001f;
}

void ParticleEmitter::InitPosition(ParticleRecord& particle, const Vector3f& velocity, float dt, Rand& rand) const
{
    // Two independent draws spread a frame's particles, which would otherwise clump: the first
    // moves each up to dt along its velocity, the second places it somewhere on the emitter's path
    // since the previous position.
    particle.position = previousEmitterPosition;
    float r = rand.GetFloat();
    particle.position += velocity * ((1.0f - r) * dt);
    r = rand.GetFloat();
    particle.position += (emitterPosition - previousEmitterPosition) * r;
}

void ParticleEmitter::InitMotion(ParticleRecord& particle, const Matrix3x3f& matrix, Rand& rand) const
{
    const Vector3f q = rand.GetInsideUnitSphere();
    // Adds to the velocity already in the record, so the start velocity must be set before this
    // call. Scaling the unit sphere by rndVelocity gives an ellipsoid in the emitter's axes.
    particle.velocity +=
        matrix.MultiplyVector3(Vector3f(q.x * rndVelocity.x, q.y * rndVelocity.y, q.z * rndVelocity.z));
    // The draw happens only with random rotation on, so switching the setting shifts every later
    // number of this generator.
    if (rndRotation)
        particle.rotation = (1.0f - rand.GetFloat()) * 6.2831855f;
    else
        particle.rotation = 0.0f;
    const float r = rand.GetFloat();
    // Amounts to (1 - 2r) * rndAngularVelocity + angularVelocity: with 90 and 30 the spin lies
    // between -60 and 120 degrees a second, stored in radians.
    particle.angularVelocity =
        LegacyDegreesToRadians((1.0f - r) * rndAngularVelocity - r * rndAngularVelocity + angularVelocity);
}

void ParticleEmitter::InitSize(ParticleRecord& particle, Rand& rand) const
{
    // White holds unless the animator colours its particles, in which case Animate replaces it.
    particle.color = ColorRGBA32(255, 255, 255, 255);
    const float r = rand.GetFloat();
    particle.size = (1.0f - r) * maxSize + r * minSize;
}
