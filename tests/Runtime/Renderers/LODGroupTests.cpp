// The LODGroup component: the level bits and group index it writes into its
// renderers' scene nodes, one group per renderer, disabling, the record it
// keeps in the global manager (moved when another group goes), transform
// changes, forcing a level, the bounds it derives, the scripts' SetLODs
// checks, the billboard rule, and the version-1 stored form.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// A group stored by version 1: levels with their own fade mode.
struct VersionOneLODGroup
{
    // These defaults are what the test writes into the stored data. The size of 4 is read back
    // from the loaded group, which shows that the fields before the level list survive the
    // version-1 read.
    Vector3f m_LocalReferencePoint = Vector3f(1, 2, 3);
    float m_Size = 4.0f;
    int32_t m_FadeMode = 0;
    bool m_AnimateCrossFading = false;
    dynamic_array<LODStruct50> m_LODs{kMemTempAlloc};
    bool m_Enabled = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_FadeMode, "m_FadeMode");
        transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
        // A bool takes a single byte, so the stream is padded here before the list that follows.
        // The layout has to keep these alignment points to match stored data.
        transfer.Align();
        transfer.Transfer(m_LODs, "m_LODs");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

// Return value of BillboardBox. The fixture doesn't reset it, so a test has to set it before
// relying on the query.
bool s_HasBillboardBox = true;
bool BillboardBox(const Renderer&, AABB& out)
{
    // Centre and half extents, so the box spans (-0.5, 0, -0.5) to (0.5, 3, 0.5). It is written
    // even when the function returns false, so a caller that ignored the result would still pick
    // up a box.
    out = AABB(Vector3f(0, 1.5f, 0), Vector3f(0.5f, 1.5f, 0.5f));
    return s_HasBillboardBox;
}

class LODGroupTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The manager is global and may already exist. Remembering who created it lets TearDown
        // destroy only a manager made here.
        m_OwnManager = GetLODGroupManager() == nullptr;
        if (m_OwnManager)
            CreateGlobalLODGroupManager();
    }
    void TearDown() override
    {
        // The query is a global hook. Left set, it would give later tests billboard bounds where
        // they expect none.
        SetLODBillboardBoundsQuery(nullptr);
        // The objects go before the manager, because a group that is torn down removes its record
        // from the manager.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        if (m_OwnManager)
            DestroyGlobalLODGroupManager();
        EngineFixture::TearDown();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components)
    {
        std::vector<const char*> classes(components);
        // The class list is passed as a bare pointer without a count, so a null entry has to end
        // it.
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), classes.data());
        // TearDown destroys everything listed here. A test that destroys one of these objects
        // itself must erase it from the list first.
        m_Roots.push_back(gameObject);
        return *gameObject;
    }
    MeshRenderer& MakeRenderer(const char* name)
    {
        GameObject& gameObject = Make(name, {"MeshRenderer"});
        return *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    }
    LODGroup& MakeGroup(const char* name)
    {
        GameObject& gameObject = Make(name, {"Transform", "LODGroup"});
        return *static_cast<LODGroup*>(gameObject.QueryComponentByType(LODGroup::GetTypeStatic()));
    }
    // Levels 0.6, 0.3, 0.1 listing the renderers given per level.
    static dynamic_array<LOD> Levels(std::initializer_list<std::initializer_list<Renderer*>> perLevel)
    {
        // Strictly decreasing, as SetLODs demands of a level list. There are ten heights, so a
        // caller may pass at most ten levels.
        const float heights[] = {0.6f, 0.3f, 0.1f, 0.05f, 0.04f, 0.03f, 0.02f, 0.01f, 0.005f, 0.001f};
        dynamic_array<LOD> lods(kMemTempAlloc);
        size_t level = 0;
        for (const auto& renderers : perLevel)
        {
            LOD lod(heights[level++], 0.0f);
            for (Renderer* renderer : renderers)
            {
                LODRenderer entry;
                // A null renderer still adds an entry, one that refers to nothing, so tests can
                // build lists with holes.
                entry.renderer = PPtr<Renderer>(renderer);
                lod.renderers.push_back(entry);
            }
            lods.push_back(lod);
        }
        return lods;
    }
    // Goes through the renderer's scene handle, so the renderer has to be in the scene. Each call
    // looks the node up again and therefore shows the state after the latest group change.
    static const SceneNode& NodeOf(const Renderer& renderer)
    {
        return GetRendererScene().GetNode(renderer.GetSceneHandle());
    }
    // The masked bits are compared with the group index without a shift, so the index sits in the
    // lowest bits of the flags. Zero means that no enabled group applies.
    static uint32_t GroupIndexOf(const Renderer& renderer) { return NodeOf(renderer).flags & SceneNode::kLODGroupMask; }
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform());
    }

    bool m_OwnManager = false;
    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(LODGroupTest, RegisteredRenderersCarryTheGroupIndexAndTheirLevelBits)
{
    MeshRenderer& both = MakeRenderer("Both");
    MeshRenderer& middle = MakeRenderer("Middle");
    ASSERT_TRUE(both.IsInScene());
    LODGroup& group = MakeGroup("Group");
    // The index has three states: -1 for a group that isn't registered, 0 for one that is
    // registered but disabled, and a positive value for one that has a record in the manager.
    ASSERT_NE(group.GetLODGroupIndex(), -1) << "registered when added to an active object";
    group.SetLODsNative(Levels({{&both}, {&middle}, {&both, nullptr}}));
    ASSERT_GT(group.GetLODGroupIndex(), 0);
    const uint32_t index = uint32_t(group.GetLODGroupIndex());
    // One bit per level: listed in levels 0 and 2, the renderer gets 1 + 4 = 0b101. The middle
    // one, in level 1 only, gets 0b010.
    EXPECT_EQ(NodeOf(both).lodMask, 0b101);
    EXPECT_EQ(NodeOf(middle).lodMask, 0b010);
    EXPECT_EQ(GroupIndexOf(both), index);
    EXPECT_EQ(NodeOf(both).lodArrayIndex, 0);
    EXPECT_EQ(both.GetLODGroup(), &group);
    // A renderer listed in two levels counts once and the null entry not at all, which leaves two.
    EXPECT_EQ(group.GetRegisteredRendererCount(), 2u);
    const LODGroupRecord& record = GetLODGroupManager()->GetRecord(index);
    EXPECT_EQ(record.lodCount, 3u);
    EXPECT_EQ(record.owner, &group);

    // A renderer re-entering the scene reads its bits from the group.
    both.SetEnabled(false);
    both.SetEnabled(true);
    EXPECT_EQ(NodeOf(both).lodMask, 0b101);
    EXPECT_EQ(GroupIndexOf(both), index);

    // Disabled: index 0 everywhere, no record, the level bits kept.
    const uint32_t records = GetLODGroupManager()->GetRecordCount();
    group.SetEnabled(false);
    EXPECT_EQ(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(GetLODGroupManager()->GetRecordCount(), records - 1);
    EXPECT_EQ(GroupIndexOf(both), 0u);
    EXPECT_EQ(NodeOf(both).lodMask, 0b101);
    group.SetEnabled(true);
    EXPECT_GT(group.GetLODGroupIndex(), 0);
    // Compared with the index read now rather than the one saved above, since enabling adds a new
    // record and its slot need not be the old one.
    EXPECT_EQ(GroupIndexOf(middle), uint32_t(group.GetLODGroupIndex()));

    // Deactivated: the renderers are let go.
    group.GetGameObjectPtr()->Deactivate(0);
    // Deactivation goes further than disabling: the index drops to -1 instead of 0, and the
    // renderers lose their group pointer and level bits as well.
    EXPECT_EQ(group.GetLODGroupIndex(), -1);
    EXPECT_EQ(both.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(both).lodMask, 0);
    EXPECT_EQ(GroupIndexOf(both), 0u);
}

TEST_F(LODGroupTest, ARendererInTwoGroupsStaysWithTheFirst)
{
    MeshRenderer& shared = MakeRenderer("Shared");
    LODGroup& first = MakeGroup("First");
    LODGroup& second = MakeGroup("Second");
    first.SetLODsNative(Levels({{&shared}}));
    // Capture starts after the first group has taken the renderer, so only the second registration
    // can produce the warning.
    LogCapture log;
    // The renderer sits in level 1 here but in level 0 of the first group. Had the second group
    // taken it over, its mask would be 0b10 instead of the 0b1 expected below.
    second.SetLODsNative(Levels({{}, {&shared}}));
    EXPECT_EQ(log.Count("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First')."), 1);
    EXPECT_EQ(shared.GetLODGroup(), &first);
    EXPECT_EQ(GroupIndexOf(shared), uint32_t(first.GetLODGroupIndex()));
    EXPECT_EQ(NodeOf(shared).lodMask, 0b1);
    EXPECT_EQ(second.GetRegisteredRendererCount(), 0u);
}

TEST_F(LODGroupTest, RemovingAGroupTellsTheMovedRecordsOwnerAndADestroyedRendererLeavesItsGroup)
{
    MeshRenderer& a = MakeRenderer("A");
    MeshRenderer& b = MakeRenderer("B");
    LODGroup& first = MakeGroup("First");
    LODGroup& second = MakeGroup("Second");
    first.SetLODsNative(Levels({{&a}}));
    second.SetLODsNative(Levels({{&b}}));
    const int32_t firstIndex = first.GetLODGroupIndex();
    // The first group must hold the lower slot. Only then does its removal leave a gap that the
    // second group's record is moved into.
    ASSERT_LT(firstIndex, second.GetLODGroupIndex());
    first.Cleanup();
    EXPECT_EQ(second.GetLODGroupIndex(), firstIndex);
    // The move is complete only when the owner has rewritten its renderers' nodes too. Otherwise
    // the node of this renderer would still name the slot the record has left.
    EXPECT_EQ(GroupIndexOf(b), uint32_t(firstIndex));
    EXPECT_EQ(GetLODGroupManager()->GetRecord(uint32_t(firstIndex)).owner, &second);

    // A group freed without deactivation (an unload runs only its clean-up
    // before destruction) lets its renderers and its record go.
    MeshRenderer& c = MakeRenderer("C");
    LODGroup& third = MakeGroup("Third");
    third.SetLODsNative(Levels({{&c}}));
    const uint32_t records = GetLODGroupManager()->GetRecordCount();
    third.CleanupBeforeDestroy();
    EXPECT_EQ(c.GetLODGroup(), nullptr);
    EXPECT_EQ(GroupIndexOf(c), 0u);
    EXPECT_EQ(GetLODGroupManager()->GetRecordCount(), records - 1);

    GameObject* bObject = b.GetGameObjectPtr();
    // Taken out of the roots before it is destroyed, or TearDown would destroy the same object a
    // second time.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), bObject));
    DestroyObjectHighLevel(bObject, true);
    // The destroyed renderer has to unregister itself, because the group would otherwise keep a
    // pointer to freed memory and use it in the clean-up that follows.
    EXPECT_EQ(second.GetRegisteredRendererCount(), 0u);
    second.Cleanup(); // nothing left to touch
    EXPECT_EQ(second.GetLODGroupIndex(), -1);
}

TEST_F(LODGroupTest, TransformChangesMoveThePointAndScaleChangesRecomputeTheThresholds)
{
    MeshRenderer& renderer = MakeRenderer("R");
    LODGroup& group = MakeGroup("Group");
    group.SetLODsNative(Levels({{&renderer}, {}, {}}));
    group.SetSize(2.0f);
    const uint32_t index = uint32_t(group.GetLODGroupIndex());
    const LODGroupManager& manager = *GetLODGroupManager();
    // A threshold is the world size divided by the level's screen height: 2 / 0.6 = 3.3333.
    EXPECT_NEAR(manager.GetRecord(index).thresholds[0], 3.3333f, 1e-3f);

    Transform& transform = TransformOf(group);
    transform.SetPosition(Vector3f(5, 0, 0));
    // The group acts on the flags it is given, so each step passes exactly the kind of change
    // under test.
    group.OnTransformChanged(kTransformChangedPosition);
    EXPECT_EQ(manager.GetRecord(index).worldReferencePoint, Vector3f(5, 0, 0));
    // Only the point moves: a threshold changed behind the group's back stays.
    const_cast<LODGroupRecord&>(manager.GetRecord(index)).thresholds[0] = 99.0f;
    transform.SetPosition(Vector3f(6, 0, 0));
    // Position and rotation together still contain no scale change, so the planted 99 must
    // survive.
    group.OnTransformChanged(kTransformChangedPosition | kTransformChangedRotation);
    EXPECT_EQ(manager.GetRecord(index).thresholds[0], 99.0f);
    transform.SetLocalScale(Vector3f(1, -3, 2));
    group.OnTransformChanged(kTransformChangedScale);
    // The world size uses the scale axis with the largest magnitude, ignoring its sign: 2 * |-3| =
    // 6. The first threshold becomes 6 / 0.6 = 10, which also replaces the planted 99.
    EXPECT_FLOAT_EQ(manager.GetRecord(index).worldSize, 6.0f);
    EXPECT_NEAR(manager.GetRecord(index).thresholds[0], 10.0f, 1e-4f);
}

TEST_F(LODGroupTest, ForcingALevelOutsideTheLevelsOrOnAnUnregisteredGroupWarnsAndKeepsTheForcedLevel)
{
    const char* kWarning = "SetLODs: Attempting to force a LOD outside the number available LODs";
    MeshRenderer& renderer = MakeRenderer("R");
    LODGroup& group = MakeGroup("Group");
    group.SetLODsNative(Levels({{&renderer}, {}, {}}));
    const uint32_t index = uint32_t(group.GetLODGroupIndex());
    const LODGroupManager& manager = *GetLODGroupManager();
    group.ForceLOD(1);
    // The forced level is kept as a bit mask, 1 << 1 = 0b10, and a mask of 0 means that nothing is
    // forced.
    EXPECT_EQ(manager.GetRecord(index).forcedMask, 0b10u);
    LogCapture log;
    // With three levels the valid ones are 0 to 2, so 3 is the first value outside.
    group.ForceLOD(3);
    EXPECT_EQ(log.Count(kWarning), 1);
    EXPECT_EQ(manager.GetRecord(index).forcedMask, 0b10u);
    // -1 is the request to stop forcing and isn't treated as out of range. The warning count
    // reaches 2 only through the last call below.
    group.ForceLOD(-1);
    EXPECT_EQ(manager.GetRecord(index).forcedMask, 0u);
    group.Cleanup();
    // Level 0 would be valid, but a group without a record has nowhere to store the mask, so it
    // gives the same warning.
    group.ForceLOD(0);
    EXPECT_EQ(log.Count(kWarning), 2);
}

TEST_F(LODGroupTest, BoundsWithoutResolvableRenderersAndThePrototypeBoxOfABillboard)
{
    LODGroup& group = MakeGroup("Group");
    // The point and size start away from the values expected after the recalculation, so the
    // checks prove that they were really reset to the origin and 1.
    group.SetLocalReferencePoint(Vector3f(4, 4, 4));
    group.SetSize(9.0f);
    dynamic_array<LOD> lods = Levels({{}, {}});
    LODRenderer gone;
    // An instance ID that belongs to no object: the entry isn't null, yet it can't be resolved to
    // a renderer.
    gone.renderer = PPtr<Renderer>::FromInstanceID(123456);
    lods[0].renderers.push_back(gone);
    group.SetLODsNative(lods);
    group.RecalculateBounds();
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0, 0, 0));
    EXPECT_EQ(group.GetSize(), 1.0f);
    Vector3f min, max;
    group.CalculateLocalBoundsMinMax(min, max);
    // With nothing to enclose, the minimum keeps its starting value of positive infinity. A caller
    // has to expect such an inverted box from a group without usable renderers.
    EXPECT_EQ(min.x, std::numeric_limits<float>::infinity());

    // The billboard rule and the prototype box through the billboard seam.
    MeshRenderer& mesh = MakeRenderer("Mesh");
    MeshRenderer& billboard = MakeRenderer("Billboard");
    // Only the type value is changed. The object stays a MeshRenderer, which is enough for code
    // that decides by renderer type.
    billboard.SetRendererType(kRendererTypeBillboard);
    LODGroup& tree = MakeGroup("Tree");
    tree.SetLODsNative(Levels({{&mesh}, {&billboard}}));
    EXPECT_TRUE(tree.LastLevelIsSingleBillboard());
    // The last level now holds a mesh beside the billboard, so it no longer counts as a single
    // billboard. The lone billboard in level 0 makes no difference.
    tree.SetLODsNative(Levels({{&billboard}, {&mesh, &billboard}}));
    EXPECT_FALSE(tree.LastLevelIsSingleBillboard());
    tree.SetLODsNative(Levels({{&mesh}, {&billboard}}));

    MinMaxAABB box;
    EXPECT_FALSE(CalculateLODGroupPrototypeBounds(tree, box)) << "no mesh, no billboard query";
    SetLODBillboardBoundsQuery(&BillboardBox);
    s_HasBillboardBox = true;
    // Brings the renderer's cached transform up to date before its box is used. It stands at the
    // origin, so the expected box equals the one BillboardBox returns.
    billboard.UpdateTransformInfoNow();
    ASSERT_TRUE(CalculateLODGroupPrototypeBounds(tree, box));
    EXPECT_EQ(box.m_Min, Vector3f(-0.5f, 0.0f, -0.5f));
    EXPECT_EQ(box.m_Max, Vector3f(0.5f, 3.0f, 0.5f));
    s_HasBillboardBox = false;
    EXPECT_FALSE(CalculateLODGroupPrototypeBounds(tree, box)) << "a billboard without an asset adds nothing";
}

