#include <gtest/gtest.h>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Support/EngineFixture.h"

namespace
{
bool TimeHooksAreDefault()
{
    const DelayedCallTimeHooks& time = GetDelayedCallTimeHooks();
    return time.getFixedTime() == 0.0 && time.getFrameTime() == 0.0 && time.getCurTime() == 0.0 &&
           time.getFrameCount() == 0;
}

// Before any higher library installs anything, every upward hook and slot of
// the object model answers its safe default, so the object model runs alone.
class ObjectModelHooksDefaultTest : public EngineFixture
{
};

TEST_F(ObjectModelHooksDefaultTest, EveryDefaultIsInPlaceBeforeInstallation)
{
    EXPECT_EQ(GetScriptingRuntimeHooks(), nullptr);
    EXPECT_EQ(GetScriptComponentHooks(), nullptr);
    EXPECT_EQ(GetRectTransformScriptHooks(), nullptr);
    EXPECT_EQ(GetAnimationModuleInterface(), nullptr);

    EXPECT_TRUE(TimeHooksAreDefault());
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(gameObject, nullptr);
    GameObjectSpriteInfo sprite;
    EXPECT_FALSE(GetSpriteRendererHooks().querySprite(*gameObject, sprite));
    DestroyAndFreeObject(gameObject);
}

TEST_F(ObjectModelHooksDefaultTest, EachLibraryInstallsItsHooksAndUninstallingRestoresTheDefaults)
{
    const SpriteRendererHooks* defaultSprite = &GetSpriteRendererHooks();

    InstallRenderingWiring();
    EXPECT_NE(&GetSpriteRendererHooks(), defaultSprite);
    UninstallRenderingWiring();
    EXPECT_EQ(&GetSpriteRendererHooks(), defaultSprite);

    // Without a time manager the delayed calls read time 0.
    InstallPlayerWiringEntry("playerloop");
    EXPECT_TRUE(TimeHooksAreDefault());
    Object* manager = Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerInContext(kTimeManagerSlot, manager);
    GetTimeManager().SetTime(1.5, 2.5, 3.5, 7);
    const DelayedCallTimeHooks& time = GetDelayedCallTimeHooks();
    EXPECT_EQ(time.getFixedTime(), 1.5);
    EXPECT_EQ(time.getFrameTime(), 2.5);
    EXPECT_EQ(time.getCurTime(), 3.5);
    EXPECT_EQ(time.getFrameCount(), 7);
    UninstallPlayerWiringEntry("playerloop");
    EXPECT_TRUE(TimeHooksAreDefault());
    DestroyAndFreeObject(manager);
}
} // namespace
