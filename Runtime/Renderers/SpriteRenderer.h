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
// Threading: main thread; the mesh job writes only the generated data.
//
// Persistent id 212. Stored form: the Renderer fields, then "m_Sprite",
// "m_Color" (aligned), "m_FlipX", "m_FlipY" (aligned), "m_DrawMode",
// "m_Size", "m_AdaptiveModeThreshold", "m_SpriteTileMode" (aligned). A stored
// draw mode other than simple, sliced or tiled is logged with the file's
// name and read as simple.

#include <cstdint>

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

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    // The base's update; a sprite's transform type never carries the
    // hierarchy's mirroring bit.
    void UpdateTransformInfo(int32_t frame) override;

    const PPtr<Sprite>& GetSprite() const { return m_Sprite; }
    // Stores the reference, caches the sprite and refreshes the generated
    // mesh.
    void SetSprite(Sprite* sprite);
    // The sprite the renderer holds now; null once that sprite was destroyed.
    Sprite* GetCachedSprite() const { return m_SpriteNode.GetSprite(); }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

    // The setters of the generated mesh's parameters refresh it on a change
    // (a threshold within 1e-6 is no change).
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetSpriteTileMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);

    // Re-resolves m_Sprite and moves the renderer into the new sprite's users
    // list.
    void UpdateCachedSprite();
    // For a sliced or tiled renderer with a sprite: the sprite's textures
    // into the generated data and a new mesh job for the current size;
    // without a sprite the generated data is emptied.
    void RefreshSpriteData();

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
};
