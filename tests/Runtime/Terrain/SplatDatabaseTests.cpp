// The splat database: alphamap textures following the layers, alphamap reads
// and writes, the bytes the base map weighs with (resolution adoption and
// mismatches), the textures made on awake; and the base map with its
// companion: sizes, white without layers, the byte blend without carries,
// the linear blend, missing and alpha-less layer textures, a failing resize
// and the loading thread's mode.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Builds terrains with small splat databases, drives them through layer, resolution, paint and
// load calls, and checks the resulting texels, sizes, flags and logs exactly. Tests get a database
// from Splats, which sets resolutions and layers and records it for cleanup, then change weights
// with Paint and read the result with BaseTexel. Paint only changes the alphamaps, so tests that
// paint call RecalculateBasemap before reading the base map. The colour space provider is global
// state, so it is reset after every test.
class SplatDatabaseTest : public TerrainFixture
{
protected:
    void TearDown() override
    {
        // The provider outlives a single test, so leaving the linear one installed would change
        // the blends of the tests that follow.
        SetActiveColorSpaceProvider(nullptr);
        // The recorded pointers lead into terrain data, so the alphamap textures are collected
        // through them before the base class tears down its own objects.
        for (SplatDatabase* splats : m_WithTextures)
            for (int32_t t = 0; t < splats->GetAlphaTextureCount(); ++t)
                DestroyAndFreeObject(splats->GetAlphamapTexture(t));
        TerrainFixture::TearDown();
    }
    // A terrain whose splat database has `layers` layers over `textures`
    // (null entries allowed) and the given resolutions.
    SplatDatabase& Splats(TerrainData& terrain, std::vector<Texture2D*> textures, int32_t alphamap = 16,
                          int32_t baseMap = 32)
    {
        // Resolutions go in before the layers, so the textures made for the layers already have
        // the requested size.
        SplatDatabase& splats = terrain.GetSplatDatabase();
        splats.SetAlphamapResolution(alphamap);
        splats.SetBaseMapResolution(baseMap);
        std::vector<SplatPrototype> layers(textures.size());
        for (size_t i = 0; i < textures.size(); ++i)
            layers[i].texture = PPtr<Texture2D>(textures[i]);
        splats.SetSplatPrototypes(layers.data(), int32_t(layers.size()));
        m_WithTextures.push_back(&splats);
        return splats;
    }
    // Every alphamap texel the same weights (one per layer, 0..255).
    static void Paint(SplatDatabase& splats, const std::vector<int32_t>& weights)
    {
        // Values run row by row with the weights of one texel side by side, so `weights` needs
        // exactly one entry per layer. Dividing by 255 lets each weight come back as the same
        // byte.
        const int32_t resolution = splats.GetAlphamapResolution();
        std::vector<float> values;
        for (int32_t p = 0; p < resolution * resolution; ++p)
            for (int32_t w : weights)
                values.push_back(float(w) / 255.0f);
        splats.SetAlphamaps(0, 0, resolution, resolution, values.data());
    }
    static ColorRGBA32 BaseTexel(const SplatDatabase& splats, int32_t x, int32_t y, bool companion = false)
    {
        // Copies the whole top mip and picks one texel, row by row from the texture's own width,
        // because the companion can be smaller than the base map.
        Texture2D* texture = companion ? splats.GetMetallicBaseMap() : splats.GetBaseMap();
        std::vector<ColorRGBA32> texels(size_t(texture->GetDataWidth() * texture->GetDataHeight()));
        texture->GetPixels32(0, texels.data(), int32_t(texels.size()));
        return texels[size_t(y * texture->GetDataWidth() + x)];
    }
    // One colour everywhere makes the sampled value independent of tiling and filtering, so a test
    // sees only the blend arithmetic.
    Texture2D* Solid(ColorRGBA32 color, TextureFormat format = kTexFormatRGBA32)
    {
        return MakeTexture(
            4, 4, [color](int32_t, int32_t) { return color; }, format);
    }
    // Not owned. A test that gets a database without Splats has to add it here itself, or its
    // alphamap textures are not destroyed.
    std::vector<SplatDatabase*> m_WithTextures;
};

