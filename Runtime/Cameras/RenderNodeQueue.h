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
// Node data come from the queue's frame memory (32 KB pages), dropped with
// the nodes by Cleanup.
//
// Threading: a queue and its context belong to one thread at a time; the
// table is written at start-up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"

class Renderer;

// Visible-list entry flag: the entry is not drawn by this queue.
inline constexpr uint32_t kVisibleRendererSkip = 0x20000000u;

struct VisibleRenderer
{
    Renderer* renderer = nullptr;
    uint32_t flags = 0;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kFramePageBytes = 32 * 1024;

    RenderNodeQueue() = default;
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends the node; its index.
    int32_t AddNode(const RenderNode& node);
    // A visible-list index the adder could not add on its thread.
    void PushNodeIndex(int32_t visibleIndex) { m_Deferred.push_back(visibleIndex); }
    // `bytes` (16-byte aligned) of frame memory; null above a page.
    void* AllocateNodeData(size_t bytes);

    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    int32_t GetNodeCount() const { return int32_t(m_Nodes.size()); }
    const std::vector<int32_t>& GetDeferred() const { return m_Deferred; }

    // Runs every node's clean-up, then drops the nodes, the deferred list and
    // the frame memory.
    void Cleanup();

private:
    std::vector<RenderNode> m_Nodes;
    std::vector<int32_t> m_Deferred;
    struct alignas(16) FramePage
    {
        std::byte bytes[kFramePageBytes];
    };
    std::vector<std::unique_ptr<FramePage>> m_Pages;
    size_t m_PageUsed = kFramePageBytes;
};

struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue = nullptr;
    const VisibleRenderer* visible = nullptr;
    int32_t visibleCount = 0;
    int32_t position = 0;
    // Bit 0x02 asks for light-probe set-up (not built yet: no probes).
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
