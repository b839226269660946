#pragma once

// The base of everything attached to a game object. A component knows its
// owner (null while detached); its name is the owner's name, or its class
// name while detached.
//
// Threading: main thread only, as the game object.

#include "Runtime/ObjectModel/EditorExtension.h"

class GameObject;
class ScriptMessageId;
struct MessageData;

class Component : public EditorExtension
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    ORVEX_DECLARE_CLASS(Component, EditorExtension)

    // The messages of the interest mask this component wants; the game object
    // keeps the OR of all its components' masks.
    virtual uint32_t GetMessageInterestMask() const { return 0; }
    // Receives the game object's new combined mask.
    virtual void SupportedMessagesChanged(uint32_t mask) { (void)mask; }
    virtual void PrepareForGameObjectDestruction() {}
    virtual void Deactivate(int32_t deactivationMode) { (void)deactivationMode; }
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Classes without an enabled flag only warn.
    virtual void SetEnabled(bool enabled);

    const char* GetName() const override;
    // Renames the owner; nothing while detached.
    void SetName(const char* name) override;
    // Re-attaches itself to an owner whose list lost it.
    void CheckConsistency() override;

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    // Only the game object's list operations set the owner.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // Forwards to the owner; nothing while detached.
    void SendMessageAny(const ScriptMessageId& message, MessageData& data);

private:
    GameObject* m_GameObject = nullptr;
};
