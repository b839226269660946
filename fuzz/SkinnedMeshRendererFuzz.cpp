// SkinnedMeshRenderer objects read from bytes. The first byte picks the
// reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order); the rest is the object's data. Whatever the
// data: without a mesh that resolves the renderer has no blend shapes, every
// weight reads 0 and a weight set is refused, skinning prepares nothing, the
// bounds read back as stored, and the renderer written back reads again to
// the same writing.

#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(SkinnedMeshRenderer& renderer)
{
    renderer.UpdateCachedMesh();
    FUZZ_CHECK(renderer.GetMesh() == nullptr);
    FUZZ_CHECK(renderer.GetBlendShapeCount() == 0);
    FUZZ_CHECK(renderer.GetActiveBlendShapeCount() == 0);
    for (uint32_t index : {0u, 1u, 0xFFFFFFFFu})
        FUZZ_CHECK(renderer.GetBlendShapeWeight(index) == 0.0f);
    const size_t weights = renderer.GetBlendShapeWeights().size();
    renderer.SetBlendShapeWeight(0, 1.0f);
    FUZZ_CHECK(renderer.GetBlendShapeWeights().size() == weights);
    FUZZ_CHECK(renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer) == nullptr);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(SkinnedMeshRenderer, CheckKept)

// skinned_mesh_renderer: mode byte, then a stored SkinnedMeshRenderer
// (quality, off-screen update, motion vectors off, bounds and weights set)
// for each reader, and a default one.
void SeedSkinnedMeshRenderer(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<SkinnedMeshRenderer> renderer;
    renderer.object->Reset();
    renderer.object->SetQuality(4);
    renderer.object->SetUpdateWhenOffscreen(true);
    renderer.object->SetSkinnedMotionVectors(false);
    renderer.object->SetLocalBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    const std::vector<uint8_t> stored = fuzzobjects::Write(*renderer.object);
    FuzzSeedEachMode(folder, "skinned_mesh_renderer", "set", stored);
    fuzzobjects::TypedObjectHolder<SkinnedMeshRenderer> plain;
    FuzzSeed(folder, "skinned_mesh_renderer", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedSkinnedMeshRenderer)
