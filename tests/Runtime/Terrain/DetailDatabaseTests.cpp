// The detail database: density writes (clamped, empty slots dropped, dirty
// marks only where counts change, the patch window's edges), reads, the
// layers a rectangle touches, validation against the prototypes, the errors
// of bad layers and zero resolution, and the defaults.

#include <gtest/gtest.h>

#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

const DetailDatabase* s_Heard = nullptr;

class DetailDatabaseTest : public TerrainFixture
{
protected:
    // 2 x 2 patches of 4 samples (8 x 8 samples), `prototypes` prototypes,
    // a user listening.
    DetailDatabase& Details(int32_t prototypes = 3)
    {
        TerrainData* terrain = MakeTerrain();
        MakeUser(*terrain);
        DetailDatabase& details = terrain->GetDetailDatabase();
        details.SetDetailResolution(2, 4);
        std::vector<DetailPrototype> list(static_cast<size_t>(prototypes));
        details.SetDetailPrototypes(list.data(), prototypes);
        Events().clear();
        return details;
    }
    static std::vector<int32_t> Map(int32_t width, int32_t height, int32_t value)
    {
        return std::vector<int32_t>(size_t(width * height), value);
    }
};

TEST_F(DetailDatabaseTest, WritesClampAndReadBackAndAllZeroSlotsGo)
{
    DetailDatabase& details = Details();
    std::vector<int32_t> map = Map(8, 8, 7);
    map[0] = 300;
    map[9] = -4;
    details.SetLayers(0, 0, 8, 8, 1, map.data());
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 16"}));
    std::vector<int32_t> read = Map(8, 8, -1);
    details.GetLayer(0, 0, 8, 8, 1, read.data());
    EXPECT_EQ(read[0], 255);
    EXPECT_EQ(read[9], 0);
    EXPECT_EQ(read[63], 7);
    const DetailPatch& first = details.GetPatches()[0];
    ASSERT_EQ(first.layerIndices.size(), 1u);
    EXPECT_EQ(first.numberOfObjects.size(), 16u);
    // Sample (1, 1) of patch (0, 0) at x + S * y.
    EXPECT_EQ(first.numberOfObjects[1 + 4 * 1], 0);
    EXPECT_EQ(first.numberOfObjects[0], 255);

    // Another layer after it, then the first one cleared from patch (0, 0).
    details.SetLayers(0, 0, 4, 4, 2, Map(4, 4, 1).data());
    details.SetLayers(0, 0, 4, 4, 1, Map(4, 4, 0).data());
    ASSERT_EQ(first.layerIndices.size(), 1u);
    EXPECT_EQ(first.layerIndices[0], 2);
    EXPECT_EQ(first.numberOfObjects.size(), 16u);
    EXPECT_EQ(first.numberOfObjects[15], 1);
    // A layer a patch never held reads as the map was.
    std::vector<int32_t> untouched = Map(4, 4, -1);
    details.GetLayer(4, 4, 4, 4, 2, untouched.data());
    EXPECT_EQ(untouched, Map(4, 4, -1));
}

TEST_F(DetailDatabaseTest, OnlyChangedCountsMarkAPatchAndTheChangeIsSentEitherWay)
{
    DetailDatabase& details = Details();
    details.SetLayers(0, 0, 8, 8, 0, Map(8, 8, 3).data());
    s_Heard = &details;
    TerrainListener::OnMessage() = [](int32_t)
    {
        for (const DetailPatch& patch : s_Heard->GetPatches())
            Events().push_back(patch.dirty ? "dirty" : "clean");
    };
    Events().clear();
    details.SetLayers(0, 0, 8, 8, 0, Map(8, 8, 3).data());
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 16", "clean", "clean", "clean", "clean"}));
    Events().clear();
    std::vector<int32_t> one = Map(1, 1, 4);
    details.SetLayers(5, 1, 1, 1, 0, one.data());
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 16", "clean", "dirty", "clean", "clean"}));
    for (const DetailPatch& patch : details.GetPatches())
        EXPECT_FALSE(patch.dirty) << "reset after the notification";
}

TEST_F(DetailDatabaseTest, ThePatchWindowStopsAtBoundariesAndEdges)
{
    DetailDatabase& details = Details();
    // Ending on the boundary: the next patches' ranges are empty.
    details.SetLayers(0, 0, 4, 4, 1, Map(4, 4, 2).data());
    const dynamic_array<DetailPatch>& patches = details.GetPatches();
    EXPECT_EQ(patches[0].layerIndices.size(), 1u);
    for (uint32_t p : {1u, 2u, 3u})
        EXPECT_TRUE(patches[p].layerIndices.empty()) << p;
    // Past the far edge: cut at the last patch.
    details.SetLayers(6, 6, 10, 10, 2, Map(10, 10, 5).data());
    EXPECT_TRUE(patches[1].layerIndices.empty());
    ASSERT_EQ(patches[3].layerIndices.size(), 1u);
    EXPECT_EQ(patches[3].numberOfObjects[2 + 4 * 2], 5);
    EXPECT_EQ(patches[3].numberOfObjects[1 + 4 * 1], 0);
    // Starting past it: nothing to write, nothing read outside the map.
    details.SetLayers(20, 20, 2, 2, 0, Map(2, 2, 9).data());
    EXPECT_EQ(patches[3].layerIndices.size(), 1u);

    int32_t layers[3] = {-1, -1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 8, 8, layers), 2);
    EXPECT_EQ(layers[0], 1);
    EXPECT_EQ(layers[1], 2);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 3, 3, nullptr), 1);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 4, 4, nullptr), 1);
}

