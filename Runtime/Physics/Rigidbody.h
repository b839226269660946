#pragma once

// The rigid-body component (class id 54): makes its game object a simulated
// body. It owns one dynamic kit actor, on which the colliders of its game
// object and of descendants without a nearer body put their shapes. It keeps
// the actor's mass, inertia, damping, gravity, kinematic state, continuous
// detection and solver counts in step with its fields, makes a new actor
// when its game object is activated or deactivated (carrying velocities,
// solver counts, the sleep threshold and a user-set centre of mass and
// inertia over), follows its Transform, recomputes its mass distribution
// when its shapes change, corrects the simulated motion for its freeze
// constraints and files itself in the manager's depth buckets so parents
// are written back before their children.
//
// Threading: main thread, outside the scene's step.
// Ownership: the body owns its actor; the shapes on it belong to their
// colliders.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace orvexpx
{
class PxRigidDynamic;
class PxRigidActor;
class PxVehicleNoDrive;
struct PxWheelQueryResult;
} // namespace orvexpx

// Freeze bits of "m_Constraints".
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezeRotation = 112,
    kFreezeAll = 126,
};

constexpr float kMinRigidbodyMass = 1e-7f;
constexpr float kMaxRigidbodyMass = 1e9f;
// 1e-7 .. 1e9; a non-finite mass becomes 1.
float ClampRigidbodyMass(float mass);

// A script force mode (0 force, 1 impulse, 2 velocity change, 5
// acceleration) as the kit takes it for a force on a body of `mass`.
struct KitForce
{
    Vector3f vector;
    int32_t kitMode;
};
KitForce ConvertForceMode(const Vector3f& force, int32_t mode, float mass);
// A script torque mode as the kit's (1, 2, 5 -> 1, 2, 3, else 0).
int32_t ConvertTorqueMode(int32_t mode);
// Finite components and a norm within 0.01 of 1.
bool IsUnitRotation(const Quaternionf& rotation);

// Wakes a dynamic, non-kinematic actor in a scene that sleeps.
void WakeUpRigidActor(orvexpx::PxRigidActor* actor);

class MeshCollider;

class Rigidbody : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Rigidbody(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Rigidbody, Component)

    void Reset() override;
    // The mass kept above 1e-7; the other read values checked.
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int32_t deactivationMode) override;

    // An actor whose scene membership is `active` (a new one when it
    // changes, carrying the old one's state over).
    void CreateActor(bool active);
    // Releases the actor, its colliders' shapes first; with
    // `recreateColliders` they look for another body or become static.
    void ReleaseActor(bool recreateColliders);
    void SyncPoseFromTransform();
    void UpdateMassDistribution();
    void SetIsKinematic(bool kinematic);
    bool IsKinematic() const { return m_IsKinematic; }
    void ApplyConstraints();
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void OnTransformChanged(int32_t mask);
    void PlaceInDepthBucket();

    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    bool GetUseGravity() const { return m_UseGravity; }
    int32_t GetInterpolation() const { return m_Interpolate; }
    // 0 none, 1 interpolate, 2 extrapolate; other values are refused.
    void SetInterpolation(int32_t mode);
    // A node in the manager's interpolated list while the body interpolates
    // and is in the scene; none otherwise.
    void UpdateInterpolationNode();
    RigidbodyInterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    // A user-set centre of mass (no longer automatic).
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetCenterOfMass() const;
    // A user-set inertia tensor (no longer automatic); non-finite or
    // negative components are refused.
    void SetInertiaTensor(const Vector3f& tensor);
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);

    // The script surface. Forces do nothing outside the scene, on a
    // kinematic body or for an exact zero vector; rotations that are not of
    // unit length log "Rotation quaternions must be unit length." and do
    // nothing.
    void AddForce(const Vector3f& force, int32_t mode);
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int32_t mode);
    // The nearest point of the shapes' world boxes (the world centre of mass
    // without shapes) and its squared distance.
    Vector3f ClosestPointOnBounds(const Vector3f& position, float* squaredDistance = nullptr) const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    // At the actor's position plus the offset in world axes.
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    Vector3f GetWorldCenterOfMass() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetUseGravity(bool use);
    // The kit mass from the density; "m_Mass" keeps its value.
    void SetDensity(float density);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void ResetCenterOfMass();
    void ResetInertiaTensor();

    // Values the kit actor holds, read and written as they are (zero, false
    // or identity without an actor).
    float GetActorMass() const;
    float GetActorDrag() const;
    float GetActorAngularDrag() const;
    bool GetActorUseGravity() const;
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    Vector3f GetAngularVelocity() const;
    Quaternionf GetInertiaTensorRotation() const;
    Vector3f GetInertiaTensor() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void Sleep();
    bool IsSleeping() const;
    void WakeUp();
    // Solver counts: set clamped to 1..255, the other count kept.
    int32_t GetSolverIterations() const;
    void SetSolverIterations(int32_t count);
    int32_t GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int32_t count);

    orvexpx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    bool GetTransformDrivesPose() const { return m_TransformDrivesPose; }
    RigidbodyListNode& GetDepthBucketLink() { return m_DepthBucketLink; }
    // The concave mesh colliders attached to (or refused by) this body; they
    // are re-created around a change of the kinematic state.
    void LinkNonConvexMeshCollider(ListNode<MeshCollider>& node) { m_NonConvexMeshColliders.push_back(node); }
    // The kit vehicle its wheel colliders build (Runtime/Physics/Vehicles),
    // its wheel results (one per slot) and its index in the vehicles
    // module's registry; null, null and -1 without wheels.
    orvexpx::PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    orvexpx::PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    int32_t GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicle(orvexpx::PxVehicleNoDrive* vehicle, orvexpx::PxWheelQueryResult* results)
    {
        m_Vehicle = vehicle;
        m_WheelQueryResults = results;
    }
    void SetVehicleIndex(int32_t index) { m_VehicleIndex = index; }

private:
    void ApplyActorSettings();
    // Zeroes the components on frozen position axes.
    Vector3f WithoutFrozenPosition(const Vector3f& velocity) const;
    Vector3f WithoutFrozenRotation(const Vector3f& velocity) const;
    void ApplyKinematicTarget(const Vector3f* position, const Quaternionf* rotation);
    void FreeInterpolationNode();
    // The actor when a force may act on it.
    orvexpx::PxRigidDynamic* PushableActor(const Vector3f& vector) const;

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;

    orvexpx::PxRigidDynamic* m_Actor = nullptr;
    bool m_InScene = false;
    bool m_AutomaticInertiaTensor = true;
    bool m_AutomaticCenterOfMass = true;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_TransformDrivesPose = false;
    RigidbodyListNode m_DepthBucketLink;
    RigidbodyInterpolationNode* m_InterpolationNode = nullptr;
    List<MeshCollider> m_NonConvexMeshColliders;
    orvexpx::PxVehicleNoDrive* m_Vehicle = nullptr;
    orvexpx::PxWheelQueryResult* m_WheelQueryResults = nullptr;
    int32_t m_VehicleIndex = -1;
};
