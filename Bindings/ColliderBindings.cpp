// The internal calls of OrvexEngine.Collider, BoxCollider, SphereCollider,
// CapsuleCollider, MeshCollider and PhysicMaterial: the properties, the instantiated
// material, the closest point on a collider and on its bounds. A null or
// destroyed object raises NullReferenceException without a message; the
// setters' rules (refusals, clamps, their messages) are the components' own.
// The collider's ray test comes with the scene queries.
//
// Threading: main thread.

#include "Bindings/ColliderBindings.h"

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;
using PropertyBindings::GetBool;
using PropertyBindings::GetRecord;
using PropertyBindings::GetValue;
using PropertyBindings::SetBool;
using PropertyBindings::SetRecord;
using PropertyBindings::SetValue;

namespace
{
// --- Collider ----------------------------------------------------------------------------------

MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    const Collider* collider = NativeObjectOrRaise<Collider>(self);
    if (collider == nullptr)
        return nullptr;
    // A wheel owns no shape: its body is the one it is attached to.
    if (collider->IsDerivedFrom(WheelCollider::GetTypeStatic()))
        return Scripting::ScriptingWrapperFor(static_cast<const WheelCollider*>(collider)->GetAttachedRigidbody());
    return Scripting::ScriptingWrapperFor(collider->GetRigidbody());
}

MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    const Collider* collider = NativeObjectOrRaise<Collider>(self);
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider->GetMaterial().Resolve()) : nullptr;
}

// The collider's own copy of its material, made (and assigned) on the first
// read; later reads answer the same copy.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider* collider = NativeObjectOrRaise<Collider>(self);
    if (collider == nullptr)
        return nullptr;
    PhysicMaterial* stored = collider->GetMaterial().Resolve();
    PhysicMaterial* own = PhysicMaterial::GetInstantiatedMaterial(stored, collider);
    if (own != stored)
        collider->SetMaterial(own);
    return Scripting::ScriptingWrapperFor(own);
}

void Collider_set_material(MonoObject* self, MonoObject* material)
{
    if (Collider* collider = NativeObjectOrRaise<Collider>(self))
        collider->SetMaterial(NativeObjectOf<PhysicMaterial>(material));
}

void Collider_get_bounds(MonoObject* self, AABB* out)
{
    if (const Collider* collider = NativeObjectOrRaise<Collider>(self))
        WriteStruct(collider->GetBounds(), out);
}

// The point of the collider's world bounds nearest to `position`; without a
// shape the collider's world position.
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* out)
{
    const Collider* collider = NativeObjectOrRaise<Collider>(self);
    if (collider == nullptr)
        return;
    if (collider->GetShape() == nullptr)
    {
        GameObject* gameObject = collider->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
        WriteStruct(transform != nullptr ? transform->GetPosition() : *position, out);
        return;
    }
    const AABB bounds = collider->GetBounds();
    Vector3f point;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float center = (&bounds.m_Center.x)[axis], extent = (&bounds.m_Extent.x)[axis];
        (&point.x)[axis] = std::clamp((&position->x)[axis], center - extent, center + extent);
    }
    WriteStruct(point, out);
}

// The closest point with the collider's own world position and rotation.
void Collider_ClosestPoint(MonoObject* self, const Vector3f* position, Vector3f* out)
{
    const Collider* collider = NativeObjectOrRaise<Collider>(self);
    if (collider == nullptr)
        return;
    GameObject* gameObject = collider->GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    if (transform == nullptr)
    {
        WriteStruct(*position, out);
        return;
    }
    WriteStruct(ClosestPointOfColliderShape(*collider, transform->GetPosition(), transform->GetRotation(), *position),
                out);
}

void RegisterColliderCalls()
{
    using C = Collider;
    const BindingEntry entries[] = {
        {"get_enabled", BindingFunction(&GetBool<C, &C::GetEnabled>)},
        {"set_enabled", BindingFunction(&SetBool<C, &C::SetEnabled>)},
        {"get_attachedRigidbody", BindingFunction(&Collider_get_attachedRigidbody)},
        {"get_isTrigger", BindingFunction(&GetBool<C, &C::GetIsTrigger>)},
        {"set_isTrigger", BindingFunction(&SetBool<C, &C::SetIsTrigger>)},
        {"get_contactOffset", BindingFunction(&GetValue<C, float, &C::GetContactOffset>)},
        {"set_contactOffset", BindingFunction(&SetValue<C, float, &C::SetContactOffset>)},
        {"get_sharedMaterial", BindingFunction(&Collider_get_sharedMaterial)},
        {"set_sharedMaterial", BindingFunction(&Collider_set_material)},
        {"get_material", BindingFunction(&Collider_get_material)},
        {"set_material", BindingFunction(&Collider_set_material)},
        {"INTERNAL_get_bounds", BindingFunction(&Collider_get_bounds)},
        {"INTERNAL_CALL_ClosestPointOnBounds", BindingFunction(&Collider_ClosestPointOnBounds)},
        {"INTERNAL_CALL_ClosestPoint", BindingFunction(&Collider_ClosestPoint)},
    };
    RegisterBindings("OrvexEngine.Collider", entries);
}

// --- the primitives --------------------------------------------------------------------------

