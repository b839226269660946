// The particle system module's registration and the internal calls of
// OrvexEngine.ParticleSystem and its MainModule: playback and the state
// queries, the main settings, the start values' multipliers, the shape
// module's settings with its mesh sources, the script simulation and
// emission, copies of the live particles and their custom data (the emit
// record's particle and flags are found where the runtime lays them), one
// given particle's current size and colour, the collision events and
// trigger particles of ParticleSystemExtensionsImpl and the collision
// event's collider lookup. The registrar joins these rows with the module
// classes' rows (ParticleSystemModuleBindings.cpp) and the renderer's
// (ParticleSystemRendererBindings.cpp) into the one call table, class by
// class. Every call on the system first completes its pending update job and
// waits for its renderers' jobs (except the playback speed getter and the
// particle value calls, which read only the given record); module setters
// do too, store values as given and mark the system as changed by a script
// (no culling until it restarts); module getters read without waiting. A
// module value made without a system raises NullReferenceException with the
// module message from its setters; its getters answer 0 or null; a missing
// system, renderer or game object of the other calls, and a null list or
// array, raise NullReferenceException. Lists are sized and filled through
// Bindings/ManagedValueLists.h. Main thread.

#include <algorithm>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Bindings/ParticleSystemModuleBindings.h"
#include "Bindings/ParticleSystemRendererBindings.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{

// The system of a call on the system itself, synchronised.
ParticleSystem* System(MonoObject* self)
{
    // For a missing native object GetRef leaves an exception pending and gives null. Callers
    // therefore just return a default value and raise nothing themselves.
    ParticleSystem* system = Bindings::GetRef<ParticleSystem>(self);
    // The wait comes before the pointer is handed out, so callers can read and write the particles
    // and the state without the update job touching them at the same time.
    if (system != nullptr)
        system->SyncJobs(true);
    return system;
}

// A setter's system: synchronised and marked as written by a script.
ParticleSystem* Written(ParticleSystem* system)
{
    // Null passes straight through, which lets setters write Written(System(self)) and test once.
    // The inner call runs first, so the flag is set after the pending job has finished, not while
    // it runs.
    if (system != nullptr)
        system->state.scriptWritten = true;
    return system;
}

// Whether the engine assembly's particle and collision event records are
// laid out as the native ones; raises InvalidOperationException when not,
// so that no copy writes past a record.
bool RecordsUsable()
{
    // The comparison is stored with the scripting classes, so this is a cheap flag test. Callers
    // run it before they take an element pointer or fill a list, since both steps rely on the
    // native record size.
    if (GetParticleSystemScriptingClasses().recordsUsable)
        return true;
    Scripting::RaiseInvalidOperationException(
        "ParticleSystem.Particle or ParticleCollisionEvent is not laid out as expected");
    return false;
}

// --- The system ----------------------------------------------------------------------

bool get_isPlaying(MonoObject* self)
{
    // The state queries share this shape: wait for the job, then ask the system. A false for a
    // missing system comes with a pending exception, so a script does not take it for an answer.
    ParticleSystem* s = System(self);
    return s != nullptr && s->IsPlaying();
}
bool get_isEmitting(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr && s->IsEmitting();
}
bool get_isStopped(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr && s->IsStopped();
}
bool get_isPaused(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr && s->IsPaused();
}
bool Internal_IsAlive(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr && s->IsAlive();
}
void Internal_Play(MonoObject* self)
{
    if (ParticleSystem* s = System(self))
        s->Play(true);
}
void Internal_Pause(MonoObject* self)
{
    if (ParticleSystem* s = System(self))
        s->Pause();
}
void Internal_Clear(MonoObject* self)
{
    if (ParticleSystem* s = System(self))
        s->Clear();
}
// Stop behaviour 1 keeps the live particles.
void Internal_Stop(MonoObject* self, int32_t behavior)
{
    // Any value other than 1 passes false, unknown ones included; no value is refused.
    if (ParticleSystem* s = System(self))
        s->Stop(behavior == 1);
}
// The wait in System matters for the count: the script gets the number left by the finished
// update, which is also the upper limit that GetParticles copies.
int32_t get_particleCount(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr ? int32_t(s->GetParticles().GetCount()) : 0;
}
float get_time(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr ? s->state.time : 0.0f;
}
// The playback time alone: nothing else is written.
void set_time(MonoObject* self, float value)
{
    // Written is left out on purpose of the rule above: scriptWritten stays as it was, unlike in
    // the setters of the main settings.
    if (ParticleSystem* s = System(self))
        s->state.time = value;
}
// Copies live particles into the script's array and returns how many were written. The array is
// not resized, and elements past the returned number keep their old contents.
int32_t GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem* s = System(self);
    if (s == nullptr)
        return 0;
    // The array is checked after the system, so a call with both missing reports the system. This
    // call and SetParticles name the argument in an ArgumentNullException.
    if (particles == nullptr)
    {
        Scripting::RaiseArgumentNullException("particles");
        return 0;
    }
    if (!RecordsUsable())
        return 0;
    const uintptr_t length = Scripting::GetArrayLength(particles);
    const uint32_t count = s->GetParticles().GetCount();
    // The smaller of both sizes wins: with 250 live particles an array of 100 receives 100, and an
    // array of 500 receives 250. The comparison is made at full width before the narrowing cast,
    // so a huge array length is not cut off.
    const uint32_t n = length < count ? uint32_t(length) : count;
    // An empty array has no element 0, so the function leaves before asking for its address.
    if (n == 0)
        return 0;
    ManagedParticle* out =
        reinterpret_cast<ManagedParticle*>(Scripting::GetArrayElementPtr(particles, 0, int(sizeof(ManagedParticle))));
    return int32_t(s->GetScriptParticles(out, n));
}
// A negative size, or one beyond the array, takes the whole array.
void SetParticles(MonoObject* self, MonoArray* particles, int32_t size)
{
    ParticleSystem* s = System(self);
    if (s == nullptr)
        return;
    if (particles == nullptr)
    {
        Scripting::RaiseArgumentNullException("particles");
        return;
    }
    if (!RecordsUsable())
        return;
    const uintptr_t length = Scripting::GetArrayLength(particles);
    // The length is limited to 32 bits first, because the system takes a 32-bit count and a plain
    // cast would wrap around.
    uint32_t count = length < UINT32_MAX ? uint32_t(length) : UINT32_MAX;
    // For an array of 100, a size of 30 gives 30, while -1 and 200 both leave 100. The sign is
    // tested first because the cast would turn -1 into a very large number.
    if (size >= 0 && uint32_t(size) <= count)
        count = uint32_t(size);
    // With a count of 0 no element address is taken, since an empty array has none; the system
    // then receives a null pointer together with 0.
    const ManagedParticle* records =
        count != 0 ? reinterpret_cast<const ManagedParticle*>(
                         Scripting::GetArrayElementPtr(particles, 0, int(sizeof(ManagedParticle))))
                   : nullptr;
    // The system is looked up from its wrapper again right before the write, and this fresh
    // pointer is the one used. The job was already waited for at the top, so this lookup does not
    // synchronise a second time.
    if (ParticleSystem* again = Bindings::GetRef<ParticleSystem>(self))
        again->SetParticles(records, count);
    else
        Scripting::RaiseNullException();
}
// The flags scripts' restart and fixed-step switches become.
static_assert(kParticleSimulateRestart == 2u && kParticleSimulateFixedTimeStep == 1u, "the Simulate flags");
// Turns the two switches into one flag word: restart alone gives 2, a fixed step alone 1, both
// together 3. The time is handed on as given.
void Internal_Simulate(MonoObject* self, float t, bool restart, bool fixedTimeStep)
{
    if (ParticleSystem* s = System(self))
        s->Simulate(t,
                    (restart ? kParticleSimulateRestart : 0u) | (fixedTimeStep ? kParticleSimulateFixedTimeStep : 0u));
}
void INTERNAL_CALL_Emit(MonoObject* self, int32_t count)
{
    if (ParticleSystem* s = System(self))
        s->Emit(count);
}
// The record is tested after the system, and the && stops at the first failure, so a call with
// both missing raises one exception and not two.
void Internal_EmitOld(MonoObject* self, const ManagedParticle* particle)
{
    ParticleSystem* s = System(self);
    if (s != nullptr && !Scripting::RaiseIfNull(particle))
        s->EmitOld(*particle);
}

