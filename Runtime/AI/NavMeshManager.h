#pragma once

// The navigation runtime: the tile set, its query and the crowd, the
// navigation data instances and run-time links, reached through
// GetNavMeshManager. Until the scene's navigation settings class creates it,
// GetNavMeshManager answers null and the callers do nothing beyond their own
// records.
//
// Threading: main thread. Ownership: the manager owns its runtime; the data
// assets own the blobs its instances point into.

#include <cstdint>

class NavMeshData;

namespace orvex
{
class CrowdManager;
}

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Removes every instance and scene entry made from `data`.
    void RemoveAllInstancesOf(const NavMeshData* data);
    // Null while there is no crowd.
    orvex::CrowdManager* GetCrowdManager() const { return m_Crowd; }

private:
    orvex::CrowdManager* m_Crowd = nullptr;
};

// The manager, or null before it is created.
NavMeshManager* GetNavMeshManager();
