#include "Runtime/RenderLoops/RenderObjectData.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Utilities/RadixSort.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kShadowsOnly = 3;
// Entry fields are 16 bits wide; game data may hold larger values.
constexpr int32_t kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int32_t kInt16Min = std::numeric_limits<int16_t>::min();

int16_t ToInt16(int32_t value)
{
    return int16_t(std::clamp(value, kInt16Min, kInt16Max));
}

int32_t ShaderQueue(const Shader* shader)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->renderQueue : 2000;
}

// The queue of a replacement sub-shader (the shader's when it has none of
// its own).
int32_t SubShaderQueue(const Shader& shader, int32_t subShader)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return 2000;
    if (subShader < 0 || subShader >= runtime->GetSubShaderCount())
        return runtime->renderQueue;
    return runtime->GetSubShaderQueue(subShader);
}

// Float keys as unsigned integers in a total order: -0 equals +0, and NaN
// comes after every number, whichever direction the key is sorted in.
uint32_t OrderedBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if (value == 0.0f)
        bits = 0;
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// -1, 0 or 1: a before b, equal, after, for the value ascending (NaN last).
int32_t CompareAscending(float a, float b)
{
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    const uint32_t ka = OrderedBits(a), kb = OrderedBits(b);
    return ka == kb ? 0 : (ka < kb ? -1 : 1);
}

// The same for the value descending (NaN still last).
int32_t CompareDescending(float a, float b)
{
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return CompareAscending(b, a);
}

template<class T>
int32_t Compare(T a, T b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

uint32_t DistanceBucket(float sortDistance)
{
    uint32_t bits;
    std::memcpy(&bits, &sortDistance, sizeof(bits));
    return bits >> 24;
}

uint32_t LightmapIndicesWord(const RenderNode& node)
{
    const RendererSceneRecord& record = node.sceneRecord;
    return uint32_t(record.lightmapIndex) | uint32_t(record.realtimeLightmapIndex) << 16;
}

uint16_t SecondaryOrder(const RenderNode& node)
{
    return uint16_t(node.subBatchWord);
}

int32_t ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

bool IsStaticBatched(const RenderNode& node)
{
    return node.sceneRecord.staticBatchSubMeshCount != 0;
}

// The static-batch rule as -1, 0 (undecided) or 1.
int32_t StaticBatchOrder(const RenderNode& a, const RenderNode& b, uint32_t keyA, uint32_t keyB)
{
    bool aFirst = false;
    if (!CompareStaticBatch(a, b, keyA, keyB, aFirst))
        return 0;
    return aFirst ? -1 : 1;
}

// The keys the two opaque orders and the transparent order share after
// their own leading keys: static batch, bucket, lightmap indices.
int32_t CompareBatchBucketLightmap(const RenderNode& na, const RenderNode& nb, const RenderObjectData& a,
                                   const RenderObjectData& b, bool bucketing)
{
    if (const int32_t c = StaticBatchOrder(na, nb, a.materialKey, b.materialKey))
        return c;
    if (bucketing)
        if (const int32_t c = Compare(DistanceBucket(a.sortDistance), DistanceBucket(b.sortDistance)))
            return c;
    return Compare(LightmapIndicesWord(na), LightmapIndicesWord(nb));
}

int32_t CompareShaders(const Shader* a, const Shader* b)
{
    return a == b ? 0 : Compare(ShaderID(a), ShaderID(b));
}

// Set bits first.
int32_t CompareFirstPass(uint32_t flagsA, uint32_t flagsB)
{
    return Compare((flagsB & kForwardItemFirstPass) != 0, (flagsA & kForwardItemFirstPass) != 0);
}
} // namespace

