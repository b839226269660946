#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Animation/Core/MuscleSpace.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

using math::float3;
using math::float4;
using skeletontest::AxisAngle;
using skeletontest::ExpectNear;
using skeletontest::ToFloat4;

namespace
{
Limit MakeLimit(float lower, float upper)
{
    Limit limit;
    limit.m_Min = float3(lower, lower, lower);
    limit.m_Max = float3(upper, upper, upper);
    return limit;
}

Axes AxesOfType(uint32_t type)
{
    Axes axes;
    axes.m_Type = type;
    return axes;
}
} // namespace

// Negative angles follow "m_Min", zero and positive ones "m_Max": scaled
// by a limit of their side's sign, kept by one of the other sign, 0 by 0.
TEST(MuscleSpace, LimitsScaleEachSideByItsOwnRule)
{
    struct Case
    {
        float angle, lower, upper, value;
    };
    const Case cases[] = {
        {0.5f, -1.0f, 2.0f, 0.25f}, {-0.5f, -2.0f, 1.0f, -0.25f}, {-0.5f, 0.3f, 1.0f, -0.5f},
        {-0.5f, 0.0f, 1.0f, 0.0f},  {-3.0f, 0.0f, 1.0f, 0.0f},    {0.5f, -1.0f, -1.0f, 0.5f},
        {0.5f, -1.0f, 0.0f, 0.0f},  {0.0f, -1.0f, 2.0f, 0.0f},    {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, -1.0f, 0.0f},  {-0.7f, 1.0f, -1.0f, -0.7f},  {1.2f, 1.0f, -1.0f, 1.2f},
    };
    for (const Case& c : cases)
    {
        const Limit limit = MakeLimit(c.lower, c.upper);
        const float4 value = LimitProject(float4(c.angle, c.angle, c.angle, 9.0f), limit);
        EXPECT_FLOAT_EQ(value.x, c.value) << c.angle << " in " << c.lower << ".." << c.upper;
        EXPECT_EQ(value.w, 0.0f);
        // Where the value is not 0 the inverse gives the angle back.
        if (c.value != 0.0f)
            EXPECT_FLOAT_EQ(LimitUnproject(value, limit).y, c.angle);
    }
}

TEST(MuscleSpace, HalfTangentWrapsTheAngleAndClampsTheHalfAngle)
{
    const float4 wrapped = HalfTan(float4(2.5f * math::kPi, 1.5f * math::kPi, 0.0f, -2.5f * math::kPi));
    EXPECT_NEAR(wrapped.x, 1.0f, 1e-5f);
    EXPECT_NEAR(wrapped.y, -1.0f, 1e-5f);
    EXPECT_EQ(wrapped.z, 0.0f);
    EXPECT_NEAR(wrapped.w, -1.0f, 1e-5f);
    for (float a = -3.1f; a < 3.1f; a += 0.05f)
        EXPECT_NEAR(HalfTan(float4(a, 0, 0, 0)).x, std::tan(a / 2.0f),
                    2e-5f * (1.0f + std::tan(a / 2) * std::tan(a / 2)));
    // The half angle stops just below pi/2: a finite, large tangent.
    const float atPi = HalfTan(float4(math::kPi, 0, 0, 0)).x;
    EXPECT_TRUE(std::isfinite(atPi));
    EXPECT_GT(std::fabs(atPi), 1e5f);
    const float4 doubled = DoubleAtan(float4(1.0f, -1.0f, 0.0f, 5.0f));
    ExpectNear(doubled, float4(math::kHalfPi, -math::kHalfPi, 0.0f, 0.0f), 1e-6f);
}

TEST(MuscleSpace, PolynomialsFollowTheStandardFunctions)
{
    for (float a = -10.0f; a <= 10.0f; a += 0.01f)
    {
        EXPECT_NEAR(math::PolySin(a), std::sin(double(a)), 2e-6) << a;
        EXPECT_NEAR(math::PolyCos(a), std::cos(double(a)), 2e-6) << a;
    }
    for (float t = -40.0f; t <= 40.0f; t += 0.037f)
        EXPECT_NEAR(math::PolyAtan(t), std::atan(double(t)), 2e-6) << t;
    EXPECT_NEAR(math::PolyAtan2(1.0f, -1.0f), 3.0 * M_PI / 4.0, 2e-6);
    EXPECT_NEAR(math::PolyAtan2(-1.0f, -1.0f), -3.0 * M_PI / 4.0, 2e-6);
    EXPECT_NEAR(math::PolyAtan2(2.0f, 0.0f), M_PI / 2.0, 2e-6);
    EXPECT_EQ(math::PolyAtan2(0.0f, 0.0f), 0.0f);
}

