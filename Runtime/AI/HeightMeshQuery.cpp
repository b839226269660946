/*
 * Finds the ground height at a navigation point from triangle meshes and terrain. AddSurface
 * checks each mesh once and keeps pointers to those that pass, so the lookups can index vertices,
 * triangles and tree nodes without bounds tests. GetHeight runs both searches on the same point
 * and writes back one result. The mesh search walks each flattened bounding tree and cuts leaf
 * triangles to a small square around the point with the half-space clipper.
 */
#include "Runtime/AI/HeightMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/AI/NavMeshData.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Object.h"
// The terrain interface names scene node arrays: their element comes first.
#include "Runtime/Renderers/RenderableBase.h"

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"

namespace orvex
{
namespace
{
// A triangle clipped by four planes keeps at most seven vertices; the
// buffers hold eight so the distances go four at a time.
constexpr int kClipBuffer = 8;

bool BoxesOverlapXZ(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.z <= bmax.z && amax.z >= bmin.z;
}
} // namespace

// Emits the crossing point where an edge changes side, then the edge's end vertex if it is inside,
// so the winding is kept. Vertices exactly on the plane count as inside. The buffers must be
// distinct, because `out` is written while `in` is still being read, and count must not exceed
// kClipBuffer.
int ClipPolygonToHalfSpace(const Vector3f& n, float d, const Vector3f* in, int count, Vector3f* out)
{
    if (count <= 0)
        return 0;
    float dist[kClipBuffer];
    for (int base = 0; base < count; base += 4)
    {
        // Four lanes at a time; the lanes past the count are not read.
        float lane[4];
        for (int k = 0; k < 4; ++k)
        {
            // Clamping to the last vertex keeps the read inside the input: with count 5 the second
            // group reads vertex 4 four times.
            const Vector3f& v = in[std::min(base + k, count - 1)];
            lane[k] = n.x * v.x + n.y * v.y + n.z * v.z + d;
        }
        for (int k = 0; k < 4 && base + k < count; ++k)
            dist[base + k] = lane[k];
    }
    int written = 0;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const bool inside = dist[i] >= 0.0f;
        const bool previousInside = dist[j] >= 0.0f;
        if (inside != previousInside)
        {
            // Exactly one of the two distances is negative, so the divisor is not zero. Distances
            // 1 at j and -3 at i give t = 1 / 4.
            const float t = dist[j] / (dist[j] - dist[i]);
            out[written++] = in[j] + (in[i] - in[j]) * t;
        }
        if (inside)
            out[written++] = in[i];
    }
    return written;
}

HeightMeshQuery::HeightMeshQuery() : m_Entries(kMemAI) {}

HeightMeshQuery::~HeightMeshQuery()
{
    m_Entries.clear();
}

bool HeightMeshQuery::IsValidHeightMesh(const HeightMeshData& mesh)
{
    const uint32_t vertexCount = mesh.m_Vertices.size();
    if (mesh.m_Indices.size() % 3 != 0)
        return false;
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || uint32_t(index) >= vertexCount)
            return false;
    const int64_t triangleCount = int64_t(mesh.m_Indices.size() / 3);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t at = 0; at < nodeCount; ++at)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[uint32_t(at)];
        // A non-negative i is a leaf's first triangle and n its count, summed in 64 bits so that
        // large values cannot wrap. A negative i jumps -i nodes forward and may land exactly on
        // nodeCount, which ends the walk: node 2 with i = -3 reaches 5, valid in a list of five.
        if (node.i >= 0)
        {
            if (node.n < 0 || int64_t(node.i) + int64_t(node.n) > triangleCount)
                return false;
        }
        else if (at - int64_t(node.i) > nodeCount)
            return false;
    }
    return true;
}

HeightMeshQuery::Entry* HeightMeshQuery::Find(int32_t surfaceId)
{
    for (Entry& entry : m_Entries)
        if (entry.surfaceId == surfaceId)
            return &entry;
    return nullptr;
}