TEST_F(DetailDatabaseTest, BadLayersAndZeroResolutionAreRefusedWithTheirErrors)
{
    DetailDatabase& details = Details();
    std::vector<int32_t> map = Map(2, 2, 1);
    struct Case
    {
        int32_t layer;
        bool zeroResolution;
        const char* error;
    } cases[] = {
        {3, false, "Detail index out of bounds in DetailDatabase.SetLayers"},
        {-1, false, "Detail index out of bounds in DetailDatabase.SetLayers"},
        {0, true, "Terrain has zero detail resolution"},
    };
    for (const Case& c : cases)
    {
        if (c.zeroResolution)
            details.SetDetailResolution(0, 4);
        LogCapture log;
        Events().clear();
        details.SetLayers(0, 0, 2, 2, c.layer, map.data());
        EXPECT_EQ(Lines(log), (std::vector<std::string>{c.error})) << c.layer;
        EXPECT_TRUE(Events().empty()) << c.layer;
    }
    LogCapture log;
    std::vector<int32_t> read = Map(2, 2, -1);
    details.GetLayer(0, 0, 2, 2, 0, read.data());
    int32_t out[1] = {-1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 2, 2, out), 0);
    EXPECT_EQ(log.Count("Terrain has zero detail resolution"), 2);
    EXPECT_EQ(read, Map(2, 2, -1));
    EXPECT_EQ(out[0], -1);
}

TEST_F(DetailDatabaseTest, ValidationDropsLayersPastThePrototypesOnceEach)
{
    DetailDatabase& details = Details(3);
    details.SetLayers(0, 0, 8, 8, 2, Map(8, 8, 1).data());
    details.SetLayers(0, 0, 8, 4, 1, Map(8, 4, 1).data());
    details.SetLayers(0, 0, 4, 4, 0, Map(4, 4, 1).data());
    DetailPrototype only;
    details.SetDetailPrototypes(&only, 1);
    EXPECT_EQ(Events().back(), "message 8");
    {
        LogCapture log;
        Events().clear();
        details.ValidateDetails();
        EXPECT_EQ(Lines(log), (std::vector<std::string>{"Detail removed: invalid detail layer 1",
                                                        "Detail removed: invalid detail layer 2"}));
    }
    EXPECT_TRUE(Events().empty());
    const dynamic_array<DetailPatch>& patches = details.GetPatches();
    ASSERT_EQ(patches[0].layerIndices.size(), 1u);
    EXPECT_EQ(patches[0].layerIndices[0], 0);
    EXPECT_EQ(patches[0].numberOfObjects.size(), 16u);
    for (uint32_t p : {1u, 2u, 3u})
    {
        EXPECT_TRUE(patches[p].layerIndices.empty()) << p;
        EXPECT_TRUE(patches[p].numberOfObjects.empty()) << p;
    }
    LogCapture editorOnly;
    details.RemoveDetailPrototype(0);
    EXPECT_EQ(Lines(editorOnly), (std::vector<std::string>{"only implemented in editor"}));
    EXPECT_EQ(details.GetDetailPrototypes().size(), 1u);
}

TEST_F(DetailDatabaseTest, DefaultsAndANewResolutionDiscardTheDensities)
{
    TerrainData* terrain = Make<TerrainData>();
    const DetailDatabase& fresh = terrain->GetDetailDatabase();
    EXPECT_EQ(fresh.GetPatchCount(), 0);
    EXPECT_EQ(fresh.GetPatchSamples(), 8);
    EXPECT_TRUE(fresh.IsPrototypesDirty());
    EXPECT_EQ(fresh.GetWavingGrassTint(), ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f));
    EXPECT_EQ(fresh.GetWavingGrassSpeed(), 0.5f);
    Random& random = terrain->GetDetailDatabase().GetRandom();
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 1812433254u);
    EXPECT_EQ(random.w, 1900727103u);
    DetailPrototype prototype;
    EXPECT_EQ(prototype.healthyColor, ColorRGBAf(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f));
    EXPECT_EQ(prototype.dryColor, ColorRGBAf(205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1.0f));
    EXPECT_EQ(prototype.renderMode, kDetailGrass);

    DetailDatabase& details = Details();
    details.SetLayers(0, 0, 8, 8, 1, Map(8, 8, 2).data());
    details.SetDetailResolution(3, 5);
    EXPECT_EQ(details.GetResolution(), 15);
    ASSERT_EQ(details.GetPatches().size(), 9u);
    for (const DetailPatch& patch : details.GetPatches())
        EXPECT_TRUE(patch.layerIndices.empty());
}
} // namespace
