#pragma once

// Routes messages to the native callbacks that classes register for them.
// After the messages are numbered (Initialize) class init functions register
// callbacks per (class, message); BuildHandlerTable then lets every class
// inherit its bases' callbacks and records in a bit table, for every class and
// message, whether the class handles it, so that delivery to a class that
// does not listen costs one bit test. The script behaviour class registers one
// generic handler that covers every script-visible message.
//
// Threading: registration and table building run on the main thread during
// start-up; afterwards the table and the entries are read-only and messages
// are delivered on the main thread.
//
// Delivery takes the receiver's runtime type index explicitly (HandleMessage);
// callbacks receive Object*. ScriptMessageList is the message list; a test
// numbers a list of its own.

#include <cstdint>

#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"

class Object;
class TypeRegistry;
struct RuntimeTypeRecord;

typedef void (*MessageCallback)(Object* receiver, int32_t messageIndex, MessageData& data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int32_t messageIndex, MessageData& data);

// One class's handlers, indexed by message index.
struct MessageHandlerEntry
{
    MessageCallback* callbacks = nullptr;
    const RuntimeTypeRecord** parameterTypes = nullptr;
    uint32_t callbackCount = 0;
    MessageCallback genericCallback = nullptr;
    CanHandleMessageCallback canHandle = nullptr;

    bool HasCallback(int32_t messageIndex) const
    {
        return messageIndex >= 0 && static_cast<uint32_t>(messageIndex) < callbackCount &&
               callbacks[messageIndex] != nullptr;
    }
    // The class's own callback for the message, else its generic callback.
    void Invoke(Object* receiver, int32_t messageIndex, MessageData& data) const;
    // Whether this class would take the message from this receiver right now
    // (the generic handler's query decides for script-visible messages).
    bool WillHandle(Object* receiver, const ScriptMessageId& message) const;
};

class MessageHandler
{
public:
    MessageHandler() = default;
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Stores the registry and the root class and numbers `messages`.
    void Initialize(TypeRegistry& registry, const RuntimeTypeRecord& root, ScriptMessageList& messages);
    void Initialize(TypeRegistry& registry, const RuntimeTypeRecord& root)
    {
        Initialize(registry, root, GetMessageList());
    }

    // A later registration for the same class and message replaces the
    // earlier one. The message must be numbered.
    void RegisterMessageCallback(const RuntimeTypeRecord& classRecord, const ScriptMessageId& message,
                                 MessageCallback callback, const RuntimeTypeRecord* parameterType);
    void RegisterAllMessagesHandler(const RuntimeTypeRecord& classRecord, MessageCallback genericCallback,
                                    CanHandleMessageCallback canHandle);

    // Inheritance from the base classes, then the bit table.
    void BuildHandlerTable();
    void Clear();

    // The handler test of every delivery.
    bool HasMessageCallback(uint32_t runtimeTypeIndex, const ScriptMessageId& message) const
    {
        uint32_t index = static_cast<uint32_t>(message.GetMessageIndex());
        if (runtimeTypeIndex >= m_ClassCount || index >= m_MessageCount)
            return false;
        uint32_t bit = index * m_ClassCount + runtimeTypeIndex;
        return (m_HandlerBits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Switches delivery of the message to the class off, or back on (only
    // where the class has a handler for it); nothing outside the table.
    void SetDeliveryEnabled(uint32_t runtimeTypeIndex, const ScriptMessageId& message, bool enabled);
    // Delivers to a receiver of the given class when the table says the class
    // handles the message; returns whether it did.
    bool HandleMessage(Object* receiver, uint32_t runtimeTypeIndex, const ScriptMessageId& message,
                       MessageData& data) const;

    // Null past the registered classes.
    const MessageHandlerEntry* GetEntry(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < m_EntryCount ? &m_Entries[runtimeTypeIndex] : nullptr;
    }
    uint32_t GetClassCount() const { return m_ClassCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }

private:
    void RegisterMessages();
    MessageHandlerEntry* GetOrGrowEntry(const RuntimeTypeRecord& classRecord);

    TypeRegistry* m_Registry = nullptr;
    const RuntimeTypeRecord* m_Root = nullptr;
    ScriptMessageList* m_Messages = nullptr;
    uint32_t* m_HandlerBits = nullptr;
    MessageHandlerEntry* m_Entries = nullptr;
    uint32_t m_EntryCount = 0;
    uint32_t m_ClassCount = 0;
    uint32_t m_MessageCount = 0;
};

MessageHandler& GetMessageHandler();
