#pragma once

// The run-time builder's input: the script-visible build source and markup
// records, the prepared per-source records a build works from (moved into
// the target data's space, with bounds and counted mesh geometry), and the
// routines that prepare them and turn one prepared source into triangles to
// rasterize (meshes, boxes, spheres and capsules) or, for a modifier box,
// into the test of which points it marks.
//
// Threading: PrepareSources runs on the main thread (it resolves scene
// objects); TransformSourcesToDataSpace where the build is planned;
// GetSourceTriangles on any thread over read-only prepared records.
// Ownership: a prepared mesh record holds one reference to the mesh's shared
// geometry, released with the record list.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class SharedMeshData;

namespace orvex
{
enum NavMeshBuildSourceShape : int32_t
{
    kNavMeshBuildSourceMesh = 0,
    kNavMeshBuildSourceTerrain = 1,
    kNavMeshBuildSourceBox = 2,
    kNavMeshBuildSourceSphere = 3,
    kNavMeshBuildSourceCapsule = 4,
    kNavMeshBuildSourceModifierBox = 5,
};

// The area that blocks walking, and the triangle mark of its geometry
// (cleared before the span filters).
enum : int32_t
{
    kNavMeshNotWalkableArea = 1,
    kNavMeshBlockingTriangleArea = 255,
    kNavMeshWalkableAreaBase = 63,
};

// One piece of geometry, as scripts see it (92 bytes, no references).
struct NavMeshBuildSource
{
    Matrix4x4f transform;
    Vector3f size;
    int32_t shape = kNavMeshBuildSourceMesh;
    int32_t area = 0;
    // The mesh (shape 0) or terrain data (shape 1); 0 for primitives.
    int32_t sourceObject = 0;
    int32_t component = 0;
};
static_assert(sizeof(NavMeshBuildSource) == 92, "scripts marshal the build source as 92 bytes");

// Governs the hierarchy under `root` during collection (16 bytes).
struct NavMeshBuildMarkup
{
    int32_t overrideArea = 0;
    int32_t area = 0;
    int32_t ignoreFromBuild = 0;
    int32_t root = 0;
};
static_assert(sizeof(NavMeshBuildMarkup) == 16, "scripts marshal the build markup as 16 bytes");

struct PreparedSource
{
    Vector3f boundsMin = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f transform;
    uint8_t area = 0;
    uint8_t shape = kNavMeshBuildSourceMesh;
    // Mesh records only: the local bounds and one reference to the geometry.
    AABB meshBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    SharedMeshData* meshData = nullptr;
    Vector3f size = Vector3f(0.0f, 0.0f, 0.0f);
};

// The prepared sources of one build and the data's placement; releases the
// mesh references it holds.
class PreparedSourceList
{
public:
    PreparedSourceList();
    ~PreparedSourceList();
    PreparedSourceList(const PreparedSourceList&) = delete;
    PreparedSourceList& operator=(const PreparedSourceList&) = delete;
    void Clear();

    dynamic_array<PreparedSource> sources;
    Vector3f dataPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf dataRotation;
};

// Triangles of one source in data space, with one area mark per triangle.
struct SourceTriangles
{
    SourceTriangles();
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> indices;
    dynamic_array<uint8_t> areas;
};

namespace RuntimeNavMeshBuilder
{
// Fills `out` from `count` script sources: meshes by counted reference (a
// missing or unreadable mesh is reported and skipped), primitives as given;
// terrain sources become one mesh record per finest terrain patch that meets
// `buildBounds` (the terrain module's patches; none without the module).
void PrepareSources(PreparedSourceList& out, const NavMeshBuildSource* sources, int32_t count,
                    const Vector3f& dataPosition, const Quaternionf& dataRotation, const AABB& buildBounds);
// Moves every record into data space and sets its bounds.
void TransformSourcesToDataSpace(const Quaternionf& dataRotation, const Vector3f& dataPosition,
                                 dynamic_array<PreparedSource>& sources);
// The triangles of one record; false when it gives none. Triangles whose
// indices leave the vertices or that touch a non-finite vertex are dropped.
// `walkableSlopeDegrees` decides which triangles of a walkable area are
// marked walkable.
bool GetSourceTriangles(const PreparedSource& source, float walkableSlopeDegrees, SourceTriangles& out);
// The mesh-space vertex positions of the geometry; false when it has none
// (or no float position channel).
bool ReadMeshPositions(const SharedMeshData& data, dynamic_array<Vector3f>& out);
// Whether a data-space point lies inside a modifier box record.
bool ModifierBoxContains(const PreparedSource& source, const Vector3f& point);
} // namespace RuntimeNavMeshBuilder
} // namespace orvex
