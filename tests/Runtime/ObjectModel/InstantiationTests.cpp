/*
 * Copies game objects and components through the instantiation calls and checks the copy against
 * its source: which objects are copied, where references lead, which pose and parent the copy
 * gets, and when its components awake. The fixture adds LinkComponent to the transform tests'
 * classes and sends its awakes into the same Events() list as the transform messages, so one list
 * shows their relative order. A test builds its source with Node and AddLink, instantiates it and
 * passes the result through Track, which hands the copies to teardown. AddLink empties the event
 * list, so it has to come before the call whose events a test compares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InstantiationTestClasses.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"
#include "Transform/TransformTestSupport.h"

using namespace transform_test;

namespace
{
constexpr float kEpsilon = 1e-4f;

// The axis must have unit length, or the result is not a unit quaternion. The factor turns degrees
// into half the angle in radians: 90 degrees gives half = 0.785, so about z the result is (0, 0,
// 0.707, 0.707).
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kEpsilon);
    EXPECT_NEAR(actual.y, expected.y, kEpsilon);
    EXPECT_NEAR(actual.z, expected.z, kEpsilon);
}

void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    // q and -q are one rotation.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, so 1 or -1 means they are equal. Both arguments must be normalized for this to
    // hold.
    EXPECT_NEAR(std::fabs(dot), 1.0f, kEpsilon);
}

// The overrides of SetUp and RegisterTestClasses call the base first and add to it; TearDown
// undoes its own part first and calls the base last.
class Instantiation : public TransformTest
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        TransformTest::RegisterTestClasses(registry);
        LinkComponent::RegisterClass(registry);
    }

    void SetUp() override
    {
        TransformTest::SetUp();
        LinkComponent::s_AwakeLog = &Events();
    }
    void TearDown() override
    {
        // The pointer is static and would stay set for whatever test runs next if it were not
        // cleared.
        LinkComponent::s_AwakeLog = nullptr;
        TransformTest::TearDown();
    }

    // Without a target the reference is empty. Links are appended in the order of the calls, which
    // tests rely on when they fetch copies by index.
    LinkComponent* AddLink(Transform* owner, Object* target = nullptr, int32_t value = 0)
    {
        LinkComponent* link = Produce<LinkComponent>(LinkComponent::GetTypeStatic());
        link->target = PPtr<Object>(target);
        link->value = value;
        Owner(owner).AddComponentInternal(link);
        // Drops what building the source recorded, so a later comparison sees only what happens
        // after the last AddLink.
        Events().clear();
        return link;
    }

    // Hands the copies to TearDown: every game object and component of the
    // clone's hierarchy, or the clone alone.
    template<class T>
    T* Track(Object* clone)
    {
        // Null here means a component without a game object, which has no hierarchy to walk.
        GameObject* gameObject = GetGameObjectFromObject(*clone);
        if (gameObject == nullptr)
        {
            m_Objects.push_back(clone);
            return static_cast<T*>(clone);
        }
        std::vector<Transform*> pending{static_cast<Transform*>(gameObject->QueryTransform())};
        // Walks from the clone's own game object downwards with an explicit stack. Its father is
        // left out, so a parent that the test made itself is not listed a second time.
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            GameObject& owner = Owner(transform);
            m_Objects.push_back(&owner);
            // The transform is one of the components, so it needs no push of its own.
            for (uint32_t i = 0; i < owner.GetComponentCount(); ++i)
                m_Objects.push_back(owner.GetComponentPtrAtIndex(i));
            for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
                pending.push_back(transform->GetChild(i));
        }
        return static_cast<T*>(clone);
    }

    static Transform* TransformOf(Object* object) { return GetTransformFromObject(*object); }
    static const char* NameOf(Transform* transform) { return Owner(transform).GetName(); }
};

// Instantiating a component copies its whole game object and everything below it, here B and C,
// yet returns the counterpart of the component rather than the game object.
TEST_F(Instantiation, ComponentCopiesItsGameObjectsHierarchyAndReturnsItsOwnCopy)
{
    Transform* a = Node("A");
    Transform* b = Node("B", a);
    Transform* c = Node("C", b);
    b->SetLocalPosition(Vector3f(1, 2, 3));
    // A is moved so that B's world position, (11, 2, 3), differs from its local (1, 2, 3);
    // otherwise the position check below could not tell which of the two the copy took.
    a->SetLocalPosition(Vector3f(10, 0, 0));
    LinkComponent* link = AddLink(b, nullptr, 42);

    LinkComponent* copy = Track<LinkComponent>(InstantiateObject(*link));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, link);
    EXPECT_EQ(copy->value, 42);
    Transform* copiedB = TransformOf(copy);
    EXPECT_STREQ(NameOf(copiedB), "B(Clone)");
    // Only the copied root is renamed; A stays uncopied.
    ASSERT_EQ(copiedB->GetChildrenCount(), 1u);
    EXPECT_STREQ(NameOf(copiedB->GetChild(0)), "C");
    EXPECT_NE(copiedB->GetChild(0), c);
    EXPECT_EQ(copiedB->GetParent(), nullptr);
    // A still has just B as a child: the copy was not attached beside its source.
    EXPECT_EQ(a->GetChildrenCount(), 1u);
    // A non-root source becomes a root whose world pose is its local pose.
    ExpectNear(copiedB->GetPosition(), Vector3f(1, 2, 3));
    ExpectStorageMatchesLinks(*copiedB);
    ExpectStorageMatchesLinks(*a);
    // Copies have their own runtime ids.
    EXPECT_LT(copy->GetInstanceID(), 0);
    EXPECT_NE(copy->GetGameObjectPtr()->GetInstanceID(), link->GetGameObjectPtr()->GetInstanceID());
}

TEST_F(Instantiation, ReferencesInsideTheCopiedSetPointToCopiesAndOthersStay)
{
    Transform* above = Node("Above");
    Transform* root = Node("Root", above);
    Transform* child = Node("Child", root);
    Node("Other");
    LinkComponent* toChild = AddLink(root, &Owner(child));
    LinkComponent* toAbove = AddLink(child, &Owner(above));
    LinkComponent* toSelf = AddLink(child);
    // The link can name itself only once it exists, so its target is set after AddLink.
    toSelf->target = PPtr<Object>(toSelf);
    AddLink(child, root);
    // Differs from the constructor's 7, so a copy that took over this field would show 99.
    toChild->runtimeOnly = 99;

    GameObject* copy = Track<GameObject>(InstantiateObject(Owner(root)));
    ASSERT_NE(copy, nullptr);
    Transform* copiedRoot = TransformOf(copy);
    GameObject& copiedChild = Owner(copiedRoot->GetChild(0));
    LinkComponent* copiedToChild =
        static_cast<LinkComponent*>(copy->QueryComponentByType(LinkComponent::GetTypeStatic()));
    // Node gives a game object two components, with the transform at index 0, so the three links
    // sit at 2, 3 and 4 in the order they were added.
    ASSERT_EQ(copiedChild.GetComponentCount(), 5u);
    LinkComponent* copiedToAbove = static_cast<LinkComponent*>(copiedChild.GetComponentPtrAtIndex(2));
    LinkComponent* copiedToSelf = static_cast<LinkComponent*>(copiedChild.GetComponentPtrAtIndex(3));
    LinkComponent* copiedToTransform = static_cast<LinkComponent*>(copiedChild.GetComponentPtrAtIndex(4));

    EXPECT_EQ(copiedToChild->target.GetInstanceID(), copiedChild.GetInstanceID());
    EXPECT_EQ(copiedToAbove->target.GetInstanceID(), Owner(above).GetInstanceID());
    EXPECT_EQ(copiedToSelf->target.GetInstanceID(), copiedToSelf->GetInstanceID());
    // The source link refers to Root's Transform, not to its game object, so the copy must lead to
    // the copied Transform.
    EXPECT_EQ(copiedToTransform->target.GetInstanceID(), copiedRoot->GetInstanceID());
    // The sources are untouched.
    EXPECT_EQ(toChild->target.GetInstanceID(), Owner(child).GetInstanceID());
    EXPECT_EQ(toAbove->target.GetInstanceID(), Owner(above).GetInstanceID());
    // Runtime-only state comes from the constructor, not the source.
    EXPECT_EQ(copiedToChild->runtimeOnly, 7);
    // Owner links are the copies' own.
    EXPECT_EQ(copiedToAbove->GetGameObjectPtr(), &copiedChild);
    EXPECT_EQ(copiedChild.GetComponentPtrAtIndex(0), copiedRoot->GetChild(0));
}

// The suffix is appended to whatever name the source has, even one that already ends in it, and
// the source keeps its own name.
TEST_F(Instantiation, CloningACloneAppendsTheSuffixAgain)
{
    Transform* x = Node("X");
    GameObject* first = Track<GameObject>(InstantiateObject(Owner(x)));
    GameObject* second = Track<GameObject>(InstantiateObject(*first));
    EXPECT_STREQ(first->GetName(), "X(Clone)");
    EXPECT_STREQ(second->GetName(), "X(Clone)(Clone)");
    EXPECT_STREQ(Owner(x).GetName(), "X");
}

TEST_F(Instantiation, UnderAParentTheCopyIsTheLastChildAndTheParentHearsAfterTheAwake)
{
    Transform* parent = Node("Parent");
    Transform* existing = Node("Existing", parent);
    Transform* source = Node("Source");
    Node("c1", source);
    Node("c2", source);
    Node("c3", source);
    AddLink(source);

    GameObject* copy = Track<GameObject>(InstantiateObjectWithParent(Owner(source), *parent, false));
    ASSERT_NE(copy, nullptr);
    Transform* copied = TransformOf(copy);
    ASSERT_EQ(parent->GetChildrenCount(), 2u);
    EXPECT_EQ(parent->GetChild(0), existing);
    EXPECT_EQ(parent->GetChild(1), copied);
    EXPECT_EQ(copied->GetParent(), parent);
    ASSERT_EQ(copied->GetChildrenCount(), 3u);
    // Siblings must come out in the source's order, not reversed.
    EXPECT_STREQ(NameOf(copied->GetChild(0)), "c1");
    EXPECT_STREQ(NameOf(copied->GetChild(1)), "c2");
    EXPECT_STREQ(NameOf(copied->GetChild(2)), "c3");
    // The copy's transforms share the parent's storage block; a block of their own would mean that
    // the copy was linked but not merged.
    EXPECT_EQ(copied->GetTransformAccess().hierarchy, parent->GetTransformAccess().hierarchy);
    ExpectStorageMatchesLinks(*parent);

    // The copy's components awaken with mode 4 before the parent hears of
    // its new child; the source's hierarchy is not told anything.
    const std::vector<std::string> expected{"Source(Clone):awake4", "Parent:OnTransformChildrenChanged"};
    EXPECT_EQ(Events(), expected);
}

TEST_F(Instantiation, CopyUnderItsOwnFatherGrowsTheSharedBlock)
{
    Transform* root = Node("Root");
    Transform* child = Node("Child", root);
    Node("Leaf", child);
    // The capacity is set to exactly the three transforms Root, Child and Leaf. The copies of
    // Child and Leaf cannot fit, so the block has to grow: 3 + 2 = 5 are needed and 5 * 2 = 10 are
    // allocated.
    root->SetHierarchyCapacity(3);
    ASSERT_EQ(root->GetHierarchyCapacity(), 3u);

    GameObject* copy = Track<GameObject>(InstantiateObjectWithParent(Owner(child), *root, false));
    Transform* copied = TransformOf(copy);
    EXPECT_EQ(root->GetChildrenCount(), 2u);
    EXPECT_EQ(copied->GetParent(), root);
    EXPECT_EQ(root->GetHierarchyCount(), 5u);
    // Grown to twice what was needed.
    EXPECT_EQ(root->GetHierarchyCapacity(), 10u);
    ExpectStorageMatchesLinks(*root);
    // Growing can move the storage, so the source must refer to the new block just as the copy
    // does.
    EXPECT_EQ(child->GetTransformAccess().hierarchy, copied->GetTransformAccess().hierarchy);
}

// The flag decides which pose survives the change of parent. Source has local position (1, 0, 0)
// under a holder that scales by 2, turns 90 degrees about z and moves 5 along x: that gives (2, 0,
// 0), then (0, 2, 0), then (5, 2, 0) in world space. With true the copy is at (5, 2, 0) again
// under the other parent; with false it keeps the local (1, 0, 0).
TEST_F(Instantiation, WorldPoseStaysOrTheLocalPoseIsKept)
{
    Transform* holder = Node("Holder");
    holder->SetLocalPosition(Vector3f(5, 0, 0));
    holder->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), 90));
    holder->SetLocalScale(Vector3f(2, 2, 2));
    Transform* source = Node("Source", holder);
    source->SetLocalPosition(Vector3f(1, 0, 0));
    source->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), 30));

    Transform* parent = Node("Parent");
    parent->SetLocalPosition(Vector3f(0, 3, 0));
    parent->SetLocalRotation(AxisAngle(Vector3f(1, 0, 0), 45));
    // Both scales are uniform, so the world scale can be kept in spite of the different rotations:
    // the copy needs a local scale of 4, since 0.5 * 4 = 2.
    parent->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));

    Transform* stays = TransformOf(Track<GameObject>(InstantiateObjectWithParent(Owner(source), *parent, true)));
    ExpectNear(stays->GetPosition(), source->GetPosition());
    ExpectSameRotation(stays->GetRotation(), source->GetRotation());
    ExpectNear(stays->GetLossyScale(), source->GetLossyScale());

    Transform* local = TransformOf(Track<GameObject>(InstantiateObjectWithParent(Owner(source), *parent, false)));
    ExpectNear(local->GetLocalPosition(), Vector3f(1, 0, 0));
    ExpectSameRotation(local->GetLocalRotation(), source->GetLocalRotation());
    ExpectNear(local->GetLocalScale(), Vector3f(1, 1, 1));
}

// The pose is given in world space and replaces the source's position and rotation, but not its
// scale. Under a parent the local position is derived from it: with the parent at x = -1, world x
// = 4 becomes local x = 5.
TEST_F(Instantiation, AtAPoseTheWorldPoseIsSetAndTheScaleKept)
{
    Transform* source = Node("Source");
    source->SetLocalScale(Vector3f(3, 3, 3));
    const Vector3f position(4, 5, 6);
    const Quaternionf rotation = AxisAngle(Vector3f(0, 1, 0), 60);

    Transform* placed =
        TransformOf(Track<GameObject>(InstantiateObjectAtPoseAndAwake(Owner(source), position, rotation)));
    ExpectNear(placed->GetPosition(), position);
    ExpectSameRotation(placed->GetRotation(), rotation);
    ExpectNear(placed->GetLocalScale(), Vector3f(3, 3, 3));
    EXPECT_STREQ(NameOf(placed), "Source(Clone)");

    Transform* parent = Node("Parent");
    parent->SetLocalPosition(Vector3f(-1, 0, 0));
    Transform* under =
        TransformOf(Track<GameObject>(InstantiateObjectAtPoseWithParent(Owner(source), *parent, position, rotation)));
    EXPECT_EQ(under->GetParent(), parent);
    ExpectNear(under->GetPosition(), position);
    ExpectNear(under->GetLocalPosition(), Vector3f(5, 5, 6));
}

// This form only copies and fills the map; the link awakes when the caller passes that map to
// AwakeClonedObjects.
TEST_F(Instantiation, AtAPoseWithoutAwakeLeavesTheCopiesToTheCaller)
{
    Transform* source = Node("Source");
    AddLink(source);
    CloneMap map;
    GameObject* copy = Track<GameObject>(
        InstantiateObjectAtPose(Owner(source), nullptr, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), map));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Events().empty());
    // One entry for each copied object: the game object, the two components Node made and the
    // link.
    EXPECT_EQ(map.size(), 4u);
    AwakeClonedObjects(map);
    EXPECT_EQ(Events(), std::vector<std::string>{"Source(Clone):awake4"});
}

// A caller may destroy a copy between the copying and the awake. The map is not told, so the awake
// must cope with an entry whose object is gone.
TEST_F(Instantiation, ACopyDestroyedBeforeTheCallersAwakeIsNotAwoken)
{
    Transform* source = Node("Source");
    AddLink(source);
    AddLink(source, nullptr, 1);
    CloneMap map;
    GameObject* copy = Track<GameObject>(
        InstantiateObjectAtPose(Owner(source), nullptr, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), map));
    ASSERT_NE(copy, nullptr);
    std::vector<LinkComponent*> links;
    for (uint32_t i = 0; i < copy->GetComponentCount(); ++i)
        if (copy->GetComponentPtrAtIndex(i)->GetType() == &LinkComponent::GetTypeStatic())
            links.push_back(static_cast<LinkComponent*>(copy->GetComponentPtrAtIndex(i)));
    ASSERT_EQ(links.size(), 2u);
    Component* gone = links[0];
    ASSERT_TRUE(copy->RemoveComponent(gone));
    // Track listed this link for teardown, so it has to be taken off before it is freed here.
    Forget(gone);
    // Read now, because the link cannot be asked for its id once it is freed.
    const int32_t goneID = gone->GetInstanceID();
    DestroyAndFreeObject(gone);
    ASSERT_EQ(InstanceIDToObject(goneID), nullptr);
    AwakeClonedObjects(map);
    // Only the link that is left wakes.
    EXPECT_EQ(Events(), std::vector<std::string>{"Source(Clone):awake4"});
    // The survivor is the second link, recognised by the value 1 it was given.
    EXPECT_EQ(links[1]->value, 1);
}

TEST_F(Instantiation, HideFlagsAreNotCarriedOver)
{
    Transform* source = Node("Source");
    LinkComponent* link = AddLink(source);
    Owner(source).SetHideFlags(0x3);
    // Flags set on the game object reach its components too, so the checks below cover both kinds
    // of object.
    ASSERT_EQ(link->GetHideFlags(), 0x3u);

    GameObject* copy = Track<GameObject>(InstantiateObject(Owner(source)));
    EXPECT_EQ(copy->GetHideFlags(), 0u);
    for (uint32_t i = 0; i < copy->GetComponentCount(); ++i)
        EXPECT_EQ(copy->GetComponentPtrAtIndex(i)->GetHideFlags(), 0u);
}

TEST_F(Instantiation, ADetachedComponentIsCopiedAlone)
{
    Transform* elsewhere = Node("Elsewhere");
    LinkComponent* detached = Produce<LinkComponent>(LinkComponent::GetTypeStatic());
    detached->target = PPtr<Object>(&Owner(elsewhere));
    detached->value = 5;
    // Counted once the source exists, so the copy may add exactly one object. Copying the
    // referenced game object as well would raise the count further.
    const uint32_t before = GetLiveObjectCount();

    LinkComponent* copy = Track<LinkComponent>(InstantiateObject(*detached));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetLiveObjectCount(), before + 1);
    EXPECT_EQ(copy->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(copy->value, 5);
    EXPECT_EQ(copy->target.GetInstanceID(), Owner(elsewhere).GetInstanceID());
}

// Child is active itself and inactive only through its father, so its copy must be inactive too,
// while the source child's own flag stays set.
TEST_F(Instantiation, InactiveSourceGivesAnInactiveCopyThatStaysInactive)
{
    Transform* source = Node("Source", nullptr, false);
    Transform* child = Node("Child", source);
    GameObject* copy = Track<GameObject>(InstantiateObject(Owner(source)));
    EXPECT_FALSE(copy->IsActive());
    EXPECT_FALSE(Owner(TransformOf(copy)->GetChild(0)).IsActive());
    EXPECT_TRUE(Owner(child).IsSelfActive());
}

TEST_F(Instantiation, RectTransformFieldsAreStreamedOverTheCopiedHierarchy)
{
    Transform* canvas = Node("Canvas", nullptr, true, RectTransform::GetTypeStatic());
    Transform* panel = Node("Panel", canvas, true, RectTransform::GetTypeStatic());
    RectTransform& rect = *static_cast<RectTransform*>(panel);
    // The two components differ in both the size and the pivot, so swapped axes would be noticed.
    rect.SetSizeDelta(Vector2f(30, 40));
    rect.SetPivot(Vector2f(0.25f, 0.75f));

    GameObject* copy = Track<GameObject>(InstantiateObjectWithParent(Owner(panel), *canvas, true));
    Transform* copied = TransformOf(copy);
    // Checked before the cast below, which would be invalid if the copy were a plain Transform.
    ASSERT_EQ(copied->GetType(), &RectTransform::GetTypeStatic());
    const RectTransform& copiedRect = *static_cast<RectTransform*>(copied);
    EXPECT_EQ(copiedRect.GetSizeDelta(), Vector2f(30, 40));
    EXPECT_EQ(copiedRect.GetPivot(), Vector2f(0.25f, 0.75f));
    ExpectNear(copied->GetPosition(), panel->GetPosition());
    ExpectStorageMatchesLinks(*canvas);
}
} // namespace
