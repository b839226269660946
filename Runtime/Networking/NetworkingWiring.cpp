/*
 * Connects the transport to the player loop and to the game's managed code.
 * WriteTransportFrameSlot puts TransportStaticUpdate in the loop table and, the first time,
 * registers the pair of functions that keep s_StaticUpdate in step with the loaded assemblies.
 */
#include "Runtime/Networking/NetworkingWiring.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
ScriptingMethod s_StaticUpdate;
bool s_CacheRegistered = false;

void FindStaticUpdate()
{
    if (!IsMonoLoaded())
    {
        s_StaticUpdate = ScriptingMethod();
        return;
    }
    s_StaticUpdate = Scripting::FindMethod("OrvexEngine.Networking.dll", "OrvexEngine.Networking", "NetworkIdentity",
                                           "ORNetStaticUpdate");
}

void ForgetStaticUpdate()
{
    s_StaticUpdate = ScriptingMethod();
}
} // namespace

void TransportStaticUpdate()
{
    // The reactor is polled before the managed method check, so it runs even when no such method
    // was found.
    if (TransportHostManager* manager = TransportHostManager::GetIfExists())
        manager->GetRuntime().PollReactor();
    if (!s_StaticUpdate)
        return;
    ManagedMethodCall call(s_StaticUpdate);
    call.Invoke(nullptr);
}

void WriteTransportFrameSlot()
{
    if (!s_CacheRegistered)
    {
        // Found after every load of the assemblies, forgotten before each
        // unload.
        Scripting::RegisterClassCache(&FindStaticUpdate, &ForgetStaticUpdate);
        s_CacheRegistered = true;
        // Looks the method up right away, for assemblies that are loaded before the registration.
        FindStaticUpdate();
    }
    GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate] = &TransportStaticUpdate;
}

void ClearTransportFrameSlot()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::ORNetStaticUpdate] = nullptr;
}

void InstallNetworkingWiring()
{
    // Without a transport this publishes null, which leaves the slot empty.
    SetTransportModuleInterface(TransportHostManager::GetIfExists());
}

void UninstallNetworkingWiring()
{
    SetTransportModuleInterface(nullptr);
    ClearTransportFrameSlot();
}
