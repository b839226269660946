// Collision meshes: the cooking object (hull computation, triangle
// clean-up, the cooked form written), the meshes read back from cooked
// bytes, their reference counts, the library shapes of mesh geometries and
// the walk over a triangle-mesh shape's triangles.

#include "Kits/PhysX/src/PhysXMeshes.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvexpx
{
using namespace detail;

namespace
{
// Eight characters with no terminator, so it is written and compared by sizeof and never as a
// string.
constexpr char kCookedMagic[8] = {'O', 'R', 'V', 'X', 'P', 'X', 'C', '1'};
// The header after the magic: version, kind, vertices, triangles, flags, margin.
constexpr PxU32 kHeaderWords = 6;
// Reads are made in pieces of this many elements, so what a header claims
// is only allocated as the bytes arrive.
constexpr PxU32 kReadPiece = 4096;

// The concrete object behind each PxCooking pointer given out by PxCreateCooking. The PxCooking
// methods cast `this` to it to reach the parameters.
struct CookingCore : PxCooking
{
    PxCookingParams params;
};
// The one shared cooking object: set by PxCreateCooking, cleared by release, null in between.
CookingCore* gCooking = nullptr;

// A partial write counts as failure. An empty block succeeds without calling the stream.
bool WriteAll(PxOutputStream& stream, const void* data, size_t size)
{
    return size == 0 || stream.write(data, PxU32(size)) == PxU32(size);
}

// Writes the magic, six header words, the vertices and, for triangle meshes, the indices followed
// by the remap table. `indices` and `remap` are passed together or both null. ReadHeader and
// ReadArray must follow the same order. A failed write can leave a partial result in the stream.
bool WriteCooked(PxOutputStream& stream, PxU32 kind, PxU32 flags, float margin, const KitVector<PxVec3>& vertices,
                 const KitVector<PxU32>* indices, const KitVector<PxU32>* remap)
{
    const PxU32 triangles = indices != nullptr ? PxU32(indices->size() / 3) : 0;
    PxU32 header[kHeaderWords] = {kCookedVersion, kind, PxU32(vertices.size()), triangles, flags, 0};
    // The margin travels as raw float bits in the last header word, and the convex reader copies
    // it back the same way.
    std::memcpy(&header[5], &margin, sizeof(float));
    if (!WriteAll(stream, kCookedMagic, sizeof(kCookedMagic)) || !WriteAll(stream, header, sizeof(header)) ||
        !WriteAll(stream, vertices.data(), vertices.size() * sizeof(PxVec3)))
        return false;
    if (indices == nullptr)
        return true;
    return WriteAll(stream, indices->data(), indices->size() * sizeof(PxU32)) &&
           WriteAll(stream, remap->data(), remap->size() * sizeof(PxU32));
}

// Reads exactly `count` elements. On a short read it returns false with `out` partly filled, so
// callers discard the whole mesh.
template<class T>
bool ReadArray(PxInputStream& stream, PxU32 count, KitVector<T>& out)
{
    out.clear();
    // What a header claims is believed up to a million elements at once.
    out.reserve(std::min<PxU32>(count, 1u << 20));
    while (out.size() < count)
    {
        // A count of 10000 is read as 4096, 4096 and 1808 elements. If the stream ends early, the
        // vector has grown by no more than one piece past what arrived.
        const PxU32 piece = std::min<PxU32>(kReadPiece, count - PxU32(out.size()));
        const size_t start = out.size();
        out.resize(start + piece);
        const PxU32 bytes = piece * PxU32(sizeof(T));
        if (stream.read(out.data() + start, bytes) != bytes)
            return false;
    }
    return true;
}

// The header of cooked bytes of the kind; false for anything else.
bool ReadHeader(PxInputStream& stream, PxU32 kind, PxU32 header[kHeaderWords])
{
    char magic[sizeof(kCookedMagic)];
    if (stream.read(magic, sizeof(magic)) != sizeof(magic) || std::memcmp(magic, kCookedMagic, sizeof(magic)) != 0)
        return false;
    if (stream.read(header, kHeaderWords * sizeof(PxU32)) != kHeaderWords * sizeof(PxU32))
        return false;
    // A flag bit other than kCookedInflated is refused too, so bytes with a meaning this reader
    // doesn't know are not half understood.
    return header[0] == kCookedVersion && header[1] == kind && (header[4] & ~kCookedInflated) == 0;
}

// Bounds and volume tests compare coordinates, and comparisons with NaN are false, so cooking and
// loading both check this before using the points.
bool AllFinite(const KitVector<PxVec3>& vertices)
{
    return std::all_of(vertices.begin(), vertices.end(), [](const PxVec3& v) { return v.isFinite(); });
}

PxBounds3 BoundsOf(const KitVector<PxVec3>& vertices)
{
    // Starts inside out so that the first vertex sets both corners. With no vertices the inverted
    // box is returned as it is.
    PxBounds3 b;
    b.minimum = PxVec3(PX_MAX_F32, PX_MAX_F32, PX_MAX_F32);
    b.maximum = PxVec3(-PX_MAX_F32, -PX_MAX_F32, -PX_MAX_F32);
    for (const PxVec3& v : vertices)
    {
        b.minimum = PxVec3(std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z));
        b.maximum = PxVec3(std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z));
    }
    return b;
}

