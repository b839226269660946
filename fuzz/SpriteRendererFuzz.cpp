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
