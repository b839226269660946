// The audio module's script calls through the scripting runtime: the
// configuration-changed notification (the engine-wide callback list first,
// then the engine assembly's dispatcher, heard by a script's handler), a
// script filter, and the settings, clip, listener, microphone and mixer
// calls driven from tests/Bindings/AudioBindingsFixture.cs, with what each
// answers, raises and logs.

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "Bindings/AudioBindings.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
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
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    ASSERT_NE(klass, nullptr);
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, int(objects.size()));
    ASSERT_NE(found, nullptr) << method;
    std::vector<void*> arguments;
    for (Object* object : objects)
        arguments.push_back(Scripting::ScriptingWrapperFor(object));
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

void NativeHeard()
{
    ORVEX_LOG("native heard");
}

class AudioBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
        FMODKitConfig config;
        config.mixMode = kFMODMixStep;
        config.drivers.resize(2);
        config.drivers[0].name = "first";
        config.drivers[0].guid = FMOD::GUID{{1, 2, 3, 4}};
        config.drivers[1].name = "second";
        config.drivers[1].guid = FMOD::GUID{{5, 6, 7, 8}};
        config.recordDrivers.resize(2);
        config.recordDrivers[0].name = "mic";
        config.recordDrivers[1].name = "mic";
        config.recordDrivers[1].guid = FMOD::GUID{{9, 9, 9, 9}};
        config.recordDrivers[1].minFrequency = 11025;
        config.recordDrivers[1].maxFrequency = 22050;
        FMODKitSetConfig(config);
        RegisterAudioInternalCalls();
        GetGlobalCallbacks().audioConfigurationChanged.Register(&NativeHeard);
        m_Audio = static_cast<AudioManager*>(
            Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kAudioManagerSlot, m_Audio);
        m_Audio->ApplySettings();
        Probe("Listen");
    }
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
        std::vector<std::string> lines;
        for (const std::string& text : log.Get())
            if (text.find(" heard") != std::string::npos)
                lines.push_back(text.substr(0, text.find('\n')));
        return lines;
    }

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
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
        m_Made.clear();
    }

    AudioManager* m_Audio = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(AudioBindingsTest, AConfigurationChangeReachesTheNativeListThenTheScripts)
{
    ASSERT_NE(m_Audio->GetFMODSystem(), nullptr);
    {
        LogCapture log;
        EXPECT_TRUE(m_Audio->SetConfiguration(m_Audio->GetConfiguration()));
        EXPECT_EQ(Heard(log), (std::vector<std::string>{"native heard", "script heard False"}));
    }
    {
        LogCapture log;
        const FMOD::GUID second{{5, 6, 7, 8}};
        ASSERT_TRUE(m_Audio->SetOutputDevice(&second));
        m_Audio->Update();
        EXPECT_EQ(Heard(log), (std::vector<std::string>{"native heard", "script heard True"}));
        EXPECT_EQ(log.Count("Unable to find"), 0);
    }
}
TEST_F(AudioBindingsTest, AScriptFiltersBlockGoesThroughItsOnAudioFilterRead)
{
    MonoBehaviour* behaviour = AddScript(*m_Holder, "HalvingAudioFilter");
    ASSERT_NE(behaviour, nullptr);
    const AudioScriptHooks& hooks = GetAudioScriptHooks();
    ASSERT_NE(hooks.invokeFilterRead, nullptr);
    float block[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(hooks.invokeFilterRead(behaviour, hooks.getCurrentDomain(), block, 4, 2));
    }
    // Twice: x -> x / 2 + 2, the same array of four floats reused.
    EXPECT_FLOAT_EQ(block[0], 3.25f);
    EXPECT_FLOAT_EQ(block[3], 4.0f);
    // Another object than a script behaviour is not called.
    EXPECT_FALSE(hooks.invokeFilterRead(m_Audio, nullptr, block, 4, 2));
}