const HeightMeshQuery::Entry* HeightMeshQuery::Find(int32_t surfaceId) const
{
    return const_cast<HeightMeshQuery*>(this)->Find(surfaceId);
}

void HeightMeshQuery::AddSurface(int32_t surfaceId, float cellSize, float climb, const HeightMeshData* meshes,
                                 uint32_t meshCount, const HeightmapData* heightmaps, uint32_t heightmapCount,
                                 const char* dataName)
{
    // The lower limit on the reach keeps the clipping square from shrinking to no area.
    Entry entry{
        surfaceId, dynamic_array<const HeightMeshData*>(kMemAI), heightmaps, heightmapCount, std::max(cellSize, 0.001f),
        climb};
    for (uint32_t i = 0; i < meshCount; ++i)
    {
        const HeightMeshData& mesh = meshes[i];
        if (!IsValidHeightMesh(mesh))
        {
            ORVEX_ERROR("Height mesh of NavMeshData '%s' is damaged and is not used.", dataName);
            continue;
        }
        entry.meshes.push_back(&mesh);
    }
    if (entry.meshes.empty() && heightmapCount == 0)
        return;
    if (Entry* existing = Find(surfaceId))
    {
        *existing = entry;
        return;
    }
    // Goes in before the first larger id; an equal id was replaced above, so each id occurs once.
    Entry* at = m_Entries.begin();
    while (at != m_Entries.end() && at->surfaceId < surfaceId)
        ++at;
    m_Entries.insert(at, entry);
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceId)
{
    if (Entry* entry = Find(surfaceId))
        m_Entries.erase(entry);
}

int HeightMeshQuery::GetHeightMeshCount(int32_t surfaceId) const
{
    const Entry* entry = Find(surfaceId);
    return entry != nullptr ? int(entry->meshes.size()) : 0;
}

bool HeightMeshQuery::HasSurface(int32_t surfaceId) const
{
    return Find(surfaceId) != nullptr;
}

bool HeightMeshQuery::GetHeight(Vector3f& point) const
{
    if (m_Entries.empty())
        return false;
    // Both searches see the original point.y, and a tie goes to the terrain. With point.y 5,
    // terrain 4.8 and mesh 5.5 the distances are 0.2 and 0.5, so 4.8 is taken.
    float mesh = 0.0f, terrain = 0.0f;
    const bool hasMesh = GetHeightMeshHeight(point, mesh);
    const bool hasTerrain = GetTerrainHeight(point, terrain);
    if (hasMesh && hasTerrain)
        point.y = std::fabs(point.y - terrain) <= std::fabs(point.y - mesh) ? terrain : mesh;
    else if (hasMesh)
        point.y = mesh;
    else if (hasTerrain)
        point.y = terrain;
    return hasMesh || hasTerrain;
}

bool HeightMeshQuery::ClipTriangleHeight(const Vector3f* triangle, const Vector3f& point, float extent, float& height)
{
    Vector3f a[kClipBuffer], b[kClipBuffer];
    a[0] = triangle[0];
    a[1] = triangle[1];
    a[2] = triangle[2];
    int count = 3;
    // x >= p.x - e, x <= p.x + e, z >= p.z - e, z <= p.z + e.
    const Vector3f normals[4] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f),
                                 Vector3f(0.0f, 0.0f, -1.0f)};
    // Puts each bound into the form n.v + d >= 0: point.x 10 and extent 0.5 give -9.5 and 10.5,
    // keeping x from 9.5 to 10.5.
    const float offsets[4] = {-(point.x - extent), point.x + extent, -(point.z - extent), point.z + extent};
    Vector3f* from = a;
    Vector3f* to = b;
    for (int plane = 0; plane < 4; ++plane)
    {
        count = ClipPolygonToHalfSpace(normals[plane], offsets[plane], from, count, to);
        if (count < 3)
            return false;
        std::swap(from, to);
    }
    // After the last swap `from` holds the final polygon. It is flat and convex, so its greatest y
    // lies at a corner.
    float highest = from[0].y;
    for (int i = 1; i < count; ++i)
        highest = std::max(highest, from[i].y);
    height = highest;
    return true;
}

