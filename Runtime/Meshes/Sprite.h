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
// replaced by an empty one.
//
// Users: the renderers that draw a sprite link a SpriteUserNode into its
// users list while they hold it; a sprite being destroyed unlinks every node
// and tells its user to drop the sprite. SpriteUser is implemented above this
// library (Runtime/Renderers).
//
// Where the pieces live (sprites): the path sets Runtime/Meshes/Polygon2D.h;
// outline tracing, simplification and tessellation SpriteOutline.h
// (triangulated through TessellatorHooks.h by Kits/Tess2, the system's GLU
// tessellator); the render data with its copy-on-write mesh and UVs
// SpriteRenderData.h; the asset Sprite.h. Checked from outside by
// tests/Runtime/Meshes/sprite_outline_check.py (Pillow fixtures, shapely
// validity and areas). The renderer Runtime/Renderers/SpriteRenderer.h (its
// "m_Sprite" reference binding, kind 23; the tiling message its refreshes
// send) draws through the custom-drawn nodes of
// Runtime/Cameras/SpriteRenderNodes.h; its script calls are in
// Bindings/SpriteBindings.cpp (tests/Bindings/SpriteCheck).

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/SpriteRenderData.h"
#include "Runtime/ObjectModel/NamedObject.h"

class Polygon2D;
class Sprite;
class Texture2D;

// What holds a sprite and must forget it when the sprite goes.
class SpriteUser
{
public:
    // The node is already unlinked when this runs.
    virtual void OnSpriteDestroyed(Sprite& sprite) = 0;

protected:
    ~SpriteUser() = default;
};

// A user's link in one sprite's users list; it unlinks itself when destroyed.
class SpriteUserNode
{
public:
    explicit SpriteUserNode(SpriteUser& user) : m_User(&user) {}
    SpriteUserNode(const SpriteUserNode&) = delete;
    SpriteUserNode& operator=(const SpriteUserNode&) = delete;
    ~SpriteUserNode() { Unlink(); }

    bool IsLinked() const { return m_Sprite != nullptr; }
    Sprite* GetSprite() const { return m_Sprite; }
    SpriteUser& GetUser() const { return *m_User; }
    void Unlink();

private:
    friend class Sprite;
    SpriteUser* m_User;
    SpriteUserNode* m_Prev = nullptr;
    SpriteUserNode* m_Next = nullptr;
    Sprite* m_Sprite = nullptr;
};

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
    ~Sprite() override;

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
    // The box the sprite covers as drawn, in its local space (world units):
    // its rectangle about the pivot moved by `extraOffset`, mirrored about
    // the pivot on a flipped axis, 0.2 thick in z. A sprite whose pixels per
    // unit is not a positive finite number covers only the extra offset.
    AABB GetBounds(const Vector2f& extraOffset = Vector2f(0.0f, 0.0f), bool flipX = false, bool flipY = false) const;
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

    // Brings the UVs, then the device buffers, up to date.
    void PrepareRenderingData();
    // Device buffers exist and neither dirty flag is set.
    bool IsRenderingDataReady() const { return m_RD.IsRenderingDataReady(); }

    // Links the node into the users list (from any list it was in).
    void AddUser(SpriteUserNode& node);
    uint32_t GetUserCount() const;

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
    friend class SpriteUserNode;
    SpriteUserNode* m_FirstUser = nullptr;

    // Unlinks every user, telling each.
    void DetachUsers();
};
