// The module classes' internal calls of OrvexEngine.ParticleSystem (the
// nested MainModule, EmissionModule, ... structs) over the particle modules'
// records, and the script curve, colour range and burst conversions they
// share. Every module call starts from the module value's system: a value
// made without one raises NullReferenceException with the module message
// (plain getters answer 0 and object getters null instead); a setter waits
// for the system's pending update job, writes the value as given, reads the
// system again (a system destroyed meanwhile raises NullReferenceException)
// and marks the procedural shortcut as stale and the system as written by a
// script. Getters read without waiting. The calls with rules of their own:
// bursts (at most eight, cycles stored one higher), speed ranges (read
// before the wait), collision planes and trigger colliders (six slots, the
// index clamped into them), the sub-emitter list (index and null checks
// with their messages), custom data streams, the texture sheet's integer
// cycle count over a stored float, and the trail's texture mode (a float
// truncated) and space (a change empties the trails). Main thread.

#include "Bindings/ParticleSystemModuleBindings.h"

#include <algorithm>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModuleAccess.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

// Gives the script runtime its table of call names and native functions for the particle module
// classes. Most functions are instances of a few getter and setter templates; a locator template
// argument names the field, so one body serves many rows. A setter runs from lookup and wait
// through conversion and write to ParticleModuleWritten; a getter is a lookup and a copy. The row
// macros pair names with instances in one array per class, and GetParticleModuleRows hands the
// arrays out. Calls that need checks or conversions beyond the templates are written by hand
// between the two parts.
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
// Raised by the two lookups built on GetNativePointerOrRaise, which serve the template setters and
// the curve and gradient getters. Calls that go through BoundSystemOrRaise raise without this
// text.
constexpr char kUnboundModuleMessage[] =
    "Do not create your own module instances, get them from a ParticleSystem instance";

// --- Conversions ---------------------------------------------------------------------

void AssignSingleKey(AnimationCurve& curve, float value)
{
    // The curve is reduced to one key at time 0 with zero for both remaining arguments, so
    // whatever keys it held before are gone. The range is the single local key and is valid only
    // during the Assign call.
    const Keyframe key(0.0f, value, 0.0f, 0.0f);
    curve.Assign(&key, &key + 1);
}

// The native record behind a managed curve or gradient that is still alive.
template<class T>
const T* LiveRecord(MonoObject* wrapper)
{
    // The cast is unchecked, so T has to match the managed class of the field the wrapper came
    // from. The result is borrowed from the managed object: callers copy the record and do not
    // keep the pointer. Null covers both a missing wrapper and a wrapper with no native object,
    // and each caller substitutes a default for it.
    return wrapper != nullptr ? static_cast<const T*>(Bindings::GetNativePointer(wrapper)) : nullptr;
}

// A new managed object of `klass` owning a copy of `source` (freed by the
// managed finalizer, as the object's own constructor would have made it).
template<class T>
MonoObject* NewOwning(MonoClass* klass, const T& source)
{
    // A class that was not found gives a null reference in the script's struct instead of a failed
    // allocation.
    if (klass == nullptr)
        return nullptr;
    // The managed object is made first and the native copy only once it exists, so a failed
    // allocation leaves no native record without an owner. Because the record is a copy, a script
    // that edits the returned curve or gradient changes nothing in the system until it sets the
    // value again.
    MonoObject* object = Scripting::NewObject(klass);
    if (object != nullptr)
        Scripting::SetCachedNativePointer(object, ORVEX_NEW(T, kMemMono, source));
    return object;
}
} // namespace

