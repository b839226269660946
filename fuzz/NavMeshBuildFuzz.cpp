// Run-time navmesh build sources and tile builds. The bytes are a data
// placement and a few primitive sources (shape, area, size and a free
// transform, NaN and infinite values included); every source is moved into
// data space and turned into its triangles, and a modifier box answers
// containment for a point. Then the same sources and a settings image build
// the tiles of a small bounds at once. Properties: every kept triangle index
// names a vertex, every kept triangle's vertices are finite, each triangle
// has one area mark, and every tile written loads into the tile set and
// answers a nearest-polygon query.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace orvex;

constexpr int kMaxSources = 8;

struct SourceRecord
{
    int32_t shape;
    int32_t area;
    float size[3];
    float matrix[16];
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const Vector3f dataPosition(input.Take<float>(), input.Take<float>(), input.Take<float>());
    const Quaternionf dataRotation(input.Take<float>(), input.Take<float>(), input.Take<float>(), input.Take<float>());
    const float slope = input.Take<float>();
    const int count = input.Take<uint8_t>() % (kMaxSources + 1);
    dynamic_array<PreparedSource> sources(kMemAI);
    NavMeshBuildRecord build;
    for (int i = 0; i < count; ++i)
    {
        const SourceRecord record = input.Take<SourceRecord>();
        PreparedSource source;
        source.shape = uint8_t(record.shape);
        source.area = uint8_t(record.area);
        source.size = Vector3f(record.size[0], record.size[1], record.size[2]);
        std::memcpy(source.transform.m_Data, record.matrix, sizeof(record.matrix));
        sources.push_back(source);
        build.sources.sources.push_back(source);
    }
    build.sources.dataPosition = dataPosition;
    build.sources.dataRotation = dataRotation;
    RuntimeNavMeshBuilder::TransformSourcesToDataSpace(dataRotation, dataPosition, sources);
    const Vector3f probe(input.Take<float>(), input.Take<float>(), input.Take<float>());
    SourceTriangles tris;
    for (const PreparedSource& source : sources)
    {
        RuntimeNavMeshBuilder::ModifierBoxContains(source, probe);
        if (!RuntimeNavMeshBuilder::GetSourceTriangles(source, slope, tris))
            continue;
        FUZZ_CHECK(tris.indices.size() % 3 == 0);
        FUZZ_CHECK(tris.areas.size() == tris.indices.size() / 3);
        for (int32_t index : tris.indices)
        {
            FUZZ_CHECK(index >= 0 && size_t(index) < tris.vertices.size());
            const Vector3f& v = tris.vertices[index];
            FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    }

    // The tiles of a 4 x 4 m bounds, built at once (no job system here).
    uint8_t image[52];
    for (uint8_t& byte : image)
        byte = input.Take<uint8_t>();
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    NavMeshBuildSettings effective;
    NavMeshBuildSettings::ValidationReport(effective, nullptr, NavMeshBuildSettings::FromCanonicalBytes(image), bounds);
    RuntimeNavMeshBuilder::BuildTiles(build, effective, bounds);
    SyncFence(build.buildFence);
    NavMesh navMesh;
    navMesh.GetOrCreateSurface(1)->settings = effective;
    NavMeshQuery query(&navMesh, 64);
    for (NavMeshTileData& tile : build.tiles)
    {
        FUZZ_CHECK(tile.m_MeshData.size() >= 72);
        NavMeshPolyRef base = 0;
        const NavMeshStatus added =
            navMesh.AddTile(tile.m_MeshData.data(), int32_t(tile.m_MeshData.size()), 0, 1, &base);
        FUZZ_CHECK(NavMeshStatusSucceeded(added));
        NavMeshPolyRef nearest = 0;
        Vector3f point;
        query.FindNearestPolygon(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 8.0f, 4.0f), NavQueryFilter(), &nearest,
                                 &point);
        navMesh.RemoveTile(base, 1, nullptr, nullptr);
    }
    return 0;
}

// navmesh_build: a plane (a flat box), a box on a plane and a capsule, each
// in its own placement; see NavMeshBuildFuzz.cpp.
void SeedNavMeshBuild(const std::filesystem::path& folder)
{
    using namespace orvex;
    struct Source
    {
        int32_t shape;
        int32_t area;
        Vector3f size;
        Vector3f position;
        Vector3f scale;
    };
    auto write = [&folder](const char* name, const std::vector<Source>& list)
    {
        std::vector<uint8_t> bytes;
        FuzzAppendValues<float>(bytes, {1.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 45.0f});
        bytes.push_back(uint8_t(list.size()));
        for (const Source& s : list)
        {
            SourceRecord record;
            record.shape = s.shape;
            record.area = s.area;
            std::memcpy(record.size, &s.size.x, sizeof(record.size));
            Matrix4x4f m;
            m.SetTRS(s.position, Quaternionf::Identity(), s.scale);
            std::memcpy(record.matrix, m.m_Data, sizeof(record.matrix));
            FuzzAppendValues<SourceRecord>(bytes, {record});
        }
        FuzzAppendValues<float>(bytes, {0.5f, 0.0f, 0.5f});
        uint8_t image[52];
        NavMeshBuildSettings().WriteCanonicalBytes(image);
        bytes.insert(bytes.end(), image, image + sizeof(image));
        FuzzSeed(folder, "navmesh_build", name, bytes);
    };
    const Vector3f one(1.0f, 1.0f, 1.0f);
    const Source plane = {kNavMeshBuildSourceBox, 0, Vector3f(10.0f, 0.1f, 10.0f), Vector3f(0, 0, 0), one};
    write("plane", {plane});
    write("box-on-plane", {plane,
                           {kNavMeshBuildSourceBox, 1, Vector3f(1, 1, 1), Vector3f(0, 0.5f, 0), Vector3f(-1, 1, 1)},
                           {kNavMeshBuildSourceModifierBox, 4, Vector3f(2, 2, 2), Vector3f(0, 0, 0), one}});
    write("capsule", {{kNavMeshBuildSourceCapsule, 3, Vector3f(1, 4, 3), Vector3f(0, 2, 0), one},
                      {kNavMeshBuildSourceSphere, 0, Vector3f(2, 2, 2), Vector3f(3, 1, 0), one}});
}
FUZZ_SEEDS(SeedNavMeshBuild)
