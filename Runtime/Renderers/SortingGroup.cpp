/*
 * Keeps the tree of sorting groups and the draw ranks of their renderers up to date, mostly
 * lazily. Changes to a group run UpdateSortingGroupStatus, which only sets flags, links groups
 * into the manager's dirty list or releases members. SortingGroupManager::Update later drains that
 * list: each rebuild climbs to the topmost registered group, gathers direct memberships down the
 * hierarchy, then turns them into consecutive ranks. A group's list index ties these steps
 * together, since nested groups and renderers store it, so a group must be added to the manager
 * before it can be queued, and a changed index means a rebuild.
 */
#include "Runtime/Renderers/SortingGroup.h"

#include <algorithm>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// Owned here: created by InitializeClass and deleted by CleanupClass. Code outside that span sees
// null and has to check for it.
SortingGroupManager* s_Manager = nullptr;

Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryTransform());
}

// The first group on the object: the one that decides for it.
SortingGroup* GroupOn(const GameObject& gameObject)
{
    return static_cast<SortingGroup*>(gameObject.QueryComponentByType(SortingGroup::GetTypeStatic()));
}

// Only the first group is asked, so when that one is disabled the object counts as having no
// group, even if a second one on it is enabled.
SortingGroup* RegisteredGroupOn(const GameObject& gameObject)
{
    SortingGroup* group = GroupOn(gameObject);
    return group != nullptr && group->IsEnabledAndRegistered() ? group : nullptr;
}

// Visits components of type T and of types derived from it, in component order; empty slots are
// skipped.
template<class T, class F>
void ForEachOn(const GameObject& gameObject, F&& visit)
{
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(T::GetTypeStatic()))
            visit(*static_cast<T*>(component));
    }
}

// The enabled, registered group nearest above `transform` (itself included).
SortingGroup* FindGroupFrom(const Transform* transform)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObjectPtr();
        // The loop step still runs after continue, so the search goes on with the parent.
        if (gameObject == nullptr)
            continue;
        if (SortingGroup* group = RegisteredGroupOn(*gameObject))
            return group;
    }
    return nullptr;
}

// The game object and every descendant, depth first in child order, active
// or not.
template<class F>
void ForEachInHierarchy(Transform& root, F&& visit)
{
    // A transform without a game object is not visited, but its children still are.
    if (GameObject* gameObject = root.GetGameObjectPtr())
        visit(*gameObject);
    for (uint32_t i = 0; i < root.GetChildrenCount(); ++i)
        ForEachInHierarchy(*root.GetChild(i), visit);
}

// Renderers below `transform` (not its own) take group `index`; a child with
// an enabled, registered group becomes a member itself and gathers its own.
void GatherMembers(SortingGroup& group);

// Handles one transform below a group: either a nested group takes over the whole subtree, or the
// object's renderers join `group` and the walk goes deeper with the same group.
void GatherChild(Transform& child, SortingGroup& group)
{
    GameObject* gameObject = child.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        if (SortingGroup* nested = RegisteredGroupOn(*gameObject))
        {
            nested->SetEnclosingGroup(group.GetIndex());
            GatherMembers(*nested);
            // The nested group has already walked its own children; going on would hand them back
            // to the outer group.
            return;
        }
        ForEachOn<Renderer>(*gameObject, [&](Renderer& renderer) { renderer.SetSortingGroupIndex(group.GetIndex()); });
    }
    for (uint32_t i = 0; i < child.GetChildrenCount(); ++i)
        GatherChild(*child.GetChild(i), group);
}

void GatherMembers(SortingGroup& group)
{
    GameObject& gameObject = *group.GetGameObjectPtr();
    ForEachOn<Renderer>(gameObject, [&](Renderer& renderer) { renderer.SetSortingGroupIndex(group.GetIndex()); });
    // Clearing the flag here, for nested groups too, lets Update skip groups that are still queued
    // but were covered by this rebuild.
    group.ClearDirty();
    Transform* transform = TransformOf(gameObject);
    if (transform == nullptr)
        return;
    for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
        GatherChild(*transform->GetChild(i), group);
}

