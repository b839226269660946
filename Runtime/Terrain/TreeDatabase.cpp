/*
 * Keeps a terrain's tree prototypes, the tree instances that name them by index, and one render
 * record per prototype. Most edits of the lists follow one path: change the list, run
 * ValidateTrees so that positions and indices hold again, then tell the terrain data's users with
 * a flag that says how much to rebuild. Prototype changes also go through RefreshPrototypes, which
 * frees the old records before it builds new ones. Heights come from the owner's heightmap, and
 * without an owner they are 0 and notifications are dropped.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
// Into 0..1; NaN as 0.
float Clamp01(float value)
{
    // The negated test also catches NaN, for which every comparison is false; a plain value < 0
    // would let NaN through to the return below.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// One error per distinct value, ascending.
void ReportEachOnce(dynamic_array<int32_t>& values, const char* format, int32_t context)
{
    // std::unique drops only adjacent equals, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
    // and is reported as 3 and 7. The caller's array is left reordered.
    std::sort(values.begin(), values.end());
    int32_t* end = std::unique(values.begin(), values.end());
    for (int32_t* at = values.begin(); at != end; ++at)
        ORVEX_REPORT(kLogModeError, context, format, *at);
}
} // namespace

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    // Seven fields make the 36 stored bytes: 12 for the position and 4 for each of the other six.
    // Their order is the stored layout, and temporaryDistance stays out of it.
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}
// The template bodies live in this .cpp, so other sources can link only against the stream kinds
// instantiated here.
INSTANTIATE_TERRAIN_TRANSFER(TreeInstance, Transfer)

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}
INSTANTIATE_TERRAIN_TRANSFER(TreePrototype, Transfer)

TreeDatabase::TreeDatabase(TerrainData* owner)
    : m_Owner(owner), m_Prototypes(kMemTerrain), m_Instances(kMemTerrain), m_RenderRecords(kMemTerrain)
{
}

TreeDatabase::~TreeDatabase() = default;

template<class TransferFunction>
void TreeDatabase::TransferInstancesAndPrototypes(TransferFunction& transfer)
{
    transfer.Transfer(m_Instances, "m_TreeInstances");
    transfer.Transfer(m_Prototypes, "m_TreePrototypes");
}
INSTANTIATE_TERRAIN_TRANSFER(TreeDatabase, TransferInstancesAndPrototypes)

int32_t TreeDatabase::OwnerID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

void TreeDatabase::NotifyUsers(int32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

float TreeDatabase::GroundHeight(float x, float z) const
{
    if (m_Owner == nullptr)
        return 0.0f;
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    // Dividing by the vertical scale gives the normalised height that positions store: a ground
    // height of 150 at a scale of 600 becomes 0.25.
    return heightmap.GetInterpolatedHeight(x, z) / heightmap.GetScale().y;
}

void TreeDatabase::ValidateTrees()
{
    const int32_t prototypes = int32_t(m_Prototypes.size());
    dynamic_array<int32_t> bad(kMemTempAlloc);
    uint32_t kept = 0;
    // Compacts in place, with kept as the next free slot. With two prototypes and indices 0, 5, 1,
    // the second tree is noted as bad, the third moves to slot 1 and the list shrinks to two,
    // still in order.
    for (uint32_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance& tree = m_Instances[i];
        tree.position = Vector3f(Clamp01(tree.position.x), Clamp01(tree.position.y), Clamp01(tree.position.z));
        if (tree.index < 0 || tree.index >= prototypes)
        {
            bad.push_back(tree.index);
            continue;
        }
        if (kept != i)
            m_Instances[kept] = tree;
        ++kept;
    }
    m_Instances.resize_uninitialized(kept);
    ReportEachOnce(bad, "Tree removed: invalid prototype %d", OwnerID());
}

void TreeDatabase::RefreshPrototypes()
{
    // The records own materials, so these are freed before the array is resized and refilled.
    DestroyRenderRecords();
    m_RenderRecords.resize_initialized(m_Prototypes.size());
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
    {
        const TreePrototype& prototype = m_Prototypes[i];
        if (prototype.prefab.Resolve() == nullptr)
            ORVEX_REPORT(kLogModeError, OwnerID(), "A tree couldn't be loaded because the prefab is missing.");
        // A missing prefab is reported but still gets its record, so record i keeps matching
        // prototype i.
        BuildTreePrototypeRenderData(m_RenderRecords[i], prototype, m_UpgradeScaledPrototypes);
    }
    NotifyUsers(kTerrainRebuildAll);
}

void TreeDatabase::DestroyRenderRecords()
{
    for (TreePrototypeRenderRecord& record : m_RenderRecords)
        DestroyTreePrototypeRenderData(record);
    m_RenderRecords.clear();
}

void TreeDatabase::SetTreePrototypes(const TreePrototype* prototypes, int32_t count)
{
    m_Prototypes.clear();
    for (int32_t i = 0; prototypes != nullptr && i < count; ++i)
        m_Prototypes.push_back(prototypes[i]);
    // Trees are checked against the new list before RefreshPrototypes notifies, so users never
    // rebuild with an index beyond it. An empty list, or a null pointer, removes every tree.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    NotifyUsers(kTerrainTreeInstancesChanged);
}

bool TreeDatabase::AddTree(const TreeInstance& tree)
{
    // Checked before the append, since ValidateTrees would otherwise remove the new tree again
    // while this still returned true.
    if (tree.index < 0 || tree.index >= int32_t(m_Prototypes.size()))
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Cannot add tree instance: invalid prototype index %d", tree.index);
        return false;
    }
    m_Instances.push_back(tree);
    TreeInstance& added = m_Instances[m_Instances.size() - 1];
    // The caller's y is ignored; the ground height at x and z replaces it.
    added.position.y = GroundHeight(added.position.x, added.position.z);
    ValidateTrees();
    NotifyUsers(kTerrainTreeInstancesChanged);
    return true;
}

int32_t TreeDatabase::RemoveTrees(float x, float z, float radius, int32_t prototypeIndex)
{
    const float radiusSquared = radius * radius;
    dynamic_array<TreeInstance> kept(kMemTerrain);
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - x, dz = tree.position.z - z;
        // Compares squares to avoid a root, in normalised units: with radius 0.1, a tree 0.03 and
        // 0.04 away gives 0.0025 against 0.01 and is removed.
        if ((prototypeIndex != -1 && prototypeIndex != tree.index) || radiusSquared < dx * dx + dz * dz)
            kept.push_back(tree);
    }
    const int32_t removed = int32_t(m_Instances.size() - kept.size());
    if (removed == 0)
        return 0;
    m_Instances = kept;
    ValidateTrees();
    NotifyUsers(kTerrainTreeInstancesChanged);
    return removed;
}

void TreeDatabase::RecalculateTreePositions()
{
    // Only y is sampled again; x and z stay, so trees follow a changed heightmap.
    for (TreeInstance& tree : m_Instances)
        tree.position.y = GroundHeight(tree.position.x, tree.position.z);
    ValidateTrees();
    NotifyUsers(kTerrainTreeInstancesChanged);
}

void TreeDatabase::SetTreeInstance(int32_t index, const TreeInstance& tree)
{
    if (index < 0 || uint32_t(index) >= m_Instances.size())
        return;
    m_Instances[uint32_t(index)] = tree;
    if (m_Owner != nullptr)
        m_Owner->NotifyTreeInstanceChanged(index);
}

bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_UpgradeScaledPrototypes)
        return false;
    for (const TreePrototype& prototype : m_Prototypes)
    {
        GameObject* prefab = prototype.prefab.Resolve();
        Transform* transform = prefab != nullptr ? static_cast<Transform*>(prefab->QueryTransform()) : nullptr;
        if (transform == nullptr)
            continue;
        // The squared length is compared with the squared tolerance, so a scale counts as changed
        // once it is more than 0.00001 from one: (1, 1, 1.1) gives about 0.01 and returns true.
        if (SqrMagnitude(transform->GetLossyScale() - Vector3f(1.0f, 1.0f, 1.0f)) > 0.00001f * 0.00001f)
            return true;
    }
    return false;
}

void TreeDatabase::RemoveTreePrototype(int32_t index)
{
    (void)index;
    ORVEX_REPORT(kLogModeError, OwnerID(), "only implemented in editor");
}