// Copies strided caller memory into a packed array. A refusal is reported under the name in
// `what`, so callers just return.
bool ReadPoints(const PxBoundedData& points, KitVector<PxVec3>& out, const char* what)
{
    if (points.data == nullptr || points.count == 0 || points.stride < sizeof(PxVec3))
    {
        ORVEXPX_REFUSE("%s: no points", what);
        return false;
    }
    out.resize(points.count);
    const unsigned char* at = static_cast<const unsigned char*>(points.data);
    // The stride may be larger than a point when positions sit inside bigger vertex records.
    // Copying bytes also avoids relying on the alignment of the caller's data.
    for (PxU32 i = 0; i < points.count; ++i, at += points.stride)
        std::memcpy(&out[i], at, sizeof(PxVec3));
    if (!AllFinite(out))
    {
        ORVEXPX_REFUSE("%s: a point is not finite", what);
        return false;
    }
    return true;
}

// The vertices of the hull of `points` (the library's hull computer).
void HullOf(const KitVector<PxVec3>& points, KitVector<PxVec3>& hull)
{
    // Needs at least one point. The two zeros turn off the library's shrinking, so the hull keeps
    // its full size and any skin is added later as the shape's margin.
    btConvexHullComputer computer;
    computer.compute(&points[0].x, sizeof(PxVec3), int(points.size()), 0, 0);
    hull.resize(size_t(computer.vertices.size()));
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull[size_t(i)] = FromBt(computer.vertices[i]);
}

// At most `limit` of the hull's vertices that span it: the vertex farthest
// from the centre first, then each time the one whose direction from the
// centre is farthest from those chosen.
void ReduceHull(KitVector<PxVec3>& hull, PxU32 limit)
{
    // The average of the vertices serves as the viewpoint. Dividing by the count needs a hull that
    // isn't empty, and cookConvexMesh only calls this when the hull is over the limit.
    PxVec3 centre(0, 0, 0);
    for (const PxVec3& v : hull)
        centre += v;
    centre *= 1.0f / float(hull.size());
    KitVector<PxVec3> directions(hull.size());
    size_t first = 0;
    float farthest = -1;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const PxVec3 d = hull[i] - centre;
        const float length = d.magnitude();
        // A vertex exactly on the centre has no direction; the zero vector gives it a dot of 0
        // with everything instead of a division by zero.
        directions[i] = length > 0 ? d * (1.0f / length) : PxVec3(0, 0, 0);
        if (length > farthest)
            farthest = length, first = i;
    }
    // For each vertex, the cosine to the closest direction chosen so far. It starts at -2, below
    // any real cosine, so the first comparison replaces it.
    KitVector<float> nearestDot(hull.size(), -2.0f);
    KitVector<PxVec3> chosen;
    size_t next = first;
    while (chosen.size() < limit)
    {
        chosen.push_back(hull[next]);
        // 2 is above any cosine and the update below keeps the maximum, so a chosen vertex can't
        // be picked again.
        nearestDot[next] = 2.0f;
        size_t best = next;
        float bestDot = 2.0f;
        for (size_t i = 0; i < hull.size(); ++i)
        {
            // The smallest of these maxima marks the vertex worst covered so far. On a cube the
            // second pick is the corner opposite the first, with cosine -1.
            nearestDot[i] = std::max(nearestDot[i], directions[i].dot(directions[next]));
            if (nearestDot[i] < bestDot)
                bestDot = nearestDot[i], best = i;
        }
        // Every vertex has been taken, so no candidate is left.
        if (best == next)
            break;
        next = best;
    }
    // The hull is computed again over the chosen points alone, so the result can have fewer
    // vertices than the limit and the caller checks its size once more.
    HullOf(chosen, hull);
}

