/*
 * Tracks which renderers' transforms changed and runs each type's callbacks over them, either in a
 * batch or for one renderer. Registration ties a type to a system of the transform-change
 * dispatch, and that system's index is the bit used in the hierarchy's per-transform interest and
 * change masks. Marking a renderer sets change bits and queues its hierarchy; UpdateAll later
 * dispatches the changes, while UpdateSingleRenderer runs the job directly and clears the bit
 * itself. Callbacks must be registered before interest is added, because a renderer whose type has
 * no entry is skipped.
 */
#include "Runtime/Renderers/RendererUpdateManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// Null until the first GetRendererUpdateManager call and again after destruction; a manager made
// after that starts with no registered types.
RendererUpdateManager* s_Manager = nullptr;

// The renderer's transform node, or {null, -1} outside a hierarchy.
TransformAccess AccessOf(const Renderer& renderer)
{
    Transform* transform = GetTransformFromObject(const_cast<Renderer&>(renderer));
    return transform != nullptr ? transform->GetTransformAccess() : TransformAccess{nullptr, -1};
}

// Carries a type's context and job through the dispatch's single user-data pointer. UpdateAll
// keeps it on the stack, which works because the dispatch returns only after its jobs are done.
struct JobContext
{
    RendererUpdateContextHead* context;
    void (*job)(RendererUpdateContextHead*, int, const TransformAccess*, int);
};
} // namespace

RendererUpdateContextHead* AllocateRendererUpdateContextHead(void* nodes, MemoryLabel label)
{
    void* memory = ORVEX_MALLOC_ALIGNED(label, sizeof(RendererUpdateContextHead), 16);
    // The memory is raw and no constructor runs, so both fields have to be written here.
    RendererUpdateContextHead* head = static_cast<RendererUpdateContextHead*>(memory);
    head->nodes = nodes;
    head->counter = -1;
    return head;
}

void FreeRendererUpdateContextHead(RendererUpdateContextHead* head, MemoryLabel label)
{
    ORVEX_FREE(label, head);
}

RendererUpdateManager::RendererUpdateManager() = default;

