#pragma once

// The terrain physics module as the terrain module reaches it: it adds a
// terrain collider to a game object without the terrain module depending on
// physics. Installed in its slot (ModuleSlots.h) by the terrain physics
// module; while the slot is empty no collider is added.
//
// Threading: main thread.

class GameObject;
class Object;

class TerrainPhysicsModuleInterface
{
public:
    virtual ~TerrainPhysicsModuleInterface() {}
    // Adds a "TerrainCollider" to `gameObject` and, with `terrainData`, sets
    // the collider's terrain data.
    virtual void CreateTerrainCollider(GameObject& gameObject, Object* terrainData) = 0;
};
