// TimeManager objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: after the
// load's consistency pass the fixed timestep lies in its clamp range, the
// maximum and particle timesteps are at least the fixed
// one, and the time scale is one the setter accepts; the manager written
// back reads again to the same writing.

#include "Runtime/PlayerLoop/TimeManager.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(TimeManager& time)
{
    time.CheckConsistency();
    const float step = time.GetFixedDeltaTime();
    FUZZ_CHECK(step >= 0.0001f && step <= 10.0f);
    // Not NaN either: a NaN maximum would leave a frame's time unbounded.
    FUZZ_CHECK(time.GetMaximumDeltaTime() >= step);
    FUZZ_CHECK(time.GetMaximumParticleDeltaTime() >= step);
    FUZZ_CHECK(time.GetTimeScale() >= 0.0f && time.GetTimeScale() <= 100.0f);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(TimeManager, CheckKept)

// The seeds: mode byte, then the stored TimeManager with values of its own for each
// reader, and a default one.
void SeedTimeManager(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<TimeManager> time;
    time.object->SetFixedDeltaTime(0.0125f);
    time.object->SetMaximumDeltaTime(0.25f);
    time.object->SetMaximumParticleDeltaTime(0.05f);
    time.object->SetTimeScale(0.5f);
    fuzzobjects::SeedEachReader(folder, "time_manager", "set", *time.object);
    fuzzobjects::TypedObjectHolder<TimeManager> plainTime;
    FuzzSeed(folder, "time_manager", "default", FuzzWith(0, fuzzobjects::Write(*plainTime.object)));
}
FUZZ_SEEDS(SeedTimeManager)
