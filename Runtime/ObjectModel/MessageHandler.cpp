#include "Runtime/ObjectModel/MessageHandler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
MessageHandler s_MessageHandler;

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

const char* TypeNameOrNull(const RuntimeTypeRecord* record)
{
    return record != nullptr && record->className != nullptr ? record->className : "null";
}

// Interest-mask messages first, then by name in unsigned byte order.
bool MessageComesBefore(const ScriptMessageId* a, const ScriptMessageId* b)
{
    if (a->IsInterestMaskMessage() != b->IsInterestMaskMessage())
        return a->IsInterestMaskMessage();
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

// Grows both per-message arrays of an entry to `count`, new slots null.
void GrowEntryArrays(MessageHandlerEntry& entry, uint32_t count)
{
    if (count <= entry.callbackCount)
        return;
    entry.callbacks =
        static_cast<MessageCallback*>(ORVEX_REALLOC(kMemPermanent, entry.callbacks, count * sizeof(MessageCallback)));
    entry.parameterTypes = static_cast<const RuntimeTypeRecord**>(
        ORVEX_REALLOC(kMemPermanent, entry.parameterTypes, count * sizeof(const RuntimeTypeRecord*)));
    for (uint32_t i = entry.callbackCount; i < count; ++i)
    {
        entry.callbacks[i] = nullptr;
        entry.parameterTypes[i] = nullptr;
    }
    entry.callbackCount = count;
}
} // namespace

void MessageHandlerEntry::Invoke(Object* receiver, int32_t messageIndex, MessageData& data) const
{
    if (HasCallback(messageIndex))
        callbacks[messageIndex](receiver, messageIndex, data);
    else if (genericCallback != nullptr)
        genericCallback(receiver, messageIndex, data);
}

bool MessageHandlerEntry::WillHandle(Object* receiver, const ScriptMessageId& message) const
{
    int32_t index = message.GetMessageIndex();
    if (HasCallback(index))
        return true;
    if (genericCallback == nullptr || !message.IsScriptVisible())
        return false;
    if (canHandle == nullptr)
        return true;
    MessageData none;
    return canHandle(receiver, index, none);
}

MessageHandler::~MessageHandler()
{
    Clear();
}

void MessageHandler::Initialize(TypeRegistry& registry, const RuntimeTypeRecord& root, ScriptMessageList& messages)
{
    m_Registry = &registry;
    m_Root = &root;
    m_Messages = &messages;
    RegisterMessages();
}

void MessageHandler::RegisterMessages()
{
    ScriptMessageList& list = *m_Messages;
    uint32_t count = list.Size();

    // The first definition of every name, sorted by name for bisection.
    ScriptMessageId** firsts =
        static_cast<ScriptMessageId**>(ORVEX_MALLOC(kMemTempAlloc, (count > 0 ? count : 1) * sizeof(*firsts)));
    uint32_t firstCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptMessageId* message = list[i];
        ScriptMessageId** end = firsts + firstCount;
        ScriptMessageId** at = std::lower_bound(firsts, end, message,
                                                [](const ScriptMessageId* a, const ScriptMessageId* b)
                                                { return std::strcmp(a->GetName(), b->GetName()) < 0; });
        if (at == end || std::strcmp((*at)->GetName(), message->GetName()) != 0)
        {
            std::memmove(at + 1, at, static_cast<size_t>(end - at) * sizeof(*at));
            *at = message;
            ++firstCount;
            continue;
        }
        // A different parameter type and a different script parameter class
        // are separate mismatches, each reported.
        const ScriptMessageId* first = *at;
        int mismatches = (first->GetParameterType() != message->GetParameterType()) +
                         !SameText(first->GetScriptParameterClassName(), message->GetScriptParameterClassName());
        for (int k = 0; k < mismatches; ++k)
            ORVEX_ERROR("There are conflicting definitions of the message: %s. The parameter of one message has to be "
                        "the same across all definitions of that message.",
                        message->GetName());
        if (first->GetOptions() != message->GetOptions())
            ORVEX_ERROR("There are conflicting options of the message: %s", message->GetName());
    }
    ORVEX_FREE(kMemTempAlloc, firsts);

    std::sort(list.Data(), list.Data() + count, MessageComesBefore);
    uint32_t interestMaskCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        list[i]->SetMessageIndex(static_cast<int32_t>(i));
        if (list[i]->IsInterestMaskMessage())
            ++interestMaskCount;
    }
    list.SetInterestMaskMessageCount(interestMaskCount);
    // The interest mask is 32 bits wide: further interest-mask messages would
    // alias other bits.
    if (interestMaskCount > kMaxInterestMaskMessages)
        ORVEX_ERROR("%u messages use the message-interest mask, which has room for %u.", interestMaskCount,
                    static_cast<unsigned>(kMaxInterestMaskMessages));
}

