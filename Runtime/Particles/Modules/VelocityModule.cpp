// The velocity-over-lifetime step (VelocityModule, ParticleSystemModules.h):
// adds each particle's velocity at its age to its animated velocity, in the
// system's simulation space. Runs inside its system's update job.

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Added to each particle's random seed before drawing, in ApplyClosedForm and in Update alike.
// Both must use the same key, or a particle with a random curve would follow a different velocity
// in each of them.
constexpr uint32_t kVelocityKey = 0xE0FBD834u;

} // namespace

// Moves all particles without stepping: each gets its velocity at its age and, straight into
// position, the distance that velocity has covered since birth. Both results are added to what the
// arrays hold, so a second call on the same positions would count the displacement twice.
void VelocityModule::ApplyClosedForm(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                                     ParticleArrays& particles) const
{
    const Matrix4x4f* matrix = ModuleSpaceMatrix(inWorldSpace, main, state);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    bool constant = true;
    // One flag serves all three axes: a single curve that is not optimized makes every integral be
    // built the general way.
    bool optimized = true;
    for (const MinMaxCurve* curve : curves)
    {
        constant &= curve->minMaxState == kMinMaxCurveConstant;
        optimized &= curve->isOptimized;
    }
    IntegratedComponent integrals[3];
    // Axes in a constant mode get no integral. The displacement step below tests the same
    // predicate, so an unbuilt integral is never evaluated.
    if (!constant)
        for (int axis = 0; axis < 3; ++axis)
            if (!IsConstantCurveMode(*curves[axis]))
                integrals[axis].Build(*curves[axis], optimized, false);

    const uint32_t count = particles.GetCount();
    for (uint32_t base = 0; base < count; base += 4)
    {
        // The last group may be short: with 10 particles, base 8 gives 2 lanes. The other lanes
        // are computed too, but their results are never stored.
        const uint32_t lanes = count - base < 4 ? count - base : 4;
        Lanes4 t;
        Lanes4 lifetime;
        uint32_t seeds[4] = {};
        for (uint32_t k = 0; k < lanes; ++k)
        {
            t[k] = particles.agePercent[base + k] * 0.01f;
            lifetime[k] = 1.0f / particles.invStartLifetime[base + k];
            seeds[k] = particles.randomSeed[base + k] + kVelocityKey;
        }
        Rand4 random;
        random.Seed(seeds);
        Lanes4 u[3];
        // The draws come from one sequence, so their order decides which axis gets which number.
        // It is z, y, x here and in Update, and has to stay the same in both.
        u[2] = random.GetFloat();
        u[1] = random.GetFloat();
        u[0] = random.GetFloat();
        Lanes4 velocity[3];
        Lanes4 displacement[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // The same draw feeds the velocity and its integral, so the position agrees with the
            // velocity reported. Age here runs from 0 to 1, hence the factor lifetime: a constant
            // 2 at t 0.25 of a 4 second life gives 2 * 0.25 * 4 = 2 units.
            velocity[axis] = curves[axis]->Evaluate4(t, u[axis]);
            // A constant's integral over the life so far is the constant
            // times the age.
            displacement[axis] = IsConstantCurveMode(*curves[axis]) ? velocity[axis] * t * lifetime
                                                                    : integrals[axis].Evaluate(t, u[axis]) * lifetime;
        }
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Vector3f v(velocity[0][k], velocity[1][k], velocity[2][k]);
            Vector3f d(displacement[0][k], displacement[1][k], displacement[2][k]);
            if (matrix)
            {
                v = matrix->MultiplyVector3(v);
                d = matrix->MultiplyVector3(d);
            }
            const uint32_t i = base + k;
            particles.animatedVelocity.x[i] += v.x;
            particles.animatedVelocity.y[i] += v.y;
            particles.animatedVelocity.z[i] += v.z;
            particles.position.x[i] += d.x;
            particles.position.y[i] += d.y;
            particles.position.z[i] += d.z;
        }
    }
}

// Box of the displacements possible within `time`, from the lowest and highest integral of each
// axis. An x range of -1 to 3 over 2 seconds gives -2 to 6. Only a world-space module has its box
// turned by the matrix.
MinMaxAABB VelocityModule::GetDisplacementBounds(const Matrix4x4f& matrix, float time) const
{
    const Vector2f rx = x.FindMinMaxIntegrated();
    const Vector2f ry = y.FindMinMaxIntegrated();
    const Vector2f rz = z.FindMinMaxIntegrated();
    MinMaxAABB box(Vector3f(rx.x, ry.x, rz.x) * time, Vector3f(rx.y, ry.y, rz.y) * time);
    if (!inWorldSpace)
        return box;
    return TurnDisplacementBox(box, matrix);
}

