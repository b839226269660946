/*
 * Assembles animation sets by hand, binds them to a small bone tree, writes poses through the
 * bindings and checks where the values land. SetBuilder lays out the curves and numbers their
 * value slots; Bind turns the set into bindings, and Values makes a pose with known numbers to
 * match it. The set points into its builder, so the builder has to outlive the use of the set. The
 * bindings are gathered in m_Bindings and released in TearDown, before the generic bindings are
 * uninstalled and the bones go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
// Path hashes (zlib's crc32 of the paths).
constexpr uint32_t kA = 0xd3d99e8bu;     // "A"
// These have to be the hashes of the bone names that SetUp uses, as the curves find their
// Transforms by path hash.
constexpr uint32_t kB = 0x4ad0cf31u;     // "B"
constexpr uint32_t kC = 0x3dd7ffa7u;     // "C"
constexpr uint32_t kHips = 0xded10611u;  // "Hips"
constexpr uint32_t kNone = 0x12345678u;  // no Transform
constexpr uint32_t kDepth = 0x77958c09u; // "m_Depth"

// One Transform curve as a test describes it: an empty `constant` makes it varying, otherwise the
// list holds the floats of its kind, three for a position or an Euler curve.
struct CurveSpec
{
    uint32_t path;
    int32_t kind;
    // Constant curves only: the value every clip holds.
    std::vector<float> constant;
};

// An animation set as a controller's clips would give it: the Transform
// bindings (varying first, then constant ones with their values), the
// generic float bindings, and the value description of all of them.
class SetBuilder
{
public:
    // The arena holds the value entries that Build makes, so it has to outlive the set.
    explicit SetBuilder(BlobAllocator& arena) : m_Arena(arena) {}

    // The order of calls becomes the order of bindings and of value slots. Varying curves have to
    // be added before constant ones, since the set marks the border between them by a count alone.
    SetBuilder& Transform(uint32_t path, int32_t kind, std::vector<float> constant = {})
    {
        m_Curves.push_back({path, kind, std::move(constant)});
        return *this;
    }
    SetBuilder& Float(uint32_t path, const RuntimeTypeRecord& type, uint32_t attribute)
    {
        GenericBinding binding;
        binding.path = path;
        // A float curve finds its component by type as well as by path, so the type's persistent
        // id is stored with it.
        binding.typeID = type.persistentTypeID;
        binding.attribute = attribute;
        m_Generic.push_back(binding);
        return *this;
    }
    // To be called once, after the last curve: the arrays are appended to and the set then points
    // into them, so a later addition or a second call would break the result. The set belongs to
    // the builder.
    AnimationSetBindings& Build()
    {
        for (const CurveSpec& curve : m_Curves)
        {
            // Bindings are flat pairs: two curves give path, kind, path, kind.
            m_Pairs.push_back(curve.path);
            m_Pairs.push_back(uint32_t(curve.kind));
            if (curve.constant.empty())
                ++m_Set.varyingTransformBindingCount;
            // The constant values are packed without gaps or lengths; a reader has to know from
            // the kind how many floats a curve takes.
            m_Constants.insert(m_Constants.end(), curve.constant.begin(), curve.constant.end());
        }
        m_Set.transformBindingCount = uint32_t(m_Curves.size());
        m_Set.transformBindings = m_Pairs.data();
        m_Set.constantTransformValueCount = uint32_t(m_Constants.size());
        m_Set.constantTransformValues = m_Constants.data();
        m_Set.genericBindingCount = uint32_t(m_Generic.size());
        m_Set.genericBindings = m_Generic.data();

        const uint32_t count = uint32_t(m_Curves.size() + m_Generic.size());
        ValueConstant* entries = m_Arena.Construct<ValueConstant>(count);
        // One counter per value type, because a value's index counts within its own type.
        // Rotation, Euler, position thus get quaternion 0, quaternion 1 and position 0.
        uint32_t slots[16] = {};
        uint32_t next = 0;
        // The float values come ahead of the Transform values in the description, although the
        // Transform bindings have a list of their own.
        for (const GenericBinding& binding : m_Generic)
            entries[next++] = ValueConstant{binding.attribute, kValueFloat, slots[kValueFloat]++};
        for (const CurveSpec& curve : m_Curves)
        {
            // Rotation and Euler curves both end up as quaternions, so the two kinds draw from the
            // same counter.
            const uint32_t type = curve.kind == kAnimatorBindPosition ? kValuePosition
                                  : curve.kind == kAnimatorBindScale  ? kValueScale
                                                                      : kValueQuaternion;
            entries[next++] = ValueConstant{curve.path, type, slots[type]++};
        }
        m_Constant.m_Count = count;
        m_Constant.m_ValueArray.Set(entries);
        m_AnimationSet.valuesConstant = &m_Constant;
        // The bindings reach the value description through this pointer, and so does the fixture's
        // Values.
        m_Set.animationSet = &m_AnimationSet;
        return m_Set;
    }

private:
    BlobAllocator& m_Arena;
    std::vector<CurveSpec> m_Curves;
    // Backing storage of the set: m_Set keeps raw pointers into these vectors.
    std::vector<uint32_t> m_Pairs;
    std::vector<float> m_Constants;
    std::vector<GenericBinding> m_Generic;
    ValueArrayConstant m_Constant;
    AnimationSet m_AnimationSet;
    AnimationSetBindings m_Set;
};

// Gives the tests a root with three children in different poses, and helpers to bind a set to it
// and to make values for it. Many expectations rest on the positions and the turn given in SetUp.
class AnimatorCurveBindingsTest : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        // Needed before a camera's depth can be bound or written as a generic float property.
        InstallGenericAnimationBindings();
        m_Root = &NewBone("Root", nullptr, Vector3f(), 0.0f);
        m_A = &NewBone("A", m_Root, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
        // B is the one bone with a turn, 30 degrees about z, which gives the Euler and the default
        // value tests something other than the identity to compare with.
        m_B = &NewBone("B", m_Root, Vector3f(4.0f, 5.0f, 6.0f), 30.0f);
        m_C = &NewBone("C", m_Root, Vector3f(-1.0f, 0.5f, 0.0f), 0.0f);
    }
    void TearDown() override
    {
        // The bindings are released while their Transforms still exist, since they refer to them,
        // and before the generic bindings are uninstalled.
        for (AnimatorCurveBindings* bindings : m_Bindings)
            AnimatorCurveBindings::Release(bindings, m_Arena);
        UninstallGenericAnimationBindings();
        SkinnedMeshRendererTest::TearDown();
    }
    // Binds with a Transform hierarchy and without exposed Transforms; a test of the optimised
    // form has to call BindCurves itself. The result is kept for release, so a test may bind as
    // often as it likes.
    AnimatorCurveBindings& Bind(const AnimationSetBindings& set, bool allowConstant = true,
                                const AvatarConstant* avatar = nullptr)
    {
        AnimatorCurveBindings* bindings = AnimatorCurveBindings::BindCurves(
            set, *m_Root, avatar, nullptr, AnimatorBindingFlags{true, allowConstant}, m_Arena);
        EXPECT_NE(bindings, nullptr);
        m_Bindings.push_back(bindings);
        return *bindings;
    }
    // Values for the set: position i is (10 i + 1, 10 i + 2, 10 i + 3),
    // rotation i a turn of 10 (i + 1) degrees about x, scale i (i + 2).
    ValueArray& Values(const AnimationSetBindings& set)
    {
        // The array is shaped by the set's own description, so value i of a type belongs to the
        // i-th curve of that type. Float values are left for the test to fill.
        ValueArray* values = CreateValueArray(*set.animationSet->valuesConstant, m_Arena);
        for (uint32_t i = 0; i < values->m_PositionCount; ++i)
            values->m_PositionValues[i] = math::float3(10.0f * i + 1.0f, 10.0f * i + 2.0f, 10.0f * i + 3.0f);
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        {
            // A quaternion holds the sine and cosine of half the angle: value 0 turns by 10
            // degrees, so its x is the sine of 5 degrees, and value 1 gives the sine of 10.
            const float half = 0.5f * 10.0f * float(i + 1) * float(M_PI) / 180.0f;
            values->m_QuaternionValues[i] = math::float4(std::sin(half), 0.0f, 0.0f, std::cos(half));
        }
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
            values->m_ScaleValues[i] = math::float3(i + 2.0f, i + 2.0f, i + 2.0f);
        return *values;
    }
    // Compares the local position, which is what the curves write, so the parents' poses play no
    // part.
    static void ExpectPosition(const ::Transform& transform, float x, float y, float z)
    {
        const Vector3f p = transform.GetLocalPosition();
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_FLOAT_EQ(p.y, y);
        EXPECT_FLOAT_EQ(p.z, z);
    }

    ChainedBlobAllocator m_Arena;
    // Gathers what the tests bind, so that a failed assertion does not keep the bindings from
    // being released.
    std::vector<AnimatorCurveBindings*> m_Bindings;
    ::Transform* m_Root = nullptr;
    ::Transform* m_A = nullptr;
    ::Transform* m_B = nullptr;
    ::Transform* m_C = nullptr;
};
} // namespace

// Constant curves at the end of the list that equal the pose within 1e-5
// are not bound; the kept count is the index after the last one that
// differs. B is turned 30 degrees about z, so its Euler curve holds
// (0, 0, 30) in degrees.
TEST_F(AnimatorCurveBindingsTest, ConstantCurvesEqualToThePoseWithinTheToleranceAreNotBound)
{
    // The bindings are A's rotation (0, varying), B's position (1), B's Euler (2), C's position
    // (3) and the unresolved one (4). In "all equal" 5.000005 is within the tolerance, so the
    // varying curve alone is kept. In "first differs" 5.00002 is outside it and index 1 gives 2.
    // In "second differs" index 3 gives 4, which also keeps the equal curves 1 and 2, since
    // trimming works from the end.
    const struct
    {
        const char* name;
        // The unresolved curve holds (9, 9, 9) and has no Transform to differ from, so it does not
        // keep itself alive.
        std::vector<float> b, c, unresolved;
        bool allowed;
        // The number of bindings left; it includes the varying curve, which is not subject to the
        // comparison.
        uint32_t kept;
        bool allDefault;
    } cases[] = {
        {"all equal", {4.0f, 5.000005f, 6.0f}, {-1.0f, 0.5f, 0.0f}, {9.0f, 9.0f, 9.0f}, true, 1, true},
        {"optimisation off", {4.0f, 5.0f, 6.0f}, {-1.0f, 0.5f, 0.0f}, {9.0f, 9.0f, 9.0f}, false, 5, false},
        {"first differs", {4.0f, 5.00002f, 6.0f}, {-1.0f, 0.5f, 0.0f}, {9.0f, 9.0f, 9.0f}, true, 2, false},
        {"second differs", {4.0f, 5.0f, 6.0f}, {-1.0f, 0.5f, 0.1f}, {9.0f, 9.0f, 9.0f}, true, 4, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case has its own builder, because Build cannot be repeated and the set lives in the
        // builder.
        SetBuilder builder(m_Arena);
        builder.Transform(kA, kAnimatorBindRotation)
            .Transform(kB, kAnimatorBindPosition, test.b)
            .Transform(kB, kAnimatorBindEuler, {0.0f, 0.0f, 30.0f})
            .Transform(kC, kAnimatorBindPosition, test.c)
            .Transform(kNone, kAnimatorBindPosition, test.unresolved);
        AnimatorCurveBindings& bindings = Bind(builder.Build(), test.allowed);
        EXPECT_EQ(bindings.transformBindingCount, test.kept);
        EXPECT_EQ(bindings.allConstantCurvesDefault, test.allDefault);
    }
    // An Euler curve off by a tenth of a degree is kept.
    SetBuilder builder(m_Arena);
    // The Euler curve is the second binding, so keeping it gives a count of 2 where an equal one
    // would leave 1.
    builder.Transform(kA, kAnimatorBindRotation).Transform(kB, kAnimatorBindEuler, {0.0f, 0.0f, 30.1f});
    EXPECT_EQ(Bind(builder.Build()).transformBindingCount, 2u);
}

// Quaternion and Euler curves share the rotation values: the Euler binding
// of B after A's rotation takes rotation 1, and A's position position 0.
TEST_F(AnimatorCurveBindingsTest, RotationAndEulerCurvesCountAsOneRotationKind)
{
    SetBuilder builder(m_Arena);
    // B's Euler curve stands between the two curves of A, so a separate count for Euler curves
    // would show up as a wrong rotation index.
    builder.Transform(kA, kAnimatorBindRotation).Transform(kB, kAnimatorBindEuler).Transform(kA, kAnimatorBindPosition);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set);
    ASSERT_EQ(bindings.transformBindingCount, 3u);
    // Position and rotation curves together give 3; the root motion test, which has scale curves
    // as well, expects 0xb.
    EXPECT_EQ(bindings.transformChangeMask, 3u);
    // The defaults were read from the Transforms by kind.
    const ValueArray& defaults = *bindings.defaultValues;
    ASSERT_EQ(defaults.m_QuaternionCount, 2u);
    // Rotation 1 is B's, bound by an Euler curve, and its default is a quaternion all the same: a
    // 30 degree turn about z has the sine of 15 degrees as its z.
    EXPECT_FLOAT_EQ(defaults.m_QuaternionValues[1].z, std::sin(15.0f * float(M_PI) / 180.0f));
    EXPECT_FLOAT_EQ(defaults.m_PositionValues[0].y, 2.0f);

    const ValueArray& values = Values(set);
    WriteTransformBindings(bindings, values, nullptr);
    // B takes rotation 1, a turn of 20 degrees, and A takes rotation 0, a turn of 10, hence the
    // sines of the half angles 10 and 5.
    EXPECT_NEAR(m_B->GetLocalRotation().x, std::sin(10.0f * float(M_PI) / 180.0f), 1e-6f);
    EXPECT_NEAR(m_A->GetLocalRotation().x, std::sin(5.0f * float(M_PI) / 180.0f), 1e-6f);
    ExpectPosition(*m_A, 1.0f, 2.0f, 3.0f);
}

TEST_F(AnimatorCurveBindingsTest, ADestroyedTargetStopsBeingWrittenAndTheOthersKeepWorking)
{
    CoreString error;
    // The camera sits on C, whose Transform has no curve, so its loss can be told apart from the
    // loss of a bone.
    Camera* camera = static_cast<Camera*>(AddComponentByClassName(*m_C->GetGameObjectPtr(), "Camera", &error));
    ASSERT_NE(camera, nullptr) << error.c_str();
    SetBuilder builder(m_Arena);
    builder.Transform(kA, kAnimatorBindPosition)
        .Transform(kB, kAnimatorBindPosition)
        .Transform(kB, kAnimatorBindScale)
        .Float(kC, Camera::GetTypeStatic(), kDepth);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set);
    // The property was found by the path of C, the camera type and the hash of its depth property.
    ASSERT_EQ(bindings.genericBindings[0].target, camera);
    EXPECT_EQ(bindings.defaultValues->m_FloatValues[0], camera->GetSettings().depth);

    // B has two bindings, position and scale, and both must let go of it when its game object is
    // destroyed.
    DestroyObjectHighLevel(m_B->GetGameObjectPtr(), true);
    // Destroys the component while C itself stays, so the generic target has to be tracked by
    // itself.
    DestroyObjectHighLevel(camera, true);
    // The entry stays in the list with a null target. Removing it would shift the entries behind
    // it and break their link to the value slots.
    EXPECT_EQ(bindings.transformBindings[1].target, nullptr);
    EXPECT_EQ(bindings.transformBindings[1].bindingKind, kAnimatorBindNone);
    EXPECT_EQ(bindings.transformBindings[2].target, nullptr);
    EXPECT_EQ(bindings.genericBindings[0].target, nullptr);

    // The values still cover the destroyed targets, so the writers meet slots without a receiver
    // and have to step over them.
    ValueArray& values = Values(set);
    values.m_FloatValues[0] = 7.0f;
    WriteTransformBindings(bindings, values, nullptr);
    ApplyGenericBindings(bindings, values);
    ExpectPosition(*m_A, 1.0f, 2.0f, 3.0f);
}

// The write-back keeps each target's node: after a structure change between
// two poses (a bound Transform moved into another tree or made a root, the
// rig moved under another tree, which frees its block, the block regrown, a
// move within the block, a bound Transform destroyed) the next pose lands on
// the Transforms where they are now, each marked dirty there.
TEST_F(AnimatorCurveBindingsTest, PosesLandWhereTheTargetsAreAfterStructureChanges)
{
    // The numbers select a branch of the switch below; the names show up in the trace of a
    // failure.
    const struct
    {
        const char* name;
        int change;
    } cases[] = {{"B into another tree", 0}, {"B made a root", 1},   {"the rig under another tree", 2},
                 {"the block regrown", 3},   {"B under A", 4},       {"B destroyed", 5}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Every case gets a rig of its own, because the changes move or destroy bones. The
        // fixture's pointers are redirected to it, and Bind picks up the new root that way.
        m_Root = &NewBone("Rig", nullptr, Vector3f(), 0.0f);
        m_A = &NewBone("A", m_Root, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
        m_B = &NewBone("B", m_Root, Vector3f(4.0f, 5.0f, 6.0f), 30.0f);
        m_C = &NewBone("C", m_Root, Vector3f(-1.0f, 0.5f, 0.0f), 0.0f);
        ::Transform& other = NewBone("Other", nullptr, Vector3f(), 0.0f);
        // Gives "Other" a child, so the bones are moved into a tree that already has nodes of its
        // own.
        NewBone("Leaf", &other, Vector3f(), 0.0f);
        SetBuilder builder(m_Arena);
        // B comes first and takes position 0, A takes position 1. B's rotation and C's scale are
        // each value 0 of their type.
        builder.Transform(kB, kAnimatorBindPosition)
            .Transform(kA, kAnimatorBindPosition)
            .Transform(kB, kAnimatorBindRotation)
            .Transform(kC, kAnimatorBindScale);
        const AnimationSetBindings& set = builder.Build();
        AnimatorCurveBindings& bindings = Bind(set);
        ValueArray& values = Values(set);
        // This first pose comes before the change, so that the write after it starts from nodes
        // which may have become outdated.
        WriteTransformBindings(bindings, values, m_Root);
        // B stood at (4, 5, 6), so this shows that the first pose arrived.
        ExpectPosition(*m_B, 1.0f, 2.0f, 3.0f);

        switch (test.change)
        {
        case 0:
            m_B->SetParent(&other, 0);
            break;
        case 1:
            m_B->SetParent(nullptr, 0);
            // As a root, B is no longer reached through the rig, so its game object is put on the
            // fixture's clean-up list.
            m_GameObjects.push_back(m_B->GetGameObjectPtr());
            break;
        case 2:
            m_Root->SetParent(&other, 0);
            break;
        case 3:
            // Asks for more room without changing who is whose parent, so the nodes' block is what
            // changes.
            m_Root->SetHierarchyCapacity(64);
            break;
        case 4:
            m_B->SetParent(m_A, 0);
            break;
        default:
            DestroyObjectHighLevel(m_B->GetGameObjectPtr(), true);
            // Clears the pointer so that the checks on B are skipped; the write below still has to
            // cope with B's two bindings.
            m_B = nullptr;
            break;
        }
        // New numbers for every position, since a write of the old ones could not be told from a
        // write that went nowhere.
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            values.m_PositionValues[i] = math::float3(100.0f + i, 200.0f + i, 300.0f + i);
        values.m_ScaleValues[0] = math::float3(5.0f, 6.0f, 7.0f);
        WriteTransformBindings(bindings, values, m_Root);

        ExpectPosition(*m_A, 101.0f, 201.0f, 301.0f);
        EXPECT_EQ(m_C->GetLocalScale().z, 7.0f);
        // Looks the node up anew on each call, so the flags come from the place where the
        // Transform is now and not from where it was when bound.
        const auto dirty = [](const ::Transform& t)
        {
            const TransformAccess access = t.GetTransformAccess();
            return access.hierarchy->dirtyFlags[access.index];
        };
        EXPECT_NE(dirty(*m_A) & kTransformChangedPosition, 0);
        EXPECT_NE(dirty(*m_C) & kTransformChangedScale, 0);
        if (m_B != nullptr)
        {
            ExpectPosition(*m_B, 100.0f, 200.0f, 300.0f);
            // The rotation values were not altered between the poses, so B still has its 10 degree
            // turn, whatever tree it is in.
            EXPECT_NEAR(m_B->GetLocalRotation().x, std::sin(5.0f * float(M_PI) / 180.0f), 1e-6f);
            EXPECT_NE(dirty(*m_B) & kTransformChangedPosition, 0);
        }
    }
}

// A human avatar's bones are driven by the human pose: curves that name
// them bind nothing and the bone is remembered; a prop beside it binds.
TEST_F(AnimatorCurveBindingsTest, HumanBoneTransformsGetNoGenericTransformBinding)
{
    ::Transform& hips = NewBone("Hips", m_Root, Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    // A minimal avatar with three nodes: the root, the hips and A. The node ids are path hashes,
    // by which the curves are matched with the nodes.
    AvatarConstant* avatar = m_Arena.Construct<AvatarConstant>();
    ::Skeleton* skeleton = BlobArray::AllocateRecord(&m_Arena, avatar->m_AvatarSkeleton);
    BlobArray::Allocate(&m_Arena, skeleton->m_NodeCount, skeleton->m_Node, 3u);
    BlobArray::Allocate(&m_Arena, skeleton->m_IDCount, skeleton->m_ID, 3u);
    // Hips and A both hang below node 0, so A is a prop next to the human bone and not part of it.
    const int32_t parents[] = {-1, 0, 0};
    const uint32_t ids[] = {0, kHips, kA};
    for (uint32_t i = 0; i < 3; ++i)
        skeleton->m_Node[i].m_ParentId = parents[i], skeleton->m_ID[i] = ids[i];
    Human* human = BlobArray::AllocateRecord(&m_Arena, avatar->m_Human);
    ::Skeleton* humanSkeleton = BlobArray::AllocateRecord(&m_Arena, human->m_Skeleton);
    BlobArray::Allocate(&m_Arena, humanSkeleton->m_NodeCount, humanSkeleton->m_Node, 1u);
    // The bone is found in two steps: human bone 0 is node 0 of the human skeleton, and the index
    // array below maps that to avatar node 1, whose id is the hips' hash.
    human->m_HumanBoneIndex[0] = 0;
    BlobArray::Allocate(&m_Arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, 1u);
    avatar->m_HumanSkeletonIndexArray[0] = 1;

    SetBuilder builder(m_Arena);
    // The hips' curve comes first and uses position 0 even though it binds nothing, so A is served
    // by position 1.
    builder.Transform(kHips, kAnimatorBindPosition).Transform(kA, kAnimatorBindPosition);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set, true, avatar);
    // The count stays at 2: the human bone's entry is kept without a target, which leaves A's
    // index as it was.
    ASSERT_EQ(bindings.transformBindingCount, 2u);
    EXPECT_EQ(bindings.transformBindings[0].target, nullptr);
    EXPECT_EQ(bindings.transformBindings[1].target, m_A);
    // The bone is recorded here instead, so that the bindings still know which Transform the human
    // pose drives.
    ASSERT_EQ(bindings.humanBoneTransformCount, 1u);
    EXPECT_EQ(bindings.humanBoneTransforms[0], &hips);
    // The prop's node takes position 1; the hips' none.
    EXPECT_EQ(bindings.nodePositionIndex[2], 1);
    // -1 means that no position value drives the node; 0 would name the first one.
    EXPECT_EQ(bindings.nodePositionIndex[1], -1);

    WriteTransformBindings(bindings, Values(set), nullptr);
    // The hips keep the pose they were created with, while A gets position 1, which is (11, 12,
    // 13).
    ExpectPosition(hips, 0.0f, 1.0f, 0.0f);
    ExpectPosition(*m_A, 11.0f, 12.0f, 13.0f);
}

// The avatar root's own curves: with root motion applied its position and
// rotation stay, its scale is written; the Transform writer leaves the
// Animator's own Transform to the root writer.
TEST_F(AnimatorCurveBindingsTest, RootMotionSkipsTheRootsPositionAndRotationButWritesItsScale)
{
    SetBuilder builder(m_Arena);
    // Path hash 0 is the Animator's own Transform. A takes position 0 and the root position 1, so
    // a mix-up of the two would be visible in the numbers.
    builder.Transform(kA, kAnimatorBindPosition)
        .Transform(0, kAnimatorBindPosition)
        .Transform(0, kAnimatorBindRotation)
        .Transform(0, kAnimatorBindScale);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set);
    // The three root indices point into the value arrays by type, so rotation and scale begin at 0
    // again.
    EXPECT_EQ(bindings.rootPositionIndex, 1);
    EXPECT_EQ(bindings.rootRotationIndex, 0);
    EXPECT_EQ(bindings.rootScaleIndex, 0);
    EXPECT_EQ(bindings.transformChangeMask, 0xbu);
    const ValueArray& values = Values(set);

    // Handing over the root makes the writer pass it by, so it remains at the origin while A is
    // written.
    WriteTransformBindings(bindings, values, m_Root);
    ExpectPosition(*m_Root, 0.0f, 0.0f, 0.0f);
    ExpectPosition(*m_A, 1.0f, 2.0f, 3.0f);

    // With root motion applied the clips must not pin the root in place, so its position and
    // rotation values are left out.
    WriteRootTransform(bindings, values, *m_Root, true, false);
    ExpectPosition(*m_Root, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_Root->GetLocalRotation().w, 1.0f);
    // Scale 0 is (2, 2, 2); it is written because root motion does not cover scale.
    EXPECT_EQ(m_Root->GetLocalScale().x, 2.0f);

    // Without root motion the same values are written in full: position 1 is (11, 12, 13),
    // rotation 0 a turn of 10 degrees.
    WriteRootTransform(bindings, values, *m_Root, false, false);
    ExpectPosition(*m_Root, 11.0f, 12.0f, 13.0f);
    EXPECT_NEAR(m_Root->GetLocalRotation().x, std::sin(5.0f * float(M_PI) / 180.0f), 1e-6f);
}

// The write-back stores the whole pose, then marks the hierarchy: every
// node, unanimated children included, ends with the change bits that one
// mark per changed write gives (its flags' masks over its subtree), whether
// the marks walk the Animator's subtree (writes below writes) or go node by
// node (writes side by side).
TEST_F(AnimatorCurveBindingsTest, TheWriteBackMarksTheBitsOfOneMarkPerWrite)
{
    constexpr uint32_t kAD = 0xedb48301u; // "A/D"
    ::Transform& d = NewBone("D", m_A, Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    ::Transform& e = NewBone("E", &d, Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    TransformHierarchy& h = *m_Root->GetTransformAccess().hierarchy;
    // The loops below walk `h`, so the new bones have to be in the same block, or their marks
    // would be missed.
    ASSERT_EQ(e.GetTransformAccess().hierarchy, &h);
    // The interest masks belong to the hierarchy and not to this test, so they are saved and put
    // back at the end.
    const uint32_t masks[3] = {h.positionInterestMask, h.rotationInterestMask, h.scaleInterestMask};
    // Three different but overlapping masks: joined, position and rotation give 0x7, and with
    // scale 0xf. Those are the values the reference pass below uses.
    h.positionInterestMask = 0x3;
    h.rotationInterestMask = 0x5;
    h.scaleInterestMask = 0x9;
    // Walks the nodes from 0 along nextIndices until -1. It clears the change bits and their
    // summary but not the dirty flags, which the comparison still needs.
    const auto clearMarks = [&h]()
    {
        h.changedMask = 0;
        for (int n = 0; n != -1; n = h.nextIndices[n])
            h.changeBits[n] = 0;
    };
    for (bool nested : {false, true})
    {
        SCOPED_TRACE(nested ? "writes below writes" : "writes side by side");
        SetBuilder builder(m_Arena);
        // Rotation, position and scale each go to a different child of the root, so none of these
        // three writes lies within another's subtree.
        builder.Transform(kA, kAnimatorBindRotation)
            .Transform(kB, kAnimatorBindPosition)
            .Transform(kC, kAnimatorBindScale)
            .Transform(0, kAnimatorBindPosition);
        // D is a child of A, so its write falls inside the subtree that A's write marks as well.
        if (nested)
            builder.Transform(kAD, kAnimatorBindRotation);
        const AnimationSetBindings& set = builder.Build();
        AnimatorCurveBindings& bindings = Bind(set);
        const ValueArray& values = Values(set);
        // Every case starts from the same pose, so that each bound value
        // changes its node.
        m_A->SetLocalRotationWithoutNotification(Quaternionf::Identity());
        d.SetLocalRotationWithoutNotification(Quaternionf::Identity());
        m_B->SetLocalPositionWithoutNotification(Vector3f(4.0f, 5.0f, 6.0f));
        m_C->SetLocalScaleWithoutNotification(Vector3f(1.0f, 1.0f, 1.0f));
        clearMarks();
        for (int n = 0; n != -1; n = h.nextIndices[n])
        {
            // Gives the nodes different interests, so that a mark with the wrong mask shows: node
            // 0 gets 0xf, node 1 gets 0xf ^ 5 = 0xa, node 2 gets 0xf ^ 2 = 0xd. Bit 8 stays set on
            // every node.
            h.interestBits[n] = 0xfu ^ (uint32_t(n) * 5u & 0x7u);
            h.dirtyFlags[n] = 0;
        }

        WriteTransformBindings(bindings, values, m_Root);
        // The bits are copied out before they are cleared, as the reference pass is made on the
        // same hierarchy.
        std::vector<uint32_t> batched;
        for (int n = 0; n != -1; n = h.nextIndices[n])
            batched.push_back(h.changeBits[n]);
        const uint32_t batchedMask = h.changedMask;

        clearMarks();
        // The reference: one mark per written node, based on the dirty flags that the write-back
        // left behind.
        for (int n = 0; n != -1; n = h.nextIndices[n])
        {
            const uint8_t flags = h.dirtyFlags[n];
            // Scale is tested first because its mask contains the other two, and rotation before
            // position for the same reason.
            const uint32_t mask = (flags & kTransformChangedScale) != 0      ? 0xfu
                                  : (flags & kTransformChangedRotation) != 0 ? 0x7u
                                  : (flags & kTransformChangedPosition) != 0 ? 0x3u
                                                                             : 0u;
            if (mask != 0)
                h.MarkChanged(n, mask);
        }
        // Both passes follow nextIndices, so entry i is the same node in each of them.
        size_t i = 0;
        for (int n = 0; n != -1; n = h.nextIndices[n], ++i)
            EXPECT_EQ(batched[i], h.changeBits[n]) << "node " << n;
        EXPECT_EQ(batchedMask, h.changedMask);
        // The root has a position curve, but it was handed to the writer as the one to leave out,
        // so its flags stay clear.
        EXPECT_EQ(h.dirtyFlags[m_Root->GetTransformAccess().index], 0u);
        EXPECT_EQ(h.dirtyFlags[d.GetTransformAccess().index], nested ? kTransformChangedRotation : 0u);
        EXPECT_EQ(h.dirtyFlags[m_B->GetTransformAccess().index], kTransformChangedPosition);
        EXPECT_EQ(h.dirtyFlags[m_C->GetTransformAccess().index], kTransformChangedScale);
        // E has no curve. Its bits come from the write to A above it, which shows that the marks
        // reach down the subtree.
        EXPECT_NE(h.changeBits[e.GetTransformAccess().index], 0u);
    }
    // Restores the masks before the fixture takes the bones down.
    h.positionInterestMask = masks[0];
    h.rotationInterestMask = masks[1];
    h.scaleInterestMask = masks[2];
}

// The default pose puts back what the Transforms held when bound, the
// Animator's own Transform included.
TEST_F(AnimatorCurveBindingsTest, TheDefaultPoseRestoresTheBoundValues)
{
    CoreString error;
    Camera* camera = static_cast<Camera*>(AddComponentByClassName(*m_C->GetGameObjectPtr(), "Camera", &error));
    ASSERT_NE(camera, nullptr) << error.c_str();
    SetBuilder builder(m_Arena);
    // The root is part of the set, since restoring it is one of the things under test.
    builder.Transform(0, kAnimatorBindPosition)
        .Transform(kB, kAnimatorBindScale)
        .Float(kC, Camera::GetTypeStatic(), kDepth);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set);
    ValueArray& values = Values(set);
    values.m_FloatValues[0] = 4.5f;
    // A null root means that nothing is left out, so the Animator's own Transform is written here
    // as well.
    WriteTransformBindings(bindings, values, nullptr);
    ApplyGenericBindings(bindings, values);
    ExpectPosition(*m_Root, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(camera->GetSettings().depth, 4.5f);

    AvatarTransformBinding* skeleton = BindSkeletonTransforms(*m_Root, nullptr, "", kMemAnimation);
    // Differs both from the 4.5 written before and from the value held when bound, so the last
    // check can tell which of the three was used.
    values.m_FloatValues[0] = 2.0f;
    // Transforms go back to their defaults, but float properties take what `values` holds now.
    WriteDefaultPose(&bindings, skeleton, nullptr, values);
    AvatarTransformBinding::Release(skeleton);
    ExpectPosition(*m_Root, 0.0f, 0.0f, 0.0f);
    // The write above had set this to 2.
    EXPECT_EQ(m_B->GetLocalScale().x, 1.0f);
    EXPECT_EQ(camera->GetSettings().depth, 2.0f) << "the current values go to the properties";
}

// Without a Transform hierarchy the constant curves are compared with the
// avatar's default pose (Euler angles in radians), a scale curve marks its
// node and the nodes below it, and the exposed Transforms take their nodes'
// marks and poses relative to the skeleton root.
TEST_F(AnimatorCurveBindingsTest, AnOptimizedHierarchyComparesWithTheDefaultPoseAndMarksScaledExposedNodes)
{
    constexpr uint32_t kASub = 0xc4ee24a2u; // "A/Sub"
    AvatarConstant* avatar = m_Arena.Construct<AvatarConstant>();
    ::Skeleton* skeleton = BlobArray::AllocateRecord(&m_Arena, avatar->m_AvatarSkeleton);
    BlobArray::Allocate(&m_Arena, skeleton->m_NodeCount, skeleton->m_Node, 3u);
    BlobArray::Allocate(&m_Arena, skeleton->m_IDCount, skeleton->m_ID, 3u);
    // A chain: A is the child of the root, and Sub the child of A, so a scale on A also concerns
    // Sub.
    const int32_t parents[] = {-1, 0, 1};
    const uint32_t ids[] = {0, kA, kASub};
    for (uint32_t i = 0; i < 3; ++i)
        skeleton->m_Node[i].m_ParentId = parents[i], skeleton->m_ID[i] = ids[i];
    SkeletonPose* pose = BlobArray::AllocateRecord(&m_Arena, avatar->m_DefaultPose);
    BlobArray::Allocate(&m_Arena, pose->m_Count, pose->m_X, 3u);
    // A quaternion for half a radian about z: the half angle is 0.25. The Euler curve below holds
    // that same turn as 0.5.
    pose->m_X[1].q = math::float4(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f));
    pose->m_X[2].t = math::float3(0.0f, 1.0f, 0.0f);

    SetBuilder builder(m_Arena);
    // One varying curve and two constant ones that match the pose, the position being off by
    // 0.000005. Both are therefore trimmed, which leaves a count of 1.
    builder.Transform(kA, kAnimatorBindScale)
        .Transform(kASub, kAnimatorBindPosition, {0.0f, 1.000005f, 0.0f})
        .Transform(kA, kAnimatorBindEuler, {0.0f, 0.0f, 0.5f});
    const AnimationSetBindings& set = builder.Build();

    ::Transform& exposedSub = NewBone("Sub", m_Root, Vector3f(), 0.0f);
    // The last number is the avatar node an entry follows. Sub follows node 2 although its
    // Transform hangs right below the root, so the node tree and not the Transform tree decides
    // about the marks.
    ExposedTransformEntry exposed[] = {{&exposedSub, 0, 2}, {m_C, 1, 0}};
    AvatarTransformBinding binding;
    binding.exposedCount = 2;
    binding.exposed = exposed;
    // Called directly because Bind would ask for a Transform hierarchy and pass no exposed
    // Transforms.
    AnimatorCurveBindings* bindings =
        AnimatorCurveBindings::BindCurves(set, *m_Root, avatar, &binding, AnimatorBindingFlags{false, true}, m_Arena);
    ASSERT_NE(bindings, nullptr);
    m_Bindings.push_back(bindings);
    EXPECT_FALSE(bindings->hasTransformHierarchy);
    EXPECT_EQ(bindings->transformBindingCount, 1u);
    EXPECT_TRUE(bindings->allConstantCurvesDefault);
    // Scale value 0 drives node 1, which is A.
    EXPECT_EQ(bindings->nodeScaleIndex[1], 0);
    ASSERT_EQ(bindings->exposedCount, 2u);
    // The mark is inherited: node 2 has no scale curve, but its parent, node 1, has one. Node 0
    // lies above the scaled node and stays unmarked.
    EXPECT_EQ(bindings->exposedScaleFlags[0], 1) << "below the scaled node";
    EXPECT_EQ(bindings->exposedScaleFlags[1], 0);

    // The same Euler value in degrees differs from the radians of the pose.
    SetBuilder degrees(m_Arena);
    // 28.6478897 degrees is half a radian. Taken as a radian value it is far from the pose's 0.5,
    // so the curve is kept and the count is 2.
    degrees.Transform(kA, kAnimatorBindScale).Transform(kA, kAnimatorBindEuler, {0.0f, 0.0f, 28.6478897f});
    AnimatorCurveBindings* kept = AnimatorCurveBindings::BindCurves(degrees.Build(), *m_Root, avatar, nullptr,
                                                                    AnimatorBindingFlags{false, true}, m_Arena);
    m_Bindings.push_back(kept);
    EXPECT_EQ(kept->transformBindingCount, 2u);

    // Node 1 is not filled in, because neither exposed entry follows it.
    math::xform global[3];
    global[0].t = math::float3(1.0f, 0.0f, 0.0f);
    global[2].t = math::float3(1.0f, 2.0f, 0.0f);
    global[2].s = math::float3(2.0f, 2.0f, 2.0f);
    // A scale unlike that of the global pose, so a write to the unmarked C would be noticed.
    m_C->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    WriteExposedTransforms(*avatar, *bindings, global, binding);
    // Node 2 at (1, 2, 0) less the skeleton root at (1, 0, 0) gives (0, 2, 0).
    ExpectPosition(exposedSub, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(exposedSub.GetLocalScale().x, 2.0f);
    // C follows the skeleton root itself, so its relative position is zero.
    ExpectPosition(*m_C, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_C->GetLocalScale().x, 3.0f) << "an unmarked node's scale stays";
}

// Animated properties reach their components: a camera whose depth changed
// is told, and the render manager sorts it again; one whose value did not
// change is not told.
TEST_F(AnimatorCurveBindingsTest, TargetsWhoseValuesChangedAreToldAndTheOthersAreNot)
{
    // Starts from an empty list, so the order checked below consists of these two cameras alone.
    GetRenderManager().Clear();
    CoreString error;
    Camera* first = static_cast<Camera*>(AddComponentByClassName(*m_A->GetGameObjectPtr(), "Camera", &error));
    Camera* second = static_cast<Camera*>(AddComponentByClassName(*m_B->GetGameObjectPtr(), "Camera", &error));
    ASSERT_NE(second, nullptr) << error.c_str();
    // Writing to the settings directly does not sort the camera, so it is added again below to
    // take its place by the new depth.
    second->GetSettings().depth = 1.0f;
    GetRenderManager().AddCamera(*second);
    const std::vector<int32_t> before = {first->GetInstanceID(), second->GetInstanceID()};
    // Lower depths come first; this order is the starting point for both checks.
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras(), before);

    SetBuilder builder(m_Arena);
    // Both cameras share type and attribute, so the path alone tells them apart. Their values are
    // floats 0 and 1.
    builder.Float(kA, Camera::GetTypeStatic(), kDepth).Float(kB, Camera::GetTypeStatic(), kDepth);
    const AnimationSetBindings& set = builder.Build();
    AnimatorCurveBindings& bindings = Bind(set);
    ValueArray& values = Values(set);
    // The second camera's value is its own depth: unchanged, it is not
    // sorted again even though its stored depth now says otherwise.
    second->GetSettings().depth = -1.0f;
    values.m_FloatValues[0] = 0.0f;
    values.m_FloatValues[1] = -1.0f;
    ApplyGenericBindings(bindings, values);
    // Had the second camera been told, its depth of -1 would have moved it to the front; the old
    // order shows that it was not.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), before);

    // This value differs from the camera's depth, so the first camera is told and sorted again; it
    // now comes after the second one, which is at -1.
    values.m_FloatValues[0] = 5.0f;
    ApplyGenericBindings(bindings, values);
    const std::vector<int32_t> after = {second->GetInstanceID(), first->GetInstanceID()};
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), after);
    // Empties the manager so that it holds no camera when the fixture destroys them.
    GetRenderManager().Clear();
}
