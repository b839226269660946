// The module classes' internal calls of OrvexEngine.ParticleSystem (the
// nested MainModule, EmissionModule, ... structs) over the particle modules'
// records, and the script curve, colour range and burst conversions they
// share. Every module call starts from the module value's system: a value
// made without one raises NullReferenceException with the module message
// (plain getters answer 0 and object getters null instead); a setter waits
// for the system's pending update job, writes the value as given, reads the
// system again (a system destroyed meanwhile raises NullReferenceException)
// and marks the procedural shortcut as stale and the system as written by a
// script. Getters read without waiting. Main thread.

#include "Bindings/ParticleSystemModuleBindings.h"

#include "Bindings/BindingHelpers.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModuleAccess.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

const ParticleCallClassInfo kParticleCallClasses[kParticleCallClassCount] = {
    {"ParticleSystem/MainModule", 68},
    {"ParticleSystem/EmissionModule", 13},
    {"ParticleSystem/ShapeModule", 54},
    {"ParticleSystem/VelocityOverLifetimeModule", 16},
    {"ParticleSystem/LimitVelocityOverLifetimeModule", 24},
    {"ParticleSystem/InheritVelocityModule", 8},
    {"ParticleSystem/ForceOverLifetimeModule", 18},
    {"ParticleSystem/ColorOverLifetimeModule", 4},
    {"ParticleSystem/ColorBySpeedModule", 6},
    {"ParticleSystem/SizeOverLifetimeModule", 16},
    {"ParticleSystem/SizeBySpeedModule", 18},
    {"ParticleSystem/RotationOverLifetimeModule", 16},
    {"ParticleSystem/RotationBySpeedModule", 18},
    {"ParticleSystem/ExternalForcesModule", 4},
    {"ParticleSystem/NoiseModule", 46},
    {"ParticleSystem/CollisionModule", 41},
    {"ParticleSystem/TriggerModule", 15},
    {"ParticleSystem/SubEmittersModule", 17},
    {"ParticleSystem/TextureSheetAnimationModule", 28},
    {"ParticleSystem/LightsModule", 24},
    {"ParticleSystem/TrailModule", 30},
    {"ParticleSystem/CustomDataModule", 10},
    {"ParticleSystem/Particle", 3},
    {"ParticleSystem", 53},
    {"ParticleSystemRenderer", 32},
    {"ParticleCollisionEvent", 1},
    {"ParticleSystemExtensionsImpl", 6},
};

namespace
{
constexpr char kUnboundModuleMessage[] =
    "Do not create your own module instances, get them from a ParticleSystem instance";

// --- Conversions ---------------------------------------------------------------------

void AssignSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value, 0.0f, 0.0f);
    curve.Assign(&key, &key + 1);
}

// The native record behind a managed curve or gradient that is still alive.
template<class T>
const T* LiveRecord(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<const T*>(Bindings::GetNativePointer(wrapper)) : nullptr;
}

// A new managed object of `klass` owning a copy of `source` (freed by the
// managed finalizer, as the object's own constructor would have made it).
template<class T>
MonoObject* NewOwning(MonoClass* klass, const T& source)
{
    if (klass == nullptr)
        return nullptr;
    MonoObject* object = Scripting::NewObject(klass);
    if (object != nullptr)
        Scripting::SetCachedNativePointer(object, ORVEX_NEW(T, kMemMono, source));
    return object;
}
} // namespace

void MinMaxCurveFromManaged(const ManagedMinMaxCurve& managed, MinMaxCurve& curve)
{
    curve.minMaxState = int16_t(managed.mode);
    float scalar = 0.0f;
    switch (managed.mode)
    {
    case kMinMaxCurveConstant:
        AssignSingleKey(curve.minCurve, 1.0f);
        AssignSingleKey(curve.maxCurve, 1.0f);
        scalar = managed.constantMax;
        break;
    case kMinMaxCurveCurve:
    case kMinMaxCurveTwoCurves:
    {
        const AnimationCurve* min =
            managed.mode == kMinMaxCurveTwoCurves ? LiveRecord<AnimationCurve>(managed.curveMin) : nullptr;
        if (min != nullptr)
            curve.minCurve = *min;
        else
            AssignSingleKey(curve.minCurve, 1.0f);
        if (const AnimationCurve* max = LiveRecord<AnimationCurve>(managed.curveMax))
            curve.maxCurve = *max;
        else
            AssignSingleKey(curve.maxCurve, 1.0f);
        scalar = managed.curveMultiplier;
        break;
    }
    default:
        // Two constants, and every mode beyond the known ones: the larger
        // constant, at least 0.001, scales both keys.
        scalar = managed.constantMin > managed.constantMax ? managed.constantMin : managed.constantMax;
        if (scalar < 0.001f)
            scalar = 0.001f;
        AssignSingleKey(curve.minCurve, float(double(managed.constantMin) / double(scalar)));
        AssignSingleKey(curve.maxCurve, float(double(managed.constantMax) / double(scalar)));
        break;
    }
    curve.scalar = scalar;
    curve.RebuildOptimizedCurves();
}

