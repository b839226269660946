// A particle system's bounds in particle space (ParticleSystem::UpdateBounds,
// see ParticleSystem.h): predicted from the settings while the system runs in
// closed form, else measured from the live particles; then grown by the
// largest particle size and the renderer's pivot.

#include <algorithm>
#include <cmath>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"

namespace
{
// The single-precision 0.71 that the size margin multiplies by in double.
constexpr float kSizeMarginFactor = 0.71f;

float MaxOf(const MinMaxCurve& curve)
{
    return CurveRange(curve).y;
}

// The y and z curves count only with three axes, as they may hold unrelated values otherwise. fmax
// passes over a NaN when its other operand is a number.
float MaxOf3(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool threeAxes)
{
    const float first = MaxOf(x);
    return threeAxes ? std::fmax(first, std::fmax(MaxOf(y), MaxOf(z))) : first;
}

// Moves all six faces outward by `amount`, so each side of the box becomes longer by twice that.
void Grow(MinMaxAABB& box, float amount)
{
    const Vector3f by(amount, amount, amount);
    box.m_Min = box.m_Min - by;
    box.m_Max = box.m_Max + by;
}

// The result holds every point of the box shifted by every displacement in the range: 0..5 with a
// range of -1..2 becomes -1..7.
void AddRange(MinMaxAABB& box, const Vector3f& low, const Vector3f& high)
{
    box.m_Min = box.m_Min + low;
    box.m_Max = box.m_Max + high;
}

// Lowest and highest displacement over a lifetime T of a module that adds
// velocity (integrated once) or force (integrated twice) per axis.
template<class Module>
void AddDisplacement(MinMaxAABB& box, const Module& module, float lifetime, bool twice)
{
    Vector3f low, high;
    const MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
    // The curves are integrated over a life of length 1, so each integration brings in one factor
    // of the lifetime: for 3 seconds the scale is 3 for a velocity and 9 for a force.
    const float scale = twice ? lifetime * lifetime : lifetime;
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector2f range = twice ? axes[axis]->FindMinMaxDoubleIntegrated() : axes[axis]->FindMinMaxIntegrated();
        // Written as a negated comparison so that NaN fails it too; such an axis then adds nothing
        // instead of spoiling the box.
        if (!(range.x <= range.y))
            range = Vector2f(0.0f, 0.0f);
        low[axis] = range.x * scale;
        high[axis] = range.y * scale;
    }
    AddRange(box, low, high);
}

// Repeats the last particle up to the next multiple of four, so that code reading four at a time
// meets a real particle's values past the end. With 6 particles, entries 6 and 7 become copies of
// entry 5. The array sizes stay as they are.
void PadToGroupOfFour(ParticleArrays& particles)
{
    const uint32_t count = particles.GetCount();
    if (count == 0)
        return;
    const uint32_t last = count - 1;
    // Within each array's own capacity: groups allocated later may have
    // less room than the rest.
    auto pad = [&](dynamic_array<float>& array)
    {
        const uint32_t end = std::min(RoundUp4(count), uint32_t(array.capacity()));
        // The entries written lie beyond the array's size, though within its capacity, so they are
        // reached through the raw pointer.
        float* data = array.data();
        for (uint32_t i = count; i < end; ++i)
            data[i] = data[last];
    };
    for (ParticleVectorArrays* v : {&particles.position, &particles.velocity, &particles.animatedVelocity})
    {
        pad(v->x);
        pad(v->y);
        pad(v->z);
    }
    pad(particles.startSize.x);
    if (particles.uses3DSize)
    {
        pad(particles.startSize.y);
        pad(particles.startSize.z);
    }
    pad(particles.rotation.z);
    if (particles.uses3DRotation)
    {
        pad(particles.rotation.x);
        pad(particles.rotation.y);
    }
    pad(particles.agePercent);
}