// One entry to be ranked. Exactly one of the two pointers is set, and that tells renderers and
// groups apart.
struct RankEntry
{
    uint32_t key;
    Renderer* renderer;
    SortingGroup* group;
};

// A flat list of everything under the root, collected once; the ranking recursion filters it by
// group index at each level instead of walking the transforms again.
struct HierarchyMembers
{
    dynamic_array<Renderer*> renderers{kMemTempAlloc};
    dynamic_array<SortingGroup*> groups{kMemTempAlloc};
};

// Ranks the direct members of group `current` from `next` upward and returns the first unused
// rank; `target` is the root index written into renderers. Example with root index 3: renderer A,
// nested group G holding B and C, then renderer D, in key order, get A 1, G 2, B 3, C 4, D 5, and
// D's word is (3 << 12) | 5 = 0x3005.
uint32_t AssignSortingGroupOrders(const HierarchyMembers& members, uint32_t next, uint32_t target, uint32_t current)
{
    // The entries are collected before any recursion or write. Renderers of nested groups are
    // given the root's index further down, and a later filter on the root's index would pick them
    // up a second time.
    dynamic_array<RankEntry> entries(kMemTempAlloc);
    for (Renderer* renderer : members.renderers)
        if (renderer->GetSortingGroupID() == current)
            entries.push_back({renderer->GetSortingKey(), renderer, nullptr});
    for (SortingGroup* group : members.groups)
        if (group->GetSortingGroupID() == current)
            entries.push_back({group->GetSortKey(), nullptr, group});
    // The keys carry a 0x8000 bias, so negative values sort first: layer -1, order 5 gives
    // 0x7FFF8005, below 0x80008000 for layer 0, order 0. std::sort promises no order among equal
    // keys.
    std::sort(entries.begin(), entries.end(), [](const RankEntry& a, const RankEntry& b) { return a.key < b.key; });

    uint32_t rank = next;
    for (const RankEntry& entry : entries)
    {
        if (entry.group != nullptr)
        {
            SortingGroup& group = *entry.group;
            group.SetRank(rank++);
            if (group.IsEnabledAndRegistered())
            {
                // The recursion continues the same numbering, so the next entry of this level
                // follows the nested group's last member.
                rank = AssignSortingGroupOrders(members, rank, target == kNoSortingGroup ? group.GetIndex() : target,
                                                group.GetIndex());
                group.ClearDirty();
            }
        }
        else
        {
            // Replaces the index of the direct group with that of the root; the direct membership
            // is lost until GatherMembers writes it again. The mask keeps the rank out of the
            // index bits.
            entry.renderer->SetSortingGroupWord((target << 12) | (rank & 0xFFFu));
            ++rank;
        }
    }
    return rank;
}

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<SortingGroup*>(receiver)->OnTransformChanged(int32_t(data.data));
}
} // namespace

ORVEX_IMPLEMENT_CLASS(SortingGroup, 210, .initCallback = SortingGroup::InitializeClass,
                      .postInitCallback = SortingGroup::PostInitializeClass,
                      .cleanupCallback = SortingGroup::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SortingGroup)

// --- the class ---------------------------------------------------------------------------------

void SortingGroup::InitializeClass()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(SortingGroupManager, kMemManager);
}

void SortingGroup::CleanupClass()
{
    ORVEX_DELETE(s_Manager, kMemManager);
    // The null makes later calls such as UpdateSortingGroups or MarkDirty skip the manager instead
    // of using a deleted one.
    s_Manager = nullptr;
}

// The handler joins once the messages are numbered.
void SortingGroup::PostInitializeClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(SortingGroup::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}

SortingGroupManager* GetSortingGroupManagerPtr()
{
    return s_Manager;
}

