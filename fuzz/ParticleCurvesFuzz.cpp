// The particle curve and size-by-speed reads. The first byte picks the reader
// (bit 0: the swapped one) and the record (bit 1: a "SizeBySpeedModule", else
// a "MinMaxCurve"); the rest is the stored record. Whatever the data: the
// record written back reads to the same writing; and when every key, slope
// and multiplier is finite and of moderate size, the four-lane evaluation,
// both integrals and the three range searches give finite numbers.

#include <cmath>
#include <cstring>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
bool Moderate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= 1000.0f;
}

bool ModerateCurve(const AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const Keyframe& key = curve.GetKey(i);
        if (!Moderate(key.time) || !Moderate(key.value) || !Moderate(key.inSlope) || !Moderate(key.outSlope))
            return false;
    }
    return true;
}

bool Finite(const Vector2f& range)
{
    // An empty curve leaves the value range at (+inf, -inf).
    return !std::isnan(range.x) && !std::isnan(range.y);
}

void CheckCurve(const MinMaxCurve& curve)
{
    if (!Moderate(curve.scalar) || !ModerateCurve(curve.maxCurve) || !ModerateCurve(curve.minCurve))
        return;
    for (float start : {0.0f, 0.5f})
    {
        const Lanes4 t(start, start + 0.1f, start + 0.3f, start + 0.5f);
        const Lanes4 value = curve.Evaluate4(t, Lanes4(0.25f, 0.5f, 0.75f, 1.0f));
        for (int k = 0; k < 4; ++k)
            FUZZ_CHECK(std::isfinite(value[k]));
    }
    FUZZ_CHECK(Finite(curve.FindMinMax()));
    FUZZ_CHECK(std::isfinite(curve.FindMinMaxIntegrated().x) && std::isfinite(curve.FindMinMaxIntegrated().y));
    FUZZ_CHECK(std::isfinite(curve.FindMinMaxDoubleIntegrated().x) &&
               std::isfinite(curve.FindMinMaxDoubleIntegrated().y));
}

void CheckModule(const SizeBySpeedModule& module)
{
    SizeBySpeedModule checked = module;
    checked.CheckConsistency();
    if (std::isfinite(module.range.x) && std::isfinite(module.range.y))
        FUZZ_CHECK(double(checked.range.x) <= double(checked.range.y) - double(0.001f) + 1e-6);
    for (const MinMaxCurve* curve : {&module.curve, &module.y, &module.z})
        CheckCurve(*curve);
}

} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 2) != 0)
        fuzzrecords::ReadAndCheck<SizeBySpeedModule>((mode & 1) != 0, stored, CheckModule);
    else
        fuzzrecords::ReadAndCheck<MinMaxCurve>((mode & 1) != 0, stored, CheckCurve);
    return 0;
}

// The seeds: mode byte, then curves of every mode (one swapped), a curve too
// long for the segmented form, and a module with a curve per axis and a
// default one.
void SeedParticleCurves(const std::filesystem::path& folder)
{
    const char* const target = "particle_curves";
    const Keyframe rise[3] = {Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.4f, 1.0f, 0.5f, 0.5f),
                              Keyframe(1.0f, 0.25f, -1.0f, 0.0f)};
    const Keyframe wave[5] = {Keyframe(0.1f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.5f, -1.0f),
                              Keyframe(0.7f, 2.0f), Keyframe(0.9f, 0.5f)};
    const char* const names[4] = {"constant", "curve", "two-curves", "two-constants"};
    for (int16_t mode = 0; mode < 4; ++mode)
    {
        MinMaxCurve curve;
        curve.minMaxState = mode;
        curve.scalar = 1.5f;
        curve.maxCurve.Assign(rise, rise + 3);
        curve.minCurve.Assign(wave, wave + 5);
        curve.RebuildOptimizedCurves();
        FuzzSeed(folder, target, names[mode], FuzzWith(0, fuzzrecords::WriteRecord(curve)));
        if (mode == kMinMaxCurveTwoCurves)
            FuzzSeed(folder, target, "two-curves-swapped", FuzzWith(1, fuzzrecords::WriteRecord(curve)));
    }
    // Ten keys: too long for the segmented form, its integral ranges are
    // sampled.
    Keyframe steps[10];
    for (int i = 0; i < 10; ++i)
        steps[i] = Keyframe(i / 9.0f, float(i % 3) - 1.0f, 1.0f, -1.0f);
    MinMaxCurve longCurve;
    longCurve.minMaxState = kMinMaxCurveTwoCurves;
    longCurve.maxCurve.Assign(steps, steps + 10);
    longCurve.minCurve.Assign(rise, rise + 3);
    longCurve.RebuildOptimizedCurves();
    FuzzSeed(folder, target, "long-curve", FuzzWith(0, fuzzrecords::WriteRecord(longCurve)));
    SizeBySpeedModule module;
    module.enabled = true;
    module.separateAxes = true;
    module.range = Vector2f(1.0f, 6.0f);
    module.curve.maxCurve.Assign(rise, rise + 3);
    module.curve.RebuildOptimizedCurves();
    module.y.minMaxState = kMinMaxCurveTwoCurves;
    module.y.maxCurve.Assign(wave, wave + 5);
    module.y.minCurve.Assign(rise, rise + 3);
    module.y.RebuildOptimizedCurves();
    FuzzSeed(folder, target, "size-by-speed", FuzzWith(2, fuzzrecords::WriteRecord(module)));
    SizeBySpeedModule plain;
    FuzzSeed(folder, target, "size-by-speed-default", FuzzWith(2, fuzzrecords::WriteRecord(plain)));
}
FUZZ_SEEDS(SeedParticleCurves)
