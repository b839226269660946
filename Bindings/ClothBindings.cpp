// The cloth module's registration and the internal calls of
// OrvexEngine.Cloth: the settings (setters clamp with the component's
// messages), enabling and fading, the particle positions and normals, the
// coefficients (copied raw: two floats per element) and the collider lists.
// A "ClothSphereColliderPair" holds two references, so its elements are
// read and written field by field at the offsets the class cache finds in
// the engine assembly, references through the write barrier; without the
// fields the pair calls answer an empty array and change nothing. Null
// collider arrays raise NullReferenceException with their names.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;
using namespace PropertyBindings;

namespace
{
// Translates between managed cloth calls and the native component, copying arrays in both
// directions. Getters build a fresh managed array from the component's list; setters collect the
// managed elements into a temporary native list and hand it over in one call. The coefficient and
// sphere pair calls depend on the class cache held here, which Classes() builds on first use and
// whose offsets locate the references inside a pair element. At the end, a static registration
// object passes the module's entry points on, and through them the table of internal calls gets
// registered.
struct ClothClasses
{
    // Stays null when the class is not found, and GetCoefficients then returns null.
    MonoClass* coefficient = nullptr;
    MonoClass* pair = nullptr;
    // Byte offsets from the start of an array element, and the element's stride. The offsets are
    // either both valid or both -1, so testing first alone is enough.
    int32_t first = -1, second = -1, pairSize = 0;
};

// Null before the first Classes() call and again after FreeClasses.
ClothClasses* s_Classes = nullptr;

// Mono counts a field's offset from the start of the boxed object, header included, but array
// elements carry no header, so it is subtracted. With a 16-byte header on a 64-bit build, an
// offset of 24 becomes 8. A missing class or field gives -1.
int32_t ValueFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? Scripting::GetClassField(klass, name) : nullptr;
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) - int32_t(kMonoObjectHeaderSize)
                            : -1;
}

void BuildClasses()
{
    // The pointer is set before any lookup, so a failed lookup still leaves a cache with its
    // defaults, and later calls do not search again.
    s_Classes = ORVEX_NEW(ClothClasses, kMemScriptManager);
    ClothClasses& c = *s_Classes;
    c.coefficient = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ClothSkinningCoefficient");
    c.pair = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ClothSphereColliderPair");
    if (c.pair == nullptr)
        return;
    c.first = ValueFieldOffset(c.pair, "first");
    c.second = ValueFieldOffset(c.pair, "second");
    // The instance size includes the object header too: 32 bytes less a 16-byte header leave a
    // stride of 16.
    c.pairSize = Scripting::GetClassInstanceSize(c.pair) - int32_t(kMonoObjectHeaderSize);
    const int32_t word = int32_t(sizeof(void*));
    // Each reference must lie wholly inside the element. With a stride of 16 and 8-byte pointers,
    // offset 8 passes (8 + 8 = 16) while 12 fails (20). One bad field invalidates both, which
    // keeps the single test on first sufficient.
    if (c.first < 0 || c.second < 0 || c.first + word > c.pairSize || c.second + word > c.pairSize)
        c.first = c.second = -1;
}

void FreeClasses()
{
    ORVEX_DELETE(s_Classes, kMemScriptManager);
    // Resetting to null makes the next Classes() call build anew instead of returning freed
    // memory.
    s_Classes = nullptr;
}

// The reference is good only until FreeClasses runs, so callers fetch it per call and do not store
// it.
const ClothClasses& Classes()
{
    if (s_Classes == nullptr)
    {
        BuildClasses();
        // Class pointers are valid only while their assembly stays loaded. Handing over both
        // callbacks lets the scripting side drop the cache and look the classes up again.
        Scripting::RegisterClassCache(&BuildClasses, &FreeClasses);
    }
    return *s_Classes;
}

