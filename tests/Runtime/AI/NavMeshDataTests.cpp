/*
 * Checks how NavMeshData is serialized and how its tile list is edited. Many tests write an object
 * to a byte buffer, read that into a second object and compare; others assemble the buffer by hand
 * to feed in big-endian, forged or old data. The binary layout carries no field names, so the
 * tests depend on one order: name, tiles, build settings, heightmaps, height meshes, off-mesh
 * links. Hand-written streams and byte offsets must change together with that order. Objects come
 * from the fixture's m_Made, which destroys them before the engine goes down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/AI/AITestSupport.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Support/NavMeshTileFixture.h"

using orvex::NavMeshBuildSettings;

namespace
{
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A big-endian writer for the byte-swapped streams.
struct SwappedBytes
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    void U32(uint32_t v)
    {
        // The highest byte goes first whatever the host's own order is: 0x12345678 is stored as 12
        // 34 56 78.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(v >> shift));
    }
    void F32(float f)
    {
        // The bit pattern is moved over with memcpy, because reading a float through an integer
        // pointer is undefined behaviour.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Raw(const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(data[i]);
        // Padding follows the length of the whole stream, not of this block. Ten bytes written at
        // position 8 end at 18 and get two zeros, so the next U32 starts on a multiple of four.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Flag(bool value)
    {
        // One significant byte and three zeros: a flag has no byte order, but it still takes up a
        // full word here.
        bytes.push_back(value ? 1 : 0);
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.push_back(0);
    }
    void Settings(const NavMeshBuildSettings& s)
    {
        // Thirteen words, 52 bytes in all: the agent type, seven floats, then the three flags with
        // the cell and tile size between them. A settings field added to the class needs its place
        // here too, or all later fields shift.
        U32(uint32_t(s.agentTypeID));
        for (float f : {s.agentRadius, s.agentHeight, s.agentSlope, s.agentClimb, s.ledgeDropHeight,
                        s.maxJumpAcrossDistance, s.minRegionArea})
            F32(f);
        Flag(s.manualCellSize);
        F32(s.cellSize);
        Flag(s.manualTileSize);
        U32(uint32_t(s.tileSize));
        Flag(s.accuratePlacement);
    }
    // Reads the bytes into the object with the byte-swapped reader; the
    // position it ended at.
    size_t ReadInto(Object& object)
    {
        // The result is the stream position after the read. A caller compares it with bytes.size()
        // to prove that the layout was consumed exactly, neither short nor beyond the last field.
        MemoryCacheReader source(bytes);
        BinaryStreamReaderSwapped reader(0);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        object.TransferReadSwapped(reader);
        return size_t(reader.GetCachedReader().End());
    }
};

std::vector<uint8_t> Blob(const orvex::NavMeshTileFixture& fixture)
{
    const std::vector<uint32_t> words = fixture.Build();
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The blob in the other byte order (sections while the header is native,
// then the header).
std::vector<uint8_t> SwappedBlob(std::vector<uint8_t> blob)
{
    // The swap works on a vector of 32-bit words instead of the byte vector, so the header cast
    // below gets properly aligned memory.
    std::vector<uint32_t> words(blob.size() / 4);
    std::memcpy(words.data(), blob.data(), blob.size());
    uint8_t* data = reinterpret_cast<uint8_t*>(words.data());
    // Swapping a native blob's sections and then its header gives the
    // foreign order; the section routine needs the header native.
    std::vector<uint8_t> copy(blob);
    EXPECT_TRUE(orvex::NavMeshDataSwapEndian(data, int32_t(blob.size())));
    EXPECT_TRUE(orvex::NavMeshHeaderSwapEndian(*reinterpret_cast<orvex::NavMeshDataHeader*>(data)));
    std::memcpy(blob.data(), data, blob.size());
    // Guards the helper itself: a swap that changed nothing would let the conversion test pass
    // without converting anything.
    EXPECT_NE(blob, copy);
    return blob;
}

NavMeshTileData Tile(const std::vector<uint8_t>& blob, uint8_t hashByte)
{
    // Each tile gets 16 consecutive hash bytes, so hashByte 10 gives 10 to 25 and 40 gives 40 to
    // 55. Tiles made with different start values can be told apart by hash as well as by blob.
    NavMeshTileData tile;
    tile.m_MeshData.resize_uninitialized(uint32_t(blob.size()));
    // An empty blob skips the copy, since data() of an empty container may be null and memcpy must
    // not be given null even for zero bytes.
    if (!blob.empty())
        std::memcpy(tile.m_MeshData.data(), blob.data(), blob.size());
    for (int i = 0; i < 16; ++i)
        tile.m_Hash.hashData.bytes[i] = uint8_t(hashByte + i);
    return tile;
}

std::vector<uint8_t> BlobOf(const NavMeshTileData& tile)
{
    return std::vector<uint8_t>(tile.m_MeshData.begin(), tile.m_MeshData.end());
}

// Old data: the five fields, then "m_NavMeshParams", under version 1.
struct VersionOneNavMeshData
{
    SharedConstString name;
    dynamic_array<NavMeshTileData> tiles{kMemTempAlloc};
    dynamic_array<HeightmapData> heightmaps{kMemTempAlloc};
    NavMeshParams params;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version and the field names are what the reader has to recognise the old layout by.
        // There is no settings field and there are no height meshes or links, so the object must
        // cope without them.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(tiles, "m_NavMeshTiles");
        transfer.Transfer(heightmaps, "m_Heightmaps");
        transfer.Transfer(params, "m_NavMeshParams");
    }
};

class NavMeshDataTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The objects go first, while the engine that they were created in is still up.
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    settingstest::ProducedObjects<NavMeshData> m_Made;
};
} // namespace

TEST_F(NavMeshDataTest, FreshDataStartsEmptyAndWritesNameCountsAndSettings)
{
    NavMeshData* data = m_Made.Make();
    EXPECT_EQ(data->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(data->GetRotation().w, 1.0f);
    EXPECT_EQ(data->GetSourceBounds().m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(data->GetAgentTypeID(), 0);
    EXPECT_EQ(data->GetNavMeshBuildSettings().agentSlope, 45.0f);

    const dynamic_array<uint8_t> bytes = settingstest::WriteObject(*data);
    // Empty name (4), tile count (4), settings (52), three counts.
    ASSERT_EQ(bytes.size(), 4u + 4 + 52 + 12);
    // All zeros except the settings is the complete expectation: name length at 0, tile count at
    // 4, settings from 8 to 59 and the three remaining counts from 60 to 71.
    std::vector<uint8_t> expected(bytes.size(), 0);
    uint8_t settings[52];
    // The canonical bytes of default settings must equal what serialization writes, so this ties
    // the two encodings of the same 52 bytes together.
    NavMeshBuildSettings().WriteCanonicalBytes(settings);
    std::memcpy(expected.data() + 8, settings, 52);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// Puts at least one record into each of the lists, so that no element type is left out of the
// round trip.
TEST_F(NavMeshDataTest, TilesAndRecordsRoundTripInFieldOrder)
{
    NavMeshData* data = m_Made.Make();
    orvex::NavMeshTileFixture first, second;
    second.tileX = 1;
    second.detailCentre = true;
    data->GetNavMeshTiles().push_back(Tile(Blob(first), 10));
    data->GetNavMeshTiles().push_back(Tile(Blob(second), 40));
    HeightMeshData mesh;
    mesh.m_Vertices.push_back(Vector3f(1.0f, 2.0f, 3.0f));
    mesh.m_Indices.push_back(0);
    mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, 1});
    data->GetHeightMeshes().push_back(mesh);
    data->GetHeightmaps().push_back(HeightmapData{Vector3f(5.0f, 0.0f, 5.0f), PPtr<Object>()});
    // The link type uses two different bytes, 0x12 and 0x34, so a swapped or shortened value would
    // show.
    data->GetOffMeshLinks().push_back(
        AutoOffMeshLinkData{Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.5f, uint16_t(0x1234), uint8_t(3), uint8_t(1)});

    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*data);
    NavMeshData* copy = m_Made.Make();
    ASSERT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    // Writing the copy again and comparing the streams covers all the serialized fields at once;
    // the checks after it only pin down a few values by name.
    EXPECT_EQ(Bytes(settingstest::WriteObject(*copy)), Bytes(bytes));
    ASSERT_EQ(copy->GetNavMeshTiles().size(), 2u);
    EXPECT_EQ(BlobOf(copy->GetNavMeshTiles()[1]), Blob(second));
    EXPECT_EQ(copy->GetOffMeshLinks()[0].m_LinkType, 0x1234);

    // The type tree gives the field names that the binary stream lacks. Renaming or reordering a
    // field breaks this part even when the round trip still succeeds.
    TypeTree tree;
    settingstest::BuildTypeTree(*data, tree);
    const dynamic_array<TypeTreeIterator> fields = settingstest::RootFields(tree);
    const char* const names[] = {"m_Name",       "m_NavMeshTiles", "m_NavMeshBuildSettings",
                                 "m_Heightmaps", "m_HeightMeshes", "m_OffMeshLinks"};
    ASSERT_EQ(fields.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(fields[i].GetFieldName(), names[i]);
    // Version 2 is what separates the current layout from the version 1 data that is upgraded on
    // reading.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
}

TEST_F(NavMeshDataTest, ByteSwappedTilesConvertToNativeOrder)
{
    orvex::NavMeshTileFixture fixture;
    fixture.quadsX = 3;
    fixture.detailCentre = true;
    const std::vector<uint8_t> native = Blob(fixture);
    const std::vector<uint8_t> foreign = SwappedBlob(native);
    NavMeshBuildSettings settings;
    settings.agentTypeID = 3;
    settings.manualTileSize = true;

    SwappedBytes stored;
    // A string is its length followed by its characters. Four characters end on a word boundary,
    // so Raw adds no padding.
    stored.U32(4);
    stored.Raw(reinterpret_cast<const uint8_t*>("mesh"), 4);
    stored.U32(2);
    stored.U32(uint32_t(foreign.size()));
    stored.Raw(foreign.data(), foreign.size());
    // The hash is 16 single bytes, which are the same in either byte order and so are stored
    // unswapped.
    for (int i = 0; i < 16; ++i)
        stored.bytes.push_back(uint8_t(i));
    stored.U32(0); // an empty tile: never converted
    for (int i = 0; i < 16; ++i)
        stored.bytes.push_back(uint8_t(100 + i));
    stored.Settings(settings);
    // No heightmaps, no height meshes and one off-mesh link.
    stored.U32(0);
    stored.U32(0);
    stored.U32(1);
    // The link's start is (1, 2, 3), its end (4, 5, 6) and its radius 0.25.
    stored.F32(1.0f);
    stored.F32(2.0f);
    stored.F32(3.0f);
    stored.F32(4.0f);
    stored.F32(5.0f);
    stored.F32(6.0f);
    stored.F32(0.25f);
    // The 16-bit link type is big-endian as well: 12 34 must be read as 0x1234. The area and one
    // more byte follow it, which completes the word.
    stored.bytes.push_back(0x12);
    stored.bytes.push_back(0x34);
    stored.bytes.push_back(7);
    stored.bytes.push_back(2);

    NavMeshData* data = m_Made.Make();
    LogCapture log;
    EXPECT_EQ(stored.ReadInto(*data), stored.bytes.size());
    EXPECT_TRUE(log.Get().empty());
    EXPECT_STREQ(data->GetName(), "mesh");
    ASSERT_EQ(data->GetNavMeshTiles().size(), 2u);
    // Two conversions meet here: the reader swaps the fields around the blob, but the blob is an
    // array of bytes to it, so its words need a step of their own to become native.
    EXPECT_EQ(BlobOf(data->GetNavMeshTiles()[0]), native);
    EXPECT_TRUE(data->GetNavMeshTiles()[1].m_MeshData.empty());
    EXPECT_EQ(data->GetNavMeshTiles()[1].m_Hash.hashData.bytes[0], 100);
    EXPECT_EQ(data->GetNavMeshBuildSettings().agentTypeID, 3);
    EXPECT_TRUE(data->GetNavMeshBuildSettings().manualTileSize);
    ASSERT_EQ(data->GetOffMeshLinks().size(), 1u);
    EXPECT_EQ(data->GetOffMeshLinks()[0].m_LinkType, 0x1234);
    EXPECT_EQ(data->GetOffMeshLinks()[0].m_Area, 7);
    EXPECT_EQ(data->GetOffMeshLinks()[0].m_End, Vector3f(4.0f, 5.0f, 6.0f));

    // The converted data is what a native writer of the same content gives.
    NavMeshData* plain = m_Made.Make();
    plain->SetName("mesh");
    plain->GetNavMeshTiles().push_back(data->GetNavMeshTiles()[0]);
    plain->GetNavMeshTiles().push_back(data->GetNavMeshTiles()[1]);
    plain->SetNavMeshBuildSettings(settings);
    plain->GetOffMeshLinks().push_back(data->GetOffMeshLinks()[0]);
    EXPECT_EQ(Bytes(settingstest::WriteObject(*plain)), Bytes(settingstest::WriteObject(*data)));
}

TEST_F(NavMeshDataTest, AByteSwappedBlobWithAWrongMagicLogsBothStepsAndStaysAsStored)
{
    // A word made of four equal bytes reads the same in both orders, so swapping cannot turn this
    // junk into a valid header.
    std::vector<uint8_t> junk(80, 0x5A);
    SwappedBytes stored;
    stored.U32(0);
    stored.U32(1);
    stored.U32(uint32_t(junk.size()));
    stored.Raw(junk.data(), junk.size());
    for (int i = 0; i < 16; ++i)
        stored.bytes.push_back(0);
    stored.Settings(NavMeshBuildSettings());
    stored.U32(0);
    stored.U32(0);
    stored.U32(0);

    NavMeshData* data = m_Made.Make();
    LogCapture log;
    stored.ReadInto(*data);
    // The header is converted before the sections, the reverse of SwappedBlob, because the section
    // step needs a native header. Both messages are expected: the second step is tried even though
    // the first one failed.
    const std::vector<std::string> expected = {"!NavMeshHeaderSwapEndian (&data[0])",
                                               "!NavMeshDataSwapEndian (&data[0], data.size ())"};
    EXPECT_EQ(aitest::Logged(log), expected);
    // The failed tile is kept in the list with its bytes unchanged; it is not dropped here.
    ASSERT_EQ(data->GetNavMeshTiles().size(), 1u);
    EXPECT_EQ(BlobOf(data->GetNavMeshTiles()[0]), junk);
}

TEST_F(NavMeshDataTest, AForgedCountIsRefusedBeforeAnythingIsSized)
{
    NavMeshData* data = m_Made.Make();
    for (int field = 0; field < 4; ++field)
    {
        SCOPED_TRACE(field);
        // The buffer is written anew in each round, so exactly one count is forged at a time. The
        // offsets below hold only because data has an empty name and no records.
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(*data);
        // The counts of the tiles (at 4), heightmaps, height meshes, links.
        const size_t at = field == 0 ? 4 : 60 + size_t(field - 1) * 4;
        // That is 134,217,728 elements claimed by a stream of 72 bytes. The value is copied in
        // native order, as the plain reader expects it.
        const uint32_t forged = 0x08000000u;
        std::memcpy(bytes.data() + at, &forged, 4);
        NavMeshData* copy = m_Made.Make();
        settingstest::ReadObject(bytes, *copy);
        EXPECT_TRUE(copy->GetNavMeshTiles().empty());
        EXPECT_TRUE(copy->GetHeightmaps().empty());
        EXPECT_TRUE(copy->GetHeightMeshes().empty());
        EXPECT_TRUE(copy->GetOffMeshLinks().empty());
    }
}

// A tile's width is its cell count times the cell size, and both have to be positive and finite.
// Otherwise the read puts the two sizes back to their defaults and drops the tiles that were cut
// for them.
TEST_F(NavMeshDataTest, SizesThatMakeNoTileGridAreRefusedWithTheirTiles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int32_t tileSize;
        float cellSize;
        // The NaN row matters because each ordered comparison with NaN is false, so a test such as
        // size <= 0 would let it through. The last row shows that a tiny positive size is still
        // accepted.
        bool refused;
    } cases[] = {{INT32_MIN, 0.0f, true}, {0, 0.1f, true}, {-64, 0.1f, true}, {64, 0.0f, true}, {64, -0.1f, true},
                 {64, nan, true},         {64, inf, true}, {64, 0.1f, false}, {1, 1e-6f, false}};
    const NavMeshBuildSettings defaults;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tileSize << " x " << c.cellSize);
        NavMeshData* data = m_Made.Make();
        data->SetName("level");
        data->GetNavMeshTiles().push_back(Tile(Blob(orvex::NavMeshTileFixture()), 10));
        NavMeshBuildSettings settings;
        settings.tileSize = c.tileSize;
        settings.cellSize = c.cellSize;
        settings.agentRadius = 0.75f;
        // The setter stores the sizes as given, which is how a refused pair gets into the stream;
        // the check happens on reading.
        data->SetNavMeshBuildSettings(settings);
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(*data);
        NavMeshData* copy = m_Made.Make();
        LogCapture log;
        // A refusal does not cut the read short: the stream is still consumed to its end.
        EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
        const NavMeshBuildSettings& read = copy->GetNavMeshBuildSettings();
        // Only the two sizes are replaced. Other settings, such as this radius, survive in both
        // outcomes.
        EXPECT_EQ(read.agentRadius, 0.75f);
        if (c.refused)
        {
            EXPECT_EQ(log.Logs().size(), 1u);
            EXPECT_EQ(log.Count("The NavMeshData 'level' in 'MemoryStream'"), 1);
            EXPECT_TRUE(copy->GetNavMeshTiles().empty());
            EXPECT_EQ(read.tileSize, defaults.tileSize);
            EXPECT_EQ(read.cellSize, defaults.cellSize);
        }
        else
        {
            EXPECT_TRUE(log.Logs().empty());
            EXPECT_EQ(copy->GetNavMeshTiles().size(), 1u);
            EXPECT_EQ(read.tileSize, c.tileSize);
            EXPECT_EQ(read.cellSize, c.cellSize);
        }
    }
}

TEST_F(NavMeshDataTest, VersionOneParametersBecomeTheFourSettingsFields)
{
    VersionOneNavMeshData old;
    // In the order of this initializer the values are height, radius, climb and cell size, all
    // different so that a mix-up would show.
    old.params = NavMeshParams{1.8f, 0.3f, 0.5f, 0.1f};
    StoredObject stored(old, "NavMeshData");
    NavMeshData* data = m_Made.Make();
    // This read takes the matching path, which goes by the stored type description; a read by
    // position would take the old parameters for fields of the new layout.
    stored.Read([&](TypeTreeMatchingReader& reader) { data->TransferMatchingRead(reader); });
    const NavMeshBuildSettings& s = data->GetNavMeshBuildSettings();
    EXPECT_EQ(s.agentHeight, 1.8f);
    EXPECT_EQ(s.agentRadius, 0.3f);
    EXPECT_EQ(s.agentClimb, 0.5f);
    EXPECT_EQ(s.cellSize, 0.1f);
    // Settings that version 1 did not have keep the values of a fresh object.
    EXPECT_EQ(s.agentSlope, 45.0f);
    EXPECT_EQ(s.tileSize, 256);
}

// UpdateTiles edits the list in one pass: tiles listed in removed go, the rest keep their order,
// and the fresh tiles are appended. The indices where those landed come back in added.
TEST_F(NavMeshDataTest, UpdateTilesDropsRemovedAndEmptyTilesAndAppendsNewOnes)
{
    NavMeshData* data = m_Made.Make();
    // Each blob is its letter repeated eight times, so the first byte is enough to tell which tile
    // sits where.
    auto blob = [](uint8_t mark) { return std::vector<uint8_t>(8, mark); };
    for (uint8_t mark : {'A', 'B', 'C'})
        data->GetNavMeshTiles().push_back(Tile(blob(mark), mark));
    dynamic_array<NavMeshTileData> fresh(kMemTempAlloc);
    fresh.push_back(Tile(blob('D'), 'D'));
    fresh.push_back(Tile(blob('E'), 'E'));
    dynamic_array<int32_t> removed(kMemTempAlloc), added(kMemTempAlloc);
    removed.push_back(1);
    // A leftover value that must be gone afterwards: the call replaces the contents of added
    // instead of appending to them.
    added.push_back(99);
    data->UpdateTiles(removed, fresh, added);
    std::vector<uint8_t> order;
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
        order.push_back(tile.m_MeshData[0]);
    EXPECT_EQ(order, (std::vector<uint8_t>{'A', 'C', 'D', 'E'}));
    // Removing B leaves A and C at 0 and 1, so D and E land at 2 and 3. These are positions in the
    // new list, not in the old one.
    EXPECT_EQ(std::vector<int32_t>(added.begin(), added.end()), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(fresh.empty());
    // The hash moved down together with its blob when C took the place of B.
    EXPECT_EQ(data->GetNavMeshTiles()[1].m_Hash.hashData.bytes[0], 'C');

    // Nothing to remove or add: tiles that were already empty go too.
    data->GetNavMeshTiles()[1].m_MeshData.clear_dealloc();
    removed.clear();
    data->UpdateTiles(removed, fresh, added);
    ASSERT_EQ(data->GetNavMeshTiles().size(), 3u);
    EXPECT_EQ(data->GetNavMeshTiles()[1].m_MeshData[0], 'D');
    EXPECT_TRUE(added.empty());
}
