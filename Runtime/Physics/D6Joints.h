#pragma once

// The two joints on the kit's six-degree joint: the character joint (class
// id 144: linear axes locked, the twist about the primary axis between a low
// and a high limit, the swing within a cone, for ragdolls) and the
// configurable joint (153: per-axis motions, linear and angular limits with
// soft-limit springs, drives towards a target pose and velocities, a
// rotation drive mode, projection, axes in world space and swapped bodies).
// Their setters clamp silently and push only while the kit joint is alive;
// version-1 data with the older soft limits that kept their own springs is
// read into the current fields.
//
// Threading: main thread, outside the scene's step.
// Ownership: as the joint base's.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointRecords.h"

class CharacterJoint : public Joint
{
    DECLARE_OBJECT_SERIALIZE()

public:
    CharacterJoint(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CharacterJoint, Joint)

    // The slot after the joint base's: stores the secondary axis and
    // recomputes the frames' rotations.
    virtual void SetSwingAxis(const Vector3f& axis);
    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }

    void Create() override;
    void Reset() override;
    void CheckConsistency() override;
    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetEnableProjection(bool enable);
    bool GetEnableProjection() const { return m_EnableProjection; }
    void SetProjectionDistance(float distance);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionAngle(float angle);
    float GetProjectionAngle() const { return m_ProjectionAngle; }

protected:
    bool ReplaceNonFiniteValues() override;

private:
    // The limit into the kit's twist pair (its lower or upper angle) or
    // swing cone (its y or z angle), with its restitution and contact
    // distance.
    void PushTwistLimit(const SoftJointLimit& limit, bool upper);
    void PushSwingLimit(const SoftJointLimit& limit, bool second);

    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
};

// The configurable joint's motions: the kit's numbers.
enum ConfigurableJointMotion : int32_t
{
    kJointMotionLocked = 0,
    kJointMotionLimited = 1,
    kJointMotionFree = 2,
};

class ConfigurableJoint : public Joint
{
    DECLARE_OBJECT_SERIALIZE()

public:
    ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(ConfigurableJoint, Joint)

    // The six motions by index: x, y, z, angular x, y, z.
    enum MotionAxis
    {
        kX,
        kY,
        kZ,
        kAngularX,
        kAngularY,
        kAngularZ,
        kMotionAxisCount
    };
    // The six drives by index: x, y, z, angular x, angular yz, slerp.
    enum DriveIndex
    {
        kXDrive,
        kYDrive,
        kZDrive,
        kAngularXDrive,
        kAngularYZDrive,
        kSlerpDrive,
        kDriveCount
    };
    // The three limit springs: linear, angular x, angular yz.
    enum LimitSpringIndex
    {
        kLinearLimitSpring,
        kAngularXLimitSpring,
        kAngularYZLimitSpring,
        kLimitSpringCount
    };

    void Create() override;
    void Reset() override;
    void CheckConsistency() override;
    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    // Pushes every setting to a living kit joint.
    void ApplySettings();

    void SetSecondaryAxis(const Vector3f& axis);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetMotion(MotionAxis axis, int32_t motion);
    int32_t GetMotion(MotionAxis axis) const { return m_Motions[axis]; }
    void SetLimitSpring(LimitSpringIndex index, const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetLimitSpring(LimitSpringIndex index) const { return m_LimitSprings[index]; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetDrive(DriveIndex index, const JointDrive& drive);
    const JointDrive& GetDrive(DriveIndex index) const { return m_Drives[index]; }
    void SetTargetPosition(const Vector3f& position);
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetRotationDriveMode(int32_t mode);
    int32_t GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetProjectionMode(int32_t mode);
    int32_t GetProjectionMode() const { return m_ProjectionMode; }
    void SetProjectionDistance(float distance);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionAngle(float angle);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetConfiguredInWorldSpace(bool worldSpace);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetSwapBodies(bool swap);
    bool GetSwapBodies() const { return m_SwapBodies; }

protected:
    bool ReplaceNonFiniteValues() override;
    bool AreBodiesSwapped() const override { return m_SwapBodies; }

private:
    void ApplyIfAlive();
    void PushDriveTargets();

    Vector3f m_SecondaryAxis;
    int32_t m_Motions[kMotionAxisCount];
    SoftJointLimitSpring m_LimitSprings[kLimitSpringCount];
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    Vector3f m_TargetPosition;
    Vector3f m_TargetVelocity;
    JointDrive m_Drives[kDriveCount];
    Quaternionf m_TargetRotation;
    Vector3f m_TargetAngularVelocity;
    int32_t m_RotationDriveMode;
    int32_t m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
};
