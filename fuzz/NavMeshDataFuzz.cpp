// Navigation assets read from bytes. The first byte picks the byte order
// (bit 0: swapped); the rest is read as a NavMeshData and as a
// NavMeshProjectSettings. Properties: what was kept occupies no more than a
// small multiple of the input (every stored count was checked against the
// bytes left before anything was sized), the fix-ups hold (the default
// agent type first, every name on a record), and the object written back
// reads again to the same writing. Then the data is added to the
// navigation manager at a placement, sampled once and removed: afterwards
// no tile is left in the tile set (a load that fails part-way takes back
// what it added).

#include <cstring>
#include <vector>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

FUZZ_INITIALIZER((fuzzobjects::Initialize(), CreateNavMeshManager()))

namespace
{
// Bytes the kept lists hold in memory.
size_t KeptBytes(const NavMeshData& data)
{
    size_t bytes = 0;
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        bytes += sizeof(NavMeshTileData) + tile.m_MeshData.size();
    bytes += data.GetHeightmaps().size() * sizeof(HeightmapData);
    for (const HeightMeshData& mesh : data.GetHeightMeshes())
        bytes += sizeof(HeightMeshData) + mesh.m_Vertices.size() * sizeof(Vector3f) +
                 mesh.m_Indices.size() * sizeof(int32_t) + mesh.m_Nodes.size() * sizeof(HeightMeshBVNode);
    bytes += data.GetOffMeshLinks().size() * sizeof(AutoOffMeshLinkData);
    return bytes;
}

size_t KeptBytes(const NavMeshProjectSettings& settings)
{
    size_t bytes = settings.GetSettings().size() * sizeof(orvex::NavMeshBuildSettings);
    for (const CoreString& name : settings.GetSettingNames())
        bytes += sizeof(CoreString) + name.size();
    return bytes;
}

void CheckSettings(const NavMeshProjectSettings& settings)
{
    FUZZ_CHECK(settings.GetSettingsCount() >= 1);
    FUZZ_CHECK(settings.GetSettingsByIndex(0)->agentTypeID == 0);
    FUZZ_CHECK(!settings.GetSettingNames().empty());
    // A name lookup never reads past the names.
    for (const orvex::NavMeshBuildSettings& record : settings.GetSettings())
        settings.GetSettingsNameFromID(record.agentTypeID);
}

// The data as an instance, one sample, and the instance removed again.
void AddSampleAndRemove(NavMeshData& data)
{
    NavMeshManager& manager = *GetNavMeshManager();
    // A run-time link keeps the tile set alive, so what is left shows.
    const RuntimeLinkDescription link = {Vector3f(-50, 0, 0), Vector3f(-51, 0, 0), -1.0f, 1, 0.0f, 0, -1};
    const int32_t keeper = manager.AddLink(link, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const int32_t handle = manager.AddNavMeshDataTransformed(&data, Vector3f(1.0f, 2.0f, 3.0f),
                                                             Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
    NavMeshQueryHit hit;
    manager.SamplePosition(hit, Vector3f(1.5f, 2.0f, 3.5f), orvex::NavQueryFilter(), 2.0f);
    manager.RemoveNavMeshData(handle);
    const orvex::NavMesh* navMesh = manager.GetNavMesh();
    FUZZ_CHECK(navMesh != nullptr);
    for (int t = 0; t < navMesh->GetTileCapacity(); ++t)
        FUZZ_CHECK(navMesh->GetTile(t)->header == nullptr);
    FUZZ_CHECK(manager.GetInstanceCount() == 0);
    manager.RemoveLink(keeper);
    FUZZ_CHECK(manager.GetNavMesh() == nullptr);
}

template<class T, class Check>
void ReadAndRewrite(const std::vector<uint8_t>& stored, bool swapped, Check check)
{
    std::vector<uint8_t> native;
    {
        fuzzobjects::TypedObjectHolder<T> first;
        fuzzobjects::Read(*first.object, stored, swapped);
        // Each element was checked against the bytes it takes at least, and
        // none is more than 16 times that in memory.
        FUZZ_CHECK(KeptBytes(*first.object) <= 16 * stored.size() + 4096);
        check(*first.object);
        native = fuzzobjects::Write(*first.object);
    }
    fuzzobjects::TypedObjectHolder<T> again;
    FUZZ_CHECK(fuzzobjects::Read(*again.object, native, false));
    check(*again.object);
    FUZZ_CHECK(fuzzobjects::Write(*again.object) == native);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool swapped = (input.Take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> stored = input.TakeRest();
    ReadAndRewrite<NavMeshData>(stored, swapped, [](NavMeshData&) {});
    {
        fuzzobjects::TypedObjectHolder<NavMeshData> data;
        fuzzobjects::Read(*data.object, stored, swapped);
        AddSampleAndRemove(*data.object);
    }
    ReadAndRewrite<NavMeshProjectSettings>(stored, swapped, CheckSettings);
    return 0;
}

void SeedNavMeshData(const std::filesystem::path& folder)
{
    {
        fuzzobjects::TypedObjectHolder<NavMeshData> data;
        data.object->SetName("seed");
        for (int x = 0; x < 2; ++x)
        {
            orvex::NavMeshTileFixture fixture;
            fixture.tileX = x;
            fixture.detailCentre = x == 1;
            const std::vector<uint32_t> words = fixture.Build();
            NavMeshTileData tile;
            tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
            std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
            data.object->GetNavMeshTiles().push_back(tile);
        }
        HeightMeshData mesh;
        for (int i = 0; i < 3; ++i)
        {
            mesh.m_Vertices.push_back(Vector3f(float(i), 0.0f, float(i % 2)));
            mesh.m_Indices.push_back(i);
        }
        mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(2, 0, 1), 0, 1});
        data.object->GetHeightMeshes().push_back(mesh);
        data.object->GetHeightmaps().push_back(HeightmapData());
        data.object->GetOffMeshLinks().push_back(AutoOffMeshLinkData());
        const std::vector<uint8_t> bytes = fuzzobjects::Write(*data.object);
        FuzzSeed(folder, "navmesh_data", "data-native", FuzzWith(0, bytes));
        FuzzSeed(folder, "navmesh_data", "data-as-swapped", FuzzWith(1, bytes));
        // Tiles of width 0 (tile size and cell size 0): a query box then
        // spanned every tile coordinate, which once walked 2^64 cells. The
        // read now refuses such sizes and the tiles with them.
        orvex::NavMeshBuildSettings zero;
        zero.tileSize = 0;
        zero.cellSize = 0.0f;
        data.object->SetNavMeshBuildSettings(zero);
        FuzzRegression(folder, "navmesh_data", "zero-tile-width", FuzzWith(0, fuzzobjects::Write(*data.object)));
        // A tile size of -2^31 with a cell size of 0: the walk's tile range
        // came out turned round, and the product of its two sides
        // overflowed.
        orvex::NavMeshBuildSettings turned;
        turned.tileSize = INT32_MIN;
        turned.cellSize = 0.0f;
        data.object->SetNavMeshBuildSettings(turned);
        FuzzRegression(folder, "navmesh_data", "negative-tile-size-overflows-the-tile-walk",
                       FuzzWith(0, fuzzobjects::Write(*data.object)));
    }
    fuzzobjects::TypedObjectHolder<NavMeshProjectSettings> settings;
    settings.object->Reset();
    settings.object->CreateSettings();
    const std::vector<uint8_t> bytes = fuzzobjects::Write(*settings.object);
    FuzzSeed(folder, "navmesh_data", "project-native", FuzzWith(0, bytes));
    FuzzSeed(folder, "navmesh_data", "project-as-swapped", FuzzWith(1, bytes));
}

FUZZ_SEEDS(SeedNavMeshData)
