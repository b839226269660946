#pragma once

// The bridge that carries platform callbacks, which arrive on platform
// threads, to the main thread: a sink builds a small payload of
// pointer-sized words whose first word is the owner (or a session
// generation), posts it to the plug-in event queue, and the queue's dispatch
// (player-loop order 33) invokes every SpeechEventHandler registered for the
// event identifier, newest first; each ignores payloads that are not its
// owner's. Then the identifier's cleanup, when it has one, releases what the
// payload owns, once per event, whether a handler took it or not.
//
// Threading: registration, unregistration and delivery on the main thread;
// PostSpeechEvent on any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Plugins/PluginEventQueue.h"

// What a handler does with a payload that is its owner's.
typedef void (*SpeechEventFunction)(void* owner, const void* payload);
// The word a payload must start with for an owner; null compares the owner
// pointer itself.
typedef uintptr_t (*SpeechEventMatchFunction)(void* owner);

class SpeechEventCleanup;

// One per event kind per speech object. The plug-in queue's handler record
// comes first; its slots are destroy, invoke, identifier and cleanup entry.
class SpeechEventHandler
{
public:
    SpeechEventHandler(PluginGUID key, SpeechEventFunction function, SpeechEventCleanup* cleanup = nullptr,
                       SpeechEventMatchFunction match = nullptr);
    ~SpeechEventHandler();
    SpeechEventHandler(const SpeechEventHandler&) = delete;
    SpeechEventHandler& operator=(const SpeechEventHandler&) = delete;

    // Sets the owner, then registers with the queue (installing the cleanup).
    void Register(PluginEventQueue* queue, void* owner);
    // Unregisters when registered; the owner is cleared.
    void Unregister(PluginEventQueue* queue);

    void* GetOwner() const { return m_Owner; }
    PluginGUID GetKey() const { return m_Key; }
    PluginEventHandler* AsPluginHandler() { return &m_Handler; }

private:
    static void DestroySlot(PluginEventHandler* handler);
    static void InvokeSlot(PluginEventHandler* handler, const PluginGUID* key, void* payload);
    static void KeySlot(PluginEventHandler* handler, PluginGUID* key);
    static PluginEventHandler* CleanupSlot(PluginEventHandler* handler);
    static const PluginEventHandlerFunctions kFunctions;

    PluginEventHandler m_Handler;
    void* m_Owner = nullptr;
    PluginGUID m_Key;
    SpeechEventFunction m_Function;
    SpeechEventCleanup* m_Cleanup;
    SpeechEventMatchFunction m_Match;
};

// A static entry whose invoke calls a plain function with the payload: the
// cleanup of an event kind, or the process-wide handler of a destroy event
// (RegisterOnce, never unregistered). Built on first use; destroyed at exit.
class SpeechEventCleanup
{
public:
    typedef void (*Function)(const void* payload);
    SpeechEventCleanup(PluginGUID key, Function function);
    SpeechEventCleanup(const SpeechEventCleanup&) = delete;
    SpeechEventCleanup& operator=(const SpeechEventCleanup&) = delete;

    // Registers the entry as a handler the first time (for destroy events).
    void RegisterOnce(PluginEventQueue* queue);

    PluginGUID GetKey() const { return m_Key; }
    PluginEventHandler* AsPluginHandler() { return &m_Handler; }

private:
    static void DestroySlot(PluginEventHandler* handler);
    static void InvokeSlot(PluginEventHandler* handler, const PluginGUID* key, void* payload);
    static void KeySlot(PluginEventHandler* handler, PluginGUID* key);
    static PluginEventHandler* CleanupSlot(PluginEventHandler* handler);
    static const PluginEventHandlerFunctions kFunctions;

    PluginEventHandler m_Handler;
    PluginGUID m_Key;
    Function m_Function;
    bool m_Registered = false;
};

// The four kinds of cleanup: word 1 of the payload is a string handle
// (WindowsDeleteString), a message buffer under the "Speech" label
// (FreeWithLabel), a runtime object (Release); or a managed handle follows
// the first word (released).
void SpeechCleanupDeleteString(const void* payload);
void SpeechCleanupFreeMessage(const void* payload);
void SpeechCleanupReleaseObject(const void* payload);
void SpeechCleanupReleaseManagedHandle(const void* payload);

// Word `index` of a payload.
inline uintptr_t SpeechPayloadWord(const void* payload, size_t index)
{
    uintptr_t word;
    __builtin_memcpy(&word, static_cast<const uint8_t*>(payload) + index * sizeof(uintptr_t), sizeof(word));
    return word;
}

// Any thread: posts the payload (false when the queue refuses it).
bool PostSpeechEvent(PluginEventQueue* queue, PluginGUID key, const void* payload, uint32_t size);
