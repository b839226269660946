// The force-over-lifetime module (ForceModule.h): the per-step update, the
// closed form and the displacement bounds. Runs inside the system's update
// job.

#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Adds a curve-driven force to particles in two ways: Update steps velocities by force times dt,
// while ApplyClosedForm jumps straight to the velocity and displacement gathered by a particle's
// current age. Both work on batches of four, take their random fractions from BatchFractions and
// write through AddVector, which turns the vector when a matrix is given. Update may advance
// randomState; ApplyClosedForm leaves it alone. The key is common to both, so without per-frame
// randomness a particle gets the same fractions either way.
constexpr uint32_t kForceKey = 0x12460F3Bu;

// A batch's three random fractions, x first: from the particles' seeds
// (drawn z, y, x) or from the module's generator (drawn x, y, z).
void BatchFractions(Rand4& perFrame, bool randomizePerFrame, bool perParticle, const ParticleArrays& particles,
                    uint32_t base, uint32_t lanes, Lanes4 u[3])
{
    // Drawn even when no curve reads them, so the sequence depends only on the number of batches:
    // 10 particles make 3 batches and 9 draws.
    if (randomizePerFrame)
    {
        u[0] = perFrame.GetFloat();
        u[1] = perFrame.GetFloat();
        u[2] = perFrame.GetFloat();
        return;
    }
    // Per-particle draws keep no state: curves that do not read them skip
    // them.
    if (!perParticle)
    {
        u[0] = u[1] = u[2] = Lanes4(0.0f);
        return;
    }
    Rand4 random;
    SeedBatchRandom(random, particles, base, lanes, kForceKey);
    // The order of the draws decides which fraction each axis gets; changing it would change the
    // forces that existing seeds produce.
    u[2] = random.GetFloat();
    u[1] = random.GetFloat();
    u[0] = random.GetFloat();
}

void AddVector(ParticleVectorArrays& target, uint32_t i, const Matrix4x4f* matrix, Vector3f v)
{
    // Without a matrix the vector is already in the simulation's axes. `v` is a copy, so the
    // caller's value stays as it was.
    if (matrix)
        v = matrix->MultiplyVector3(v);
    target.x[i] += v.x;
    target.y[i] += v.y;
    target.z[i] += v.z;
}
} // namespace

ForceModule::ForceModule()
{
    // Gives the generator a defined state until ResetRandom supplies the system's seed.
    randomState.Seed(0u);
    Reset();
}

void ForceModule::Reset()
{
    SetConstantCurve(x, 0.0f);
    SetConstantCurve(y, 0.0f);
    SetConstantCurve(z, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::ResetRandom(const ParticleSystemMainSettings& main)
{
    randomState.Seed(main.randomSeed);
}

// Null for anything outside 0 to 2; the animated property accessors rely on this to ignore unknown
// indices.
MinMaxCurve* ForceModule::Axis(int axis)
{
    return axis == 0 ? &x : (axis == 1 ? &y : (axis == 2 ? &z : nullptr));
}

void ForceModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                         ParticleArrays& particles, uint32_t first, uint32_t end, const Lanes4& dt)
{
    const Matrix4x4f* matrix = ModuleSpaceMatrix(inWorldSpace, main, state);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // The path is chosen once for all three axes, ahead of the batch loop.
    const AxisCurvePath path = ChooseAxisCurvePath(curves);
    const bool perParticle = AnyRandomBetweenTwo(curves);
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, end);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        Lanes4 u[3];
        BatchFractions(randomState, randomizePerFrame, perParticle, particles, base, lanes, u);
        Lanes4 force[3];
        // dt is multiplied in lane by lane, as the step may differ between the particles of a
        // batch.
        for (int axis = 0; axis < 3; ++axis)
            force[axis] = EvaluateOnAxisPath(path, *curves[axis], t, u[axis]) * dt;
        // Four results are computed, but only the lanes that belong to the range are stored.
        for (uint32_t k = 0; k < lanes; ++k)
            AddVector(particles.velocity, base + k, matrix, Vector3f(force[0][k], force[1][k], force[2][k]));
    }
}

