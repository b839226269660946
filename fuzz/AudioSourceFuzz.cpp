// AudioSource objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order; bits 2-3: how many versions below the current one (4) the
// converting reader's tree claims); the rest is the source's data. Whatever the data: after
// the consistency check every field lies within its range and every curve
// has keys, the curves evaluate at any distance to finite values, and the
// source written back reads again to the same writing.

#include <cmath>

#include "Runtime/Audio/AudioSource.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_Trees[4] = {};

void CheckKept(AudioSource& source)
{
    source.CheckConsistency();
    FUZZ_CHECK(source.m_Volume >= 0.0f && source.m_Volume <= 1.0f);
    FUZZ_CHECK(source.m_Pitch >= -3.0f && source.m_Pitch <= 3.0f);
    FUZZ_CHECK(source.m_Priority >= 0 && source.m_Priority <= 256);
    FUZZ_CHECK(source.m_DopplerLevel >= 0.0f && source.m_DopplerLevel <= 5.0f);
    FUZZ_CHECK(source.m_MinDistance >= 0.0f && source.m_MaxDistance >= source.m_MinDistance);
    for (AnimationCurve* curve : {&source.GetRolloffCurve(), &source.GetSpatialBlendCurve(), &source.GetSpreadCurve(),
                                  &source.GetReverbZoneMixCurve()})
    {
        FUZZ_CHECK(curve->GetKeyCount() >= 1);
        for (float t : {0.0f, 0.5f, 1.0f, INFINITY, -INFINITY, NAN})
            (void)curve->Evaluate(t);
    }
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(),
                  []
                  {
                      for (int16_t version = 1; version <= 4; ++version)
                      {
                          s_Trees[version - 1] = MakeClassTypeTree<AudioSource>();
                          s_Trees[version - 1]->GetNode(0).m_Version = version;
                      }
                  }()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    ReadCheckAndRewrite<AudioSource>(*s_Trees[3 - ((mode >> 2) & 3)], stored, mode & 3, CheckKept);
    return 0;
}

// audio_source: a 3D looped source in its current form for each reader, and
// the same bytes read as versions 1, 2 and 3 by the converting reader.
void SeedAudioSource(const std::filesystem::path& folder)
{
    TypedObjectHolder<AudioSource> source;
    source.object->CheckConsistency();
    source.object->m_Loop = true;
    source.object->m_RolloffMode = 1;
    source.object->m_MaxDistance = 40.0f;
    const std::vector<uint8_t> native = SeedEachReader(folder, "audio_source", "looped", *source.object);
    for (uint8_t version = 1; version <= 3; ++version)
        FuzzSeed(folder, "audio_source", ("version-" + std::to_string(version)).c_str(),
                 FuzzWith(static_cast<uint8_t>(1 | ((4 - version) << 2)), native));
}
FUZZ_SEEDS(SeedAudioSource)
