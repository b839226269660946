#pragma once

// The renderer that draws a sprite on its game object's transform: the
// sprite's own mesh (simple draw mode), or a mesh generated for m_Size that
// keeps the sprite's border (sliced) or repeats its centre and edges (tiled),
// built by a job into the renderer's own render data behind a fence.
//
// The resolved sprite is cached and the renderer sits in its users list; a
// destroyed sprite clears the cache, so nothing is drawn until m_Sprite
// resolves again at the next refresh. Every reader of the generated data
// (preparation, the render-data choice, the next refresh, clean-up) waits for
// the fence first.
//
// Preparation (main thread) builds what a draw needs: for the generated data
// its device buffers (its UVs come from the job), else the sprite's UVs and
// buffers. Readiness, for threads that may not build: buffers present, both
// dirty flags clear and no mesh job pending.
//
// Bounds: localBounds follows the sprite and the draw mode (the sprite's own
// box with the flips in simple mode, the m_Size box about the pivot in the
// other two, a zero box without a sprite). A refresh that changes the draw
// mode may adapt the transform's local scale so the drawn size stays. Each
// refresh tells the game object's components "OnSpriteTilingPropertyChange"
// (a SpriteTilingProperty), except a sliced or tiled renderer without a
// sprite, which has no tiling to describe.
//
// Animation: reference curves of exactly "m_Sprite" (binding kind 23) read
// m_Sprite and write through SetSprite.
//
// Threading: main thread; the mesh job writes only the generated data.
//
// Persistent id 212. Stored form: the Renderer fields, then "m_Sprite",
// "m_Color" (aligned), "m_FlipX", "m_FlipY" (aligned), "m_DrawMode",
// "m_Size", "m_AdaptiveModeThreshold", "m_SpriteTileMode" (aligned). A stored
// draw mode other than simple, sliced or tiled is logged with the file's
// name and read as simple.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderData.h"
#include "Runtime/Meshes/SpriteTiling.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class SpriteRenderer : public Renderer, public SpriteUser
{
public:
    DECLARE_OBJECT_SERIALIZE()

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    ORVEX_DECLARE_CLASS(SpriteRenderer, Renderer)

    static void InitializeClass();
    static void CleanupClass();
    // The sprite binding with the animation module (class initialisation;
    // tests call them around a recording module).
    static void RegisterAnimationBinding();
    static void ReleaseAnimationBinding();

    void Reset() override;
    // One material, the sprites' default; back to simple drawing (the scale
    // adapted); with a sprite, m_Size is its size in world units.
    void ResetFromContext() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    // The base's update; a sprite's transform type never carries the
    // hierarchy's mirroring bit.
    void UpdateTransformInfo(int32_t frame) override;

    const PPtr<Sprite>& GetSprite() const { return m_Sprite; }
    // The same sprite changes nothing. The first sprite of a renderer without
    // one sets m_Size to its world size; then the material properties, the
    // cache and a refresh (no scale adaptation).
    void SetSprite(Sprite* sprite);
    // The sprite the renderer holds now; null once that sprite was destroyed.
    Sprite* GetCachedSprite() const { return m_SpriteNode.GetSprite(); }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    // A change sets localBounds again and marks the transform part dirty.
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);

    // The setters of the generated mesh's parameters refresh it on a change
    // (a threshold within 1e-6 is no change; the size always refreshes). A
    // new draw mode adapts the scale, and warns when a sliced or tiled mode
    // meets a sprite whose mesh is not a full rectangle.
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetSpriteTileMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);

    // The box drawn in `drawMode` (see the top).
    AABB GetSpriteBounds(int32_t drawMode) const;
    // True without a sprite or when the sprite's mesh is a full rectangle.
    bool GetShouldSupportTiling() const;
    // The sprite's texture as "_MainTex" with its "_MainTex_TexelSize" into
    // the property block (nothing while m_Sprite does not resolve).
    void UpdateMaterialProperties();

    // Re-resolves m_Sprite; a new one is cached (the renderer moves into its
    // users list) and localBounds follows.
    void UpdateCachedSprite();
    // With a sprite: the scale adapted when asked, for a sliced or tiled
    // renderer the sprite's textures into the generated data and a new mesh
    // job for the current size, then localBounds and the tiling message.
    // Without a sprite the generated data is emptied and the message goes
    // only from a simple renderer.
    void RefreshSpriteData(bool adaptScale = false);
    // What the tiling message carries (zeros but the three mode fields
    // without a sprite).
    SpriteTilingProperty GetTilingProperty() const;
    int32_t GetAppliedDrawMode() const { return m_AppliedDrawMode; }

    // Whether the generated data is drawn (sliced or tiled with a sprite).
    bool UsesGeneratedRenderData() const { return m_DrawMode != kSpriteDrawModeSimple && GetCachedSprite() != nullptr; }
    SpriteRenderData& GetGeneratedRenderData() { return m_GeneratedRenderData; }
    // Main thread: brings what a draw reads up to date.
    void PrepareRenderingData();
    // Any thread: true when a draw may read without building anything.
    bool IsRenderingDataReady() const;
    // The data to draw: the generated one after its job, else the sprite's;
    // null without a sprite.
    SpriteRenderData* GetRenderDataForDrawing();

    void OnSpriteDestroyed(Sprite& sprite) override;

private:
    // The local scale that keeps the drawn size from the current localBounds
    // to those of m_DrawMode.
    void AdaptTransformScale();
    void SendTilingPropertyChange();
    void SetFlip(bool& field, bool flip);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    SpriteUserNode m_SpriteNode;
    JobFence m_TilingFence;
    SpriteRenderData m_GeneratedRenderData;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    // The draw mode of the last awake's refresh (not stored).
    int32_t m_AppliedDrawMode = kSpriteDrawModeSimple;
    // A refresh found a sprite.
    bool m_SpriteApplied = false;
};

// The binding kind of the sprite reference curves.
inline constexpr int32_t kSpriteRendererBindingKind = 23;