void UpdateSortingGroups()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

template<class TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer");
    transfer.Transfer(m_SortingOrder, "m_SortingOrder");
    transfer.Align();
}

void SortingGroup::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Mode 0 needs its own test because it has no bit for the mask to find. Modes with neither bit
    // leave membership as it is.
    if (awakeMode == 0 || (awakeMode & (0x04 | 0x10)) != 0)
        UpdateSortingGroupStatus();
}

void SortingGroup::ResetFromContext()
{
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    UpdateSortingGroupStatus();
}

void SortingGroup::CleanupBeforeDestroy()
{
    // The manager's list and the dirty links hold raw pointers, so the group must leave both
    // before it goes. Both calls do nothing for a group that is already out.
    if (s_Manager != nullptr)
    {
        s_Manager->Remove(*this);
        s_Manager->UnlinkDirty(*this);
    }
    Super::CleanupBeforeDestroy();
}

void SortingGroup::RegisterActive()
{
    if (s_Manager == nullptr)
        return;
    // Adding comes first: without an index the status update could set the dirty flag but not
    // queue the group.
    s_Manager->Add(*this);
    UpdateSortingGroupStatus();
}

void SortingGroup::UnregisterActive()
{
    // Runs while m_Index is still set, because the status update finds former nested groups by
    // that index and Remove resets it.
    UpdateSortingGroupStatus();
    if (s_Manager == nullptr)
        return;
    s_Manager->Remove(*this);
    // Also drops an entry that the status update just above may have queued.
    s_Manager->UnlinkDirty(*this);
}

void SortingGroup::OnTransformChanged(int32_t mask)
{
    // Membership depends on the parent chain only. Plain movement needs no rebuild, since Update
    // reads the root positions afresh on each run.
    if ((mask & kTransformChangedParent) != 0)
        UpdateSortingGroupStatus();
}

bool SortingLayerValueFromUniqueID(uint32_t uniqueID, int16_t& outValue)
{
    // Without a tag manager only the default layer (id 0) exists.
    const TagManager* tags = GetTagManager();
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uniqueID));
    ORVEX_ERROR_RETURN(valid, false,
                       "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in "
                       "the list).");
    outValue = tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uniqueID)) : int16_t(0);
    return true;
}

void SortingGroup::SetSortingLayerID(uint32_t uniqueID)
{
    // The field itself is the out parameter; it is written only after the id has passed the check,
    // so a rejected id leaves the old layer in place. An unchanged layer still triggers the
    // update.
    if (SortingLayerValueFromUniqueID(uniqueID, m_SortingLayer))
        UpdateSortingGroupStatus();
}

void SortingGroup::SetSortingLayerName(const CoreString& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

uint32_t SortingGroup::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer) : 0;
}

CoreString SortingGroup::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromValue(m_SortingLayer) : CoreString("Default");
}

void SortingGroup::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingGroupStatus();
}

void SortingGroup::MarkDirty()
{
    // The flag says a rebuild is wanted, the list says the group will be looked at. An
    // unregistered group gets the flag alone.
    m_Dirty = true;
    if (s_Manager != nullptr && IsAddedToManager() && m_Index != kNoSortingGroup)
        s_Manager->LinkDirty(*this);
}

