/*
 * Keeps a table of skinned renderers, with dirty, visible, off-screen and pending bits, and caches
 * for each a flat record from which its matrix and bounds can be recomputed on job threads.
 * Structure changes or changed settings drop a record and set the dirty bit; the next update pass
 * rebuilds it on the main thread. A pass runs prepare, change jobs, finish, all sharing one
 * UpdateContext block. Renderers without a usable record are deferred to the finish step, which
 * also refreshes the pending ones that no job reached.
 */
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformTempArray.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// The single instance, read by the static callbacks and the jobs. It is null before initialization
// and after cleanup, so those entry points test it first.
SkinnedMeshRendererManager* s_Manager = nullptr;
// A new index's bit per set: only dirty starts set.
const bool kDefaultBits[SkinnedMeshRendererManager::kBitSetCount] = {true, false, false, false};
// The renderer's own Transform: moved under another parent or into other
// storage. The record root: any structure change at or below it.
constexpr uint32_t kRendererParentKinds =
    TransformHierarchyChangeDispatch::kStorageReplaced | TransformHierarchyChangeDispatch::kParentChanged;
constexpr uint32_t kRecordRootKinds =
    TransformHierarchyChangeDispatch::kStorageReplaced | TransformHierarchyChangeDispatch::kChildrenChanged |
    TransformHierarchyChangeDispatch::kParentChanged | TransformHierarchyChangeDispatch::kDestroyed;
// Below this determinant magnitude the root matrix has no inverse.
constexpr float kSingularDeterminant = 1e-30f;

// Rounds up to whole 32-bit words: 0 bits need 0 words, 32 need 1 and 33 need 2.
uint32_t WordsFor(int32_t bits)
{
    return uint32_t(bits + 31) / 32;
}

// Does no range check, so the caller keeps the index within the words it passes. Index 37 reads
// bit 5 of word 1.
bool TestBit(const uint32_t* words, int32_t index)
{
    return (words[uint32_t(index) / 32] >> (uint32_t(index) % 32) & 1u) != 0;
}

Transform* OwnTransform(const SkinnedMeshRenderer& renderer)
{
    return GetTransformFromObject(const_cast<SkinnedMeshRenderer&>(renderer));
}

// The renderer's skin decides whether its matrix drops the scale and
// whether its bounds may follow the bones; cloth vertices carry the scale
// as skinned ones do.
bool HasSkinOrNoMesh(const SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetMesh();
    return mesh == nullptr || !mesh->GetSharedMeshData().m_Skin.empty() || renderer.GetCloth() != nullptr;
}

// Such bounds need bones to follow, so an empty bone list turns them off. Cloth turns them off as
// well, even though HasSkinOrNoMesh counts a cloth renderer as skinned.
bool BoundsFromBones(const SkinnedMeshRenderer& renderer)
{
    return renderer.GetUpdateWhenOffscreen() && HasSkinOrNoMesh(renderer) && !renderer.GetBones().empty() &&
           renderer.GetCloth() == nullptr;
}

// One corner lying wholly at its infinity is enough to call the box empty. BuildHierarchyRecord
// leaves such bones out, since an infinite corner would spoil the union of the bone boxes.
bool IsEmptyMinMax(const MinMaxAABB& box)
{
    return (box.m_Min.x == INFINITY && box.m_Min.y == INFINITY && box.m_Min.z == INFINITY) ||
           (box.m_Max.x == -INFINITY && box.m_Max.y == -INFINITY && box.m_Max.z == -INFINITY);
}

