/*
 * Checks that a transform moved under a new parent keeps its world position, rotation and scale
 * while its local values change to make up for the parent. The fixture helper captures the world
 * pose, re-parents the node and restores the pose, and the tests then read the result from the
 * parent's hierarchy. One case has a rotated and scaled parent, the other a mirrored one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/ObjectModel/Transform/Internal/TransformWorldPose.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "tests/Runtime/ObjectModel/Transform/FakeTransformTree.h"

namespace
{
class TransformWorldPoseKeeping : public ::testing::Test
{
protected:
    void SetUp() override { CreateTransformChangeDispatch(); }
    void TearDown() override { DestroyTransformChangeDispatch(); }

    // Moves the node under the father keeping its world pose, as re-parenting
    // with the keep-world option does.
    void MoveKeepingWorldPose(FakeTransform* node, FakeTransform* father)
    {
        TransformWorldPose pose;
        // The pose must be read before SetParent; afterwards the same local values would be
        // measured against the new parent.
        CaptureTransformWorldPose(node->Hierarchy(), node->Node(), pose);
        ASSERT_TRUE(tree.SetParent(node, father));
        // Hierarchy() and Node() are asked for again because the node now lives in the father's
        // hierarchy.
        node->Hierarchy().MarkAllChanged(node->Node());
        RestoreTransformWorldPose(node->Hierarchy(), node->Node(), pose);
    }

    FakeTransformTree tree;
};

TEST_F(TransformWorldPoseKeeping, ChildUnderRotatedScaledParentKeepsWorldPositionWithHalfScale)
{
    const float half = std::sqrt(0.5f);
    FakeTransform* parent = tree.Add("parent");
    parent->pose.position = Vector3f(1, 1, 0);
    parent->pose.rotation = Quaternionf(0, 0, half, half);
    parent->pose.scale = Vector3f(2, 2, 2);
    FakeTransform* child = tree.Add("child");
    child->pose.position = Vector3f(4, 0, 3);
    RebuildTransformHierarchy(parent->AsTransform());
    RebuildTransformHierarchy(child->AsTransform());

    // From the parent the child lies at (3, -1, 3). Undoing the 90 degree turn about z gives (-1,
    // -3, 3), and undoing the scale of 2 gives a local position of (-0.5, -1.5, 1.5).
    MoveKeepingWorldPose(child, parent);
    const TransformHierarchy& h = parent->Hierarchy();
    const Vector3f world = h.CalculateGlobalPosition(child->Node());
    EXPECT_NEAR(world.x, 4.0f, 1e-5f);
    EXPECT_NEAR(world.y, 0.0f, 1e-5f);
    EXPECT_NEAR(world.z, 3.0f, 1e-5f);
    const Vector3f scale = h.localTransforms[child->Node()].scale;
    EXPECT_NEAR(scale.x, 0.5f, 1e-6f);
    EXPECT_NEAR(scale.y, 0.5f, 1e-6f);
    EXPECT_NEAR(scale.z, 0.5f, 1e-6f);
    const Quaternionf worldRotation = h.CalculateGlobalRotation(child->Node());
    // A quaternion and its negation are the same rotation, so w may be 1 or -1 for identity.
    EXPECT_NEAR(std::fabs(worldRotation.w), 1.0f, 1e-6f);
    EXPECT_TRUE(GetTransformHasChanged(h, child->Node()));
}

TEST_F(TransformWorldPoseKeeping, MirroredParentKeepsWorldRotationAndSignOfScale)
{
    FakeTransform* parent = tree.Add("parent");
    parent->pose.scale = Vector3f(-1, 1, 1);
    FakeTransform* child = tree.Add("child");
    const float half = std::sqrt(0.5f);
    child->pose.rotation = Quaternionf(half, 0, 0, half);
    child->pose.position = Vector3f(2, 0, 0);
    RebuildTransformHierarchy(parent->AsTransform());
    RebuildTransformHierarchy(child->AsTransform());

    MoveKeepingWorldPose(child, parent);
    const TransformHierarchy& h = parent->Hierarchy();
    const Quaternionf r = h.CalculateGlobalRotation(child->Node());
    // Flips the result to a non-negative w, so that either sign of the quaternion passes.
    const float sign = r.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * r.x, half, 1e-6f);
    EXPECT_NEAR(sign * r.w, half, 1e-6f);
    EXPECT_NEAR(h.CalculateGlobalPosition(child->Node()).x, 2.0f, 1e-6f);
    EXPECT_NEAR(h.localTransforms[child->Node()].position.x, -2.0f, 1e-6f);
    // The local scale takes the mirror back, so the world scale stays unit.
    EXPECT_NEAR(h.localTransforms[child->Node()].scale.x, -1.0f, 1e-6f);
    Matrix3x3f worldScale;
    h.CalculateGlobalScaleMatrix(child->Node(), worldScale);
    // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix, so this expects identity.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(worldScale[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
}
} // namespace
