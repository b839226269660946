// TerrainData's stored form: every reader gives back the writer's bytes, the
// version-1 layouts' conversions (heightmap tables recomputed, prototype
// meshes from their references, the scaled-prototype upgrade), damaged
// stored values reset with one error naming the asset and its file, and the
// tree record's stored size and byte order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "Support/LogCapture.h"
#include "Support/TransferBytes.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/TerrainStoredForms.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Checks storage by round trip: a sample terrain is written to bytes, read into a fresh object
// and, in the round-trip tests, written again to be compared byte for byte. Filled makes the
// sample and remembers it for TearDown. The conversion test reads one set of bytes through two
// type trees, so that differences come from the layout's version alone. The damage test patches
// one word in a copy of the bytes, using the type tree to find its place, and checks both the log
// and the repaired values.
class TerrainStoredFormTest : public TerrainFixture
{
protected:
    void TearDown() override
    {
        // The sample textures have to go while the terrains that refer to them still exist; the
        // base TearDown destroys those terrains, after which the pointers in m_Filled dangle.
        for (TerrainData* terrain : m_Filled)
            terrainforms::DestroySampleTextures(*terrain);
        TerrainFixture::TearDown();
    }
    // Make already puts the terrain in the fixture's object list, which owns it; m_Filled is a
    // second, non-owning record. The default of 5 splat layers is the depth the reader test
    // expects.
    TerrainData* Filled(int32_t splatLayers = 5)
    {
        TerrainData* terrain = Make<TerrainData>();
        terrain->SetName("Hills");
        terrainforms::FillSample(*terrain, splatLayers);
        m_Filled.push_back(terrain);
        return terrain;
    }
    // Overwrites four stored bytes in the machine's own byte order, so it suits native streams and
    // not swapped ones. A negative offset fails the assertion, which leaves this helper but not
    // the calling test.
    static void PutWord(std::vector<uint8_t>& bytes, int64_t at, int32_t value)
    {
        ASSERT_GE(at, 0);
        std::memcpy(&bytes[size_t(at)], &value, 4);
    }
    std::vector<TerrainData*> m_Filled;
};

TEST_F(TerrainStoredFormTest, EveryReaderGivesBackTheWritersBytes)
{
    TerrainData* source = Filled();
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*source, tree, 0);
    // The swapped stream is made from the native one with the type tree, so both hold the same
    // values and the result of any mode below can be compared with `native`.
    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    const std::vector<uint8_t> swapped = swapper.Result();
    // Bit 1 of the mode picks the bytes: modes 0 and 1 read the native stream, 2 and 3 the swapped
    // one.
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        TerrainData* copy = Make<TerrainData>();
        fuzzobjects::ReadByMode(*copy, tree, (mode & 2) != 0 ? swapped : native, mode);
        // Writing the copy again brings even a swapped read back to native order. The getters
        // after it cover what equal bytes cannot show: a field missed by the writer and the reader
        // alike.
        EXPECT_EQ(fuzzobjects::Write(*copy), native) << int(mode);
        EXPECT_EQ(copy->GetHeightmap().GetRawHeight(5, 7), source->GetHeightmap().GetRawHeight(5, 7)) << int(mode);
        EXPECT_EQ(copy->GetTreeDatabase().GetTreeCount(), 3) << int(mode);
        EXPECT_EQ(copy->GetSplatDatabase().GetDepth(), 5) << int(mode);
        // The sample has 2 x 2 patches of 8 x 8 samples, so this 16 x 16 rectangle spans all the
        // details.
        EXPECT_EQ(copy->GetDetailDatabase().GetSupportedLayers(0, 0, 16, 16, nullptr), 1) << int(mode);
    }
    EXPECT_EQ(tree.Root().FindByPath("m_Heightmap").GetNode().m_MetaFlag & 1, 1u);
    // Consecutive node indices mean that no other node lies between the two fields, so the trees
    // directly follow the grass speed.
    EXPECT_EQ(tree.Root().FindByPath("m_DetailDatabase.m_TreeInstances").GetNode().m_Index,
              tree.Root().FindByPath("m_DetailDatabase.m_WavingGrassSpeed").GetNode().m_Index + 1);
}

TEST_F(TerrainStoredFormTest, JsonGivesBackTheSameAsset)
{
    TerrainData* source = Filled();
    CoreString text;
    JsonSerialization::ToJson(*source, text, false);
    EXPECT_NE(std::string(text.c_str()).find("\"m_Heightmap\""), std::string::npos);
    TerrainData* copy = Make<TerrainData>();
    CoreString error;
    ASSERT_TRUE(JsonSerialization::FromJsonOverwrite(text, *copy, error)) << error.c_str();
    // Equal bytes require that the floats survive the way through text exactly.
    EXPECT_EQ(fuzzobjects::Write(*copy), fuzzobjects::Write(*source));
}

