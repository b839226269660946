#pragma once

// The base of the 2D joint components. Joint2D (class id 230, abstract)
// links the solver body of the Rigidbody2D on its game object with the
// solver body of a connected Rigidbody2D, or with the world's static ground
// body when none is connected, through at most one solver joint. It keeps
// the stored fields every joint shares, creates, destroys and re-creates the
// solver joint with the behaviour's life cycle and the setters, refuses a
// joint that connects a body to itself, keeps the joints with a finite break
// force or torque in the breakable list the manager's fixed step walks, and
// breaks them there ("OnJointBreak2D", then the component is destroyed).
// AnchoredJoint2D (229, abstract) adds the two anchors and the connected
// anchor that is configured from the bodies' poses when the joint is made.
//
// The concrete joints only fill their solver joint definition and add their
// own properties (Joints2D.h).
//
// Threading: main thread, outside the world's step.
// Ownership: the component owns its solver joint (freed through the world);
// the breakable list only points at it, and the component leaves it when it
// is destroyed.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Physics2D/Physics2DListNode.h"

namespace orvex
{
class b2Body;
class b2Joint;
struct b2JointDef;
struct b2Vec2;
} // namespace orvex

class Rigidbody2D;
class Joint2D;

using Joint2DListNode = Physics2DListNode<Joint2D>;

class Joint2D : public Behaviour
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Joint2D(MemoryLabel label, ObjectCreationMode mode);
    ~Joint2D() override;

    ORVEX_DECLARE_CLASS(Joint2D, Behaviour)

    void Reset() override;
    // The component check, then the stored values clamped as on loading.
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // Builds the class's solver joint definition and hands it to
    // CreateJointFromDefinition; nothing while the preconditions fail.
    virtual void CreateJoint() = 0;
    // Destroys the solver joint when there is one. The joints that keep a
    // reference angle save it unless `resetReferenceAngle`.
    virtual void DestroyJoint(bool resetReferenceAngle);
    virtual bool ConnectedBodyIsBodyA() const { return false; }
    virtual bool HasConfigurableConnection() const { return true; }

    // DestroyJoint, then CreateJoint when active and enabled.
    void RecreateJoint(bool resetReferenceAngle);
    // The world is going away: the solver joint is dropped without touching it.
    void ForgetJoint();

    // Scripts.
    Rigidbody2D* GetConnectedBody() const;
    int32_t GetConnectedBodyInstanceID() const { return m_ConnectedRigidBody.GetInstanceID(); }
    // `instanceID` of a Rigidbody2D, 0 for none; anything else stores none.
    void SetConnectedBody(int32_t instanceID);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool flag);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    // Clamped to [0, +infinity]; a NaN is refused.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    // Zero without a solver joint or for a time step below 0.0001.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

    orvex::b2Joint* GetSolverJoint() const { return m_SolverJoint; }
    bool IsConfigured() const { return m_Configured; }
    bool IsBreakable() const { return m_BreakableLink.IsLinked(); }
    Joint2DListNode& GetBreakableLink() { return m_BreakableLink; }
    // The solver body of the game object's Rigidbody2D (made on demand),
    // null without one.
    orvex::b2Body* GetOwnSolverBody() const;
    // The connected Rigidbody2D's solver body (made on demand), else the
    // ground body.
    orvex::b2Body* GetConnectedSolverBody() const;

    // Registers the "m_CollideConnected" rename for every joint class.
    static void InitializeClass();

protected:
    // The joint's game object is active, and so is the connected body's
    // when one is set.
    bool CanCreateJoint(bool needsConnectedBody) const;
    // CanCreateJoint(false) with both solver bodies at hand.
    bool CanCreateJointOn(const orvex::b2Body*& own, const orvex::b2Body*& connected) const;
    // The creation steps all joints share (bodies, self-connection check,
    // the world's joint, waking, breakable registration, configured).
    void CreateJointFromDefinition(orvex::b2JointDef& definition);
    // The stored values clamped as the setters clamp them.
    virtual void ClampStoredValues();
    // Pushes animated values into the live joint (awake mode 0x10).
    virtual void ApplyAnimatedValues() {}
    // Joins or leaves the breakable list by the break values.
    void UpdateBreakableRegistration();
    // The lossy x and y scale of a component's transform, (1, 1) for none.
    static Vector2f LossyScale2D(const Component* component);

    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    float m_BreakForce;
    float m_BreakTorque;

    bool m_Configured = false;
    int32_t m_SavedConnectedBody = 0;
    orvex::b2Joint* m_SolverJoint = nullptr;
    Joint2DListNode m_BreakableLink;
};

class AnchoredJoint2D : public Joint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    ORVEX_DECLARE_CLASS(AnchoredJoint2D, Joint2D)

    void Reset() override;

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    // Each stores, then re-creates a live joint.
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    void SetAutoConfigureConnectedAnchor(bool flag);

    // The local anchors on body A and B: the stored anchors scaled by their
    // transforms' lossy scale, the connected one configured from the poses
    // (and written back) while auto-configuration applies.
    void ComputeSolverAnchors(orvex::b2Vec2& localAnchorA, orvex::b2Vec2& localAnchorB);
    // The world distance of the two local anchors on the own and the
    // connected solver body.
    float ComputeAnchorDistance(const orvex::b2Vec2& localAnchorA, const orvex::b2Vec2& localAnchorB) const;

protected:
    void ClampStoredValues() override;

    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor{0.0f, 0.0f};
    Vector2f m_ConnectedAnchor{0.0f, 0.0f};
};

// The fixed step's joint-break pass with the step's time: every breakable
// joint whose reaction force or signed reaction torque exceeds its limit is
// sent "OnJointBreak2D" (immediate destruction forbidden meanwhile) and then
// destroyed, unless the message's handlers did that already.
void BreakJoints2D(float deltaTime);
// The joints hanging on a solver body (the body's own constraint joints
// excluded): told to destroy their solver joint, or re-created. The list is
// walked with the next entry read first.
void DestroyJointsAttachedTo(orvex::b2Body& body, bool resetReferenceAngle);
void RecreateJointsAttachedTo(orvex::b2Body& body);
// The breakable joints, oldest first; for tests.
int32_t CountBreakableJoints2D();
