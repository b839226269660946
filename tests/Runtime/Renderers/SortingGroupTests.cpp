// Sorting groups: ranks by layer and order with nested groups kept together,
// membership following registration (disabling, removal, a new parent), the
// member limit, the setters' queueing, the root records and the stored form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Builds small hierarchies of sorting groups and renderers, runs UpdateSortingGroups and reads
// back ranks, group ids and the queue of dirty groups. Node makes and parents an object, while
// Group and Member put a component with its order on top of that. Setters and hierarchy changes
// queue groups, and new ranks appear with the next UpdateSortingGroups, so the tests call it
// between a change and the check of a rank. Objects without a parent are kept in m_Roots, and
// teardown relies on a root's destruction taking its children along.
class SortingGroupTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The objects go while the engine of the base fixture still stands, so groups and
        // renderers can leave their manager in the normal way.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        EngineFixture::TearDown();
    }

    // A game object under `parent` (a root when null) with the classes.
    GameObject& Node(const char* name, std::initializer_list<const char*> classes, GameObject* parent = nullptr)
    {
        std::vector<const char*> names(classes);
        // The class list is handed over as a plain array ended by null, so the terminator has to
        // be added to the copied names.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent));
        else
            m_Roots.push_back(gameObject);
        return *gameObject;
    }
    GameObject& Group(const char* name, int16_t order, GameObject* parent = nullptr)
    {
        GameObject& gameObject = Node(name, {"SortingGroup"}, parent);
        GroupOf(gameObject).SetSortingOrder(order);
        return gameObject;
    }
    MeshRenderer& Member(const char* name, GameObject& parent, int16_t order, int16_t layer = 0)
    {
        MeshRenderer& renderer = RendererOf(Node(name, {"MeshRenderer"}, &parent));
        // The layer is written straight into the settings, without a setter, so it must be in
        // place before the next UpdateSortingGroups.
        renderer.GetSettings().sortingLayer = layer;
        renderer.SetSortingOrder(order);
        return renderer;
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryTransform()); }
    static SortingGroup& GroupOf(GameObject& gameObject)
    {
        return *static_cast<SortingGroup*>(gameObject.QueryComponentByType(SortingGroup::GetTypeStatic()));
    }
    static MeshRenderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    }
    static SortingGroupManager& Manager() { return *GetSortingGroupManagerPtr(); }

    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(SortingGroupTest, RanksFollowLayerThenOrderAndNestedGroupsKeepTheirMembersTogether)
{
    GameObject& root = Group("Root", 0);
    // The members are made in another order than their expected ranks, so creation order alone
    // cannot pass the test.
    MeshRenderer& second = Member("Second", root, 1);
    MeshRenderer& first = Member("First", root, 0);
    // Layer -1 packs to 0x7FFF8000, below layer 0's 0x80008000 however high
    // its order.
    MeshRenderer& lowLayer = Member("LowLayer", root, 30000, -1);
    GameObject& nested = Group("Nested", -1, &root);
    MeshRenderer& innerLate = Member("InnerLate", nested, 5);
    MeshRenderer& innerEarly = Member("InnerEarly", nested, 3);
    UpdateSortingGroups();

    const uint32_t rootIndex = GroupOf(root).GetIndex();
    // Without a valid index the comparisons with rootIndex below would compare against the "no
    // group" value and prove nothing.
    ASSERT_NE(rootIndex, kNoSortingGroup);
    EXPECT_EQ(GroupOf(root).GetSortingGroupID(), kNoSortingGroup) << "the root is enclosed by none";
    EXPECT_EQ(GroupOf(nested).GetSortingGroupID(), rootIndex);
    struct Expect
    {
        const char* what;
        uint32_t rank;
    };
    // lowLayer 1; nested -1 → 2, its members 3 and 4; then orders 0 and 1.
    EXPECT_EQ(GroupOf(nested).GetSortingGroupOrder(), 2u);
    const std::pair<MeshRenderer*, Expect> renderers[] = {
        {&lowLayer, {"low layer", 1}}, {&innerEarly, {"inner early", 3}}, {&innerLate, {"inner late", 4}},
        {&first, {"first", 5}},        {&second, {"second", 6}},
    };
    for (const auto& [renderer, expect] : renderers)
    {
        EXPECT_EQ(renderer->GetSortingGroupID(), rootIndex) << expect.what << ": members carry the root's index";
        EXPECT_EQ(renderer->GetSortingGroupOrder(), expect.rank) << expect.what;
    }
    EXPECT_EQ(Manager().GetDirtyCount(), 0u);

    // A renderer outside every group has none.
    GameObject& loose = Node("Loose", {"MeshRenderer"});
    EXPECT_EQ(RendererOf(loose).GetSortingGroupID(), kNoSortingGroup);
}

