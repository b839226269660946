#pragma once

// The renderer of the legacy particles of its game object's emitter: one
// dynamic batch of camera-dependent quads per camera (LegacyParticleGeometry.h),
// with texture coordinates animated through a grid of tiles over each
// particle's life and the on-screen size limited to a share of the view
// width at the particle's depth. The bounds come from the emitter's box,
// padded by the largest grown particle's half diagonal; the emitter marks
// the renderer's transform information dirty at every update, so the
// bounds follow its particles.
//
// Per camera the render node copies the particles (temporary job memory,
// freed by the node's clean-up) and the tile table (the queue's frame
// memory); its draw asks the device's dynamic geometry buffer for one quad
// chunk, writes it and draws it with the identity world matrix. No emitter
// or no particles: no node.
//
// The tile table holds xTile × yTile rectangles (none for a 1 × 1 grid),
// tile 0 the top-left cell; a grid of more than 2^20 tiles leaves it empty
// (the whole texture), as does one whose byte size would pass 32 bits.
//
// Stored after the Renderer fields (version 2): "m_CameraVelocityScale",
// "m_StretchParticles", "m_LengthScale", "m_VelocityScale",
// "m_MaxParticleSize" and "UV Animation" ("x Tile", "y Tile", "cycles");
// older data store "m_AnimatedTextureCount" for the tile columns. Tile counts
// below 1, negative sizes and cycles and unknown modes are reported at read
// with the file and the object; counts and cycles are clamped, an unknown
// mode draws billboards.
//
// Threading: main thread; the bounds run inside the renderer update
// manager's transform pass, which does not overlap the emitter's update.
//
// Persistent id 26, renderer type 4.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Renderers/Renderer.h"

struct UVAnimation
{
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr int32_t kMaxLegacyParticleTiles = 1 << 20;

class ParticleRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    ORVEX_DECLARE_CLASS(ParticleRenderer, Renderer)

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    void UpdateTransformInfo(int32_t frame) override;
    // The render node of the current camera, or -1 (no emitter, no
    // particles, no camera).
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    void RebuildUVTiles();
    void SetUVAnimationXTile(int32_t tiles);
    void SetUVAnimationYTile(int32_t tiles);
    void SetUVAnimationCycles(float cycles);
    void SetUVTiles(const Rectf* rects, int32_t count);
    const UVAnimation& GetUVAnimation() const { return m_UVAnimation; }
    const Rectf* GetUVTiles() const { return m_UVTiles; }
    int32_t GetUVTileCount() const { return m_UVTileCount; }

    int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    float m_CameraVelocityScale = 0.0f;

private:
    void FreeUVTiles();

    UVAnimation m_UVAnimation;
    int32_t m_UVTileCount = 0;
    Rectf* m_UVTiles = nullptr;
};
