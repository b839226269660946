// Render textures in their least form: surfaces and texture ids from the
// device (and the texture found again by them), stencil support, orientation, the grab's clipping, the device
// layer's texture entries, and the default texture values.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/DefaultTextureValues.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesWiring.h"

namespace
{
// One recorded grab: the color surface it writes to and the rectangle the device was asked for.
// The clipping test reuses the type for its expected rectangles and leaves the surface null there,
// because it compares that field separately.
struct Grab
{
    RenderSurfaceHandle color;
    int32_t x, y, width, height;
};

// A null device that records grabs and render-target changes, installed as
// the main and the thread's device.
class RecordingDevice : public NullGfxDevice
{
public:
    // The previous devices and a full copy of the caps are taken in the initializer list, before
    // the body changes any of them, so the destructor has the old state to put back.
    RecordingDevice()
        : m_Previous(GetGfxDevicePointer()), m_PreviousMain(GetMainGfxDevice()), m_PreviousCaps(GetGraphicsCaps())
    {
        // Sizes up to 4096, format 0, any size, two and four samples.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.supportsRenderTextureFormat[0] = true;
        caps.npotRenderTextureSupport = 2;
        // Bits 1, 2 and 4 are set, one bit per sample count, so the two-sample and four-sample
        // textures of the tests below can be created.
        caps.renderTextureSampleMask[0] = 0x2 | 0x4 | 0x10;
        // Each depth entry gets the same mask as the color format, so color and depth surfaces
        // agree on the sample counts they take.
        for (uint32_t& bits : caps.msaaDepthSampleBits)
            bits = 0x2 | 0x4 | 0x10;
        // The device must be installed before a texture is created, which is why each test that
        // uses it declares it first. Textures declared later are destroyed earlier, while this
        // device is still in place.
        SetMainGfxDevice(this);
        SetGfxDeviceForCurrentThread(this);
    }
    // Puts back both device pointers and the whole caps object, since these are global and the
    // next test would otherwise start with a pointer to a dead device.
    ~RecordingDevice() override
    {
        SetGfxDeviceForCurrentThread(m_Previous);
        SetMainGfxDevice(m_PreviousMain);
        GetGraphicsCaps() = m_PreviousCaps;
    }
    // Only records the call. The depth surface is ignored, and since the rectangle is stored as
    // received, the clipping seen in a test is that of the texture code.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width,
                               int32_t height) override
    {
        grabs.push_back({color, x, y, width, height});
    }
    // Notes the first color surface, or null when no color target is given, then hands the call on
    // so that the null device still handles the change itself.
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        targets.push_back(count > 0 ? colors[0] : nullptr);
        NullGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }

    std::vector<Grab> grabs;
    std::vector<RenderSurfaceHandle> targets;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousMain;
    // A copy rather than a reference, because the constructor edits the global caps in place.
    GraphicsCaps m_PreviousCaps;
};

TEST(RenderTexture, CreateTakesTextureIdsFromTheDevicesSurfacesAndReleaseGivesThemBack)
{
    // The single texture has one sample and depth format 0, the multi texture four samples and
    // depth format 2, so between them they cover a texture with and without a resolve surface and
    // a depth buffer.
    RecordingDevice device;
    RenderTexture single(64, 32, 0, 0);
    RenderTexture multi(64, 32, 2, 0, 4);
    EXPECT_EQ(single.GetColorTextureID(), 0);
    ASSERT_TRUE(single.Create());
    ASSERT_TRUE(multi.Create());
    EXPECT_NE(single.GetColorTextureID(), 0);
    EXPECT_EQ(single.GetColorSurface()->textureId, single.GetColorTextureID());
    // Zero means there is no resolve surface: with one sample the color surface itself can be
    // sampled.
    EXPECT_EQ(single.GetResolvedColorTextureID(), 0);
    EXPECT_EQ(single.GetDepthSurface(), nullptr) << "depth format 0 has no depth buffer";
    EXPECT_NE(multi.GetResolvedColorTextureID(), 0);
    EXPECT_NE(multi.GetResolvedColorTextureID(), multi.GetColorTextureID());
    EXPECT_EQ(multi.GetColorSurface()->samples, 4);
    EXPECT_EQ(multi.GetResolvedColorSurface()->samples, 1);
    EXPECT_NE(multi.GetDepthSurface(), nullptr);

    // A second Create must succeed without making new surfaces, or ids already handed out would go
    // stale.
    const TextureID first = single.GetColorTextureID();
    EXPECT_TRUE(single.Create());
    EXPECT_EQ(single.GetColorTextureID(), first) << "a created texture keeps its surfaces";
    single.Release();
    EXPECT_FALSE(single.IsCreated());
    EXPECT_EQ(single.GetColorTextureID(), 0);
}

