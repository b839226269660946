#pragma once

// The character controller (class id 143): a collider that moves a
// character as an upright capsule through the kit's character-controller
// library (a capsule controller of the scene's controller manager), not by
// forces. Scripts move it with Move (a displacement) or SimpleMove (a speed
// with gravity built in); each move sets the collision flags (1 sides, 2
// above, 4 below) and the velocity, moves the Transform with it, and sends
// "OnControllerColliderHit" for every shape it touched (only when the game
// object has a receiver). The controller's capsule shape is the collider's
// shape, so bodies, triggers and queries see the character like any
// collider. It is never a trigger.
//
// The controller manager of the scene is made with the first controller and
// released with the scene (the characters lose their controllers then).
//
// Threading: main thread, outside the scene's step. Hits are queued inside
// the kit's move on the calling thread and taken over before any message.
// Ownership: the component owns its kit controller (and so its actor).

#include <cstdint>

#include "Kits/PhysX/include/PxCharacter.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/Physics/Collider.h"

class CharacterController;

// The root-motion record of "OnAnimatorMoveBuiltin".
struct CharacterRootMotion
{
    Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf rotation = Quaternionf::Identity();
    float gravityWeight = 0.0f;
    bool handled = false;
};

// The capsule of a scaled character: |height * s.y| (at least 1e-5), radius
// * max(|s.x|, |s.z|); the kit's radius (at least 1e-5) and cylinder height
// (scaled height - 2 scaled radius, at least 1e-5).
struct ScaledCapsule
{
    float scaledHeight = 0.0f;
    float scaledRadius = 0.0f;
    float kitRadius = 0.0f;
    float kitHeight = 0.0f;
};
ScaledCapsule ComputeScaledCapsule(float height, float radius, const Vector3f& lossyScale);

// The kit's query filter while a character moves: its own shape and the
// colliders on or below its game object are ignored, so are layers and
// colliders the character ignores; everything else blocks.
class ControllerQueryFilter : public orvexpx::PxQueryFilterCallback
{
public:
    orvexpx::PxQueryHitType::Enum preFilter(const orvexpx::PxFilterData& filterData, const orvexpx::PxShape* shape,
                                            const orvexpx::PxRigidActor* actor,
                                            orvexpx::PxHitFlags& queryFlags) override;
    orvexpx::PxQueryHitType::Enum postFilter(const orvexpx::PxFilterData& filterData,
                                             const orvexpx::PxQueryHit& hit) override;
    const orvexpx::PxShape* ownShape = nullptr;
};

class CharacterController : public Collider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    CharacterController(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CharacterController, Collider)

    enum CollisionFlags : uint32_t
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4,
    };

    uint32_t Move(const Vector3f& motion);
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    // For every character of the scene.
    void SetEnableOverlapRecovery(bool enable);
    float GetFallSpeed() const { return m_FallSpeed; }
    orvexpx::PxController* GetController() const { return m_Controller; }
    ScaledCapsule GetScaledCapsule() const;
    // Logs what makes the controller impossible; true when nothing does.
    bool Validate() const;
    void ApplyRootMotion(CharacterRootMotion& motion);

    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() const override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int32_t changeMask) override;

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    // The scene's controller manager is going: every character drops its
    // controller first.
    static void ReleaseControllerManager();

private:
    Vector3f WorldCenter() const;
    void ApplyScaledCapsule();

    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_SkinWidth = 0.08f;
    float m_MinMoveDistance = 0.001f;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};

    orvexpx::PxController* m_Controller = nullptr;
    ControllerQueryFilter m_QueryFilter;
    bool m_DetectCollisions = true;
    float m_FallSpeed = 0.0f;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_SimpleMoveSpeed{0.0f, 0.0f, 0.0f};
    uint32_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
    bool m_EnableOverlapRecovery = true;
    // Set while a move writes the Transform: the character's own transform
    // reaction does not run for that write.
    bool m_WritingTransform = false;
    ListNode<CharacterController> m_LiveNode;
};
