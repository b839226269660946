#pragma once

// The render-node queue of one camera's visible renderers, and the table of
// node adders by renderer type that fills it.
//
// Least form: a queue preparation walks the visible list; each renderer type
// (the low 6 bits of a renderer's type field, 0..9) registers a main-thread
// adder and a threaded one (RegisterRendererType). An adder consumes the run
// of its own type from the context's position on and leaves the position at
// the first renderer it does not take; renderers it cannot add on its
// thread go to the queue's deferred list (PushNodeIndex) for the main thread.
// An adder makes each node with PrepareRenderNodeForRenderer, then fills its
// own fields. Node data and material pairs come from paged memory
// (RenderNodePagedBuffer: 32 KB pages, or one of the request's size when
// larger), dropped with the nodes by Cleanup.
//
// Threading: a queue and its context belong to one thread at a time; the
// table is written at start-up; a paged buffer belongs to one job.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Renderer;

// Visible-list entry flag: the entry is not drawn by this queue.
inline constexpr uint32_t kVisibleRendererSkip = 0x20000000u;

struct VisibleRenderer
{
    Renderer* renderer = nullptr;
    uint32_t flags = 0;
};

// Node memory for one job: 16-byte aligned blocks cut from pages of 32 KB
// (a larger request gets a page of its own size); freed all at once.
class RenderNodePagedBuffer
{
public:
    static constexpr size_t kPageBytes = 32 * 1024;

    explicit RenderNodePagedBuffer(MemoryLabel label = kMemRenderer) : m_Label(label) {}
    ~RenderNodePagedBuffer() { Release(); }
    RenderNodePagedBuffer(const RenderNodePagedBuffer&) = delete;
    RenderNodePagedBuffer& operator=(const RenderNodePagedBuffer&) = delete;

    // Null only for 0 bytes.
    void* Allocate(size_t bytes);
    void Release();
    size_t GetPageCount() const { return m_Pages.size(); }

private:
    MemoryLabel m_Label;
    dynamic_array<std::byte*> m_Pages;
    size_t m_PageUsed = 0;
    size_t m_PageSize = 0;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kFramePageBytes = RenderNodePagedBuffer::kPageBytes;

    // The node array and the paged memory under `label`; counters 0.
    explicit RenderNodeQueue(MemoryLabel label = kMemRenderer);
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends the node; its index.
    int32_t AddNode(const RenderNode& node);
    // A visible-list index the adder could not add on its thread.
    void PushNodeIndex(int32_t visibleIndex) { m_Deferred.push_back(visibleIndex); }
    // Drops the last node without releasing anything (an adder's node
    // whose set-up failed and released its own references).
    void PopNode() { m_Nodes.pop_back(); }
    // `bytes` (16-byte aligned) of the queue's own paged memory.
    void* AllocateNodeData(size_t bytes) { return m_PagedBuffer.Allocate(bytes); }
    RenderNodePagedBuffer& GetPagedBuffer() { return m_PagedBuffer; }

    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    int32_t GetNodeCount() const { return int32_t(m_Nodes.size()); }
    const std::vector<int32_t>& GetDeferred() const { return m_Deferred; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // The builder's counts of nodes added outside the visible lists and of
    // nodes whose set-up failed.
    int32_t GetExtraNodeCount() const { return m_ExtraNodeCount; }
    void SetExtraNodeCount(int32_t count) { m_ExtraNodeCount = count; }
    int32_t GetFailedNodeCount() const { return m_FailedNodeCount; }
    void SetFailedNodeCount(int32_t count) { m_FailedNodeCount = count; }

    // Runs every node's clean-up and drops its references, then drops the
    // nodes, the deferred list, the paged memory and the counts.
    void Cleanup();

private:
    MemoryLabel m_Label;
    dynamic_array<RenderNode> m_Nodes;
    std::vector<int32_t> m_Deferred;
    RenderNodePagedBuffer m_PagedBuffer;
    int32_t m_ExtraNodeCount = 0;
    int32_t m_FailedNodeCount = 0;
};

// What a renderer type's adder hands the common node set-up: the renderable,
// its level-of-detail fade, the node to fill (the queue's node at that index)
// and the calling job's paged memory. Adders that run as jobs clear
// `mayLoad`, so the materials are set up without loading.
struct RenderNodeSource
{
    RenderableBase* renderable = nullptr;
    float userWord = 0.0f;
    int32_t nodeIndex = -1;
    RenderNodePagedBuffer* pagedBuffer = nullptr;
    bool mayLoad = true;
};

// The common part of every renderer type's node adder: the node at the
// source's index is made from the renderable's record (InitFromRenderer),
// its probes (SetupLightProbes, with a sampler over the scene's light
// probes) and its materials (SetupMaterials, or SetupMaterialsNoLoad without
// `mayLoad`), with no node data, callbacks or node words. The index; -1
// when the materials could not be set up without loading (the node then
// holds nothing; the caller records it as failed).
int32_t PrepareRenderNodeForRenderer(RenderNodeQueue& queue, const RenderNodeSource& source);
// Main thread, before node adders run as jobs: makes the default material
// and its shared data, which those adders put in empty slots (without it
// they put a pair of no shared data and -1).
void PrepareDefaultNodeMaterial();

// Queue builder flags: also count the nodes added outside the visible lists;
// set up light probes.
inline constexpr uint32_t kRenderNodeBuilderCountExtraNodes = 0x01;
inline constexpr uint32_t kRenderNodeBuilderSetupLightProbes = 0x02;

struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue = nullptr;
    const VisibleRenderer* visible = nullptr;
    int32_t visibleCount = 0;
    int32_t position = 0;
    // kRenderNodeBuilderCountExtraNodes, kRenderNodeBuilderSetupLightProbes.
    uint32_t sceneFlags = 0;
};

typedef void (*AddRenderNodesFunction)(RenderNodeQueuePrepareContext& context);

inline constexpr int32_t kRendererTypeCount = 10;

// Installs the two adders of a renderer type; false for a type outside 0..9
// or a missing adder. A second registration replaces the first.
bool RegisterRendererType(int32_t type, AddRenderNodesFunction add, AddRenderNodesFunction addThreaded);
void UnregisterRendererType(int32_t type);
// Whether the type has adders.
bool IsRendererTypeRegistered(int32_t type);

// Walks the visible list from the context's position to its end, handing
// each run to its type's adder (the threaded one with `threaded`); a
// renderer whose type has no adder is skipped.
void PrepareRenderNodeQueue(RenderNodeQueuePrepareContext& context, bool threaded);
