#include "Platform/Windows/PlayerFrame.h"

#include <poll.h>

#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlatformTime.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

namespace
{
const int32_t kRendererDirect3D9 = 1;
const uint32_t kDeviceLostSleepMs = 100;
// The splash screen's states past "showing": fading out, finished.
const int32_t kSplashFadingOut = 2;
const int32_t kSplashFinished = 3;
const float kSplashClosingFade = 0.5f;
const intptr_t kSplashLoadCompleted = 3;
// Messages posted from other threads wake no descriptor: the wait looks at
// the queue at least this often.
const int kPumpingPollMs = 10;

bool ShouldPoll(const PlayerShellState& state)
{
    return state.windowActive || (!state.quitCompleted && PlayerShouldKeepRunning()) ||
           GetPlayerPause() == kPlayerPauseRequested;
}

void Dispatch(const win32::Message& message)
{
    const PlayerWindowServices& services = GetPlayerWindowServices();
    if (services.dispatchPlayerMessage != nullptr)
    {
        services.dispatchPlayerMessage(message);
        return;
    }
    win32::TranslateMessage(message);
    win32::DispatchMessage(message);
}

// The frame step's quit; true when the step ends here.
bool QuitIfRequested(PlayerShellState& state)
{
    if (!IsApplicationQuitRequested())
        return false;
    if (state.shutdownCompleted || state.quitCompleted)
        return true;
    state.playerRunning = false;
    if (PlayerCleanup(false))
    {
        state.quitCompleted = true;
        win32::PostQuitMessage(0);
        return true;
    }
    state.playerRunning = true;
    return false;
}

void StepSplashScreenLoad(PlayerShellState& state)
{
    const PlayerWindowServices& services = GetPlayerWindowServices();
    GetPreloadManager().UpdatePreloading();
    auto splashState = [&services]
    { return services.getSplashScreenState != nullptr ? services.getSplashScreenState() : kSplashFinished; };
    if (services.drawSplashScreen != nullptr)
        services.drawSplashScreen(splashState() < kSplashFadingOut);
    if (splashState() >= kSplashFadingOut && state.firstSceneOperation != nullptr)
    {
        win32::SetWindowLongPtr(state.mainWindow, win32::kGwlpUserData, kSplashLoadCompleted, nullptr);
        state.firstSceneOperation->SetAllowSceneActivation(true);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        state.firstSceneOperation->Release();
        state.firstSceneOperation = nullptr;
        SendApplicationPauseAndFocus();
        if (services.restartSplashFade != nullptr)
            services.restartSplashFade(kSplashClosingFade);
    }
    if (splashState() == kSplashFinished)
        state.splashSceneLoading = false;
}
} // namespace

intptr_t PlayerMainLoop()
{
    PlayerShellState& state = GetPlayerShellState();
    win32::Message message;
    win32::PeekMessage(message, win32::kPmNoRemove);
    win32::TimeBeginPeriod(1);
    // SIGINT and SIGTERM close the top-level window from inside the loop.
    win32::InstallCloseSignalHandlers();
    message = win32::Message();
    while (message.message != win32::kWmQuit)
    {
        const bool got =
            ShouldPoll(state) ? win32::PeekMessage(message, win32::kPmRemove) : win32::GetMessage(message) != 0;
        if (got)
        {
            Dispatch(message);
            continue;
        }
        if (state.frameTimerId != 0)
        {
            win32::KillTimer(nullptr, state.frameTimerId);
            state.frameTimerId = 0;
        }
        PlayerFrameStep();
    }
    win32::RestoreCloseSignalHandlers();
    win32::TimeEndPeriod(1);
    return static_cast<intptr_t>(message.wParam);
}

void PlayerFrameStep()
{
    PlayerShellState& state = GetPlayerShellState();
    // The batch window's close runs the quit sequence without the shell's
    // flag: no frame may run on the engine it tore down.
    if (state.quitCompleted || IsPlayerCleanupDone())
        return;
    GfxDevice* device = GetMainGfxDevice();
    if (device != nullptr && device->GetRenderer() == kRendererDirect3D9 && !device->IsValidState())
        ThreadSleep(kDeviceLostSleepMs / 1000.0);
    if (QuitIfRequested(state))
        return;
    if (state.splashSceneLoading)
    {
        StepSplashScreenLoad(state);
        return;
    }
    if (GetPlayerPause() == kPlayerPaused)
    {
        GetGlobalCallbacks().pausedFrame.Invoke();
        return;
    }
    if (GetPlayerPause() == kPlayerPauseRequested)
        SetPlayerPaused(kPlayerPaused, true);
    const PlayerWindowServices& services = GetPlayerWindowServices();
    if (services.updateInputFrame != nullptr)
        services.updateInputFrame();
    SetPlayerLoopActive(true);
    PlayerLoop();
}

void FrameTimerProc(win32::WindowHandle, uint32_t, uintptr_t, uint32_t)
{
    PlayerFrameStep();
}

bool RequestPlayerQuit(bool postQuitMessage)
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.shutdownCompleted || state.quitCompleted)
        return true;
    state.playerRunning = false;
    if (!PlayerCleanup(false))
    {
        state.playerRunning = true;
        return false;
    }
    state.quitCompleted = true;
    if (postQuitMessage)
        win32::PostQuitMessage(0);
    return true;
}

void PlayerShutdown()
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.shutdownCompleted)
        return;
    if (!state.quitCompleted)
    {
        state.playerRunning = false;
        if (PlayerCleanup(false))
            state.quitCompleted = true;
        else
            state.playerRunning = true;
    }
    DestroyGfxDevice();
    state.shutdownCompleted = true;
    state.playerRunning = false;
}

void WaitPumpingMessages(Semaphore* semaphore)
{
    const int own = semaphore->GetDescriptor();
    if (own < 0)
    {
        semaphore->WaitForSignal();
        return;
    }
    bool quit = false;
    intptr_t quitCode = 0;
    while (!semaphore->TryWaitForSignal())
    {
        win32::WindowSystem* system = win32::GetWindowSystem();
        const int events = system != nullptr ? system->EventDescriptor() : -1;
        pollfd entries[2] = {{own, POLLIN, 0}, {events, POLLIN, 0}};
        poll(entries, events >= 0 ? 2 : 1, kPumpingPollMs);
        win32::Message message;
        while (win32::PeekMessage(message, win32::kPmRemove))
        {
            if (message.message == win32::kWmQuit)
            {
                quit = true;
                quitCode = static_cast<intptr_t>(message.wParam);
                continue;
            }
            Dispatch(message);
        }
    }
    if (quit)
        win32::PostQuitMessage(static_cast<int32_t>(quitCode));
}

void InstallPlayerFrameHooks()
{
    GetTimeSinceStartup();
    SetTimeManagerClock(&GetTimeSinceStartup);
    GfxDeviceHooks device = {};
    device.waitPumpingMessages = &WaitPumpingMessages;
    SetGfxDeviceHooks(&device);
}
