// The audio module's script calls through the scripting runtime: the
// configuration-changed notification (the engine-wide callback list first,
// then the engine assembly's dispatcher, heard by a script's handler), a
// script filter, the module's six tables, and the settings, clip, listener,
// microphone, mixer, source, reverb, filter, webcam and movie calls driven
// from tests/Bindings/AudioBindingsFixture.cs, with what each answers,
// raises and logs.

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

#include <string>
#include <vector>

#include "Bindings/AudioBindings.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "tools/ogg-writer/OggWriter.h"
#include "Runtime/Video/Textures/WebCamTexture.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// The static opens the assembly on the first call and keeps the result, null included, for the
// rest of the process. It must therefore first be called once the engine image is loaded, which is
// why SetUp asks for it after the base class's own SetUp.
MonoImage* ProbeImage()
{
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_AUDIO_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

// Runs the probe's static `method` with the objects' wrappers; no
// exception may escape it.
void Probe(const char* method, std::vector<Object*> objects = {})
{
    // The method is looked up by name and parameter count, so a probe's C# parameters must match
    // the number of objects passed. A mismatch fails as "not found".
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    ASSERT_NE(klass, nullptr);
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, int(objects.size()));
    // An ASSERT here returns from Probe but not from the test that called it. A misspelt probe
    // name is reported at this point, and the caller goes on to its own checks.
    ASSERT_NE(found, nullptr) << method;
    std::vector<void*> arguments;
    // Mono takes a reference-type argument as the object pointer itself, so the wrappers go into
    // the array directly, in parameter order.
    for (Object* object : objects)
        arguments.push_back(Scripting::ScriptingWrapperFor(object));
    MonoObject* exception = nullptr;
    // The second argument is null because the method is static. With no objects the argument array
    // is passed as null instead of relying on what data() gives for an empty vector.
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

// The text must contain " heard", as the script handler's line does. Heard() then picks up both
// from one log, and their order in it shows which listener ran first.
void NativeHeard()
{
    ORVEX_LOG("native heard");
}

// Shared world for the tests: an emulated kit with two output and two recording drivers, a live
// audio manager, and one native and one script listener. Non-component objects come from Make and
// belong to the fixture; components come from Add and belong to the base class's m_Holder.
class AudioBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function only, so it has to be
        // checked here before anything is built on top of it.
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
        FMODKitConfig config;
        // With step mixing the tests move the kit's clock themselves through FMODKitStep, so the
        // DSP time test does not depend on real time.
        config.mixMode = kFMODMixStep;
        config.drivers.resize(2);
        config.drivers[0].name = "first";
        config.drivers[0].guid = FMOD::GUID{{1, 2, 3, 4}};
        // This driver's GUID is the one the configuration-change test switches to, so the two must
        // stay equal.
        config.drivers[1].name = "second";
        config.drivers[1].guid = FMOD::GUID{{5, 6, 7, 8}};
        config.recordDrivers.resize(2);
        config.recordDrivers[0].name = "mic";
        // Both recording drivers share a name on purpose: the script should see "mic" and "mic 1".
        // The second has its own rate range, so a test can tell which driver a numbered name leads
        // to.
        config.recordDrivers[1].name = "mic";
        config.recordDrivers[1].guid = FMOD::GUID{{9, 9, 9, 9}};
        config.recordDrivers[1].minFrequency = 11025;
        config.recordDrivers[1].maxFrequency = 22050;
        FMODKitSetConfig(config);
        // The calls are bound before any probe runs. Probe methods reach the engine through them,
        // starting with Listen at the end of this function.
        RegisterAudioInternalCalls();
        GetGlobalCallbacks().audioConfigurationChanged.Register(&NativeHeard);
        m_Audio = static_cast<AudioManager*>(
            Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The manager is put in its context slot before its settings are applied, and TearDown
        // empties the slot again. Code that looks the manager up through the context thus finds
        // this instance during a test.
        SetManagerInContext(kAudioManagerSlot, m_Audio);
        m_Audio->ApplySettings();
        // Listening starts after ApplySettings, so the script handler joins once the first
        // start-up is over.
        Probe("Listen");
    }
    // Undoes SetUp from the top down: made objects go while the manager still exists, the script
    // stops listening while the runtime is still up, and the kit's configuration is cleared once
    // the manager is gone. The base class comes last because it owns the holder and the runtime
    // side.
    void TearDown() override
    {
        DestroyMade();
        Probe("StopListening");
        DestroyAndFreeObject(m_Audio);
        SetManagerInContext(kAudioManagerSlot, nullptr);
        GetGlobalCallbacks().audioConfigurationChanged.Unregister(&NativeHeard);
        SetAudioScriptHooks(nullptr);
        FMODKitClearConfig();
        ScriptBehaviourTest::TearDown();
    }

    // The "heard" lines in order.
    static std::vector<std::string> Heard(const LogCapture& log)
    {
        // Keeps the messages containing " heard" and cuts each at its first line break, so text
        // following the message is ignored. Warnings without that word are dropped here; tests
        // check them with log.Count instead.
        std::vector<std::string> lines;
        for (const std::string& text : log.Get())
            if (text.find(" heard") != std::string::npos)
                lines.push_back(text.substr(0, text.find('\n')));
        return lines;
    }

    // Creates an object that is not attached to a game object, resets it and hands it to the
    // fixture. Whoever frees such an object early must also take it out of m_Made, or DestroyMade
    // would free it a second time.
    template<class T>
    T& Make(const char* name = nullptr)
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        if (name != nullptr)
            object->SetName(name);
        m_Made.push_back(object);
        return *object;
    }
    void DestroyMade()
    {
        // Last made goes first, so a mixer group or snapshot is freed before the mixer it points
        // to. Clearing the list afterwards lets the function be called again without harm.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
        m_Made.clear();
    }

    // Adds a component to m_Holder by its script-visible class name. The cast is unchecked, so the
    // type given must be the native class behind className. The holder owns the result, so it does
    // not go into m_Made.
    template<class T>
    T& Add(const char* className)
    {
        CoreString error;
        Component* component = AddComponentByClassName(*m_Holder, className, &error);
        EXPECT_NE(component, nullptr) << className << " " << error.c_str();
        return *static_cast<T*>(component);
    }

    AudioManager* m_Audio = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(AudioBindingsTest, AConfigurationChangeReachesTheNativeListThenTheScripts)
{
    // Both halves below rebuild or redirect a running system, so one must exist first.
    ASSERT_NE(m_Audio->GetFMODSystem(), nullptr);
    {
        LogCapture log;
        // Handing back the current configuration still counts as a change and notifies both
        // listeners. The script gets False because the output device stayed the same.
        EXPECT_TRUE(m_Audio->SetConfiguration(m_Audio->GetConfiguration()));
        EXPECT_EQ(Heard(log), (std::vector<std::string>{"native heard", "script heard False"}));
    }
    {
        LogCapture log;
        // Must equal the GUID SetUp gave the driver called "second". Moving to another device
        // makes the script's argument True.
        const FMOD::GUID second{{5, 6, 7, 8}};
        ASSERT_TRUE(m_Audio->SetOutputDevice(&second));
        m_Audio->Update();
        EXPECT_EQ(Heard(log), (std::vector<std::string>{"native heard", "script heard True"}));
        // The dispatcher in the engine assembly is found by name, so a failed lookup would show up
        // as this message.
        EXPECT_EQ(log.Count("Unable to find"), 0);
    }
}
TEST_F(AudioBindingsTest, AScriptFiltersBlockGoesThroughItsOnAudioFilterRead)
{
    MonoBehaviour* behaviour = AddScript(*m_Holder, "HalvingAudioFilter");
    ASSERT_NE(behaviour, nullptr);
    const AudioScriptHooks& hooks = GetAudioScriptHooks();
    // The hook is a plain function pointer and is called directly below, so it is checked before
    // use.
    ASSERT_NE(hooks.invokeFilterRead, nullptr);
    float block[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // The block is filtered in place, so the second round starts from the first one's output: 1.0
    // becomes 2.5 and then 3.25.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(hooks.invokeFilterRead(behaviour, hooks.getCurrentDomain(), block, 4, 2));
    }
    // Twice: x -> x / 2 + 2, the same array of four floats reused.
    EXPECT_FLOAT_EQ(block[0], 3.25f);
    // 4 is the filter's fixed point, 4 / 2 + 2 = 4, so the last sample stays put through both
    // rounds.
    EXPECT_FLOAT_EQ(block[3], 4.0f);
    // Another object than a script behaviour is not called.
    EXPECT_FALSE(hooks.invokeFilterRead(m_Audio, nullptr, block, 4, 2));
}

