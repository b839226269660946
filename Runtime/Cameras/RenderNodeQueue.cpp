/*
 * Turns the visible lists of a culling result into the flat node array a camera draws from, in two
 * phases. PrepareRenderNodeQueue sizes the array and schedules one job per block of visible items;
 * each job writes nodes into its own stretch of slots or defers items it cannot handle.
 * CombineRenderNodeBlocks then closes the gaps between the stretches, and FinishRenderNodeQueue
 * waits for that, adds the deferred items on the main thread, appends projector nodes and trims
 * the array. A table of callbacks per renderer type decides who handles an item, with default
 * functions for types that registered none. Nodes hold counted references and point into the
 * queue's pages, so RenderNodeQueue::Clear gives both back together.
 */
#include "Runtime/Cameras/RenderNodeQueue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Indexed by renderer type; an empty entry selects the default functions. The collect jobs read it
// without a lock, so types must not be registered or unregistered while a prepare is in flight.
RendererTypeCallbacks s_RendererTypes[kRendererTypeTableSize];

// Lower bound handed to the block split, so that a short visible list is not cut into many tiny
// jobs.
constexpr int32_t kMinimumItemsPerPrepareBlock = 128;

int32_t ItemRendererType(const SceneNode& node)
{
    // -1 marks an item without a renderable; RunItems steps over it without calling anything.
    return node.renderable != nullptr ? int32_t(node.renderable->GetRendererType() & RendererSceneRecord::kTypeMask)
                                      : -1;
}

int32_t TotalVisible(const CullingOutput& output)
{
    int32_t total = 0;
    for (const CullingVisibleList& list : output.visible)
        total += list.count;
    return total;
}

void SelectGroup(RenderNodePrepareJob& job, int32_t group)
{
    const RenderNodePrepareContext& context = *job.context;
    job.group = group;
    job.visible = &context.output->visible[group];
    job.source = context.input->nodeSets[group];
}

// Runs the items [position, end) of the job's group through `table`; every
// call must take at least one item (one is skipped otherwise).
template<class Function>
void RunItems(RenderNodePrepareJob& job, const Function* table)
{
    // The function for the type at `position` may take a whole run of items. With types 1, 1, 9
    // and the default collector, the first call takes both items of type 1 and stops at the 9,
    // which the next turn looks up in the table again.
    while (job.position < job.end)
    {
        const int32_t before = job.position;
        const int32_t type = ItemRendererType(job.GetNode());
        if (type >= 0 && type < kRendererTypeTableSize)
            table[type](job);
        if (job.position <= before)
            job.position = before + 1;
    }
}

void CollectBlock(void* userData, unsigned index)
{
    RenderNodePrepareContext& context = *static_cast<RenderNodePrepareContext*>(userData);
    RenderNodePrepareJob& job = context.jobs[index];
    RendererCollectNodesFunction table[kRendererTypeTableSize];
    // Types without an adder of their own get the default collector, which defers their items to
    // the main thread. Testing addNodes is enough because RegisterRendererType accepts the two
    // functions only as a pair.
    for (int32_t type = 0; type < kRendererTypeTableSize; ++type)
        table[type] =
            s_RendererTypes[type].addNodes != nullptr ? s_RendererTypes[type].collectNodes : &CollectRenderNodesDefault;
    // A block is a range over all groups laid end to end, so it is cut at group borders and made
    // relative to each group. With group counts 100 and 200, a block of items 128 to 299 skips
    // group 0 and runs positions 28 up to, not including, 200 of group 1.
    const int32_t rangeStart = job.start;
    const int32_t rangeEnd = job.start + job.count;
    int32_t groupStart = 0;
    for (int32_t group = 0; group < kCullingNodeSetCount && groupStart < rangeEnd; ++group)
    {
        const int32_t groupCount = context.output->visible[group].count;
        const int32_t from = std::max(rangeStart, groupStart);
        const int32_t to = std::min(rangeEnd, groupStart + groupCount);
        if (from < to)
        {
            SelectGroup(job, group);
            job.position = from - groupStart;
            job.end = to - groupStart;
            RunItems(job, table);
        }
        groupStart += groupCount;
    }
}
} // namespace

void CombineRenderNodeBlocks(void* userData);

