// The internal calls of script logging: OrvexEngine.DebugLogHandler (the
// log calls of the scripts' Debug class), OrvexEngine.Debug (the developer
// console of the immediate-mode GUI module, and the log file), and
// OrvexEngine.OrvexLogWriter (the managed console's writer, whose text goes
// to the log's console output).
//
// Threading: the log calls may come from any thread attached to the
// scripting runtime; they touch the context object only on the main thread.
// The others run on the main thread.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/IMGUIModuleInterface.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The context's instance id on the main thread; 0 elsewhere, without
// reading the context.
int32_t ContextInstanceID(MonoObject* context)
{
    if (context == nullptr || !IsMainThread())
        return 0;
    Object* object = NativeObjectOf<Object>(context);
    return object != nullptr ? object->GetInstanceID() : 0;
}

uint32_t LogModeOfScriptLogType(int32_t type)
{
    switch (type)
    {
    case kLogTypeError:
        return kLogModeError;
    case kLogTypeWarning:
        return kLogModeWarning;
    case kLogTypeLog:
        return kLogModeLog;
    case kLogTypeException:
        return kLogModeScriptingException;
    case kLogTypeAssert:
    default:
        return kLogModeAssert;
    }
}

void Internal_Log(int32_t type, MonoString* message, MonoObject* context)
{
    Bindings::StringArgument text(message);
    ORVEX_REPORT_TEXT(LogModeOfScriptLogType(type) | kLogModeFromScripting, ContextInstanceID(context), text.c_str());
}

void Internal_LogException(MonoObject* exception, MonoObject* context)
{
    Scripting::LogException(exception, ContextInstanceID(context));
}

void ClearDeveloperConsole()
{
    if (IMGUIModuleInterface* gui = GetIMGUIModuleInterface())
        gui->ClearDeveloperConsole();
}

bool GetDeveloperConsoleVisible()
{
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    return gui != nullptr && gui->GetDeveloperConsoleVisible();
}

void SetDeveloperConsoleVisible(bool visible)
{
    if (IMGUIModuleInterface* gui = GetIMGUIModuleInterface())
        gui->SetDeveloperConsoleVisible(visible);
}

void OpenConsoleFile()
{
    OpenLogFileInShell();
}

// Whole texts only: the managed writer hands over complete lines, so each
// line reaches the console in one write. "\r\n" becomes "\n"; a lone "\r"
// (the end of a line written in two parts) is dropped.
void WriteStringToOrvexLog(MonoString* managedText)
{
    if (managedText == nullptr)
        return;
    Bindings::StringArgument text(managedText);
    const CoreString& source = text.Get();
    if (source.size() == 1 && source[0] == '\r')
        return;
    CoreString output;
    for (size_t i = 0; i < source.size(); ++i)
    {
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
            continue;
        output.push_back(source[i]);
    }
    ConsolePrintf("%s", output.c_str());
}

void RegisterDebugLogHandlerBindings()
{
    const BindingEntry entries[] = {
        {"Internal_Log", BindingFunction(&Internal_Log)},
        {"Internal_LogException", BindingFunction(&Internal_LogException)},
    };
    RegisterBindings("OrvexEngine.DebugLogHandler", entries);
}

void RegisterDebugBindings()
{
    const BindingEntry entries[] = {
        {"ClearDeveloperConsole", BindingFunction(&ClearDeveloperConsole)},
        {"get_developerConsoleVisible", BindingFunction(&GetDeveloperConsoleVisible)},
        {"set_developerConsoleVisible", BindingFunction(&SetDeveloperConsoleVisible)},
        {"OpenConsoleFile", BindingFunction(&OpenConsoleFile)},
    };
    RegisterBindings("OrvexEngine.Debug", entries);
}

void RegisterOrvexLogWriter()
{
    const BindingEntry entries[] = {
        {"WriteStringToOrvexLog", BindingFunction(&WriteStringToOrvexLog)},
    };
    RegisterBindings("OrvexEngine.OrvexLogWriter", entries);
}

const CoreInternalCallRegistration s_DebugLogHandler(kCallsDebug, RegisterDebugLogHandlerBindings, "DebugLogHandler");
const CoreInternalCallRegistration s_Debug(kCallsDebug, RegisterDebugBindings, "Debug");
const CoreInternalCallRegistration s_OrvexLogWriter(kCallsWWW, RegisterOrvexLogWriter, "OrvexLogWriter");
} // namespace
