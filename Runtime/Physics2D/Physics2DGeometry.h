#pragma once

// Geometry shared by the box, polygon and composite colliders: the test that
// a point set is a polygon the solver accepts, the transform of a path into
// body space (a path with a non-finite point or one beyond 1e6 is refused
// whole), the decomposition of float paths into convex solver polygons of at
// most 8 vertices under the odd winding rule, and the conversions between
// float paths and the integer clipper's paths (units of 0.0000001) with their
// union.
//
// The decomposition first takes the paths through the integer clipper with
// the even-odd rule, whose outer rings and holes wind opposite ways, so the
// tessellator hook's non-zero rule then fills exactly the odd-rule area; its
// triangles are merged across shared edges while the piece stays convex and
// within 8 vertices. Without a tessellator (the hook's default) nothing is
// made.
//
// Threading: any thread; no shared state. Ownership: shapes appended to a
// list are temporary shapes the caller frees (FreeTemporaryShape2D).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"

namespace orvex
{
class b2Shape;
}

constexpr double kColliderIntScale = 10000000.0;
constexpr float kColliderFloatScale = 0.0000001f;

// Whether the 3..8 points, welded at `squaredTolerance`, make a convex
// polygon with an area above the float epsilon.
bool IsAcceptablePolygon(const Vector2f* points, int32_t count, float squaredTolerance);

// The points of `path` transformed by `matrix` after adding `offset`, each
// kept unless within `squaredTolerance` of the last kept one; 0 (and nothing
// written) when a point is not finite or lies beyond 1e6.
int32_t TransformPathPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset,
                            float squaredTolerance, dynamic_array<Vector2f>& output);

// Convex polygon shapes for the odd-rule area of `paths`; pieces that fail
// the acceptance test set `errorState` to 2. True when any shape was made.
bool DecomposePolygonToShapes(dynamic_array<orvex::b2Shape*>& shapes, const Polygon2D::TPaths& paths,
                              const Matrix4x4f& matrix, const Vector2f& offset, float vertexDistance,
                              int32_t& errorState);

// One integer path per path (a refused path becomes an empty one).
void ConvertPolygonToIntPaths(const Polygon2D::TPaths& paths, orvex::IntPolygons& output, const Matrix4x4f& matrix,
                              const Vector2f& offset);
void ConvertIntPathsToPolygon(const orvex::IntPolygons& paths, float scale, Polygon2D::TPaths& output);
// The non-zero union of the paths, pruned at 1.415 units.
void UnionIntPaths(const orvex::IntPolygons& paths, orvex::IntPolygons& output);

// Frees a temporary shape of any of the five kinds.
void FreeTemporaryShape2D(orvex::b2Shape* shape);