void RenderNode::DisableProbes()
{
    sceneRecord.SetLightProbeUsage(0);
    sceneRecord.SetReflectionProbeUsage(0);
    proxyVolumeIndex = -1;
    reflectionProbeIndex[1] = -1;
}

void RenderNode::InitFromRenderer(RenderableBase& source, const RendererSceneRecord& record, float user)
{
    subBatchWord = 0;
    proxyVolumeIndex = -1;
    reflectionProbeIndex[1] = -1;
    probeInterpolation = LightProbeInterpolation();
    reflectionProbeAnchorIndex = -1;
    reflectionProbeImportance = 0;
    // The default for a renderable without an anchor; SetupLightProbes hands these bounds to
    // ResolveProbeAnchor, which may replace them.
    reflectionSamplingBounds = record.worldBounds;
    nodeFlags = 0;
    drawKind = 0;
    nodeTypeWord = 0;
    sortingFudge = 0.0f;
    // The copy brings the property block pointer but no count for it, hence the AddRef below.
    // Whatever the node held before is overwritten without a release.
    sceneRecord = record;
    if (ShaderPropertySheet* sheet = sceneRecord.propertyBlock)
    {
        sheet->AddRef();
        // The sheet keeps one content hash; the second word is its layout's.
        propertySheetHash[0] = sheet->GetHash();
        propertySheetHash[1] = sheet->GetLayoutHash();
    }
    else
        propertySheetHash[0] = propertySheetHash[1] = 0;
    userWord = user;
    layer = source.GetLayer();
    // Renderer types 0..8 are components: the record belongs to a Renderer.
    rendererInstanceID =
        record.GetRendererType() <= kRendererTypeBillboard ? static_cast<Renderer&>(source).GetInstanceID() : 0;
    renderable = &source;
}

void RenderNode::SetupLightProbes(RenderableBase& source, const RendererSceneRecord& record,
                                  const LightProbeSampler& sampler)
{
    // The probe anchor, when it is loaded: its cube probe, or its position in
    // place of the bounds' centre.
    const Transform* anchor = source.GetProbeAnchor();
    // Works on the bounds, index and importance that InitFromRenderer reset, so that call has to
    // come first.
    ResolveProbeAnchor(anchor, record.worldBounds, reflectionSamplingBounds, reflectionProbeAnchorIndex,
                       reflectionProbeImportance);
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
    proxyVolumeIndex = volumes != nullptr ? volumes->GetVolumeIndex(source, record) : int16_t(-1);
    uint32_t usage = record.GetLightProbeUsage();
    // Only the node's copy of the record is changed. The renderable's own record keeps asking for
    // a proxy volume, so it gets one again in a later frame if a volume turns up. The local
    // `usage` changes too, so the interpolation below still runs.
    if (usage == kLightProbeUsageProxyVolume && proxyVolumeIndex < 0)
    {
        usage = kLightProbeUsageBlendProbes;
        sceneRecord.SetLightProbeUsage(usage);
    }
    // The interpolation record keeps the default value InitFromRenderer gave it.
    if (usage == kLightProbeUsageOff)
        return;
    // With the fixed probe flag set, the tetrahedron cache field holds a probe index, not a search
    // hint. Returning here also keeps the write-back below from replacing that index.
    if (record.GetField(RendererSceneRecord::kFixedProbeShift, 1) != 0)
    {
        SetSingleProbeIndex(record.lightProbeTetrahedronCache, probeInterpolation);
        return;
    }
    InterpolateLightProbe(sampler, anchor != nullptr ? anchor->GetPosition() : record.worldBounds.m_Center,
                          record.lightProbeTetrahedronCache, probeInterpolation);
    // Written to the renderable's own record, not the node's copy, so the next search starts from
    // this cell. A search that ends without a cell leaves the old hint in place.
    if (probeInterpolation.tetrahedronIndex >= 0)
        source.GetRecord().lightProbeTetrahedronCache = probeInterpolation.tetrahedronIndex;
}

