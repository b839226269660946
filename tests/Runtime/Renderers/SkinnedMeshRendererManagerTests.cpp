// The skinned renderer manager's transform plans: what a plan holds, that the
// plan's refresh gives what the Transforms give, which structure changes drop
// plans (and the shared root interest bit), fields read again that name
// other bones, renderers that never get one,
// bounds that do not follow the bones, a singular root, and the update pass
// with its change and pending jobs on worker threads.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
using skinnedtest::SkinnedMeshRendererJobTest;
using skinnedtest::SkinnedMeshRendererTest;

// An absolute tolerance for each component. It suits these tests because their coordinates stay
// small.
constexpr float kTolerance = 1e-5f;

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, kTolerance) << what;
    EXPECT_NEAR(a.y, b.y, kTolerance) << what;
    EXPECT_NEAR(a.z, b.z, kTolerance) << what;
}

void ExpectNear(const AABB& a, const AABB& b, const char* what)
{
    ExpectNear(a.m_Center, b.m_Center, what);
    ExpectNear(a.m_Extent, b.m_Extent, what);
}

void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], kTolerance) << what << " element " << i;
}

// Takes degrees while EulerToQuaternion takes radians, so 90 becomes about 1.5708.
Quaternionf AboutZ(float degrees)
{
    return EulerToQuaternion(Vector3f(0.0f, 0.0f, degrees * float(M_PI) / 180.0f));
}

// Reads the bit at the Transform's own index, so interest held by a parent or child does not
// count. A negative system, meaning none was registered, is ruled out before it could be used as a
// shift.
bool HasInterest(const Transform& transform, int32_t system)
{
    const TransformAccess access = transform.GetTransformAccess();
    return system >= 0 && access.hierarchy != nullptr &&
           (access.hierarchy->hierarchyInterestBits[access.index] & (1u << uint32_t(system))) != 0;
}

class SkinnedMeshRendererManagerTest : public SkinnedMeshRendererTest
{
protected:
    SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }
    // Null while the renderer has no plan. The tests ask again after each change instead of
    // keeping the pointer, because a dropped plan leaves an old pointer worthless.
    const SkinTransformRecord* RecordOf(const SkinnedMeshRenderer& renderer)
    {
        return Manager().GetRecord(renderer.GetManagerIndex());
    }
    // One frame's update through the global managers. The counter is set first because the refresh
    // stores it with the renderer, where GetPreviousMatrixFrame reads it back.
    void Pass(int32_t frame)
    {
        RendererUpdateManager& updates = GetRendererUpdateManager();
        updates.SetUpdateCounter(frame);
        updates.UpdateAll(GetRendererScene().GetNodes());
    }
    // A skinned strip with its skeleton whose box is known, so its first
    // pass builds its plan.
    SkinnedMeshRenderer& PlannedStrip(const char* name = "Skin")
    {
        SkinnedMeshRenderer& renderer = NewRenderer(name);
        renderer.SetSharedMesh(Strip());
        Skeleton(renderer);
        // Without a known box the first pass would be spent on taking it from the mesh, and the
        // plan would come one pass later, as the next test shows.
        renderer.SetLocalBounds(AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 0.5f)));
        return renderer;
    }
};

