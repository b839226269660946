/*
 * Rebuilds vertex normals and tangents from triangle geometry, each in the same three stages:
 * clear the per-vertex sums, add every valid triangle's share to its corners, then finish each
 * vertex. The normal kernel sums directly in the output channel, while the tangent kernel sums in
 * scratch memory and reads the normals at the end. When both are wanted, normals must therefore be
 * recalculated first.
 */
#include "Runtime/Meshes/NormalTangentKernels.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/TangentFrames.h"

namespace
{
template<class T>
T Load(const void* base, uint32_t stride, uint32_t index)
{
    // Copying through memcpy allows a stride that leaves elements unaligned. The index is widened
    // before the multiplication so that large offsets do not wrap at 32 bits.
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + size_t(index) * stride, sizeof(T));
    return value;
}

template<class T>
void StoreAt(void* base, uint32_t stride, uint32_t index, const T& value)
{
    std::memcpy(static_cast<uint8_t*>(base) + size_t(index) * stride, &value, sizeof(T));
}

// The triangle's three vertex indices, false when one is outside the vertices.
bool TriangleCorners(const int32_t* indices, uint32_t triangle, uint32_t vertexCount, uint32_t corners[3])
{
    for (int k = 0; k < 3; ++k)
    {
        // A negative index becomes a huge unsigned value, so the single comparison below rejects
        // it along with indices that are too large.
        corners[k] = static_cast<uint32_t>(indices[size_t(triangle) * 3 + k]);
        if (corners[k] >= vertexCount)
            return false;
    }
    return true;
}
} // namespace

void RecalculateNormalsKernel(const void* positions, uint32_t positionStride, const int32_t* indices,
                              uint32_t vertexCount, uint32_t triangleCount, void* normals, uint32_t normalStride)
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // The output doubles as the accumulator, so old normals must be gone before the first triangle
    // is added.
    for (uint32_t v = 0; v < vertexCount; ++v)
        StoreAt(normals, normalStride, v, zero);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        uint32_t c[3];
        if (!TriangleCorners(indices, t, vertexCount, c))
            continue;
        const Vector3f p0 = Load<Vector3f>(positions, positionStride, c[0]);
        const Vector3f e1 = Load<Vector3f>(positions, positionStride, c[1]) - p0;
        const Vector3f e2 = Load<Vector3f>(positions, positionStride, c[2]) - p0;
        // The cross product's length is twice the triangle's area: edges (2, 0, 0) and (0, 3, 0)
        // give (0, 0, 6) for an area of 3.
        const Vector3f n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        for (uint32_t k : c)
            StoreAt(normals, normalStride, k, Load<Vector3f>(normals, normalStride, k) + n);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = Load<Vector3f>(normals, normalStride, v);
        const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
        // Unused vertices, and those whose face normals cancel out, have length 0 and would become
        // NaN if divided.
        if (length2 != 0.0f)
            StoreAt(normals, normalStride, v, n * (1.0f / std::sqrt(length2)));
    }
}

void RecalculateTangentsKernel(const void* positions, uint32_t positionStride, const void* normals,
                               uint32_t normalStride, const void* texCoords, uint32_t texCoordStride,
                               const int32_t* indices, uint32_t vertexCount, uint32_t indexCount, void* tangents,
                               uint32_t tangentStride)
{
    if (vertexCount == 0)
        return;
    dynamic_array<TangentAccumulator> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount);
    const uint32_t triangleCount = indexCount / 3;
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        uint32_t c[3];
        if (!TriangleCorners(indices, t, vertexCount, c))
            continue;
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = Load<Vector3f>(positions, positionStride, c[k]);
            uv[k] = Load<Vector2f>(texCoords, texCoordStride, c[k]);
        }
        TangentAccumulator corners[3];
        AccumulateTriangleTangents(p, uv, corners);
        for (int k = 0; k < 3; ++k)
        {
            // Vertices shared between triangles collect one contribution from each, which smooths
            // the tangents across them.
            TangentAccumulator& sum = sums[c[k]];
            for (int i = 0; i < 3; ++i)
            {
                sum.tangent[i] += corners[k].tangent[i];
                sum.binormal[i] += corners[k].binormal[i];
            }
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        StoreAt(tangents, tangentStride, v, FinalizeVertexTangent(sums[v], Load<Vector3f>(normals, normalStride, v)));
}