void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& centre, float sortingFudge,
                           float& sortDistance, float& viewDepth)
{
    const Matrix4x4f& view = context.worldToCameraMatrix;
    const double depth = double(view.Get(2, 0)) * centre.x + double(view.Get(2, 1)) * centre.y +
                         double(view.Get(2, 2)) * centre.z + double(view.Get(2, 3));
    viewDepth = float(depth);
    const float fudge = sortingFudge;
    switch (context.transparencySortMode)
    {
    case 2:
        sortDistance = viewDepth - fudge;
        return;
    case 3:
    {
        float a = Dot(context.transparencySortAxis, centre);
        if (fudge != 0.0f)
        {
            const float v = std::sqrt(std::fabs(a)) + fudge * (a < 0.0f ? -1.0f : 1.0f);
            a = v * v * (v < 0.0f ? -1.0f : 1.0f);
        }
        sortDistance = -a;
        return;
    }
    default:
    {
        float s = SqrMagnitude(centre - context.cameraPosition);
        if (fudge != 0.0f)
        {
            const float v = std::sqrt(s) + fudge;
            s = v * v * (v < 0.0f ? -1.0f : 1.0f);
        }
        sortDistance = -s;
        return;
    }
    }
}

void SplitRenderNodes(const RenderNode* nodes, int32_t nodeCount, const SortingGroupRootRecord* groups,
                      uint32_t groupCount, const RenderLoopContext& context, const ShaderReplacement& replacement,
                      dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent)
{
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        const RendererSceneRecord& record = node.sceneRecord;
        if (record.GetShadowCastingMode() == kShadowsOnly || node.materials == nullptr)
            continue;
        Vector3f centre = record.worldBounds.m_Center;
        uint32_t sortingKey = record.sortingKey;
        const uint32_t group = record.sortingGroupWord >> 12;
        if (group != kNoSortingGroup && group < groupCount)
        {
            centre = groups[group].position;
            sortingKey = groups[group].sortKey;
        }
        float sortDistance = 0.0f, viewDepth = 0.0f;
        CalculateSortDistance(context, centre, node.sortingFudge, sortDistance, viewDepth);
        const uint32_t meshBits = (uint32_t(MeshKeyOf(node)) & 0xFFFFu) << 16;
        const int32_t batchFirst = record.staticBatchFirstSubMesh;
        const int32_t batchCount = record.staticBatchSubMeshCount;

        // Material indices are 16-bit in the entries.
        const int32_t materialCount = std::min(node.materialCount, kInt16Max + 1);
        for (int32_t m = 0; m < materialCount; ++m)
        {
            const RenderNodeMaterial& material = node.materials[m];
            const MaterialSharedData* shared = material.shared;
            Shader* materialShader = shared != nullptr ? shared->shader : nullptr;
            int32_t subShader = -1;
            if (replacement.shader != nullptr)
            {
                subShader = GetReplacementSubShaderIndex(materialShader, replacement, shared);
                if (subShader < 0)
                    continue;
            }
            int32_t renderQueue = material.customRenderQueue;
            if (renderQueue < 0)
                renderQueue = replacement.shader != nullptr ? SubShaderQueue(*replacement.shader, subShader)
                                                            : ShaderQueue(materialShader);
            // A batched node's materials past its submeshes draw its last one.
            const int32_t subset = batchFirst + (batchCount != 0 ? std::min(m, batchCount - 1) : m);

            RenderObjectData entry;
            entry.shader = replacement.shader != nullptr ? replacement.shader : materialShader;
            const uint32_t owner = shared != nullptr ? uint32_t(shared->ownerMaterial) : 0u;
            entry.materialKey = (owner & 0xFFFu) << 20 | (node.propertySheetHash[0] & 0xFFFFFu);
            entry.nodeIndex = n;
            entry.renderQueue = ToInt16(renderQueue);
            entry.subsetIndex = ToInt16(subset);
            entry.subshaderIndex = ToInt16(subShader);
            entry.materialIndex = int16_t(m);
            entry.sortDistance = sortDistance;
            entry.cameraDepth = -viewDepth;
            entry.geometryKey = meshBits | (uint32_t(subset) & 0xFFFFu);
            entry.sortingKey = sortingKey;
            entry.sortingGroupWord = record.sortingGroupWord;
            (renderQueue <= kRenderQueueOpaqueLast ? opaque : transparent).push_back(entry);
        }
    }
}

