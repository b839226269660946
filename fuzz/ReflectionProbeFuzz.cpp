// Reflection probes read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: after the
// consistency step the probe keeps its limits (resolution at least 2,
// importance and distances not negative, near clip at least 0.01 below the
// far clip); the probe's texture, decode values and bounds are asked for
// (an unknown mode only reports), and the probe written back reads again to
// the same writing.

#include <cmath>

#include "Runtime/Lighting/ReflectionProbe.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    FUZZ_CHECK(probe.GetResolution() >= 2);
    FUZZ_CHECK(probe.GetImportance() >= 0);
    FUZZ_CHECK(probe.GetNearClip() >= 0.01f);
    FUZZ_CHECK(!(probe.GetFarClip() <= probe.GetNearClip()));
    FUZZ_CHECK(probe.GetShadowDistance() >= 0.0f);
    FUZZ_CHECK(probe.GetIntensityMultiplier() >= 0.0f);
    FUZZ_CHECK(probe.GetBlendDistance() >= 0.0f);
    probe.GetTexture();
    probe.GetTextureHDRDecodeValues();
    const AABB bounds = probe.GetBounds();
    for (int axis = 0; axis < 3; ++axis)
        FUZZ_CHECK(!(bounds.m_Extent[axis] < 0.0f));
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(ReflectionProbe, CheckKept)

// reflection_probe: mode byte, then a stored realtime box-projected probe
// with both texture references dangling for each reader, the reset probe,
// and one with an unknown mode, negative importance and inverted clips.
void SeedReflectionProbe(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<ReflectionProbe> probe;
    probe.object->Reset();
    probe.object->SetMode(kReflectionProbeModeRealtime);
    probe.object->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    probe.object->SetBoxSize(Vector3f(-4.0f, 2.0f, 2.0f));
    probe.object->SetBoxOffset(Vector3f(1.0f, 0.0f, 0.0f));
    probe.object->SetBoxProjection(true);
    fuzzobjects::SeedEachReader(folder, "reflection_probe", "realtime", *probe.object);
    fuzzobjects::TypedObjectHolder<ReflectionProbe> plain;
    plain.object->Reset();
    FuzzSeed(folder, "reflection_probe", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
    fuzzobjects::TypedObjectHolder<ReflectionProbe> bad;
    bad.object->Reset();
    bad.object->SetMode(9);
    bad.object->SetNearClip(-1.0f);
    bad.object->SetFarClip(-2.0f);
    bad.object->SetResolution(-5);
    FuzzSeed(folder, "reflection_probe", "out-of-range", FuzzWith(1, fuzzobjects::Write(*bad.object)));
}
FUZZ_SEEDS(SeedReflectionProbe)
