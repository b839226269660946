// The internal calls of OrvexEngine.Rigidbody and OrvexEngine.ConstantForce:
// the body's values as its kit actor holds them, its setters, forces,
// moves, point velocities and sweeps, and the constant force's four
// vectors. A null wrapper or a destroyed component raises the null-reference
// exception; the retired sleep velocities and cone friction answer 0 or
// false and ignore what they are given.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/PhysicsScriptBindings.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Rigidbody.h"

using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// A value of the body.
template<auto Getter, class T>
T BodyValue(MonoObject* self)
{
    // Getter is a pointer to a member function fixed at compile time, so each instantiation is a
    // plain function that the table can hold. GetRef raises for a missing body and still returns,
    // hence the null test before the member call.
    const Rigidbody* body = GetRef<Rigidbody>(self);
    // T is the type the script expects and is named in the table, because the getter's own return
    // type may differ, such as an enumeration read as int32_t. The conversion happens here.
    // Without a body the result is T(), which is 0 or false.
    return body != nullptr ? T((body->*Getter)()) : T();
}

// The counterpart for values passed directly. The value reaches the setter unchecked, so limits on
// a mass or an iteration count are the setter's to apply.
template<auto Setter, class T>
void SetBodyValue(MonoObject* self, T value)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        (body->*Setter)(value);
}

// A vector or rotation of the body, through an out argument.
template<auto Getter, class T>
void GetBodyStruct(MonoObject* self, T* value)
{
    // The out argument is written whether or not there is a body, so the caller does not read an
    // uninitialised vector after the exception.
    const Rigidbody* body = GetRef<Rigidbody>(self);
    *value = body != nullptr ? T((body->*Getter)()) : T();
}

// Takes the value by pointer, as vectors and quaternions arrive, and reads it once a body is known
// to exist. MovePosition and MoveRotation are bound through this too, since they have the shape of
// a setter.
template<auto Setter, class T>
void SetBodyStruct(MonoObject* self, const T* value)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        (body->*Setter)(*value);
}

// For operations without arguments or a result: sleeping, waking and the two resets. IsSleeping is
// bound through BodyValue instead, because this helper would drop its answer.
template<auto Operation>
void BodyCall(MonoObject* self)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        (body->*Operation)();
}

// Covers the four force and torque calls that share one signature. The mode is passed on as the
// script's raw integer, with no range check here.
template<auto Operation>
void ForceCall(MonoObject* self, const Vector3f* vector, int32_t mode)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        (body->*Operation)(*vector, mode);
}

// There is no separate flag for this property: it is a view of the constraint bits, so it and
// get_constraints cannot disagree.
bool GetFreezeRotation(MonoObject* self)
{
    const Rigidbody* body = GetRef<Rigidbody>(self);
    // Compares against the full mask rather than testing for non-zero. A body with just some of
    // the rotation bits set answers false, where a non-zero test would answer true.
    return body != nullptr && (body->GetConstraints() & kFreezeRotation) == kFreezeRotation;
}

// Reads the current constraints, changes the rotation bits and writes the whole set back, so the
// bits outside the mask, such as those a script set through set_constraints, are kept.
void SetFreezeRotation(MonoObject* self, bool freeze)
{
    // Setting false clears the entire mask. A body with a single rotation bit set already reads as
    // false, yet writing false to it still removes that bit, so writing back the value just read
    // can change the constraints.
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        body->SetConstraints(freeze ? body->GetConstraints() | kFreezeRotation
                                    : body->GetConstraints() & ~kFreezeRotation);
}

// Kept apart from ForceCall because of the second vector. Force comes before position and both
// have the same type, so a swapped pair would compile and push the body wrongly.
void AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        body->AddForceAtPosition(*force, *position, mode);
}

// The radius and the upwards value are neighbouring floats, so their order has to match the
// script's declaration; the compiler would not notice an exchange.
void AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards,
                       int32_t mode)
{
    if (Rigidbody* body = GetRef<Rigidbody>(self))
        body->AddExplosionForce(force, *position, radius, upwards, mode);
}

// The all-zero result goes with the raised exception and is not a point on any bounds.
void ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    const Rigidbody* body = GetRef<Rigidbody>(self);
    *value = body != nullptr ? body->ClosestPointOnBounds(*position) : Vector3f(0.0f, 0.0f, 0.0f);
}

