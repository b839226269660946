// Animator components read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order; bit 2: the converting reader led by the version-2
// tree, with "m_AnimatePhysics" in place of the update mode); the rest is
// the component's data. Whatever the data: the culling and update modes read
// hold one of their values, reading watches no renderer, plays no playable
// and makes no evaluation data, and the component written back reads again
// to the same writing.

#include "Runtime/Animation/Animator.h"
#include "fuzz/AnimatorStoredForms.h"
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
    FUZZ_CHECK(animator.GetPropertyBlockRenderers().empty());
    FUZZ_CHECK(animator.GetPlayableCount() == 0);
    FUZZ_CHECK(!animator.IsInitialized());
    float value = 0.0f;
    FUZZ_CHECK(animator.GetFloat(0, value) == Animator::kNoControllerPlayable);
}
TypeTree* s_Tree = nullptr;
TypeTree* s_Version2Tree = nullptr;

void MakeTrees()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<Animator>();
    fuzzobjects::TypedObjectHolder<Animator> layout;
    s_Version2Tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    FUZZ_CHECK(animatorforms::MakeVersion2Tree(*layout.object, *s_Version2Tree));
}
} // namespace

FUZZ_INITIALIZER(MakeTrees())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 4) != 0)
        fuzzobjects::ReadCheckAndRewrite<Animator>(*s_Version2Tree, stored, uint8_t((mode & 2) | 1), CheckKept);
    else
        fuzzobjects::ReadCheckAndRewrite<Animator>(*s_Tree, stored, mode, CheckKept);
    return 0;
}

// animator: mode byte, then a stored Animator (culled completely, unscaled
// time, root motion) for each reader, a default one, and version-2 ones
// animating with physics and without, one of them swapped.
void SeedAnimator(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Animator> animator;
    animator.object->SetCullingMode(Animator::kCullCompletely);
    animator.object->SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator.object->SetApplyRootMotion(true);
    FuzzSeedEachMode(folder, "animator", "set", fuzzobjects::Write(*animator.object));
    fuzzobjects::TypedObjectHolder<Animator> plain;
    const std::vector<uint8_t> version3 = fuzzobjects::Write(*plain.object);
    FuzzSeed(folder, "animator", "default", FuzzWith(0, version3));
    FuzzSeed(folder, "animator", "version2-animate-physics", FuzzWith(4, animatorforms::Version2Bytes(version3, true)));
    FuzzSeed(folder, "animator", "version2-normal", FuzzWith(4, animatorforms::Version2Bytes(version3, false)));
    // The set one at version 2 in swapped byte order, swapped along the
    // version-2 tree.
    TypeTree tree(kMemTypeTree);
    FUZZ_CHECK(animatorforms::MakeVersion2Tree(*animator.object, tree));
    const std::vector<uint8_t> version2 = animatorforms::Version2Bytes(fuzzobjects::Write(*animator.object), true);
    fuzzobjects::TreeSwapper swapper(version2);
    FUZZ_CHECK(swapper.Run(tree));
    FuzzSeed(folder, "animator", "version2-set-swapped", FuzzWith(6, swapper.Result()));
}
FUZZ_SEEDS(SeedAnimator)
