#include "Platform/Windows/PlayerMain.h"

#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale>

#include "Platform/Windows/BatchModeWindow.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenSelector.h"
#include "Platform/Windows/ScreenServices.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinErrors.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"

namespace
{
PlayerShellState g_ShellState;
PlayerStartedCallback g_StartedCallback = nullptr;

void NotifyPlayerStarted()
{
    if (g_StartedCallback != nullptr)
        g_StartedCallback();
}

const uint32_t kMainWindowClassStyle = 0x2B;
// The screen manager's window after graphics start-up.
const intptr_t kWindowGraphicsStarted = 1;

// The executable's file name without folder and extension.
CoreString ExecutableBaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    size_t length = dot != nullptr && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
    return CoreString(name, static_cast<CoreString::size_type>(length), kMemUtility);
}

CoreString ExecutablePath(const char* argv0)
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n > 0)
        return CoreString(buffer, static_cast<CoreString::size_type>(n), kMemUtility);
    return CoreString(argv0 != nullptr ? argv0 : "");
}

// The screen choices an earlier run stored and this command line does not
// override decide this run's window: one line says which and where they are.
void LogStoredScreenPreferences(const PlayerShellOptions& options)
{
    CoreString stored;
    char part[64];
    int32_t value = 0;
    if (options.screenWidthOverride <= 0 && PlayerPrefsTryGetInt("Screenmanager Resolution Width", 0, value))
    {
        snprintf(part, sizeof(part), "width %d", value);
        stored += part;
    }
    if (options.screenHeightOverride <= 0 && PlayerPrefsTryGetInt("Screenmanager Resolution Height", 0, value))
    {
        snprintf(part, sizeof(part), "%sheight %d", stored.empty() ? "" : ", ", value);
        stored += part;
    }
    if (options.screenFullscreenOverride < 0 && PlayerPrefsTryGetInt("Screenmanager Is Fullscreen mode", 0, value))
    {
        snprintf(part, sizeof(part), "%s%s", stored.empty() ? "" : ", ", value != 0 ? "full screen" : "windowed");
        stored += part;
    }
    if (!stored.empty())
        ConsolePrintf("Screen: %s, stored by an earlier run in \"%s\"; -screen-width, -screen-height and "
                      "-screen-fullscreen override them\n",
                      stored.c_str(), PlayerPrefsLocation().c_str());
}

void WriteScreenOverrides()
{
    const PlayerShellOptions& options = GetPlayerShellOptions();
    if (options.screenWidthOverride > 0)
        PlayerPrefsSetInt("Screenmanager Resolution Width", options.screenWidthOverride);
    if (options.screenHeightOverride > 0)
        PlayerPrefsSetInt("Screenmanager Resolution Height", options.screenHeightOverride);
    if (options.screenQualityOverride >= 0)
        PlayerPrefsSetInt("OrvexGraphicsQuality", options.screenQualityOverride);
    if (options.screenFullscreenOverride >= 0)
        PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", options.screenFullscreenOverride);
}

// A VR device whose splash is wanted takes the first scene: its splash
// screen loads it behind itself. False when the shell loads it.
bool HandFirstSceneToVRSplash()
{
    VRModuleInterface* vr = GetVRModuleInterface();
    if (vr == nullptr || !vr->IsSplashScreenActive())
        return false;
    vr->StartSplashScreen();
    return true;
}

// Steps 23 and 25 without batch mode; false when the screen selector was
// The first scene: behind the splash screen when it is enabled (its load
// queued with the activation held back; the frame step completes it), else
// loaded at once. No operation back (the VR layer took over): no splash.
void StartFirstScene(PlayerShellState& state)
{
    state.splashSceneLoading = false;
    GetGlobalCallbacks().beforeFirstSceneLoad.Invoke();
    if (HandFirstSceneToVRSplash())
    {
        SendApplicationPauseAndFocus();
        return;
    }
    if (IsSplashScreenEnabled())
    {
        state.firstSceneOperation = LoadFirstScene(true);
        if (state.firstSceneOperation == nullptr)
            return;
        // The queue's reference is borrowed; the frame step releases ours.
        state.firstSceneOperation->Retain();
        state.firstSceneOperation->SetAllowSceneActivation(false);
        state.splashSceneLoading = true;
        BeginSplashScreen();
        return;
    }
    LoadFirstScene(false);
    SendApplicationPauseAndFocus();
}

