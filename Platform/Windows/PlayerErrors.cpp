#include "Platform/Windows/PlayerErrors.h"

#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "Kits/Win32/Win32Dialogs.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
enum
{
    kPrintfConsoleSize = 2048,
    kWindowIconResource = 103,
};

CoreString* g_StartupErrorText = nullptr;
bool g_DialogsSuppressed = false;
void* g_InstanceHandle = nullptr;

void FreeStartupErrorText(void*)
{
    ORVEX_DELETE(g_StartupErrorText, kMemUtility);
    g_StartupErrorText = nullptr;
}
StaticRegistration s_StartupErrorTextRegistration("StartupErrorText", nullptr, FreeStartupErrorText);
} // namespace

void PrintfConsole(const char* format, ...)
{
    char text[kPrintfConsoleSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ConsolePrintf("%s\n", text);
    if (g_StartupErrorText == nullptr)
        g_StartupErrorText = ORVEX_NEW(CoreString, kMemUtility, kMemUtility);
    if (!g_StartupErrorText->empty())
        *g_StartupErrorText += "\r\n";
    *g_StartupErrorText += text;
}

CoreString GetStartupErrorText()
{
    return g_StartupErrorText != nullptr ? *g_StartupErrorText : CoreString();
}

void ClearStartupErrorText()
{
    FreeStartupErrorText(nullptr);
}

void ShowErrorMessage(const char* text)
{
    if (g_DialogsSuppressed)
        return;
    if (g_StartupErrorText != nullptr && !g_StartupErrorText->empty())
        win32::ShowErrorDialog("Error", text, g_StartupErrorText->c_str());
    else
        win32::MessageBox(text, "Fatal error", win32::kMessageBoxIconError);
}

void FatalErrorExit(const char* reason)
{
    ShowErrorMessage(reason);
    std::fflush(nullptr);
    CloseLogFile();
    _exit(1);
}

void SetDialogsSuppressed(bool suppressed)
{
    g_DialogsSuppressed = suppressed;
}

bool AreDialogsSuppressed()
{
    return g_DialogsSuppressed;
}

void SetInstanceHandle(void* instance)
{
    g_InstanceHandle = instance;
}

void* GetInstanceHandle()
{
    return g_InstanceHandle;
}

uint16_t RegisterWindowClass(const char* name, win32::WindowProcedure procedure, uint32_t classStyle)
{
    win32::WindowClassDesc desc;
    desc.name = name;
    desc.procedure = procedure;
    desc.style = classStyle;
    desc.instance = g_InstanceHandle;
    desc.iconResource = kWindowIconResource;
    int32_t error = 0;
    uint16_t atom = win32::RegisterClass(desc, &error);
    if (atom == 0)
    {
        SetLastWinError(error);
        ConsolePrintf("Failed to register window class %s: %s\n", name != nullptr ? name : "",
                      WinErrorToString(error).c_str());
    }
    return atom;
}

bool UnregisterWindowClass(const char* name)
{
    int32_t error = 0;
    bool removed = win32::UnregisterClass(name, g_InstanceHandle, &error);
    if (!removed)
        SetLastWinError(error);
    return removed;
}

void EnableDpiAwareness()
{
}

void DebugBreakIfRequested(uint32_t flags)
{
    if ((flags & 1) != 0 && HasCommandLineArgument("dbgbreak"))
        raise(SIGTRAP);
}
