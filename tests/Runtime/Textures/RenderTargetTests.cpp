// Render textures against the device's capabilities: setter refusals,
// creation checks and the halving of sizes, the memory counter, mips and
// grabs; the active target (resolves, viewports, the projection flip, the
// surface owners); and the temporary pool (reuse key, ageing, collection
// after a scene load, camera sizes).

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// The recording device with the resolves logged and the projection flip kept.
struct TargetDevice : gfxtest::TestGfxDevice
{
    // Written in the call format that Count() matches by prefix, so a test can tell how often a
    // multisampled target was resolved.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        Log("ResolveColorSurface(%s, %s)", Describe(source).c_str(), Describe(destination).c_str());
    }
    // Calls the GfxDevice version directly, passing over TestGfxDevice's, so that
    // GetInvertProjectionMatrix() reports what RenderTexture::SetActive asked for.
    void SetInvertProjectionMatrix(bool enable) override { GfxDevice::SetInvertProjectionMatrix(enable); }
};

// Runs each test on its own TargetDevice in place of the base fixture's device, with capabilities
// generous enough that a test lowers or switches off just the one it is about.
class RenderTargetTest : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first: the device and the capabilities set below have to replace
        // whatever it put in place.
        TextureFixture::SetUp();
        SetMainGfxDevice(&target);
        SetGfxDeviceForCurrentThread(&target);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 2048;
        for (int32_t i = 0; i < kRenderTextureFormatCount; ++i)
        {
            caps.supportsRenderTextureFormat[i] = true;
            // Bit n of a mask stands for n samples, so 0x2 | 0x4 | 0x10 allows 1, 2 and 4. A
            // request for 8 therefore ends at 4.
            caps.renderTextureSampleMask[i] = 0x2 | 0x4 | 0x10;
            caps.renderTextureSampleMaskSRGB[i] = 0x2 | 0x4 | 0x10;
        }
        // Depth also allows 8 samples (0x100), which leaves the colour masks as the limit in the
        // sample count test.
        for (uint32_t& bits : caps.msaaDepthSampleBits)
            bits = 0x2 | 0x4 | 0x10 | 0x100;
        caps.npotRenderTextureSupport = 2;
        caps.supportsMipLevelRendering = true;
        caps.supportsRenderToCubemap = true;
        // With true the projection is not inverted for a texture; the flip test sets both values
        // itself.
        caps.usesNativeDepthRange = true;
        // The hooks are registered by address, so a test can fill in a member of m_Hooks later and
        // have it take effect without registering again.
        SetRenderTextureReleaseHooks(&m_Hooks);
    }
    // The order matters: the pool and the objects give up their surfaces while the device that
    // made them is still installed, and only then do the hooks and the device go back. The base
    // tear-down comes last, mirroring SetUp().
    void TearDown() override
    {
        GetRenderBufferManager().Cleanup();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        // The pointers dangle after the loop, so they must be gone before the base tear-down runs.
        m_Objects.clear();
        SetRenderTextureReleaseHooks(nullptr);
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        TextureFixture::TearDown();
    }
    // Only describes the texture. The surfaces come with Create() or with the first SetActive(),
    // so a test can still change the description afterwards.
    RenderTexture* Make(int32_t width, int32_t height, int32_t samples = 1, int32_t dimension = kTexDim2D)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetAntiAliasing(samples);
        texture->SetDimension(dimension);
        return texture;
    }
    // Counts the logged calls that begin with the prefix. "SetViewport" matches every viewport
    // call, while "SetViewport(0, 0, 2, 2)" matches just that one.
    int Count(const std::string& prefix) const
    {
        int count = 0;
        // compare() gives 0 on a match, and the resulting bool adds 1 or 0; a line shorter than
        // the prefix never matches.
        for (const std::string& line : target.log)
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    // A member, so it outlives TearDown(), which still destroys textures through it. Its log
    // starts afresh with each test.
    TargetDevice target;
    RenderTextureReleaseHooks m_Hooks;
};

