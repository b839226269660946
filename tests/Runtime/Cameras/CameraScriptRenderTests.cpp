// Renders outside the camera loops: a script render restores the device and
// the render manager unless told not to, a replacement shader reaches the
// culling; cubemap renders refuse bad targets, render the masked faces with
// a forward path and give the camera back as it was; the stereo path culls
// and renders the eyes the camera targets and gives the camera its own
// target back after them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Cameras/RenderStereoCamera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "tests/Support/LogCapture.h"

using cameraloop::CameraLoopFixture;
using cameraloop::PreCullProbe;

namespace
{
// Adds only a matrix helper to the loop fixture, which supplies the cameras, textures, null device
// and service table that the tests below change.
class CameraScriptRenderTest : public CameraLoopFixture
{
protected:
    // Puts x in row 0, column 3 of an identity matrix, so a test can tell which view matrix the
    // device holds by reading that one element back.
    static Matrix4x4f Translation(float x)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 3) = x;
        return m;
    }
};

// A VR device that records the eyes it is asked to begin.
struct FakeVR
{
    // The members are static because the VR table takes plain function pointers, which carry no
    // object. Their values therefore outlive a test, and whoever reads them has to reset them
    // first.
    static inline std::vector<int32_t> eyes;
    static inline int32_t stereoBegun = 0;
    static inline int32_t stereoEnded = 0;
    static bool Yes() { return true; }
    static void BeginStereo(Camera&, bool) { ++stereoBegun; }
    static void EndStereo(Camera&) { ++stereoEnded; }
    static void BeginEye(Camera&, int32_t eye, int32_t) { eyes.push_back(eye); }
};

// Gets one entry for each eye rendered, so its size is the number of render calls. It is static
// for the same reason as the FakeVR counters, and tests clear it before each render they count.
std::vector<int32_t> s_RenderedFlags;
// Passed to RenderStereoCamera as the render step: nothing is drawn, the call is just noted with
// its flags.
void RecordRender(Camera&, CullResults&, uint32_t flags)
{
    s_RenderedFlags.push_back(int32_t(flags));
}

// An eye's render that leaves a light's map in the camera's cache, as a
// render without its clean-up would.
int32_t s_CachedMaps = 0;
// Takes a 32x32 pool texture and files it under 100 plus the number cached so far, so the first
// eye uses 100 and the second 101. The counter moves only when the cache accepts the entry, which
// makes it the number of maps the cache has to give back.
void CacheAShadowMap(Camera& camera, CullResults&, uint32_t)
{
    ShadowMapCacheEntry entry;
    entry.texture = GetRenderBufferManager().GetTempBuffer(32, 32, 1, 1);
    if (AddToShadowMapCache(camera.GetShadowMapCache(), entry, 100 + s_CachedMaps))
        ++s_CachedMaps;
}
} // namespace