// With the default frame and limits, type 0 reads the doubled arctangent of
// the tangent vector: 90 degrees about x gives x = pi/2.
TEST(MuscleSpace, DefaultAxesReadTheRotationAngle)
{
    const Axes axes = AxesOfType(0);
    const float4 values = AxesProject(ToFloat4(AxisAngle(1, 0, 0, M_PI / 2)), axes);
    ExpectNear(values, float4(float(M_PI / 2), 0, 0, 0), 1e-5f);
    // A half turn has w = 0 in the muscle frame: it divides by 1e-6.
    const float4 halfTurn = AxesProject(float4(1, 0, 0, 0), axes);
    EXPECT_NEAR(halfTurn.x, 2.0 * std::atan(1e6), 1e-5);
    const float4 identity = AxesProject(float4(0, 0, 0, 1), axes);
    EXPECT_EQ(identity, float4(0, 0, 0, 0));
}

// The three decompositions invert each other for angles inside (-pi, pi),
// through a random frame, limits and mirrored axes.
TEST(MuscleSpace, SwingTwistAndTangentTypesRoundTrip)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (uint32_t type : {0u, 1u, 2u, 7u})
    {
        for (int round = 0; round < 50; ++round)
        {
            Axes axes = AxesOfType(type);
            axes.m_PreQ = ToFloat4(skeletontest::RandomRotation(random));
            axes.m_PostQ = ToFloat4(skeletontest::RandomRotation(random));
            axes.m_Sgn = float3(round % 2 ? -1.0f : 1.0f, 1.0f, round % 3 ? 1.0f : -1.0f);
            axes.m_Limit.m_Min = float3(-1.2f, -0.8f, -2.5f);
            axes.m_Limit.m_Max = float3(0.9f, 1.5f, 2.0f);
            const float4 muscles(value(random), value(random), value(random), 0.0f);
            const float4 q = AxesUnproject(muscles, axes);
            EXPECT_NEAR(math::Dot4(q, q), 1.0f, 1e-5f);
            ExpectNear(AxesProject(q, axes), muscles, 2e-4f);
        }
    }
}

// Type 3 reads Euler angles (x applied first) and writes them back without
// limits; under the default limits the pair inverts.
TEST(MuscleSpace, EulerTypeComposesXThenYThenZ)
{
    const Axes axes = AxesOfType(3);
    const float4 angles(0.3f, -0.5f, 1.1f, 0.0f);
    const skeletontest::Quat expected = skeletontest::Mul(
        AxisAngle(0, 0, 1, 1.1), skeletontest::Mul(AxisAngle(0, 1, 0, -0.5), AxisAngle(1, 0, 0, 0.3)));
    const float4 q = AxesUnproject(angles, axes);
    skeletontest::ExpectSameRotation(q, expected, 1e-6);
    ExpectNear(AxesProject(q, axes), angles, 1e-5f);
    ExpectNear(AxesEulerFromQuaternion(ToFloat4(expected)), angles, 1e-5f);
}

// At y = +-90 degrees z is 0 and x carries what is left: X - Z at +90,
// X + Z at -90.
TEST(MuscleSpace, EulerAnglesAtGimbalLockPutTheRestIntoX)
{
    struct Case
    {
        double y, x;
    };
    for (const Case& c : {Case{M_PI / 2, 0.3}, Case{-M_PI / 2, 0.7}})
    {
        const skeletontest::Quat q = skeletontest::Mul(
            AxisAngle(0, 0, 1, 0.2), skeletontest::Mul(AxisAngle(0, 1, 0, c.y), AxisAngle(1, 0, 0, 0.5)));
        const float4 angles = AxesEulerFromQuaternion(ToFloat4(q));
        EXPECT_NEAR(angles.x, c.x, 2e-3);
        EXPECT_NEAR(angles.y, c.y, 3e-3);
        EXPECT_EQ(angles.z, 0.0f);
    }
}

