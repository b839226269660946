// The initial module's work (InitialModule, ParticleSystemModules.h): its
// limits after a read, reseeding, the start values of new particles and the
// per-step gravity. StartRange and Update run inside the system's update
// job and touch only that system's records; the gravity warning's flag is
// the one state shared by every job.

#include <atomic>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Gives new particles their start values by three routes and applies gravity in each step.
// StartRange and StartBatch draw values for four particles into a GroupStart and store them
// through WriteStartGroup, while FillScriptParticles fills only what a script left unset. All
// three advance randomState, so the number and order of draws decide what a seed produces, and
// Reseed restarts the sequence. Update adds gravity to the velocity and clears the animated
// velocity, so it has to come before the modules that add to the latter.
constexpr uint32_t kRotationDirectionKey = 0xFF2BB1A4u;
constexpr uint32_t kGravityModifierKey = 0xE2B7C3C3u;
constexpr float kMinimumLifetime = 1e-5f;

// These flags are shared by every system. exchange(true) returns the old value, so exactly one
// caller logs even when several jobs arrive together.
std::atomic<bool> s_GravityWarningLogged{false};
std::atomic<bool> s_MaxParticlesWarningLogged{false};

void Clamp(MinMaxCurve& curve, float low, float high)
{
    ClampCurveScalar(curve, low, high);
}

float LengthSquared(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

bool IsWorldSpace(const ParticleSystemMainSettings& main)
{
    return main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
}
} // namespace

void InitialModule::Reseed(const ParticleSystemMainSettings& main)
{
    randomState.Seed(main.randomSeed);
}

void InitialModule::CheckConsistency()
{
    // This limits the curve's scalar only. Values drawn from the curve can still come out smaller,
    // which is why each start path applies kMinimumLifetime again.
    Clamp(startLifetime, 0.05f, 100000.0f);
    Clamp(startSpeed, -100000.0f, 100000.0f);
    Clamp(startSize, 0.0f, 100000.0f);
    Clamp(startSizeY, 0.0f, 100000.0f);
    Clamp(startSizeZ, 0.0f, 100000.0f);
    Clamp(gravityModifier, -100000.0f, 100000.0f);
    // Negative counts must go first: the cast below would turn -1 into 4294967295, and the limit
    // would then become the largest count instead of 0.
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    if (uint32_t(maxNumParticles) > ParticleArrays::kMaxCount)
    {
        if (!s_MaxParticlesWarningLogged.exchange(true))
            ORVEX_WARNING("The ParticleSystem's maxParticles %d is more than a system can hold; using %u.",
                          maxNumParticles, ParticleArrays::kMaxCount);
        maxNumParticles = int32_t(ParticleArrays::kMaxCount);
    }
    // The negated test also catches NaN, which becomes 0.
    if (!(randomizeRotationDirection >= 0.0f))
        randomizeRotationDirection = 0.0f;
    if (randomizeRotationDirection > 1.0f)
        randomizeRotationDirection = 1.0f;
}

// Only births through StartRange use these values, since it passes `inherit` as true and
// StartBatch passes false. They must therefore be set before StartRange is called.
void InitialModule::SetInheritedValues(uint32_t color, const Vector3f& sizeScale, const Vector3f& rotation,
                                       const Vector3f& axis)
{
    inheritedColor = color;
    inheritedSizeScale = sizeScale;
    inheritedRotation = rotation;
    inheritedAxisOfRotation = axis;
}