TEST_F(RenderTargetTest, SettersRefuseOnACreatedTextureAndValidateFirst)
{
    RenderTexture* texture = Make(64, 64);
    {
        LogCapture log;
        // 3 is refused for its value before the created state is looked at, and the old count of 1
        // stays.
        texture->SetAntiAliasing(3);
        EXPECT_EQ(log.Count("Invalid antiAliasing value (must be 1, 2, 4 or 8)"), 1) << "even uncreated";
        EXPECT_EQ(texture->GetAntiAliasing(), 1);
        texture->SetDimension(7);
        EXPECT_EQ(log.Count("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray "
                            "are supported)"),
                  1);
    }
    ASSERT_TRUE(texture->Create());
    LogCapture log;
    texture->SetWidth(64);
    EXPECT_EQ(log.Count("Setting width of already created render texture is not supported!"), 1)
        << "the same width still refuses";
    // The size check covers the whole capture: the only line so far is the width's. Unlike the
    // width setter, this one compares with the current value before it refuses.
    texture->SetVolumeDepth(1);
    EXPECT_EQ(log.Get().size(), 1u) << "the same volume depth is a no-op";
    texture->SetColorFormat(2);
    EXPECT_EQ(log.Count("Setting color format of already created render texture is not supported!"), 1);
    // The texture is still created here, yet the message is about the value: the range check comes
    // before the created check.
    texture->SetColorFormat(24);
    EXPECT_EQ(log.Count("Invalid RenderTextureFormat!"), 1);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    texture->Release();
    texture->SetWidth(32);
    EXPECT_EQ(texture->GetWidth(), 32) << "released: editable again";
}

TEST_F(RenderTargetTest, CreationChecksSizesAgainstTheDevice)
{
    struct Case
    {
        // createdWidth is what GetWidth() gives after Create(), also when it failed: a refused
        // texture keeps the size it was given.
        int32_t width, height, dimension;
        bool created;
        int32_t createdWidth;
        const char* message;
    };
    // The limit is 2048 from SetUp(). 4096 is halved once and fits; 4000 is refused outright
    // although its half, 2000, would fit, since it is not a power of two. 300 x 300 fails as a
    // cube for the same reason, 256 x 128 for its unequal sides.
    const Case cases[] = {
        {300, 300, kTexDimCube, false, 300,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {256, 128, kTexDimCube, false, 256,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {4096, 4096, kTexDim2D, true, 2048, nullptr},
        {4000, 4000, kTexDim2D, false, 4000, "RenderTexture.Create failed: requested size is too large."},
        {0, 16, kTexDim2D, false, 0, "RenderTexture.Create failed: width & height must be larger than 0"},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        // Starts after the setters, so that it holds only what Create() logs.
        LogCapture log;
        EXPECT_EQ(texture->Create(), c.created) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetWidth(), c.createdWidth);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
        }
        texture->Release();
    }
}

TEST_F(RenderTargetTest, HalvingStopsAtFourByFourWithTheTooLargeMessage)
{
    // 64 is halved to 32, 16, 8 and then 4, the first size not above 6.
    GetGraphicsCaps().maxRenderTextureSize = 6;
    RenderTexture* texture = Make(64, 64);
    // 8 does not fit; 4 would, so a device of 6 gets 4 x 4.
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetWidth(), 4);
    texture->Release();

    // A device whose check refuses everything: no endless loop below 4.
    struct Refusing : gfxtest::TestGfxDevice
    {
        bool CheckRenderTargetSize(int32_t, int32_t) const override { return false; }
    } refusing;
    // Only this thread's device changes; creation asks that one for its size check.
    SetGfxDeviceForCurrentThread(&refusing);
    RenderTexture* other = Make(64, 64);
    LogCapture log;
    EXPECT_FALSE(other->Create());
    EXPECT_EQ(log.Count("RenderTexture.Create failed: requested size is too large."), 1);
    // refusing is a local object, so the device pointer must leave it before the test returns and
    // TearDown() destroys textures.
    SetGfxDeviceForCurrentThread(&target);
}

