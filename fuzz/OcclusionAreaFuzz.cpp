// OcclusionArea objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. The box is only
// stored: whatever the data, the area written back reads again to the same
// writing, and its view-volume flag reads as a plain bool.

#include "Runtime/Lighting/OcclusionArea.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(OcclusionArea& area)
{
    const bool volume = area.IsViewVolume();
    FUZZ_CHECK(volume == true || volume == false);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(OcclusionArea, CheckKept)

// The seeds: mode byte, then the stored OcclusionArea with values of its own for each
// reader, and a default one.
void SeedOcclusionArea(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<OcclusionArea> area;
    area.object->SetSize(Vector3f(8.0f, 2.0f, 3.0f));
    area.object->SetCenter(Vector3f(-1.0f, 0.5f, 4.0f));
    fuzzobjects::SeedEachReader(folder, "occlusion_area", "box", *area.object);
    fuzzobjects::TypedObjectHolder<OcclusionArea> plainArea;
    FuzzSeed(folder, "occlusion_area", "default", FuzzWith(0, fuzzobjects::Write(*plainArea.object)));
}
FUZZ_SEEDS(SeedOcclusionArea)