// Handles particles first up to but not including last, and adds velocity only; unlike
// ApplyClosedForm it leaves the position alone.
void VelocityModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                            ParticleArrays& particles, uint32_t first, uint32_t last) const
{
    const Matrix4x4f* matrix = ModuleSpaceMatrix(inWorldSpace, main, state);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // The evaluation path and the need for random draws depend on the curves alone, so they are
    // settled once, ahead of the loop.
    const AxisCurvePath path = ChooseAxisCurvePath(curves);
    const bool perParticle = AnyRandomBetweenTwo(curves);

    for (uint32_t base = first; base < last; base += 4)
    {
        const uint32_t lanes = last - base < 4 ? last - base : 4;
        Lanes4 t;
        uint32_t seeds[4] = {};
        for (uint32_t k = 0; k < lanes; ++k)
        {
            t[k] = particles.agePercent[base + k] * 0.01f;
            seeds[k] = particles.randomSeed[base + k] + kVelocityKey;
        }
        // Per-particle draws keep no state: curves that do not read them
        // skip them.
        Lanes4 ux(0.0f);
        Lanes4 uy(0.0f);
        Lanes4 uz(0.0f);
        if (perParticle)
        {
            // The generator is seeded anew from the stored seeds for each group, so a particle
            // draws the same three numbers at every step, whatever range or lane it falls in.
            Rand4 random;
            random.Seed(seeds);
            uz = random.GetFloat();
            uy = random.GetFloat();
            ux = random.GetFloat();
        }
        const Lanes4 vx = EvaluateOnAxisPath(path, x, t, ux);
        const Lanes4 vy = EvaluateOnAxisPath(path, y, t, uy);
        const Lanes4 vz = EvaluateOnAxisPath(path, z, t, uz);
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Vector3f v(vx[k], vy[k], vz[k]);
            if (matrix)
                v = matrix->MultiplyVector3(v);
            particles.animatedVelocity.x[base + k] += v.x;
            particles.animatedVelocity.y[base + k] += v.y;
            particles.animatedVelocity.z[base + k] += v.z;
        }
    }
}

namespace
{
// Jobs are synced before the reference is handed out, since the update job works with this same
// module.
VelocityModule& Synced(ParticleSystem& system)
{
    system.SyncJobs(true);
    return system.GetModules().velocity;
}

// Setters come through here, getters through Synced: only a write marks the state as changed by
// script.
VelocityModule& Written(ParticleSystem& system)
{
    VelocityModule& module = Synced(system);
    system.state.scriptWritten = true;
    return module;
}

// 0 is x, 1 is y and every other value is z; the index is not checked.
MinMaxCurve& Axis(VelocityModule& module, int axis)
{
    return axis == 0 ? module.x : (axis == 1 ? module.y : module.z);
}
} // namespace

bool VelocityOverLifetimeAccess::GetEnabled(ParticleSystem& system)
{
    return Synced(system).enabled;
}

void VelocityOverLifetimeAccess::SetEnabled(ParticleSystem& system, bool value)
{
    Written(system).enabled = value;
}

// Returns a copy; changing it has no effect on the module until it goes back through SetCurve.
MinMaxCurve VelocityOverLifetimeAccess::GetCurve(ParticleSystem& system, int axis)
{
    return Axis(Synced(system), axis);
}

void VelocityOverLifetimeAccess::SetCurve(ParticleSystem& system, int axis, const MinMaxCurve& curve)
{
    MinMaxCurve& stored = Axis(Written(system), axis);
    stored = curve;
    // Rebuilt on the stored copy and after the assignment, so that the optimized form belongs to
    // the new curve and not to the one replaced.
    stored.RebuildOptimizedCurves();
}

float VelocityOverLifetimeAccess::GetMultiplier(ParticleSystem& system, int axis)
{
    return Axis(Synced(system), axis).scalar;
}

void VelocityOverLifetimeAccess::SetMultiplier(ParticleSystem& system, int axis, float value)
{
    Axis(Written(system), axis).SetScalar(value);
}

bool VelocityOverLifetimeAccess::GetWorldSpace(ParticleSystem& system)
{
    return Synced(system).inWorldSpace;
}

void VelocityOverLifetimeAccess::SetWorldSpace(ParticleSystem& system, bool value)
{
    Written(system).inWorldSpace = value;
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    // Decided at compile time: for a remapping transfer the curves and the space flag are not
    // visited at all.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // Follows the single bool, so that whatever is transferred next starts at an aligned position.
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(VelocityModule)