namespace
{
// The default material as the main thread last made it ready for node
// adders that run as jobs (PrepareDefaultNodeMaterial).
std::atomic<int32_t> s_DefaultMaterialID{0};

// The default material's pair for an empty or unusable slot (no shared
// data without a default material). A job only looks the prepared material
// up: it never makes or builds it.
RenderNodeMaterial DefaultMaterialPair(bool onMainThread)
{
    MaterialSharedData* shared = nullptr;
    if (onMainThread)
    {
        // May create the default material and build its shared data, which is why only the loading
        // path comes here.
        if (Material* fallback = GetDefaultMaterial())
            shared = fallback->AcquireSharedData();
    }
    else if (Object* object = FindObjectInInstanceIDMap(s_DefaultMaterialID.load(std::memory_order_acquire));
             object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()))
        shared = static_cast<Material*>(object)->TryAcquireSharedData();
    // `shared` can be null here, and the node is still accepted: a missing default material does
    // not fail the set-up the way an unready material of the renderable does.
    return {shared, -1};
}

void ReleasePairs(RenderNodeMaterial* pairs, int32_t count)
{
    // Clearing each pointer makes a second pass over the same pairs harmless. `count` must cover
    // constructed pairs only, as the paged memory behind them is raw.
    for (int32_t i = 0; i < count; ++i)
        if (MaterialSharedData* shared = pairs[i].shared)
        {
            shared->Release();
            pairs[i].shared = nullptr;
        }
}

template<bool kMayLoad>
bool SetupNodeMaterials(RenderNode& node, const RenderableBase& source, PagedBumpBuffer& buffer)
{
    const int32_t count = source.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    // A renderable without materials still makes a valid node, so this counts as success.
    if (count < 1)
        return true;
    node.materials = static_cast<RenderNodeMaterial*>(buffer.Allocate(sizeof(RenderNodeMaterial) * size_t(count)));
    if (node.materials == nullptr)
    {
        // The count goes to 0 together with the null array, so the two never disagree.
        node.materialCount = 0;
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = source.GetMaterial(i).GetInstanceID();
        Object* object = kMayLoad ? InstanceIDToObject(id) : FindObjectInInstanceIDMap(id);
        // An id of 0 is an empty slot and gets the default material below. Any other id that finds
        // no object makes the no-load path give up, so that the caller can leave the item to the
        // main thread; the loading path falls back to the default material instead.
        if (!kMayLoad && id != 0 && object == nullptr)
        {
            // Only the first `i` pairs exist yet: if slot 2 of 3 fails, pairs 0 and 1 are released
            // and pair 2 is never read. Their memory stays in the buffer until the queue's pages
            // are released.
            ReleasePairs(node.materials, i);
            node.materials = nullptr;
            node.materialCount = 0;
            return false;
        }
        Material* material = object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic())
                                 ? static_cast<Material*>(object)
                                 : nullptr;
        if (material == nullptr)
        {
            // Allocate returned raw memory, so each pair is constructed in place rather than
            // assigned.
            new (&node.materials[i]) RenderNodeMaterial(DefaultMaterialPair(kMayLoad));
            continue;
        }
        MaterialSharedData* shared = kMayLoad ? material->AcquireSharedData() : material->TryAcquireSharedData();
        if (!kMayLoad && shared == nullptr)
        {
            ReleasePairs(node.materials, i);
            node.materials = nullptr;
            node.materialCount = 0;
            return false;
        }
        // The reference acquired above passes to the pair; ReleasePairs is what drops it.
        new (&node.materials[i]) RenderNodeMaterial{shared, material->GetCustomRenderQueue()};
    }
    return true;
}
} // namespace

bool RenderNode::SetupMaterials(const RenderableBase& source, PagedBumpBuffer& buffer)
{
    return SetupNodeMaterials<true>(*this, source, buffer);
}

bool RenderNode::SetupMaterialsNoLoad(const RenderableBase& source, PagedBumpBuffer& buffer)
{
    return SetupNodeMaterials<false>(*this, source, buffer);
}

void RenderNode::ReleaseReferences()
{
    // Both pointers are nulled after their release, so a node rejected by
    // PrepareRenderNodeForRenderer can pass through Clear later without a double release.
    if (materials != nullptr)
        ReleasePairs(materials, materialCount);
    materials = nullptr;
    if (sceneRecord.propertyBlock != nullptr)
        sceneRecord.propertyBlock->Release();
    sceneRecord.propertyBlock = nullptr;
}

