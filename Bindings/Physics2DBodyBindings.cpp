// The internal calls of OrvexEngine.Rigidbody2D, OrvexEngine.Collider2D and
// its shape classes (circle, box, edge, capsule, composite, polygon) and
// OrvexEngine.PhysicsMaterial2D, registered from the 2D physics module's
// internal-call entry (Physics2DBindings.cpp). A null or destroyed self
// raises NullReferenceException without a message and changes nothing; the
// calls that check their arguments first say so. Setters clamp, refresh and
// rebuild as the components do (Runtime/Physics2D).
//
// Hit results are written through the module's builders
// (Runtime/Physics2D/Physics2DScripting.h); point arrays are read only as
// far as the runtime says the array holds them.
//
// Threading: main thread.

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/Physics2DBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;
using Physics2DBindings::ArgumentInstanceID;
using Physics2DBindings::ArgumentObject;
using Physics2DBindings::WrapperOf;
using Physics2DBindings::WrapperOfReference;
using PropertyBindings::GetBool;
using PropertyBindings::GetRecord;
using PropertyBindings::GetValue;
using PropertyBindings::SetBool;
using PropertyBindings::SetRecord;
using PropertyBindings::SetValue;

namespace
{
// --- shared shapes ----------------------------------------------------------

template<class C>
MonoObject* SharedMaterial(MonoObject* self)
{
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr ? WrapperOfReference(object->GetSharedMaterial()) : nullptr;
}

template<class C>
void SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    const int32_t instanceID = ArgumentInstanceID<PhysicsMaterial2D>(material);
    if (C* object = NativeObjectOrRaise<C>(self))
    {
        PPtr<PhysicsMaterial2D> reference;
        reference.SetInstanceID(instanceID);
        object->SetSharedMaterial(reference);
    }
}

template<class C>
bool IsTouchingCollider(MonoObject* self, MonoObject* collider)
{
    const Collider2D* other = ArgumentObject<Collider2D>(collider);
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && object->IsTouching(other);
}

template<class C>
bool IsTouchingColliderFiltered(MonoObject* self, MonoObject* collider, const QueryFilter2D* filter)
{
    const Collider2D* other = ArgumentObject<Collider2D>(collider);
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && object->IsTouching(other, *filter);
}

template<class C>
bool IsTouchingFiltered(MonoObject* self, const QueryFilter2D* filter)
{
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && object->IsTouching(*filter);
}

template<class C>
bool IsTouchingLayers(MonoObject* self, int32_t layerMask)
{
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && object->IsTouchingLayers(layerMask);
}

template<class C>
bool OverlapPoint(MonoObject* self, const Vector2f* point)
{
    const Vector2f at = ReadStruct(point);
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && object->OverlapPoint(at);
}

// A cast of the caller's array length into a native buffer, then each hit
// into the array with its collider's wrapper; 0 for a null or empty array.
template<class Cast>
int32_t CastIntoArray(MonoArray* results, Cast cast)
{
    const uintptr_t length = Scripting::GetArrayLength(results);
    if (length == 0 || GetPhysics2DScriptingClasses().raycastHit2D == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    hits.resize_initialized(size_t(std::min<uintptr_t>(length, INT32_MAX)));
    const int32_t count = cast(hits.data(), int32_t(hits.size()));
    return WriteHitsToArray(results, hits.data(), size_t(std::max(count, 0)));
}

// The point arrays of the scripts' Vector2.
MonoArray* PointArray(const Vector2f* points, size_t count)
{
    return Vector2ArrayFromPoints(points, count, GetPhysics2DScriptingClasses().vector2, sizeof(Vector2f));
}

const Vector2f* PointsOf(MonoArray* points, uintptr_t& count)
{
    count = Scripting::GetArrayLength(points);
    const void* elements = Bindings::ValueArrayElements(points, count, uint32_t(sizeof(Vector2f)));
    if (elements == nullptr)
        count = 0;
    return static_cast<const Vector2f*>(elements);
}

// --- Rigidbody2D ------------------------------------------------------------

bool Rigidbody2D_get_freezeRotation(MonoObject* self)
{
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    return body != nullptr && (body->GetConstraints() & kFreezeRotation2D) != 0;
}

bool Rigidbody2D_IsAwake(MonoObject* self)
{
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    return body != nullptr && !body->IsSleeping();
}

template<bool Sleep>
void Rigidbody2D_SetSleeping(MonoObject* self)
{
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        body->SetSleeping(Sleep);
}

int32_t Rigidbody2D_get_bodyType(MonoObject* self)
{
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    return body != nullptr ? int32_t(body->GetBodyType()) : 0;
}

void Rigidbody2D_set_bodyType(MonoObject* self, int32_t type)
{
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        body->SetBodyType(RigidbodyType2D(type), false);
}

void Rigidbody2D_set_simulated(MonoObject* self, uint8_t simulated)
{
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        body->SetSimulated(simulated != 0, true);
}

template<void (Rigidbody2D::*Add)(const Vector2f&, int32_t)>
void Rigidbody2D_AddForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    const Vector2f value = ReadStruct(force);
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        (body->*Add)(value, mode);
}

