// Render settings read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the settings' own type tree; bit 1: swapped
// byte order); the rest is the stored data. Whatever the data: the kept
// settings have their load-time clamps (reflection bounces 1..5, resolution
// at least 2), and the settings written back read again to the same
// writing.

#include <vector>

#include "Runtime/Lighting/RenderSettings.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
TypeTree* s_Tree = nullptr;

void CheckKept(const RenderSettings& settings)
{
    FUZZ_CHECK(settings.GetReflectionBounces() >= 1 && settings.GetReflectionBounces() <= 5);
    FUZZ_CHECK(settings.GetDefaultReflectionResolution() >= 2);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Tree = fuzzobjects::MakeClassTypeTree<RenderSettings>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    fuzzobjects::ReadCheckAndRewrite<RenderSettings>(*s_Tree, stored, mode, CheckKept);
    return 0;
}

namespace
{
// render_settings: mode byte (bit 0 converting reader, bit 1 swapped), then
// stored RenderSettings: linear fog with a custom ambient probe for each
// reader (byte-swapped for the swapped ones), the reset settings, and
// settings whose fog density and linear fog range the load corrects.
std::vector<uint8_t> WrittenRenderSettings(RenderSettings& settings)
{
    return fuzzobjects::Write(settings);
}
} // namespace

void SeedRenderSettings(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<RenderSettings> holder;
    RenderSettings& settings = *holder.object;
    settings.Reset();
    settings.SetFogEnabled(true);
    settings.SetFogMode(RenderSettings::kFogLinear);
    settings.SetLinearFogStart(2.0f);
    settings.SetLinearFogEnd(80.0f);
    settings.SetAmbientMode(RenderSettings::kAmbientCustom);
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        probe.sh[i] = 0.01f * float(i);
    settings.SetAmbientProbe(probe);
    const std::vector<uint8_t> native = WrittenRenderSettings(settings);
    TypeTree tree;
    GenerateTypeTreeForObject(settings, tree, 0);
    fuzzobjects::TreeSwapper swapper(native);
    swapper.Run(tree);
    FuzzSeed(folder, "render_settings", "linear-fog", FuzzWith(0, native));
    FuzzSeed(folder, "render_settings", "linear-fog-converting", FuzzWith(1, native));
    FuzzSeed(folder, "render_settings", "linear-fog-swapped", FuzzWith(2, swapper.Result()));
    FuzzSeed(folder, "render_settings", "linear-fog-converting-swapped", FuzzWith(3, swapper.Result()));
    fuzzobjects::TypedObjectHolder<RenderSettings> reset;
    reset.object->Reset();
    FuzzSeed(folder, "render_settings", "reset", FuzzWith(0, WrittenRenderSettings(*reset.object)));
    fuzzobjects::TypedObjectHolder<RenderSettings> outOfRangeHolder;
    RenderSettings& outOfRange = *outOfRangeHolder.object;
    outOfRange.Reset();
    outOfRange.SetFogDensity(2.0f);
    outOfRange.SetLinearFogStart(50.0f);
    outOfRange.SetLinearFogEnd(10.0f);
    FuzzSeed(folder, "render_settings", "fog-out-of-range", FuzzWith(1, WrittenRenderSettings(outOfRange)));
}
FUZZ_SEEDS(SeedRenderSettings)