TEST_F(SortingGroupTest, DisablingRemovingAndReparentingMoveTheMembers)
{
    GameObject& root = Group("Root", 0);
    MeshRenderer& direct = Member("Direct", root, 0);
    GameObject& nested = Group("Nested", 0, &root);
    MeshRenderer& inner = Member("Inner", nested, 0);
    UpdateSortingGroups();
    // Inner starts with the root's index, so its later switch to the nested group's index is a
    // real change.
    ASSERT_EQ(inner.GetSortingGroupID(), GroupOf(root).GetIndex());

    // Disabling the root lets its renderers go; the nested group becomes a
    // root of its own and is queued.
    GroupOf(root).SetEnabled(false);
    // Index and ids are cleared at once by the disabling, with no update in between.
    EXPECT_EQ(GroupOf(root).GetIndex(), kNoSortingGroup);
    EXPECT_EQ(direct.GetSortingGroupID(), kNoSortingGroup);
    EXPECT_EQ(GroupOf(nested).GetSortingGroupID(), kNoSortingGroup);
    EXPECT_TRUE(GroupOf(nested).IsDirty());
    // The disabled root is not in the queue; the nested group is the one entry.
    EXPECT_EQ(Manager().GetDirtyCount(), 1u);
    UpdateSortingGroups();
    EXPECT_EQ(inner.GetSortingGroupID(), GroupOf(nested).GetIndex());
    // Ranks start again at 1 below the new root, and a root takes no rank of its own.
    EXPECT_EQ(inner.GetSortingGroupOrder(), 1u);

    // Moving a renderer under the nested group queues that group.
    direct.GetGameObjectPtr()->QueryTransform();
    static_cast<Transform*>(direct.GetGameObjectPtr()->QueryTransform())->SetParent(&TransformOf(nested));
    EXPECT_TRUE(GroupOf(nested).IsDirty());
    UpdateSortingGroups();
    EXPECT_EQ(direct.GetSortingGroupID(), GroupOf(nested).GetIndex());

    // Removing group 0 of three moves group 2 into slot 0 and queues it.
    GroupOf(root).SetEnabled(true);
    UpdateSortingGroups();
    GameObject& a = Group("A", 0);
    GameObject& b = Group("B", 0);
    UpdateSortingGroups();
    // Nested, the enabled root, A and B make four groups.
    ASSERT_EQ(Manager().GetGroupCount(), 4u);
    // The test takes whichever group holds slot 0 instead of relying on a certain one being there.
    SortingGroup* slot0 = Manager().GetGroup(0);
    SortingGroup* last = Manager().GetGroup(3);
    EXPECT_EQ(last, &GroupOf(b));
    slot0->SetEnabled(false);
    // The last group fills the freed slot, so B's index goes from 3 to 0. Members carry their
    // root's index, which is why the moved group has to be queued to hand out the new one.
    EXPECT_EQ(Manager().GetGroup(0), last);
    EXPECT_EQ(last->GetIndex(), 0u);
    EXPECT_TRUE(last->IsDirty());
    EXPECT_EQ(Manager().GetGroupCount(), 3u);
    (void)a;
}