TEST(RenderTexture, ACreatedTextureIsFoundByTheIdsItIsSampledUnderUntilReleased)
{
    RecordingDevice device;
    // The map has to exist before Create enters the ids, and it is torn down only after both
    // textures have left it.
    Texture::CreateTextureIDMap();
    RenderTexture single(64, 32, 0, 0);
    RenderTexture multi(64, 32, 2, 0, 4);
    EXPECT_EQ(Texture::FindTextureByID(single.GetTextureID()), nullptr) << "no surfaces, no id";
    ASSERT_TRUE(single.Create());
    ASSERT_TRUE(multi.Create());
    EXPECT_EQ(Texture::FindTextureByID(single.GetTextureID()), &single);
    // The multisampled texture is sampled through its resolve surface.
    EXPECT_EQ(Texture::FindTextureByID(multi.GetTextureID()), &multi);
    EXPECT_EQ(multi.GetTextureID(), multi.GetResolvedColorTextureID());
    // The ids are kept in locals because Release sets the texture's own id to zero. The lookups
    // afterwards use the old values, to show that the map entries went too.
    const TextureID singleID = single.GetTextureID();
    const TextureID multiID = multi.GetTextureID();
    single.Release();
    multi.Release();
    EXPECT_EQ(Texture::FindTextureByID(singleID), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(multiID), nullptr);
    Texture::DestroyTextureIDMap();
}

TEST(RenderTexture, WithoutADeviceNothingIsCreated)
{
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(nullptr);
    RenderTexture texture(8, 8, 0, 0);
    EXPECT_FALSE(texture.Create());
    // There is neither a device nor a surface here, so the call must simply return.
    texture.GrabPixels(0, 0, 8, 8);
    SetGfxDeviceForCurrentThread(previous);
}

TEST(RenderTexture, OnlyTheTwentyFourBitDepthBufferHasStencilAndNullAsksTheBackBuffer)
{
    for (const auto& [format, stencil] : {std::pair{0, false}, std::pair{1, false}, std::pair{2, true}})
    {
        // The texture is never created: the answer comes from its depth format alone.
        RenderTexture texture(8, 8, format, 0);
        EXPECT_EQ(RenderTexture::SupportsStencil(&texture), stencil) << "depth format " << format;
    }
    {
        // The inner block ends the device's life, and so restores the previous one, before the
        // case without a device saves and clears the pointer.
        RecordingDevice device;
        device.SetBackBufferDepthFormat(1);
        EXPECT_FALSE(RenderTexture::SupportsStencil(nullptr));
        device.SetBackBufferDepthFormat(2);
        EXPECT_TRUE(RenderTexture::SupportsStencil(nullptr));
    }
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(nullptr);
    EXPECT_FALSE(RenderTexture::SupportsStencil(nullptr)) << "no device, no back buffer";
    SetGfxDeviceForCurrentThread(previous);
}

TEST(RenderTexture, SetFlippedGivesTheTexelHeightItsSign)
{
    RenderTexture texture(16, 8, 0, 0);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeX(), 1.0f / 16.0f);
    texture.SetFlipped(false);
    // The sign carries the orientation: a height of 8 gives -0.125 when not flipped and 0.125 when
    // flipped.
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), -1.0f / 8.0f);
    texture.SetFlipped(true);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), 1.0f / 8.0f);
}