namespace
{
// A two-constant curve's key; a curve without keys counts as 0.
float FirstKeyTimes(const AnimationCurve& curve, float scalar)
{
    return curve.GetKeyCount() > 0 ? float(double(curve.GetKey(0).value) * double(scalar)) : 0.0f;
}
} // namespace

void MinMaxCurveToManaged(const MinMaxCurve& curve, ManagedMinMaxCurve& managed)
{
    const ParticleSystemScriptingClasses& classes = GetParticleSystemScriptingClasses();
    managed.mode = int32_t(curve.minMaxState);
    switch (managed.mode)
    {
    case kMinMaxCurveConstant:
        managed.constantMin = 0.0f;
        managed.constantMax = curve.scalar;
        break;
    case kMinMaxCurveCurve:
        managed.curveMultiplier = curve.scalar;
        Scripting::StoreManagedReference(&managed.curveMax, NewOwning(classes.animationCurve, curve.maxCurve));
        break;
    case kMinMaxCurveTwoConstants:
        managed.constantMin = FirstKeyTimes(curve.minCurve, curve.scalar);
        managed.constantMax = FirstKeyTimes(curve.maxCurve, curve.scalar);
        break;
    default:
        managed.curveMultiplier = curve.scalar;
        Scripting::StoreManagedReference(&managed.curveMin, NewOwning(classes.animationCurve, curve.minCurve));
        Scripting::StoreManagedReference(&managed.curveMax, NewOwning(classes.animationCurve, curve.maxCurve));
        break;
    }
}

namespace
{
Gradient LiveGradientOrDefault(MonoObject* wrapper)
{
    const Gradient* gradient = LiveRecord<Gradient>(wrapper);
    return gradient != nullptr ? *gradient : Gradient();
}
} // namespace

void MinMaxGradientFromManaged(const ManagedMinMaxGradient& managed, MinMaxGradient& gradient)
{
    gradient.minMaxState = int16_t(managed.mode);
    switch (managed.mode)
    {
    case 0:
        gradient.maxColor = managed.colorMax;
        break;
    case 2:
        gradient.minColor = managed.colorMin;
        gradient.maxColor = managed.colorMax;
        break;
    case 1:
    case 4:
        gradient.maxGradient = LiveGradientOrDefault(managed.gradientMax);
        break;
    default:
        gradient.minGradient = LiveGradientOrDefault(managed.gradientMin);
        gradient.maxGradient = LiveGradientOrDefault(managed.gradientMax);
        break;
    }
}

void MinMaxGradientToManaged(const MinMaxGradient& gradient, ManagedMinMaxGradient& managed)
{
    const ParticleSystemScriptingClasses& classes = GetParticleSystemScriptingClasses();
    managed.mode = int32_t(gradient.minMaxState);
    switch (managed.mode)
    {
    case 0:
        managed.colorMax = gradient.maxColor;
        break;
    case 2:
        managed.colorMin = gradient.minColor;
        managed.colorMax = gradient.maxColor;
        break;
    case 1:
    case 4:
        Scripting::StoreManagedReference(&managed.gradientMax, NewOwning(classes.gradient, gradient.maxGradient));
        break;
    default:
        Scripting::StoreManagedReference(&managed.gradientMin, NewOwning(classes.gradient, gradient.minGradient));
        Scripting::StoreManagedReference(&managed.gradientMax, NewOwning(classes.gradient, gradient.maxGradient));
        break;
    }
}

bool ParticleScriptFormsUsable()
{
    return GetParticleSystemScriptingClasses().formsUsable;
}

