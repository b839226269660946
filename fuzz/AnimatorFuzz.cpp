// Animator components read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the component's data. Whatever the data:
// the culling and update modes read hold one of their values, reading
// watches no renderer and plays no playable, and the component written back
// reads again to the same writing.

#include "Runtime/Animation/Animator.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(Animator& animator)
{
    FUZZ_CHECK(animator.GetCullingMode() >= Animator::kCullAlwaysAnimate &&
               animator.GetCullingMode() <= Animator::kCullCompletely);
    FUZZ_CHECK(animator.GetUpdateMode() >= Animator::kUpdateNormal &&
               animator.GetUpdateMode() <= Animator::kUpdateUnscaledTime);
    FUZZ_CHECK(animator.GetWatchedRenderers().empty());
    FUZZ_CHECK(animator.GetPlayableCount() == 0);
    float value = 0.0f;
    FUZZ_CHECK(animator.GetFloat(0, value) == Animator::kNoControllerPlayable);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Animator, CheckKept)

// animator: mode byte, then a stored Animator (culled completely, unscaled
// time, root motion, no transform hierarchy) for each reader, and a default
// one.
void SeedAnimator(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Animator> animator;
    animator.object->SetCullingMode(Animator::kCullCompletely);
    animator.object->SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator.object->SetApplyRootMotion(true);
    FuzzSeedEachMode(folder, "animator", "set", fuzzobjects::Write(*animator.object));
    fuzzobjects::TypedObjectHolder<Animator> plain;
    FuzzSeed(folder, "animator", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedAnimator)
