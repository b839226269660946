#pragma once

// orvex_terrain: terrains, their data and (later) their rendering, trees and
// wind. This header is the terrain data asset's: TerrainData (persistent
// id 156, a NamedObject) holds the splat database (SplatDatabase.h), the
// tree database (TreeDatabase.h), the detail database (DetailDatabase.h,
// whose stream carries the trees) and the heightmap (Heightmap.h), and the
// sorted set of game objects that use it.
//
// Change notification: every change goes to the users as a
// TerrainChangedFlags mask, sent to each user game object that still exists
// as the message "OnTerrainChanged" (int argument; scripts receive it as
// TerrainChangedFlags). Users are only removed explicitly.
//
// Life cycle: read (stored form "TerrainData": the name, "m_SplatDatabase",
// "m_DetailDatabase", "m_Heightmap", each with meta flag 1); on the loading
// thread the base map is generated when every texture it reads is loaded
// and the detail prototypes are marked dirty (their atlas packed there from
// the preload list when it resolves); CheckConsistency repairs the
// heightmap, trees and details; AwakeAfterLoad finishes the splat side,
// refreshes the detail and tree prototypes (the latter notifies 8),
// notifies 8, creates the physics height field and rebuilds every linked
// collider's shape. CleanupBeforeDestroy notifies 256 and destroys the
// generated textures. A routine in the engine's late clean-up list destroys
// every TerrainData left without its clean-up step.
//
// Stored data are game data: damaged parts are reset by the member that
// reads them, one error naming the asset and its file each.
//
// Threading: main thread, except the loading-thread step, which touches this
// asset's members only.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeDatabase.h"

class GameObject;

// The change mask of "OnTerrainChanged".
enum TerrainChangedFlags : int32_t
{
    kTerrainHeightsChanged = 1,
    kTerrainTreeInstancesChanged = 2,
    kTerrainHeightsChangedDelayedLOD = 4,
    kTerrainRebuildAll = 8,
    kTerrainDetailsChanged = 16,
    kTerrainDataWillBeDestroyed = 256,
};

class TerrainData : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    TerrainData(MemoryLabel label, ObjectCreationMode mode);
    ~TerrainData() override;

    ORVEX_DECLARE_CLASS(TerrainData, NamedObject)

    void AwakeAfterLoadOnLoadingThread() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // "OnTerrainChanged" with `flags` to every user game object found.
    void NotifyUsers(int32_t flags);
    // The same walk after one tree was replaced (flag 2).
    void NotifyTreeInstanceChanged(int32_t index);
    bool HasUser(const GameObject* user) const;
    void AddUser(const GameObject* user);
    void RemoveUser(const GameObject* user);
    const dynamic_array<int32_t>& GetUsers() const { return m_Users; }

    // The scripts' constructor: a registered asset with a 33 x 33 heightmap,
    // awoken with mode 4 (the managed wrapper is bound by the caller).
    static TerrainData* CreateFromScript();

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t> m_Users;
};