void RenderLoop::SplitRenderObjects(dynamic_array<RenderObjectData>& opaqueObjects,
                                    dynamic_array<RenderObjectData>& transparentObjects, RenderLoopContext& context,
                                    const ShaderReplacement& replacement)
{
    const RenderNodeQueue& queue = *context.renderNodeQueue;
    const dynamic_array<SortingGroupRootRecord>& groups = context.renderSceneData->sortingGroups;
    SplitRenderNodes(queue.GetNodes(), queue.GetVisibleNodeCount(), groups.data(), uint32_t(groups.size()), context,
                     replacement, opaqueObjects, transparentObjects);
}

bool CompareStaticBatch(const RenderNode& a, const RenderNode& b, uint32_t materialKeyA, uint32_t materialKeyB,
                        bool& aFirst)
{
    const bool batchedA = IsStaticBatched(a), batchedB = IsStaticBatched(b);
    if (batchedA != batchedB)
    {
        aFirst = batchedA;
        return true;
    }
    if (!batchedA)
        return false;
    int32_t c = Compare(materialKeyA, materialKeyB);
    if (c == 0)
        c = Compare(int32_t(uint32_t(MeshKeyOf(a))), int32_t(uint32_t(MeshKeyOf(b))));
    if (c == 0)
        c = Compare(a.sceneRecord.staticBatchFirstSubMesh, b.sceneRecord.staticBatchFirstSubMesh);
    aFirst = c < 0;
    return c != 0;
}

bool ForwardOpaqueOrder::operator()(const ForwardPassItem& a, const ForwardPassItem& b) const
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    const RenderNode& na = nodes[oa.nodeIndex];
    const RenderNode& nb = nodes[ob.nodeIndex];
    int32_t c = Compare(oa.sortingKey, ob.sortingKey);
    if (c == 0)
        c = Compare(oa.renderQueue, ob.renderQueue);
    if (c == 0)
        c = CompareFirstPass(a.flags, b.flags);
    if (c == 0)
        c = CompareBatchBucketLightmap(na, nb, oa, ob, bucketing);
    if (c == 0)
        c = CompareShaders(oa.shader, ob.shader);
    if (c == 0)
        c = Compare(oa.materialKey, ob.materialKey);
    if (c == 0)
        c = Compare(a.flags & kForwardItemPassIndexMask, b.flags & kForwardItemPassIndexMask);
    if (c == 0)
        c = Compare(ob.geometryKey, oa.geometryKey);
    if (c == 0)
        c = CompareDescending(oa.sortDistance, ob.sortDistance);
    if (c == 0)
        c = Compare(SecondaryOrder(nb), SecondaryOrder(na));
    if (c == 0)
        c = Compare(a.objectIndex, b.objectIndex);
    return c < 0;
}

bool ForwardTransparentOrder::operator()(const ForwardPassItem& a, const ForwardPassItem& b) const
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    const RenderNode& na = nodes[oa.nodeIndex];
    const RenderNode& nb = nodes[ob.nodeIndex];
    int32_t c = Compare(oa.sortingKey, ob.sortingKey);
    if (c == 0)
        c = Compare(oa.renderQueue, ob.renderQueue);
    if (c == 0)
        c = CompareAscending(oa.sortDistance, ob.sortDistance);
    if (c == 0 && ((oa.sortingGroupWord >> 12) != kNoSortingGroup || (ob.sortingGroupWord >> 12) != kNoSortingGroup))
        c = Compare(oa.sortingGroupWord, ob.sortingGroupWord);
    if (c == 0)
        c = Compare(SecondaryOrder(na), SecondaryOrder(nb));
    if (c == 0 && oa.nodeIndex == ob.nodeIndex && oa.materialKey != ob.materialKey)
        c = Compare(oa.materialIndex, ob.materialIndex);
    if (c == 0)
        c = CompareFirstPass(a.flags, b.flags);
    if (c == 0)
        c = CompareBatchBucketLightmap(na, nb, oa, ob, bucketing);
    if (c == 0)
        c = CompareShaders(oa.shader, ob.shader);
    if (c == 0)
        c = Compare(oa.materialKey, ob.materialKey);
    if (c == 0)
        c = Compare(a.flags & kForwardItemPassIndexMask, b.flags & kForwardItemPassIndexMask);
    if (c == 0)
        c = Compare(a.objectIndex, b.objectIndex);
    return c < 0;
}