// One body for the two velocity queries, which differ in how the member function reads the point.
// The point is handed over untransformed, so any change of space takes place in Query.
template<auto Query>
void PointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    const Rigidbody* body = GetRef<Rigidbody>(self);
    *value = body != nullptr ? (body->*Query)(*point) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Keeps a property that no longer has an effect callable from scripts. Its answer does not depend
// on the body: 0 for the sleep velocities and false for cone friction.
template<class T>
T RetiredValue(MonoObject* self)
{
    // Called for its check alone, with the result dropped. Removing it would make these getters
    // silent on a destroyed body while the other properties still raise.
    GetRef<Rigidbody>(self);
    return T();
}

// The second parameter has no name because it is not used, but it has to stay so that the native
// signature matches the setter the script calls. T appears only there, hence the explicit type in
// the table.
template<class T>
void SetRetiredValue(MonoObject* self, T)
{
    // As in the getter, the call remains so that a missing body raises even though the value is
    // ignored.
    GetRef<Rigidbody>(self);
}

// --- ConstantForce ---------------------------------------------------------------

template<auto Getter>
void GetForceVector(MonoObject* self, Vector3f* value)
{
    // ConstantForce is a component of its own, so the wrapper is resolved as that type and not as
    // the body it acts on. Its four properties are all vectors, which is why the type is fixed
    // here where GetBodyStruct leaves it open.
    const ConstantForce* force = GetRef<ConstantForce>(self);
    *value = force != nullptr ? (force->*Getter)() : Vector3f(0.0f, 0.0f, 0.0f);
}

template<auto Setter>
void SetForceVector(MonoObject* self, const Vector3f* value)
{
    // The vector is read after the component is known to exist, so a missing one leaves the input
    // untouched.
    if (ConstantForce* force = GetRef<ConstantForce>(self))
        (force->*Setter)(*value);
}
} // namespace

