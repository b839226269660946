// Avatar masks read from bytes. The first byte picks the reader (bit 0: the
// converting reader led by the class's own type tree; bit 1: swapped byte
// order); the rest is the mask's data. Whatever the data: every body-part
// and transform query answers (out-of-range indices only log), and the mask
// written back reads again to the same writing.

#include "Runtime/Animation/AvatarMask.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(AvatarMask& mask)
{
    for (int32_t part = -1; part <= AvatarMask::kBodyPartCount; ++part)
        (void)mask.GetHumanoidBodyPartActive(part);
    (void)mask.GetHasFeetIK();
    const int32_t count = mask.GetTransformCount();
    FUZZ_CHECK(count >= 0);
    for (int32_t i = -1; i <= count && i < 64; ++i)
    {
        (void)mask.GetTransformPath(i);
        (void)mask.GetTransformActive(i);
    }
}
TypeTree* s_Tree = nullptr;

void MakeTrees()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<AvatarMask>();
}
} // namespace

FUZZ_INITIALIZER(MakeTrees())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    fuzzobjects::ReadCheckAndRewrite<AvatarMask>(*s_Tree, stored, mode, CheckKept);
    return 0;
}

// avatar_mask: mode byte, then a stored mask with paths, weights and a body
// part off for each reader, and a default one.
void SeedAvatarMask(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<AvatarMask> mask;
    mask.object->SetTransformCount(3);
    mask.object->SetTransformPath(0, CoreString(""));
    mask.object->SetTransformPath(1, CoreString("Hips"));
    mask.object->SetTransformPath(2, CoreString("Hips/Spine"));
    mask.object->SetTransformActive(1, 1.0f);
    mask.object->SetHumanoidBodyPartActive(AvatarMask::kLeftFootIK, false);
    FuzzSeedEachMode(folder, "avatar_mask", "paths", fuzzobjects::Write(*mask.object));
    fuzzobjects::TypedObjectHolder<AvatarMask> plain;
    FuzzSeed(folder, "avatar_mask", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedAvatarMask)