void ForceModule::ApplyClosedForm(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                                  ParticleArrays& particles) const
{
    const Matrix4x4f* matrix = ModuleSpaceMatrix(inWorldSpace, main, state);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // One flag serves all axes: a single curve that is neither optimized nor constant clears it
    // for the other two as well.
    bool optimized = true;
    for (const MinMaxCurve* curve : curves)
        optimized &= curve->isOptimized || IsConstantCurveMode(*curve);
    IntegratedComponent once[3];
    IntegratedComponent twice[3];
    // Constant axes are not built; the loop below tests the same condition and never evaluates
    // their entries.
    for (int axis = 0; axis < 3; ++axis)
        if (!IsConstantCurveMode(*curves[axis]))
        {
            once[axis].Build(*curves[axis], optimized, false);
            twice[axis].Build(*curves[axis], optimized, true);
        }

    // The flags passed to BatchFractions select the particles' seeds even if randomizePerFrame is
    // set, so this generator is never drawn from and only fills the reference parameter.
    Rand4 unused;
    const uint32_t count = particles.GetCount();
    for (uint32_t base = 0; base < count; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, count);
        const Lanes4 a = NormalizedAges4(particles, base, lanes);
        const Lanes4 lifetime = StartLifetimes4(particles.invStartLifetime.data(), base, lanes);
        Lanes4 u[3];
        BatchFractions(unused, false, true, particles, base, lanes, u);
        Lanes4 velocity[3];
        Lanes4 displacement[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const MinMaxCurve& curve = *curves[axis];
            if (IsConstantCurveMode(curve))
            {
                // c a and c a^2 / 2.
                const Lanes4 c = curve.Evaluate4(a, u[axis]);
                velocity[axis] = c * a;
                displacement[axis] = c * a * a * Lanes4(0.5f);
            }
            else
            {
                velocity[axis] = once[axis].Evaluate(a, u[axis]);
                displacement[axis] = twice[axis].Evaluate(a, u[axis]);
            }
            // The integrals run over normalized age, so each integration owes one factor of
            // lifetime. For a constant force 4 at age 0.5 of a 2 second life, velocity is 4 * 0.5
            // * 2 = 4 and displacement 4 * 0.25 * 0.5 * 4 = 2, the same as c t and c t^2 / 2 at t
            // = 1 second.
            velocity[axis] = velocity[axis] * lifetime;
            displacement[axis] = displacement[axis] * lifetime * lifetime;
        }
        for (uint32_t k = 0; k < lanes; ++k)
        {
            // Both are added to what the particle already has, so a second call on the same
            // particles would count the force twice.
            AddVector(particles.velocity, base + k, matrix, Vector3f(velocity[0][k], velocity[1][k], velocity[2][k]));
            AddVector(particles.position, base + k, matrix,
                      Vector3f(displacement[0][k], displacement[1][k], displacement[2][k]));
        }
    }
}

MinMaxAABB ForceModule::GetDisplacementBounds(const Matrix4x4f& matrix, float time) const
{
    const Vector2f rx = x.FindMinMaxDoubleIntegrated();
    const Vector2f ry = y.FindMinMaxDoubleIntegrated();
    const Vector2f rz = z.FindMinMaxDoubleIntegrated();
    const float squared = time * time;
    // In each range x is the low end and y the high end; displacement under a force grows with the
    // square of time.
    MinMaxAABB box(Vector3f(rx.x, ry.x, rz.x) * squared, Vector3f(rx.y, ry.y, rz.y) * squared);
    // A local force needs no turning, and `matrix` goes unread.
    if (!inWorldSpace)
        return box;
    return TurnDisplacementBox(box, matrix);
}

// The order fixes the indices: 0 to 2 are numbered as in Axis, and 3 is the flag.
const char* const ForceModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {"x.scalar", "y.scalar", "z.scalar",
                                                                                 "randomizePerFrame"};
const bool ForceModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false, false, false, true};

float ForceModule::GetAnimatedProperty(uint32_t index) const
{
    if (index == 3)
        return randomizePerFrame ? 1.0f : 0.0f;
    // Axis is not const; the cast is used for reading only.
    const MinMaxCurve* axis = const_cast<ForceModule*>(this)->Axis(int(index));
    return axis ? axis->scalar : 0.0f;
}

void ForceModule::SetAnimatedProperty(uint32_t index, float value)
{
    // Floats stand in for the flag here: any value but 0 turns it on.
    if (index == 3)
        randomizePerFrame = value != 0.0f;
    else if (MinMaxCurve* axis = Axis(int(index)))
        axis->SetScalar(value);
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    // Pads after the two flags so that the next data starts aligned.
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(ForceModule)