// Inverse of an affine matrix from the cofactors of its 3x3 part; the
// identity when the determinant's magnitude is not above the limit.
Matrix4x4f InverseOfAffine(const Matrix4x4f& m)
{
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(0, 2);
    const float d = m.Get(1, 0), e = m.Get(1, 1), f = m.Get(1, 2);
    const float g = m.Get(2, 0), h = m.Get(2, 1), i = m.Get(2, 2);
    // These are the cofactors of the first row. They serve twice, for the determinant here and as
    // the first column of the inverse below.
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    Matrix4x4f out;
    // Written as a negated "greater than" so that a NaN determinant takes the early return too;
    // "less or equal" would let NaN through to the division.
    if (!(std::fabs(det) > kSingularDeterminant))
        return out;
    const float s = 1.0f / det;
    out.Get(0, 0) = c00 * s;
    out.Get(0, 1) = (c * h - b * i) * s;
    out.Get(0, 2) = (b * f - c * e) * s;
    out.Get(1, 0) = c01 * s;
    out.Get(1, 1) = (a * i - c * g) * s;
    out.Get(1, 2) = (c * d - a * f) * s;
    out.Get(2, 0) = c02 * s;
    out.Get(2, 1) = (b * g - a * h) * s;
    out.Get(2, 2) = (a * e - b * d) * s;
    // The inverse translation is the inverted 3x3 part applied to the negated translation. With a
    // uniform scale of 2 and a translation of (4, 0, 0), the determinant is 8, the diagonal
    // becomes 4 / 8 = 0.5 and the x translation becomes -(0.5 * 4) = -2.
    const Vector3f t(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    for (int row = 0; row < 3; ++row)
        out.Get(row, 3) = -(out.Get(row, 0) * t.x + out.Get(row, 1) * t.y + out.Get(row, 2) * t.z);
    return out;
}

// World matrices of the plan's ordered nodes; slot 0 is the identity.
void ComputeNodeMatrices(const SkinTransformRecord& record, Matrix4x4f* nodes)
{
    nodes[0].SetIdentity();
    const TransformTRS* local = record.hierarchy->localTransforms;
    for (int32_t slot = 1; slot < record.nodeCount; ++slot)
    {
        const TransformTRS& pose = local[record.hierarchyIndices[slot]];
        Matrix4x4f own;
        own.SetTRS(pose.position, pose.rotation, pose.scale);
        MultiplyMatrices3x4(nodes[record.parentSlots[slot]], own, nodes[slot]);
    }
}

// Previous matrix and skinned buffers once per frame stamp.
void RefreshThroughRecord(SkinnedMeshRenderer& renderer, const SkinTransformRecord& record, int32_t frame,
                          AABB* bounds)
{
    // Copied before the update below overwrites the scene record; taken afterwards, the
    // previous-frame matrix would equal the new one and the motion would be lost.
    const Matrix4x4f remembered = renderer.GetRecord().worldMatrix;
    // The scene handle indexes the bounds array, so a renderer outside the scene gets no entry.
    // Its own record is still updated.
    AABB* entry = bounds != nullptr && renderer.IsInScene() ? &bounds[uint32_t(renderer.GetSceneHandle())] : nullptr;
    SkinnedMeshRendererManager::UpdateRendererTransform(record, renderer.GetRecord(), entry);
    renderer.CapturePreviousFrame(remembered, frame);
}

// The slow path for renderers without a usable record. They compute their state from live objects,
// which is why the jobs put them on a list instead of doing this themselves.
void UpdateRenderersOnMainThread(SkinnedMeshRenderer* const* renderers, int32_t count, int32_t frame)
{
    for (int32_t i = 0; i < count; ++i)
        renderers[i]->UpdateTransformInfo(frame);
}

// The update pass's record, one block: this header, the main-thread list,
// then the job bit sets (a used word followed by the index words, each).
struct UpdateContext
{
    // Must stay the first member: the callbacks receive a pointer to this head and cast it back to
    // the whole context.
    RendererUpdateContextHead head;
    AABB* bounds;
    // Set for the update of one renderer: the only one the job refreshes.
    SkinnedMeshRenderer* single;
    // Renderers the jobs could not refresh. Jobs claim slots by incrementing deferredCount, which
    // can run past deferredCapacity; whatever does not fit is counted in overflow instead of being
    // stored.
    SkinnedMeshRenderer** deferred;
    int32_t deferredCapacity;
    std::atomic<int32_t> deferredCount;
    std::atomic<int32_t> overflow;
    // Null when nothing was pending at prepare time. The jobs then record nothing and the finish
    // step skips the pending work.
    uint32_t* jobBits;
    uint32_t wordsPerSet;
    int32_t usedCount;

    // Each set takes wordsPerSet + 1 words because of its leading used word. With 70 indices,
    // wordsPerSet is 3, a set spans 4 words and the set of job 2 starts at word 8.
    uint32_t* JobSet(int jobIndex) { return jobBits + size_t(jobIndex) * (wordsPerSet + 1); }
};

UpdateContext* AllocateUpdateContext(void* nodes, MemoryLabel label, int32_t deferredCapacity, bool jobSets,
                                     int32_t usedCount)
{
    const uint32_t words = WordsFor(usedCount);
    // The header is rounded up to 16 bytes so the pointer list behind it is aligned. The 32-bit
    // sets come last because they have the weakest alignment need.
    const size_t header = (sizeof(UpdateContext) + 15) & ~size_t(15);
    const size_t list = sizeof(SkinnedMeshRenderer*) * size_t(deferredCapacity);
    const size_t bits = jobSets ? sizeof(uint32_t) * (words + 1) * SkinnedMeshRendererManager::kMaxUpdateJobs : 0;
    uint8_t* memory = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(label, header + list + bits, 16));
    // The block is raw memory, so placement new starts the lifetime of the atomics;
    // FreeUpdateContext calls the destructor by hand to match.
    UpdateContext* context = new (memory) UpdateContext();
    context->head.nodes = nodes;
    // The jobs and FinishTransformUpdate read this counter as the frame stamp. Nothing here sets
    // it again, so the real value has to be written into the head before the jobs run.
    context->head.counter = -1;
    context->bounds = GetRendererScene().GetBoundingBoxes();
    context->single = nullptr;
    context->deferred = reinterpret_cast<SkinnedMeshRenderer**>(memory + header);
    context->deferredCapacity = deferredCapacity;
    context->deferredCount.store(0, std::memory_order_relaxed);
    context->overflow.store(0, std::memory_order_relaxed);
    context->jobBits = jobSets ? reinterpret_cast<uint32_t*>(memory + header + list) : nullptr;
    context->wordsPerSet = words;
    context->usedCount = usedCount;
    // Only the used word of each set is cleared. The index words stay uninitialized until a job
    // first writes to its set, which saves clearing sets no job touches.
    for (int j = 0; jobSets && j < SkinnedMeshRendererManager::kMaxUpdateJobs; ++j)
        context->JobSet(j)[0] = 0;
    return context;
}

// The label must be the one the context was allocated with. The deferred list and the bit sets lie
// in the same block and go with it.
void FreeUpdateContext(UpdateContext* context, MemoryLabel label)
{
    context->~UpdateContext();
    ORVEX_FREE(label, context);
}

// One renderer met by a change job.
void RefreshChanged(UpdateContext& context, int jobIndex, SkinnedMeshRenderer& renderer)
{
    const SkinnedMeshRendererManager* manager = s_Manager;
    const int32_t index = renderer.GetManagerIndex();
    // The stored index is not trusted alone: the table has to point back at this renderer. An
    // index of -1 or one past the used range yields null and fails the comparison.
    const bool registered = manager != nullptr && manager->GetRenderer(index) == &renderer;
    const SkinTransformRecord* record = registered ? manager->GetRecord(index) : nullptr;
    // A record can be read from a job, but building one allocates and changes the shared table and
    // buckets. A dirty renderer is therefore handed to the main thread.
    if (record == nullptr || manager->GetBit(SkinnedMeshRendererManager::kDirty, index))
    {
        // The atomic increment gives each caller its own slot, so the list needs no lock. Relaxed
        // order suffices for the counter only as long as the list is read after the jobs have been
        // waited for.
        const int32_t slot = context.deferredCount.fetch_add(1, std::memory_order_relaxed);
        if (slot < context.deferredCapacity)
            context.deferred[slot] = &renderer;
        else
            context.overflow.fetch_add(1, std::memory_order_relaxed);
    }
    else
        RefreshThroughRecord(renderer, *record, context.head.counter, context.bounds);
    // Deferred renderers are marked as well, because FinishTransformUpdate refreshes them from the
    // list; without the mark, a pending one would be refreshed a second time. The index limit is
    // the used count at prepare time, which sized the sets.
    if (context.jobBits != nullptr && registered && index < context.usedCount && jobIndex >= 0 &&
        jobIndex < SkinnedMeshRendererManager::kMaxUpdateJobs)
    {
        // Each job writes to a set of its own, so plain writes do not race. The sets are merged
        // later on the main thread.
        uint32_t* set = context.JobSet(jobIndex);
        if (set[0] == 0)
        {
            std::memset(set + 1, 0, sizeof(uint32_t) * context.wordsPerSet);
            set[0] = 1;
        }
        set[1 + uint32_t(index) / 32] |= 1u << (uint32_t(index) % 32);
    }
}

// Every skinned renderer on the game object of a changed node.
template<class Visit>
void ForEachSkinnedRendererOf(const TransformAccess& node, Visit&& visit)
{
    Transform* transform = node.hierarchy->transforms[node.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return;
    for (uint32_t c = 0; c < gameObject->GetComponentCount(); ++c)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(c);
        if (component != nullptr && component->IsDerivedFrom(SkinnedMeshRenderer::GetTypeStatic()))
            visit(*static_cast<SkinnedMeshRenderer*>(component));
    }
}
} // namespace