bool HeightMeshQuery::GetHeightMeshHeight(const Vector3f& p, float& height) const
{
    const float none = -std::numeric_limits<float>::infinity();
    // Carried across all entries and meshes, so each hit tightens the pruning of the boxes that
    // follow.
    float best = none;
    for (const Entry& entry : m_Entries)
    {
        const float e = entry.extent;
        const float top = p.y + entry.climb;
        const Vector3f qmin(p.x - e, 0.0f, p.z - e);
        const Vector3f qmax(p.x + e, 0.0f, p.z + e);
        for (const HeightMeshData* mesh : entry.meshes)
        {
            const Vector3f bmin = mesh->m_Bounds.GetMin();
            const Vector3f bmax = mesh->m_Bounds.GetMax();
            if (!BoxesOverlapXZ(bmin, bmax, qmin, qmax) || bmax.y < best || bmin.y > top)
                continue;
            const int64_t nodeCount = int64_t(mesh->m_Nodes.size());
            int64_t at = 0;
            while (at < nodeCount)
            {
                const HeightMeshBVNode& node = mesh->m_Nodes[uint32_t(at)];
                const bool overlap =
                    BoxesOverlapXZ(node.min, node.max, qmin, qmax) && node.max.y >= best && node.min.y <= top;
                const bool leaf = node.i >= 0;
                if (overlap && leaf)
                    for (int32_t t = 0; t < node.n; ++t)
                    {
                        const uint32_t first = uint32_t(node.i + t) * 3;
                        const Vector3f triangle[3] = {mesh->m_Vertices[uint32_t(mesh->m_Indices[first])],
                                                      mesh->m_Vertices[uint32_t(mesh->m_Indices[first + 1])],
                                                      mesh->m_Vertices[uint32_t(mesh->m_Indices[first + 2])]};
                        float candidate;
                        // The upper limit is strict and applies to the highest clipped point. With
                        // p.y 2 and climb 0.5, candidates 2.4 and 3 leave 2.4, since 3 is not
                        // below 2.5.
                        if (ClipTriangleHeight(triangle, p, e, candidate) && candidate > best && candidate < top)
                            best = candidate;
                    }
                // An overlapping node or a leaf moves on to the next node; an inner node that
                // misses skips its whole subtree. At node 2 with i = -5 a hit continues at 3 and a
                // miss at 7.
                at += overlap || leaf ? 1 : -int64_t(node.i);
            }
        }
    }
    if (best == none)
        return false;
    height = best;
    return true;
}

bool HeightMeshQuery::GetTerrainHeight(const Vector3f& p, float& height) const
{
    // Unlike the mesh search, this sets `height` even when the answer is false.
    height = p.y;
    const TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    if (terrain == nullptr)
        return false;
    const float none = -std::numeric_limits<float>::infinity();
    float best = none;
    for (const Entry& entry : m_Entries)
        for (uint32_t i = 0; i < entry.heightmapCount; ++i)
        {
            const HeightmapData& heightmap = entry.heightmaps[i];
            Object* data = FindObjectInInstanceIDMap(heightmap.terrainData.GetInstanceID());
            float answer;
            // The sampler gets the point raised by the climb, but an answer must lie strictly
            // below the unraised p.y: with p.y 2 and climb 0.5, an answer of 2.2 is dropped.
            if (terrain->SampleHeight(data, heightmap.position, Vector3f(p.x, p.y + entry.climb, p.z), answer) &&
                answer > best && answer < p.y)
                best = answer;
        }
    if (best == none)
        return false;
    height = best;
    return true;
}
} // namespace orvex
