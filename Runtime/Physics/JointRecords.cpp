/*
 * Streams the fields of the joints' value records and supplies the numeric conventions the joint
 * classes apply before values reach the kit. The order of the Transfer calls is the order in which
 * the fields are stored, so it is part of the data format. No range is checked during a read; the
 * hinge, for one, clamps its records afterwards with the clamp function defined here.
 */
#include "Runtime/Physics/JointRecords.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Works in double and rounds once at the end, so 180 gives exactly the float 3.1415927f.
float JointDegreesToRadians(float degrees)
{
    return float(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

float ClampJointValue(float value, float low, float high)
{
    // NaN needs its own test: std::max and std::min return their first argument when the
    // comparison is false, so it would pass straight through.
    if (std::isnan(value))
        return low;
    return std::min(std::max(value, low), high);
}

// With no bounciness a candidate of 0.05 gives 0.2 and 0.5 stays 0.5; a positive bounciness gives
// 1e-5 whatever the candidate.
float LimitContactDistance(float bounciness, float candidate)
{
    const float distance = candidate > 0.0f ? candidate : 0.2f;
    return bounciness > 0.0f ? 1e-5f : std::max(distance, 0.2f);
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
    transfer.Transfer(targetPosition, "targetPosition");
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity");
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", kMetaTreatIntegerAsBoolean);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(bounciness, "bounciness");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Older data kept one bounciness per side.
        if (!transfer.DidReadLastField())
        {
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
            // The larger side wins: 0.2 and 0.5 become 0.5.
            bounciness = std::max(minBounce, maxBounce);
        }
    }
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
    transfer.Transfer(contactDistance, "contactDistance");
}

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(contactDistance, "contactDistance");
}

template<class TransferFunction>
void SoftJointLimitSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(positionSpring, "positionSpring");
    transfer.Transfer(positionDamper, "positionDamper");
    transfer.Transfer(maximumForce, "maximumForce");
    // The first layout had no force bound.
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
        maximumForce = kLargestFloat;
}

template<class TransferFunction>
void SoftJointLimit_Orvex4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

// The Transfer bodies exist only in this .cpp, so a record left out here would fail to link where
// other files transfer it.
INSTANTIATE_TEMPLATE_TRANSFER(JointSpring)
INSTANTIATE_TEMPLATE_TRANSFER(JointMotor)
INSTANTIATE_TEMPLATE_TRANSFER(JointLimits)
INSTANTIATE_TEMPLATE_TRANSFER(SoftJointLimit)
INSTANTIATE_TEMPLATE_TRANSFER(SoftJointLimitSpring)
INSTANTIATE_TEMPLATE_TRANSFER(JointDrive)
INSTANTIATE_TEMPLATE_TRANSFER(SoftJointLimit_Orvex4)
