/*
 * Checks how the audio module is joined to the player loop and to scene loading, and what its
 * interface does with and without a running manager. Installing the wiring publishes the interface
 * and fills the hooks, and uninstalling takes both back. The later tests call through the
 * interface or the hooks and read the effect from the manager, a playing source or a DSP unit. The
 * hooks and the play-mode flag are global, so the fixture cleans up after each test.
 */
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"

using namespace audiotest;

namespace
{
class AudioModuleTest : public AudioFixture
{
protected:
    void TearDown() override
    {
        CleanupAudioModule();
        // The last test switches this global flag on; left set, it would let the fixed-step hook
        // run in later tests.
        SetPlayModeActiveThisFrame(false);
        AudioFixture::TearDown();
    }
};

TEST_F(AudioModuleTest, TheWiringFillsAndEmptiesTheSlotAndTheThreeHooks)
{
    // The table is held by reference, so the same variable shows the slots both filled and
    // emptied.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    InstallAudioWiring();
    // A single scene load pauses the video textures through the module.
    EXPECT_NE(GetLoadingHooks().audioBeforeSceneUnload, nullptr);
    EXPECT_EQ(GetAudioModuleInterface(), &GetAudioModule());
    EXPECT_EQ(table[PlayerLoopSlot::AudioFixedUpdate], &AudioFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::AudioUpdate], &AudioUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::AudioEndOfFrame], &AudioMovieUpdateHook);
    UninstallAudioWiring();
    EXPECT_EQ(GetAudioModuleInterface(), nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::AudioFixedUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::AudioUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::AudioEndOfFrame], nullptr);
    EXPECT_EQ(GetLoadingHooks().audioBeforeSceneUnload, nullptr);
}

TEST_F(AudioModuleTest, WithoutAManagerTheModuleAnswersNeutrally)
{
    InstallAudioWiring();
    AudioModuleInterface* audio = GetAudioModuleInterface();
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(audio->GetOutputDriverCount(), 0);
    EXPECT_FALSE(audio->SetOutputDevice(nullptr));
    EXPECT_EQ(audio->CreateMovieTexture(nullptr), nullptr);
    EXPECT_EQ(audio->CreateAudioClipFromStream(nullptr, "a.wav", false, false, 0), nullptr);
    EXPECT_FALSE(audio->IsAudioTypeStreamable("a.ogg"));
    // These calls return nothing to compare; the test is that they come back without a manager.
    audio->SetPause(true);
    audio->Update();
    AudioFixedUpdateHook();
}

TEST_F(AudioModuleTest, TheOperationsReachTheManager)
{
    // The drivers are set before the manager starts, so that it finds both.
    UseDrivers({Driver("one", 1), Driver("two", 2)});
    AudioManager& manager = StartManager();
    InstallAudioWiring();
    AudioModuleInterface* audio = GetAudioModuleInterface();
    EXPECT_FALSE(audio->IsAudioDisabled());
    EXPECT_EQ(audio->GetOutputDriverCount(), 2);
    audio->SetApplicationPause(true);
    EXPECT_TRUE(manager.GetApplicationPause());
    // The two pauses are separate states: pausing the application must not show up as a listener
    // pause.
    EXPECT_FALSE(manager.GetListenerPause());
    audio->SetPause(true);
    EXPECT_TRUE(manager.GetListenerPause());

    const FMOD::GUID two = Guid(2);
    EXPECT_TRUE(audio->SetOutputDevice(&two));
    audio->SetPreferredRecordDevice(&two);
    EXPECT_EQ(manager.GetPreferredRecordDevice().words[0], 2u);
    // Null withdraws the choice, which leaves a GUID of zeros.
    audio->SetPreferredRecordDevice(nullptr);
    EXPECT_EQ(manager.GetPreferredRecordDevice().words[0], 0u);

    // The fixed-step hook runs only while play mode is active this frame.
    RecordingSource source;
    manager.AddPlayingSource(source);
    AudioFixedUpdateHook();
    EXPECT_EQ(source.log, "");
    SetPlayModeActiveThisFrame(true);
    AudioFixedUpdateHook();
    AudioUpdateHook();
    // There is a single "fixed;" although the fixed hook ran twice: the call before play mode was
    // active never reached the source.
    EXPECT_EQ(source.log, "fixed;update;");

    manager.m_Volume = 0.5f;
    audio->ApplySettings();
    EXPECT_EQ(manager.GetVolume(), 0.5f);

    FMOD::DSPDescription description = {};
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(manager.GetFMODSystem()->createDSP(&description, &dsp), FMOD::kResultOK);
    audio->SetCustomFilterBypass(dsp, true);
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    dsp->release();
}
} // namespace