TEST_F(AudioBindingsTest, AScriptReachesTheSourcesCallsAndItsSettersClamp)
{
    CoreString error;
    Component* source = AddComponentByClassName(*m_Holder, "AudioSource", &error);
    ASSERT_NE(source, nullptr) << error.c_str();
    // Invoked by hand instead of through Probe, so that an escaped exception is reported as a call
    // that is not bound.
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    MonoMethod* drive = g_MonoFunctions.mono_class_get_method_from_name(klass, "DriveSource", 1);
    ASSERT_NE(drive, nullptr);
    LogCapture log;
    void* arguments[] = {Scripting::ScriptingWrapperFor(source)};
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(drive, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << "every call is bound";
    // Volume clamped, the NaN pitch refused, a negative position at the start.
    EXPECT_EQ(Heard(log), std::vector<std::string>{"source heard 1 1 0 True False True 0"});
    // A refused value leaves a warning and no exception, so the log is the place to see it.
    EXPECT_TRUE(Logged(log, "Attempt to set pitch to NaN value"));
    EXPECT_TRUE(Logged(log, "Only custom filters can be played"));
    // The holder and its source outlive the manager and its kit system.
}
TEST_F(AudioBindingsTest, SettingsReadTheManagerAndTheDeprecatedSetterWarnsEvenOnSuccess)
{
    // Two rebuilds happen while this log is open, and each must give a native line followed by a
    // script line with False, since neither moves to another device.
    LogCapture log;
    Probe("DriveSettings");
    // The same rate set again succeeds and still warns; Reset answers the
    // rebuild's result and the kit runs at the new rate after it.
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"settings heard 48000 Stereo 48000 False", "native heard",
                                                    "script heard False", "native heard", "script heard False",
                                                    "reset heard True 22050", "buffer heard 1024 4"}));
    // The deprecation text must appear once even though the assignment worked, while the failure
    // text must stay away.
    EXPECT_EQ(log.Count("Setting AudioSettings.outputSampleRate is deprecated"), 1);
    EXPECT_EQ(log.Count("Setting AudioSettings.outputSampleRate failed"), 0);
}

