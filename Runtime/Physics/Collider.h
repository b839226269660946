#pragma once

// The collider base (class id 56, abstract): owns at most one kit shape and
// puts it on the actor of the nearest active rigid body (its own game
// object's, else the nearest ancestor's), or on a static actor of its own.
// It writes the shape's flags (trigger, simulation, query) and both sets of
// filter data (word 0 the layer and the contact-report bits, word 1 the
// collider's slot in the module's collider registry, word 2 the actor kind,
// continuous-detection and collisions-off bits), follows enable, activation,
// layer, hierarchy and transform changes, and keeps the sorted list of the
// colliders it must not collide with. The concrete colliders supply the
// geometry and the pose of their centre.
//
// Filter word 1 holds a 32-bit registry slot (0 = none), never a pointer:
// the registry changes only between steps, so the filter shader on the
// kit's worker threads reads it without a lock.
//
// Threading: main thread, outside the scene's step.
// Ownership: the collider owns its shape and its static actor.

#include <cstdint>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
class Transform;

// The collider of a registry slot (null for 0 or a free slot).
Collider* ColliderFromRegistrySlot(uint32_t slot);

// Which shape flags a collider's shape gets: a trigger only reports and
// answers queries; a triangle mesh or height field on a non-kinematic body
// only answers queries; everything else simulates too.
orvexpx::PxShapeFlags ColliderShapeFlags(orvexpx::PxShapeFlags current, bool isTrigger,
                                         orvexpx::PxGeometryType::Enum geometry, bool onNonKinematicBody);

class Collider : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Collider(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Collider, Component)

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    // The user data of the shape's actor.
    Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds() const;
    // Builds the kit geometry and calls CreateShapeAndActor; `ignore` is a
    // body about to go away.
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    // Releases the shape (and the own static actor).
    virtual void Cleanup();
    void ReCreate();
    void CreateWhenActive();
    // The world pose of the collider (the Transform's, without scale).
    virtual Matrix4x4f GetGlobalPoseMatrix() const;
    virtual void TransformChanged(int32_t changeMask);
    virtual void UpdateStaticActorPose();

    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignore) const;
    void CreateShapeAndActor(const orvexpx::PxGeometry& geometry, Rigidbody* ignore);
    void SetMaterial(PhysicMaterial* material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void UpdateRigidbodyMass();

    // The per-collider ignore list, kept sorted and symmetric by the caller.
    void AddIgnoredCollider(Collider& other);
    void RemoveIgnoredCollider(Collider& other);
    bool IgnoresCollider(const Collider& other) const;

    // The reciprocal of the terrain's size (x, y, z) a terrain collider
    // caches with its shape, for a raycast hit's texture coordinate; false
    // for every other collider.
    virtual bool GetInverseTerrainSize(Vector3f& inverseSize) const
    {
        (void)inverseSize;
        return false;
    }
    // The world position of the collider's Transform (zero without one).
    Vector3f GetTransformPosition() const;

    orvexpx::PxShape* GetShape() const { return m_Shape; }
    uint32_t GetRegistrySlot() const { return m_RegistrySlot; }
    void OnLayersChanged();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void SetEnabled(bool enabled) override;
    bool GetEnabled() const override { return m_Enabled; }
    bool HasEnabledFlag() const override { return true; }
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesChanged(uint32_t mask) override;

protected:
    // The pose of the collider relative to the body's Transform; false (with
    // the error naming the collider's scene path) when not finite.
    bool PoseRelativeToBody(const Rigidbody& body, orvexpx::PxTransform& pose) const;
    Transform* GetTransformPtr() const;
    // A shape another kit object made and owns (a character's controller):
    // kept as this collider's shape with its registry slot, user data and
    // filter data (layer and slot); null forgets the shape without
    // releasing it.
    void AdoptShape(orvexpx::PxShape* shape);
    // After a transform change: a static shape's actor takes the pose, a
    // body's shape its pose relative to the body (waking it), and the body
    // recomputes its mass when the collider sits elsewhere, the scale
    // changed (bit 8) or the mask asks (bit 31).
    void ShapeFollowsTransform(int32_t changeMask);
    // The primitives' world pose from the matrix.
    orvexpx::PxTransform GlobalPose() const;
    // For colliders without a shape (wheels): the registry slot, taken on
    // first use, and the stored enabled flag for their own transfer order.
    uint32_t EnsureRegistrySlot();
    bool& EnabledField() { return m_Enabled; }

private:
    orvexpx::PxMaterial* ChooseKitMaterial() const;
    void WriteFilterData(orvexpx::PxRigidActor& actor, int32_t ccdMode, bool detectionDisabled);

    PPtr<PhysicMaterial> m_Material;
    orvexpx::PxShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    dynamic_array<Collider*> m_IgnoredColliders;
    float m_ContactOffset = 0.0f;
    uint32_t m_RegistrySlot = 0;
};