// Where the managed emit record keeps its particle and its ten flags, as
// the runtime lays the record out; taken once.
struct EmitParamsLayout
{
    // Stays false until the class and its fields have been found and checked; Internal_Emit reads
    // no offset before testing it.
    bool usable = false;
    // Offsets count from the first byte of the bare record, without an object header; -1 stands
    // for a field that was not found.
    int32_t particle = -1;
    // The first kScriptEmitFieldCount entries say which start values the script has set; the extra
    // last one is the switch for applying the shape to the position.
    int32_t flags[kScriptEmitFieldCount + 1] = {};
};

// Mono reports a value type's field offsets as if the value were boxed, with the object header
// counted in. The emit record arrives as a pointer to the bare value, so the header is taken off:
// with a 16-byte header, a field reported at 24 lies at byte 8.
int32_t ValueOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = Scripting::GetClassField(klass, name);
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) - int32_t(kMonoObjectHeaderSize)
                            : -1;
}

// Looks the fields up by name on the first call and returns the stored result afterwards. The
// statics have no lock of their own; they rely on the calls coming from the main thread.
const EmitParamsLayout& GetEmitParamsLayout()
{
    static EmitParamsLayout layout;
    static bool taken = false;
    if (taken)
        return layout;
    // Set before the lookup, so a failure is remembered as well: when the class is not found,
    // later calls get the unusable layout back without searching again.
    taken = true;
    MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ParticleSystem/EmitParams");
    if (klass == nullptr)
        return layout;
    // The order is a contract with Internal_Emit, which copies flag i to params.set[i]. Swapping
    // two names would mark the wrong start value as set, without any error. The last name is the
    // shape switch and has to stay last.
    static const char* const kFlags[kScriptEmitFieldCount + 1] = {
        "m_PositionSet",  "m_VelocitySet",   "m_AxisOfRotationSet", "m_RotationSet",      "m_AngularVelocitySet",
        "m_StartSizeSet", "m_StartColorSet", "m_RandomSeedSet",     "m_StartLifetimeSet", "m_ApplyShapeToPosition"};
    // The instance size counts the object header too, so it is reduced the same way as the
    // offsets; otherwise the bounds tests below would let a field pass that ends beyond the
    // record.
    const int32_t size = Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize);
    layout.particle = ValueOffset(klass, "m_Particle");
    // The native particle has to fit as a whole, not just begin inside the record, because
    // Internal_Emit copies sizeof(ManagedParticle) bytes from this offset. For a record of 140
    // bytes and a particle of 120, offsets 0 to 20 would pass.
    bool usable = layout.particle >= 0 && layout.particle + int32_t(sizeof(ManagedParticle)) <= size;
    // The bound is inclusive because the table has one entry more than there are settable fields.
    for (int i = 0; i <= kScriptEmitFieldCount; ++i)
    {
        layout.flags[i] = ValueOffset(klass, kFlags[i]);
        // A flag is one byte, so an offset below the size is enough. A missing field has -1 and
        // fails the first test, and a single failure makes the whole layout unusable.
        usable = usable && layout.flags[i] >= 0 && layout.flags[i] < size;
    }
    layout.usable = usable;
    return layout;
}

// Translates the managed record into ScriptEmitParams by way of the looked-up offsets, so the
// managed field order does not have to match a native struct. The particle and the flags are
// copied first and the system sees just the native copy.
void Internal_Emit(MonoObject* self, const uint8_t* emitParams, int32_t count)
{
    ParticleSystem* s = System(self);
    if (s == nullptr || Scripting::RaiseIfNull(emitParams))
        return;
    const EmitParamsLayout& layout = GetEmitParamsLayout();
    // Has to come before the first read: an unusable layout may hold -1, which would address
    // memory in front of the record.
    if (!layout.usable)
    {
        Scripting::RaiseInvalidOperationException("ParticleSystem.EmitParams is not laid out as expected");
        return;
    }
    ScriptEmitParams params;
    // A byte copy, because the source is a raw byte pointer at an offset known at run time and not
    // a typed object.
    std::memcpy(&params.particle, emitParams + layout.particle, sizeof(ManagedParticle));
    // Compared with 0 so that any nonzero byte counts as set, whatever value the managed bool
    // holds.
    for (int i = 0; i < kScriptEmitFieldCount; ++i)
        params.set[i] = emitParams[layout.flags[i]] != 0;
    params.applyShapeToPosition = emitParams[layout.flags[kScriptEmitFieldCount]] != 0;
    s->EmitWithParams(params, count);
}

// The custom data calls' checks, in order; the stream, or -1 after raising.
int CustomDataStream(MonoObject* list, int32_t streamIndex)
{
    // The list is tested before the index, so a call with both wrong reports the list.
    if (list == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("customData is null");
        return -1;
    }
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and is refused just
    // as 2 is, while 0 and 1 pass.
    if (uint32_t(streamIndex) > 1u)
    {
        Scripting::RaiseOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
        return -1;
    }
    return int(streamIndex);
}
// The list's elements are handed to the system directly, without a copy in between; how many of
// them reach particles is settled in SetCustomParticleData.
void SetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex)
{
    ParticleSystem* s = System(self);
    if (s == nullptr)
        return;
    const int stream = CustomDataStream(customData, streamIndex);
    if (stream < 0)
        return;
    uint32_t count = 0;
    // The count is filled in through the reference. When there are no elements to point at, the
    // next line passes 0 whatever was reported, so that a null pointer does not travel with a
    // nonzero count.
    const void* values = Bindings::ValueListElements(customData, uint32_t(sizeof(Vector4f)), count);
    s->SetCustomParticleData(static_cast<const Vector4f*>(values), values != nullptr ? count : 0, stream);
}
int32_t GetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex)
{
    ParticleSystem* s = System(self);
    if (s == nullptr)
        return 0;
    const int stream = CustomDataStream(customData, streamIndex);
    if (stream < 0)
        return 0;
    // The values pass through a temporary native array because a managed list has to be resized
    // and filled in one step once their number is known.
    dynamic_array<Vector4f> values(kMemTempAlloc);
    // Room for one value per live particle, left uninitialised because the next call writes the
    // values; just the n entries it reports are copied out.
    values.resize_uninitialized(s->GetParticles().GetCount());
    const uint32_t n = s->GetCustomParticleData(values.data(), values.size(), stream);
    // The list is made to fit the n values, so what it held before does not matter to the caller.
    Bindings::FillValueList(customData, values.data(), n, uint32_t(sizeof(Vector4f)));
    return int32_t(n);
}

// --- Collision events and trigger particles -------------------------------------------
// The lists the particle system's last update left. The update job clears
// and refills them, so every call waits for it first. A null list or array
// raises NullReferenceException.

