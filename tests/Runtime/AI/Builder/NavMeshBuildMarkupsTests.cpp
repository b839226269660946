#include <gtest/gtest.h>

#include <vector>

#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"

using namespace orvex;

namespace
{
class NavMeshMarkupTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        EngineFixture::TearDown();
    }
    Transform& NewTransform(const char* name, Transform* parent)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject& gameObject = *CreateGameObject(CoreString(name), names);
        if (parent == nullptr)
            m_Roots.push_back(&gameObject);
        Transform& transform = *GetTransformFromObject(gameObject);
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        return transform;
    }
    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(NavMeshMarkupTest, TheNearestMarkupOnTheParentChainWins)
{
    // root -> level -> room -> crate, and root -> other.
    Transform& root = NewTransform("root", nullptr);
    Transform& level = NewTransform("level", &root);
    Transform& room = NewTransform("room", &level);
    Transform& crate = NewTransform("crate", &room);
    Transform& other = NewTransform("other", &root);

    NavMeshBuildMarkup markups[3];
    markups[0].overrideArea = 1;
    markups[0].area = 4;
    markups[0].root = level.GetInstanceID();
    markups[1].overrideArea = 1;
    markups[1].area = 7;
    markups[1].root = room.GetInstanceID();
    markups[2].ignoreFromBuild = 1;
    markups[2].root = other.GetInstanceID();

    // Asked deepest first, then shallower, so recorded answers are reused.
    NavMeshMarkupLookup lookup(markups, 3, 2);
    EXPECT_EQ(lookup.GetArea(crate), 7);
    EXPECT_EQ(lookup.GetArea(room), 7);
    EXPECT_EQ(lookup.GetArea(level), 4);
    EXPECT_EQ(lookup.GetArea(root), 2);
    EXPECT_EQ(lookup.GetArea(crate), 7);
    EXPECT_FALSE(lookup.IsIgnored(crate));
    EXPECT_FALSE(lookup.IsIgnored(root));

    // An ignored parent leaves out its whole subtree, not its siblings.
    Transform& under = NewTransform("under", &other);
    Transform& deeper = NewTransform("deeper", &under);
    EXPECT_TRUE(lookup.IsIgnored(deeper));
    EXPECT_TRUE(lookup.IsIgnored(other));
    EXPECT_FALSE(lookup.IsIgnored(level));

    // A markup that neither ignores nor overrides changes nothing.
    NavMeshBuildMarkup plain;
    plain.area = 9;
    plain.root = crate.GetInstanceID();
    NavMeshMarkupLookup plainLookup(&plain, 1, 0);
    EXPECT_EQ(plainLookup.GetArea(crate), 0);
    EXPECT_FALSE(plainLookup.IsIgnored(crate));
}