void Rigidbody2D_AddForceAtPosition(MonoObject* self, const Vector2f* force, const Vector2f* position, int32_t mode)
{
    const Vector2f value = ReadStruct(force);
    const Vector2f at = ReadStruct(position);
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        body->AddForceAtPosition(value, at, mode);
}

void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode)
{
    if (Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        body->AddTorque(torque, mode);
}

template<Vector2f (Rigidbody2D::*Map)(const Vector2f&) const>
void Rigidbody2D_Map(MonoObject* self, const Vector2f* input, Vector2f* out)
{
    const Vector2f value = ReadStruct(input);
    if (const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self))
        WriteStruct((body->*Map)(value), out);
}

int32_t Rigidbody2D_get_attachedColliderCount(MonoObject* self)
{
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    if (body == nullptr)
        return 0;
    Colliders2D colliders(kMemTempAlloc);
    return body->GetAttachedColliders(colliders);
}

// The checks of the calls that fill a caller's Collider2D array: a null
// array raises (even for a destroyed self), an empty one answers 0 before
// self is resolved. The body, or null when the call ends here.
const Rigidbody2D* BodyForColliderArray(MonoObject* self, MonoArray* results)
{
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return nullptr;
    }
    if (Scripting::GetArrayLength(results) == 0)
        return nullptr;
    return NativeObjectOrRaise<Rigidbody2D>(self);
}

int32_t Rigidbody2D_GetAttachedColliders(MonoObject* self, MonoArray* results)
{
    const Rigidbody2D* body = BodyForColliderArray(self, results);
    if (body == nullptr)
        return 0;
    Colliders2D colliders(kMemTempAlloc);
    body->GetAttachedColliders(colliders);
    return FillColliderArray(results, colliders);
}

int32_t Rigidbody2D_OverlapCollider(MonoObject* self, const QueryFilter2D* filter, MonoArray* results)
{
    const QueryFilter2D copy = ReadStruct(filter);
    const Rigidbody2D* body = BodyForColliderArray(self, results);
    if (body == nullptr)
        return 0;
    Colliders2D colliders(kMemTempAlloc);
    body->OverlapCollider(copy, colliders);
    return FillColliderArray(results, colliders);
}

int32_t Rigidbody2D_Cast(MonoObject* self, const Vector2f* direction, MonoArray* results, float distance)
{
    const Vector2f along = ReadStruct(direction);
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    if (body == nullptr)
        return 0;
    return CastIntoArray(results, [&](RaycastHit2D* buffer, int32_t capacity)
                         { return body->Cast(along, distance, buffer, capacity); });
}

int32_t Rigidbody2D_Internal_Cast(MonoObject* self, const Vector2f* direction, float distance,
                                  const QueryFilter2D* filter, MonoArray* results)
{
    const Vector2f along = ReadStruct(direction);
    const QueryFilter2D copy = ReadStruct(filter);
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    if (body == nullptr)
        return 0;
    return CastIntoArray(results, [&](RaycastHit2D* buffer, int32_t capacity)
                         { return body->Cast(along, distance, copy, buffer, capacity); });
}

// The nearest of the body's colliders to `collider`, which must be another
// body's.
ColliderDistance2D Rigidbody2D_Distance(MonoObject* self, MonoObject* collider)
{
    const Collider2D* other = ArgumentObject<Collider2D>(collider);
    if (other == nullptr)
    {
        Scripting::RaiseArgumentNullException("The collider cannot be null.");
        return ColliderDistance2D();
    }
    const Rigidbody2D* own = self != nullptr ? ObjectBindingSupport::NativeObjectOf<Rigidbody2D>(self) : nullptr;
    if (other->GetAttachedRigidbody(false) == own)
    {
        Scripting::RaiseArgumentException("The collider cannot be attached to the Rigidbody2D being searched.");
        return ColliderDistance2D();
    }
    const Rigidbody2D* body = NativeObjectOrRaise<Rigidbody2D>(self);
    if (body == nullptr)
        return ColliderDistance2D();
    Colliders2D colliders(kMemTempAlloc);
    body->GetAttachedColliders(colliders);
    if (colliders.empty())
        return ColliderDistance2D();
    ColliderDistance2D best;
    best.distance = FLT_MAX;
    for (const Collider2D* attached : colliders)
    {
        // A script run by the distance could not destroy the argument, but
        // its pointer is read again each time all the same.
        const Collider2D* target = ArgumentObject<Collider2D>(collider);
        if (target == nullptr)
        {
            Scripting::RaiseNullException();
            return ColliderDistance2D();
        }
        const ColliderDistance2D d = Physics2D::Distance(*attached, *target);
        if (d.isValid != 0 && d.distance < best.distance)
            best = d;
    }
    return best;
}

void RegisterRigidbody2DCalls()
{
    using C = Rigidbody2D;
    const BindingEntry entries[] = {
        {"INTERNAL_get_position", BindingFunction(&GetRecord<C, Vector2f, &C::GetPosition>)},
        {"INTERNAL_set_position", BindingFunction(&SetRecord<C, Vector2f, &C::SetPosition>)},
        {"get_rotation", BindingFunction(&GetValue<C, float, &C::GetRotation>)},
        {"set_rotation", BindingFunction(&SetValue<C, float, &C::SetRotation>)},
        {"INTERNAL_CALL_MovePosition", BindingFunction(&SetRecord<C, Vector2f, &C::MovePosition>)},
        {"INTERNAL_CALL_MoveRotation", BindingFunction(&SetValue<C, float, &C::MoveRotation>)},
        {"INTERNAL_get_velocity", BindingFunction(&GetRecord<C, Vector2f, &C::GetVelocity>)},
        {"INTERNAL_set_velocity", BindingFunction(&SetRecord<C, Vector2f, &C::SetVelocity>)},
        {"get_angularVelocity", BindingFunction(&GetValue<C, float, &C::GetAngularVelocity>)},
        {"set_angularVelocity", BindingFunction(&SetValue<C, float, &C::SetAngularVelocity>)},
        {"get_useAutoMass", BindingFunction(&GetBool<C, &C::GetUseAutoMass>)},
        {"set_useAutoMass", BindingFunction(&SetBool<C, &C::SetUseAutoMass>)},
        {"get_mass", BindingFunction(&GetValue<C, float, &C::GetMass>)},
        {"set_mass", BindingFunction(&SetValue<C, float, &C::SetMass>)},
        {"get_sharedMaterial", BindingFunction(&SharedMaterial<C>)},
        {"set_sharedMaterial", BindingFunction(&SetSharedMaterial<C>)},
        {"INTERNAL_get_centerOfMass", BindingFunction(&GetRecord<C, Vector2f, &C::GetCenterOfMass>)},
        {"INTERNAL_set_centerOfMass", BindingFunction(&SetRecord<C, Vector2f, &C::SetCenterOfMass>)},
        {"INTERNAL_get_worldCenterOfMass", BindingFunction(&GetRecord<C, Vector2f, &C::GetWorldCenterOfMass>)},
        {"get_inertia", BindingFunction(&GetValue<C, float, &C::GetInertia>)},
        {"set_inertia", BindingFunction(&SetValue<C, float, &C::SetInertia>)},
        {"get_drag", BindingFunction(&GetValue<C, float, &C::GetDrag>)},
        {"set_drag", BindingFunction(&SetValue<C, float, &C::SetDrag>)},
        {"get_angularDrag", BindingFunction(&GetValue<C, float, &C::GetAngularDrag>)},
        {"set_angularDrag", BindingFunction(&SetValue<C, float, &C::SetAngularDrag>)},
        {"get_gravityScale", BindingFunction(&GetValue<C, float, &C::GetGravityScale>)},
        {"set_gravityScale", BindingFunction(&SetValue<C, float, &C::SetGravityScale>)},
        {"get_bodyType", BindingFunction(&Rigidbody2D_get_bodyType)},
        {"set_bodyType", BindingFunction(&Rigidbody2D_set_bodyType)},
        {"SetDragBehaviour", BindingFunction(&SetBool<C, &C::SetDragBehaviour>)},
        {"get_useFullKinematicContacts", BindingFunction(&GetBool<C, &C::GetUseFullKinematicContacts>)},
        {"set_useFullKinematicContacts", BindingFunction(&SetBool<C, &C::SetUseFullKinematicContacts>)},
        {"get_fixedAngle", BindingFunction(&Rigidbody2D_get_freezeRotation)},
        {"set_fixedAngle", BindingFunction(&SetBool<C, &C::SetFreezeRotation>)},
        {"get_freezeRotation", BindingFunction(&Rigidbody2D_get_freezeRotation)},
        {"set_freezeRotation", BindingFunction(&SetBool<C, &C::SetFreezeRotation>)},
        {"get_constraints", BindingFunction(&GetValue<C, int32_t, &C::GetConstraints>)},
        {"set_constraints", BindingFunction(&SetValue<C, int32_t, &C::SetConstraints>)},
        {"IsSleeping", BindingFunction(&GetBool<C, &C::IsSleeping>)},
        {"IsAwake", BindingFunction(&Rigidbody2D_IsAwake)},
        {"Sleep", BindingFunction(&Rigidbody2D_SetSleeping<true>)},
        {"WakeUp", BindingFunction(&Rigidbody2D_SetSleeping<false>)},
        {"get_simulated", BindingFunction(&GetBool<C, &C::GetSimulated>)},
        {"set_simulated", BindingFunction(&Rigidbody2D_set_simulated)},
        {"get_interpolation", BindingFunction(&GetValue<C, int32_t, &C::GetInterpolation>)},
        {"set_interpolation", BindingFunction(&SetValue<C, int32_t, &C::SetInterpolation>)},
        {"get_sleepMode", BindingFunction(&GetValue<C, int32_t, &C::GetSleepMode>)},
        {"set_sleepMode", BindingFunction(&SetValue<C, int32_t, &C::SetSleepMode>)},
        {"get_collisionDetectionMode", BindingFunction(&GetValue<C, int32_t, &C::GetCollisionDetectionMode>)},
        {"set_collisionDetectionMode", BindingFunction(&SetValue<C, int32_t, &C::SetCollisionDetectionMode>)},
        {"get_attachedColliderCount", BindingFunction(&Rigidbody2D_get_attachedColliderCount)},
        {"GetAttachedColliders", BindingFunction(&Rigidbody2D_GetAttachedColliders)},
        {"IsTouching", BindingFunction(&IsTouchingCollider<C>)},
        {"INTERNAL_CALL_Internal_IsTouching", BindingFunction(&IsTouchingColliderFiltered<C>)},
        {"INTERNAL_CALL_IsTouching", BindingFunction(&IsTouchingFiltered<C>)},
        {"IsTouchingLayers", BindingFunction(&IsTouchingLayers<C>)},
        {"INTERNAL_CALL_OverlapPoint", BindingFunction(&OverlapPoint<C>)},
        {"INTERNAL_CALL_OverlapCollider", BindingFunction(&Rigidbody2D_OverlapCollider)},
        {"INTERNAL_CALL_Cast", BindingFunction(&Rigidbody2D_Cast)},
        {"INTERNAL_CALL_Internal_Cast", BindingFunction(&Rigidbody2D_Internal_Cast)},
        {"Distance", BindingFunction(&Rigidbody2D_Distance)},
        {"INTERNAL_CALL_AddForce", BindingFunction(&Rigidbody2D_AddForce<&C::AddForce>)},
        {"INTERNAL_CALL_AddRelativeForce", BindingFunction(&Rigidbody2D_AddForce<&C::AddRelativeForce>)},
        {"INTERNAL_CALL_AddForceAtPosition", BindingFunction(&Rigidbody2D_AddForceAtPosition)},
        {"AddTorque", BindingFunction(&Rigidbody2D_AddTorque)},
        {"INTERNAL_CALL_Internal_GetPoint", BindingFunction(&Rigidbody2D_Map<&C::GetPoint>)},
        {"INTERNAL_CALL_Internal_GetRelativePoint", BindingFunction(&Rigidbody2D_Map<&C::GetRelativePoint>)},
        {"INTERNAL_CALL_Internal_GetVector", BindingFunction(&Rigidbody2D_Map<&C::GetVector>)},
        {"INTERNAL_CALL_Internal_GetRelativeVector", BindingFunction(&Rigidbody2D_Map<&C::GetRelativeVector>)},
        {"INTERNAL_CALL_Internal_GetPointVelocity", BindingFunction(&Rigidbody2D_Map<&C::GetPointVelocity>)},
        {"INTERNAL_CALL_Internal_GetRelativePointVelocity",
         BindingFunction(&Rigidbody2D_Map<&C::GetRelativePointVelocity>)},
    };
    static_assert(std::size(entries) == 71, "the Rigidbody2D class has 71 calls");
    RegisterBindings("OrvexEngine.Rigidbody2D", entries);
}