// Turns a script curve into the native form, which holds two key curves and one shared scalar
// whatever the mode is. Both curves and the scalar are overwritten in every branch, so nothing of
// the previous setting survives a change of mode. The managed struct must already have passed
// FormsOrRaise, as no check is made here.
void MinMaxCurveFromManaged(const ManagedMinMaxCurve& managed, MinMaxCurve& curve)
{
    // The mode is stored in sixteen bits, while the switch below looks at the full managed value.
    curve.minMaxState = int16_t(managed.mode);
    float scalar = 0.0f;
    switch (managed.mode)
    {
    // A constant lives entirely in the scalar, with both keys at 1. Setting 5 gives keys 1 and 1
    // and scalar 5, so a later SetMultiplier(2) turns the constant into 2. The managed constantMin
    // is ignored in this mode.
    case kMinMaxCurveConstant:
        AssignSingleKey(curve.minCurve, 1.0f);
        AssignSingleKey(curve.maxCurve, 1.0f);
        scalar = managed.constantMax;
        break;
    case kMinMaxCurveCurve:
    case kMinMaxCurveTwoCurves:
    {
        // The lower curve is taken only in two-curve mode. In single-curve mode the pointer stays
        // null on purpose, so a leftover curveMin in the script's struct is not copied and the
        // lower curve becomes one key of 1.
        const AnimationCurve* min =
            managed.mode == kMinMaxCurveTwoCurves ? LiveRecord<AnimationCurve>(managed.curveMin) : nullptr;
        if (min != nullptr)
            curve.minCurve = *min;
        else
            AssignSingleKey(curve.minCurve, 1.0f);
        // A null or dead upper curve is not an error: it becomes a single key of 1, which leaves
        // the multiplier as the whole value. With curveMultiplier 3 and no curve, the stored
        // result is key 1 with scalar 3.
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
        // The floor keeps the divisor below positive when both constants are zero or negative. For
        // (0, 0) the scalar is 0.001 and both keys are 0. For (-4, -2) the larger constant is -2,
        // the scalar becomes 0.001 and the keys are about -4000 and -2000, which multiply back to
        // -4 and -2.
        if (scalar < 0.001f)
            scalar = 0.001f;
        // The keys hold each constant as a share of the scalar. For (2, 8) the scalar is 8 and the
        // keys are 0.25 and 1; for (-4, 2) the scalar is 2 and the keys are -2 and 1. The quotient
        // is formed in double and narrowed once, and FirstKeyTimes undoes it the same way.
        AssignSingleKey(curve.minCurve, float(double(managed.constantMin) / double(scalar)));
        AssignSingleKey(curve.maxCurve, float(double(managed.constantMax) / double(scalar)));
        break;
    }
    curve.scalar = scalar;
    // Has to come last, after both curves and the scalar have their new values. SetMultiplier
    // makes the same call although it changes the scalar alone, so any new code that writes one of
    // the three needs it too.
    curve.RebuildOptimizedCurves();
}

namespace
{
// A two-constant curve's key; a curve without keys counts as 0.
float FirstKeyTimes(const AnimationCurve& curve, float scalar)
{
    // The key test comes first because GetKey(0) needs at least one key. A key of 0.25 with scalar
    // 8 gives 2. Keys after the first are not looked at.
    return curve.GetKeyCount() > 0 ? float(double(curve.GetKey(0).value) * double(scalar)) : 0.0f;
}
} // namespace

// Fills a script struct from the native curve, writing the mode and just the fields that mode
// uses; the other fields keep what the caller passed in. Curves are returned as new managed
// objects, so each call in a curve mode allocates. The caller must have checked the struct with
// FormsOrRaise.
void MinMaxCurveToManaged(const MinMaxCurve& curve, ManagedMinMaxCurve& managed)
{
    const ParticleSystemScriptingClasses& classes = GetParticleSystemScriptingClasses();
    managed.mode = int32_t(curve.minMaxState);
    switch (managed.mode)
    {
    // The value is the scalar alone, since MinMaxCurveFromManaged puts 1 in both keys for this
    // mode. The unused lower constant is set to 0 here, so a script does not see a stale number in
    // it.
    case kMinMaxCurveConstant:
        managed.constantMin = 0.0f;
        managed.constantMax = curve.scalar;
        break;
    case kMinMaxCurveCurve:
        managed.curveMultiplier = curve.scalar;
        // The reference goes in through StoreManagedReference and not by plain assignment; the
        // other object fields filled in these conversions follow the same rule.
        Scripting::StoreManagedReference(&managed.curveMax, NewOwning(classes.animationCurve, curve.maxCurve));
        break;
    // Both constants are rebuilt from key times scalar, so they follow the multiplier together.
    // After setting (2, 8) the keys are 0.25 and 1; SetMultiplier(4) changes only the scalar, and
    // this branch then reports (1, 4).
    case kMinMaxCurveTwoConstants:
        managed.constantMin = FirstKeyTimes(curve.minCurve, curve.scalar);
        managed.constantMax = FirstKeyTimes(curve.maxCurve, curve.scalar);
        break;
    // Two curves arrive here. They share the one multiplier, and each is copied into a managed
    // object of its own.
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
    // Returned by value, so the caller gets a copy independent of the managed gradient. A null
    // wrapper or one without a native record gives a default-constructed Gradient instead of
    // raising.
    const Gradient* gradient = LiveRecord<Gradient>(wrapper);
    return gradient != nullptr ? *gradient : Gradient();
}
} // namespace

// Copies a script colour range into the native record. Unlike the curve conversion it writes only
// the fields the mode uses, so the others keep their earlier contents: going from two colours
// (mode 2) to one (mode 0) replaces maxColor and leaves the old minColor in place. There is no
// scalar and nothing to rebuild afterwards.
void MinMaxGradientFromManaged(const ManagedMinMaxGradient& managed, MinMaxGradient& gradient)
{
    gradient.minMaxState = int16_t(managed.mode);
    switch (managed.mode)
    {
    // A single colour is held in the upper slot, the same one that serves as the upper end of mode
    // 2.
    case 0:
        gradient.maxColor = managed.colorMax;
        break;
    case 2:
        gradient.minColor = managed.colorMin;
        gradient.maxColor = managed.colorMax;
        break;
    // Both modes use just the upper gradient. What tells them apart is the mode number stored
    // above, so that number must not be normalised to one of the two.
    case 1:
    case 4:
        gradient.maxGradient = LiveGradientOrDefault(managed.gradientMax);
        break;
    // Mode 3 and every number not listed above take both gradients. Each is replaced separately by
    // a default gradient when its wrapper is null or dead.
    default:
        gradient.minGradient = LiveGradientOrDefault(managed.gradientMin);
        gradient.maxGradient = LiveGradientOrDefault(managed.gradientMax);
        break;
    }
}

// The reverse of MinMaxGradientFromManaged, with the same grouping of modes, so the two switches
// have to be changed together. Fields outside the mode are left as the caller passed them, and
// gradients come back as newly allocated managed copies.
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

// The four converters read and write the managed structs by their native declarations and do not
// test this themselves. Code that calls a converter directly has to ask here first, as
// FormsOrRaise does for the calls below.
bool ParticleScriptFormsUsable()
{
    return GetParticleSystemScriptingClasses().formsUsable;
}

// --- The common shapes ---------------------------------------------------------------

ParticleSystem* ParticleModuleSystem(MonoObject* system)
{
    // The quiet lookup: the caller has to test for null and decide what an unbound module means,
    // such as a zero, a null object, a silent return or an exception.
    return static_cast<ParticleSystem*>(Bindings::GetNativePointer(system));
}

// First step of a setter. A null result means the exception has already been raised, so the caller
// must return at once and not go on to ParticleModuleWritten, which would raise again. The wait
// comes before the caller touches any field, so that the pending job is not running while settings
// change under it.
ParticleSystem* ParticleModuleSystemForWrite(MonoObject* system, bool sync)
{
    ParticleSystem* s = static_cast<ParticleSystem*>(Bindings::GetNativePointerOrRaise(system, kUnboundModuleMessage));
    if (s != nullptr && sync)
        s->SyncJobs(true);
    return s;
}

// Used by the getters that fill a struct and return nothing. They have no return value to answer
// zero with, so they raise as a setter would, but they do not wait for the job.
ParticleSystem* ParticleModuleSystemForCall(MonoObject* system)
{
    return static_cast<ParticleSystem*>(Bindings::GetNativePointerOrRaise(system, kUnboundModuleMessage));
}

// Last step of a setter. It takes the managed object and not the native pointer the setter holds,
// because the point is to look the system up afresh. By the time it raises, the value has already
// been written. Custom data values, trigger colliders and the sub-emitter list do not come through
// here.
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
    // The null test goes first, so a script that passes null gets the null exception even when the
    // layout is unusable. Callers check the system before the value, so an unbound module with a
    // null value reports the module message. False means an exception is pending and nothing may
    // be read from or written to the struct.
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
    // Module picks the module record and Field the setting in it, both fixed at compile time, so a
    // row costs no lookup by name when called. The result is a T&, which means the type given in a
    // row has to be the field's own: an int32_t row over a float field does not compile.
    return (s.GetModules().*Module).*Field;
}
template<class T, auto Field>
T& InMain(ParticleSystem& s)
{
    // For settings held directly in the system's main record instead of a module record. The start
    // delay is the one that uses it here, while the other start values lie in the initial module.
    return s.main.*Field;
}

// The plain getter behind the value rows. T() is zero for the numeric types and false for bool, so
// a script cannot tell an unbound module from a setting that is really zero.
template<class T, T& (*Locate)(ParticleSystem&)>
T GetValue(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? Locate(*s) : T();
}
// The plain setter behind the value rows. It does no range check, so a limit on a value has to be
// enforced by the script side or by the code that uses the field. Locate is called after the wait,
// and Sync = false would leave the wait out for a setting that does not need it.
template<class T, T& (*Locate)(ParticleSystem&), bool Sync = true>
void SetValue(MonoObject* system, T value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr)
        return;
    Locate(*s) = value;
    ParticleModuleWritten(system);
}