TEST_F(AudioBindingsTest, AScriptReachesTheSourcesCallsAndItsSettersClamp)
{
    CoreString error;
    Component* source = AddComponentByClassName(*m_Holder, "AudioSource", &error);
    ASSERT_NE(source, nullptr) << error.c_str();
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
    EXPECT_TRUE(Logged(log, "Attempt to set pitch to NaN value"));
    EXPECT_TRUE(Logged(log, "Only custom filters can be played"));
    // The holder and its source outlive the manager and its kit system.
}
TEST_F(AudioBindingsTest, SettingsReadTheManagerAndTheDeprecatedSetterWarnsEvenOnSuccess)
{
    LogCapture log;
    Probe("DriveSettings");
    // The same rate set again succeeds and still warns; Reset answers the
    // rebuild's result and the kit runs at the new rate after it.
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"settings heard 48000 Stereo 48000 False", "native heard",
                                                    "script heard False", "native heard", "script heard False",
                                                    "reset heard True 22050", "buffer heard 1024 4"}));
    EXPECT_EQ(log.Count("Setting AudioSettings.outputSampleRate is deprecated"), 1);
    EXPECT_EQ(log.Count("Setting AudioSettings.outputSampleRate failed"), 0);
}

TEST_F(AudioBindingsTest, DSPTimeAdvancesWithTheKitClockAndStandsStillWhilePaused)
{
    FMOD::System* system = m_Audio->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    LogCapture log;
    Probe("LogDspTime");
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    Probe("LogDspTime");
    m_Audio->SetApplicationPause(true);
    ASSERT_EQ(FMODKitStep(system, 48000), FMOD::kResultOK);
    Probe("LogDspTime");
    m_Audio->SetApplicationPause(false);
    const std::vector<std::string> heard = Heard(log);
    ASSERT_EQ(heard.size(), 3u);
    const double first = std::stod(heard[0].substr(10));
    const double second = std::stod(heard[1].substr(10));
    EXPECT_NEAR(second - first, 1.0, 1024.0 / 48000.0);
    EXPECT_EQ(heard[2], heard[1]);
    EXPECT_EQ(second, m_Audio->GetDSPTime());
}

TEST_F(AudioBindingsTest, ListenerHelpersRefuseChannelsTheOutputDoesNotHave)
{
    LogCapture log;
    Probe("DriveListener");
    const std::string output =
        "output heard ArgumentException [AudioListener.GetOutputDataHelper failed; invalid channel]";
    const std::string spectrum =
        "spectrum heard ArgumentException [AudioListener.GetSpectrumDataHelper failed; invalid channel]";
    EXPECT_EQ(Heard(log), (std::vector<std::string>{output, spectrum, output, spectrum, "output heard no exception",
                                                    "listener heard 0.5 True"}));
    EXPECT_FALSE(m_Audio->GetListenerPause());
}

TEST_F(AudioBindingsTest, WithAudioDisabledTheCallsThatNeedTheKitSaySoAndAnswerNothing)
{
    m_Audio->Shutdown();
    m_Audio->SetDisableAudio(true);
    m_Audio->ApplySettings();
    ASSERT_EQ(m_Audio->GetFMODSystem(), nullptr);
    {
        LogCapture log;
        Probe("DriveListener");
        EXPECT_EQ(log.Count("Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check "
                            "the audio project settings."),
                  3);
        EXPECT_EQ(log.Count("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called."), 2);
        const std::vector<std::string> heard = Heard(log);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "output heard no exception"), 3);
    }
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
    AudioClip& clip = Make<AudioClip>("silence");
    {
        LogCapture log;
        Probe("DriveEmptyClip", {&clip});
        EXPECT_EQ(Heard(log), std::vector<std::string>{"empty heard False False True Unloaded"});
        EXPECT_EQ(log.Count("AudioClip.GetData failed; AudioClip silence contains no data"), 1);
        EXPECT_EQ(log.Count("AudioClip.SetData failed; AudioClip silence contains no data"), 1);
    }
    AudioClip& gone = Make<AudioClip>("gone");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&gone);
    m_Made.pop_back();
    DestroyAndFreeObject(&gone);
    LogCapture log;
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    MonoMethod* drive = g_MonoFunctions.mono_class_get_method_from_name(klass, "DriveGoneClip", 1);
    void* arguments[] = {wrapper};
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(drive, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::vector<std::string> heard = Heard(log);
    ASSERT_EQ(heard.size(), 2u);
    for (const std::string& line : heard)
        EXPECT_EQ(line.rfind("gone heard NullReferenceException", 0), 0u) << line;
}