TEST_F(AudioBindingsTest, DSPTimeAdvancesWithTheKitClockAndStandsStillWhilePaused)
{
    FMOD::System* system = m_Audio->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    LogCapture log;
    Probe("LogDspTime");
    // 48000 samples at the 48000 Hz output rate are one second of mixing, the distance checked
    // between the first two readings.
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    Probe("LogDspTime");
    m_Audio->SetApplicationPause(true);
    // The kit is stepped by another second while the application is paused; the third reading must
    // not show it.
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    Probe("LogDspTime");
    m_Audio->SetApplicationPause(false);
    const std::vector<std::string> heard = Heard(log);
    ASSERT_EQ(heard.size(), 3u);
    // The first ten characters are the line's label, and the rest is parsed as the number.
    const double first = std::stod(heard[0].substr(10));
    const double second = std::stod(heard[1].substr(10));
    // The clock may be off by up to one mix block: 1024 / 48000 is about 0.021 seconds.
    EXPECT_NEAR(second - first, 1.0, 1024.0 / 48000.0);
    EXPECT_EQ(heard[2], heard[1]);
    // Read after the pause was lifted, so it also shows that the paused second is not added
    // afterwards. The comparison is exact, which needs the probe to print the value with enough
    // digits to survive parsing.
    EXPECT_EQ(second, m_Audio->GetDSPTime());
}

TEST_F(AudioBindingsTest, ListenerHelpersRefuseChannelsTheOutputDoesNotHave)
{
    LogCapture log;
    // The probe makes three output and two spectrum calls. Two of each name a channel the output
    // lacks and raise; the third output call is valid.
    Probe("DriveListener");
    const std::string output =
        "output heard ArgumentException [AudioListener.GetOutputDataHelper failed; invalid channel]";
    const std::string spectrum =
        "spectrum heard ArgumentException [AudioListener.GetSpectrumDataHelper failed; invalid channel]";
    EXPECT_EQ(Heard(log), (std::vector<std::string>{output, spectrum, output, spectrum, "output heard no exception",
                                                    "listener heard 0.5 True"}));
    // The probe reports the pause flag as True at one point, so this checks on the manager that
    // the listener is left unpaused.
    EXPECT_FALSE(m_Audio->GetListenerPause());
}

TEST_F(AudioBindingsTest, WithAudioDisabledTheCallsThatNeedTheKitSaySoAndAnswerNothing)
{
    // Audio is shut down before the flag is set and the settings are applied again. That last call
    // must then leave the manager without a kit system, which the ASSERT confirms.
    m_Audio->Shutdown();
    m_Audio->SetDisableAudio(true);
    m_Audio->ApplySettings();
    ASSERT_EQ(m_Audio->GetFMODSystem(), nullptr);
    {
        LogCapture log;
        Probe("DriveListener");
        // Same probe as in the listener test, so the same three output and two spectrum calls are
        // made. Without a system each of them logs its message.
        EXPECT_EQ(log.Count("Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check "
                            "the audio project settings."),
                  3);
        EXPECT_EQ(log.Count("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called."), 2);
        const std::vector<std::string> heard = Heard(log);
        // With audio on, two of these three raised for an invalid channel. Here the missing system
        // is reported before the channel is checked, so none of them raises.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "output heard no exception"), 3);
    }
    // A fresh capture keeps the listener messages above out of the counts below.
    LogCapture settings;
    Probe("DriveDisabledSettings");
    EXPECT_EQ(Heard(settings), std::vector<std::string>{"disabled heard True 0 -1 -2"});
    EXPECT_EQ(settings.Count("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please "
                             "check the audio project settings."),
              1);
    EXPECT_EQ(settings.Count("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called."), 1);
}

TEST_F(AudioBindingsTest, AScriptClipPlaysItsReaderAndItsDataCallsCheckWhatTheScriptGives)
{
    LogCapture log;
    // Reading and writing treat bad arguments differently. GetData answers False for a bad offset
    // without raising, while SetData raises an ArgumentException for a bad offset or bad data.
    Probe("DriveClip");
    // A negative offset and one past the end read nothing and leave the
    // array as it was.
    EXPECT_EQ(Heard(log), (std::vector<std::string>{
                              "clip heard made 1000 2 44100 True Loaded True", "getdata heard True 0.25 0.25",
                              "getdata heard False False 9",
                              "setdata heard ArgumentException [AudioClip.SetData failed; invalid offsetSamples]",
                              "setdata heard ArgumentException [AudioClip.SetData failed; invalid offsetSamples]",
                              "setdata heard ArgumentException [AudioClip.SetData failed; invalid data]",
                              "setdata heard True True 0.5 0.75 0.25"}));
}

