#include "Platform/Windows/ShellStartupSteps.h"

#include <cstdlib>
#include <set>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Tess2/Tess2.h"
#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32Internet.h"
#include "Kits/Win32/Win32System.h"
#include "Kits/WinTrust/WinTrust.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/DisplayWindows.h"
#include "Platform/Windows/GLSystemSetup.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenServices.h"
#include "Platform/Windows/ShellServices.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "Runtime/PlayerLoop/Player/PlayerStartupSteps.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Text/FontPlatformHooks.h"
#include "Runtime/VR/VRServices.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"
#include "Runtime/Web/WebPlatformServices.h"

namespace
{
void PrintStartupError(const char* text)
{
    PrintfConsole("%s", text);
}

bool TryGetIntPreference(const char* key, int32_t& value)
{
    return PlayerPrefsTryGetInt(key, value, value);
}

// The graphics back ends load their system libraries through the kit's
// module table.
void* LoadSystemModule(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}

void* GetSystemModuleExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// The sprite outlines are triangulated by the tessellation kit.
void* CreateTessellator()
{
    return Tess2Create();
}
void AddTessellatorContour(void* tess, const float* xy, int32_t count)
{
    Tess2AddContour(static_cast<Tess2Tessellator*>(tess), xy, count);
}
bool RunTessellator(void* tess)
{
    return Tess2Tessellate(static_cast<Tess2Tessellator*>(tess));
}
const float* TessellatorVertices(void* tess, int32_t& vertexCount)
{
    return Tess2GetVertices(static_cast<Tess2Tessellator*>(tess), vertexCount);
}
const int32_t* TessellatorElements(void* tess, int32_t& triangleCount)
{
    return Tess2GetElements(static_cast<Tess2Tessellator*>(tess), triangleCount);
}
void DeleteTessellator(void* tess)
{
    Tess2Delete(static_cast<Tess2Tessellator*>(tess));
}
// The quality settings keep the chosen level in the preferences and re-apply
// the screen's resolution when anti-aliasing or vertical sync change.
void SetIntPreference(const char* key, int32_t value)
{
    PlayerPrefsSetInt(key, value);
}

void ReapplyResolution()
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->RequestCurrentResolution();
}

// The system's proxy list for the web layer, converted to UTF-8.
bool GetProxyList(CoreString& list)
{
    std::vector<uint16_t> units;
    if (!win32::GetCurrentUserProxyList(units))
        return false;
    return UTF16ToCoreString(units.data(), static_cast<uint32_t>(units.size()), list);
}

const WebPlatformServices kWebServices = {&GetProxyList};

// What the online services read of the machine and the preferences.
uint32_t ProcessorCount()
{
    int count = GetProcessorCount();
    return count > 0 ? uint32_t(count) : 0u;
}

uint32_t ProcessorFrequencyMHz()
{
    int frequency = GetProcessorFrequencyMHz();
    return frequency > 0 ? uint32_t(frequency) : 0u;
}

uint32_t PhysicalMemoryMB()
{
    int memory = GetPhysicalMemoryMB();
    return memory > 0 ? uint32_t(memory) : 0u;
}

float ScreenDpi()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

bool CurrentDisplayMode(int32_t& width, int32_t& height)
{
    win32::DevMode mode;
    if (!win32::EnumDisplaySettingsA(nullptr, win32::kEnumCurrentSettings, mode))
        return false;
    width = int32_t(mode.pelsWidth);
    height = int32_t(mode.pelsHeight);
    return true;
}

const WebServicesPlatform kServicesPlatform = {
    &PlayerPrefsGetString, &PlayerPrefsSetString, &GetOSVersionString, &GetProcessorName, &ProcessorCount,
    &ProcessorFrequencyMHz, &PhysicalMemoryMB, &GetDeviceModel, &GetHardwareIdentifier, &GetSystemLanguage,
    &ScreenDpi, &CurrentDisplayMode, &IsMultiTouchEnabled};

const QualitySettingsServices kQualityServices = {&TryGetIntPreference, &SetIntPreference, &ReapplyResolution};

// The settings' after-load step again: it takes the level stored in the
// preferences (a -screen-quality level among them, stored just before) and
// applies it.
void ApplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->AwakeAfterLoad(0);
}

int32_t QualityVSyncCount()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}

// The folder and every folder below it, each once.
void AddFontFolderTree(const PathString& folder, std::set<PathString>& seen, dynamic_array<CoreString>& folders)
{
    if (!IsDirectoryCreated(folder) || !seen.insert(folder).second)
        return;
    folders.push_back(folder);
    std::set<PathString> entries;
    GetFolderContents(folder, entries, 2, PathString());
    for (const PathString& entry : entries)
        if (IsDirectoryCreated(entry))
            AddFontFolderTree(entry, seen, folders);
}

