#pragma once

// A sprite asset: a rectangle of a 2D texture (in texture pixels, origin
// bottom-left) with its pivot, 9-slice border, pixels-per-unit scale and the
// render data a renderer draws (texture references, the sprite mesh, UV
// mapping, packing flags). Sprites are made at run time from a texture.
//
// Threading: main thread.
//
// Persistent id 213, a NamedObject. Stored form: the name, "m_Rect",
// "m_Offset", "m_Border", "m_PixelsToUnits", "m_Pivot", "m_Extrude",
// "m_IsPolygon" (aligned), "m_RD" (aligned). A stored mesh that does not fit
// (see SpriteRenderData::FindMeshFault) is logged with the file's name and
// replaced by an empty one. The bounds are not stored.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/SpriteRenderData.h"
#include "Runtime/ObjectModel/NamedObject.h"

class Polygon2D;
class Texture2D;

// The boundary of a triangle list (edges used by one triangle only), chained
// end to start into one path of the edges' start points; several loops come
// out one after the other.
void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
                        uint32_t vertexCount, dynamic_array<Vector2f>& outPath);

// Sets both dirty flags of the render data of every live sprite, so that UVs
// and device buffers are rebuilt before the next draw (textures reloaded, the
// master texture limit changed: UVs follow the device size).
void MarkAllSpritesDirty();

class Sprite : public NamedObject
{
public:
    static constexpr uint32_t kMaxVertices = 65535;

    Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

    // Fills the sprite from a rectangle of the texture and builds its mesh:
    // the alpha outline for mesh type 1 (a readable texture and a rectangle
    // of at least 32 × 32, unless an outline is given) or for a polygon,
    // the four-vertex rectangle otherwise. Callers check the rectangle and a
    // positive pixels-per-unit first.
    void CreateFromTexture(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                           uint32_t extrude, int32_t meshType, const Vector4f& border, float detail, bool isPolygon,
                           Polygon2D* outline);

    // In texture pixels, origin bottom-left.
    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    // Centre and extent in the sprite's local space (world units).
    AABB GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

    // (uMin, vMin, uMax, vMax) of the texture rectangle, and of it inset by
    // the border; (0, 0, 1, 1) without a texture.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    // (left, bottom, right, top): transparent space between the sprite
    // rectangle and the texture rectangle.
    Vector4f GetPadding() const;

    // Replaces the mesh by vertices in rectangle pixels and a triangle list;
    // false, with an error naming the fault, when the data does not make a
    // sprite mesh (nothing changes then).
    bool OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // The physics outline, in world units about the pivot: the mesh's
    // boundary for a polygon sprite, else the traced alpha outline (a
    // negative extrude takes the sprite's).
    void GeneratePhysicsShape(float detail, uint8_t alphaTolerance, bool holeDetection, int32_t extrude,
                              Polygon2D& target) const;

    // Brings the UVs up to date.
    void PrepareRenderingData();

    void CleanupBeforeDestroy() override;

private:
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    AABB m_Bounds;
};