TEST_F(SortingGroupTest, SettersQueueOnlyOnChangeAndCheckTheLayer)
{
    GameObject& root = Group("Root", 4);
    UpdateSortingGroups();
    SortingGroup& group = GroupOf(root);
    group.SetSortingOrder(4);
    EXPECT_FALSE(group.IsDirty()) << "the same order queues nothing";
    EXPECT_EQ(Manager().GetDirtyCount(), 0u);
    group.SetSortingOrder(5);
    EXPECT_EQ(Manager().GetDirtyCount(), 1u);
    UpdateSortingGroups();

    LogCapture log;
    group.SetSortingLayerID(12345);
    EXPECT_EQ(log.Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index "
                        "in the list)."),
              1);
    // The refused id leaves the group as it was, so nothing is queued.
    EXPECT_EQ(Manager().GetDirtyCount(), 0u);
    // A name no layer has is the default layer.
    group.SetSortingLayerName(CoreString("Nowhere"));
    EXPECT_EQ(group.GetSortingLayer(), 0);
    EXPECT_EQ(group.GetSortingLayerID(), 0u);
    EXPECT_STREQ(group.GetSortingLayerName().c_str(), "Default");
    // Layer 0 gives 0x8000 in the upper half and order 5 gives 0x8005 in the lower half. Adding
    // 0x8000 to both makes negative values sort below zero as unsigned numbers.
    EXPECT_EQ(group.GetSortKey(), 0x80008005u);
    // The one message is still that of id 12345 above, as the log has not been emptied since.
    EXPECT_EQ(log.Count("Invalid layer id"), 1) << "id 0 is the default layer";
}

TEST_F(SortingGroupTest, AHierarchyOverTheLimitKeepsItsRanks)
{
    GameObject& root = Group("Root", 0);
    std::vector<MeshRenderer*> members;
    // 4094 renderers and the root make 4095, exactly the limit. The orders run down to -4093,
    // which fits 16 bits.
    for (int i = 0; i < 4094; ++i)
        members.push_back(&Member("M", root, int16_t(-i)));
    UpdateSortingGroups();
    // Orders 0, -1, ... : the last made sorts first.
    EXPECT_EQ(members.back()->GetSortingGroupOrder(), 1u);
    EXPECT_EQ(members.front()->GetSortingGroupOrder(), 4094u);

    // One more: 4096 renderers and groups.
    MeshRenderer& extra = Member("Extra", root, -5000);
    LogCapture log;
    UpdateSortingGroups();
    EXPECT_EQ(log.Count("Number of renderers and sorting groups handled (4096) is greater than the limit (4095), "
                        "Sorting Group is disabled."),
              1);
    EXPECT_EQ(members.back()->GetSortingGroupOrder(), 1u) << "ranks stay as they were";
    // Real ranks start at 1, so 0 shows that the new renderer was never ranked.
    EXPECT_EQ(extra.GetSortingGroupOrder(), 0u);
}

TEST_F(SortingGroupTest, RootRecordsHoldPositionAndKeyOfRootGroupsOnly)
{
    GameObject& root = Group("Root", 7);
    TransformOf(root).SetPosition(Vector3f(1, 2, 3));
    GameObject& nested = Group("Nested", 0, &root);
    (void)nested;
    UpdateSortingGroups();
    dynamic_array<SortingGroupRootRecord> records(kMemTempAlloc);
    Manager().CopyRootRecords(records);
    // The records are indexed by group index, so a nested group still has an entry, but with key
    // 0. A root's key could not be mistaken for it: even order 0 on layer 0 gives 0x80008000.
    ASSERT_EQ(records.size(), 2u);
    const SortingGroupRootRecord& record = records[GroupOf(root).GetIndex()];
    EXPECT_EQ(record.position, Vector3f(1, 2, 3));
    EXPECT_EQ(record.scale, Vector3f(1, 1, 1));
    EXPECT_EQ(record.sortKey, 0x80008007u);
    EXPECT_EQ(records[GroupOf(nested).GetIndex()].sortKey, 0u) << "nested groups get no record";
}

TEST_F(SortingGroupTest, TheStoredFormHoldsLayerAndOrderAfterTheBehaviour)
{
    // Free-standing groups: no game object to write or read back.
    auto make = []
    {
        return static_cast<SortingGroup*>(
            Object::Produce(&SortingGroup::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    };
    SortingGroup* group = make();
    group->SetSortingOrder(-3);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *group, 0);
    // The game object reference (file id, path id), the enabled byte
    // aligned, then the two 16-bit fields.
    ASSERT_EQ(bytes.size(), 4u + 8u + 4u + 4u);
    int16_t stored[2];
    // The two fields start after 4 + 8 + 4 = 16 bytes, the layer first and the order second.
    std::memcpy(stored, bytes.data() + 16, 4);
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], -3);

    SortingGroup* copy = make();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_EQ(copy->GetSortingOrder(), -3);
    EXPECT_EQ(copy->GetSortingLayer(), 0);
    // These groups have no game object and are not in m_Roots, so the test destroys them itself.
    DestroyAndFreeObject(group);
    DestroyAndFreeObject(copy);
}
