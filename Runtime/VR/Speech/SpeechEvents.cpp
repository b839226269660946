/*
 * Adapts the plug-in queue's handler records to speech objects. Each object begins with such a
 * record and registers its address, so the static slots can cast the record back to the object
 * around it. A dispatched event reaches the invoke slot, which compares word 0 of the payload with
 * the owner before calling the owner's function. What the payload owns follows word 0, where the
 * cleanup functions read it, so posters must keep that layout.
 */
#include "Runtime/VR/Speech/SpeechEvents.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

const PluginEventHandlerFunctions SpeechEventHandler::kFunctions = {
    &SpeechEventHandler::DestroySlot, &SpeechEventHandler::InvokeSlot, &SpeechEventHandler::KeySlot,
    &SpeechEventHandler::CleanupSlot};

SpeechEventHandler::SpeechEventHandler(PluginGUID key, SpeechEventFunction function, SpeechEventCleanup* cleanup,
                                       SpeechEventMatchFunction match)
    : m_Handler{&kFunctions, nullptr}, m_Key(key), m_Function(function), m_Cleanup(cleanup), m_Match(match)
{
}

SpeechEventHandler::~SpeechEventHandler()
{
    // The queue holds a raw pointer to m_Handler, so a handler still registered must leave the
    // queue before its memory goes.
    if (m_Owner != nullptr)
        Unregister(GetPluginEventQueue());
}

void SpeechEventHandler::Register(PluginEventQueue* queue, void* owner)
{
    // A set m_Owner doubles as the registered flag: a second call changes nothing, even with
    // another owner, until Unregister clears it.
    if (queue == nullptr || m_Owner != nullptr)
        return;
    m_Owner = owner;
    queue->RegisterEventHandler(&m_Handler);
}

void SpeechEventHandler::Unregister(PluginEventQueue* queue)
{
    if (m_Owner == nullptr)
        return;
    if (queue != nullptr)
        queue->UnregisterEventHandler(&m_Handler);
    m_Owner = nullptr;
}

// The owner keeps its handler entries; the queue never destroys them.
void SpeechEventHandler::DestroySlot(PluginEventHandler*) {}

void SpeechEventHandler::InvokeSlot(PluginEventHandler* handler, const PluginGUID*, void* payload)
{
    SpeechEventHandler* self = reinterpret_cast<SpeechEventHandler*>(handler);
    if (self->m_Owner == nullptr || payload == nullptr)
        return;
    // With a match function that answers a session generation of 7, a late payload starting with 6
    // is dropped here and one starting with 7 is delivered.
    const uintptr_t expected =
        self->m_Match != nullptr ? self->m_Match(self->m_Owner) : reinterpret_cast<uintptr_t>(self->m_Owner);
    if (SpeechPayloadWord(payload, 0) != expected)
        return;
    self->m_Function(self->m_Owner, payload);
}

void SpeechEventHandler::KeySlot(PluginEventHandler* handler, PluginGUID* key)
{
    *key = reinterpret_cast<SpeechEventHandler*>(handler)->m_Key;
}

PluginEventHandler* SpeechEventHandler::CleanupSlot(PluginEventHandler* handler)
{
    SpeechEventCleanup* cleanup = reinterpret_cast<SpeechEventHandler*>(handler)->m_Cleanup;
    return cleanup != nullptr ? cleanup->AsPluginHandler() : nullptr;
}

const PluginEventHandlerFunctions SpeechEventCleanup::kFunctions = {
    &SpeechEventCleanup::DestroySlot, &SpeechEventCleanup::InvokeSlot, &SpeechEventCleanup::KeySlot,
    &SpeechEventCleanup::CleanupSlot};

SpeechEventCleanup::SpeechEventCleanup(PluginGUID key, Function function)
    : m_Handler{&kFunctions, nullptr}, m_Key(key), m_Function(function)
{
}

void SpeechEventCleanup::RegisterOnce(PluginEventQueue* queue)
{
    // A null queue leaves the flag unset, so a later call can still register.
    if (m_Registered || queue == nullptr)
        return;
    m_Registered = true;
    queue->RegisterEventHandler(&m_Handler);
}

void SpeechEventCleanup::DestroySlot(PluginEventHandler*) {}

void SpeechEventCleanup::InvokeSlot(PluginEventHandler* handler, const PluginGUID*, void* payload)
{
    if (payload != nullptr)
        reinterpret_cast<SpeechEventCleanup*>(handler)->m_Function(payload);
}

void SpeechEventCleanup::KeySlot(PluginEventHandler* handler, PluginGUID* key)
{
    *key = reinterpret_cast<SpeechEventCleanup*>(handler)->m_Key;
}

PluginEventHandler* SpeechEventCleanup::CleanupSlot(PluginEventHandler*)
{
    // Ends the chain: a cleanup entry has no cleanup of its own.
    return nullptr;
}

void SpeechCleanupDeleteString(const void* payload)
{
    WindowsDeleteString(reinterpret_cast<HSTRING>(SpeechPayloadWord(payload, 1)));
}

void SpeechCleanupFreeMessage(const void* payload)
{
    FreeWithLabel(reinterpret_cast<void*>(SpeechPayloadWord(payload, 1)), kMemSpeech);
}

void SpeechCleanupReleaseObject(const void* payload)
{
    if (IUnknown* object = reinterpret_cast<IUnknown*>(SpeechPayloadWord(payload, 1)))
        object->Release();
}

void SpeechCleanupReleaseManagedHandle(const void* payload)
{
    ManagedObjectHandle handle;
    // The handle starts right after word 0, at byte 8 on a 64-bit build, and is copied out as raw
    // bytes.
    __builtin_memcpy(&handle, static_cast<const uint8_t*>(payload) + sizeof(uintptr_t), sizeof(handle));
    handle.Release();
}

bool PostSpeechEvent(PluginEventQueue* queue, PluginGUID key, const void* payload, uint32_t size)
{
    // On false no dispatch follows and so no cleanup runs; the caller still has to release what
    // the payload owns.
    return queue != nullptr && queue->SendEvent(key, payload, size);
}
