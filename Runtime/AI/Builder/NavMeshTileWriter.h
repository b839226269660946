#pragma once

// The tile writer of the run-time builder: turns one tile's polygon mesh
// (voxel-coordinate vertices, polygons of up to six slots with their
// neighbour values, flags and areas) and its optional detail mesh into one
// tile blob in the layout the tile set loads (72-byte header, vertices,
// polygons, detail meshes, detail vertices, detail triangles, BV nodes),
// with the polygons' bounding-volume tree; and the header-only tile of a
// tile without walkable surface.
//
// Threading: pure functions over their arguments (the builder's tile jobs
// call them on worker threads). Ownership: the input stays the caller's;
// the blob goes into the caller's array.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
struct TileWriterParams
{
    // vertCount x (x, y, z) voxel coordinates.
    const uint16_t* verts = nullptr;
    int32_t vertCount = 0;
    // polyCount x 2 x nvp: nvp vertex indices (0xFFFF marks an unused
    // slot), then nvp neighbour values.
    const uint16_t* polys = nullptr;
    const uint32_t* polyFlags = nullptr;
    const uint8_t* polyAreas = nullptr;
    int32_t polyCount = 0;
    int32_t nvp = 6;
    // Optional: per polygon (vertBase, vertCount, triBase, triCount), the
    // world-space detail vertices (3 floats each) and the triangles (three
    // vertex indices and flags, 16 bits each).
    const uint32_t* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    int32_t detailVertsCount = 0;
    const uint16_t* detailTris = nullptr;
    int32_t detailTriCount = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t agentTypeID = 0;
    float bmin[3] = {0.0f, 0.0f, 0.0f};
    float bmax[3] = {0.0f, 0.0f, 0.0f};
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    bool buildBvTree = true;
};

// False, writing nothing usable, for seven or more slots per polygon, no
// vertices or 65535 or more, or no polygons.
bool WriteNavMeshTile(const TileWriterParams& params, dynamic_array<uint8_t>& out);
// The 72-byte tile with only magic, version, coordinates and agent type.
void WriteEmptyNavMeshTile(dynamic_array<uint8_t>& out, int32_t tileX, int32_t tileY, int32_t agentTypeID);
} // namespace orvex