bool DeferredObjectOrder::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    int32_t c = Compare(a.sortingKey, b.sortingKey);
    if (c == 0)
        c = Compare(a.renderQueue, b.renderQueue);
    if (c == 0)
        c = CompareBatchBucketLightmap(na, nb, a, b, bucketing);
    if (c == 0)
        c = Compare(a.materialKey, b.materialKey);
    if (c == 0)
        c = Compare(b.geometryKey, a.geometryKey);
    if (c == 0)
        c = CompareDescending(a.sortDistance, b.sortDistance);
    if (c == 0 && legacy)
        c = Compare(SecondaryOrder(nb), SecondaryOrder(na));
    return c < 0;
}

namespace
{
// The orders above as fixed-width keys: each key of an order is written,
// most significant first, into N words, so that comparing the words in turn
// is the order's key-by-key comparison. A sort then compares two small
// contiguous records instead of following the objects and their nodes.
template<int N>
struct PackedSortKey
{
    uint64_t words[N];
};

template<int N>
struct IndexedSortKey
{
    uint64_t words[N];
    uint32_t index;
};

template<int N>
bool PackedLess(const IndexedSortKey<N>& a, const IndexedSortKey<N>& b)
{
    for (int i = 0; i < N; ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i];
    return false;
}

template<int N>
class KeyWriter
{
public:
    explicit KeyWriter(PackedSortKey<N>& key) : m_Out(key.words) {}
    explicit KeyWriter(uint64_t* words) : m_Out(words) {}
    // The words are built locally and stored once.
    [[gnu::always_inline]] ~KeyWriter()
    {
        for (int i = 0; i < N; ++i)
            m_Out[i] = m_Words[i];
    }
    KeyWriter(const KeyWriter&) = delete;
    KeyWriter& operator=(const KeyWriter&) = delete;
    // `value` must fit in `bits` (1 to 64). Everything here is inlined into
    // the key writers, whose positions are then constants: each Put folds
    // to a shift and an or on a word kept in a register.
    [[gnu::always_inline]] void Put(uint64_t value, int bits)
    {
        const int word = m_Bit >> 6;
        const int room = 64 - (m_Bit & 63);
        if (bits <= room)
            m_Words[word] |= value << (room - bits);
        else
        {
            m_Words[word] |= value >> (bits - room);
            m_Words[word + 1] |= value << (64 - (bits - room));
        }
        m_Bit += bits;
    }
    [[gnu::always_inline]] void PutSigned16(int32_t value) { Put(uint32_t(value + 32768) & 0xFFFFu, 16); }
    [[gnu::always_inline]] void PutSigned32(int32_t value) { Put(uint32_t(value) ^ 0x80000000u, 32); }
    // Descending keys: the complement sorts the larger value first.
    [[gnu::always_inline]] void PutDescending32(uint32_t value) { Put(~value, 32); }

private:
    uint64_t* m_Out;
    uint64_t m_Words[N] = {};
    int m_Bit = 0;
};

// Distances as unsigned keys with NaN after every number.
uint32_t AscendingDistanceKey(float value)
{
    return std::isnan(value) ? 0xFFFFFFFFu : OrderedBits(value);
}

uint32_t DescendingDistanceKey(float value)
{
    // The complement of an ordered number never reaches 0xFFFFFFFF.
    return std::isnan(value) ? 0xFFFFFFFFu : ~OrderedBits(value);
}

// The static-batch rule and what follows it in every opaque order: batched
// nodes first, between two batched nodes material key, mesh key (signed)
// and first submesh; then the bucket (0 when off) and the lightmap indices.
template<int N>
[[gnu::always_inline]] inline void PutBatchBucketLightmap(KeyWriter<N>& key, const RenderObjectData& object,
                                                          const RenderNode& node, bool bucketing)
{
    if (IsStaticBatched(node))
    {
        key.Put(0, 1);
        key.Put(object.materialKey, 32);
        key.PutSigned32(int32_t(uint32_t(MeshKeyOf(node))));
        key.Put(node.sceneRecord.staticBatchFirstSubMesh, 16);
    }
    else
    {
        key.Put(1, 1);
        key.Put(0, 32);
        key.Put(0, 32);
        key.Put(0, 16);
    }
    key.Put(bucketing ? DistanceBucket(object.sortDistance) : 0u, 8);
    key.Put(LightmapIndicesWord(node), 32);
}

// 32 + 16 + 1 + 81 + 8 + 32 + 32 + 32 + 8 + 32 + 32 + 16 + 32 = 354 bits.
constexpr int kOpaqueKeyWords = 6;
// 32 + 16 + 32 + 32 + 16 = 128 bits: the transparent order's leading keys.
constexpr int kTransparentKeyWords = 2;
// 32 + 16 + 81 + 8 + 32 + 32 + 32 + 32 + 16 = 281 bits.
constexpr int kDeferredKeyWords = 5;

// `objectIndexKey` false leaves the last key out, for items that come in
// object order: the sort keeps equal keys in their order, which then is
// the object order.
void WriteOpaqueKey(PackedSortKey<kOpaqueKeyWords>& out, const ForwardPassItem& item, const RenderObjectData& object,
                    const RenderNode& node, bool bucketing, bool objectIndexKey)
{
    KeyWriter<kOpaqueKeyWords> key(out);
    key.Put(object.sortingKey, 32);
    key.PutSigned16(object.renderQueue);
    key.Put((item.flags & kForwardItemFirstPass) != 0 ? 0u : 1u, 1);
    PutBatchBucketLightmap(key, object, node, bucketing);
    key.PutSigned32(ShaderID(object.shader));
    key.Put(object.materialKey, 32);
    key.Put(item.flags & kForwardItemPassIndexMask, 8);
    key.PutDescending32(object.geometryKey);
    key.Put(DescendingDistanceKey(object.sortDistance), 32);
    key.Put(uint16_t(~SecondaryOrder(node)), 16);
    key.PutSigned32(objectIndexKey ? item.objectIndex : 0);
}

// The keys before the transparent order's within-node material rule.
void WriteTransparentKey(PackedSortKey<kTransparentKeyWords>& out, const RenderObjectData& object,
                         const RenderNode& node)
{
    KeyWriter<kTransparentKeyWords> key(out);
    key.Put(object.sortingKey, 32);
    key.PutSigned16(object.renderQueue);
    key.Put(AscendingDistanceKey(object.sortDistance), 32);
    // Without a group the rank bits do not count; between a grouped and an
    // ungrouped entry the group bits alone decide.
    const uint32_t word = object.sortingGroupWord;
    key.Put((word >> 12) == kNoSortingGroup ? word & ~0xFFFu : word, 32);
    key.Put(SecondaryOrder(node), 16);
}

// The deferred key's queue field: the rank of each queue among the queues
// the list holds. A list holds few queues whose own bits differ in many
// places; their ranks take the key's fewest bits, and fewer bits can mean a
// narrower key and fewer radix passes. Lists whose queues span too far keep
// the queues themselves.
class DeferredQueueKeys
{
public:
    DeferredQueueKeys(const RenderObjectData* objects, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Low = std::min(m_Low, int32_t(objects[i].renderQueue));
            m_High = std::max(m_High, int32_t(objects[i].renderQueue));
        }
        if (count == 0 || m_High - m_Low >= kMaxSpan)
            return;
        m_Ranks.resize_initialized(size_t(m_High - m_Low + 1), uint16_t(0));
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[size_t(objects[i].renderQueue - m_Low)] = 1;
        uint16_t rank = 0;
        for (uint16_t& entry : m_Ranks)
            entry = entry != 0 ? rank++ : rank;
    }
    // 16 bits, ascending with the queue, equal for equal queues.
    uint32_t operator()(int16_t queue) const
    {
        return m_Ranks.empty() ? uint32_t(queue + 32768) & 0xFFFFu : m_Ranks[size_t(queue - m_Low)];
    }

private:
    static constexpr int32_t kMaxSpan = 4096;
    int32_t m_Low = std::numeric_limits<int32_t>::max();
    int32_t m_High = std::numeric_limits<int32_t>::min();
    dynamic_array<uint16_t> m_Ranks{kMemTempJobAlloc};
};