TEST_F(RenderTargetTest, SampleCountsFitTheDeviceMasksAndOnly2DKeepsThem)
{
    // The resolved surface exists because the texture is still multisampled after the reduction
    // from 8 to 4.
    RenderTexture* eight = Make(64, 64, 8);
    ASSERT_TRUE(eight->Create());
    EXPECT_NE(eight->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(eight->GetColorSurface()->samples, 4) << "the masks allow 4";
    // 4 samples are within the masks, so it is the cube dimension alone that brings the count down
    // to 1.
    RenderTexture* cube = Make(64, 64, 4, kTexDimCube);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetColorSurface()->samples, 1);
}

TEST_F(RenderTargetTest, TheMemoryCounterCountsSamplesIn64BitsAndReturnsToZero)
{
    // The counter is shared by all render textures, so the test compares differences and not
    // absolute values.
    const uint64_t before = GetRenderTextureMemorySize();
    RenderTexture* texture = Make(2048, 2048, 4);
    texture->SetColorFormat(11); // 16 bytes a pixel
    ASSERT_TRUE(texture->Create());
    // Colour takes 16 bytes and depth 4 bytes a pixel, and both are multiplied by the 4 samples.
    // The sum has no separate term for a resolved surface.
    const uint64_t expected = (uint64_t(2048) * 2048 * 16 + uint64_t(2048) * 2048 * 4) * 4;
    EXPECT_EQ(texture->GetRegisteredMemorySize(), expected) << "above 32 bits";
    EXPECT_EQ(GetRenderTextureMemorySize() - before, expected);
    texture->Release();
    EXPECT_EQ(GetRenderTextureMemorySize(), before);
}