// The input shared by the blocks of one pending update. It lives on the stack of
// UpdatePendingRenderers and points into that method's temporary list, so the method must wait for
// the jobs before it returns.
struct SkinnedMeshRendererManager::PendingJobData
{
    const SkinnedMeshRendererManager* manager;
    const int32_t* indices;
    // One range of positions in the index list per block. The fixed size is why the block count is
    // clamped to kMaxUpdateJobs.
    BlockRange ranges[kMaxUpdateJobs];
    int32_t frame;
    AABB* bounds;
};

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    for (dynamic_array<uint32_t>& bits : m_Bits)
        bits.set_label(kMemDefault);
    m_FreeIndices.set_label(kMemDefault);
    m_Renderers.set_label(kMemDefault);
    m_Records.set_label(kMemDefault);
    m_Next.set_label(kMemDefault);
    // -1 ends a bucket's chain. Zero would not do, since 0 is a valid renderer index.
    for (int32_t& head : m_Heads)
        head = -1;
}

// Does not go through DestroyRecord, which would look up transforms and switch off change interest
// on hierarchies that may no longer exist.
SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    // The hierarchies may be gone already: the records alone are freed.
    for (SkinTransformRecord*& record : m_Records)
    {
        ORVEX_FREE(kMemDefault, record);
        record = nullptr;
    }
}

// A fixed mix of shifts, adds and xors that spreads the input bits. The arithmetic is unsigned, so
// overflow wraps by definition and equal keys give equal results.
uint32_t SkinnedMeshRendererManager::HashKey(uint32_t h)
{
    h = (h + 0x7ed55d16u) + (h << 12);
    h = (h ^ 0xc761c23cu) ^ (h >> 19);
    h = (h + 0x165667b1u) + (h << 5);
    h = (h + 0xd3a2646cu) ^ (h << 9);
    h = (h + 0xfd7046c5u) + (h << 3);
    h = (h ^ 0xb55a4f09u) ^ (h >> 16);
    return h;
}

void SkinnedMeshRendererManager::Grow()
{
    // The capacity goes 0, 1, 2, 4 and so on. The tables and all bit sets grow together, so an
    // index below the capacity is valid in each of them.
    m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    for (dynamic_array<uint32_t>& bits : m_Bits)
        bits.resize_initialized(WordsFor(m_Capacity));
    m_Renderers.resize_initialized(uint32_t(m_Capacity));
    m_Records.resize_initialized(uint32_t(m_Capacity));
    m_Next.resize_with_value(uint32_t(m_Capacity), -1);
}

// Reuses the most recently freed index before extending the used range, which keeps the scans up
// to m_UsedCount short. The used count itself does not shrink when renderers leave.
int32_t SkinnedMeshRendererManager::TakeIndex()
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        if (m_UsedCount == m_Capacity)
            Grow();
        index = m_UsedCount++;
    }
    // Goes through SetBit so the counts follow. Starting dirty is what makes the next pass build a
    // record for the new renderer.
    for (int32_t set = 0; set < kBitSetCount; ++set)
        SetBit(BitSet(set), index, kDefaultBits[set]);
    m_Renderers[uint32_t(index)] = nullptr;
    m_Records[uint32_t(index)] = nullptr;
    m_Next[uint32_t(index)] = -1;
    return index;
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    // Already registered: adding it again would give one renderer two indices, and only the later
    // one could be found from it.
    if (renderer.GetManagerIndex() != -1)
        return;
    const int32_t index = TakeIndex();
    m_Renderers[uint32_t(index)] = &renderer;
    renderer.SetManagerIndex(index);
    SetBit(kOffscreen, index, renderer.GetUpdateWhenOffscreen());
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetManagerIndex();
    // The last test keeps a renderer with a stale index from removing whichever renderer holds
    // that slot now.
    if (index < 0 || index >= m_UsedCount || m_Renderers[uint32_t(index)] != &renderer)
        return;
    // Has to come before the table entry is cleared. DestroyRecord reads the renderer from it to
    // switch off its parent interest and to remove the animator listener.
    DestroyRecord(index);
    // A freed index holds no bits, so the counts stay those of the renderers.
    for (int32_t set = 0; set < kBitSetCount; ++set)
        SetBit(BitSet(set), index, false);
    m_Renderers[uint32_t(index)] = nullptr;
    m_FreeIndices.push_back(index);
    renderer.SetManagerIndex(-1);
}

SkinnedMeshRenderer* SkinnedMeshRendererManager::GetRenderer(int32_t index) const
{
    return index >= 0 && index < m_UsedCount ? m_Renderers[uint32_t(index)] : nullptr;
}

bool SkinnedMeshRendererManager::GetBit(BitSet set, int32_t index) const
{
    if (index < 0 || index >= m_Capacity)
        return false;
    return TestBit(m_Bits[set].data(), index);
}

void SkinnedMeshRendererManager::SetBit(BitSet set, int32_t index, bool on)
{
    if (index < 0 || index >= m_Capacity)
        return;
    uint32_t& word = m_Bits[set][uint32_t(index) / 32];
    const uint32_t bit = 1u << (uint32_t(index) % 32);
    // Returns when nothing changes, so setting a bit twice counts once. The counts must match the
    // bits exactly because the collectors and UpdateDirtyRenderers skip their scan when a count is
    // zero.
    if (((word & bit) != 0) == on)
        return;
    word ^= bit;
    m_Counts[set] += on ? 1 : -1;
}

// Setting the bit and dropping the record belong together: a dirty renderer has no record, and a
// registered clean one has one. The build functions rely on this when they store a new record
// without freeing an old one.
void SkinnedMeshRendererManager::MarkDirty(const SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetManagerIndex();
    if (GetRenderer(index) != &renderer)
        return;
    SetBit(kDirty, index, true);
    DestroyRecord(index);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(const SkinnedMeshRenderer& renderer, bool value)
{
    if (renderer.GetManagerIndex() < 0)
        return;
    // The record caches whether the bounds follow the bones, which depends on this setting, so it
    // has to be rebuilt and not just have its bit changed.
    MarkDirty(renderer);
    SetBit(kOffscreen, renderer.GetManagerIndex(), value);
}

// Patches the cached box in place, which spares a rebuild. Without a record nothing needs doing,
// because FillRecordHeader reads the renderer's box when the next one is built.
void SkinnedMeshRendererManager::SetRecordLocalBounds(const SkinnedMeshRenderer& renderer, const AABB& box)
{
    const int32_t index = renderer.GetManagerIndex();
    if (GetRenderer(index) == &renderer && !GetBit(kDirty, index) && m_Records[uint32_t(index)] != nullptr)
        m_Records[uint32_t(index)]->localBounds = box;
}

// Adds to the pending set without clearing it; the bits stay until FinishTransformUpdate takes
// them. It must run before PrepareTransformUpdate, which allocates the job sets only if something
// is pending.
void SkinnedMeshRendererManager::CollectPendingRenderers()
{
    if (m_Counts[kVisible] == 0 && m_Counts[kOffscreen] == 0)
        return;
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (GetBit(kVisible, i) || GetBit(kOffscreen, i))
            SetBit(kPending, i, true);
}

void SkinnedMeshRendererManager::CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    out.clear();
    if (m_Counts[kVisible] == 0)
        return;
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (GetBit(kVisible, i) && m_Renderers[uint32_t(i)] != nullptr)
            out.push_back(m_Renderers[uint32_t(i)]);
}

