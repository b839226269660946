// The audio components read from bytes: the first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order), the second the class (modulo 8: the chorus,
// distortion, echo, high-pass, low-pass and reverb filters, the listener,
// the reverb zone); the rest is the object's data. Whatever the data: after
// the consistency check every field lies within its class's range (the
// low-pass curve keeps at least one key), no kit object is made (no kit
// system runs here), and the object written back reads again to the same
// writing.

#include <cmath>

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverb.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

void Check(AudioChorusFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(Within(f.m_DryMix, 0, 1) && Within(f.m_WetMix1, 0, 1) && Within(f.m_WetMix2, 0, 1) &&
               Within(f.m_WetMix3, 0, 1) && Within(f.m_Delay, 0.1f, 100) && Within(f.m_Rate, 0, 20) &&
               Within(f.m_Depth, 0, 1));
    f.Update();
    FUZZ_CHECK(f.GetDSP() == nullptr);
}
void Check(AudioDistortionFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(Within(f.m_DistortionLevel, 0, 1));
}
void Check(AudioEchoFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(f.m_Delay >= 10 && f.m_Delay <= 5000);
    FUZZ_CHECK(Within(f.m_DecayRatio, 0, 1) && Within(f.m_WetMix, 0, 1) && Within(f.m_DryMix, 0, 1));
}
void Check(AudioHighPassFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(Within(f.m_CutoffFrequency, 10, 22000) && Within(f.m_HighpassResonanceQ, 1, 10));
}
void Check(AudioLowPassFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(Within(f.m_LowpassResonanceQ, 1, 10));
    FUZZ_CHECK(f.GetCustomCutoffCurve().GetKeyCount() >= 1);
    FUZZ_CHECK(Within(f.GetCutoffFrequency(), 10, 22000));
    (void)f.GetCustomCutoffCurveForEvaluation().Evaluate(0.5f);
    f.AwakeAfterLoad(0);
}
void Check(AudioReverbFilter& f)
{
    f.CheckConsistency();
    FUZZ_CHECK(Within(f.m_DryLevel, -10000, 0) && Within(f.m_Room, -10000, 0) && Within(f.m_RoomHF, -10000, 0) &&
               Within(f.m_DecayTime, 0.1f, 20) && Within(f.m_DecayHFRatio, 0.1f, 2) &&
               Within(f.m_ReflectionsLevel, -10000, 1000) && Within(f.m_ReverbLevel, -10000, 2000) &&
               Within(f.m_ReverbDelay, 0, 0.1f) && Within(f.m_Diffusion, 0, 100) && Within(f.m_Density, 0, 100) &&
               Within(f.m_HFReference, 20, 20000) && Within(f.m_RoomLF, -10000, 0) &&
               Within(f.m_LFReference, 20, 10000) && std::isfinite(f.m_ReflectionsDelay));
    f.Update();
}
void Check(AudioListener& listener)
{
    listener.CheckConsistency();
    listener.UpdateHook();
    listener.ApplyFilters();
}
void Check(AudioReverbZone& zone)
{
    zone.CheckConsistency();
    FUZZ_CHECK(zone.m_MinDistance >= 0 && zone.m_MaxDistance >= zone.m_MinDistance);
    FUZZ_CHECK(zone.m_Room >= -10000 && zone.m_Room <= 0 && zone.m_Reflections <= 1000 && zone.m_Reverb <= 2000);
    FUZZ_CHECK(Within(zone.m_DecayTime, 0.1f, 20) && Within(zone.m_HFReference, 1000, 20000) &&
               Within(zone.m_LFReference, 20, 1000) && Within(zone.m_ReflectionsDelay, 0, 0.3f));
    const FMOD::ReverbProperties properties = zone.GetReverbProperties(zone.m_ReverbPreset);
    FUZZ_CHECK(properties.flags != 0);
    zone.UpdateReverb();
    FUZZ_CHECK(zone.GetKitReverb() == nullptr);
}

