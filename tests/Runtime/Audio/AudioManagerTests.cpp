/*
 * Drives the audio manager against the FMOD kit in step mode, where the mix clock moves when a
 * test calls FMODKitStep. A test that needs certain drivers or failures configures the kit first,
 * then makes the manager, sets its fields and calls ApplySettings, which builds the kit system
 * from both. Results are read from the kit, the manager's getters and the captured log. Recording
 * sources append their calls to a string, so the order of calls is compared as text. The
 * configuration callbacks are plain functions and share one log through a file-level pointer that
 * the fixture sets and clears.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Support/Scratch.h"

using namespace audiotest;

namespace
{
// Adds nothing to the shared fixture; the derived name gives these tests their own suite.
class AudioManagerTest : public AudioFixture
{
};

// Settings clamps: each row sets one field and expects its clamped value.
TEST_F(AudioManagerTest, CheckConsistencyClampsEverySetting)
{
    AudioManager& manager = MakeManager();
    struct IntRow
    {
        // A pointer to member lets one loop set and read back whichever integer setting the row
        // names.
        int32_t AudioManager::*field;
        int32_t value;
        int32_t expected;
    };
    // The rows sit at and just past the limits: speaker mode 1 to 7, real voices 1 to 255, virtual
    // voices 1 to 4095, rate 0 to 96000. The buffer size has a gap: 0 stays 0 and -5 becomes 0,
    // but 1 and 15 rise to 16.
    const IntRow rows[] = {
        {&AudioManager::m_DefaultSpeakerMode, 0, 1},   {&AudioManager::m_DefaultSpeakerMode, 9, 7},
        {&AudioManager::m_DefaultSpeakerMode, 5, 5},   {&AudioManager::m_RealVoiceCount, 300, 255},
        {&AudioManager::m_RealVoiceCount, 256, 255},   {&AudioManager::m_RealVoiceCount, -4, 1},
        {&AudioManager::m_VirtualVoiceCount, 0, 1},    {&AudioManager::m_VirtualVoiceCount, 5000, 4095},
        {&AudioManager::m_SampleRate, 192000, 96000},  {&AudioManager::m_SampleRate, -1, 0},
        {&AudioManager::m_DSPBufferSize, 10000, 8192}, {&AudioManager::m_DSPBufferSize, -5, 0},
        {&AudioManager::m_DSPBufferSize, 0, 0},        {&AudioManager::m_DSPBufferSize, 1, 16},
        {&AudioManager::m_DSPBufferSize, 15, 16},      {&AudioManager::m_DSPBufferSize, 16, 16},
    };
    for (const IntRow& row : rows)
    {
        // Back to the defaults, so that no row depends on a value left by the row before.
        manager.Reset();
        manager.*row.field = row.value;
        manager.CheckConsistency();
        EXPECT_EQ(manager.*row.field, row.expected) << row.value;
    }
    struct FloatRow
    {
        float AudioManager::*field;
        float value;
        float expected;
    };
    // NaN needs its own row: it compares false with both limits, so a clamp that asks just "too
    // small?" and "too large?" would let it through. It has to come out as 0.
    const FloatRow floats[] = {
        {&AudioManager::m_Volume, 1.5f, 1.0f},         {&AudioManager::m_Volume, -1.0f, 0.0f},
        {&AudioManager::m_Volume, NAN, 0.0f},          {&AudioManager::m_RolloffScale, 11.0f, 10.0f},
        {&AudioManager::m_DopplerFactor, -2.0f, 0.0f}, {&AudioManager::m_DopplerFactor, 3.0f, 3.0f},
    };
    for (const FloatRow& row : floats)
    {
        manager.Reset();
        manager.*row.field = row.value;
        manager.CheckConsistency();
        EXPECT_EQ(manager.*row.field, row.expected) << row.value;
    }
}

// The stored record, built field by field: three floats, five ints, the
// plug-in name (length word, bytes, padding to 4), the two bools, padding.
std::vector<uint8_t> ExpectedRecord(const std::vector<float>& floats, const std::vector<int32_t>& ints,
                                    const std::string& name, bool disable, bool virtualize)
{
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](const void* value, size_t size)
    {
        // The bytes are copied as they lie in memory, so the expected record is in the host's byte
        // order.
        const uint8_t* from = static_cast<const uint8_t*>(value);
        bytes.insert(bytes.end(), from, from + size);
    };
    for (float value : floats)
        put(&value, 4);
    for (int32_t value : ints)
        put(&value, 4);
    const int32_t length = static_cast<int32_t>(name.size());
    put(&length, 4);
    put(name.data(), name.size());
    // For "Spatial" the eight numbers take 32 bytes, the length word 4 and the name 7, which makes
    // 43, so one zero byte follows. An empty name ends at 36 and needs none.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    bytes.push_back(disable ? 1 : 0);
    bytes.push_back(virtualize ? 1 : 0);
    // The two bools bring "Spatial" to 46 bytes and the record to 48 after padding; with an empty
    // name it goes from 38 to 40.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

TEST_F(AudioManagerTest, TheRecordIsStoredInTransferOrderAndACutNameFailsTheRead)
{
    AudioManager& manager = MakeManager();
    // A fresh manager is written first, which pins the default of each stored field as well as the
    // layout.
    dynamic_array<uint8_t> defaults = settingstest::WriteObject(manager);
    EXPECT_EQ(std::vector<uint8_t>(defaults.begin(), defaults.end()),
              ExpectedRecord({1.0f, 1.0f, 1.0f}, {2, 0, 0, 512, 32}, "", false, true));

    // The numbers differ from each other and from the defaults, and the two bools are opposite, so
    // two fields stored in swapped order would show up in the bytes.
    manager.m_Volume = 0.5f;
    manager.m_RolloffScale = 3.0f;
    manager.m_DopplerFactor = 0.25f;
    manager.m_DefaultSpeakerMode = 5;
    manager.m_SampleRate = 44100;
    manager.m_DSPBufferSize = 256;
    manager.m_VirtualVoiceCount = 100;
    manager.m_RealVoiceCount = 16;
    manager.m_SpatializerPlugin = "Spatial";
    manager.m_DisableAudio = true;
    manager.m_VirtualizeEffects = false;
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(manager);
    // The virtual voice count (100) is stored before the real one (16). AudioConfiguration lists
    // these two the other way round.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              ExpectedRecord({0.5f, 3.0f, 0.25f}, {5, 44100, 256, 100, 16}, "Spatial", true, false));

    AudioManager& copy = MakeManager();
    // The return value is the number of bytes read. Matching the full size shows that the reader
    // skips the same padding the writer put in.
    EXPECT_EQ(settingstest::ReadObject(bytes, copy), bytes.size());
    EXPECT_EQ(copy.m_SpatializerPlugin, "Spatial");
    EXPECT_EQ(copy.m_SampleRate, 44100);
    EXPECT_TRUE(copy.m_DisableAudio);

    // A name that claims more bytes than the record holds.
    bytes[32] = 0xFF;
    // The length word starts at byte 32, behind eight 4-byte numbers. With the low byte first it
    // now reads 65535 instead of 7, in a record of 48 bytes.
    bytes[33] = 0xFF;
    AudioManager& cut = MakeManager();
    LogCapture logs;
    settingstest::ReadObject(bytes, cut);
    EXPECT_GE(logs.Count("is corrupted"), 1);
    // The name must not have been sized from the claimed length, so it can be no longer than the
    // record itself.
    EXPECT_TRUE(cut.m_SpatializerPlugin.size() <= bytes.size());
    // Whatever a failed read leaves in the fields, the settings must come out of CheckConsistency
    // within their ranges.
    cut.CheckConsistency();
    EXPECT_GE(cut.m_RealVoiceCount, 1);
    EXPECT_LE(cut.m_RealVoiceCount, 255);
}

TEST_F(AudioManagerTest, DisabledAudioHasNoSystemAndNeutralAnswers)
{
    EXPECT_TRUE(IsAudioDisabled()) << "no manager";
    AudioManager& manager = MakeManager();
    // A manager that has no system yet does not count as disabled; the setting has to be applied
    // first.
    EXPECT_FALSE(IsAudioDisabled());
    manager.m_DisableAudio = true;
    manager.ApplySettings();
    EXPECT_TRUE(IsAudioDisabled());
    EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetDSPTime(), 0.0);
    const AudioConfiguration config = manager.GetConfiguration();
    // The OR of the five fields is 0 just when all of them are 0, so one check covers the whole
    // configuration.
    EXPECT_EQ(config.speakerMode | config.dspBufferSize | config.sampleRate | config.realVoiceCount |
                  config.virtualVoiceCount,
              0);
    EXPECT_FALSE(manager.SetConfiguration(AudioConfiguration{2, 512, 44100, 16, 64}));
    EXPECT_EQ(manager.GetOutputDriverCount(), 0);
    // Starts at 7 so that the write of 0 can be seen.
    uint32_t count = 7;
    EXPECT_EQ(manager.GetNativeEffectDefinitions(count), nullptr);
    EXPECT_EQ(count, 0u);
    // The source is in the playing list, yet neither update may reach it while there is no system,
    // so its log stays empty.
    RecordingSource source;
    manager.AddPlayingSource(source);
    manager.Update();
    manager.FixedUpdate();
    EXPECT_EQ(source.log, "");
}

TEST_F(AudioManagerTest, WithoutDriversTheNullOutputStillReportsAConfiguration)
{
    LogCapture logs;
    AudioManager& manager = StartManager();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetOutputDriverCount(), 0);
    const AudioConfiguration config = manager.GetConfiguration();
    // The default settings ask for rate 0 and buffer size 0. The configuration reports what the
    // kit chose instead, 48000 and 1024.
    EXPECT_EQ(config.speakerMode, 2);
    EXPECT_EQ(config.sampleRate, 48000);
    EXPECT_EQ(config.dspBufferSize, 1024);
    EXPECT_EQ(config.realVoiceCount, 32);
    EXPECT_EQ(config.virtualVoiceCount, 512);
    // Running without drivers is a normal start and must not log a message about FMOD.
    EXPECT_EQ(logs.Count("FMOD"), 0);
}

TEST_F(AudioManagerTest, RequestedSpeakerModeIsLoweredToTheDriversUnlessMatrixStereo)
{
    struct Row
    {
        FMOD::SpeakerMode driverMode;
        int32_t requested;
        int32_t applied;
    };
    // A stereo driver lowers mode 5 to 2 but lets 7, matrix stereo, through. A quad driver leaves
    // mono as it is, since the mode is lowered and not raised, and a 7.1 driver takes 5 unchanged.
    const Row rows[] = {
        {FMOD::kSpeakerModeStereo, 5, 2},
        {FMOD::kSpeakerModeStereo, 7, 7},
        {FMOD::kSpeakerModeQuad, 1, 1},
        {FMOD::kSpeakerMode7Point1, 5, 5},
    };
    for (const Row& row : rows)
    {
        UseDrivers({Driver("speakers", 1, row.driverMode)});
        AudioManager& manager = MakeManager();
        manager.m_DefaultSpeakerMode = row.requested;
        manager.ApplySettings();
        EXPECT_EQ(manager.GetControlPanelSpeakerMode(), row.driverMode);
        // Starts from a mode that no row expects, so a call that wrote nothing would fail the
        // check.
        FMOD::SpeakerMode kitMode = FMOD::kSpeakerModeRaw;
        manager.GetFMODSystem()->getSpeakerMode(&kitMode);
        EXPECT_EQ(kitMode, row.applied) << row.requested;
        // The applied configuration records the settings, so that the next
        // ApplySettings sees no change.
        EXPECT_EQ(manager.GetConfiguration().speakerMode, row.requested);
        // Ends this row's system, so that the next row starts one on its own driver.
        manager.Shutdown();
    }
}

TEST_F(AudioManagerTest, ARefusedSpeakerModeFallsBackToStereoAndARefusedStereoTurnsAudioOff)
{
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    config.refusedSpeakerMode = FMOD::kSpeakerModeMatrixStereo;
    FMODKitSetConfig(config);
    {
        // The scope ends this capture before the second case begins its own, which keeps the two
        // counts apart.
        LogCapture logs;
        AudioManager& manager = MakeManager();
        manager.m_DefaultSpeakerMode = FMOD::kSpeakerModeMatrixStereo;
        manager.ApplySettings();
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        FMOD::SpeakerMode mode = FMOD::kSpeakerModeRaw;
        manager.GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, FMOD::kSpeakerModeStereo);
        ASSERT_EQ(logs.Count("FMOD could not set speaker mode to the one specified in the project settings. Falling "
                             "back to stereo."),
                  1);
        // A warning and not an error, because audio goes on in stereo.
        EXPECT_EQ(logs.Logs()[0].type, kLogTypeWarning);
        manager.Shutdown();
    }
    // Now the kit refuses the mode that serves as the fallback. Stereo is also the default
    // setting, so there is nothing further to try and no system is kept.
    config.refusedSpeakerMode = FMOD::kSpeakerModeStereo;
    FMODKitSetConfig(config);
    LogCapture logs;
    AudioManager& manager = StartManager();
    EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(
        logs.Count(std::string("FMOD failed to set speaker mode ... ") + FMODResultText(FMOD::kResultUnsupported)), 1);
}

TEST_F(AudioManagerTest, ARateTheKitRefusesFallsBackToTheKitsRate)
{
    LogCapture logs;
    AudioManager& manager = MakeManager();
    // 4000 lies inside the range CheckConsistency allows, so the refusal comes from the kit
    // itself. The buffer size of 256 is valid and must survive the fallback of the rate.
    manager.m_SampleRate = 4000;
    manager.m_DSPBufferSize = 256;
    manager.ApplySettings();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetConfiguration().sampleRate, 48000);
    EXPECT_EQ(manager.GetConfiguration().dspBufferSize, 256);
    EXPECT_EQ(logs.Count("FMOD"), 0);
}

TEST_F(AudioManagerTest, ABufferLengthUnderTheKitsSmallestKeepsAudioOn)
{
    LogCapture logs;
    AudioManager& manager = StartManager();
    // The values are speaker mode, buffer length, rate, real voices and virtual voices. The length
    // 8 comes back as 16, the same floor that CheckConsistency applies to the setting.
    EXPECT_TRUE(manager.SetConfiguration(AudioConfiguration{2, 8, 48000, 32, 512}));
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetConfiguration().dspBufferSize, 16);
    EXPECT_EQ(logs.Count("FMOD"), 0);
}

TEST_F(AudioManagerTest, AFailedInitRetriesOnTheNullOutput)
{
    // The last argument is the result the driver gives when it is initialized. The no-sound output
    // is left working, so the second attempt succeeds and audio stays on.
    UseDrivers({Driver("broken", 1, FMOD::kSpeakerModeStereo, FMOD::kResultOutputInit)});
    LogCapture logs;
    AudioManager& manager = StartManager();
    EXPECT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(logs.Count("FMOD failed to initialize the output device, attempting to initialize the null output."), 1);
    EXPECT_FALSE(manager.IsAudioDisabled());
}

// A failed output set-up (the no-sound retry failing too) releases the kit
// system and keeps audio off; 59 gets the exclusive-access text.
TEST_F(AudioManagerTest, AFailedOutputSetUpTurnsAudioOff)
{
    struct Row
    {
        FMOD::Result result;
        const char* message;
    };
    const Row rows[] = {
        {FMOD::kResultOutputAllocated, "FMOD failed to initialize. This may be because your sound card is configured "
                                       "to give applications exclusive access, thus preventing Orvex from using this "
                                       "device. You can change this in Control Panel > Audio Devices and Sound "
                                       "Themes > Playback Device > Properties > Options ... "},
        {FMOD::kResultOutputInit, "FMOD failed to initialize ... "},
    };
    for (const Row& row : rows)
    {
        FMODKitConfig config;
        config.drivers = {Driver("held", 1, FMOD::kSpeakerModeStereo, row.result)};
        // The retry gets the same failure as the device, so no output is left.
        config.noSoundInitResult = row.result;
        FMODKitSetConfig(config);
        LogCapture logs;
        AudioManager& manager = StartManager();
        EXPECT_EQ(manager.GetFMODSystem(), nullptr);
        EXPECT_TRUE(manager.IsAudioDisabled()) << "off until the program ends";
        // Count finds a part of a message, so the end of the retry warning is enough here. It
        // shows that the null output was tried before audio was given up.
        EXPECT_EQ(logs.Count("attempting to initialize the null output."), 1);
        EXPECT_EQ(logs.Count(std::string(row.message) + FMODResultText(row.result)), 1) << row.result;
        // Applying the settings again must not bring a system back. The state does not outlast
        // this manager: the next row's StartManager tries its device afresh, as the counts for
        // that row require.
        manager.ApplySettings();
        EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    }
}

TEST_F(AudioManagerTest, AKitWithoutDebugOutputIsReported)
{
    FMODDebugSetLevel(0);
    FMODKitConfig config;
    config.debugLevelResult = FMOD::kResultUnsupported;
    FMODKitSetConfig(config);
    LogCapture logs;
    AudioManager& manager = StartManager();
    EXPECT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(logs.Count("This version of FMOD does not support debug output. Please rebuild Orvex with the Debug "
                         "(-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches."),
              1);
    // The debug level is set through a free function and outlives the manager, so it is put back
    // for later tests once the refusing configuration has been replaced.
    UseDrivers({});
    FMODDebugSetLevel(0x09000000);
}

TEST_F(AudioManagerTest, AFailingSystemCreateLeavesAudioOff)
{
    // The second argument makes the creation of the kit system itself fail, so there is never an
    // output to fall back from.
    UseDrivers({}, FMOD::kResultMemory);
    LogCapture logs;
    AudioManager& manager = StartManager();
    EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(logs.Count(std::string("FMOD failed to initialize ... ") + FMODResultText(FMOD::kResultMemory)), 1);
    // The error code stays readable although no system exists, and the DSP time below must cope
    // with the missing system by answering 0.
    EXPECT_EQ(manager.GetLastErrorCode(), FMOD::kResultMemory);
    EXPECT_EQ(manager.GetDSPTime(), 0.0);
}

TEST_F(AudioManagerTest, TheGroupTreeHangsUnderTheMasterWithTheListenerVolumeOnTheUseVolGroups)
{
    AudioManager& manager = MakeManager();
    // Set before ApplySettings, so the groups must take the volume over when they are created.
    manager.m_Volume = 0.5f;
    manager.ApplySettings();
    struct Row
    {
        FMOD::ChannelGroup* group;
        const char* name;
        FMOD::ChannelGroup* parent;
        float volume;
    };
    // Each UseVol group hangs under its IgnoreVol group, and the volume sits on the UseVol level
    // alone. A source there is therefore scaled by 0.5 once, while a source in an IgnoreVol group
    // keeps its full level.
    const Row rows[] = {
        {manager.GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol", manager.GetMasterChannelGroup(), 1.0f},
        {manager.GetChannelGroup_FX_UseVolume(), "FX_UseVol", manager.GetChannelGroup_FX_IgnoreVolume(), 0.5f},
        {manager.GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol", manager.GetMasterChannelGroup(), 1.0f},
        {manager.GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol", manager.GetChannelGroup_NoFX_IgnoreVolume(), 0.5f},
    };
    for (const Row& row : rows)
    {
        ASSERT_NE(row.group, nullptr) << row.name;
        char name[32] = {};
        row.group->getName(name, sizeof(name));
        EXPECT_STREQ(name, row.name);
        FMOD::ChannelGroup* parent = nullptr;
        row.group->getParentGroup(&parent);
        EXPECT_EQ(parent, row.parent) << row.name;
        float volume = 0.0f;
        row.group->getVolume(&volume);
        EXPECT_EQ(volume, row.volume) << row.name;
    }
    // With the system running, a new volume must reach the existing groups at once, without
    // another ApplySettings.
    manager.SetVolume(0.25f);
    float volume = 0.0f;
    manager.GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager.GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(manager.GetVolume(), 0.25f);
}

TEST_F(AudioManagerTest, TheMasterUnitAdvancesTheHostClockWithTheMix)
{
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    // The host clock is shared and may not start at 0, so the test works with differences from
    // this value.
    const uint64_t before = GetNativeEffectHostClock().dspTick.load();
    EXPECT_EQ(before, manager.GetDSPClock());
    ASSERT_EQ(FMODKitStep(system, 4096), FMOD::kResultOK);
    // The clock counts sample frames of the mix: stepping 4096 frames, four buffers of 1024, adds
    // 4096.
    EXPECT_EQ(GetNativeEffectHostClock().dspTick.load() - before, 4096u);
    EXPECT_EQ(GetNativeEffectHostClock().sampleRate.load(), 48000);
    EXPECT_EQ(GetNativeEffectHostClock().dspBufferLength.load(), 1024u);

    // The unit passes its input through unchanged.
    float input[2 * 64];
    float output[2 * 64] = {};
    // 128 values are 64 frames of two channels. They rise from -0.5 to 0.77 without repeating, so
    // a shifted or swapped sample would be noticed.
    for (int i = 0; i < 128; ++i)
        input[i] = 0.01f * static_cast<float>(i) - 0.5f;
    FMOD::DSPState state{manager.GetMasterDSP(), nullptr};
    EXPECT_EQ(NativeEffectProcess(&state, input, output, 64, 2, 2), FMOD::kResultOK);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(output[i], input[i]) << i;
    // The direct call above counts too. It adds its 64 frames and not its 128 samples, which is
    // why the channel count must stay out of the clock.
    EXPECT_EQ(GetNativeEffectHostClock().dspTick.load() - before, 4096u + 64u);
}

TEST_F(AudioManagerTest, PausedTimeIsLeftOutOfDSPTime)
{
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    // The clock is read back instead of being taken as 48000, because 48000 is not a whole number
    // of 1024-frame buffers.
    const uint64_t pausedAt = manager.GetDSPClock();
    manager.SetApplicationPause(true);
    // Two pauses now overlap. DSP time may move again when both have been lifted, whichever goes
    // first.
    manager.SetListenerPause(true);
    ASSERT_EQ(FMODKitStep(system, 2 * 48000), FMOD::kResultOK);
    EXPECT_EQ(manager.GetDSPTime(), static_cast<double>(pausedAt) / 48000.0) << "stands still while paused";
    manager.SetApplicationPause(false);
    EXPECT_EQ(manager.GetDSPTime(), static_cast<double>(pausedAt) / 48000.0) << "the listener pause still holds";
    // Read just before the last pause is lifted, since that is where the paused stretch ends.
    const uint64_t resumedAt = manager.GetDSPClock();
    manager.SetListenerPause(false);
    // The overlap counts once, from the first pause to the last resume: about 96000 frames here,
    // not twice that.
    EXPECT_EQ(manager.GetTotalPausedDSPClock(), resumedAt - pausedAt);
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    const double kitSeconds = static_cast<double>(manager.GetDSPClock()) / 48000.0;
    // The kit clock leads by the two paused seconds, give or take one buffer of 1024 frames, about
    // 0.02 s.
    EXPECT_NEAR(kitSeconds - manager.GetDSPTime(), 2.0, 1024.0 / 48000.0);
    EXPECT_EQ(manager.GetDSPTime(), static_cast<double>(manager.GetDSPClock() - (resumedAt - pausedAt)) / 48000.0);
    EXPECT_TRUE(manager.IsPausedForSource(true) == false);
}

TEST_F(AudioManagerTest, IsPausedForSourceSeparatesTheListenerPause)
{
    AudioManager& manager = StartManager();
    manager.SetListenerPause(true);
    // The argument says whether the source ignores the listener's pause. Such a source keeps
    // playing here, but the application's pause below stops it as well.
    EXPECT_TRUE(manager.IsPausedForSource(false));
    EXPECT_FALSE(manager.IsPausedForSource(true));
    manager.SetApplicationPause(true);
    EXPECT_TRUE(manager.IsPausedForSource(true));
}

TEST_F(AudioManagerTest, ScheduledSourcesGetTheirStartClocksAndMoveToThePlayingList)
{
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    // Builds up some paused time first. Without it the paused offset would be 0, and the absolute
    // start below could not show that it is added.
    manager.SetApplicationPause(true);
    ASSERT_EQ(FMODKitStep(system, 4096), FMOD::kResultOK);
    manager.SetApplicationPause(false);
    ASSERT_EQ(FMODKitStep(system, 2048), FMOD::kResultOK);
    const uint64_t paused = manager.GetTotalPausedDSPClock();
    ASSERT_GT(paused, 0u);

    RecordingSource absolute, delayed, immediate;
    // The sign of the time selects the kind of start: positive is a point in DSP time, negative a
    // delay from now, and zero an immediate start.
    manager.ScheduleSource(absolute, 1.5);
    manager.ScheduleSource(delayed, -0.5);
    manager.ScheduleSource(immediate, 0.0);
    // The clock stands still between steps, so this is also the value that Update sees when it
    // works out the delay.
    const uint64_t now = manager.GetDSPClock();
    manager.Update();
    // 1.5 s at 48000 Hz is 72000 frames of DSP time, which leaves pauses out. Adding the paused
    // frames turns it into a point on the kit's clock.
    EXPECT_EQ(absolute.startClock, paused + 72000u);
    EXPECT_TRUE(absolute.delayed);
    // 0.5 s is 24000 frames, counted from the kit clock as it stands, so no paused time is added.
    EXPECT_EQ(delayed.startClock, now + 24000u);
    EXPECT_TRUE(delayed.delayed);
    // An immediate source is started without a clock; delayed being false tells the two cases
    // apart.
    EXPECT_EQ(immediate.startClock, 0u);
    EXPECT_FALSE(immediate.delayed);
    for (RecordingSource* source : {&absolute, &delayed, &immediate})
    {
        // The source is started, told its pause state and updated within the same frame, so it has
        // to be in the playing list before that list is walked.
        EXPECT_EQ(source->log, "start;pause;update;");
        EXPECT_FALSE(source->m_ScheduledNode.IsInList());
        EXPECT_TRUE(source->m_PlayingNode.IsInList());
    }
    manager.Update();
    EXPECT_EQ(immediate.log, "start;pause;update;update;") << "the scheduled list was emptied";
    // A removed source must miss the fixed update that follows, while the two still linked get
    // theirs.
    manager.RemoveSource(immediate);
    manager.FixedUpdate();
    EXPECT_EQ(immediate.log, "start;pause;update;update;");
    EXPECT_EQ(absolute.log, "start;pause;update;update;fixed;");
}

TEST_F(AudioManagerTest, ListsAppendRelinkAndWalkInOrder)
{
    AudioManager& manager = StartManager();
    std::string order;
    // Both listeners write to the same string, so it counts the updates of the whole list.
    RecordingListener first(&order), second(&order);
    EXPECT_EQ(manager.GetCurrentListener(), nullptr);
    manager.AddListener(first);
    manager.AddListener(second);
    EXPECT_EQ(manager.GetCurrentListener(), &second);
    manager.AddListener(first);
    EXPECT_EQ(manager.GetCurrentListener(), &first) << "linking again moves it to the end";
    manager.Update();
    // Three AddListener calls give two updates: linking the first listener again moved its node
    // instead of adding a second entry.
    EXPECT_EQ(order, "listener;listener;");
    manager.RemoveListener(first);
    EXPECT_EQ(manager.GetCurrentListener(), &second);
    // The second listener is still linked here. Shutdown has to unlink it, or its node would go on
    // pointing into the manager's list.
    manager.Shutdown();
    EXPECT_FALSE(second.m_Node.IsInList());
}

// Collects the notifications in the order they arrive. While nest is above 0 the script handler
// sets the configuration again through manager, so manager must be set before nest is raised.
struct ConfigurationLog
{
    std::vector<std::string> calls;
    AudioManager* manager = nullptr;
    int nest = 0;
};
// The callbacks take no user pointer, so they find the log here. It is valid from SetUp to
// TearDown, and a callback outside that span would use a null pointer.
ConfigurationLog* s_ConfigLog = nullptr;

void NativeConfigurationChanged()
{
    s_ConfigLog->calls.push_back("native");
}

void ScriptConfigurationChanged(bool deviceWasChanged)
{
    s_ConfigLog->calls.push_back(deviceWasChanged ? "script(device)" : "script");
    // A handler that sets the configuration again, without end.
    if (s_ConfigLog->nest > 0)
    {
        // Counted down before the call, because SetConfiguration enters this function again before
        // it returns.
        --s_ConfigLog->nest;
        s_ConfigLog->manager->SetConfiguration(s_ConfigLog->manager->GetConfiguration());
    }
}

// Listens on both routes a configuration change takes, the global callback list and the script
// hooks, and records both in m_Log.
class AudioConfigurationTest : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // Set before either callback is registered, since both write through it without a check.
        s_ConfigLog = &m_Log;
        GetGlobalCallbacks().audioConfigurationChanged.Register(&NativeConfigurationChanged);
        m_Hooks.invokeOnAudioConfigurationChanged = &ScriptConfigurationChanged;
        SetAudioScriptHooks(&m_Hooks);
    }
    void TearDown() override
    {
        // Both callbacks are taken off before the pointer is cleared, and the base fixture comes
        // last, so a change made during its teardown no longer reaches them.
        GetGlobalCallbacks().audioConfigurationChanged.Unregister(&NativeConfigurationChanged);
        SetAudioScriptHooks(nullptr);
        s_ConfigLog = nullptr;
        AudioFixture::TearDown();
    }
    ConfigurationLog m_Log;
    AudioScriptHooks m_Hooks;
};

TEST_F(AudioConfigurationTest, TheHooksAreACopyOfTheCallersRecordAndNullRemovesThem)
{
    // The caller's record may be a temporary: a later change to it, or its
    // end, leaves the stored hooks as they were set.
    m_Hooks.invokeOnAudioConfigurationChanged = nullptr;
    EXPECT_EQ(GetAudioScriptHooks().invokeOnAudioConfigurationChanged, &ScriptConfigurationChanged);
    AudioManager& manager = StartManager();
    // Setting the configuration that is already in use still notifies, native callbacks first and
    // then the script. The recursion test builds on this.
    EXPECT_TRUE(manager.SetConfiguration(manager.GetConfiguration()));
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script"}));
    SetAudioScriptHooks(nullptr);
    EXPECT_EQ(GetAudioScriptHooks().invokeOnAudioConfigurationChanged, nullptr);
    m_Log.calls.clear();
    // Removing the hooks silences the script side alone; the native callback is registered
    // elsewhere and still runs.
    EXPECT_TRUE(manager.SetConfiguration(manager.GetConfiguration()));
    EXPECT_EQ(m_Log.calls, std::vector<std::string>{"native"});
}

TEST_F(AudioConfigurationTest, AHandlerThatChangesTheConfigurationNestsTwiceAndLogsOnce)
{
    AudioManager& manager = StartManager();
    m_Log.manager = &manager;
    // More than the manager allows, so it is the manager's limit that ends the recursion and not
    // this counter.
    m_Log.nest = 5;
    LogCapture logs;
    EXPECT_TRUE(manager.SetConfiguration(manager.GetConfiguration()));
    // The first change notifies both sides and the handler sets the configuration again; that
    // notifies both once more. The third change is cut off with the message.
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script", "native", "script"}));
    EXPECT_EQ(logs.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
                         "calls have been aborted after two recursions."),
              1);
    // Back at depth 0: the next change notifies again.
    m_Log.calls.clear();
    // The handler ran twice and left 3 of the 5, so without this reset it would nest again.
    m_Log.nest = 0;
    EXPECT_TRUE(manager.SetConfiguration(manager.GetConfiguration()));
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script"}));
}

TEST_F(AudioConfigurationTest, OnlyTheVirtualizeFlagDoesNotRebuildButTheRateDoesWithinOneCall)
{
    AudioManager& manager = StartManager();
    RecordingSource source;
    manager.AddPlayingSource(source);
    // Kept to show that the first change leaves the same master unit in place.
    FMOD::DSP* master = manager.GetMasterDSP();

    // This flag needs no new kit system: the playing source gets a single "active" call, and
    // neither callback runs.
    manager.m_VirtualizeEffects = !manager.m_VirtualizeEffects;
    manager.ApplySettings();
    EXPECT_TRUE(m_Log.calls.empty());
    EXPECT_EQ(source.log, "active;");
    EXPECT_EQ(manager.GetMasterDSP(), master);
    EXPECT_EQ(manager.GetAppliedConfiguration().virtualizeEffects, manager.m_VirtualizeEffects);

    manager.m_SampleRate = 44100;
    manager.ApplySettings();
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script"}));
    // The source lets go of its kit objects before the old system is replaced and builds them
    // again afterwards, so the order of these two entries matters.
    EXPECT_EQ(source.log, "active;release;rebuild;");
    EXPECT_EQ(manager.GetConfiguration().sampleRate, 44100);
    EXPECT_EQ(GetNativeEffectHostClock().sampleRate.load(), 44100);
}

TEST_F(AudioConfigurationTest, OutputDeviceSelection)
{
    // A driver's number is also its GUID, and its place in the list is its index: Guid(3) is the
    // driver at index 2.
    UseDrivers({Driver("first", 1), Driver("refusing", 2, FMOD::kSpeakerModeStereo, FMOD::kResultOutputInit),
                Driver("third", 3)});
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    EXPECT_EQ(manager.GetOutputDriverCount(), 3);
    int32_t driver = -1;

    const FMOD::GUID refusing = Guid(2);
    EXPECT_FALSE(manager.SetOutputDevice(&refusing)) << "60 goes back to the previous driver";
    // The failed switch must leave the first driver selected. The start value of -1 makes sure the
    // kit wrote the 0.
    system->getDriver(&driver);
    EXPECT_EQ(driver, 0);

    const FMOD::GUID unknown = Guid(9);
    EXPECT_FALSE(manager.SetOutputDevice(&unknown));

    const FMOD::GUID third = Guid(3);
    EXPECT_TRUE(manager.SetOutputDevice(&third));
    system->getDriver(&driver);
    EXPECT_EQ(driver, 2);
    EXPECT_EQ(std::memcmp(&manager.GetCurrentOutputDevice(), &third, sizeof(third)), 0);
    EXPECT_TRUE(m_Log.calls.empty()) << "the notification waits for the frame's update";
    // SetOutputDevice leaves the notification pending and Update delivers it, with
    // deviceWasChanged true. SetConfiguration notifies within its own call and passes false.
    manager.Update();
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script(device)"}));
    EXPECT_TRUE(manager.SetOutputDevice(&third)) << "already selected";

    // The zero GUID asks for the default device. Driver 0 is selected, yet the manager keeps the
    // zero GUID and does not store that driver's own.
    const FMOD::GUID zero = {};
    EXPECT_TRUE(manager.SetOutputDevice(&zero));
    system->getDriver(&driver);
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(std::memcmp(&manager.GetCurrentOutputDevice(), &zero, sizeof(zero)), 0);
}

TEST_F(AudioConfigurationTest, ADeviceListChangeThatLosesTheDeviceWarnsAndReloads)
{
    UseDrivers({Driver("first", 1), Driver("second", 2)});
    AudioManager& manager = StartManager();
    const FMOD::GUID second = Guid(2);
    ASSERT_TRUE(manager.SetOutputDevice(&second));
    // Delivers the notification for the switch above, so that clearing the log leaves just what
    // the reload adds.
    manager.Update();
    m_Log.calls.clear();
    RecordingSource source;
    manager.AddPlayingSource(source);

    LogCapture logs;
    // Changes the list on the running system and takes the selected device away. The manager
    // reacts in the Update that follows.
    FMODKitSetDrivers(manager.GetFMODSystem(), {Driver("first", 1)});
    manager.Update();
    EXPECT_EQ(logs.Count("Default audio device was changed, but the audio system failed to initialize it ("), 1);
    EXPECT_FALSE(manager.IsReloadRequested());
    // The source gets its normal frame update first and the reload comes after it in the same
    // Update. The reload request must be cleared by then, or the next frame would reload again.
    EXPECT_EQ(source.log, "update;release;rebuild;");
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"native", "script"}));
    EXPECT_NE(manager.GetFMODSystem(), nullptr);
}

TEST_F(AudioManagerTest, TheSystemCallbackAnswersByType)
{
    AudioManager& manager = StartManager();
    FMOD::System* system = manager.GetFMODSystem();
    int32_t value = 0;
    // For type 7 the last argument decides: a pointer is refused, null is accepted. Type 3 is
    // accepted with data as well.
    EXPECT_EQ(AudioManager::SystemCallback(system, 7, nullptr, &value), FMOD::kResultInvalidParam);
    EXPECT_EQ(AudioManager::SystemCallback(system, 7, nullptr, nullptr), FMOD::kResultOK);
    EXPECT_EQ(AudioManager::SystemCallback(system, 3, &value, &value), FMOD::kResultOK);
    // The device list changed on a machine without drivers: nothing to keep.
    LogCapture logs;
    EXPECT_EQ(AudioManager::SystemCallback(system, FMOD::kSystemCallbackDeviceListChanged, nullptr, nullptr),
              FMOD::kResultOK);
    EXPECT_TRUE(logs.Logs().empty());
    EXPECT_FALSE(manager.IsReloadRequested());
}

TEST(AudioKitReporting, CheckFMODResultLogsTheCallSiteAndTheKitText)
{
    LogCapture logs;
    // A success is returned without logging, so calls can be wrapped and their result still used.
    EXPECT_EQ(CheckFMODResult(FMOD::kResultOK, "Runtime/Audio/AudioManager", 3, "a->b()"), FMOD::kResultOK);
    EXPECT_TRUE(logs.Logs().empty());
    EXPECT_EQ(CheckFMODResult(FMOD::kResultUnsupported, "Runtime/Audio/AudioManager", 120,
                              "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)"),
              FMOD::kResultUnsupported);
    ASSERT_EQ(logs.Logs().size(), 1u);
    EXPECT_EQ(logs.Logs()[0].type, kLogTypeError);
    // Searching backwards from position 0 can match at the start of the text alone, so the result
    // is 0 when the message begins this way. Text after it is not compared.
    EXPECT_EQ(logs.Logs()[0].text.rfind(
                  "Runtime/Audio/AudioManager(120) : Error executing m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, "
                  "NULL) (A command issued was not supported by this object.  Possibly a plugin without certain "
                  "callbacks specified. )",
                  0),
              0u);
}

TEST(AudioKitReporting, ResultTexts)
{
    EXPECT_STREQ(FMODResultText(0), "No errors.");
    EXPECT_STREQ(FMODResultText(25), "Unsupported file or audio format. ");
    EXPECT_STREQ(FMODResultText(60), "Error initializing output device. ");
    EXPECT_STREQ(FMODResultText(80),
                 "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
                 "specified. ");
    // -1 and 96 lie just outside the table, which covers 0 to 95.
    for (int32_t code : {-1, 96, 1000})
        EXPECT_STREQ(FMODResultText(code), "Unknown error.") << code;
    for (int32_t code = 0; code <= 95; ++code)
    {
        const std::string text = FMODResultText(code);
        EXPECT_NE(text, "Unknown error.") << code;
        // All texts but the first end with a space. The messages that quote them show it, as in
        // "specified. )" above, so trimming the table would change the log.
        EXPECT_EQ(text.back(), code == 0 ? '.' : ' ') << code;
    }
}

TEST(AudioKitCallbacks, MemoryTypesPickTheirLabels)
{
    // The type is matched by its low bits: 0x10004 gets the same label as 4. A type with no label
    // of its own, such as 0x20 or 0, falls back to the general one.
    const struct
    {
        uint32_t type;
        MemoryLabel label;
    } rows[] = {
        {1, kMemFMODStream}, {2, kMemFMODStream},       {4, kMemFMODSample}, {8, kMemFMODExtraDSP},
        {16, kMemFMOD},      {0x10004, kMemFMODSample}, {0x20, kMemFMOD},    {0, kMemFMOD},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetFMODMemoryLabel(row.type), row.label) << row.type;
    void* block = FMODMemoryAlloc(100, 4);
    ASSERT_NE(block, nullptr);
    // The second argument is the memory type, not an alignment; the block must be aligned to 16
    // bytes whatever the type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // Growing from 100 to 4000 bytes is likely to move the block, so the alignment is checked
    // again. The same type goes to all three calls because it picks the label.
    block = FMODMemoryRealloc(block, 4000, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    FMODMemoryFree(block, 4);
}

TEST_F(AudioManagerTest, FileCallbacksGoThroughTheFileSystem)
{
    // Remembers whether the file system was made here, so that one already in use is not destroyed
    // at the end.
    const bool madeFileSystem = !IsFileSystemCreated();
    if (madeFileSystem)
        CreateFileSystem();
    void* handle = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(FMODFileOpen("/nonexistent/audio.wav", &size, &handle, nullptr), FMOD::kResultFileNotFound);
    // A failed open must leave the handle null, so that it cannot be taken for an open file.
    EXPECT_EQ(handle, nullptr);

    const std::string path = testsupport::TempPath("audio-file-callbacks.bin");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);

    ASSERT_EQ(FMODFileOpen(path.c_str(), &size, &handle, nullptr), FMOD::kResultOK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(FMODFileRead(handle, buffer, 4, &read, nullptr), FMOD::kResultOK);
    EXPECT_EQ(read, 4u);
    // Seeking to 7 in a file of 10 bytes leaves 3, so the read of 16 below has to come up short.
    EXPECT_EQ(FMODFileSeek(handle, 7, nullptr), FMOD::kResultOK);
    // The end-of-file result still comes with data; the caller has to go by the count in read.
    EXPECT_EQ(FMODFileRead(handle, buffer, 16, &read, nullptr), FMOD::kResultFileEOF) << "a short read";
    EXPECT_EQ(read, 3u);
    // Limited to 3 characters, because the fourth byte of the buffer was already filled by the
    // first read.
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(FMODFileClose(handle, nullptr), FMOD::kResultOK);

    // Without a handle, read and seek give one result and close gives another, and none of them
    // may touch the null pointer.
    EXPECT_EQ(FMODFileRead(nullptr, buffer, 4, &read, nullptr), FMOD::kResultFileNoHandle);
    EXPECT_EQ(FMODFileSeek(nullptr, 0, nullptr), FMOD::kResultFileNoHandle);
    EXPECT_EQ(FMODFileClose(nullptr, nullptr), FMOD::kResultFileBad);
    std::remove(path.c_str());
    if (madeFileSystem)
        DestroyFileSystem();
}

// Stand-ins of the 3D physics body class, registered by name as the physics
// module would: "Rigidbody" and a class derived from it.
RuntimeTypeRecord& StandInBodyType()
{
    static RuntimeTypeRecord type;
    return type;
}
RuntimeTypeRecord& StandInDerivedBodyType()
{
    static RuntimeTypeRecord type;
    return type;
}

class StandInBody : public Component
{
public:
    StandInBody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &StandInBodyType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(StandInBody, label, label, mode);
    }
};

// The C++ base and the parent given at registration have to agree, since a component found by its
// registered type is cast to the matching class.
class StandInDerivedBody : public StandInBody
{
public:
    StandInDerivedBody(MemoryLabel label, ObjectCreationMode mode) : StandInBody(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &StandInDerivedBodyType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(StandInDerivedBody, label, label, mode);
    }
};

class AudioVelocityTest : public AudioFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The base is registered first, because the derived class names this record as its parent.
        registry.RegisterObjectClass(&StandInBodyType(), &Component::GetTypeStatic(), "Rigidbody", 95101,
                                     sizeof(StandInBody), StandInBody::Create);
        registry.RegisterObjectClass(&StandInDerivedBodyType(), &StandInBodyType(), "ArticulatedBody", 95102,
                                     sizeof(StandInDerivedBody), StandInDerivedBody::Create);
    }
};

TEST_F(AudioVelocityTest, ABodyOnTheObjectOrAnAncestorMeansFixedStepVelocities)
{
    AudioManager& manager = StartManager();
    // The object carries the derived class alone, so mode 1 can come about just when the search
    // for "Rigidbody" accepts classes derived from it.
    const char* const bodyClasses[] = {"Transform", "ArticulatedBody", nullptr};
    const char* const plainClasses[] = {"Transform", nullptr};
    GameObject* parent = CreateGameObject(CoreString("Body"), bodyClasses);
    GameObject* child = CreateGameObject(CoreString("Ear"), plainClasses);
    GameObject* lone = CreateGameObject(CoreString("Lone"), plainClasses);
    // Confirms that a lookup by the base type finds the derived component; if this failed, the
    // modes below would say nothing about the manager.
    ASSERT_NE(parent->QueryComponentByType(StandInBodyType()), nullptr);
    static_cast<Transform*>(child->QueryTransform())->SetParent(static_cast<Transform*>(parent->QueryTransform()));
    EXPECT_EQ(manager.GetVelocityUpdateMode(parent), 1);
    EXPECT_EQ(manager.GetVelocityUpdateMode(child), 1) << "through the ancestor";
    // An object with no body on itself or above it stays with the update on every frame.
    EXPECT_EQ(manager.GetVelocityUpdateMode(lone), 2);
    DestroyObjectHighLevel(parent, false);
    DestroyObjectHighLevel(lone, false);
}

TEST_F(AudioManagerTest, WithoutARigidbodyClassVelocitiesUpdateEveryFrame)
{
    AudioManager& manager = StartManager();
    // This fixture adds no class under the name "Rigidbody", and without one the answer is 2 even
    // for a null object.
    EXPECT_EQ(manager.GetVelocityUpdateMode(nullptr), 2);
    EXPECT_FALSE(manager.IsSpatializerEnabled());
    // A plug-in name is enough to turn the answer to true; ApplySettings is not called in between.
    manager.m_SpatializerPlugin = "Spatial";
    EXPECT_TRUE(manager.IsSpatializerEnabled());
}
} // namespace
