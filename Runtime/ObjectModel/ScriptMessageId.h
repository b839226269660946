#pragma once

// A message that components send to the other components of their game
// object. Each message is one static ScriptMessageId; construction appends it
// to the global message list, and MessageHandler::Initialize numbers the list
// once at start-up (interest-mask messages first, then by name), which fixes
// every message's index for the rest of the run.
//
// Threading: messages are built by static initializers and numbered on the
// main thread during start-up; afterwards they are read-only.

#include <cstdint>

struct RuntimeTypeRecord;
class ScriptMessageList;

// Option bits of a message.
enum : uint32_t
{
    // Delivered to generic (script) handlers.
    kScriptMessageVisible = 1u << 0,
    // Carried for the modules; not read by the message system.
    kScriptMessageModuleOption = 1u << 2,
    // Its index is a bit of the game object's message-interest mask.
    kScriptMessageInterestMask = 1u << 3,
};

enum : uint32_t
{
    kMaxInterestMaskMessages = 32,
};

class ScriptMessageId
{
public:
    // Appends to the global message list.
    ScriptMessageId(const char* name, uint32_t options, const RuntimeTypeRecord* parameterType = nullptr,
                    const char* scriptParameterClassName = nullptr);
    // Appends to `list`: a separate message set with its own numbering.
    ScriptMessageId(ScriptMessageList& list, const char* name, uint32_t options,
                    const RuntimeTypeRecord* parameterType = nullptr, const char* scriptParameterClassName = nullptr);
    ScriptMessageId(const ScriptMessageId&) = delete;
    ScriptMessageId& operator=(const ScriptMessageId&) = delete;

    const char* GetName() const { return m_Name; }
    const char* GetScriptParameterClassName() const { return m_ScriptParameterClassName; }
    // -1 until the messages are numbered.
    int32_t GetMessageIndex() const { return m_MessageIndex; }
    void SetMessageIndex(int32_t index) { m_MessageIndex = index; }
    const RuntimeTypeRecord* GetParameterType() const { return m_ParameterType; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsScriptVisible() const { return (m_Options & kScriptMessageVisible) != 0; }
    bool IsInterestMaskMessage() const { return (m_Options & kScriptMessageInterestMask) != 0; }

private:
    const char* m_Name;
    const char* m_ScriptParameterClassName;
    int32_t m_MessageIndex;
    const RuntimeTypeRecord* m_ParameterType;
    uint32_t m_Options;
};

// Growable array of message pointers (label "Permanent"). Once numbered,
// position i holds the message with index i.
class ScriptMessageList
{
public:
    ScriptMessageList() = default;
    ~ScriptMessageList();
    ScriptMessageList(const ScriptMessageList&) = delete;
    ScriptMessageList& operator=(const ScriptMessageList&) = delete;

    void Append(ScriptMessageId* message);
    uint32_t Size() const { return m_Size; }
    ScriptMessageId* operator[](uint32_t index) const { return m_Data[index]; }
    ScriptMessageId** Data() { return m_Data; }

    // How many messages carry the interest-mask option; set by numbering.
    uint32_t GetInterestMaskMessageCount() const { return m_InterestMaskMessageCount; }
    void SetInterestMaskMessageCount(uint32_t count) { m_InterestMaskMessageCount = count; }

private:
    ScriptMessageId** m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_InterestMaskMessageCount = 0;
};

// The global list, created on first use.
ScriptMessageList& GetMessageList();
// Frees the global list (the messages themselves are static).
void CleanupMessageList();
// Null outside the numbered range.
ScriptMessageId* GetMessageByIndex(int32_t index);
uint32_t GetInterestMaskMessageCount();