// Converts straight from the live record into the script's struct. If the system is unbound or the
// struct is refused, *out is left untouched.
template<MinMaxCurve& (*Locate)(ParticleSystem&)>
void GetCurve(MonoObject* system, ManagedMinMaxCurve* out)
{
    ParticleSystem* s = ParticleModuleSystemForCall(system);
    if (s != nullptr && FormsOrRaise(out))
        MinMaxCurveToManaged(Locate(*s), *out);
}
// The value is tested after the wait but before the first write, so a refused struct leaves the
// curve as it was and the system is not marked as written. The conversion then overwrites the live
// record in place, including its mode.
template<MinMaxCurve& (*Locate)(ParticleSystem&), bool Sync = true>
void SetCurve(MonoObject* system, const ManagedMinMaxCurve* value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr || !FormsOrRaise(value))
        return;
    MinMaxCurveFromManaged(*value, Locate(*s));
    ParticleModuleWritten(system);
}
// Returns the raw scalar, whose meaning depends on the curve's mode. It is the curve multiplier in
// the curve modes, the value itself for a constant, and the scale chosen by the conversion for two
// constants: 8 for (2, 8), but 0.001 for (-4, -2).
template<MinMaxCurve& (*Locate)(ParticleSystem&)>
float GetMultiplier(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? Locate(*s).scalar : 0.0f;
}
// Changes the scale and leaves the mode and keys alone, so it works in every mode: a constant
// becomes the new value, and two constants keep their ratio. The 0.001 floor of the conversion is
// not applied here.
template<MinMaxCurve& (*Locate)(ParticleSystem&), bool Sync = true>
void SetMultiplier(MonoObject* system, float value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, Sync);
    if (s == nullptr)
        return;
    MinMaxCurve& curve = Locate(*s);
    curve.scalar = value;
    // The scalar feeds the prepared form as well, so writing it without this call would leave that
    // form on the old scale.
    curve.RebuildOptimizedCurves();
    ParticleModuleWritten(system);
}

// The colour counterpart of GetCurve, with the same order of checks and the same untouched struct
// after an exception.
template<MinMaxGradient& (*Locate)(ParticleSystem&)>
void GetGradient(MonoObject* system, ManagedMinMaxGradient* out)
{
    ParticleSystem* s = ParticleModuleSystemForCall(system);
    if (s != nullptr && FormsOrRaise(out))
        MinMaxGradientToManaged(Locate(*s), *out);
}
// Always waits, as it has no Sync argument. The previous colours or gradients that the new mode
// does not use stay in the record, which is harmless to reads because the getter goes by the mode.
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
    // The argument is tested before the system, the opposite of SetCurve: a null range on an
    // unbound module raises the null exception without the module message.
    if (Scripting::RaiseIfNull(value))
        return;
    // Copied into a local up front, so the script's struct is not read again after the wait.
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
    // Written in both cases, so the script's struct is not left with its old contents. An unbound
    // module does not raise here, although the curve and gradient getters do.
    Bindings::WriteStruct(s != nullptr ? Locate(*s) : Vector2f(0.0f, 0.0f), out);
}

// The wrapper of the object a stored reference names when it is a T
// (loaded when needed), else null: stored data naming an object of another
// class never reaches a script as the declared type.
template<class T>
MonoObject* WrapperOf(int32_t instanceID)
{
    T* object = PPtr<T>::FromInstanceID(instanceID).Resolve();
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// An object reference: stored as the instance identifier of the object
// behind the wrapper (0 for none), read back as that object's wrapper (null
// when unbound, unset, missing or of another class).
template<class T, int32_t& (*Locate)(ParticleSystem&)>
MonoObject* GetReference(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? WrapperOf<T>(Locate(*s)) : nullptr;
}
template<int32_t& (*Locate)(ParticleSystem&)>
void SetReference(MonoObject* system, MonoObject* object)
{
    // The identifier is taken before the system is looked up or waited for. Just the number is
    // stored, so the system does not keep the object alive. The object's class is not checked on
    // this path either; WrapperOf sorts out a mismatch when the reference is read.
    const int32_t id = Scripting::GetInstanceIDFromWrapper(object);
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        Locate(*s) = id;
        ParticleModuleWritten(system);
    }
}

// --- Special calls -------------------------------------------------------------------

void Emission_SetBursts(MonoObject* system, MonoArray* bursts, int32_t size)
{
    // An unbound module is ignored without an exception here, unlike in the other setters, which
    // raise.
    if (ParticleModuleSystem(system) == nullptr)
        return;
    // A null array counts as length 0 and so clears the bursts. A negative size, or one past the
    // end, means the whole array: with ten entries, size -1 and size 12 both give 10, which the
    // next test cuts to 8, while size 3 stays 3.
    const int32_t length = bursts != nullptr ? int32_t(Scripting::GetArrayLength(bursts)) : 0;
    int32_t n = size < 0 || size > length ? length : size;
    if (n > EmissionModule::kMaxBursts)
        n = EmissionModule::kMaxBursts;
    ParticleSystem* s = ParticleModuleSystem(system);
    s->SyncJobs(true);
    // The pointer from before the wait is dropped and the system looked up again, because the wait
    // may end with the system gone. The module record must be taken from this second pointer.
    s = ParticleModuleSystem(system);
    if (s == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    EmissionModule& emission = s->GetModules().emission;
    // Element 0 is asked for only when there is something to copy, as an empty array has none. The
    // entries are then read as a packed run of ManagedBurst, so that struct has to keep the size
    // and field order of the managed one.
    const ManagedBurst* managed =
        n > 0
            ? reinterpret_cast<const ManagedBurst*>(Scripting::GetArrayElementPtr(bursts, 0, int(sizeof(ManagedBurst))))
            : nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        ParticleSystemEmissionBurst& burst = emission.m_Bursts[i];
        burst.time = managed[i].time;
        // Going through int32_t keeps the sign of a negative count: -1 is stored as 4294967295,
        // and the cast to int16_t in Emission_GetBursts turns it back into -1.
        burst.minCount = uint32_t(int32_t(managed[i].minCount));
        burst.maxCount = uint32_t(int32_t(managed[i].maxCount));
        // One cycle is stored as 2 and zero cycles as 1; Emission_GetBursts subtracts the 1 again.
        // Native code that reads cycleCount sees the raised number, so the two sides must change
        // together.
        burst.cycleCount = uint32_t(managed[i].cycleCount + 1);
        burst.repeatInterval = managed[i].repeatInterval;
    }
    // The count alone ends the list. Slots from n up keep their old bursts, so a reader has to
    // stop at m_BurstCount.
    emission.m_BurstCount = n;
    ParticleModuleWritten(system);
}
int32_t Emission_GetBursts(MonoObject* system, MonoArray* bursts)
{
    // Fills the caller's array and returns how many entries were written, or 0 for an unbound
    // module or a null array. An array that is too short is no error: five bursts into three
    // elements gives the first three and returns 3.
    ParticleSystem* s = ParticleModuleSystem(system);
    if (s == nullptr || bursts == nullptr)
        return 0;
    const EmissionModule& emission = s->GetModules().emission;
    const int32_t length = int32_t(Scripting::GetArrayLength(bursts));
    int32_t count = emission.m_BurstCount < length ? emission.m_BurstCount : length;
    // A second limit besides the array's length, so the loop stays within the native slots even if
    // the stored count is larger than them. The test for zero below then keeps element 0 of an
    // empty array from being asked for.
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
        // Scripts hold the counts in sixteen bits, so a larger stored count loses its upper bits:
        // 70000 would read as 4464.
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

// The system of a call whose unbound form raises NullReferenceException
// without a message; waited for when `sync`, null after raising.
ParticleSystem* BoundSystemOrRaise(MonoObject* system, bool sync)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    if (s == nullptr)
    {
        Scripting::RaiseNullException();
        return nullptr;
    }
    if (sync)
        s->SyncJobs(true);
    return s;
}

