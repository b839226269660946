#pragma once

// One entry of a camera's opaque or transparent list: a (render node,
// material) pair of the node queue with the data the passes sort it by. The
// lists are filled once per render by RenderLoop::SplitRenderObjects
// (RenderLoop.h, SplitRenderNodes below) and only read afterwards. The
// forward pass sorts one ForwardPassItem per (object, shader pass) it draws.
//
// Sort orders: each pass sorts its list by its own comparison rule (the
// orders below), key by key, the first key that differs deciding. The
// distance bucket of an entry is the top 8 bits of its sort distance read as
// an unsigned integer. Float keys compare by a total order (equal zeros,
// NaN after every number whichever the direction), so a NaN bound never
// breaks the sort. The list sorts write each entry's keys once into a packed
// key, leave out the bits every entry shares and sort the packed keys; the
// order structs below are the reference they agree with (and the transparent
// sort's order inside runs of equal leading keys, past which it is not a key
// order). SortByOrder is an unstable hybrid that stays inside its range even
// if an order is not a strict weak order.
//
// Threading: the split runs on the main thread; the sorts may run on worker
// threads while nothing writes the nodes or the entries.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Shader;
class ShaderPass;
struct RenderLoopContext;
struct RenderNode;
struct ShaderReplacement;
struct SortingGroupRootRecord;

struct RenderObjectData
{
    // The replacement shader when the camera renders with one, else the
    // material's shader (null when the material has none).
    Shader* shader = nullptr;
    // Bits 20..31 the low 12 bits of the material's owner id, bits 0..19 the
    // low 20 bits of the node's property-block hash.
    uint32_t materialKey = 0;
    int32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    // The node's first static-batch submesh plus the material index, the
    // last submesh of the batch for materials beyond it.
    int16_t subsetIndex = 0;
    // The replacement shader's sub-shader; -1 without a replacement (the
    // pass chooses).
    int16_t subshaderIndex = -1;
    int16_t materialIndex = 0;
    // Larger is nearer the camera.
    float sortDistance = 0.0f;
    // View-space depth of the bounds centre, positive in front.
    float cameraDepth = 0.0f;
    // The low 16 bits of the node's mesh key in bits 16..31, the subset in
    // bits 0..15.
    uint32_t geometryKey = 0;
    // The node's sorting key, or its sorting group's.
    uint32_t sortingKey = 0;
    uint32_t sortingGroupWord = 0;
};

// One (object, shader pass) item of the forward pass's draw list.
struct ForwardPassItem
{
    ShaderPass* pass = nullptr;
    // Index of the object in the forward pass's list.
    int32_t objectIndex = 0;
    // kForwardItem* bits.
    uint32_t flags = 0;
};

enum : uint32_t
{
    kForwardItemPassIndexMask = 0xFFu,
    kForwardItemLightModeShift = 8,
    kForwardItemLightModeMask = 0xFF00u,
    // The first pass drawn for its object.
    kForwardItemFirstPass = 1u << 24,
    // Two or more passes of the object pass the forward filter.
    kForwardItemMultiPass = 1u << 25,
    kForwardItemGrabPass = 1u << 26,
    // The object has a static lightmap or is lit by light probes.
    kForwardItemLightmappedOrProbed = 1u << 27,
};

// Queues up to this value are opaque, above it transparent.
inline constexpr int32_t kRenderQueueOpaqueLast = 2500;

// The transparency sort value of a point (by the context's sort mode) and
// its view depth. Mode 1 (and any other): minus the squared distance to the
// camera position; 2: the view depth; 3: minus the projection on the sort
// axis. A positive fudge pushes the point away (in mode 1 and 3 added to the
// unsquared distance, the sign kept).
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& centre, float sortingFudge,
                           float& sortDistance, float& viewDepth);

// The split behind RenderLoop::SplitRenderObjects over the first `nodeCount`
// nodes: one entry per drawable (node, material) pair appended to `opaque`
// (queues up to 2500) or `transparent`, in node then material order. Nodes
// that only cast shadows make none; with a replacement shader a material
// that no replacement sub-shader draws makes none. A sorting-group index at
// or beyond `groupCount` counts as no group.
void SplitRenderNodes(const RenderNode* nodes, int32_t nodeCount, const SortingGroupRootRecord* groups,
                      uint32_t groupCount, const RenderLoopContext& context, const ShaderReplacement& replacement,
                      dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent);

