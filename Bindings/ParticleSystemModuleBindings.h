#pragma once

// The particle module calls' shared frame: the rows of the one particle call
// table (grouped by script class in the table's order, each class's rows in
// one list), the script forms of curves, colour ranges and bursts with their
// conversions to and from the native records, and the module classes' rows
// (ParticleSystemModuleBindings.cpp). ParticleSystemBindings.cpp joins the
// groups into the table it registers. Conversions make fresh managed curves
// and gradients, which own their native copies from then on. Main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

struct MinMaxCurve;
struct MinMaxGradient;
typedef struct _MonoObject MonoObject;

struct ParticleCallRow
{
    const char* name;
    const void* function;
};

struct ParticleCallRows
{
    const ParticleCallRow* rows;
    size_t count;
};

// A class's rows from its list.
template<size_t N>
constexpr ParticleCallRows ParticleRows(const ParticleCallRow (&rows)[N])
{
    return ParticleCallRows{rows, N};
}

// The script classes of the particle calls, in the table's order.
enum ParticleCallClass
{
    kParticleCallsMainModule,
    kParticleCallsEmissionModule,
    kParticleCallsShapeModule,
    kParticleCallsVelocityOverLifetimeModule,
    kParticleCallsLimitVelocityOverLifetimeModule,
    kParticleCallsInheritVelocityModule,
    kParticleCallsForceOverLifetimeModule,
    kParticleCallsColorOverLifetimeModule,
    kParticleCallsColorBySpeedModule,
    kParticleCallsSizeOverLifetimeModule,
    kParticleCallsSizeBySpeedModule,
    kParticleCallsRotationOverLifetimeModule,
    kParticleCallsRotationBySpeedModule,
    kParticleCallsExternalForcesModule,
    kParticleCallsNoiseModule,
    kParticleCallsCollisionModule,
    kParticleCallsTriggerModule,
    kParticleCallsSubEmittersModule,
    kParticleCallsTextureSheetAnimationModule,
    kParticleCallsLightsModule,
    kParticleCallsTrailModule,
    kParticleCallsCustomDataModule,
    kParticleCallsParticle,
    kParticleCallsParticleSystem,
    kParticleCallsParticleSystemRenderer,
    kParticleCallsParticleCollisionEvent,
    kParticleCallsParticleSystemExtensionsImpl,
    kParticleCallClassCount
};

// Each class's name (after "OrvexEngine.") and its full number of calls.
struct ParticleCallClassInfo
{
    const char* name;
    int count;
};
extern const ParticleCallClassInfo kParticleCallClasses[kParticleCallClassCount];

// The module classes' rows written so far (empty for a class still to come).
ParticleCallRows GetParticleModuleRows(ParticleCallClass callClass);

// The script curve (ParticleSystem.MinMaxCurve) as it lies in memory; the
// class cache checks the runtime's offsets against it before a call reads one.
struct ManagedMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    MonoObject* curveMin;
    MonoObject* curveMax;
    float constantMin;
    float constantMax;
};

// The script colour range (ParticleSystem.MinMaxGradient).
struct ManagedMinMaxGradient
{
    int32_t mode;
    MonoObject* gradientMin;
    MonoObject* gradientMax;
    ColorRGBAf colorMin;
    ColorRGBAf colorMax;
};

// The script burst (ParticleSystem.Burst).
struct ManagedBurst
{
    float time;
    int16_t minCount;
    int16_t maxCount;
    int32_t cycleCount;
    float repeatInterval;
};
static_assert(sizeof(ManagedBurst) == 16, "the script burst is 16 bytes");

// Whether the script forms hold the fields where the structs above put them
// (false, after logging once, when the engine assembly lays them out
// otherwise; the curve and colour calls then raise instead of writing).
bool ParticleScriptFormsUsable();

// Writes the native curve from the script value (its fast forms rebuilt).
void MinMaxCurveFromManaged(const ManagedMinMaxCurve& managed, MinMaxCurve& curve);
// Fills the script value from the native curve, with new managed curves.
void MinMaxCurveToManaged(const MinMaxCurve& curve, ManagedMinMaxCurve& managed);
void MinMaxGradientFromManaged(const ManagedMinMaxGradient& managed, MinMaxGradient& gradient);
void MinMaxGradientToManaged(const MinMaxGradient& gradient, ManagedMinMaxGradient& managed);

class ParticleSystem;

// The common frame of a module call, from the module value's system
// reference: the system or null, never raising (getters); the system or
// null after raising the module message (curve and colour calls), waited for
// when `sync` (setters); after a write, the system read again: raises
// NullReferenceException when it is gone, otherwise marks it as changed by a
// script (the procedural shortcut no longer applies).
ParticleSystem* ParticleModuleSystem(MonoObject* system);
ParticleSystem* ParticleModuleSystemForCall(MonoObject* system);
ParticleSystem* ParticleModuleSystemForWrite(MonoObject* system, bool sync);
void ParticleModuleWritten(MonoObject* system);
