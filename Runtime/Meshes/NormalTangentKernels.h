#pragma once

// The kernels that recalculate a mesh's normals and tangents in place over
// its strided vertex channels, once the mesh code has made sure the target
// channel exists.
//
// RecalculateNormalsKernel: area-weighted smooth normals. Each triangle adds
// its unnormalised face normal (p1 - p0) x (p2 - p0) to its three corners, so
// larger triangles weigh more; each sum is then made unit length, and a
// vertex no triangle uses keeps (0, 0, 0).
//
// RecalculateTangentsKernel: per-vertex tangents with the handedness in w
// (+1 or -1), from positions, normals and texture coordinate 0, through the
// tangent frame kernels (TangentFrames.h): every triangle's corner
// contributions are summed per vertex in double precision (scratch memory
// under TempAlloc), then each vertex's sum is finished against its normal.
//
// Indices come from mesh data: a triangle with an index outside the vertex
// range is skipped, so neither kernel reads or writes past `vertexCount`
// vertices of the arrays it is given. Channels are read and written through
// byte strides with unaligned access. No state; any thread.

#include <cstdint>

// Positions and normals are 3 floats per vertex; `indices` holds three per
// triangle.
void RecalculateNormalsKernel(const void* positions, uint32_t positionStride, const int32_t* indices,
                              uint32_t vertexCount, uint32_t triangleCount, void* normals, uint32_t normalStride);

// Texture coordinates are 2 floats, tangents 4 floats per vertex; whole
// triangles of `indices` are used (a remainder of one or two indices is
// ignored).
void RecalculateTangentsKernel(const void* positions, uint32_t positionStride, const void* normals,
                               uint32_t normalStride, const void* texCoords, uint32_t texCoordStride,
                               const int32_t* indices, uint32_t vertexCount, uint32_t indexCount, void* tangents,
                               uint32_t tangentStride);