void SortingGroup::UpdateSortingGroupStatus()
{
    // Start as a root. Gathering sets the index again if a registered group lies above; nothing
    // else would clear it for a group moved out from under its former parent.
    SetEnclosingGroup(kNoSortingGroup);
    if (IsEnabledAndRegistered())
    {
        MarkDirty();
        return;
    }
    // This group no longer gathers, so the nearest registered group above takes over its members
    // when it is rebuilt.
    if (SortingGroup* enclosing = FindSortingGroupForRenderer(*this))
    {
        enclosing->MarkDirty();
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? TransformOf(*gameObject) : nullptr;
    if (root == nullptr)
        return;
    // Former members go: nested groups become roots, renderers belong to none.
    const uint32_t self = m_Index;
    // First pass: groups directly inside this one are recognised by its index, detached and queued
    // so that they rebuild as roots.
    ForEachInHierarchy(*root,
                       [&](GameObject& object)
                       {
                           ForEachOn<SortingGroup>(object,
                                                   [&](SortingGroup& group)
                                                   {
                                                       if (&group != this && group.GetSortingGroupID() == self)
                                                       {
                                                           group.SetEnclosingGroup(kNoSortingGroup);
                                                           group.MarkDirty();
                                                       }
                                                   });
                       });
    // Second pass, over the renderers. It is a local struct because the walk calls itself and must
    // stop at nested groups, which ForEachInHierarchy does not do.
    struct Release
    {
        static void Visit(Transform& transform, bool isRoot)
        {
            GameObject* object = transform.GetGameObjectPtr();
            if (object != nullptr)
            {
                if (!isRoot)
                    if (SortingGroup* nested = RegisteredGroupOn(*object))
                    {
                        nested->SetEnclosingGroup(kNoSortingGroup);
                        // Renderers from here down belong to the nested group, so they are not
                        // released.
                        return;
                    }
                ForEachOn<Renderer>(*object, [](Renderer& renderer) { renderer.SetSortingGroupIndex(kNoSortingGroup); });
            }
            for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
                Visit(*transform.GetChild(i), false);
        }
    };
    Release::Visit(*root, true);
}

void SortingGroup::RebuildSortingIndices()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? TransformOf(*gameObject) : nullptr;
    if (transform == nullptr)
        return;
    // The search starts at the parent, so this group cannot find itself. Each call climbs to the
    // next registered group until none is left above, and only that topmost one does the work.
    if (SortingGroup* enclosing = FindGroupFrom(transform->GetParent()))
    {
        enclosing->RebuildSortingIndices();
        return;
    }
    // A group that is not registered gathers no members.
    if (!IsEnabledAndRegistered())
    {
        m_Dirty = false;
        return;
    }
    // Must precede the ranking, which filters by direct group, while the previous ranking left the
    // root's index in the renderers.
    GatherMembers(*this);

    HierarchyMembers members;
    ForEachInHierarchy(*transform,
                       [&](GameObject& object)
                       {
                           ForEachOn<Renderer>(object, [&](Renderer& renderer) { members.renderers.push_back(&renderer); });
                           ForEachOn<SortingGroup>(object, [&](SortingGroup& group) { members.groups.push_back(&group); });
                       });
    // The count includes this group and unregistered ones. Ranks start at 1, so at most 4095
    // members keep the highest rank within 0xFFF, the 12 bits available.
    const uint32_t handled = members.renderers.size() + members.groups.size();
    if (handled > kSortingGroupMemberLimit)
    {
        ORVEX_ERROR("Number of renderers and sorting groups handled (%d) is greater than the limit (%d), Sorting Group "
                    "is disabled.",
                    int32_t(handled), int32_t(kSortingGroupMemberLimit));
        // Memberships are already gathered and the dirty flags cleared, so the rebuild is not
        // tried again, nor the error logged, until something marks the group dirty.
        return;
    }
    AssignSortingGroupOrders(members, 1, m_Index, m_Index);
}

SortingGroup* FindSortingGroupForRenderer(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? FindGroupFrom(TransformOf(*gameObject)) : nullptr;
}

// --- the manager -------------------------------------------------------------------------------

SortingGroupManager::SortingGroupManager() : m_Groups(kMemManager), m_RootRecords(kMemManager) {}

void SortingGroupManager::Add(SortingGroup& group)
{
    // An index means the group is already listed; a second entry would break the one-to-one match
    // of index and slot.
    if (group.m_Index != kNoSortingGroup)
        return;
    group.m_Index = m_Groups.size();
    m_Groups.push_back(&group);
}