TEST_F(SplatDatabaseTest, AlphamapTexturesFollowTheLayers)
{
    TerrainData* terrain = MakeTerrain();
    // One texture holds four layers, one per channel, so five layers need a second texture of
    // which only the red channel is used.
    SplatDatabase& splats = Splats(*terrain, std::vector<Texture2D*>(5, nullptr));
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    for (int32_t t = 0; t < 2; ++t)
    {
        Texture2D* texture = splats.GetAlphamapTexture(t);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), "SplatAlpha " + std::to_string(t));
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_TRUE(texture->HasMipMap());
        EXPECT_TRUE((texture->GetSettings().m_WrapMode == 1));
        EXPECT_EQ(texture->GetDataWidth(), 16);
    }
    EXPECT_EQ(splats.GetAlphamapTexture(2), nullptr);
    EXPECT_EQ(splats.GetAlphamapTexture(-1), nullptr);
    // Starting from -1 exposes any entry the read leaves untouched. Fresh alphamaps give layer 0
    // the full weight, which is every fifth value here.
    std::vector<float> weights(2 * 2 * 5, -1.0f);
    splats.GetAlphamaps(3, 4, 2, 2, weights.data());
    for (size_t i = 0; i < weights.size(); ++i)
        EXPECT_EQ(weights[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    // Eight layers, then three: the second texture goes.
    std::vector<SplatPrototype> eight(8);
    // Eight layers fill both textures exactly, so the count stays at two.
    splats.SetSplatPrototypes(eight.data(), 8);
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    // The ID is taken while the texture exists, since the pointer can't be used after the shrink.
    // Looking it up later shows the object was destroyed and not just dropped from the list.
    const int32_t second = splats.GetAlphamapTexture(1)->GetInstanceID();
    splats.SetSplatPrototypes(eight.data(), 3);
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    EXPECT_EQ(FindObjectInInstanceIDMap(second), nullptr);
}

TEST_F(SplatDatabaseTest, WritingALastTextureOfOneLayerZeroesItsOtherChannels)
{
    TerrainData* terrain = MakeTerrain();
    SplatDatabase& splats = Splats(*terrain, std::vector<Texture2D*>(5, nullptr));
    Texture2D* second = splats.GetAlphamapTexture(1);
    // Writes straight into the texture, past the database, so that green, blue and alpha hold
    // values although no layer owns them.
    std::vector<ColorRGBAf> full(16 * 16, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    second->SetPixels(0, 0, 16, 16, full.data(), full.size(), 0, 0);
    // Cleared so that the check below proves SetAlphamaps raised the flag itself.
    splats.SetBasemapDirty(false);
    // The fifth weight belongs to layer 4, the red channel of the second texture. The three
    // channels after it have no layer and must come out as zero, not keep 0.4, 0.6 and 0.8.
    const std::vector<float> in = {0.0f, 0.25f, 0.25f, 0.0f, 0.5f};
    splats.SetAlphamaps(2, 3, 1, 1, in.data());
    EXPECT_TRUE(splats.IsBasemapDirty());
    const ColorRGBAf texel = second->GetPixel(0, 2, 3);
    EXPECT_NEAR(texel.r, 0.5f, 1.0f / 255);
    EXPECT_EQ(texel.g, 0.0f);
    EXPECT_EQ(texel.b, 0.0f);
    EXPECT_EQ(texel.a, 0.0f);
    EXPECT_NEAR(second->GetPixel(0, 5, 5).g, 0.4f, 1.0f / 255) << "outside the block nothing changes";
    std::vector<float> out(5);
    splats.GetAlphamaps(2, 3, 1, 1, out.data());
    EXPECT_NEAR(out[2], 0.25f, 1.0f / 255);
    EXPECT_NEAR(out[4], 0.5f, 1.0f / 255);
}

TEST_F(SplatDatabaseTest, TheFirstTexturesWidthWinsBeforeTheOthersAreCompared)
{
    TerrainData* terrain = MakeTerrain();
    SplatDatabase& splats = Splats(*terrain, std::vector<Texture2D*>(5, nullptr));
    // Layer 4 gets a visible weight of 128, so its later reading of 0 shows that the second
    // texture was left out.
    Paint(splats, {255, 0, 0, 0, 128});
    Texture2D* first = splats.GetAlphamapTexture(0);
    // Now the first texture is 32 wide while the second and the resolution setting are still 16.
    first->Resize(32, 32, kTexFormatARGB32, true);
    std::vector<ColorRGBAf> red(32 * 32, ColorRGBAf(1, 0, 0, 0));
    first->SetPixels(0, 0, 32, 32, red.data(), red.size(), 0, 0);
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The first texture is compared with the setting, and its 32 is adopted with a warning. The
    // second is then compared with 32 instead of the old 16, so it fails although it matched the
    // setting before.
    splats.GetAlphamapBytes(bytes, false);
    EXPECT_EQ(log.Count("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please "
                        "resave the terrain asset."),
              1);
    EXPECT_EQ(log.Count("splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."), 1);
    EXPECT_EQ(log.Count("splatdatabase alphamap 1 is invalid"), 1);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    EXPECT_EQ(splats.GetAlphamapResolution(), 32);
    // Five bytes per texel at the adopted size: 32 * 32 * 5 = 5120. Layer 4 keeps its slot and
    // reads as 0.
    ASSERT_EQ(bytes.size(), 32u * 32u * 5u);
    for (uint32_t p = 0; p < 32 * 32; ++p)
    {
        ASSERT_EQ(bytes[5 * p], 255) << p;
        ASSERT_EQ(bytes[5 * p + 4], 0) << p;
    }

    // A new resolution paints everything back onto layer 0.
    splats.SetAlphamapResolution(16);
    std::vector<float> weights(16 * 16 * 5);
    splats.GetAlphamaps(0, 0, 16, 16, weights.data());
    for (size_t i = 0; i < weights.size(); ++i)
        ASSERT_EQ(weights[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(SplatDatabaseTest, AwakeCompletesTheAlphamapTexturesOfStoredLayers)
{
    TerrainData* source = MakeTerrain();
    Splats(*source, std::vector<Texture2D*>(5, nullptr));
    // Saved with its textures, then read back through an altered type tree. The renamed field
    // finds no match in the reader, so the layers arrive without their alphamap textures.
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);
    // Stored without its alphamap textures: their field under another name.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*source, tree, 0);
    const TypeTreeIterator textures = tree.Root().FindByPath("m_SplatDatabase.m_AlphaTextures");
    ASSERT_FALSE(textures.IsNull());
    tree.SetFieldName(textures.GetNodeIndex(), "m_SomethingElse");
    TerrainData* copy = Make<TerrainData>();
    ASSERT_TRUE(fuzzobjects::ReadMatching(*copy, tree, native));
    SplatDatabase& splats = copy->GetSplatDatabase();
    EXPECT_EQ(splats.GetAlphaTextureCount(), 0);
    EXPECT_EQ(splats.GetAlphamapTexture(0), nullptr);
    // Recorded before the textures are made, so they are cleaned up even if an assertion ends the
    // test early.
    m_WithTextures.push_back(&splats);
    // Two textures are made for the five stored layers, with layer 0 at full weight and layer 4 at
    // zero, and the base map is marked for a rebuild.
    splats.EnsureAlphamapTextures();
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    EXPECT_EQ(std::string(splats.GetAlphamapTexture(1)->GetName()), "SplatAlpha 1");
    EXPECT_EQ(splats.GetAlphamapTexture(0)->GetPixel(0, 7, 7).r, 1.0f);
    EXPECT_EQ(splats.GetAlphamapTexture(1)->GetPixel(0, 7, 7).r, 0.0f);
    EXPECT_TRUE(splats.IsBasemapDirty());
    EXPECT_TRUE(splats.AreTexturesLoaded() == false) << "the layers name no texture";
}

TEST_F(SplatDatabaseTest, BaseTextureSizesAndTheWhiteOfNoLayers)
{
    struct Case
    {
        // The expected companion sizes fit a quarter of the base map, capped by the alphamap
        // resolution: 1024 / 4 = 256, 64 / 4 = 16, and 16 cut down to 8.
        int32_t baseMap, alphamap, companion;
    } cases[] = {{1024, 512, 256}, {64, 512, 16}, {64, 8, 8}};
    for (const Case& c : cases)
    {
        TerrainData* terrain = MakeTerrain();
        SplatDatabase& splats = Splats(*terrain, {}, c.alphamap, c.baseMap);
        ASSERT_NE(splats.GetBaseMap(), nullptr);
        EXPECT_EQ(splats.GetBaseMap()->GetDataWidth(), c.baseMap);
        EXPECT_EQ(splats.GetBaseMap()->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_TRUE(splats.GetBaseMap()->HasMipMap());
        EXPECT_EQ(splats.GetMetallicBaseMap()->GetDataWidth(), c.companion);
        EXPECT_EQ(splats.GetBaseMap()->GetHideFlags(), uint32_t(kHideAndDontSave));
        EXPECT_FALSE(splats.IsBasemapDirty());
    }
    TerrainData* terrain = MakeTerrain();
    SplatDatabase& splats = Splats(*terrain, {});
    EXPECT_EQ(BaseTexel(splats, 3, 9), ColorRGBA32(255, 255, 255, 255));
    // With no layers the companion is cleared to zero while the base map is white.
    EXPECT_EQ(BaseTexel(splats, 7, 2, true), ColorRGBA32(0, 0, 0, 0));
}

TEST_F(SplatDatabaseTest, ByteBlendsNeverCarryAndMissingTexturesBlendWhite)
{
    TerrainData* terrain = MakeTerrain();
    Texture2D* white = Solid(ColorRGBA32(255, 255, 255, 255));
    SplatDatabase& splats = Splats(*terrain, {white, white, white, white});
    // The weights add up to 255, so a full blend of white would be 255 without the truncation.
    Paint(splats, {64, 64, 64, 63});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    splats.GetAlphamapBytes(bytes, false);
    ASSERT_EQ(bytes[3], 63) << "the painted weights";
    splats.RecalculateBasemap(false);
    // 3 x ((255 * 64) >> 8) + ((255 * 63) >> 8) in every channel.
    EXPECT_EQ(BaseTexel(splats, 5, 6), ColorRGBA32(251, 251, 251, 251));
    EXPECT_EQ(splats.GetBaseMap()->GetStoredColorSpace(), 0);

    TerrainData* missing = MakeTerrain();
    LogCapture log;
    // The capture is already running because setting the layers logs the warning. The lone layer
    // has weight 255, so white blends to (255 * 255) >> 8 = 254.
    SplatDatabase& lone = Splats(*missing, {nullptr});
    EXPECT_GE(log.Count("TerrainData is missing splat texture 0."), 1);
    EXPECT_EQ(BaseTexel(lone, 1, 1), ColorRGBA32(254, 254, 254, 254));
}

TEST_F(SplatDatabaseTest, LinearBlendsOfSRGBLayersGiveASoleLayerBack)
{
    SetActiveColorSpaceProvider([] { return int(kLinearColorSpace); });
    TerrainData* terrain = MakeTerrain();
    Texture2D* colour = Solid(ColorRGBA32(200, 100, 37, 255));
    // Marks the texture as sRGB, so its texels are decoded before the blend and the result is
    // encoded again.
    colour->SetStoredColorSpace(1);
    Texture2D* other = Solid(ColorRGBA32(0, 0, 0, 0));
    SplatDatabase& splats = Splats(*terrain, {colour, other});
    Paint(splats, {255, 0});
    splats.RecalculateBasemap(false);
    // A sole layer at full weight must survive the round trip within one step. Without the
    // encoding, the 100 would stay near its linear value of about 32.
    const ColorRGBA32 texel = BaseTexel(splats, 4, 4);
    for (const auto& [got, wanted] :
         {std::pair{texel.r, 200}, std::pair{texel.g, 100}, std::pair{texel.b, 37}, std::pair{texel.a, 255}})
        EXPECT_NEAR(int(got), wanted, 1);
    EXPECT_EQ(splats.GetBaseMap()->GetStoredColorSpace(), 1);
    EXPECT_EQ(splats.GetColorSpace(), int(kLinearColorSpace));
}

TEST_F(SplatDatabaseTest, SmoothnessFillsOnlyAlphaLessLayersAndTheCompanionWeighsTheMaterialValues)
{
    struct Case
    {
        TextureFormat format;
        bool metallic;
        uint8_t alpha;
        ColorRGBA32 companion;
    } cases[] = {
        // (127 * 255) >> 8 from smoothness 0.5; the stored alpha 200 kept.
        {kTexFormatRGB24, false, 126, ColorRGBA32(50, 101, 152, 254)},
        {kTexFormatRGBA32, false, 199, ColorRGBA32(50, 101, 152, 254)},
        {kTexFormatRGBA32, true, 199, ColorRGBA32(203, 203, 203, 254)},
    };
    for (const Case& c : cases)
    {
        TerrainData* terrain = MakeTerrain();
        SplatDatabase& splats = Splats(*terrain, {Solid(ColorRGBA32(10, 20, 30, 200), c.format)});
        // Starts from the stored layer to keep its texture, and changes only the material values.
        SplatPrototype layer = splats.GetSplatPrototypes()[0];
        layer.smoothness = 0.5f;
        layer.specularMetallic = Vector4f(0.2f, 0.4f, 0.6f, 0.8f);
        // Set ahead of the layers, because the test relies on SetSplatPrototypes to bring both
        // base textures up to date and never recalculates them itself.
        splats.SetMaterialRequirements(c.metallic, true);
        splats.SetSplatPrototypes(&layer, 1);
        EXPECT_EQ(BaseTexel(splats, 2, 2).a, c.alpha) << c.format << c.metallic;
        EXPECT_EQ(BaseTexel(splats, 1, 3, true), c.companion) << c.format << c.metallic;
    }
}

TEST_F(SplatDatabaseTest, UnusableTileSizesAndTerrainSizesCountAsOneTile)
{
    // Stripes along x: a tiling shows as a different pattern.
    Texture2D* stripes = MakeTexture(
        8, 8, [](int32_t x, int32_t) { return x % 4 < 2 ? ColorRGBA32(250, 0, 0, 255) : ColorRGBA32(0, 0, 250, 255); });
    struct Case
    {
        // Zero, negative zero, NaN and infinity can't give a usable tile count, whether they come
        // from the tile size or the terrain size. The offset must then have no effect either,
        // which is why these rows carry offsets such as 5, 3 and NaN.
        Vector3f terrainSize;
        Vector2f tileSize, tileOffset;
    } cases[] = {
        {Vector3f(32, 10, 32), Vector2f(32, 32), Vector2f(0, 0)}, // one tile: the reference
        {Vector3f(32, 10, 32), Vector2f(0, std::numeric_limits<float>::infinity()), Vector2f(5, 5)},
        {Vector3f(32, 10, 32), Vector2f(std::nanf(""), -0.0f), Vector2f(std::nanf(""), 1)},
        {Vector3f(0, 10, std::numeric_limits<float>::infinity()), Vector2f(15, 15), Vector2f(3, 3)},
        {Vector3f(32, 10, 32), Vector2f(1e-30f, 1e-30f), Vector2f(0, 0)},
    };
    std::vector<ColorRGBA32> reference;
    for (const Case& c : cases)
    {
        TerrainData* terrain = MakeTerrain(33, c.terrainSize);
        SplatDatabase& splats = Splats(*terrain, {stripes});
        SplatPrototype layer = splats.GetSplatPrototypes()[0];
        layer.tileSize = c.tileSize;
        layer.tileOffset = c.tileOffset;
        splats.SetSplatPrototypes(&layer, 1);
        std::vector<ColorRGBA32> texels(32 * 32);
        splats.GetBaseMap()->GetPixels32(0, texels.data(), int32_t(texels.size()));
        // The first row supplies the reference and has to stay first. The last row is left out of
        // the comparison: 32 / 1e-30 is a finite but huge tile count, so it only has to run
        // through. Its index must follow if rows are added.
        if (reference.empty())
            reference = texels;
        else if (&c != &cases[4])
            EXPECT_TRUE(texels == reference) << c.tileSize.x << " " << c.terrainSize.x;
    }
}

TEST_F(SplatDatabaseTest, AFailingResizeKeepsTheOldTextures)
{
    TerrainData* terrain = MakeTerrain();
    SplatDatabase& splats = Splats(*terrain, {});
    Texture2D* baseMap = splats.GetBaseMap();
    // A texture that isn't readable can't be resized, which forces the failure.
    baseMap->SetIsReadable(false);
    // Raised by hand so that the last check shows a failed resize doesn't clear it, leaving the
    // rebuild still due.
    splats.SetBasemapDirty(true);
    LogCapture log;
    splats.SetBaseMapResolution(64);
    EXPECT_EQ(log.Count("Unable to create base map"), 1);
    EXPECT_EQ(splats.GetBaseMap(), baseMap);
    EXPECT_EQ(baseMap->GetDataWidth(), 32);
    EXPECT_TRUE(splats.IsBasemapDirty());
}

TEST_F(SplatDatabaseTest, TheLoadingThreadsModeWaitsForEveryTextureAndRegistersNothing)
{
    TerrainData* terrain = Make<TerrainData>();
    terrain->GetHeightmap().SetResolution(33);
    SplatDatabase& splats = terrain->GetSplatDatabase();
    SplatPrototype layer;
    // An ID with no loaded object behind it, standing for a layer texture that has yet to arrive.
    layer.texture = PPtr<Texture2D>::FromInstanceID(987654);
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(32);
    splats.SetSplatPrototypes(&layer, 1);
    m_WithTextures.push_back(&splats);
    // Removes whatever base textures the setters made, so the null check below is about the
    // loading thread's mode alone.
    splats.DestroyBaseTextures();
    splats.SetBasemapDirty(true);
    // With true, a layer texture that isn't there yet stops the work: nothing is created and the
    // flag stays up. The ordinary mode blends white in its place.
    splats.RecalculateBasemap(true);
    EXPECT_EQ(splats.GetBaseMap(), nullptr);
    EXPECT_TRUE(splats.IsBasemapDirty());

    layer.texture = PPtr<Texture2D>(Solid(ColorRGBA32(9, 8, 7, 6)));
    splats.SetSplatPrototypes(&layer, 1);
    splats.DestroyBaseTextures();
    // The texture now exists, so the base map and its companion are built here, but with instance
    // ID 0, meaning they are not registered as objects yet.
    terrain->AwakeAfterLoadOnLoadingThread();
    ASSERT_NE(splats.GetBaseMap(), nullptr);
    EXPECT_EQ(splats.GetBaseMap()->GetInstanceID(), 0);
    EXPECT_EQ(splats.GetMetallicBaseMap()->GetInstanceID(), 0);
    EXPECT_TRUE(terrain->GetDetailDatabase().IsPrototypesDirty());
    // Registration is left to this second step, which gives both textures their IDs. The hide
    // flags and wrap mode are checked after it.
    splats.AwakeAfterLoad();
    EXPECT_NE(splats.GetBaseMap()->GetInstanceID(), 0);
    EXPECT_EQ(splats.GetBaseMap()->GetHideFlags(), uint32_t(kHideAndDontSave));
    EXPECT_TRUE(splats.GetMetallicBaseMap()->GetSettings().m_WrapMode == 1);
}
} // namespace
