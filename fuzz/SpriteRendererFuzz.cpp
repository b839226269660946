// SpriteRenderer objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// kept draw mode is simple, sliced or tiled, a renderer read without a sprite
// draws nothing, prepares nothing and has a zero box, and the renderer
// written back reads again to the same writing.

#include "Runtime/Renderers/SpriteRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(SpriteRenderer& renderer)
{
    const int32_t mode = renderer.GetDrawMode();
    FUZZ_CHECK(mode == kSpriteDrawModeSimple || mode == kSpriteDrawModeSliced || mode == kSpriteDrawModeTiled);
    // No sprite resolves here: the refresh empties the generated data.
    renderer.UpdateCachedSprite();
    renderer.RefreshSpriteData();
    renderer.PrepareRenderingData();
    FUZZ_CHECK(renderer.GetCachedSprite() == nullptr);
    FUZZ_CHECK(renderer.GetRenderDataForDrawing() == nullptr);
    FUZZ_CHECK(!renderer.IsRenderingDataReady());
    const AABB bounds = renderer.GetSpriteBounds(mode);
    FUZZ_CHECK(bounds.m_Center == Vector3f(0.0f, 0.0f, 0.0f) && bounds.m_Extent == Vector3f(0.0f, 0.0f, 0.0f));
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(SpriteRenderer, CheckKept)

namespace
{
// sprite_renderer: mode byte, then a stored SpriteRenderer (tiled, with its
// colour, flip, size and tiling set) for each reader, a default one, and one
// with a draw mode no drawing knows.
std::vector<uint8_t> WrittenSpriteRenderer(int32_t drawMode)
{
    fuzzobjects::TypedObjectHolder<SpriteRenderer> renderer;
    renderer.object->Reset();
    renderer.object->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    renderer.object->SetFlipX(true);
    renderer.object->SetDrawMode(kSpriteDrawModeTiled);
    renderer.object->SetSize(Vector2f(3.0f, 2.0f));
    renderer.object->SetSpriteTileMode(1);
    std::vector<uint8_t> stored = fuzzobjects::Write(*renderer.object);
    // The draw mode is the tail's fifth word from the end.
    std::memcpy(stored.data() + stored.size() - 20, &drawMode, 4);
    return stored;
}
} // namespace

void SeedSpriteRenderer(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> tiled = WrittenSpriteRenderer(kSpriteDrawModeTiled);
    FuzzSeedEachMode(folder, "sprite_renderer", "tiled", tiled);
    fuzzobjects::TypedObjectHolder<SpriteRenderer> plain;
    FuzzSeed(folder, "sprite_renderer", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
    FuzzSeed(folder, "sprite_renderer", "unknown-draw-mode", FuzzWith(0, WrittenSpriteRenderer(7)));
}
FUZZ_SEEDS(SeedSpriteRenderer)