// --- The common shapes ---------------------------------------------------------------

ParticleSystem* ParticleModuleSystem(MonoObject* system)
{
    return static_cast<ParticleSystem*>(Bindings::GetNativePointer(system));
}

ParticleSystem* ParticleModuleSystemForWrite(MonoObject* system, bool sync)
{
    ParticleSystem* s = static_cast<ParticleSystem*>(Bindings::GetNativePointerOrRaise(system, kUnboundModuleMessage));
    if (s != nullptr && sync)
        s->SyncJobs(true);
    return s;
}

ParticleSystem* ParticleModuleSystemForCall(MonoObject* system)
{
    return static_cast<ParticleSystem*>(Bindings::GetNativePointerOrRaise(system, kUnboundModuleMessage));
}

void ParticleModuleWritten(MonoObject* system)
{
    ParticleSystem* again = ParticleModuleSystem(system);
    if (again == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    again->state.proceduralInvalidated = 1;
    again->state.scriptWritten = true;
}

namespace
{
// Raises when the engine assembly's forms are not where the structs say.
bool FormsOrRaise(const void* value)
{
    if (Scripting::RaiseIfNull(value))
        return false;
    if (!ParticleScriptFormsUsable())
    {
        Scripting::RaiseInvalidOperationException("The particle curve and colour forms are not laid out as expected");
        return false;
    }
    return true;
}

// Where a row's setting lies in its system.
template<class T, auto Module, auto Field>
T& InModule(ParticleSystem& s)
{
    return (s.GetModules().*Module).*Field;
}
template<class T, auto Field>
T& InMain(ParticleSystem& s)
{
    return s.main.*Field;
}

template<class T, T& (*Locate)(ParticleSystem&)>
T GetValue(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? Locate(*s) : T();
}
template<class T, T& (*Locate)(ParticleSystem&), bool Sync = true>
void SetValue(MonoObject* system, T value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr)
        return;
    Locate(*s) = value;
    ParticleModuleWritten(system);
}

template<MinMaxCurve& (*Locate)(ParticleSystem&)>
void GetCurve(MonoObject* system, ManagedMinMaxCurve* out)
{
    ParticleSystem* s = ParticleModuleSystemForCall(system);
    if (s != nullptr && FormsOrRaise(out))
        MinMaxCurveToManaged(Locate(*s), *out);
}
template<MinMaxCurve& (*Locate)(ParticleSystem&), bool Sync = true>
void SetCurve(MonoObject* system, const ManagedMinMaxCurve* value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr || !FormsOrRaise(value))
        return;
    MinMaxCurveFromManaged(*value, Locate(*s));
    ParticleModuleWritten(system);
}
template<MinMaxCurve& (*Locate)(ParticleSystem&)>
float GetMultiplier(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? Locate(*s).scalar : 0.0f;
}
template<MinMaxCurve& (*Locate)(ParticleSystem&), bool Sync = true>
void SetMultiplier(MonoObject* system, float value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr)
        return;
    MinMaxCurve& curve = Locate(*s);
    curve.scalar = value;
    curve.RebuildOptimizedCurves();
    ParticleModuleWritten(system);
}

template<MinMaxGradient& (*Locate)(ParticleSystem&)>
void GetGradient(MonoObject* system, ManagedMinMaxGradient* out)
{
    ParticleSystem* s = ParticleModuleSystemForCall(system);
    if (s != nullptr && FormsOrRaise(out))
        MinMaxGradientToManaged(Locate(*s), *out);
}
template<MinMaxGradient& (*Locate)(ParticleSystem&)>
void SetGradient(MonoObject* system, const ManagedMinMaxGradient* value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, true);
    if (s == nullptr || !FormsOrRaise(value))
        return;
    MinMaxGradientFromManaged(*value, Locate(*s));
    ParticleModuleWritten(system);
}

// A speed range: the value is read before the wait; (0, 0) when unbound.
template<Vector2f& (*Locate)(ParticleSystem&)>
void SetRange(MonoObject* system, const Vector2f* value)
{
    if (Scripting::RaiseIfNull(value))
        return;
    const Vector2f range = Bindings::ReadStruct(value);
    ParticleSystem* s = ParticleModuleSystemForWrite(system, true);
    if (s == nullptr)
        return;
    Locate(*s) = range;
    ParticleModuleWritten(system);
}
template<Vector2f& (*Locate)(ParticleSystem&)>
void GetRange(MonoObject* system, Vector2f* out)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    Bindings::WriteStruct(s != nullptr ? Locate(*s) : Vector2f(0.0f, 0.0f), out);
}