void RegisterPrimitiveCalls()
{
    using B = BoxCollider;
    const BindingEntry box[] = {
        {"INTERNAL_get_center", BindingFunction(&GetRecord<B, Vector3f, &B::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&SetRecord<B, Vector3f, &B::SetCenter>)},
        {"INTERNAL_get_size", BindingFunction(&GetRecord<B, Vector3f, &B::GetSize>)},
        {"INTERNAL_set_size", BindingFunction(&SetRecord<B, Vector3f, &B::SetSize>)},
    };
    RegisterBindings("OrvexEngine.BoxCollider", box);
    using S = SphereCollider;
    const BindingEntry sphere[] = {
        {"INTERNAL_get_center", BindingFunction(&GetRecord<S, Vector3f, &S::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&SetRecord<S, Vector3f, &S::SetCenter>)},
        {"get_radius", BindingFunction(&GetValue<S, float, &S::GetRadius>)},
        {"set_radius", BindingFunction(&SetValue<S, float, &S::SetRadius>)},
    };
    RegisterBindings("OrvexEngine.SphereCollider", sphere);
    using K = CapsuleCollider;
    const BindingEntry capsule[] = {
        {"INTERNAL_get_center", BindingFunction(&GetRecord<K, Vector3f, &K::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&SetRecord<K, Vector3f, &K::SetCenter>)},
        {"get_radius", BindingFunction(&GetValue<K, float, &K::GetRadius>)},
        {"set_radius", BindingFunction(&SetValue<K, float, &K::SetRadius>)},
        {"get_height", BindingFunction(&GetValue<K, float, &K::GetHeight>)},
        {"set_height", BindingFunction(&SetValue<K, float, &K::SetHeight>)},
        {"get_direction", BindingFunction(&GetValue<K, int32_t, &K::GetDirection>)},
        {"set_direction", BindingFunction(&SetValue<K, int32_t, &K::SetDirection>)},
    };
    RegisterBindings("OrvexEngine.CapsuleCollider", capsule);
}

// --- MeshCollider ------------------------------------------------------------------------------

MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    const MeshCollider* collider = NativeObjectOrRaise<MeshCollider>(self);
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider->GetSharedMesh().Resolve()) : nullptr;
}

void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    if (MeshCollider* collider = NativeObjectOrRaise<MeshCollider>(self))
        collider->SetSharedMesh(NativeObjectOf<Mesh>(mesh));
}

void RegisterMeshColliderCalls()
{
    using M = MeshCollider;
    const BindingEntry entries[] = {
        {"get_sharedMesh", BindingFunction(&MeshCollider_get_sharedMesh)},
        {"set_sharedMesh", BindingFunction(&MeshCollider_set_sharedMesh)},
        {"get_convex", BindingFunction(&GetBool<M, &M::GetConvex>)},
        {"set_convex", BindingFunction(&SetBool<M, &M::SetConvex>)},
        {"get_inflateMesh", BindingFunction(&GetBool<M, &M::GetInflateMesh>)},
        {"set_inflateMesh", BindingFunction(&SetBool<M, &M::SetInflateMesh>)},
        {"get_skinWidth", BindingFunction(&GetValue<M, float, &M::GetSkinWidth>)},
        {"set_skinWidth", BindingFunction(&SetValue<M, float, &M::SetSkinWidth>)},
    };
    RegisterBindings("OrvexEngine.MeshCollider", entries);
}

// --- PhysicMaterial ------------------------------------------------------------------------------

void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    auto* material = static_cast<PhysicMaterial*>(
        Object::Produce(&PhysicMaterial::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (material == nullptr)
        return;
    material->Reset();
    material->ResetFromContext();
    material->AwakeAfterLoad(Bindings::kAwakeFromScript);
    material->SetName(name != nullptr ? Scripting::StringToUTF8(name).c_str() : "");
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, material);
}

// The retired second frictions: 0, and setting them changes nothing.
float RetiredFriction(MonoObject* self)
{
    NativeObjectOrRaise<PhysicMaterial>(self);
    return 0.0f;
}

void SetRetiredFriction(MonoObject* self, float)
{
    NativeObjectOrRaise<PhysicMaterial>(self);
}

void RegisterMaterialCalls()
{
    using M = PhysicMaterial;
    const BindingEntry entries[] = {
        {"Internal_CreateDynamicsMaterial", BindingFunction(&PhysicMaterial_Internal_CreateDynamicsMaterial)},
        {"get_dynamicFriction", BindingFunction(&GetValue<M, float, &M::GetDynamicFriction>)},
        {"set_dynamicFriction", BindingFunction(&SetValue<M, float, &M::SetDynamicFriction>)},
        {"get_staticFriction", BindingFunction(&GetValue<M, float, &M::GetStaticFriction>)},
        {"set_staticFriction", BindingFunction(&SetValue<M, float, &M::SetStaticFriction>)},
        {"get_bounciness", BindingFunction(&GetValue<M, float, &M::GetBounciness>)},
        {"set_bounciness", BindingFunction(&SetValue<M, float, &M::SetBounciness>)},
        {"get_frictionCombine", BindingFunction(&GetValue<M, int32_t, &M::GetFrictionCombine>)},
        {"set_frictionCombine", BindingFunction(&SetValue<M, int32_t, &M::SetFrictionCombine>)},
        {"get_bounceCombine", BindingFunction(&GetValue<M, int32_t, &M::GetBounceCombine>)},
        {"set_bounceCombine", BindingFunction(&SetValue<M, int32_t, &M::SetBounceCombine>)},
        {"get_dynamicFriction2", BindingFunction(&RetiredFriction)},
        {"set_dynamicFriction2", BindingFunction(&SetRetiredFriction)},
        {"get_staticFriction2", BindingFunction(&RetiredFriction)},
        {"set_staticFriction2", BindingFunction(&SetRetiredFriction)},
    };
    RegisterBindings("OrvexEngine.PhysicMaterial", entries);
}
} // namespace

void RegisterColliderInternalCalls()
{
    RegisterColliderCalls();
    RegisterPrimitiveCalls();
    RegisterMeshColliderCalls();
    RegisterMaterialCalls();
}