namespace
{
// The start values of one group of four new particles.
struct GroupStart
{
    uint32_t seeds[4];
    Lanes4 lifetime;
    // In percent of the lifetime: 0 at birth, 100 at the end.
    Lanes4 age;
    Lanes4 size[3];
    // Indexed x, y, z; flat rotation uses entry 2 alone.
    Lanes4 rotation[3];
    uint32_t colors[4];
};

// The emitter matrix's translation and its third column, normalised (zero
// when it is 1e-5 long or less).
void EmissionPlace(const Matrix4x4f& matrix, Vector3f& position, Vector3f& direction)
{
    position = matrix.GetPosition();
    // Matrix elements are stored column by column, so 8 to 10 are the third column.
    direction = Vector3f(matrix.m_Data[8], matrix.m_Data[9], matrix.m_Data[10]);
    const float length = LengthSquared(direction);
    // The cutoff applies to the squared length: an axis 0.003 long gives 9e-6 and becomes zero,
    // while one 0.004 long gives 1.6e-5 and is normalised. The zero result avoids dividing by
    // almost nothing.
    direction = length > 1e-5f ? direction * (1.0f / std::sqrt(length)) : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// `group` must point to a GroupStart, a type local to this file. This fills its sizes, rotations
// and colours; seeds, lifetime and age are the caller's part and must be set before
// WriteStartGroup reads them.
void InitialModule::DrawStartGroup(const ParticleArrays& particles, const Lanes4& t, bool inherit, void* group)
{
    GroupStart& g = *static_cast<GroupStart*>(group);
    Rand4& random = randomState;
    g.size[0] = startSize.Evaluate4(t, random.GetFloat());
    g.size[1] = g.size[0];
    g.size[2] = g.size[0];
    // The extra draws happen only when the arrays hold three sizes and the setting asks for them;
    // otherwise y and z repeat x. Switching size3D thus shifts every later draw of the sequence.
    if (particles.uses3DSize && size3D)
    {
        g.size[1] = startSizeY.Evaluate4(t, random.GetFloat());
        g.size[2] = startSizeZ.Evaluate4(t, random.GetFloat());
    }
    // Added before WriteStartGroup applies the random sign, so a particle whose rotation is
    // flipped has the inherited part negated as well.
    const Vector3f added = inherit ? inheritedRotation : Vector3f(0.0f, 0.0f, 0.0f);
    g.rotation[2] = startRotation.Evaluate4(t, random.GetFloat()) + Lanes4(added.z);
    g.rotation[0] = Lanes4(0.0f);
    g.rotation[1] = Lanes4(0.0f);
    if (particles.uses3DRotation && rotation3D)
    {
        g.rotation[0] = startRotationX.Evaluate4(t, random.GetFloat()) + Lanes4(added.x);
        g.rotation[1] = startRotationY.Evaluate4(t, random.GetFloat()) + Lanes4(added.y);
    }
    startColor.Evaluate4Color32(t, random.GetFloat(), g.colors);
}

// Stores the first `lanes` entries of the group at `base` and onward. The slots must already
// exist, since nothing is resized here.
void InitialModule::WriteStartGroup(ParticleArrays& particles, uint32_t base, uint32_t lanes, const void* group,
                                    const Matrix4x4f& emitterMatrix, bool inherit,
                                    const Vector3f& birthEmitterVelocity) const
{
    const GroupStart& g = *static_cast<const GroupStart*>(group);
    Vector3f position;
    Vector3f direction;
    EmissionPlace(emitterMatrix, position, direction);
    // Without inheritance the factors are neutral, a scale of 1 and an all-ones colour, so the
    // loop below needs no separate case.
    const Vector3f sizeScale = inherit ? inheritedSizeScale : Vector3f(1.0f, 1.0f, 1.0f);
    const uint32_t colorScale = inherit ? inheritedColor : 0xFFFFFFFFu;
    // An inherited axis of almost no length falls back to the z axis, so a zero vector is never
    // stored as an axis of rotation.
    const bool hasInheritedAxis = inherit && LengthSquared(inheritedAxisOfRotation) > 1e-5f;
    const Vector3f axis = hasInheritedAxis ? inheritedAxisOfRotation : Vector3f(0.0f, 0.0f, 1.0f);
    // Taken from the particles' seeds under a separate key, not from randomState, so it uses up no
    // draw.
    const Lanes4 signRandom = ParticleRandom4(g.seeds, kRotationDirectionKey);
    for (uint32_t k = 0; k < lanes; ++k)
    {
        const uint32_t i = base + k;
        // With the setting at 0.25, a fraction of 0.6 keeps the rotation and one of 0.1 negates
        // it; the setting is thus roughly the share of flipped particles.
        const float sign = randomizeRotationDirection < signRandom[k] ? 1.0f : -1.0f;
        particles.randomSeed[i] = g.seeds[k];
        particles.position.x[i] = position.x;
        particles.position.y[i] = position.y;
        particles.position.z[i] = position.z;
        // Only the emission direction is stored, of length 1 or 0; startSpeed is not read here.
        particles.velocity.x[i] = direction.x;
        particles.velocity.y[i] = direction.y;
        particles.velocity.z[i] = direction.z;
        particles.animatedVelocity.x[i] = 0.0f;
        particles.animatedVelocity.y[i] = 0.0f;
        particles.animatedVelocity.z[i] = 0.0f;
        // The floor keeps the reciprocal finite, at most 100000. A NaN lifetime fails the
        // comparison and takes the floor too.
        const float life = g.lifetime[k] > kMinimumLifetime ? g.lifetime[k] : kMinimumLifetime;
        particles.invStartLifetime[i] = 1.0f / life;
        particles.agePercent[i] = g.age[k];
        // Negative sizes become 0 before the inherited scale is applied.
        particles.startSize.x[i] = (g.size[0][k] > 0.0f ? g.size[0][k] : 0.0f) * sizeScale.x;
        if (particles.uses3DSize)
        {
            particles.startSize.y[i] = (g.size[1][k] > 0.0f ? g.size[1][k] : 0.0f) * sizeScale.y;
            particles.startSize.z[i] = (g.size[2][k] > 0.0f ? g.size[2][k] : 0.0f) * sizeScale.z;
        }
        particles.rotation.z[i] = g.rotation[2][k] * sign;
        if (particles.uses3DRotation)
        {
            particles.rotation.x[i] = g.rotation[0][k] * sign;
            particles.rotation.y[i] = g.rotation[1][k] * sign;
        }
        // The arrays behind these flags are optional. Each one present gets a start value, so that
        // a new particle does not depend on what its slot held before.
        if (particles.hasAngularVelocity)
        {
            particles.angularVelocity.z[i] = 0.0f;
            if (particles.uses3DRotation)
            {
                particles.angularVelocity.x[i] = 0.0f;
                particles.angularVelocity.y[i] = 0.0f;
            }
        }
        if (particles.hasInitialVelocity)
        {
            particles.initialVelocity.x[i] = birthEmitterVelocity.x;
            particles.initialVelocity.y[i] = birthEmitterVelocity.y;
            particles.initialVelocity.z[i] = birthEmitterVelocity.z;
        }
        particles.startColor[i] = MultiplyColor32Rounded(g.colors[k], colorScale);
        if (particles.hasAxisOfRotation)
        {
            particles.axisOfRotation.x[i] = axis.x;
            particles.axisOfRotation.y[i] = axis.y;
            particles.axisOfRotation.z[i] = axis.z;
        }
        // Extra per-particle data starts at zero, to be filled by whatever uses it.
        for (int32_t a = 0; a < particles.auxiliaryCount; ++a)
            particles.auxiliary[a][i] = 0.0f;
        if (particles.hasLightData)
            particles.lightData[i] = 0.0f;
        if (particles.hasTriggerState)
            particles.triggerState[i] = 0;
        if (inherit && particles.hasTrailData)
            particles.trailData.ResetSlot(i);
        for (int stream = 0; stream < ParticleArrays::kCustomDataStreams; ++stream)
            if (particles.hasCustomData[stream])
                for (dynamic_array<float>& component : particles.customData[stream])
                    component[i] = 0.0f;
    }
}

// The arrays must already include the new particles: values go into every slot from `first` up to
// the current count, which stays unchanged.
void InitialModule::StartRange(const ParticleSystemMainSettings& main, ParticleArrays& particles,
                               const Matrix4x4f& emitterMatrix, uint32_t first, float emissionTime)
{
    const uint32_t count = particles.GetCount();
    // Start curves are read at the system's time, not at a particle's age: 2.5 seconds into a 5
    // second system gives t = 0.5.
    const Lanes4 t(emissionTime / main.lengthInSec);
    for (uint32_t base = first; base < count; base += 4)
    {
        // Lanes past the count are drawn but not stored.
        const uint32_t lanes = count - base < 4 ? count - base : 4;
        GroupStart group;
        // Seeds come before the lifetime here, while StartBatch draws them after it. Swapping the
        // two would change what a given seed emits.
        randomState.GetUInt(group.seeds);
        group.lifetime = startLifetime.Evaluate4(t, randomState.GetFloat());
        group.age = Lanes4(0.0f);
        DrawStartGroup(particles, t, true, &group);
        WriteStartGroup(particles, base, lanes, &group, emitterMatrix, true, Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// `count` is the running write position. Particles are stored from it onward and it grows by the
// number stored, so the arrays need room for up to batch.count more.
void InitialModule::StartBatch(const ParticleSystemMainSettings& main, ParticleArrays& particles,
                               const Matrix4x4f& emitterMatrix, const Vector3f& emitterVelocity,
                               const EmissionBatch& batch, uint32_t& count)
{
    const Lanes4 t(batch.emitTime / main.lengthInSec);
    // Signed, so that taking 4 from a last group of 1 to 3 goes below zero and does not wrap.
    int64_t left = batch.count;
    for (uint32_t first = 0; first < batch.count; first += 4)
    {
        GroupStart group;
        Lanes4 bornAge;
        for (int j = 0; j < 4; ++j)
        {
            const uint32_t lane = first + uint32_t(j);
            // Spread particles were born at different moments. With elapsed 0, offset 0.5 and
            // spacing 0.01, the first three are 0.005, 0.015 and 0.025 seconds old; those past
            // spreadCount all share `elapsed`.
            bornAge[j] =
                lane < batch.spreadCount ? batch.elapsed + (batch.offset + float(lane)) * batch.spacing : batch.elapsed;
        }
        group.lifetime = startLifetime.Evaluate4(t, randomState.GetFloat());
        Lanes4 remaining;
        bool anyAlive = false;
        for (int j = 0; j < 4; ++j)
        {
            const float life = group.lifetime[j] > kMinimumLifetime ? group.lifetime[j] : kMinimumLifetime;
            remaining[j] = life - bornAge[j];
            anyAlive |= remaining[j] > 0.0f;
            // A life of 2 seconds with 1.5 remaining gives (1 - 0.5 * 1.5) * 100 = 25 percent.
            group.age[j] = (1.0f - (1.0f / life) * remaining[j]) * 100.0f;
        }
        const uint32_t lanes = left < 4 ? uint32_t(left) : 4u;
        left -= 4;
        // When all four lanes have outlived their lifetime the group is dropped, having used up
        // only its lifetime draw. A mixed group is stored whole, so some stored particles can
        // start with an age of 100 or more.
        if (!anyAlive)
            continue;
        randomState.GetUInt(group.seeds);
        DrawStartGroup(particles, t, false, &group);
        WriteStartGroup(particles, count, lanes, &group, emitterMatrix, false, emitterVelocity);
        count += lanes;
    }
}

// The records must arrive with the script's own values in the fields marked in `set`; those are
// left alone, except that remainingLifetime is always written.
void InitialModule::FillScriptParticles(const ParticleSystemMainSettings&, const ParticleArrays& particles,
                                        const Matrix4x4f& emitterMatrix, const ScriptEmitParameters& parameters,
                                        ManagedParticle* records, uint32_t n)
{
    const bool* set = parameters.set;
    const Vector3f position = emitterMatrix.GetPosition();
    const Vector3f direction(emitterMatrix.m_Data[8], emitterMatrix.m_Data[9], emitterMatrix.m_Data[10]);
    // Start curves are read at their beginning here, whatever the system's current time.
    const Lanes4 t(0.0f);
    // Negative values and NaN both become 0.
    auto positive = [](float v) { return v > 0.0f ? v : 0.0f; };
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!set[kScriptEmitPosition])
            records[i].position = position;
        if (!set[kScriptEmitVelocity])
            records[i].velocity = direction;
        if (!set[kScriptEmitAxisOfRotation] && particles.hasAxisOfRotation)
            records[i].axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
        if (!set[kScriptEmitAngularVelocity])
            records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Each field draws per group of four, in this order.
    for (uint32_t base = 0; base < n; base += 4)
    {
        const uint32_t lanes = n - base < 4 ? n - base : 4;
        ManagedParticle* group = records + base;
        // A field the script has set takes no draw, so the flags also decide which random numbers
        // the later fields receive.
        if (!set[kScriptEmitRotation])
        {
            const Lanes4 z = startRotation.Evaluate4(t, randomState.GetFloat());
            Lanes4 x(0.0f);
            Lanes4 y(0.0f);
            if (particles.uses3DRotation)
            {
                y = startRotationY.Evaluate4(t, randomState.GetFloat());
                x = startRotationX.Evaluate4(t, randomState.GetFloat());
            }
            for (uint32_t k = 0; k < lanes; ++k)
                group[k].rotation = Vector3f(x[k], y[k], z[k]);
        }
        if (!set[kScriptEmitStartSize])
        {
            if (particles.uses3DSize)
            {
                // Drawn z, y, x, unlike the x, y, z of DrawStartGroup. Each order is part of the
                // sequence its path produces.
                const Lanes4 z = startSizeZ.Evaluate4(t, randomState.GetFloat());
                const Lanes4 y = startSizeY.Evaluate4(t, randomState.GetFloat());
                const Lanes4 x = startSize.Evaluate4(t, randomState.GetFloat());
                for (uint32_t k = 0; k < lanes; ++k)
                    group[k].startSize = Vector3f(positive(x[k]), positive(y[k]), positive(z[k]));
            }
            else
            {
                // One draw serves all three components, so flat sizes stay uniform.
                const Lanes4 x = startSize.Evaluate4(t, randomState.GetFloat());
                for (uint32_t k = 0; k < lanes; ++k)
                    group[k].startSize = Vector3f(positive(x[k]), positive(x[k]), positive(x[k]));
            }
        }
        if (!set[kScriptEmitStartColor])
        {
            uint32_t colors[4];
            startColor.Evaluate4Color32(t, randomState.GetFloat(), colors);
            for (uint32_t k = 0; k < lanes; ++k)
                group[k].startColor = colors[k];
        }
        if (!set[kScriptEmitRandomSeed])
        {
            uint32_t seeds[4];
            // Always four seeds per group, even if fewer are stored: 5 particles use two groups,
            // and three seeds of the second are discarded.
            randomState.GetUInt(seeds);
            for (uint32_t k = 0; k < lanes; ++k)
                group[k].randomSeed = seeds[k];
        }
        if (!set[kScriptEmitStartLifetime])
        {
            const Lanes4 lifetime = startLifetime.Evaluate4(t, randomState.GetFloat());
            for (uint32_t k = 0; k < lanes; ++k)
            {
                const float life = lifetime[k] > kMinimumLifetime ? lifetime[k] : kMinimumLifetime;
                // A scripted particle begins with its whole life ahead, whether the lifetime was
                // drawn here or given by the script.
                group[k].startLifetime = life;
                group[k].remainingLifetime = life;
            }
        }
        else
            for (uint32_t k = 0; k < lanes; ++k)
                group[k].remainingLifetime = group[k].startLifetime;
    }
}

Vector3f InitialModule::GetGravity() const
{
    // A zero scalar means no gravity, and returning this early keeps systems without gravity from
    // logging the warning.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The physics query module's gravity is read here once its interface
    // exists; until then every system takes the default.
    if (!s_GravityWarningLogged.exchange(true))
        ORVEX_WARNING("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                      "this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

Vector3f InitialModule::GetScaledGravity(const ParticleSystemMainSettings& main, const ParticleSystemState& state) const
{
    const Vector3f gravity = GetGravity() * gravityModifier.scalar;
    // Gravity is a world-space vector, so other simulation spaces need it turned into their own
    // axes.
    return IsWorldSpace(main) ? gravity : state.worldToSimulation.MultiplyVector3(gravity);
}

// Works on [first, end) only, with a step time per lane counted from `first`. The velocity keeps
// what it gains here from step to step; the animated velocity is cleared on every call.
void InitialModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                           ParticleArrays& particles, uint32_t first, uint32_t end, const Lanes4& dt,
                           bool resetAngularVelocity) const
{
    // The modifier follows the system's time, so all particles read the curve at the same point
    // whatever their age.
    const Lanes4 t(state.time / main.lengthInSec);
    float* vx = particles.velocity.x.data();
    float* vy = particles.velocity.y.data();
    float* vz = particles.velocity.z.data();
    const bool world = IsWorldSpace(main);
    if (gravityModifier.IsRandomBetweenTwo())
    {
        Vector3f g = GetGravity();
        // Turned once ahead of the loop, since only the scale differs from particle to particle.
        if (!world)
            g = state.worldToSimulation.MultiplyVector3(g);
        for (uint32_t base = first; base < end; base += 4)
        {
            // The fraction comes from the seed under a fixed key, so a particle keeps its place
            // between the two limits from step to step without storing it.
            const Lanes4 m =
                gravityModifier.Evaluate4(t, ParticleRandom4(particles.randomSeed.data() + base, kGravityModifierKey));
            const uint32_t lanes = end - base < 4 ? end - base : 4;
            for (uint32_t k = 0; k < lanes; ++k)
            {
                vx[base + k] += g.x * dt[k] * m[k];
                // In world space, a step of 0.02 with m = 0.5 changes the y velocity by -9.81 *
                // 0.02 * 0.5 = -0.0981.
                vy[base + k] += g.y * dt[k] * m[k];
                vz[base + k] += g.z * dt[k] * m[k];
            }
        }
    }
    else
    {
        const Vector3f g = GetGravity();
        // GetGravity returns exactly zero for a zero scalar, and the whole loop is then skipped.
        if (LengthSquared(g) > 9.99999905e-9f)
        {
            // Every lane has the same time and the same fraction, so the four results are equal
            // and lane 0 stands for the entire range.
            const float m = gravityModifier.Evaluate4(t, Lanes4(1.0f))[0];
            for (uint32_t base = first; base < end; base += 4)
            {
                const uint32_t lanes = end - base < 4 ? end - base : 4;
                for (uint32_t k = 0; k < lanes; ++k)
                {
                    Vector3f v = g * (dt[k] * m);
                    if (!world)
                        v = state.worldToSimulation.MultiplyVector3(v);
                    vx[base + k] += v.x;
                    vy[base + k] += v.y;
                    vz[base + k] += v.z;
                }
            }
        }
    }
    // Later work in the step, such as InheritVelocityModule::Update, adds to these values. Without
    // the clear they would pile up from step to step.
    for (uint32_t i = first; i < end; ++i)
    {
        particles.animatedVelocity.x[i] = 0.0f;
        particles.animatedVelocity.y[i] = 0.0f;
        particles.animatedVelocity.z[i] = 0.0f;
    }
    // Angular velocity is cleared only on request; x and y are touched only when the system
    // rotates in three dimensions.
    if (resetAngularVelocity && particles.hasAngularVelocity)
        for (uint32_t i = first; i < end; ++i)
        {
            particles.angularVelocity.z[i] = 0.0f;
            if (particles.uses3DRotation)
            {
                particles.angularVelocity.x[i] = 0.0f;
                particles.angularVelocity.y[i] = 0.0f;
            }
        }
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Always stored as enabled.
    enabled = true;
    // Comes before the remapping test, so here even a remapping transfer visits the enabled flag.
    TransferEnabled(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    // Pads after the two flags, so the gravity modifier that follows starts aligned.
    transfer.Align();
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        if (transfer.IsOldVersion(2))
        {
            // This older layout holds the modifier as a single float. It is read into a local and
            // becomes the scalar of a fresh curve, which drops any earlier mode or keys. The
            // return keeps the same name from being read again as a curve.
            float modifier = gravityModifier.scalar;
            transfer.Transfer(modifier, "gravityModifier");
            gravityModifier = MinMaxCurve();
            gravityModifier.SetScalar(modifier);
            return;
        }
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
}

INSTANTIATE_TEMPLATE_TRANSFER(InitialModule)