// --- Special calls -------------------------------------------------------------------

void Emission_SetBursts(MonoObject* system, MonoArray* bursts, int32_t size)
{
    if (ParticleModuleSystem(system) == nullptr)
        return;
    const int32_t length = bursts != nullptr ? int32_t(Scripting::GetArrayLength(bursts)) : 0;
    int32_t n = size < 0 || size > length ? length : size;
    if (n > EmissionModule::kMaxBursts)
        n = EmissionModule::kMaxBursts;
    ParticleSystem* s = ParticleModuleSystem(system);
    s->SyncJobs(true);
    s = ParticleModuleSystem(system);
    if (s == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    EmissionModule& emission = s->GetModules().emission;
    const ManagedBurst* managed =
        n > 0
            ? reinterpret_cast<const ManagedBurst*>(Scripting::GetArrayElementPtr(bursts, 0, int(sizeof(ManagedBurst))))
            : nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        ParticleSystemEmissionBurst& burst = emission.m_Bursts[i];
        burst.time = managed[i].time;
        burst.minCount = uint32_t(int32_t(managed[i].minCount));
        burst.maxCount = uint32_t(int32_t(managed[i].maxCount));
        burst.cycleCount = uint32_t(managed[i].cycleCount + 1);
        burst.repeatInterval = managed[i].repeatInterval;
    }
    emission.m_BurstCount = n;
    ParticleModuleWritten(system);
}
int32_t Emission_GetBursts(MonoObject* system, MonoArray* bursts)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    if (s == nullptr || bursts == nullptr)
        return 0;
    const EmissionModule& emission = s->GetModules().emission;
    const int32_t length = int32_t(Scripting::GetArrayLength(bursts));
    int32_t count = emission.m_BurstCount < length ? emission.m_BurstCount : length;
    if (count > EmissionModule::kMaxBursts)
        count = EmissionModule::kMaxBursts;
    if (count <= 0)
        return 0;
    ManagedBurst* managed =
        reinterpret_cast<ManagedBurst*>(Scripting::GetArrayElementPtr(bursts, 0, int(sizeof(ManagedBurst))));
    for (int32_t i = 0; i < count; ++i)
    {
        const ParticleSystemEmissionBurst& burst = emission.m_Bursts[i];
        managed[i].time = burst.time;
        managed[i].minCount = int16_t(burst.minCount);
        managed[i].maxCount = int16_t(burst.maxCount);
        managed[i].cycleCount = int32_t(burst.cycleCount) - 1;
        managed[i].repeatInterval = burst.repeatInterval;
    }
    return count;
}
int32_t Emission_GetBurstCount(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? s->GetModules().emission.m_BurstCount : 0;
}