TEST(MuscleSpace, QuaternionFromAxesCoversEveryBranch)
{
    std::mt19937 random(4);
    std::vector<skeletontest::Quat> rotations = {AxisAngle(1, 0, 0, 0), AxisAngle(1, 0, 0, M_PI),
                                                 AxisAngle(0, 1, 0, M_PI), AxisAngle(0, 0, 1, M_PI)};
    for (int i = 0; i < 20; ++i)
        rotations.push_back(skeletontest::RandomRotation(random));
    for (const skeletontest::Quat& r : rotations)
    {
        double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        skeletontest::Rotate(r, x);
        skeletontest::Rotate(r, y);
        skeletontest::Rotate(r, z);
        const float4 q = QuaternionFromAxes(float4(float(x[0]), float(x[1]), float(x[2]), 0),
                                            float4(float(y[0]), float(y[1]), float(y[2]), 0),
                                            float4(float(z[0]), float(z[1]), float(z[2]), 0));
        skeletontest::ExpectSameRotation(q, r, 1e-6);
    }
}

TEST(MuscleSpace, NodesWithoutAxesUseThePlainTangentVector)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1}, {-1, 0, -1});
    skeleton->m_AxesArray[0].m_Type = 0;
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    SkeletonSetLocalRotationFromMuscles(*skeleton, *pose, float4(1.0f, 2.0f, 2.0f, 5.0f), 2);
    ExpectNear(pose->m_X[2].q, float4(1.0f, 2.0f, 2.0f, 1.0f) * (1.0f / std::sqrt(10.0f)), 1e-6f);
    ExpectNear(SkeletonGetMusclesFromLocalRotation(*skeleton, *pose, 2), float4(1.0f, 2.0f, 2.0f, 1.0f), 1e-5f);
    pose->m_X[2].q = float4(0.0f, -1.0f, 0.0f, 0.0f);
    ExpectNear(SkeletonGetMusclesFromLocalRotation(*skeleton, *pose, 2), float4(0.0f, -1e6f, 0.0f, 0.0f), 1.0f);

    // A node with axes goes through them.
    SkeletonSetLocalRotationFromMuscles(*skeleton, *pose, float4(0.4f, 0.0f, 0.0f, 0.0f), 1);
    skeletontest::ExpectSameRotation(pose->m_X[1].q, AxisAngle(1, 0, 0, 0.4), 1e-6);
    EXPECT_NEAR(SkeletonGetMusclesFromLocalRotation(*skeleton, *pose, 1).x, 0.4f, 1e-5f);
}

TEST(MuscleSpace, SetupAxesBuildsTheFrameLengthAndMirror)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1}, {-1, 0, -1});
    SkeletonPose* reference = CreateSkeletonPose(*skeleton, arena);
    reference->m_X[1].t = float3(0.0f, 1.0f, 0.0f);
    reference->m_X[2].t = float3(0.0f, 3.0f, 0.0f);
    AxesDescription description;
    description.m_PreQ = math::Normalize4(float4(0.1f, 0.2f, 0.3f, 0.9f));
    description.m_MainAxis = float3(0.0f, 0.0f, 1.0f);
    description.m_Min = float3(-90.0f, -45.0f, 0.0f);
    description.m_Max = float3(50.0f, 45.0f, 10.0f);
    description.m_Sgn = float3(1.0f, -1.0f, 1.0f);
    description.m_Type = 1;

    // Towards node 2 (2 up +y) at scale 0.5: X = +y, Y = z x y = -x, Z = +z,
    // the 90 degree turn about z; length 0.5.
    SetupAxes(*skeleton, *reference, description, 1, 2, true, 0.5f);
    const Axes& axes = skeleton->m_AxesArray[0];
    EXPECT_NEAR(axes.m_Length, 0.5f, 1e-6f);
    EXPECT_EQ(axes.m_Type, 1u);
    ExpectNear(axes.m_Limit.m_Min, float3(-float(M_PI / 2), -float(M_PI / 4), 0.0f), 1e-6f);
    ExpectNear(axes.m_Limit.m_Max, float3(50.0f * float(M_PI / 180), float(M_PI / 4), 10.0f * float(M_PI / 180)),
               1e-6f);
    EXPECT_EQ(axes.m_Sgn, float3(1.0f, -1.0f, 1.0f));
    const skeletontest::Quat frame = AxisAngle(0, 0, 1, M_PI / 2);
    skeletontest::ExpectSameRotation(axes.m_PostQ, frame, 1e-6);
    skeletontest::ExpectSameRotation(axes.m_PreQ,
                                     skeletontest::Mul(skeletontest::FromFloat4(description.m_PreQ), frame), 1e-6);

    // Mirrored, without a direction node or axis mode: the sign times
    // (-1, 1, -1), the pre-rotation's w negated, the identity frame and
    // the length |scale|.
    SetupAxes(*skeleton, *reference, description, 1, -1, false, -0.75f);
    EXPECT_EQ(axes.m_Sgn, float3(-1.0f, -1.0f, -1.0f));
    EXPECT_NEAR(axes.m_Length, 0.75f, 1e-6f);
    skeletontest::ExpectSameRotation(axes.m_PostQ, skeletontest::Quat{}, 1e-6);
    const float4 p = description.m_PreQ;
    ExpectNear(axes.m_PreQ, float4(p.x, p.y, p.z, -p.w), 1e-6f);

    // An axis mode replaces the direction's frame but keeps its length.
    description.m_AxisMode = 1;
    SetupAxes(*skeleton, *reference, description, 1, 2, true, 1.0f);
    EXPECT_NEAR(axes.m_Length, 2.0f, 1e-6f);
    skeletontest::ExpectSameRotation(axes.m_PostQ, skeletontest::Quat{}, 1e-6);

    // A node without axes is left alone.
    SetupAxes(*skeleton, *reference, description, 2, -1, true, 1.0f);
    EXPECT_EQ(skeleton->m_AxesCount, 1u);
}

