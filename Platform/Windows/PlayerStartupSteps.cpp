/*
 * Hands the start-up code a table of this platform's functions, which it can then call through
 * pointers. InstallPlayerStartupSteps fills and registers the table, then installs the input and
 * screen services. The device step sets its hooks and parses its arguments before it creates the
 * device, while the scene and archive steps forward to the runtime. Several functions have empty
 * bodies here, so calling them changes nothing.
 */
#include "Platform/Windows/PlayerStartupSteps.h"

#include <cstdlib>

#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenServices.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/PlayerDataArchive.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerStartupSteps.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"
#include "Runtime/Serialization/Store/StoreHooks.h"

namespace
{
void PrintStartupError(const char* text)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    PrintfConsole("%s", text);
}

// The console tells when the folder has no archive; loose files serve then.
void InstallDataArchive(const char* dataFolder)
{
    InstallPlayerDataArchive(dataFolder);
}

// Behind the splash screen the scene's load operation is still queued; the
// queue holds its reference.
AsyncOperation* LoadPlayerFirstScene(bool async)
{
    Scene* scene = GetSceneManager().LoadFirstScene(async);
    // A null result means there is no operation to wait for: the scene was loaded synchronously,
    // or there was none.
    if (!async || scene == nullptr)
        return nullptr;
    return FindSceneLoadOperation(scene);
}

bool TryGetIntPreference(const char* key, int32_t& value)
{
    // The caller's value is passed by value as the default and by reference as the result, so it
    // comes back unchanged when the default is used.
    return PlayerPrefsTryGetInt(key, value, value);
}

// The player settings' defaults; the record's own without settings.
void GetPlayerScreenDefaults(StartupScreenDefaults& out)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    out.defaultScreenWidth = settings->defaultScreenWidth;
    out.defaultScreenHeight = settings->defaultScreenHeight;
    out.defaultIsFullScreen = settings->defaultIsFullScreen;
    out.defaultIsNativeResolution = settings->defaultIsNativeResolution;
}
} // namespace

void InstallPlayerStartupSteps()
{
    PlayerStartupSteps steps;
    steps.printStartupError = &PrintStartupError;
    steps.installDataArchive = &InstallDataArchive;
    steps.installSceneLoading = &InstallPlayerSceneLoading;
    steps.cleanupSceneLoading = &CleanupPlayerSceneLoading;
    steps.cleanupCursors = &CleanupCursors;
    steps.loadFirstScene = &LoadPlayerFirstScene;
    steps.initializeGfxDevice = &InitializePlayerGfxDevice;
    steps.destroyGfxDevice = &DestroyPlayerGfxDevice;
    steps.tryGetIntPreference = &TryGetIntPreference;
    steps.getScreenDefaults = &GetPlayerScreenDefaults;
    steps.shutdownInput = &ShutdownInput;
    SetPlayerStartupSteps(steps);
    InstallInputServices();
    InstallScreenServices();
}

void LoadWinRTEntryPoints() {}

bool HasSSE2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    // Other processors have no SSE2 to ask about; true lets a caller's check pass there.
    return true;
#endif
}

CoreString GetLocalLowFolder()
{
    return GetLocalLowAppDataFolder();
}

bool IsAnotherInstanceRunning()
{
    return GetSingleInstance().IsAnotherInstanceRunning();
}

void BringOtherInstanceToFront()
{
    GetSingleInstance().ActivateOtherInstance();
}

void ReleaseTaskbarList() {}

void ReleaseCursorForCrash() {}

void MoveMainWindow(void*, int32_t, int32_t) {}

void RefreshDisplayList() {}

void SetAllowCursorLock(bool) {}

bool InitializePlayerGfxDevice()
{
    GfxDeviceHooks hooks{};
    // The hooks are in place before InitializeGfxDevice, so its start-up errors already have a
    // printer. The arguments are parsed before it as well, because they can no longer influence a
    // device that exists.
    hooks.printStartupError = &PrintStartupError;
    SetGfxDeviceHooks(&hooks);
    ParseGfxDeviceArgs();
    if (InitializeGfxDevice(0) == nullptr)
        return false;
    // Vertex formats shared with the device exist only once it does.
    ResolveStaticVertexFormats();
    return true;
}

void DestroyPlayerGfxDevice()
{
    DestroyGfxDevice();
}

void InstallPlayerSceneLoading()
{
    InstallSceneLoading();
}

void CleanupPlayerSceneLoading()
{
    CleanupSceneLoading();
}