// Whether the points span a volume (not all on one plane).
bool SpansVolume(const KitVector<PxVec3>& points)
{
    // Tolerances scale with the diagonal of the bounds, so tiny and huge meshes are judged alike:
    // with a diagonal of 10, points closer than 0.00001 count as the same.
    const PxBounds3 b = BoundsOf(points);
    const float size = (b.maximum - b.minimum).magnitude();
    // Written as a negation so that a NaN size is turned away along with zero.
    if (!(size > 0))
        return false;
    const PxVec3& a = points[0];
    // Index 0 doubles as "not found", which works because the search starts at 1.
    size_t second = 0;
    for (size_t i = 1; i < points.size() && second == 0; ++i)
        if ((points[i] - a).magnitude() > 1e-6f * size)
            second = i;
    if (second == 0)
        return false;
    const PxVec3 ab = points[second] - a;
    PxVec3 normal(0, 0, 0);
    // Looks for a third point off the line through the first two. The cross product is an area,
    // hence the limit in size squared.
    for (size_t i = 1; i < points.size() && normal.magnitude() <= 1e-6f * size * size; ++i)
        normal = ab.cross(points[i] - a);
    if (normal.magnitude() <= 1e-6f * size * size)
        return false;
    normal = normal * (1.0f / normal.magnitude());
    // One point off the plane is enough, as the first three already span a triangle.
    return std::any_of(points.begin(), points.end(),
                       [&](const PxVec3& p) { return std::fabs((p - a).dot(normal)) > 1e-6f * size; });
}

// Index is the caller's index type, 16 or 32 bits wide. An index out of range fails the whole mesh
// with a report, while a degenerate triangle is silently left out.
template<class Index>
bool ReadTriangles(const PxTriangleMeshDesc& desc, const KitVector<PxVec3>& points, KitVector<PxU32>& indices,
                   KitVector<PxU32>& remap)
{
    const PxU32 vertexCount = PxU32(points.size());
    const unsigned char* at = static_cast<const unsigned char*>(desc.triangles.data);
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    for (PxU32 t = 0; t < desc.triangles.count; ++t, at += desc.triangles.stride)
    {
        Index corner[3];
        // The three indices are copied as bytes, so the triangle data needs no particular
        // alignment.
        std::memcpy(corner, at, sizeof(corner));
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
        {
            ORVEXPX_REFUSE("PxCooking::cookTriangleMesh: triangle %u has an index past the %u points", t, vertexCount);
            return false;
        }
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
            continue;
        // Also drops slivers whose corners differ but lie on one line. The negated test catches a
        // NaN area as well.
        const PxVec3 normal = (points[corner[1]] - points[corner[0]]).cross(points[corner[2]] - points[corner[0]]);
        if (!(normal.magnitudeSquared() > 1e-30f))
            continue;
        indices.push_back(corner[0]);
        // Swapping the last two corners reverses the winding and so turns the face normal around.
        indices.push_back(flip ? corner[2] : corner[1]);
        indices.push_back(flip ? corner[1] : corner[2]);
        // Records the caller's own triangle number. If triangle 1 of three is degenerate, two are
        // kept and remap holds 0 and 2, so hits can still be reported in the source numbering.
        remap.push_back(t);
    }
    return true;
}