TEST_F(SkinnedMeshRendererManagerTest, WithoutBindPosesOrBonesThePlanHoldsTheRootAlone)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    Mesh* mesh = MakeMesh("Quad");
    // The box of these points has its centre and its extent both at (0.5, 1, 0.5). The points
    // differ on all three axes, so a swapped axis or a lost scale would show in the bounds.
    const Vector3f positions[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {1.0f, 2.0f, 1.0f}};
    ASSERT_TRUE(mesh->SetVertices(positions, 4));
    const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true);
    renderer.SetSharedMesh(mesh);
    Transform& own = *GetTransformFromObject(renderer);
    own.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    own.SetLocalRotation(AboutZ(90.0f));
    own.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));

    // The box comes from the mesh on the main thread first; the plan at the
    // next preparation.
    Pass(1);
    EXPECT_FALSE(renderer.IsAABBDirty());
    // No box was set beforehand, so the first pass computes it and leaves the renderer without a
    // plan.
    EXPECT_EQ(RecordOf(renderer), nullptr);
    Pass(2);
    const SkinTransformRecord* record = RecordOf(renderer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nodeCount, 1);
    EXPECT_EQ(record->boneCount, 0);
    EXPECT_FALSE(record->boundsFromBones);
    // With no skinning the scale of the root belongs in the world matrix, so the plan must not
    // reduce it to position and rotation.
    EXPECT_FALSE(record->positionRotationOnly);
    // No root bone was set, so the renderer's own Transform is the root and gives the key.
    EXPECT_EQ(record->rootKey, own.GetInstanceID());
    EXPECT_FALSE(Manager().GetBit(SkinnedMeshRendererManager::kDirty, renderer.GetManagerIndex()));

    // A moved root refreshes through the plan: m_AABB under the full matrix.
    own.SetLocalPosition(Vector3f(-4.0f, 1.0f, 0.0f));
    Pass(3);
    // Under scale 2, a quarter turn about z and the move to (-4, 1, 0), the box centre (0.5, 1,
    // 0.5) goes to (-6, 2, 1) and the extent to (2, 1, 1).
    const AABB expected = TransformAABB(mesh->GetBounds(), own.GetLocalToWorldMatrix());
    ExpectNear(renderer.GetRecord().worldBounds, expected, "world bounds");
    ExpectNear(GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()), expected, "scene bounds");
    ExpectNear(renderer.GetRecord().worldMatrix, own.GetLocalToWorldMatrix(), "world matrix");
    EXPECT_EQ(renderer.GetRecord().transformType, own.GetWorldTransformType());
    EXPECT_EQ(renderer.GetPreviousMatrixFrame(), 3);
}

TEST_F(SkinnedMeshRendererManagerTest, ThePlanGivesWhatTheTransformsGive)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    // Makes the bounds follow the bones, which is what sets boundsFromBones in the plan checked
    // below.
    renderer.SetUpdateWhenOffscreen(true);
    // A box known beforehand (as in stored renderers): a renderer whose
    // bounds follow the bones never computes m_AABB, and a renderer whose
    // m_AABB is not computed gets no plan.
    renderer.SetLocalBounds(AABB(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)));
    Transform& own = *GetTransformFromObject(renderer);
    own.SetLocalPosition(Vector3f(5.0f, -2.0f, 1.0f));
    own.SetLocalRotation(AboutZ(30.0f));
    // The scale of 1.5 must reach the bones below the renderer but stay out of the renderer's own
    // world matrix, so leaving it out or counting it twice would fail one of the comparisons.
    own.SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
    Pass(1);
    const SkinTransformRecord* record = RecordOf(renderer);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->boundsFromBones);
    EXPECT_TRUE(record->positionRotationOnly);
    // The identity slot, then the renderer (the bones' parent) and the two
    // bones, parents first.
    ASSERT_EQ(record->nodeCount, 4);
    // Each entry is the slot of the node's parent, and it is smaller than the node's own slot. One
    // walk from front to back can therefore combine each node with a parent that is already done.
    EXPECT_EQ(record->parentSlots[1], 0);
    EXPECT_EQ(record->parentSlots[2], 1);
    EXPECT_EQ(record->parentSlots[3], 2);
    // Maps a bone's index in the renderer's list to its slot among the nodes: bone 0 sits in slot
    // 2 and bone 1 in slot 3, after the identity and the renderer.
    EXPECT_EQ(record->boneSlots[0], 2);
    EXPECT_EQ(record->boneSlots[1], 3);
    // Both bones count for the bounds because the strip gives each of them weight: vertices at x =
    // 0 hang on bone 0 alone and those at x = 3 on bone 1 alone.
    EXPECT_EQ(record->boundedBoneCount, 2);

    // Only the bones move: the off-screen renderer is pending and follows.
    Transform& bone0 = *renderer.GetBones()[0];
    Transform& bone1 = *renderer.GetBones()[1];
    bone0.SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));
    bone1.SetLocalRotation(AboutZ(-45.0f));
    // An uneven scale on a turned bone catches a plan that multiplies scale and rotation in
    // another order than the Transforms do.
    bone1.SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    Pass(3);
    // The same pointer as before: moving bones changes values, not structure, so the plan must be
    // kept and not rebuilt.
    ASSERT_EQ(RecordOf(renderer), record);

    Matrix4x4f fromTransforms[2];
    Matrix4x4f fromPlan[2];
    // The Transforms' own answer is the reference. Both calls must succeed before the matrices are
    // compared, as a failed one would leave its array without a result.
    ASSERT_TRUE(renderer.CalculateBoneMatricesFromTransforms(fromTransforms, 2));
    ASSERT_TRUE(Manager().CalculateBoneMatrices(renderer, fromPlan, 2));
    ExpectNear(fromPlan[0], fromTransforms[0], "bone 0");
    ExpectNear(fromPlan[1], fromTransforms[1], "bone 1");
    // More bones than the plan holds: no answer.
    Matrix4x4f three[3];
    EXPECT_FALSE(Manager().CalculateBoneMatrices(renderer, three, 3));

    MinMaxAABB box;
    // The expected box is built from the reference matrices, so a mistake in the plan's matrices
    // cannot hide in the expectation.
    ASSERT_TRUE(renderer.CalculateBoneBasedBounds(fromTransforms, 2, box));
    ExpectNear(renderer.GetRecord().worldBounds, box.ToAABB(), "world bounds");
    Matrix4x4f toRoot;
    // The inverse leaves out the root's scale of 1.5, in line with the world matrix without scale
    // checked below. Local bounds taken back through that matrix then land on the world bounds
    // again.
    toRoot.SetTRInverse(own.GetPosition(), own.GetRotation());
    ExpectNear(renderer.GetRecord().localBounds, TransformAABB(box.ToAABB(), toRoot), "local bounds");
    ExpectNear(renderer.GetRecord().worldMatrix, own.GetLocalToWorldMatrixNoScale(), "world matrix");
}

