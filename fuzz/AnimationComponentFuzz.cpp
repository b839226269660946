// Legacy Animation components read from bytes. The first byte picks the
// reader (bit 0: the converting reader led by the class's own type tree; bit
// 1: swapped byte order; bit 2: the converting reader led by the version-2
// tree, with "m_AnimateOnlyIfVisible" in place of the culling type); the
// rest is the component's data. Whatever the
// data: the wrap mode and culling type read hold one of their values, no
// state is built by reading, and the component written back reads again to
// the same writing.

#include "Runtime/Animation/Animation.h"
#include "fuzz/AnimationStoredForms.h"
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
TypeTree* s_Tree = nullptr;
TypeTree* s_Version2Tree = nullptr;

void MakeTrees()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<Animation>();
    fuzzobjects::TypedObjectHolder<Animation> layout;
    s_Version2Tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    FUZZ_CHECK(animationforms::MakeVersion2Tree(*layout.object, *s_Version2Tree));
}
} // namespace

FUZZ_INITIALIZER(MakeTrees())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 4) != 0)
        fuzzobjects::ReadCheckAndRewrite<Animation>(*s_Version2Tree, stored, uint8_t((mode & 2) | 1), CheckKept);
    else
        fuzzobjects::ReadCheckAndRewrite<Animation>(*s_Tree, stored, mode, CheckKept);
    return 0;
}

// animation_component: mode byte, then a stored Animation (ping-pong,
// animating physics, culled by its renderers) for each reader, a default
// one, and version-2 ones animating only when visible and always.
void SeedAnimationComponent(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Animation> animation;
    animation.object->SetWrapMode(kLegacyWrapPingPong);
    animation.object->SetAnimatePhysics(true);
    animation.object->SetCullingType(1);
    FuzzSeedEachMode(folder, "animation_component", "culled", fuzzobjects::Write(*animation.object));
    fuzzobjects::TypedObjectHolder<Animation> plain;
    const std::vector<uint8_t> version3 = fuzzobjects::Write(*plain.object);
    FuzzSeed(folder, "animation_component", "default", FuzzWith(0, version3));
    FuzzSeed(folder, "animation_component", "version2-only-if-visible",
             FuzzWith(4, animationforms::Version2Bytes(version3, true)));
    FuzzSeed(folder, "animation_component", "version2-always",
             FuzzWith(4, animationforms::Version2Bytes(version3, false)));
}
FUZZ_SEEDS(SeedAnimationComponent)