// --- cloth -----------------------------------------------------------------

void SkinnedMeshRendererManager::PrepareClothRenderers(dynamic_array<int32_t>& out) const
{
    out.clear();
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (const SkinnedMeshRenderer* renderer = m_Renderers[uint32_t(i)])
            if (renderer->GetCloth() != nullptr)
                out.push_back(i);
}

// With cloth, the indices go to the caller's list if one is given, so the same list can be passed
// to FinishClothRenderers later. Without cloth, the out list is left untouched.
void SkinnedMeshRendererManager::SkinRenderers(bool withCloth, dynamic_array<int32_t>* out) const
{
    if (!withCloth)
    {
        SkinVisibleSkinnedMeshRenderers();
        return;
    }
    dynamic_array<int32_t> own(kMemTempAlloc);
    dynamic_array<int32_t>& list = out != nullptr ? *out : own;
    PrepareClothRenderers(list);
    // No null check is needed here: PrepareClothRenderers has just listed these indices and takes
    // only occupied slots.
    for (int32_t index : list)
        m_Renderers[uint32_t(index)]->SkinForCloth();
}

void SkinnedMeshRendererManager::FinishClothRenderers(const dynamic_array<int32_t>& list) const
{
    // Looks each index up again, because a renderer may have been removed since the list was made;
    // its slot then reads null and is skipped.
    for (int32_t index : list)
        if (SkinnedMeshRenderer* renderer = GetRenderer(index))
            renderer->FinishClothFrame();
}

// --- plans -----------------------------------------------------------------

const SkinTransformRecord* SkinnedMeshRendererManager::GetRecord(int32_t index) const
{
    return index >= 0 && index < m_UsedCount ? m_Records[uint32_t(index)] : nullptr;
}

// System ids belong to the dispatch that issued them, so both are registered anew whenever the
// dispatch pointer changes. Returns false if either registration gave no id, and the getters then
// report -1.
bool SkinnedMeshRendererManager::EnsureHierarchySystems()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (dispatch != m_HierarchyDispatch)
    {
        // Each object-model session makes its own dispatch.
        m_HierarchyDispatch = dispatch;
        m_ParentSystem = dispatch != nullptr ? dispatch->RegisterSystem(kRendererParentKinds, &OnRendererParentChanged)
                                             : -1;
        m_RootSystem = dispatch != nullptr ? dispatch->RegisterSystem(kRecordRootKinds, &OnRecordRootChanged) : -1;
    }
    return m_ParentSystem >= 0 && m_RootSystem >= 0;
}

int32_t SkinnedMeshRendererManager::GetRendererParentSystem()
{
    return EnsureHierarchySystems() ? m_ParentSystem : -1;
}

int32_t SkinnedMeshRendererManager::GetRecordRootSystem()
{
    return EnsureHierarchySystems() ? m_RootSystem : -1;
}

void SkinnedMeshRendererManager::SetHierarchyInterest(Transform* transform, int32_t system, bool on)
{
    // An id from an earlier dispatch would mean nothing to the current one, so the call does
    // nothing unless the remembered dispatch is still in use.
    if (transform == nullptr || system < 0 || m_HierarchyDispatch == nullptr ||
        m_HierarchyDispatch != GetTransformHierarchyChangeDispatch())
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        m_HierarchyDispatch->SetSystemInterest(*access.hierarchy, access.index, system, on);
}

// Walks one bucket and compares full keys, since different keys can share a bucket.
bool SkinnedMeshRendererManager::HasRecordWithKey(int32_t key) const
{
    for (int32_t i = m_Heads[RecordBucket(key)]; i != -1; i = m_Next[uint32_t(i)])
        if (m_Records[uint32_t(i)]->rootKey == key)
            return true;
    return false;
}

void SkinnedMeshRendererManager::InsertRecord(int32_t index, SkinTransformRecord* record, Transform* keyTransform)
{
    EnsureHierarchySystems();
    // Records with the same key share one interest bit on that transform, so only the first one
    // switches it on. The test has to run before the new record is linked, or it would find that
    // record itself.
    if (!HasRecordWithKey(record->rootKey))
        SetHierarchyInterest(keyTransform, m_RootSystem, true);
    SetHierarchyInterest(OwnTransform(*m_Renderers[uint32_t(index)]), m_ParentSystem, true);
    m_Records[uint32_t(index)] = record;
    // Pushed at the front of the bucket. The chain runs through m_Next by renderer index, so a
    // renderer can be in one bucket at a time.
    int32_t& head = m_Heads[RecordBucket(record->rootKey)];
    m_Next[uint32_t(index)] = head;
    head = index;
}

void SkinnedMeshRendererManager::UnlinkRecord(int32_t index)
{
    // Follows a pointer to the link itself, so removing the bucket's first entry and removing a
    // later one are the same assignment. The record must still be in m_Records, as its key selects
    // the bucket.
    int32_t* link = &m_Heads[RecordBucket(m_Records[uint32_t(index)]->rootKey)];
    while (*link != -1 && *link != index)
        link = &m_Next[uint32_t(*link)];
    if (*link == index)
        *link = m_Next[uint32_t(index)];
    m_Next[uint32_t(index)] = -1;
}

void SkinnedMeshRendererManager::DestroyRecord(int32_t index)
{
    if (index < 0 || index >= m_UsedCount || m_Records[uint32_t(index)] == nullptr)
        return;
    SkinTransformRecord* record = m_Records[uint32_t(index)];
    // Unlinked first, so the key test below sees only the other records. The root interest is
    // switched off when the last record with that key goes.
    UnlinkRecord(index);
    m_Records[uint32_t(index)] = nullptr;
    if (!HasRecordWithKey(record->rootKey))
    {
        // Found by id and not through a stored pointer, because the transform may have been
        // destroyed since the record was built. In that case there is no interest left to switch
        // off.
        Object* key = FindObjectInInstanceIDMap(record->rootKey);
        if (key != nullptr && key->IsDerivedFrom(Transform::GetTypeStatic()))
            SetHierarchyInterest(static_cast<Transform*>(key), m_RootSystem, false);
    }
    if (SkinnedMeshRenderer* renderer = m_Renderers[uint32_t(index)])
    {
        SetHierarchyInterest(OwnTransform(*renderer), m_ParentSystem, false);
        if (record->animatorID != 0)
            if (Object* animator = FindObjectInInstanceIDMap(record->animatorID))
                animator->RemoveEvent(OnAnimatorEvent, renderer);
    }
    ORVEX_FREE(kMemDefault, record);
}

