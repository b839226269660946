/*
 * Checks the Transform component as its callers see it: setters and their messages, repair of
 * damaged poses and links, awaking after a load, binary writing and reading, and Euler angles. The
 * fixture records change messages as text in Events(), so a test can make a node, act on it and
 * compare the whole list. A Transform has a serialized pose and links next to its runtime storage:
 * loading fills the former, CheckConsistency repairs them, and the awake brings the storage in
 * line. Tests that leave one-sided links behind undo them by hand before the objects are freed.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Support/LogCapture.h"
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{
// A turn of 90 degrees about z. A quaternion holds the half angle, so z is sin 45 and w is cos 45,
// both sqrt(0.5).
const Quaternionf kQuarterTurnZ(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));

// Builds the text that the fixture records for one message, such as n:OnTransformChanged(9). The
// number is a sum of bits: 1 for position, 2 for rotation and 8 for scale.
std::string Changed(const char* name, int flags)
{
    return std::string(name) + ":OnTransformChanged(" + std::to_string(flags) + ")";
}
} // namespace

TEST_F(TransformTest, EachSetterNotifiesItsFlagsOnceAndAnUnchangedValueSendsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Transform&)> set;
        int flags;
    };
    const Vector3f p(1, 2, 3);
    // Position and rotation together make 3. A new scale is sent as 8 + 2 + 1 = 11, even where
    // nothing but the scale changed. SetLocalTRS compares the parts: a scale of 1 is what the node
    // already has, so that case stays at 3.
    const Case cases[] = {
        {"local position", [&](Transform& t) { t.SetLocalPosition(p); }, 1},
        {"local rotation", [](Transform& t) { t.SetLocalRotation(kQuarterTurnZ); }, 2},
        {"local scale", [](Transform& t) { t.SetLocalScale(Vector3f(2, 2, 2)); }, 11},
        {"position", [&](Transform& t) { t.SetPosition(p); }, 1},
        {"rotation", [](Transform& t) { t.SetRotation(kQuarterTurnZ); }, 2},
        {"position and rotation", [&](Transform& t) { t.SetPositionAndRotation(p, kQuarterTurnZ); }, 3},
        {"TRS without scale", [&](Transform& t) { t.SetLocalTRS(p, kQuarterTurnZ, Vector3f(1, 1, 1)); }, 3},
        {"TRS with scale", [&](Transform& t) { t.SetLocalTRS(p, kQuarterTurnZ, Vector3f(1, 3, 1)); }, 11},
        {"euler angles", [](Transform& t) { t.SetLocalEulerAngles(Vector3f(90, 0, 0), 0); }, 2},
        {"align point", [](Transform& t) { t.MoveToAlignLocalPoint(Vector3f(5, 0, 0), Vector3f(1, 0, 0)); }, 1},
    };
    // A value-change system that follows every kind: only its bits queue.
    const int system = GetTransformChangeDispatch()->RegisterSystem(TransformChangeDispatch::kPositionChange |
                                                                    TransformChangeDispatch::kRotationChange |
                                                                    TransformChangeDispatch::kScaleChange);
    for (const Case& c : cases)
    {
        Transform* t = Node("n", Node("parent"));
        TransformHierarchy* h = t->GetTransformAccess().hierarchy;
        GetTransformChangeDispatch()->SetSystemInterest(*h, t->GetTransformAccess().index, system, true);
        // With the hierarchy taken out of the queue first, IsQueued can become true only through
        // the setter.
        GetTransformChangeDispatch()->RemoveFromQueue(*h);
        c.set(*t);
        EXPECT_EQ(Events(), std::vector<std::string>{Changed("n", c.flags)}) << c.name;
        EXPECT_TRUE(IsQueued(h)) << c.name;

        GetTransformChangeDispatch()->RemoveFromQueue(*h);
        Events().clear();
        // The same value a second time: the setter has to notice that nothing differs and must
        // neither send a message nor queue the hierarchy.
        c.set(*t);
        EXPECT_TRUE(Events().empty()) << c.name;
        EXPECT_FALSE(IsQueued(h)) << c.name;
    }
}

TEST_F(TransformTest, SettersWithoutNotificationMarkOnlyTheLocalFormsForThePendingPass)
{
    Transform* t = Node("n");
    EXPECT_TRUE(t->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0)));
    EXPECT_TRUE(t->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2)));
    EXPECT_FALSE(t->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2)));
    EXPECT_TRUE(t->SetRotationWithoutNotification(kQuarterTurnZ));
    EXPECT_TRUE(Events().empty());
    t->SendPendingTransformChanged(0);
    // The sum is 1 for the local position and 8 for the local scale. The rotation was set in its
    // world form, which leaves no mark, so 2 is missing. The scale is not widened to 11 here, as
    // it is by SetLocalScale.
    EXPECT_EQ(Events(), std::vector<std::string>{Changed("n", 9)});

    Events().clear();
    EXPECT_TRUE(t->SetPositionWithoutNotification(Vector3f(7, 0, 0)));
    // The world position did change, as the return value says, but it left no mark, so the pending
    // pass has nothing to send.
    t->SendPendingTransformChanged(0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(TransformTest, RotatingAboutATinyLocalAxisDoesNothing)
{
    Transform* t = Node("n");
    // An axis this short gives no usable direction, so the call neither turns the node nor sends a
    // message. The axis used next has length 2 and still yields a plain quarter turn, so the
    // length of an accepted axis does not affect the angle.
    t->RotateAroundLocalAxis(Vector3f(0, 0, 0.001f), 1.0f);
    EXPECT_TRUE(Events().empty());
    t->RotateAroundLocalAxis(Vector3f(0, 0, 2), float(M_PI / 2));
    const Quaternionf q = t->GetLocalRotation();
    EXPECT_NEAR(q.z, kQuarterTurnZ.z, 1e-6f);
    EXPECT_NEAR(q.w, kQuarterTurnZ.w, 1e-6f);
    EXPECT_EQ(Events(), std::vector<std::string>{Changed("n", 2)});
}

TEST_F(TransformTest, RepairZeroesInvalidFloatsAndNormalisesTheRotation)
{
    struct Case
    {
        Quaternionf rotation;
        Vector3f scale;
        Quaternionf expectedRotation;
        Vector3f expectedScale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity become 0 in the component where they stand, and the rest of the vector is
    // kept. A rotation of all zeros has no length to divide by and becomes the identity, and (inf,
    // 0, 0, 0) ends there too. (0, 3, 0, 4) has length 5 and becomes 0.6 and 0.8.
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {Quaternionf(0, 0, 0, 2), Vector3f(nan, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(0, 2, 3)},
        {Quaternionf(inf, 0, 0, 0), Vector3f(1, -inf, 1), Quaternionf(0, 0, 0, 1), Vector3f(1, 0, 1)},
        {Quaternionf(0, 3, 0, 4), Vector3f(1, 1, 1), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        Transform* t = Produce<Transform>(Transform::GetTypeStatic());
        t->SetSerializedLocalPose(Vector3f(nan, 1, 1), c.rotation, c.scale);
        LogCapture log;
        t->CheckConsistency();
        // Repairing a pose is silent, unlike the repair of links in the tests below.
        EXPECT_TRUE(log.Get().empty());
        const Quaternionf& q = t->GetSerializedLocalRotation();
        EXPECT_FLOAT_EQ(q.x, c.expectedRotation.x);
        EXPECT_FLOAT_EQ(q.y, c.expectedRotation.y);
        EXPECT_FLOAT_EQ(q.w, c.expectedRotation.w);
        EXPECT_EQ(t->GetSerializedLocalScale(), c.expectedScale);
        EXPECT_EQ(t->GetSerializedLocalPosition(), Vector3f(0, 1, 1));
    }
}

TEST_F(TransformTest, RepairDropsNullRepeatedAndForeignChildrenWithOneMessageEach)
{
    Transform* t = Node("T");
    Transform* a = Node("A");
    Transform* b = Node("B");
    Transform* other = Node("Other");
    // This sets the father alone and adds nothing to a child list, so the list filled below can
    // disagree with it: `a`, a null entry, `a` again, and `b`, whose father is `other`.
    a->SetParentInternal(t);
    b->SetParentInternal(other);
    Transform::TransformList& children = t->GetChildrenInternal();
    for (Transform* child : {a, static_cast<Transform*>(nullptr), a, b})
        children.push_back(child);

    LogCapture log;
    t->CheckConsistency();
    // The first link to `a` survives. The other three entries are dropped, each for a different
    // reason and with its own message.
    ASSERT_EQ(t->GetChildrenCount(), 1u);
    EXPECT_EQ(t->GetChild(0), a);
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                        "links from parent"),
              1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    // The links were only in the lists: undo them before the storage is freed.
    a->SetParentInternal(nullptr);
    b->SetParentInternal(nullptr);
    children.clear();

    // A child that names a father which does not list it is appended there.
    Transform* lost = Produce<Transform>(Transform::GetTypeStatic());
    lost->SetParentInternal(other);
    lost->CheckConsistency();
    ASSERT_EQ(other->GetChildrenCount(), 1u);
    EXPECT_EQ(other->GetChild(0), lost);
    other->GetChildrenInternal().clear();
    lost->SetParentInternal(nullptr);
}

TEST_F(TransformTest, LoadedLinksThatDangleOrLoopAreRepairedBeforeTheAwakeBuildsTheStorage)
{
    const char* const kUnloaded = "CheckConsistency: Transform child can't be loaded";
    const char* const kLoop = "CheckConsistency: Transform parent chain loops back to itself; detached from its parent";
    struct Case
    {
        const char* what;
        int nodes;
        // Damages the links of nodes that were linked under their
        // predecessor as they were read.
        std::function<void(std::vector<Transform*>&)> damage;
        int unloaded, loops;
    };
    // Writes both ends of the link. Father and child list then agree, and the loop is the only
    // thing wrong.
    const auto setFather = [](Transform* child, Transform* father)
    {
        child->SetParentInternal(father);
        father->GetChildrenInternal().push_back(child);
    };
    const Case cases[] = {
        {"a child that resolves to nothing", 2,
         [](std::vector<Transform*>& n) { n[0]->GetChildrenInternal().push_back(nullptr); }, 1, 0},
        {"its own father", 1, [&](std::vector<Transform*>& n) { setFather(n[0], n[0]); }, 0, 1},
        {"two fathers of each other", 2, [&](std::vector<Transform*>& n) { setFather(n[0], n[1]); }, 0, 1},
        {"a chain into a loop of three", 4,
         [&](std::vector<Transform*>& n)
         {
             // 0 <- 1 <- 2 <- 3, and 1 <- 3: 1, 2 and 3 go round.
             n[1]->SetParentInternal(nullptr);
             // Node 1 was the only child here, so clearing the list cuts just that link and leaves
             // node 0 as a tree of its own.
             n[0]->GetChildrenInternal().clear();
             setFather(n[1], n[3]);
         },
         0, 1},
    };
    // Gives the Transforms without a father a loaded scene to join when they awake.
    NewLoadedScene();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Transform*> nodes;
        for (int i = 0; i < c.nodes; ++i)
            nodes.push_back(LinkedNode("n", i == 0 ? nullptr : nodes.back()));
        c.damage(nodes);
        ActivationQueue queue(kMemTempAlloc);
        for (Transform* t : nodes)
        {
            queue.Add(t->GetGameObjectPtr());
            queue.Add(t);
        }

        LogCapture log;
        // The links must be repaired before any storage is built, since a loop has no root from
        // which a tree could be built.
        queue.AwakeAll();
        EXPECT_EQ(log.Count(kUnloaded), c.unloaded);
        // Detaching one link opens a loop, so one message is logged per loop, however many nodes
        // go round in it.
        EXPECT_EQ(log.Count(kLoop), c.loops);
        EXPECT_EQ(log.Get().size(), size_t(c.unloaded + c.loops));
        // Every node has storage, and the trees hold each node once.
        uint32_t stored = 0;
        // Trees are counted from their roots. Nodes still caught in a loop would have no root and
        // be missing from the sum, and a node held by two trees would be counted twice. In the
        // last case node 0 gives 1 and the opened loop gives 3, together 4.
        for (Transform* t : nodes)
        {
            ASSERT_NE(t->GetTransformAccess().hierarchy, nullptr);
            if (t->GetParent() != nullptr)
                continue;
            ExpectStorageMatchesLinks(*t);
            stored += GetHierarchyCount(t);
        }
        EXPECT_EQ(stored, uint32_t(c.nodes));
    }
}

// A loaded Transform that its game object does not list is given back to it
// by the consistency pass, which awakes it there and builds its tree's
// storage while a child list further down still names a Transform with
// another father. That storage is built again from the repaired links.
TEST_F(TransformTest, StorageBuiltDuringTheRepairPassFollowsTheRepairedLinks)
{
    NewLoadedScene();
    // Made last to first: the pass checks in instance id order, the root
    // before the child whose list it repairs.
    Transform* grandchild = LinkedNode("grandchild", nullptr);
    Transform* child = LinkedNode("child", nullptr);
    Transform* root = LinkedNode("root", nullptr);
    // The case depends on this order. If ids were given out differently, the child's list would be
    // repaired before the root is awoken, and no storage would be built from the bad link.
    ASSERT_LT(root->GetInstanceID(), child->GetInstanceID());
    child->SetParent(root, kTransformLinksOnly);
    // A one-sided link: the child lists grandchild, whose own father stays null.
    child->GetChildrenInternal().push_back(grandchild);
    GameObject* owner = root->GetGameObjectPtr();
    // The owner drops the Transform from its component list, and the Transform is then pointed
    // back at the owner. It now names a game object that does not list it, which is what the first
    // expected message reports.
    owner->RemoveComponentAtIndex(0);
    root->SetGameObjectInternal(owner);
    ActivationQueue queue(kMemTempAlloc);
    for (Transform* t : {root, child, grandchild})
        queue.Add(t);

    LogCapture log;
    queue.AwakeAll();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component Transform. Fixing."), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    for (Transform* t : {root, grandchild})
    {
        ASSERT_NE(t->GetTransformAccess().hierarchy, nullptr);
        ExpectStorageMatchesLinks(*t);
    }
    // Root and child make 2. Storage left as it was before the bad link was dropped would count 3,
    // with grandchild inside the wrong tree.
    EXPECT_EQ(GetHierarchyCount(root), 2u);
    EXPECT_EQ(GetHierarchyCount(grandchild), 1u);
    EXPECT_NE(root->GetTransformAccess().hierarchy, grandchild->GetTransformAccess().hierarchy);
}

TEST_F(TransformTest, AParentlessTransformJoinsTheLastLoadedSceneUnlessItIsPersistent)
{
    Scene* first = NewLoadedScene();
    Scene* last = NewLoadedScene();
    Transform* root = Produce<Transform>(Transform::GetTypeStatic());
    root->Reset();
    root->AwakeAfterLoad(0);
    EXPECT_EQ(root->GetScene(), last);
    EXPECT_EQ(last->GetRootCount(), 1u);
    EXPECT_EQ(first->GetRootCount(), 0u);

    Transform* asset = Produce<Transform>(Transform::GetTypeStatic());
    asset->SetIsPersistent(true);
    // The persistent flag has to be set by now, because the awake is the step that puts a
    // parentless Transform into a scene.
    asset->AwakeAfterLoad(0);
    EXPECT_EQ(asset->GetScene(), nullptr);

    // Destruction leaves the root list.
    Forget(root);
    DestroyAndFreeObject(root);
    EXPECT_EQ(last->GetRootCount(), 0u);
}

TEST_F(TransformTest, AwakeWithModeZeroPushesTheSerializedPoseIntoTheStorageWithLayoutFlags)
{
    Transform* t = Node("n");
    t->SetSerializedLocalPose(Vector3f(4, 5, 6), kQuarterTurnZ, Vector3f(2, 2, 2));
    t->AwakeAfterLoad(0);
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(t->GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(t->GetWorldTransformType(), uint32_t(kUniformScaleTransformType));
    // All changes arrive in one message: 0x80 on top of the 0x0B, or 11, that a new scale sends.
    EXPECT_EQ(Events(), std::vector<std::string>{Changed("n", 0x8B)});
}

TEST_F(TransformTest, BinaryWriteReadWriteKeepsThePoseAndTheLinks)
{
    Transform* father = Node("F");
    Transform* t = Node("T", father);
    Transform* a = Node("A", t);
    Transform* b = Node("B", t);
    t->SetLocalTRS(Vector3f(1, 2, 3), kQuarterTurnZ, Vector3f(4, 5, 6));

    dynamic_array<uint8_t> bytes = Write(*t, 0);
    Transform* copy = Produce<Transform>(Transform::GetTypeStatic());
    // The links resolve to the same live objects. The copy therefore names the father, children
    // and game object of `t`, while none of these names the copy.
    Read(*copy, bytes, 0);
    EXPECT_EQ(copy->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetSerializedLocalScale(), Vector3f(4, 5, 6));
    EXPECT_FLOAT_EQ(copy->GetSerializedLocalRotation().z, kQuarterTurnZ.z);
    ASSERT_EQ(copy->GetChildrenCount(), 2u);
    EXPECT_EQ(copy->GetChild(0), a);
    EXPECT_EQ(copy->GetChild(1), b);
    EXPECT_EQ(copy->GetParent(), father);
    EXPECT_EQ(copy->GetGameObjectPtr(), &Owner(t));

    const dynamic_array<uint8_t> again = Write(*copy, 0);
    // Equal bytes after a second write also cover fields that have no check of their own above.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    // The copy only read the links: it is not part of anyone's tree.
    copy->GetChildrenInternal().clear();
    copy->SetParentInternal(nullptr);
    copy->SetGameObjectInternal(nullptr);
}

TEST_F(TransformTest, WritingWithoutOwnerReferencesStoresOnlyThePose)
{
    Transform* father = Node("F");
    Transform* t = Node("T", father);
    Node("A", t);
    t->SetLocalPosition(Vector3f(1, 2, 3));
    dynamic_array<uint8_t> bytes = Write(*t, kTransferSkipOwnerReference);
    // The ten floats are the rotation as x, y, z, w at 0 to 3, the position at 4 to 6 and the
    // scale at 7 to 9. There is no room for father, children or game object.
    ASSERT_EQ(bytes.size(), 10 * sizeof(float));
    float values[10];
    std::memcpy(values, bytes.data(), sizeof(values));
    EXPECT_EQ(values[3], 1.0f); // rotation w
    EXPECT_EQ(values[4], 1.0f);
    EXPECT_EQ(values[6], 3.0f);
    EXPECT_EQ(values[9], 1.0f);

    Transform* copy = Produce<Transform>(Transform::GetTypeStatic());
    // Reading needs the flag used for writing, because the bytes hold no links and both sides must
    // agree on the layout.
    Read(*copy, bytes, kTransferSkipOwnerReference);
    EXPECT_EQ(copy->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetChildrenCount(), 0u);
}

TEST_F(TransformTest, EulerAnglesReadBackAndGimbalLockKeepsTheFirstAppliedAngle)
{
    struct Case
    {
        Vector3f degrees;
        int order;
        Vector3f expected;
    };
    // With y at 90 degrees the turns about x and z share one axis, and only their combined angle
    // can be read back. Order 0 reports it in x and order 5 in z, with 0 for the other, so the
    // inputs are chosen to have that 0 already.
    const Case cases[] = {
        {Vector3f(10, 20, 30), 0, Vector3f(10, 20, 30)},
        {Vector3f(10, 20, 30), 4, Vector3f(10, 20, 30)},
        {Vector3f(-40, 15, 70), 5, Vector3f(-40, 15, 70)},
        // The middle axis at 90 degrees: the first-applied angle survives.
        {Vector3f(30, 90, 0), 0, Vector3f(30, 90, 0)},
        {Vector3f(0, 90, 25), 5, Vector3f(0, 90, 25)},
    };
    for (const Case& c : cases)
    {
        Transform* t = Node("n");
        const float toRadians = float(M_PI / 180.0);
        // EulerToQuaternion takes radians, whereas SetLocalEulerAngles and GetLocalEulerAngles
        // work in degrees, so only the input is converted.
        t->SetLocalRotation(EulerToQuaternion(c.degrees * toRadians, c.order));
        const Vector3f read = t->GetLocalEulerAngles(c.order);
        EXPECT_NEAR(read.x, c.expected.x, 2e-3f) << c.order;
        EXPECT_NEAR(read.y, c.expected.y, 2e-3f) << c.order;
        EXPECT_NEAR(read.z, c.expected.z, 2e-3f) << c.order;
    }
}
