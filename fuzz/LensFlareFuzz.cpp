// Flare and LensFlare objects read from bytes. The first byte picks the
// class (bit 2: LensFlare, else Flare) and the reader (bit 0: the converting
// reader led by the class's own type tree; bit 1: swapped byte order); the
// rest is the object's data. Whatever the data: every element of a flare
// cuts a rectangle out of the sheet, a layout outside the table cuts as
// layout 0, a lens flare read without a game object holds no record, and
// the object written back reads again to the same writing.

#include <cstring>

#include "Runtime/Cameras/Flare.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_FlareTree = nullptr;
TypeTree* s_LensFlareTree = nullptr;

bool SameRect(const FlareImageRect& a, const FlareImageRect& b)
{
    // Bitwise, so that not-a-number inputs compare too.
    return std::memcmp(&a, &b, sizeof(FlareImageRect)) == 0;
}

void CheckFlare(Flare& flare)
{
    const int32_t layout = flare.GetTextureLayout();
    const bool inTable = layout >= 0 && layout <= 5;
    for (const FlareElement& element : flare.GetElements())
    {
        const FlareImageRect rect = GetFlareImageRect(layout, element.m_ImageIndex, 0.01f, 0.01f);
        if (!inTable)
            FUZZ_CHECK(SameRect(rect, GetFlareImageRect(0, element.m_ImageIndex, 0.01f, 0.01f)));
    }
}

void CheckLensFlare(LensFlare& lens)
{
    FUZZ_CHECK(lens.GetHandle() == -1);
    lens.UpdateFlare();
    FUZZ_CHECK(lens.GetHandle() == -1);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_FlareTree = fuzzobjects::MakeClassTypeTree<Flare>(),
                  s_LensFlareTree = fuzzobjects::MakeClassTypeTree<LensFlare>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 4) != 0)
        fuzzobjects::ReadCheckAndRewrite<LensFlare>(*s_LensFlareTree, stored, mode & 3, CheckLensFlare);
    else
        fuzzobjects::ReadCheckAndRewrite<Flare>(*s_FlareTree, stored, mode & 3, CheckFlare);
    return 0;
}

// lens_flare: mode byte (bit 2: LensFlare), then a stored Flare (two
// elements, layout 3) for each reader, one with a layout outside the table,
// and a stored LensFlare (directional, brightness 2) for each reader.
void SeedLensFlare(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Flare> flare;
    flare.object->Reset();
    flare.object->SetTextureLayout(3);
    FlareElement element = flare.object->GetElements()[0];
    element.m_ImageIndex = 5;
    element.m_Position = 1.5f;
    element.m_Rotate = true;
    flare.object->GetElements().push_back(element);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*flare.object);
    FuzzSeedEachMode(folder, "lens_flare", "flare", stored);
    flare.object->SetTextureLayout(-7);
    FuzzSeed(folder, "lens_flare", "flare-bad-layout", FuzzWith(0, fuzzobjects::Write(*flare.object)));
    fuzzobjects::TypedObjectHolder<LensFlare> lens;
    lens.object->Reset();
    lens.object->SetBrightness(2.0f);
    lens.object->SetDirectional(true);
    const std::vector<uint8_t> lensStored = fuzzobjects::Write(*lens.object);
    for (uint8_t mode = 0; mode < 4; ++mode)
        FuzzSeed(folder, "lens_flare", (std::string("lens-mode-") + char('0' + mode)).c_str(),
                 FuzzWith(uint8_t(4 | mode), lensStored));
}
FUZZ_SEEDS(SeedLensFlare)
