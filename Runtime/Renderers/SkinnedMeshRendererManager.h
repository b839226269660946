#pragma once

// The registry of the skinned renderers in the renderer scene: an index
// pool (freed indices reused last-in first-out, capacity 1 doubling) with
// four bit sets over the indices, each counting its set bits: dirty (set for
// a new index: the renderer's transform plan must be rebuilt), visible
// (reported visible by culling), off-screen (update-when-offscreen) and
// pending (to be refreshed at the next update even without a transform
// change). The skinning pass skins the visible renderers in index order.
//
// Transform plans (SkinTransformRecord) let a job compute a renderer's world
// matrix and bounds from the hierarchy's local poses alone: the nodes of the
// bones and all their ancestors in parent-first order, slot 0 the identity
// above the hierarchy root, so the node matrices are one forward pass. A
// plan is keyed by the instance id of the lowest common ancestor of the
// renderer's root and bones, in a hash of 1024 chains whose bucket is the
// low 10 bits of the 32-bit integer hash in RecordBucket. Two structure
// change systems drop plans: one on the renderer's own Transform (moved to
// another parent or other storage), one on each key's Transform (any
// structure change below it); the key's bit stays while any plan has that
// key. A renderer is dirty exactly while it has no plan.
//
// Each update pass of the renderer update manager (type 2): the pre-update
// callback makes the visible and off-screen renderers pending; the prepare
// step rebuilds the plans of dirty renderers (a renderer whose box was never
// computed stays dirty until the main-thread refresh has computed it; one
// whose bones or root lie in another hierarchy, or whose mesh's bone data do
// not match, never gets a plan; one without bones gets a plan of the animator
// kind, bound to its Animator's skeleton when the binding succeeds); the change jobs refresh the renderers of
// changed transforms through their plans and list the ones without a plan;
// the finish step refreshes the listed ones on the main thread through their
// Transforms, then every pending renderer no change job refreshed (jobs for
// the ones with plans), and the pending set is empty after the pass. The
// previous world matrix and the skinned buffers change once per frame stamp.
//
// The list of renderers left to the main thread is sized by the registered
// count, which bounds the in-scene renderers one pass can meet (each once);
// an append beyond it is counted instead, and the finish step then refreshes
// every registered renderer without a plan.
//
// Threading: main thread, except the change and pending jobs of a pass: each
// writes only its own renderers' record transform parts, stamps, buffers and
// bounds entries and its own job bit set, and appends to the main-thread
// list with an atomic count; plans, bits and the hash change only on the
// main thread, before the jobs start or after they end.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
class Renderer;
class SkinnedMeshRenderer;
struct AnimatorBoneBinding;
class Transform;
class TransformHierarchyChangeDispatch;
struct RendererSceneRecord;
struct RendererUpdateContextHead;
struct TransformAccess;
struct TransformHierarchy;

// One allocation: this header, then the arrays it points at (for the
// animator kind only the bones' skeleton nodes, once bound).
struct SkinTransformRecord
{
    // The bones come from an Animator skeleton.
    bool animatorBound;
    // The world matrix leaves out the scale (no mesh, or a mesh with skin).
    bool positionRotationOnly;
    // At least one bone was found in the hierarchy.
    bool boneResolved;
    // Update-when-offscreen with bones on a skinned (or missing) mesh: the
    // bounds follow the bones' boxes.
    bool boundsFromBones;
    // Instance id of the lowest common ancestor of the root and the bones.
    int32_t rootKey;
    TransformHierarchy* hierarchy;
    int32_t rendererNode;
    // The node whose matrix the renderer draws with.
    int32_t rootNode;
    // Ordered nodes including slot 0; 0 for the animator kind.
    int32_t nodeCount;
    int32_t boneCount;
    int32_t boundedBoneCount;
    // Copy of the renderer's m_AABB.
    AABB localBounds;
    int32_t* parentSlots;
    int32_t* hierarchyIndices;
    // 0 for a bone that did not resolve.
    int32_t* boneSlots;
    int32_t* boundedSlots;
    // The mesh's boxes of the bounded bones, in bone space.
    AABB* boundedBoxes;
    // The animator kind once bound: the Animator's instance id (0 while
    // unbound), the bones' nodes in its skeleton (boneCount) and the root
    // bone's.
    int32_t animatorID;
    uint16_t animatorRootNode;
    uint16_t* animatorNodes;
};

class SkinnedMeshRendererManager
{
public:
    enum BitSet
    {
        kDirty = 0,
        kVisible = 1,
        kOffscreen = 2,
        kPending = 3,
        kBitSetCount = 4,
    };
    enum : int32_t
    {
        kRecordBucketCount = 1024,
        kMaxUpdateJobs = 16,
    };

    SkinnedMeshRendererManager();
    ~SkinnedMeshRendererManager();
    SkinnedMeshRendererManager(const SkinnedMeshRendererManager&) = delete;
    SkinnedMeshRendererManager& operator=(const SkinnedMeshRendererManager&) = delete;

    // Takes an index (dirty, not visible, off-screen from the renderer's
    // flag) and stores it in the renderer.
    void AddRenderer(SkinnedMeshRenderer& renderer);
    // Drops the plan and returns the index to the pool; the renderer's index
    // becomes -1.
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    SkinnedMeshRenderer* GetRenderer(int32_t index) const;
    int32_t GetUsedCount() const { return m_UsedCount; }
    int32_t GetCapacity() const { return m_Capacity; }

