#pragma once

// The registry of the skinned renderers in the renderer scene: an index
// pool (freed indices reused last-in first-out, capacity 1 doubling) with
// four bit sets over the indices, each counting its set bits: dirty (set for
// a new index: the renderer's transform plan must be rebuilt), visible
// (reported visible by culling), off-screen (update-when-offscreen) and
// pending (to be refreshed at the next update even without a transform
// change). The skinning pass skins the visible renderers in index order.
//
// Transform plans are keyed by the instance id of the lowest common ancestor
// of a renderer's root and bones, in a hash of 1024 chains whose bucket is
// the low 10 bits of the 32-bit integer hash in RecordBucket.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class SkinnedMeshRenderer;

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
    };

    SkinnedMeshRendererManager();

    // Takes an index (dirty, not visible, off-screen from the renderer's
    // flag) and stores it in the renderer.
    void AddRenderer(SkinnedMeshRenderer& renderer);
    // Returns the index to the pool; the renderer's index becomes -1.
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    SkinnedMeshRenderer* GetRenderer(int32_t index) const;
    int32_t GetUsedCount() const { return m_UsedCount; }
    int32_t GetCapacity() const { return m_Capacity; }

    bool GetBit(BitSet set, int32_t index) const;
    void SetBit(BitSet set, int32_t index, bool on);
    int32_t GetCount(BitSet set) const { return m_Counts[set]; }
    // The renderer's dirty bit, when registered.
    void MarkDirty(const SkinnedMeshRenderer& renderer);
    void SetUpdateWhenOffscreen(const SkinnedMeshRenderer& renderer, bool value);

    // Before every update pass (the renderer update manager's pre-update
    // callback of type 2): the visible and off-screen renderers become
    // pending; then every pending renderer's transform is marked changed for
    // the pass, so a renderer both changed and pending is refreshed once,
    // and the pending set is empty again.
    void CollectPendingRenderers();
    void RefreshPendingRenderers();
    // Main thread, before the update jobs: the meshes' bone index check and
    // per-bone boxes of every renderer whose transform update reads them
    // (update-when-offscreen, or bounds not computed yet) are made now, so
    // the jobs only read them (a mesh is shared between renderers).
    void PrepareBoneData();
    // The visible renderers in index order; cleared first.
    void CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const;

    // The integer hash of a record key and its chain.
    static uint32_t HashKey(uint32_t key);
    static int32_t RecordBucket(int32_t key) { return int32_t(HashKey(uint32_t(key)) & (kRecordBucketCount - 1)); }

private:
    int32_t TakeIndex();
    void Grow();

    dynamic_array<int32_t> m_FreeIndices;
    int32_t m_UsedCount = 0;
    int32_t m_Capacity = 0;
    dynamic_array<uint32_t> m_Bits[kBitSetCount];
    int32_t m_Counts[kBitSetCount] = {};
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
};

// The global manager, made by the class initialisation of
// SkinnedMeshRenderer and destroyed by its cleanup; null outside.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManager();
void InitializeSkinnedMeshRendererManager();
void CleanupSkinnedMeshRendererManager();