// Takes a reference on a mesh core; `Free` ends it with the last one.
template<class Core>
void Drop(Core& core)
{
    // Gives up one reference and deletes the core when none remain. Without a live physics object
    // the count still falls, but nothing is deleted here.
    if (--core.references == 0 && LivePhysics() != nullptr)
        KitDelete(&core);
}

// The triangle walk's bridge from the library's callback.
struct TriangleBridge : btTriangleCallback
{
    // Keeps references to the mesh, pose and visitor, so it must not outlive the call that made
    // it; WalkTriangles keeps it on the stack.
    TriangleBridge(const TriangleMeshCore& m, const btTransform& p, TriangleVisitor& v) : mesh(m), pose(p), visitor(v)
    {
    }
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        // The library's callback returns nothing and can't end the walk, so once the visitor
        // declines, the remaining triangles are just passed over.
        if (stopped)
            return;
        WorldTriangle world;
        // The corners arrive already scaled but still in the shape's frame; the pose takes them to
        // world space.
        for (int k = 0; k < 3; ++k)
            world.v[k] = pose * triangle[k];
        // Swapping two corners restores the winding that a mirroring scale reversed, so normals
        // computed from the triangle keep facing outwards.
        if (mirrored)
            std::swap(world.v[1], world.v[2]);
        world.faceIndex = mesh.remap[size_t(triangleIndex)];
        stopped = !visitor.Take(world);
    }
    const TriangleMeshCore& mesh;
    const btTransform& pose;
    TriangleVisitor& visitor;
    // A mesh scale with an odd number of negative axes turns the winding.
    bool mirrored = false;
    bool stopped = false;
};
} // namespace

namespace detail
{
TriangleMeshCore::~TriangleMeshCore()
{
    // The tree goes first because it refers to the array. The array in turn points into the vertex
    // and index vectors, which as members are destroyed after this body. Both pointers are
    // null-tolerant here, which a mesh dropped halfway through loading relies on.
    delete bvh;
    delete array;
}

// The type tag decides the downcast. Geometry that isn't one of the three mesh kinds gives false,
// so this answers only for mesh geometry.
bool IsValidMeshGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eCONVEXMESH:
        return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
    default:
        return false;
    }
}

// Pairs with ReleaseMeshOf: each acquire needs one release for the same geometry, or the mesh
// leaks or goes too early. The mesh pointer must be set; types without a mesh are ignored.
void AcquireMeshOf(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        ++ConvexMeshCore::Of(*geometry.convexMesh().convexMesh).references;
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        ++TriangleMeshCore::Of(*geometry.triangleMesh().triangleMesh).references;
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        ++HeightFieldCore::Of(*geometry.heightField().heightField).references;
}

// May delete the mesh, so the geometry's mesh pointer must not be used afterwards unless another
// reference is held.
void ReleaseMeshOf(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        Drop(ConvexMeshCore::Of(*geometry.convexMesh().convexMesh));
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        Drop(TriangleMeshCore::Of(*geometry.triangleMesh().triangleMesh));
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        Drop(HeightFieldCore::Of(*geometry.heightField().heightField));
}

// Anything but a height field is taken to be a triangle mesh, so the caller must have checked the
// type.
const PxGeometry& TriangleGeometryOf(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        return geometry.heightField();
    return geometry.triangleMesh();
}

// Expects geometry whose mesh pointer is set. Types without a mesh give null.
btCollisionShape* MakeMeshCollisionShape(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const PxConvexMeshGeometry& g = geometry.convexMesh();
        const ConvexMeshCore& mesh = ConvexMeshCore::Of(*g.convexMesh);
        // The library copies the points into its own shape, so scaling this hull leaves the shared
        // mesh and its other users unchanged.
        btConvexHullShape* hull = new btConvexHullShape(&mesh.vertices[0].x, int(mesh.vertices.size()), sizeof(PxVec3));
        hull->setLocalScaling(ToBt(g.scale.scale));
        // Replaces the library's default margin with the cooked one, which is 0 unless the hull
        // was inflated.
        hull->setMargin(mesh.margin);
        return hull;
    }
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        const PxTriangleMeshGeometry& g = geometry.triangleMesh();
        // Only a thin wrapper that applies the scale: the tree is shared by all shapes of the mesh
        // and not owned here, so the mesh must outlive the shape.
        return new btScaledBvhTriangleMeshShape(TriangleMeshCore::Of(*g.triangleMesh).bvh, ToBt(g.scale.scale));
    }
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        return MakeHeightFieldShape(geometry.heightField());
    return nullptr;
}

