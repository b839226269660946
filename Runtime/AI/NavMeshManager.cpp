#include "Runtime/AI/NavMeshManager.h"

namespace
{
NavMeshManager* s_Manager = nullptr;
} // namespace

NavMeshManager::NavMeshManager() = default;
NavMeshManager::~NavMeshManager() = default;

void NavMeshManager::RemoveAllInstancesOf(const NavMeshData*)
{
}

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}