// Runs on the main thread at the start of a pass. A renderer whose build gives up stays dirty, is
// refreshed through the slow path and is tried again on the next pass.
void SkinnedMeshRendererManager::UpdateDirtyRenderers()
{
    if (m_Counts[kDirty] == 0)
        return;
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (GetBit(kDirty, i) && m_Renderers[uint32_t(i)] != nullptr)
            UpdateDirtyRenderer(i);
}

void SkinnedMeshRendererManager::UpdateDirtyRenderer(int32_t index)
{
    SkinnedMeshRenderer* renderer = GetRenderer(index);
    // Its box is computed first, by the main-thread refresh.
    if (renderer == nullptr || renderer->IsAABBDirty())
        return;
    if (renderer->UsesAnimatorSkeleton())
        BuildAnimatorRecord(index);
    else
        BuildHierarchyRecord(index);
}

// The record is raw memory, so each field is given a value here, with null arrays and zero counts
// that the build functions then replace. A field added to the record needs an initial value here
// too.
void SkinnedMeshRendererManager::FillRecordHeader(SkinTransformRecord& record, const SkinnedMeshRenderer& renderer,
                                                  Transform& root, Transform*& keyTransform) const
{
    const TransformAccess own = OwnTransform(renderer)->GetTransformAccess();
    record.animatorBound = renderer.UsesAnimatorSkeleton();
    record.positionRotationOnly = HasSkinOrNoMesh(renderer);
    record.boneResolved = false;
    record.boundsFromBones = BoundsFromBones(renderer);
    // The hierarchy pointer and node indices hold only for the current storage. That is why both
    // sets of change kinds include kStorageReplaced, which drops the record before it can be used
    // again.
    record.hierarchy = own.hierarchy;
    record.rendererNode = own.index;
    record.rootNode = root.GetTransformAccess().index;
    record.nodeCount = 0;
    record.boneCount = 0;
    record.boundedBoneCount = 0;
    record.localBounds = renderer.GetAABB();
    record.parentSlots = record.hierarchyIndices = record.boneSlots = record.boundedSlots = nullptr;
    record.boundedBoxes = nullptr;
    record.animatorID = 0;
    record.animatorRootNode = 0;
    record.animatorNodes = nullptr;
    // The lowest common ancestor of the root and every bone.
    Transform* candidate = &root;
    // Climbs from the root until the candidate contains each bone. With a root Hips and a bone
    // under its sibling Prop, the candidate moves up to their shared parent. Any change to the
    // paths from there to the bones is then reported at or below the key transform.
    for (const PPtr<Transform>& reference : renderer.GetBones())
    {
        const Transform* bone = reference;
        if (bone == nullptr)
            continue;
        while (candidate->GetParent() != nullptr && !bone->IsChildOf(*candidate))
            candidate = candidate->GetParent();
    }
    keyTransform = candidate;
    record.rootKey = candidate->GetInstanceID();
}

void SkinnedMeshRendererManager::BuildAnimatorRecord(int32_t index)
{
    const SkinnedMeshRenderer& renderer = *m_Renderers[uint32_t(index)];
    Transform* own = OwnTransform(renderer);
    Transform* root = renderer.GetRootTransform();
    // One hierarchy pointer serves the whole record, so the renderer and its root must share it.
    // Returning here leaves the dirty bit set.
    if (own == nullptr || root == nullptr || own->GetTransformAccess().hierarchy == nullptr ||
        root->GetTransformAccess().hierarchy != own->GetTransformAccess().hierarchy)
        return;
    AnimatorBoneBinding binding;
    // A failed binding still produces a record, with no bones and an animatorID of 0. The jobs can
    // update the renderer's matrix and bounds from it, while GetAnimatorBinding reports false.
    const bool bound = renderer.BindAnimatorBones(binding);
    const uint32_t nodeCount = bound ? binding.nodes.size() : 0;
    const size_t header = (sizeof(SkinTransformRecord) + 15) & ~size_t(15);
    uint8_t* memory = static_cast<uint8_t*>(
        ORVEX_MALLOC_ALIGNED(kMemDefault, header + sizeof(uint16_t) * size_t(nodeCount), 16));
    SkinTransformRecord* record = reinterpret_cast<SkinTransformRecord*>(memory);
    Transform* key = nullptr;
    FillRecordHeader(*record, renderer, *root, key);
    record->animatorBound = true;
    if (bound)
    {
        record->boneCount = int32_t(nodeCount);
        record->animatorID = binding.animator->GetInstanceID();
        record->animatorRootNode = binding.rootNode;
        record->animatorNodes = reinterpret_cast<uint16_t*>(memory + header);
        std::memcpy(record->animatorNodes, binding.nodes.data(), sizeof(uint16_t) * nodeCount);
        // The listener marks the renderer dirty when the animator raises an event. DestroyRecord
        // removes it using the same function and renderer pointer, so the two calls must keep
        // matching.
        binding.animator->AddEvent(OnAnimatorEvent, m_Renderers[uint32_t(index)]);
    }
    InsertRecord(index, record, key);
    SetBit(kDirty, index, false);
}

// Answers from the record without binding again. The animator is resolved by id on each call, so
// one that has been destroyed gives false and not a dangling pointer.
bool SkinnedMeshRendererManager::GetAnimatorBinding(const SkinnedMeshRenderer& renderer,
                                                    AnimatorBoneBinding& binding) const
{
    const int32_t index = renderer.GetManagerIndex();
    const SkinTransformRecord* record =
        GetRenderer(index) == &renderer && !GetBit(kDirty, index) ? m_Records[uint32_t(index)] : nullptr;
    if (record == nullptr || record->animatorID == 0)
        return false;
    binding.animator = FindObjectInInstanceIDMap(record->animatorID);
    if (binding.animator == nullptr)
        return false;
    binding.rootNode = record->animatorRootNode;
    binding.nodes.resize_uninitialized(uint32_t(record->boneCount));
    std::memcpy(binding.nodes.data(), record->animatorNodes, sizeof(uint16_t) * size_t(record->boneCount));
    return true;
}

void SkinnedMeshRendererManager::OnAnimatorEvent(void* renderer, Object*, int32_t)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->MarkDirty(*static_cast<SkinnedMeshRenderer*>(renderer));
}