// Reads no particle: it starts from where emission can reach and adds the extremes of gravity,
// velocity, force and stretching one after the other. As the extremes need not occur together, the
// box may be larger than what the particles fill.
MinMaxAABB PredictedBounds(const ParticleSystem& system, const ParticleSystemState& state)
{
    const ParticleSystemModules& modules = system.GetModules();
    const InitialModule& initial = modules.initial;
    // The longest possible lifetime stands for all particles, since the displacements below are
    // scaled by it.
    const float lifetime = MaxOf(initial.startLifetime);
    const Vector2f speed = CurveRange(initial.startSpeed);
    MinMaxAABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (modules.shape.enabled)
        modules.shape.CalculateEmissionBounds(box, state.shapeScale, speed.x * lifetime, speed.y * lifetime);
    else
    {
        // Without a shape emission runs along the local z axis.
        box.Encapsulate(Vector3f(0.0f, 0.0f, speed.x * lifetime));
        // Both ends of the speed range go in, because a speed may be negative: -2 to 5 over 3
        // seconds covers z from -6 to 15.
        box.Encapsulate(Vector3f(0.0f, 0.0f, speed.y * lifetime));
    }

    // Half of g times t squared: a pull of -9.81 with modifier 1 over 2 seconds gives -19.62.
    Vector3f g = system.gravity * (0.5f * lifetime * lifetime * initial.gravityModifier.scalar);
    if (system.main.moveWithTransform != 1)
        g = state.worldToSimulation.MultiplyVector3(g);
    // Comparing with 0 keeps the start of life in the box along with its end. A fall of -19.62 in
    // y lowers only the minimum of y and leaves the other five faces alone.
    AddRange(box, Vector3f(std::fmin(0.0f, g.x), std::fmin(0.0f, g.y), std::fmin(0.0f, g.z)),
             Vector3f(std::fmax(0.0f, g.x), std::fmax(0.0f, g.y), std::fmax(0.0f, g.z)));

    if (modules.velocity.enabled)
        AddDisplacement(box, modules.velocity, lifetime, false);
    if (modules.force.enabled)
    {
        // The module's own box: a world-space force turned into the
        // system's space. An axis whose range is not ordered (NaN curves)
        // adds nothing.
        MinMaxAABB force = modules.force.GetDisplacementBounds(state.worldToSimulation, lifetime);
        for (int axis = 0; axis < 3; ++axis)
            if (!(force.m_Min[axis] <= force.m_Max[axis]))
                force.m_Min[axis] = force.m_Max[axis] = 0.0f;
        AddRange(box, force.m_Min, force.m_Max);
    }

    const ParticleRendererData* renderer = system.renderer;
    if (renderer && renderer->m_RenderMode == kParticleRenderModeStretch)
    {
        // Stretched particles are measured along their height, which has a curve of its own only
        // when start sizes are 3D.
        const float size = MaxOf(initial.size3D ? initial.startSizeY : initial.startSize);
        const float v = speed.y;
        float extra = renderer->m_VelocityScale * v;
        // The length part needs a direction of motion, so it counts only above a tiny speed. With
        // speed 5, velocity scale 0.1, length scale 2 and size 0.5 the box grows by 0.5 + 1 = 1.5.
        if (v > 0.00001f)
            extra += renderer->m_LengthScale * size;
        Grow(box, extra);
    }
    return box;
}

// 1 / sqrt(x) from the estimate refined by one Newton step.
float ReciprocalLength(float x)
{
    float y = (1.0f / std::sqrt(x)) * 0.99999982f;
    // Capped at the largest finite float: an infinite estimate for x = 0 would make 0 * infinity,
    // a NaN, in the next step.
    y = std::fmin(y, 3.4028235e38f);
    return (3.0000002f - x * y * y) * 0.5f * y;
}

