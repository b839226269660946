#pragma once

// A component that makes every renderer in its game object's hierarchy sort
// as one unit: the group has its own sorting layer and order, and inside it
// every renderer and nested group gets a rank that follows layer and order at
// each level, depth first, nested groups keeping their members right after
// their own rank.
//
// Membership and ranks live in two words:
//   - the group's membership word: bits 0-19 the enclosing group's index
//     (kNoSortingGroup for a root), bits 20-31 its rank inside that group;
//   - the renderer's sorting-group word (Renderer.h): bits 12-31 the index
//     of its root group, bits 0-11 its rank.
// A group is registered (in the manager's list, its index its position) while
// it is enabled and active. Every change (layer, order, registration, a new
// parent, load) runs the status update, which queues the group, the group
// that encloses it, or lets its members go; the per-frame update
// (UpdateSortingGroups, player-loop slot 88) rebuilds each queued root once
// and refreshes the root records (position, (1, 1, 1), sort key) that the
// render-scene preparation copies. More than 4095 renderers and groups under
// one root are refused with an error and keep their ranks.
//
// Threading: main thread (component callbacks and the player-loop hook).
//
// Persistent id 210, a Behaviour. Stored form: the Behaviour fields, then
// "m_SortingLayer" (SInt16, the layer's value, not its unique id) and
// "m_SortingOrder" (SInt16), aligned.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Component;
class Renderer;

inline constexpr uint32_t kNoSortingGroup = 0xFFFFF;
inline constexpr uint32_t kSortingGroupMemberLimit = 4095;

// ((layer + 0x8000) << 16) | (order + 0x8000), compared unsigned.
inline uint32_t PackSortingKey(int32_t layer, int32_t order)
{
    return (uint32_t(layer + 0x8000) << 16) | (uint32_t(order + 0x8000) & 0xFFFFu);
}

// The value of the sorting layer with the unique id; false, with "Invalid
// layer id. ..." logged, for an id the tag manager does not know.
bool SortingLayerValueFromUniqueID(uint32_t uniqueID, int16_t& outValue);

class SortingGroup : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    SortingGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(SortingGroup, Behaviour)

    // Class callbacks: the manager, and the "OnTransformChanged" handler.
    static void InitializeClass();
    static void CleanupClass();
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void ResetFromContext() override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // An id the tag manager does not know logs "Invalid layer id. ..." and
    // stores nothing; an unknown name is id 0, the default layer.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingLayerName(const CoreString& name);
    uint32_t GetSortingLayerID() const;
    CoreString GetSortingLayerName() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    // Nothing happens when the order does not change.
    void SetSortingOrder(int16_t order);
    uint32_t GetSortKey() const { return PackSortingKey(m_SortingLayer, m_SortingOrder); }

    uint32_t GetSortingGroupID() const { return m_Membership & kNoSortingGroup; }
    uint32_t GetSortingGroupOrder() const { return m_Membership >> 20; }
    void SetEnclosingGroup(uint32_t index) { m_Membership = (m_Membership & ~kNoSortingGroup) | (index & kNoSortingGroup); }
    void SetRank(uint32_t rank) { m_Membership = (m_Membership & kNoSortingGroup) | (rank << 20); }
    // The position in the manager's list, kNoSortingGroup when not there.
    uint32_t GetIndex() const { return m_Index; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    // Enabled, active and in the manager's list: only such groups gather
    // members; the others are transparent.
    bool IsEnabledAndRegistered() const { return GetEnabled() && IsAddedToManager() && m_Index != kNoSortingGroup; }

    // Queues this group, the group that encloses it, or lets its members go.
    void UpdateSortingGroupStatus();
    // Rebuilds membership and ranks from the root group above this one.
    void RebuildSortingIndices();
    // Sets the flag and, when registered, moves the group to the end of the
    // manager's dirty list.
    void MarkDirty();

    void OnTransformChanged(int32_t mask);

private:
    friend class SortingGroupManager;

    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    bool m_Dirty = false;
    uint32_t m_Membership = kNoSortingGroup;
    uint32_t m_Index = kNoSortingGroup;
    // The dirty-list links.
    SortingGroup* m_DirtyPrev = nullptr;
    SortingGroup* m_DirtyNext = nullptr;
    bool m_InDirtyList = false;
};

// What the render-scene preparation reads of a root group.
struct SortingGroupRootRecord
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    uint32_t sortKey = 0;
};

class SortingGroupManager
{
public:
    SortingGroupManager();

    // Appends the group (its index the old count).
    void Add(SortingGroup& group);
    // The last group moves into the freed slot and is queued when it is
    // enabled and registered; nothing for a group that is not in the list.
    void Remove(SortingGroup& group);
    void LinkDirty(SortingGroup& group);
    void UnlinkDirty(SortingGroup& group);

    // The per-frame step: rebuilds the queued groups (last queued first),
    // empties the queue and refreshes the root records.
    void Update();

    uint32_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    uint32_t GetDirtyCount() const;
    // One record per registered group; only root groups' are current.
    void CopyRootRecords(dynamic_array<SortingGroupRootRecord>& out) const;

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRootRecord> m_RootRecords;
    SortingGroup* m_DirtyFirst = nullptr;
    SortingGroup* m_DirtyLast = nullptr;
};

// Null before the class is initialised and after its clean-up.
SortingGroupManager* GetSortingGroupManagerPtr();
// The player-loop step (slot 88); nothing without a manager.
void UpdateSortingGroups();

// The nearest enabled, registered group on the component's game object or
// above it; null for none.
SortingGroup* FindSortingGroupForRenderer(const Component& component);