// Flattens the bones and their ancestors into arrays the jobs can walk without touching objects.
// All checks come before the allocation, so an early return has nothing to free and leaves the
// renderer dirty for the slow path.
void SkinnedMeshRendererManager::BuildHierarchyRecord(int32_t index)
{
    const SkinnedMeshRenderer& renderer = *m_Renderers[uint32_t(index)];
    Transform* own = OwnTransform(renderer);
    Transform* root = renderer.GetRootTransform();
    if (own == nullptr || root == nullptr)
        return;
    TransformHierarchy* hierarchy = own->GetTransformAccess().hierarchy;
    if (hierarchy == nullptr || root->GetTransformAccess().hierarchy != hierarchy)
        return;

    // Slots in parent-first order: every bone's ancestors before the bone.
    dynamic_array<int32_t> slotOfNode(kMemTempAlloc);
    slotOfNode.resize_with_value(hierarchy->capacity, -1);
    dynamic_array<int32_t> ordered(kMemTempAlloc);
    // A placeholder for slot 0, the identity. Node 0 still has no slot after this and receives a
    // later one when a bone's chain reaches it.
    ordered.push_back(0);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const int32_t boneCount = int32_t(bones.size());
    dynamic_array<int32_t> boneNodes(kMemTempAlloc);
    boneNodes.resize_with_value(uint32_t(boneCount), -1);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const Transform* bone = bones[uint32_t(b)];
        if (bone == nullptr)
            continue;
        const TransformAccess access = bone->GetTransformAccess();
        // A bone in another hierarchy cannot be reached through these node indices, so no record
        // is built for the renderer at all.
        if (access.hierarchy != hierarchy)
            return;
        boneNodes[uint32_t(b)] = access.index;
        chain.clear();
        // Climbs until it meets a node that already has a slot; the reversed loop then appends the
        // new nodes parent first. For the tree 0-1-2-3 with bones at 3 and at 4, a child of 1, the
        // first bone gives nodes 0, 1, 2, 3 the slots 1 to 4. The second adds only node 4, in slot
        // 5 with parent slot 2.
        for (int32_t n = access.index; n != -1 && slotOfNode[uint32_t(n)] == -1; n = hierarchy->parentIndices[n])
            chain.push_back(n);
        for (uint32_t k = chain.size(); k-- > 0;)
        {
            slotOfNode[uint32_t(chain[k])] = int32_t(ordered.size());
            ordered.push_back(chain[k]);
        }
    }

    const bool fromBones = BoundsFromBones(renderer);
    Mesh* mesh = renderer.GetMesh();
    const dynamic_array<MinMaxAABB>* boxes = nullptr;
    int32_t bounded = 0;
    if (fromBones)
    {
        // The boxes are matched to bones by position, so a mesh whose bone indices or box count do
        // not fit this bone list would lead to wrong or out-of-range reads.
        if (mesh == nullptr || !mesh->ValidateBoneIndices(boneCount))
            return;
        boxes = &mesh->GetBoneBounds();
        if (int32_t(boxes->size()) != boneCount)
            return;
        for (const MinMaxAABB& box : *boxes)
            bounded += IsEmptyMinMax(box) ? 0 : 1;
    }

    const int32_t nodeCount = int32_t(ordered.size());
    const size_t header = (sizeof(SkinTransformRecord) + 15) & ~size_t(15);
    // Two arrays per node, one per bone and one per bounded bone. With 6 nodes, 2 bones and 1
    // bounded bone, that is 15 ints or 60 bytes, padded to 64 so the boxes start on a 16-byte
    // boundary.
    const size_t ints = sizeof(int32_t) * (2 * size_t(nodeCount) + size_t(boneCount) + size_t(bounded));
    const size_t boxesAt = header + ((ints + 15) & ~size_t(15));
    uint8_t* memory =
        static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemDefault, boxesAt + sizeof(AABB) * size_t(bounded), 16));
    SkinTransformRecord* record = reinterpret_cast<SkinTransformRecord*>(memory);
    Transform* key = nullptr;
    FillRecordHeader(*record, renderer, *root, key);
    record->nodeCount = nodeCount;
    record->boneCount = boneCount;
    record->boundedBoneCount = bounded;
    int32_t* arrays = reinterpret_cast<int32_t*>(memory + header);
    // These arrays point into the record's own block, so freeing the record frees them too.
    record->parentSlots = arrays;
    record->hierarchyIndices = arrays + nodeCount;
    record->boneSlots = arrays + 2 * nodeCount;
    record->boundedSlots = arrays + 2 * nodeCount + boneCount;
    record->boundedBoxes = reinterpret_cast<AABB*>(memory + boxesAt);
    record->parentSlots[0] = 0;
    record->hierarchyIndices[0] = 0;
    for (int32_t slot = 1; slot < nodeCount; ++slot)
    {
        const int32_t node = ordered[uint32_t(slot)];
        const int32_t parent = hierarchy->parentIndices[node];
        record->hierarchyIndices[slot] = node;
        // A hierarchy root hangs off the identity slot. Any other parent already has a smaller
        // slot, which ComputeNodeMatrices depends on.
        record->parentSlots[slot] = parent == -1 ? 0 : slotOfNode[uint32_t(parent)];
    }
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const int32_t node = boneNodes[uint32_t(b)];
        // A missing bone maps to slot 0 and so gets the identity matrix. boneResolved becomes true
        // once at least one bone exists.
        record->boneSlots[b] = node == -1 ? 0 : slotOfNode[uint32_t(node)];
        record->boneResolved = record->boneResolved || node != -1;
    }
    for (int32_t b = 0, out = 0; boxes != nullptr && b < boneCount; ++b)
    {
        const MinMaxAABB& box = (*boxes)[uint32_t(b)];
        if (IsEmptyMinMax(box))
            continue;
        // Packs the bones with a box to the front. Empty boxes are tested exactly as in the count
        // above, so out ends at bounded and stays within the arrays.
        record->boundedSlots[out] = record->boneSlots[b];
        record->boundedBoxes[out] = box.ToAABB();
        ++out;
    }
    InsertRecord(index, record, key);
    SetBit(kDirty, index, false);
}

bool SkinnedMeshRendererManager::CalculateBoneMatrices(const SkinnedMeshRenderer& renderer, Matrix4x4f* output,
                                                       int32_t count) const
{
    // Bones of an Animator skeleton come from the animation module's
    // evaluation, which is not part of this player yet.
    if (renderer.UsesAnimatorSkeleton())
        return false;
    const int32_t index = renderer.GetManagerIndex();
    const SkinTransformRecord* record =
        GetRenderer(index) == &renderer && !GetBit(kDirty, index) ? m_Records[uint32_t(index)] : nullptr;
    // Without a usable record, the matrices are computed from the transforms directly: slower, but
    // it works while the renderer is dirty.
    if (record == nullptr || record->animatorBound)
        return renderer.CalculateBoneMatricesFromTransforms(output, count);
    // More matrices were asked for than there are bone slots; the output is left unwritten.
    if (record->boneCount < count)
        return false;
    TransformTempArray<Matrix4x4f> nodes(record->nodeCount);
    ComputeNodeMatrices(*record, nodes.data());
    for (int32_t i = 0; i < count; ++i)
        output[i] = nodes[record->boneSlots[i]];
    // False when each bone reference was null, although the output has then been filled with
    // identity matrices.
    return record->boneResolved;
}

