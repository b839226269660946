/*
 * Turns the command line into one option record that lives as long as the process and is handed
 * out by reference, so whoever holds it sees later changes. ParseCommandLineOptions fills most of
 * it; an absent or refused number leaves its field as it was. ApplyWindowModeOption and
 * ReadParentWindowOption query the command line again when called: the first writes its result
 * into the same record, the second answers only through its output parameters.
 */
#include "Platform/Windows/PlayerOptions.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Kits/Win32/Win32StartupInfo.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
PlayerShellOptions g_Options;
FILE* g_CleanedLogFile = nullptr;

// Returns false and leaves `out` untouched when the option is absent. Callers share one variable
// and put their range test behind &&, so a number left from an earlier option is never stored for
// a later one.
bool ReadIntOption(const char* name, int32_t& out)
{
    if (!HasCommandLineArgument(name))
        return false;
    out = static_cast<int32_t>(std::atol(GetFirstValueForCommandLineArgument(name)));
    return true;
}

bool WriteCleanedLog(LogType, const char* format, va_list args)
{
    if (g_CleanedLogFile == nullptr)
        return false;
    // The format ends the message with its own blank line.
    std::vfprintf(g_CleanedLogFile, format, args);
    // Flushed after each message because FatalErrorExit ends the process with _exit, which does
    // not write out stdio buffers.
    std::fflush(g_CleanedLogFile);
    return false;
}
} // namespace

PlayerShellOptions& GetPlayerShellOptions()
{
    return g_Options;
}

bool ParseCommandLineOptions()
{
    DebugBreakIfRequested(1);
    if (HasCommandLineArgument("silent-crashes") || HasCommandLineArgument("no-dialogs"))
        SetDialogsSuppressed(true);

    int32_t value = 0;
    if (ReadIntOption("screen-fullscreen", value))
        g_Options.screenFullscreenOverride = value;
    // Too small a size is dropped, not clamped: 299 leaves the width override as it was, 300 is
    // stored.
    if (ReadIntOption("screen-width", value) && value >= 300)
        g_Options.screenWidthOverride = value;
    if (ReadIntOption("screen-height", value) && value >= 200)
        g_Options.screenHeightOverride = value;
    if (ReadIntOption("screen-quality", value) && value > 0)
        g_Options.screenQualityOverride = value;
    if (ReadIntOption("adapter", value))
        g_Options.adapterIndex = value;
    // Monitors are numbered from 1 (0 means none); a negative number is no
    // monitor and is refused, which also keeps `value - 1` in range.
    if (ReadIntOption("monitor", value) && value >= 0)
        g_Options.monitorOverride = value - 1;
    if (HasCommandLineArgument("nographics"))
    {
        if (!IsBatchMode())
        {
            PrintfConsole("-nographics requires -batchmode");
            FatalErrorExit("Bad command line arguments");
        }
        g_Options.forcedRenderer = kNullDeviceRenderer;
    }
    if (HasCommandLineArgument("multidisplay"))
        g_Options.multiDisplay = true;
    // Tested before the cleaned log is opened: mode "w" empties an existing file, so a second
    // instance given the same path would otherwise wipe the running one's log.
    if (HasCommandLineArgument("single-instance") && IsAnotherInstanceRunning())
        return false;
    // The null test keeps a repeated parse from reopening the file and adding the listener twice.
    // If the file cannot be opened, no listener is added and start-up goes on.
    if (HasCommandLineArgument("cleanedLogFile") && g_CleanedLogFile == nullptr)
    {
        const char* path = GetFirstValueForCommandLineArgument("cleanedLogFile");
        g_CleanedLogFile = path[0] != '\0' ? std::fopen(path, "w") : nullptr;
        if (g_CleanedLogFile != nullptr)
            AddLogListener(&WriteCleanedLog);
    }
    if (HasCommandLineArgument("popupwindow"))
        g_Options.popupWindow = true;
    return true;
}

void ApplyWindowModeOption()
{
    const char* mode = GetFirstValueForCommandLineArgument("window-mode");
    int32_t fullscreenMode = -1;
    if (strcasecmp(mode, "exclusive") == 0)
        fullscreenMode = 0;
    else if (strcasecmp(mode, "borderless") == 0)
        fullscreenMode = 1;
    // No match, so the modes already in the record stay.
    if (fullscreenMode < 0)
        return;
    g_Options.d3d9FullscreenMode = fullscreenMode;
    g_Options.d3d11FullscreenMode = fullscreenMode;
}

void ReadParentWindowOption(uint32_t& outStyle, int32_t& outHeight, int32_t& outWidth, intptr_t& outParent)
{
    const char* value = GetFirstValueForCommandLineArgument("parentHWND");
    outWidth = 300;
    outHeight = 300;
    outStyle = 0;
    win32::StartupInfo info;
    win32::GetStartupInfo(info);
    // Width and height are taken together or not at all: one that is zero or the use-default mark
    // keeps 300 x 300 for both.
    bool sized = (info.flags & win32::kStartfUseSize) != 0 && info.width != 0 && info.height != 0 &&
                 info.width != win32::kUseDefault && info.height != win32::kUseDefault;
    if (sized)
    {
        outWidth = info.width;
        outHeight = info.height;
    }
    // This return leaves `outParent` unwritten, so the caller must set it before the call.
    if (strcasecmp(value, "delayed") == 0)
        return;
    outStyle = kWindowStyleChild | kWindowStyleVisible;
    // Base 0 lets the prefix choose the base: "500", "0x1F4" and "0764" all give 500.
    outParent = static_cast<intptr_t>(std::strtol(value, nullptr, 0));
    if (outParent == 0)
        ORVEX_ERROR("A valid value has to be passed to -parentHWND");
}
