/*
 * Explains why a script class is unusable, finds source locations in managed stack traces and
 * constructs managed objects. The trace search calls the parser repeatedly with one shared
 * position and judges each file with IsProjectPath. The construction helpers all end in
 * InvokeDefaultConstructor and differ in whether an escaping exception is handed to the caller or
 * logged.
 */
#include "Runtime/Mono/ScriptingUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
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
        // This text has no place for a class name, so it returns before the formatting below.
        return CoreString("The referenced script on this Behaviour is missing!");
    default:
        return CoreString();
    }
    const char* name = className != nullptr && *className != '\0' ? className : "Unknown";
    // The first pass only measures. For code -3 and the name Foo the length is 37, so the buffer
    // gets 38 bytes to hold the terminator, and the returned string takes 37.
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
    // A position equal to the length is accepted and simply finds nothing. The outputs are written
    // only once a whole location has been found.
    if (stackTrace == nullptr || position > std::strlen(stackTrace))
        return false;
    const char* at = std::strstr(stackTrace + position, "(at ");
    if (at == nullptr)
        return false;
    const char* fileStart = at + 4;
    // A drive letter's colon right at the start is not the line's.
    const char* searchFrom = std::strlen(fileStart) > 2 ? fileStart + 2 : fileStart;
    // For "(at C:/a.cs:12)" the search starts after "C:", so the file is "C:/a.cs" and the line is
    // 12.
    const char* colon = std::strchr(searchFrom, ':');
    if (colon == nullptr)
        return false;
    file = CoreString(fileStart, CoreString::size_type(colon - fileStart));
    line = int32_t(std::strtol(colon + 1, nullptr, 10));
    // Leaving the position on the colon makes the next call search beyond this location. In "(at
    // A/b.cs:42)" at the start of a trace it becomes 10.
    position = size_t(colon - stackTrace);
    return true;
}

bool IsProjectPath(const char* path)
{
    // A drive letter (debug data of assemblies built elsewhere) is never ours.
    if (path == nullptr || std::strchr(path, ':') != nullptr)
        return false;
    // An empty path also counts as relative here and gives true.
    if (*path != '/')
        return true;
    const PathString current = DiskLayer::GetCurrentDirectory();
    const size_t length = current.size();
    // Once the prefix matches, the path has at least length characters, so reading path[length]
    // below stays within the string or on its terminator.
    if (length == 0 || std::strncmp(path, current.c_str(), length) != 0)
        return false;
    // Whole components only: "/work/game" does not hold "/work/gamedata/x".
    return current[length - 1] == '/' || path[length] == '/' || path[length] == '\0';
}

bool FindProjectSourceLocation(const char* stackTrace, int32_t& line, CoreString& file)
{
    size_t position = 0;
    // When the first location is a project path the result is false, but line and file already
    // hold that location.
    if (!ParseStackTraceLocation(stackTrace, position, line, file) || IsProjectPath(file.c_str()))
        return false;
    // Later locations are parsed into separate variables so that the first one survives when no
    // project path follows.
    int32_t laterLine = -1;
    CoreString laterFile;
    while (ParseStackTraceLocation(stackTrace, position, laterLine, laterFile))
    {
        if (laterFile.empty() || IsProjectPath(laterFile.c_str()))
        {
            line = laterLine;
            file = laterFile;
            break;
        }
    }
    return true;
}

int32_t Scripting::GetScriptTypeOfClass(MonoClass* klass)
{
    // The order of the tests decides the code: an abstract class derived from MonoBehaviour gives
    // -4 and a generic one -6, because inheritance is looked at last.
    if (klass == nullptr)
        return -7;
    if (g_MonoFunctions.mono_orvex_class_is_abstract(klass))
        return -4;
    if (g_MonoFunctions.mono_class_is_generic(klass) || g_MonoFunctions.mono_class_is_inflated(klass))
        return -6;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (IsSubclassOf(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviour;
    if (IsSubclassOf(klass, core.scriptableObject))
        return kScriptTypeScriptableObject;
    return -2;
}

void Scripting::InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    // Cleared before any return, so a caller never reads a stale exception when no constructor
    // runs.
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(object);
    void* iterator = nullptr;
    // Lists only the methods the class itself declares. Base constructors are not searched for; a
    // compiled constructor calls its base by itself.
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
    {
        const char* name = g_MonoFunctions.mono_method_get_name(method);
        MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
        if (signature == nullptr)
        {
            ORVEX_ERROR("Error looking up signature for method %s.%s", GetClassName(klass), name);
            // One unreadable signature does not end the search, as the constructor may still
            // follow.
            continue;
        }
        // The static constructor is named ".cctor", so the exact comparison leaves it out.
        if (std::strcmp(name, ".ctor") != 0 || g_MonoFunctions.mono_signature_get_param_count(signature) != 0)
            continue;
        if (g_MonoFunctions.mono_domain_get() == nullptr)
        {
            LogMessage("Thread is not attached to scripting runtime", 0, "", 0,
                       kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
            return;
        }
        MonoObject* thrown = nullptr;
        // Passing the address of thrown makes Mono store an escaping exception there instead of
        // treating it as unhandled.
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

MonoObject* Scripting::CreateObjectAndConstruct(MonoClass* klass, MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* object = klass != nullptr ? NewObject(klass) : nullptr;
    // A null object is fine here: the call then only clears the exception. A null result with no
    // exception therefore means that no object was made.
    InvokeDefaultConstructor(object, exception);
    // The object is returned even if its constructor threw, so check the exception before relying
    // on its state.
    return object;
}

MonoObject* Scripting::CreateObjectAndConstructLogged(MonoClass* klass)
{
    MonoObject* object = klass != nullptr ? NewObject(klass) : nullptr;
    RunDefaultConstructor(object);
    return object;
}
