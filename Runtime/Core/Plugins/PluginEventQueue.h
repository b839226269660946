#pragma once

// GUID-keyed events that any thread may post and that the main thread
// delivers to registered handlers once per frame. Plug-ins see the queue and
// the handlers as objects whose first word is a table of plain functions
// taking the object first.
//
// Threading: SendEvent from any thread (the ring is multi-producer). Dispatch
// and handler registration on the owner (main) thread only; other threads
// post the built-in register and unregister events instead. The
// register-handler event makes the main thread call through a pointer taken
// from the payload: it is for native posters only and must never be reachable
// from managed code.
//
// The handler map is a sorted array (GUID order) whose nodes are allocated one
// by one, so a handler may register for a new key during delivery. The queue's
// destructor slot does nothing (the engine owns the queue). SendEvent refuses
// payloads over 8,196 bytes with an error and returns false.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Threads/MessageRing.h"
#include "Runtime/Core/Threads/PlatformThread.h"

constexpr PluginGUID kRegisterEventHandlerKey = {0x19D736400584B24Bull, 0x98B9EFBE26D3F3C9ull};
constexpr PluginGUID kUnregisterEventHandlerKey = {0x8D4A317C4F577F4Aull, 0x851D6E457566A905ull};

enum : uint32_t
{
    kPluginEventDispatchBufferSize = 8212,
    kPluginEventMaxPayloadSize = kPluginEventDispatchBufferSize - sizeof(PluginGUID),
    kPluginEventRingSize = 4 * 1024 * 1024,
};

struct PluginEventHandler;

struct PluginEventHandlerFunctions
{
    void (*Destroy)(PluginEventHandler* handler);
    void (*HandleEvent)(PluginEventHandler* handler, const PluginGUID* key, void* payload);
    void (*GetEventKey)(PluginEventHandler* handler, PluginGUID* key);
    // Another handler that becomes the key's final handler when this one is
    // registered, or null.
    PluginEventHandler* (*GetFinalHandler)(PluginEventHandler* handler);
};

struct PluginEventHandler
{
    const PluginEventHandlerFunctions* functions;
    // Belongs to the queue while the handler is registered.
    PluginEventHandler* next;
};

struct PluginEventQueue;

struct PluginEventQueueFunctions
{
    void (*Destroy)(PluginEventQueue* queue);
    void (*RegisterEventHandler)(PluginEventQueue* queue, PluginEventHandler* handler);
    void (*UnregisterEventHandler)(PluginEventQueue* queue, PluginEventHandler* handler);
    // False (with an error) for payloads over kPluginEventMaxPayloadSize.
    bool (*SendEvent)(PluginEventQueue* queue, PluginGUID key, const void* payload, uint32_t size);
    void (*SetFinalEventHandler)(PluginEventQueue* queue, PluginEventHandler* handler);
};

struct PluginEventHandlerNode;

// A handler owned by the queue that forwards the first payload word to
// registration or removal.
struct PluginEventBuiltinHandler
{
    PluginEventHandler handler;
    PluginEventQueue* queue;
};

struct PluginEventQueue
{
    const PluginEventQueueFunctions* functions;
    void* reserved; // never written by the queue
    alignas(16) uint8_t dispatchBuffer[kPluginEventDispatchBufferSize];
    MessageRing ring;
    // Nodes sorted by key, each allocated on its own so that a handler may
    // register for a new key while an event is being delivered.
    PluginEventHandlerNode** nodes;
    uint32_t nodeCount;
    uint32_t nodeCapacity;
    PluginEventBuiltinHandler registerHandler;
    PluginEventBuiltinHandler unregisterHandler;
    ThreadId ownerThread;
    MemoryLabel label;

    void RegisterEventHandler(PluginEventHandler* handler);
    void UnregisterEventHandler(PluginEventHandler* handler);
    bool SendEvent(PluginGUID key, const void* payload, uint32_t size);
    void SetFinalEventHandler(PluginEventHandler* handler);
    // Delivers every queued event; owner thread only.
    void Dispatch();
};

// Creates the process's queue (owned by the calling thread) and registers it
// in the plug-in interface registry under kEventQueueInterfaceGUID; null when
// memory runs out.
PluginEventQueue* CreatePluginEventQueue(MemoryLabel label);
void DestroyPluginEventQueue();
PluginEventQueue* GetPluginEventQueue();
