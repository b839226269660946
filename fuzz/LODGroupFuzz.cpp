// LODGroup objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: the consistency check leaves at most 8
// levels, a group without a game object registers no record and tags no
// renderer, forcing a level and the bounds touch nothing past the levels,
// and the group written back reads again to the same writing.

#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(LODGroup& group)
{
    group.CheckConsistency();
    FUZZ_CHECK(group.GetLODCount() <= 8);
    FUZZ_CHECK(group.GetLODGroupIndex() == -1);
    group.ForceLOD(group.GetLODCount());
    group.ForceLOD(0);
    Vector3f min, max;
    group.CalculateLocalBoundsMinMax(min, max);
    MinMaxAABB box;
    CalculateLODGroupPrototypeBounds(group, box);
    FUZZ_CHECK(!group.LastLevelIsSingleBillboard() || group.GetLODCount() > 0);
    FUZZ_CHECK(group.GetRegisteredRendererCount() == 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(LODGroup, CheckKept)

// lod_group: mode byte, then a stored LODGroup (three levels with a
// dangling renderer reference, CrossFade, animated) for each reader, and one
// with ten levels.
void SeedLODGroup(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<LODGroup> group;
    group.object->ResetFromContext();
    group.object->SetFadeMode(kLODFadeModeCrossFade);
    group.object->SetAnimateCrossFading(true);
    dynamic_array<LOD> lods(group.object->GetLODs());
    LODRenderer dangling;
    dangling.renderer = PPtr<Renderer>::FromInstanceID(77);
    lods[1].renderers.push_back(dangling);
    group.object->SetLODsNative(lods);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*group.object);
    FuzzSeedEachMode(folder, "lod_group", "three", stored);
    fuzzobjects::TypedObjectHolder<LODGroup> many;
    dynamic_array<LOD> ten(kMemTempAlloc);
    for (int i = 0; i < 10; ++i)
        ten.push_back(LOD(1.0f / float(i + 2), 0.1f));
    many.object->SetLODsNative(ten);
    FuzzSeed(folder, "lod_group", "ten-levels", FuzzWith(1, fuzzobjects::Write(*many.object)));
}
FUZZ_SEEDS(SeedLODGroup)
