#pragma once

// What the probes that show the player's main window on a real X server
// share: the player's start as far as the window system, the window's
// messages pumped as the player's frame does, and the main window opened at
// the command line's start-up resolution (-screen-width, -screen-height)
// through the screen manager.

#include <cstdio>

#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenServices.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

// The command line, the core, the start-up steps and frame hooks, the
// command-line options and the X window system, as the player starts them:
// 0, else the probe's exit code (2 options refused, 3 no X display).
inline int StartProbePlayer(int argc, char** argv)
{
    InitializeCommandLine(argc, argv);
    InitializePlayerCore();
    InstallPlayerStartupSteps();
    InstallPlayerFrameHooks();
    if (!ParseCommandLineOptions())
        return 2;
    if (!StartPlayerWindowSystem(false))
    {
        std::printf("no X display\n");
        return 3;
    }
    return 0;
}

inline void PumpProbeWindowMessages()
{
    win32::Message message;
    while (win32::PeekMessage(message, win32::kPmRemove))
        win32::DispatchMessage(message);
}

// The main window, windowed unless `fullscreenFromCommandLine` lets the
// command line choose; false when the start-up resolution cannot be applied.
inline bool OpenProbeMainWindow(bool fullscreenFromCommandLine = false)
{
    RegisterWindowClass("OrvexWndClass", &MainWindowProc, 0x2B);
    PlayerShellState& state = GetPlayerShellState();
    state.mainWindow = CreateMainWindow();
    const PlayerShellOptions& options = GetPlayerShellOptions();
    if (options.screenWidthOverride > 0)
        PlayerPrefsSetInt("Screenmanager Resolution Width", options.screenWidthOverride);
    if (options.screenHeightOverride > 0)
        PlayerPrefsSetInt("Screenmanager Resolution Height", options.screenHeightOverride);
    if (!fullscreenFromCommandLine)
        PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", 0);
    else if (options.screenFullscreenOverride >= 0)
        PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", options.screenFullscreenOverride);
    return ApplyStartupResolution();
}

// The engine started on the built-in resources of `resources` (a player's
// data folder, also the current folder) as the player's start-up reads
// them, with the probe's own player settings in their manager slot (company
// "Orvex Probe", `productName`).
inline PlayerSettings* StartProbeEngine(const char* resources, const char* productName)
{
    SetFileSystemCurrentDirectory(resources);
    if (GetPlayerPersistentObjectStore() == nullptr)
        CreatePlayerPersistentObjectStore();
    LoadDefaultResources(resources);
    InitializeEngine();
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->companyName = "Orvex Probe";
    settings->productName = productName;
    SetManagerInContext(kPlayerSettingsSlot, settings);
    return settings;
}