MessageHandlerEntry* MessageHandler::GetOrGrowEntry(const RuntimeTypeRecord& classRecord)
{
    ORVEX_ERROR_RETURN(m_Root != nullptr && classRecord.runtimeTypeIndex != kRuntimeTypeIndexUnset, nullptr,
                       "Cannot register a message handler for the class %s before the classes are numbered.",
                       TypeNameOrNull(&classRecord));
    uint32_t needed = classRecord.runtimeTypeIndex + 1;
    uint32_t rootEnd = m_Root->runtimeTypeIndex + m_Root->descendantCount;
    if (rootEnd > needed)
        needed = rootEnd;
    if (needed > m_EntryCount)
    {
        m_Entries = static_cast<MessageHandlerEntry*>(
            ORVEX_REALLOC(kMemPermanent, m_Entries, needed * sizeof(MessageHandlerEntry)));
        for (uint32_t i = m_EntryCount; i < needed; ++i)
            new (&m_Entries[i]) MessageHandlerEntry();
        m_EntryCount = needed;
    }
    return &m_Entries[classRecord.runtimeTypeIndex];
}

void MessageHandler::RegisterMessageCallback(const RuntimeTypeRecord& classRecord, const ScriptMessageId& message,
                                             MessageCallback callback, const RuntimeTypeRecord* parameterType)
{
    int32_t index = message.GetMessageIndex();
    ORVEX_ERROR_RETURN_VOID(index >= 0,
                            "Cannot register a handler for the message %s before the messages are numbered.",
                            message.GetName());
    MessageHandlerEntry* entry = GetOrGrowEntry(classRecord);
    if (entry == nullptr)
        return;
    GrowEntryArrays(*entry, static_cast<uint32_t>(index) + 1);
    entry->callbacks[index] = callback;
    entry->parameterTypes[index] = parameterType;
}

void MessageHandler::RegisterAllMessagesHandler(const RuntimeTypeRecord& classRecord, MessageCallback genericCallback,
                                                CanHandleMessageCallback canHandle)
{
    MessageHandlerEntry* entry = GetOrGrowEntry(classRecord);
    if (entry == nullptr)
        return;
    entry->genericCallback = genericCallback;
    entry->canHandle = canHandle;
}