// --- Collider2D -------------------------------------------------------------

MonoObject* Collider2D_get_composite(MonoObject* self)
{
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    return collider != nullptr ? WrapperOf(collider->GetComposite()) : nullptr;
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    return collider != nullptr ? WrapperOf(collider->GetAttachedRigidbody(true)) : nullptr;
}

int32_t Collider2D_get_shapeCount(MonoObject* self)
{
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    return collider != nullptr ? int32_t(collider->GetShapes().size()) : 0;
}

struct Bounds2DResult
{
    Vector3f center;
    Vector3f extent;
};

void Collider2D_get_bounds(MonoObject* self, Bounds2DResult* out)
{
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    if (collider == nullptr)
        return;
    Bounds2DResult bounds;
    collider->GetBounds(bounds.center, bounds.extent);
    WriteStruct(bounds, out);
}

bool Collider2D_get_compositeCapable(MonoObject* self)
{
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    return collider != nullptr && collider->GetCompositeCapable() != 0;
}

int32_t Collider2D_Raycast(MonoObject* self, const Vector2f* direction, float distance, const QueryFilter2D* filter,
                           MonoArray* results)
{
    const Vector2f along = ReadStruct(direction);
    const QueryFilter2D copy = ReadStruct(filter);
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    if (collider == nullptr)
        return 0;
    return CastIntoArray(results, [&](RaycastHit2D* buffer, int32_t capacity)
                         { return collider->Raycast(along, distance, copy, buffer, capacity); });
}

