// Legacy Animation components read from bytes. The first byte picks the
// reader (bit 0: the converting reader led by the class's own type tree; bit
// 1: swapped byte order); the rest is the component's data. Whatever the
// data: the wrap mode and culling type read hold one of their values, no
// state is built by reading, and the component written back reads again to
// the same writing.

#include "Runtime/Animation/Animation.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(Animation& animation)
{
    const int32_t wrap = animation.GetWrapMode();
    FUZZ_CHECK(wrap == 0 || wrap == 1 || wrap == 2 || wrap == 4 || wrap == 8);
    FUZZ_CHECK(animation.GetCullingType() == 0 || animation.GetCullingType() == 1);
    FUZZ_CHECK(animation.GetStates().empty());
    FUZZ_CHECK(!animation.IsInManager());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Animation, CheckKept)

// animation_component: mode byte, then a stored Animation (ping-pong,
// animating physics, culled by its renderers) for each reader, and a
// default one.
void SeedAnimationComponent(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Animation> animation;
    animation.object->SetWrapMode(kLegacyWrapPingPong);
    animation.object->SetAnimatePhysics(true);
    animation.object->SetCullingType(1);
    FuzzSeedEachMode(folder, "animation_component", "culled", fuzzobjects::Write(*animation.object));
    fuzzobjects::TypedObjectHolder<Animation> plain;
    FuzzSeed(folder, "animation_component", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedAnimationComponent)
