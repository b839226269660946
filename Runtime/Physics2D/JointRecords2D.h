#pragma once

// The small value records of the 2D joints: a motor (speed and maximum
// force or torque), the hinge's angle limits, the slider's translation
// limits and the wheel's suspension. They are stored nested inside their
// joints under their own type names and go to and from scripts by address
// in the same field order, so their layout is fixed: plain 32-bit floats.
// Clamping, unit conversion and the effect on the solver joint belong to the
// joint that owns a record.
//
// Threading: main thread, with their joints. Ownership: plain values.

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;

    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;

    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;

    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;

    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
};

static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointAngleLimits2D) == 8 && sizeof(JointTranslationLimits2D) == 8 &&
                  sizeof(JointSuspension2D) == 12,
              "scripts pass the joint records by address");
