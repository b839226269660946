// Camera stacks: grouping by target and viewport, the stack flags, the target
// modes, the intermediate texture from the pool and its release, the copy of
// the target's contents into the intermediate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"

using cameraloop::CameraLoopFixture;

namespace
{
// Adds two shortcuts to the loop fixture: building the on-screen stacks and asking which target
// mode a stack leads to.
class CameraStackTest : public CameraLoopFixture
{
protected:
    // Builds the stacks from scratch on each call. The HDR, MSAA and deferred flags are worked out
    // while building, so a test that changes a camera's settings has to call this again.
    std::vector<CameraStack> Build()
    {
        std::vector<CameraStack> stacks;
        BuildCameraStacks(GetRenderManager().GetOnscreenCameras(), stacks);
        return stacks;
    }
    // Uses a new state each time, so the mode depends on the given stack alone.
    static int32_t ModeOf(const CameraStack& stack)
    {
        CameraStackState state;
        state.SetupFromStack(stack);
        return state.targetMode;
    }
};
} // namespace

TEST_F(CameraStackTest, CamerasShareAStackOnlyWithTheSameTargetAndViewport)
{
    RenderTexture& texture = MakeTexture(128, 64);
    Camera& a = MakeCamera(0.0f);
    Camera& b = MakeCamera(1.0f);
    Camera& c = MakeCamera(2.0f);
    Camera& disabled = MakeCamera(3.0f);
    for (Camera* camera : {&a, &b, &c})
        camera->SetTargetTexture(&texture);
    // Only the rectangle of b differs. It was made between a and c, and these two still end up in
    // one stack, so grouping goes by key and not by neighbourhood in the list.
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    disabled.SetEnabled(false);
    std::vector<CameraStack> stacks;
    BuildCameraStacks(GetRenderManager().GetOffscreenCameras(), stacks);
    ASSERT_EQ(stacks.size(), 2u) << "one target with two rectangles";
    // Stacks hold instance ids and not pointers, and keep the cameras in their list order.
    EXPECT_EQ(stacks[0].cameras, (std::vector<int32_t>{a.GetInstanceID(), c.GetInstanceID()}));
    EXPECT_EQ(stacks[1].cameras, (std::vector<int32_t>{b.GetInstanceID()}));
    EXPECT_EQ(stacks[0].key.targetTexture, &texture);
    EXPECT_EQ(ModeOf(stacks[0]), kStackTargetTexture);
}

TEST_F(CameraStackTest, TheTargetModeFollowsTheStackFlags)
{
    // HDR and MSAA are made available first, so the back buffer below is chosen because the camera
    // declines both and not because they are missing.
    UseHDRAndMSAA();
    Camera& plain = MakeCamera(0.0f);
    plain.GetSettings().hdr = false;
    plain.GetSettings().allowMSAA = false;
    std::vector<CameraStack> stacks = Build();
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(ModeOf(stacks[0]), kStackTargetBackBuffer) << "a plain forward camera draws to the back buffer";

    // Each case turns on exactly one switch, which shows that any one of the three is enough to
    // need an intermediate texture.
    const struct
    {
        const char* what;
        bool hdr, msaa, forceIntoRT;
    } cases[] = {
        {"HDR", true, false, false},
        {"MSAA", false, true, false},
        {"forced into a texture", false, false, true},
    };
    for (const auto& c : cases)
    {
        plain.GetSettings().hdr = c.hdr;
        plain.GetSettings().allowMSAA = c.msaa;
        plain.GetSettings().forceIntoRT = c.forceIntoRT;
        // Needed after each change of settings, since the earlier stacks still carry the flags of
        // the previous case.
        stacks = Build();
        EXPECT_EQ(ModeOf(stacks[0]), kStackTargetIntermediate) << c.what;
    }
}