// The custom data calls: the stream is checked first (0 or 1), then the
// system (no message); none marks the procedural shortcut as stale.
CustomDataModule* CustomData(MonoObject* system, int32_t stream, bool sync)
{
    // The unsigned comparison rejects negative streams as well, since -1 becomes 4294967295.
    // Because this comes first, a bad stream on an unbound module reports the stream and not the
    // module.
    if (uint32_t(stream) > 1u)
    {
        Scripting::RaiseOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, 1);
        return nullptr;
    }
    ParticleSystem* s = BoundSystemOrRaise(system, sync);
    return s != nullptr ? &s->GetModules().customData : nullptr;
}
// One of the stream's four vector curves; null after raising.
MinMaxCurve* CustomDataVector(MonoObject* system, int32_t stream, int32_t component, bool sync)
{
    // Stream and system are checked before the component, and with `sync` the wait has already
    // happened when a bad component is refused. With four components, index 4 raises the message
    // with 4 and the range 0-3.
    CustomDataModule* module = CustomData(system, stream, sync);
    if (module == nullptr)
        return nullptr;
    if (uint32_t(component) >= uint32_t(CustomDataModule::kComponents))
    {
        Scripting::RaiseOutOfRangeException("index (%d) is out of bounds (0-%d)", component,
                                            CustomDataModule::kComponents - 1);
        return nullptr;
    }
    // Points into the system's own record, so the caller writes the live curve and must not keep
    // the pointer beyond the call.
    return &module->vector[stream][component];
}
void CustomData_SetMode(MonoObject* system, int32_t stream, int32_t mode)
{
    // The mode is stored without a range check; the component count below is treated the same way.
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
    // The curve argument is looked at only after the stream, system and component have passed, so
    // those errors win over a null curve. The target is left as it was if the argument is refused.
    if (MinMaxCurve* vector = CustomDataVector(system, stream, component, true))
        if (FormsOrRaise(curve))
            MinMaxCurveFromManaged(*curve, *vector);
}
void CustomData_GetVector(MonoObject* system, int32_t stream, int32_t component, ManagedMinMaxCurve* curve)
{
    // Passes true and therefore waits for the update job, as CustomData_GetColor does, while the
    // mode and component count getters read at once.
    if (const MinMaxCurve* vector = CustomDataVector(system, stream, component, true))
        if (FormsOrRaise(curve))
            MinMaxCurveToManaged(*vector, *curve);
}
void CustomData_SetColor(MonoObject* system, int32_t stream, const ManagedMinMaxGradient* gradient)
{
    // Each stream has one colour range, so there is no component to check, and the stream index
    // has been validated by the time it is used here.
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

// A float from a script or a stored one as an integer, truncated toward
// zero; NaN reads 0 and values beyond the integer range saturate (a plain
// conversion of those is undefined).
int32_t TruncatedToInt(float value)
{
    // Negative values are negated, floored and negated back so that they round toward zero: -2.7
    // gives -2, where a plain floor would give -3. NaN fails the comparison and takes the second
    // branch, so its result rests on what FloorToInt makes of NaN.
    return value >= 0.0f ? FloorToInt(value) : -FloorToInt(-value);
}

// The texture sheet's cycle count: an integer from scripts, stored as a
// float; read back truncated toward zero.
void UV_SetCycleCount(MonoObject* system, int32_t value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        // A float holds whole numbers exactly up to 16777216. Beyond that the count a script reads
        // back can differ from the one it set: 16777217 is stored as 16777216.
        s->GetModules().uv.cycles = float(value);
        ParticleModuleWritten(system);
    }
}
int32_t UV_GetCycleCount(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? TruncatedToInt(s->GetModules().uv.cycles) : 0;
}

// The trail's texture mode comes as a float and is stored truncated.
void Trail_SetTextureMode(MonoObject* system, float value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        // The fraction is dropped on the way in, so 1.9 is stored as 1. The getter can then be an
        // ordinary integer row over the same field.
        s->GetModules().trail.textureMode = TruncatedToInt(value);
        ParticleModuleWritten(system);
    }
}
// A change of space empties the trail histories at the next update.
void Trail_SetWorldSpace(MonoObject* system, bool value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        // Uses the module's method where a value row would assign the field directly, since a bare
        // assignment would change the flag and leave the recorded trails in the old space.
        s->GetModules().trail.SetWorldSpace(value);
        ParticleModuleWritten(system);
    }
}

// The collision planes and trigger colliders: six slots each, the index
// clamped into them; the object is resolved before the system is checked.
int32_t PlaneSlot(int32_t index)
{
    // A bad index raises nothing: -1 addresses slot 0, and 6 or 9 addresses slot 5. A script that
    // walks past the end therefore reads or overwrites the last plane again.
    return std::clamp(index, 0, CollisionModule::kMaxPlanes - 1);
}
int32_t GetMaxSlotCount()
{
    // Registered for both GetMaxPlaneCount and GetMaxColliderCount. It takes no system, so it
    // answers even without a bound module. The assertion below stops the build if the two limits
    // part, at which point each needs a function of its own.
    return CollisionModule::kMaxPlanes;
}
static_assert(int(CollisionModule::kMaxPlanes) == int(TriggerModule::kMaxColliders),
              "planes and colliders share their count's call");