// The custom data calls: the stream is checked first (0 or 1), then the
// system (no message); none marks the procedural shortcut as stale.
CustomDataModule* CustomData(MonoObject* system, int32_t stream, bool sync)
{
    if (uint32_t(stream) > 1u)
    {
        Scripting::RaiseOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, 1);
        return nullptr;
    }
    ParticleSystem* s = ParticleModuleSystem(system);
    if (s == nullptr)
    {
        Scripting::RaiseNullException();
        return nullptr;
    }
    if (sync)
        s->SyncJobs(true);
    return &s->GetModules().customData;
}
// One of the stream's four vector curves; null after raising.
MinMaxCurve* CustomDataVector(MonoObject* system, int32_t stream, int32_t component, bool sync)
{
    CustomDataModule* module = CustomData(system, stream, sync);
    if (module == nullptr)
        return nullptr;
    if (uint32_t(component) >= uint32_t(CustomDataModule::kComponents))
    {
        Scripting::RaiseOutOfRangeException("index (%d) is out of bounds (0-%d)", component,
                                            CustomDataModule::kComponents - 1);
        return nullptr;
    }
    return &module->vector[stream][component];
}
void CustomData_SetMode(MonoObject* system, int32_t stream, int32_t mode)
{
    if (CustomDataModule* module = CustomData(system, stream, true))
        module->mode[stream] = mode;
}
int32_t CustomData_GetMode(MonoObject* system, int32_t stream)
{
    const CustomDataModule* module = CustomData(system, stream, false);
    return module != nullptr ? module->mode[stream] : 0;
}
void CustomData_SetVectorComponentCount(MonoObject* system, int32_t stream, int32_t count)
{
    if (CustomDataModule* module = CustomData(system, stream, true))
        module->vectorComponentCount[stream] = count;
}
int32_t CustomData_GetVectorComponentCount(MonoObject* system, int32_t stream)
{
    const CustomDataModule* module = CustomData(system, stream, false);
    return module != nullptr ? module->vectorComponentCount[stream] : 0;
}
void CustomData_SetVector(MonoObject* system, int32_t stream, int32_t component, const ManagedMinMaxCurve* curve)
{
    if (MinMaxCurve* vector = CustomDataVector(system, stream, component, true))
        if (FormsOrRaise(curve))
            MinMaxCurveFromManaged(*curve, *vector);
}
void CustomData_GetVector(MonoObject* system, int32_t stream, int32_t component, ManagedMinMaxCurve* curve)
{
    if (const MinMaxCurve* vector = CustomDataVector(system, stream, component, true))
        if (FormsOrRaise(curve))
            MinMaxCurveToManaged(*vector, *curve);
}
void CustomData_SetColor(MonoObject* system, int32_t stream, const ManagedMinMaxGradient* gradient)
{
    if (CustomDataModule* module = CustomData(system, stream, true))
        if (FormsOrRaise(gradient))
            MinMaxGradientFromManaged(*gradient, module->color[stream]);
}
void CustomData_GetColor(MonoObject* system, int32_t stream, ManagedMinMaxGradient* gradient)
{
    if (const CustomDataModule* module = CustomData(system, stream, true))
        if (FormsOrRaise(gradient))
            MinMaxGradientToManaged(module->color[stream], *gradient);
}

// --- The rows ------------------------------------------------------------------------

using Modules = ParticleSystemModules;
using Main = ParticleSystemMainSettings;

#define ORVEX_MODULE_ROW(CLASS, NAME, FUNCTION)                                                                        \
    ParticleCallRow                                                                                                    \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystem/" CLASS "::" NAME, reinterpret_cast<const void*>(FUNCTION)                         \
    }
// A value setting; the locator's template arguments follow the type.
#define ORVEX_MODULE_VALUE_ROWS(CLASS, NAME, TYPE, ...)                                                                \
    ORVEX_MODULE_ROW(CLASS, "Set" NAME, (&SetValue<TYPE, &InModule<TYPE, __VA_ARGS__>>)),                              \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME, (&GetValue<TYPE, &InModule<TYPE, __VA_ARGS__>>))
#define ORVEX_MODULE_ENABLED_ROWS(CLASS, MODULE)                                                                       \
    ORVEX_MODULE_VALUE_ROWS(CLASS, "Enabled", bool, &Modules::MODULE, &ParticleSystemModule::enabled)
// A curve with its multiplier.
#define ORVEX_MODULE_CURVE_ROWS(CLASS, NAME, ...)                                                                      \
    ORVEX_MODULE_ROW(CLASS, "Set" NAME, (&SetCurve<&InModule<MinMaxCurve, __VA_ARGS__>>)),                             \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME, (&GetCurve<&InModule<MinMaxCurve, __VA_ARGS__>>)),                         \
        ORVEX_MODULE_ROW(CLASS, "Set" NAME "Multiplier", (&SetMultiplier<&InModule<MinMaxCurve, __VA_ARGS__>>)),       \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME "Multiplier", (&GetMultiplier<&InModule<MinMaxCurve, __VA_ARGS__>>))
#define ORVEX_MODULE_GRADIENT_ROWS(CLASS, NAME, ...)                                                                   \
    ORVEX_MODULE_ROW(CLASS, "Set" NAME, (&SetGradient<&InModule<MinMaxGradient, __VA_ARGS__>>)),                       \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME, (&GetGradient<&InModule<MinMaxGradient, __VA_ARGS__>>))

