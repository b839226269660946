#include "Runtime/Core/Plugins/PluginEventQueue.h"

#include <sched.h>

#include <new>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

struct PluginEventHandlerNode
{
    PluginGUID key;
    PluginEventHandler* head;
    PluginEventHandler* finalHandler;
};

namespace
{
PluginEventQueue* g_Queue = nullptr;

PluginGUID KeyOf(PluginEventHandler* handler)
{
    PluginGUID key = {0, 0};
    handler->functions->GetEventKey(handler, &key);
    return key;
}

uint32_t LowerBound(const PluginEventQueue* queue, const PluginGUID& key)
{
    uint32_t first = 0, count = queue->nodeCount;
    while (count > 0)
    {
        uint32_t half = count / 2;
        if (queue->nodes[first + half]->key < key)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

PluginEventHandlerNode* FindNode(const PluginEventQueue* queue, const PluginGUID& key)
{
    uint32_t index = LowerBound(queue, key);
    return index < queue->nodeCount && queue->nodes[index]->key == key ? queue->nodes[index] : nullptr;
}

PluginEventHandlerNode* FindOrCreateNode(PluginEventQueue* queue, const PluginGUID& key)
{
    uint32_t index = LowerBound(queue, key);
    if (index < queue->nodeCount && queue->nodes[index]->key == key)
        return queue->nodes[index];
    if (queue->nodeCount == queue->nodeCapacity)
    {
        uint32_t capacity = queue->nodeCapacity == 0 ? 16 : queue->nodeCapacity * 2;
        queue->nodes = static_cast<PluginEventHandlerNode**>(
            ORVEX_REALLOC(kMemNewDelete, queue->nodes, capacity * sizeof(PluginEventHandlerNode*)));
        queue->nodeCapacity = capacity;
    }
    for (uint32_t i = queue->nodeCount; i > index; --i)
        queue->nodes[i] = queue->nodes[i - 1];
    PluginEventHandlerNode* node = ORVEX_NEW(PluginEventHandlerNode, kMemNewDelete);
    node->key = key;
    node->head = nullptr;
    node->finalHandler = nullptr;
    queue->nodes[index] = node;
    ++queue->nodeCount;
    return node;
}

void* FirstPayloadWord(void* payload)
{
    void* word;
    __builtin_memcpy(&word, payload, sizeof(word));
    return word;
}

void BuiltinRegister(PluginEventHandler* handler, const PluginGUID*, void* payload)
{
    PluginEventBuiltinHandler* self = reinterpret_cast<PluginEventBuiltinHandler*>(handler);
    if (PluginEventHandler* target = static_cast<PluginEventHandler*>(FirstPayloadWord(payload)))
        self->queue->RegisterEventHandler(target);
}

void BuiltinUnregister(PluginEventHandler* handler, const PluginGUID*, void* payload)
{
    PluginEventBuiltinHandler* self = reinterpret_cast<PluginEventBuiltinHandler*>(handler);
    if (PluginEventHandler* target = static_cast<PluginEventHandler*>(FirstPayloadWord(payload)))
        self->queue->UnregisterEventHandler(target);
}

void BuiltinDestroy(PluginEventHandler*) {}

void RegisterKey(PluginEventHandler*, PluginGUID* key)
{
    *key = kRegisterEventHandlerKey;
}

void UnregisterKey(PluginEventHandler*, PluginGUID* key)
{
    *key = kUnregisterEventHandlerKey;
}

PluginEventHandler* NoFinalHandler(PluginEventHandler*)
{
    return nullptr;
}

const PluginEventHandlerFunctions kRegisterHandlerFunctions = {&BuiltinDestroy, &BuiltinRegister, &RegisterKey,
                                                               &NoFinalHandler};
const PluginEventHandlerFunctions kUnregisterHandlerFunctions = {&BuiltinDestroy, &BuiltinUnregister, &UnregisterKey,
                                                                 &NoFinalHandler};

// The queue belongs to the engine: a plug-in calling the destructor slot
// must not tear it down under the main thread.
void QueueDestroySlot(PluginEventQueue*) {}

void QueueRegisterSlot(PluginEventQueue* queue, PluginEventHandler* handler)
{
    queue->RegisterEventHandler(handler);
}

void QueueUnregisterSlot(PluginEventQueue* queue, PluginEventHandler* handler)
{
    queue->UnregisterEventHandler(handler);
}

bool QueueSendSlot(PluginEventQueue* queue, PluginGUID key, const void* payload, uint32_t size)
{
    return queue->SendEvent(key, payload, size);
}

void QueueSetFinalSlot(PluginEventQueue* queue, PluginEventHandler* handler)
{
    queue->SetFinalEventHandler(handler);
}

const PluginEventQueueFunctions kQueueFunctions = {&QueueDestroySlot, &QueueRegisterSlot, &QueueUnregisterSlot,
                                                   &QueueSendSlot, &QueueSetFinalSlot};

void InitQueue(void*)
{
    if (g_Queue == nullptr)
        CreatePluginEventQueue(kMemPermanent);
}

void CleanupQueue(void*)
{
    DestroyPluginEventQueue();
}

StaticRegistration s_QueueRegistration("PluginEventQueue", &InitQueue, &CleanupQueue, 0);
} // namespace

void PluginEventQueue::RegisterEventHandler(PluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginEventHandlerNode* node = FindOrCreateNode(this, KeyOf(handler));
    handler->next = node->head;
    node->head = handler;
    if (PluginEventHandler* finalHandler = handler->functions->GetFinalHandler(handler))
        SetFinalEventHandler(finalHandler);
}

void PluginEventQueue::UnregisterEventHandler(PluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    if (PluginEventHandlerNode* node = FindNode(this, KeyOf(handler)))
    {
        for (PluginEventHandler** link = &node->head; *link != nullptr; link = &(*link)->next)
        {
            if (*link == handler)
            {
                *link = handler->next;
                handler->next = nullptr;
                return;
            }
        }
    }
}

void PluginEventQueue::SetFinalEventHandler(PluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    FindOrCreateNode(this, KeyOf(handler))->finalHandler = handler;
}

bool PluginEventQueue::SendEvent(PluginGUID key, const void* payload, uint32_t size)
{
    ORVEX_ERROR_RETURN(size <= kPluginEventMaxPayloadSize, false,
                       "Plug-in event payload of %u bytes is larger than the %u bytes allowed; the event is dropped.",
                       size, static_cast<uint32_t>(kPluginEventMaxPayloadSize));
    const uint32_t length = static_cast<uint32_t>(sizeof(PluginGUID)) + size;
    void* message = ring.Reserve(length);
    while (message == nullptr)
    {
        // Full: the owner makes room itself, other threads wait for it.
        if (CurrentThreadId() == ownerThread)
            Dispatch();
        else
            sched_yield();
        message = ring.Reserve(length);
    }
    ring.Write(message, &key, 0, sizeof(PluginGUID));
    ring.Commit(message, payload, sizeof(PluginGUID), payload != nullptr ? size : 0);
    return true;
}

void PluginEventQueue::Dispatch()
{
    uint32_t length = 0;
    while (ring.Read(dispatchBuffer, sizeof(dispatchBuffer), &length))
    {
        PluginGUID key;
        __builtin_memcpy(&key, dispatchBuffer, sizeof(key));
        PluginEventHandlerNode* node = FindNode(this, key);
        if (node == nullptr)
            continue;
        void* payload = dispatchBuffer + sizeof(PluginGUID);
        for (PluginEventHandler* handler = node->head; handler != nullptr;)
        {
            PluginEventHandler* next = handler->next;
            handler->functions->HandleEvent(handler, &key, payload);
            handler = next;
        }
        // Nodes are never freed while the queue lives, so node is still valid.
        if (PluginEventHandler* finalHandler = node->finalHandler)
            finalHandler->functions->HandleEvent(finalHandler, &key, payload);
    }
}

PluginEventQueue* CreatePluginEventQueue(MemoryLabel label)
{
    void* memory = ORVEX_MALLOC_NULL(label, sizeof(PluginEventQueue));
    if (memory == nullptr)
        return nullptr;
    PluginEventQueue* queue = new (memory) PluginEventQueue();
    if (!queue->ring.Create(kPluginEventRingSize))
    {
        queue->~PluginEventQueue();
        FreeWithLabel(memory, label);
        return nullptr;
    }
    queue->functions = &kQueueFunctions;
    queue->reserved = nullptr;
    queue->nodes = nullptr;
    queue->nodeCount = 0;
    queue->nodeCapacity = 0;
    queue->registerHandler = PluginEventBuiltinHandler{{&kRegisterHandlerFunctions, nullptr}, queue};
    queue->unregisterHandler = PluginEventBuiltinHandler{{&kUnregisterHandlerFunctions, nullptr}, queue};
    queue->ownerThread = CurrentThreadId();
    queue->label = label;
    queue->RegisterEventHandler(&queue->registerHandler.handler);
    queue->RegisterEventHandler(&queue->unregisterHandler.handler);

    // The queue object itself, so that a plug-in that looks it up calls
    // through its function table.
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry->RegisterInterface != nullptr)
        registry->RegisterInterface(kEventQueueInterfaceGUID, queue);
    g_Queue = queue;
    return queue;
}

void DestroyPluginEventQueue()
{
    PluginEventQueue* queue = g_Queue;
    if (queue == nullptr)
        return;
    g_Queue = nullptr;
    queue->UnregisterEventHandler(&queue->registerHandler.handler);
    queue->UnregisterEventHandler(&queue->unregisterHandler.handler);
    for (uint32_t i = 0; i < queue->nodeCount; ++i)
        ORVEX_DELETE(queue->nodes[i], kMemNewDelete);
    FreeWithLabel(queue->nodes, kMemNewDelete);
    queue->ring.Destroy();
    MemoryLabel label = queue->label;
    queue->~PluginEventQueue();
    FreeWithLabel(queue, label);
}

PluginEventQueue* GetPluginEventQueue()
{
    return g_Queue;
}
