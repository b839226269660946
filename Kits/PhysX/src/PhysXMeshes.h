#pragma once

// Inside the physics kit: the cores of the cooked convex hulls and triangle
// meshes, the rigid-body library shapes made from mesh geometries, and the
// walk over a triangle-mesh shape's triangles that the queries use. Only
// the kit's own sources include this.
//
// Threading: meshes are read-only once made. Ownership: counted (PxCooking.h).

#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/src/PhysXInternal.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <type_traits>

namespace orvexpx::detail
{
struct ConvexMeshCore : PxConvexMesh
{
    KitVector<PxVec3> vertices;
    float margin = 0;
    PxU32 references = 1;
    PxBounds3 bounds;

    static ConvexMeshCore& Of(PxConvexMesh& m) { return static_cast<ConvexMeshCore&>(m); }
    static const ConvexMeshCore& Of(const PxConvexMesh& m) { return static_cast<const ConvexMeshCore&>(m); }
};

struct TriangleMeshCore : PxTriangleMesh
{
    KitVector<PxVec3> vertices;
    KitVector<PxU32> indices;
    KitVector<PxU32> remap;
    PxU32 references = 1;
    PxBounds3 bounds;
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* bvh = nullptr;

    ~TriangleMeshCore() override;
    static TriangleMeshCore& Of(PxTriangleMesh& m) { return static_cast<TriangleMeshCore&>(m); }
    static const TriangleMeshCore& Of(const PxTriangleMesh& m) { return static_cast<const TriangleMeshCore&>(m); }
};

// A height field's samples and, for the rigid-body library, its heights as
// floats (row-major along x: element c * rows + r).
struct HeightFieldCore : PxHeightField
{
    PxU32 rows = 0;
    PxU32 columns = 0;
    KitVector<PxHeightFieldSample> samples;
    KitVector<float> heights;
    float thickness = -1;
    float convexEdgeThreshold = 0;
    PxI16 lowest = 0;
    PxI16 highest = 0;
    PxU32 references = 1;

    static HeightFieldCore& Of(PxHeightField& h) { return static_cast<HeightFieldCore&>(h); }
    static const HeightFieldCore& Of(const PxHeightField& h) { return static_cast<const HeightFieldCore&>(h); }
};

// The library shape of a height-field geometry (PhysXHeightField.cpp).
btCollisionShape* MakeHeightFieldShape(const PxHeightFieldGeometry& geometry);
// The corners of a height field's triangle by its face index, in the
// shape's frame; false for an index past the cells or a hole.
bool HeightFieldTriangle(const PxHeightFieldGeometry& geometry, PxU32 faceIndex, btVector3 (&corners)[3]);

bool IsValidMeshGeometry(const PxGeometry& geometry);
// Triangle meshes and height fields: the geometries the queries walk
// triangle by triangle.
inline bool IsTriangleGeometry(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD;
}
// The geometry of that kind a holder keeps.
const PxGeometry& TriangleGeometryOf(const PxGeometryHolder& geometry);
// The references a shape's geometry holds on its mesh.
void AcquireMeshOf(const PxGeometryHolder& geometry);
void ReleaseMeshOf(const PxGeometryHolder& geometry);
// The library's shape of a mesh geometry: a scaled hull or a scaled view of
// the mesh's bounding-volume tree; null for other geometries.
btCollisionShape* MakeMeshCollisionShape(const PxGeometryHolder& geometry);

// One triangle of a mesh shape in world space, with the face index a hit
// reports (the source triangle of the cooked one).
struct WorldTriangle
{
    btVector3 v[3];
    PxU32 faceIndex = 0;
};

// Calls `visit` (WorldTriangle&) for every triangle of the triangle-mesh or
// height-field geometry at `pose` whose box meets the world box [low, high]; a visit
// that returns false ends the walk.

// The walk's untemplated part.
struct TriangleVisitor
{
    virtual ~TriangleVisitor() = default;
    virtual bool Take(const WorldTriangle& triangle) = 0;
};
void WalkTriangles(const PxGeometry& geometry, const PxTransform& pose, const btVector3& low, const btVector3& high,
                   TriangleVisitor& visitor);
// The height field's part of the walk, in the shape's frame with the local
// box [low, high] (PhysXHeightField.cpp).
void WalkHeightFieldTriangles(const PxHeightFieldGeometry& geometry, const btTransform& pose, const btVector3& low,
                              const btVector3& high, TriangleVisitor& visitor);

template<class Visit>
void ForEachTriangle(const PxGeometry& geometry, const PxTransform& pose, const btVector3& low, const btVector3& high,
                     Visit&& visit)
{
    using Callable = std::remove_reference_t<Visit>;
    struct Adapter : TriangleVisitor
    {
        explicit Adapter(Callable& v) : call(v) {}
        bool Take(const WorldTriangle& triangle) override { return call(triangle); }
        Callable& call;
    } adapter(visit);
    WalkTriangles(geometry, pose, low, high, adapter);
}

// The kind and flags of the cooked form's header.
constexpr PxU32 kCookedVersion = 1;
constexpr PxU32 kCookedTriangles = 0;
constexpr PxU32 kCookedConvex = 1;
constexpr PxU32 kCookedInflated = 1;
constexpr PxU32 kMaxHullVertices = 256;

} // namespace orvexpx::detail
