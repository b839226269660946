#pragma once

// Meshes of sprites drawn at a requested size: the sprite is cut into up to
// nine slices along its border; the corners keep their size while the edges
// and centre stretch (sliced, draw mode 1) or repeat (tiled, draw mode 2;
// continuous tiles cut the last one, adaptive tiles stretch whole ones
// unless the fraction left exceeds the threshold). The mesh is filled by a
// job into a SharedMeshData the caller made private; a size too big for
// 16-bit indices gives one quad over the whole area instead.
//
// Threading: the entry runs on the main thread; the fill runs on a worker
// and writes only the target mesh, which the caller reads after the fence.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"

class Polygon2D;
class SharedMeshData;
class Sprite;

enum SpriteDrawMode
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

// The parameters of one tiling (world units); colliders rebuild their
// outline only when it changes.
struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f spriteSize;
    Vector2f targetSize;
    int32_t drawMode = 0;
    int32_t adaptive = 0;
    float adaptiveThreshold = 0.0f;

    bool operator==(const SpriteTilingProperty& other) const;
    bool operator!=(const SpriteTilingProperty& other) const { return !(*this == other); }
};

struct SpriteSlice
{
    // 3 × row + column; row 0 bottom, column 0 left.
    int32_t number = 0;
    Vector2f sourceOrigin;
    Vector2f sourceSize;
    Vector2f position;
    Vector2f size;
};

struct SpriteSliceTileLayout
{
    Vector2f tileSize;
    // Fractional in continuous tiling.
    Vector2f counts;
};

// At most nine slices; returns their count.
int32_t ComputeNineSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& targetSize,
                          const Vector2f& spriteSize, SpriteSlice slices[9]);
SpriteSliceTileLayout GetSliceTileLayout(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold);
// Exact counts, saturated at UINT32_MAX (a huge size never overflows).
void CountTiledSpriteGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices,
                              int32_t sliceCount, uint64_t& vertexCount, uint64_t& indexCount);

// Takes over one reference on `target` (made private by the caller). True
// when a fill job was scheduled behind `fence`; false when the fallback quad
// was written at once.
bool GenerateNineSliceSpriteMesh(JobFence& fence, SharedMeshData* target, const Vector2f& targetSize, int32_t drawMode,
                                 bool adaptive, float threshold, const Sprite& sprite);

// The most points a tiled collider outline may ask for.
inline constexpr uint64_t kSpriteColliderOutlinePointLimit = 1u << 20;

// The collider outline of a sliced or tiled sprite: `source` (the sprite's
// physics outline, pivot-relative world units) is cut along the border into
// the nine regions, and each slice repeats its region's pieces over its
// tiles like the mesh (whole tiles scaled about their middle, with outline
// parts outside the sprite keeping their distance; continuous tiling's
// partial tiles cut). Points closer than `mergeDistance` to one already in
// their path are dropped and paths with fewer than `minPointsPerPath` points
// left out. One job per slice and a completion job that writes `target`
// (which must outlive the fence). False, with `target` emptied at once, for
// an empty sprite or a size whose outline would exceed
// kSpriteColliderOutlinePointLimit (logged).
bool GenerateSpriteTilingForCollider(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance,
                                     int32_t minPointsPerPath, const Polygon2D& source, Polygon2D& target);
