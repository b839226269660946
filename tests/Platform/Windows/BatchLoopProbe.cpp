// The batch-mode part of the player's life, run from outside: the engine
// without data, the hidden batch window, the message loop with real frames
// (the core player-loop hooks and a time manager), and the quit sequence
// when a signal closes the window. The full start-up stops earlier today,
// at the settings managers its data folder must hold.
//
//   BatchLoopProbe -batchmode -nographics
// prints what the engine start registered, "loop running" after the third
// frame and exits 0 once the quit
// sequence ran ("player quitting") and the loop ended.

#include "Platform/Windows/BatchModeWindow.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerShell.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/TimeManager.h"

#include <cstdio>
#include <unistd.h>

namespace
{
int g_Frames = 0;

void CountFrame()
{
    if (++g_Frames == 3)
    {
        std::printf("loop running\n");
        std::fflush(stdout);
    }
}

void OnQuitting()
{
    std::printf("player quitting after %s frames\n", g_Frames >= 3 ? "several" : "too few");
}
} // namespace

int main(int argc, char** argv)
{
    // A loop that never ends must not outlive the test that reads its output.
    alarm(120);
    InitializeCommandLine(argc, argv);
    InitializePlayerCore();
    InstallPlayerFrameHooks();
    if (!IsBatchMode())
        return 2;
    InitializeEngine();
    int coreSlots = 0;
    for (PlayerLoopFunction hook : GetPlayerLoopHookTable().slots)
        coreSlots += hook != nullptr ? 1 : 0;
    std::printf("engine: %d core slots, modules %s\n", coreSlots,
                GetModuleCallbacks().initialized ? "initialised" : "missing");
    SetManagerInContext(kTimeManagerSlot,
                        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Order 8 holds no hook of its own.
    GetPlayerLoopHookTable().slots[8 - kFirstPlayerLoopOrder] = &CountFrame;
    GetGlobalCallbacks().playerQuitting.Register(&OnQuitting);

    PlayerShellState& state = GetPlayerShellState();
    state.batchWindow = CreateBatchModeWindow(u"probe");
    if (state.batchWindow == nullptr)
        return 3;
    state.playerRunning = true;
    const intptr_t code = PlayerMainLoop();
    state.batchWindow->Destroy();
    state.batchWindow = nullptr;
    PlayerShutdown();
    std::printf("loop ended with %d, quit %s\n", static_cast<int>(code), IsPlayerCleanupDone() ? "done" : "missing");
    std::fflush(stdout);
    PlayerFinalCleanup();
    return 0;
}