TEST_F(TerrainStoredFormTest, VersionOneLayoutsConvertWhileTheCurrentOneIsKept)
{
    TerrainData* source = Filled();
    // Stored tables that a recomputation would change: a delayed edit.
    const float peak = 1.0f;
    source->GetHeightmap().SetHeights(20, 20, 1, 1, &peak, true);
    GameObject* prefab = Make<GameObject>();
    Transform* transform = Make<Transform>();
    prefab->AddComponentInternal(transform);
    transform->SetLocalScale(Vector3f(2, 2, 2));
    // The first prototype refers to a prefab and the second to nothing, so a conversion that set
    // usePrototypeMesh without looking at the reference would fail on the second.
    DetailPrototype prototypes[2];
    prototypes[0].prototype = PPtr<GameObject>(prefab);
    source->GetDetailDatabase().SetDetailPrototypes(prototypes, 2);
    TreePrototype tree;
    tree.prefab = PPtr<GameObject>(prefab);
    TreePrototype trees[2] = {tree, tree};
    source->GetTreeDatabase().SetTreePrototypes(trees, 2);
    // Written after all the edits and read below with both trees: the data stays the same, and the
    // layout alone decides whether the conversions run.
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);

    TypeTree current(kMemTypeTree), version1(kMemTypeTree);
    GenerateTypeTreeForObject(*source, current, 0);
    ASSERT_TRUE(terrainforms::MakeVersion1Tree(*source, version1));
    // Sample (20, 20) lies in patch (1, 1) of level 0. The delayed edit leaves an infinite error
    // there, which serves as a marker: it survives a plain read and becomes finite once the table
    // is recomputed.
    const uint32_t edited = uint32_t(source->GetHeightmap().GetPatchIndex(1, 1, 0));
    struct Case
    {
        const TypeTree* tree;
        bool recomputed;
    } cases[] = {{&current, false}, {&version1, true}};
    for (const Case& c : cases)
    {
        TerrainData* copy = Make<TerrainData>();
        ASSERT_TRUE(fuzzobjects::ReadMatching(*copy, *c.tree, native));
        const float error = copy->GetHeightmap().GetPrecomputedErrors()[edited];
        EXPECT_EQ(std::isinf(error), !c.recomputed);
        const dynamic_array<DetailPrototype>& read = copy->GetDetailDatabase().GetDetailPrototypes();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].usePrototypeMesh, c.recomputed ? 1 : 0);
        EXPECT_EQ(read[1].usePrototypeMesh, 0);
        EXPECT_EQ(copy->GetTreeDatabase().GetScaledPrototypeUpgradeFlag(), c.recomputed);
        EXPECT_EQ(copy->GetTreeDatabase().NeedUpgradeScaledTreePrototypes(), c.recomputed);
    }
    // A read without a type tree takes the bytes as the current layout, so the marker must survive
    // here too.
    TerrainData* plain = Make<TerrainData>();
    ASSERT_TRUE(fuzzobjects::Read(*plain, native, false));
    EXPECT_TRUE(std::isinf(plain->GetHeightmap().GetPrecomputedErrors()[edited]));
}