void PrepareDefaultNodeMaterial()
{
    Material* fallback = GetDefaultMaterial();
    // The reference is dropped at once; the acquire is made to have the shared data built here,
    // because jobs only use TryAcquireSharedData.
    if (fallback != nullptr)
        fallback->AcquireSharedData()->Release();
    // Stored last and with release order: a job that reads this id with its acquire load also sees
    // the work done on the material before it. Has to run before jobs set up materials without
    // loading.
    s_DefaultMaterialID.store(fallback != nullptr ? fallback->GetInstanceID() : 0, std::memory_order_release);
}

// Fills an existing slot, and answers its index or -1 when the materials could not be set up.
// After -1 the slot holds no references, so the caller can use it for the next item.
int32_t PrepareRenderNodeForRenderer(RenderNodeQueue& queue, const RenderNodeSource& source)
{
    const int32_t index = source.nodeIndex;
    RenderNode& node = queue.GetNodes()[index];
    RenderableBase& renderable = *source.renderable;
    node.InitFromRenderer(renderable, renderable.GetRecord(), source.userWord);
    // Without a sampler on the queue, a local one that was only initialized stands in, so the
    // node's set-up takes the same path either way.
    if (const LightProbeSampler* shared = queue.GetLightProbeSampler())
        node.SetupLightProbes(renderable, renderable.GetRecord(), *shared);
    else
    {
        LightProbeSampler sampler;
        sampler.Initialize();
        node.SetupLightProbes(renderable, renderable.GetRecord(), sampler);
    }
    // The queue's own buffer is a single one for all callers, so an adder running inside a job has
    // to pass the buffer of its job.
    PagedBumpBuffer& buffer = source.pagedBuffer != nullptr ? *source.pagedBuffer : queue.GetPagedBuffer();
    const bool materials =
        source.mayLoad ? node.SetupMaterials(renderable, buffer) : node.SetupMaterialsNoLoad(renderable, buffer);
    // Cleared before the result is checked, so a rejected slot has no clean-up function left that
    // Clear would call. An adder must set its own data and functions after this call, not before.
    node.nodeData = nullptr;
    node.draw = nullptr;
    node.batchDraw = nullptr;
    node.cleanup = nullptr;
    node.lightmapWord = 0;
    node.subBatchWord = 0;
    if (!materials)
    {
        node.ReleaseReferences();
        return -1;
    }
    return index;
}

// On the main thread the array grows as needed, which may move it, so slot pointers from earlier
// calls must not be kept. In a job the array is fixed and the answer is null once the block's
// slots are used up, because the next slot belongs to the neighbouring block.
RenderNode* RenderNodePrepareJob::AddNodeSlot()
{
    if (mainThread)
    {
        if (nextNode >= queue->GetNodeCount())
            queue->ResizeNodes(nextNode + 1);
        nodes = queue->GetNodes();
    }
    else if (nextNode >= start + count)
        return nullptr;
    // The array was sized without constructing its nodes.
    RenderNode* slot = &nodes[nextNode++];
    *slot = RenderNode();
    return slot;
}

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Label(label), m_Nodes(label), m_Pages(label, "RenderNodeQueue")
{
    m_MainBuffer.AttachLazily(&m_Pages);
}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear();
}

void RenderNodeQueue::ResizeNodes(int32_t count)
{
    // Releases nothing: shrinking would lose the references of the nodes cut off. The calls in
    // this file only grow the array.
    m_Nodes.resize_initialized(uint32_t(count));
}

// A negative index appends; one past the end grows the array with default nodes between. With 3
// nodes, index 5 gives 6 nodes, of which 3 and 4 are empty. The copy adds no references, so those
// of `node` now belong to the queue, and a node already at that index is overwritten without a
// release.
int32_t RenderNodeQueue::AddNode(const RenderNode& node, int32_t index)
{
    if (index < 0)
        index = GetNodeCount();
    if (index >= GetNodeCount())
        ResizeNodes(index + 1);
    m_Nodes[uint32_t(index)] = node;
    return index;
}

void RenderNodeQueue::PushNodeIndex(RenderNodePrepareJob& job)
{
    // Stores the group and position, not a pointer; FinishRenderNodeQueue uses them to select the
    // same item again.
    job.deferredItems.push_back({job.group, job.position});
}

