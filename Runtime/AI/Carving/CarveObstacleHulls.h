#pragma once

// The carve volume of an obstacle: a convex prism given as planes, whose
// footprint is the obstacle's outline on the horizontal plane grown by the
// agent radius and whose height runs from one agent height below the
// obstacle's bottom to its top, along the obstacle's up direction (with two
// horizontal caps from its bounds once that leans 10 degrees or more). A
// point inside every plane (distance <= 0) lies inside the volume.
//
// Threading and ownership: the carve job's own (CarveMesh.h); the obstacle
// record is a copy, all coordinates surface-local and relative to the tile
// centre on output.

#include <cstdint>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
enum CarveObstacleShape : int32_t
{
    kCarveShapeCapsule = 0,
    kCarveShapeBox = 1,
};

// The carve shape of one obstacle: half sizes along its own axes in world
// units with scale applied, its unit axes, and the box enclosing it.
struct CarveObstacleData
{
    int32_t shape;
    Vector3f centre;
    Vector3f extents;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    MinMaxAABB bounds;
};

bool BuildBoxCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre,
                         dynamic_array<CarvePlane>& planes, float agentHeight, float agentRadius);
bool BuildCapsuleCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre,
                             dynamic_array<CarvePlane>& planes, float agentHeight, float agentRadius);
// The planes over the shape's points (tile-centred): edge planes in hull
// order, bottom cap, top cap, then the optional horizontal caps. False, with
// an empty list, when the inflated footprint has fewer than 3 points.
bool BuildObstacleCarvePlanes(const CarveObstacleData& obstacle, const Vector3f& tileCentre, float agentHeight,
                              float agentRadius, const Vector3f* points, int pointCount,
                              dynamic_array<CarvePlane>& planes);
} // namespace orvex
