#pragma once

// The render-node queue of one camera's (or one shadowed light's) visible
// renderers, the per-renderer-type callback table that fills it, and its
// preparation from the five visible lists of a culling.
//
// Preparation (PrepareRenderNodeQueue) sizes the node array for every visible
// item, cuts the concatenated visible lists (node sets in order) into at most
// 16 blocks of at least 128 items and runs one job per block. A block job
// hands each run of items of one renderer type to that type's collectNodes
// (types without addNodes use the default collector, which defers every item
// to the main thread); a collector writes nodes at the job's nextNode and may
// defer an item it cannot make on a job (PushNodeIndex). A combine step then
// moves nodes from the end of later blocks into the holes, so the first
// visibleNodeCount nodes are the made ones (not in visible-list order).
// FinishRenderNodeQueue waits, runs each deferred item through its type's
// addNodes (the default adder asks the renderable, RenderableBase::
// AddAsRenderNode) on the main thread, appends the extra nodes (with flag
// bit 0: the projectors' nodes, Projector.h) and frees the context.
//
// Every adder makes its node with PrepareRenderNodeForRenderer, then fills
// its own fields. Node data and material pairs come from the queue's pages
// (page allocator "RenderNodeQueue": 32 KB, or the request's size when
// larger), cut by one PagedBumpBuffer per job and one for the main
// thread, and dropped with the nodes by Clear.
//
// Threading: a queue belongs to the main thread except while its
// preparation's jobs run; each job writes only its own block of nodes and
// its own job record. The type table is written at start-up.

#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/PageAllocator.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/RenderableBase.h"

class CullResults;
class RenderNodeQueue;
struct LODSelection;
struct RenderNodePrepareContext;
struct RenderNodePrepareJob;

inline constexpr int32_t kRendererTypeTableSize = 16;
inline constexpr int32_t kMaxRenderNodePrepareJobs = 16;

// Flags of PrepareRenderNodeQueue: also count (and append) the nodes added
// outside the visible lists (the projectors'); set up light probes.
inline constexpr int32_t kRenderNodeBuilderCountExtraNodes = 0x01;
inline constexpr int32_t kRenderNodeBuilderSetupLightProbes = 0x02;

typedef void* (*RendererCreateJobContextFunction)();
typedef void (*RendererDestroyJobContextFunction)(void* context);
// Both process the run of items of their type from job.position up to
// job.end and leave position at the first item they do not take.
typedef void (*RendererAddNodesFunction)(RenderNodePrepareJob& job);
typedef void (*RendererCollectNodesFunction)(RenderNodePrepareJob& job);

struct RendererTypeCallbacks
{
    RendererCreateJobContextFunction createJobContext = nullptr;
    RendererDestroyJobContextFunction destroyJobContext = nullptr;
    RendererAddNodesFunction addNodes = nullptr;
    RendererCollectNodesFunction collectNodes = nullptr;
};

// The level-of-detail selections the nodes' fades are read from.
struct RenderNodeLODFadeData
{
    const LODSelection* selections = nullptr;
    int32_t count = 0;
};

struct RenderNodeDeferredItem
{
    int32_t group;
    int32_t position;
};

struct RenderNodePrepareJob
{
    RenderNode* nodes = nullptr;
    RenderNodeQueue* queue = nullptr;
    // The job's share of the queue's pages.
    PagedBumpBuffer buffer;
    int32_t start = 0;
    int32_t count = 0;
    int32_t nextNode = 0;
    int32_t group = 0;
    int32_t position = 0;
    int32_t end = 0;
    const CullingVisibleList* visible = nullptr;
    CullingNodeSet source;
    dynamic_array<RenderNodeDeferredItem> deferredItems{kMemTempJobAlloc};
    RenderNodePrepareContext* context = nullptr;
    // True while the main-thread phase runs the job.
    bool mainThread = false;

    // The scene node and box of the item at `position`.
    const SceneNode& GetNode() const { return source.nodes[visible->indices[position]]; }
    const AABB& GetBounds() const { return source.bounds[visible->indices[position]]; }
    // The slot at nextNode as a default node (nextNode then advances), or
    // null when a job's block is full: the collector must then defer the
    // item. The main-thread phase grows the array instead.
    RenderNode* AddNodeSlot();
    // `bytes` (16-byte aligned) of node data from the job's buffer.
    void* AllocateNodeData(size_t bytes) { return buffer.Allocate(bytes); }
};

struct RenderNodePrepareContext
{
    RenderNodeQueue* queue = nullptr;
    const CullingSceneParams* input = nullptr;
    const CullingOutput* output = nullptr;
    int32_t flags = 0;
    RenderNodeLODFadeData lodFade;
    BlockRange ranges[kMaxRenderNodePrepareJobs] = {};
    int32_t blockCount = 0;
    JobFence fence;
    void* typeContexts[kRendererTypeTableSize] = {};
    RenderNodePrepareJob jobs[kMaxRenderNodePrepareJobs];
    int32_t recordedVisibleNodeCount = 0;
    // The camera renders with a replacement shader (no projector nodes).
    bool replacementShader = false;
};

// What the default adder hands a renderable.
struct RenderNodeAddRequest
{
    RenderableBase* renderable = nullptr;
    float lodFade = 0.0f;
    // Where the node goes (the job's nextNode).
    int32_t nodeIndex = 0;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kFramePageBytes = PageAllocator::kDefaultPageSize;

