#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string> s_Installed;

void Observe(const PlayerWiringEntry& entry)
{
    s_Installed.push_back(entry.name);
}

class PlayerWiringTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Installed.clear();
        SetPlayerWiringObserver(&Observe);
    }
    void TearDown() override
    {
        SetPlayerWiringObserver(nullptr);
        UninstallPlayerWiring();
        EngineFixture::TearDown();
    }
};

TEST_F(PlayerWiringTest, InstallsEveryEntryOnceInOrderAndUninstallsThemAll)
{
    const InvalidOperationExceptionRaiser defaultRaiser = GetInvalidOperationExceptionRaiser();
    const GfxDevicePluginHooks defaultPlugins = GetGfxDevicePluginHooks();
    const SpriteRendererHooks defaultSprites = GetSpriteRendererHooks();

    InstallPlayerWiring();
    int32_t count = 0;
    const PlayerWiringEntry* entries = GetPlayerWiringEntries(count);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < count; ++i)
    {
        listed.push_back(entries[i].name);
        EXPECT_NE(entries[i].install, nullptr) << entries[i].name;
        EXPECT_STRNE(entries[i].provider, "") << entries[i].name;
    }
    EXPECT_EQ(s_Installed, listed);
    EXPECT_TRUE(IsPlayerWiringInstalled());
    // The records now answer through their providers.
    EXPECT_NE(GetInvalidOperationExceptionRaiser(), defaultRaiser);
    EXPECT_NE(GetGfxDevicePluginHooks().getRenderer, defaultPlugins.getRenderer);
    EXPECT_NE(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);

    InstallPlayerWiring();
    EXPECT_EQ(s_Installed.size(), listed.size()) << "an installed entry ran again";

    UninstallPlayerWiring();
    EXPECT_FALSE(IsPlayerWiringInstalled());
    EXPECT_EQ(GetInvalidOperationExceptionRaiser(), defaultRaiser);
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer, defaultPlugins.getRenderer);
    EXPECT_EQ(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);
}

TEST_F(PlayerWiringTest, FixturesWireASubsetByNameAndUnknownNamesAreRefused)
{
    const SpriteRendererHooks defaultSprites = GetSpriteRendererHooks();
    WirePlayerEntries({"rendering"});
    EXPECT_EQ(s_Installed, (std::vector<std::string>{"rendering"}));
    EXPECT_NE(GetSpriteRendererHooks().querySprite, defaultSprites.querySprite);
    EXPECT_FALSE(IsPlayerWiringInstalled());

    LogCapture log;
    EXPECT_FALSE(InstallPlayerWiringEntry("no such entry"));
    EXPECT_FALSE(UninstallPlayerWiringEntry("no such entry"));
    EXPECT_EQ(log.Count("No player wiring entry is named \"no such entry\""), 2);
}

// Whether the sprite record still held its default when the before observer
// saw "rendering", and whether the after observer saw it set.
decltype(SpriteRendererHooks::querySprite) s_DefaultQuery = nullptr;
std::vector<std::string> s_Seen;

void SeeBefore(const PlayerWiringEntry& entry)
{
    if (std::string(entry.name) == "rendering")
        s_Seen.push_back(GetSpriteRendererHooks().querySprite == s_DefaultQuery ? "before: default" : "before: set");
}

void SeeAfter(const PlayerWiringEntry& entry)
{
    if (std::string(entry.name) == "rendering")
        s_Seen.push_back(GetSpriteRendererHooks().querySprite == s_DefaultQuery ? "after: default" : "after: set");
}

TEST_F(PlayerWiringTest, TheBeforeObserverSeesAnEntryBeforeItInstalls)
{
    s_DefaultQuery = GetSpriteRendererHooks().querySprite;
    s_Seen.clear();
    SetPlayerWiringBeforeObserver(&SeeBefore);
    SetPlayerWiringObserver(&SeeAfter);
    WirePlayerEntries({"rendering"});
    SetPlayerWiringBeforeObserver(nullptr);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"before: default", "after: set"}));
}
} // namespace