TEST(RenderTexture, GrabPixelsClipsToTheTextureAndCopiesIntoTheResolvedSurface)
{
    RecordingDevice device;
    RenderTexture single(100, 50, 0, 0);
    RenderTexture multi(100, 50, 0, 0, 2);
    ASSERT_TRUE(single.Create());
    ASSERT_TRUE(multi.Create());
    struct Case
    {
        int32_t x, y, width, height;
        Grab expected;
    };
    // A negative start is cut off and shortens the size: x -10 with width 50 ends at 40, so 40
    // columns from 0 remain. The last case is cut at the far edges, from 300 x 80 to 100 x 50.
    const Case cases[] = {
        {10, 5, 20, 10, {nullptr, 10, 5, 20, 10}},
        {-10, 0, 50, 50, {nullptr, 0, 0, 40, 50}},
        {0, -20, 30, 60, {nullptr, 0, 0, 30, 40}},
        {0, 0, 300, 80, {nullptr, 0, 0, 100, 50}},
    };
    for (const Case& c : cases)
    {
        device.grabs.clear();
        single.GrabPixels(c.x, c.y, c.width, c.height);
        ASSERT_EQ(device.grabs.size(), 1u);
        const Grab& grab = device.grabs[0];
        EXPECT_EQ(grab.color, single.GetColorSurface());
        EXPECT_EQ(grab.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(grab.y, c.expected.y) << c.x << "," << c.y;
        EXPECT_EQ(grab.width, c.expected.width) << c.x << "," << c.y;
        EXPECT_EQ(grab.height, c.expected.height) << c.x << "," << c.y;
    }
    device.grabs.clear();
    // The rectangle ends at x = -10, left of the texture. The device must then get no call at all,
    // rather than one with an empty or negative size.
    single.GrabPixels(-40, 0, 30, 10);
    EXPECT_TRUE(device.grabs.empty()) << "nothing is left to copy";
    multi.GrabPixels(0, 0, 10, 10);
    ASSERT_EQ(device.grabs.size(), 1u);
    EXPECT_EQ(device.grabs[0].color, multi.GetResolvedColorSurface());
}

TEST(RenderTexture, TheDeviceEntriesRecreateCreatedTexturesAndMakeTheBackBufferActive)
{
    RecordingDevice device;
    // Fills the hooks that the device layer calls. The test goes through them and not through
    // RenderTexture directly.
    InstallTexturesWiring();
    RenderTexture created(16, 16, 0, 0);
    RenderTexture idle(16, 16, 0, 0);
    ASSERT_TRUE(created.Create());
    const TextureID before = created.GetColorTextureID();
    RenderTexture::SetActive(&created);
    EXPECT_EQ(GetActiveRenderTexture(), &created);

    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    hooks.recreateAllRenderTextures();
    EXPECT_TRUE(created.IsCreated());
    // A differing id proves that the surfaces were really released and made again, not merely
    // kept.
    EXPECT_NE(created.GetColorTextureID(), before) << "made anew on the device";
    EXPECT_FALSE(idle.IsCreated()) << "only created textures come back";

    hooks.setBackBufferActive(0, -1);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
    ASSERT_FALSE(device.targets.empty());
    EXPECT_EQ(device.targets.back(), device.GetBackBufferColorSurface());
    // The hooks are global and would outlive this test, so they are taken out again.
    SetGfxDeviceHooks(nullptr);
}

TEST(RenderTexture, ADestroyedActiveTextureLeavesTheBackBufferActive)
{
    {
        // The destructor has to clear the active pointer, or it would go on pointing at a texture
        // whose scope has ended.
        RenderTexture texture(4, 4, 0, 0);
        RenderTexture::SetActive(&texture);
    }
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}

TEST(DefaultTextureValues, EveryDimensionAnswersNoTextureOfItsOwnDimension)
{
    for (int32_t dimension = 2; dimension <= 6; ++dimension)
    {
        const DefaultTextureValue& value = DefaultTextureValues::Get(dimension);
        EXPECT_EQ(value.textureId, 0);
        EXPECT_EQ(value.dimension, dimension);
    }
    // A dimension outside 2 to 6 falls back to the entry for dimension 2.
    EXPECT_EQ(DefaultTextureValues::Get(99).dimension, 2);
}
} // namespace
