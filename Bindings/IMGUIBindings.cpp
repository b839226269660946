// The immediate-mode GUI module's registration (kModuleIMGUI): its internal
// calls (RegisterIMGUIInternalCalls: Event, then GUIUtility); its initialise
// installs the module interface and the managed entry points, makes the GUI
// manager and the display states and lets the GUI read the screen's cursor
// lock; its clean-up undoes these.

#include "Bindings/IMGUIBindings.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIScripting.h"
#include "Runtime/IMGUI/IMGUIWiring.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
bool IsCursorLocked()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr && screen->GetCursorLockMode() == 1;
}

void RegisterIMGUIInternalCalls()
{
    RegisterIMGUIEventBindings();
    RegisterGUIUtilityBindings();
}

void InitializeModule()
{
    InitializeIMGUIScripting();
    GetGuiScriptEntryPoints().isCursorLocked = &IsCursorLocked;
    InitializeIMGUIModule();
}

void ShutdownModule()
{
    ShutdownIMGUIModule();
    ShutdownIMGUIScripting();
}

ModuleEntryPoints IMGUIEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterIMGUIInternalCalls;
    entries.initialize = &InitializeModule;
    entries.cleanup = &ShutdownModule;
    return entries;
}

const ModuleRegistration s_IMGUIModule(kModuleIMGUI, IMGUIEntryPoints());
} // namespace
