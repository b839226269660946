#pragma once

// A fixture with game objects whose component hears "OnApplicationQuit":
// each hearing is recorded with the pause state and the quit flags, and the
// listener may cancel the quit the way a script's Application.CancelQuit
// does. Make one the player settings' stand-in (manager slot 0) so that the
// quit sequence asks the scripts at all.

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
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Support/EngineFixture.h"

namespace testsupport
{
struct QuitListenerState
{
    std::vector<std::string> events;
    bool cancelQuit = false;
};

inline QuitListenerState& QuitListeners()
{
    static QuitListenerState state;
    return state;
}

inline RuntimeTypeRecord& QuitListenerType()
{
    static RuntimeTypeRecord type;
    return type;
}

class QuitListener : public Component
{
public:
    QuitListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &QuitListenerType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(QuitListener, label, label, mode);
    }
};

inline void OnQuitListened(Object*, int32_t, MessageData&)
{
    QuitListeners().events.push_back("OnApplicationQuit paused=" + std::to_string(GetPlayerPause()) +
                                     " flags=" + std::to_string(IsApplicationQuitRequested()));
    if (QuitListeners().cancelQuit)
        SetApplicationQuitFlags(false);
}

class QuitListenerFixture : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&QuitListenerType(), &Component::GetTypeStatic(), "QuitListener", 1199, 16,
                                     QuitListener::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(QuitListenerType(), kOnApplicationQuit, OnQuitListened,
                                        kOnApplicationQuit.GetParameterType());
    }
    GameObject* NewListeningGameObject(bool active)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Component* listener = static_cast<Component*>(
            Object::Produce(&QuitListenerType(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(listener);
        if (active)
            gameObject->Activate();
        m_Objects.push_back(gameObject);
        m_Objects.push_back(listener);
        return gameObject;
    }
    void TearDown() override
    {
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        StopObjectModel();
    }
    std::vector<Object*> m_Objects;
};
} // namespace testsupport