TEST_F(AudioBindingsTest, AClipWithoutChannelsLogsItsNoDataTextsAndAGoneClipRaisesWithoutAMessage)
{
    // The clip is only reset and named, never given a sound, so it has no channels and its data
    // calls have nothing to work on.
    AudioClip& clip = Make<AudioClip>("silence");
    {
        LogCapture log;
        Probe("DriveEmptyClip", {&clip});
        EXPECT_EQ(Heard(log), std::vector<std::string>{"empty heard False False True Unloaded"});
        // The clip's name is part of the text, so the name passed to Make must match the one here.
        EXPECT_EQ(log.Count("AudioClip.GetData failed; AudioClip silence contains no data"), 1);
        EXPECT_EQ(log.Count("AudioClip.SetData failed; AudioClip silence contains no data"), 1);
        // Its load state is its own sound's; nothing asks it for a movie.
        EXPECT_EQ(log.Count("non-legacy"), 0);
    }
    AudioClip& gone = Make<AudioClip>("gone");
    // The wrapper is fetched while the clip is alive and kept past its end. That gives the script
    // a managed object whose native side is gone.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&gone);
    // The clip was the last object made, so popping the back removes exactly this one. Without it,
    // DestroyMade would free the clip again in TearDown.
    m_Made.pop_back();
    DestroyAndFreeObject(&gone);
    LogCapture log;
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    // Probe cannot be used here: it would ask for the wrapper of an object that has already been
    // freed.
    MonoMethod* drive = g_MonoFunctions.mono_class_get_method_from_name(klass, "DriveGoneClip", 1);
    void* arguments[] = {wrapper};
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(drive, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::vector<std::string> heard = Heard(log);
    ASSERT_EQ(heard.size(), 2u);
    // rfind with position 0 tests whether the line starts with the text, leaving open what follows
    // the exception's name.
    for (const std::string& line : heard)
        EXPECT_EQ(line.rfind("gone heard NullReferenceException", 0), 0u) << line;
}

TEST_F(AudioBindingsTest, AnUnknownMicrophoneRecordsNothingSilentlyAndDuplicateNamesAreNumbered)
{
    LogCapture log;
    // The second driver named "mic" is listed as "mic 1". The 11025 to 22050 range belongs to that
    // second driver, so the caps line shows that a numbered name leads back to the right device.
    Probe("DriveMicrophone");
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"devices heard mic,mic 1", "unknown heard True False 0 -7 -8",
                                                    "caps heard 11025 22050"}));
    // An unknown device is answered through return values alone, without a warning.
    EXPECT_EQ(log.Count("Microphone"), 0);
}

TEST_F(AudioBindingsTest, MixerCallsFindGroupsInPreOrderAndCheckSnapshotsBeforeTheWeights)
{
    mixertest::MixerBuilder builder;
    // The second argument is the parent's index, with -1 for the root. The tree is Master (0)
    // holding Music (1) and Effects (3), with Stems (2) under Music, so pre-order gives Master,
    // Music, Stems, Effects.
    builder.AddGroup("Master", -1);
    builder.AddGroup("Music", 0);
    builder.AddGroup("Stems", 1);
    builder.AddGroup("Effects", 0);
    builder.Expose("MusicVolume", builder.data.groups[1].volumeIndex);
    builder.Expose("Silent", builder.Parameter(-INFINITY));
    AudioMixer& mixer = Make<AudioMixer>("Mix");
    std::vector<AudioMixerGroup*> groups;
    // Builds one object for each group in the constant data, in the same order. Parents come
    // before their children there, so groups[parent] already exists when a child is linked to it.
    for (uint32_t g = 0; g < builder.data.groups.size(); ++g)
    {
        AudioMixerGroup& group = Make<AudioMixerGroup>(g == 0   ? "Master"
                                                       : g == 1 ? "Music"
                                                       : g == 2 ? "Stems"
                                                                : "Effects");
        group.m_AudioMixer = &mixer;
        // The GUID ties the object to its entry in the constant data, so it must be taken at the
        // same index.
        group.m_GroupID = builder.data.groupGUIDs[g];
        groups.push_back(&group);
        // The root's parent index is -1 and must not be used as an index; Master is set as the
        // mixer's master group after the loop.
        if (builder.data.groups[g].parentConstantIndex >= 0)
            groups[builder.data.groups[g].parentConstantIndex]->m_Children.push_back(&group);
    }
    mixer.m_MasterGroup = groups[0];
    AudioMixerSnapshot& start = Make<AudioMixerSnapshot>("Start");
    start.m_AudioMixer = &mixer;
    mixer.m_Snapshots.push_back(&start);
    mixer.m_StartSnapshot = &start;
    AudioMixer& other = Make<AudioMixer>("Other");
    AudioMixerSnapshot& stranger = Make<AudioMixerSnapshot>("Stranger");
    // A snapshot of another mixer, so that it is well formed and yet has to be refused by "Mix".
    stranger.m_AudioMixer = &other;
    // The constant data is built with the mixer's own allocator and set before AwakeAfterLoad, so
    // that the mixer wakes with its groups, snapshots and data in place.
    mixer.SetConstant(builder.Build(mixer.GetAllocator()));
    mixer.AwakeAfterLoad(0);
    {
        LogCapture log;
        // The refusals come in order: a null snapshot, a snapshot of another mixer, then lists of
        // unequal length. The snapshot errors name the mixer and, where there is one, the
        // snapshot, so the object names above are part of the expected text.
        Probe("DriveMixer", {&mixer, &start, &stranger});
        EXPECT_EQ(
            Heard(log),
            (std::vector<std::string>{
                "groups heard Master Music Stems Effects / 2",
                "snapshots heard ArgumentException [null Snapshot passed to AudioMixer.TransitionToSnapshots of "
                "AudioMixer 'Mix']",
                "snapshots heard ArgumentException [Snapshot 'Stranger' passed to AudioMixer.TransitionToSnapshots "
                "is not a snapshot from AudioMixer 'Mix']",
                "snapshots heard ArgumentException [Number of items in name and weight lists don't match!]",
                "snapshots heard no exception", "mixer heard False True True -3 UnscaledTime True"}));
    }
    // The script reads its update mode back as UnscaledTime; the native field holds 1 for it.
    EXPECT_EQ(mixer.m_UpdateMode, 1);
    // A snapshot whose mixer does not resolve does nothing and says nothing.
    AudioMixerSnapshot& orphan = Make<AudioMixerSnapshot>("Orphan");
    LogCapture orphanLog;
    Probe("DriveOrphanSnapshot", {&orphan});
    // One message in all, the probe's own line, so the transition itself logged nothing.
    EXPECT_EQ(orphanLog.Get().size(), 1u);
    EXPECT_EQ(Heard(orphanLog), std::vector<std::string>{"orphan heard True"});
}
// An output of the audio type (1).
class AudioTypeOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;
    // The type number is what the two graph calls go by when they pick out audio outputs.
    uint32_t GetOutputType() const override { return 1; }
};

