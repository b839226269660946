#include "Runtime/ObjectModel/Managers/GameManager.h"

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_GameManagerType;
RuntimeTypeRecord s_GlobalGameManagerType;
RuntimeTypeRecord s_LevelGameManagerType;

void RegisterGameManagers(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_GameManagerType, &EditorExtension::GetTypeStatic(), "GameManager", 9,
                                 static_cast<int32_t>(sizeof(GameManager)), nullptr);
    registry.RegisterObjectClass(&s_GlobalGameManagerType, &s_GameManagerType, "GlobalGameManager", 6,
                                 static_cast<int32_t>(sizeof(GlobalGameManager)), nullptr);
    registry.RegisterObjectClass(&s_LevelGameManagerType, &s_GameManagerType, "LevelGameManager", 3,
                                 static_cast<int32_t>(sizeof(LevelGameManager)), nullptr);
}

StaticTypeRegistration s_GameManagerRegistration(RegisterGameManagers);
} // namespace

const RuntimeTypeRecord& GameManager::GetTypeStatic()
{
    return s_GameManagerType;
}

const RuntimeTypeRecord& GlobalGameManager::GetTypeStatic()
{
    return s_GlobalGameManagerType;
}

const RuntimeTypeRecord& LevelGameManager::GetTypeStatic()
{
    return s_LevelGameManagerType;
}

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
    for (Object*& slot : table.managers)
    {
        if (slot == manager)
            slot = nullptr;
    }
}
