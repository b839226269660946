#pragma once

// The bases of the engine-wide settings and service objects. A GameManager
// lives in one or more slots of the manager table (ManagerTable.h) and takes
// itself out of every slot when it is destroyed. Global managers are stored in
// "globalgamemanagers", one per class; level managers belong to a scene.
// Neither base serializes a field of its own.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/EditorExtension.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"

class GameManager : public EditorExtension
{
public:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    ORVEX_DECLARE_CLASS(GameManager, EditorExtension)

    // Clears every manager-table slot that holds this manager.
    void CleanupBeforeDestroy() override;
    // Empty here; global and level managers answer their class name.
    const char* GetName() const override { return ""; }

    // Whether the manager has what it needs to be used; true unless a manager
    // says otherwise.
    virtual bool ManagerQuery() { return true; }
    // Called by the quit sequence on the networking managers.
    virtual void OnApplicationQuitHook() {}
    virtual void NetworkUpdateHook() {}

    // Every slot holding `manager` becomes null.
    static void RemoveFromManagerTable(const GameManager* manager);

    // No fields: only the root node.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

// Managers stored in "globalgamemanagers".
class GlobalGameManager : public GameManager
{
public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    ORVEX_DECLARE_CLASS(GlobalGameManager, GameManager)
    const char* GetName() const override { return GetClassName(); }
};

// Managers that belong to a scene (render, lightmap, occlusion and navigation
// settings).
class LevelGameManager : public GameManager
{
public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

    ORVEX_DECLARE_CLASS(LevelGameManager, GameManager)
    const char* GetName() const override { return GetClassName(); }
};

// The manager of a slot when it is of class T (or derives from it), else
// null: the accessors "Get" + class name answer through this.
template<class T>
T* GetManagerOfClass(int32_t slot)
{
    Object* manager = GetManagerFromTable(slot);
    if (manager == nullptr || !manager->IsDerivedFrom(T::GetTypeStatic()))
        return nullptr;
    return static_cast<T*>(manager);
}
