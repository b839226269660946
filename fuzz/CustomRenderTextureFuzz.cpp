// CustomRenderTexture objects read from bytes. The first byte picks the
// reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order); the rest is the object's data. Whatever the
// data: the modes, source and spaces are inside their values, every zone is
// finite, the zone data built from them gives commands of 1 to 16 zones that
// cover the arrays exactly, a volume's update slices stay inside its depth,
// and the texture written back reads again to the same writing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Cameras/CustomRenderTexture.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(CustomRenderTexture& texture)
{
    FUZZ_CHECK(texture.GetInitSource() >= 0 && texture.GetInitSource() <= kCustomTextureInitMaterial);
    FUZZ_CHECK(texture.GetUpdateMode() >= 0 && texture.GetUpdateMode() <= kCustomTextureOnRequest);
    FUZZ_CHECK(texture.GetInitializationMode() >= 0 && texture.GetInitializationMode() <= kCustomTextureOnRequest);
    FUZZ_CHECK(texture.GetUpdateZoneSpace() >= 0 && texture.GetUpdateZoneSpace() <= kUpdateZonePixel);
    for (const UpdateZoneInfo& zone : texture.GetUpdateZones())
        FUZZ_CHECK(std::isfinite(zone.updateZoneCenter.z) && std::isfinite(zone.updateZoneSize.z));
    texture.CheckConsistency();
    texture.AwakeAfterLoad(0);
    FUZZ_CHECK(texture.GetDepthFormat() == 0 && texture.GetUpdatePeriod() >= 0.0f);
    // Wrapping makes up to nine entries per zone; keep the work bounded.
    if (texture.GetUpdateZones().size() <= 4096)
    {
        texture.RebuildZoneData();
        size_t zones = 0;
        for (const ZoneDrawCommand& command : texture.GetDrawCommands())
        {
            FUZZ_CHECK(command.zoneCount >= 1 && command.zoneCount <= 16);
            zones += command.zoneCount;
        }
        FUZZ_CHECK(zones == texture.GetZoneCenters().size());
        FUZZ_CHECK(zones == texture.GetZoneSizesAndRotations().size() && zones == texture.GetZonePrimitiveIDs().size());
    }
    int32_t first = 0, end = 0;
    texture.GetUpdateSliceRange(first, end);
    FUZZ_CHECK(first >= 0 && first <= end && end <= texture.GetVolumeDepth());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(CustomRenderTexture, CheckKept)

// custom_render_texture: mode byte (bit 0 converting reader, bit 1 swapped),
// then a stored CustomRenderTexture: a double-buffered volume of depth 8
// with two wrapped pixel-space zones (one opening a swap) for each reader
// (byte-swapped for the swapped ones), a default one, and copies with an
// update mode outside its values and a zone depth that is not a number.
void SeedCustomRenderTexture(const std::filesystem::path& folder)
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<CustomRenderTexture> texture;
        CustomRenderTexture& t = *texture.object;
        t.SetWidth(32);
        t.SetHeight(16);
        t.SetDimension(kTexDim3D);
        t.SetVolumeDepth(8);
        t.SetDoubleBuffered(true);
        t.SetWrapUpdateZones(true);
        t.SetUpdateMode(kCustomTextureEveryFrame);
        t.SetUpdatePeriod(0.5f);
        t.SetUpdateZoneSpace(kUpdateZonePixel);
        t.CheckConsistency();
        dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
        zones.resize_initialized(2);
        zones[0].updateZoneCenter = Vector3f(1, 15, 4);
        zones[0].updateZoneSize = Vector3f(4, 4, 2);
        zones[1].needSwap = true;
        zones[1].passIndex = 1;
        zones[1].updateZoneCenter = Vector3f(16, 8, 7);
        zones[1].updateZoneSize = Vector3f(8, 8, 6);
        t.SetUpdateZones(zones);
        described = fuzzobjects::SeedEachReader(folder, "custom_render_texture", "volume", t);
    }
    {
        fuzzobjects::TypedObjectHolder<CustomRenderTexture> plain;
        FuzzSeed(folder, "custom_render_texture", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
    }
    // From the end: 5 words, 2 zones of 36 bytes, their count, then the
    // four int fields before them (the update mode first).
    const size_t zonesAt = described.size() - 20 - 72;
    std::vector<uint8_t> mode = described;
    mode[zonesAt - 4 - 16] = 9;
    FuzzSeed(folder, "custom_render_texture", "update-mode-outside", FuzzWith(0, mode));
    std::vector<uint8_t> notANumber = described;
    const uint32_t nan = 0x7FC00000u;
    std::memcpy(&notANumber[zonesAt + 8], &nan, 4); // the first zone's centre z
    FuzzSeed(folder, "custom_render_texture", "zone-not-a-number", FuzzWith(0, notANumber));
}
FUZZ_SEEDS(SeedCustomRenderTexture)
