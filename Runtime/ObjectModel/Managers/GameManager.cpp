/*
 * Removes a manager from the table on destruction, so that no slot keeps pointing to a dead
 * object.
 */
#include "Runtime/ObjectModel/Managers/GameManager.h"

#include "Runtime/ObjectModel/Managers/ManagerTable.h"

ORVEX_IMPLEMENT_CLASS(GameManager, 9, .isAbstract = true)
ORVEX_IMPLEMENT_CLASS(GlobalGameManager, 6, .isAbstract = true)
ORVEX_IMPLEMENT_CLASS(LevelGameManager, 3, .isAbstract = true)

void GameManager::CleanupBeforeDestroy()
{
    EditorExtension::CleanupBeforeDestroy();
    RemoveFromManagerTable(this);
}

void GameManager::RemoveFromManagerTable(const GameManager* manager)
{
    if (manager == nullptr)
        return;
    ManagerTable& table = GetManagerTable();
    // The walk goes on after a match because one manager may fill several slots.
    for (Object*& slot : table.managers)
    {
        if (slot == manager)
            slot = nullptr;
    }
}
