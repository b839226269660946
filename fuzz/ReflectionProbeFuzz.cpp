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
