/*
 * Drives the player's pause state through SetPlayerPaused, SetRunInBackground and the focus calls,
 * and checks who is told and in what order. A listener component, the pause-changed callback and
 * fake audio, video and VR modules write into one list, s_Heard, so the order across them can be
 * compared directly. The fixture sets up the listener, input manager and player settings; build
 * settings and modules are added by the tests that want them, because requests are ignored without
 * build settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VideoModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Support/EngineFixture.h"
#include "Support/NeutralVRModule.h"

namespace
{
std::vector<std::string> s_Heard;

// A function-local static gives one record with a fixed address. Registration, GetType and
// Object::Produce have to use the same one, or the listener would not be found under its type.
RuntimeTypeRecord& ListenerType()
{
    static RuntimeTypeRecord type;
    return type;
}

// Stands in for a script: a bare component whose type has handlers for the pause and focus
// messages.
class FocusListener : public Component
{
public:
    FocusListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &ListenerType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(FocusListener, label, label, mode);
    }
};

void OnPause(Object*, int32_t, MessageData& data)
{
    s_Heard.push_back("pause " + std::to_string(data.data));
}

void OnFocus(Object*, int32_t, MessageData& data)
{
    s_Heard.push_back("focus " + std::to_string(data.data));
}

// to_string turns the bool into 0 or 1, so "changed 1" means paused.
void OnPauseChanged(bool paused)
{
    s_Heard.push_back("changed " + std::to_string(paused));
}

// Modules that write what they are told into the same list as the messages.
class RecordingAudio : public AudioModuleInterface
{
public:
    int32_t GetOutputDriverCount() override { return 1; }
    void SetApplicationPause(bool paused) override { s_Heard.push_back("audio " + std::to_string(paused)); }
};

class RecordingVideo : public VideoModuleInterface
{
public:
    void RenderTextureTargets() override {}
    void SetPause(bool paused) override { s_Heard.push_back("video " + std::to_string(paused)); }
    void AdvanceSharedClock() override {}
};

// Records the question before answering it, so a refused change still leaves "vr asked" in the
// list. The tests choose the answers through the two fields.
class RecordingVR : public NeutralVRModule
{
public:
    bool CanChangePauseState(int32_t state) override
    {
        s_Heard.push_back("vr asked " + std::to_string(state));
        return state != refusedState;
    }
    void SetPaused(bool paused) override { s_Heard.push_back("vr " + std::to_string(paused)); }
    bool KeepsRunningInBackground() override { return keepsRunning; }

    // States are 0 for running, 1 for pause requested and 2 for paused, so -1 refuses none of
    // them.
    int32_t refusedState = -1;
    bool keepsRunning = false;
};

class PlayerPauseTest : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&ListenerType(), &Component::GetTypeStatic(), "FocusListener", 1198, 16,
                                     FocusListener::Create);
    }
    // The handlers are bound to the listener's type, so the messages are recorded only where that
    // component receives them.
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(ListenerType(), kOnApplicationPause, OnPause,
                                        kOnApplicationPause.GetParameterType());
        handler.RegisterMessageCallback(ListenerType(), kOnApplicationFocus, OnFocus,
                                        kOnApplicationFocus.GetParameterType());
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Heard.clear();
        // Stores the state without telling anyone, which keeps a state left by another test from
        // leaking in.
        SetPlayerPause(kPlayerRunning);
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Component* listener =
            static_cast<Component*>(Object::Produce(&ListenerType(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(listener);
        // Activated after the listener is attached, so that the messages find an active object
        // that already has it.
        gameObject->Activate();
        m_Objects = {gameObject, listener};
        m_Input = m_Inputs.Make();
        SetManagerInContext(kInputManagerSlot, m_Input);
        m_Player = m_PlayerSettings.Make();
        m_Player->runInBackground = false;
        SetManagerInContext(kPlayerSettingsSlot, m_Player);
        // Registered last, so nothing done during setup can reach the list through the callback.
        GetGlobalCallbacks().playerPauseChanged.Register(OnPauseChanged);
    }
    void TearDown() override
    {
        // Takes the listeners away before the state is put back, then empties the manager slots
        // before the objects behind them are destroyed, so no slot is left pointing at a freed
        // object.
        GetGlobalCallbacks().playerPauseChanged.Unregister(OnPauseChanged);
        SetAudioModuleInterface(nullptr);
        SetVideoModuleInterface(nullptr);
        SetVRModuleInterface(nullptr);
        SetPlayerPause(kPlayerRunning);
        SetManagerInContext(kBuildSettingsSlot, nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        SetManagerInContext(kInputManagerSlot, nullptr);
        m_Builds.DestroyAll();
        m_PlayerSettings.DestroyAll();
        m_Inputs.DestroyAll();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        EngineFixture::TearDown();
    }
    // Kept out of SetUp because one test checks what happens while the build settings are absent.
    void WithBuildSettings() { SetManagerInContext(kBuildSettingsSlot, m_Builds.Make()); }
    void WithModules()
    {
        SetAudioModuleInterface(&m_Audio);
        SetVideoModuleInterface(&m_Video);
        SetVRModuleInterface(&m_VR);
    }

    RecordingAudio m_Audio;
    RecordingVideo m_Video;
    RecordingVR m_VR;

    std::vector<Object*> m_Objects;
    // These three own the managers they make, and TearDown destroys them; m_Input and m_Player
    // only point at them.
    settingstest::ProducedObjects<InputManager> m_Inputs;
    settingstest::ProducedObjects<PlayerSettings> m_PlayerSettings;
    settingstest::ProducedObjects<BuildSettings> m_Builds;
    InputManager* m_Input = nullptr;
    PlayerSettings* m_Player = nullptr;
};

// Follows a player through deactivation, pause and resume, including the key state and the silent
// variants.
TEST_F(PlayerPauseTest, DeactivationPausesOverTwoStepsAndActivationResumes)
{
    WithBuildSettings();
    EXPECT_FALSE(PlayerShouldKeepRunning());
    m_Input->SetKeyState('w', true);

    // The window procedure's deactivation, then the next frame step.
    SetPlayerPaused(kPlayerPauseRequested, true);
    SendApplicationFocus(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPauseRequested);
    // The request alone sends no pause message although messages were asked for; that waits for
    // the step to kPlayerPaused.
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"focus 0"}));
    EXPECT_FALSE(m_Input->GetKey('w')) << "a focus loss releases the keys";
    SetPlayerPaused(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    SetPlayerPaused(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused) << "a paused player does not go back to pause requested";

    // The focus loss already released the key, so it is pressed again to see whether resuming
    // clears it too.
    m_Input->SetKeyState('w', true);
    SetPlayerPaused(kPlayerRunning, true);
    SendApplicationFocus(true);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(m_Input->GetKey('w')) << "resuming resets the input state";
    // The step to paused gave "changed 1" and "pause 1", the resume "changed 0" and "pause 0".
    // "focus 1" comes last because it was sent by a separate call.
    EXPECT_EQ(s_Heard,
              (std::vector<std::string>{"focus 0", "changed 1", "pause 1", "changed 0", "pause 0", "focus 1"}));

    s_Heard.clear();
    SetPlayerPaused(kPlayerPaused, false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(s_Heard.empty()) << "no messages and no pause-changed callback when not asked for";
    SetPlayerPause(kPlayerRunning);
    EXPECT_TRUE(s_Heard.empty()) << "storing the state has no effects";
}

// Each change with the modules present: what the modules, the callback and
// the scripts are told, in order.
TEST_F(PlayerPauseTest, ChangesReachTheModulesTheCallbackAndTheScriptsInOrder)
{
    WithBuildSettings();
    WithModules();
    struct Case
    {
        PlayerPauseState state;
        bool sendMessages;
        std::vector<std::string> heard;
    };
    // The cases run as a sequence, each starting from the state the one before left. Audio and
    // video stop already at the request, while the callback, the scripts and the final VR notice
    // wait for the real pause. Without messages only "changed" and "pause" are missing.
    const Case cases[] = {
        {kPlayerPauseRequested, true, {"vr asked 1", "audio 1", "video 1"}},
        {kPlayerPaused, true, {"vr asked 2", "audio 1", "video 1", "changed 1", "pause 1", "vr 1"}},
        {kPlayerRunning, true, {"vr asked 0", "audio 0", "video 0", "changed 0", "pause 0", "vr 0"}},
        {kPlayerPaused, false, {"vr asked 2", "audio 1", "video 1", "vr 1"}},
        {kPlayerRunning, false, {"vr asked 0", "audio 0", "video 0", "vr 0"}},
    };
    for (const Case& c : cases)
    {
        s_Heard.clear();
        SetPlayerPaused(c.state, c.sendMessages);
        EXPECT_EQ(GetPlayerPause(), c.state);
        EXPECT_EQ(s_Heard, c.heard) << c.state << " " << c.sendMessages;
    }
}

// A refusal leaves the state as it was, and nobody beyond the VR module hears of the attempt.
TEST_F(PlayerPauseTest, TheVRModuleMayRefuseAStateAndKeepThePlayerRunning)
{
    WithBuildSettings();
    WithModules();
    m_VR.refusedState = kPlayerPaused;
    SetPlayerPaused(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"vr asked 2"}));

    // Now only running is refused, so the pause request goes through. Turning on run-in-background
    // then stores the setting and tries to resume, and just that resume is turned down.
    m_VR.refusedState = kPlayerRunning;
    SetPlayerPaused(kPlayerPauseRequested, true);
    s_Heard.clear();
    SetRunInBackground(true);
    EXPECT_TRUE(IsRunInBackground());
    EXPECT_EQ(GetPlayerPause(), kPlayerPauseRequested) << "the module does not allow running";
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"vr asked 0"}));

    // Written straight into the settings, so no resume is attempted and the next checks start with
    // the setting off.
    m_Player->runInBackground = false;
    EXPECT_FALSE(PlayerShouldKeepRunning());
    m_VR.keepsRunning = true;
    EXPECT_TRUE(PlayerShouldKeepRunning());
    // While the module keeps the player running, the call leaves the stored value at false.
    SetRunInBackground(true);
    EXPECT_FALSE(IsRunInBackground()) << "a module that keeps the player running owns the setting";
}

TEST_F(PlayerPauseTest, RunInBackgroundResumesAPausedPlayerAtOnce)
{
    WithBuildSettings();
    SetPlayerPaused(kPlayerPaused, true);
    s_Heard.clear();
    // The fixture already set false, so this call finds no change and must not resume the player.
    SetRunInBackground(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused) << "the same value changes nothing";
    SetRunInBackground(true);
    EXPECT_TRUE(IsRunInBackground());
    EXPECT_TRUE(PlayerShouldKeepRunning());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"changed 0", "pause 0"}));
    // Setting true a second time adds nothing: the list still holds the two entries from the
    // resume.
    SetRunInBackground(true);
    EXPECT_EQ(s_Heard.size(), 2u);

    s_Heard.clear();
    // Reports the current state without changing it: a running player is told "pause 0" and "focus
    // 1".
    SendApplicationPauseAndFocus();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"pause 0", "focus 1"}));
}

// Without build settings, both the pause request and the focus message have no effect.
TEST_F(PlayerPauseTest, RequestsBeforeTheBuildSettingsAreIgnored)
{
    SetPlayerPaused(kPlayerPauseRequested, true);
    SendApplicationFocus(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(s_Heard.empty());

    // Without player settings, both queries answer false and setting the value does nothing.
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    EXPECT_FALSE(IsRunInBackground());
    EXPECT_FALSE(PlayerShouldKeepRunning());
    SetRunInBackground(true);
    EXPECT_FALSE(IsRunInBackground());
}
} // namespace