TEST_F(SkinnedMeshRendererManagerTest, WithoutUpdateWhenOffscreenTheBoundsFollowTheRootOnly)
{
    SkinnedMeshRenderer& renderer = PlannedStrip();
    const AABB box = renderer.GetAABB();
    // A visible renderer is refreshed even when its root stands still, so the pass after the
    // bone's move does visit it and the unchanged bounds are a real result.
    renderer.RendererBecameVisible();
    Pass(1);
    ASSERT_NE(RecordOf(renderer), nullptr);
    const AABB before = renderer.GetRecord().worldBounds;
    renderer.GetBones()[1]->SetLocalPosition(Vector3f(40.0f, 0.0f, 0.0f));
    Pass(2);
    // Compared exactly, without the tolerance: the root and the box did not change, so neither may
    // the result. A box that followed bone 1 to x = 40 would be far off.
    EXPECT_EQ(renderer.GetRecord().worldBounds.m_Center, before.m_Center);
    EXPECT_EQ(renderer.GetRecord().worldBounds.m_Extent, before.m_Extent);
    Transform& own = *GetTransformFromObject(renderer);
    own.SetLocalPosition(Vector3f(0.0f, 0.0f, 7.0f));
    own.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    Pass(3);
    // The box with centre (1, 0, 0) and extent (2, 1, 0.5), scaled by 3 and moved to z = 7, gives
    // centre (3, 0, 7) and extent (6, 3, 1.5).
    ExpectNear(renderer.GetRecord().worldBounds, TransformAABB(box, own.GetLocalToWorldMatrix()), "world bounds");
    EXPECT_EQ(renderer.GetRecord().localBounds.m_Center, box.m_Center);
    // Takes back the call made at the start, so the renderer is no longer counted as visible when
    // the fixture destroys it.
    renderer.RendererBecameInvisible();
}