int32_t GetSafeCollisionEventSize(MonoObject* system)
{
    // Gives the total over all game objects, which is also the length GetCollisionEvents gives its
    // list, and not the number for one particular object.
    const ParticleSystem* s = System(system);
    return s != nullptr ? s->GetCollisionEventCount() : 0;
}
// Tests for the native object first and answers 0 for a null wrapper or one whose object is gone.
// It raises nothing itself; both callers treat 0 as missing and raise at a point of their
// choosing.
int32_t GameObjectID(MonoObject* gameObject)
{
    return Bindings::GetNativePointer(gameObject) != nullptr ? Scripting::GetInstanceIDFromWrapper(gameObject) : 0;
}
// Up to the array's length of the game object's events, in order.
int32_t GetCollisionEventsDeprecated(MonoObject* system, MonoObject* gameObject, MonoArray* events)
{
    // A null array is tolerated here and counts as length 0; the exception for it follows further
    // down, after the game object and the system have been checked.
    const uintptr_t length = events != nullptr ? Scripting::GetArrayLength(events) : 0;
    const int32_t id = GameObjectID(gameObject);
    // This test comes first, so with several arguments missing the game object's exception is the
    // one raised, before any job is waited for.
    if (id == 0)
    {
        Scripting::RaiseNullException();
        return 0;
    }
    const ParticleSystem* s = System(system);
    // The || chain stops at the first failure, so just one exception is raised: for the system,
    // then for the array, then for an unexpected record layout.
    if (s == nullptr || Scripting::RaiseIfNull(events) || !RecordsUsable())
        return 0;
    // The callee takes a signed 32-bit capacity, so the pointer-sized length is limited to
    // INT32_MAX before the cast, which could otherwise turn it negative.
    const int32_t n = int32_t(std::min<uintptr_t>(length, uintptr_t(INT32_MAX)));
    // Leaves before element 0 of an empty array is addressed.
    if (n == 0)
        return 0;
    auto* out = reinterpret_cast<ParticleCollisionEventRecord*>(
        Scripting::GetArrayElementPtr(events, 0, int(sizeof(ParticleCollisionEventRecord))));
    return s->GetCollisionEvents(id, out, n);
}
// The list holds as many events as the system has in all; the game
// object's are copied to its front and their number is returned.
int32_t GetCollisionEvents(MonoObject* system, MonoObject* gameObject, MonoObject* events)
{
    const ParticleSystem* s = System(system);
    if (s == nullptr || Scripting::RaiseIfNull(events) || !RecordsUsable())
        return 0;
    // Sized for the total, which is the most that a single game object can have, so the copy below
    // cannot run out of room.
    const int32_t n = s->GetCollisionEventCount();
    dynamic_array<ParticleCollisionEventRecord> records(kMemTempAlloc);
    // Initialised and not left raw, because the whole array goes to the script. With 10 events of
    // which 3 belong to the game object, the list gets 10 records, the result is 3, and records 3
    // to 9 hold their initial value.
    records.resize_initialized(size_t(n));
    const int32_t id = GameObjectID(gameObject);
    // Without a game object the copy is skipped, but the list is still filled with initial records
    // before the exception is raised below.
    const int32_t copied = id != 0 ? s->GetCollisionEvents(id, records.data(), n) : 0;
    Bindings::FillValueList(events, records.data(), uint32_t(n), uint32_t(sizeof(ParticleCollisionEventRecord)));
    // Raised after the list has been filled, so in this case a script that catches the exception
    // finds its list already resized.
    if (id == 0)
    {
        Scripting::RaiseNullException();
        return 0;
    }
    // Scripts have to use this number and not the list's length, which covers the events of the
    // other game objects too.
    return copied;
}
int32_t GetSafeTriggerParticlesSize(MonoObject* system, int32_t type)
{
    const ParticleSystem* s = System(system);
    return s != nullptr ? s->GetTriggerParticleCount(type) : 0;
}
// The list is sized to the trigger list's count and filled from it.
int32_t GetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles)
{
    const ParticleSystem* s = System(system);
    if (s == nullptr || Scripting::RaiseIfNull(particles) || !RecordsUsable())
        return 0;
    // Taken after the wait in System, so the count and the copy below see the same finished
    // trigger list.
    const int32_t n = s->GetTriggerParticleCount(type);
    dynamic_array<ManagedParticle> records(kMemTempAlloc);
    // Initialised because n records go to the script even if the copy reports fewer; the rest then
    // hold an initial value and not leftover memory.
    records.resize_initialized(size_t(n));
    const int32_t copied = s->GetTriggerParticles(type, records.data(), n);
    Bindings::FillValueList(particles, records.data(), uint32_t(n), uint32_t(sizeof(ManagedParticle)));
    return copied;
}
// Records 0 .. min(list size, count) - 1 go back into the particles of the
// trigger list from `offset` on. Only the four trigger lists are written,
// and only from the given list: another type, a count of 0 or less or a
// negative offset copies nothing.
void SetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles, int32_t offset, int32_t count)
{
    ParticleSystem* s = System(system);
    if (s == nullptr || Scripting::RaiseIfNull(particles) || !RecordsUsable())
        return;
    uint32_t size = 0;
    // Points into the list the script passed, and nothing is written through it; size receives the
    // number of elements.
    const void* items = Bindings::ValueListElements(particles, uint32_t(sizeof(ManagedParticle)), size);
    // Limits the list size to the signed range first, so that both sides of the outer min are
    // int32_t. A list of 10 with a count of 4 gives 4, a list of 3 with a count of 8 gives 3, and
    // a count of -1 stays -1 and is refused below.
    const int32_t n = std::min(int32_t(std::min<uint32_t>(size, uint32_t(INT32_MAX))), count);
    // These cases return quietly, without an exception. The type test relies on the trigger
    // constants being consecutive from inside to exit.
    if (items == nullptr || type < kParticleTriggerInside || type > kParticleTriggerExit || n <= 0 || offset < 0)
        return;
    // The script mark is set here and not at the top, so a refused call leaves scriptWritten as it
    // was. The pointer was tested above, so Written cannot return null at this point.
    Written(s)->SetTriggerParticles(type, static_cast<const ManagedParticle*>(items), offset, n);
}
// The object a collision event's collider id names (loaded when needed).
MonoObject* InstanceIDToColliderComponent(int32_t instanceID)
{
    // Collision records name their collider by instance ID and hold no managed reference, so the
    // wrapper is looked up when a script asks for it.
    return Scripting::ScriptingWrapperForInstanceID(instanceID);
}
// Main settings and start values reached from the system itself.
template<class T, T ParticleSystemMainSettings::*Field>
T GetMain(MonoObject* self)
{
    // The field is a template argument and not a parameter, so each instance is an ordinary
    // function with the plain signature that a call table row needs. T() gives 0 or false for a
    // missing system.
    ParticleSystem* s = System(self);
    return s != nullptr ? s->main.*Field : T();
}
// The one system getter that reads without waiting for the update job.
float get_playbackSpeed(MonoObject* self)
{
    // Takes the system from GetRef directly to avoid the wait in System; a missing system still
    // raises.
    ParticleSystem* s = Bindings::GetRef<ParticleSystem>(self);
    return s != nullptr ? s->main.simulationSpeed : 0.0f;
}
// The counterpart of GetMain for fields that need nothing beyond a plain store. Values are not
// checked or limited here, and a setting with a side effect, such as the random seed, has its own
// setter instead.
template<class T, T ParticleSystemMainSettings::*Field>
void SetMain(MonoObject* self, T value)
{
    if (ParticleSystem* s = Written(System(self)))
        s->main.*Field = value;
}
float get_startDelay(MonoObject* self)
{
    // The delay is a curve and not a plain float, so it cannot go through GetMain. Scripts see its
    // scalar alone, whatever mode the curve is in.
    ParticleSystem* s = System(self);
    return s != nullptr ? s->main.startDelay.scalar : 0.0f;
}
void set_startDelay(MonoObject* self, float value)
{
    // Goes through SetScalar and not a plain assignment, so that the curve itself takes care of
    // whatever depends on its scalar.
    if (ParticleSystem* s = Written(System(self)))
        s->main.startDelay.SetScalar(value);
}
void set_randomSeed(MonoObject* self, uint32_t value)
{
    // Two fields change together: after a script has given a seed, useAutoRandomSeed reads false.
    // A script that wants automatic seeds again has to set that property after this one, since the
    // reverse order switches it off.
    if (ParticleSystem* s = Written(System(self)))
    {
        s->main.randomSeed = value;
        s->main.autoRandomSeed = false;
    }
}
void set_playOnAwake(MonoObject* self, bool value)
{
    // Handed to the system's own method instead of being stored through SetMain, because the
    // change is meant for the hierarchy and not just this system's field. The getter reads this
    // system's field alone.
    if (ParticleSystem* s = Written(System(self)))
        s->SetPlayOnAwakeInHierarchy(value);
}

