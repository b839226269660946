#include "Runtime/ObjectModel/ScriptMessageId.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
ScriptMessageList* s_MessageList = nullptr;
} // namespace

ScriptMessageId::ScriptMessageId(const char* name, uint32_t options, const RuntimeTypeRecord* parameterType,
                                 const char* scriptParameterClassName)
    : ScriptMessageId(GetMessageList(), name, options, parameterType, scriptParameterClassName)
{
}

ScriptMessageId::ScriptMessageId(ScriptMessageList& list, const char* name, uint32_t options,
                                 const RuntimeTypeRecord* parameterType, const char* scriptParameterClassName)
    : m_Name(name), m_ScriptParameterClassName(scriptParameterClassName), m_MessageIndex(-1),
      m_ParameterType(parameterType), m_Options(options)
{
    list.Append(this);
}

ScriptMessageList::~ScriptMessageList()
{
    ORVEX_FREE(kMemPermanent, m_Data);
}

void ScriptMessageList::Append(ScriptMessageId* message)
{
    if (m_Size == m_Capacity)
    {
        uint32_t capacity = m_Capacity == 0 ? 64 : m_Capacity * 2;
        m_Data = static_cast<ScriptMessageId**>(ORVEX_REALLOC(kMemPermanent, m_Data, capacity * sizeof(*m_Data)));
        m_Capacity = capacity;
    }
    m_Data[m_Size++] = message;
}

ScriptMessageList& GetMessageList()
{
    if (s_MessageList == nullptr)
        s_MessageList = ORVEX_NEW(ScriptMessageList, kMemPermanent);
    return *s_MessageList;
}

void CleanupMessageList()
{
    ORVEX_DELETE(s_MessageList, kMemPermanent);
    s_MessageList = nullptr;
}

ScriptMessageId* GetMessageByIndex(int32_t index)
{
    ScriptMessageList& list = GetMessageList();
    if (index < 0 || static_cast<uint32_t>(index) >= list.Size())
        return nullptr;
    return list[static_cast<uint32_t>(index)];
}

uint32_t GetInterestMaskMessageCount()
{
    return GetMessageList().GetInterestMaskMessageCount();
}
