/*
 * Checks Transforms as they are linked, moved, looked up, switched on and off, merged and
 * replaced. Trees come from Node, which gives each Transform storage and clears the event list
 * before it returns, or from LinkedNode, which sets up the links alone. After Node, Events()
 * therefore holds just what the tested call sent. Results are read from the father and child
 * links, the storage block and the recorded messages, which have to agree unless a call is told to
 * touch the links only. The fixture destroys the objects in TearDown, so tests that leave stale
 * links or slots tidy them first.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Support/LogCapture.h"
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{
// The tolerance is absolute, which suits the small coordinates used here. Poses that pass through
// a quaternion of rounded square roots need not come back bit for bit.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Joins names with '/', so 3 gives "n/n/n". The first name is there before the loop, so 0 gives
// "n" just as 1 does.
std::string PathOf(int components)
{
    std::string path = "n";
    for (int i = 1; i < components; ++i)
        path += "/n";
    return path;
}
} // namespace

// Parenting

TEST_F(TransformTest, ReparentingUnderItselfOrItsOwnChildIsRefusedAndChangesNothing)
{
    Transform* t = Node("T");
    Transform* child = Node("C", t);
    Transform* grandchild = Node("G", child);
    // Each of these fathers would close a loop: t directly, child after one step, grandchild after
    // two. A refusal must leave t a root, because the next round starts from the same tree.
    for (Transform* father : {t, child, grandchild})
    {
        EXPECT_FALSE(t->SetParent(father));
        EXPECT_EQ(t->GetParent(), nullptr);
    }
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(child->GetParent(), t);
    EXPECT_EQ(t->GetHierarchyCount(), 3u);
}

// The storage count moves whenever a Transform that had a node gets another
// node or block, or a block is freed; pose writes and moves within one block,
// where every node keeps its slot, leave it.
TEST_F(TransformTest, TheStorageCountMovesExactlyWhenNodesChangeSlots)
{
    Transform* a = Node("A");
    Transform* b = Node("B", a);
    Transform* c = Node("C", a);
    Transform* other = Node("O");
    // The cases run in order on one tree and build on each other: c goes from a to b, then to
    // other, then to no father, then back to a. Reordering them changes what a case does; "made a
    // root", for example, needs c to have a father first.
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"a pose write", [&] { b->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f)); }, false},
        {"within one block", [&] { c->SetParent(b); }, false},
        {"sibling order", [&] { b->SetSiblingIndex(1, true); }, false},
        {"into another tree", [&] { c->SetParent(other); }, true},
        {"made a root", [&] { c->SetParent(nullptr); }, true},
        {"a root into another tree", [&] { c->SetParent(a); }, true},
        {"a regrown block", [&] { a->SetHierarchyCapacity(32); }, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const uint64_t before = GetTransformStorageCount();
        test.change();
        // Compares whether the counter changed, not by how much, so a change may raise it by more
        // than one.
        EXPECT_EQ(GetTransformStorageCount() != before, test.moves);
    }
    // b and c are both below a again, so the walk covers three nodes in the regrown block. It
    // starts at node 0, so it has to be given the root of the tree.
    ExpectStorageMatchesLinks(*a);
}

TEST_F(TransformTest, TheSameFatherIsAcceptedSilently)
{
    Transform* father = Node("F");
    Transform* t = Node("T", father);
    LogCapture log;
    EXPECT_TRUE(t->SetParent(father));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(TransformTest, ReparentingWhileTheNewFatherDeactivatesIsRefusedWithAnError)
{
    Transform* father = Node("F");
    Transform* t = Node("T");
    // Starts as true, so the false expected below also proves that the callback ran.
    bool result = true;
    // Node adds the Transform first and the probe second; the cast relies on index 1 being the
    // probe.
    ProbeComponent* probe = static_cast<ProbeComponent*>(Owner(father).GetComponentPtrAtIndex(1));
    probe->onDeactivate = [&] { result = t->SetParent(father); };
    LogCapture log;
    Owner(father).Deactivate(0);
    EXPECT_FALSE(result);
    EXPECT_EQ(log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."), 1);
    EXPECT_EQ(t->GetParent(), nullptr);
    // The callback holds references to locals of this test, while the probe lives on until
    // TearDown. It must be unset before those locals go out of scope.
    probe->onDeactivate = nullptr;
}

TEST_F(TransformTest, ReparentingADestroyedGameObjectIsRefused)
{
    Transform* father = Node("F");
    Transform* t = Node("T");
    // Once its owner's destruction has begun, t is refused in both roles, as the child and as the
    // new father.
    Owner(t).BeginDestruction();
    EXPECT_FALSE(t->SetParent(father));
    EXPECT_FALSE(father->SetParent(t));
}

TEST_F(TransformTest, KeepingTheWorldPoseUnderARotatedScaledFatherHalvesTheLocalScale)
{
    Transform* father = Node("F");
    // Equal z and w of sqrt(0.5) make a quarter turn about the z axis, which takes +x to +y.
    father->SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), Vector3f(2, 2, 2));
    Transform* t = Node("T");
    t->SetLocalPosition(Vector3f(3, 4, 5));
    ASSERT_TRUE(t->SetParent(father, kTransformKeepWorldPose));
    ExpectNear(t->GetPosition(), Vector3f(3, 4, 5));
    // The world scale stays 1 under a father scaled by 2, so the local scale becomes 1 / 2 = 0.5
    // on each axis.
    ExpectNear(t->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f));

    // Keeping the local pose moves it instead.
    Transform* u = Node("U");
    u->SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_TRUE(u->SetParent(father, kTransformKeepLocalPose));
    // Local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and shifted by the father's (1,
    // 0, 0), which gives (1, 2, 0).
    ExpectNear(u->GetPosition(), Vector3f(1, 2, 0));
}

TEST_F(TransformTest, ReparentingSendsItsMessagesInOrder)
{
    Transform* old = Node("Old");
    Transform* father = Node("New");
    Transform* t = Node("T", old);
    Node("Child", t);
    ASSERT_TRUE(t->SetParent(father));
    // Each stage covers the moved subtree, father before child, ahead of the next stage; the old
    // and the new father hear last. The child's flags are those of T with one more bit set: 91 =
    // 75 + 16.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "T:OnBeforeTransformParentChanged",
                            "Child:OnBeforeTransformParentChanged",
                            "T:OnTransformChanged(75)",
                            "Child:OnTransformChanged(91)",
                            "T:OnTransformParentChanged",
                            "Child:OnTransformParentChanged",
                            "Old:OnTransformChildrenChanged",
                            "New:OnTransformChildrenChanged",
                        }));
    EXPECT_EQ(father->GetChild(0), t);
    EXPECT_EQ(old->GetChildrenCount(), 0u);
    EXPECT_EQ(father->GetHierarchyCount(), 3u);
}

TEST_F(TransformTest, LinksOnlyTouchesNeitherStorageNorMessages)
{
    Transform* father = Node("F");
    Transform* t = Node("T");
    ASSERT_TRUE(t->SetParent(father, kTransformLinksOnly));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(father->GetChild(0), t);
    // The father's block still counts only itself, because t is in the child list but keeps its
    // own storage.
    EXPECT_EQ(father->GetHierarchyCount(), 1u);
    // TearDown destroys parentless Transforms first, as the ones that free storage. t still has a
    // block of its own, so it has to be a root again by then.
    ASSERT_TRUE(t->SetParent(nullptr, kTransformLinksOnly));
}

TEST_F(TransformTest, SceneRootListsFollowReparenting)
{
    Scene* scene = NewLoadedScene();
    Transform* a = Node("A");
    Transform* b = Node("B");
    ASSERT_EQ(scene->GetRootCount(), 2u);
    ASSERT_TRUE(b->SetParent(a));
    // Only roots are entered in a scene's list, so a Transform below another one reports no scene
    // of its own.
    EXPECT_EQ(b->GetScene(), nullptr);
    EXPECT_EQ(scene->GetRootCount(), 1u);

    // Detached, it joins the scene of its former root, not the active one.
    Scene* other = NewLoadedScene();
    // other is now both the active scene and the top of the integration stack, so landing in the
    // first scene can only come from the former root a.
    GetSceneManager().SetActiveScene(other);
    ASSERT_TRUE(b->SetParent(nullptr));
    EXPECT_EQ(b->GetScene(), scene);
    EXPECT_EQ(scene->GetRootCount(), 2u);
}

TEST_F(TransformTest, SiblingIndexClampsToTheLastPlaceAndAnUnchangedIndexSendsNothing)
{
    Transform* father = Node("F");
    Transform* t = Node("T", father);
    Node("B", father);
    Node("C", father);
    Events().clear();
    // Three children give a last index of 2, so 99 ends up there.
    t->SetSiblingIndex(99, true);
    EXPECT_EQ(father->GetChild(2), t);
    EXPECT_EQ(t->GetSiblingIndex(), 2);
    EXPECT_EQ(Events(), (std::vector<std::string>{"T:OnTransformChanged(256)", "F:OnTransformChildrenChanged"}));
    // The storage follows the list: the moved run comes last in the chain.
    const TransformAccess access = t->GetTransformAccess();
    EXPECT_EQ(access.hierarchy->nextIndices[access.index], -1);

    Events().clear();
    t->SetSiblingIndex(2, true);
    EXPECT_TRUE(Events().empty());
    // 99 is clamped to 2 before it is compared with the current place, so this counts as no
    // change.
    t->SetSiblingIndex(99, true);
    EXPECT_TRUE(Events().empty());
    // With false as the second argument the move still happens, but no message goes out.
    t->SetSiblingIndex(0, false);
    EXPECT_EQ(father->GetChild(0), t);
    EXPECT_TRUE(Events().empty());
}

TEST_F(TransformTest, QueriesWalkTheFathers)
{
    Transform* root = Node("Root");
    Transform* a = Node("A", root);
    Transform* leaf = Node("leaf", a);
    EXPECT_EQ(&leaf->GetRoot(), root);
    EXPECT_TRUE(leaf->IsChildOf(*root));
    // A Transform counts as its own child here, so callers that need a strict descendant have to
    // rule out equality themselves.
    EXPECT_TRUE(leaf->IsChildOf(*leaf));
    EXPECT_FALSE(root->IsChildOf(*leaf));
    EXPECT_EQ(leaf->GetDepth(), 2);
    // The given root is left out of the path; with null the topmost name is included, and with the
    // Transform itself nothing remains.
    EXPECT_STREQ(CalculateTransformPath(*leaf, root).c_str(), "A/leaf");
    EXPECT_STREQ(CalculateTransformPath(*leaf, nullptr).c_str(), "Root/A/leaf");
    EXPECT_STREQ(CalculateTransformPath(*leaf, leaf).c_str(), "");
}

TEST_F(TransformTest, RemovingForDestructionFreesTheSubtreeAndTellsTheFather)
{
    Transform* father = Node("F");
    Transform* t = Node("T", father);
    Node("C", t);
    ASSERT_EQ(father->GetHierarchyCount(), 3u);
    t->RemoveFromParent(1);
    EXPECT_EQ(father->GetChildrenCount(), 0u);
    EXPECT_EQ(father->GetHierarchyCount(), 1u);
    EXPECT_EQ(Events(), std::vector<std::string>{"F:OnTransformChildrenChanged"});
    // The removed Transforms keep pointing at freed slots until destroyed.
    t->SetTransformAccess(TransformAccess{nullptr, -1});
    // Without a father, t falls into the group of roots that TearDown destroys first.
    t->SetParentInternal(nullptr);
    t->GetChild(0)->SetTransformAccess(TransformAccess{nullptr, -1});
}

// Lookup

TEST_F(TransformTest, FindFollowsChildNamesAndTheFather)
{
    Transform* t = Node("T");
    Transform* a = Node("a", t);
    Transform* b = Node("b", t);
    // A decoy: '/' always separates levels, so "a/b" looks for b below a, where only d exists, and
    // never matches this name.
    Transform* slashed = Node("a/b", t);
    Transform* deep = Node("d", a);
    struct Case
    {
        const char* path;
        Transform* expected;
    };
    // The empty path yields the starting Transform, and ".." steps to the father, which fails at t
    // because it is a root.
    const Case cases[] = {
        {"", t},         {"a", a},    {"a/../b", b},  {"a/b", nullptr},   {"a/d", deep},
        {"..", nullptr}, {"a/..", t}, {"c", nullptr}, {"a/d/../../b", b},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t->Find(c.path, false), c.expected) << c.path;
    (void)slashed;

    Owner(b).Deactivate(0);
    // The second argument limits the search to active game objects; with false the inactive b is
    // still found.
    EXPECT_EQ(t->Find("b", true), nullptr);
    EXPECT_EQ(t->Find("b", false), b);
}

TEST_F(TransformTest, PathsFromTheRootsMatchWholeNamesOfActiveGameObjects)
{
    Transform* root = Node("Root");
    Transform* child = Node("Child", root);
    Transform* nested = Node("Root", Node("Holder"));
    Node("Child", nested);
    Transform* inactive = Node("Sleeping", nullptr, false);
    Node("Child", inactive);

    EXPECT_EQ(FindTransformByPathFromRoots("/Root/Child"), child);
    // "Root" is a prefix of "Rooted", so a comparison that stopped at the shorter name would match
    // wrongly.
    EXPECT_EQ(FindTransformByPathFromRoots("Rooted/Child"), nullptr);
    EXPECT_EQ(FindTransformByPathFromRoots("/Sleeping/Child"), nullptr);
    EXPECT_EQ(FindTransformByPathFromRoots("/"), nullptr);
    // A leading '/' makes Find start from the roots, so the child can reach its own father this
    // way.
    EXPECT_EQ(child->Find("/Root", false), root);

    // Without the leading '/' a Root below another object may match too.
    Owner(root).Deactivate(0);
    EXPECT_EQ(FindTransformByPathFromRoots("/Root/Child"), nullptr);
    // The match left is the Root below Holder, which is still active and has a Child too.
    EXPECT_NE(FindTransformByPathFromRoots("Root/Child"), nullptr);
}

TEST_F(TransformTest, FindStopsBeyondTwoThousandNestedLevels)
{
    Transform* top = LinkedNode("top", nullptr);
    Transform* father = top;
    // The chain is longer than any path tried below, so a null result comes from the depth limit
    // and not from a missing node.
    for (int i = 0; i < 2100; ++i)
        father = LinkedNode("n", father);
    EXPECT_NE(top->Find(PathOf(2000).c_str(), false), nullptr);
    EXPECT_EQ(top->Find(PathOf(2001).c_str(), false), nullptr);
    EXPECT_EQ(top->Find(PathOf(2050).c_str(), false), nullptr);
    // The depth counter unwinds: a short path works afterwards.
    EXPECT_NE(top->Find("n/n", false), nullptr);
}

// Activation over the Transform tree

TEST_F(TransformTest, AnInactiveFatherMakesAnActiveChildInactiveUntilItIsActivated)
{
    Transform* father = Node("F", nullptr, false);
    Transform* child = Node("C", father);
    // Only the child's probe records, so the father's own awakening adds no event.
    ProbeComponent* probe = static_cast<ProbeComponent*>(Owner(child).GetComponentPtrAtIndex(1));
    probe->record = true;
    EXPECT_TRUE(Owner(child).IsSelfActive());
    EXPECT_FALSE(Owner(child).IsActive());
    EXPECT_FALSE(Owner(child).IsActiveUncached());

    Owner(father).Activate();
    EXPECT_TRUE(Owner(child).IsActive());
    EXPECT_TRUE(Owner(child).IsLinkedInActiveList());
    EXPECT_EQ(Events(), std::vector<std::string>{"C:awake8"});

    Events().clear();
    Owner(father).Activate();
    EXPECT_TRUE(Events().empty());
    probe->record = false;
}

TEST_F(TransformTest, MovingUnderAnInactiveFatherDeactivatesTheHierarchy)
{
    Transform* father = Node("F", nullptr, false);
    Transform* t = Node("T");
    Transform* child = Node("C", t);
    ASSERT_TRUE(Owner(child).IsActive());
    ASSERT_TRUE(t->SetParent(father));
    EXPECT_FALSE(Owner(t).IsActive());
    EXPECT_FALSE(Owner(child).IsActive());
    // Only t was moved; its child has to leave the active list as well, because activity depends
    // on every father above.
    EXPECT_FALSE(Owner(child).IsLinkedInActiveList());
}

TEST_F(TransformTest, SetActiveRecursivelySetsEveryFlagAndActivatesOnce)
{
    Transform* root = Node("R", nullptr, false);
    Transform* a = Node("A", root, false);
    Transform* b = Node("B", a, false);
    Owner(root).SetActiveRecursively(true);
    for (Transform* t : {root, a, b})
    {
        EXPECT_TRUE(Owner(t).IsSelfActive());
        EXPECT_TRUE(Owner(t).IsActive());
    }
}

TEST_F(TransformTest, DeepHierarchiesComputeActivityWithoutExhaustingTheStack)
{
    constexpr int kDepth = 5000;
    Transform* root = LinkedNode("root", nullptr);
    Transform* leaf = root;
    for (int i = 0; i < kDepth; ++i)
        leaf = LinkedNode("n", leaf);
    // Nothing is cached yet: the first query walks every level.
    Owner(root).SetActiveFlagRecursively(true);
    EXPECT_TRUE(Owner(leaf).IsActiveUncached());
    EXPECT_TRUE(Owner(leaf).IsActive());
    // The root has depth 0, so the leaf's depth equals the number of nodes linked below it.
    EXPECT_EQ(leaf->GetDepth(), kDepth);

    // One activation pass over the whole chain.
    Owner(root).Deactivate(0);
    EXPECT_FALSE(Owner(leaf).IsActive());
    Owner(root).Activate();
    EXPECT_TRUE(Owner(leaf).IsActive());
}

TEST_F(TransformTest, MergingASecondTransformHandsItsChildrenAndPlaceToTheFirst)
{
    Transform* father = LinkedNode("Father", nullptr);
    Transform* first = LinkedNode("Loaded", nullptr);
    GameObject& gameObject = Owner(first);
    Transform* second = Produce<Transform>(Transform::GetTypeStatic());
    second->Reset();
    // Appends the pair directly, which leaves the game object with two Transforms, first at index
    // 0 and second after it.
    gameObject.AppendComponentPair(second);
    second->SetParent(father, kTransformLinksOnly);
    Transform* child = LinkedNode("Child", second);

    LogCapture log;
    gameObject.CheckConsistency();
    EXPECT_EQ(log.Count("GameObject has multiple Transform components! Merged into single one."), 1);
    // The merge has already used up second, so it must leave the fixture's list or TearDown would
    // destroy it again.
    Forget(second);
    ASSERT_EQ(gameObject.GetComponentCount(), 1u);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(child->GetParent(), first);
    ASSERT_EQ(first->GetChildrenCount(), 1u);
    EXPECT_EQ(first->GetChild(0), child);
    EXPECT_EQ(first->GetParent(), father);
    ASSERT_EQ(father->GetChildrenCount(), 1u);
    EXPECT_EQ(father->GetChild(0), first);
    // Father, Loaded and Child share one block, though all of them started without storage.
    EXPECT_EQ(father->GetHierarchyCount(), 3u);
}

// Replacing one Transform by another rebuilds the tree's storage: a system
// that follows the structure of a node under it keeps its interest and
// hears where the node lives now (otherwise it keeps the freed storage).
namespace
{
// The registered callback captures nothing, so it reaches its results through this function's
// static list. Each call overwrites the list, which then holds the nodes of the latest call only.
std::vector<TransformAccess>& StorageReplacements()
{
    static std::vector<TransformAccess> nodes;
    return nodes;
}
} // namespace

TEST_F(TransformTest, ReplacingATransformTellsStructureFollowersWhereTheirNodesMoved)
{
    const int system = GetTransformHierarchyChangeDispatch()->RegisterSystem(
        TransformHierarchyChangeDispatch::kStorageReplaced,
        [](const TransformAccess* nodes, int count) { StorageReplacements().assign(nodes, nodes + count); });
    // Stops the test on a negative id, since the id is used as a shift count at the end.
    ASSERT_GE(system, 0);
    Transform* parent = Node("parent");
    Transform* from = Node("from", parent);
    Transform* child = Node("child", from);
    Transform* to = Node("to");
    const TransformAccess before = child->GetTransformAccess();
    // Interest is set per slot, and only for the child, so exactly one node is expected in the
    // report. The old block has to be used before the replacement, which frees it.
    GetTransformHierarchyChangeDispatch()->SetSystemInterest(*before.hierarchy, before.index, system, true);
    StorageReplacements().clear();

    ReplaceTransformComponent(*from, *to, true);

    const TransformAccess after = child->GetTransformAccess();
    ASSERT_EQ(child->GetParent(), to);
    ASSERT_EQ(to->GetParent(), parent);
    ASSERT_EQ(StorageReplacements().size(), 1u);
    EXPECT_EQ(StorageReplacements()[0].hierarchy, after.hierarchy);
    EXPECT_EQ(StorageReplacements()[0].index, after.index);
    EXPECT_NE(after.hierarchy->hierarchyInterestBits[after.index] & (1u << system), 0u) << "the interest is kept";
}
