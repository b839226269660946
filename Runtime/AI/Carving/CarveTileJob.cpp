/*
 * Carves the obstacles of one tile into a new tile blob. CarveTileJobFunc looks up the tile and
 * its build settings, sorts the obstacles and calls CarveNavMeshTile. That function collects the
 * regions of all obstacles from the untouched source, cuts them out of a mesh made from the same
 * source, tidies the mesh and writes the blob. The status must be read along with the data,
 * because null data goes with a restored tile, a failed one and one carved away completely.
 */
#include "Runtime/AI/Carving/CarveTileJob.h"

#include <algorithm>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveRegions.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/Carving/CarvedTileWriter.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
const float kSearchInflation = 1.415f;
const int32_t kWarningMode = 512;

// The 16-bit indices of the blob: vertex indices, neighbour codes n + 1
// below the border bit, detail triangle indices (a + n).
bool FitsTileIndices(const CarveMesh& mesh, const CarveDetailTable& records)
{
    // With at most 0x7FFE polygons the last index is 0x7FFD and its neighbour code 0x7FFE, which
    // stays clear of the border bit.
    if (mesh.verts.size() > 65535 || mesh.polys.size() >= 0x7FFF)
        return false;
    for (uint32_t i = 0; i < records.size(); ++i)
        if (records[i] != nullptr && records[i]->verts.size() + mesh.polys[i].vertCount > 65535)
            return false;
    return true;
}

// The transform only rotates and moves, so the half sizes carry over unchanged. Axes are turned as
// directions, without the translation. The box is enclosed anew and can come out larger than the
// shape needs after a rotation.
CarveObstacleData ToSurfaceLocal(const CarveObstacleData& world, const Matrix4x4f& toLocal)
{
    CarveObstacleData local = world;
    local.centre = toLocal.MultiplyPoint3(world.centre);
    local.axisX = toLocal.MultiplyVector3(world.axisX);
    local.axisY = toLocal.MultiplyVector3(world.axisY);
    local.axisZ = toLocal.MultiplyVector3(world.axisZ);
    local.bounds = TransformMinMaxAABB(world.bounds, toLocal);
    return local;
}

// Holds the working data of one tile so that each return path of CarveNavMeshTile frees it. The
// detail records are raw pointers and need the explicit loop. The finished blob is not held here;
// it goes to the caller.
struct CarveJobScratch
{
    CarveSourceDetail detail;
    dynamic_array<CarvePlane> planes;
    dynamic_array<CarveRegion> regions;
    CarveMesh mesh;
    CarveDetailTable records;

    explicit CarveJobScratch(float epsilon)
        : planes(kMemTempAlloc), regions(kMemTempAlloc), mesh(epsilon), records(kMemTempAlloc)
    {
        planes.reserve(32);
    }
    ~CarveJobScratch()
    {
        for (CarveDetailRecord* record : records)
            DestroyCarveDetailRecord(record, kMemTempAlloc);
        mesh.Release();
    }
};
} // namespace

