#pragma once

// One tile carve job: the source tile of a loaded navigation data instance
// and copies of the obstacles that overlap it become a new tile blob with
// the obstacles' footprints cut out, or the verdict that the source tile
// goes back (nothing was cut) or that the tile goes (failure). Obstacles are
// brought into the surface's local space first, so a placed surface carves
// the same footprint relative to its tiles as an unplaced one.
//
// Threading: CarveTileJobFunc runs on job workers, many at once; each call
// reads its own job, the source blob and the manager's instance list, and
// writes only its own result. That is safe because every change of an
// instance's tiles (adding or removing an instance, a build commit, the
// data's destruction) first applies the carve results, which waits for the
// batch. Ownership: a returned blob is allocated under the AI label and
// passes to the caller; everything else is freed before the call returns.

#include <cstdint>

#include "Runtime/AI/Carving/CarveObstacleHulls.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class NavMeshManager;

namespace orvex
{
enum CarveTileStatus : int32_t
{
    kCarveTileCarved = 0,
    kCarveTileRestore = 1,
    kCarveTileFailed = 2,
};

struct CarveTileJob
{
    // The navigation data instance and the index of the tile in its data.
    int32_t surfaceId;
    int32_t tileIndex;
    Vector3f surfacePosition;
    Quaternionf surfaceRotation;
    dynamic_array<CarveObstacleData> obstacles;

    CarveTileJob() : surfaceId(0), tileIndex(0), obstacles(kMemAI) {}
};

struct CarveTileResult
{
    uint8_t* data;
    int32_t size;
    int32_t status;
};

// The batch the job function reads; one in flight at a time. The manager
// answers the source tiles and surface settings.
struct CarveJobBatch
{
    const NavMeshManager* manager;
    int32_t jobCount;
    CarveTileJob* jobs;
    CarveTileResult* results;
};

// Job-system entry: `userData` is the CarveJobBatch.
void CarveTileJobFunc(void* userData, unsigned index);

// The order the job sorts its obstacles in: centre x, z, y, then the larger
// squared extents first.
bool CarveObstacleBefore(const CarveObstacleData& a, const CarveObstacleData& b);

CarveTileStatus CarveNavMeshTile(uint8_t*& data, int32_t& size, const uint8_t* source, int32_t sourceSize,
                                 const CarveObstacleData* obstacles, int obstacleCount, float agentHeight,
                                 float agentRadius, float weldEpsilon, const Vector3f& surfacePosition,
                                 const Quaternionf& surfaceRotation);
} // namespace orvex