void Collision_SetPlane(MonoObject* system, int32_t index, MonoObject* transform)
{
    // A null transform gives identifier 0, which empties the slot.
    const int32_t id = Scripting::GetInstanceIDFromWrapper(transform);
    if (ParticleSystem* s = BoundSystemOrRaise(system, true))
    {
        s->GetModules().collision.m_Planes[PlaneSlot(index)] = id;
        ParticleModuleWritten(system);
    }
}
MonoObject* Collision_GetPlane(MonoObject* system, int32_t index)
{
    const ParticleSystem* s = BoundSystemOrRaise(system, false);
    return s != nullptr ? WrapperOf<Transform>(s->GetModules().collision.m_Planes[PlaneSlot(index)]) : nullptr;
}
// Changing a trigger collider leaves the procedural shortcut valid.
void Trigger_SetCollider(MonoObject* system, int32_t index, MonoObject* component)
{
    // The index is passed on as given: PlaneSlot is not applied here or in Trigger_GetCollider, so
    // bringing it into range is left to the module's own methods.
    const int32_t id = Scripting::GetInstanceIDFromWrapper(component);
    if (ParticleSystem* s = BoundSystemOrRaise(system, true))
        s->GetModules().trigger.SetCollider(index, id);
}
MonoObject* Trigger_GetCollider(MonoObject* system, int32_t index)
{
    const ParticleSystem* s = BoundSystemOrRaise(system, false);
    // The slot is read back as a Component, the widest type a collider reference is declared with
    // here, while a collision plane comes back as a Transform.
    return s != nullptr ? WrapperOf<Component>(s->GetModules().trigger.GetCollider(index)) : nullptr;
}

// The sub-emitter list. No call marks the procedural shortcut as stale;
// getters read without waiting.
MonoObject* SystemWrapper(ParticleSystem* system)
{
    // An empty entry or one whose system is gone reaches the script as null, without asking for a
    // wrapper of nothing.
    return system != nullptr ? Scripting::ScriptingWrapperFor(system) : nullptr;
}
int32_t Sub_GetSubEmittersCount(MonoObject* system)
{
    const ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? s->GetModules().sub.GetSubEmittersCount() : 0;
}
// The index-th live entry of a type (0 birth, 1 collision, 2 death).
template<int32_t Type>
void Sub_SetOfType(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    // A null sub-emitter is let through to SetByType, whereas Sub_AddSubEmitter refuses one. The
    // target is resolved before the system is checked or waited for.
    ParticleSystem* target = static_cast<ParticleSystem*>(Bindings::GetNativePointer(subEmitter));
    if (ParticleSystem* s = BoundSystemOrRaise(system, true))
        s->GetModules().sub.SetByType(Type, index, target);
}
template<int32_t Type>
MonoObject* Sub_GetOfType(MonoObject* system, int32_t index)
{
    const ParticleSystem* s = BoundSystemOrRaise(system, false);
    return s != nullptr ? SystemWrapper(s->GetModules().sub.GetByType(Type, index)) : nullptr;
}
void Sub_AddSubEmitter(MonoObject* system, MonoObject* subEmitter, int32_t type, int32_t properties)
{
    ParticleSystem* target = static_cast<ParticleSystem*>(Bindings::GetNativePointer(subEmitter));
    // Tested before the system, so a null sub-emitter on an unbound module reports the
    // sub-emitter. The message is passed as an argument to "%s", so its text is not interpreted as
    // a format.
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("%s", kSubEmitterIsNullMessage);
        return;
    }
    if (ParticleSystem* s = BoundSystemOrRaise(system, true))
        s->GetModules().sub.AddSubEmitter(target, type, uint32_t(properties));
}
// An index call's list, null after raising: an unbound system raises
// NullReferenceException, an index outside the live entries
// IndexOutOfRangeException with the highest valid index.
SubModule* SubEmitterAt(MonoObject* system, int32_t index, bool sync)
{
    // Looks the system up without waiting, whatever `sync` says, so that a bad index is refused
    // before any time is spent on the job.
    ParticleSystem* s = BoundSystemOrRaise(system, false);
    if (s == nullptr)
        return nullptr;
    SubModule& sub = s->GetModules().sub;
    if (!sub.IsValidIndex(index))
    {
        // The second number is the count less one: with three entries, index 3 is reported against
        // 2, and with an empty list any index is reported against -1.
        Scripting::RaiseOutOfRangeException(kSubEmitterIndexOutOfBoundsFormat, index, sub.GetSubEmittersCount() - 1);
        return nullptr;
    }
    // The wait belongs to the calls that change the list, which pass true. It has to be over
    // before the caller edits the entries.
    if (sync)
        s->SyncJobs(true);
    return &sub;
}
void Sub_RemoveSubEmitter(MonoObject* system, int32_t index)
{
    if (SubModule* sub = SubEmitterAt(system, index, true))
        sub->RemoveSubEmitter(index);
}
void Sub_SetSubEmitterSystem(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    // A null sub-emitter is handed on, so an existing entry can be given no system through this
    // call even though a new one cannot be added that way.
    if (SubModule* sub = SubEmitterAt(system, index, true))
        sub->SetSubEmitterSystem(index, static_cast<ParticleSystem*>(Bindings::GetNativePointer(subEmitter)));
}
void Sub_SetSubEmitterType(MonoObject* system, int32_t index, int32_t type)
{
    if (SubModule* sub = SubEmitterAt(system, index, true))
        sub->SetSubEmitterType(index, type);
}
void Sub_SetSubEmitterProperties(MonoObject* system, int32_t index, int32_t properties)
{
    if (SubModule* sub = SubEmitterAt(system, index, true))
        sub->SetSubEmitterProperties(index, uint32_t(properties));
}
MonoObject* Sub_GetSubEmitterSystem(MonoObject* system, int32_t index)
{
    const SubModule* sub = SubEmitterAt(system, index, false);
    // Indexing the list directly relies on SubEmitterAt having accepted this same index. The type
    // and properties getters depend on it in the same way.
    return sub != nullptr ? SystemWrapper(sub->subEmitters[index].GetEmitter()) : nullptr;
}
int32_t Sub_GetSubEmitterType(MonoObject* system, int32_t index)
{
    const SubModule* sub = SubEmitterAt(system, index, false);
    return sub != nullptr ? sub->subEmitters[index].type : 0;
}
int32_t Sub_GetSubEmitterProperties(MonoObject* system, int32_t index)
{
    const SubModule* sub = SubEmitterAt(system, index, false);
    // The properties are a set of bits, unsigned in the record and signed in the script. The cast
    // keeps the bits, so a value set with the top bit on comes back unchanged.
    return sub != nullptr ? int32_t(sub->subEmitters[index].properties) : 0;
}

// --- The rows ------------------------------------------------------------------------

using Modules = ParticleSystemModules;
using Main = ParticleSystemMainSettings;

// CLASS and NAME must be string literals, because the full name is made by joining neighbouring
// literals, as in "OrvexEngine.ParticleSystem/NoiseModule::SetDamping". The cast drops the
// function's type, so the compiler cannot notice a signature that differs from the managed
// declaration; check parameters and return type by hand. Template instances are passed in
// parentheses so their commas do not split the macro's arguments.
#define ORVEX_MODULE_ROW(CLASS, NAME, FUNCTION)                                                                        \
    ParticleCallRow                                                                                                    \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystem/" CLASS "::" NAME, reinterpret_cast<const void*>(FUNCTION)                         \
    }
