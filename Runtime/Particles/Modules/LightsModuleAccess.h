#pragma once

// The script accessors of the lights module (script class "LightsModule"),
// as the binding layer calls them: each completes the system's pending job
// first; a setter stores the value unchanged (a multiplier through the
// curve's scalar, which rebuilds its fast form) and marks the system as
// written by a script. The light ("SetLightPrefab") is an instance
// identifier, 0 for none; the next frame preparation resolves it. Main
// thread.

#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/ModuleAccess.h"

namespace LightsAccess
{
constexpr auto kModule = &ParticleSystemModules::lights;
using Enabled = ModuleField<kModule, &ParticleSystemModule::enabled>;
using Ratio = ModuleField<kModule, &LightsModule::ratio>;
using UseRandomDistribution = ModuleField<kModule, &LightsModule::randomDistribution>;
using LightPrefab = ModuleField<kModule, &LightsModule::light>;
using UseParticleColor = ModuleField<kModule, &LightsModule::useParticleColor>;
using SizeAffectsRange = ModuleField<kModule, &LightsModule::sizeAffectsRange>;
using AlphaAffectsIntensity = ModuleField<kModule, &LightsModule::alphaAffectsIntensity>;
// Whole curves (Get / Set) and their scalars (GetMultiplier /
// SetMultiplier).
using Range = ModuleCurve<kModule, &LightsModule::rangeCurve>;
using Intensity = ModuleCurve<kModule, &LightsModule::intensityCurve>;
using MaxLights = ModuleField<kModule, &LightsModule::maxLights>;
} // namespace LightsAccess