TEST_F(TerrainStoredFormTest, DamagedStoredValuesAreResetWithOneErrorNamingTheAssetAndFile)
{
    TerrainData* source = Filled();
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*source, tree, 0);
    // A row damages one field and lists the values expected after the repair; the undamaged sample
    // has 1 level, resolutions 512 and 1024, and 2 patches of 8 samples per side. Splat
    // resolutions and samples per patch move to a limit: 5000 becomes 2048 or 1000, and 0 becomes
    // 16 or 1. A patch count of 3 would need 9 patches where 4 are stored, so the patches are
    // dropped and the count becomes 0.
    struct Case
    {
        const char* field;
        int32_t value;
        const char* problem;
        int32_t levels, alphamap, baseMap, patchCount, patchSamples;
    } cases[] = {
        {"m_Heightmap.m_Levels", 0, "its level count is outside 1..11", 1, 512, 1024, 2, 8},
        {"m_Heightmap.m_Levels", 12, "its level count is outside 1..11", 1, 512, 1024, 2, 8},
        {"m_Heightmap.m_Levels", 31, "its level count is outside 1..11", 1, 512, 1024, 2, 8},
        {"m_Heightmap.m_Levels", -1, "its level count is outside 1..11", 1, 512, 1024, 2, 8},
        {"m_Heightmap.m_Levels", 2, "its sample count does not match its size", 1, 512, 1024, 2, 8},
        {"m_SplatDatabase.m_AlphamapResolution", 5000, "a splat resolution of 5000", 1, 2048, 1024, 2, 8},
        {"m_SplatDatabase.m_BaseMapResolution", 0, "a splat resolution of 0", 1, 512, 16, 2, 8},
        {"m_DetailDatabase.m_PatchCount", 3, "do not match its patch count", 1, 512, 1024, 0, 8},
        {"m_DetailDatabase.m_PatchSamples", 0, "samples per patch are below 1", 1, 512, 1024, 2, 1},
        {"m_DetailDatabase.m_PatchSamples", 5000, "samples per patch are above 1000", 1, 512, 1024, 2, 1000},
    };
    for (const Case& c : cases)
    {
        // A fresh copy per row keeps one damage from reaching the next.
        std::vector<uint8_t> damaged = native;
        PutWord(damaged, terrainforms::FieldOffsetFinder(native, c.field).Find(tree), c.value);
        TerrainData* copy = Make<TerrainData>();
        LogCapture log;
        fuzzobjects::Read(*copy, damaged, false);
        // Called while the log is still capturing, so the counts below cover errors from the read
        // and from this check together.
        copy->CheckConsistency();
        // Another number of samples per patch also leaves the painted
        // patch's counts of the wrong size: it loses its layer, with an error
        // of its own.
        const bool samplesChanged = c.patchSamples != 8;
        // The copy was never given a name, so 'Hills' must already have been read from the bytes
        // when the error is logged.
        EXPECT_EQ(log.Count("Corrupt terrain data 'Hills' in 'MemoryStream': "), samplesChanged ? 2 : 1)
            << c.field << c.value;
        EXPECT_EQ(log.Count(c.problem), 1) << c.field << c.value;
        const Heightmap& heightmap = copy->GetHeightmap();
        EXPECT_EQ(heightmap.GetLevels(), c.levels) << c.field << c.value;
        EXPECT_EQ(heightmap.GetWidth(), 33) << c.field << c.value;
        EXPECT_EQ(heightmap.GetSamples().size(), 33u * 33u) << c.field << c.value;
        EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), uint32_t(heightmap.GetPatchCount()));
        EXPECT_EQ(copy->GetSplatDatabase().GetAlphamapResolution(), c.alphamap) << c.field << c.value;
        EXPECT_EQ(copy->GetSplatDatabase().GetBaseMapResolution(), c.baseMap) << c.field << c.value;
        const DetailDatabase& details = copy->GetDetailDatabase();
        EXPECT_EQ(details.GetPatchCount(), c.patchCount) << c.field << c.value;
        EXPECT_EQ(details.GetPatchSamples(), c.patchSamples) << c.field << c.value;
        EXPECT_EQ(details.GetPatches().size(), uint32_t(c.patchCount * c.patchCount)) << c.field << c.value;
        for (const DetailPatch& patch : details.GetPatches())
        {
            // Holds after any of the repairs: one count per sample and layer. When the samples per
            // patch change, the layers go and both sides are 0.
            EXPECT_EQ(patch.numberOfObjects.size(),
                      patch.layerIndices.size() * uint32_t(c.patchSamples * c.patchSamples));
            if (samplesChanged)
            {
                EXPECT_TRUE(patch.layerIndices.empty());
            }
        }
    }
}

TEST_F(TerrainStoredFormTest, TreesAreThirtySixBytesSwappedAsWholeWords)
{
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.25f, 0.75f);
    tree.color = ColorRGBA32(1, 2, 3, 4);
    tree.lightmapColor = ColorRGBA32(5, 6, 7, 8);
    tree.index = 3;
    tree.temporaryDistance = 99.0f;
    const std::vector<uint8_t> native = transferbytes::Write(tree);
    // The position takes 12 bytes, the two scales and the rotation 12, the two colours 8 and the
    // index 4. That makes 36, leaves no room for temporaryDistance and puts the first colour at
    // byte 24.
    ASSERT_EQ(native.size(), 36u);
    EXPECT_EQ(native[24], 1);
    EXPECT_EQ(native[27], 4);
    std::vector<uint8_t> swapped(native.size());
    // Reverses each four-byte word, colours included: 1, 2, 3, 4 becomes 4, 3, 2, 1. A reader that
    // took colours as single bytes would return them backwards.
    for (size_t word = 0; word < native.size(); word += 4)
        for (size_t i = 0; i < 4; ++i)
            swapped[word + i] = native[word + 3 - i];
    TreeInstance read;
    EXPECT_EQ(transferbytes::Read<BinaryStreamReaderSwapped>(read, swapped), 36u);
    EXPECT_EQ(read.position, tree.position);
    EXPECT_EQ(read.color, tree.color);
    EXPECT_EQ(read.lightmapColor, tree.lightmapColor);
    EXPECT_EQ(read.index, 3);
    // The 99 set above is not stored, so the new object keeps its initial 0.
    EXPECT_EQ(read.temporaryDistance, 0.0f);
}
} // namespace