TEST_F(RenderTargetTest, GenerateMipsRefusesWithTheTexturesReason)
{
    RenderTexture* texture = Make(64, 64);
    LogCapture log;
    texture->GenerateMips();
    EXPECT_EQ(log.Count("render texture is not rendered into yet, or does not have a color surface."), 1);
    // Automatic generation is on by default, so turning on mip maps is enough to reach the second
    // refusal.
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    EXPECT_EQ(log.Count("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                        "automatically (set autoGenerateMips to false to disable that behavior)."),
              1);
    // The texture is released before the change and created again after it, so that the new
    // surfaces are made without automatic mips.
    texture->Release();
    texture->SetAutoGenerateMips(false);
    ASSERT_TRUE(texture->Create());
    // Drops the calls made by creation, leaving only the explicit GenerateMips() to be counted.
    target.log.clear();
    texture->GenerateMips();
    EXPECT_EQ(Count("GenerateMips("), 1);
}

TEST_F(RenderTargetTest, GrabPixelsClampsTheRectangleInsideTheTexture)
{
    RenderTexture* texture = Make(16, 16);
    // The rectangle is cut to the 16 x 16 texture. Across, -4 to 36 becomes 0 to 16; upwards, 10
    // to 50 becomes 10 to 16, which leaves a height of 6. The texture need not be created for
    // this.
    int32_t x = -4, y = 10, w = 40, h = 40;
    texture->ClampRectToSize(x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 6) << "ends at the texture's top";
    // Starts at 30, past the right edge at 16, so nothing of the width is left; it must come out
    // as 0 and not as a negative number.
    x = 30;
    y = 0;
    w = 8;
    h = 8;
    texture->ClampRectToSize(x, y, w, h);
    EXPECT_EQ(w, 0) << "a rectangle outside the texture is empty";
}

TEST_F(RenderTargetTest, ReleasingTheActiveTextureLogsAndBindsTheBackBuffer)
{
    RenderTexture* texture = Make(32, 32);
    // There is no Create() before this: making a texture active creates its surfaces when needed.
    // The tests below rely on it too.
    RenderTexture::SetActive(texture);
    EXPECT_EQ(GetActiveRenderTexture(), texture);
    LogCapture log;
    texture->Release();
    EXPECT_EQ(log.Count("Releasing render texture that is set to be RenderTexture.active!"), 1);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
    // The device has to be moved as well as the active texture pointer, or it would stay bound to
    // a destroyed surface.
    EXPECT_EQ(target.GetActiveRenderColorSurface(0), target.GetBackBufferColorSurface());
}

// A resolve is due when a multisampled texture stops being the target. The log is cleared before
// each switch that is counted, because binding and leaving in the other steps may add lines of
// their own.
TEST_F(RenderTargetTest, SwitchingAwayResolvesAMultisampledTarget)
{
    RenderTexture* texture = Make(32, 32, 4);
    RenderTexture::SetActive(texture);
    target.log.clear();
    RenderTexture::SetActive(texture);
    EXPECT_EQ(Count("ResolveColorSurface"), 0) << "staying bound";
    // The same texture again, but with a flag in the last argument that asks for the resolve
    // although the target does not change.
    RenderTexture::SetActive(texture, 0, -1, 0, kRTResolveEvenIfBound);
    EXPECT_EQ(Count("ResolveColorSurface"), 1) << "0x02 resolves it in place";
    target.log.clear();
    RenderTexture::SetActive(nullptr, 0, -1, 0, kRTNoResolve);
    EXPECT_EQ(Count("ResolveColorSurface"), 0) << "0x20 never resolves";
    // Bound again because the step before left for the back buffer; without this there would be
    // nothing to resolve.
    RenderTexture::SetActive(texture);
    target.log.clear();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(Count("ResolveColorSurface"), 1) << "to the back buffer: once";
}

TEST_F(RenderTargetTest, MipLevelsAreClampedAndSetTheirViewport)
{
    RenderTexture* texture = Make(64, 64);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(false);
    struct Case
    {
        int32_t mip, bound;
        const char* viewport;
    };
    // A 64 x 64 texture has mips 0 to 6. Mip 5 is 64 >> 5 = 2 texels wide, 9 is clamped to 6,
    // which is 1 x 1, and -1 is raised to 0, the full size.
    const Case cases[] = {{5, 5, "SetViewport(0, 0, 2, 2)"}, {9, 6, "SetViewport(0, 0, 1, 1)"},
                          {-1, 0, "SetViewport(0, 0, 64, 64)"}};
    for (const Case& c : cases)
    {
        target.log.clear();
        RenderTexture::SetActive(texture, c.mip);
        EXPECT_EQ(target.GetActiveMipLevel(), c.bound) << c.mip;
        EXPECT_EQ(Count(c.viewport), 1) << c.mip;
    }
    target.log.clear();
    // Mip 0 is already bound from the last case; with the flag no viewport may be set whatever the
    // size.
    RenderTexture::SetActive(texture, 0, -1, 0, kRTNoViewport);
    EXPECT_EQ(Count("SetViewport"), 0);
}

TEST_F(RenderTargetTest, AllowVerticalFlipInvertsTheProjectionOnlyWhereTheOriginIsAtTheTop)
{
    RenderTexture* texture = Make(32, 32);
    for (bool nativeRange : {false, true})
    {
        // Changed while the back buffer is bound, so the SetActive() that follows is a real change
        // of target and reads the new value.
        GetGraphicsCaps().usesNativeDepthRange = nativeRange;
        RenderTexture::SetActive(texture);
        EXPECT_EQ(target.GetInvertProjectionMatrix(), !nativeRange) << nativeRange;
        // The texture's own answer must agree with the device's state, since callers may ask
        // either one.
        EXPECT_EQ(texture->NeedsVerticalFlip(), !nativeRange);
        RenderTexture::SetActive(nullptr);
        EXPECT_FALSE(target.GetInvertProjectionMatrix()) << "the back buffer restores it";
    }
}

TEST_F(RenderTargetTest, StereoEyeViewportsAreScaledAndRounded)
{
    // The hook gives each eye's viewport as fractions of the target: eye 0 starts at 0 and eye 1
    // at 0.5, both half as wide as the target.
    m_Hooks.eyeViewport = [](int32_t eye, const Rectf&, Rectf& out) {
        out = Rectf(eye * 0.5f, 0.0f, 0.5f, 0.999f);
        return true;
    };
    target.SetSinglePassStereo(1);
    // Sizes picked to need rounding: 33 * 0.5 = 16.5 gives 17, and 20 * 0.999 = 19.98 gives 20,
    // where cutting off would give 16 and 19.
    RenderTexture* texture = Make(33, 20);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(target.GetStereoViewport(1).x, 17.0f) << "16.5 rounds up";
    EXPECT_EQ(target.GetStereoViewport(0).height, 20.0f);
    target.SetSinglePassStereo(0);
}

TEST_F(RenderTargetTest, SurfacesKnowTheirOwnerUntilDestroyed)
{
    RenderTexture* texture = Make(16, 16);
    ASSERT_TRUE(texture->Create());
    // Kept past Release(), but from then on used only as a key for the lookup and never
    // dereferenced.
    RenderSurfaceHandle color = texture->GetColorSurface();
    EXPECT_EQ(FindRenderSurfaceOwner(color), texture);
    EXPECT_EQ(FindRenderSurfaceOwner(texture->GetDepthSurface()), texture);
    texture->Release();
    EXPECT_EQ(FindRenderSurfaceOwner(color), nullptr);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "the back buffer";
}

TEST_F(RenderTargetTest, ThePoolReusesByKeyAndAgesFreeTexturesOut)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* first = pool.GetTempBuffer(256, 256, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsCreated());
    // The ID is taken now because the pool will destroy the texture, and after that only an ID can
    // be looked up.
    const int32_t id = first->GetInstanceID();
    pool.ReleaseTempBuffer(first);
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 0, 0), first);
    pool.ReleaseTempBuffer(first);
    {
        LogCapture log;
        // A second release finds the texture already free. It logs and leaves the pool as it was,
        // so the ageing below still works on one free texture.
        pool.ReleaseTempBuffer(first);
        EXPECT_EQ(log.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1);
    }
    // Each call ages a free texture by one frame. After 15 calls its age equals the limit and it
    // stays; the 16th puts it above the limit.
    for (int frame = 0; frame < 15; ++frame)
        pool.GarbageCollect(15);
    EXPECT_NE(InstanceIDToObject(id), nullptr) << "15 frames old";
    pool.GarbageCollect(15);
    EXPECT_EQ(InstanceIDToObject(id), nullptr) << "16 frames: destroyed";
    // The name uses the counter's next value, so the counter is read before the request.
    const int32_t counter = pool.GetTempBufferCounter();
    RenderTexture* next = pool.GetTempBuffer(256, 256, 0, 0);
    EXPECT_EQ(std::string(next->GetName()), "TempBuffer " + std::to_string(counter + 1) + " 256x256");
    pool.ReleaseTempBuffer(next);
}