// Runs the same render twice, with and without the restoring, and lets the pre-cull callback
// disturb the device in the middle. What is read afterwards is either the state from before the
// call or the state the callback left.
TEST_F(CameraScriptRenderTest, RenderRestoresTheDeviceAndManagerAndRenderDontRestoreLeavesThem)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture& leftBehind = MakeTexture(32, 32);
    Camera& camera = MakeCamera();
    const Rectf before(0.0f, 0.0f, 400.0f, 200.0f);
    // What a render leaves behind, done where the render would do it.
    int32_t culls = 0;
    // Filled in by the callback, because the stack exists only while the render runs. Afterwards
    // the pointer may be compared with null but not dereferenced.
    CameraStackState* stackWhileRendering = nullptr;
    // The lambda holds this test's locals by reference while the probe is static, so it must not
    // be called once the test has returned.
    PreCullProbe::onPreCull = [&](Camera& culled) {
        ++culls;
        EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &culled);
        stackWhileRendering = GetRenderManager().GetCurrentCameraStack();
        // Target, viewport and view matrix are each set to a value that differs from the starting
        // one, so a state that was not put back shows up by itself.
        RenderTexture::SetActive(&leftBehind);
        device.SetViewport(Rectf(1.0f, 2.0f, 3.0f, 4.0f));
        device.SetViewMatrix(Translation(7.0f));
    };

    for (const bool restore : {true, false})
    {
        // Both passes start from the same state: screen target, 400x200 viewport, view offset 0
        // and no current camera. The values checked below then belong to this pass and not to the
        // previous one.
        RenderTexture::SetActive(nullptr);
        device.SetViewport(before);
        device.SetViewMatrix(Translation(0.0f));
        GetRenderManager().SetCurrentCamera(nullptr, nullptr);
        // Without the extra flag the device and manager go back to the state set just above. With
        // kRenderFlagDontRestore they keep what the callback set, and the camera stays current.
        // The stack is dropped in both cases.
        camera.RenderFromScript(kRenderFlagSetRenderTarget | (restore ? 0u : kRenderFlagDontRestore), nullptr, "");
        EXPECT_NE(stackWhileRendering, nullptr) << "a stack of its own";
        EXPECT_EQ(GetRenderManager().GetCurrentCameraStack(), nullptr) << "the render's stack does not outlive it";
        const Rectf viewport = device.GetViewport();
        if (restore)
        {
            EXPECT_EQ(GetActiveRenderTexture(), nullptr);
            EXPECT_FLOAT_EQ(viewport.width, before.width);
            EXPECT_FLOAT_EQ(device.GetViewMatrix().Get(0, 3), 0.0f);
            EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr);
        }
        else
        {
            EXPECT_EQ(GetActiveRenderTexture(), &leftBehind);
            EXPECT_FLOAT_EQ(viewport.width, 3.0f);
            EXPECT_FLOAT_EQ(device.GetViewMatrix().Get(0, 3), 7.0f);
            EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
        }
    }
    // One cull for each pass: the flag changes what happens after the render and not how often it
    // culls.
    EXPECT_EQ(culls, 2);

    // A disabled camera renders from script too.
    camera.SetEnabled(false);
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_EQ(culls, 3);
    // The pass without restoring left the texture active, and the last render restored exactly
    // that. The target is therefore cleared by hand before the test ends.
    RenderTexture::SetActive(nullptr);
}