// Null stays null, so an empty collider slot shows up as a null element in the managed array.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Turns an array element into a native collider. An element without a native object, or with one
// of another type, becomes null rather than an exception; the type test must precede the
// static_cast, which checks nothing itself.
template<class T>
T* Argument(MonoObject* wrapper)
{
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// The managed properties of 0.0 and 1.0 over a flag.
template<auto Getter>
float GetFlagAsFloat(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    return cloth != nullptr && (cloth->*Getter)() ? 1.0f : 0.0f;
}

// Any value that differs from zero switches the flag on: 0.25 passes true, and so does NaN, while
// -0.0 compares equal to zero and passes false.
template<auto Setter>
void SetFlagFromFloat(MonoObject* self, float value)
{
    if (Cloth* cloth = NativeObjectOrRaise<Cloth>(self))
        (cloth->*Setter)(value != 0.0f);
}

uint32_t GetSolverFrequency(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    // The cast to an unsigned integer drops any fraction.
    return cloth != nullptr ? uint32_t(cloth->GetSolverFrequency()) : 0u;
}

void SetSolverFrequency(MonoObject* self, uint32_t value)
{
    if (Cloth* cloth = NativeObjectOrRaise<Cloth>(self))
        cloth->SetSolverFrequency(float(value));
}

bool GetEnabled(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    return cloth != nullptr && cloth->GetEnabled();
}

// The managed bool arrives as one byte, and any nonzero byte counts as true.
void SetEnabled(MonoObject* self, uint8_t value)
{
    if (Cloth* cloth = NativeObjectOrRaise<Cloth>(self))
        cloth->SetEnabled(value != 0);
}

void SetEnabledFading(MonoObject* self, uint8_t enabled, float interpolationTime)
{
    if (Cloth* cloth = NativeObjectOrRaise<Cloth>(self))
        cloth->SetEnabledFading(enabled != 0, interpolationTime);
}

void ClearTransformMotion(MonoObject* self)
{
    if (Cloth* cloth = NativeObjectOrRaise<Cloth>(self))
        cloth->ClearTransformMotion();
}

bool GetSelfCollision(MonoObject* self)
{
    // The lookup is made only for its exception on a missing object; the answer is false in every
    // case.
    NativeObjectOrRaise<Cloth>(self);
    return false;
}

void SetSelfCollision(MonoObject* self, uint8_t)
{
    // As in the getter, only the check on self has an effect; the value is ignored.
    NativeObjectOrRaise<Cloth>(self);
}

// The managed array owns its elements, so scripts get a snapshot and writing to it does not move
// the cloth. Vector3f and the managed Vector3 must keep the same layout.
MonoArray* VectorArray(const dynamic_array<Vector3f>& values)
{
    return Bindings::NewValueArray(Scripting::FindEngineClass("Vector3"), values.data(), values.size());
}

MonoArray* GetVertices(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    return cloth != nullptr ? VectorArray(cloth->GetParticlePositions()) : nullptr;
}

MonoArray* GetNormals(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    return cloth != nullptr ? VectorArray(cloth->GetParticleNormals()) : nullptr;
}

MonoArray* GetCoefficients(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    // The component is tested first, so a call on a missing object does not trigger building the
    // cache.
    if (cloth == nullptr || Classes().coefficient == nullptr)
        return nullptr;
    // The class decides the element size of the new array, so a field added to only one of the two
    // coefficient types would break the copy.
    return Bindings::NewValueArray(Classes().coefficient, cloth->GetCoefficients().data(),
                                   cloth->GetCoefficients().size());
}

void SetCoefficients(MonoObject* self, MonoArray* values)
{
    Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    if (cloth == nullptr)
        return;
    // A null array leaves the list empty and the component receives a count of 0; unlike the
    // collider setters, this one does not raise for it.
    dynamic_array<ClothConstrainCoefficients> list(kMemTempAlloc);
    if (values != nullptr)
        Bindings::CopyArrayArgument(values, list);
    cloth->SetCoefficients(list.data(), list.size());
}

MonoArray* GetCapsuleColliders(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    if (cloth == nullptr)
        return nullptr;
    const dynamic_array<PPtr<CapsuleCollider>>& list = cloth->GetCapsuleColliders();
    MonoArray* array = Scripting::NewArray(Scripting::ManagedClassForType(&CapsuleCollider::GetTypeStatic()),
                                           uintptr_t(list.size()));
    // The null test sits in the loop condition, so a failed allocation skips the filling and null
    // is returned. Indexes match the native list, empty slots included.
    for (size_t i = 0; array != nullptr && i < list.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOf(static_cast<CapsuleCollider*>(list[i])));
    return array;
}

void SetCapsuleColliders(MonoObject* self, MonoArray* values)
{
    Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    if (cloth == nullptr)
        return;
    // Tested after self, so a missing component is reported ahead of a null array. The return
    // keeps the null from reaching GetArrayLength.
    if (values == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("capsuleColliders array is null");
        return;
    }
    dynamic_array<PPtr<CapsuleCollider>> list(kMemTempAlloc);
    const uintptr_t length = Scripting::GetArrayLength(values);
    // Unusable elements are kept as null references, not skipped: three elements with a box
    // collider in the middle give a list of three whose second entry is null.
    for (uintptr_t i = 0; i < length; ++i)
        list.push_back(PPtr<CapsuleCollider>(Argument<CapsuleCollider>(Scripting::GetArrayElementObject(values, i))));
    cloth->SetCapsuleColliders(list);
}

MonoArray* GetSphereColliders(MonoObject* self)
{
    const Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    const ClothClasses& c = Classes();
    if (cloth == nullptr || c.pair == nullptr)
        return nullptr;
    const dynamic_array<ClothSphereColliderPair>& list = cloth->GetSphereColliders();
    const bool usable = c.first >= 0;
    // Without usable offsets the length is 0 and the loop does not run, so scripts receive an
    // empty array instead of pairs with unset fields.
    MonoArray* array = Scripting::NewArray(c.pair, usable ? uintptr_t(list.size()) : 0);
    for (size_t i = 0; usable && array != nullptr && i < list.size(); ++i)
    {
        // The stride must be the managed size of the pair, not that of the native struct. With a
        // stride of 16 and second at 8, element 2 starts at byte 32 and its second reference lies
        // at 40.
        char* element = Scripting::GetArrayElementPtr(array, i, c.pairSize);
        // A plain pointer store could leave a generational collector unaware that the array refers
        // to a younger wrapper.
        Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(element + c.first),
                                         WrapperOf(static_cast<SphereCollider*>(list[i].first)));
        Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(element + c.second),
                                         WrapperOf(static_cast<SphereCollider*>(list[i].second)));
    }
    return array;
}