TEST_F(RenderTargetTest, AFinishedSceneLoadDestroysEveryFreeTextureButNoTakenOne)
{
    // The pool's entry of the start-up table hooks it to the scene-loaded
    // list; the entry's clean-up unhooks it.
    const InitCleanupEntry* entry = nullptr;
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
        if (std::string(GetInitCleanupEntry(i).name) == "RenderBufferSceneLoadCollection")
            entry = &GetInitCleanupEntry(i);
    ASSERT_NE(entry, nullptr);
    // Run twice on purpose: the single clean-up at the end must still unhook it, so the second run
    // may not add a second registration.
    entry->init(entry->userData);
    entry->init(entry->userData);

    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* justFreed = pool.GetTempBuffer(64, 64, 0, 0);
    RenderTexture* older = pool.GetTempBuffer(32, 32, 0, 0);
    RenderTexture* taken = pool.GetTempBuffer(16, 16, 0, 0);
    const int32_t olderID = older->GetInstanceID();
    const int32_t justFreedID = justFreed->GetInstanceID();
    // older is freed before a collection and justFreed after it, so two free textures of different
    // age meet the scene load. One frame is far below the limit of 15, hence both are still there.
    pool.ReleaseTempBuffer(older);
    pool.GarbageCollect(15);
    pool.ReleaseTempBuffer(justFreed);
    ASSERT_EQ(pool.GetFreeCount(), 2);

    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 0);
    EXPECT_EQ(InstanceIDToObject(olderID), nullptr);
    EXPECT_EQ(InstanceIDToObject(justFreedID), nullptr) << "released in this very frame, still collected";
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_EQ(pool.GetTextureCount(), 1) << "the taken one stays";

    entry->cleanup(entry->userData);
    // Freed only after the unhooking, so the next scene load has one free texture it could
    // collect, and must leave it.
    pool.ReleaseTempBuffer(taken);
    GetGlobalCallbacks().sceneLoaded.Invoke(1, nullptr, 0);
    EXPECT_EQ(pool.GetFreeCount(), 1) << "unhooked";
}

