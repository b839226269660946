// Reverb zones and the reverb filter over the kit in step mode: the presets
// and the rule that a selected preset wins, the clamps of each class, what
// reaches the kit's reverb and unit, and a channel's send heard through a
// zone around the listener after the sound itself has ended.

#include <cmath>

#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "SoundTestSupport.h"

namespace
{
using namespace soundtest;

// Drives reverb zones and filters and checks them against what the kit holds, not just their own
// fields. The tests set presets or raw fields, call the method that clamps or pushes them, and
// read the result back through KitProperties or the unit's parameters. The last test measures the
// mixed output instead, comparing the tail of a short sound with and without a zone. Objects come
// from Make and stay in m_Made, which has to be emptied before the base fixture tears its sound
// layer down.
class AudioReverbTest : public SoundLayerFixture
{
protected:
    void TearDown() override
    {
        // Zones and filters hold kit reverbs and units, so they have to go while the sound layer
        // still stands.
        m_Made.Clear();
        SoundLayerFixture::TearDown();
    }
    template<class T>
    T& Make()
    {
        // The returned reference stays good until TearDown clears m_Made, so a test must not
        // delete the object itself.
        return m_Made.Make<T>();
    }
    // Reads the values the kit holds, which lets a test tell a changed field from a pushed one.
    // The kit reverb is used unchecked, so the zone must have one first, as it does after
    // RegisterActive.
    static FMOD::ReverbProperties KitProperties(AudioReverbZone& zone)
    {
        FMOD::ReverbProperties properties = {};
        zone.GetKitReverb()->getProperties(&properties);
        return properties;
    }

private:
    audiotest::MadeObjects m_Made;
};

TEST_F(AudioReverbTest, TheRowsAreTheTablesPresetsAndZeroIsSilent)
{
    // Rows run from 0 to 26. The index 27 has no row, although SetReverbPreset takes it as the
    // user setting.
    ASSERT_EQ(GetReverbPreset(27), nullptr);
    ASSERT_EQ(GetReverbPreset(-1), nullptr);
    const FMOD::ReverbProperties& off = *GetReverbPreset(0);
    EXPECT_EQ(off.room, -10000);
    EXPECT_EQ(off.roomHF, -10000);
    EXPECT_EQ(off.flags, 0x33Fu);
    const FMOD::ReverbProperties& underwater = *GetReverbPreset(23);
    EXPECT_EQ(underwater.environment, 22);
    EXPECT_FLOAT_EQ(underwater.modulationTime, 1.18f);
    EXPECT_FLOAT_EQ(underwater.modulationDepth, 0.348f);
    EXPECT_EQ(underwater.reverb, 1700);
    // The environment is the row's index less one, so row 0 holds -1 and row 23 holds 22, while
    // both reference frequencies are the same in every row.
    for (int32_t i = 0; i < 27; ++i)
    {
        EXPECT_EQ(GetReverbPreset(i)->environment, i - 1);
        EXPECT_EQ(GetReverbPreset(i)->hfReference, 5000.0f);
        EXPECT_EQ(GetReverbPreset(i)->lfReference, 250.0f);
    }
    // A new zone carries preset 1's values.
    AudioReverbZone& zone = Make<AudioReverbZone>();
    EXPECT_EQ(zone.m_ReverbPreset, 1);
    EXPECT_EQ(zone.m_Room, -1000);
    EXPECT_FLOAT_EQ(zone.m_DecayTime, 1.49f);
}

TEST_F(AudioReverbTest, AZonesPresetWinsOverItsFieldsUntilTheUserSetting)
{
    AudioReverbZone& zone = Make<AudioReverbZone>();
    zone.SetReverbPreset(0);
    zone.RegisterActive();
    ASSERT_NE(zone.GetKitReverb(), nullptr);
    EXPECT_EQ(KitProperties(zone).room, -10000);
    EXPECT_EQ(KitProperties(zone).roomHF, -10000);
    EXPECT_EQ(KitProperties(zone).flags, 0x33Fu);

    zone.SetReverbPreset(1);
    EXPECT_EQ(KitProperties(zone).room, -10000) << "a preset change alone is not pushed";
    // -500 differs from row 1's -1000, so the kit's value after UpdateReverb shows whether the
    // field or the preset was sent.
    zone.m_Room = -500;
    zone.ValidateProperties();
    zone.UpdateReverb();
    EXPECT_EQ(KitProperties(zone).room, -1000) << "the preset wins";
    // With no row behind 27 nothing overwrites m_Room, and the next UpdateReverb sends the fields
    // as they stand.
    zone.SetReverbPreset(27);
    EXPECT_EQ(zone.m_Room, -500) << "the user setting keeps the fields";
    zone.UpdateReverb();
    EXPECT_EQ(KitProperties(zone).room, -500);
    EXPECT_EQ(KitProperties(zone).environment, -1);

    // Both distances stop at zero. The maximum also may not lie below the minimum, so raising the
    // minimum from 0 to 20 takes the maximum from 0 to 20 with it.
    zone.SetMinDistance(-3.0f);
    EXPECT_EQ(zone.m_MinDistance, 0.0f);
    zone.SetMaxDistance(-1.0f);
    EXPECT_EQ(zone.m_MaxDistance, 0.0f);
    zone.SetMinDistance(20.0f);
    EXPECT_EQ(zone.m_MaxDistance, 20.0f) << "the maximum rises to the minimum";
    float low = 0, high = 0;
    // No UpdateReverb came in between: unlike a preset, a distance reaches the kit from its
    // setter.
    zone.GetKitReverb()->get3DAttributes(nullptr, &low, &high);
    EXPECT_EQ(low, 20.0f);
    EXPECT_EQ(high, 20.0f);
    zone.UnregisterActive();
    // Starts as true so that a read that leaves it untouched can't pass. The kit reverb outlives
    // UnregisterActive and is only switched off.
    bool active = true;
    zone.GetKitReverb()->getActive(&active);
    EXPECT_FALSE(active);
}

TEST_F(AudioReverbTest, ZoneAndFilterKeepTheirOwnBounds)
{
    AudioReverbZone& zone = Make<AudioReverbZone>();
    AudioReverbFilter& filter = Make<AudioReverbFilter>();
    // Zone and filter get the same three out-of-range values for the zone. It pulls 5000 down to
    // 1000, 500 up to 1000 and 2.0 down to 0.3, and the filter keeps all three.
    zone.m_LFReference = 5000.0f;
    filter.m_LFReference = 5000.0f;
    zone.m_HFReference = 500.0f;
    filter.m_HFReference = 500.0f;
    zone.m_ReflectionsDelay = 2.0f;
    filter.m_ReflectionsDelay = 2.0f;
    zone.m_Room = 50;
    // A NaN fails every ordered comparison, so a plain clamp could let it through; the zone has to
    // end at 0.1.
    zone.m_DecayTime = NAN;
    filter.m_DecayTime = 25.0f;
    zone.CheckConsistency();
    filter.CheckConsistency();
    EXPECT_EQ(zone.m_LFReference, 1000.0f);
    EXPECT_EQ(filter.m_LFReference, 5000.0f);
    EXPECT_EQ(zone.m_HFReference, 1000.0f);
    EXPECT_EQ(filter.m_HFReference, 500.0f);
    EXPECT_FLOAT_EQ(zone.m_ReflectionsDelay, 0.3f);
    EXPECT_EQ(filter.m_ReflectionsDelay, 2.0f);
    EXPECT_EQ(zone.m_Room, 0);
    EXPECT_FLOAT_EQ(zone.m_DecayTime, 0.1f);
    EXPECT_EQ(filter.m_DecayTime, 20.0f);
}

TEST_F(AudioReverbTest, TheFiltersPresetOverwritesAllButDryLevelAndReflectionsDelay)
{
    AudioReverbFilter& filter = Make<AudioReverbFilter>();
    // The dry level and the reflections delay must survive the preset, while the -7 in m_Room must
    // be replaced by the row's value.
    filter.m_DryLevel = -300.0f;
    filter.m_ReflectionsDelay = 0.05f;
    filter.m_Room = -7.0f;
    filter.SetReverbPreset(11);
    const FMOD::ReverbProperties& row = *GetReverbPreset(11);
    EXPECT_EQ(filter.m_DryLevel, -300.0f);
    EXPECT_EQ(filter.m_ReflectionsDelay, 0.05f);
    EXPECT_EQ(filter.m_Room, static_cast<float>(row.room));
    EXPECT_EQ(filter.m_ReverbLevel, static_cast<float>(row.reverb));
    EXPECT_FLOAT_EQ(filter.m_DecayTime, row.decayTime);
    // With a preset selected, Update copies the row into the fields again, so a value written in
    // between doesn't last.
    filter.m_Room = -7.0f;
    filter.Update();
    EXPECT_EQ(filter.m_Room, static_cast<float>(row.room)) << "a script value is copied over";

    FMOD::DSP* dsp = filter.GetDSP();
    ASSERT_NE(dsp, nullptr);
    char name[32] = {};
    dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "SFX Reverb");
    // The order is that of the unit's parameter indices. Slots 0 and 6 are written as numbers
    // because the preset leaves those two fields alone; the others must equal the filter's fields
    // after Update.
    const float expected[14] = {-300.0f,
                                filter.m_Room,
                                filter.m_RoomHF,
                                filter.m_DecayTime,
                                filter.m_DecayHFRatio,
                                filter.m_ReflectionsLevel,
                                0.05f,
                                filter.m_ReverbLevel,
                                filter.m_ReverbDelay,
                                filter.m_Diffusion,
                                filter.m_Density,
                                filter.m_HFReference,
                                filter.m_RoomLF,
                                filter.m_LFReference};
    for (int32_t i = 0; i < 14; ++i)
    {
        // NaN equals nothing, so a parameter that is not delivered fails the comparison.
        float value = NAN;
        dsp->getParameter(i, &value, nullptr, 0);
        EXPECT_FLOAT_EQ(value, expected[i]) << i;
    }
}

