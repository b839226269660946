#pragma once

// The physics kit's collision meshes and their cooking: a cooking object
// turns points (and triangles) into the kit's cooked bytes, written to an
// output stream; the physics object's mesh creation reads those bytes back
// from an input stream into a convex hull or a triangle mesh that shapes use
// through PxConvexMeshGeometry and PxTriangleMeshGeometry (PxPhysics.h).
//
// Cooked form (the kit's own; any other bytes are refused): the magic
// "ORVXPXC1", then little-endian 32-bit words: version (1), kind (0 triangle
// mesh, 1 convex hull), vertex count, triangle count (0 for a hull), flags
// (bit 0: the hull is inflated), the margin as a float; then the vertices
// (three floats each); for a triangle mesh the triangles (three 32-bit
// vertex indices each) and the face remap (one 32-bit source triangle index
// per cooked triangle). Reading checks every count against the bytes that
// are left and every index against the vertex count, and refuses non-finite
// vertices.
//
// Convex cooking computes the hull of the points (at most `vertexLimit`
// vertices, 256 at most: a larger hull keeps the source hull vertices that
// span it best); with eINFLATE_CONVEX the hull is inflated by the cooking
// parameters' skin width (a rounded hull). Triangle cooking keeps the
// triangles in order except those with a repeated vertex or no area, and with
// eFLIPNORMALS swaps the winding; the remap gives each cooked triangle's
// source index, which hits report as their face index.
//
// Threading: a cooking object is used by one thread at a time; meshes are
// read-only once made and may be shared by shapes of any actor.
// Ownership: a mesh lives while it is referenced: `release` drops the
// creator's reference, each shape that uses the mesh holds one.

#include "Kits/PhysX/include/PxPhysics.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvexpx
{
// Bytes the cooking writes; the count actually written is returned.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    virtual PxU32 write(const void* source, PxU32 count) = 0;
};

// Bytes the mesh creation reads; the count actually read is returned (less
// than asked at the end of the data).
class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    virtual PxU32 read(void* destination, PxU32 count) = 0;
};

// Bytes in memory, written and then read from the start (a read stops at
// the bytes written).
class PxMemoryStream : public PxOutputStream, public PxInputStream
{
public:
    PxU32 write(const void* source, PxU32 count) override
    {
        const auto* p = static_cast<const unsigned char*>(source);
        data.insert(data.end(), p, p + count);
        return count;
    }
    PxU32 read(void* destination, PxU32 count) override
    {
        const size_t n = std::min<size_t>(count, data.size() - position);
        if (n != 0)
            std::memcpy(destination, data.data() + position, n);
        position += n;
        return PxU32(n);
    }
    std::vector<unsigned char> data;
    size_t position = 0;
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxConvexFlag
{
    enum Enum : PxU16
    {
        eCOMPUTE_CONVEX = 1 << 2,
        eINFLATE_CONVEX = 1 << 3,
    };
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxU16 flags = 0;
    PxU16 vertexLimit = 256;
};

struct PxMeshFlag
{
    enum Enum : PxU16
    {
        eFLIPNORMALS = 1 << 0,
        e16_BIT_INDICES = 1 << 1,
    };
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    // Three indices a triangle, 16-bit with e16_BIT_INDICES, else 32-bit.
    PxBoundedData triangles;
    PxU16 flags = 0;
    float convexEdgeThreshold = 0.001f;
};

struct PxCookingParams
{
    // Which platform the bytes are for (stored, the form is the same).
    PxU32 targetPlatform = 0;
    float skinWidth = 0.025f;
    PxTolerancesScale scale;
};

class PxCooking
{
public:
    void setParams(const PxCookingParams& params);
    const PxCookingParams& getParams() const;
    // False with a report for a bad description (no points, non-finite
    // points, an index at or above the point count); false without one for
    // data that give no mesh (points spanning no volume for a hull, only
    // degenerate triangles).
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    void release();

protected:
    PxCooking() = default;
    ~PxCooking() = default;
};

// Null (with a report) without a foundation or for another version.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

// What a convex hull and a triangle mesh share: a release through a pointer
// of either kind, and which kind it is.
struct PxConcreteType
{
    enum Enum : PxU32
    {
        eCONVEX_MESH = 1,
        eTRIANGLE_MESH = 2,
        eHEIGHTFIELD = 3,
    };
};

class PxBase
{
public:
    virtual void release() = 0;
    virtual PxConcreteType::Enum getConcreteType() const = 0;

protected:
    PxBase() = default;
    virtual ~PxBase() = default;
};

class PxConvexMesh : public PxBase
{
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    // The rounding radius of an inflated hull (0 otherwise).
    float getMargin() const;
    PxBounds3 getLocalBounds() const;
    PxU32 getReferenceCount() const;
    void release() override;
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eCONVEX_MESH; }

protected:
    PxConvexMesh() = default;
    ~PxConvexMesh() override = default;
};

class PxTriangleMesh : public PxBase
{
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbTriangles() const;
    // Three 32-bit indices per triangle.
    const PxU32* getTriangles() const;
    const PxU32* getTrianglesRemap() const;
    PxBounds3 getLocalBounds() const;
    PxU32 getReferenceCount() const;
    void release() override;
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eTRIANGLE_MESH; }

protected:
    PxTriangleMesh() = default;
    ~PxTriangleMesh() override = default;
};

// Meshes from cooked bytes; null for bytes that are not the kit's cooked
// form of that kind (never a report: foreign bytes are expected input).
PxConvexMesh* PxCreateConvexMesh(PxPhysics& physics, PxInputStream& stream);
PxTriangleMesh* PxCreateTriangleMesh(PxPhysics& physics, PxInputStream& stream);

} // namespace orvexpx