TEST_F(AudioBindingsTest, ThePlayableGraphCallsCountAudioOutputsAndAreNotRegistered)
{
    // These two functions are absent from the runtime's table, so no probe can reach them and the
    // test calls them directly further down.
    EXPECT_FALSE(Scripting::IsInternalCallRegistered(
        "OrvexEngine.Experimental.Director.AudioPlayableGraphExtensions::internalAudioOutputCount"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered(
        "OrvexEngine.Experimental.Director.AudioPlayableGraphExtensions::InternalGetAudioOutput"));
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngine.Audio.AudioMixer::TransitionToSnapshots"));
    // The mixer is registered under OrvexEngine.Audio; the same call without that part of the
    // namespace must not exist.
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.AudioMixer::SetFloat"));
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph = director.CreateGraph();
    PlayableHandle handle = graph->GetHandle();
    // A non-audio output goes in first. The audio output is then second in the graph but must
    // still be found at index 0, since the index counts audio outputs.
    graph->AddOutput(ORVEX_NEW(ScriptPlayableOutput, kMemDirector, 0u, graph));
    PlayableOutput* audio = ORVEX_NEW(AudioTypeOutput, kMemDirector, 0u, graph);
    graph->AddOutput(audio);
    EXPECT_EQ(AudioPlayableGraph_internalAudioOutputCount(&handle), 1);
    PlayableHandle found = PlayableHandle::Null();
    EXPECT_TRUE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 0, &found));
    EXPECT_TRUE(found == audio->GetHandle());
    // With one audio output, index 1 is past the end. The handle held the audio output before the
    // call, so the next check shows that a failed lookup overwrites it with null.
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 1, &found));
    EXPECT_TRUE(found == PlayableHandle::Null());
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, -1, &found));
    // The graph is destroyed and a new phase begun, while the handle is kept. It must now be
    // recognised as stale.
    director.DestroyGraph(handle);
    director.BeginPhase();
    LogCapture log;
    // A graph that no longer exists answers -1, which keeps it apart from a live graph with no
    // audio outputs.
    EXPECT_EQ(AudioPlayableGraph_internalAudioOutputCount(&handle), -1);
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 0, &found));
    EXPECT_EQ(log.Get().size(), 2u) << "the graph check says why, each time";
}

TEST_F(AudioBindingsTest, TheModuleRegistersSixTablesInOrderWithTheirCountsAndFirstNames)
{
    // The tables are fetched afresh here, while the registration checked below was done by SetUp.
    InternalCallTable tables[kAudioBindingTableCount];
    GetAudioBindingTables(tables);
    struct Expected
    {
        size_t count;
        const char* first;
    };
    const Expected expected[kAudioBindingTableCount] = {
        {214, "OrvexEngine.AudioSettings::get_driverCapabilities"},
        {10, "OrvexEngine.Audio.AudioMixer::get_outputAudioMixerGroup"},
        {2, "OrvexEngine.Audio.AudioMixerSnapshot::get_audioMixer"},
        {1, "OrvexEngine.Audio.AudioMixerGroup::get_audioMixer"},
        {20, "OrvexEngine.WebCamTexture::Internal_CreateWebCamTexture"},
        {9, "OrvexEngine.MovieTexture::INTERNAL_CALL_Play"},
    };
    for (size_t t = 0; t < kAudioBindingTableCount; ++t)
    {
        size_t count = 0;
        // Names and functions are parallel arrays that both end in null. The name array sets the
        // length, and the function array must end at the same index, so a row missing from one of
        // them shows up.
        for (; tables[t].names[count] != nullptr; ++count)
        {
            EXPECT_NE(tables[t].functions[count], nullptr) << tables[t].names[count];
            EXPECT_TRUE(Scripting::IsInternalCallRegistered(tables[t].names[count])) << tables[t].names[count];
        }
        EXPECT_EQ(tables[t].functions[count], nullptr);
        EXPECT_EQ(count, expected[t].count) << expected[t].first;
        EXPECT_STREQ(tables[t].names[0], expected[t].first);
    }
    // The components' rows sit between the listener's and the microphone's.
    EXPECT_STREQ(tables[0].names[34], "OrvexEngine.AudioListener::GetSpectrumDataHelper");
    // Component rows run from index 35 to 207, which is 173 rows. The microphone's start at 208
    // and fill the table to its 214th entry. Adding a row earlier in the table shifts these
    // indexes.
    EXPECT_STREQ(tables[0].names[35], "OrvexEngine.AudioSource::get_volume");
    EXPECT_STREQ(tables[0].names[208], "OrvexEngine.Microphone::Start");
    // One function serves the four filters' first floats, one the chorus's
    // feedback setter, and both texture tables share play, pause, stop and
    // the playing state.
    auto function = [&](size_t table, const char* name)
    {
        // Linear search by full name. A missing name records a failure as well as returning null,
        // so two missing names cannot pass as equal.
        for (size_t i = 0; tables[table].names[i] != nullptr; ++i)
            if (std::string(tables[table].names[i]) == name)
                return tables[table].functions[i];
        ADD_FAILURE() << name;
        // The cast gives this return the same type as the one in the loop, which a lambda without
        // a declared return type requires.
        return static_cast<const void*>(nullptr);
    };
    const void* first = function(0, "OrvexEngine.AudioHighPassFilter::get_cutoffFrequency");
    EXPECT_EQ(function(0, "OrvexEngine.AudioDistortionFilter::get_distortionLevel"), first);
    EXPECT_EQ(function(0, "OrvexEngine.AudioChorusFilter::get_dryMix"), first);
    EXPECT_EQ(function(0, "OrvexEngine.AudioReverbFilter::get_dryLevel"), first);
    // Table 4 is the webcam's and table 5 the movie's; for these four calls both must hold the
    // same function address.
    for (const char* call : {"INTERNAL_CALL_Play", "INTERNAL_CALL_Pause", "INTERNAL_CALL_Stop", "get_isPlaying"})
        EXPECT_EQ(function(4, (std::string("OrvexEngine.WebCamTexture::") + call).c_str()),
                  function(5, (std::string("OrvexEngine.MovieTexture::") + call).c_str()))
            << call;
}