void WalkTriangles(const PxGeometry& geometry, const PxTransform& pose, const btVector3& low, const btVector3& high,
                   TriangleVisitor& visitor)
{
    // The casts below depend on this check.
    if (!IsTriangleGeometry(geometry.getType()))
        return;
    const btTransform at = ToBt(pose);
    // The world box in the shape's frame (the box of its eight corners: the
    // centre moved, the half extents through the absolute rotation).
    const btTransform inverse = at.inverse();
    const btVector3 centre = inverse * ((low + high) * btScalar(0.5));
    const btVector3 half = (high - low) * btScalar(0.5);
    const btMatrix3x3 turn = inverse.getBasis().absolute();
    // Gives the smallest box along the shape's axes that holds the turned world box. Half extents
    // of 1 under a 45 degree turn about Z give a reach of about 1.414, 1.414 and 1. The box is
    // larger than the region asked for, so visitors can receive triangles outside it.
    const btVector3 reach(turn[0].dot(half), turn[1].dot(half), turn[2].dot(half));
    const btVector3 localLow = centre - reach, localHigh = centre + reach;
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
    {
        const auto& field = static_cast<const PxHeightFieldGeometry&>(geometry);
        if (field.heightField != nullptr)
            WalkHeightFieldTriangles(field, at, localLow, localHigh, visitor);
        return;
    }
    const auto& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
    if (g.triangleMesh == nullptr)
        return;
    TriangleBridge bridge(TriangleMeshCore::Of(*g.triangleMesh), at, visitor);
    // A scale of (-1, 1, 1) mirrors the mesh; (-1, -1, 1) is only a half turn and keeps the
    // winding.
    bridge.mirrored = g.scale.scale.x * g.scale.scale.y * g.scale.scale.z < 0;
    // A temporary wrapper around the shared tree, so the walk applies the geometry's scale without
    // touching the mesh.
    btScaledBvhTriangleMeshShape scaled(TriangleMeshCore::Of(*g.triangleMesh).bvh, ToBt(g.scale.scale));
    scaled.processAllTriangles(&bridge, localLow, localHigh);
}
} // namespace detail

// --- cooking --------------------------------------------------------------------------

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    (void)foundation;
    if (LivePhysics() == nullptr || version != PX_PHYSICS_VERSION)
    {
        ORVEXPX_REFUSE("PxCreateCooking: no physics object or a version mismatch");
        return nullptr;
    }
    // A second call hands back the same object with its parameters replaced, which every holder of
    // the pointer sees. One release ends it for all of them.
    if (gCooking != nullptr)
    {
        gCooking->params = params;
        return gCooking;
    }
    gCooking = KitNew<CookingCore>("PxCooking");
    if (gCooking != nullptr)
        gCooking->params = params;
    return gCooking;
}

void PxCooking::setParams(const PxCookingParams& params)
{
    static_cast<CookingCore*>(this)->params = params;
}

const PxCookingParams& PxCooking::getParams() const
{
    return static_cast<const CookingCore*>(this)->params;
}

void PxCooking::release()
{
    // The global is cleared before the object goes, so the next PxCreateCooking makes a new one
    // instead of returning a dead pointer.
    if (this == gCooking)
        gCooking = nullptr;
    KitDelete(static_cast<CookingCore*>(this));
}

