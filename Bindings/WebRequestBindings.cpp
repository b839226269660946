// The web request module's registration: its start-up and shutdown are the
// request runtime's (Runtime/Web/Requests/WebRequest.h); the script classes'
// internal calls join its registration entry, which registers none yet.

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Web/Requests/WebRequest.h"

namespace
{
void RegisterWebRequestInternalCalls() {}

ModuleEntryPoints WebRequestEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterWebRequestInternalCalls;
    entries.initialize = &InitializeWebRequests;
    entries.cleanup = &ShutdownWebRequests;
    return entries;
}

const ModuleRegistration s_WebRequestsModule(kModuleWebRequests, WebRequestEntryPoints());
} // namespace
