// The primitive colliders' defaults when they are added without a renderer
// to fit.

#include <gtest/gtest.h>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace physicstest;

namespace
{
// Colliders are added here to a game object that already exists, so the manager has to be in place
// first.
class PrimitiveContextTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        MakeManager();
    }
    // The add must succeed, as the result is dereferenced at once.
    template<class T>
    static T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponentByType(gameObject, T::GetTypeStatic(), nullptr, nullptr));
    }
};

TEST_F(PrimitiveContextTest, WithoutARendererTheDefaultsApply)
{
    // Only a Transform, so there is nothing to fit; the null ends the list.
    const char* none[] = {"Transform", nullptr};
    GameObject& bare = Root(CreateGameObject(CoreString("Bare"), none));
    CapsuleCollider& capsule = Add<CapsuleCollider>(bare);
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 1.0f);
    // The capsule already on the object does not affect the box's unit size.
    EXPECT_EQ(Add<BoxCollider>(bare).GetSize(), Vector3f(1, 1, 1));
}
} // namespace