// A value setting; the locator's template arguments follow the type.
#define ORVEX_MODULE_VALUE_ROWS(CLASS, NAME, TYPE, ...)                                                                \
    ORVEX_MODULE_ROW(CLASS, "Set" NAME, (&SetValue<TYPE, &InModule<TYPE, __VA_ARGS__>>)),                              \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME, (&GetValue<TYPE, &InModule<TYPE, __VA_ARGS__>>))
// MODULE is the member's name in ParticleSystemModules, not the script class's name. The flag
// belongs to the base record ParticleSystemModule, so the same field pointer serves each module.
#define ORVEX_MODULE_ENABLED_ROWS(CLASS, MODULE)                                                                       \
    ORVEX_MODULE_VALUE_ROWS(CLASS, "Enabled", bool, &Modules::MODULE, &ParticleSystemModule::enabled)
// A curve with its multiplier.
#define ORVEX_MODULE_CURVE_ROWS(CLASS, NAME, ...)                                                                      \
    ORVEX_MODULE_ROW(CLASS, "Set" NAME, (&SetCurve<&InModule<MinMaxCurve, __VA_ARGS__>>)),                             \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME, (&GetCurve<&InModule<MinMaxCurve, __VA_ARGS__>>)),                         \
        ORVEX_MODULE_ROW(CLASS, "Set" NAME "Multiplier", (&SetMultiplier<&InModule<MinMaxCurve, __VA_ARGS__>>)),       \
        ORVEX_MODULE_ROW(CLASS, "Get" NAME "Multiplier", (&GetMultiplier<&InModule<MinMaxCurve, __VA_ARGS__>>))
// Gives two rows where a curve gives four, as a colour range has no scalar and so no multiplier
// calls.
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

// Thirteen rows: two for Enabled, four for each of the two curves and three for bursts. That
// equals the number listed for this class in kParticleCallClasses, so a row added here should be
// matched there.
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
    // A locator of its own is needed because the curve lies one level deeper than InModule
    // reaches: module, then parameter, then speed. It has the same signature, so GetCurve and
    // SetCurve accept it like the others.
    return (s.GetModules().shape.*Parameter).speed;
}
// These speeds have no multiplier rows, so they are listed singly instead of through
// ORVEX_MODULE_CURVE_ROWS, which would register names for four calls each.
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

// The script's limit module is the native clampVelocity record, and SeparateAxes maps to
// separateAxis. Magnitude has a curve of its own beside the three axes, so setting one does not
// alter the others.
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

// The mode goes through the plain integer setter, so a number outside the script's enumeration is
// stored as it comes.
const ParticleCallRow kInheritVelocityRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("InheritVelocityModule", inheritVelocity),
    ORVEX_MODULE_VALUE_ROWS("InheritVelocityModule", "Mode", int32_t, &Modules::inheritVelocity,
                            &InheritVelocityModule::m_Mode),
    ORVEX_MODULE_CURVE_ROWS("InheritVelocityModule", "Curve", &Modules::inheritVelocity,
                            &InheritVelocityModule::m_Curve),
};

// Randomized is the native randomizePerFrame flag; the names differ, so search for both when
// following this setting.
const ParticleCallRow kForceRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("ForceOverLifetimeModule", force),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "X", &Modules::force, &ForceModule::x),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "Y", &Modules::force, &ForceModule::y),
    ORVEX_MODULE_CURVE_ROWS("ForceOverLifetimeModule", "Z", &Modules::force, &ForceModule::z),
    ORVEX_MODULE_VALUE_ROWS("ForceOverLifetimeModule", "WorldSpace", bool, &Modules::force, &ForceModule::inWorldSpace),
    ORVEX_MODULE_VALUE_ROWS("ForceOverLifetimeModule", "Randomized", bool, &Modules::force,
                            &ForceModule::randomizePerFrame),
};

// The range travels by pointer in both directions, which is why the registered names carry the
// INTERNAL_CALL_ prefix and the functions take a Vector2f* where the value rows take the value
// itself.
#define ORVEX_MODULE_RANGE_ROWS(CLASS, ...)                                                                            \
    ORVEX_MODULE_ROW(CLASS, "INTERNAL_CALL_SetRange", (&SetRange<&InModule<Vector2f, __VA_ARGS__>>)),                  \
        ORVEX_MODULE_ROW(CLASS, "INTERNAL_CALL_GetRange", (&GetRange<&InModule<Vector2f, __VA_ARGS__>>))

// X is stored in the field named `curve`, while Y and Z have fields of their own. The rotation
// modules differ: there it is Z that is stored in `curve`.
const ParticleCallRow kSizeBySpeedRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("SizeBySpeedModule", sizeBySpeed),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "X", &Modules::sizeBySpeed, &SizeBySpeedModule::curve),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "Y", &Modules::sizeBySpeed, &SizeBySpeedModule::y),
    ORVEX_MODULE_CURVE_ROWS("SizeBySpeedModule", "Z", &Modules::sizeBySpeed, &SizeBySpeedModule::z),
    ORVEX_MODULE_VALUE_ROWS("SizeBySpeedModule", "SeparateAxes", bool, &Modules::sizeBySpeed,
                            &SizeBySpeedModule::separateAxes),
    ORVEX_MODULE_RANGE_ROWS("SizeBySpeedModule", &Modules::sizeBySpeed, &SizeBySpeedModule::range),
};

// Z maps to `curve` and X and Y to fields with their own names. Copying the lines of a size table
// here would swap axes and still compile, since all of these fields are MinMaxCurve.
const ParticleCallRow kRotationRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("RotationOverLifetimeModule", rotation),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "X", &Modules::rotation, &RotationModule::x),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "Y", &Modules::rotation, &RotationModule::y),
    ORVEX_MODULE_CURVE_ROWS("RotationOverLifetimeModule", "Z", &Modules::rotation, &RotationModule::curve),
    ORVEX_MODULE_VALUE_ROWS("RotationOverLifetimeModule", "SeparateAxes", bool, &Modules::rotation,
                            &RotationModule::separateAxes),
};

// Has the same axis mapping as the rotation-over-lifetime rows, with Z in `curve`, plus the speed
// range.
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

// The X rows use the fields without an axis suffix, `strength` and `remap`, while Y and Z use
// suffixed ones. OctaveCount is the native `octaves`, and is stored without a limit being applied
// here.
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

// One colour range and the enabled flag make up the whole class, four rows in all.
const ParticleCallRow kColorRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("ColorOverLifetimeModule", color),
    ORVEX_MODULE_GRADIENT_ROWS("ColorOverLifetimeModule", "Color", &Modules::color, &ColorModule::gradient),
};

