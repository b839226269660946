#pragma once

// The trees standing on a terrain: the prototypes (prefabs with their bend
// factor), the instances in normalised terrain coordinates (x and z 0..1
// across, y the height over the heightmap's vertical scale), and one render
// record per prototype for the tree renderer. Stored inside the detail
// database's stream as "m_TreeInstances" then "m_TreePrototypes" (after
// "m_WavingGrassSpeed"); a stored detail database of version 1 or older
// sets the scaled-prototype upgrade flag.
//
// After every operation that ends in ValidateTrees each position lies in
// 0..1 on every axis (NaN becomes 0) and each index names a prototype;
// operations that remove trees keep the others' order (scripts address
// trees by index).
//
// RefreshPrototypes builds one render record per prototype
// (Trees/TreePrototypeRenderData.h), reporting a missing prefab; the
// records' materials are freed when they are rebuilt and by
// DestroyRenderRecords (the owner's clean-up before it is destroyed).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Terrain/Trees/TreePrototypeRenderData.h"

class GameObject;
class TerrainData;

struct TreeInstance
{
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    ColorRGBA32 lightmapColor{255, 255, 255, 255};
    int32_t index = 0;
    // Not stored: the renderer's squared horizontal camera distance while it
    // sorts trees; copies carry it along.
    float temporaryDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
// Stored as 36 bytes; the record adds the camera distance.
static_assert(sizeof(TreeInstance) == 40, "a tree record is its stored form and the distance");

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};


class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner);
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    // The detail database's stream carries these two fields.
    template<class TransferFunction>
    void TransferInstancesAndPrototypes(TransferFunction& transfer);

    // Positions clamped into 0..1; trees of invalid prototypes removed with
    // one "Tree removed: invalid prototype %d" per distinct index, ascending.
    void ValidateTrees();
    // Rebuilds the render records (reporting missing prefabs) and notifies
    // the users 8.
    void RefreshPrototypes();
    // Frees the records' material copies and imposter materials.
    void DestroyRenderRecords();
    void SetTreePrototypes(const TreePrototype* prototypes, int32_t count);
    // ValidateTrees, then notify 2 (after the instance list was replaced).
    void UpdateTreeInstances();
    // Appends a tree re-seated on the ground; false with "Cannot add tree
    // instance: invalid prototype index %d" for an invalid index.
    bool AddTree(const TreeInstance& tree);
    // Removes the trees of `prototypeIndex` (-1 any) within `radius` of
    // (x, z), a tree at exactly the radius included; the count removed
    // (nothing is told when 0).
    int32_t RemoveTrees(float x, float z, float radius, int32_t prototypeIndex);
    void RecalculateTreePositions();
    // Overwrites one tree and sends the single-tree notification.
    void SetTreeInstance(int32_t index, const TreeInstance& tree);
    bool NeedUpgradeScaledTreePrototypes() const;
    // Prototypes are removed in the editor only: logs and changes nothing.
    void RemoveTreePrototype(int32_t index);

    int32_t GetTreeCount() const { return int32_t(m_Instances.size()); }
    dynamic_array<TreeInstance>& GetInstances() { return m_Instances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_Instances; }
    const dynamic_array<TreePrototype>& GetPrototypes() const { return m_Prototypes; }
    const dynamic_array<TreePrototypeRenderRecord>& GetRenderRecords() const { return m_RenderRecords; }
    TerrainData* GetOwner() const { return m_Owner; }
    bool GetScaledPrototypeUpgradeFlag() const { return m_UpgradeScaledPrototypes; }
    void SetScaledPrototypeUpgradeFlag(bool upgrade) { m_UpgradeScaledPrototypes = upgrade; }

private:
    float GroundHeight(float x, float z) const;
    int32_t OwnerID() const;
    void NotifyUsers(int32_t flags);

    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_Prototypes;
    dynamic_array<TreeInstance> m_Instances;
    dynamic_array<TreePrototypeRenderRecord> m_RenderRecords;
    bool m_UpgradeScaledPrototypes = false;
};
