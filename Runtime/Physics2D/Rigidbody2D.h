#pragma once

// The 2D rigid-body component (class id 50): puts its game object, and the
// 2D colliders on it or below it without a nearer body, under one solver
// body. It owns the body's configuration (type, simulation switch, mass
// rules, drags, gravity scale, material, interpolation, sleeping,
// continuous collision, constraints as wheel joints to the ground body),
// creates and destroys the body with its life cycle, follows transform
// changes made by others, and keeps the poses the manager's write-back and
// interpolation read. The solver's mass reset reads and writes it through
// b2BodyOwner; the solver never includes this header.
//
// The motion operations (position, rotation, velocities, the one-step moves,
// forces and impulses, conversions, sleep and wake) are in
// Rigidbody2DMotion.cpp.
//
// Threading: main thread, outside the world's step.
// Ownership: the component owns its solver body and its constraint joints
// (both freed through the world); the manager's lists only point at it.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2BodyOwner.h"

namespace orvex
{
class b2Body;
class b2Joint;
} // namespace orvex

class Collider2D;
struct QueryFilter2D;
struct RaycastHit2D;
class PhysicsMaterial2D;

enum class RigidbodyType2D : int32_t
{
    Dynamic = 0,
    Kinematic = 1,
    Static = 2,
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolateNone = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

enum RigidbodySleepMode2D : int32_t
{
    kNeverSleep = 0,
    kStartAwake = 1,
    kStartAsleep = 2,
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX2D = 1,
    kFreezePositionY2D = 2,
    kFreezeRotation2D = 4,
};

enum ForceMode2D : int32_t
{
    kForceMode2DForce = 0,
    kForceMode2DImpulse = 1,
};

// A world position and rotation.
struct Physics2DPose
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation;
};