// The getter for start values kept as curves: the curve is chosen at compile time and its scalar
// is returned. The MainModule getters read the same scalars, without the wait.
template<MinMaxCurve InitialModule::*Curve>
float GetInitialScalar(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr ? (s->GetModules().initial.*Curve).scalar : 0.0f;
}
// For start values that do not affect where a particle is, such as size and rotation. Speed,
// lifetime and gravity need SetInitialMotionScalar instead.
template<MinMaxCurve InitialModule::*Curve>
void SetInitialScalar(MonoObject* self, float value)
{
    if (ParticleSystem* s = Written(System(self)))
        (s->GetModules().initial.*Curve).SetScalar(value);
}
// Start speed, lifetime and gravity decide where particles are, so after
// them the closed-form shortcut no longer matches what was simulated.
template<MinMaxCurve InitialModule::*Curve>
void SetInitialMotionScalar(MonoObject* self, float value)
{
    if (ParticleSystem* s = Written(System(self)))
    {
        (s->GetModules().initial.*Curve).SetScalar(value);
        // Without this mark the system could go on computing positions in closed form from the new
        // values, and particles born under the old ones would jump.
        s->state.proceduralInvalidated = 1;
    }
}
// The limit lives in the initial module and not in the main settings, so GetMain cannot reach it.
int32_t get_maxParticles(MonoObject* self)
{
    ParticleSystem* s = System(self);
    return s != nullptr ? s->GetModules().initial.maxNumParticles : 0;
}
void set_maxParticles(MonoObject* self, int32_t value)
{
    if (ParticleSystem* s = Written(System(self)))
        s->GetModules().initial.maxNumParticles = value;
}
void INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* out)
{
    if (ParticleSystem* s = System(self))
    {
        // The z angle comes from startRotation, the same curve the single-axis startRotation
        // property uses; just x and y have curves of their own. When the system is missing, out is
        // left untouched.
        const InitialModule& initial = s->GetModules().initial;
        Bindings::WriteStruct(
            Vector3f(initial.startRotationX.scalar, initial.startRotationY.scalar, initial.startRotation.scalar), out);
    }
}
void INTERNAL_set_startRotation3D(MonoObject* self, const Vector3f* value)
{
    if (ParticleSystem* s = Written(System(self)))
    {
        // The vector is copied out once, then split over three curves. After setting (0.1, 0.2,
        // 0.3), the single-axis startRotation property reads 0.3, because z and that property
        // share a curve.
        const Vector3f v = Bindings::ReadStruct(value);
        InitialModule& initial = s->GetModules().initial;
        initial.startRotationX.SetScalar(v.x);
        initial.startRotationY.SetScalar(v.y);
        initial.startRotation.SetScalar(v.z);
    }
}
void INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* out)
{
    // The start colour is a gradient-like value with several parts; the script property stands for
    // its maxColor alone, on reading as well as on writing.
    if (ParticleSystem* s = System(self))
        Bindings::WriteStruct(s->GetModules().initial.startColor.maxColor, out);
}
void INTERNAL_set_startColor(MonoObject* self, const ColorRGBAf* value)
{
    // Replaces maxColor and leaves the other parts of startColor as they were, its mode included.
    if (ParticleSystem* s = Written(System(self)))
        s->GetModules().initial.startColor.maxColor = Bindings::ReadStruct(value);
}

// --- MainModule --------------------------------------------------------------------

template<class T, T ParticleSystemMainSettings::*Field>
T Module_GetMain(MonoObject* system)
{
    // Takes the system without waiting and without raising, so a module value that has no system
    // reads as 0 or false. GetMain, its counterpart on the system itself, does both.
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? s->main.*Field : T();
}
// The pattern of the module setters: get the system for writing, which waits for the job or
// raises, then store, then report the write with ParticleModuleWritten. The report comes last and
// is skipped when there was no system to write to.
template<class T, T ParticleSystemMainSettings::*Field>
void Module_SetMain(MonoObject* system, T value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        s->main.*Field = value;
        ParticleModuleWritten(system);
    }
}
float Module_GetStartDelayMultiplier(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    // The same scalar as the system's startDelay property, so a value set through one is read back
    // through the other.
    return s != nullptr ? s->main.startDelay.scalar : 0.0f;
}
void Module_SetStartDelayMultiplier(MonoObject* system, float value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        s->main.startDelay.SetScalar(value);
        ParticleModuleWritten(system);
    }
}
void Module_SetPlayOnAwake(MonoObject* system, bool value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        // Uses the same method as the system's playOnAwake setter, so both script routes reach the
        // hierarchy in the same way.
        s->SetPlayOnAwakeInHierarchy(value);
        ParticleModuleWritten(system);
    }
}
MonoObject* Module_GetCustomSimulationSpace(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    // The setting holds an instance ID and no pointer, so the transform's wrapper is looked up
    // from that ID at each read.
    return s != nullptr ? Scripting::ScriptingWrapperForInstanceID(s->main.moveWithCustomTransform) : nullptr;
}
void Module_SetCustomSimulationSpace(MonoObject* system, MonoObject* transform)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, true);
    if (s == nullptr)
        return;
    // A null or destroyed transform is accepted without an exception and stored as 0, which clears
    // the setting.
    const Object* object = static_cast<const Object*>(Bindings::GetNativePointer(transform));
    s->main.moveWithCustomTransform = object != nullptr ? object->GetInstanceID() : 0;
    ParticleModuleWritten(system);
}
template<MinMaxCurve InitialModule::*Curve>
float Module_GetInitialScalar(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? (s->GetModules().initial.*Curve).scalar : 0.0f;
}
// Writes the scalar of one start curve. The same template serves the motion values and the others
// here; the system's own setters use two different ones.
template<MinMaxCurve InitialModule::*Curve>
void Module_SetInitialScalar(MonoObject* system, float value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        (s->GetModules().initial.*Curve).SetScalar(value);
        ParticleModuleWritten(system);
    }
}
// For initial module fields that are plain values, such as the particle limit and the per-axis
// switches; curves go through Module_GetInitialScalar.
template<class T, T InitialModule::*Field>
T Module_GetInitial(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? s->GetModules().initial.*Field : T();
}
template<class T, T InitialModule::*Field>
void Module_SetInitial(MonoObject* system, T value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        s->GetModules().initial.*Field = value;
        ParticleModuleWritten(system);
    }
}