TEST_F(SkinnedMeshRendererManagerTest, StructureChangesDropThePlanAndTheNextPassRebuildsIt)
{
    SkinnedMeshRenderer& renderer = PlannedStrip();
    Transform& own = *GetTransformFromObject(renderer);
    Transform& bone1 = *renderer.GetBones()[1];
    Transform& elsewhere = NewBone("Elsewhere", nullptr, Vector3f(0.0f, 5.0f, 0.0f), 0.0f);
    int32_t frame = 1;
    Pass(frame++);
    // Both systems are read after the first pass, and both must be valid: HasInterest answers
    // false for a negative one, which would let the checks for cleared bits pass for nothing.
    const int32_t parentSystem = Manager().GetRendererParentSystem();
    const int32_t rootSystem = Manager().GetRecordRootSystem();
    ASSERT_GE(parentSystem, 0);
    ASSERT_GE(rootSystem, 0);

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    // Set by the third change and used by the fifth, so the two entries must keep their order in
    // the table.
    Transform* added = nullptr;
    // Each change starts from the structure the one before it left behind. The renderer is back at
    // the top before the bones are touched, and the added child has moved along with bone 1 by the
    // time it is destroyed.
    const Change changes[] = {
        {"renderer re-parented", [&] { Reparent(own, &elsewhere); }},
        {"renderer a root again", [&] { Reparent(own, nullptr); }},
        {"child added under a bone", [&] { added = &NewBone("Added", &bone1, Vector3f(), 0.0f); }},
        {"bone re-parented under the root", [&] { bone1.SetParent(&own, 0); }},
        {"child destroyed", [&] { DestroyObjectHighLevel(added->GetGameObjectPtr(), true); }},
        {"mesh modified", [&] { renderer.OnMeshModified(); }},
    };
    for (const Change& change : changes)
    {
        // The plan checked here was built by the pass at the end of the previous round, or by the
        // first pass before the loop.
        ASSERT_NE(RecordOf(renderer), nullptr) << change.what;
        EXPECT_TRUE(HasInterest(own, parentSystem)) << change.what;
        EXPECT_TRUE(HasInterest(own, rootSystem)) << change.what;
        change.apply();
        // The plan must be gone right after the change, before another pass, because its slots and
        // indices describe the old structure.
        EXPECT_EQ(RecordOf(renderer), nullptr) << change.what;
        EXPECT_TRUE(Manager().GetBit(SkinnedMeshRendererManager::kDirty, renderer.GetManagerIndex()))
            << change.what;
        // The bits go with the plan, so a Transform without a plan causes no further callbacks for
        // this renderer.
        EXPECT_FALSE(HasInterest(own, parentSystem)) << change.what;
        EXPECT_FALSE(HasInterest(own, rootSystem)) << change.what;
        Pass(frame++);
        const SkinTransformRecord* record = RecordOf(renderer);
        ASSERT_NE(record, nullptr) << change.what;
        // Moving the renderer under another parent puts it into that parent's hierarchy, so a
        // rebuilt plan has to point to the new one. For the first change that is the hierarchy of
        // "Elsewhere".
        EXPECT_EQ(record->hierarchy, own.GetTransformAccess().hierarchy) << change.what;
        EXPECT_EQ(record->boneCount, 2) << change.what;
    }
    // Moving a Transform elsewhere keeps the plan.
    elsewhere.SetLocalPosition(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_NE(RecordOf(renderer), nullptr);
    // Leaving the scene frees the plan and its interest bits.
    renderer.SetEnabled(false);
    EXPECT_FALSE(HasInterest(own, parentSystem));
    EXPECT_FALSE(HasInterest(own, rootSystem));
}

// Stored fields read again (a copy of another renderer's data, say) may name
// other bones: the plan of the old ones goes, and the next pass plans the
// new ones.
TEST_F(SkinnedMeshRendererManagerTest, FieldsReadAgainGetAPlanOfTheBonesTheyName)
{
    SkinnedMeshRenderer& renderer = PlannedStrip();
    Transform& own = *GetTransformFromObject(renderer);
    // A copy, not a reference, because SetBones below replaces the renderer's own list.
    const dynamic_array<PPtr<Transform>> first = renderer.GetBones();
    Transform& other0 = NewBone("Other0", &own, Vector3f(0.0f, 2.0f, 0.0f), 45.0f);
    Transform& other1 = NewBone("Other1", &other0, Vector3f(1.5f, 0.0f, 0.0f), -30.0f);
    dynamic_array<PPtr<Transform>> second;
    second.push_back(PPtr<Transform>(&other0));
    second.push_back(PPtr<Transform>(&other1));
    renderer.SetBones(second);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // Stores the fields while they name the second pair of bones. The first pair is then put back,
    // so the plan of the first pass is made for bones that the stored data does not name.
    WriteObjectToMemory(stored, renderer, kNoTransferInstructionFlags);
    renderer.SetBones(first);
    Pass(1);
    ASSERT_NE(RecordOf(renderer), nullptr);

    ReadObjectFromMemory(renderer, stored, kNoTransferInstructionFlags);
    // Reading alone just fills the fields; this call follows it so that the renderer can react to
    // what was read.
    renderer.AwakeAfterLoad(0);
    ASSERT_EQ(renderer.GetBones().size(), 2u);
    ASSERT_EQ(renderer.GetBones()[0].GetInstanceID(), other0.GetInstanceID());
    Matrix4x4f matrices[2];
    // The first round asks before any pass has run since the read, the second after pass 2. A
    // leftover plan would show at once: the old bone 0 lies at the renderer's origin, the new one
    // at y = 2 and turned by 45 degrees.
    for (int32_t frame : {2, 3})
    {
        ASSERT_TRUE(Manager().CalculateBoneMatrices(renderer, matrices, 2)) << frame;
        // The matrices are the bones' world matrices as they are, with no bind pose multiplied in,
        // so they can be compared with the Transforms directly.
        ExpectNear(matrices[0], other0.GetLocalToWorldMatrix(), "bone 0");
        ExpectNear(matrices[1], other1.GetLocalToWorldMatrix(), "bone 1");
        Pass(frame);
    }
    EXPECT_NE(RecordOf(renderer), nullptr);
}

TEST_F(SkinnedMeshRendererManagerTest, RenderersOnOneSkeletonShareTheRootsInterestBit)
{
    // One hierarchy for everything: the hips under the character, the spine under the hips, and
    // both renderers beside the hips. The bones are thus not below the renderers, unlike in the
    // other tests.
    Transform& character = NewBone("Character", nullptr, Vector3f(), 0.0f);
    Transform& hips = NewBone("Hips", &character, Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    Transform& spine = NewBone("Spine", &hips, Vector3f(1.5f, 0.0f, 0.0f), 90.0f);
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(&hips));
    bones.push_back(PPtr<Transform>(&spine));
    SkinnedMeshRenderer* renderers[2] = {&NewRenderer("A"), &NewRenderer("B")};
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Moves the renderer into the character's hierarchy, without which no plan could be made,
        // and takes it off the fixture's list of roots.
        Reparent(*GetTransformFromObject(*renderer), &character);
        renderer->SetSharedMesh(Strip());
        renderer->SetBones(bones);
        renderer->SetRootBone(&hips);
        renderer->SetLocalBounds(AABB(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)));
    }
    Pass(1);
    const int32_t rootSystem = Manager().GetRecordRootSystem();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        ASSERT_NE(RecordOf(*renderer), nullptr);
        EXPECT_EQ(RecordOf(*renderer)->rootKey, hips.GetInstanceID());
    }
    EXPECT_TRUE(HasInterest(hips, rootSystem));
    // The interest sits on the root bone and not at the top of the hierarchy, so changes elsewhere
    // under the character need not reach these plans through it.
    EXPECT_FALSE(HasInterest(character, rootSystem));

    // One plan goes: the bit stays for the other; both go: it is cleared.
    renderers[0]->SetBones(bones);
    EXPECT_EQ(RecordOf(*renderers[0]), nullptr);
    EXPECT_TRUE(HasInterest(hips, rootSystem));
    // Builds the first renderer's plan again, so that two plans hold the bit when both root bones
    // are set below. Setting the same root bone drops a plan too.
    Pass(2);
    renderers[1]->SetRootBone(&hips);
    renderers[0]->SetRootBone(&hips);
    EXPECT_FALSE(HasInterest(hips, rootSystem));

    // A change below the shared root drops both plans at once.
    Pass(3);
    // The new child hangs under the spine, two levels below the character but inside the part the
    // hips' interest covers.
    NewBone("Prop", &spine, Vector3f(), 0.0f);
    EXPECT_EQ(RecordOf(*renderers[0]), nullptr);
    EXPECT_EQ(RecordOf(*renderers[1]), nullptr);
    EXPECT_FALSE(HasInterest(hips, rootSystem));
}