// The RMS of the master group's last `frames` frames (first channel).
double TailRMS(FMOD::ChannelGroup* master, int32_t frames)
{
    // The count sizes the buffer and later divides the sum, so it must be above zero. A window of
    // pure zeros gives exactly 0.0, which the check without a zone relies on.
    std::vector<float> wave(static_cast<size_t>(frames));
    master->getWaveData(wave.data(), frames, 0);
    double sum = 0.0;
    for (float value : wave)
        sum += double(value) * value;
    return std::sqrt(sum / frames);
}

TEST_F(AudioReverbTest, AChannelsSendIsHeardThroughAZoneAroundTheListenerAfterTheSoundEnds)
{
    // The pass without a zone runs first, so its silence is measured before any zone has been
    // made.
    for (const bool withZone : {false, true})
    {
        AudioReverbZone* zone = nullptr;
        if (withZone)
        {
            zone = &Make<AudioReverbZone>();
            zone->SetReverbPreset(11);
            zone->RegisterActive();
        }
        SoundHandle sound = LoadedSine(withZone ? "with.wav" : "without.wav", 0, nullptr, 0.1);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(audio->GetFMODSystem()->playSound(FMOD::kChannelFree, sound.GetInstance()->m_Sound, false, &channel),
                  FMOD::kResultOK);
        const FMOD::ReverbChannelProperties send = {0, 0, 0, 0};
        channel->setReverbProperties(&send);
        channel->setChannelGroup(audio->GetChannelGroup_FX_UseVolume());
        audio->GetFMODSystem()->update();
        // 0.1 s of sound, then 0.3 s after its end.
        for (int block = 0; block < 19; ++block)
        {
            // Nineteen blocks are 19456 frames and the tail covers the last 8192, so it starts
            // 11264 frames in. At 48000 frames a second the 0.1 s sound has ended after 4800.
            FMODKitStep(audio->GetFMODSystem(), 1024);
            audio->GetFMODSystem()->update();
        }
        FMOD::ChannelGroup* master = audio->GetMasterChannelGroup();
        const double tail = TailRMS(master, 8192);
        if (withZone)
            EXPECT_GT(tail, 1e-3) << "the zone's reverb rings on";
        else
            EXPECT_EQ(tail, 0.0) << "without a zone the end is silent";
        if (zone != nullptr)
            zone->UnregisterActive();
    }
}
} // namespace