void MessageHandler::BuildHandlerTable()
{
    if (m_Messages == nullptr || m_Registry == nullptr)
        return;

    // Inheritance: the nearest ancestor fills what a class leaves open.
    for (uint32_t i = 0; i < m_EntryCount; ++i)
    {
        const RuntimeTypeRecord* record = m_Registry->GetTypeByRuntimeTypeIndex(i);
        if (record == nullptr)
            continue;
        MessageHandlerEntry& entry = m_Entries[i];
        for (const RuntimeTypeRecord* base = record->base; base != nullptr; base = base->base)
        {
            uint32_t baseIndex = base->runtimeTypeIndex;
            if (baseIndex >= m_EntryCount || baseIndex == i)
                continue;
            const MessageHandlerEntry& ancestor = m_Entries[baseIndex];
            GrowEntryArrays(entry, ancestor.callbackCount);
            for (uint32_t m = 0; m < ancestor.callbackCount; ++m)
            {
                if (entry.callbacks[m] == nullptr && ancestor.callbacks[m] != nullptr)
                {
                    entry.callbacks[m] = ancestor.callbacks[m];
                    entry.parameterTypes[m] = ancestor.parameterTypes[m];
                }
            }
            if (entry.genericCallback == nullptr && ancestor.genericCallback != nullptr)
            {
                entry.genericCallback = ancestor.genericCallback;
                entry.canHandle = ancestor.canHandle;
            }
        }
    }

    m_ClassCount = m_EntryCount;
    m_MessageCount = m_Messages->Size();
    ORVEX_FREE(kMemPermanent, m_HandlerBits);
    uint64_t bitCount = static_cast<uint64_t>(m_ClassCount) * m_MessageCount;
    size_t words = static_cast<size_t>((bitCount + 31) / 32);
    m_HandlerBits = static_cast<uint32_t*>(ORVEX_CALLOC(kMemPermanent, words > 0 ? words : 1, sizeof(uint32_t)));

    for (uint32_t i = 0; i < m_ClassCount; ++i)
    {
        const MessageHandlerEntry& entry = m_Entries[i];
        for (uint32_t m = 0; m < m_MessageCount; ++m)
        {
            const ScriptMessageId& message = *(*m_Messages)[m];
            int32_t index = message.GetMessageIndex();
            bool handles = false;
            if (entry.HasCallback(index))
            {
                const RuntimeTypeRecord* declared = entry.parameterTypes[index];
                handles = true;
                if (declared != nullptr && declared != message.GetParameterType())
                {
                    ORVEX_ERROR("The message: %s in the class with type index: %d uses a parameter type that is "
                                "different from the message's parameter type: %s != %s.",
                                message.GetName(), static_cast<int>(i), TypeNameOrNull(declared),
                                TypeNameOrNull(message.GetParameterType()));
                    handles = false;
                }
            }
            else if (entry.genericCallback != nullptr && message.IsScriptVisible())
            {
                handles = true;
            }
            if (handles)
            {
                uint32_t bit = static_cast<uint32_t>(index) * m_ClassCount + i;
                m_HandlerBits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

void MessageHandler::SetDeliveryEnabled(uint32_t runtimeTypeIndex, const ScriptMessageId& message, bool enabled)
{
    const int32_t index = message.GetMessageIndex();
    if (index < 0 || runtimeTypeIndex >= m_ClassCount || static_cast<uint32_t>(index) >= m_MessageCount)
        return;
    const uint32_t bit = static_cast<uint32_t>(index) * m_ClassCount + runtimeTypeIndex;
    const MessageHandlerEntry* entry = GetEntry(runtimeTypeIndex);
    const bool handles = entry != nullptr && (entry->HasCallback(index) ||
                                              (entry->genericCallback != nullptr && message.IsScriptVisible()));
    if (enabled && handles)
        m_HandlerBits[bit >> 5] |= 1u << (bit & 31);
    else
        m_HandlerBits[bit >> 5] &= ~(1u << (bit & 31));
}

void MessageHandler::Clear()
{
    for (uint32_t i = 0; i < m_EntryCount; ++i)
    {
        ORVEX_FREE(kMemPermanent, m_Entries[i].callbacks);
        ORVEX_FREE(kMemPermanent, m_Entries[i].parameterTypes);
    }
    ORVEX_FREE(kMemPermanent, m_Entries);
    ORVEX_FREE(kMemPermanent, m_HandlerBits);
    m_Entries = nullptr;
    m_HandlerBits = nullptr;
    m_EntryCount = 0;
    m_ClassCount = 0;
    m_MessageCount = 0;
    m_Registry = nullptr;
    m_Root = nullptr;
    m_Messages = nullptr;
}

bool MessageHandler::HandleMessage(Object* receiver, uint32_t runtimeTypeIndex, const ScriptMessageId& message,
                                   MessageData& data) const
{
    if (!HasMessageCallback(runtimeTypeIndex, message))
        return false;
    m_Entries[runtimeTypeIndex].Invoke(receiver, message.GetMessageIndex(), data);
    return true;
}

MessageHandler& GetMessageHandler()
{
    return s_MessageHandler;
}
