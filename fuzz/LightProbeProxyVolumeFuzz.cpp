// LightProbeProxyVolume objects read from bytes. The first byte picks the
// reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order); the rest is the object's data. Whatever the
// data: after the load-time check the custom resolution lies in 1..32, the
// density in 0.01..1 and the box mode in 0..2; the effective resolution is
// 1..32 per axis; a volume without a game object or textures renders with
// the default record; and the volume written back reads again to the same
// writing.

#include <cstring>

#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckVolume(LightProbeProxyVolume& volume)
{
    volume.CheckConsistency();
    for (const uint32_t axis : {volume.GetResolutionX(), volume.GetResolutionY(), volume.GetResolutionZ()})
        FUZZ_CHECK(axis >= 1 && axis <= kMaxProxyVolumeResolution);
    FUZZ_CHECK(volume.GetProbeDensity() >= 0.01f && volume.GetProbeDensity() <= 1.0f);
    FUZZ_CHECK(volume.GetBoundingBoxMode() >= 0 && volume.GetBoundingBoxMode() <= 2);
    volume.UpdateBounds();
    volume.UpdateResolution();
    for (int axis = 0; axis < 3; ++axis)
        FUZZ_CHECK(volume.GetResolution()[axis] >= 1 && volume.GetResolution()[axis] <= kMaxProxyVolumeResolution);
    const ProbeVolumeRecord record = volume.GetRenderData();
    const ProbeVolumeRecord fallback = ProbeVolumeRecord::MakeDefault();
    FUZZ_CHECK(std::memcmp(&record, &fallback, sizeof(record)) == 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(LightProbeProxyVolume, CheckVolume)

// light_probe_proxy_volume: mode byte, then a stored volume with a custom
// box and a custom resolution out of range (0, 40, 7) for each reader, and
// a default one.
void SeedLightProbeProxyVolume(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<LightProbeProxyVolume> volume;
    volume.object->Reset();
    volume.object->SetBoundingBoxMode(kProxyVolumeBoundsCustom);
    volume.object->SetBoundingBoxSize(Vector3f(4.0f, 2.0f, 1.0f));
    volume.object->SetResolutionMode(1);
    volume.object->SetResolutionX(0);
    volume.object->SetResolutionY(40);
    volume.object->SetResolutionZ(7);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*volume.object);
    FuzzSeedEachMode(folder, "light_probe_proxy_volume", "custom", stored);
    fuzzobjects::TypedObjectHolder<LightProbeProxyVolume> plain;
    plain.object->Reset();
    FuzzSeed(folder, "light_probe_proxy_volume", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedLightProbeProxyVolume)