void WriteDeferredKey(PackedSortKey<kDeferredKeyWords>& out, const RenderObjectData& object, const RenderNode& node,
                      const DeferredQueueKeys& queues, bool bucketing, bool legacy)
{
    KeyWriter<kDeferredKeyWords> key(out);
    key.Put(object.sortingKey, 32);
    key.Put(queues(object.renderQueue), 16);
    PutBatchBucketLightmap(key, object, node, bucketing);
    key.Put(object.materialKey, 32);
    key.PutDescending32(object.geometryKey);
    key.Put(DescendingDistanceKey(object.sortDistance), 32);
    key.Put(legacy ? uint16_t(~SecondaryOrder(node)) : 0u, 16);
}

// A key of up to 128 bits, the index of its entry in the low bits.
struct WideSortKey
{
    uint64_t low;
    uint64_t high;
};

uint32_t RadixDigit(uint64_t key, int shift, uint32_t mask)
{
    return uint32_t(key >> shift) & mask;
}

uint32_t RadixDigit(const WideSortKey& key, int shift, uint32_t mask)
{
    if (shift >= 64)
        return uint32_t(key.high >> (shift - 64)) & mask;
    uint64_t bits = key.low >> shift;
    if (shift > 0)
        bits |= key.high << (64 - shift);
    return uint32_t(bits) & mask;
}