int32_t Collider2D_Cast(MonoObject* self, const Vector2f* direction, const QueryFilter2D* filter, float distance,
                        uint8_t ignoreSiblings, MonoArray* results)
{
    const Vector2f along = ReadStruct(direction);
    const QueryFilter2D copy = ReadStruct(filter);
    const Collider2D* collider = NativeObjectOrRaise<Collider2D>(self);
    if (collider == nullptr)
        return 0;
    return CastIntoArray(results, [&](RaycastHit2D* buffer, int32_t capacity)
                         { return collider->Cast(along, distance, copy, ignoreSiblings != 0, buffer, capacity); });
}

void RegisterCollider2DBaseCalls()
{
    using C = Collider2D;
    const BindingEntry entries[] = {
        {"get_density", BindingFunction(&GetValue<C, float, &C::GetDensity>)},
        {"set_density", BindingFunction(&SetValue<C, float, &C::SetDensity>)},
        {"get_isTrigger", BindingFunction(&GetBool<C, &C::GetIsTrigger>)},
        {"set_isTrigger", BindingFunction(&SetBool<C, &C::SetIsTrigger>)},
        {"get_usedByEffector", BindingFunction(&GetBool<C, &C::GetUsedByEffector>)},
        {"set_usedByEffector", BindingFunction(&SetBool<C, &C::SetUsedByEffector>)},
        {"get_usedByComposite", BindingFunction(&GetBool<C, &C::GetUsedByComposite>)},
        {"set_usedByComposite", BindingFunction(&SetBool<C, &C::SetUsedByComposite>)},
        {"get_composite", BindingFunction(&Collider2D_get_composite)},
        {"INTERNAL_get_offset", BindingFunction(&GetRecord<C, Vector2f, &C::GetOffset>)},
        {"INTERNAL_set_offset", BindingFunction(&SetRecord<C, Vector2f, &C::SetOffset>)},
        {"get_attachedRigidbody", BindingFunction(&Collider2D_get_attachedRigidbody)},
        {"get_shapeCount", BindingFunction(&Collider2D_get_shapeCount)},
        {"INTERNAL_get_bounds", BindingFunction(&Collider2D_get_bounds)},
        {"get_errorState", BindingFunction(&GetValue<C, int32_t, &C::GetErrorState>)},
        {"get_compositeCapable", BindingFunction(&Collider2D_get_compositeCapable)},
        {"get_sharedMaterial", BindingFunction(&SharedMaterial<C>)},
        {"set_sharedMaterial", BindingFunction(&SetSharedMaterial<C>)},
        {"get_friction", BindingFunction(&GetValue<C, float, &C::GetFriction>)},
        {"get_bounciness", BindingFunction(&GetValue<C, float, &C::GetBounciness>)},
        {"IsTouching", BindingFunction(&IsTouchingCollider<C>)},
        {"INTERNAL_CALL_Internal_IsTouching", BindingFunction(&IsTouchingColliderFiltered<C>)},
        {"INTERNAL_CALL_IsTouching", BindingFunction(&IsTouchingFiltered<C>)},
        {"IsTouchingLayers", BindingFunction(&IsTouchingLayers<C>)},
        {"INTERNAL_CALL_OverlapPoint", BindingFunction(&OverlapPoint<C>)},
        {"INTERNAL_CALL_Internal_Raycast", BindingFunction(&Collider2D_Raycast)},
        {"INTERNAL_CALL_Internal_Cast", BindingFunction(&Collider2D_Cast)},
    };
    static_assert(std::size(entries) == 27, "the Collider2D class has 27 calls");
    RegisterBindings("OrvexEngine.Collider2D", entries);
}