    explicit RenderNodeQueue(MemoryLabel label = kMemRenderer);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Writes the node at `index` (growing the array to reach it; -1
    // appends); its index. Main thread.
    int32_t AddNode(const RenderNode& node, int32_t index = -1);
    // The job's current (group, position), for the main-thread phase.
    static void PushNodeIndex(RenderNodePrepareJob& job);
    // Drops the last node without releasing anything (an adder's node
    // whose set-up failed and released its own references).
    void PopNode() { m_Nodes.pop_back(); }
    // `bytes` (16-byte aligned) of the queue's memory. Main thread.
    void* AllocateNodeData(size_t bytes) { return m_MainBuffer.Allocate(bytes); }
    PagedBumpBuffer& GetPagedBuffer() { return m_MainBuffer; }

    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    int32_t GetNodeCount() const { return int32_t(m_Nodes.size()); }
    int32_t GetVisibleNodeCount() const { return m_VisibleNodeCount; }
    int32_t GetExtraNodeCount() const { return m_ExtraNodeCount; }
    // Nodes whose set-up failed (their items were handed on).
    int32_t GetFailedNodeCount() const { return m_FailedNodeCount; }
    void SetFailedNodeCount(int32_t count) { m_FailedNodeCount = count; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    // The sampler the node set-up samples light probes with (the render scene
    // data's, which outlives the queue's nodes); null: each set-up takes one
    // from the scene.
    const LightProbeSampler* GetLightProbeSampler() const { return m_LightProbeSampler; }
    void SetLightProbeSampler(const LightProbeSampler* sampler) { m_LightProbeSampler = sampler; }

    // Runs every node's clean-up in index order and drops its references,
    // then drops the nodes and the queue's memory; the counts become 0.
    void Clear();

private:
    friend struct RenderNodePrepareJob;
    friend RenderNodePrepareContext* PrepareRenderNodeQueue(RenderNodeQueue&, const CullingSceneParams&,
                                                            const CullingOutput&, const RenderNodeLODFadeData&,
                                                            int32_t, const JobFence*);
    friend bool FinishRenderNodeQueue(RenderNodePrepareContext*);
    friend void CombineRenderNodeBlocks(void*);

    void ResizeNodes(int32_t count);

    MemoryLabel m_Label;
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    PagedBumpBuffer m_MainBuffer;
    int32_t m_VisibleNodeCount = 0;
    int32_t m_ExtraNodeCount = 0;
    int32_t m_FailedNodeCount = 0;
    const LightProbeSampler* m_LightProbeSampler = nullptr;
};

// What a renderer type's adder hands the common node set-up: the renderable,
// its level-of-detail fade, the node to fill (the queue's node at that index)
// and the calling job's paged memory (null: the queue's own, main thread).
// Adders that run as jobs clear `mayLoad`, so the materials are set up
// without loading.
struct RenderNodeSource
{
    RenderableBase* renderable = nullptr;
    float userWord = 0.0f;
    int32_t nodeIndex = -1;
    PagedBumpBuffer* pagedBuffer = nullptr;
    bool mayLoad = true;
};

// The common part of every renderer type's node adder: the node at the
// source's index is made from the renderable's record (InitFromRenderer),
// its probes (SetupLightProbes, with a sampler over the scene's light
// probes) and its materials (SetupMaterials, or SetupMaterialsNoLoad without
// `mayLoad`), with no node data, callbacks or node words. The index; -1
// when the materials could not be set up without loading (the node then
// holds nothing; the caller hands the item on).
int32_t PrepareRenderNodeForRenderer(RenderNodeQueue& queue, const RenderNodeSource& source);
// Main thread, before node adders run as jobs: makes the default material
// and its shared data, which those adders put in empty slots (without it
// they put a pair of no shared data and -1).
void PrepareDefaultNodeMaterial();

// Installs a renderer type's callbacks; false for a type outside the table
// or a type with addNodes but no collectNodes (or the reverse). A second
// registration replaces the first.
bool RegisterRendererType(int32_t type, RendererAddNodesFunction addNodes, RendererCollectNodesFunction collectNodes,
                          RendererCreateJobContextFunction createJobContext = nullptr,
                          RendererDestroyJobContextFunction destroyJobContext = nullptr);
void UnregisterRendererType(int32_t type);
// Whether the type has its own node callbacks (else the defaults run).
bool IsRendererTypeRegistered(int32_t type);
const RendererTypeCallbacks& GetRendererTypeCallbacks(int32_t type);

// Null when all five visible lists are empty (the queue is left alone).
RenderNodePrepareContext* PrepareRenderNodeQueue(RenderNodeQueue& queue, const CullingSceneParams& input,
                                                 const CullingOutput& output, const RenderNodeLODFadeData& lodFade,
                                                 int32_t flags, const JobFence* dependency);
// False at once for null; otherwise finishes and frees the context and
// answers whether the queue's size differs from its visible node count at
// preparation.
bool FinishRenderNodeQueue(RenderNodePrepareContext* context);
// Both on the culling's input, output and level-of-detail data.
bool PrepareAndFinishRenderNodeQueue(CullResults& results, int32_t flags, RenderNodeQueue& queue);

// The default collector and adder (renderer types without callbacks).
void CollectRenderNodesDefault(RenderNodePrepareJob& job);
void AddRenderNodesDefault(RenderNodePrepareJob& job);

// 0 for a node outside a level-of-detail group or with an empty mask;
// otherwise its group manager's fade.
float ComputeNodeLODFade(const RenderNodeLODFadeData& lodFade, const SceneNode& node);
