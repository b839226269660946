#pragma once

// The joint base (class id 57, abstract): constrains the Rigidbody on its
// own game object against a connected body, or the world without one,
// through one kit joint that the concrete joint makes (hinge, spring, fixed,
// character, configurable). It owns the common fields, the kit joint's
// lifecycle (made on awake and activation, released on deactivation and
// destruction, replaced when broken), the common kit set-up (actors, break
// thresholds, collision and preprocessing flags), the two joint frames
// computed from anchor and axes, the automatic connected anchor and the
// connected-body rule. A broken kit joint is reported by the physics
// manager, which sends "OnJointBreak" and destroys the component.
//
// Setters store first and push to the kit only while the kit joint is alive
// (it exists and is not broken); they never log, except the connected-body
// rule's own error. A joint whose game object has no Rigidbody (loaded data
// that lacks it) logs one error and makes no kit joint.
//
// Threading: main thread, outside the scene's step.
// Ownership: the joint owns its kit joint; the bodies are their own.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace orvexpx
{
class PxJoint;
class PxRigidActor;
} // namespace orvexpx

class Rigidbody;
class Transform;

// The frame parts a frame computation renews.
enum JointFrameFlags : int32_t
{
    kJointFrameRotations = 1,
    kJointFramePositions = 2,
    kJointFrameBoth = 3,
};

class Joint : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Joint(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Joint, Component)

    // The virtual slots, in their order.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool automatic);
    virtual void SetEnableCollision(bool enable);
    // The joint position and the primary and secondary axis in world space.
    virtual void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes or refreshes the kit joint.
    virtual void Create() = 0;
    // With an active game object and a living kit joint, ComputeFrames.
    virtual void UpdateFrames(int32_t flags);

    // Refuses the own body ("A joint can't connect the body to itself."),
    // then re-creates the kit joint when the game object is active.
    void SetConnectedBody(PPtr<Rigidbody> body);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    // The connected body when it resolves.
    Rigidbody* GetConnectedRigidbody() const;
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetBreakForce(float force);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque);
    float GetBreakTorque() const { return m_BreakTorque; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnablePreprocessing(bool enable);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    // The linear and angular force the kit joint applied; zero without one.
    void GetCurrentForceAndTorque(Vector3f& force, Vector3f& torque) const;

    void ReleaseKitJoint();
    // The common set-up after a subclass made its kit joint.
    void ApplyCommonSettings(bool swapBodies);
    void ComputeFrames(int32_t flags);
    // Rewrites the automatic connected anchor, then answers the connected
    // anchor in world space.
    Vector3f GetWorldConnectedAnchor();

    orvexpx::PxJoint* GetKitJoint() const { return m_KitJoint; }
    bool IsKitJointAlive() const;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;

protected:
    template<class TransferFunction>
    void TransferCommonHead(TransferFunction& transfer, bool withAnchors, bool withAxis);
    template<class TransferFunction>
    void TransferCommonTail(TransferFunction& transfer);
    // After a read: non-finite values back to their reset values with one
    // error naming the joint and its file, then the consistency check.
    template<class TransferFunction>
    void ValidateAfterRead(TransferFunction& transfer);
    // Replaces the non-finite values of the class; true when any was.
    virtual bool ReplaceNonFiniteValues();
    // Whether the own body is the kit joint's second actor.
    virtual bool AreBodiesSwapped() const { return false; }

    bool IsGameObjectActive() const;
    Rigidbody* GetOwnRigidbody() const;
    Transform* GetOwnTransform() const;
    // The own body's kit actor, made to exist in the scene; null (with the
    // error naming the joint, once per creation) without a Rigidbody.
    orvexpx::PxRigidActor* PrepareOwnActor();
    // The connected body's kit actor when it resolves, its game object is
    // active and it has one; null (the world) otherwise.
    orvexpx::PxRigidActor* ConnectedActor() const;
    // Wakes both actors of the kit joint.
    void WakeActors() const;
    // Keeps a living kit joint, releases a broken one and makes a new one
    // with `make` (kit physics, own actor, connected actor); false when
    // there is none after all (no Rigidbody, no kit).
    template<class Make>
    bool KeepOrMakeKitJoint(Make&& make);
    // Takes over a new kit joint (its user data is this joint); the old one
    // is released without touching the frames-dirty flag.
    void SetKitJoint(orvexpx::PxJoint* joint);
    void SetFramesDirty() { m_FramesDirty = true; }
    void SetSourcePath(const char* path) { m_SourcePath = path; }

    PPtr<Rigidbody> m_ConnectedBody;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_ConnectedAnchor;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;

private:
    void PushBreakThresholds() const;
    void PushPreprocessing() const;

    orvexpx::PxJoint* m_KitJoint = nullptr;
    bool m_FramesDirty = true;
    // The file the joint was read from, for the errors about its data.
    CoreString m_SourcePath;
};