void RenderNodeQueue::Clear()
{
    for (int32_t i = 0; i < int32_t(m_Nodes.size()); ++i)
    {
        // The clean-up runs while the node still holds its materials and property block.
        if (m_Nodes[uint32_t(i)].cleanup != nullptr)
            m_Nodes[uint32_t(i)].cleanup(m_Nodes.data(), i);
        m_Nodes[uint32_t(i)].ReleaseReferences();
    }
    m_Nodes.clear_dealloc();
    // Only after the loop, because the material pairs and the nodes' own data read there live in
    // these pages. The main buffer is then attached afresh, since the memory it was using is gone.
    m_Pages.ReleaseAllPages();
    m_MainBuffer.AttachLazily(&m_Pages);
    m_VisibleNodeCount = 0;
    m_ExtraNodeCount = 0;
    m_FailedNodeCount = 0;
}

bool RegisterRendererType(int32_t type, RendererAddNodesFunction addNodes, RendererCollectNodesFunction collectNodes,
                          RendererCreateJobContextFunction createJobContext,
                          RendererDestroyJobContextFunction destroyJobContext)
{
    // The adder and the collector come together or not at all, as CollectBlock tests one to use
    // the other. A type may register just the job context functions; IsRendererTypeRegistered
    // still answers false for it. Registering a type again replaces its entry.
    if (type < 0 || type >= kRendererTypeTableSize || (addNodes == nullptr) != (collectNodes == nullptr))
        return false;
    s_RendererTypes[type] = {createJobContext, destroyJobContext, addNodes, collectNodes};
    return true;
}

void UnregisterRendererType(int32_t type)
{
    if (type >= 0 && type < kRendererTypeTableSize)
        s_RendererTypes[type] = RendererTypeCallbacks();
}

bool IsRendererTypeRegistered(int32_t type)
{
    return type >= 0 && type < kRendererTypeTableSize && s_RendererTypes[type].addNodes != nullptr;
}

const RendererTypeCallbacks& GetRendererTypeCallbacks(int32_t type)
{
    // An out-of-range type gets an empty entry, so callers test the function pointers and never a
    // null reference.
    static const RendererTypeCallbacks kNone;
    return type >= 0 && type < kRendererTypeTableSize ? s_RendererTypes[type] : kNone;
}

// Makes no nodes: it records each item of the run for the main thread. On another type it returns
// with `position` on that item, where RunItems carries on.
void CollectRenderNodesDefault(RenderNodePrepareJob& job)
{
    const int32_t type = ItemRendererType(job.GetNode());
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& node = job.GetNode();
        if (ItemRendererType(node) != type)
            return;
        // An item waiting for removal is passed over, but `position` still moves past it.
        if ((node.flags & SceneNode::kRemovalPending) == 0)
            RenderNodeQueue::PushNodeIndex(job);
    }
}

void AddRenderNodesDefault(RenderNodePrepareJob& job)
{
    const int32_t type = ItemRendererType(job.GetNode());
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& node = job.GetNode();
        if (ItemRendererType(node) != type)
            return;
        RenderNodeAddRequest request;
        request.renderable = node.renderable;
        request.lodFade = ComputeNodeLODFade(job.context->lodFade, node);
        // A proposal only: `nextNode` moves on just when the renderable reports the index it used.
        // After -1 the next item is offered the same slot.
        request.nodeIndex = job.nextNode;
        const int32_t index = node.renderable->AddAsRenderNode(*job.queue, request);
        if (index != -1)
            job.nextNode = index + 1;
        // AddAsRenderNode may have grown the array and moved it, so the pointer is fetched again.
        job.nodes = job.queue->GetNodes();
    }
}

float ComputeNodeLODFade(const RenderNodeLODFadeData& lodFade, const SceneNode& node)
{
    // Group 0 means the item belongs to no level-of-detail group. Each missing piece of data below
    // also ends in 0, which means no fading.
    const uint32_t group = node.flags & SceneNode::kLODGroupMask;
    if (group == 0 || node.lodMask == 0)
        return 0.0f;
    if (lodFade.selections == nullptr || node.lodArrayIndex >= lodFade.count)
        return 0.0f;
    const LODSelection& selection = lodFade.selections[node.lodArrayIndex];
    if (group >= uint32_t(selection.groupCount) || selection.activeMasks == nullptr || selection.fades == nullptr)
        return 0.0f;
    return ComputeLODFade(node.lodMask, selection.activeMasks[group], selection.fades[group]);
}

