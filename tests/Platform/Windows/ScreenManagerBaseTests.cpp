// The screen manager's platform-independent part over a recording screen:
// pending requests applied once with the current state filling the gaps,
// the immediate full-screen switch, the flag word, the closest-resolution
// search and the lower-resolution blit texture and material.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/LowerResBlitTexture.h"
#include "tests/Support/EngineFixture.h"

namespace
{
// A screen whose state is plain fields and whose switches are recorded.
class RecordingScreen : public ScreenManager
{
public:
    bool ApplyRequestedResolution() override { return ApplyPendingRequests(); }
    bool SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        // One string per switch keeps size, mode and rate in a single comparison: 800, 480,
        // windowed and 75 become "800x480 @75", and full screen puts " full" before the rate.
        switches.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullscreen ? " full" : "") + " @" +
                           std::to_string(refreshRate));
        // Reports success for each switch, so in these tests ApplyPendingRequests returns false
        // only when nothing was pending.
        return true;
    }
    void GetResolutions(std::vector<ScreenResolution>&, int32_t) override {}
    // This is the current state that fills a request's gaps. The 75 shows up as "@75" in the
    // expected strings, and the size agrees with GetWidth and GetHeight, so it makes no difference
    // which of them supplies a missing width or height.
    ScreenResolution GetCurrentResolution() override { return {640, 480, 75}; }
    void SetCursorVisible(bool visible) override { m_CursorVisible = visible; }
    int32_t GetCursorLockMode() const override { return 0; }
    void SetCursorLockMode(int32_t) override {}
    int32_t GetSleepTimeout() const override { return 0; }
    void SetSleepTimeout(int32_t) override {}
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
    void RequestCurrentResolution() override {}
    float GetDPI() const override { return 96.0f; }
    bool IsFullscreen() const override { return fullscreen; }
    bool IsStereoscopic() const override { return false; }
    bool IsMultiDisplay() const override { return false; }
    void RestoreExclusiveFullscreen() override {}

    // SetResolution leaves this alone, so the screen goes on reporting windowed even after a
    // recorded full-screen switch. The immediate-switch test relies on that.
    bool fullscreen = false;
    std::vector<std::string> switches;
};

TEST(ScreenManagerBase, PendingRequestsApplyOnceWithTheCurrentStateFillingTheGaps)
{
    struct Case
    {
        int32_t width, height, fullscreen, refreshRate;
        const char* applied;
    };
    // -1 marks a value that was not asked for. {800, -1, -1, -1} takes height 480, windowed and
    // rate 75 from the screen and gives "800x480 @75". A fullscreen of 0 is a real request for
    // windowed, unlike -1, and four times -1 leaves nothing to apply.
    const Case cases[] = {
        {800, -1, -1, -1, "800x480 @75"},
        {-1, -1, 1, -1, "640x480 full @75"},
        {1024, 768, 0, 60, "1024x768 @60"},
        {-1, -1, -1, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.applied != nullptr ? c.applied : "none");
        RecordingScreen screen;
        screen.RequestResolution(c.width, c.height, c.fullscreen, c.refreshRate);
        EXPECT_EQ(screen.ApplyPendingRequests(), c.applied != nullptr);
        EXPECT_EQ(screen.switches,
                  c.applied != nullptr ? std::vector<std::string>{c.applied} : std::vector<std::string>{});
        // The requests are gone: a second frame applies nothing.
        EXPECT_FALSE(screen.ApplyPendingRequests());
        EXPECT_EQ(screen.switches.size(), c.applied != nullptr ? 1u : 0u);
    }
}

TEST(ScreenManagerBase, FullScreenRequestsAndTheImmediateSwitch)
{
    RecordingScreen screen;
    screen.RequestFullScreen(true);
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_EQ(screen.switches.back(), "640x480 full @75");

    screen.switches.clear();
    // The screen still reports windowed after the switch above, so asking for windowed is no
    // change and records nothing, while asking for full screen reaches SetResolution without a
    // call to ApplyPendingRequests.
    screen.SetIsFullScreenImmediate(false);
    EXPECT_TRUE(screen.switches.empty());
    screen.SetIsFullScreenImmediate(true);
    EXPECT_EQ(screen.switches, std::vector<std::string>{"640x480 full @75"});

    // The second argument sets or clears the given bits and leaves the others: 0x5 set, then 0x1
    // cleared, leaves 0x4.
    screen.SetFlags(0x5, true);
    screen.SetFlags(0x1, false);
    EXPECT_EQ(screen.GetFlags(), 0x4u);

    // Taking away the permission to hide the cursor shows it.
    EXPECT_TRUE(screen.IsCursorHideAllowed());
    screen.SetCursorVisible(false);
    screen.SetAllowCursorHide(true);
    EXPECT_FALSE(screen.GetCursorVisible());
    screen.SetAllowCursorHide(false);
    EXPECT_FALSE(screen.IsCursorHideAllowed());
    EXPECT_TRUE(screen.GetCursorVisible());
}

