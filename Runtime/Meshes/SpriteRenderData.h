#pragma once

// What a renderer needs of a sprite: the texture it samples (and the split-off
// alpha texture, kept for scripts), where the sprite lies in that texture
// (after trimming, packing, flipping or rotating), how mesh positions map to
// texture pixels, and the sprite mesh. The mesh is a reference-counted
// SharedMeshData shared with readers (renderers, scripts) and copied on the
// first write. The mesh writers make two channels, positions (channel 0) and
// texture coordinate 0 (channel 3), 16-bit indices and one triangle submesh.
//
// Two dirty flags drive the lazy work: the writers set both, UpdateUVs clears
// the UV flag, the device-buffer build clears the other.
//
// Device buffers: a counted MeshBuffers record ("Sprite-Mesh-VB" per vertex
// stream with channels, "Sprite-Mesh-IB" for two or more index bytes) built
// by CreateGpuBuffers on the main thread. Render nodes hold references of
// their own, so a rebuild makes a fresh record and a node in flight keeps
// drawing the buffers it took.
//
// Threading: written on the main thread; render jobs read the mesh through
// references of their own.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/PPtr.h"

class MeshBuffers;
class Polygon2D;
class SharedMeshData;
class Texture2D;

// The pixel block a sprite rectangle covers: floor of its lower-left corner,
// ceiling of its upper-right one clamped to the texture. A rectangle reaching
// past the texture by more than one pixel (or below 0) is outside.
struct SpritePixelRect
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool outside = false;
};
SpritePixelRect CalculateSpritePixelRect(int32_t textureWidth, int32_t textureHeight, const Rectf& rect);

class SpriteRenderData
{
public:
    enum
    {
        kSettingPacked = 1u << 0,
        kSettingRectanglePacking = 1u << 1,
        kSettingRotationShift = 2,
        kSettingRotationMask = 0xFu << 2,
        kSettingTightMesh = 1u << 6,
    };

    SpriteRenderData();
    // A copy shares the mesh until either side writes.
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();

    // Drops the mesh and the device buffers (none afterwards).
    void Clear();
    // One more reference on the mesh for a reader (null when there is none);
    // the reader releases it.
    SharedMeshData* AcquireMeshData() const;
    const SharedMeshData* GetMeshData() const { return m_MeshData; }
    // Copy-on-write: a shared mesh is replaced by a private copy.
    void UnshareMeshData();
    // Unshares, then takes a reference for writing.
    SharedMeshData* AcquireUniqueMeshData();

    // The four-vertex rectangle: top-left, top-right, bottom-left,
    // bottom-right; indices 0, 1, 2, 2, 1, 3.
    void GenerateRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // The mesh of the texture's alpha outline (or of `outline` when it holds
    // paths); is-polygon keeps the positions unrounded.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                           uint8_t extrude, Rectf& outBounds, bool isPolygon, Polygon2D* outline);
    // Positions from rectangle pixels around the pivot (fractions of the
    // rectangle size).
    void SetVertices(const Vector2f* points, uint32_t count, const Vector2f& pivot, const Vector2f& rectSize,
                     float pixelsToUnits);
    void SetIndices(const uint16_t* indices, uint32_t count);
    // Texture coordinate 0 from the positions; nothing unless forced or
    // dirty, or without a texture.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect);

    // Stored form "SpriteRenderData": the two texture references, the mesh's
    // submeshes, index bytes and vertex data, then the rectangles, the
    // settings and the UV transform. Reading makes the mesh private first and
    // marks UVs and buffers dirty.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteRenderData"; }
    // What makes the mesh unfit to draw (a submesh past the index bytes, an
    // index past the vertices, more vertices than a sprite may have, ...), or
    // null when it is sound.
    const char* FindMeshFault() const;
    // Replaces the mesh by an empty one.
    void ResetMesh();

    // Rebuilds the device buffers from the mesh when the buffers-dirty flag
    // is set (and a device exists).
    void CreateGpuBuffers();
    // A record shared with render nodes is replaced by a new empty one.
    void UnshareGpuBuffers();
    // Unshares, releases the device buffers and sets both dirty flags.
    void InvalidateGpuBuffers();
    // The record, or null before the first build; a reader that keeps it
    // takes a reference (AcquireGpuBuffers) and drops it with
    // ReleaseSpriteMeshBuffers.
    const MeshBuffers* GetGpuBuffers() const { return m_Buffers; }
    MeshBuffers* AcquireGpuBuffers() const;
    // Device buffers exist and neither dirty flag is set.
    bool IsRenderingDataReady() const;

    bool IsPacked() const { return (settingsRaw & kSettingPacked) != 0; }
    bool IsRectanglePacked() const { return (settingsRaw & kSettingRectanglePacking) != 0; }
    uint32_t GetPackingRotation() const { return (settingsRaw & kSettingRotationMask) >> kSettingRotationShift; }
    bool IsTightMesh() const { return (settingsRaw & kSettingTightMesh) != 0; }

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f textureRectOffset = Vector2f(0.0f, 0.0f);
    Vector2f atlasRectOffset = Vector2f(-1.0f, -1.0f);
    // (x scale, x offset, y scale, y offset): mesh position to texture pixels.
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    uint32_t settingsRaw = 0;
    bool uvDirty = true;
    bool buffersDirty = true;

private:
    SharedMeshData* m_MeshData = nullptr;
    MeshBuffers* m_Buffers = nullptr;

    void ReleaseGpuBuffers();
};

// Drops one reference on a buffers record; the last holder deletes it (and
// the device buffers it owns). Null is allowed.
void ReleaseSpriteMeshBuffers(MeshBuffers* buffers);

// Writes u, v for every position by the UV transform, then mirrors or swaps
// them by the packing rotation (0 none, 1 mirror u, 2 mirror v, 3 both, 4 u
// and v exchanged; any other rotation writes nothing).
void CalculateSpriteUVs(uint8_t* uv, uint32_t uvStride, const uint8_t* uvEnd, const uint8_t* position,
                        uint32_t positionStride, int32_t textureWidth, int32_t textureHeight, const Vector2f& pivot,
                        const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                        const Vector2f& textureRectOffset, uint32_t rotation);

// The outline worker behind tight meshes and physics shapes: traces the
// texture block under `rect` (or takes the paths of `outline` when it holds
// any), writes the outline paths back to `outline`, the triangulated mesh to
// `mesh`, the outlines' bounds and the UV transform, each when given.
void GenerateSpriteOutlineMesh(Texture2D* texture, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                               float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude,
                               bool simplify, bool round, Polygon2D* outline, SharedMeshData* mesh, Rectf* outBounds,
                               Vector4f* outUVTransform);