void SetSphereColliders(MonoObject* self, MonoArray* values)
{
    Cloth* cloth = NativeObjectOrRaise<Cloth>(self);
    if (cloth == nullptr)
        return;
    if (values == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("sphereColliders array is null");
        return;
    }
    const ClothClasses& c = Classes();
    // Comes after the null test, so a null array raises even when the fields were not found.
    // Returning here keeps the cloth's present pairs.
    if (c.first < 0)
        return;
    dynamic_array<ClothSphereColliderPair> list(kMemTempAlloc);
    const uintptr_t length = Scripting::GetArrayLength(values);
    for (uintptr_t i = 0; i < length; ++i)
    {
        char* element = Scripting::GetArrayElementPtr(values, i, c.pairSize);
        ClothSphereColliderPair pair;
        // Reading a reference needs no barrier. Either half may come out null, and the pair is
        // still added, so pair indexes match the managed array.
        pair.first = PPtr<SphereCollider>(Argument<SphereCollider>(*reinterpret_cast<MonoObject**>(element + c.first)));
        pair.second =
            PPtr<SphereCollider>(Argument<SphereCollider>(*reinterpret_cast<MonoObject**>(element + c.second)));
        list.push_back(pair);
    }
    // The component is touched only now, with the complete list, so it never sees a partly
    // converted one.
    cloth->SetSphereColliders(list);
}

