#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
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

namespace
{
std::vector<std::string> s_Heard;

RuntimeTypeRecord& ListenerType()
{
    static RuntimeTypeRecord type;
    return type;
}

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

class PlayerPauseTest : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&ListenerType(), &Component::GetTypeStatic(), "FocusListener", 1198, 16,
                                     FocusListener::Create);
    }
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
        SetPlayerPause(kPlayerRunning);
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Component* listener =
            static_cast<Component*>(Object::Produce(&ListenerType(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(listener);
        gameObject->Activate();
        m_Objects = {gameObject, listener};
        m_Input = m_Inputs.Make();
        SetManagerInContext(kInputManagerSlot, m_Input);
        m_Player = m_PlayerSettings.Make();
        m_Player->runInBackground = false;
        SetManagerInContext(kPlayerSettingsSlot, m_Player);
    }
    void TearDown() override
    {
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
    void WithBuildSettings() { SetManagerInContext(kBuildSettingsSlot, m_Builds.Make()); }

    std::vector<Object*> m_Objects;
    settingstest::ProducedObjects<InputManager> m_Inputs;
    settingstest::ProducedObjects<PlayerSettings> m_PlayerSettings;
    settingstest::ProducedObjects<BuildSettings> m_Builds;
    InputManager* m_Input = nullptr;
    PlayerSettings* m_Player = nullptr;
};

TEST_F(PlayerPauseTest, DeactivationPausesOverTwoStepsAndActivationResumes)
{
    WithBuildSettings();
    EXPECT_FALSE(PlayerShouldKeepRunning());
    m_Input->SetKeyState('w', true);

    // The window procedure's deactivation, then the next frame step.
    SetPlayerPaused(kPlayerPauseRequested, true);
    SendApplicationFocus(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPauseRequested);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"focus 0"}));
    EXPECT_FALSE(m_Input->GetKey('w')) << "a focus loss releases the keys";
    SetPlayerPaused(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    SetPlayerPaused(kPlayerPauseRequested, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused) << "a paused player does not go back to pause requested";

    m_Input->SetKeyState('w', true);
    SetPlayerPaused(kPlayerRunning, true);
    SendApplicationFocus(true);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(m_Input->GetKey('w')) << "resuming resets the input state";
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"focus 0", "pause 1", "pause 0", "focus 1"}));

    s_Heard.clear();
    SetPlayerPaused(kPlayerPaused, false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(s_Heard.empty()) << "no messages when not asked for";
}

TEST_F(PlayerPauseTest, RunInBackgroundResumesAPausedPlayerAtOnce)
{
    WithBuildSettings();
    SetPlayerPaused(kPlayerPaused, true);
    s_Heard.clear();
    SetRunInBackground(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused) << "the same value changes nothing";
    SetRunInBackground(true);
    EXPECT_TRUE(IsRunInBackground());
    EXPECT_TRUE(PlayerShouldKeepRunning());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"pause 0"}));
    SetRunInBackground(true);
    EXPECT_EQ(s_Heard.size(), 1u);

    s_Heard.clear();
    SendApplicationPauseAndFocus();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"pause 0", "focus 1"}));
}

TEST_F(PlayerPauseTest, RequestsBeforeTheBuildSettingsAreIgnored)
{
    SetPlayerPaused(kPlayerPauseRequested, true);
    SendApplicationFocus(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(s_Heard.empty());

    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    EXPECT_FALSE(IsRunInBackground());
    EXPECT_FALSE(PlayerShouldKeepRunning());
    SetRunInBackground(true);
    EXPECT_FALSE(IsRunInBackground());
}
} // namespace
