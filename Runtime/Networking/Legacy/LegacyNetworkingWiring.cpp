/*
 * Connects the networking managers to the player loop and the script cache through free functions
 * that hold no state of their own. One switch serves both install and uninstall. Each step looks
 * its manager up when it runs, so with no manager present nothing happens.
 */
#include "Runtime/Networking/Legacy/LegacyNetworkingWiring.h"

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkScripting.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

namespace
{
void UpdateManagerOfSlot(int32_t slot)
{
    if (!IsPlayModeActiveThisFrame())
        return;
    if (GameManager* manager = GetManagerOfClass<GameManager>(slot))
        manager->NetworkUpdateHook();
}

// Both directions go through here so that whatever installing sets, uninstalling clears; a hook
// added here needs its null case as well.
void SetHooks(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::LegacyNetworkUpdate] = installed ? &LegacyNetworkUpdateStep : nullptr;
    table[PlayerLoopSlot::MasterServerUpdate] = installed ? &MasterServerUpdateStep : nullptr;
    MonoScriptCache::SetRPCRegistrationCallback(installed ? &RegisterScriptRPCName : nullptr);
    if (installed)
        InstallNetworkScripting();
    else
        UninstallNetworkScripting();
}
} // namespace

void LegacyNetworkUpdateStep()
{
    UpdateManagerOfSlot(kNetworkManagerSlot);
}

void MasterServerUpdateStep()
{
    UpdateManagerOfSlot(kMasterServerInterfaceSlot);
}

void RegisterScriptRPCName(const char* name)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->RegisterScriptRPC(name);
}

void InstallLegacyNetworkingWiring()
{
    SetHooks(true);
}

void UninstallLegacyNetworkingWiring()
{
    SetHooks(false);
}