// --- One given particle's current size and colour ----------------------------------
// The record's start values through the enabled size or colour modules; the
// record is the script's, not a live particle, so the module settings alone
// are read, without waiting for the update job. A missing system raises
// NullReferenceException.
float Particle_GetCurrentSize(MonoObject* system, const ManagedParticle* particle)
{
    const ParticleSystem* s = Bindings::GetRef<ParticleSystem>(system);
    // Both checks come before any module is read, so the 0 returned here accompanies a pending
    // exception.
    if (s == nullptr || Scripting::RaiseIfNull(particle))
        return 0.0f;
    const ParticleSystemModules& modules = s->GetModules();
    float size = 0.0f;
    // The false asks for a single size, so one float is enough as the target. The per-axis call
    // below passes true and has to supply three.
    GetCurrentParticleSize(modules.size, modules.sizeBySpeed, *particle, false, &size);
    return size;
}
// Per axis; y and z follow x unless the system's storage keeps per-axis
// sizes, which the update job may switch on: this one waits for it.
void Particle_INTERNAL_CALL_GetCurrentSize3D(MonoObject* system, const ManagedParticle* particle, Vector3f* out)
{
    // System waits for the job here, because uses3DSize belongs to the particle storage and not to
    // the module settings.
    ParticleSystem* s = System(system);
    if (s == nullptr || Scripting::RaiseIfNull(particle) || Scripting::RaiseIfNull(out))
        return;
    const ParticleSystemModules& modules = s->GetModules();
    float sizes[3];
    // Computes the three axes in one go; with true as the fourth argument the target needs room
    // for three floats.
    GetCurrentParticleSize(modules.size, modules.sizeBySpeed, *particle, true, sizes);
    // Sizes of (2, 3, 4) are reported as (2, 2, 2) when the storage keeps one size per particle,
    // which matches what such a particle can hold.
    if (!s->GetParticles().uses3DSize)
        sizes[1] = sizes[2] = sizes[0];
    Bindings::WriteStruct(Vector3f(sizes[0], sizes[1], sizes[2]), out);
}
void Particle_INTERNAL_CALL_GetCurrentColor(MonoObject* system, const ManagedParticle* particle, uint32_t* out)
{
    const ParticleSystem* s = Bindings::GetRef<ParticleSystem>(system);
    if (s == nullptr || Scripting::RaiseIfNull(particle) || Scripting::RaiseIfNull(out))
        return;
    // The colour and colour-by-speed settings are applied to the given record, and the result goes
    // out as one 32-bit value and not as four floats.
    const ParticleSystemModules& modules = s->GetModules();
    Bindings::WriteStruct(GetCurrentParticleColor(modules.color, modules.colorBySpeed, *particle), out);
}
using NamedCall = ParticleCallRow;

// --- The shape module ----------------------------------------------------------------
// Getters read without waiting; setters complete the pending job first,
// store values as given and mark the system as changed by a script.

template<class T, T ShapeModule::*Field>
T Shape_Get(MonoObject* system)
{
    // The shape module's form of Module_GetInitial: no wait, and 0 or false without a system.
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? s->GetModules().shape.*Field : T();
}
// Stores one plain shape field as given, with the same order of steps as Module_SetMain. Mesh
// references do not belong here, because a change of source also has to drop the cached mesh;
// Shape_SetReference does that.
template<class T, T ShapeModule::*Field>
void Shape_Set(MonoObject* system, T value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        s->GetModules().shape.*Field = value;
        ParticleModuleWritten(system);
    }
}
// Picks in two steps: first the parameter of the shape, such as radius or arc, then a field inside
// it. One template thus covers value, mode and spread of both parameters.
template<MultiModeParameter ShapeModule::*Parameter, class T, T MultiModeParameter::*Field>
T Shape_GetMode(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? (s->GetModules().shape.*Parameter).*Field : T();
}
template<MultiModeParameter ShapeModule::*Parameter, class T, T MultiModeParameter::*Field>
void Shape_SetMode(MonoObject* system, T value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        (s->GetModules().shape.*Parameter).*Field = value;
        ParticleModuleWritten(system);
    }
}
// The speed inside a parameter is a curve and not a plain field, so Shape_GetMode does not fit;
// the scalar is read as for the other multipliers.
template<MultiModeParameter ShapeModule::*Parameter>
float Shape_GetSpeedMultiplier(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr ? (s->GetModules().shape.*Parameter).speed.scalar : 0.0f;
}
template<MultiModeParameter ShapeModule::*Parameter>
void Shape_SetSpeedMultiplier(MonoObject* system, float value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        (s->GetModules().shape.*Parameter).speed.SetScalar(value);
        // Reported after the curve has changed, as in the other module setters, so that the report
        // covers the new value.
        ParticleModuleWritten(system);
    }
}
bool Shape_GetEnabled(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    return s != nullptr && s->GetModules().shape.enabled;
}
void Shape_SetEnabled(MonoObject* system, bool value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        s->GetModules().shape.enabled = value;
        ParticleModuleWritten(system);
    }
}
// The mesh sources: the wrapper of the referenced object (null when none);
// assigning another one drops the cached mesh, so the next update resolves
// the source and builds its table again.
template<int32_t ShapeModule::*Reference>
MonoObject* Shape_GetReference(MonoObject* system)
{
    ParticleSystem* s = ParticleModuleSystem(system);
    // The module stores an instance ID, which is turned into a wrapper when asked for; the module
    // itself keeps no managed object alive.
    return s != nullptr ? Scripting::ScriptingWrapperForInstanceID(s->GetModules().shape.*Reference) : nullptr;
}
template<int32_t ShapeModule::*Reference>
void Shape_SetReference(MonoObject* system, MonoObject* value)
{
    ParticleSystem* s = ParticleModuleSystemForWrite(system, true);
    if (s == nullptr)
        return;
    const Object* object = static_cast<const Object*>(Bindings::GetNativePointer(value));
    // A null or destroyed object becomes 0, which means no source; assigning null is a valid way
    // to clear the reference.
    const int32_t id = object != nullptr ? object->GetInstanceID() : 0;
    ShapeModule& shape = s->GetModules().shape;
    // The comparison has to come before the store below, which would make both sides equal and
    // leave the old mesh cached. Assigning the same object again keeps the cache and saves
    // rebuilding the table.
    if (shape.*Reference != id)
        shape.OnMeshCleared();
    shape.*Reference = id;
    // Reported even when the ID did not change, so a script's assignment counts as a write in
    // either case.
    ParticleModuleWritten(system);
}
void Shape_GetBox(MonoObject* system, Vector3f* out)
{
    const ParticleSystem* s = ParticleModuleSystem(system);
    // Without a system the getter still writes out, as a zero vector, so the script does not read
    // whatever the variable held before.
    const ShapeModule* shape = s != nullptr ? &s->GetModules().shape : nullptr;
    Bindings::WriteStruct(
        shape != nullptr ? Vector3f(shape->boxX, shape->boxY, shape->boxZ) : Vector3f(0.0f, 0.0f, 0.0f), out);
}
void Shape_SetBox(MonoObject* system, const Vector3f* value)
{
    if (ParticleSystem* s = ParticleModuleSystemForWrite(system, true))
    {
        // The module keeps the box as three separate floats and no vector, so the value is copied
        // once and then split.
        const Vector3f v = Bindings::ReadStruct(value);
        ShapeModule& shape = s->GetModules().shape;
        shape.boxX = v.x;
        shape.boxY = v.y;
        shape.boxZ = v.z;
        ParticleModuleWritten(system);
    }
}

// Adjacent string literals join at compile time, so NAME has to be a literal and not a variable.
// The cast to an untyped pointer removes the signature: the compiler cannot notice when a
// function's parameters differ from the managed declaration, so both have to be changed together.
#define ORVEX_PARTICLE_CALL(NAME, FUNCTION)                                                                            \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystem::" NAME, reinterpret_cast<const void*>(FUNCTION)                                   \
    }
// The slash separates a nested class from its outer class in Mono's naming, so ShapeModule is
// found inside ParticleSystem. A dot there would name a different class.
#define ORVEX_SHAPE_MODULE_CALL(NAME, FUNCTION)                                                                        \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystem/ShapeModule::" NAME, reinterpret_cast<const void*>(FUNCTION)                       \
    }
// Writes a getter row and a setter row for one plain field. The inner parentheses are needed
// because the preprocessor would otherwise split the argument at the comma between the template
// arguments. The last row has no comma, so the table adds its own.
#define ORVEX_SHAPE_FIELD_CALLS(NAME, TYPE, FIELD)                                                                     \
    ORVEX_SHAPE_MODULE_CALL("Get" NAME, (&Shape_Get<TYPE, &ShapeModule::FIELD>)),                                      \
        ORVEX_SHAPE_MODULE_CALL("Set" NAME, (&Shape_Set<TYPE, &ShapeModule::FIELD>))
