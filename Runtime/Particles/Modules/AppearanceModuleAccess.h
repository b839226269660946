#pragma once

// The script accessors of the size, colour, texture-sheet and trail modules
// (script classes SizeOverLifetimeModule, SizeBySpeedModule,
// ColorOverLifetimeModule, ColorBySpeedModule, TextureSheetAnimationModule,
// TrailModule): every call completes the system's pending job first; a
// setter stores the value as given (a curve's multiplier rebuilds its fast
// form), leaves validation to the modules' use, and marks the system as
// written by a script. Get and Set reach any field of a module through a
// member pointer; the calls below are those with more to do than a store.
//
// Threading: main thread only.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace AppearanceModuleAccess
{
template<class Module>
Module& Synced(ParticleSystem& system, Module ParticleSystemModules::*module)
{
    system.SyncJobs(true);
    return system.GetModules().*module;
}

template<class Module>
Module& Written(ParticleSystem& system, Module ParticleSystemModules::*module)
{
    Module& stored = Synced(system, module);
    system.state.scriptWritten = true;
    return stored;
}

template<class Module, class T>
T Get(ParticleSystem& system, Module ParticleSystemModules::*module, T Module::*field)
{
    return Synced(system, module).*field;
}

template<class Module, class T>
void Set(ParticleSystem& system, Module ParticleSystemModules::*module, T Module::*field, const T& value)
{
    Written(system, module).*field = value;
}

// A curve stored whole (its fast form rebuilt) and its multiplier.
template<class Module>
void SetCurve(ParticleSystem& system, Module ParticleSystemModules::*module, MinMaxCurve Module::*field,
              const MinMaxCurve& curve)
{
    MinMaxCurve& stored = Written(system, module).*field;
    stored = curve;
    stored.RebuildOptimizedCurves();
}

template<class Module>
void SetMultiplier(ParticleSystem& system, Module ParticleSystemModules::*module, MinMaxCurve Module::*field,
                   float value)
{
    (Written(system, module).*field).SetScalar(value);
}

// The size-by-speed range, stored unchanged (its use keeps the 0.001 gap).
inline Vector2f GetSizeBySpeedRange(ParticleSystem& system)
{
    return Get(system, &ParticleSystemModules::sizeBySpeed, &SizeBySpeedModule::range);
}
inline void SetSizeBySpeedRange(ParticleSystem& system, const Vector2f& range)
{
    Set(system, &ParticleSystemModules::sizeBySpeed, &SizeBySpeedModule::range, range);
}

// The trail's space: a change empties every trail at the next update.
inline void SetTrailWorldSpace(ParticleSystem& system, bool value)
{
    Written(system, &ParticleSystemModules::trail).SetWorldSpace(value);
}
} // namespace AppearanceModuleAccess
