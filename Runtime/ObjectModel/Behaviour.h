#pragma once

// A component that can be switched on and off. A behaviour is registered
// (with its update lists or its own manager) exactly while it is enabled and
// its game object is active in the hierarchy; every change of that combined
// state calls RegisterActive or UnregisterActive of the concrete class.
//
// Serialized: the Component fields, then "m_Enabled" (UInt8), aligned.
//
// Threading: main thread only.
//
// Behaviour registers itself from its file like the other classes (persistent
// id 8, abstract); its class callbacks create and delete the three update
// lists (BehaviourListManager.h).

#include "Runtime/ObjectModel/Component.h"

class Behaviour : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(Behaviour, Component)

    // Called by the update, fixed-step and late lists.
    virtual void UpdateHook() {}
    virtual void FixedUpdateHook() {}
    virtual void LateUpdateHook() {}
    // The concrete class joins or leaves its lists or manager. The added flag
    // already holds the new state when these run.
    virtual void RegisterActive() = 0;
    virtual void UnregisterActive() = 0;

    // The inherited awake step, then the registration state is applied.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Unregisters when registered; m_Enabled stays.
    void Deactivate(int32_t deactivationMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // Nothing happens when the value does not change.
    void SetEnabled(bool enabled) override;

    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }

    // Class callbacks: create and delete the three behaviour lists.
    static void InitializeClass();
    static void CleanupClass();

private:
    // Registers or unregisters so that the added flag equals (has a game
    // object, the game object is active, enabled).
    void UpdateRegistration();

    uint8_t m_Enabled = 1;
    uint8_t m_IsAddedToManager = 0;
};
