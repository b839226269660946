// One tile carve with fuzzed obstacles over fixture tiles and mutated
// copies of them. The first byte picks the tile and the number of byte
// mutations, then come the mutations (offset, xor) and up to eight
// obstacles (shape, centre, extents and three axes as raw floats: NaN,
// zero and huge sizes included; the bounds enclose the shape as the
// obstacle component computes them). Properties: no crash; a carved blob
// passes the tile set's checks, loads, and answers a nearest-polygon query.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/AI/Carving/CarveTileJob.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace
{
using namespace orvex;

std::vector<uint32_t> FixtureTile(int which)
{
    NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 4;
    switch (which % 3)
    {
    case 1:
        fixture.detailCentre = true;
        fixture.centreBump = 0.3f;
        fixture.height = [](int i, int) { return i >= 2 ? 0.4f : 0.0f; };
        break;
    case 2:
        fixture.hole = [](int i, int k) { return (i + k) % 3 == 0; };
        fixture.area = [](int i, int) { return uint8_t(i * 9); };
        break;
    default:
        break;
    }
    return fixture.Build();
}

Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    std::vector<uint32_t> words = FixtureTile(head & 3);
    const int mutations = head >> 4;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
    for (int i = 0; i < mutations; ++i)
    {
        const uint16_t at = input.Take<uint16_t>();
        const uint8_t flip = input.Take<uint8_t>();
        bytes[at % (words.size() * 4)] ^= flip;
    }
    const int count = input.Take<uint8_t>() % 9;
    std::vector<CarveObstacleData> obstacles;
    for (int i = 0; i < count && input.Remaining() > 0; ++i)
    {
        CarveObstacleData o;
        o.shape = input.Take<int32_t>() % 3;
        float f[15];
        for (float& v : f)
            v = input.Take<float>();
        o.centre = Vector3f(f[0], f[1], f[2]);
        o.extents = Vector3f(f[3], f[4], f[5]);
        o.axisX = Vector3f(f[6], f[7], f[8]);
        o.axisY = Vector3f(f[9], f[10], f[11]);
        o.axisZ = Vector3f(f[12], f[13], f[14]);
        const Vector3f half = Abs(o.axisX) * o.extents.x + Abs(o.axisY) * o.extents.y + Abs(o.axisZ) * o.extents.z;
        o.bounds = MinMaxAABB(o.centre - half, o.centre + half);
        obstacles.push_back(o);
    }
    uint8_t* carved = nullptr;
    int32_t carvedSize = 0;
    const CarveTileStatus status =
        CarveNavMeshTile(carved, carvedSize, bytes, int32_t(words.size() * 4), obstacles.data(), int(obstacles.size()),
                         2.0f, 0.25f, 1.0f / 64.0f, Vector3f(0, 0, 0), Quaternionf::Identity());
    FUZZ_CHECK(status == kCarveTileCarved || status == kCarveTileRestore || status == kCarveTileFailed);
    FUZZ_CHECK((carved != nullptr) == (carvedSize > 0));
    if (carved == nullptr)
        return 0;
    FUZZ_CHECK(status == kCarveTileCarved);
    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    surface->settings.cellSize = 1.0f;
    surface->settings.tileSize = 4;
    NavMeshPolyRef ref = 0;
    const NavMeshStatus added = navMesh.AddTile(carved, carvedSize, kNavMeshTileOwnsData, 1, &ref);
    FUZZ_CHECK(NavMeshStatusSucceeded(added));
    if (NavMeshStatusFailed(added))
    {
        ORVEX_FREE(kMemAI, carved);
        return 0;
    }
    Vector3f nearest;
    navMesh.FindNearestPolygonUnfiltered(0, Vector3f(2, 0, 2), Vector3f(4, 4, 4), &nearest);
    return 0;
}

// navmesh_carve: a box in the middle of each fixture tile, a capsule over a
// corner, and a degenerate obstacle.
void SeedNavMeshCarve(const std::filesystem::path& folder)
{
    auto obstacle = [](std::vector<uint8_t>& out, int32_t shape, std::initializer_list<float> values)
    {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(&shape);
        out.insert(out.end(), s, s + 4);
        for (float v : values)
        {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
            out.insert(out.end(), b, b + 4);
        }
    };
    const char* const names[] = {"flat-box", "detail-box", "holes-box"};
    for (uint8_t tile = 0; tile < 3; ++tile)
    {
        std::vector<uint8_t> bytes = {tile, 2};
        obstacle(bytes, 1, {2, 0, 2, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1});
        obstacle(bytes, 0, {0, 0, 4, 0.7f, 1, 0.7f, 1, 0, 0, 0, 1, 0, 0, 0, 1});
        FuzzSeed(folder, "navmesh_carve", names[tile], bytes);
    }
    std::vector<uint8_t> degenerate = {0x31, 0x10, 0x00, 0xFF, 1};
    obstacle(degenerate, 1, {2, 0, 2, 0, NAN, 1e30f, 0, 0, 0, 0, 1, 0, 0, 0, 0});
    FuzzSeed(folder, "navmesh_carve", "mutated-degenerate", degenerate);
}
FUZZ_SEEDS(SeedNavMeshCarve)