TEST_F(AudioBindingsTest, APitchOfInfinityOrNaNFromAScriptIsRefusedWithItsWarning)
{
    AudioSource& source = Add<AudioSource>("AudioSource");
    LogCapture log;
    Probe("DrivePitch", {&source});
    EXPECT_EQ(Heard(log), std::vector<std::string>{"pitch heard 0.5"});
    // Two infinite values and one NaN are refused, each with its own text, and the pitch still
    // reads 0.5 afterwards.
    EXPECT_EQ(log.Count("Attempt to set pitch to infinite value from script ignored!"), 2);
    EXPECT_EQ(log.Count("Attempt to set pitch to NaN value from script ignored!"), 1);
}

TEST_F(AudioBindingsTest, ThePlayCallsHandTheSourceTheirStartValues)
{
    AudioSource& source = Add<AudioSource>("AudioSource");
    AudioClip& clip = Make<AudioClip>("tone");
    // 4410 samples on one channel at 44100 Hz make a tone of a tenth of a second.
    ASSERT_TRUE(clip.InitScriptClip("tone", 4410, 1, 44100, false));
    source.SetAudioClip(&clip);
    // The stored start carries its meaning in its sign: 0 plays at once, a negative value is a
    // delay in seconds from now, and a positive one is a point on the DSP clock. The samples case
    // gives -1.0 because 44100 samples / 44100 Hz is one second.
    struct Case
    {
        const char* probe;
        double start;
        int32_t deprecated;
    };
    // Samples at 44,100 Hz before now; negative delays and times are 0.
    for (const Case& c :
         {Case{"PlaySamples", -1.0, 1}, Case{"PlayNow", 0.0, 0}, Case{"PlayDelayedBack", 0.0, 0},
          Case{"PlayDelayedOn", -1.5, 0}, Case{"PlayScheduledBack", 0.0, 0}, Case{"PlayScheduledOn", 2.5, 0}})
    {
        // A new capture for each case, so the deprecation count belongs to that call alone.
        LogCapture log;
        Probe(c.probe, {&source});
        // Playing puts the source on a scheduled list, where its start value is still readable
        // before any mixing is done.
        EXPECT_TRUE(source.m_ScheduledNode.IsInList()) << c.probe;
        EXPECT_EQ(source.GetScheduledStart(), c.start) << c.probe;
        EXPECT_EQ(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                            "instead!"),
                  c.deprecated)
            << c.probe;
        // Takes the source out of play so that the next case does not inherit this one's start.
        source.Stop(true);
    }
}

TEST_F(AudioBindingsTest, AOneShotOfNoClipOnAGoneSourceRaisesNothingButAClipDoes)
{
    AudioClip& clip = Make<AudioClip>("tone");
    ASSERT_TRUE(clip.InitScriptClip("tone", 4410, 1, 44100, false));
    AudioSource& source = Add<AudioSource>("AudioSource");
    // Fetched before the source is destroyed, so the script can still hold an object whose native
    // side is gone.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&source);
    DestroyObjectHighLevel(&source, true);
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    MonoMethod* drive = g_MonoFunctions.mono_class_get_method_from_name(klass, "DriveGoneSource", 2);
    ASSERT_NE(drive, nullptr);
    LogCapture log;
    // Invoked by hand because one argument is a wrapper that was kept; Probe takes native objects,
    // and the source no longer is one.
    void* arguments[] = {wrapper, Scripting::ScriptingWrapperFor(&clip)};
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(drive, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::vector<std::string> heard = Heard(log);
    ASSERT_EQ(heard.size(), 3u);
    // A null clip is dealt with before the source is looked up, so the missing source goes
    // unnoticed. With a real clip the source is needed, and the next two lines expect the
    // exception.
    EXPECT_EQ(heard[0], "oneshot null heard no exception");
    EXPECT_EQ(heard[1].rfind("oneshot clip heard NullReferenceException", 0), 0u) << heard[1];
    EXPECT_EQ(heard[2].rfind("volume heard NullReferenceException", 0), 0u) << heard[2];
}

TEST_F(AudioBindingsTest, CustomCurvesNeedAKeyFirstAndAKnownTypeAndComeBackAsCopies)
{
    AudioSource& source = Add<AudioSource>("AudioSource");
    // A native copy of the curve as it was before the script ran. Its keys are written out as
    // "(time,value)" pairs and compared with what the script reads after its refused changes.
    const AnimationCurve before = source.GetSpatialBlendCurve();
    std::string keys;
    for (int i = 0; i < before.GetKeyCount(); ++i)
        keys +=
            "(" + std::to_string(int(before.GetKey(i).time)) + "," + std::to_string(int(before.GetKey(i).value)) + ")";
    LogCapture log;
    Probe("DriveCurves", {&source});
    // In the spread line the first key, 0.5, goes with the value 180, which is 0.5 x 360.
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"unchanged heard " + keys, "spread curve heard (0,0.5)(1,1) 180",
                                                    "unknown curve heard null", "values heard 90 0.25 1.1 (0,0.25)"}));
    // Setting and getting an unknown curve type have separate messages, and the getter also
    // answers null. The three empty curves are refused one by one.
    EXPECT_EQ(log.Count("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."), 1);
    EXPECT_EQ(log.Count("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."), 3);
    EXPECT_EQ(log.Count("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."), 1);
}