// Runs once all blocks are done. Nodes change places here, so the array no longer follows the
// order of the visible lists.
void CombineRenderNodeBlocks(void* userData)
{
    RenderNodePrepareContext& context = *static_cast<RenderNodePrepareContext*>(userData);
    RenderNodeQueue& queue = *context.queue;
    RenderNode* nodes = queue.GetNodes();
    const int32_t blocks = context.blockCount;
    int32_t starts[kMaxRenderNodePrepareJobs];
    int32_t ends[kMaxRenderNodePrepareJobs];
    for (int32_t b = 0; b < blocks; ++b)
    {
        starts[b] = context.jobs[b].start;
        // Each block has filled [start, nextNode); the slots from there to the next block's start
        // are the hole.
        ends[b] = context.jobs[b].nextNode;
    }
    // Fill each hole behind a block from the end of the last non-empty
    // later block, first block first.
    int32_t last = blocks - 1;
    // With starts 0, 128, 256 and ends 100, 130, 260, block 0 takes the 4 nodes of block 2, then
    // the 2 of block 1, and ends at 106. No later block has nodes left then, so the loop stops.
    for (int32_t b = 0; b + 1 < blocks && b < last; ++b)
    {
        while (ends[b] < starts[b + 1])
        {
            while (last > b && ends[last] == starts[last])
                --last;
            if (last <= b)
                break;
            // A plain copy that moves ownership: the source slot keeps the same pointers but lies
            // beyond its block's end. It must be overwritten or trimmed, never released.
            nodes[ends[b]++] = nodes[--ends[last]];
        }
        if (last <= b)
            break;
    }
    // The holes are closed, so the end of the last non-empty block is the number of nodes.
    int32_t visible = 0;
    for (int32_t b = 0; b < blocks; ++b)
        if (ends[b] > starts[b])
            visible = ends[b];
    queue.m_VisibleNodeCount = visible;
}

RenderNodePrepareContext* PrepareRenderNodeQueue(RenderNodeQueue& queue, const CullingSceneParams& input,
                                                 const CullingOutput& output, const RenderNodeLODFadeData& lodFade,
                                                 int32_t flags, const JobFence* dependency)
{
    // With nothing visible there is no context and the queue is left as it was.
    // FinishRenderNodeQueue accepts the null and answers false.
    const int32_t total = TotalVisible(output);
    if (total == 0)
        return nullptr;
    // Lives until FinishRenderNodeQueue deletes it, so each non-null context has to be finished.
    // It keeps the addresses of `input` and `output` and the pointer inside `lodFade`, which must
    // stay valid until then.
    RenderNodePrepareContext* context = ORVEX_NEW_ALIGNED(RenderNodePrepareContext, kMemTempJobAlloc, 16);
    context->queue = &queue;
    context->input = &input;
    context->output = &output;
    context->flags = flags;
    context->lodFade = lodFade;
    for (int32_t type = 0; type < kRendererTypeTableSize; ++type)
        if (s_RendererTypes[type].createJobContext != nullptr)
            context->typeContexts[type] = s_RendererTypes[type].createJobContext();

    // Room for the projectors' nodes too; the jobs see only the visible
    // items.
    const int32_t projectors =
        (flags & kRenderNodeBuilderCountExtraNodes) != 0 ? int32_t(GetRenderManager().GetProjectors().size()) : 0;
    queue.m_Nodes.reserve(uint32_t(total + projectors));
    // One raw slot per visible item. Nodes of an earlier fill would be overwritten unreleased, so
    // the queue has to be cleared before. Clear must not run again until FinishRenderNodeQueue has
    // trimmed the array, as it would read slots that were never written.
    queue.m_Nodes.resize_uninitialized(uint32_t(total));
    context->blockCount = ConfigureBlockRanges(context->ranges, total, kMinimumItemsPerPrepareBlock);
    for (int32_t b = 0; b < context->blockCount; ++b)
    {
        RenderNodePrepareJob& job = context->jobs[b];
        job.nodes = queue.GetNodes();
        job.queue = &queue;
        job.start = context->ranges[b].startIndex;
        job.count = context->ranges[b].rangeSize;
        job.nextNode = job.start;
        job.context = context;
        // Each job allocates from a buffer of its own, while the pages belong to the queue, so a
        // node's data outlives the job context.
        job.buffer.AttachLazily(&queue.m_Pages);
    }
    // Taken before scheduling, because CombineRenderNodeBlocks overwrites the queue's count.
    context->recordedVisibleNodeCount = queue.m_VisibleNodeCount;
    if (dependency != nullptr)
        ScheduleJobForEachDepends(context->fence, &CollectBlock, context, context->blockCount, *dependency,
                                  &CombineRenderNodeBlocks);
    else
        ScheduleJobForEach(context->fence, &CollectBlock, context, context->blockCount, &CombineRenderNodeBlocks);
    return context;
}