TEST(ScreenManagerBase, ClosestResolutionKeepsTheFirstOfEqualDistances)
{
    // For 1000x700 the first and third modes are both 24 off in width and 68 in height, so the tie
    // goes to the lower index. For 810x590 the second mode is 10 off each way and wins.
    const std::vector<ScreenResolution> modes = {{1024, 768, 60}, {800, 600, 60}, {976, 768, 60}};
    int32_t width = -1, height = -1;
    EXPECT_EQ(ScreenManager::FindClosestResolution(modes, 1000, 700, width, height), 0);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(ScreenManager::FindClosestResolution(modes, 810, 590, width, height), 1);
    // An empty list returns -1 and zeroes both outputs, overwriting what the earlier calls left
    // there.
    EXPECT_EQ(ScreenManager::FindClosestResolution({}, 1000, 700, width, height), -1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

class LowerResBlit : public EngineFixture
{
protected:
    // The lookup and the shader are static and would carry over into the next test, so they are
    // cleared before the base fixture's own tear-down.
    void TearDown() override
    {
        SetShaderLookupByName(nullptr);
        s_Shader = nullptr;
        EngineFixture::TearDown();
    }
    // Answers with whatever s_Shader holds at the time, so a test can let the first lookup fail
    // and a later one succeed, and logs each name to show how often the screen asked.
    static Shader* Lookup(const char* name)
    {
        s_Asked.push_back(name);
        return s_Shader;
    }
    static size_t Count(const RuntimeTypeRecord& type)
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(type, found);
        return found.size();
    }
    static inline Shader* s_Shader = nullptr;
    static inline std::vector<std::string> s_Asked;
};

TEST_F(LowerResBlit, TheTextureAndMaterialAreMadeOnceAndFollowTheScreenSize)
{
    SetShaderLookupByName(&Lookup);
    s_Asked.clear();
    RecordingScreen screen;
    // Without the shader: the texture exists, no material, false.
    EXPECT_FALSE(screen.BindLowerResBlit());
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(screen.GetLowerResBlitMaterial(), nullptr);
    EXPECT_EQ(s_Asked, std::vector<std::string>{"Hidden/BlitCopy"});
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetDataWidth(), 640);
    EXPECT_EQ(texture->GetDataHeight(), 480);
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f / 640.0f);

    s_Shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Counted before the first bind that finds a shader, so the later + 1 covers both binds and
    // shows that the second reuses the material.
    const size_t materials = Count(Material::GetTypeStatic());
    screen.BindLowerResBlit();
    screen.BindLowerResBlit();
    ASSERT_NE(screen.GetLowerResBlitMaterial(), nullptr);
    EXPECT_EQ(screen.GetLowerResBlitMaterial()->GetHideFlags(), 61u);
    EXPECT_EQ(Count(Material::GetTypeStatic()), materials + 1);
    EXPECT_EQ(Count(LowerResBlitTexture::GetTypeStatic()), 1u);
    EXPECT_EQ(screen.GetLowerResBlitTexture(), texture);
    // One lookup failed and one succeeded; the second bind with a shader does not ask again
    // because the material is already there.
    EXPECT_EQ(s_Asked.size(), 2u);
    DestroyAndFreeObject(screen.GetLowerResBlitMaterial());
    DestroyAndFreeObject(texture);
    DestroyAndFreeObject(s_Shader);
}

TEST_F(LowerResBlit, TheCopyPassMakesItsMaterialOnceAndAnswersMinusOneWhenNothingApplies)
{
    SetShaderLookupByName(&Lookup);
    s_Asked.clear();
    RecordingScreen screen;
    EXPECT_EQ(screen.PrepareCopyPass(), -1) << "no shader";
    EXPECT_EQ(screen.GetCopyMaterial(), nullptr);
    EXPECT_EQ(s_Asked, std::vector<std::string>{"Hidden/BlitCopy"});

    s_Shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const size_t materials = Count(Material::GetTypeStatic());
    // A shader without passes applies nothing.
    EXPECT_EQ(screen.PrepareCopyPass(), -1);
    // The material exists even though no pass applies, and this repeat must reuse it: three calls
    // in all make two lookups and one material.
    EXPECT_EQ(screen.PrepareCopyPass(), -1);
    ASSERT_NE(screen.GetCopyMaterial(), nullptr);
    EXPECT_EQ(screen.GetCopyMaterial()->GetHideFlags(), 61u);
    EXPECT_EQ(Count(Material::GetTypeStatic()), materials + 1);
    EXPECT_EQ(s_Asked.size(), 2u);
    DestroyAndFreeObject(screen.GetCopyMaterial());
    DestroyAndFreeObject(s_Shader);
}
} // namespace