TEST_F(LODGroupTest, ScriptLevelListsAreCutClampedAndRefusedWhenNotDecreasing)
{
    LODGroup& group = MakeGroup("Group");
    LogCapture log;
    dynamic_array<LOD> ten = Levels({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    // Both values lie outside 0 to 1, one on each side, and are expected back as 1 and 0. Clamped
    // to 1, the first height still lies above the second, so the list remains decreasing.
    ten[0].screenRelativeHeight = 1.5f;
    ten[0].fadeTransitionWidth = -1.0f;
    // Too many levels is only a warning: the first eight are taken and the call succeeds, unlike a
    // list in the wrong order.
    EXPECT_TRUE(group.SetLODs(ten));
    EXPECT_EQ(log.Count("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"), 1);
    ASSERT_EQ(group.GetLODCount(), 8);
    EXPECT_EQ(group.GetLOD(0).screenRelativeHeight, 1.0f);
    EXPECT_EQ(group.GetLOD(0).fadeTransitionWidth, 0.0f);

    dynamic_array<LOD> rising = Levels({{}, {}});
    // Equal to level 0 rather than above it, the edge case of the rule: each height must be
    // strictly smaller than the one before.
    rising[1].screenRelativeHeight = 0.6f;
    EXPECT_FALSE(group.SetLODs(rising));
    EXPECT_EQ(log.Count("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                        "higher detail LOD level."),
              1);
    EXPECT_EQ(group.GetLODCount(), 8) << "nothing changed";
}

TEST_F(LODGroupTest, VersionOneDataSwapsTheFadeModesAndLongListsAreCut)
{
    // Pairs of stored and loaded fade mode. Version 1 numbered the two fading modes the other way
    // round, so 1 and 2 change places. 0 stays None, and an unknown value such as 7 also becomes
    // None.
    const struct
    {
        int32_t stored;
        int32_t loaded;
    } cases[] = {{1, kLODFadeModeSpeedTree}, {2, kLODFadeModeCrossFade}, {0, kLODFadeModeNone}, {7, kLODFadeModeNone}};
    for (const auto& c : cases)
    {
        VersionOneLODGroup older;
        LODStruct50 level;
        level.screenRelativeHeight = 0.5f;
        // The group-wide mode of the stored data stays 0, so a loaded mode other than None can
        // only come from the levels.
        level.fadeMode = c.stored;
        level.fadeTransitionWidth = 0.25f;
        older.m_LODs.push_back(level);
        // Both levels have the same height, which SetLODs would refuse. Loading doesn't apply that
        // check and keeps both.
        older.m_LODs.push_back(level);
        StoredObject stored(older, "LODGroup");
        LODGroup& group = MakeGroup("Old");
        // Takes the group out of the manager first, so its fields are replaced while no record
        // depends on them.
        group.Cleanup();
        stored.Read([&](TypeTreeMatchingReader& reader) { group.TransferMatchingRead(reader); });
        EXPECT_EQ(group.GetFadeMode(), c.loaded) << c.stored;
        ASSERT_EQ(group.GetLODCount(), 2);
        EXPECT_EQ(group.GetLOD(1).fadeTransitionWidth, 0.25f);
        EXPECT_EQ(group.GetSize(), 4.0f);
    }

    LODGroup& group = MakeGroup("Long");
    group.SetLODsNative(Levels({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}}));
    // The manager's record is limited to eight levels even when the group is handed ten. The
    // group's own list is checked only after CheckConsistency has run.
    EXPECT_EQ(GetLODGroupManager()->GetRecord(uint32_t(group.GetLODGroupIndex())).lodCount, 8u);
    group.CheckConsistency();
    EXPECT_EQ(group.GetLODCount(), 8);
}
