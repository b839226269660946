// The immediate-mode GUI module's registration (kModuleIMGUI): its
// initialise makes the GUI manager and the display states, its clean-up
// frees them. The GUI internal calls will be registered here beside it.

#include "Runtime/IMGUI/IMGUIWiring.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
ModuleEntryPoints IMGUIEntryPoints()
{
    ModuleEntryPoints entries;
    entries.initialize = &InitializeIMGUIModule;
    entries.cleanup = &ShutdownIMGUIModule;
    return entries;
}

const ModuleRegistration s_IMGUIModule(kModuleIMGUI, IMGUIEntryPoints());
} // namespace