// Stands outside the unnamed namespace, so it can be called from other code, and the bindings
// exist once it has run. It registers both script classes in one call.
void RegisterRigidbodyInternalCalls()
{
    // The names follow how the data travels: plain get_ and set_ entries pass scalars by value,
    // INTERNAL_get_ and INTERNAL_set_ pass vectors and rotations through pointers, and
    // INTERNAL_CALL_ marks methods. The helper chosen has to fit that, which is why SetDensity,
    // taking one float, uses SetBodyValue. A name that differs from the script's declaration would
    // leave that call unbound.
    const BindingEntry entries[] = {
        {"INTERNAL_get_velocity", BindingFunction(&GetBodyStruct<&Rigidbody::GetVelocity, Vector3f>)},
        {"INTERNAL_set_velocity", BindingFunction(&SetBodyStruct<&Rigidbody::SetVelocity, Vector3f>)},
        {"INTERNAL_get_angularVelocity", BindingFunction(&GetBodyStruct<&Rigidbody::GetAngularVelocity, Vector3f>)},
        {"INTERNAL_set_angularVelocity", BindingFunction(&SetBodyStruct<&Rigidbody::SetAngularVelocity, Vector3f>)},
        {"get_drag", BindingFunction(&BodyValue<&Rigidbody::GetActorDrag, float>)},
        {"set_drag", BindingFunction(&SetBodyValue<&Rigidbody::SetDrag, float>)},
        {"get_angularDrag", BindingFunction(&BodyValue<&Rigidbody::GetActorAngularDrag, float>)},
        {"set_angularDrag", BindingFunction(&SetBodyValue<&Rigidbody::SetAngularDrag, float>)},
        {"get_mass", BindingFunction(&BodyValue<&Rigidbody::GetActorMass, float>)},
        {"set_mass", BindingFunction(&SetBodyValue<&Rigidbody::SetMass, float>)},
        {"INTERNAL_CALL_SetDensity", BindingFunction(&SetBodyValue<&Rigidbody::SetDensity, float>)},
        {"get_useGravity", BindingFunction(&BodyValue<&Rigidbody::GetActorUseGravity, bool>)},
        {"set_useGravity", BindingFunction(&SetBodyValue<&Rigidbody::SetUseGravity, bool>)},
        {"get_maxDepenetrationVelocity", BindingFunction(&BodyValue<&Rigidbody::GetMaxDepenetrationVelocity, float>)},
        {"set_maxDepenetrationVelocity",
         BindingFunction(&SetBodyValue<&Rigidbody::SetMaxDepenetrationVelocity, float>)},
        {"get_isKinematic", BindingFunction(&BodyValue<&Rigidbody::IsKinematic, bool>)},
        {"set_isKinematic", BindingFunction(&SetBodyValue<&Rigidbody::SetIsKinematic, bool>)},
        {"get_freezeRotation", BindingFunction(&GetFreezeRotation)},
        {"set_freezeRotation", BindingFunction(&SetFreezeRotation)},
        {"get_constraints", BindingFunction(&BodyValue<&Rigidbody::GetConstraints, int32_t>)},
        {"set_constraints", BindingFunction(&SetBodyValue<&Rigidbody::SetConstraints, int32_t>)},
        {"get_collisionDetectionMode", BindingFunction(&BodyValue<&Rigidbody::GetCollisionDetectionMode, int32_t>)},
        {"set_collisionDetectionMode", BindingFunction(&SetBodyValue<&Rigidbody::SetCollisionDetectionMode, int32_t>)},
        {"INTERNAL_CALL_AddForce", BindingFunction(&ForceCall<&Rigidbody::AddForce>)},
        {"INTERNAL_CALL_AddRelativeForce", BindingFunction(&ForceCall<&Rigidbody::AddRelativeForce>)},
        {"INTERNAL_CALL_AddTorque", BindingFunction(&ForceCall<&Rigidbody::AddTorque>)},
        {"INTERNAL_CALL_AddRelativeTorque", BindingFunction(&ForceCall<&Rigidbody::AddRelativeTorque>)},
        {"INTERNAL_CALL_AddForceAtPosition", BindingFunction(&AddForceAtPosition)},
        {"INTERNAL_CALL_AddExplosionForce", BindingFunction(&AddExplosionForce)},
        {"INTERNAL_CALL_ClosestPointOnBounds", BindingFunction(&ClosestPointOnBounds)},
        {"INTERNAL_CALL_GetPointVelocity", BindingFunction(&PointVelocity<&Rigidbody::GetPointVelocity>)},
        {"INTERNAL_CALL_GetRelativePointVelocity",
         BindingFunction(&PointVelocity<&Rigidbody::GetRelativePointVelocity>)},
        {"INTERNAL_get_centerOfMass", BindingFunction(&GetBodyStruct<&Rigidbody::GetCenterOfMass, Vector3f>)},
        {"INTERNAL_set_centerOfMass", BindingFunction(&SetBodyStruct<&Rigidbody::SetCenterOfMass, Vector3f>)},
        {"INTERNAL_get_worldCenterOfMass", BindingFunction(&GetBodyStruct<&Rigidbody::GetWorldCenterOfMass, Vector3f>)},
        {"INTERNAL_get_inertiaTensorRotation",
         BindingFunction(&GetBodyStruct<&Rigidbody::GetInertiaTensorRotation, Quaternionf>)},
        {"INTERNAL_set_inertiaTensorRotation",
         BindingFunction(&SetBodyStruct<&Rigidbody::SetInertiaTensorRotation, Quaternionf>)},
        {"INTERNAL_get_inertiaTensor", BindingFunction(&GetBodyStruct<&Rigidbody::GetInertiaTensor, Vector3f>)},
        {"INTERNAL_set_inertiaTensor", BindingFunction(&SetBodyStruct<&Rigidbody::SetInertiaTensor, Vector3f>)},
        {"get_detectCollisions", BindingFunction(&BodyValue<&Rigidbody::GetDetectCollisions, bool>)},
        {"set_detectCollisions", BindingFunction(&SetBodyValue<&Rigidbody::SetDetectCollisions, bool>)},
        {"get_useConeFriction", BindingFunction(&RetiredValue<bool>)},
        {"set_useConeFriction", BindingFunction(&SetRetiredValue<bool>)},
        {"INTERNAL_get_position", BindingFunction(&GetBodyStruct<&Rigidbody::GetPosition, Vector3f>)},
        {"INTERNAL_set_position", BindingFunction(&SetBodyStruct<&Rigidbody::SetPosition, Vector3f>)},
        {"INTERNAL_get_rotation", BindingFunction(&GetBodyStruct<&Rigidbody::GetRotation, Quaternionf>)},
        {"INTERNAL_set_rotation", BindingFunction(&SetBodyStruct<&Rigidbody::SetRotation, Quaternionf>)},
        {"INTERNAL_CALL_MovePosition", BindingFunction(&SetBodyStruct<&Rigidbody::MovePosition, Vector3f>)},
        {"INTERNAL_CALL_MoveRotation", BindingFunction(&SetBodyStruct<&Rigidbody::MoveRotation, Quaternionf>)},
        {"get_interpolation", BindingFunction(&BodyValue<&Rigidbody::GetInterpolation, int32_t>)},
        {"set_interpolation", BindingFunction(&SetBodyValue<&Rigidbody::SetInterpolation, int32_t>)},
        {"INTERNAL_CALL_Sleep", BindingFunction(&BodyCall<&Rigidbody::Sleep>)},
        {"INTERNAL_CALL_IsSleeping", BindingFunction(&BodyValue<&Rigidbody::IsSleeping, bool>)},
        {"INTERNAL_CALL_WakeUp", BindingFunction(&BodyCall<&Rigidbody::WakeUp>)},
        {"INTERNAL_CALL_ResetCenterOfMass", BindingFunction(&BodyCall<&Rigidbody::ResetCenterOfMass>)},
        {"INTERNAL_CALL_ResetInertiaTensor", BindingFunction(&BodyCall<&Rigidbody::ResetInertiaTensor>)},
        {"get_solverIterations", BindingFunction(&BodyValue<&Rigidbody::GetSolverIterations, int32_t>)},
        {"set_solverIterations", BindingFunction(&SetBodyValue<&Rigidbody::SetSolverIterations, int32_t>)},
        {"get_solverVelocityIterations", BindingFunction(&BodyValue<&Rigidbody::GetSolverVelocityIterations, int32_t>)},
        {"set_solverVelocityIterations",
         BindingFunction(&SetBodyValue<&Rigidbody::SetSolverVelocityIterations, int32_t>)},
        {"get_sleepVelocity", BindingFunction(&RetiredValue<float>)},
        {"set_sleepVelocity", BindingFunction(&SetRetiredValue<float>)},
        {"get_sleepAngularVelocity", BindingFunction(&RetiredValue<float>)},
        {"set_sleepAngularVelocity", BindingFunction(&SetRetiredValue<float>)},
        {"get_sleepThreshold", BindingFunction(&BodyValue<&Rigidbody::GetSleepThreshold, float>)},
        {"set_sleepThreshold", BindingFunction(&SetBodyValue<&Rigidbody::SetSleepThreshold, float>)},
        {"get_maxAngularVelocity", BindingFunction(&BodyValue<&Rigidbody::GetMaxAngularVelocity, float>)},
        {"set_maxAngularVelocity", BindingFunction(&SetBodyValue<&Rigidbody::SetMaxAngularVelocity, float>)},
    };
    RegisterBindings("OrvexEngine.Rigidbody", entries);

    // Each property needs its getter and setter to name the same vector. All of them have one
    // type, so pairing get_force with the relative force would compile without complaint.
    const BindingEntry forceEntries[] = {
        {"INTERNAL_get_force", BindingFunction(&GetForceVector<&ConstantForce::GetForce>)},
        {"INTERNAL_set_force", BindingFunction(&SetForceVector<&ConstantForce::SetForce>)},
        {"INTERNAL_get_relativeForce", BindingFunction(&GetForceVector<&ConstantForce::GetRelativeForce>)},
        {"INTERNAL_set_relativeForce", BindingFunction(&SetForceVector<&ConstantForce::SetRelativeForce>)},
        {"INTERNAL_get_torque", BindingFunction(&GetForceVector<&ConstantForce::GetTorque>)},
        {"INTERNAL_set_torque", BindingFunction(&SetForceVector<&ConstantForce::SetTorque>)},
        {"INTERNAL_get_relativeTorque", BindingFunction(&GetForceVector<&ConstantForce::GetRelativeTorque>)},
        {"INTERNAL_set_relativeTorque", BindingFunction(&SetForceVector<&ConstantForce::SetRelativeTorque>)},
    };
    RegisterBindings("OrvexEngine.ConstantForce", forceEntries);
}