// cancelled (start-up ends, the shut-down runs).
bool StartWindowedPlayer(int32_t showCommand)
{
    PlayerShellState& state = g_ShellState;
    // Before the screen selector writes its defaults for missing choices.
    LogStoredScreenPreferences(GetPlayerShellOptions());
    if (!ShowScreenSelector())
        return false;
    int32_t monitor = GetPlayerShellOptions().adapterIndex;
    PlayerPrefsTryGetInt("OrvexSelectMonitor", monitor, monitor);
    int32_t x = 0;
    int32_t y = 0;
    if (GetDisplayPosition(monitor, x, y))
        MoveMainWindow(state.mainWindow, x, y);
    WriteScreenOverrides();
    if (IsInputInitialized())
        RetargetInput(state.mainWindow);
    else
        InitializeInput(state.mainWindow);
    RefreshDisplayList();
    if (!ApplyStartupResolution())
        FatalErrorExit("Failed to switch resolution");
    UpdateInputWindow(state.mainWindow, GetScreenManager() != nullptr && GetScreenManager()->IsFullscreen());
    InitializeTouchInput(state.mainWindow);
    StartFirstScene(state);
    SetAllowCursorLock(true);

    state.playerRunning = true;
    const char* parent = GetFirstValueForCommandLineArgument("parentHWND");
    bool hidden = HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow") ||
                  strcasecmp(parent, "delayed") == 0;
    ShowMainWindow(state.mainWindow, hidden, showCommand);
    NotifyPlayerStarted();
    PlayerMainLoop();
    ReleaseTaskbarList();
    return true;
}

// The scripting-runtime loader's messages join the start-up error text.
void PrintStartupText(const char* text)
{
    PrintfConsole("%s", text);
}

// The shut-down steps of a started engine.
void ShutdownStartedPlayer()
{
    PlayerShutdown();
    UnloadMono();
    CloseLogFile();
    CleanupCrashReporter();
    UnregisterWindowClass("OrvexWndClass");
}

