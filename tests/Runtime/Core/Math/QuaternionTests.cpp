/*
 * Checks the conversions between quaternions, Euler angles and matrices, along with interpolation,
 * from-to, look and rotate-towards functions, against hand-worked values or by round trips. Most
 * round trips end in one helper that compares rotations, not components, because one rotation can
 * have two quaternions and several sets of angles. The order tables in the anonymous namespace
 * tell the gimbal test which angle to pin and which must come back as zero. Inputs with no answer,
 * such as zero or parallel vectors, are tested for what they leave in the output. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
const float kHalfPi = 1.5707964f;

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so its absolute value is 1 when they match. An eps of 1e-5 lets about 0.009 radians through.
    // Both arguments must have unit length for this to mean anything.
    EXPECT_NEAR(1.0f, std::fabs(Dot(a, b)), eps)
        << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}

float FirstAppliedAngle(const Vector3f& e, int order)
{
    // Indexed by rotation order, 0 to 5. Read with the table of middle axes, order 4 is z first,
    // then x, then y.
    static const int kFirstAxis[6] = {0, 0, 1, 1, 2, 2};
    return e[kFirstAxis[order]];
}

int MiddleAxis(int order)
{
    // The middle angle is the one that causes gimbal lock at plus or minus 90 degrees. Both tables
    // must follow the numbering of the order constants.
    static const int kMiddleAxis[6] = {1, 2, 2, 0, 0, 1};
    return kMiddleAxis[order];
}
} // namespace

TEST(QuaternionEuler, RoundTripsForEveryOrder)
{
    const Vector3f angles[] = {Vector3f(0.3f, -0.7f, 1.1f), Vector3f(-2.0f, 0.4f, 0.2f), Vector3f(1.0f, 1.2f, -2.5f),
                               Vector3f(0, 0, 0)};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (const Vector3f& a : angles)
        {
            Quaternionf q = EulerToQuaternion(a, order);
            Vector3f back = QuaternionToEuler(q, order);
            // The angles themselves may differ: an x of -2.0 lies outside the quarter turn either
            // way that a middle angle can take, so orders with x in the middle return another
            // triple for the same rotation.
            ExpectSameRotation(q, EulerToQuaternion(back, order));
        }
    }
}

TEST(QuaternionEuler, OrdersApplyFirstLetterFirst)
{
    // XYZ: rotate x first, then y, then z.
    Vector3f a(0.4f, 0.9f, -0.3f);
    Quaternionf qx = EulerToQuaternion(Vector3f(a.x, 0, 0), kOrderXYZ);
    Quaternionf qy = EulerToQuaternion(Vector3f(0, a.y, 0), kOrderXYZ);
    Quaternionf qz = EulerToQuaternion(Vector3f(0, 0, a.z), kOrderXYZ);
    Vector3f v(1, 2, 3);
    // The innermost call acts first, so this turns v about x, then y, then z. Each factor has a
    // single non-zero angle, so the order passed for it does not matter.
    Vector3f stepwise = RotateVectorByQuat(qz, RotateVectorByQuat(qy, RotateVectorByQuat(qx, v)));
    Vector3f combined = RotateVectorByQuat(EulerToQuaternion(a, kOrderXYZ), v);
    EXPECT_NEAR(stepwise.x, combined.x, 1e-5f);
    EXPECT_NEAR(stepwise.y, combined.y, 1e-5f);
    EXPECT_NEAR(stepwise.z, combined.z, 1e-5f);
}

TEST(QuaternionEuler, GimbalAngleGoesToLastAxis)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {kHalfPi, -kHalfPi})
        {
            // With the middle angle at a quarter turn the first and last axes line up, and only
            // the sum or difference of their angles counts. Equal angles of 0.3 cancel for one
            // sign of the middle angle and add up to 0.6 for the other.
            Vector3f a(0.3f, 0.3f, 0.3f);
            a[MiddleAxis(order)] = middle;
            Quaternionf q = EulerToQuaternion(a, order);
            Vector3f back = QuaternionToEuler(q, order);
            // Exact zero, not merely near: the whole remaining turn is given to the last axis.
            EXPECT_EQ(0.0f, FirstAppliedAngle(back, order)) << "order " << order;
            ExpectSameRotation(q, EulerToQuaternion(back, order), 1e-4f);
        }
    }
}

TEST(QuaternionEuler, ScriptingOrderEdgeValues)
{
    Vector3f zero = QuaternionToEuler(Quaternionf::Identity(), kOrderZXY);
    EXPECT_EQ(Vector3f(0, 0, 0), zero);

    // The sine and cosine of 45 degrees, half of the 90 degree turn about x. As x is the middle
    // axis of ZXY, this is the gimbal case and z, applied first, must be exactly zero.
    float h = std::sqrt(0.5f);
    Vector3f xTurn = QuaternionToEuler(Quaternionf(h, 0, 0, h), kOrderZXY);
    // 2*w*x of the float sqrt(0.5) is one ulp below 1; asin is steep there.
    EXPECT_NEAR(kHalfPi, xTurn.x, 5e-4f);
    EXPECT_EQ(0.0f, xTurn.z);

    // The scripting form normalises first and treats a tiny quaternion as identity.
    EXPECT_EQ(Vector3f(0, 0, 0), QuaternionToEulerScripting(Quaternionf(0, 0, 0, 1e-7f)));
    // Twice the unit length. Without normalising, 2*w*x would be 4 instead of 1, outside the
    // domain of asin.
    Vector3f scaled = QuaternionToEulerScripting(Quaternionf(2 * h, 0, 0, 2 * h));
    EXPECT_NEAR(kHalfPi, scaled.x, 5e-4f);
}

TEST(QuaternionEuler, UnknownOrderWritesNothing)
{
    Quaternionf q(1, 2, 3, 4);
    // Valid orders run from 0 to 5, so 6 is the first one past the end.
    EulerToQuaternion(Vector3f(1, 1, 1), 6, q);
    EXPECT_EQ(Quaternionf(1, 2, 3, 4), q);
}

TEST(QuaternionMatrix, MatrixRoundTripIsNormalisedForAllTraceBranches)
{
    // The trace is 4w² - 1 for a unit quaternion. The first input gives about 2.4; the three half
    // turns give -1 with x, y or z dominant; the last has a small w and mixed signs, giving about
    // -0.99.
    const Quaternionf inputs[] = {Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Quaternionf(1, 0, 0, 0),
                                  Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0),
                                  Normalize(Quaternionf(0.7f, -0.6f, 0.3f, 0.05f))};
    for (const Quaternionf& q : inputs)
    {
        Matrix4x4f m;
        QuaternionToMatrix4x4(q, m);
        Quaternionf back = Matrix4x4ToQuaternion(m);
        EXPECT_NEAR(1.0f, Magnitude(back), 1e-6f);
        ExpectSameRotation(q, back);
    }
}

TEST(QuaternionSlerp, ShortestArcAndLinearBranch)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // The dot product is -1, so one end must be negated to take the short arc, which then has no
    // length. Components are compared here because the result must keep the sign of the first
    // argument.
    Quaternionf r = Slerp(q, -q, 0.5f);
    EXPECT_NEAR(q.x, r.x, 1e-6f);
    EXPECT_NEAR(q.y, r.y, 1e-6f);
    EXPECT_NEAR(q.z, r.z, 1e-6f);
    EXPECT_NEAR(q.w, r.w, 1e-6f);

    Quaternionf a = Quaternionf::Identity();
    Quaternionf b = EulerToQuaternion(Vector3f(0, 0, 2.0f), kOrderXYZ);
    Quaternionf mid = Slerp(a, b, 0.5f);
    ExpectSameRotation(EulerToQuaternion(Vector3f(0, 0, 1.0f), kOrderXYZ), mid);
    // Half of the 2 radian turn about z, so the angle from identity is 1 radian.
    EXPECT_NEAR(1.0f, QuaternionAngle(a, mid), 1e-5f);

    // A parameter of 3 is clamped to 1 and gives the end rotation.
    ExpectSameRotation(b, SlerpClamped(a, b, 3.0f));
}

TEST(QuaternionSlerp, VectorSlerpOppositeDirections)
{
    // Opposite directions leave the plane of the turn open; this pins the halfway direction to -z.
    // The length is interpolated on its own, from 1 to 2, giving 1.5.
    Vector3f r = SlerpVector(Vector3f(1, 0, 0), Vector3f(-2, 0, 0), 0.5f);
    EXPECT_NEAR(0.0f, r.x, 1e-6f);
    EXPECT_NEAR(0.0f, r.y, 1e-6f);
    EXPECT_NEAR(-1.5f, r.z, 1e-6f);

    // Lengths 2 and 4 average to 3 and the direction is at 45 degrees, so x and y are both about
    // 2.12.
    Vector3f quarter = SlerpVector(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    EXPECT_NEAR(3.0f * std::sqrt(0.5f), quarter.x, 1e-5f);
    EXPECT_NEAR(3.0f * std::sqrt(0.5f), quarter.y, 1e-5f);

    // A zero vector has no direction to turn from, so the result is the plain linear midpoint.
    EXPECT_EQ(Vector3f(0, 0.5f, 0), SlerpVector(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.5f));
}

TEST(QuaternionFromTo, OppositeAndEqualVectors)
{
    Matrix3x3f same = FromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ((i % 4 == 0) ? 1.0f : 0.0f, same.m_Data[i]);

    // Any axis perpendicular to x would do for this half turn. The expected matrix keeps y fixed,
    // which pins the choice.
    Matrix3x3f flip = FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    const float expected[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected[i], flip.m_Data[i], 1e-6f) << i;

    Vector3f from = Normalize(Vector3f(1, 2, 3));
    Vector3f to = Normalize(Vector3f(-2, 0.5f, 1));
    Vector3f mapped = FromToRotation(from, to).MultiplyVector3(from);
    EXPECT_NEAR(to.x, mapped.x, 1e-5f);
    EXPECT_NEAR(to.y, mapped.y, 1e-5f);
    EXPECT_NEAR(to.z, mapped.z, 1e-5f);

    // These are 3 and 2 times the vectors that were normalised above, so the same rotation must
    // result whatever their lengths.
    Vector3f viaQ = RotateVectorByQuat(FromToQuaternionSafe(Vector3f(3, 6, 9), Vector3f(-4, 1, 2)), from);
    EXPECT_NEAR(to.x, viaQ.x, 1e-5f);
    EXPECT_NEAR(to.y, viaQ.y, 1e-5f);
    EXPECT_EQ(Quaternionf::Identity(), FromToQuaternionSafe(Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
}

TEST(QuaternionLook, LookRotationMapsForwardAndLeavesOutputOnFailure)
{
    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    Vector3f f = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    EXPECT_NEAR(1.0f, f.x, 1e-6f);
    Vector3f u = RotateVectorByQuat(q, Vector3f(0, 1, 0));
    EXPECT_NEAR(1.0f, u.y, 1e-6f);

    Quaternionf untouched(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), untouched));
    // A forward along up leaves no sideways axis to build from, so it fails just as a zero forward
    // does.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 2, 0), Vector3f(0, 1, 0), untouched));
    EXPECT_EQ(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), untouched);

    Matrix3x3f m;
    // Starts from a scale so that the 1 read below shows the failed call wrote the matrix, unlike
    // the quaternion form, which keeps its output.
    m.Scale(Vector3f(2, 2, 2));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_EQ(1.0f, m.Get(0, 0)); // identity on a short forward
}

TEST(QuaternionLook, FallbackTurnsTheZAxisToAForwardParallelToUp)
{
    Quaternionf q;
    // The plain look function refuses this pair. Only the direction of the z axis is checked,
    // since the roll about it is not fixed by the input.
    ASSERT_TRUE(LookRotationWithFallback(Vector3f(0, 3, 0), Vector3f(0, 1, 0), q));
    const Vector3f f = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    EXPECT_NEAR(0.0f, f.x, 1e-6f);
    EXPECT_NEAR(1.0f, f.y, 1e-6f);
    EXPECT_NEAR(0.0f, f.z, 1e-6f);

    Quaternionf untouched(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(LookRotationWithFallback(Vector3f(0, 0, 1e-6f), Vector3f(0, 1, 0), untouched));
    EXPECT_EQ(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), untouched);
}

TEST(QuaternionRotateTowards, StepsAngleAndLength)
{
    // Half of the quarter turn gives 45 degrees, and the length moves from 1 towards 3 by at most
    // 1, giving 2. Each component is therefore about 1.41.
    Vector3f r = RotateTowardsVector(Vector3f(1, 0, 0), Vector3f(0, 3, 0), kHalfPi / 2.0f, 1.0f);
    EXPECT_NEAR(2.0f * std::sqrt(0.5f), r.x, 1e-5f);
    EXPECT_NEAR(2.0f * std::sqrt(0.5f), r.y, 1e-5f);

    // Limits larger than the remaining angle and length end on the target without overshooting.
    Vector3f full = RotateTowardsVector(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 10.0f, 10.0f);
    EXPECT_NEAR(0.0f, full.x, 1e-5f);
    EXPECT_NEAR(3.0f, full.y, 1e-5f);

    // Parallel vectors move along the line.
    EXPECT_EQ(Vector3f(2, 0, 0), RotateTowardsVector(Vector3f(1, 0, 0), Vector3f(5, 0, 0), 1.0f, 1.0f));
}