struct RadixDigitOf
{
    template<class Key>
    uint32_t operator()(const Key& key, int shift, uint32_t mask) const
    {
        return RadixDigit(key, shift, mask);
    }
};

// The varying runs of a key, most significant first, as one bit string:
// appended to `value` (shifted left to make room).
template<int N>
uint64_t AppendRuns(uint64_t value, const PackedSortKey<N>& key, const uint8_t (*runs)[3], int runCount)
{
    for (int r = 0; r < runCount; ++r)
    {
        const int length = runs[r][2];
        const uint64_t bits = key.words[runs[r][0]] >> runs[r][1];
        value = length == 64 ? bits : value << length | (bits & ((uint64_t(1) << length) - 1));
    }
    return value;
}

template<int N>
WideSortKey AppendRuns(WideSortKey value, const PackedSortKey<N>& key, const uint8_t (*runs)[3], int runCount)
{
    for (int r = 0; r < runCount; ++r)
    {
        const int length = runs[r][2];
        const uint64_t bits = key.words[runs[r][0]] >> runs[r][1];
        if (length == 64)
        {
            value.high = value.low;
            value.low = bits;
            continue;
        }
        value.high = value.high << length | value.low >> (64 - length);
        value.low = value.low << length | (bits & ((uint64_t(1) << length) - 1));
    }
    return value;
}