// The avatar code's names reach the same conversions: its worked values.
TEST(MuscleSpace, BoneAxesCasesOfTheAvatarCode)
{
    const Axes defaults;
    ExpectNear(AxesQuaternionFromMuscles(float4(0.3f, 0, 0, 0), defaults), float4(0.14944f, 0, 0, 0.98877f), 1e-5f);
    ExpectNear(AxesMusclesFromQuaternion(float4(0.14944f, 0, 0, 0.98877f), defaults), float4(0.3f, 0, 0, 0), 1e-4f);
    struct Case
    {
        uint32_t type;
        float4 q;
    };
    for (const Case& c : {Case{1, float4(0.09679f, 0.18092f, -0.16541f, 0.96465f)},
                          Case{2, float4(0.09679f, 0.21017f, -0.12617f, 0.96465f)},
                          Case{0, float4(0.09682f, 0.1956f, -0.14584f, 0.96493f)}})
    {
        const Axes axes = AxesOfType(c.type);
        const float4 values(0.2f, 0.4f, -0.3f, 0.0f);
        ExpectNear(AxesQuaternionFromMuscles(values, axes), c.q, 2e-5f);
        ExpectNear(AxesMusclesFromQuaternion(c.q, axes), values, 2e-4f);
    }
    // Euler values are angles on the way in and divided by the limits on
    // the way out.
    Axes euler = AxesOfType(3);
    euler.m_Limit = MakeLimit(-2.0f, 2.0f);
    const float4 q = AxesQuaternionFromMuscles(float4(0.5f, 0, 0, 0), euler);
    skeletontest::ExpectSameRotation(q, AxisAngle(1, 0, 0, 0.5), 1e-6);
    ExpectNear(AxesMusclesFromQuaternion(q, euler), float4(0.25f, 0, 0, 0), 1e-5f);
    EXPECT_NEAR(HalfAngleTangent(float4(1.5f * math::kPi, 0, 0, 0)).x, -1.0f, 1e-5f);
    ExpectNear(LimitDenormalize(MakeLimit(-2.0f, 3.0f), float4(-0.5f, 0.5f, 0, 0)), float4(-1.0f, 1.5f, 0, 0), 1e-6f);
    ExpectNear(FromAxesSpace(defaults, ToAxesSpace(defaults, q)), q, 1e-6f);

    // Every order reproduces the rotation it decomposes.
    const skeletontest::Quat composed = skeletontest::Mul(
        AxisAngle(0, 1, 0, 0.4), skeletontest::Mul(AxisAngle(1, 0, 0, -0.7), AxisAngle(0, 0, 1, 1.2)));
    const float4 angles = QuaternionToEulerByOrder(ToFloat4(composed), 4);
    ExpectNear(angles, float4(-0.7f, 0.4f, 1.2f, 0.0f), 1e-5f);
    ExpectNear(QuaternionToEulerByOrder(ToFloat4(composed), 0), AxesEulerFromQuaternion(ToFloat4(composed)), 0.0f);
}
