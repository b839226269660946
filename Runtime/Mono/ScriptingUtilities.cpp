#include "Runtime/Mono/ScriptingUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

CoreString GetScriptErrorMessage(int32_t code, const char* className)
{
    const char* format = nullptr;
    switch (code)
    {
    case -1:
        format = "The class named '%s' is not yet initialized!";
        break;
    case -2:
        format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!";
        break;
    case -3:
        format = "The class named '%s' does not exist!";
        break;
    case -4:
        format = "The class named '%s' is abstract. The script class can't be abstract!";
        break;
    case -5:
        format = "The class named '%s' is an interface. The script can't be an interface!";
        break;
    case -6:
        format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!";
        break;
    case -7:
        return CoreString("The referenced script on this Behaviour is missing!");
    default:
        return CoreString();
    }
    const char* name = className != nullptr && *className != '\0' ? className : "Unknown";
    const int length = std::snprintf(nullptr, 0, format, name);
    dynamic_array<char> text(kMemString);
    text.resize_initialized(size_t(length) + 1);
    std::snprintf(text.data(), text.size(), format, name);
    return CoreString(text.data(), CoreString::size_type(length));
}

bool IsValidScriptType(int32_t code)
{
    return code >= 0 && code <= 2;
}

bool ParseStackTraceLocation(const char* stackTrace, size_t& position, int32_t& line, CoreString& file)
{
    if (stackTrace == nullptr || position > std::strlen(stackTrace))
        return false;
    const char* at = std::strstr(stackTrace + position, "(at ");
    if (at == nullptr)
        return false;
    const char* fileStart = at + 4;
    // A drive letter's colon right at the start is not the line's.
    const char* searchFrom = std::strlen(fileStart) > 2 ? fileStart + 2 : fileStart;
    const char* colon = std::strchr(searchFrom, ':');
    if (colon == nullptr)
        return false;
    file = CoreString(fileStart, CoreString::size_type(colon - fileStart));
    line = int32_t(std::strtol(colon + 1, nullptr, 10));
    position = size_t(colon - stackTrace);
    return true;
}

void Scripting::InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
    {
        const char* name = g_MonoFunctions.mono_method_get_name(method);
        MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
        if (signature == nullptr)
        {
            ORVEX_ERROR("Error looking up signature for method %s.%s", GetClassName(klass), name);
            continue;
        }
        if (std::strcmp(name, ".ctor") != 0 || g_MonoFunctions.mono_signature_get_param_count(signature) != 0)
            continue;
        if (g_MonoFunctions.mono_domain_get() == nullptr)
        {
            LogMessage("Thread is not attached to scripting runtime", 0, "", 0,
                       kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
            return;
        }
        MonoObject* thrown = nullptr;
        g_MonoFunctions.mono_runtime_invoke(method, object, nullptr, &thrown);
        if (exception != nullptr)
            *exception = thrown;
        return;
    }
}

void Scripting::RunDefaultConstructor(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogException(exception, 0);
}