// The system fonts: "fonts" under each data folder of the XDG base
// directories ($XDG_DATA_DIRS, then $XDG_DATA_HOME) and the legacy ".fonts"
// of the home folder, with their subfolders.
void GetSystemFontFolders(dynamic_array<CoreString>& folders)
{
    const char* home = std::getenv("HOME");
    const PathString homeFolder(home != nullptr ? home : "");
    dynamic_array<PathString> roots;
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const PathString dirs(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    for (const PathString& dir : SplitTextAtChar(dirs.c_str(), dirs.size(), ':'))
        roots.push_back(AppendPathComponent(dir, "fonts"));
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome != '\0')
        roots.push_back(AppendPathComponent(PathString(dataHome), "fonts"));
    else if (!homeFolder.empty())
        roots.push_back(AppendPathComponent(homeFolder, ".local/share/fonts"));
    if (!homeFolder.empty())
        roots.push_back(AppendPathComponent(homeFolder, ".fonts"));
    std::set<PathString> seen;
    for (const PathString& root : roots)
        AddFontFolderTree(root, seen, folders);
}

CoreString GetFontSmoothing()
{
    return GetRegistryStringUTF8("Control Panel\\Desktop", "FontSmoothing", CoreString("2"));
}

const FontPlatformHooks kFontPlatformHooks = {&GetSystemFontFolders, &GetFontSmoothing};

const TessellatorHooks kTessellatorHooks = {&CreateTessellator,   &AddTessellatorContour, &RunTessellator,
                                            &TessellatorVertices, &TessellatorElements,   &DeleteTessellator};
} // namespace

void InstallKitTessellator()
{
    SetTessellatorHooks(&kTessellatorHooks);
}

// The VR device reads the screen manager's orientation and asks for its
// own while it runs.
int32_t VRRequestedOrientation()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetRequestedOrientation() : 0;
}

int32_t VROrientation()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetOrientation() : 0;
}

void VRRequestOrientation(int32_t orientation)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetRequestedOrientation(orientation);
}

void InstallPlayerStartupSteps()
{
    PlayerStartupSteps steps;
    steps.printStartupError = &PrintStartupError;
    steps.cleanupCursors = &CleanupCursors;
    steps.tryGetIntPreference = &TryGetIntPreference;
    steps.shutdownInput = &ShutdownInput;
    steps.applyQualitySettings = &ApplyQualitySettings;
    // The scripting runtime stays up until the process ends (no
    // shutdownScripting step): the runtime build loaded here (the Boehm
    // collector's) waits two seconds in its JIT cleanup, at every exit, for
    // its own finalizer thread to park on its joinable list. The cleanup ends
    // that thread, which on its way out enters the runtime's list of pending
    // joinable threads; in this build nothing ever moves a runtime thread
    // from that list to the joinable one (the routine that does is compiled
    // in but has no caller; the other collector's thread detach calls it), so
    // mono_thread_cleanup waits out its timeout and warns "Waiting on threads
    // to park on joinable thread list timed out.". A host that only starts
    // the runtime and cleans it up waits the same; without the finalizer
    // thread (GC_DONT_GC) it returns at once. No entry point of the runtime
    // lets the host park the thread. Measured with the step filled
    // (ShutdownMono): a quit of the sample in batch mode takes 2.1 s from the
    // signal to the exit, 0.13 s without it.
    SetPlayerStartupSteps(steps);
    D3DSystemModules modules = {&LoadSystemModule, &GetSystemModuleExport};
    FillDisplayWindowModules(modules);
    SetD3DSystemModules(&modules);
    // The machine's Direct3D 12 is the system's vkd3d: "d3d12.dll" and
    // "dxgi.dll" exist when it opens (nothing is registered otherwise). The
    // registration only opens vkd3d and the Vulkan loader (0.5 ms); the
    // instance waits for the first factory or device.
    // ORVEX_VKD3D_LIBRARY names another file to open vkd3d from.
    if (const char* library = std::getenv("ORVEX_VKD3D_LIBRARY"))
        d3d12kit::SetVkd3dLibraryName(library);
    d3d12kit::RegisterD3D12KitModules();
    // The signature services the VR runtime checks its plug-in with.
    wintrust::RegisterWinTrustModules();
    InstallInputServices();
    InstallScreenServices();
    InstallCursorHooks();
    InstallKitTessellator();
    InstallKitGLSystem();
    SetFontPlatformHooks(&kFontPlatformHooks);
    // The shell fills it, not the wiring list: the player preferences and the
    // screen manager it answers from are the shell's own.
    SetQualitySettingsServices(&kQualityServices);
    SetWebPlatformServices(&kWebServices);
    SetWebServicesPlatform(&kServicesPlatform);
    PlayerLoopEnvironmentHooks loop = GetPlayerLoopEnvironmentHooks();
    loop.getQualityVSyncCount = &QualityVSyncCount;
    SetPlayerLoopEnvironmentHooks(loop);
    VRPlayerServices vr = GetVRPlayerServices();
    vr.getRequestedOrientation = &VRRequestedOrientation;
    vr.getOrientation = &VROrientation;
    vr.requestOrientation = &VRRequestOrientation;
    SetVRPlayerServices(vr);
}

bool HasSSE2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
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
