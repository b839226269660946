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
