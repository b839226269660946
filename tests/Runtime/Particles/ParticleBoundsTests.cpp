#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
// The margin as the bounds compute it: the float 0.71 times the size, in
// double, then stored as float.
float Margin(double size)
{
    return float(size * double(0.71f));
}

void ExpectBox(const MinMaxAABB& box, Vector3f min, Vector3f max)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FLOAT_EQ(box.m_Min[axis], min[axis]) << "axis " << axis;
        EXPECT_FLOAT_EQ(box.m_Max[axis], max[axis]) << "axis " << axis;
    }
}

ParticleSystem& ClosedForm(ParticleSystem& system, float speed, float lifetime)
{
    system.gravity = Vector3f(0.0f, 0.0f, 0.0f);
    system.state.proceduralSupported = true;
    // Without a shape the particles fly along the emitter's z axis.
    system.GetModules().shape.enabled = false;
    SetConstantCurve(system.GetModules().initial.startSpeed, speed);
    SetConstantCurve(system.GetModules().initial.startLifetime, lifetime);
    return system;
}
} // namespace

TEST(ParticleBounds, ClosedFormSystemsCoverTheWholeFlightGrownByTheSizeMargin)
{
    DetachedParticleSystem system;
    ClosedForm(system, 5.0f, 2.0f);
    SetConstantCurve(system.GetModules().initial.startSize, 3.0f);
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    const float m = Margin(3.0);
    EXPECT_EQ(system.state.bounds.m_Max.z, 10.0f + m);
    ExpectBox(system.state.bounds, Vector3f(-m, -m, -m), Vector3f(m, m, 10.0f + m));

    // Per-axis sizes: the largest maximum starts the margin.
    DetachedParticleSystem sized;
    ClosedForm(sized, 5.0f, 2.0f);
    InitialModule& initial = sized.GetModules().initial;
    SetConstantCurve(initial.startSize, 1.0f);
    SetConstantCurve(initial.startSizeY, 4.0f);
    SetConstantCurve(initial.startSizeZ, 2.0f);
    sized.GetParticles().Enable3DSize();
    ParticleSystem::UpdateBounds(sized, sized.GetParticles(), sized.state);
    EXPECT_FLOAT_EQ(sized.state.bounds.m_Max.x, Margin(4.0));

    // Gravity of 0.5 g T^2 along the local axes; pivot and stretch grow too.
    DetachedParticleSystem falling;
    ClosedForm(falling, 5.0f, 2.0f);
    falling.gravity = Vector3f(0.0f, -10.0f, 0.0f);
    SetConstantCurve(falling.GetModules().initial.gravityModifier, 0.5f);
    ParticleRendererData renderer;
    renderer.m_Pivot = Vector3f(0.0f, -2.0f, 0.5f);
    falling.renderer = &renderer;
    ParticleSystem::UpdateBounds(falling, falling.GetParticles(), falling.state);
    const float mf = Margin(1.0);
    ExpectBox(falling.state.bounds, Vector3f(-mf - 2.0f, -10.0f - mf - 2.0f, -mf - 2.0f),
              Vector3f(mf + 2.0f, mf + 2.0f, 10.0f + mf + 2.0f));

    renderer.m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    renderer.m_RenderMode = kParticleRenderModeStretch;
    renderer.m_VelocityScale = 0.5f;
    renderer.m_LengthScale = 3.0f;
    falling.gravity = Vector3f(0.0f, 0.0f, 0.0f);
    ParticleSystem::UpdateBounds(falling, falling.GetParticles(), falling.state);
    const float extra = 0.5f * 5.0f + 3.0f * 1.0f;
    EXPECT_FLOAT_EQ(falling.state.bounds.m_Max.z, 10.0f + extra + mf);
}