    bool GetBit(BitSet set, int32_t index) const;
    void SetBit(BitSet set, int32_t index, bool on);
    int32_t GetCount(BitSet set) const { return m_Counts[set]; }
    // Dirty bit and the plan dropped, when registered.
    void MarkDirty(const SkinnedMeshRenderer& renderer);
    void SetUpdateWhenOffscreen(const SkinnedMeshRenderer& renderer, bool value);
    // Copies the box into the plan of a registered renderer that has one.
    void SetRecordLocalBounds(const SkinnedMeshRenderer& renderer, const AABB& box);

    // The visible and off-screen renderers become pending.
    void CollectPendingRenderers();
    // The visible renderers in index order; cleared first.
    void CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const;

    // --- cloth ---
    // The cloth frame's list (main thread, order 75): cleared, then the
    // manager indices of the registered renderers that carry a cloth, in
    // index order. Indices, not pointers: a renderer that leaves the scene
    // before the finish is simply not found there.
    void PrepareClothRenderers(dynamic_array<int32_t>& out) const;
    // Skins the registered renderers whose cloth presence equals
    // `withCloth`. With cloth (main thread, order 75, before the cloth job
    // starts): each renderer that carries a cloth skins its mesh into cloth
    // space and hands it to its cloth as input (SkinForCloth); `out`, when
    // given, is cleared and receives their indices in index order. Without
    // cloth: the skinning pass of order 86 (SkinVisibleSkinnedMeshRenderers).
    void SkinRenderers(bool withCloth, dynamic_array<int32_t>* out) const;
    // Main thread, order 94, after the cloth job: every listed renderer
    // that still carries a cloth uploads the vertices its cloth handed it
    // and takes the cloth's box as its bounds.
    void FinishClothRenderers(const dynamic_array<int32_t>& list) const;

    // --- plans ---
    const SkinTransformRecord* GetRecord(int32_t index) const;
    // Rebuilds the plan of every dirty renderer that can have one.
    void UpdateDirtyRenderers();
    void UpdateDirtyRenderer(int32_t index);
    void DestroyRecord(int32_t index);
    // The structure change systems of the current dispatch (registered on
    // first use in each object-model session); -1 without a dispatch.
    int32_t GetRendererParentSystem();
    int32_t GetRecordRootSystem();

    // The plan's binding of a renderer to its Animator's skeleton; false
    // when it has no bound plan or the Animator is gone. A bound plan
    // listens to its Animator: any event of the Animator (its destruction
    // among them) drops the plan, and the next pass binds again.
    bool GetAnimatorBinding(const SkinnedMeshRenderer& renderer, AnimatorBoneBinding& binding) const;

    // The bones' world matrices: from the plan when the renderer has one
    // (false when the plan has fewer bones than `count`; else whether a bone
    // resolved), from the bone Transforms otherwise; false for a renderer
    // bound to an Animator skeleton (no skeleton evaluation here).
    bool CalculateBoneMatrices(const SkinnedMeshRenderer& renderer, Matrix4x4f* output, int32_t count) const;
    // Job-safe: the plan's world matrix, transform type and bounds into
    // `out` and the world box into `boundsEntry` (when not null).
    static void UpdateRendererTransform(const SkinTransformRecord& record, RendererSceneRecord& out,
                                        AABB* boundsEntry);

    // The renderer update manager's callbacks of type 2.
    static RendererUpdateContextHead* PrepareTransformUpdate(void* nodes, MemoryLabel label);
    static RendererUpdateContextHead* PrepareSingleTransformUpdate(void* nodes, Renderer& renderer,
                                                                   MemoryLabel label);
    static void TransformChangedJob(RendererUpdateContextHead* context, int jobIndex, const TransformAccess* nodes,
                                    int count);
    static void FinishTransformUpdate(RendererUpdateContextHead* context, MemoryLabel label);

    // The integer hash of a record key and its chain.
    static uint32_t HashKey(uint32_t key);
    static int32_t RecordBucket(int32_t key) { return int32_t(HashKey(uint32_t(key)) & (kRecordBucketCount - 1)); }

private:
    struct PendingJobData;
    int32_t TakeIndex();
    void Grow();
    bool EnsureHierarchySystems();
    void SetHierarchyInterest(Transform* transform, int32_t system, bool on);
    void FillRecordHeader(SkinTransformRecord& record, const SkinnedMeshRenderer& renderer, Transform& root,
                          Transform*& keyTransform) const;
    void BuildAnimatorRecord(int32_t index);
    void BuildHierarchyRecord(int32_t index);
    void InsertRecord(int32_t index, SkinTransformRecord* record, Transform* keyTransform);
    void UnlinkRecord(int32_t index);
    bool HasRecordWithKey(int32_t key) const;
    void UpdatePendingRenderers(const uint32_t* set, int32_t frame, AABB* bounds);
    static void PendingUpdateJob(void* data, unsigned block);
    static void OnRendererParentChanged(const TransformAccess* nodes, int count);
    static void OnAnimatorEvent(void* renderer, Object* animator, int32_t eventKind);
    static void OnRecordRootChanged(const TransformAccess* nodes, int count);

    dynamic_array<int32_t> m_FreeIndices;
    int32_t m_UsedCount = 0;
    int32_t m_Capacity = 0;
    dynamic_array<uint32_t> m_Bits[kBitSetCount];
    int32_t m_Counts[kBitSetCount] = {};
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<SkinTransformRecord*> m_Records;
    dynamic_array<int32_t> m_Next;
    int32_t m_Heads[kRecordBucketCount];
    TransformHierarchyChangeDispatch* m_HierarchyDispatch = nullptr;
    int32_t m_ParentSystem = -1;
    int32_t m_RootSystem = -1;
};

// The global manager, made by the class initialisation of
// SkinnedMeshRenderer (which registers its update callbacks for renderer
// type 2) and destroyed by its cleanup; null outside.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManager();
void InitializeSkinnedMeshRendererManager();
void CleanupSkinnedMeshRendererManager();