// Adds a speed range to what the lifetime version has. The range and the gradient are set by
// separate calls, so a script changes one without touching the other.
const ParticleCallRow kColorBySpeedRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("ColorBySpeedModule", colorBySpeed),
    ORVEX_MODULE_GRADIENT_ROWS("ColorBySpeedModule", "Color", &Modules::colorBySpeed, &ColorBySpeedModule::gradient),
    ORVEX_MODULE_RANGE_ROWS("ColorBySpeedModule", &Modules::colorBySpeed, &ColorBySpeedModule::range),
};

// X is again the field named `curve`, as in the size-by-speed rows.
const ParticleCallRow kSizeRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("SizeOverLifetimeModule", size),
    ORVEX_MODULE_CURVE_ROWS("SizeOverLifetimeModule", "X", &Modules::size, &SizeModule::curve),
    ORVEX_MODULE_CURVE_ROWS("SizeOverLifetimeModule", "Y", &Modules::size, &SizeModule::y),
    ORVEX_MODULE_CURVE_ROWS("SizeOverLifetimeModule", "Z", &Modules::size, &SizeModule::z),
    ORVEX_MODULE_VALUE_ROWS("SizeOverLifetimeModule", "SeparateAxes", bool, &Modules::size, &SizeModule::separateAxes),
};

// LifetimeLoss is the native m_EnergyLossOnCollision. CollidesWith is registered as uint32_t to
// match its field, so a layer mask with the top bit set passes through intact. The planes need
// hand-written calls because they take an index and store an object reference.
const ParticleCallRow kCollisionRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("CollisionModule", collision),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "Type", int32_t, &Modules::collision, &CollisionModule::type),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "Mode", int32_t, &Modules::collision, &CollisionModule::collisionMode),
    ORVEX_MODULE_CURVE_ROWS("CollisionModule", "Dampen", &Modules::collision, &CollisionModule::m_Dampen),
    ORVEX_MODULE_CURVE_ROWS("CollisionModule", "Bounce", &Modules::collision, &CollisionModule::m_Bounce),
    ORVEX_MODULE_CURVE_ROWS("CollisionModule", "LifetimeLoss", &Modules::collision,
                            &CollisionModule::m_EnergyLossOnCollision),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "MinKillSpeed", float, &Modules::collision,
                            &CollisionModule::minKillSpeed),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "MaxKillSpeed", float, &Modules::collision,
                            &CollisionModule::maxKillSpeed),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "CollidesWith", uint32_t, &Modules::collision,
                            &CollisionModule::collidesWith),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "EnableDynamicColliders", bool, &Modules::collision,
                            &CollisionModule::collidesWithDynamic),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "EnableInteriorCollisions", bool, &Modules::collision,
                            &CollisionModule::interiorCollisions),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "MaxCollisionShapes", int32_t, &Modules::collision,
                            &CollisionModule::maxCollisionShapes),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "Quality", int32_t, &Modules::collision, &CollisionModule::quality),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "VoxelSize", float, &Modules::collision, &CollisionModule::voxelSize),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "RadiusScale", float, &Modules::collision,
                            &CollisionModule::radiusScale),
    ORVEX_MODULE_VALUE_ROWS("CollisionModule", "UsesCollisionMessages", bool, &Modules::collision,
                            &CollisionModule::collisionMessages),
    ORVEX_MODULE_ROW("CollisionModule", "SetPlane", &Collision_SetPlane),
    ORVEX_MODULE_ROW("CollisionModule", "GetPlane", &Collision_GetPlane),
    ORVEX_MODULE_ROW("CollisionModule", "GetMaxPlaneCount", &GetMaxSlotCount),
};

// The four event settings are plain integers stored as given. SetCollider is the one setter in
// this table that does not end in ParticleModuleWritten.
const ParticleCallRow kTriggerRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("TriggerModule", trigger),
    ORVEX_MODULE_VALUE_ROWS("TriggerModule", "Inside", int32_t, &Modules::trigger, &TriggerModule::inside),
    ORVEX_MODULE_VALUE_ROWS("TriggerModule", "Outside", int32_t, &Modules::trigger, &TriggerModule::outside),
    ORVEX_MODULE_VALUE_ROWS("TriggerModule", "Enter", int32_t, &Modules::trigger, &TriggerModule::enter),
    ORVEX_MODULE_VALUE_ROWS("TriggerModule", "Exit", int32_t, &Modules::trigger, &TriggerModule::exit),
    ORVEX_MODULE_VALUE_ROWS("TriggerModule", "RadiusScale", float, &Modules::trigger, &TriggerModule::radiusScale),
    ORVEX_MODULE_ROW("TriggerModule", "SetCollider", &Trigger_SetCollider),
    ORVEX_MODULE_ROW("TriggerModule", "GetCollider", &Trigger_GetCollider),
    ORVEX_MODULE_ROW("TriggerModule", "GetMaxColliderCount", &GetMaxSlotCount),
};

// Birth, collision and death share one template body each for setting and getting, with the type
// fixed by the row. The index in those calls counts within one type, whereas the index in the
// SubEmitter calls below them counts through the whole list.
const ParticleCallRow kSubEmittersRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("SubEmittersModule", sub),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetSubEmittersCount", &Sub_GetSubEmittersCount),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetBirth", &Sub_SetOfType<kParticleSubEmitterBirth>),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetCollision", &Sub_SetOfType<kParticleSubEmitterCollision>),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetDeath", &Sub_SetOfType<kParticleSubEmitterDeath>),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetBirth", &Sub_GetOfType<kParticleSubEmitterBirth>),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetCollision", &Sub_GetOfType<kParticleSubEmitterCollision>),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetDeath", &Sub_GetOfType<kParticleSubEmitterDeath>),
    ORVEX_MODULE_ROW("SubEmittersModule", "AddSubEmitter", &Sub_AddSubEmitter),
    ORVEX_MODULE_ROW("SubEmittersModule", "RemoveSubEmitter", &Sub_RemoveSubEmitter),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetSubEmitterSystem", &Sub_SetSubEmitterSystem),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetSubEmitterType", &Sub_SetSubEmitterType),
    ORVEX_MODULE_ROW("SubEmittersModule", "SetSubEmitterProperties", &Sub_SetSubEmitterProperties),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetSubEmitterSystem", &Sub_GetSubEmitterSystem),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetSubEmitterType", &Sub_GetSubEmitterType),
    ORVEX_MODULE_ROW("SubEmittersModule", "GetSubEmitterProperties", &Sub_GetSubEmitterProperties),
};