// The static-batch rule shared by the opaque orders: true when it decides,
// with `aFirst` the decision. One batched node goes before one that is not;
// two batched nodes by material key, mesh key (signed) and first submesh;
// two unbatched nodes are not decided.
bool CompareStaticBatch(const RenderNode& a, const RenderNode& b, uint32_t materialKeyA, uint32_t materialKeyB,
                        bool& aFirst);

// The coarse front-to-back step of the opaque sorts: on for the camera's
// opaque sort mode 1, or mode 0 when the device does not sort opaque
// geometry itself (its opaque-sort capability flag is clear).
inline bool UseOpaqueDistanceBuckets(int32_t opaqueSortMode, bool deviceSortsOpaque)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !deviceSortsOpaque);
}

// The forward opaque order: sorting key, queue, first passes before added
// passes, static batch, bucket (when on), lightmap indices, shader, material
// key, pass index, geometry key (descending), distance (nearer first),
// secondary order (descending), object index.
struct ForwardOpaqueOrder
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool bucketing;
    bool operator()(const ForwardPassItem& a, const ForwardPassItem& b) const;
};

// The forward transparent order: sorting key, queue, distance (farther
// first), sorting group (unless neither has one), secondary order, material
// index within one node, first pass, static batch, bucket (when on),
// lightmap indices, shader, material key, pass index, object index.
struct ForwardTransparentOrder
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool bucketing;
    bool operator()(const ForwardPassItem& a, const ForwardPassItem& b) const;
};

// The deferred shading opaque order: sorting key, queue, static batch,
// bucket (when on), lightmap indices, material key, geometry key
// (descending), distance (nearer first). The legacy deferred order adds the
// secondary order (descending) at equal distance.
struct DeferredObjectOrder
{
    const RenderNode* nodes;
    bool bucketing;
    bool legacy;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};

// Unstable sort of [first, last) by `less`: quicksort with median-of-three
// pivots, insertion sort below 32 items, heap sort once the depth budget
// (the item count, shrinking to 3/4 at each level) runs out. Every access
// stays inside the range whatever `less` answers.
template<class T, class Less>
void SortByOrderWithBudget(T* first, T* last, const Less& less, std::ptrdiff_t budget)
{
    constexpr std::ptrdiff_t kInsertionLimit = 32;
    while (last - first >= kInsertionLimit)
    {
        if (budget <= 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        budget = budget * 3 / 4;
        // Order the three candidates in place so that the ends bound both
        // scans (for a consistent order).
        T* mid = first + (last - first) / 2;
        T* back = last - 1;
        if (less(*mid, *first))
            std::swap(*mid, *first);
        if (less(*back, *mid))
        {
            std::swap(*back, *mid);
            if (less(*mid, *first))
                std::swap(*mid, *first);
        }
        const T pivot = *mid;
        T* i = first;
        T* j = back;
        for (;;)
        {
            while (i < back && less(*i, pivot))
                ++i;
            while (j > first && less(pivot, *j))
                --j;
            if (i >= j)
                break;
            std::swap(*i, *j);
            ++i;
            --j;
        }
        // [first, j] and (j, last); the smaller part first, by recursion.
        T* split = j + 1;
        if (split - first < last - split)
        {
            SortByOrderWithBudget(first, split, less, budget);
            first = split;
        }
        else
        {
            SortByOrderWithBudget(split, last, less, budget);
            last = split;
        }
    }
    for (T* k = first + 1; k < last; ++k)
    {
        T value = std::move(*k);
        T* at = k;
        while (at > first && less(value, *(at - 1)))
        {
            *at = std::move(*(at - 1));
            --at;
        }
        *at = std::move(value);
    }
}

template<class T, class Less>
void SortByOrder(T* first, T* last, const Less& less)
{
    SortByOrderWithBudget(first, last, less, last - first);
}

// The forward pass's sort of its items over its `objects`.
void SortForwardPassItems(ForwardPassItem* first, ForwardPassItem* last, const RenderObjectData* objects,
                          const RenderNode* nodes, bool opaquePass, bool bucketing);
// The deferred paths' sort of their opaque objects.
void SortDeferredObjects(RenderObjectData* first, RenderObjectData* last, const RenderNode* nodes, bool bucketing,
                         bool legacy);