TEST_F(AudioBindingsTest, TheSourcesSettersStoreClampAndTheRetiredSettingsSaySo)
{
    AudioSource& source = Add<AudioSource>("AudioSource");
    LogCapture log;
    Probe("DriveSourceSettings", {&source});
    EXPECT_EQ(Heard(log),
              (std::vector<std::string>{
                  "settings heard True True True True True False Linear Fixed 256 2 3 3 -1 False False 7 True",
                  "gone settings heard 0 0 0", "output heard 0 0"}));
    // The retired settings still exist for scripts but store nothing: they read as 0, and the
    // warnings are counted over all the probe's uses.
    EXPECT_EQ(log.Count("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."), 2);
    EXPECT_EQ(log.Count("maxVolume is not supported anymore."), 1);
    EXPECT_EQ(log.Count("rolloffFactor is not supported anymore."), 1);
    // The script sees the velocity mode as Fixed; the native field holds 1 for it.
    EXPECT_EQ(source.m_VelocityUpdateMode, 1);
    EXPECT_EQ(log.Count("spatializer"), 0) << "no spatializer is configured";
}

TEST_F(AudioBindingsTest, FilterPropertiesConvertAsStoredAndTheLowPassReadsItsCurvesFirstKey)
{
    Add<AudioSource>("AudioSource");
    AudioEchoFilter& echo = Add<AudioEchoFilter>("AudioEchoFilter");
    AudioChorusFilter& chorus = Add<AudioChorusFilter>("AudioChorusFilter");
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>("AudioLowPassFilter");
    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>("AudioHighPassFilter");
    LogCapture log;
    // The low-pass cutoff spans 10 to 22000 Hz, hence the 21990 in the sum: a first key of 0 gives
    // 10, 1 gives 22000, and 0.5 gives 11005.
    Probe("DriveFilters", {&echo, &chorus, &lowPass, &highPass});
    // 0.5 x 21990 + 10; an empty curve changes nothing.
    EXPECT_EQ(Heard(log), std::vector<std::string>{"filters heard 500 0 0 0.25 300 22000 10 11005 (0,0.5)(1,0)"});
    EXPECT_EQ(log.Count("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
                        "element."),
              1);
    EXPECT_EQ(echo.m_Delay, 0u);
}

TEST_F(AudioBindingsTest, AReverbFiltersPresetOverridesAScriptsValueAndAZoneClampsWhatItStores)
{
    Add<AudioSource>("AudioSource");
    AudioReverbFilter& user = Add<AudioReverbFilter>("AudioReverbFilter");
    // The class list ends in a null pointer. The filter and the zone sit on an object of their
    // own, so the holder keeps a single reverb filter.
    const char* const classes[] = {"Transform", "AudioSource", "AudioReverbFilter", "AudioReverbZone", nullptr};
    GameObject* other = CreateGameObject(CoreString("Hangar"), classes);
    ASSERT_NE(other, nullptr);
    AudioReverbFilter& hangar =
        *static_cast<AudioReverbFilter*>(other->QueryComponentByType(AudioReverbFilter::GetTypeStatic()));
    // 11 is the preset that the script reads back as Hangar. The filter on the holder stays on
    // User, so one probe can compare a filter whose values are its own with one whose preset
    // decides them.
    hangar.SetReverbPreset(11);
    AudioReverbZone& zone =
        *static_cast<AudioReverbZone*>(other->QueryComponentByType(AudioReverbZone::GetTypeStatic()));
    LogCapture log;
    Probe("DriveReverbs", {&user, &hangar, &zone});
    EXPECT_EQ(Heard(log), std::vector<std::string>{"reverbs heard -300 False -100 Hangar -10000 1.5 User"});
    // This object is neither in m_Made nor attached to the holder, so the test has to destroy it.
    // Its filter and zone go with it.
    DestroyObjectHighLevel(other, true);
}