bool FinishRenderNodeQueue(RenderNodePrepareContext* context)
{
    if (context == nullptr)
        return false;
    // The node array, the visible count and the deferred lists belong to the jobs until this
    // returns.
    SyncFence(context->fence);
    RenderNodeQueue& queue = *context->queue;

    RendererAddNodesFunction table[kRendererTypeTableSize];
    for (int32_t type = 0; type < kRendererTypeTableSize; ++type)
        table[type] =
            s_RendererTypes[type].addNodes != nullptr ? s_RendererTypes[type].addNodes : &AddRenderNodesDefault;
    // Deferred items go behind the combined nodes. The index is handed from one block's job to the
    // next, so they form one unbroken run.
    int32_t nextNode = queue.m_VisibleNodeCount;
    for (int32_t b = 0; b < context->blockCount; ++b)
    {
        RenderNodePrepareJob& job = context->jobs[b];
        job.mainThread = true;
        job.nextNode = nextNode;
        job.nodes = queue.GetNodes();
        // Only the items deferred by the jobs: an adder that defers again
        // drops the item.
        const uint32_t deferred = job.deferredItems.size();
        for (uint32_t i = 0; i < deferred; ++i)
        {
            // Copied by value: an adder that defers again appends to this list and may move its
            // storage.
            const RenderNodeDeferredItem item = job.deferredItems[i];
            SelectGroup(job, item.group);
            job.position = item.position;
            // A range of one item, so an adder that takes runs stops before neighbours that were
            // not deferred.
            job.end = item.position + 1;
            RunItems(job, table);
        }
        nextNode = job.nextNode;
    }
    // Set before the projector call, which appends its nodes from this index on.
    queue.m_VisibleNodeCount = nextNode;
    queue.m_ExtraNodeCount = (context->flags & kRenderNodeBuilderCountExtraNodes) != 0
                                 ? AddProjectorRenderNodes(queue, queue.m_VisibleNodeCount, context->replacementShader)
                                 : 0;
    // Cuts off slots that were never filled and the stale copies left by the combine step, so that
    // Clear does not release them. With 300 visible items, 250 nodes and 2 projector nodes, 252
    // remain.
    const int32_t size = queue.m_VisibleNodeCount + queue.m_ExtraNodeCount;
    if (size > queue.GetNodeCount())
        queue.ResizeNodes(size);
    else
        queue.m_Nodes.resize_uninitialized(uint32_t(size));
    // Not before this point, as the adders run above may still use their type's context.
    for (int32_t type = 0; type < kRendererTypeTableSize; ++type)
        if (context->typeContexts[type] != nullptr && s_RendererTypes[type].destroyJobContext != nullptr)
            s_RendererTypes[type].destroyJobContext(context->typeContexts[type]);
    // Compares all nodes, extra ones included, with the visible count before the prepare. For a
    // queue that was just cleared this means it now has at least one node.
    const bool changed = size != context->recordedVisibleNodeCount;
    ORVEX_DELETE(context, kMemTempJobAlloc);
    return changed;
}

bool PrepareAndFinishRenderNodeQueue(CullResults& results, int32_t flags, RenderNodeQueue& queue)
{
    const RenderNodeLODFadeData lodFade{results.lodData.data(), int32_t(results.lodData.size())};
    RenderNodePrepareContext* context =
        PrepareRenderNodeQueue(queue, results.sceneParams, results.output, lodFade, flags, nullptr);
    // Set after the jobs were scheduled; in this file only FinishRenderNodeQueue reads it, for the
    // projector nodes. The context is null when nothing was visible.
    if (context != nullptr)
        context->replacementShader = results.replacement.shader != nullptr;
    return FinishRenderNodeQueue(context);
}