void RegisterClothInternalCalls()
{
    using C = Cloth;
    // Each function's signature must agree with the managed declaration of its name. That is why
    // useContinuousCollision and useVirtualParticles go through the float wrappers, though the
    // component holds flags, and solverFrequency through an unsigned integer pair.
    const BindingEntry entries[] = {
        {"get_stretchingStiffness", BindingFunction(&GetValue<C, float, &C::GetStretchingStiffness>)},
        {"set_stretchingStiffness", BindingFunction(&SetValue<C, float, &C::SetStretchingStiffness>)},
        {"get_bendingStiffness", BindingFunction(&GetValue<C, float, &C::GetBendingStiffness>)},
        {"set_bendingStiffness", BindingFunction(&SetValue<C, float, &C::SetBendingStiffness>)},
        {"get_useGravity", BindingFunction(&GetBool<C, &C::GetUseGravity>)},
        {"set_useGravity", BindingFunction(&SetBool<C, &C::SetUseGravity>)},
        {"get_damping", BindingFunction(&GetValue<C, float, &C::GetDamping>)},
        {"set_damping", BindingFunction(&SetValue<C, float, &C::SetDamping>)},
        {"INTERNAL_get_externalAcceleration", BindingFunction(&GetRecord<C, Vector3f, &C::GetExternalAcceleration>)},
        {"INTERNAL_set_externalAcceleration", BindingFunction(&SetRecord<C, Vector3f, &C::SetExternalAcceleration>)},
        {"INTERNAL_get_randomAcceleration", BindingFunction(&GetRecord<C, Vector3f, &C::GetRandomAcceleration>)},
        {"INTERNAL_set_randomAcceleration", BindingFunction(&SetRecord<C, Vector3f, &C::SetRandomAcceleration>)},
        {"get_worldVelocityScale", BindingFunction(&GetValue<C, float, &C::GetWorldVelocityScale>)},
        {"set_worldVelocityScale", BindingFunction(&SetValue<C, float, &C::SetWorldVelocityScale>)},
        {"get_worldAccelerationScale", BindingFunction(&GetValue<C, float, &C::GetWorldAccelerationScale>)},
        {"set_worldAccelerationScale", BindingFunction(&SetValue<C, float, &C::SetWorldAccelerationScale>)},
        {"get_friction", BindingFunction(&GetValue<C, float, &C::GetFriction>)},
        {"set_friction", BindingFunction(&SetValue<C, float, &C::SetFriction>)},
        {"get_collisionMassScale", BindingFunction(&GetValue<C, float, &C::GetCollisionMassScale>)},
        {"set_collisionMassScale", BindingFunction(&SetValue<C, float, &C::SetCollisionMassScale>)},
        {"get_useContinuousCollision", BindingFunction(&GetFlagAsFloat<&C::GetUseContinuousCollision>)},
        {"set_useContinuousCollision", BindingFunction(&SetFlagFromFloat<&C::SetUseContinuousCollision>)},
        {"get_useVirtualParticles", BindingFunction(&GetFlagAsFloat<&C::GetUseVirtualParticles>)},
        {"set_useVirtualParticles", BindingFunction(&SetFlagFromFloat<&C::SetUseVirtualParticles>)},
        {"get_sleepThreshold", BindingFunction(&GetValue<C, float, &C::GetSleepThreshold>)},
        {"set_sleepThreshold", BindingFunction(&SetValue<C, float, &C::SetSleepThreshold>)},
        {"get_solverFrequency", BindingFunction(&GetSolverFrequency)},
        {"set_solverFrequency", BindingFunction(&SetSolverFrequency)},
        {"get_enabled", BindingFunction(&GetEnabled)},
        {"set_enabled", BindingFunction(&SetEnabled)},
        {"SetEnabledFading", BindingFunction(&SetEnabledFading)},
        {"INTERNAL_CALL_ClearTransformMotion", BindingFunction(&ClearTransformMotion)},
        {"get_selfCollision", BindingFunction(&GetSelfCollision)},
        {"set_selfCollision", BindingFunction(&SetSelfCollision)},
        {"get_vertices", BindingFunction(&GetVertices)},
        {"get_normals", BindingFunction(&GetNormals)},
        {"get_coefficients", BindingFunction(&GetCoefficients)},
        {"set_coefficients", BindingFunction(&SetCoefficients)},
        {"get_capsuleColliders", BindingFunction(&GetCapsuleColliders)},
        {"set_capsuleColliders", BindingFunction(&SetCapsuleColliders)},
        {"get_sphereColliders", BindingFunction(&GetSphereColliders)},
        {"set_sphereColliders", BindingFunction(&SetSphereColliders)},
    };
    RegisterBindings("OrvexEngine.Cloth", entries);
}

// Runs during static initialization, as it supplies the argument of the global registration object
// below, so it must not use the scripting runtime.
ModuleEntryPoints ClothEntryPoints()
{
    ModuleEntryPoints entries;
    // Only the address is stored here; the table is registered when the entry point is called. The
    // other entry points keep their defaults.
    entries.registerInternalCalls = &RegisterClothInternalCalls;
    return entries;
}

// The module's class registers through its own declaration; its interface
// object is installed by the physics wiring.
const ModuleRegistration RegisterClothModule(kModuleCloth, ClothEntryPoints());
} // namespace