// Expands to eight rows for one parameter: getter and setter of the value, the mode, the spread
// and the speed multiplier. With "Radius" the names run from GetRadius and GetRadiusMode to
// SetRadiusSpeedMultiplier. The speed rows need no inner parentheses, as their templates take one
// argument and contain no comma.
#define ORVEX_SHAPE_MODE_CALLS(NAME, PARAMETER)                                                                        \
    ORVEX_SHAPE_MODULE_CALL("Get" NAME, (&Shape_GetMode<&ShapeModule::PARAMETER, float, &MultiModeParameter::value>)), \
        ORVEX_SHAPE_MODULE_CALL("Set" NAME,                                                                            \
                                (&Shape_SetMode<&ShapeModule::PARAMETER, float, &MultiModeParameter::value>)),         \
        ORVEX_SHAPE_MODULE_CALL("Get" NAME "Mode",                                                                     \
                                (&Shape_GetMode<&ShapeModule::PARAMETER, int32_t, &MultiModeParameter::mode>)),        \
        ORVEX_SHAPE_MODULE_CALL("Set" NAME "Mode",                                                                     \
                                (&Shape_SetMode<&ShapeModule::PARAMETER, int32_t, &MultiModeParameter::mode>)),        \
        ORVEX_SHAPE_MODULE_CALL("Get" NAME "Spread",                                                                   \
                                (&Shape_GetMode<&ShapeModule::PARAMETER, float, &MultiModeParameter::spread>)),        \
        ORVEX_SHAPE_MODULE_CALL("Set" NAME "Spread",                                                                   \
                                (&Shape_SetMode<&ShapeModule::PARAMETER, float, &MultiModeParameter::spread>)),        \
        ORVEX_SHAPE_MODULE_CALL("Get" NAME "SpeedMultiplier", &Shape_GetSpeedMultiplier<&ShapeModule::PARAMETER>),     \
        ORVEX_SHAPE_MODULE_CALL("Set" NAME "SpeedMultiplier", &Shape_SetSpeedMultiplier<&ShapeModule::PARAMETER>)
// Same form as the two call macros above, for the nested MainModule class.
#define ORVEX_MAIN_MODULE_CALL(NAME, FUNCTION)                                                                         \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystem/MainModule::" NAME, reinterpret_cast<const void*>(FUNCTION)                        \
    }

using Main = ParticleSystemMainSettings;

// These calls belong to a top-level class of their own and take the system as an explicit first
// argument, so their names have no slash.
#define ORVEX_PHYSICS_EXTENSION_CALL(NAME, FUNCTION)                                                                   \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystemExtensionsImpl::" NAME, reinterpret_cast<const void*>(FUNCTION)                     \
    }

// The size calls and the copying calls are meant to be used in pairs: a script may ask for the
// count, provide a list or array, and then fetch.
const NamedCall kExtensionCalls[] = {
    ORVEX_PHYSICS_EXTENSION_CALL("GetSafeCollisionEventSize", &GetSafeCollisionEventSize),
    ORVEX_PHYSICS_EXTENSION_CALL("GetCollisionEvents", &GetCollisionEvents),
    ORVEX_PHYSICS_EXTENSION_CALL("GetCollisionEventsDeprecated", &GetCollisionEventsDeprecated),
    ORVEX_PHYSICS_EXTENSION_CALL("GetSafeTriggerParticlesSize", &GetSafeTriggerParticlesSize),
    ORVEX_PHYSICS_EXTENSION_CALL("GetTriggerParticles", &GetTriggerParticles),
    ORVEX_PHYSICS_EXTENSION_CALL("SetTriggerParticles", &SetTriggerParticles),
};

const NamedCall kCollisionEventCalls[] = {
    {"OrvexEngine.ParticleCollisionEvent::InstanceIDToColliderComponent",
     reinterpret_cast<const void*>(&InstanceIDToColliderComponent)},
};

// Written without a macro because just three rows use the Particle prefix. The current size has a
// plain name since it returns a float; the vector and the colour go out through a pointer and
// carry the INTERNAL_CALL_ prefix.
const NamedCall kParticleValueCalls[] = {
    {"OrvexEngine.ParticleSystem/Particle::GetCurrentSize", reinterpret_cast<const void*>(&Particle_GetCurrentSize)},
    {"OrvexEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentSize3D",
     reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentSize3D)},
    {"OrvexEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
     reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentColor)},
};

// Rows of calls made on the system itself. The setters of startSpeed, startLifetime and
// gravityModifier use SetInitialMotionScalar, while size and rotation use SetInitialScalar; a new
// row has to choose by whether the value moves particles. Duration has just a getter here; its
// setter is in the MainModule rows.
const NamedCall kSystemCalls[] = {
    ORVEX_PARTICLE_CALL("get_isPlaying", &get_isPlaying),
    ORVEX_PARTICLE_CALL("get_isEmitting", &get_isEmitting),
    ORVEX_PARTICLE_CALL("get_isStopped", &get_isStopped),
    ORVEX_PARTICLE_CALL("get_isPaused", &get_isPaused),
    ORVEX_PARTICLE_CALL("Internal_IsAlive", &Internal_IsAlive),
    ORVEX_PARTICLE_CALL("Internal_Play", &Internal_Play),
    ORVEX_PARTICLE_CALL("Internal_Pause", &Internal_Pause),
    ORVEX_PARTICLE_CALL("Internal_Clear", &Internal_Clear),
    ORVEX_PARTICLE_CALL("Internal_Stop", &Internal_Stop),
    ORVEX_PARTICLE_CALL("get_particleCount", &get_particleCount),
    ORVEX_PARTICLE_CALL("get_time", &get_time),
    ORVEX_PARTICLE_CALL("set_time", &set_time),
    ORVEX_PARTICLE_CALL("GetParticles", &GetParticles),
    ORVEX_PARTICLE_CALL("SetParticles", &SetParticles),
    ORVEX_PARTICLE_CALL("Internal_Simulate", &Internal_Simulate),
    ORVEX_PARTICLE_CALL("INTERNAL_CALL_Emit", &INTERNAL_CALL_Emit),
    ORVEX_PARTICLE_CALL("Internal_Emit", &Internal_Emit),
    ORVEX_PARTICLE_CALL("Internal_EmitOld", &Internal_EmitOld),
    ORVEX_PARTICLE_CALL("SetCustomParticleDataInternal", &SetCustomParticleDataInternal),
    ORVEX_PARTICLE_CALL("GetCustomParticleDataInternal", &GetCustomParticleDataInternal),
    ORVEX_PARTICLE_CALL("get_duration", (&GetMain<float, &Main::lengthInSec>)),
    ORVEX_PARTICLE_CALL("get_playbackSpeed", &get_playbackSpeed),
    ORVEX_PARTICLE_CALL("set_playbackSpeed", (&SetMain<float, &Main::simulationSpeed>)),
    ORVEX_PARTICLE_CALL("get_loop", (&GetMain<bool, &Main::looping>)),
    ORVEX_PARTICLE_CALL("set_loop", (&SetMain<bool, &Main::looping>)),
    ORVEX_PARTICLE_CALL("get_playOnAwake", (&GetMain<bool, &Main::playOnAwake>)),
    ORVEX_PARTICLE_CALL("set_playOnAwake", &set_playOnAwake),
    ORVEX_PARTICLE_CALL("get_simulationSpace", (&GetMain<int32_t, &Main::moveWithTransform>)),
    ORVEX_PARTICLE_CALL("set_simulationSpace", (&SetMain<int32_t, &Main::moveWithTransform>)),
    ORVEX_PARTICLE_CALL("get_scalingMode", (&GetMain<int32_t, &Main::scalingMode>)),
    ORVEX_PARTICLE_CALL("set_scalingMode", (&SetMain<int32_t, &Main::scalingMode>)),
    ORVEX_PARTICLE_CALL("get_startDelay", &get_startDelay),
    ORVEX_PARTICLE_CALL("set_startDelay", &set_startDelay),
    ORVEX_PARTICLE_CALL("get_randomSeed", (&GetMain<uint32_t, &Main::randomSeed>)),
    ORVEX_PARTICLE_CALL("set_randomSeed", &set_randomSeed),
    ORVEX_PARTICLE_CALL("get_useAutoRandomSeed", (&GetMain<bool, &Main::autoRandomSeed>)),
    ORVEX_PARTICLE_CALL("set_useAutoRandomSeed", (&SetMain<bool, &Main::autoRandomSeed>)),
    ORVEX_PARTICLE_CALL("get_maxParticles", &get_maxParticles),
    ORVEX_PARTICLE_CALL("set_maxParticles", &set_maxParticles),
    ORVEX_PARTICLE_CALL("get_startSpeed", &GetInitialScalar<&InitialModule::startSpeed>),
    ORVEX_PARTICLE_CALL("set_startSpeed", &SetInitialMotionScalar<&InitialModule::startSpeed>),
    ORVEX_PARTICLE_CALL("get_startSize", &GetInitialScalar<&InitialModule::startSize>),
    ORVEX_PARTICLE_CALL("set_startSize", &SetInitialScalar<&InitialModule::startSize>),
    ORVEX_PARTICLE_CALL("get_startRotation", &GetInitialScalar<&InitialModule::startRotation>),
    ORVEX_PARTICLE_CALL("set_startRotation", &SetInitialScalar<&InitialModule::startRotation>),
    ORVEX_PARTICLE_CALL("get_startLifetime", &GetInitialScalar<&InitialModule::startLifetime>),
    ORVEX_PARTICLE_CALL("set_startLifetime", &SetInitialMotionScalar<&InitialModule::startLifetime>),
    ORVEX_PARTICLE_CALL("get_gravityModifier", &GetInitialScalar<&InitialModule::gravityModifier>),
    ORVEX_PARTICLE_CALL("set_gravityModifier", &SetInitialMotionScalar<&InitialModule::gravityModifier>),
    ORVEX_PARTICLE_CALL("INTERNAL_get_startRotation3D", &INTERNAL_get_startRotation3D),
    ORVEX_PARTICLE_CALL("INTERNAL_set_startRotation3D", &INTERNAL_set_startRotation3D),
    ORVEX_PARTICLE_CALL("INTERNAL_get_startColor", &INTERNAL_get_startColor),
    ORVEX_PARTICLE_CALL("INTERNAL_set_startColor", &INTERNAL_set_startColor),

};