// Works from the record and the hierarchy alone and touches no object, which lets the jobs call
// it. The result goes to the scene record and, if an entry is given, to the shared bounds array.
void SkinnedMeshRendererManager::UpdateRendererTransform(const SkinTransformRecord& record, RendererSceneRecord& out,
                                                         AABB* boundsEntry)
{
    const TransformHierarchy& hierarchy = *record.hierarchy;
    uint32_t type = hierarchy.ComputeWorldTransformType(record.rootNode);
    Matrix4x4f full;
    hierarchy.CalculateLocalToWorldMatrix(record.rootNode, full);
    // Forces the bottom row to 0, 0, 0, 1, so the matrix is exactly affine for the code that uses
    // it.
    full.Get(3, 0) = full.Get(3, 1) = full.Get(3, 2) = 0.0f;
    full.Get(3, 3) = 1.0f;
    Matrix4x4f world = full;
    // For a skinned renderer the published matrix leaves out the scale, since its vertices already
    // carry it. The type is cut down to the odd-negative-scale bit, as a mirrored transform still
    // matters after the scale is gone.
    if (record.positionRotationOnly || type == 0)
    {
        hierarchy.CalculateLocalToWorldMatrixNoScale(record.rootNode, world);
        type &= uint32_t(kOddNegativeScaleTransformType);
    }

    AABB local = record.localBounds;
    AABB worldBounds;
    if (record.boundsFromBones && record.boundedBoneCount > 0)
    {
        TransformTempArray<Matrix4x4f> nodes(record.nodeCount);
        ComputeNodeMatrices(record, nodes.data());
        MinMaxAABB box;
        for (int32_t b = 0; b < record.boundedBoneCount; ++b)
        {
            const AABB moved = TransformAABB(record.boundedBoxes[b], nodes[record.boundedSlots[b]]);
            box.Encapsulate(moved.GetMin());
            box.Encapsulate(moved.GetMax());
        }
        worldBounds = box.ToAABB();
        // The node matrices start from the identity, so the union is already in world space. The
        // inverse brings it back into the space of the published matrix; if that matrix has no
        // inverse, the local box equals the world box.
        local = TransformAABB(worldBounds, InverseOfAffine(world));
    }
    else
        worldBounds = TransformAABB(local, full);

    out.worldMatrix = world;
    out.transformType = type;
    out.localBounds = local;
    out.worldBounds = worldBounds;
    if (boundsEntry != nullptr)
        *boundsEntry = worldBounds;
}

// --- the update pass -------------------------------------------------------

RendererUpdateContextHead* SkinnedMeshRendererManager::PrepareTransformUpdate(void* nodes, MemoryLabel label)
{
    if (s_Manager == nullptr)
        return nullptr;
    SkinnedMeshRendererManager& manager = *s_Manager;
    // Must be done before the jobs start: they only read records, and any renderer still dirty
    // after this goes to the deferred list.
    manager.UpdateDirtyRenderers();
    // Each in-scene renderer meets the change jobs at most once a pass.
    UpdateContext* context = AllocateUpdateContext(nodes, label, manager.m_UsedCount,
                                                   manager.m_Counts[kPending] != 0, manager.m_UsedCount);
    return &context->head;
}

// The context has room for one deferred renderer and no job sets, so finishing it leaves the
// pending bits for the next full pass.
RendererUpdateContextHead* SkinnedMeshRendererManager::PrepareSingleTransformUpdate(void* nodes, Renderer& renderer,
                                                                                    MemoryLabel label)
{
    if (s_Manager == nullptr)
        return nullptr;
    SkinnedMeshRenderer& skinned = static_cast<SkinnedMeshRenderer&>(renderer);
    const int32_t index = skinned.GetManagerIndex();
    if (s_Manager->GetRenderer(index) == &skinned && s_Manager->GetBit(kDirty, index))
        s_Manager->UpdateDirtyRenderer(index);
    UpdateContext* context = AllocateUpdateContext(nodes, label, 1, false, s_Manager->m_UsedCount);
    context->single = &skinned;
    return &context->head;
}

// Can run on several threads at once. It reads the manager's table, and what it writes is the
// renderer being refreshed, its bounds entry, the atomically claimed list slots and the job's own
// bit set.
void SkinnedMeshRendererManager::TransformChangedJob(RendererUpdateContextHead* head, int jobIndex,
                                                     const TransformAccess* nodes, int count)
{
    if (head == nullptr)
        return;
    UpdateContext& context = *reinterpret_cast<UpdateContext*>(head);
    // In the single case the nodes are ignored and the given renderer is refreshed, whether or not
    // it is in the scene.
    if (context.single != nullptr)
    {
        RefreshChanged(context, jobIndex, *context.single);
        return;
    }
    for (int i = 0; i < count; ++i)
        ForEachSkinnedRendererOf(nodes[i],
                                 [&](SkinnedMeshRenderer& renderer)
                                 {
                                     if (renderer.IsInScene())
                                         RefreshChanged(context, jobIndex, renderer);
                                 });
}

// Runs on the main thread once the change jobs are done, and frees the context even if the manager
// has gone in the meantime.
void SkinnedMeshRendererManager::FinishTransformUpdate(RendererUpdateContextHead* head, MemoryLabel label)
{
    if (head == nullptr)
        return;
    UpdateContext* context = reinterpret_cast<UpdateContext*>(head);
    const int32_t frame = head->counter;
    // The count can exceed the capacity, since the jobs increment it even when the list is full.
    // It is clamped before it is used as a length.
    const int32_t listed = context->deferredCount.load(std::memory_order_relaxed);
    UpdateRenderersOnMainThread(context->deferred, listed < context->deferredCapacity ? listed
                                                                                        : context->deferredCapacity,
                                frame);
    SkinnedMeshRendererManager* manager = s_Manager;
    if (manager != nullptr && context->overflow.load(std::memory_order_relaxed) != 0)
    {
        // The renderers that did not fit are not known by name, so all without a record are
        // refreshed. Some of them may already have been handled from the list.
        for (int32_t i = 0; i < manager->m_UsedCount; ++i)
        {
            SkinnedMeshRenderer* renderer = manager->m_Renderers[uint32_t(i)];
            if (renderer != nullptr && manager->m_Records[uint32_t(i)] == nullptr)
                renderer->UpdateTransformInfo(frame);
        }
    }
    if (manager != nullptr && context->jobBits != nullptr)
    {
        // What no change job refreshed of the pending set.
        const uint32_t words = WordsFor(manager->m_UsedCount);
        dynamic_array<uint32_t> rest(kMemTempAlloc);
        rest.resize_uninitialized(words);
        // Copies the pending set and clears it together with its count before any refresh, so a
        // bit set during the refresh is kept for the next pass.
        std::memcpy(rest.data(), manager->m_Bits[kPending].data(), sizeof(uint32_t) * words);
        std::memset(manager->m_Bits[kPending].data(), 0, sizeof(uint32_t) * manager->m_Bits[kPending].size());
        manager->m_Counts[kPending] = 0;
        // The used count may have changed since prepare, so only the words present in both sets
        // are compared. Indices beyond that stay in the rest and are refreshed.
        const uint32_t shared = words < context->wordsPerSet ? words : context->wordsPerSet;
        for (int j = 0; j < kMaxUpdateJobs; ++j)
        {
            const uint32_t* set = context->JobSet(j);
            // Removes what the jobs have done. With indices 1, 2 and 3 pending, job 0 having
            // marked 1 and job 1 having marked 2, only 3 is left. An unused set must not be read,
            // as its words were never initialized.
            for (uint32_t w = 0; set[0] != 0 && w < shared; ++w)
                rest[w] &= ~set[1 + w];
        }
        manager->UpdatePendingRenderers(rest.data(), frame, context->bounds);
    }
    FreeUpdateContext(context, label);
}