void SortingGroupManager::Remove(SortingGroup& group)
{
    const uint32_t index = group.m_Index;
    // The slot must really hold this group, so that an index that does not match cannot evict
    // another one.
    if (index == kNoSortingGroup || index >= m_Groups.size() || m_Groups[index] != &group)
        return;
    SortingGroup* last = m_Groups.back();
    // Swap removal: taking A out of [A, B, C] gives [C, B], and C's index goes from 2 to 0.
    m_Groups[index] = last;
    m_Groups.pop_back();
    group.m_Index = kNoSortingGroup;
    if (last != &group)
    {
        last->m_Index = index;
        // Members of the moved group still store its old index, so it has to be gathered again.
        if (last->IsEnabledAndRegistered())
            last->MarkDirty();
    }
}

void SortingGroupManager::LinkDirty(SortingGroup& group)
{
    if (m_DirtyLast == &group)
        return;
    // A group that is already linked is taken out first; relinking it in place would leave its old
    // neighbours pointing at it.
    UnlinkDirty(group);
    group.m_DirtyPrev = m_DirtyLast;
    group.m_DirtyNext = nullptr;
    if (m_DirtyLast != nullptr)
        m_DirtyLast->m_DirtyNext = &group;
    else
        m_DirtyFirst = &group;
    m_DirtyLast = &group;
    group.m_InDirtyList = true;
}

void SortingGroupManager::UnlinkDirty(SortingGroup& group)
{
    // The flag is needed because null links are ambiguous: the only group in the list has none
    // either.
    if (!group.m_InDirtyList)
        return;
    if (group.m_DirtyPrev != nullptr)
        group.m_DirtyPrev->m_DirtyNext = group.m_DirtyNext;
    else
        m_DirtyFirst = group.m_DirtyNext;
    if (group.m_DirtyNext != nullptr)
        group.m_DirtyNext->m_DirtyPrev = group.m_DirtyPrev;
    else
        m_DirtyLast = group.m_DirtyPrev;
    group.m_DirtyPrev = group.m_DirtyNext = nullptr;
    group.m_InDirtyList = false;
}

uint32_t SortingGroupManager::GetDirtyCount() const
{
    // Counts linked groups by walking the list, including those whose dirty flag a rebuild has
    // cleared since.
    uint32_t count = 0;
    for (const SortingGroup* group = m_DirtyFirst; group != nullptr; group = group->m_DirtyNext)
        ++count;
    return count;
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    while (SortingGroup* group = m_DirtyLast)
    {
        // Unlinking before the rebuild is what moves the loop forward, as the rebuild itself does
        // not touch the list.
        UnlinkDirty(*group);
        // The flag is already clear when an earlier rebuild in this loop covered the group through
        // its root.
        if (group->m_Dirty)
            group->RebuildSortingIndices();
    }
    // Records share the index of m_Groups, so the root index in a renderer's word also selects its
    // record.
    m_RootRecords.resize_initialized(m_Groups.size());
    for (uint32_t i = 0; i < m_Groups.size(); ++i)
    {
        const SortingGroup& group = *m_Groups[i];
        // Read after the queue is drained, when memberships are current. A nested group's slot is
        // left unrefreshed.
        if (group.GetSortingGroupID() != kNoSortingGroup)
            continue;
        SortingGroupRootRecord& record = m_RootRecords[i];
        const GameObject* gameObject = group.GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? TransformOf(*gameObject) : nullptr;
        record.position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        record.scale = Vector3f(1.0f, 1.0f, 1.0f);
        record.sortKey = group.GetSortKey();
    }
}

void SortingGroupManager::CopyRootRecords(dynamic_array<SortingGroupRootRecord>& out) const
{
    // The caller's previous contents are dropped; slots keep their positions so that group indices
    // stay usable on the copy.
    out.clear();
    for (const SortingGroupRootRecord& record : m_RootRecords)
        out.push_back(record);
}