class Rigidbody2D : public Component, public orvex::b2BodyOwner
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Rigidbody2D, Component)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;

    // b2BodyOwner.
    float GetMass() const override { return m_Mass; }
    bool GetUseAutoMass() const override { return m_UseAutoMass; }
    void SetAutoMass(float mass) override;
    bool HasCustomCenterOfMass() const override { return m_UseCustomCenterOfMass; }
    orvex::b2Vec2 GetCustomCenterOfMass() const override;
    bool HasCustomInertia() const override { return m_UseCustomInertia; }
    float GetCustomInertia() const override { return m_CustomInertia; }
    void OnMassDataChanged(bool recreateJoints) override;

    // Configuration.
    RigidbodyType2D GetBodyType() const { return RigidbodyType2D(m_BodyType); }
    // Scripts pass force false (an unchanged type does nothing).
    void SetBodyType(RigidbodyType2D type, bool force = false);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool simulated, bool teleport = true);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool flag);
    void SetUseAutoMass(bool flag);
    void SetMass(float mass);
    float GetInertia() const;
    void SetInertia(float inertia);
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetWorldCenterOfMass() const;
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int32_t mode);
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    void SetFreezeRotation(bool freeze);
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);

    // Appends the colliders with fixtures on the body, sorted, once each.
    int32_t GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const;

    // The 2D queries seen from the body (Rigidbody2DQueries.cpp): each stops
    // at the first attached collider for which the collider's test holds.
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouching(const Collider2D* collider, const QueryFilter2D& filter) const;
    bool IsTouching(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(int32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Every attached collider's overlaps, without this body's colliders, in
    // one list; its final length.
    int32_t OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results) const;
    // The attached colliders' shapes swept along `direction`; each collider
    // hits the layers its own layer collides with. Hits by fraction.
    int32_t Cast(const Vector2f& direction, float distance, RaycastHit2D* buffer, int32_t capacity) const;
    int32_t Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* buffer,
                 int32_t capacity) const;
    void CreateBody();
    // The world is going away: the body and its joints are dropped without
    // touching it.
    void ForgetBody();
    // Mode 2 is the deactivation of an object being destroyed.
    void DestroyBody(int32_t mode);
    void ApplyConstraints();
    // Wakes the body (a static one is put to sleep).
    void WakeBody();
    void OnTransformChanged(int32_t mask);
    void OnLayersChanged();

    // Motion (Rigidbody2DMotion.cpp).
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    // Degrees, not wrapped.
    float GetRotation() const;
    void SetRotation(float degrees);
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    void FinishMovePosition();
    void FinishMoveRotation();
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    void AddForce(const Vector2f& force, int32_t mode = kForceMode2DForce);
    void AddRelativeForce(const Vector2f& force, int32_t mode = kForceMode2DForce);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode = kForceMode2DForce);
    void AddTorque(float torque, int32_t mode = kForceMode2DForce);
    Vector2f GetPoint(const Vector2f& point) const;
    Vector2f GetRelativePoint(const Vector2f& point) const;
    Vector2f GetVector(const Vector2f& vector) const;
    Vector2f GetRelativeVector(const Vector2f& vector) const;
    Vector2f GetPointVelocity(const Vector2f& point) const;
    Vector2f GetRelativePointVelocity(const Vector2f& point) const;
    // A dynamic body with a solver body simulates as kinematic while dragged
    // (its stored type stays); its colliders' contacts are checked again.
    void SetDragBehaviour(bool dragged);
    bool IsSleeping() const;
    void SetSleeping(bool sleep);

    // The manager's view.
    orvex::b2Body* GetBody() const { return m_Body; }
    Rigidbody2DListNode& GetDepthNode() { return m_DepthNode; }
    Rigidbody2DListNode& GetInterpolationNode() { return m_InterpolationNode; }
    Physics2DPose& GetPreviousPose() { return m_PreviousPose; }
    Physics2DPose& GetRenderedPose() { return m_RenderedPose; }
    Physics2DPose& GetCurrentPose() { return m_CurrentPose; }
    bool HasPreviousPose() const { return m_HasPreviousPose; }
    void SetHasPreviousPose(bool flag) { m_HasPreviousPose = flag; }
    bool IsWrittenByPhysics() const { return m_WrittenByPhysics; }
    void SetWrittenByPhysics(bool flag) { m_WrittenByPhysics = flag; }
    bool IsMovePositionPending() const { return m_MovePositionPending; }
    bool IsMoveRotationPending() const { return m_MoveRotationPending; }
    orvex::b2Joint* GetFreezeXJoint() const { return m_FreezeXJoint; }
    orvex::b2Joint* GetFreezeYJoint() const { return m_FreezeYJoint; }

private:
    void SetDefaults();
    void ResetInterpolationRecord();
    void RecomputeMass();
    void DestroyConstraintJoints();
    void RefreshColliders();
    void RecreateAttachedColliders();
    // Clamps and defaults every stored value as the setters would.
    void ClampFields(bool reportNonFinite);

    int32_t m_BodyType;
    bool m_Simulated;
    bool m_UseFullKinematicContacts;
    bool m_UseAutoMass;
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    PPtr<PhysicsMaterial2D> m_Material;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_Constraints;

    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CustomCenterOfMass{0.0f, 0.0f};
    float m_CustomInertia = 1.0f;
    orvex::b2Body* m_Body = nullptr;
    orvex::b2Joint* m_FreezeXJoint = nullptr;
    orvex::b2Joint* m_FreezeYJoint = nullptr;
    Rigidbody2DListNode m_DepthNode;
    Rigidbody2DListNode m_InterpolationNode;
    Physics2DPose m_PreviousPose;
    Physics2DPose m_RenderedPose;
    Physics2DPose m_CurrentPose;
    Vector2f m_SavedVelocity{0.0f, 0.0f};
    float m_SavedAngularVelocity = 0.0f;
    bool m_WrittenByPhysics = false;
    bool m_HasPreviousPose = false;
    bool m_MovePositionPending = false;
    bool m_MoveRotationPending = false;
};
