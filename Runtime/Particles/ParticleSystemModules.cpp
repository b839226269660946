/*
 * Puts particle modules back to their defaults and hands them out by stored index. Constant
 * defaults go through SetConstantCurve, which rebuilds a curve's fast form along with the new
 * value. ResetAll first turns every module off through GetModule and then runs the modules' own
 * resets, so those that enable themselves end up on. GetModule and GetModuleName keep parallel
 * tables in one order, and Create and Destroy use the same memory label.
 */
#include "Runtime/Particles/ParticleSystemModules.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

// The rebuild comes last so that it works from the state and scalar just written; the curve's
// other fields are not set here.
void SetConstantCurve(MinMaxCurve& curve, float value)
{
    curve.minMaxState = kMinMaxCurveConstant;
    curve.scalar = value;
    curve.RebuildOptimizedCurves();
}

namespace
{
void SetConstantCurves(std::initializer_list<MinMaxCurve*> curves, float value)
{
    for (MinMaxCurve* curve : curves)
        SetConstantCurve(*curve, value);
}

} // namespace

void InitialModule::Reset()
{
    enabled = true;
    // Each curve is replaced by a fresh one first, since SetConstantCurve sets just the state and
    // the scalar and would leave an earlier curve's other settings in place.
    for (MinMaxCurve* curve : {&startLifetime, &startSpeed, &startSize, &startSizeY, &startSizeZ, &startRotationX,
                               &startRotationY, &startRotation, &gravityModifier})
        *curve = MinMaxCurve();
    SetConstantCurves({&startLifetime, &startSpeed}, 5.0f);
    startColor = MinMaxGradient();
    SetConstantCurves({&startSize, &startSizeY, &startSizeZ}, 1.0f);
    SetConstantCurves({&startRotationX, &startRotationY, &startRotation, &gravityModifier}, 0.0f);
    randomizeRotationDirection = 0.0f;
    inheritVelocity = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    SetInheritedValues(0xFFFFFFFFu, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void EmissionModule::SetDefaults()
{
    enabled = true;
    SetConstantCurve(rateOverTime, 10.0f);
    SetConstantCurve(rateOverDistance, 0.0f);
    // All eight slots are cleared, not just those in use, so raising the count later uncovers
    // default bursts instead of old ones.
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
        burst = ParticleSystemEmissionBurst();
    m_BurstCount = 0;
}

void VelocityModule::Reset()
{
    SetConstantCurves({&x, &y, &z}, 0.0f);
    inWorldSpace = false;
}

ParticleSystemModules* ParticleSystemModules::Create()
{
    return ORVEX_NEW(ParticleSystemModules, kMemParticles);
}

void ParticleSystemModules::Destroy(ParticleSystemModules* modules)
{
    ORVEX_DELETE(modules, kMemParticles);
}

ParticleSystemModule* ParticleSystemModules::GetModule(int index)
{
    // The position in this table is the index, and GetModuleName must keep the same order. Index 0
    // gives `initial`, 21 gives `customData`, -1 and 22 give null.
    ParticleSystemModule* const modules[kModuleCount] = {
        &initial, &shape,       &emission,        &size,         &rotation,       &color,
        &uv,      &velocity,    &inheritVelocity, &force,        &externalForces, &clampVelocity,
        &noise,   &sizeBySpeed, &rotationBySpeed, &colorBySpeed, &collision,      &trigger,
        &sub,     &lights,      &trail,           &customData};
    return index >= 0 && index < kModuleCount ? modules[index] : nullptr;
}

const char* ParticleSystemModules::GetModuleName(int index)
{
    static const char* const kNames[kModuleCount] = {
        "InitialModule",      "ShapeModule",          "EmissionModule",
        "SizeModule",         "RotationModule",       "ColorModule",
        "UVModule",           "VelocityModule",       "InheritVelocityModule",
        "ForceModule",        "ExternalForcesModule", "ClampVelocityModule",
        "NoiseModule",        "SizeBySpeedModule",    "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule",      "TriggerModule",
        "SubModule",          "LightsModule",         "TrailModule",
        "CustomDataModule"};
    return index >= 0 && index < kModuleCount ? kNames[index] : nullptr;
}

void ParticleSystemModules::ResetAll()
{
    // Has to run before the resets: VelocityModule::Reset, for one, leaves `enabled` alone, while
    // the initial and emission resets turn it on and would be undone by a later loop.
    for (int i = 0; i < kModuleCount; ++i)
        GetModule(i)->enabled = false;
    initial.Reset();
    shape.Reset();
    emission.SetDefaults();
    size.Reset();
    rotation.Reset();
    color.Reset();
    uv.Reset();
    velocity.Reset();
    inheritVelocity.Reset();
    force.Reset();
    externalForces.Reset();
    clampVelocity.Reset();
    noise.Reset();
    sizeBySpeed = SizeBySpeedModule();
    rotationBySpeed.Reset();
    colorBySpeed.Reset();
    collision.Reset();
    trigger.Reset();
    sub.Reset();
    lights.Reset();
    trail.Reset();
    customData.Reset();
}