bool RendererUpdateManager::RegisterTransformCallbacks(int32_t typeIndex, const RendererUpdateTypeCallbacks& callbacks)
{
    // The range test comes first so that the entry is not indexed with a bad type. A missing
    // beginSingle is accepted; it only rules out single updates.
    if (typeIndex < 0 || typeIndex >= kTypeCount || m_Entries[typeIndex].enabled || callbacks.begin == nullptr ||
        callbacks.finish == nullptr || callbacks.job == nullptr)
        return false;
    Entry& entry = m_Entries[typeIndex];
    // Only owning entries are candidates, so a sharing type always points straight at the owner's
    // system. beginSingle is not compared: types that differ only there still share, and each
    // keeps its own.
    for (const Entry& other : m_Entries)
    {
        if (!other.enabled || !other.ownsSystem || other.callbacks.job != callbacks.job ||
            other.callbacks.begin != callbacks.begin || other.callbacks.finish != callbacks.finish)
            continue;
        entry.interestBit = other.interestBit;
        entry.callbacks = callbacks;
        entry.enabled = true;
        entry.ownsSystem = false;
        return true;
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Failing here or below leaves the entry unchanged, so the type can be registered again later.
    if (dispatch == nullptr)
        return false;
    const int system = dispatch->RegisterSystem(
        TransformChangeDispatch::kPositionChange | TransformChangeDispatch::kRotationChange |
        TransformChangeDispatch::kScaleChange | TransformChangeDispatch::kExplicitChange);
    if (system < 0)
        return false;
    entry.interestBit = system;
    entry.callbacks = callbacks;
    entry.enabled = true;
    entry.ownsSystem = true;
    // System 3, for example, adds 0x8 to the mask. A sharing type adds nothing because the owner's
    // bit is already in it.
    m_InterestMask |= 1u << system;
    return true;
}

bool RendererUpdateManager::OwnsSystem(int32_t typeIndex) const
{
    return typeIndex >= 0 && typeIndex < kTypeCount && m_Entries[typeIndex].ownsSystem;
}

void RendererUpdateManager::SetPreUpdateCallback(int32_t typeIndex, PreUpdateCallback callback)
{
    if (typeIndex >= 0 && typeIndex < kTypeCount)
        m_Entries[typeIndex].preUpdate = callback;
}

void RendererUpdateManager::CallPreUpdateCallbacks(void* scene)
{
    // The enabled flag is not consulted, so a type can have a pre-update callback without having
    // registered transform callbacks.
    for (const Entry& entry : m_Entries)
        if (entry.preUpdate != nullptr)
            entry.preUpdate(scene, m_Counter);
}

const RendererUpdateTypeCallbacks* RendererUpdateManager::GetTransformCallbacks(int32_t typeIndex) const
{
    return typeIndex >= 0 && typeIndex < kTypeCount && m_Entries[typeIndex].enabled ? &m_Entries[typeIndex].callbacks
                                                                                      : nullptr;
}

int32_t RendererUpdateManager::GetInterestBit(int32_t typeIndex) const
{
    return typeIndex >= 0 && typeIndex < kTypeCount ? m_Entries[typeIndex].interestBit : -1;
}

void RendererUpdateManager::RunJob(void* userData, int jobIndex, const TransformAccess* nodes, int count)
{
    const JobContext& job = *static_cast<const JobContext*>(userData);
    job.job(job.context, jobIndex, nodes, count);
}

// Works in three passes over the owning entries, so all contexts exist before the first job runs
// and none is finished until every type's jobs are done. Renderers marked by the pre-update
// callbacks are picked up by the same call's dispatch.
void RendererUpdateManager::UpdateAll(void* nodes)
{
    // The types mark what must be refreshed even without a transform change.
    CallPreUpdateCallbacks(nodes);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    RendererUpdateContextHead* contexts[kTypeCount] = {};
    // One context per owning entry: a sharing entry's transforms are the
    // owner's.
    for (int32_t i = 0; i < kTypeCount; ++i)
    {
        if (!m_Entries[i].ownsSystem)
            continue;
        // A begin that returns null does not drop the type: its job and finish are still called,
        // with a null context.
        contexts[i] = m_Entries[i].callbacks.begin(nodes, kMemTempAlloc);
        if (contexts[i] != nullptr)
            contexts[i]->counter = m_Counter;
    }
    for (int32_t i = 0; i < kTypeCount; ++i)
    {
        if (!m_Entries[i].ownsSystem || dispatch == nullptr)
            continue;
        JobContext job = {contexts[i], m_Entries[i].callbacks.job};
        dispatch->DispatchChanges(m_Entries[i].interestBit, &RunJob, &job, nullptr, 0);
    }
    // Finish does not depend on the dispatch being present, so contexts made by begin are handed
    // back even when no job ran.
    for (int32_t i = 0; i < kTypeCount; ++i)
        if (m_Entries[i].ownsSystem)
            m_Entries[i].callbacks.finish(contexts[i], kMemTempAlloc);
}

// Type indices from 10 up, which the renderer's type field can hold, give null just like
// unregistered types.
const RendererUpdateManager::Entry* RendererUpdateManager::EntryOf(const Renderer& renderer) const
{
    const int32_t type = renderer.GetRendererTypeIndex();
    return type < kTypeCount && m_Entries[type].enabled ? &m_Entries[type] : nullptr;
}

// Runs begin, job and finish on the calling thread for a single transform, as job 0 with a count
// of 1. Nothing happens if the renderer is already up to date, so repeated calls between changes
// cost little.
void RendererUpdateManager::UpdateSingleRenderer(Renderer& renderer, void* nodes, void* outsideOutput)
{
    const Entry* entry = EntryOf(renderer);
    const TransformAccess access = AccessOf(renderer);
    if (entry == nullptr || entry->callbacks.beginSingle == nullptr || access.hierarchy == nullptr ||
        IsRendererUpToDate(renderer))
        return;
    RendererUpdateContextHead* context = entry->callbacks.beginSingle(nodes, renderer, kMemTempAlloc);
    if (context != nullptr)
    {
        context->counter = m_Counter;
        // Replaced only after beginSingle has run, so that callback still sees the original
        // `nodes`.
        if (outsideOutput != nullptr)
            context->nodes = outsideOutput;
    }
    entry->callbacks.job(context, 0, &access, 1);
    // Clears only this type's bit, so the next dispatch does not process the transform again for
    // it while other systems still see their change.
    access.hierarchy->changeBits[access.index] &= ~(1u << entry->interestBit);
    entry->callbacks.finish(context, kMemTempAlloc);
}

void RendererUpdateManager::DirtyRenderer(Renderer& renderer)
{
    const TransformAccess access = AccessOf(renderer);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (access.hierarchy == nullptr || dispatch == nullptr)
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // With interest bits 0b1011 and registered systems 0b0011, only 0b0011 is marked; the bit of a
    // system registered elsewhere stays as it was.
    const uint32_t mask = hierarchy.interestBits[access.index] & m_InterestMask;
    hierarchy.changeBits[access.index] |= mask;
    hierarchy.changedMask |= mask;
    dispatch->QueueHierarchy(hierarchy);
}

void RendererUpdateManager::AddRendererInterest(Renderer& renderer)
{
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr)
        return;
    // Interest has to be set before marking, since DirtyRenderer marks only bits the transform is
    // already interested in. In the reverse order a newly added renderer would miss its first
    // update.
    SetTransformInterest(renderer, entry->interestBit, true);
    DirtyRenderer(renderer);
}

void RendererUpdateManager::RemoveRendererInterest(Renderer& renderer)
{
    if (const Entry* entry = EntryOf(renderer))
        SetTransformInterest(renderer, entry->interestBit, false);
}

bool RendererUpdateManager::IsRendererUpToDate(const Renderer& renderer) const
{
    const Entry* entry = EntryOf(renderer);
    const TransformAccess access = AccessOf(renderer);
    if (entry == nullptr || access.hierarchy == nullptr)
        return false;
    // For system 2 the bit is 0b100: interest 0b100 with change 0 is up to date, and change 0b100
    // is not. Without the interest bit the answer is false, because changes would go unrecorded.
    const uint32_t bit = 1u << entry->interestBit;
    return (access.hierarchy->interestBits[access.index] & bit) != 0 &&
           (access.hierarchy->changeBits[access.index] & bit) == 0;
}

void RendererUpdateManager::SetTransformInterest(Renderer& renderer, int32_t system, bool on)
{
    const TransformAccess access = AccessOf(renderer);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // An index outside the dispatch's range, such as the -1 of a type without a system, is
    // ignored.
    if (access.hierarchy == nullptr || dispatch == nullptr || system < 0 ||
        system >= TransformChangeDispatch::kMaxSystems)
        return;
    dispatch->SetSystemInterest(*access.hierarchy, access.index, system, on);
}

RendererUpdateManager& GetRendererUpdateManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(RendererUpdateManager, kMemRenderer);
    return *s_Manager;
}

void DestroyRendererUpdateManager()
{
    ORVEX_DELETE(s_Manager, kMemRenderer);
    // Resetting the pointer lets a later GetRendererUpdateManager build a new instance instead of
    // returning freed memory.
    s_Manager = nullptr;
}
