/*
 * Destroys game objects through DestroyObjectHighLevel and checks what is left: the number of live
 * objects, the father's child list and storage, and the scene's root count. Each test takes the
 * live count after building its nodes and before destroying, so the difference is exactly what the
 * call removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{
class TransformDestruction : public TransformTest
{
};

TEST_F(TransformDestruction, DestroyingAGameObjectTakesItsSubtreeAndLeavesTheFatherSound)
{
    Transform* root = Node("Root");
    Transform* middle = Node("Middle", root);
    Transform* leaf = Node("Leaf", middle);
    Node("Deeper", leaf);
    Transform* other = Node("Other", root);
    const uint32_t before = GetLiveObjectCount();
    ForgetHierarchy(middle);

    DestroyObjectHighLevel(&Owner(middle), true);
    // Three game objects with a Transform and a probe each.
    EXPECT_EQ(GetLiveObjectCount(), before - 9);
    ASSERT_EQ(root->GetChildrenCount(), 1u);
    EXPECT_EQ(root->GetChild(0), other);
    // Root and Other remain of the five nodes.
    EXPECT_EQ(root->GetHierarchyCount(), 2u);
    ExpectStorageMatchesLinks(*root);
    // One message for the whole subtree, although three transforms went away.
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "Root:OnTransformChildrenChanged"), 1);

    // The freed slots serve the next child.
    Transform* again = Node("Again", root);
    EXPECT_EQ(root->GetChildrenCount(), 2u);
    ExpectStorageMatchesLinks(*root);
    EXPECT_EQ(again->GetPosition(), Vector3f(0, 0, 0));
}

TEST_F(TransformDestruction, DestroyingARootFreesItsSceneEntryAndWholeTree)
{
    Scene* scene = NewLoadedScene();
    Transform* root = Node("Root");
    // The inner call runs first, so Middle exists under Root before Child is attached to it.
    Node("Child", Node("Middle", root));
    ASSERT_EQ(scene->GetRootCount(), 1u);
    const uint32_t before = GetLiveObjectCount();
    ForgetHierarchy(root);

    DestroyObjectHighLevel(&Owner(root), true);
    // Three nodes of three objects each, as in the test above.
    EXPECT_EQ(GetLiveObjectCount(), before - 9);
    EXPECT_EQ(scene->GetRootCount(), 0u);
}

TEST_F(TransformDestruction, DeepHierarchyIsDestroyedWithoutRecursion)
{
    Transform* root = Node("Root");
    Transform* father = root;
    for (int i = 0; i < 5000; ++i)
        father = LinkedNode("Link", father);
    RebuildTransformHierarchy(root);
    ForgetHierarchy(root);
    const uint32_t before = GetLiveObjectCount();
    DestroyObjectHighLevel(&Owner(root), true);
    // The root made by Node counts three objects and each link made by LinkedNode two, so 10003
    // objects have to go.
    EXPECT_EQ(GetLiveObjectCount(), before - 3 - 5000 * 2);
}
} // namespace
