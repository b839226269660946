#pragma once

// The joints' value records (springs, motors, limits, soft limits and their
// springs, drives) with their stored forms and older layouts, and the
// conventions the joints follow when they hand them to the kit: degrees to
// radians, the clamp bound M and the limit contact-distance rule. The
// records hold no references and keep their raw layouts: scripts copy them
// as plain memory (Managed/PhysicsJoints.cs declares the same fields).
//
// Threading: plain values. Ownership: none.

#include <cstdint>

#include "Runtime/Serialization/Transfer/TransferForward.h"

// One step below the largest float: the bound of values with no range of
// their own.
constexpr float kJointMaxValue = 3.4028233e38f;
constexpr float kLargestFloat = 3.4028235e38f;

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
    static const char* GetTypeString() { return "JointSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;
    static const char* GetTypeString() { return "JointMotor"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct JointLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;
    static const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct JointDrive
{
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = kLargestFloat;
    static const char* GetTypeString() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The older soft limit that kept its own spring; read only.
struct SoftJointLimit_Orvex4
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit_Orvex4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(JointSpring) == 12 && sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20 &&
                  sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8 && sizeof(JointDrive) == 12,
              "the joint records are copied raw by scripts");

// value / 360 * 2 * pi in double precision.
float JointDegreesToRadians(float degrees);
// Clamps into [low, high]; NaN becomes low.
float ClampJointValue(float value, float low, float high);
// The kit contact distance of a limit with bounciness `bounciness` whose
// candidate (the caller's converted and clamped contact distance) is
// `candidate`.
float LimitContactDistance(float bounciness, float candidate);
