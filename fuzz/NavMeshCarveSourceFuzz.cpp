// Navigation tile blobs read as a carve job reads its source tile: through
// the carve view, without adding them. An accepted blob becomes the source
// detail view and the carve mesh, every other polygon is marked as cut, and
// the five clean-up stages run (heights, thin polygons, repeated vertices,
// compaction, neighbours). Properties: the view accepts exactly what the
// tile set accepts, and the cleaned mesh's polygons index its vertices and
// each other only.

#include <cstring>
#include <vector>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orvex;
    if (size > (1u << 20))
        return 0;
    // Blobs are 4-byte aligned, as loaded data is.
    std::vector<uint32_t> words((size + 3) / 4, 0u);
    if (size != 0)
        std::memcpy(words.data(), data, size);
    std::vector<uint32_t> added = words;
    NavMeshTile view;
    const bool viewed = InitTileViewFromData(view, reinterpret_cast<uint8_t*>(words.data()), int32_t(size));
    NavMesh navMesh;
    const NavMeshStatus status = navMesh.AddTile(reinterpret_cast<uint8_t*>(added.data()), int32_t(size), 0, 1, nullptr);
    FUZZ_CHECK(viewed == NavMeshStatusSucceeded(status));
    FUZZ_CHECK(viewed == (view.header != nullptr));
    if (!viewed)
        return 0;

    const NavMeshDataHeader& h = *view.header;
    const Vector3f centre((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f,
                          (h.bmin[2] + h.bmax[2]) * 0.5f);
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, view, centre);
    FUZZ_CHECK(detail.polys.size() == size_t(h.detailMeshCount));
    CarveMesh mesh(1.0f / 64.0f);
    mesh.InitFromTile(view, centre);
    FUZZ_CHECK(mesh.verts.size() == size_t(h.vertCount) && mesh.polys.size() == size_t(h.polyCount));
    for (size_t i = 0; i < mesh.polys.size(); i += 2)
        mesh.polys[i].changed = 1;
    mesh.RestoreVertexHeights(detail);
    mesh.RemoveThinPolygons();
    mesh.RemoveRepeatedVertices();
    mesh.CompactVertices();
    // Refused only for counts that 16-bit edge indices cannot hold.
    if (!mesh.RebuildNeighbours())
        FUZZ_CHECK(mesh.polys.size() * kCarveMaxPolyVerts >= 0xFFFF || mesh.verts.size() >= 0xFFFF);
    FUZZ_CHECK(mesh.sourcePolys.size() == mesh.polys.size());
    for (size_t p = 0; p < mesh.polys.size(); ++p)
    {
        const CarvePoly& poly = mesh.polys[p];
        FUZZ_CHECK(poly.vertCount >= 3 && poly.vertCount <= kCarveMaxPolyVerts);
        FUZZ_CHECK(mesh.sourcePolys[p] >= 0 && mesh.sourcePolys[p] < h.polyCount);
        for (int k = 0; k < poly.vertCount; ++k)
        {
            FUZZ_CHECK(poly.verts[k] < mesh.verts.size());
            FUZZ_CHECK(poly.neis[k] <= mesh.polys.size());
        }
    }
    mesh.Release();
    return 0;
}

// navmesh_carve_source: tile blobs as the fixture generator writes them (flat,
// stepped, with holes, with detail meshes); see NavMeshCarveSourceFuzz.cpp.
void SeedNavMeshCarveSource(const std::filesystem::path& folder)
{
    using namespace orvex;
    struct Variant
    {
        const char* name;
        void (*shape)(NavMeshTileFixture& f);
    };
    const Variant variants[] = {
        {"flat-3x3", [](NavMeshTileFixture& f) { f.quadsX = f.quadsZ = 3; }},
        {"stepped",
         [](NavMeshTileFixture& f)
         {
             f.quadsX = 4;
             f.height = [](int i, int) { return i >= 2 ? 0.5f : 0.0f; };
         }},
        {"holes",
         [](NavMeshTileFixture& f)
         {
             f.quadsX = f.quadsZ = 4;
             f.hole = [](int i, int k) { return (i * 3 + k) % 4 == 0; };
         }},
        {"detail-meshes",
         [](NavMeshTileFixture& f)
         {
             f.detailCentre = true;
             f.centreBump = 0.2f;
             f.bvTree = false;
         }},
    };
    for (const Variant& v : variants)
    {
        NavMeshTileFixture fixture;
        v.shape(fixture);
        const std::vector<uint32_t> words = fixture.Build();
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        FuzzSeed(folder, "navmesh_carve_source", v.name, bytes);
    }
}
FUZZ_SEEDS(SeedNavMeshCarveSource)
