#pragma once

// Three of the joints over the joint base: the hinge (class id 59: one
// turning axis with a motor, a spring and angle limits, on a kit revolute
// joint, or a kit six-degree joint while only the spring acts), the spring
// joint (145: the anchors' distance within a range, pulled by a spring, on a
// kit distance joint) and the fixed joint (138: the relative pose the bodies
// had when its frames were computed, on a kit fixed joint). Their setters
// clamp silently and push only while the kit joint is alive.
//
// Threading: main thread, outside the scene's step.
// Ownership: as the joint base's.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointRecords.h"

namespace orvexpx
{
struct PxTransform;
}

class HingeJoint : public Joint
{
    DECLARE_OBJECT_SERIALIZE()

public:
    HingeJoint(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(HingeJoint, Joint)

    void Create() override;
    void CheckConsistency() override;

    void SetMotor(const JointMotor& motor);
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetLimits(const JointLimits& limits);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetSpring(const JointSpring& spring);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetUseLimits(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseSpring(bool use);
    bool GetUseSpring() const { return m_UseSpring; }
    // Degrees in (-180, 180] and degrees per second; 0 without kit joint.
    float GetAngle() const;
    float GetVelocity() const;

    // The kit joint is a six-degree one (spring mode at its making).
    bool UsesSpringKind() const;

    void ApplyLimits();
    void ApplyUseLimits();
    void ApplyMotor();
    void ApplyUseMotor();
    void ApplySpring();

protected:
    bool ReplaceNonFiniteValues() override;

private:
    bool SpringMode() const { return m_UseSpring && !m_UseMotor; }
    // Makes the kit joint anew with the remembered local poses.
    void RecreateKitJoint();
    void ApplySettings(const orvexpx::PxTransform& pose0, const orvexpx::PxTransform& pose1);
    // A switch of kind: the new kind's kit joint with the old frames.
    void SwitchKind();
    // The world hinge axis: the own actor's rotation applied to the axis.
    Vector3f WorldHingeAxis() const;

    bool m_UseSpring;
    JointSpring m_Spring;
    bool m_UseMotor;
    JointMotor m_Motor;
    bool m_UseLimits;
    JointLimits m_Limits;
    Quaternionf m_ReferenceRotation = Quaternionf::Identity();
};

class SpringJoint : public Joint
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SpringJoint(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(SpringJoint, Joint)

    void Create() override;
    void Reset() override;
    void CheckConsistency() override;

    void SetSpring(float spring);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float damper);
    float GetDamper() const { return m_Damper; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetTolerance(float tolerance);
    float GetTolerance() const { return m_Tolerance; }

protected:
    bool ReplaceNonFiniteValues() override;

private:
    void PushDistances();

    float m_Spring = 0.0f;
    float m_Damper = 0.0f;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.0f;
};

class FixedJoint : public Joint
{
    DECLARE_OBJECT_SERIALIZE()

public:
    FixedJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

    ORVEX_DECLARE_CLASS(FixedJoint, Joint)

    void Create() override;
    void Reset() override;
};

// The largest spring-joint distance: one hundredth of the largest float.
constexpr float kMaxSpringJointDistance = 3.4028236e36f;