// Orders by x, then z, then y, and puts the larger obstacle first at equal centres. Cutting
// depends on order, so a fixed one keeps the result from changing with the order in which
// obstacles were gathered.
bool CarveObstacleBefore(const CarveObstacleData& a, const CarveObstacleData& b)
{
    if (a.centre.x < b.centre.x)
        return true;
    if (a.centre.x > b.centre.x)
        return false;
    if (a.centre.z < b.centre.z)
        return true;
    if (a.centre.z > b.centre.z)
        return false;
    if (a.centre.y < b.centre.y)
        return true;
    if (a.centre.y > b.centre.y)
        return false;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

// Restore means that nothing was cut and the source tile still holds. Carved with null data means
// that no polygon is left. Failed covers an unreadable source, exceeded index limits and a blob
// that could not be built.
CarveTileStatus CarveNavMeshTile(uint8_t*& data, int32_t& size, const uint8_t* source, int32_t sourceSize,
                                 const CarveObstacleData* obstacles, int obstacleCount, float agentHeight,
                                 float agentRadius, float weldEpsilon, const Vector3f& surfacePosition,
                                 const Quaternionf& surfaceRotation)
{
    data = nullptr;
    size = 0;
    if (obstacleCount <= 0)
        return kCarveTileRestore;
    NavMeshTile view;
    if (source == nullptr || !InitTileViewFromData(view, source, sourceSize))
        return kCarveTileFailed;
    const NavMeshDataHeader& header = *view.header;
    const Vector3f tileCentre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                              (header.bmin[2] + header.bmax[2]) * 0.5f);
    CarveJobScratch work(weldEpsilon);
    BuildCarveSourceDetail(work.detail, view, tileCentre);
    Matrix4x4f toLocal;
    toLocal.SetTRInverse(surfacePosition, surfaceRotation);

    // With a radius of 0.5 the search box grows by 0.7075 on each side. It only preselects
    // polygons and triangles; the planes decide what is really inside.
    const float grow = agentRadius * kSearchInflation;
    dynamic_array<CarveRegion> local(kMemTempAlloc);
    for (int i = 0; i < obstacleCount; ++i)
    {
        const CarveObstacleData obstacle = ToSurfaceLocal(obstacles[i], toLocal);
        bool built = false;
        if (obstacle.shape == kCarveShapeCapsule)
            built = BuildCapsuleCarvePlanes(obstacle, tileCentre, work.planes, agentHeight, agentRadius);
        else if (obstacle.shape == kCarveShapeBox)
            built = BuildBoxCarvePlanes(obstacle, tileCentre, work.planes, agentHeight, agentRadius);
        // An obstacle of another shape, or one whose planes can't be built, is left out and the
        // rest are still carved.
        if (!built)
            continue;
        MinMaxAABB search(obstacle.bounds.m_Min - tileCentre, obstacle.bounds.m_Max - tileCentre);
        search.m_Min.x -= grow;
        search.m_Min.z -= grow;
        search.m_Max.x += grow;
        search.m_Max.z += grow;
        // Only the lower side moves, because the carve volume reaches one agent height below the
        // obstacle but ends at its top.
        search.m_Min.y -= agentHeight * kSearchInflation;
        // BuildCarveRegions appends, so without this the regions of earlier obstacles would be
        // added to the work list again.
        local.clear();
        if (BuildCarveRegions(local, work.planes, search, work.detail, view))
            for (const CarveRegion& region : local)
                work.regions.push_back(region);
    }

    work.mesh.InitFromTile(view, tileCentre);
    if (!CutCarveRegions(work.mesh, work.regions))
        return kCarveTileRestore;
    // The obstacles swallowed the whole tile. The result is Carved, not Restore, so that the
    // caller doesn't bring the source surface back.
    if (work.mesh.polys.empty())
        return kCarveTileCarved;

    // The steps that can drop polygons come before the neighbours and detail records. Both refer
    // to polygons by index, and record i must belong to polygon i when the limits are checked and
    // the blob is written.
    work.mesh.RestoreVertexHeights(work.detail);
    work.mesh.RemoveThinPolygons();
    work.mesh.RemoveRepeatedVertices();
    work.mesh.CompactVertices();
    const bool linked = work.mesh.RebuildNeighbours();
    work.records.resize_with_value(work.mesh.polys.size(), nullptr);
    BuildCarvedDetailMeshes(work.records, work.mesh, work.detail, tileCentre, weldEpsilon);
    if (!linked || !FitsTileIndices(work.mesh, work.records))
    {
        LogMessageOnce("Carved NavMesh tile exceeds the tile format's limits; the tile is removed.", kWarningMode, 0);
        return kCarveTileFailed;
    }
    data = BuildCarvedTileData(tileCentre, work.mesh, size, work.records, view);
    if (data == nullptr)
    {
        LogMessageOnce("Out of memory while carving a NavMesh tile; the tile is removed.", kWarningMode, 0);
        return kCarveTileFailed;
    }
    return kCarveTileCarved;
}

// Each index reads its own job and writes its own result, so calls with different indices share no
// output slot. The job's obstacle list is sorted in place.
void CarveTileJobFunc(void* userData, unsigned index)
{
    CarveJobBatch& batch = *static_cast<CarveJobBatch*>(userData);
    CarveTileJob& job = batch.jobs[index];
    CarveTileResult& result = batch.results[index];
    // Set up front so that the early return below, for a missing tile or missing settings, already
    // reports a failure with no data.
    result = CarveTileResult{nullptr, 0, kCarveTileFailed};
    const NavMeshManager* manager = batch.manager;
    const NavMeshTileData* tile = manager != nullptr ? manager->GetInstanceTileData(job.surfaceId, job.tileIndex)
                                                     : nullptr;
    const NavMesh* navMesh = manager != nullptr ? manager->GetNavMesh() : nullptr;
    const NavMeshBuildSettings* settings = navMesh != nullptr ? navMesh->GetSurfaceBuildSettings(job.surfaceId)
                                                              : nullptr;
    if (tile == nullptr || settings == nullptr)
        return;
    // Obstacles with equal centres and equal size compare as neither before the other; the stable
    // sort keeps them in their given order.
    std::stable_sort(job.obstacles.begin(), job.obstacles.end(), CarveObstacleBefore);
    // The weld distance is 1/64 of the cell size, for example 0.0025 for cells of 0.16, so it
    // scales with the detail of the surface.
    result.status = CarveNavMeshTile(result.data, result.size, tile->m_MeshData.data(),
                                     int32_t(tile->m_MeshData.size()), job.obstacles.data(),
                                     int(job.obstacles.size()), settings->agentHeight, settings->agentRadius,
                                     settings->cellSize * 0.015625f, job.surfacePosition, job.surfaceRotation);
}
} // namespace orvex