// Refused targets come first, while no cull has been recorded, then the accepted ones with growing
// face masks. The last block compares the camera with the settings made at the top.
TEST_F(CameraScriptRenderTest, CubemapTargetsAreCheckedAndTheCameraIsUnchangedAfterwards)
{
    Camera& camera = MakeCamera();
    // Path 2, field of view 45 and aspect 3 all differ from what a cube face is drawn with (path
    // 1, 90 degrees, aspect 1). A value that is not switched for the faces, or not switched back,
    // is therefore noticed.
    camera.GetSettings().renderingPath = 2;
    camera.SetFov(45.0f);
    camera.SetAspect(3.0f);
    RenderTexture& flat = MakeTexture(64, 64);
    RenderTexture& cube = MakeTexture(64, 64, kTexDimCube);
    // Builds a registered 16x16 cubemap with six faces. The fixture does not know about it, so the
    // test destroys it itself at the end.
    const auto makeCubemap = [] {
        Cubemap* made = static_cast<Cubemap*>(
            Object::Produce(&Cubemap::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        made->Reset();
        EXPECT_TRUE(made->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1));
        return made;
    };
    Cubemap* cubemap = makeCubemap();
    Cubemap* unreadable = makeCubemap();
    // After this call the cubemap is no longer readable, which the assertion below confirms before
    // the refusal is tested.
    unreadable->ApplyFromScript(false, true);
    std::vector<int32_t> paths;
    // Runs once for each face, so the list of paths doubles as a face counter. A 90 degree view
    // with aspect 1 is what makes six square faces meet without gaps.
    PreCullProbe::onPreCull = [&](Camera& culled) {
        paths.push_back(culled.GetSettings().renderingPath);
        EXPECT_FLOAT_EQ(culled.GetFov(), 90.0f);
        EXPECT_FLOAT_EQ(culled.GetAspect(), 1.0f);
    };
    {
        LogCapture log;
        // 63 has all six face bits set, so the refusal is due to the target and not to an empty
        // mask. The count of one shows that the message comes once for the call and not once for
        // each face.
        EXPECT_FALSE(camera.RenderToCubemap(&flat, 63));
        EXPECT_EQ(log.Count("Render texture must be a cubemap"), 1);
        ASSERT_FALSE(unreadable->GetIsReadable());
        EXPECT_FALSE(camera.RenderToCubemap(unreadable, 63));
        EXPECT_EQ(log.Count("Unable to render to cubemap, make sure it's marked as'Readable'"), 1);
    }
    // Both refusals happen before any culling, so a bad target costs no partial render.
    EXPECT_TRUE(paths.empty());

    // An empty mask counts as success: the target is acceptable and there is simply nothing to
    // draw.
    EXPECT_TRUE(camera.RenderToCubemap(&cube, 0)) << "no face asked for";
    EXPECT_TRUE(paths.empty());
    // 0x5 is binary 101, so faces 0 and 2 are drawn and two culls are recorded.
    EXPECT_TRUE(camera.RenderToCubemap(&cube, 0x5));
    EXPECT_EQ(paths, (std::vector<int32_t>{1, 1})) << "two faces, path 2 drawn as forward";
    // A readable cubemap object is accepted as well as a render texture. Its single face brings
    // the total of recorded culls from two to three.
    EXPECT_TRUE(camera.RenderToCubemap(cubemap, 0x1));
    EXPECT_EQ(paths.size(), 3u);

    EXPECT_EQ(camera.GetSettings().renderingPath, 2);
    EXPECT_FLOAT_EQ(camera.GetFov(), 45.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 3.0f);
    // SetAspect had made the aspect explicit. It has to stay explicit, or the camera would go back
    // to following the viewport. The view was never set explicitly, so it must still be derived
    // from the transform.
    EXPECT_FALSE(camera.GetMatrixState().implicitAspect);
    EXPECT_TRUE(camera.GetMatrixState().implicitView);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_EQ(GetRenderManager().GetCurrentCameraStack(), nullptr);
    EXPECT_EQ(m_Device.GetUserBackfaceMode(), 0);
    // Compares the two pool counts with each other and not with a fixed number, so it holds
    // however many temporaries the faces needed.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), GetRenderBufferManager().GetTextureCount())
        << "every temporary handed back";
    DestroyAndFreeObject(cubemap);
    DestroyAndFreeObject(unreadable);
}

// Each case counts the eyes begun and the renders made, and checks that stereo is opened and
// closed once around them.
TEST_F(CameraScriptRenderTest, StereoRendersTheTargetedEyesAndMirrorModeOnlyEyeZero)
{
    VRDeviceQueries vr;
    vr.isActive = &FakeVR::Yes;
    vr.beginStereoRendering = &FakeVR::BeginStereo;
    vr.endStereoRendering = &FakeVR::EndStereo;
    vr.beginEye = &FakeVR::BeginEye;
    // The services keep a pointer to this local table, so it has to be taken out again before the
    // test returns.
    m_Services.vr = &vr;
    Camera& camera = MakeCamera();
    const Rectf viewport = camera.GetSettings().normalizedViewPortRect;
    // targetEye works as a bit mask: 1 is eye 0, 2 is eye 1 and 3 is both. Mirror mode cuts mask 3
    // down to eye 0.
    const struct
    {
        bool mirror;
        int32_t targetEye;
        std::vector<int32_t> eyes;
    } cases[] = {
        {false, 3, {0, 1}},
        {true, 3, {0}},
        {false, 2, {1}},
        {false, 1, {0}},
    };
    for (const auto& c : cases)
    {
        camera.GetSettings().stereoMirrorMode = c.mirror;
        camera.GetSettings().targetEye = c.targetEye;
        FakeVR::eyes.clear();
        s_RenderedFlags.clear();
        // The counters are static and the same camera serves all the cases, so each case starts
        // again from zero.
        FakeVR::stereoBegun = FakeVR::stereoEnded = 0;
        RenderStereoCamera(camera, kRenderFlagSetRenderTarget, 0, &RecordRender);
        EXPECT_EQ(FakeVR::eyes, c.eyes) << "mirror " << c.mirror << ", target eye " << c.targetEye;
        EXPECT_EQ(s_RenderedFlags.size(), c.eyes.size());
        // Stereo begins and ends once for the camera, not once for each eye: mask 3 gives two eyes
        // but still one begin and one end.
        EXPECT_EQ(FakeVR::stereoBegun, 1);
        EXPECT_EQ(FakeVR::stereoEnded, 1);
        // The state set up for the eyes must be gone, since code that uses the camera next would
        // otherwise take it for an eye render with the eye's matrices and viewport.
        EXPECT_FALSE(camera.IsStereoTarget());
        EXPECT_TRUE(camera.GetMatrixState().implicitView) << "the camera's matrices come back";
        EXPECT_EQ(camera.GetSettings().normalizedViewPortRect.width, viewport.width);
    }

    m_Services.vr = nullptr;
    FakeVR::eyes.clear();
    RenderStereoCamera(camera, kRenderFlagSetRenderTarget, 0, &RecordRender);
    EXPECT_TRUE(FakeVR::eyes.empty()) << "no VR device: nothing";
}

// A device that points the camera at each eye's texture, as the eye
// texture sets do: the camera's own target comes back after the eyes, so
// the next frame's camera is still a stereo one.
RenderTexture* s_EyeTextures[2] = {};
// The eye number is used directly as an index, so both entries of s_EyeTextures must be filled
// before a render starts. Nothing here puts the old target back; that is left to the stereo
// render.
void BeginEyeIntoTexture(Camera& camera, int32_t eye, int32_t)
{
    camera.SetTargetTexture(s_EyeTextures[eye]);
}

// Uses a device that replaces the camera's target and repeats the render, so that a target lost in
// one frame would be seen in that frame and in the next.
TEST_F(CameraScriptRenderTest, AStereoRenderGivesTheCameraItsOwnTargetBackAfterTheEyes)
{
    VRDeviceQueries vr;
    vr.isActive = &FakeVR::Yes;
    // The begin and end stereo entries keep their defaults here, so the render has to work with a
    // table that is only partly filled.
    vr.beginEye = &BeginEyeIntoTexture;
    m_Services.vr = &vr;
    // Iterates by reference to the pointer, so the assignment lands in the static array that
    // BeginEyeIntoTexture reads.
    for (RenderTexture*& texture : s_EyeTextures)
        texture = GetRenderBufferManager().GetTempBuffer(32, 32, 1, 1);
    RenderTexture* own = GetRenderBufferManager().GetTempBuffer(16, 16, 1, 1);
    Camera& camera = MakeCamera();
    camera.GetSettings().targetEye = 3;
    // The cast gives both list elements the type RenderTexture*. A bare nullptr next to a pointer
    // would leave the list without a common type.
    for (RenderTexture* target : {static_cast<RenderTexture*>(nullptr), own})
    {
        camera.SetTargetTexture(target);
        // When the eyes of frame 0 are done, the camera points at the texture of eye 1. Frame 1
        // starts correctly only if the camera's own target came back in between.
        for (int32_t frame = 0; frame < 2; ++frame)
        {
            s_RenderedFlags.clear();
            RenderStereoCamera(camera, kRenderFlagSetRenderTarget, 0, &RecordRender);
            EXPECT_EQ(s_RenderedFlags.size(), 2u) << "frame " << frame;
            EXPECT_EQ(camera.GetTargetTexture(), target) << "frame " << frame;
            if (target == nullptr)
                EXPECT_TRUE(camera.GetStereoEnabled()) << "a screen camera stays a stereo camera";
        }
    }
    // The last pass left the camera on its own texture, so it lets go before that texture returns
    // to the pool.
    camera.SetTargetTexture(nullptr);
    for (RenderTexture* texture : {s_EyeTextures[0], s_EyeTextures[1], own})
        GetRenderBufferManager().ReleaseTempBuffer(texture);
    m_Services.vr = nullptr;
}

// Each eye leaves one map in the camera's cache, and the stereo render has to hand both back to
// the pool when it is done.
TEST_F(CameraScriptRenderTest, AStereoRenderEmptiesTheCamerasShadowMapCacheIntoThePool)
{
    VRDeviceQueries vr;
    vr.isActive = &FakeVR::Yes;
    m_Services.vr = &vr;
    Camera& camera = MakeCamera();
    s_CachedMaps = 0;
    RenderStereoCamera(camera, kRenderFlagSetRenderTarget, 0, &CacheAShadowMap);
    EXPECT_EQ(s_CachedMaps, 2) << "one map per eye";
    EXPECT_TRUE(camera.GetShadowMapCache()->entries.empty());
    // Two textures exist and both are free, so the maps were returned for reuse. If they had been
    // destroyed, the first count would be lower; if they were still held, the second would be.
    EXPECT_EQ(GetRenderBufferManager().GetTextureCount(), 2);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 2);
    m_Services.vr = nullptr;
}

