/*
 * Checks the arithmetic of the transform storage on small chains whose slots are filled by hand,
 * without any Transform objects. Tests first build a chain, then write poses straight into the
 * slots or go through the setters, and compare the walks up the parents with hand-worked values,
 * with matrices or with their own inverses. Setters are also checked for their return value and
 * for the change bits they leave, which depends on the interest bits and masks the chain was
 * given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformMathPrimitives.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

namespace
{
// The sign rows A and B that the Euler conversions apply, per order 0-5
// (XYZ, XZY, YZX, YXZ, ZXY, ZYX).
TEST(TransformMathPrimitivesTest, EulerOrderSignRows)
{
    // Each row holds the four signs of a, followed by the four signs of b, which is why b is read
    // at 4 + i.
    const float expected[6][8] = {{1, 1, 1, 1, -1, 1, -1, 1}, {1, 1, 1, 1, 1, 1, -1, -1}, {1, -1, 1, 1, -1, 1, 1, 1},
                                  {1, 1, 1, 1, -1, 1, 1, -1}, {1, -1, 1, 1, 1, 1, -1, 1}, {1, -1, 1, 1, 1, 1, 1, -1}};
    for (int order = 0; order < 6; ++order)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(EulerOrderSignTable[order].a[i], expected[order][i]) << order << " " << i;
            EXPECT_EQ(EulerOrderSignTable[order].b[i], expected[order][4 + i]) << order << " " << i;
        }
}

const float kPi = 3.14159265f;

// Rotation about a single axis (0 x, 1 y, 2 z), built from the half angle: axis 2 with a quarter
// turn gives (0, 0, 0.7071, 0.7071).
Quaternionf AxisQuaternion(int axis, float radians)
{
    Quaternionf q(0, 0, 0, std::cos(radians * 0.5f));
    q[axis] = std::sin(radians * 0.5f);
    return q;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Equal as rotations: q and -q are the same.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
{
    // A negative dot product means the two lie on opposite halves of the sphere, so b is negated
    // before the components are compared.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], sign * b[i], eps) << i;
}

// A chain of nodes 0 (root) .. count - 1, each the parent of the next, with
// every interest bit set so that setters mark.
class TransformHierarchyMath : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override
    {
        // The block goes first, while the change dispatch that can hold it in its queue still
        // exists.
        DestroyTransformHierarchy(h);
        DestroyTransformChangeDispatch();
    }

    // Call it once per test: h keeps one block, and TearDown destroys just that one. The links in
    // nextIndices stay as creation left them, slot i to i + 1, which is already the depth-first
    // order of a chain.
    TransformHierarchy& Chain(int count)
    {
        h = CreateTransformHierarchy(uint32_t(count));
        for (int i = 0; i < count; ++i)
        {
            h->parentIndices[i] = i - 1;
            // The count includes the node itself, so a chain of three holds 3, 2, 1.
            h->deepChildCount[i] = uint32_t(count - i);
            h->localTransforms[i].rotation = Quaternionf::Identity();
            h->localTransforms[i].scale = Vector3f(1, 1, 1);
            h->interestBits[i] = 0xFFFFFFFFu;
        }
        // All slots are in use, so the free list that creation made must be emptied.
        h->firstFreeIndex = -1;
        // One bit for each part, so a test can read from changeBits which parts a setter marked: 1
        // position, 2 rotation, 4 scale.
        h->positionInterestMask = 0x1;
        h->rotationInterestMask = 0x2;
        h->scaleInterestMask = 0x4;
        return *h;
    }
    // Writes the slot directly and therefore leaves no change bits. The type is derived from the
    // scale and has to be refreshed after it, or the walks would work from the type of the earlier
    // scale.
    void Pose(int node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        h->localTransforms[node].position = position;
        h->localTransforms[node].rotation = rotation;
        h->localTransforms[node].scale = scale;
        UpdateLocalTransformType(*h, node);
    }
    // Resets the bits of each slot together with the block-wide mask, so that the next setter's
    // marks stand alone.
    void ClearChanges()
    {
        for (uint32_t i = 0; i < h->capacity; ++i)
            h->changeBits[i] = 0;
        h->changedMask = 0;
    }

    TransformHierarchy* h = nullptr;
};

TEST_F(TransformHierarchyMath, NegativeParentScaleMirrorsRotationAndPosition)
{
    Chain(2);
    Pose(0, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(-1, 1, 1));
    Pose(1, Vector3f(2, 3, 0), AxisQuaternion(2, kPi / 2), Vector3f(1, 1, 1));
    // Mirroring x turns a positive quarter turn about z into a negative one, and takes the
    // position (2, 3, 0) to (-2, 3, 0).
    ExpectSameRotation(h->CalculateGlobalRotation(1), AxisQuaternion(2, -kPi / 2));
    ExpectNear(h->CalculateGlobalPosition(1), Vector3f(-2, 3, 0));

    Vector3f p;
    Quaternionf r;
    h->CalculateGlobalPositionAndRotation(1, p, r);
    ExpectNear(p, Vector3f(-2, 3, 0));
    ExpectSameRotation(r, AxisQuaternion(2, -kPi / 2));
}

TEST_F(TransformHierarchyMath, DirectionsTakeOnlyTheSignOfAncestorScale)
{
    Chain(2);
    Pose(0, Vector3f(5, 5, 5), Quaternionf::Identity(), Vector3f(-2, 1, 1));
    Pose(1, Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(3, 3, 3));
    // The same input through three walks. The direction keeps just the minus sign of the parent's
    // -2; the vector takes both scales, 1 * 3 * -2 = -6; the point also takes the positions, (1 *
    // 3 + 1) * -2 + 5 = -3.
    ExpectNear(h->TransformDirection(1, Vector3f(1, 0, 0)), Vector3f(-1, 0, 0));
    ExpectNear(h->TransformVector(1, Vector3f(1, 0, 0)), Vector3f(-6, 0, 0));
    ExpectNear(h->TransformPoint(1, Vector3f(1, 0, 0)), Vector3f(5 - 8, 5, 5));

    // Zero scale leaves the sign; the inverse undoes the forward walk.
    Pose(0, Vector3f(0, 0, 0), AxisQuaternion(1, 0.7f), Vector3f(-2, 0, 1));
    Pose(1, Vector3f(0, 0, 0), AxisQuaternion(0, 0.3f), Vector3f(1, -1, 1));
    const Vector3f d(0.3f, -0.5f, 0.8f);
    const Vector3f world = h->TransformDirection(1, d);
    // Rotations and sign flips keep the length, so the direction is as long as before despite the
    // scales of -2 and 0.
    EXPECT_NEAR(Magnitude(world), Magnitude(d), 1e-5f);
    ExpectNear(h->InverseTransformDirection(1, world), d);
}

TEST_F(TransformHierarchyMath, ZeroParentScaleDividesByOne)
{
    Chain(2);
    Pose(0, Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(0, 2, 1e-10f));
    const Vector3f local = h->InverseTransformPoint(0, Vector3f(4, 4, 4));
    // x is 4 - 1 = 3 divided by 1 in place of 0, y is 4 / 2 = 2, and z stays 4 because 1e-10 is
    // treated like zero.
    ExpectNear(local, Vector3f(3, 2, 4));
    EXPECT_TRUE(std::isfinite(h->InverseTransformVector(0, Vector3f(1, 1, 1)).x));
    Matrix3x3f inverse;
    h->CalculateWorldToLocalRotationScaleMatrix(0, inverse);
    EXPECT_FLOAT_EQ(inverse.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(inverse.Get(1, 1), 0.5f);
}

TEST(TransformSafeReciprocal, RefinedEstimateAndTinyValues)
{
    // 1e-8 is small but is still inverted, to 1e8, whereas the -5e-10 below falls under the limit
    // and gives 1. The tolerance scales with the result, about one part in a million.
    const float values[] = {3.0f, -7.5f, 1e-8f, 0.001f, 12345.0f};
    for (float v : values)
        EXPECT_NEAR(SafeReciprocal(v), 1.0f / v, std::fabs(1e-6f / v)) << v;
    EXPECT_EQ(SafeReciprocal(0.0f), 1.0f);
    EXPECT_EQ(SafeReciprocal(-5e-10f), 1.0f);
    // A refinement step that multiplied infinity by an estimate of 0 would produce NaN, so this
    // value needs its own check.
    EXPECT_EQ(SafeReciprocal(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST_F(TransformHierarchyMath, RotationStoresAreNormalisedAndZeroIsIdentity)
{
    Chain(1);
    ClearChanges();
    // Starts from a rotation other than identity, so that storing the zero quaternion below counts
    // as a change.
    h->localTransforms[0].rotation = AxisQuaternion(0, 1.0f);
    EXPECT_TRUE(h->SetLocalRotation(0, Quaternionf(0, 0, 0, 0)));
    EXPECT_EQ(h->localTransforms[0].rotation, Quaternionf::Identity());
    // A rotation store marks the position bit as well, 0x2 | 0x1, since turning a node moves what
    // hangs below it.
    EXPECT_EQ(h->changeBits[0], 0x3u);
    ClearChanges();
    // Length 2 normalises to identity, which the slot already holds. The comparison is made on the
    // normalised value, so nothing is marked.
    EXPECT_FALSE(h->SetLocalRotation(0, Quaternionf(0, 0, 0, 2)));
    EXPECT_EQ(h->localTransforms[0].rotation, Quaternionf::Identity());
    EXPECT_EQ(h->changeBits[0], 0u);
    // The length is 5, so the stored values are 3 / 5 and 4 / 5.
    EXPECT_TRUE(h->SetLocalRotation(0, Quaternionf(0, 0, 3, 4)));
    EXPECT_FLOAT_EQ(h->localTransforms[0].rotation.z, 0.6f);
    EXPECT_FLOAT_EQ(h->localTransforms[0].rotation.w, 0.8f);
}

TEST_F(TransformHierarchyMath, ChangeIsReportedOnceAndAlwaysForNaN)
{
    Chain(2);
    ClearChanges();
    EXPECT_TRUE(h->SetLocalPosition(0, Vector3f(1, 2, 3)));
    EXPECT_EQ(h->changeBits[0], 0x1u);
    // The child is marked too, because its world position follows the parent's.
    EXPECT_EQ(h->changeBits[1], 0x1u);
    EXPECT_FALSE(h->SetLocalPosition(0, Vector3f(1, 2, 3)));
    // Negative zero compares equal to zero, so a mere change of sign on zero is not reported.
    EXPECT_FALSE(h->SetLocalPosition(1, Vector3f(-0.0f, 0, 0)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal to itself, so storing the same NaN again still counts as a change.
    EXPECT_TRUE(h->SetLocalPosition(0, Vector3f(nan, 2, 3)));
    EXPECT_TRUE(h->SetLocalPosition(0, Vector3f(nan, 2, 3)));
    EXPECT_TRUE(h->SetLocalScale(1, Vector3f(1, nan, 1)));
    EXPECT_TRUE(h->SetLocalScale(1, Vector3f(1, nan, 1)));

    ClearChanges();
    EXPECT_TRUE(h->SetLocalScale(1, Vector3f(-1, 1, 1)));
    // One negative axis gives 6, which is the non-uniform 2 with the negative bit 4 on top.
    EXPECT_EQ(h->transformTypes[1], 6u);
    // A scale store marks all three parts on the node and its descendants, but leaves the parent
    // alone.
    EXPECT_EQ(h->changeBits[1], 0x7u);
    EXPECT_EQ(h->changeBits[0], 0u);
    EXPECT_EQ(h->localTransforms[1].scalePad, 0.0f);

    // Combined stores mark what changed.
    ClearChanges();
    // The rotation passed in is the stored one, so just the position bit may appear.
    EXPECT_TRUE(h->SetLocalPositionAndRotation(1, Vector3f(0, 1, 0), h->localTransforms[1].rotation));
    EXPECT_EQ(h->changeBits[1], 0x1u);
    ClearChanges();
    // Position and rotation equal what is stored; the new scale alone brings all three bits. Equal
    // positive axes give type 1.
    EXPECT_TRUE(h->SetLocalTRS(1, Vector3f(0, 1, 0), Quaternionf::Identity(), Vector3f(2, 2, 2)));
    EXPECT_EQ(h->changeBits[1], 0x7u);
    EXPECT_EQ(h->transformTypes[1], 1u);
    ClearChanges();
    EXPECT_FALSE(h->SetLocalTRS(1, Vector3f(0, 1, 0), Quaternionf::Identity(), Vector3f(2, 2, 2)));
    EXPECT_EQ(h->changeBits[1], 0u);
}

TEST_F(TransformHierarchyMath, EulerAnglesFollowTheOrderTableThroughThePolynomial)
{
    Chain(1);
    h->SetLocalEulerAngles(0, Vector3f(90, 0, 0), 0);
    const Quaternionf q = h->localTransforms[0].rotation;
    // The half angle is 45 degrees, whose sine and cosine are both 0.7071.
    EXPECT_NEAR(q.x, 0.7071068f, 2e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_NEAR(q.w, 0.7071068f, 2e-6f);

    // The products of the table (first-applied axis rightmost).
    const int products[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    // The angles include negative ones, some beyond half a turn and a full turn of 360 degrees.
    // That full turn gives the negated identity, which ExpectSameRotation accepts.
    const Vector3f angles[] = {Vector3f(30, 50, -70), Vector3f(-120, 10, 200), Vector3f(0, 0, 0),
                               Vector3f(89, -45, 360)};
    for (int order = 0; order < 6; ++order)
        for (const Vector3f& e : angles)
        {
            h->SetLocalEulerAngles(0, e, order);
            const float radians[3] = {e.x * kPi / 180, e.y * kPi / 180, e.z * kPi / 180};
            // The row lists axes from left to right in the product. For order 0 it is {2, 1, 0},
            // so the result is z * y * x and x acts first.
            const int* p = products[order];
            const Quaternionf expected = AxisQuaternion(p[0], radians[p[0]]) * AxisQuaternion(p[1], radians[p[1]]) *
                                         AxisQuaternion(p[2], radians[p[2]]);
            ExpectSameRotation(h->localTransforms[0].rotation, expected, 2e-5f);
        }
}

TEST(TransformSinePolynomial, CloseToSineOverAQuarterTurn)
{
    for (int i = -100; i <= 100; ++i)
    {
        // The argument is in turns, not radians: i runs it from -0.25 to 0.25, a quarter turn
        // either way.
        const float h = 0.25f * float(i) / 100.0f;
        EXPECT_NEAR(SineTurnsPolynomial(h), std::sin(2.0 * 3.14159265358979 * h), 2e-6) << h;
    }
    float c, s;
    HalfAngleCosSin(0.0f, c, s);
    EXPECT_FLOAT_EQ(c, 1.0f);
    EXPECT_EQ(s, 0.0f);
    // Half of -3 pi is -1.5 pi, where the cosine is 0 and the sine is 1. This lies outside the
    // range tested above, so the angle has to be reduced before the polynomial is used.
    HalfAngleCosSin(-3.0f * kPi, c, s);
    EXPECT_NEAR(c, 0.0f, 1e-6f);
    EXPECT_NEAR(s, 1.0f, 1e-6f);
}

TEST_F(TransformHierarchyMath, MatricesAndInverseWalksAgreeWithThePointWalk)
{
    Chain(3);
    // Non-uniform and negative scales are combined with rotations about different axes, so a walk
    // that applied scale and rotation in the wrong order would give another point.
    Pose(0, Vector3f(1, -2, 3), AxisQuaternion(1, 0.6f), Vector3f(2, -1, 0.5f));
    Pose(1, Vector3f(-4, 0.5f, 2), AxisQuaternion(0, -1.1f), Vector3f(1, 3, 1));
    Pose(2, Vector3f(0.3f, 0.2f, -0.7f), AxisQuaternion(2, 2.0f), Vector3f(-1.5f, 1.5f, 1.5f));
    const Vector3f point(0.5f, -1.25f, 2.0f);

    Matrix4x4f toWorld, toLocal;
    h->CalculateLocalToWorldMatrix(2, toWorld);
    h->CalculateWorldToLocalMatrix(2, toLocal);
    // The point walk is the yardstick: the matrix must give the same world point, and both
    // inverses must lead back to the start.
    const Vector3f world = h->TransformPoint(2, point);
    ExpectNear(toWorld.MultiplyPoint3(point), world, 1e-4f);
    ExpectNear(h->InverseTransformPoint(2, world), point, 1e-4f);
    ExpectNear(toLocal.MultiplyPoint3(world), point, 1e-4f);
    // The bottom row has to stay (0, 0, 0, 1) for an affine matrix.
    EXPECT_EQ(toWorld.Get(3, 0), 0.0f);
    EXPECT_EQ(toWorld.Get(3, 3), 1.0f);
    ExpectNear(h->InverseTransformVector(2, h->TransformVector(2, point)), point, 1e-4f);
    // A node's world position is where its own origin lands.
    ExpectNear(h->CalculateGlobalPosition(2), h->TransformPoint(2, Vector3f(0, 0, 0)), 1e-5f);

    Matrix3x3f rs, inverse;
    h->CalculateGlobalRotationScaleMatrix(2, rs);
    h->CalculateWorldToLocalRotationScaleMatrix(2, inverse);
    // Inverse times forward must be the identity. In the flat array of nine the diagonal sits at
    // 0, 4 and 8, the indices divisible by four.
    Matrix3x3f product = inverse;
    product *= rs;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-4f) << i;

    Vector3f p;
    Quaternionf r;
    h->CalculateGlobalPositionAndRotation(2, p, r);
    Matrix4x4f noScale, noScaleInverse;
    h->CalculateLocalToWorldMatrixNoScale(2, noScale);
    h->CalculateWorldToLocalMatrixNoScale(2, noScaleInverse);
    // The translation is still the true world position, in which the ancestors' scales count;
    // scale is left out of the axes alone.
    ExpectNear(noScale.GetPosition(), p);
    ExpectNear(noScaleInverse.MultiplyPoint3(noScale.MultiplyPoint3(point)), point, 1e-4f);
}

TEST_F(TransformHierarchyMath, WorldSettersGiveBackTheWorldValues)
{
    Chain(3);
    // Both ancestors mirror, so the setters must undo the sign flips as well as the rotations when
    // they convert to local values.
    Pose(0, Vector3f(1, 2, 3), AxisQuaternion(1, 0.6f), Vector3f(-2, 1, 1));
    Pose(1, Vector3f(0, 1, 0), AxisQuaternion(0, 1.1f), Vector3f(1, -1, -1));
    const Quaternionf target = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    h->SetGlobalRotation(2, target);
    ExpectSameRotation(h->CalculateGlobalRotation(2), target);
    // Set after the rotation; the position depends on the ancestors and not on the node's own
    // rotation.
    h->SetGlobalPosition(2, Vector3f(-3, 4, 0.5f));
    ExpectNear(h->CalculateGlobalPosition(2), Vector3f(-3, 4, 0.5f), 1e-4f);
    h->SetGlobalPositionAndRotation(2, Vector3f(1, 1, 1), Quaternionf::Identity());
    ExpectNear(h->CalculateGlobalPosition(2), Vector3f(1, 1, 1), 1e-4f);
    ExpectSameRotation(h->CalculateGlobalRotation(2), Quaternionf::Identity());

    // A zero axis or angle converts the world rotation back unchanged.
    const Quaternionf before = h->CalculateGlobalRotation(2);
    h->RotateAroundWorldAxis(2, Vector3f(0, 0, 0), 1.0f);
    ExpectSameRotation(h->CalculateGlobalRotation(2), before);
    h->RotateAroundWorldAxis(2, Vector3f(0, 5, 0), 0.0f);
    ExpectSameRotation(h->CalculateGlobalRotation(2), before);
    // The axis has length 3 and still gives a plain quarter turn, so its length must not affect
    // the angle. The turn is about a world axis and so stands on the left of the earlier rotation.
    h->RotateAroundWorldAxis(2, Vector3f(0, 0, 3), kPi / 2);
    ExpectSameRotation(h->CalculateGlobalRotation(2), AxisQuaternion(2, kPi / 2) * before, 2e-5f);
}

TEST_F(TransformHierarchyMath, WorldPoseKeptUnderARotatedScaledParent)
{
    Chain(2);
    Pose(0, Vector3f(0, 0, 0), AxisQuaternion(2, kPi / 2), Vector3f(2, 2, 2));
    // The child's world pose before it joins: position (4, 0, 0), no rotation, unit scale.
    Matrix3x3f unitScale;
    // Undoing the parent's quarter turn takes (4, 0, 0) to (0, -4, 0), and dividing by 2 gives the
    // local position (0, -2, 0). The local scale becomes 1 / 2, which the parent's 2 brings back
    // to 1 in world space.
    h->ConvertWorldToLocalTRS(1, Vector3f(4, 0, 0), Quaternionf::Identity(), unitScale);
    ExpectNear(h->CalculateGlobalPosition(1), Vector3f(4, 0, 0));
    ExpectSameRotation(h->CalculateGlobalRotation(1), Quaternionf::Identity());
    ExpectNear(h->localTransforms[1].scale, Vector3f(0.5f, 0.5f, 0.5f));
    Matrix3x3f worldScale;
    h->CalculateGlobalScaleMatrix(1, worldScale);
    EXPECT_NEAR(worldScale.Get(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(worldScale.Get(1, 1), 1.0f, 1e-5f);
}
} // namespace