// The points pass through checking, hull, reduction and writing in that order, and nothing reaches
// the stream until the hull is final.
bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    KitVector<PxVec3> points;
    if (!ReadPoints(desc.points, points, "PxCooking::cookConvexMesh"))
        return false;
    // Points that span no volume are data, not a caller's fault: no report.
    if (points.size() < 4 || !SpansVolume(points))
        return false;
    KitVector<PxVec3> hull;
    HullOf(points, hull);
    // Four vertices are the least that enclose a volume, so a limit of 3 is raised to 4. The upper
    // bound is the one PxCreateConvexMesh accepts, so cooked hulls can be loaded again.
    const PxU32 limit = std::max<PxU32>(4, std::min<PxU32>(desc.vertexLimit, kMaxHullVertices));
    if (hull.size() > limit)
        ReduceHull(hull, limit);
    // Checked after the reduction, since computing the hull anew can drop points.
    if (hull.size() < 4)
        return false;
    const bool inflate = (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0;
    const float skin = getParams().skinWidth;
    // A skin width that is negative, zero or not finite counts as no margin. The loader would
    // refuse a negative or non-finite one.
    const float margin = inflate && std::isfinite(skin) && skin > 0 ? skin : 0.0f;
    return WriteCooked(stream, kCookedConvex, inflate ? kCookedInflated : 0, margin, hull, nullptr, nullptr);
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    KitVector<PxVec3> points;
    if (!ReadPoints(desc.points, points, "PxCooking::cookTriangleMesh"))
        return false;
    const bool small = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = small ? 2 : 4;
    // A record must hold three indices: at least 6 bytes with 16-bit indices, 12 with 32-bit ones.
    if (desc.triangles.data == nullptr || desc.triangles.count == 0 || desc.triangles.stride < 3 * indexSize)
    {
        ORVEXPX_REFUSE("PxCooking::cookTriangleMesh: no triangles");
        return false;
    }
    KitVector<PxU32> indices, remap;
    // Widened before the multiplication so that a large triangle count doesn't wrap in 32 bits.
    // Both sizes are upper bounds, as degenerate triangles are left out.
    indices.reserve(size_t(desc.triangles.count) * 3);
    remap.reserve(desc.triangles.count);
    const bool read =
        small ? ReadTriangles<PxU16>(desc, points, indices, remap) : ReadTriangles<PxU32>(desc, points, indices, remap);
    if (!read)
        return false;
    // Every triangle degenerate (a repeated vertex or no area): no report.
    if (indices.empty())
        return false;
    // All points are written, even those no kept triangle uses, because the indices still refer to
    // the caller's vertex order.
    return WriteCooked(stream, kCookedTriangles, 0, 0, points, &indices, &remap);
}

// --- meshes ----------------------------------------------------------------------------

PxConvexMesh* PxCreateConvexMesh(PxPhysics&, PxInputStream& stream)
{
    PxU32 header[kHeaderWords];
    // The vertex count is held to the range the cooker produces before anything is allocated, and
    // a hull has no triangle list.
    if (!ReadHeader(stream, kCookedConvex, header) || header[2] < 4 || header[2] > kMaxHullVertices || header[3] != 0)
        return nullptr;
    float margin;
    std::memcpy(&margin, &header[5], sizeof(float));
    if (!std::isfinite(margin) || margin < 0)
        return nullptr;
    ConvexMeshCore* mesh = KitNew<ConvexMeshCore>("PxConvexMesh");
    if (mesh == nullptr)
        return nullptr;
    // The points are tested again because the bytes may not come from the cooker. From here on
    // each failure must delete the new mesh.
    if (!ReadArray(stream, header[2], mesh->vertices) || !AllFinite(mesh->vertices) || !SpansVolume(mesh->vertices))
    {
        KitDelete(mesh);
        return nullptr;
    }
    mesh->margin = margin;
    mesh->bounds = BoundsOf(mesh->vertices);
    return mesh;
}

