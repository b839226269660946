// Halo objects read from bytes. The first byte picks the reader (bit 0: the
// converting reader led by the class's own type tree; bit 1: swapped byte
// order); the rest is the object's data. Whatever the data: a halo read
// without a game object holds no record of the halo list, and the halo
// written back reads again to the same writing.

#include "Runtime/Cameras/Halo.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(Halo& halo)
{
    FUZZ_CHECK(halo.GetHandle() == 0);
    const HaloList* list = GetHaloList();
    FUZZ_CHECK(list == nullptr || list->GetRecords().empty());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Halo, CheckKept)

// halo: mode byte, then a stored Halo (colour and size set) for each
// reader, and a default one.
void SeedHalo(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Halo> halo;
    halo.object->SetColor(ColorRGBA32(255, 64, 16, 200));
    halo.object->SetSize(2.5f);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*halo.object);
    FuzzSeedEachMode(folder, "halo", "colored", stored);
    fuzzobjects::TypedObjectHolder<Halo> plain;
    plain.object->Reset();
    FuzzSeed(folder, "halo", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedHalo)
