#pragma once

// Handles of playables, graphs and outputs: a pooled handle node plus the
// version the node had when the handle was made. Destroying an object bumps
// its node's version, so every old handle turns invalid at once; nodes are
// pooled and never freed, so a stale handle never reads freed memory. The
// null handle is {no node, 10}; a handle of version 0 was never created.
//
// PlayablePortRecord holds a playable's input and output ports in one of
// five size classes (4, 8, 16, 32, 64 entries reserved per array); the port
// pool hands them out and takes them back. A playable made in its graph's
// block keeps its first ports in a record beside it instead, until they
// outgrow it and move to the pool.
//
// Threading: the pools are lock-free stacks, safe from any thread; a handle
// is a plain value. Ownership: the pools own every node and record they ever
// made, for the process's life.
//
// Where the pieces live (playables): the handles and pools here; the
// playable, its graph and outputs in Playable.h, PlayableGraph.h and
// PlayableOutput.h; the director manager with its commands and phases in
// DirectorManager.h.

#include <cstdint>
#include <mutex>

#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Playable;

struct PlayableHandleNode
{
    LockFreeNode link;
    uint32_t version;
    void* target;
};

struct PlayableHandle
{
    static constexpr uint32_t kNullVersion = 10;

    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    static PlayableHandle Null() { return PlayableHandle{nullptr, kNullVersion}; }
    bool IsNull() const { return node == nullptr; }
    bool IsNeverCreated() const { return version == 0; }
    bool IsValid() const { return node != nullptr && node->version == version; }
    // The target when the handle is valid, else null.
    template<class T>
    T* Get() const
    {
        return IsValid() ? static_cast<T*>(node->target) : nullptr;
    }
    bool operator==(const PlayableHandle& other) const { return node == other.node && version == other.version; }
};

// One pool of handle nodes: an empty pool makes a node of version 10;
// releasing bumps the version and clears the target.
class PlayableHandlePool
{
public:
    PlayableHandlePool() = default;
    PlayableHandlePool(const PlayableHandlePool&) = delete;
    PlayableHandlePool& operator=(const PlayableHandlePool&) = delete;

    PlayableHandleNode* Allocate();
    void Release(PlayableHandleNode* node);
    // Adds `count` released nodes (version 11).
    void Fill(uint32_t count);
    // Whether `node` is one of this pool's nodes: a handle from a script is
    // looked up here before its node is read.
    bool Owns(const void* node) const;
    // Valid and of this pool.
    bool IsValidHandle(const PlayableHandle& handle) const { return Owns(handle.node) && handle.IsValid(); }

private:
    PlayableHandleNode* Make(uint32_t version);

    LockFreeStack m_Free;
    // Every node made, sorted by address.
    mutable std::mutex m_NodesLock;
    dynamic_array<const void*> m_Nodes{kMemDirector};
};

struct PlayablePort
{
    float weight;
    Playable* playable;
};

struct PlayablePortRecord
{
    static constexpr uint32_t kSizeClassCount = 5;

    LockFreeNode link;
    dynamic_array<PlayablePort> inputs{kMemDynamicArray};
    dynamic_array<PlayablePort> outputs{kMemDynamicArray};
    uint32_t sizeClass = 0;
    // False for a record that lives beside its playable in a graph's block:
    // the pool neither counts nor keeps it.
    bool pooled = true;
};

// A record of the first size class whose ports are stored in the record
// itself, right after its header, so that reading a playable's ports costs
// no second allocation. Graphs place one right after each playable of their
// block (PlayableGraph::NewPlayable).
struct PlayableInlinePortRecord : PlayablePortRecord
{
    static constexpr uint32_t kInlinePorts = 4;

    PlayableInlinePortRecord();
    PlayableInlinePortRecord(const PlayableInlinePortRecord&) = delete;
    PlayableInlinePortRecord& operator=(const PlayableInlinePortRecord&) = delete;

    PlayablePort inlineInputs[kInlinePorts];
    PlayablePort inlineOutputs[kInlinePorts];
};

class PlayablePortPool
{
public:
    PlayablePortPool() = default;
    // Frees the free records (records still in use belong to their users).
    ~PlayablePortPool();
    PlayablePortPool(const PlayablePortPool&) = delete;
    PlayablePortPool& operator=(const PlayablePortPool&) = delete;

    // A record of the class with both port arrays empty.
    PlayablePortRecord* Allocate(uint32_t sizeClass);
    // A record of the next class holding the same ports (the old one goes
    // back to the pool); at the last class both arrays double in place.
    PlayablePortRecord* Grow(PlayablePortRecord* record);
    void Release(PlayablePortRecord* record);
    // After a record had to be created: every class that has records but
    // no free one gets as many new free records as it has made (it
    // doubles), on the main thread.
    void WarmUp();

    uint32_t GetCreatedCount(uint32_t sizeClass) const { return m_Created[sizeClass]; }
    uint32_t GetInUseCount(uint32_t sizeClass) const { return m_InUse[sizeClass]; }

private:
    PlayablePortRecord* Make(uint32_t sizeClass);

    LockFreeStack m_Free[PlayablePortRecord::kSizeClassCount];
    uint32_t m_Created[PlayablePortRecord::kSizeClassCount] = {};
    uint32_t m_InUse[PlayablePortRecord::kSizeClassCount] = {};
    uint32_t m_RanDry = 0;
};