// The main module's start values; its component settings are the system's
// rows (ParticleSystemBindings.cpp) and join these in the table.
const ParticleCallRow kMainRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("MainModule", initial),
    ORVEX_MODULE_ROW("MainModule", "SetStartDelay", (&SetCurve<&InMain<MinMaxCurve, &Main::startDelay>, true>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartDelay", (&GetCurve<&InMain<MinMaxCurve, &Main::startDelay>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartLifetime",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startLifetime>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartLifetime",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startLifetime>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartSpeed",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSpeed>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartSpeed",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSpeed>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartSizeX",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSize>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartSizeX",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSize>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartSizeY",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSizeY>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartSizeY",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSizeY>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartSizeZ",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSizeZ>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartSizeZ",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startSizeZ>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartRotationX",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotationX>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartRotationX",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotationX>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartRotationY",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotationY>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartRotationY",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotationY>>)),
    ORVEX_MODULE_ROW("MainModule", "SetStartRotationZ",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotation>>)),
    ORVEX_MODULE_ROW("MainModule", "GetStartRotationZ",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::startRotation>>)),
    ORVEX_MODULE_ROW("MainModule", "SetGravityModifier",
                     (&SetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::gravityModifier>>)),
    ORVEX_MODULE_ROW("MainModule", "GetGravityModifier",
                     (&GetCurve<&InModule<MinMaxCurve, &Modules::initial, &InitialModule::gravityModifier>>)),
    ORVEX_MODULE_GRADIENT_ROWS("MainModule", "StartColor", &Modules::initial, &InitialModule::startColor),
};

const ParticleCallRow kEmissionRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("EmissionModule", emission),
    ORVEX_MODULE_CURVE_ROWS("EmissionModule", "RateOverTime", &Modules::emission, &EmissionModule::rateOverTime),
    ORVEX_MODULE_CURVE_ROWS("EmissionModule", "RateOverDistance", &Modules::emission,
                            &EmissionModule::rateOverDistance),
    ORVEX_MODULE_ROW("EmissionModule", "SetBursts", &Emission_SetBursts),
    ORVEX_MODULE_ROW("EmissionModule", "GetBursts", &Emission_GetBursts),
    ORVEX_MODULE_ROW("EmissionModule", "GetBurstCount", &Emission_GetBurstCount),
};

// The shape module's two speed curves; its other rows are the system's.
template<MultiModeParameter ShapeModule::*Parameter>
MinMaxCurve& ShapeSpeed(ParticleSystem& s)
{
    return (s.GetModules().shape.*Parameter).speed;
}
const ParticleCallRow kShapeRows[] = {
    ORVEX_MODULE_ROW("ShapeModule", "SetRadiusSpeed", &SetCurve<&ShapeSpeed<&ShapeModule::radius>>),
    ORVEX_MODULE_ROW("ShapeModule", "GetRadiusSpeed", &GetCurve<&ShapeSpeed<&ShapeModule::radius>>),
    ORVEX_MODULE_ROW("ShapeModule", "SetArcSpeed", &SetCurve<&ShapeSpeed<&ShapeModule::arc>>),
    ORVEX_MODULE_ROW("ShapeModule", "GetArcSpeed", &GetCurve<&ShapeSpeed<&ShapeModule::arc>>),
};

const ParticleCallRow kVelocityRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("VelocityOverLifetimeModule", velocity),
    ORVEX_MODULE_CURVE_ROWS("VelocityOverLifetimeModule", "X", &Modules::velocity, &VelocityModule::x),
    ORVEX_MODULE_CURVE_ROWS("VelocityOverLifetimeModule", "Y", &Modules::velocity, &VelocityModule::y),
    ORVEX_MODULE_CURVE_ROWS("VelocityOverLifetimeModule", "Z", &Modules::velocity, &VelocityModule::z),
    ORVEX_MODULE_VALUE_ROWS("VelocityOverLifetimeModule", "WorldSpace", bool, &Modules::velocity,
                            &VelocityModule::inWorldSpace),
};