// CycleCount has its own pair of functions because scripts see an integer and the field is a
// float, which a value row cannot bind to. FlipU and FlipV are floats on both sides and need
// nothing special.
const ParticleCallRow kTextureSheetRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("TextureSheetAnimationModule", uv),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "NumTilesX", int32_t, &Modules::uv, &UVModule::tilesX),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "NumTilesY", int32_t, &Modules::uv, &UVModule::tilesY),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "AnimationType", int32_t, &Modules::uv,
                            &UVModule::animationType),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "UseRandomRow", bool, &Modules::uv, &UVModule::randomRow),
    ORVEX_MODULE_CURVE_ROWS("TextureSheetAnimationModule", "FrameOverTime", &Modules::uv, &UVModule::frameOverTime),
    ORVEX_MODULE_CURVE_ROWS("TextureSheetAnimationModule", "StartFrame", &Modules::uv, &UVModule::startFrame),
    ORVEX_MODULE_ROW("TextureSheetAnimationModule", "SetCycleCount", &UV_SetCycleCount),
    ORVEX_MODULE_ROW("TextureSheetAnimationModule", "GetCycleCount", &UV_GetCycleCount),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "RowIndex", int32_t, &Modules::uv, &UVModule::rowIndex),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "UVChannelMask", int32_t, &Modules::uv,
                            &UVModule::uvChannelMask),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "FlipU", float, &Modules::uv, &UVModule::flipU),
    ORVEX_MODULE_VALUE_ROWS("TextureSheetAnimationModule", "FlipV", float, &Modules::uv, &UVModule::flipV),
};

// The light is held as an integer identifier, so the setter and getter go through the reference
// templates. Only the getter names Light: that is where an identifier of some other class is
// turned into null.
const ParticleCallRow kLightsRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("LightsModule", lights),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "Ratio", float, &Modules::lights, &LightsModule::ratio),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "UseRandomDistribution", bool, &Modules::lights,
                            &LightsModule::randomDistribution),
    ORVEX_MODULE_ROW("LightsModule", "SetLightPrefab",
                     (&SetReference<&InModule<int32_t, &Modules::lights, &LightsModule::light>>)),
    ORVEX_MODULE_ROW("LightsModule", "GetLightPrefab",
                     (&GetReference<Light, &InModule<int32_t, &Modules::lights, &LightsModule::light>>)),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "UseParticleColor", bool, &Modules::lights,
                            &LightsModule::useParticleColor),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "SizeAffectsRange", bool, &Modules::lights,
                            &LightsModule::sizeAffectsRange),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "AlphaAffectsIntensity", bool, &Modules::lights,
                            &LightsModule::alphaAffectsIntensity),
    ORVEX_MODULE_CURVE_ROWS("LightsModule", "Range", &Modules::lights, &LightsModule::rangeCurve),
    ORVEX_MODULE_CURVE_ROWS("LightsModule", "Intensity", &Modules::lights, &LightsModule::intensityCurve),
    ORVEX_MODULE_VALUE_ROWS("LightsModule", "MaxLights", int32_t, &Modules::lights, &LightsModule::maxLights),
};

// Texture mode and world space combine a hand-written setter with an ordinary getter, since the
// extra work is needed on writing alone. The texture mode setter takes a float while its getter
// returns an integer, and both signatures have to stay as registered.
const ParticleCallRow kTrailRows[] = {
    ORVEX_MODULE_ENABLED_ROWS("TrailModule", trail),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "Ratio", float, &Modules::trail, &TrailModule::ratio),
    ORVEX_MODULE_CURVE_ROWS("TrailModule", "Lifetime", &Modules::trail, &TrailModule::lifetime),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "MinVertexDistance", float, &Modules::trail,
                            &TrailModule::minVertexDistance),
    ORVEX_MODULE_ROW("TrailModule", "SetTextureMode", &Trail_SetTextureMode),
    ORVEX_MODULE_ROW("TrailModule", "GetTextureMode",
                     (&GetValue<int32_t, &InModule<int32_t, &Modules::trail, &TrailModule::textureMode>>)),
    ORVEX_MODULE_ROW("TrailModule", "SetWorldSpace", &Trail_SetWorldSpace),
    ORVEX_MODULE_ROW("TrailModule", "GetWorldSpace",
                     (&GetValue<bool, &InModule<bool, &Modules::trail, &TrailModule::worldSpace>>)),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "DieWithParticles", bool, &Modules::trail, &TrailModule::dieWithParticles),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "SizeAffectsWidth", bool, &Modules::trail, &TrailModule::sizeAffectsWidth),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "SizeAffectsLifetime", bool, &Modules::trail,
                            &TrailModule::sizeAffectsLifetime),
    ORVEX_MODULE_VALUE_ROWS("TrailModule", "InheritParticleColor", bool, &Modules::trail,
                            &TrailModule::inheritParticleColor),
    ORVEX_MODULE_GRADIENT_ROWS("TrailModule", "ColorOverLifetime", &Modules::trail, &TrailModule::colorOverLifetime),
    ORVEX_MODULE_CURVE_ROWS("TrailModule", "WidthOverTrail", &Modules::trail, &TrailModule::widthOverTrail),
    ORVEX_MODULE_GRADIENT_ROWS("TrailModule", "ColorOverTrail", &Modules::trail, &TrailModule::colorOverTrail),
};

// SetEnabled is the one setter in this table that goes through SetValue and so through
// ParticleModuleWritten. The hand-written setters change the record and leave both of the system's
// flags alone.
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

// Chooses the row array for a class. The arrays are constants that live as long as the program, so
// the result can be kept and is not freed. For the main and shape modules the rows are a part of
// the class's calls: 4 of the 54 listed for the shape module come from here.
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
    case kParticleCallsColorOverLifetimeModule:
        return ParticleRows(kColorRows);
    case kParticleCallsColorBySpeedModule:
        return ParticleRows(kColorBySpeedRows);
    case kParticleCallsSizeOverLifetimeModule:
        return ParticleRows(kSizeRows);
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
    case kParticleCallsCollisionModule:
        return ParticleRows(kCollisionRows);
    case kParticleCallsTriggerModule:
        return ParticleRows(kTriggerRows);
    case kParticleCallsSubEmittersModule:
        return ParticleRows(kSubEmittersRows);
    case kParticleCallsTextureSheetAnimationModule:
        return ParticleRows(kTextureSheetRows);
    case kParticleCallsLightsModule:
        return ParticleRows(kLightsRows);
    case kParticleCallsTrailModule:
        return ParticleRows(kTrailRows);
    case kParticleCallsCustomDataModule:
        return ParticleRows(kCustomDataRows);
    // Classes without a case give a null pointer and length 0, so a caller must go by the length
    // before reading rows. A new module class that is not given a case ends up here too and gets
    // no rows, with no error raised.
    default:
        return ParticleCallRows{nullptr, 0};
    }
}

// The macros of this file end with it.
#undef ORVEX_MODULE_CURVE_ROWS
#undef ORVEX_MODULE_ENABLED_ROWS
#undef ORVEX_MODULE_GRADIENT_ROWS
#undef ORVEX_MODULE_RANGE_ROWS
#undef ORVEX_MODULE_ROW
#undef ORVEX_MODULE_VALUE_ROWS
