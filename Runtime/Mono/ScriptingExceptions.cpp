#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Mono/MonoFunctionTable.h"
#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Threads/AtomicSafetyHandle.h"

namespace
{
void RaiseInvalidOperationText(const char* message)
{
    MonoException* exception = g_MonoFunctions.mono_get_exception_invalid_operation(message);
    g_MonoFunctions.mono_runtime_set_pending_exception(exception, 1);
}
} // namespace

void RaiseInvalidOperationException(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    RaiseInvalidOperationText(message);
}

void InstallScriptingExceptionRaisers()
{
    SetInvalidOperationExceptionRaiser(RaiseInvalidOperationText);
}