// The canvases' batches are brought up to date before a script render of any
// camera but a UI camera (type 4).
TEST_F(CameraScriptRenderTest, AScriptRenderRunsTheCanvasWillRenderStepExceptForAUICamera)
{
    // A lambda without captures can reach a static local but no ordinary one. The separate
    // assignment resets the count if the test is repeated in one process.
    static int32_t steps = 0;
    steps = 0;
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    // The hook table is global and reached by reference, so a copy by value is needed to put it
    // back for later tests.
    const PlayerLoopHookTable saved = table;
    table.updateCameraCanvasesHook = [] { ++steps; };
    Camera& camera = MakeCamera();
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_EQ(steps, 1);
    // Only the type changes between the two renders, so the missing second step can come from
    // nothing else.
    camera.GetRuntimeSettings().cameraType = 4;
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_EQ(steps, 1) << "no canvas step for a UI camera";
    table = saved;
}

// In the first single-pass stereo mode a target switch asks the VR device for
// each eye's viewport and scales it by the target's size.
TEST_F(CameraScriptRenderTest, ATargetSwitchTakesTheVRDevicesEyeViewports)
{
    VRDeviceQueries vr;
    // Gives each eye half of the width: eye 0 starts at 0 and eye 1 at 0.5. The result is still
    // normalized; returning true tells the device that the rectangle was filled in.
    vr.getEyeViewport = [](int32_t eye, const Rectf& normalized, Rectf& out) {
        out = Rectf(normalized.x + eye * 0.5f, normalized.y, 0.5f, normalized.height);
        return true;
    };
    m_Services.vr = &vr;
    GfxDevice& device = GetGfxDevice();
    RenderTexture& texture = MakeTexture(64, 32);
    // The mode must be on before the switch below, because the eye viewports are worked out when
    // the target becomes active.
    device.SetSinglePassStereo(1);
    RenderTexture::SetActive(&texture);
    // On the 64x32 target, width 0.5 becomes 32 pixels, the second eye's offset of 0.5 becomes 32,
    // and the full height stays 32.
    EXPECT_EQ(device.GetStereoViewport(0).width, 32.0f);
    EXPECT_EQ(device.GetStereoViewport(1).x, 32.0f);
    EXPECT_EQ(device.GetStereoViewport(1).height, 32.0f);
    // Leaves the stereo mode before switching back, so the return to the screen is an ordinary
    // target switch.
    device.SetSinglePassStereo(0);
    RenderTexture::SetActive(nullptr);
    m_Services.vr = nullptr;
}