// Splits the set in two: clean renderers go to jobs, dirty ones are refreshed here while those
// jobs run. No renderer is in both lists, so the two sides do not write to the same one.
void SkinnedMeshRendererManager::UpdatePendingRenderers(const uint32_t* set, int32_t frame, AABB* bounds)
{
    dynamic_array<int32_t> clean(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> dirty(kMemTempAlloc);
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        if (!TestBit(set, i) || m_Renderers[uint32_t(i)] == nullptr)
            continue;
        if (GetBit(kDirty, i) || m_Records[uint32_t(i)] == nullptr)
            dirty.push_back(m_Renderers[uint32_t(i)]);
        else
            clean.push_back(i);
    }
    PendingJobData data;
    data.manager = this;
    data.indices = clean.data();
    data.frame = frame;
    data.bounds = bounds;
    JobFence fence;
    int blocks = 0;
    if (!clean.empty())
    {
        const int items = int(clean.size());
        const int jobs = IsJobSystemCreated() ? ComputeJobCountForRange(items, 1) : 1;
        // Clamps the job count to between 1 and kMaxUpdateJobs, the size of the ranges array.
        blocks = SplitIntoBlockRanges(data.ranges, items, jobs < kMaxUpdateJobs ? (jobs < 1 ? 1 : jobs)
                                                                                : int(kMaxUpdateJobs));
        if (IsJobSystemCreated())
            ScheduleJobForEach(fence, &PendingUpdateJob, &data, blocks, nullptr);
        else
            for (int b = 0; b < blocks; ++b)
                PendingUpdateJob(&data, unsigned(b));
    }
    UpdateRenderersOnMainThread(dirty.data(), int32_t(dirty.size()), frame);
    // The jobs read the stack data, the clean list and the manager's records without a lock. None
    // of these may be freed or resized before this wait ends.
    if (!fence.IsEmpty())
        SyncFence(fence);
}

// The renderer and record are used without null checks because UpdatePendingRenderers put an index
// on the clean list only after finding both.
void SkinnedMeshRendererManager::PendingUpdateJob(void* userData, unsigned block)
{
    const PendingJobData& data = *static_cast<const PendingJobData*>(userData);
    const BlockRange& range = data.ranges[block];
    for (int k = range.startIndex; k < range.startIndex + range.rangeSize; ++k)
    {
        const int32_t index = data.indices[k];
        RefreshThroughRecord(*data.manager->m_Renderers[uint32_t(index)], *data.manager->m_Records[uint32_t(index)],
                             data.frame, data.bounds);
    }
}

// --- structure changes -------------------------------------------------------

void SkinnedMeshRendererManager::OnRendererParentChanged(const TransformAccess* nodes, int count)
{
    if (s_Manager == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        ForEachSkinnedRendererOf(nodes[i], [](SkinnedMeshRenderer& renderer) { s_Manager->MarkDirty(renderer); });
}

// Drops all records keyed by a changed transform. It works from the reported node and does not
// look the key up by id, as the change may be the destruction of that transform.
void SkinnedMeshRendererManager::OnRecordRootChanged(const TransformAccess* nodes, int count)
{
    SkinnedMeshRendererManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
        if (transform == nullptr)
            continue;
        const int32_t key = transform->GetInstanceID();
        // After a removal the link already holds the next index, so it is not advanced; it moves
        // on only past records with another key that share the bucket.
        int32_t* link = &manager->m_Heads[RecordBucket(key)];
        while (*link != -1)
        {
            const int32_t index = *link;
            SkinTransformRecord* record = manager->m_Records[uint32_t(index)];
            if (record->rootKey != key)
            {
                link = &manager->m_Next[uint32_t(index)];
                continue;
            }
            *link = manager->m_Next[uint32_t(index)];
            manager->m_Next[uint32_t(index)] = -1;
            manager->m_Records[uint32_t(index)] = nullptr;
            manager->SetBit(kDirty, index, true);
            if (SkinnedMeshRenderer* renderer = manager->m_Renderers[uint32_t(index)])
                manager->SetHierarchyInterest(OwnTransform(*renderer), manager->m_ParentSystem, false);
            ORVEX_FREE(kMemDefault, record);
        }
        // No record with this key is left, so the interest goes off once per node. InsertRecord
        // switches it on again when a rebuilt record uses the same key.
        if (manager->m_HierarchyDispatch != nullptr)
            manager->m_HierarchyDispatch->SetSystemInterest(*nodes[i].hierarchy, nodes[i].index,
                                                            manager->m_RootSystem, false);
    }
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManager()
{
    return s_Manager;
}

namespace
{
// Before every update pass: the visible and off-screen renderers are
// refreshed this pass (their bones may move without their transform).
void PreUpdate(void*, int32_t)
{
    if (s_Manager != nullptr)
        s_Manager->CollectPendingRenderers();
}

const RendererUpdateTypeCallbacks kSkinnedUpdateCallbacks = {
    &SkinnedMeshRendererManager::PrepareTransformUpdate, &SkinnedMeshRendererManager::PrepareSingleTransformUpdate,
    &SkinnedMeshRendererManager::FinishTransformUpdate, &SkinnedMeshRendererManager::TransformChangedJob};
} // namespace

// The callbacks stay registered: without a manager they do nothing (the
// update manager may already be gone at class cleanup).
void InitializeSkinnedMeshRendererManager()
{
    // Calling this again keeps the existing manager and its renderers, and only sets the callbacks
    // again.
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW_ALIGNED(SkinnedMeshRendererManager, kMemDefault, 16);
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.SetPreUpdateCallback(kRendererTypeSkinnedMesh, &PreUpdate);
    updates.RegisterTransformCallbacks(kRendererTypeSkinnedMesh, kSkinnedUpdateCallbacks);
    // Called for its side effect: it registers both hierarchy systems now, before the first record
    // is inserted.
    s_Manager->GetRendererParentSystem();
}

// Clears the pointer after the deletion, since the callbacks that stay registered test it to
// decide whether there is anything to do.
void CleanupSkinnedMeshRendererManager()
{
    ORVEX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}