// --- the shape classes ------------------------------------------------------

void EdgeCollider2D_Reset(MonoObject* self)
{
    if (EdgeCollider2D* edge = NativeObjectOrRaise<EdgeCollider2D>(self))
        edge->Reset();
}

int32_t EdgeCollider2D_get_edgeCount(MonoObject* self)
{
    const EdgeCollider2D* edge = NativeObjectOrRaise<EdgeCollider2D>(self);
    return edge != nullptr ? int32_t(edge->GetPoints().size()) - 1 : 0;
}

int32_t EdgeCollider2D_get_pointCount(MonoObject* self)
{
    const EdgeCollider2D* edge = NativeObjectOrRaise<EdgeCollider2D>(self);
    return edge != nullptr ? int32_t(edge->GetPoints().size()) : 0;
}

MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    const EdgeCollider2D* edge = NativeObjectOrRaise<EdgeCollider2D>(self);
    return edge != nullptr ? PointArray(edge->GetPoints().data(), edge->GetPoints().size()) : nullptr;
}

void EdgeCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    uintptr_t count = 0;
    const Vector2f* values = PointsOf(points, count);
    EdgeCollider2D* edge = NativeObjectOrRaise<EdgeCollider2D>(self);
    if (edge != nullptr && !edge->SetPoints(values, size_t(count)))
        ORVEX_REPORT(kLogModeError, edge->GetInstanceID(), "Invalid points assigned to 2D edge collider.");
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self);
    if (polygon == nullptr)
        return nullptr;
    const Polygon2D& paths = polygon->GetPolygon();
    return paths.GetPathCount() == 0 ? PointArray(nullptr, 0)
                                     : PointArray(paths.GetPath(0).data(), paths.GetPath(0).size());
}

void PolygonCollider2D_set_points(MonoObject* self, MonoArray* points)
{
    uintptr_t count = 0;
    const Vector2f* values = PointsOf(points, count);
    if (PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self))
        polygon->SetPoints(values, size_t(count));
}

int32_t PolygonCollider2D_get_pathCount(MonoObject* self)
{
    const PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self);
    return polygon != nullptr ? int32_t(polygon->GetPolygon().GetPathCount()) : 0;
}

// A negative count would ask for more paths than memory holds; it is
// refused as an argument error.
void PolygonCollider2D_set_pathCount(MonoObject* self, int32_t count)
{
    PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self);
    if (polygon == nullptr)
        return;
    if (count < 0)
    {
        Scripting::RaiseArgumentException("Path count %d is invalid; a negative path count is invalid.", count);
        return;
    }
    polygon->SetPathCount(size_t(count));
}

MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
{
    const PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self);
    if (polygon == nullptr)
        return nullptr;
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return nullptr;
    }
    const Polygon2D& paths = polygon->GetPolygon();
    if (size_t(index) >= paths.GetPathCount())
    {
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
        return nullptr;
    }
    return PointArray(paths.GetPath(size_t(index)).data(), paths.GetPath(size_t(index)).size());
}

void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, MonoArray* points)
{
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return;
    }
    uintptr_t count = 0;
    const Vector2f* values = PointsOf(points, count);
    dynamic_array<Vector2f> copy(kMemDynamicArray);
    copy.reserve(size_t(count));
    for (uintptr_t i = 0; i < count; ++i)
        copy.push_back(values[i]);
    if (PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self))
        polygon->SetPath(index, copy.data(), copy.size());
}

int32_t PolygonCollider2D_GetTotalPointCount(MonoObject* self)
{
    const PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self);
    return polygon != nullptr ? int32_t(SumPathPointCounts(polygon->GetPolygon().GetPaths())) : 0;
}

