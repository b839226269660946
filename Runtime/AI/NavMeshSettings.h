#pragma once

// The scene's navigation settings (level manager, slot 28): the navigation
// data baked for the scene. The class's initialisation creates the
// navigation manager and registers the scene callbacks (a loaded scene's
// data is added, shared with an earlier scene that names the same data; an
// unloaded scene's records go, and with the last record its instance;
// merged scenes relabel their records; instanced data counts as used for
// the unused-asset collection); its clean-up reverses each.
//
// Stored as version 2: "m_NavMeshData" ("PPtr<NavMeshData>").
//
// Threading: main thread.
//
// Persistent id 196.

#include "Runtime/AI/NavMeshData.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class NavMeshSettings : public LevelGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    NavMeshSettings(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    ORVEX_DECLARE_CLASS(NavMeshSettings, LevelGameManager)

    static void InitializeClass();
    static void CleanupClass();

    PPtr<NavMeshData> GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(PPtr<NavMeshData> data) { m_NavMeshData = data; }
    // Whether the reference names a live data asset.
    bool HasNavMeshData() const { return m_NavMeshData.Resolve() != nullptr; }

    // The scene callbacks (public for tests).
    static void OnSceneLoaded(int32_t scene, void* objects, int32_t loadMode);
    static void OnSceneUnloaded(int32_t scene);
    static void OnScenesMerged(int32_t source, int32_t destination);

private:
    PPtr<NavMeshData> m_NavMeshData;
};

// The settings in slot 28, or null.
NavMeshSettings* GetNavMeshSettings();
