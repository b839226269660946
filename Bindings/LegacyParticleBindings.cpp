// The legacy particle module's registration and the internal calls of
// OrvexEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer (75
// names, in that order). The plain accessors read and write the components'
// fields; the emitter's size, energy, emission and random angular velocity
// setters store negative values as 0; vector values travel by reference;
// particles cross as the 60-byte "Particle" value (degrees, float colours).
// Calls on a wrapper without a native component raise NullReferenceException
// with no message. The module's initialise and clean-up have nothing to do:
// the classes register themselves, and the particles' wiring entry installs
// the update (slot 80 and the level-load clean-up list). Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::RegisterBindings;

// The managed classes the calls make arrays of, found on first use and
// again after every domain load.
struct LegacyParticleScriptingClasses
{
    // Element class of the array that get_particles returns. Its lookup is the one that logs when
    // the class is missing.
    MonoClass* particle = nullptr;
    MonoClass* systemParticle = nullptr;
};
// Null until the first call of Classes() and again after FreeClasses. Read it through Classes(),
// which fills it when needed.
LegacyParticleScriptingClasses* s_Classes = nullptr;

// Serves both the first use and the refill after a domain load. The block is allocated only when
// there is none, while both lookups run every time, because class pointers from an earlier domain
// must not be kept.
void FillClasses()
{
    if (s_Classes == nullptr)
        s_Classes = ORVEX_NEW(LegacyParticleScriptingClasses, kMemScriptManager);
    s_Classes->particle = Scripting::FindClassOrLog("OrvexEngine.dll", "OrvexEngine", "Particle");
    // Looked up as well, without a message: no call here reads it.
    s_Classes->systemParticle = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ParticleSystem/Particle");
}

void FreeClasses()
{
    ORVEX_DELETE(s_Classes, kMemScriptManager);
    // The reset is what makes a later FillClasses allocate a new block; without it the lookups
    // would write into freed memory.
    s_Classes = nullptr;
}

// The direct fill makes the classes ready for the present caller, and the registered pair of
// functions takes care of later domain changes. The result is a reference into the shared block,
// so use it at once and do not hold it across a domain load.
const LegacyParticleScriptingClasses& Classes()
{
    if (s_Classes == nullptr)
    {
        FillClasses();
        Scripting::RegisterClassCache(&FillClasses, &FreeClasses);
    }
    return *s_Classes;
}

// --- Accessors ----------------------------------------------------------------------

template<class T, class V, V T::*Field>
V GetField(MonoObject* self)
{
    // The field is a template argument, so each field gets a function of its own whose address
    // fits in the call tables. V() supplies the filler result without a component: 0 for numbers
    // and false for flags.
    const T* object = GetRef<T>(self);
    return object != nullptr ? object->*Field : V();
}

// Stores the value as it comes, with no range check and no notice to the component. A field that
// needs either wants SetNonNegative or a hand-written setter.
template<class T, class V, V T::*Field>
void SetField(MonoObject* self, V value)
{
    if (T* object = GetRef<T>(self))
        object->*Field = value;
}

// Negative values are stored as 0.
template<float ParticleEmitter::*Field>
void SetNonNegative(MonoObject* self, float value)
{
    // For example -2.5 is stored as 0 and 3 stays 3. Minimum and maximum are separate fields and
    // are not compared, so a script may set a minimum above its maximum.
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->*Field = value < 0.0f ? 0.0f : value;
}

// Vectors leave through the pointer and not as a return value. When there is no component, nothing
// is written to it.
template<class T, Vector3f T::*Field>
void GetVector(MonoObject* self, Vector3f* out)
{
    if (const T* object = GetRef<T>(self))
        WriteStruct(object->*Field, out);
}

// The counterpart of GetVector: the managed vector is read through ReadStruct and replaces the
// whole field, all three components together.
template<class T, Vector3f T::*Field>
void SetVector(MonoObject* self, const Vector3f* in)
{
    if (T* object = GetRef<T>(self))
        object->*Field = ReadStruct(in);
}

// --- ParticleEmitter ------------------------------------------------------------------

bool Emitter_get_emit(MonoObject* self)
{
    // Goes through the component's accessor and not GetField, unlike the plain fields in the
    // table.
    const ParticleEmitter* emitter = GetRef<ParticleEmitter>(self);
    return emitter != nullptr && emitter->GetEmit();
}

void Emitter_set_emit(MonoObject* self, bool value)
{
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->SetEmit(value);
}

