#pragma once

// The concrete 2D joints over Joint2D (Joint2D.h), each filling one kind of
// solver joint definition:
// - DistanceJoint2D (232): the anchors at a distance (solver distance
//   joint), or at most that distance (rope joint) with maxDistanceOnly.
// - SpringJoint2D (231): a distance joint that is a damped spring.
// - FixedJoint2D (255): a weld, optionally soft, that keeps its relative
//   angle across re-creations.
// - FrictionJoint2D (256): resists relative motion up to a force and torque.
// - RelativeJoint2D (254): drives the own body to an offset from the
//   connected one (motor joint); no anchors.
// - TargetJoint2D (257): pulls an anchor of the own body to a world target
//   (mouse joint) against the ground body; its connection is fixed.
// - HingeJoint2D (233): rotation about a shared point (revolute joint) with
//   a motor and angle limits, degrees on this side.
// - SliderJoint2D (234): translation along an axis (prismatic joint) with a
//   motor and translation limits; the axis can come from the anchors.
// - WheelJoint2D (235): a wheel on a sprung axis with a motor; it needs a
//   connected body.
// Setters clamp, store and write the live solver joint when one exists, or
// re-create it when its structure changes. The distance joints' code is in
// DistanceJoints2D.cpp, the relative and target joints' in
// OffsetJoints2D.cpp, the motor joints' in MotorJoints2D.cpp.
//
// Threading: main thread, outside the world's step. Ownership: as Joint2D.

#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/JointRecords2D.h"

class DistanceJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(DistanceJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool flag) { m_AutoConfigureDistance = flag; }
    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool flag);

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

class SpringJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SpringJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(SpringJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool flag) { m_AutoConfigureDistance = flag; }
    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

// The weld and the hinge and slider keep the live joint's reference angle
// across a re-creation that does not reset it.
class ReferenceAngleKeeper2D
{
public:
    // Before the base destruction: forget the angle, or save `live`.
    void Keep(bool reset, const float* live)
    {
        if (reset)
            m_HasSaved = false;
        else if (live != nullptr)
        {
            m_Saved = *live;
            m_HasSaved = true;
        }
    }
    // The saved angle, else `measured`.
    float Choose(float measured) const { return m_HasSaved ? m_Saved : measured; }
    bool HasSaved() const { return m_HasSaved; }

private:
    bool m_HasSaved = false;
    float m_Saved = 0.0f;
};

class FixedJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    FixedJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(FixedJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;
    void DestroyJoint(bool resetReferenceAngle) override;

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    // Degrees; 0 without a solver joint.
    float GetReferenceAngle() const;

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
    ReferenceAngleKeeper2D m_ReferenceAngle;
};

class FrictionJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    FrictionJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(FrictionJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};

class RelativeJoint2D : public Joint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    RelativeJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(RelativeJoint2D, Joint2D)

    void Reset() override;
    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool flag) { m_AutoConfigureOffset = flag; }
    // The live joint's value, else the stored one.
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    // Degrees.
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // The world point the joint drives the own body to; (0, 0) without a
    // solver joint.
    Vector2f GetTarget() const;

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset{0.0f, 0.0f};
    float m_AngularOffset = 0.0f;
};

class TargetJoint2D : public Joint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TargetJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(TargetJoint2D, Joint2D)

    void Reset() override;
    // The target is the game object's world position.
    void ResetFromContext() override;
    void CheckConsistency() override;
    void CreateJoint() override;
    bool ConnectedBodyIsBodyA() const override { return true; }
    bool HasConfigurableConnection() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool flag) { m_AutoConfigureTarget = flag; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    Vector2f m_Anchor{0.0f, 0.0f};
    Vector2f m_Target{0.0f, 0.0f};
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};

class HingeJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    HingeJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(HingeJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;
    void DestroyJoint(bool resetReferenceAngle) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Clamps, turns the motor on and drives the live joint (radians).
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    // Clamps, turns the limits on and limits the live joint.
    void SetLimits(const JointAngleLimits2D& limits);
    // The live joint's values (degrees), 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
    ReferenceAngleKeeper2D m_ReferenceAngle;
};

class SliderJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SliderJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(SliderJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;
    void DestroyJoint(bool resetReferenceAngle) override;

    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool flag) { m_AutoConfigureAngle = flag; }
    float GetAngle() const { return m_Angle; }
    // Degrees; re-creates a live joint, measuring its reference angle again.
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
    ReferenceAngleKeeper2D m_ReferenceAngle;
};

class WheelJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    WheelJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    ORVEX_DECLARE_CLASS(WheelJoint2D, AnchoredJoint2D)

    void Reset() override;
    void CreateJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Stored unclamped; drives the live joint (radians).
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    float GetJointSpeed() const;
    float GetJointAngle() const;
    float GetMotorTorque(float timeStep) const;

protected:
    void ClampStoredValues() override;
    void ApplyAnimatedValues() override;

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};