// The sorted order of `keys` into `order`, equal keys by position in
// `keys`; with `tied`, tied[i] tells whether sorted key i equals key i - 1
// (tied[0] is not written). Bits every key shares are left out first (the first bit two keys
// differ in is never one of them, so the order stays), which mostly leaves
// one or two words with the position beside them: a radix sort of those
// distinct integers gives the order.
template<int M, int N>
void SortCompactKeys(const PackedSortKey<N>* keys, uint32_t count, const uint8_t (*runs)[3], int runCount,
                     uint32_t* order, uint8_t* tied)
{
    dynamic_array<IndexedSortKey<M>> compact(kMemTempJobAlloc);
    compact.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        KeyWriter<M> key(compact[i].words);
        for (int r = 0; r < runCount; ++r)
        {
            const int length = runs[r][2];
            const uint64_t mask = length == 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
            key.Put((keys[i].words[runs[r][0]] >> runs[r][1]) & mask, length);
        }
        compact[i].index = i;
    }
    std::sort(compact.begin(), compact.end(),
              [](const IndexedSortKey<M>& a, const IndexedSortKey<M>& b)
              { return PackedLess(a, b) || (!PackedLess(b, a) && a.index < b.index); });
    for (uint32_t i = 0; i < count; ++i)
        order[i] = compact[i].index;
    if (tied != nullptr)
        for (uint32_t i = 1; i < count; ++i)
            tied[i] = !PackedLess(compact[i - 1], compact[i]);
}

constexpr int kRunGap = 6;

template<int N>
void SortOrderOfKeys(const PackedSortKey<N>* keys, uint32_t count, uint32_t* order, uint8_t* tied = nullptr)
{
    uint64_t varying[N] = {};
    for (uint32_t i = 1; i < count; ++i)
        for (int w = 0; w < N; ++w)
            varying[w] |= keys[i].words[w] ^ keys[0].words[w];
    // Runs of varying bits, most significant first: {word, shift, length}.
    uint8_t runs[N * 32][3];
    int runCount = 0, totalBits = 0;
    for (int w = 0; w < N; ++w)
        for (int bit = 63; bit >= 0;)
        {
            if ((varying[w] >> bit & 1) == 0)
            {
                --bit;
                continue;
            }
            // A short gap of shared bits joins two runs: extracting fewer
            // runs costs less than the few bits it keeps.
            int low = bit;
            for (;;)
            {
                while (low > 0 && (varying[w] >> (low - 1) & 1) != 0)
                    --low;
                int next = low - 1;
                while (next >= 0 && (varying[w] >> next & 1) == 0)
                    --next;
                if (next < 0 || low - 1 - next > kRunGap)
                    break;
                low = next;
            }
            runs[runCount][0] = uint8_t(w);
            runs[runCount][1] = uint8_t(low);
            runs[runCount][2] = uint8_t(bit - low + 1);
            totalBits += bit - low + 1;
            ++runCount;
            bit = low - 1;
        }
    int indexBits = 1;
    while (indexBits < 32 && (uint64_t(1) << indexBits) < count)
        ++indexBits;
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    if (totalBits + indexBits <= 64)
    {
        dynamic_array<uint64_t> plain(kMemTempJobAlloc);
        plain.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            plain[i] = AppendRuns(uint64_t(0), keys[i], runs, runCount) << indexBits | i;
        RadixSortByBits(plain.data(), count, indexBits, totalBits, RadixDigitOf());
        for (uint32_t i = 0; i < count; ++i)
            order[i] = uint32_t(plain[i] & indexMask);
        if (tied != nullptr)
            for (uint32_t i = 1; i < count; ++i)
                tied[i] = (plain[i] >> indexBits) == (plain[i - 1] >> indexBits);
        return;
    }
    if (totalBits + indexBits <= 128)
    {
        dynamic_array<WideSortKey> wide(kMemTempJobAlloc);
        wide.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            WideSortKey key = AppendRuns(WideSortKey{0, 0}, keys[i], runs, runCount);
            key.high = key.high << indexBits | key.low >> (64 - indexBits);
            key.low = key.low << indexBits | i;
            wide[i] = key;
        }
        RadixSortByBits(wide.data(), count, indexBits, totalBits, RadixDigitOf());
        for (uint32_t i = 0; i < count; ++i)
            order[i] = uint32_t(wide[i].low & indexMask);
        if (tied != nullptr)
            for (uint32_t i = 1; i < count; ++i)
                tied[i] =
                    wide[i].high == wide[i - 1].high && (wide[i].low >> indexBits) == (wide[i - 1].low >> indexBits);
        return;
    }
    switch ((totalBits + 63) / 64)
    {
    case 2:
        SortCompactKeys<2>(keys, count, runs, runCount, order, tied);
        return;
    case 3:
        SortCompactKeys<3>(keys, count, runs, runCount, order, tied);
        return;
    case 4:
        SortCompactKeys<4>(keys, count, runs, runCount, order, tied);
        return;
    case 5:
        SortCompactKeys<5>(keys, count, runs, runCount, order, tied);
        return;
    default:
        SortCompactKeys<N>(keys, count, runs, runCount, order, tied);
        return;
    }
}
} // namespace

