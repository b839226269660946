/*
 * Turns build sources into triangles with an area each, in the space of the navigation data.
 * PrepareSources resolves the sources into records that hold references on their mesh data,
 * TransformSourcesToDataSpace then moves the records and works out their bounds, and
 * GetSourceTriangles makes the geometry of one record. Modifier boxes yield no triangles;
 * ModifierBoxContains tests points against them instead. The slope test takes y as up, so it
 * depends on the space the record's transform leads to. The references are given back by
 * PreparedSourceList::Clear, which the destructor also calls.
 */
#include "Runtime/AI/Builder/NavMeshBuildSources.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/Object.h"

namespace orvex
{
namespace
{
// A sphere or capsule thus has 10 * 20 = 200 vertices and 9 * 20 * 2 = 360 triangles, before
// unusable ones are dropped.
constexpr int kRingCount = 10;
constexpr int kRingVertexCount = 20;
constexpr float kPi = 3.14159265358979323846f;

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Ring k of a sphere or capsule: `height` along the local y axis, `radius`
// around it; vertex s at azimuth 2 pi (s - 1) / 20.
void AppendRing(SourceTriangles& out, const Matrix4x4f& transform, float height, float radius)
{
    for (int s = 0; s < kRingVertexCount; ++s)
    {
        // Steps are 18 degrees: vertex 0 lies at -18, vertex 1 on the local +x axis and vertex 19
        // at 324.
        const float phi = 2.0f * kPi * float(s - 1) / float(kRingVertexCount);
        out.vertices.push_back(
            transform.MultiplyPoint3(Vector3f(radius * std::cos(phi), height, radius * std::sin(phi))));
    }
}

void AppendRingBands(SourceTriangles& out)
{
    // Joins each ring to the next with two triangles per side, wound so that their normals point
    // outwards. For k = 0 and s = 0 these are 0, 1, 21 and 0, 21, 20; the remainder closes the
    // ring from vertex 19 back to 0. The indices count from zero, so the rings must be the only
    // vertices in the output.
    for (int k = 0; k + 1 < kRingCount; ++k)
        for (int s = 0; s < kRingVertexCount; ++s)
        {
            const int32_t t = (s + 1) % kRingVertexCount;
            const int32_t a = kRingVertexCount * k, b = kRingVertexCount * (k + 1);
            for (int32_t index : {a + s, a + t, b + t, a + s, b + t, b + s})
                out.indices.push_back(index);
        }
}

void AppendBox(SourceTriangles& out, const Matrix4x4f& transform, const Vector3f& size)
{
    const Vector3f h = AbsVector(size) * 0.5f;
    for (int corner = 0; corner < 8; ++corner)
    {
        // A set bit picks the negative side of its axis: corner 0 is (+x, +y, +z) and corner 5 is
        // (-x, +y, -z).
        const Vector3f local((corner & 1) ? -h.x : h.x, (corner & 2) ? -h.y : h.y, (corner & 4) ? -h.z : h.z);
        out.vertices.push_back(transform.MultiplyPoint3(local));
    }
    // Every face is wound to give an outward normal. The top face, for example, is 5, 1, 4 and 4,
    // 1, 0, whose normals point along +y, so the slope test can accept it.
    static const int32_t kBoxIndices[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0,
                                            7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
    for (int32_t index : kBoxIndices)
        out.indices.push_back(index);
}

// The vertices and triangle-list indices of every submesh; indices past the
// index bytes or the vertex count end that submesh's share.
bool AppendMesh(SourceTriangles& out, const PreparedSource& source)
{
    if (source.meshData == nullptr)
        return false;
    const SharedMeshData& data = *source.meshData;
    if (!RuntimeNavMeshBuilder::ReadMeshPositions(data, out.vertices))
        return false;
    for (Vector3f& p : out.vertices)
        p = source.transform.MultiplyPoint3(p);
    const uint32_t indexBytes = data.m_IndexBuffer.size();
    for (const SubMesh& subMesh : data.m_SubMeshes)
    {
        // Only triangle lists are read. The test on the first byte also keeps the unsigned
        // subtraction below from wrapping.
        if (subMesh.topology != kPrimitiveTriangles || subMesh.firstByte > indexBytes)
            continue;
        const uint32_t available = (indexBytes - subMesh.firstByte) / 2;
        // Cut to the indices present, then down to whole triangles. With 100 index bytes and a
        // first byte of 40 there are 30 two-byte indices, so a count of 32 becomes 30 and a count
        // of 29 becomes 27.
        const uint32_t count = (subMesh.indexCount < available ? subMesh.indexCount : available) / 3 * 3;
        const uint8_t* bytes = data.m_IndexBuffer.data() + subMesh.firstByte;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint16_t index;
            // Copied bytewise, since the first byte need not be aligned for a 16-bit read. Whether
            // an index fits the vertex count is settled later by DropUnusableTriangles.
            std::memcpy(&index, bytes + size_t(i) * 2, sizeof(index));
            out.indices.push_back(int32_t(index));
        }
    }
    return true;
}

// One mesh record per finest terrain patch that meets the build bounds (the
// terrain module's patches, positions relative to the terrain, moved by the
// source's transform); nothing without a terrain module.
void AppendTerrainPatches(PreparedSourceList& out, const PreparedSource& base, int32_t terrainDataID,
                          const AABB& buildBounds)
{
    TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    Object* data = terrainDataID != 0 ? InstanceIDToObject(terrainDataID) : nullptr;
    if (terrain == nullptr || data == nullptr)
        return;
    const Vector3f position = base.transform.GetPosition();
    dynamic_array<TerrainPatchGeometry*> patches(kMemTempAlloc);
    if (!terrain->GetPatchMeshesInBounds(data, position, patches, buildBounds))
        return;
    dynamic_array<uint16_t> list(kMemTempAlloc);
    for (TerrainPatchGeometry* patch : patches)
    {
        list.clear();
        AppendStripAsTriangleList16(patch->indices.data(), patch->indexCount, list);
        // The mesh object is only a means to build shared mesh data; it is destroyed at the end of
        // each pass whether or not a record was made.
        Mesh* mesh = CreateMeshObject(0, kMemAI);
        if (mesh != nullptr && mesh->SetVertices(patch->positions.data(), uint32_t(patch->positions.size())) &&
            mesh->SetIndicesForSubMesh16(list.data(), uint32_t(list.size()), 0, kPrimitiveTriangles, true))
        {
            PreparedSource record = base;
            record.shape = kNavMeshBuildSourceMesh;
            // The transform adds the terrain position again later, so it is taken out of the
            // centre here: a centre at x = 110 on a terrain at x = 100 is stored as 10.
            record.meshBounds = AABB(patch->bounds.m_Center - position, patch->bounds.m_Extent);
            record.meshData = &mesh->GetSharedMeshData();
            // This reference keeps the data alive once the temporary mesh is destroyed below.
            record.meshData->AddRef();
            out.sources.push_back(record);
        }
        if (mesh != nullptr)
            DestroyAndFreeObject(mesh);
        // The patches handed over by the terrain module are owned here and freed one by one, also
        // when no mesh could be made.
        ORVEX_DELETE(patch, kMemTerrain);
    }
}

// Drops triangles that leave the vertices or touch a non-finite vertex.
void DropUnusableTriangles(SourceTriangles& out)
{
    const int32_t vertexCount = int32_t(out.vertices.size());
    size_t kept = 0;
    // Compacts in place: kept never passes t, so no unread index is overwritten. One or two
    // indices left over at the end are dropped, so 8 indices give at most 2 triangles.
    for (size_t t = 0; t + 2 < out.indices.size(); t += 3)
    {
        bool usable = true;
        for (size_t c = 0; c < 3; ++c)
        {
            const int32_t index = out.indices[t + c];
            // The order matters: the index is checked against the range before it is used to read
            // a vertex.
            usable = usable && index >= 0 && index < vertexCount && IsFinite(out.vertices[index]);
        }
        if (!usable)
            continue;
        for (size_t c = 0; c < 3; ++c)
            out.indices[kept + c] = out.indices[t + c];
        kept += 3;
    }
    out.indices.resize_uninitialized(kept);
}
} // namespace

PreparedSourceList::PreparedSourceList() : sources(kMemAI), dataRotation(Quaternionf::Identity()) {}

PreparedSourceList::~PreparedSourceList()
{
    Clear();
}

void PreparedSourceList::Clear()
{
    // A non-null meshData stands for one counted reference, so code that adds a record with mesh
    // data must take a reference first.
    for (PreparedSource& source : sources)
        if (source.meshData != nullptr)
            source.meshData->Release();
    sources.clear();
}

SourceTriangles::SourceTriangles() : vertices(kMemAI), indices(kMemAI), areas(kMemAI) {}

namespace RuntimeNavMeshBuilder
{
bool ReadMeshPositions(const SharedMeshData& data, dynamic_array<Vector3f>& out)
{
    out.clear();
    const VertexData& vertexData = data.m_VertexData;
    const uint32_t vertexCount = vertexData.GetVertexCount();
    const ChannelInfo& position = vertexData.GetChannel(kVertexChannelPosition);
    // Only float positions with at least three components are accepted; a fourth would be skipped,
    // as just three floats are copied per vertex. On failure the output stays empty.
    if (vertexCount == 0 || position.dimension < 3 || position.format != kVertexFormatFloat)
        return false;
    const StridedPointer positions = vertexData.GetChannelDataPointer(kVertexChannelPosition);
    if (positions.address == nullptr)
        return false;
    out.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        std::memcpy(&out[v], positions.address + size_t(v) * positions.stride, sizeof(Vector3f));
    return true;
}

void PrepareSources(PreparedSourceList& out, const NavMeshBuildSource* sources, int32_t count,
                    const Vector3f& dataPosition, const Quaternionf& dataRotation, const AABB& buildBounds)
{
    out.Clear();
    // Only a starting size: a terrain source can add several records, and a rejected source adds
    // none. Positions in this list therefore need not match those in the input.
    out.sources.reserve(count > 0 ? size_t(count) : 0);
    out.dataPosition = dataPosition;
    out.dataRotation = dataRotation;
    for (int32_t i = 0; i < count; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        PreparedSource record;
        record.transform = source.transform;
        record.area = uint8_t(source.area);
        record.shape = uint8_t(source.shape);
        record.size = source.size;
        if (source.shape == kNavMeshBuildSourceMesh)
        {
            Object* object = source.sourceObject != 0 ? InstanceIDToObject(source.sourceObject) : nullptr;
            Mesh* mesh = object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object)
                                                                                           : nullptr;
            if (mesh == nullptr)
            {
                ORVEX_ERROR("RuntimeNavMeshBuilder. Source Mesh missing at index: %i", i);
                continue;
            }
            if (!mesh->IsReadable())
            {
                ORVEX_ERROR("RuntimeNavMeshBuilder. Source Mesh does not allow read access: %s", mesh->GetName());
                continue;
            }
            record.meshBounds = mesh->GetBounds();
            record.meshData = &mesh->GetSharedMeshData();
            // Held by the record until Clear, so the data outlasts this call even if the mesh
            // object goes away.
            record.meshData->AddRef();
        }
        else if (source.shape == kNavMeshBuildSourceTerrain)
        {
            // A terrain source has no record of its own; its patches, added as mesh records, take
            // its place and inherit its area and transform.
            AppendTerrainPatches(out, record, source.sourceObject, buildBounds);
            continue;
        }
        else if (source.shape < 0 || source.shape > kNavMeshBuildSourceModifierBox)
        {
            // The record keeps a byte: a wider value would wrap onto a known
            // shape, so it is reported here with its own value.
            ORVEX_ERROR("RuntimeNavMeshBuilder. Unknown source type: %i\n", source.shape);
            continue;
        }
        out.sources.push_back(record);
    }
}

void TransformSourcesToDataSpace(const Quaternionf& dataRotation, const Vector3f& dataPosition,
                                 dynamic_array<PreparedSource>& sources)
{
    Matrix4x4f toData;
    toData.SetTRInverse(dataPosition, dataRotation);
    for (PreparedSource& source : sources)
    {
        Matrix4x4f moved;
        // The world-to-data matrix stands on the left, so a local point goes to world space first
        // and to data space after. The result replaces the source's transform, so this must run
        // only once on a prepared list.
        MultiplyMatrices4x4(&toData, &source.transform, &moved);
        source.transform = moved;
        switch (source.shape)
        {
        case kNavMeshBuildSourceMesh:
        {
            // The mesh bounds are local, so they are boxed anew through the combined matrix.
            const AABB box = TransformAABB(source.meshBounds, source.transform);
            source.boundsMin = box.GetMin();
            source.boundsMax = box.GetMax();
            break;
        }
        case kNavMeshBuildSourceBox:
        case kNavMeshBuildSourceSphere:
        case kNavMeshBuildSourceCapsule:
        case kNavMeshBuildSourceModifierBox:
        {
            const Vector3f h = AbsVector(source.size) * 0.5f;
            // Each world extent sums the absolute share of the three box axes. A size of (2, 4, 6)
            // has halves (1, 2, 3); turned 90 degrees about y, it gives an extent of (3, 2, 1).
            // Scale in the axes is included.
            const Vector3f extent = AbsVector(source.transform.GetAxisX()) * h.x +
                                    AbsVector(source.transform.GetAxisY()) * h.y +
                                    AbsVector(source.transform.GetAxisZ()) * h.z;
            const Vector3f centre = source.transform.GetPosition();
            source.boundsMin = centre - extent;
            source.boundsMax = centre + extent;
            break;
        }
        default:
            ORVEX_ERROR("RuntimeNavMeshBuilder. Unknown source type: %i\n", int32_t(source.shape));
            break;
        }
    }
}

bool GetSourceTriangles(const PreparedSource& source, float walkableSlopeDegrees, SourceTriangles& out)
{
    out.vertices.clear();
    out.indices.clear();
    out.areas.clear();
    const Matrix4x4f& m = source.transform;
    switch (source.shape)
    {
    case kNavMeshBuildSourceMesh:
        if (!AppendMesh(out, source))
            return false;
        break;
    case kNavMeshBuildSourceBox:
        AppendBox(out, m, source.size);
        break;
    case kNavMeshBuildSourceSphere:
    {
        const Vector3f a = AbsVector(source.size);
        const float r = std::fmax(a.x, std::fmax(a.y, a.z)) * 0.5f;
        for (int k = 0; k < kRingCount; ++k)
        {
            // The angle runs from the top pole to the bottom one in steps of 20 degrees. At ring 0
            // the radius is zero and its vertices coincide, so half the triangles of the first
            // band have no surface; they get area 0 below.
            const float theta = kPi * float(k) / float(kRingCount - 1);
            AppendRing(out, m, r * std::cos(theta), r * std::sin(theta));
        }
        AppendRingBands(out);
        break;
    }
    case kNavMeshBuildSourceCapsule:
    {
        const Vector3f a = AbsVector(source.size);
        const float r = std::fmax(a.x, a.z) * 0.5f;
        const float h = a.y * 0.5f;
        // Half the length of the straight part. A size of (1, 2, 1) gives r = 0.5, h = 1 and an
        // offset of 0.5, so the ends lie at y = 1 and -1. A capsule wider than tall has no
        // straight part: (4, 2, 4) becomes a sphere of radius 2.
        const float offset = h - r > 0.0f ? h - r : 0.0f;
        for (int k = 0; k < kRingCount; ++k)
        {
            const bool upper = k < kRingCount / 2;
            // Five rings make each cap, in steps of 22.5 degrees. Rings 4 and 5 both sit at 90
            // degrees, one raised and one lowered by the offset, so the band between them is the
            // cylinder wall.
            const float theta = 0.5f * kPi * float(upper ? k : k - 1) / 4.0f;
            AppendRing(out, m, r * std::cos(theta) + (upper ? offset : -offset), r * std::sin(theta));
        }
        AppendRingBands(out);
        break;
    }
    // Modifier boxes end here, as they have no surface of their own.
    default:
        return false;
    }
    // Must come before the normals are computed, since that loop reads vertices by index without
    // any check.
    DropUnusableTriangles(out);
    // A mirroring transform turns the winding round and would make floors face down; swapping two
    // corners turns the normals back.
    if (m.GetDeterminant() < 0.0f)
        for (size_t t = 0; t + 2 < out.indices.size(); t += 3)
            std::swap(out.indices[t], out.indices[t + 1]);

    // The height of the unit normal at the steepest allowed slope: 45 degrees gives about 0.707,
    // and a flat floor has 1. A triangle exactly at the limit is not walkable.
    const float walkableY = std::cos(walkableSlopeDegrees * kPi / 180.0f);
    const size_t triangleCount = out.indices.size() / 3;
    out.areas.resize_uninitialized(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        // Tested before the slope, so every triangle of such a source blocks, steep or flat.
        if (source.area == kNavMeshNotWalkableArea)
        {
            out.areas[t] = uint8_t(kNavMeshBlockingTriangleArea);
            continue;
        }
        const Vector3f& a = out.vertices[out.indices[3 * t]];
        const Vector3f& b = out.vertices[out.indices[3 * t + 1]];
        const Vector3f& c = out.vertices[out.indices[3 * t + 2]];
        const Vector3f normal = Cross(b - a, c - a);
        const float length = Magnitude(normal);
        // The length test comes first and keeps a triangle without surface from dividing by zero;
        // it ends up with area 0, like one that is too steep.
        const bool walkable = length > 0.0f && normal.y / length > walkableY;
        out.areas[t] = walkable ? uint8_t(kNavMeshWalkableAreaBase + source.area) : uint8_t(0);
    }
    return true;
}

// Tests a point, given in the same space as the source's transform, against the turned and scaled
// box. Points on a face count as inside.
bool ModifierBoxContains(const PreparedSource& source, const Vector3f& point)
{
    const Vector3f h = AbsVector(source.size) * 0.5f;
    const Vector3f d = point - source.transform.GetPosition();
    const Vector3f axes[3] = {source.transform.GetAxisX(), source.transform.GetAxisY(), source.transform.GetAxisZ()};
    const float half[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i)
    {
        // The matrix axes carry the scale. With a size of 4 and an axis of length 2, the half size
        // is 2 and the point may lie up to 2 * 2 = 4 from the centre along that axis.
        const float length = Magnitude(axes[i]);
        // Written as a negation so that a length that is not a number fails as well as zero; a
        // flattened box contains nothing.
        if (!(length > 0.0f))
            return false;
        // The pair of planes of this axis sit at +-half along its direction,
        // scaled by the axis length.
        if (std::fabs(Dot(d, axes[i]) / length) > half[i] * length)
            return false;
    }
    return true;
}
} // namespace RuntimeNavMeshBuilder
} // namespace orvex
