// The audio manager's configuration-changed notification through the
// scripting runtime: the engine-wide callback list first, then the engine
// assembly's AudioSettings dispatcher with deviceWasChanged, heard by a
// script's handler (tests/Bindings/AudioBindingsFixture.cs).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/AudioBindings.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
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

void Probe(const char* method)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "AudioProbe");
    ASSERT_NE(klass, nullptr);
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, 0);
    ASSERT_NE(found, nullptr) << method;
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, nullptr, &exception);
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

    AudioManager* m_Audio = nullptr;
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
} // namespace