const ParticleCallRow kLimitVelocityRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("LimitVelocityOverLifetimeModule", clampVelocity),
    ORVEX_MODULE_CURVE_ROWS("LimitVelocityOverLifetimeModule", "X", &Modules::clampVelocity, &ClampVelocityModule::x),
    ORVEX_MODULE_CURVE_ROWS("LimitVelocityOverLifetimeModule", "Y", &Modules::clampVelocity, &ClampVelocityModule::y),
    ORVEX_MODULE_CURVE_ROWS("LimitVelocityOverLifetimeModule", "Z", &Modules::clampVelocity, &ClampVelocityModule::z),
    ORVEX_MODULE_CURVE_ROWS("LimitVelocityOverLifetimeModule", "Magnitude", &Modules::clampVelocity,
                            &ClampVelocityModule::magnitude),
    ORVEX_MODULE_VALUE_ROWS("LimitVelocityOverLifetimeModule", "Dampen", float, &Modules::clampVelocity,
                            &ClampVelocityModule::dampen),
    ORVEX_MODULE_VALUE_ROWS("LimitVelocityOverLifetimeModule", "SeparateAxes", bool, &Modules::clampVelocity,
                            &ClampVelocityModule::separateAxis),
    ORVEX_MODULE_VALUE_ROWS("LimitVelocityOverLifetimeModule", "WorldSpace", bool, &Modules::clampVelocity,
                            &ClampVelocityModule::inWorldSpace),
};

const ParticleCallRow kInheritVelocityRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("InheritVelocityModule", inheritVelocity),
    ORVEX_MODULE_VALUE_ROWS("InheritVelocityModule", "Mode", int32_t, &Modules::inheritVelocity,
                            &InheritVelocityModule::m_Mode),
    ORVEX_MODULE_CURVE_ROWS("InheritVelocityModule", "Curve", &Modules::inheritVelocity,
                            &InheritVelocityModule::m_Curve),
};

const ParticleCallRow kForceRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("ForceOverLifetimeModule", force),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "X", &Modules::force, &ForceModule::x),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "Y", &Modules::force, &ForceModule::y),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "Z", &Modules::force, &ForceModule::z),
    ORVEX_MODULE_VALUE_ROWS("ForceOverLifetimeModule", "WorldSpace", bool, &Modules::force, &ForceModule::inWorldSpace),
    ORVEX_MODULE_VALUE_ROWS("ForceOverLifetimeModule", "Randomized", bool, &Modules::force,
                            &ForceModule::randomizePerFrame),
};

#define ORVEX_MODULE_RANGE_ROWS(CLASS, ...)                                                                            \
    ORVEX_MODULE_ROW(CLASS, "INTERNAL_CALL_SetRange", (&SetRange<&InModule<Vector2f, __VA_ARGS__>>)),                  \
        ORVEX_MODULE_ROW(CLASS, "INTERNAL_CALL_GetRange", (&GetRange<&InModule<Vector2f, __VA_ARGS__>>))

const ParticleCallRow kSizeBySpeedRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("SizeBySpeedModule", sizeBySpeed),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "X", &Modules::sizeBySpeed, &SizeBySpeedModule::curve),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "Y", &Modules::sizeBySpeed, &SizeBySpeedModule::y),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "Z", &Modules::sizeBySpeed, &SizeBySpeedModule::z),
    ORVEX_MODULE_VALUE_ROWS("SizeBySpeedModule", "SeparateAxes", bool, &Modules::sizeBySpeed,
                            &SizeBySpeedModule::separateAxes),
    ORVEX_MODULE_RANGE_ROWS("SizeBySpeedModule", &Modules::sizeBySpeed, &SizeBySpeedModule::range),
};

const ParticleCallRow kRotationRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("RotationOverLifetimeModule", rotation),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "X", &Modules::rotation, &RotationModule::x),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "Y", &Modules::rotation, &RotationModule::y),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "Z", &Modules::rotation, &RotationModule::curve),
    ORVEX_MODULE_VALUE_ROWS("RotationOverLifetimeModule", "SeparateAxes", bool, &Modules::rotation,
                            &RotationModule::separateAxes),
};

const ParticleCallRow kRotationBySpeedRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("RotationBySpeedModule", rotationBySpeed),
    ORVEX_MODULE_CURVE_ROWS("RotationBySpeedModule", "X", &Modules::rotationBySpeed, &RotationBySpeedModule::x),
    ORVEX_MODULE_CURVE_ROWS("RotationBySpeedModule", "Y", &Modules::rotationBySpeed, &RotationBySpeedModule::y),
    ORVEX_MODULE_CURVE_ROWS("RotationBySpeedModule", "Z", &Modules::rotationBySpeed, &RotationBySpeedModule::curve),
    ORVEX_MODULE_VALUE_ROWS("RotationBySpeedModule", "SeparateAxes", bool, &Modules::rotationBySpeed,
                            &RotationBySpeedModule::separateAxes),
    ORVEX_MODULE_RANGE_ROWS("RotationBySpeedModule", &Modules::rotationBySpeed, &RotationBySpeedModule::range),
};