// A webcam provider that remembers the last texture it made. Everything is static because the
// provider and the device source are registered as plain function pointers with no object to carry
// state.
struct MadeByProvider
{
    static WebCamTexture* Create()
    {
        WebCamTexture* made = static_cast<WebCamTexture*>(
            Object::Produce(&WebCamTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Kept so the test can show that the texture the script holds is this very object and not
        // another one made elsewhere.
        madeID = made->GetInstanceID();
        return made;
    }
    static void SystemDevices(dynamic_array<CoreString>& names) { names.push_back(CoreString("Front")); }
    static int32_t madeID;
};
int32_t MadeByProvider::madeID = 0;

TEST_F(AudioBindingsTest, AWebCamWithoutACameraStaysStoppedRefusesItsPixelsAndOddSizesGiveNull)
{
    LogCapture log;
    Probe("DriveStoppedWebCam");
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"webcam heard no camera available. False 0 0 (0,0,0,0) True True",
                                                    "unreadable heard False 256 (0,0,0,0)"}));
    // The doubled full stop is expected: the device name itself ends in one, and the message adds
    // its own.
    EXPECT_EQ(log.Count("Cannot find webcam device no camera available.."), 1);
    EXPECT_EQ(log.Count("Cannot get pixels when webcam is not running"), 3);
    // The array check reports both sides, 5 elements against 16 * 16 = 256 pixels, where 16 by 16
    // is the size of a texture without a camera image.
    EXPECT_EQ(log.Count("Input color array length needs to match width * height, but 5 != 16 * 16"), 1);
    // The three pixel reads above are refused because the camera is stopped, so the text about
    // readability must not appear.
    EXPECT_EQ(log.Count("Cannot get pixels when webcam is non-readable"), 0);
}

TEST_F(AudioBindingsTest, ARunningReadableWebCamReadsItsFrameAndClampsRectanglesToIt)
{
    WebCamTexture& camera = Make<WebCamTexture>("camera");
    // Four bytes per pixel for a 2 by 2 frame. The third pixel, (90,100,110,120), starts the
    // second row, and (130,140,150,255) is the last; both are expected below.
    const uint8_t frame[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 255};
    camera.SetFrame(2, 2, frame);
    camera.SetReadable(true);
    LogCapture log;
    Probe("DriveWebCam", {&camera});
    EXPECT_EQ(Heard(log), (std::vector<std::string>{
                              "pixels heard 130 255 (130,140,150,255) (0,0,0,0) (90,100,110,120) (0,0,0,0) True",
                              "stopped heard False True"}));
    // Reads while running give no warning; the one counted here belongs to the stopped part of the
    // probe.
    EXPECT_EQ(log.Count("Cannot get pixels when webcam is not running"), 1);
}

TEST_F(AudioBindingsTest, AProviderThatClaimsANameMakesTheTextureAndIsListedOnceAfterTheSystemsDevices)
{
    // The system reports a device called "Front", the same name a provider claims below, which
    // sets up the duplicate.
    SetWebCamSystemDeviceSource(&MadeByProvider::SystemDevices);
    RegisterWebCamProvider("Test Cam", false, &MadeByProvider::Create);
    // "Front" is known twice, as a system device and as a provider, but must be listed once, ahead
    // of "Test Cam". The flag given here is the True or False printed after each name.
    RegisterWebCamProvider("Front", true, &MadeByProvider::Create);
    MadeByProvider::madeID = 0;
    LogCapture log;
    Probe("DriveWebCamDevices");
    // The providers and the device source are global, so they are removed before the first ASSERT.
    // A failure there would otherwise leave them in place for later tests.
    UnregisterWebCamProvider("Test Cam");
    UnregisterWebCamProvider("Front");
    SetWebCamSystemDeviceSource(nullptr);
    ASSERT_NE(MadeByProvider::madeID, 0);
    EXPECT_EQ(Heard(log), std::vector<std::string>{"devices heard Front:True Test Cam:False / " +
                                                   std::to_string(MadeByProvider::madeID) + " 320 30 Front"});
}

// A movie's audio channel that records the loop flags it is given.
class LoopRecorder : public MovieAudioChannel
{
public:
    // References are counted but nothing is deleted at zero, because the channel lives on the
    // test's stack.
    void Retain() override { ++references; }
    void Release() override { --references; }
    void SetLoop(bool loop) override { loops.push_back(loop); }
    int32_t references = 0;
    std::vector<bool> loops;
};

TEST_F(AudioBindingsTest, AMoviesLoopReachesItsAttachedChannelAndItsDurationIsTheStoredOne)
{
    MovieTexture& movie = Make<MovieTexture>("movie");
    OggWriterOptions options;
    options.width = 16;
    options.height = 16;
    options.frameCount = 2;
    const std::vector<uint8_t> bytes = WriteOgg(options);
    // The buffer is left uninitialised because the copy on the next line fills all of it.
    movie.GetMovieData().resize_uninitialized(bytes.size());
    std::memcpy(movie.GetMovieData().data(), bytes.data(), bytes.size());
    // The bytes have to be in place before the movie wakes, as this is where it loads them.
    movie.AwakeAfterLoad(0);
    // Set after loading, to a length that two frames would hardly give, so a reading of 12.5 shows
    // the stored value and not one worked out from the stream.
    movie.SetDuration(12.5f);
    LoopRecorder channel;
    movie.GetMoviePlayback().SetAudioChannel(&channel);
    LogCapture log;
    Probe("DriveMovie", {&movie});
    // A movie loaded from its own bytes is ready to play.
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"movie heard True True 12.5 True True", "paused heard False"}));
    // The channel must receive both loop changes, in this order, with no extra calls between them.
    EXPECT_EQ(channel.loops, (std::vector<bool>{false, true}));
    // The movie lives until TearDown, but the channel ends with this function, so it is detached
    // first. The reference count then has to be back at zero.
    movie.GetMoviePlayback().SetAudioChannel(nullptr);
    EXPECT_EQ(channel.references, 0);
}
} // namespace