TEST_F(SkinnedMeshRendererManagerTest, BonesOrARootInAnotherHierarchyNeverGetAPlan)
{
    // The first round moves bone 1 into the other hierarchy, the second puts the root bone there.
    // A plan describes one hierarchy, so either case rules it out.
    for (bool rootElsewhere : {false, true})
    {
        SkinnedMeshRenderer& renderer = PlannedStrip();
        Transform& elsewhere = NewBone("Elsewhere", nullptr, Vector3f(0.0f, 5.0f, 0.0f), 0.0f);
        if (rootElsewhere)
            renderer.SetRootBone(&elsewhere);
        else
            Reparent(*renderer.GetBones()[1], &elsewhere);
        Transform& own = *GetTransformFromObject(renderer);
        for (int32_t frame = 1; frame <= 3; ++frame)
        {
            // Both Transforms move on each frame, so a matrix left from the frame before cannot
            // pass the comparison below.
            own.SetLocalPosition(Vector3f(float(frame), 0.0f, 0.0f));
            elsewhere.SetLocalPosition(Vector3f(0.0f, float(frame), 0.0f));
            if (rootElsewhere)
                GetRendererUpdateManager().DirtyRenderer(renderer);
            Pass(frame);
            EXPECT_EQ(RecordOf(renderer), nullptr) << rootElsewhere;
            // The mark stays set after the pass because no plan could be built, and so the
            // renderer keeps being looked at.
            EXPECT_TRUE(Manager().GetBit(SkinnedMeshRendererManager::kDirty, renderer.GetManagerIndex()));
            // Refreshed through the Transforms on the main thread.
            const Transform& root = rootElsewhere ? elsewhere : own;
            ExpectNear(renderer.GetRecord().worldMatrix, root.GetLocalToWorldMatrixNoScale(), "world matrix");
            EXPECT_EQ(renderer.GetPreviousMatrixFrame(), frame);
        }
        // Clears the scene between the rounds. The list holds roots here, so no entry is destroyed
        // along with an earlier one, and it is emptied so that TearDown does not meet dead
        // pointers.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
    }
}