// Sizes a managed array by the current particle count and lets the emitter write straight into its
// elements. The script receives a snapshot: editing the array changes no particle until it is
// assigned back through set_particles.
MonoArray* Emitter_get_particles(MonoObject* self)
{
    const ParticleEmitter* emitter = GetRef<ParticleEmitter>(self);
    if (emitter == nullptr)
        return nullptr;
    const int32_t count = emitter->GetParticleCount();
    MonoArray* array = Scripting::NewArray(Classes().particle, uintptr_t(count));
    // With no particles there is no element 0 to take the address of, so the empty array is
    // returned as it is. A failed allocation leaves by the same way, as null.
    if (array == nullptr || count == 0)
        return array;
    // The elements are treated as native particle values, which is correct only while
    // LegacyScriptParticle has the same size and field order as the managed Particle.
    auto* out = reinterpret_cast<LegacyScriptParticle*>(
        Scripting::GetArrayElementPtr(array, 0, int(sizeof(LegacyScriptParticle))));
    emitter->GetParticles(out, 0, count);
    return array;
}

void Emitter_set_particles(MonoObject* self, MonoArray* particles)
{
    ParticleEmitter* emitter = GetRef<ParticleEmitter>(self);
    if (emitter == nullptr)
        return;
    // A null array counts as an empty one, so it raises nothing and reaches the emitter as a null
    // pointer with length 0.
    const uintptr_t length = particles != nullptr ? Scripting::GetArrayLength(particles) : 0;
    const auto* in = length != 0 ? reinterpret_cast<const LegacyScriptParticle*>(
                                       Scripting::GetArrayElementPtr(particles, 0, int(sizeof(LegacyScriptParticle))))
                                 : nullptr;
    // The emitter takes a signed 32-bit count. A length of 2147483648 would turn negative in a
    // plain cast, so anything above 2147483647 is cut to that value first.
    emitter->SetParticles(in, length > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(length));
}

int32_t Emitter_get_particleCount(MonoObject* self)
{
    const ParticleEmitter* emitter = GetRef<ParticleEmitter>(self);
    return emitter != nullptr ? emitter->GetParticleCount() : 0;
}

void Emitter_ClearParticles(MonoObject* self)
{
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->ClearParticles();
}

// The count is handed on as given, negative values included; the emitter decides what to do with
// it.
void Emitter_Emit2(MonoObject* self, int32_t count)
{
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->EmitFromScript(count);
}

void Emitter_Emit3(MonoObject* self, const Vector3f* position, const Vector3f* velocity, float size, float energy,
                   const ColorRGBAf* color, float rotation, float angularVelocity)
{
    // Emits a single particle with the given values. The colour arrives as floats and is converted
    // to the byte form that particles store, while size, energy and rotation pass through
    // unchanged, without the clamping that the emitter's range setters apply.
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->EmitOne(ReadStruct(position), ReadStruct(velocity), size, energy,
                         LegacyColorToBytes(ReadStruct(color)), rotation, angularVelocity);
}

void Emitter_Simulate(MonoObject* self, float deltaTime)
{
    // Advances this emitter at once by the given time, by calling its update directly. The time
    // step is not checked here.
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->UpdateParticleSystem(deltaTime);
}

// The enabled flag is separate from the emit flag above; each has its own accessors on the
// component, and setting one here does not touch the other.
bool Emitter_get_enabled(MonoObject* self)
{
    const ParticleEmitter* emitter = GetRef<ParticleEmitter>(self);
    return emitter != nullptr && emitter->GetEnabled();
}

void Emitter_set_enabled(MonoObject* self, bool value)
{
    if (ParticleEmitter* emitter = GetRef<ParticleEmitter>(self))
        emitter->SetEnabled(value);
}

// --- ParticleAnimator -----------------------------------------------------------------

bool Animator_get_autodestruct(MonoObject* self)
{
    const ParticleAnimator* animator = GetRef<ParticleAnimator>(self);
    return animator != nullptr && animator->GetAutodestruct();
}

void Animator_set_autodestruct(MonoObject* self, bool value)
{
    // Uses the component's setter, so this flag cannot be moved to the plain field macros without
    // bypassing that method.
    if (ParticleAnimator* animator = GetRef<ParticleAnimator>(self))
        animator->SetAutodestruct(value);
}

