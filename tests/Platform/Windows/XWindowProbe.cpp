// The player's main window on a real X server, run from outside by
// x_window_check.sh under Xvfb: the engine without data, player settings
// with company "Orvex Probe" and product "Probe Window", the X window system
// and the X server's displays, the main window of the player's class, the
// null device, and the start-up resolution of the command line options
// (-screen-width, -screen-height, -screen-fullscreen) applied through the
// screen manager. Prints "window shown" and runs the message loop until a
// signal closes the window.

#include <cstdio>

#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenServices.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "tests/Support/ProbeWindow.h"

int main(int argc, char** argv)
{
    if (const int failed = StartProbePlayer(argc, argv))
        return failed;
    InitializeEngine();
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->companyName = "Orvex Probe";
    settings->productName = "Probe Window";
    SetManagerInContext(kPlayerSettingsSlot, settings);

    NullGfxDevice* device = new NullGfxDevice();
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);

    if (!OpenProbeMainWindow(true))
        return 4;
    std::printf("window shown\n");
    std::fflush(stdout);
    GetPlayerShellState().playerRunning = true;
    PlayerMainLoop();
    return 0;
}
