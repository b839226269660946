#pragma once

// The script accessors of the particle modules, as the binding layer calls
// them: each completes the system's pending job first; a setter stores the
// value unchanged (a curve rebuilds its fast forms) and marks the system as
// written by a script (no culling until its next restart). Main thread.
//
//   ModuleField<module, field>::Get / Set        a plain field
//   ModuleCurve<module, curve>::Get / Set        a whole curve
//   ModuleCurve<module, curve>::GetMultiplier / SetMultiplier
//   ModuleAxisCurves<module, curves...>          the same by axis index (an
//                                                index past the list is its
//                                                last curve)
//
// The aliases below are the accessors of the motion and custom-data
// modules, named after the script members they serve.

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

template<class Pointer>
struct ModuleMemberTraits;
template<class Class, class Member>
struct ModuleMemberTraits<Member Class::*>
{
    using Type = Member;
};

template<class Module>
Module& SyncedModule(ParticleSystem& system, Module ParticleSystemModules::*member)
{
    system.SyncJobs(true);
    return system.GetModules().*member;
}

template<class Module>
Module& WrittenModule(ParticleSystem& system, Module ParticleSystemModules::*member)
{
    Module& module = SyncedModule(system, member);
    system.state.scriptWritten = true;
    return module;
}

template<auto Module, auto Field>
struct ModuleField
{
    using Value = typename ModuleMemberTraits<decltype(Field)>::Type;
    static Value Get(ParticleSystem& system) { return SyncedModule(system, Module).*Field; }
    static void Set(ParticleSystem& system, Value value) { WrittenModule(system, Module).*Field = value; }
};

template<auto Module, auto... Curves>
struct ModuleAxisCurves
{
    static constexpr int kCount = int(sizeof...(Curves));

    template<class M>
    static MinMaxCurve& Axis(M& module, int axis)
    {
        MinMaxCurve* const curves[kCount] = {&(module.*Curves)...};
        return *curves[axis >= 0 && axis < kCount ? axis : kCount - 1];
    }
    static MinMaxCurve GetCurve(ParticleSystem& system, int axis) { return Axis(SyncedModule(system, Module), axis); }
    static void SetCurve(ParticleSystem& system, int axis, const MinMaxCurve& curve)
    {
        MinMaxCurve& stored = Axis(WrittenModule(system, Module), axis);
        stored = curve;
        stored.RebuildOptimizedCurves();
    }
    static float GetMultiplier(ParticleSystem& system, int axis)
    {
        return Axis(SyncedModule(system, Module), axis).scalar;
    }
    static void SetMultiplier(ParticleSystem& system, int axis, float value)
    {
        Axis(WrittenModule(system, Module), axis).SetScalar(value);
    }
};

template<auto Module, auto Curve>
struct ModuleCurve
{
    using Curves = ModuleAxisCurves<Module, Curve>;
    static MinMaxCurve Get(ParticleSystem& system) { return Curves::GetCurve(system, 0); }
    static void Set(ParticleSystem& system, const MinMaxCurve& curve) { Curves::SetCurve(system, 0, curve); }
    static float GetMultiplier(ParticleSystem& system) { return Curves::GetMultiplier(system, 0); }
    static void SetMultiplier(ParticleSystem& system, float value) { Curves::SetMultiplier(system, 0, value); }
};

// "RotationOverLifetimeModule" and "RotationBySpeedModule": axis 0 x, 1 y,
// 2 z ("curve").
namespace RotationOverLifetimeAccess
{
constexpr auto kModule = &ParticleSystemModules::rotation;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Axes = ModuleAxisCurves<kModule, &RotationModule::x, &RotationModule::y, &RotationModule::curve>;
using SeparateAxes = ModuleField<kModule, &RotationModule::separateAxes>;
} // namespace RotationOverLifetimeAccess

namespace RotationBySpeedAccess
{
constexpr auto kModule = &ParticleSystemModules::rotationBySpeed;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Axes =
    ModuleAxisCurves<kModule, &RotationBySpeedModule::x, &RotationBySpeedModule::y, &RotationBySpeedModule::curve>;
using SeparateAxes = ModuleField<kModule, &RotationBySpeedModule::separateAxes>;
using Range = ModuleField<kModule, &RotationBySpeedModule::range>;
} // namespace RotationBySpeedAccess

// "ForceOverLifetimeModule": axis 0 x, 1 y, 2 z.
namespace ForceOverLifetimeAccess
{
constexpr auto kModule = &ParticleSystemModules::force;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Axes = ModuleAxisCurves<kModule, &ForceModule::x, &ForceModule::y, &ForceModule::z>;
using WorldSpace = ModuleField<kModule, &ForceModule::inWorldSpace>;
using Randomized = ModuleField<kModule, &ForceModule::randomizePerFrame>;
} // namespace ForceOverLifetimeAccess

namespace InheritVelocityAccess
{
constexpr auto kModule = &ParticleSystemModules::inheritVelocity;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Mode = ModuleField<kModule, &InheritVelocityModule::m_Mode>;
using Curve = ModuleCurve<kModule, &InheritVelocityModule::m_Curve>;
} // namespace InheritVelocityAccess

// "LimitVelocityOverLifetimeModule": curve 0 x, 1 y, 2 z, 3 the magnitude.
namespace LimitVelocityAccess
{
constexpr auto kModule = &ParticleSystemModules::clampVelocity;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Curves = ModuleAxisCurves<kModule, &ClampVelocityModule::x, &ClampVelocityModule::y, &ClampVelocityModule::z,
                                &ClampVelocityModule::magnitude>;
using SeparateAxes = ModuleField<kModule, &ClampVelocityModule::separateAxis>;
using WorldSpace = ModuleField<kModule, &ClampVelocityModule::inWorldSpace>;
using Dampen = ModuleField<kModule, &ClampVelocityModule::dampen>;
} // namespace LimitVelocityAccess

// "NoiseModule": axis 0 x ("strength", "remap"), 1 y, 2 z.
namespace NoiseAccess
{
constexpr auto kModule = &ParticleSystemModules::noise;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using SeparateAxes = ModuleField<kModule, &NoiseModule::separateAxes>;
using Strength = ModuleAxisCurves<kModule, &NoiseModule::strength, &NoiseModule::strengthY, &NoiseModule::strengthZ>;
using Frequency = ModuleField<kModule, &NoiseModule::frequency>;
using Damping = ModuleField<kModule, &NoiseModule::damping>;
using OctaveCount = ModuleField<kModule, &NoiseModule::octaves>;
using OctaveMultiplier = ModuleField<kModule, &NoiseModule::octaveMultiplier>;
using OctaveScale = ModuleField<kModule, &NoiseModule::octaveScale>;
using Quality = ModuleField<kModule, &NoiseModule::quality>;
using ScrollSpeed = ModuleCurve<kModule, &NoiseModule::scrollSpeed>;
using RemapEnabled = ModuleField<kModule, &NoiseModule::remapEnabled>;
using Remap = ModuleAxisCurves<kModule, &NoiseModule::remap, &NoiseModule::remapY, &NoiseModule::remapZ>;
} // namespace NoiseAccess

namespace ExternalForcesAccess
{
constexpr auto kModule = &ParticleSystemModules::externalForces;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Multiplier = ModuleField<kModule, &ExternalForcesModule::multiplier>;
} // namespace ExternalForcesAccess