PxTriangleMesh* PxCreateTriangleMesh(PxPhysics&, PxInputStream& stream)
{
    PxU32 header[kHeaderWords];
    // Indices are handed to the library as ints.
    if (!ReadHeader(stream, kCookedTriangles, header) || header[2] == 0 || header[3] == 0 || header[2] > 0x7FFFFFFFu ||
        header[3] > 0x7FFFFFFFu / 3)
        return nullptr;
    TriangleMeshCore* mesh = KitNew<TriangleMeshCore>("PxTriangleMesh");
    if (mesh == nullptr)
        return nullptr;
    const PxU32 vertexCount = header[2];
    // The reads follow the order of WriteCooked and stop at the first failure. Multiplying the
    // triangle count by 3 can't overflow, as the header check limited it.
    bool ok = ReadArray(stream, vertexCount, mesh->vertices) && AllFinite(mesh->vertices) &&
              ReadArray(stream, header[3] * 3, mesh->indices) && ReadArray(stream, header[3], mesh->remap);
    // The library uses the indices without checking them, so one past the vertices would make it
    // read outside the array.
    ok = ok && std::all_of(mesh->indices.begin(), mesh->indices.end(), [&](PxU32 i) { return i < vertexCount; });
    if (!ok)
    {
        KitDelete(mesh);
        return nullptr;
    }
    mesh->bounds = BoundsOf(mesh->vertices);
    // The library keeps these pointers instead of copying the data. The mesh's vectors must
    // therefore not be resized or replaced from here on.
    btIndexedMesh part;
    part.m_numTriangles = int(header[3]);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(PxU32);
    part.m_numVertices = int(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->array = new btTriangleIndexVertexArray();
    mesh->array->addIndexedMesh(part, PHY_INTEGER);
    // Builds the tree now, with quantised boxes to save memory. It has to come after the array is
    // filled, since it reads the triangles.
    mesh->bvh = new btBvhTriangleMeshShape(mesh->array, true, true);
    return mesh;
}

PxU32 PxConvexMesh::getNbVertices() const
{
    return PxU32(ConvexMeshCore::Of(*this).vertices.size());
}
// Points into the mesh's own storage, so it is valid only while the mesh is alive.
const PxVec3* PxConvexMesh::getVertices() const
{
    return ConvexMeshCore::Of(*this).vertices.data();
}
float PxConvexMesh::getMargin() const
{
    return ConvexMeshCore::Of(*this).margin;
}
// Bounds of the vertices as cooked, without a geometry's scale; the mass code applies the scale
// itself.
PxBounds3 PxConvexMesh::getLocalBounds() const
{
    return ConvexMeshCore::Of(*this).bounds;
}
PxU32 PxConvexMesh::getReferenceCount() const
{
    return ConvexMeshCore::Of(*this).references;
}
// Gives up one reference. Shapes that acquired the mesh keep it alive until they release theirs.
void PxConvexMesh::release()
{
    Drop(ConvexMeshCore::Of(*this));
}

PxU32 PxTriangleMesh::getNbVertices() const
{
    return PxU32(TriangleMeshCore::Of(*this).vertices.size());
}
const PxVec3* PxTriangleMesh::getVertices() const
{
    return TriangleMeshCore::Of(*this).vertices.data();
}
// The remap table has one entry for each triangle kept by cooking, so this can be less than the
// count in the caller's description.
PxU32 PxTriangleMesh::getNbTriangles() const
{
    return PxU32(TriangleMeshCore::Of(*this).remap.size());
}
// Three indices per triangle, in the winding chosen at cooking, so the array has three times
// getNbTriangles entries.
const PxU32* PxTriangleMesh::getTriangles() const
{
    return TriangleMeshCore::Of(*this).indices.data();
}
// Entry i is the source number of cooked triangle i, the same number the triangle walk reports as
// faceIndex.
const PxU32* PxTriangleMesh::getTrianglesRemap() const
{
    return TriangleMeshCore::Of(*this).remap.data();
}
PxBounds3 PxTriangleMesh::getLocalBounds() const
{
    return TriangleMeshCore::Of(*this).bounds;
}
PxU32 PxTriangleMesh::getReferenceCount() const
{
    return TriangleMeshCore::Of(*this).references;
}
// Deletes the tree and arrays along with the mesh when this was the last reference, so library
// shapes built on that tree must be gone by then.
void PxTriangleMesh::release()
{
    Drop(TriangleMeshCore::Of(*this));
}
} // namespace orvexpx
