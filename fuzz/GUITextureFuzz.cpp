// GUITexture objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: an element
// read without a game object is never queued into the GUI manager, its
// screen rectangle is placed by its inset alone, a hit at its corner means a
// non-empty rectangle, and the element written back reads again to the same
// writing.

#include <cmath>

#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Cameras/GUITexture.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(GUITexture& element)
{
    const GUIManager* manager = GetGUIManager();
    FUZZ_CHECK(manager == nullptr || manager->GetPendingCount() == 0);
    const Rectf camera(0.0f, 0.0f, 100.0f, 50.0f);
    const Rectf rect = element.GetScreenRect(camera);
    const Rectf& inset = element.GetPixelInset();
    // Without a transform the element sits at the origin with scale 1.
    if (std::isfinite(inset.x) && std::isfinite(inset.width) && std::fabs(inset.x) < 1e6f &&
        std::fabs(inset.width) < 1e6f)
        FUZZ_CHECK(std::fabs(rect.x - (inset.x - 50.0f)) < 1e-2f);
    if (element.HitTest(rect.x, rect.y, camera))
        FUZZ_CHECK(rect.width > 0.0f && rect.height > 0.0f);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(GUITexture, CheckKept)

// gui_texture: mode byte, then a stored GUITexture (colour, inset and
// borders set) for each reader, and a default one.
void SeedGUITexture(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<GUITexture> element;
    element.object->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    element.object->SetPixelInset(Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    const int32_t borders[4] = {1, 2, 3, 4};
    element.object->SetBorders(borders);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*element.object);
    FuzzSeedEachMode(folder, "gui_texture", "inset", stored);
    fuzzobjects::TypedObjectHolder<GUITexture> plain;
    FuzzSeed(folder, "gui_texture", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedGUITexture)
