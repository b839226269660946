/*
 * Builds small avatar blobs and bone hierarchies and checks how the binding functions match one to
 * the other. MakeAvatar turns an AvatarLayout into a blob in the fixture's arena.
 * BindSkeletonTransforms or BindExposedTransforms then pairs its hashes with the Transforms under
 * a root, and the tests read the resulting AvatarTransformBinding. WriteLocalPose takes data the
 * other way, from a pose array through the binding into the Transforms. Each binding goes through
 * Keep, so that TearDown can release it before the base fixture's own teardown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
// Path hashes of the texts, from an outside CRC-32 (zlib's crc32).
constexpr uint32_t kHips = 0xded10611u;
constexpr uint32_t kHipsSpine = 0x8c21c2ceu;
constexpr uint32_t kHipsSpineChest = 0xf309932eu;
constexpr uint32_t kBody = 0x7b9aa48cu;
constexpr uint32_t kBodyArm = 0xb3c0b709u;
constexpr uint32_t kBone = 0x95741049u;

// The lists are sized independently, so a test can describe a skeleton whose counts disagree.
// Parents, ids and human bones refer to nodes by position, with -1 as the root's parent.
struct AvatarLayout
{
    std::vector<int32_t> parents;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> nameIds;
    std::vector<int32_t> humanBones;
};

// Allocate receives count by reference, and the loop then relies on it as its bound. An empty list
// gives a count of zero and copies nothing.
template<class T, class Source>
void Fill(BlobAllocator& arena, uint32_t& count, OffsetPtr<T>& data, const Source& values)
{
    BlobArray::Allocate(&arena, count, data, uint32_t(values.size()));
    for (uint32_t i = 0; i < count; ++i)
        data[i] = values[i];
}

// The blob lives in the arena, so the arena must outlast each use of the returned pointer. The
// node count comes from parents alone; ids may be shorter, which the hash count case below uses.
AvatarConstant* MakeAvatar(BlobAllocator& arena, const AvatarLayout& layout)
{
    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    Skeleton* skeleton = BlobArray::AllocateRecord(&arena, avatar->m_AvatarSkeleton);
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, uint32_t(layout.parents.size()));
    for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
        skeleton->m_Node[i].m_ParentId = layout.parents[i];
    Fill(arena, skeleton->m_IDCount, skeleton->m_ID, layout.ids);
    Fill(arena, avatar->m_SkeletonNameIDCount, avatar->m_SkeletonNameIDArray, layout.nameIds);
    Fill(arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, layout.humanBones);
    return avatar;
}

// Root, Hips and Spine below it: nodes root 0, Hips 1, Spine 2, Chest 3; the
// hips is human bone 0 and the spine bone 1.
AvatarLayout HumanLayout()
{
    return AvatarLayout{{-1, 0, 1, 2}, {0, kHips, kHipsSpine, kHipsSpineChest}, {}, {1, 2}};
}

class AvatarBinding : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    void TearDown() override
    {
        for (AvatarTransformBinding* binding : m_Bindings)
            AvatarTransformBinding::Release(binding);
        skinnedtest::SkinnedMeshRendererTest::TearDown();
    }
    // Returns its argument, so a bind call can be wrapped in place.
    AvatarTransformBinding* Keep(AvatarTransformBinding* binding)
    {
        m_Bindings.push_back(binding);
        return binding;
    }
    Transform& Bone(const char* name, Transform* parent, float x = 0.0f)
    {
        return NewBone(name, parent, Vector3f(x, 0.0f, 0.0f), 0.0f);
    }
    ChainedBlobAllocator m_Arena;
    std::vector<AvatarTransformBinding*> m_Bindings;
};
} // namespace

// The walk goes depth first: Hips/Spine comes before Other, although Other is a direct child of
// the root. The root's own name takes no part in the paths, so its entry has hash 0 and its child
// is plain Hips.
TEST_F(AvatarBinding, PathHashesAreTheCrcOfTheSlashJoinedNamesAndTheRootIsZero)
{
    Transform& root = Bone("Root", nullptr);
    Transform& hips = Bone("Hips", &root);
    Bone("Spine", &hips);
    Bone("Other", &root);
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(root, entries, nullptr, kSearchSkeletonIDs);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].pathHash, 0u);
    EXPECT_EQ(entries[1].pathHash, kHips);
    EXPECT_EQ(entries[2].pathHash, kHipsSpine);
    EXPECT_EQ(entries[3].transform->GetParent(), &root);
    for (const TransformPathEntry& entry : entries)
        EXPECT_EQ(entry.index, -1);
}

// Both branches have the same paths, so only walk order can decide. The x offsets tell them apart:
// 1 and 2 on the first branch, 5 on the second Hips.
TEST_F(AvatarBinding, HumanNodesBindTheFirstMatchInWalkOrderAndReadTheDefaultPose)
{
    Transform& root = Bone("Root", nullptr);
    Transform& firstHips = Bone("Hips", &root, 1.0f);
    Bone("Spine", &firstHips, 2.0f);
    Transform& secondHips = Bone("Hips", &root, 5.0f);
    Bone("Spine", &secondHips);
    AvatarConstant* avatar = MakeAvatar(m_Arena, HumanLayout());
    AvatarTransformBinding* binding = Keep(BindSkeletonTransforms(root, avatar, "Hero", kMemAnimation));
    ASSERT_EQ(binding->nodeCount, 4u);
    EXPECT_EQ(binding->nodeTransforms[0], &root);
    EXPECT_EQ(binding->nodeTransforms[1], &firstHips);
    EXPECT_EQ(binding->nodeTransforms[2], firstHips.GetChild(0));
    // The chest is neither a human bone nor an ancestor of the hips.
    EXPECT_EQ(binding->nodeTransforms[3], nullptr);
    EXPECT_EQ(binding->flags, 3u);
    EXPECT_EQ(binding->rootGameObject, root.GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(binding->defaultPose[1].t.x, 1.0f);
    EXPECT_EQ(binding->defaultPose[2].t.x, 2.0f);
    // The unbound chest has no Transform to read, and its rotation is expected to have w = 1.
    EXPECT_EQ(binding->defaultPose[3].q.w, 1.0f);
}

TEST_F(AvatarBinding, MissingHipsOrAGenericAvatarBindsNothing)
{
    Transform& root = Bone("Root", nullptr);
    Bone("Body", &root);
    // Only the hips is human, below a skeleton root the hierarchy lacks too:
    // without the hips under the root nothing binds.
    AvatarLayout layout = HumanLayout();
    layout.ids[0] = kBone;
    layout.humanBones = {1};
    AvatarTransformBinding* human =
        Keep(BindSkeletonTransforms(root, MakeAvatar(m_Arena, layout), "Hero", kMemAnimation));
    EXPECT_EQ(human->flags, 0u);
    for (uint32_t i = 0; i < human->nodeCount; ++i)
        EXPECT_EQ(human->nodeTransforms[i], nullptr);

    // Body exists under the root and its hash matches node 1, yet the node stays null because the
    // layout has no human bones.
    AvatarLayout generic{{-1, 0}, {0, kBody}, {}, {}};
    AvatarTransformBinding* plain =
        Keep(BindSkeletonTransforms(root, MakeAvatar(m_Arena, generic), "Prop", kMemAnimation));
    EXPECT_EQ(plain->nodeCount, 2u);
    EXPECT_EQ(plain->nodeTransforms[1], nullptr);
    EXPECT_EQ(plain->flags, 0u);
}

TEST_F(AvatarBinding, ExposedFormListsOnlyTheRootsNamedChildren)
{
    Transform& root = Bone("Root", nullptr);
    Transform& body = Bone("Body", &root);
    Bone("Arm", &body);
    Bone("Unnamed", &root);
    // A child whose skinned mesh names its root bone takes that node's index.
    SkinnedMeshRenderer& skin = NewRenderer("Skin");
    GetTransformFromObject(*skin.GetGameObjectPtr())->SetParent(&root, 0);
    // Now a child, it goes with the root at the end.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), skin.GetGameObjectPtr()));
    Mesh* mesh = Strip();
    mesh->SetRootBoneNameHash(kBone);
    skin.SetSharedMesh(mesh);
    AvatarLayout layout{{-1, 0, 1}, {0, kBone, kBodyArm}, {kBody, kBodyArm}, {}};
    AvatarTransformBinding* binding =
        Keep(BindExposedTransforms(root, MakeAvatar(m_Arena, layout), "Hero", kMemAnimation));
    EXPECT_EQ(binding->nodeCount, 0u);
    ASSERT_EQ(binding->exposedCount, 2u);
    // Body is entry 0 of nameIds, while its hash is absent from ids. Arm is not listed although
    // its path hash is in both lists, because it is a grandchild of the root.
    EXPECT_EQ(binding->exposed[0].transform, &body);
    EXPECT_EQ(binding->exposed[0].nameIndex, 0);
    EXPECT_EQ(binding->exposed[0].skeletonIndex, 0);
    // The skin's name matches nothing, hence -1; its mesh's root bone hash is ids[1], hence
    // skeleton index 1.
    EXPECT_EQ(binding->exposed[1].nameIndex, -1);
    EXPECT_EQ(binding->exposed[1].skeletonIndex, 1);
}

TEST_F(AvatarBinding, DestroyedTransformLeavesANullEntryAndWritingSkipsIt)
{
    Transform& root = Bone("Root", nullptr);
    Transform& hips = Bone("Hips", &root);
    Transform& spine = Bone("Spine", &hips);
    AvatarTransformBinding* binding =
        Keep(BindSkeletonTransforms(root, MakeAvatar(m_Arena, HumanLayout()), "Hero", kMemAnimation));
    ASSERT_EQ(binding->nodeTransforms[2], &spine);
    DestroyObjectHighLevel(spine.GetGameObjectPtr(), true);
    EXPECT_EQ(binding->nodeTransforms[2], nullptr);

    // One element per node of HumanLayout, indexed by node: the hips, node 1, should land at x =
    // 10 + 1 = 11.
    math::xform pose[4];
    for (int i = 0; i < 4; ++i)
        pose[i].t = math::float3(10.0f + float(i), 0.0f, 0.0f);
    // A quarter turn about z: sin and cos of 45 degrees are both about 0.7071.
    pose[1].q = math::float4(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    WriteLocalPose(*binding, pose, true);
    // With true as the last argument the root keeps its position; the later call with false moves
    // it to pose[0], x = 10.
    EXPECT_EQ(root.GetLocalPosition().x, 0.0f);
    EXPECT_EQ(hips.GetLocalPosition().x, 11.0f);
    EXPECT_NEAR(hips.GetLocalRotation().z, 0.70710677f, 1e-6f);
    WriteLocalPose(*binding, pose, false);
    EXPECT_EQ(root.GetLocalPosition().x, 10.0f);
}

TEST_F(AvatarBinding, DamagedSkeletonsAreRefusedAndBindEmpty)
{
    struct Case
    {
        const char* what;
        AvatarLayout layout;
        const char* message;
    };
    // Each entry breaks one rule: nodes 1 and 2 are each other's parent, parent 7 and bone 9
    // exceed a two-node skeleton, and two nodes share a single hash.
    const Case cases[] = {
        {"cycle", {{-1, 2, 1}, {0, kHips, kHipsSpine}, {}, {1}}, "its parents form a cycle"},
        {"parent out of range", {{-1, 7}, {0, kHips}, {}, {1}}, "a node's parent is out of range"},
        {"bone out of range", {{-1, 0}, {0, kHips}, {}, {1, 9}}, "a human bone names a node out of range"},
        {"hash count", {{-1, 0}, {0}, {}, {1}}, "its node path hashes do not match its nodes"},
    };
    // This hierarchy would match Hips, so an empty result comes from the refusal and not from a
    // missing bone.
    Transform& root = Bone("Root", nullptr);
    Bone("Hips", &root);
    for (const Case& bad : cases)
    {
        SCOPED_TRACE(bad.what);
        // Made anew for each case, so the count of 1 covers that case's message alone.
        LogCapture log;
        AvatarTransformBinding* binding =
            Keep(BindSkeletonTransforms(root, MakeAvatar(m_Arena, bad.layout), "Broken", kMemAnimation));
        // A refused skeleton yields a binding with no nodes at all, unlike missing hips, where the
        // nodes remain with null Transforms.
        EXPECT_EQ(binding->nodeCount, 0u);
        EXPECT_EQ(binding->flags, 0u);
        EXPECT_EQ(log.Count(std::string("The skeleton of avatar 'Broken' cannot be bound: ") + bad.message), 1);
    }
}