// Some names do not match their field: the X size is startSize and the Z rotation is
// startRotation, the curves the system's single-axis properties use, while the remaining axes have
// suffixed fields. The module therefore shares these values with the system's properties and keeps
// no second copy.
const NamedCall kMainModuleCalls[] = {
    ORVEX_MAIN_MODULE_CALL("GetDuration", (&Module_GetMain<float, &Main::lengthInSec>)),
    ORVEX_MAIN_MODULE_CALL("SetDuration", (&Module_SetMain<float, &Main::lengthInSec>)),
    ORVEX_MAIN_MODULE_CALL("GetLoop", (&Module_GetMain<bool, &Main::looping>)),
    ORVEX_MAIN_MODULE_CALL("SetLoop", (&Module_SetMain<bool, &Main::looping>)),
    ORVEX_MAIN_MODULE_CALL("GetPrewarm", (&Module_GetMain<bool, &Main::prewarm>)),
    ORVEX_MAIN_MODULE_CALL("SetPrewarm", (&Module_SetMain<bool, &Main::prewarm>)),
    ORVEX_MAIN_MODULE_CALL("GetStartDelayMultiplier", &Module_GetStartDelayMultiplier),
    ORVEX_MAIN_MODULE_CALL("SetStartDelayMultiplier", &Module_SetStartDelayMultiplier),
    ORVEX_MAIN_MODULE_CALL("GetSimulationSpace", (&Module_GetMain<int32_t, &Main::moveWithTransform>)),
    ORVEX_MAIN_MODULE_CALL("SetSimulationSpace", (&Module_SetMain<int32_t, &Main::moveWithTransform>)),
    ORVEX_MAIN_MODULE_CALL("GetCustomSimulationSpace", &Module_GetCustomSimulationSpace),
    ORVEX_MAIN_MODULE_CALL("SetCustomSimulationSpace", &Module_SetCustomSimulationSpace),
    ORVEX_MAIN_MODULE_CALL("GetSimulationSpeed", (&Module_GetMain<float, &Main::simulationSpeed>)),
    ORVEX_MAIN_MODULE_CALL("SetSimulationSpeed", (&Module_SetMain<float, &Main::simulationSpeed>)),
    ORVEX_MAIN_MODULE_CALL("GetScalingMode", (&Module_GetMain<int32_t, &Main::scalingMode>)),
    ORVEX_MAIN_MODULE_CALL("SetScalingMode", (&Module_SetMain<int32_t, &Main::scalingMode>)),
    ORVEX_MAIN_MODULE_CALL("GetPlayOnAwake", (&Module_GetMain<bool, &Main::playOnAwake>)),
    ORVEX_MAIN_MODULE_CALL("SetPlayOnAwake", &Module_SetPlayOnAwake),
    ORVEX_MAIN_MODULE_CALL("GetMaxParticles", (&Module_GetInitial<int32_t, &InitialModule::maxNumParticles>)),
    ORVEX_MAIN_MODULE_CALL("SetMaxParticles", (&Module_SetInitial<int32_t, &InitialModule::maxNumParticles>)),
    ORVEX_MAIN_MODULE_CALL("GetStartSize3D", (&Module_GetInitial<bool, &InitialModule::size3D>)),
    ORVEX_MAIN_MODULE_CALL("SetStartSize3D", (&Module_SetInitial<bool, &InitialModule::size3D>)),
    ORVEX_MAIN_MODULE_CALL("GetStartRotation3D", (&Module_GetInitial<bool, &InitialModule::rotation3D>)),
    ORVEX_MAIN_MODULE_CALL("SetStartRotation3D", (&Module_SetInitial<bool, &InitialModule::rotation3D>)),
    ORVEX_MAIN_MODULE_CALL("GetRandomizeRotationDirection",
                           (&Module_GetInitial<float, &InitialModule::randomizeRotationDirection>)),
    ORVEX_MAIN_MODULE_CALL("SetRandomizeRotationDirection",
                           (&Module_SetInitial<float, &InitialModule::randomizeRotationDirection>)),
    ORVEX_MAIN_MODULE_CALL("GetStartLifetimeMultiplier", &Module_GetInitialScalar<&InitialModule::startLifetime>),
    ORVEX_MAIN_MODULE_CALL("SetStartLifetimeMultiplier", &Module_SetInitialScalar<&InitialModule::startLifetime>),
    ORVEX_MAIN_MODULE_CALL("GetStartSpeedMultiplier", &Module_GetInitialScalar<&InitialModule::startSpeed>),
    ORVEX_MAIN_MODULE_CALL("SetStartSpeedMultiplier", &Module_SetInitialScalar<&InitialModule::startSpeed>),
    ORVEX_MAIN_MODULE_CALL("GetStartSizeXMultiplier", &Module_GetInitialScalar<&InitialModule::startSize>),
    ORVEX_MAIN_MODULE_CALL("SetStartSizeXMultiplier", &Module_SetInitialScalar<&InitialModule::startSize>),
    ORVEX_MAIN_MODULE_CALL("GetStartSizeYMultiplier", &Module_GetInitialScalar<&InitialModule::startSizeY>),
    ORVEX_MAIN_MODULE_CALL("SetStartSizeYMultiplier", &Module_SetInitialScalar<&InitialModule::startSizeY>),
    ORVEX_MAIN_MODULE_CALL("GetStartSizeZMultiplier", &Module_GetInitialScalar<&InitialModule::startSizeZ>),
    ORVEX_MAIN_MODULE_CALL("SetStartSizeZMultiplier", &Module_SetInitialScalar<&InitialModule::startSizeZ>),
    ORVEX_MAIN_MODULE_CALL("GetStartRotationXMultiplier", &Module_GetInitialScalar<&InitialModule::startRotationX>),
    ORVEX_MAIN_MODULE_CALL("SetStartRotationXMultiplier", &Module_SetInitialScalar<&InitialModule::startRotationX>),
    ORVEX_MAIN_MODULE_CALL("GetStartRotationYMultiplier", &Module_GetInitialScalar<&InitialModule::startRotationY>),
    ORVEX_MAIN_MODULE_CALL("SetStartRotationYMultiplier", &Module_SetInitialScalar<&InitialModule::startRotationY>),
    ORVEX_MAIN_MODULE_CALL("GetStartRotationZMultiplier", &Module_GetInitialScalar<&InitialModule::startRotation>),
    ORVEX_MAIN_MODULE_CALL("SetStartRotationZMultiplier", &Module_SetInitialScalar<&InitialModule::startRotation>),
    ORVEX_MAIN_MODULE_CALL("GetGravityModifierMultiplier", &Module_GetInitialScalar<&InitialModule::gravityModifier>),
    ORVEX_MAIN_MODULE_CALL("SetGravityModifierMultiplier", &Module_SetInitialScalar<&InitialModule::gravityModifier>),

};