MonoArray* Animator_get_colorAnimation(MonoObject* self)
{
    const ParticleAnimator* animator = GetRef<ParticleAnimator>(self);
    if (animator == nullptr)
        return nullptr;
    ColorRGBAf colors[5];
    // The animator keeps five colours in byte form, whereas scripts work with float colours, so
    // each is converted before the managed array is made.
    for (int32_t i = 0; i < 5; ++i)
        colors[i] = LegacyColorToFloats(animator->colorAnimation[i]);
    return Bindings::NewValueArray(Scripting::FindEngineClass("Color"), colors, 5);
}

void Animator_set_colorAnimation(MonoObject* self, MonoArray* colors)
{
    ParticleAnimator* animator = GetRef<ParticleAnimator>(self);
    // The animator is tested first, so a missing component is dealt with before the array is
    // looked at. RaiseIfNull both raises and returns true for a null array, which ends the call
    // here.
    if (animator == nullptr || Scripting::RaiseIfNull(colors))
        return;
    // The length is checked before the first write, so a wrong array changes nothing: with 4 or 6
    // colours all five stored ones stay as they were. The loop below relies on it, as it reads
    // five elements without further checks.
    if (Scripting::GetArrayLength(colors) != 5)
    {
        Scripting::RaiseOrvexException(" Array needs to contain exactly 5 Colors for colorAnimation.");
        return;
    }
    // Points at element 0; adding i in the loop then steps one whole colour at a time, because the
    // managed elements lie next to each other.
    const auto* in =
        reinterpret_cast<const ColorRGBAf*>(Scripting::GetArrayElementPtr(colors, 0, int(sizeof(ColorRGBAf))));
    for (int32_t i = 0; i < 5; ++i)
        animator->colorAnimation[i] = LegacyColorToBytes(ReadStruct(in + i));
}

// --- ParticleRenderer ------------------------------------------------------------------

int32_t Renderer_get_uvAnimationXTile(MonoObject* self)
{
    const ParticleRenderer* renderer = GetRef<ParticleRenderer>(self);
    // Both tile counts and the cycle count are members of one UV animation value, so the three
    // getters fetch that value and pick their member.
    return renderer != nullptr ? renderer->GetUVAnimation().xTile : 0;
}

void Renderer_set_uvAnimationXTile(MonoObject* self, int32_t value)
{
    // Tile counts and cycles are set through methods of the renderer, one for each member, so any
    // checks belong there and not in this binding.
    if (ParticleRenderer* renderer = GetRef<ParticleRenderer>(self))
        renderer->SetUVAnimationXTile(value);
}

int32_t Renderer_get_uvAnimationYTile(MonoObject* self)
{
    const ParticleRenderer* renderer = GetRef<ParticleRenderer>(self);
    return renderer != nullptr ? renderer->GetUVAnimation().yTile : 0;
}

void Renderer_set_uvAnimationYTile(MonoObject* self, int32_t value)
{
    if (ParticleRenderer* renderer = GetRef<ParticleRenderer>(self))
        renderer->SetUVAnimationYTile(value);
}

float Renderer_get_uvAnimationCycles(MonoObject* self)
{
    const ParticleRenderer* renderer = GetRef<ParticleRenderer>(self);
    return renderer != nullptr ? renderer->GetUVAnimation().cycles : 0.0f;
}

void Renderer_set_uvAnimationCycles(MonoObject* self, float value)
{
    if (ParticleRenderer* renderer = GetRef<ParticleRenderer>(self))
        renderer->SetUVAnimationCycles(value);
}

MonoArray* Renderer_get_uvTiles(MonoObject* self)
{
    const ParticleRenderer* renderer = GetRef<ParticleRenderer>(self);
    if (renderer == nullptr)
        return nullptr;
    // Makes a new Rect array from the renderer's tile pointer and count. Both must describe the
    // same list, so nothing may change the tiles between the two calls.
    return Bindings::NewValueArray(Scripting::FindEngineClass("Rect"), renderer->GetUVTiles(),
                                   uintptr_t(renderer->GetUVTileCount()));
}

void Renderer_set_uvTiles(MonoObject* self, MonoArray* tiles)
{
    ParticleRenderer* renderer = GetRef<ParticleRenderer>(self);
    if (renderer == nullptr || Scripting::RaiseIfNull(tiles))
        return;
    // The tiles are gathered in a temporary native list that lives until the end of this call. An
    // empty array is accepted and reaches the renderer as a count of 0, whereas a null array has
    // already raised above.
    dynamic_array<Rectf> rects(kMemTempAlloc);
    Bindings::CopyArrayArgument(tiles, rects);
    renderer->SetUVTiles(rects.data(), int32_t(rects.size()));
}