TEST_F(SkinnedMeshRendererManagerTest, ASingularRootGivesLocalBoundsEqualToWorldBounds)
{
    Transform& flat = NewBone("Flat", nullptr, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
    // A zero scale on y flattens the space, so the full matrix of this root has no inverse.
    flat.SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    const TransformAccess access = flat.GetTransformAccess();
    ASSERT_NE(access.hierarchy, nullptr);
    // The record just points to these arrays and does not own them, so they have to live as long
    // as it is used.
    int32_t parentSlots[1] = {0};
    int32_t hierarchyIndices[1] = {0};
    int32_t boundedSlots[1] = {0};
    AABB boxes[1] = {AABB(Vector3f(4.0f, 5.0f, 6.0f), Vector3f(1.0f, 2.0f, 3.0f))};
    // Zeroed first, which leaves positionRotationOnly false. The root's scale therefore counts,
    // and with it the matrix that cannot be inverted.
    SkinTransformRecord record{};
    record.boundsFromBones = true;
    record.hierarchy = access.hierarchy;
    record.rendererNode = record.rootNode = access.index;
    record.nodeCount = 1;
    // One box, tied to slot 0. The box is expected back unmoved, centre (4, 5, 6), so any
    // difference in the local bounds would come from the root alone.
    record.boundedBoneCount = 1;
    record.parentSlots = parentSlots;
    record.hierarchyIndices = hierarchyIndices;
    record.boundedSlots = boundedSlots;
    record.boundedBoxes = boxes;
    RendererSceneRecord out;
    AABB entry;
    SkinnedMeshRendererManager::UpdateRendererTransform(record, out, &entry);
    ExpectNear(out.worldBounds, boxes[0], "world bounds");
    // With no way back into the root's space the local bounds take over the world bounds, compared
    // exactly because they are a copy and not a second calculation.
    EXPECT_EQ(out.localBounds.m_Center, out.worldBounds.m_Center);
    EXPECT_EQ(out.localBounds.m_Extent, out.worldBounds.m_Extent);
    EXPECT_EQ(entry.m_Center, out.worldBounds.m_Center);

    // Without bone boxes the local box under the root's full matrix.
    record.boundsFromBones = false;
    record.localBounds = boxes[0];
    SkinnedMeshRendererManager::UpdateRendererTransform(record, out, nullptr);
    // A singular matrix does no harm in this direction: the centre (4, 5, 6) goes to (5, 2, 9) and
    // the extent (1, 2, 3) to (1, 0, 3). The null entry shows that the last argument may be left
    // out.
    ExpectNear(out.worldBounds, TransformAABB(boxes[0], flat.GetLocalToWorldMatrix()), "full matrix");
    EXPECT_EQ(out.localBounds.m_Center, boxes[0].m_Center);
}

class SkinnedMeshRendererManagerJobTest : public SkinnedMeshRendererJobTest
{
protected:
    // Repeated here because this fixture derives from the job variant and not from the class that
    // has the other Pass.
    void Pass(int32_t frame)
    {
        RendererUpdateManager& updates = GetRendererUpdateManager();
        updates.SetUpdateCounter(frame);
        updates.UpdateAll(GetRendererScene().GetNodes());
    }
};

// 48 renderers in three groups of sixteen per role: visible (pending),
// moved (changed), both, or neither; every fourth has its bones in another
// hierarchy (no plan: refreshed on the main thread while the jobs run).
TEST_F(SkinnedMeshRendererManagerJobTest, ChangeAndPendingJobsRefreshEachRendererOncePerFrame)
{
    // A multiple of 12, so each pairing of the remainders by 3 and by 4 used below comes up
    // equally often, four times.
    constexpr int kCount = 48;
    std::vector<SkinnedMeshRenderer*> renderers;
    Transform& elsewhere = NewBone("Elsewhere", nullptr, Vector3f(), 0.0f);
    for (int i = 0; i < kCount; ++i)
    {
        SkinnedMeshRenderer& renderer = NewRenderer("Skin");
        renderer.SetSharedMesh(Strip());
        Skeleton(renderer);
        renderer.SetLocalBounds(AABB(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)));
        if (i % 4 == 3)
            Reparent(*renderer.GetBones()[1], &elsewhere);
        // Makes 32 of the 48 visible. These are refreshed in each frame, moved or not.
        if (i % 3 != 2)
            renderer.RendererBecameVisible();
        renderers.push_back(&renderer);
    }
    // The first pass refreshes all renderers, so one that is neither visible nor moved afterwards
    // keeps frame 1.
    Pass(1);
    Pass(2);
    std::vector<SharedGfxBuffer*> current;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Buffers to swap.
        ReleaseSkinMeshInfo(renderer->PrepareSkinning(0));
        current.push_back(renderer->GetCurrentSkinnedVertices());
        ASSERT_NE(current.back(), nullptr);
    }
    for (int i = 0; i < kCount; ++i)
        if (i % 2 == 0)
            GetTransformFromObject(*renderers[size_t(i)])->SetLocalPosition(Vector3f(float(i), 1.0f, 0.0f));
    // The same frame number twice: the second pass meets the visible renderers again and must see
    // from the number that they are done.
    for (int pass = 0; pass < 2; ++pass)
        Pass(3);
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManager();
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kPending), 0);
    for (int i = 0; i < kCount; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[size_t(i)];
        // Moved or visible: 24 even indices and 16 odd ones make 40. The other eight, such as 5
        // and 11, must still show frame 1.
        const bool refreshed = i % 2 == 0 || i % 3 != 2;
        EXPECT_EQ(renderer.GetPreviousMatrixFrame(), refreshed ? 3 : 1) << i;
        // One swap for a refreshed renderer, however often it was met.
        EXPECT_EQ(renderer.GetPreviousSkinnedVertices() == current[size_t(i)], refreshed) << i;
        EXPECT_EQ(manager.GetRecord(renderer.GetManagerIndex()) == nullptr, i % 4 == 3) << i;
        const Transform& own = *GetTransformFromObject(renderer);
        // Holds for the renderers that were not refreshed as well, since their Transforms did not
        // move after the first pass.
        ExpectNear(renderer.GetRecord().worldMatrix, own.GetLocalToWorldMatrixNoScale(), "world matrix");
        ExpectNear(GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()), renderer.GetRecord().worldBounds,
                   "scene bounds");
    }
    // Called for all 48, including those that never became visible, so none is left visible when
    // the fixture destroys them.
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->RendererBecameInvisible();
}
} // namespace