// Script names and field names differ in places, for example ShapeType reads type and
// MeshShapeType reads placementMode. The three mesh sources use the reference pair, not the field
// macro, so that assigning one drops the cached mesh.
const NamedCall kShapeModuleCalls[] = {
    ORVEX_SHAPE_MODULE_CALL("GetEnabled", &Shape_GetEnabled),
    ORVEX_SHAPE_MODULE_CALL("SetEnabled", &Shape_SetEnabled),
    ORVEX_SHAPE_FIELD_CALLS("ShapeType", int32_t, type),
    ORVEX_SHAPE_FIELD_CALLS("RandomDirectionAmount", float, randomDirectionAmount),
    ORVEX_SHAPE_FIELD_CALLS("SphericalDirectionAmount", float, sphericalDirectionAmount),
    ORVEX_SHAPE_FIELD_CALLS("AlignToDirection", bool, alignToDirection),
    ORVEX_SHAPE_FIELD_CALLS("Angle", float, angle),
    ORVEX_SHAPE_FIELD_CALLS("Length", float, length),
    ORVEX_SHAPE_FIELD_CALLS("MeshShapeType", int32_t, placementMode),
    ORVEX_SHAPE_FIELD_CALLS("MeshMaterialIndex", int32_t, m_MeshMaterialIndex),
    ORVEX_SHAPE_FIELD_CALLS("UseMeshMaterialIndex", bool, m_UseMeshMaterialIndex),
    ORVEX_SHAPE_FIELD_CALLS("UseMeshColors", bool, m_UseMeshColors),
    ORVEX_SHAPE_FIELD_CALLS("NormalOffset", float, m_MeshNormalOffset),
    ORVEX_SHAPE_FIELD_CALLS("MeshScale", float, m_MeshScale),
    ORVEX_SHAPE_MODE_CALLS("Radius", radius),
    ORVEX_SHAPE_MODE_CALLS("Arc", arc),
    ORVEX_SHAPE_MODULE_CALL("GetMesh", &Shape_GetReference<&ShapeModule::m_Mesh>),
    ORVEX_SHAPE_MODULE_CALL("SetMesh", &Shape_SetReference<&ShapeModule::m_Mesh>),
    ORVEX_SHAPE_MODULE_CALL("GetMeshRenderer", &Shape_GetReference<&ShapeModule::m_MeshRenderer>),
    ORVEX_SHAPE_MODULE_CALL("SetMeshRenderer", &Shape_SetReference<&ShapeModule::m_MeshRenderer>),
    ORVEX_SHAPE_MODULE_CALL("GetSkinnedMeshRenderer", &Shape_GetReference<&ShapeModule::m_SkinnedMeshRenderer>),
    ORVEX_SHAPE_MODULE_CALL("SetSkinnedMeshRenderer", &Shape_SetReference<&ShapeModule::m_SkinnedMeshRenderer>),
    ORVEX_SHAPE_MODULE_CALL("INTERNAL_CALL_GetBox", &Shape_GetBox),
    ORVEX_SHAPE_MODULE_CALL("INTERNAL_CALL_SetBox", &Shape_SetBox),
};

// The rows of one script class written here (the module classes' other
// rows are ParticleSystemModuleBindings.cpp's).
ParticleCallRows OwnRows(int callClass)
{
    // Each case pairs a class with its table, and ParticleRows takes the length from the array
    // itself, so a row added to a table needs no change here.
    switch (callClass)
    {
    case kParticleCallsMainModule:
        return ParticleRows(kMainModuleCalls);
    case kParticleCallsShapeModule:
        return ParticleRows(kShapeModuleCalls);
    case kParticleCallsParticle:
        return ParticleRows(kParticleValueCalls);
    case kParticleCallsParticleSystem:
        return ParticleRows(kSystemCalls);
    // The renderer's rows are built in another file, and are fetched here so that the registrar
    // treats them like the tables above.
    case kParticleCallsParticleSystemRenderer:
        return GetParticleSystemRendererRows();
    case kParticleCallsParticleCollisionEvent:
        return ParticleRows(kCollisionEventCalls);
    case kParticleCallsParticleSystemExtensionsImpl:
        return ParticleRows(kExtensionCalls);
    // Classes without rows here give an empty set, which the registrar's loop passes over without
    // a special case.
    default:
        return ParticleCallRows{nullptr, 0};
    }
}

// The one table, class by class in its order.
void RegisterParticleSystemInternalCalls()
{
    // Static because the registered table holds pointers into these arrays, and the storage has to
    // outlive this function.
    static dynamic_array<const char*> names(kMemScriptManager);
    static dynamic_array<const void*> functions(kMemScriptManager);
    // Emptied first, so that a repeated registration rebuilds the table instead of appending a
    // second set of rows behind the terminator.
    names.clear();
    functions.clear();
    // For each class the rows of this file come first, then those of the module file. A class may
    // have rows in either or both, and an empty set adds nothing.
    for (int c = 0; c < kParticleCallClassCount; ++c)
        for (const ParticleCallRows rows : {OwnRows(c), GetParticleModuleRows(ParticleCallClass(c))})
            for (size_t i = 0; i < rows.count; ++i)
            {
                // Name and function are pushed together, so the same index in both arrays belongs
                // to one call; pushing to one alone would bind the later names to the wrong
                // functions.
                names.push_back(rows.rows[i].name);
                functions.push_back(rows.rows[i].function);
            }
    // The table passes two pointers and no length, so a null entry closes both arrays.
    names.push_back(nullptr);
    functions.push_back(nullptr);
    // The data pointers are taken after the last push_back, because growing an array may move its
    // storage and leave an earlier pointer stale.
    RegisterInternalCallTable(InternalCallTable{names.data(), functions.data()});
}

// Collects the addresses of the module's functions and calls none of them. That makes it fit for
// use during static initialisation, before the script runtime exists.
ModuleEntryPoints ParticleSystemEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterParticleSystemInternalCalls;
    entries.initialize = &InitializeParticleSystemModule;
    entries.cleanup = &CleanupParticleSystemModule;
    return entries;
}

// The constructor runs during static initialisation and announces the module. The calls are
// registered later, when the stored entry point is invoked, so nothing else has to name this
// file's functions.
const ModuleRegistration s_ParticleSystemModule(kModuleParticleSystem, ParticleSystemEntryPoints());
} // namespace

// The macros of this file end with it.
#undef ORVEX_MAIN_MODULE_CALL
#undef ORVEX_PARTICLE_CALL
#undef ORVEX_PHYSICS_EXTENSION_CALL
#undef ORVEX_SHAPE_FIELD_CALLS
#undef ORVEX_SHAPE_MODE_CALLS
#undef ORVEX_SHAPE_MODULE_CALL