void PolygonCollider2D_CreatePrimitive(MonoObject* self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    const Vector2f size = ReadStruct(scale);
    const Vector2f at = ReadStruct(offset);
    if (sides < 3)
    {
        ORVEX_ERROR("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    if (size.x <= 0.0f || size.y <= 0.0f)
    {
        ORVEX_ERROR("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    if (PolygonCollider2D* polygon = NativeObjectOrRaise<PolygonCollider2D>(self))
        polygon->CreatePrimitive(sides, size, at, true);
}

void CompositeCollider2D_GenerateGeometry(MonoObject* self)
{
    if (CompositeCollider2D* composite = NativeObjectOrRaise<CompositeCollider2D>(self))
        composite->GenerateGeometry();
}

int32_t CompositeCollider2D_get_pathCount(MonoObject* self)
{
    const CompositeCollider2D* composite = NativeObjectOrRaise<CompositeCollider2D>(self);
    return composite != nullptr ? int32_t(composite->GetCompositePaths().GetPathCount()) : 0;
}

int32_t CompositeCollider2D_get_pointCount(MonoObject* self)
{
    const CompositeCollider2D* composite = NativeObjectOrRaise<CompositeCollider2D>(self);
    return composite != nullptr ? int32_t(SumPathPointCounts(composite->GetCompositePaths().GetPaths())) : 0;
}

// The generated path of `index`; null outside [0, path count).
const Polygon2D::TPath* CompositePath(const CompositeCollider2D& composite, int32_t index)
{
    const Polygon2D& paths = composite.GetCompositePaths();
    return index >= 0 && size_t(index) < paths.GetPathCount() ? &paths.GetPath(size_t(index)) : nullptr;
}

int32_t CompositeCollider2D_GetPathPointCount(MonoObject* self, int32_t index)
{
    const CompositeCollider2D* composite = NativeObjectOrRaise<CompositeCollider2D>(self);
    const Polygon2D::TPath* path = composite != nullptr ? CompositePath(*composite, index) : nullptr;
    return path != nullptr ? int32_t(path->size()) : 0;
}

int32_t CompositeCollider2D_GetPath(MonoObject* self, int32_t index, MonoArray* points)
{
    const CompositeCollider2D* composite = NativeObjectOrRaise<CompositeCollider2D>(self);
    const Polygon2D::TPath* path = composite != nullptr ? CompositePath(*composite, index) : nullptr;
    if (path == nullptr)
        return 0;
    const size_t count = std::min<size_t>(path->size(), size_t(Scripting::GetArrayLength(points)));
    for (size_t i = 0; i < count; ++i)
        WriteStruct((*path)[i], reinterpret_cast<Vector2f*>(
                                    Scripting::GetArrayElementPtr(points, uintptr_t(i), int(sizeof(Vector2f)))));
    return int32_t(count);
}

void RegisterColliderShapeCalls()
{
    {
        using C = CircleCollider2D;
        const BindingEntry entries[] = {
            {"get_radius", BindingFunction(&GetValue<C, float, &C::GetRadius>)},
            {"set_radius", BindingFunction(&SetValue<C, float, &C::SetRadius>)},
        };
        RegisterBindings("OrvexEngine.CircleCollider2D", entries);
    }
    {
        using C = BoxCollider2D;
        const BindingEntry entries[] = {
            {"INTERNAL_get_size", BindingFunction(&GetRecord<C, Vector2f, &C::GetSize>)},
            {"INTERNAL_set_size", BindingFunction(&SetRecord<C, Vector2f, &C::SetSize>)},
            {"get_edgeRadius", BindingFunction(&GetValue<C, float, &C::GetEdgeRadius>)},
            {"set_edgeRadius", BindingFunction(&SetValue<C, float, &C::SetEdgeRadius>)},
            {"get_autoTiling", BindingFunction(&GetBool<C, &C::GetAutoTiling>)},
            {"set_autoTiling", BindingFunction(&SetBool<C, &C::SetAutoTiling>)},
        };
        RegisterBindings("OrvexEngine.BoxCollider2D", entries);
    }
    {
        using C = EdgeCollider2D;
        const BindingEntry entries[] = {
            {"Reset", BindingFunction(&EdgeCollider2D_Reset)},
            {"get_edgeRadius", BindingFunction(&GetValue<C, float, &C::GetEdgeRadius>)},
            {"set_edgeRadius", BindingFunction(&SetValue<C, float, &C::SetEdgeRadius>)},
            {"get_edgeCount", BindingFunction(&EdgeCollider2D_get_edgeCount)},
            {"get_pointCount", BindingFunction(&EdgeCollider2D_get_pointCount)},
            {"get_points", BindingFunction(&EdgeCollider2D_get_points)},
            {"set_points", BindingFunction(&EdgeCollider2D_set_points)},
        };
        RegisterBindings("OrvexEngine.EdgeCollider2D", entries);
    }
    {
        using C = CapsuleCollider2D;
        const BindingEntry entries[] = {
            {"INTERNAL_get_size", BindingFunction(&GetRecord<C, Vector2f, &C::GetSize>)},
            {"INTERNAL_set_size", BindingFunction(&SetRecord<C, Vector2f, &C::SetSize>)},
            {"get_direction", BindingFunction(&GetValue<C, int32_t, &C::GetDirection>)},
            {"set_direction", BindingFunction(&SetValue<C, int32_t, &C::SetDirection>)},
        };
        RegisterBindings("OrvexEngine.CapsuleCollider2D", entries);
    }
    {
        using C = CompositeCollider2D;
        const BindingEntry entries[] = {
            {"get_geometryType", BindingFunction(&GetValue<C, int32_t, &C::GetGeometryType>)},
            {"set_geometryType", BindingFunction(&SetValue<C, int32_t, &C::SetGeometryType>)},
            {"get_generationType", BindingFunction(&GetValue<C, int32_t, &C::GetGenerationType>)},
            {"set_generationType", BindingFunction(&SetValue<C, int32_t, &C::SetGenerationType>)},
            {"get_vertexDistance", BindingFunction(&GetValue<C, float, &C::GetVertexDistance>)},
            {"set_vertexDistance", BindingFunction(&SetValue<C, float, &C::SetVertexDistance>)},
            {"get_edgeRadius", BindingFunction(&GetValue<C, float, &C::GetEdgeRadius>)},
            {"set_edgeRadius", BindingFunction(&SetValue<C, float, &C::SetEdgeRadius>)},
            {"INTERNAL_CALL_GenerateGeometry", BindingFunction(&CompositeCollider2D_GenerateGeometry)},
            {"Internal_GetPathPointCount", BindingFunction(&CompositeCollider2D_GetPathPointCount)},
            {"Internal_GetPath", BindingFunction(&CompositeCollider2D_GetPath)},
            {"get_pathCount", BindingFunction(&CompositeCollider2D_get_pathCount)},
            {"get_pointCount", BindingFunction(&CompositeCollider2D_get_pointCount)},
        };
        RegisterBindings("OrvexEngine.CompositeCollider2D", entries);
    }
    {
        using C = PolygonCollider2D;
        const BindingEntry entries[] = {
            {"get_points", BindingFunction(&PolygonCollider2D_get_points)},
            {"set_points", BindingFunction(&PolygonCollider2D_set_points)},
            {"GetPath", BindingFunction(&PolygonCollider2D_GetPath)},
            {"SetPath", BindingFunction(&PolygonCollider2D_SetPath)},
            {"get_pathCount", BindingFunction(&PolygonCollider2D_get_pathCount)},
            {"set_pathCount", BindingFunction(&PolygonCollider2D_set_pathCount)},
            {"GetTotalPointCount", BindingFunction(&PolygonCollider2D_GetTotalPointCount)},
            {"INTERNAL_CALL_CreatePrimitive", BindingFunction(&PolygonCollider2D_CreatePrimitive)},
            {"get_autoTiling", BindingFunction(&GetBool<C, &C::GetAutoTiling>)},
            {"set_autoTiling", BindingFunction(&SetBool<C, &C::SetAutoTiling>)},
        };
        RegisterBindings("OrvexEngine.PolygonCollider2D", entries);
    }
}

// --- PhysicsMaterial2D ------------------------------------------------------

// The managed material being constructed gets a new native one.
void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(&PhysicsMaterial2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (material == nullptr)
        return;
    material->Reset();
    material->AwakeAfterLoad(Bindings::kAwakeFromScript);
    const Bindings::StringArgument text(name);
    material->SetName(text.c_str());
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
} // namespace

void RegisterRigidbody2DInternalCalls()
{
    RegisterRigidbody2DCalls();
}

void RegisterCollider2DInternalCalls()
{
    RegisterCollider2DBaseCalls();
    RegisterColliderShapeCalls();
}

void RegisterPhysicsMaterial2DInternalCalls()
{
    using C = PhysicsMaterial2D;
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&PhysicsMaterial2D_Internal_Create)},
        {"get_bounciness", BindingFunction(&GetValue<C, float, &C::GetBounciness>)},
        {"set_bounciness", BindingFunction(&SetValue<C, float, &C::SetBounciness>)},
        {"get_friction", BindingFunction(&GetValue<C, float, &C::GetFriction>)},
        {"set_friction", BindingFunction(&SetValue<C, float, &C::SetFriction>)},
    };
    RegisterBindings("OrvexEngine.PhysicsMaterial2D", entries);
}
