// The transport module's registration. Its internal calls register nothing
// yet (the script calls come with the script-facing layer); its initialise
// and clean-up entries do nothing: the game's code starts and stops the
// transport itself.

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
void RegisterTransportInternalCalls() {}

void InitializeTransportModule() {}

void CleanupTransportModule() {}

ModuleEntryPoints TransportEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTransportInternalCalls;
    entries.initialize = &InitializeTransportModule;
    entries.cleanup = &CleanupTransportModule;
    return entries;
}

const ModuleRegistration s_TransportModule(kModuleTransportLayer, TransportEntryPoints());
} // namespace