// Makes one table entry and erases the function's type. The cast accepts any signature, so the
// compiler cannot tell when a function no longer fits its managed declaration.
#define ORVEX_CALL(NAME, FUNCTION)                                                                                     \
    {                                                                                                                  \
        NAME, reinterpret_cast<const void*>(FUNCTION)                                                                  \
    }
// Expands to two entries, a getter and a setter. Adjacent string literals join, so "get_" and
// "minSize" become "get_minSize". The parentheses around the template arguments are required:
// without them the preprocessor would split the macro argument at the commas.
#define ORVEX_EMITTER_FLOAT(NAME, FIELD)                                                                               \
    ORVEX_CALL("get_" NAME, (&GetField<ParticleEmitter, float, &ParticleEmitter::FIELD>)),                             \
        ORVEX_CALL("set_" NAME, (&SetNonNegative<&ParticleEmitter::FIELD>))
// Used for fields where every value is allowed, negative ones included: the setter is SetField and
// not SetNonNegative. TYPE must be the exact type of the field, or the member pointer does not
// match the template.
#define ORVEX_PLAIN_CALLS(CLASS, TYPE, NAME, FIELD)                                                                    \
    ORVEX_CALL("get_" NAME, (&GetField<CLASS, TYPE, &CLASS::FIELD>)),                                                  \
        ORVEX_CALL("set_" NAME, (&SetField<CLASS, TYPE, &CLASS::FIELD>))
// The names carry the INTERNAL_ prefix, and the functions behind them pass the vector by pointer,
// unlike the plain pairs.
#define ORVEX_VECTOR_CALLS(CLASS, NAME, FIELD)                                                                         \
    ORVEX_CALL("INTERNAL_get_" NAME, (&GetVector<CLASS, &CLASS::FIELD>)),                                              \
        ORVEX_CALL("INTERNAL_set_" NAME, (&SetVector<CLASS, &CLASS::FIELD>))

// The macros for pairs give two entries each: 7 clamped floats, 4 plain fields and 3 vectors make
// 28, and the 11 single calls bring the table to 39.
const BindingEntry kEmitterCalls[] = {
    ORVEX_CALL("get_emit", &Emitter_get_emit),
    ORVEX_CALL("set_emit", &Emitter_set_emit),
    ORVEX_EMITTER_FLOAT("minSize", minSize),
    ORVEX_EMITTER_FLOAT("maxSize", maxSize),
    ORVEX_EMITTER_FLOAT("minEnergy", minEnergy),
    ORVEX_EMITTER_FLOAT("maxEnergy", maxEnergy),
    ORVEX_EMITTER_FLOAT("minEmission", minEmission),
    ORVEX_EMITTER_FLOAT("maxEmission", maxEmission),
    ORVEX_PLAIN_CALLS(ParticleEmitter, float, "emitterVelocityScale", emitterVelocityScale),
    ORVEX_VECTOR_CALLS(ParticleEmitter, "worldVelocity", worldVelocity),
    ORVEX_VECTOR_CALLS(ParticleEmitter, "localVelocity", localVelocity),
    ORVEX_VECTOR_CALLS(ParticleEmitter, "rndVelocity", rndVelocity),
    ORVEX_PLAIN_CALLS(ParticleEmitter, bool, "useWorldSpace", useWorldSpace),
    ORVEX_PLAIN_CALLS(ParticleEmitter, bool, "rndRotation", rndRotation),
    ORVEX_PLAIN_CALLS(ParticleEmitter, float, "angularVelocity", angularVelocity),
    ORVEX_EMITTER_FLOAT("rndAngularVelocity", rndAngularVelocity),
    ORVEX_CALL("get_particles", &Emitter_get_particles),
    ORVEX_CALL("set_particles", &Emitter_set_particles),
    ORVEX_CALL("get_particleCount", &Emitter_get_particleCount),
    ORVEX_CALL("INTERNAL_CALL_ClearParticles", &Emitter_ClearParticles),
    ORVEX_CALL("Emit2", &Emitter_Emit2),
    ORVEX_CALL("Emit3", &Emitter_Emit3),
    ORVEX_CALL("Simulate", &Emitter_Simulate),
    ORVEX_CALL("get_enabled", &Emitter_get_enabled),
    ORVEX_CALL("set_enabled", &Emitter_set_enabled),
};