void SortForwardPassItems(ForwardPassItem* first, ForwardPassItem* last, const RenderObjectData* objects,
                          const RenderNode* nodes, bool opaquePass, bool bucketing)
{
    const uint32_t count = uint32_t(last - first);
    if (count < 2)
        return;
    dynamic_array<ForwardPassItem> items(kMemTempJobAlloc);
    items.resize_uninitialized(count);
    std::copy(first, last, items.begin());
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    order.resize_uninitialized(count);
    if (opaquePass)
    {
        dynamic_array<PackedSortKey<kOpaqueKeyWords>> keys(kMemTempJobAlloc);
        keys.resize_uninitialized(count);
        // The pass lists its items object by object: then the object index
        // need not be sorted by (fewer key bits, fewer radix passes).
        const bool objectOrder = std::is_sorted(items.begin(), items.end(),
                                                [](const ForwardPassItem& a, const ForwardPassItem& b)
                                                { return a.objectIndex < b.objectIndex; });
        for (uint32_t i = 0; i < count; ++i)
        {
            const RenderObjectData& object = objects[items[i].objectIndex];
            WriteOpaqueKey(keys[i], items[i], object, nodes[object.nodeIndex], bucketing, !objectOrder);
        }
        SortOrderOfKeys(keys.data(), count, order.data());
        for (uint32_t i = 0; i < count; ++i)
            first[i] = items[order[i]];
        return;
    }
    dynamic_array<PackedSortKey<kTransparentKeyWords>> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderObjectData& object = objects[items[i].objectIndex];
        WriteTransparentKey(keys[i], object, nodes[object.nodeIndex]);
    }
    dynamic_array<uint8_t> tied(kMemTempJobAlloc);
    tied.resize_uninitialized(count);
    SortOrderOfKeys(keys.data(), count, order.data(), tied.data());
    for (uint32_t i = 0; i < count; ++i)
        first[i] = items[order[i]];
    // Entries equal on the leading keys (the same node's materials, equal
    // distances) by the whole order, which is not a key order past them.
    const ForwardTransparentOrder whole{objects, nodes, bucketing};
    for (uint32_t begin = 0; begin < count;)
    {
        uint32_t end = begin + 1;
        while (end < count && tied[end] != 0)
            ++end;
        if (end - begin > 1)
            SortByOrder(first + begin, first + end, whole);
        begin = end;
    }
}

void SortDeferredObjects(RenderObjectData* first, RenderObjectData* last, const RenderNode* nodes, bool bucketing,
                         bool legacy)
{
    const uint32_t count = uint32_t(last - first);
    // Without the nodes there is nothing to order by: the list stays as it is.
    if (count < 2 || nodes == nullptr)
        return;
    dynamic_array<RenderObjectData> objects(kMemTempJobAlloc);
    objects.resize_uninitialized(count);
    std::copy(first, last, objects.begin());
    dynamic_array<PackedSortKey<kDeferredKeyWords>> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(count);
    const DeferredQueueKeys queues(objects.data(), count);
    for (uint32_t i = 0; i < count; ++i)
        WriteDeferredKey(keys[i], objects[i], nodes[objects[i].nodeIndex], queues, bucketing, legacy);
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    order.resize_uninitialized(count);
    SortOrderOfKeys(keys.data(), count, order.data());
    for (uint32_t i = 0; i < count; ++i)
        first[i] = objects[order[i]];
}