TEST(ParticleBounds, MeasuredBoundsEncloseParticlesTailsAndTrails)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    particles.Reserve(32);
    particles.SetCount(2);
    particles.position.x[0] = 1.0f;
    particles.position.y[1] = -3.0f;
    particles.startSize.x[0] = 2.0f;
    particles.velocity.x[0] = 4.0f;
    SetConstantCurve(system.GetModules().initial.startSize, 0.0f);
    ParticleSystem::UpdateBounds(system, particles, system.state);
    ExpectBox(system.state.bounds, Vector3f(0.0f, -3.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    // The padding copies the last particle into count..round4(count).
    EXPECT_EQ(particles.GetCount(), 2u);
    EXPECT_EQ(particles.position.y.data()[2], -3.0f);
    EXPECT_EQ(particles.position.y.data()[3], -3.0f);

    // Stretched: the tail lies length scale x size behind along the
    // velocity; a particle at rest adds nothing.
    ParticleRendererData renderer;
    renderer.m_RenderMode = kParticleRenderModeStretch;
    renderer.m_LengthScale = 2.0f;
    renderer.m_VelocityScale = 0.25f;
    system.renderer = &renderer;
    ParticleSystem::UpdateBounds(system, particles, system.state);
    EXPECT_NEAR(system.state.bounds.m_Min.x, 1.0f - 4.0f * (2.0f * 2.0f / 4.0f + 0.25f), 1e-5f);
    EXPECT_FLOAT_EQ(system.state.bounds.m_Max.x, 1.0f);
    EXPECT_FLOAT_EQ(system.state.bounds.m_Min.y, -3.0f);

    system.renderer = nullptr;
    system.GetModules().trail.enabled = true;
    particles.hasTrailData = true;
    particles.trailData.Reserve(32, -1);
    // Slot 1 holds two points (ring 3, then 0); slot 5's stale point is
    // not part of any trail.
    ParticleTrails& trails = particles.trailData;
    trails.oldest[1] = 3;
    trails.newest[1] = 0;
    trails.count[1] = 2;
    trails.points[1 * 4 + 3] = ParticleTrailPoint{0.0f, 0.0f, 7.0f, 0.0f};
    trails.points[1 * 4 + 0] = ParticleTrailPoint{0.0f, 0.0f, 5.0f, 0.0f};
    trails.points[1 * 4 + 1] = ParticleTrailPoint{0.0f, 0.0f, 70.0f, 0.0f};
    trails.points[5 * 4 + 0] = ParticleTrailPoint{0.0f, 0.0f, 700.0f, 0.0f};
    ParticleSystem::UpdateBounds(system, particles, system.state);
    EXPECT_EQ(system.state.bounds.m_Max.z, 7.0f);

    // "worldSpace" trails of a locally simulated system hold world points:
    // the box takes them into particle space (here 100 behind the world's
    // origin), as it takes the particles; a world-space system's trails
    // are already there.
    system.GetModules().trail.worldSpace = true;
    system.state.worldToSimulation.SetTranslate(Vector3f(0.0f, 0.0f, -100.0f));
    struct Case
    {
        int32_t space;
        float minZ, maxZ;
    } const cases[] = {
        {kParticleSystemSimulationSpaceLocal, -95.0f, 0.0f},
        {kParticleSystemSimulationSpaceWorld, 0.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        system.main.moveWithTransform = c.space;
        ParticleSystem::UpdateBounds(system, particles, system.state);
        EXPECT_EQ(system.state.bounds.m_Min.z, c.minZ) << "space " << c.space;
        EXPECT_EQ(system.state.bounds.m_Max.z, c.maxZ) << "space " << c.space;
    }
}

TEST(ParticleBounds, AnEmptyWorldSpaceSystemIsTheEmitterGrownByTheMargin)
{
    DetachedParticleSystem system;
    system.main.moveWithTransform = 1;
    system.state.emitterPosition = Vector3f(1.0f, 2.0f, 3.0f);
    system.state.emitterScale = Vector3f(1.0f, 3.0f, 2.0f);
    ParticleSystemModules& modules = system.GetModules();
    SetConstantCurve(modules.initial.startSize, 2.0f);
    modules.size.enabled = true;
    modules.size.curve.minMaxState = kMinMaxCurveCurve;
    modules.size.curve.maxCurve =
        particlestest::MakeCurve({Keyframe(0.0f, 0.0f, 0.5f, 0.5f), Keyframe(1.0f, 0.5f, 0.5f, 0.5f)});
    modules.size.curve.RebuildOptimizedCurves();
    LightRenderData light(kMemParticles);
    light.m_Range = 3.0f;
    modules.lights.enabled = true;
    modules.lights.HoldTemplate(&light, 1);
    modules.lights.rangeCurve.SetScalar(2.0f);
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    // size 2 x 0.71, x the size curve's 0.5, x the light's 6, x the scale's 3.
    const float m = float(2.0 * double(0.71f) * 0.5 * 6.0 * 3.0);
    ExpectBox(system.state.bounds, Vector3f(1.0f - m, 2.0f - m, 3.0f - m), Vector3f(1.0f + m, 2.0f + m, 3.0f + m));

    // The script's larger size wins before the light and the scale apply.
    system.state.largestScriptSize = 10.0f;
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    EXPECT_FLOAT_EQ(system.state.bounds.m_Max.x, 1.0f + 10.0f * 6.0f * 3.0f);
    modules.lights.HoldTemplate(nullptr, 0);
}

TEST(ParticleBounds, VelocityAndForceModulesAddTheirTravelOverTheLifetime)
{
    DetachedParticleSystem system;
    ClosedForm(system, 0.0f, 2.0f);
    ParticleSystemModules& modules = system.GetModules();
    SetConstantCurve(modules.initial.startSize, 0.0f);
    modules.velocity.enabled = true;
    SetConstantCurve(modules.velocity.x, 3.0f);
    modules.force.enabled = true;
    SetConstantCurve(modules.force.y, -2.0f);
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    // v T along x, a T^2 / 2 along y.
    ExpectBox(system.state.bounds, Vector3f(0.0f, -4.0f, 0.0f), Vector3f(6.0f, 0.0f, 0.0f));
    // Disabled modules add nothing.
    modules.velocity.enabled = false;
    modules.force.enabled = false;
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    ExpectBox(system.state.bounds, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ParticleBounds, AWorldSpaceForceIsTurnedIntoTheSystemsSpace)
{
    // A force along world +x on a system turned a quarter about y: in the
    // system's space it pushes along the system's z axis.
    DetachedParticleSystem system;
    ClosedForm(system, 0.0f, 2.0f);
    SetConstantCurve(system.GetModules().initial.startSize, 0.0f);
    ForceModule& force = system.GetModules().force;
    force.enabled = true;
    force.inWorldSpace = true;
    SetConstantCurve(force.x, 3.0f);
    Matrix4x4f worldToLocal;
    worldToLocal.SetTRS(Vector3f(5.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, -1.5707964f, 0.0f), 4),
                        Vector3f(1.0f, 1.0f, 1.0f));
    system.state.worldToSimulation = worldToLocal;
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    // 0.5 x 3 x T^2 = 6 along the turned axis, nothing along x.
    const Vector3f turned = worldToLocal.MultiplyVector3(Vector3f(6.0f, 0.0f, 0.0f));
    EXPECT_NEAR(system.state.bounds.m_Max.x - system.state.bounds.m_Min.x, std::fabs(turned.x), 1e-4f);
    EXPECT_NEAR(system.state.bounds.m_Max.z - system.state.bounds.m_Min.z, std::fabs(turned.z), 1e-4f);
    EXPECT_GT(std::fabs(turned.z), 5.9f);

    // In local space the force stays on its axis.
    force.inWorldSpace = false;
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
    EXPECT_NEAR(system.state.bounds.m_Max.x, 6.0f, 1e-4f);
    EXPECT_NEAR(system.state.bounds.m_Max.z - system.state.bounds.m_Min.z, 0.0f, 1e-4f);
}