// Encloses the live particles' positions, then the tails of stretched particles and the points of
// the trails where those are in use.
MinMaxAABB MeasuredBounds(const ParticleSystem& system, const ParticleArrays& particles,
                          const ParticleSystemState& state)
{
    MinMaxAABB box;
    const uint32_t count = particles.GetCount();
    // Has to return early, as nothing would ever be put into the box. The result is a single
    // point: the emitter's position in mode 1, else the origin.
    if (count == 0)
    {
        const Vector3f point = system.main.moveWithTransform == 1 ? state.emitterPosition : Vector3f(0.0f, 0.0f, 0.0f);
        return MinMaxAABB(point, point);
    }
    // The padding entries repeat the last particle: the box is the same
    // without them.
    const uint32_t end = count;
    const float* px = particles.position.x.data();
    const float* py = particles.position.y.data();
    const float* pz = particles.position.z.data();
    for (uint32_t i = 0; i < end; ++i)
        box.Encapsulate(Vector3f(px[i], py[i], pz[i]));

    const ParticleRendererData* renderer = system.renderer;
    if (renderer && renderer->m_RenderMode == kParticleRenderModeStretch)
        for (uint32_t i = 0; i < end; ++i)
        {
            const Vector3f u(particles.velocity.x.data()[i] + particles.animatedVelocity.x.data()[i],
                             particles.velocity.y.data()[i] + particles.animatedVelocity.y.data()[i],
                             particles.velocity.z.data()[i] + particles.animatedVelocity.z.data()[i]);
            const float lengthSquared = u.x * u.x + u.y * u.y + u.z * u.z;
            // The limit applies to the squared length, so it is a speed of about 0.003. Below it
            // the direction is not usable and only the velocity scale remains.
            const float inverseLength = lengthSquared <= 0.00001f ? 0.0f : ReciprocalLength(lengthSquared);
            // Multiplied by u, the first term becomes a fixed length along the direction of motion
            // and the second grows with speed. For speed 5, size 0.5, length scale 2 and velocity
            // scale 0.1, k is 2 * 0.5 * 0.2 + 0.1 = 0.3, a tail of 1.5.
            const float k =
                renderer->m_LengthScale * particles.startSize.x.data()[i] * inverseLength + renderer->m_VelocityScale;
            // The tail lies behind the particle, hence the minus; the head is in the box already.
            box.Encapsulate(Vector3f(px[i], py[i], pz[i]) - u * k);
        }

    const TrailModule& trail = system.GetModules().trail;
    if (trail.enabled)
    {
        // A system that simulates locally keeps its trails in world space
        // with "worldSpace": their points come back into particle space,
        // where the box is.
        const bool worldTrail =
            trail.worldSpace && system.main.moveWithTransform != kParticleSystemSimulationSpaceWorld;
        const ParticleTrails& trails = particles.trailData;
        // Trail storage has a capacity of its own, which can be above or below the particle count;
        // the smaller of the two keeps the loop on slots that exist and are alive.
        const uint32_t slots = std::min(trails.particleCapacity, count);
        for (uint32_t i = 0; i < slots; ++i)
            for (int32_t k = 0; k < trails.count[i]; ++k)
            {
                const ParticleTrailPoint& point = trails.Point(i, uint32_t(k));
                const Vector3f at(point.x, point.y, point.z);
                box.Encapsulate(worldTrail ? state.worldToSimulation.MultiplyPoint3(at) : at);
            }
    }
    return box;
}

double SizeMargin(const ParticleSystem& system, const ParticleArrays& particles, const ParticleSystemState& state)
{
    const ParticleSystemModules& modules = system.GetModules();
    const InitialModule& initial = modules.initial;
    const bool threeAxes = particles.uses3DSize;
    double margin = double(MaxOf3(initial.startSize, initial.startSizeY, initial.startSizeZ, threeAxes)) *
                    double(kSizeMarginFactor);
    if (modules.size.enabled)
        margin *= MaxOf3(modules.size.curve, modules.size.y, modules.size.z, threeAxes);
    if (modules.sizeBySpeed.enabled)
        margin *= MaxOf3(modules.sizeBySpeed.curve, modules.sizeBySpeed.y, modules.sizeBySpeed.z, threeAxes);
    // Sizes set by script act as a lower limit. This comes after the size curves, which therefore
    // do not scale it, and before the light, mesh and emitter factors, which do.
    margin = std::fmax(margin, double(state.largestScriptSize));
    if (modules.lights.enabled)
    {
        const LightRenderData* light = modules.lights.GetTemplate();
        const float range = !light ? 1.0f : light->GetEffectiveRange();
        // Never below 1, so a light with a short range cannot shrink the margin. Without a
        // template light the range counts as 1.
        margin *= std::fmax(double(modules.lights.rangeCurve.scalar * range), 1.0);
    }
    const ParticleRendererData* renderer = system.renderer;
    // An extent of 0 is passed over, as it would wipe out the whole margin.
    if (renderer && renderer->m_RenderMode == kParticleRenderModeMesh && renderer->meshExtent != 0.0f)
        margin *= renderer->meshExtent;
    if (system.main.moveWithTransform == 1)
    {
        const Vector3f& scale = state.emitterScale;
        // The largest of the three scales is used, because the margin is one number for all axes.
        margin *= std::fmax(scale.x, std::fmax(scale.y, scale.z));
    }
    return margin;
}
} // namespace

// Padding comes first and happens on both paths, even when the box is predicted and no position is
// read. The box is built in a local and stored in the state only once the size and pivot margins
// are in.
void ParticleSystem::UpdateBounds(const ParticleSystem& system, ParticleArrays& particles, ParticleSystemState& state)
{
    PadToGroupOfFour(particles);
    MinMaxAABB box = state.proceduralSupported && !state.proceduralInvalidated
                         ? PredictedBounds(system, state)
                         : MeasuredBounds(system, particles, state);
    Grow(box, float(SizeMargin(system, particles, state)));
    if (const ParticleRendererData* renderer = system.renderer)
    {
        const Vector3f& pivot = renderer->m_Pivot;
        // The largest pivot component is applied to all sides, whichever way a particle is turned.
        Grow(box, std::fmax(std::fabs(pivot.x), std::fmax(std::fabs(pivot.y), std::fabs(pivot.z))));
    }
    state.bounds = box;
}