// Three plain fields and four vectors give 14 entries, and the four single calls make 18.
const BindingEntry kAnimatorCalls[] = {
    ORVEX_PLAIN_CALLS(ParticleAnimator, bool, "doesAnimateColor", doesAnimateColor),
    ORVEX_VECTOR_CALLS(ParticleAnimator, "worldRotationAxis", worldRotationAxis),
    ORVEX_VECTOR_CALLS(ParticleAnimator, "localRotationAxis", localRotationAxis),
    ORVEX_PLAIN_CALLS(ParticleAnimator, float, "sizeGrow", sizeGrow),
    ORVEX_VECTOR_CALLS(ParticleAnimator, "rndForce", rndForce),
    ORVEX_VECTOR_CALLS(ParticleAnimator, "force", force),
    ORVEX_PLAIN_CALLS(ParticleAnimator, float, "damping", damping),
    ORVEX_CALL("get_autodestruct", &Animator_get_autodestruct),
    ORVEX_CALL("set_autodestruct", &Animator_set_autodestruct),
    ORVEX_CALL("get_colorAnimation", &Animator_get_colorAnimation),
    ORVEX_CALL("set_colorAnimation", &Animator_set_colorAnimation),
};

// The script's particleRenderMode is the field m_StretchParticles, passed as a raw integer without
// a range check. Five plain pairs and eight single calls make 18 entries.
const BindingEntry kRendererCalls[] = {
    ORVEX_PLAIN_CALLS(ParticleRenderer, int32_t, "particleRenderMode", m_StretchParticles),
    ORVEX_PLAIN_CALLS(ParticleRenderer, float, "lengthScale", m_LengthScale),
    ORVEX_PLAIN_CALLS(ParticleRenderer, float, "velocityScale", m_VelocityScale),
    ORVEX_PLAIN_CALLS(ParticleRenderer, float, "cameraVelocityScale", m_CameraVelocityScale),
    ORVEX_PLAIN_CALLS(ParticleRenderer, float, "maxParticleSize", m_MaxParticleSize),
    ORVEX_CALL("get_uvAnimationXTile", &Renderer_get_uvAnimationXTile),
    ORVEX_CALL("set_uvAnimationXTile", &Renderer_set_uvAnimationXTile),
    ORVEX_CALL("get_uvAnimationYTile", &Renderer_get_uvAnimationYTile),
    ORVEX_CALL("set_uvAnimationYTile", &Renderer_set_uvAnimationYTile),
    ORVEX_CALL("get_uvAnimationCycles", &Renderer_get_uvAnimationCycles),
    ORVEX_CALL("set_uvAnimationCycles", &Renderer_set_uvAnimationCycles),
    ORVEX_CALL("get_uvTiles", &Renderer_get_uvTiles),
    ORVEX_CALL("set_uvTiles", &Renderer_set_uvTiles),
};
// Adding or removing an entry stops the build until the numbers here are changed as well. Only the
// counts are checked, not the spelling or order of the names.
static_assert(sizeof(kEmitterCalls) / sizeof(BindingEntry) == 39 &&
                  sizeof(kAnimatorCalls) / sizeof(BindingEntry) == 18 &&
                  sizeof(kRendererCalls) / sizeof(BindingEntry) == 18,
              "the legacy particle classes have 75 internal calls");

// The 75 names in order: emitter, animator, renderer.
void RegisterLegacyParticleInternalCalls()
{
    // Each table holds bare names, and the class given here completes them, so an emitter entry
    // listed in another table would be registered under the wrong class.
    RegisterBindings("OrvexEngine.ParticleEmitter", kEmitterCalls);
    RegisterBindings("OrvexEngine.ParticleAnimator", kAnimatorCalls);
    RegisterBindings("OrvexEngine.ParticleRenderer", kRendererCalls);
}

// Sets the internal-call entry alone and leaves the others at their defaults.
ModuleEntryPoints LegacyParticlesEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterLegacyParticleInternalCalls;
    return entries;
}

// Runs during static initialisation and only passes on a function pointer. The call tables are
// read later, when the registry calls that function.
const ModuleRegistration s_LegacyParticlesModule(kModuleLegacyParticles, LegacyParticlesEntryPoints());
} // namespace

// The macros of this file end with it.
#undef ORVEX_CALL
#undef ORVEX_EMITTER_FLOAT
#undef ORVEX_PLAIN_CALLS
#undef ORVEX_VECTOR_CALLS
