/*
 * Turns native error reports into managed exceptions that are left pending on the calling thread.
 * The printf-style raisers share one path: the macro gathers the arguments, RaiseFromImage formats
 * the text and builds the exception by name, and RaisePending hands it to the runtime. Two raisers
 * skip the formatting and use Mono's ready-made constructors instead. Control comes back to the
 * native caller after a raise, so that caller has to return by itself.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
constexpr size_t kMessageBufferSize = 5120;

void RaisePending(MonoException* exception)
{
    // The second argument, 1, lets this exception replace one that is already pending, so the last
    // raise before the return to managed code wins. A null exception leaves the pending state as
    // it was.
    if (exception != nullptr)
        g_MonoFunctions.mono_runtime_set_pending_exception(exception, 1);
}

void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* format, va_list args)
{
    char message[kMessageBufferSize];
    std::vsnprintf(message, sizeof(message), format, args);
    if (image == nullptr)
        return;
    RaisePending(g_MonoFunctions.mono_exception_from_name_msg(image, nameSpace, className, message));
}

// Takes finished text, not a format, so a percent sign in the message stays literal.
void RaiseInvalidOperationText(const char* message)
{
    RaisePending(g_MonoFunctions.mono_get_exception_invalid_operation(message));
}
} // namespace

// A macro because va_start has to run in the variadic function itself and name its last fixed
// parameter, which must therefore be called format. It expands to several statements and needs a
// function body of its own.
#define ORVEX_RAISE_FORMATTED(image, nameSpace, className)                                                             \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    RaiseFromImage((image), (nameSpace), (className), format, args);                                                   \
    va_end(args)

void Scripting::RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(g_MonoFunctions.mono_get_corlib(), nameSpace, className);
}

void Scripting::RaiseOutOfRangeException(const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(g_MonoFunctions.mono_get_corlib(), "System", "IndexOutOfRangeException");
}

void Scripting::RaiseNullExceptionFormatted(const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(g_MonoFunctions.mono_get_corlib(), "System", "NullReferenceException");
}

void Scripting::RaiseArgumentException(const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(g_MonoFunctions.mono_get_corlib(), "System", "ArgumentException");
}

void Scripting::RaiseInvalidOperationException(const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(g_MonoFunctions.mono_get_corlib(), "System", "InvalidOperationException");
}

void Scripting::RaiseOrvexException(const char* format, ...)
{
    ORVEX_RAISE_FORMATTED(GetCoreScriptingClasses().engineImage, "OrvexEngine", "OrvexException");
}

#undef ORVEX_RAISE_FORMATTED

void Scripting::RaiseNullException()
{
    RaiseManagedException("System", "NullReferenceException", "%s", "");
}

bool Scripting::RaiseIfNull(const void* pointer)
{
    if (pointer != nullptr)
        return false;
    RaiseManagedException("System", "NullReferenceException", "%s", "(null)");
    return true;
}

void Scripting::RaiseArgumentNullException(const char* parameterName)
{
    RaisePending(g_MonoFunctions.mono_get_exception_argument_null(parameterName));
}

void InstallScriptingExceptionRaisers()
{
    // The core keeps only this function pointer, so it can raise without depending on Mono.
    SetInvalidOperationExceptionRaiser(RaiseInvalidOperationText);
}

void UninstallScriptingExceptionRaisers()
{
    SetInvalidOperationExceptionRaiser(nullptr);
}
