/*
 * Fills the slot through which the terrain adds colliders without linking to physics. One heap
 * object, s_Module, implements the interface, and s_Wired records whether the slot should hold it.
 * Creation and wiring may come in either order; both end with the same object in the slot.
 */
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainPhysicsModuleInterface.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
class TerrainPhysicsModule : public TerrainPhysicsModuleInterface
{
public:
    void CreateTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        // The component is added even when there is no terrain data; the type checks guard the
        // static casts below.
        Component* component = AddComponentByClassName(gameObject, "TerrainCollider", nullptr);
        if (component == nullptr || terrainData == nullptr || !component->IsDerivedFrom(TerrainCollider::GetTypeStatic()))
            return;
        if (terrainData->IsDerivedFrom(TerrainData::GetTypeStatic()))
            static_cast<TerrainCollider*>(component)->SetTerrainData(
                PPtr<TerrainData>(static_cast<TerrainData*>(terrainData)));
    }
};

TerrainPhysicsModule* s_Module = nullptr;
bool s_Wired = false;
} // namespace

void CreateTerrainPhysicsModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(TerrainPhysicsModule, kMemTerrainPhysics);
    // A module destroyed and made again while wired goes back into the slot here, since destroying
    // leaves s_Wired set.
    if (s_Wired)
        SetTerrainPhysicsModuleInterface(s_Module);
}

void DestroyTerrainPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    // The slot is emptied before the delete, and only if it still holds this object.
    if (GetTerrainPhysicsModuleInterface() == s_Module)
        SetTerrainPhysicsModuleInterface(nullptr);
    ORVEX_DELETE(s_Module, kMemTerrainPhysics);
    s_Module = nullptr;
}

void InstallTerrainPhysicsWiring()
{
    // The player wires before the modules' initialise entries run: the
    // object is made here then, and the initialise entry finds it.
    CreateTerrainPhysicsModule();
    s_Wired = true;
    SetTerrainPhysicsModuleInterface(s_Module);
}

void UninstallTerrainPhysicsWiring()
{
    // The object itself stays alive; DestroyTerrainPhysicsModule frees it.
    s_Wired = false;
    SetTerrainPhysicsModuleInterface(nullptr);
}
