#include "Runtime/Mono/ManagedMethodCall.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

bool ScriptingArguments::HasRoom()
{
    ORVEX_ERROR_RETURN(m_Count < kMaxArguments, false, "A managed method call takes at most %d arguments",
                       int(kMaxArguments));
    return true;
}

bool ScriptingArguments::AddObject(MonoObject* object)
{
    if (!HasRoom())
        return false;
    m_Arguments[m_Count++] = object;
    return true;
}

bool ScriptingArguments::AddString(const char* text)
{
    if (!HasRoom())
        return false;
    m_Arguments[m_Count++] =
        text != nullptr ? g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), text) : nullptr;
    return true;
}

bool ScriptingArguments::AddBool(uint8_t value)
{
    if (!HasRoom())
        return false;
    m_Bools[m_Count] = value != 0;
    m_Arguments[m_Count] = &m_Bools[m_Count];
    ++m_Count;
    return true;
}

ManagedMethodCall::ManagedMethodCall(MonoMethod* method, MonoObject* target, bool logException)
    : m_Method(method), m_Target(target), m_LogException(logException)
{
}

MonoObject* ManagedMethodCall::Invoke(MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (m_Method == nullptr)
        return nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(m_Method, m_Target, m_Arguments.GetArguments(), &thrown);
    if (thrown == nullptr)
        return result;
    if (m_LogException)
        Scripting::LogException(thrown, 0, nullptr);
    if (exception != nullptr)
        *exception = thrown;
    return nullptr;
}