TEST_F(AudioBindingsTest, AnUnknownMicrophoneRecordsNothingSilentlyAndDuplicateNamesAreNumbered)
{
    LogCapture log;
    Probe("DriveMicrophone");
    EXPECT_EQ(Heard(log), (std::vector<std::string>{"devices heard mic,mic 1", "unknown heard True False 0 -7 -8",
                                                    "caps heard 11025 22050"}));
    EXPECT_EQ(log.Count("Microphone"), 0);
}

TEST_F(AudioBindingsTest, MixerCallsFindGroupsInPreOrderAndCheckSnapshotsBeforeTheWeights)
{
    mixertest::MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Music", 0);
    builder.AddGroup("Stems", 1);
    builder.AddGroup("Effects", 0);
    builder.Expose("MusicVolume", builder.data.groups[1].volumeIndex);
    builder.Expose("Silent", builder.Parameter(-INFINITY));
    AudioMixer& mixer = Make<AudioMixer>("Mix");
    std::vector<AudioMixerGroup*> groups;
    for (uint32_t g = 0; g < builder.data.groups.size(); ++g)
    {
        AudioMixerGroup& group = Make<AudioMixerGroup>(g == 0   ? "Master"
                                                       : g == 1 ? "Music"
                                                       : g == 2 ? "Stems"
                                                                : "Effects");
        group.m_AudioMixer = &mixer;
        group.m_GroupID = builder.data.groupGUIDs[g];
        groups.push_back(&group);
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
    stranger.m_AudioMixer = &other;
    mixer.SetConstant(builder.Build(mixer.GetAllocator()));
    mixer.AwakeAfterLoad(0);
    {
        LogCapture log;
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
    EXPECT_EQ(mixer.m_UpdateMode, 1);
    // A snapshot whose mixer does not resolve does nothing and says nothing.
    AudioMixerSnapshot& orphan = Make<AudioMixerSnapshot>("Orphan");
    LogCapture orphanLog;
    Probe("DriveOrphanSnapshot", {&orphan});
    EXPECT_EQ(orphanLog.Get().size(), 1u);
    EXPECT_EQ(Heard(orphanLog), std::vector<std::string>{"orphan heard True"});
}
// An output of the audio type (1).
class AudioTypeOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;
    uint32_t GetOutputType() const override { return 1; }
};

TEST_F(AudioBindingsTest, ThePlayableGraphCallsCountAudioOutputsAndAreNotRegistered)
{
    EXPECT_FALSE(Scripting::IsInternalCallRegistered(
        "OrvexEngine.Experimental.Director.AudioPlayableGraphExtensions::internalAudioOutputCount"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered(
        "OrvexEngine.Experimental.Director.AudioPlayableGraphExtensions::InternalGetAudioOutput"));
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngine.Audio.AudioMixer::TransitionToSnapshots"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.AudioMixer::SetFloat"));
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph = director.CreateGraph();
    PlayableHandle handle = graph->GetHandle();
    graph->AddOutput(ORVEX_NEW(ScriptPlayableOutput, kMemDirector, 0u, graph));
    PlayableOutput* audio = ORVEX_NEW(AudioTypeOutput, kMemDirector, 0u, graph);
    graph->AddOutput(audio);
    EXPECT_EQ(AudioPlayableGraph_internalAudioOutputCount(&handle), 1);
    PlayableHandle found = PlayableHandle::Null();
    EXPECT_TRUE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 0, &found));
    EXPECT_TRUE(found == audio->GetHandle());
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 1, &found));
    EXPECT_TRUE(found == PlayableHandle::Null());
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, -1, &found));
    director.DestroyGraph(handle);
    director.BeginPhase();
    LogCapture log;
    EXPECT_EQ(AudioPlayableGraph_internalAudioOutputCount(&handle), -1);
    EXPECT_FALSE(AudioPlayableGraph_InternalGetAudioOutput(&handle, 0, &found));
    EXPECT_EQ(log.Get().size(), 2u) << "the graph check says why, each time";
}
} // namespace