const ParticleCallRow kExternalForcesRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("ExternalForcesModule", externalForces),
    ORVEX_MODULE_VALUE_ROWS("ExternalForcesModule", "Multiplier", float, &Modules::externalForces,
                            &ExternalForcesModule::multiplier),
};

const ParticleCallRow kNoiseRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("NoiseModule", noise),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "SeparateAxes", bool, &Modules::noise, &NoiseModule::separateAxes),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "StrengthX", &Modules::noise, &NoiseModule::strength),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "StrengthY", &Modules::noise, &NoiseModule::strengthY),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "StrengthZ", &Modules::noise, &NoiseModule::strengthZ),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "Frequency", float, &Modules::noise, &NoiseModule::frequency),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "Damping", bool, &Modules::noise, &NoiseModule::damping),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "OctaveCount", int32_t, &Modules::noise, &NoiseModule::octaves),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "OctaveMultiplier", float, &Modules::noise, &NoiseModule::octaveMultiplier),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "OctaveScale", float, &Modules::noise, &NoiseModule::octaveScale),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "Quality", int32_t, &Modules::noise, &NoiseModule::quality),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "ScrollSpeed", &Modules::noise, &NoiseModule::scrollSpeed),
    ORVEX_MODULE_VALUE_ROWS("NoiseModule", "RemapEnabled", bool, &Modules::noise, &NoiseModule::remapEnabled),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "RemapX", &Modules::noise, &NoiseModule::remap),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "RemapY", &Modules::noise, &NoiseModule::remapY),
    ORVEX_MODULE_CURVE_ROWS("NoiseModule", "RemapZ", &Modules::noise, &NoiseModule::remapZ),
};

const ParticleCallRow kCustomDataRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("CustomDataModule", customData),
    ORVEX_MODULE_ROW("CustomDataModule", "SetMode", &CustomData_SetMode),
    ORVEX_MODULE_ROW("CustomDataModule", "GetMode", &CustomData_GetMode),
    ORVEX_MODULE_ROW("CustomDataModule", "SetVectorComponentCount", &CustomData_SetVectorComponentCount),
    ORVEX_MODULE_ROW("CustomDataModule", "GetVectorComponentCount", &CustomData_GetVectorComponentCount),
    ORVEX_MODULE_ROW("CustomDataModule", "SetVector", &CustomData_SetVector),
    ORVEX_MODULE_ROW("CustomDataModule", "GetVector", &CustomData_GetVector),
    ORVEX_MODULE_ROW("CustomDataModule", "SetColor", &CustomData_SetColor),
    ORVEX_MODULE_ROW("CustomDataModule", "GetColor", &CustomData_GetColor),
};
} // namespace

ParticleCallRows GetParticleModuleRows(ParticleCallClass callClass)
{
    switch (callClass)
    {
    case kParticleCallsMainModule:
        return ParticleRows(kMainRows);
    case kParticleCallsEmissionModule:
        return ParticleRows(kEmissionRows);
    case kParticleCallsShapeModule:
        return ParticleRows(kShapeRows);
    case kParticleCallsVelocityOverLifetimeModule:
        return ParticleRows(kVelocityRows);
    case kParticleCallsLimitVelocityOverLifetimeModule:
        return ParticleRows(kLimitVelocityRows);
    case kParticleCallsInheritVelocityModule:
        return ParticleRows(kInheritVelocityRows);
    case kParticleCallsForceOverLifetimeModule:
        return ParticleRows(kForceRows);
    case kParticleCallsSizeBySpeedModule:
        return ParticleRows(kSizeBySpeedRows);
    case kParticleCallsRotationOverLifetimeModule:
        return ParticleRows(kRotationRows);
    case kParticleCallsRotationBySpeedModule:
        return ParticleRows(kRotationBySpeedRows);
    case kParticleCallsExternalForcesModule:
        return ParticleRows(kExternalForcesRows);
    case kParticleCallsNoiseModule:
        return ParticleRows(kNoiseRows);
    case kParticleCallsCustomDataModule:
        return ParticleRows(kCustomDataRows);
    default:
        return ParticleCallRows{nullptr, 0};
    }
}
