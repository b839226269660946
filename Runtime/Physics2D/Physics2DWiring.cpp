/*
 * Connects the 2D physics manager to the player loop. Installing creates the manager and then
 * fills two loop slots; uninstalling empties the slots first and the module interface after them.
 * The hooks look the manager up on each call, so they keep no pointer of their own that could
 * outlive it.
 */
#include "Runtime/Physics2D/Physics2DWiring.h"

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

namespace
{
void SetPhysics2DLoopSlots(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::Physics2DFixedUpdate] = installed ? &Physics2DFixedUpdateHook : nullptr;
    table[PlayerLoopSlot::Physics2DUpdate] = installed ? &Physics2DUpdateHook : nullptr;
}
} // namespace

void InstallPhysics2DWiring()
{
    CreatePhysics2DManager();
    SetPhysics2DLoopSlots(true);
}

void UninstallPhysics2DWiring()
{
    // The hooks leave the table before the interface is cleared, so the loop cannot enter the
    // module halfway through its removal.
    SetPhysics2DLoopSlots(false);
    if (GetPhysics2DManagerPtr() != nullptr)
        SetPhysics2DModuleInterface(nullptr);
}

void Physics2DFixedUpdateHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    // With no manager the hook does nothing, so a filled slot does not require one to exist.
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->FixedUpdate();
}

void Physics2DUpdateHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->Interpolate();
}
