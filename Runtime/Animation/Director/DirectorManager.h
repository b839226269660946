#pragma once

// The process-wide runner of playing playable graphs: the pools of handle
// nodes and port records, the command stack through which graphs start,
// stop and die (processed at the start of each director phase, in push
// order, at most 10 passes), the playing and stopped lists, the frame and
// fixed clocks, and the per-phase arrays of graphs and output callbacks.
//
// Phases: 0 fixed update, 1 fixed update after physics, 2 update, 3
// animation update, 4 post-animation, 5 late update, 6 render update;
// phases 0 and 1 read the fixed clock. The delta of a graph comes from its
// time update mode: 0 and 1 the clock's delta, 2 its unscaled delta, 3 none.
//
// The walk of a graph whose playables may all run in a job (no script
// instance) runs in a job of the job system, one graph per job, each with a
// copy of the clock; the main thread waits for them before output changes
// are applied and the phase callbacks run. Without a job system they run on
// the main thread.
//
// Threading: commands may be pushed from any thread; everything else runs
// on the main thread. Ownership: the manager owns its graphs and pools.

#include <cstdint>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableHandle.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct DirectorClock
{
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double sampleClockDelta = 0.0;

    void SetTimes(float delta, float unscaledDelta, float scale);
    // The delta a graph of `mode` advances by.
    double DeltaFor(int32_t mode) const;
};

// The six script callbacks of a script class, in this order: "PrepareFrame",
// "ProcessFrame", "OnDestroy", "OnPlayStateChanged", "OnGraphStart",
// "OnGraphStop"; null where the class defines none.
struct PlayableCallbackRecord
{
    static constexpr int32_t kCallbackCount = 6;
    static const char* const kNames[kCallbackCount];
    void* methods[kCallbackCount] = {};
};

// Finds a method of a script class by name on the class and its bases,
// stopping before the "ScriptPlayable" base (null when there is none); the
// scripting runtime's lookup (PlayableScripting.h) unless one is set.
typedef void* (*PlayableScriptMethodFinder)(void* scriptClass, const char* name);

enum DirectorCommand : uint32_t
{
    kDirectorStart = 0,
    kDirectorStop = 1,
    kDirectorDestroy = 2,
};

class DirectorManager
{
public:
    static constexpr int32_t kPhaseCount = 7;
    static constexpr int32_t kMaxCommandPasses = 10;

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    PlayableGraph* CreateGraph();
    // The handle turns invalid at once; the graph goes at the next phase.
    void DestroyGraph(PlayableHandle graph);
    void QueueStart(PlayableHandle graph);
    void QueueStop(PlayableHandle graph);

    void BeginPhase();
    void ProcessPhase(int32_t phase);
    void RunPhaseCallbacks(int32_t phase);
    // DeleteDestroyedPlayables of every playing graph, then the commands.
    void LatePass();
    // A new frame identifier for the graphs of phases 2..6 (frame) or 0..1
    // (fixed step).
    void AdvanceFrameIDs(bool fixedStep);

    // The callback index of a script class: -1 without any of the six
    // callbacks, else (record number << 2) | generation with record numbers
    // from 1. A 32-bit index: no limit on the number of classes. Main thread.
    int32_t RegisterScriptClass(void* scriptClass);
    // The empty record for -1, 0, a stale generation or an unknown record.
    const PlayableCallbackRecord& GetCallbacks(int32_t index) const;
    // Forgets every class and moves to the next generation (modulo 4):
    // indices held by existing playables then find no callbacks.
    void ResetCallbackCache();
    void SetScriptMethodFinder(PlayableScriptMethodFinder finder) { m_MethodFinder = finder; }

    DirectorClock& GetFrameClock() { return m_FrameClock; }
    DirectorClock& GetFixedClock() { return m_FixedClock; }
    PlayableHandlePool& GetPlayableHandlePool() { return m_PlayableHandles; }
    PlayableHandlePool& GetGraphHandlePool() { return m_GraphHandles; }
    PlayableHandlePool& GetOutputHandlePool() { return m_OutputHandles; }
    PlayablePortPool& GetPortPool() { return m_Ports; }

    uint32_t GetPlayingGraphCount() const;
    uint32_t GetStoppedGraphCount() const;
    bool IsPlayingListMember(const PlayableGraph* graph) const;

private:
    struct GraphList
    {
        PlayableGraph* first = nullptr;
        PlayableGraph* last = nullptr;
        void Append(PlayableGraph* graph);
        void Remove(PlayableGraph* graph);
        bool Contains(const PlayableGraph* graph) const;
        uint32_t Count() const;
    };
    struct PhaseCallbackEntry
    {
        PlayableOutputPhaseCallback callback;
        dynamic_array<PlayableOutput*> outputs{kMemDynamicArray};
    };
    void Queue(PlayableHandle graph, DirectorCommand command);
    // One pass over the queued commands; how many ran.
    uint32_t ProcessCommandPass();
    void RebuildPhases();
    void Unlink(PlayableGraph* graph);

    DirectorClock m_FrameClock;
    DirectorClock m_FixedClock;
    // Per phase: the graphs whose walk may run in a job (each with its own
    // copy of the clock) and the others.
    struct JobPhaseEntry
    {
        DirectorClock clock;
        PlayableGraph* graph;
    };
    static void PrepareJobGraph(void* entries, unsigned index);
    dynamic_array<JobPhaseEntry> m_JobGraphs[kPhaseCount];
    dynamic_array<PlayableGraph*> m_PhaseGraphs[kPhaseCount];
    dynamic_array<PhaseCallbackEntry> m_PhaseCallbacks[kPhaseCount];
    GraphList m_Playing;
    GraphList m_Stopped;
    LockFreeStack m_Commands;
    PlayableHandlePool m_PlayableHandles;
    PlayableHandlePool m_GraphHandles;
    PlayableHandlePool m_OutputHandles;
    PlayablePortPool m_Ports;
    struct ClassIndex
    {
        void* scriptClass;
        int32_t index;
    };
    dynamic_array<ClassIndex> m_ClassIndices{kMemDirector};
    dynamic_array<PlayableCallbackRecord> m_CallbackRecords{kMemDirector};
    PlayableCallbackRecord m_EmptyRecord;
    uint8_t m_Generation = 0;
    PlayableScriptMethodFinder m_MethodFinder = nullptr;
};

DirectorManager& GetDirectorManager();