TEST_F(RenderTargetTest, AReleasedTextureIsHandedOutAgainOnlyForTheSameDescription)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* a = pool.GetTempBuffer(32, 32, 0, 0);
    RenderTexture* b = pool.GetTempBuffer(32, 32, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b) << "a texture handed out is not shared";
    pool.ReleaseTempBuffer(a);
    EXPECT_EQ(pool.GetFreeCount(), 1);
    // Neither this texture nor the next one is kept or released, so they stay handed out until
    // Cleanup().
    EXPECT_NE(pool.GetTempBuffer(32, 32, 0, 2), a) << "another colour format";
    EXPECT_NE(pool.GetTempBuffer(32, 32, 0, 0, 0, 0, 0, 2), a) << "another sample count";
    EXPECT_EQ(pool.GetTempBuffer(32, 32, 0, 0), a);

    // Four textures are alive from this test: a, b, the one with the other format and the one with
    // 2 samples. Cleanup() destroys them all, handed out or not, which is the 4 taken off below.
    const int32_t live = RenderTexture::GetLiveCount();
    // Null is accepted and changes nothing.
    pool.ReleaseTempBuffer(nullptr);
    pool.Cleanup();
    EXPECT_EQ(pool.GetTextureCount(), 0);
    EXPECT_EQ(RenderTexture::GetLiveCount(), live - 4);
}

TEST_F(RenderTargetTest, MipFlagsDoNotSplitThePoolButSRGBDoes)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    // Puts the test in linear colour space, without which the sRGB flag would not be kept and the
    // two descriptions would be the same key.
    SetActiveColorSpaceProvider([] { return 1; });
    RenderTextureDesc desc;
    desc.width = desc.height = 64;
    desc.depthFormat = 0;
    RenderTexture* plain = pool.GetTempBufferInternal(desc);
    pool.ReleaseTempBuffer(plain);
    RenderTextureDesc mips = desc;
    mips.flags |= RenderTextureDesc::kMipMap;
    mips.flags &= ~RenderTextureDesc::kAutoGenerateMips;
    // plain is the only free texture, and getting it back shows that the pool's key leaves out
    // both mip flags.
    EXPECT_EQ(pool.GetTempBufferInternal(mips), plain);
    pool.ReleaseTempBuffer(plain);
    RenderTextureDesc srgb = desc;
    srgb.flags |= RenderTextureDesc::kSRGB;
    RenderTexture* other = pool.GetTempBufferInternal(srgb);
    EXPECT_NE(other, plain);
    pool.ReleaseTempBuffer(other);
    // The provider is global, so it is reset for the tests that follow.
    SetActiveColorSpaceProvider(nullptr);
}

TEST_F(RenderTargetTest, SizesFromTheCurrentCameraAndInvalidRequests)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    // A side of 0 asks for the camera's size, and without the hook there is none to give.
    EXPECT_EQ(pool.GetTempBuffer(0, 16, 0, 0), nullptr) << "no current camera";
    m_Hooks.currentCameraRenderSize = [](int32_t& w, int32_t& h) {
        w = 800;
        h = 600;
        return true;
    };
    // Each side is worked out by itself: the width of 0 becomes the camera's 800, the height of 16
    // is used as given.
    RenderTexture* whole = pool.GetTempBuffer(0, 16, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), 800);
    EXPECT_EQ(whole->GetHeight(), 16);
    // A negative side divides the camera's: 800 / 2 = 400 and 600 / 2 = 300.
    RenderTexture* half = pool.GetTempBuffer(-2, -2, 0, 0);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetWidth(), 400);
    EXPECT_EQ(half->GetHeight(), 300);
    // Requests that cannot be met return null: 100 is no power of two for a cube, and 3 is no
    // valid sample count.
    EXPECT_EQ(pool.GetTempBuffer(100, 100, 0, 0, kRTFlagCube), nullptr);
    EXPECT_EQ(pool.GetTempBuffer(64, 64, 0, 0, 0, 0, 0, 3), nullptr);
    pool.ReleaseTempBuffer(whole);
    pool.ReleaseTempBuffer(half);
}
} // namespace