// The flags combine differently: one HDR camera is enough to make the stack HDR, while one
// deferred camera is enough to take MSAA away from all of it.
TEST_F(CameraStackTest, OneHDRCameraMakesTheStackHDRAndADeferredOneTurnsMSAAOff)
{
    UseHDRAndMSAA();
    GetGraphicsCaps().supportsDeferredShading = true;
    Camera& hdr = MakeCamera(0.0f);
    Camera& ldr = MakeCamera(1.0f);
    ldr.GetSettings().hdr = false;
    std::vector<CameraStack> stacks = Build();
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_TRUE(stacks[0].hdr);
    EXPECT_TRUE(stacks[0].msaa);

    CameraStackState state;
    state.Init();
    state.SetupFromStack(stacks[0]);
    EXPECT_EQ(state.targetMode, kStackTargetIntermediate);
    EXPECT_EQ(state.firstCamera, &hdr);
    EXPECT_EQ(state.lastCamera, &ldr);
    // The second camera is chosen on purpose: it has HDR off itself, yet must draw into the shared
    // texture with the stack's format.
    state.SetCurrentCamera(&ldr);
    RenderTexture* intermediate = state.GetRenderTarget();
    ASSERT_NE(intermediate, nullptr) << "the non-HDR camera draws into the HDR intermediate too";
    // The first call creates the texture and later calls return the same one. Otherwise each
    // camera of the stack would draw over an empty target.
    EXPECT_EQ(state.GetRenderTarget(), intermediate) << "made once";
    EXPECT_EQ(intermediate->GetColorFormat(), 2);
    EXPECT_EQ(intermediate->GetAntiAliasing(), 4);
    EXPECT_EQ(intermediate->GetWidth(), 400);
    state.ReleaseTemporaries();
    // Exactly one free texture also confirms that the two GetRenderTarget calls took just one from
    // the pool.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1) << "back in the pool";

    // Path 3 is the deferred one, and it counts here because the capability was switched on above.
    ldr.GetSettings().renderingPath = 3;
    stacks = Build();
    EXPECT_TRUE(stacks[0].deferred);
    EXPECT_FALSE(stacks[0].msaa) << "a deferred camera turns MSAA off for the stack";
    // Takes the deferred camera out again, so the last check depends on the tier switch alone. The
    // first camera still asks for HDR and is overruled.
    ldr.GetSettings().renderingPath = -1;
    m_Graphics->m_TierSettings[GetGraphicsCaps().activeTier].useHDR = false;
    stacks = Build();
    EXPECT_FALSE(stacks[0].hdr) << "the tier's HDR switch";
}

// A camera rendered by itself gets a state without a stack being built, and its active texture is
// set at once.
TEST_F(CameraStackTest, ASingleCameraStackHandsTheCameraItsRenderTarget)
{
    UseHDRAndMSAA();
    RenderTexture& texture = MakeTexture(64, 64);
    Camera& camera = MakeCamera();
    CameraStackState state;
    state.SetupForSingleCamera(camera);
    EXPECT_EQ(state.targetMode, kStackTargetIntermediate);
    EXPECT_TRUE(state.hdr && state.msaa);
    EXPECT_NE(camera.GetActiveTexture(), nullptr);
    EXPECT_EQ(camera.GetActiveTexture(), state.intermediate);
    // Gives the pool texture back before the camera is set up a second time with another state.
    state.ReleaseTemporaries();

    camera.SetTargetTexture(&texture);
    CameraStackState onTexture;
    onTexture.SetupForSingleCamera(camera);
    EXPECT_EQ(onTexture.targetMode, kStackTargetTexture);
    EXPECT_EQ(camera.GetActiveTexture(), &texture);
    EXPECT_EQ(onTexture.currentCamera, &camera);
    // The only camera is both first and last, so work meant for the end of a stack also happens
    // for a single camera.
    EXPECT_TRUE(onTexture.IsCurrentLast());
}

TEST_F(CameraStackTest, TheCopyInGrabsTheCameraRectangleOfItsTargetIntoTheIntermediate)
{
    RenderTexture& target = MakeTexture(128, 64);
    RenderTexture& intermediate = MakeTexture(128, 64);
    Camera& camera = MakeCamera();
    camera.SetTargetTexture(&target);
    // On 128x64 this is x 64, y 0, width 64 and height 32, the numbers expected in the grab below.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    // The device logs its calls from the beginning, so the set-up calls are dropped to let an
    // empty log mean that nothing was copied.
    m_Device.log.clear();
    camera.CopyStackTargetIntoCamera();
    EXPECT_TRUE(m_Device.log.empty()) << "nothing while the camera draws into its own target";

    // Now the camera draws somewhere other than its target, which is the condition for a copy.
    camera.SetActiveTexture(&intermediate);
    // The rectangle counts from the target's bottom whatever the origin of
    // the device's render textures (the device grabs the engine's rows).
    for (const bool bottomOrigin : {false, true})
    {
        GetGraphicsCaps().usesNativeDepthRange = bottomOrigin;
        m_Device.log.clear();
        camera.CopyStackTargetIntoCamera();
        std::vector<std::string> grabs;
        // Keeps just the lines that start with the grab's name, since the log can hold other calls
        // such as target switches.
        for (const std::string& line : m_Device.log)
            if (line.rfind("GrabIntoRenderTexture", 0) == 0)
                grabs.push_back(line);
        EXPECT_EQ(grabs, (std::vector<std::string>{"GrabIntoRenderTexture(128x64, 64, 0, 64, 32)"})) << bottomOrigin;
        EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "the previous target is active again";
    }
    // The capabilities are global, so the value changed by the loop is put back.
    GetGraphicsCaps().usesNativeDepthRange = false;
}