// Steps 10-28: from the data folder to the shut-down; the exit code.
int32_t RunPlayer(int32_t argc, const char* const* argv, int32_t showCommand)
{
    PlayerShellState& state = g_ShellState;
    // 10-14: data folder, log file, crash reporting.
    CoreString dataFolder = GetDataFolderPath();
    CoreString logPath = InitializeLogFile(dataFolder.c_str());
    // The log file opens now, so that the start-up's own lines reach it.
    if (!logPath.empty())
        OpenLogFileRedirect();
    if (IsLowIntegrityProcess())
        ConsolePrintf("Process is running in low integrity mode...\n");
    if (dataFolder.empty())
    {
        const CoreString executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
        CoreString name = ExecutableBaseName(executable.c_str());
        PrintfConsole("There should be '%s_Data'\r\nfolder next to the executable", name.c_str());
        // The folder may exist without its files: the log names the one
        // missing (the dialog keeps its text).
        const CoreString unusable = DescribeUnusableDataFolder(executable.c_str());
        if (!unusable.empty())
            ConsolePrintf("%s\n", unusable.c_str());
        FatalErrorExit("Data folder not found");
    }
    SetupCrashReporter(logPath.c_str());

    // 15-17: scripting runtime, engine without graphics, single instance.
    // The crash entry is in place: the runtime chains to it.
    CoreString monoLibrary;
    CoreString monoFolder;
    GetMonoDllPath(monoLibrary, monoFolder);
    dynamic_array<CoreString> assemblies;
    CoreString managed = dataFolder;
    managed += "/Managed";
    assemblies.push_back(managed);
    CoreString config;
    if (monoFolder.empty())
    {
        assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
        config = kSystemMonoConfigFolder;
    }
    else
    {
        assemblies.push_back(monoFolder);
        config = monoFolder;
        config += "/etc";
    }
    SetMonoLoaderPrinter(&PrintStartupText);
    if (!LoadMono(assemblies, config, monoLibrary))
        FatalErrorExit("Failed to load mono");
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), dataFolder.c_str()))
        FatalErrorExit("Failed to initialize player");
    // Without its first scene the game would run an empty world.
    if (!CheckFirstSceneFile(dataFolder.c_str()))
        FatalErrorExit("Failed to initialize player");
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && settings->forceSingleInstance && IsAnotherInstanceRunning())
    {
        ShowErrorMessage("Player is already running");
        BringOtherInstanceToFront();
        ShutdownStartedPlayer();
        return 1;
    }

    // 18-22: window class, window, graphics.
    RegisterWindowClass("OrvexWndClass", &MainWindowProc, kMainWindowClassStyle);
    ApplyWindowModeOption();
    if (state.batchMode)
    {
        const PlayerWindowServices& services = GetPlayerWindowServices();
        char16_t title[1024];
        if (UTF8ToWide(services.productName != nullptr ? services.productName() : "", title,
                       sizeof(title) / sizeof(title[0])) == 0)
            title[0] = 0;
        state.batchWindow = CreateBatchModeWindow(title);
        if (state.batchWindow == nullptr)
            FatalErrorExit("Failed to create batch mode window.");
        if (!SetScreenManagerWindow(state.batchWindow->GetHandle()))
            FatalErrorExit("Failed to set screen manager window.");
        GetSingleInstance().SetAnsweringWindow(state.batchWindow->GetHandle());
    }
    else
    {
        state.mainWindow = CreateMainWindow();
        if (state.mainWindow == nullptr)
            FatalErrorExit("Failed to create window");
        GetSingleInstance().SetAnsweringWindow(state.mainWindow);
    }
    if (!PlayerInitEngineGraphics())
        FatalErrorExit("Failed to initialize player");
    win32::SetWindowLongPtr(state.batchMode ? state.batchWindow->GetHandle() : state.mainWindow, win32::kGwlpUserData,
                            kWindowGraphicsStarted, nullptr);

    // 23-25: first scene and the message loop.
    if (state.batchMode)
    {
        state.splashSceneLoading = false;
        GetGlobalCallbacks().beforeFirstSceneLoad.Invoke();
        if (!HandFirstSceneToVRSplash())
            LoadFirstScene(false);
        SendApplicationPauseAndFocus();
        state.playerRunning = true;
        NotifyPlayerStarted();
        PlayerMainLoop();
        state.batchWindow->Destroy();
        state.batchWindow = nullptr;
    }
    else
    {
        StartWindowedPlayer(showCommand);
    }

    // 26-28: shut-down; the start-up strings go with this scope, before the
    // final clean-up tears the memory manager down.
    ShutdownStartedPlayer();
    return 0;
}
} // namespace

PlayerShellState& GetPlayerShellState()
{
    return g_ShellState;
}

void SetPlayerStartedCallback(PlayerStartedCallback callback)
{
    g_StartedCallback = callback;
}

int PlayerMain(void* instance, int32_t argc, const char* const* argv, int32_t showCommand)
{
    // The Windows Runtime's functions, bound by name before anything else
    // (speech is unsupported without them).
    LoadWinRTFunctions();
    PlayerShellState& state = g_ShellState;
    // 1-6: numbers always with '.', the command line, the runtime.
    std::locale kept;
    std::locale::global(std::locale(kept, std::locale::classic(), std::locale::numeric));
    std::setlocale(LC_NUMERIC, "C");
    EnableDpiAwareness();
    InitializeCommandLine(argc, argv);
    InitializePlayerCore();
    InstallPlayerStartupSteps();
    InstallPlayerFrameHooks();
    SetInstanceHandle(instance);

    // 7-9: processor, options, batch mode.
    if (!HasSSE2())
    {
        PrintfConsole("This product requires a SSE2 capable CPU to run.");
        FatalErrorExit("SSE2 required");
    }
    if (!ParseCommandLineOptions())
    {
        // No dialog and exit code 0, but one line so a user sees why the
        // game did not start.
        PrintfConsole("Another instance of this game is running (-single-instance): this one ends.");
        PlayerFinalCleanup();
        return 0;
    }
    state.batchMode = IsBatchMode();
    StartPlayerWindowSystem(state.batchMode);

    const int32_t exitCode = RunPlayer(argc, argv, showCommand);
    std::locale::global(kept);
    PlayerFinalCleanup();
    return exitCode;
}