template<class T>
void Run(uint8_t mode, const std::vector<uint8_t>& stored)
{
    static TypeTree* tree = MakeClassTypeTree<T>();
    ReadCheckAndRewrite<T>(*tree, stored, mode, [](T& object) { Check(object); });
}

constexpr int kClasses = 8;
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const uint8_t which = input.Take<uint8_t>() % kClasses;
    const std::vector<uint8_t> stored = input.TakeRest();
    switch (which)
    {
    case 0:
        Run<AudioChorusFilter>(mode, stored);
        break;
    case 1:
        Run<AudioDistortionFilter>(mode, stored);
        break;
    case 2:
        Run<AudioEchoFilter>(mode, stored);
        break;
    case 3:
        Run<AudioHighPassFilter>(mode, stored);
        break;
    case 4:
        Run<AudioLowPassFilter>(mode, stored);
        break;
    case 5:
        Run<AudioReverbFilter>(mode, stored);
        break;
    case 6:
        Run<AudioListener>(mode, stored);
        break;
    default:
        Run<AudioReverbZone>(mode, stored);
        break;
    }
    return 0;
}

namespace
{
// The seeds of one class for each reader: the class byte after the mode.
template<class T>
void SeedClass(const std::filesystem::path& folder, uint8_t which, const char* name, T& object)
{
    const std::vector<uint8_t> native = Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    TreeSwapper swapper(native);
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    const std::pair<uint8_t, const std::vector<uint8_t>*> modes[] = {
        {0, &native}, {1, &native}, {2, &swapped}, {3, &swapped}};
    for (const auto& [mode, bytes] : modes)
    {
        std::vector<uint8_t> seed = {mode, which};
        seed.insert(seed.end(), bytes->begin(), bytes->end());
        FuzzSeed(folder, "audio_components", (std::string(name) + "-mode" + std::to_string(mode)).c_str(), seed);
    }
}
} // namespace

// audio_components: each class in its reset form for each reader; the
// low-pass with a two-key curve, the echo with a stored 0xFFFFFFFF delay,
// the zone with a preset and its maximum below its minimum.
void SeedAudioComponents(const std::filesystem::path& folder)
{
    TypedObjectHolder<AudioChorusFilter> chorus;
    chorus.object->Reset();
    SeedClass(folder, 0, "chorus", *chorus.object);
    TypedObjectHolder<AudioDistortionFilter> distortion;
    distortion.object->Reset();
    SeedClass(folder, 1, "distortion", *distortion.object);
    TypedObjectHolder<AudioEchoFilter> echo;
    echo.object->m_Delay = 0xFFFFFFFFu;
    SeedClass(folder, 2, "echo", *echo.object);
    TypedObjectHolder<AudioHighPassFilter> highPass;
    highPass.object->Reset();
    SeedClass(folder, 3, "high-pass", *highPass.object);
    TypedObjectHolder<AudioLowPassFilter> lowPass;
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.1f)};
    curve.Assign(keys, keys + 2);
    lowPass.object->SetCustomCutoffCurve(curve);
    SeedClass(folder, 4, "low-pass", *lowPass.object);
    TypedObjectHolder<AudioReverbFilter> reverbFilter;
    reverbFilter.object->Reset();
    reverbFilter.object->m_ReverbPreset = 11;
    SeedClass(folder, 5, "reverb-filter", *reverbFilter.object);
    TypedObjectHolder<AudioListener> listener;
    SeedClass(folder, 6, "listener", *listener.object);
    TypedObjectHolder<AudioReverbZone> zone;
    zone.object->m_ReverbPreset = 4;
    zone.object->m_MinDistance = 20.0f;
    zone.object->m_MaxDistance = 5.0f;
    SeedClass(folder, 7, "zone", *zone.object);
}
FUZZ_SEEDS(SeedAudioComponents)
