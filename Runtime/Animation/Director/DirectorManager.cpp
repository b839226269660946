/*
 * Runs playing graphs phase by phase from arrays that are rebuilt only after commands have run.
 * Start, stop and destroy requests wait on a stack until BeginPhase drains it, relinks the graphs
 * between the playing and stopped lists and regroups the playing ones by phase. ProcessPhase then
 * walks the graphs of one phase, and RunPhaseCallbacks calls the callbacks gathered for it.
 * Calling BeginPhase first matters, because the phase arrays hold raw graph pointers that a
 * destroy command leaves dangling until the rebuild. Script callbacks are cached per class behind
 * indices that carry a generation.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Animation/Director/JobItemRuns.h"
#include "Runtime/Animation/Director/PlayableScripting.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"

namespace
{
constexpr uint32_t kPreparedPlayableHandles = 128;

// A queued command: the stack node with the graph and the command in its
// payload.
LockFreeNode* NewCommand(PlayableGraph* graph, DirectorCommand command)
{
    // The allocation label must match the one ProcessCommandPass deletes the node with.
    LockFreeNode* node = ORVEX_NEW(LockFreeNode, kMemTempJobAlloc);
    node->next = nullptr;
    node->data[0] = graph;
    node->data[1] = reinterpret_cast<void*>(uintptr_t(command));
    node->data[2] = nullptr;
    return node;
}
} // namespace

// The scale is only stored, never multiplied in, so the caller passes a delta that is already
// scaled. After SetTimes(0.25, 0.5, 0.5), DeltaFor gives 0.25 for the audio and game time modes
// and 0.5 for the unscaled one.
void DirectorClock::SetTimes(float delta, float unscaledDelta, float scale)
{
    deltaTime = delta;
    unscaledDeltaTime = unscaledDelta;
    timeScale = scale;
    // Nothing here sets a sample position: the sample clock follows the
    // clock's delta.
    sampleClockDelta = double(delta);
}

double DirectorClock::DeltaFor(int32_t mode) const
{
    switch (mode)
    {
    case kDirectorUpdateAudioClock:
        return sampleClockDelta;
    case kDirectorUpdateGameTime:
        return double(deltaTime);
    case kDirectorUpdateUnscaledGameTime:
        return double(unscaledDeltaTime);
    // A graph with another mode is still walked, but its time stands still.
    default:
        return 0.0;
    }
}

// The links live in the graph itself, so a graph can be in one list at a time and must be unlinked
// before it is appended.
void DirectorManager::GraphList::Append(PlayableGraph* graph)
{
    graph->m_ListPrev = last;
    graph->m_ListNext = nullptr;
    (last != nullptr ? last->m_ListNext : first) = graph;
    last = graph;
}

// The graph must be in this list. One with null links that is not a member would set both first
// and last to null and drop the whole list, which is why Unlink tests membership first.
void DirectorManager::GraphList::Remove(PlayableGraph* graph)
{
    (graph->m_ListPrev != nullptr ? graph->m_ListPrev->m_ListNext : first) = graph->m_ListNext;
    (graph->m_ListNext != nullptr ? graph->m_ListNext->m_ListPrev : last) = graph->m_ListPrev;
    graph->m_ListPrev = graph->m_ListNext = nullptr;
}

bool DirectorManager::GraphList::Contains(const PlayableGraph* graph) const
{
    for (const PlayableGraph* at = first; at != nullptr; at = at->m_ListNext)
        if (at == graph)
            return true;
    return false;
}

uint32_t DirectorManager::GraphList::Count() const
{
    uint32_t count = 0;
    for (const PlayableGraph* at = first; at != nullptr; at = at->m_ListNext)
        ++count;
    return count;
}

DirectorManager::DirectorManager()
{
    m_PlayableHandles.Fill(kPreparedPlayableHandles);
}

// Pending commands run first, until a pass finds none, so graphs already marked for destruction
// get their destruction walk. Graphs still listed afterwards are deleted without one.
DirectorManager::~DirectorManager()
{
    // Nodes and records stay allocated with their pools for the process's
    // life; the graphs go.
    while (ProcessCommandPass() != 0)
    {
    }
    for (GraphList* list : {&m_Playing, &m_Stopped})
    {
        while (list->first != nullptr)
        {
            PlayableGraph* graph = list->first;
            list->Remove(graph);
            ORVEX_DELETE(graph, kMemDirector);
        }
    }
}

DirectorManager& GetDirectorManager()
{
    // Made on first use and kept for the process: playables and graphs made
    // by any caller find their pools.
    static DirectorManager* s_Manager = ORVEX_NEW(DirectorManager, kMemDirector);
    return *s_Manager;
}

// A new graph starts on the stopped list without a command and joins the playing list only when a
// queued start runs. The manager keeps ownership, so callers release it through DestroyGraph.
PlayableGraph* DirectorManager::CreateGraph()
{
    PlayableGraph* graph = ORVEX_NEW(PlayableGraph, kMemDirector);
    m_Stopped.Append(graph);
    return graph;
}

// The handle is resolved here and the command carries the raw pointer. A start queued before
// DestroyGraph therefore still runs, ahead of the destroy; one queued after it finds no target and
// is dropped.
void DirectorManager::Queue(PlayableHandle graph, DirectorCommand command)
{
    PlayableGraph* target = graph.Get<PlayableGraph>();
    if (target != nullptr)
        m_Commands.Push(NewCommand(target, command));
}

void DirectorManager::QueueStart(PlayableHandle graph)
{
    Queue(graph, kDirectorStart);
}

void DirectorManager::QueueStop(PlayableHandle graph)
{
    Queue(graph, kDirectorStop);
}

void DirectorManager::DestroyGraph(PlayableHandle graph)
{
    // Resolved before the version changes, since the handle no longer leads to the graph
    // afterwards. A later call gets null here and returns, so a second destroy is not queued.
    PlayableGraph* target = graph.Get<PlayableGraph>();
    if (target == nullptr)
        return;
    // Every handle turns invalid now; the graph goes at the next phase.
    PlayableHandleNode* node = target->GetHandleNode();
    __atomic_add_fetch(&node->version, 1u, __ATOMIC_RELEASE);
    node->target = nullptr;
    m_Commands.Push(NewCommand(target, kDirectorDestroy));
}

// A graph in neither list is left as it is.
void DirectorManager::Unlink(PlayableGraph* graph)
{
    if (m_Playing.Contains(graph))
        m_Playing.Remove(graph);
    else if (m_Stopped.Contains(graph))
        m_Stopped.Remove(graph);
}

// Commands queued while this pass runs land on the emptied stack and wait for the next pass.
uint32_t DirectorManager::ProcessCommandPass()
{
    LockFreeNode* chain = m_Commands.PopAll();
    dynamic_array<LockFreeNode*> commands(kMemTempAlloc);
    // All nodes are gathered before any command runs, because the loop below goes backwards and
    // frees each node as it reaches it.
    for (LockFreeNode* node = chain; node != nullptr; node = node->next)
        commands.push_back(node);
    // The stack gives the newest first: run them in push order.
    for (uint32_t i = commands.size(); i-- > 0;)
    {
        PlayableGraph* graph = static_cast<PlayableGraph*>(commands[i]->data[0]);
        const uintptr_t command = reinterpret_cast<uintptr_t>(commands[i]->data[1]);
        ORVEX_DELETE(commands[i], kMemTempJobAlloc);
        // Unlinking comes first for every command, so starting a graph that already plays moves it
        // to the end of the list instead of linking it twice. During the walk below the graph is
        // in neither list.
        Unlink(graph);
        ++graph->m_FrameID;
        if (command == kDirectorStart)
        {
            graph->PrepareFrame(kEvaluateGraphStart, 0.0);
            m_Playing.Append(graph);
        }
        else if (command == kDirectorStop)
        {
            graph->PrepareFrame(kEvaluateGraphStop, 0.0);
            m_Stopped.Append(graph);
        }
        else
        {
            graph->PrepareFrame(kEvaluateGraphDestruction, 0.0);
            graph->DestroyAll();
            graph->Clear();
            ORVEX_DELETE(graph, kMemDirector);
        }
    }
    return commands.size();
}

void DirectorManager::BeginPhase()
{
    uint32_t processed = 0;
    // The limit keeps commands that queue further commands from holding up the phase forever.
    // Whatever remains after the last pass stays on the stack for the next BeginPhase.
    for (int32_t pass = 0; pass < kMaxCommandPasses; ++pass)
    {
        const uint32_t ran = ProcessCommandPass();
        if (ran == 0)
            break;
        processed += ran;
    }
    if (processed != 0)
        RebuildPhases();
}

// This runs only after commands were processed, so a playing graph whose update phase, job flag or
// outputs change keeps its old place until some graph's command runs.
void DirectorManager::RebuildPhases()
{
    for (int32_t phase = 0; phase < kPhaseCount; ++phase)
    {
        m_JobGraphs[phase].clear();
        m_PhaseGraphs[phase].clear();
        m_PhaseCallbacks[phase].clear();
    }
    dynamic_array<PlayablePhaseCallback> pairs(kMemTempAlloc);
    dynamic_array<PlayableOutput*> owners(kMemTempAlloc);
    for (PlayableGraph* graph = m_Playing.first; graph != nullptr; graph = graph->m_ListNext)
    {
        const int32_t phase = graph->GetUpdatePhase();
        // A graph outside the phase range is not walked by ProcessPhase, yet its output callbacks
        // are still collected below.
        if (phase >= 0 && phase < kPhaseCount)
        {
            if ((graph->m_Flags & kGraphJobSafe) != 0)
                m_JobGraphs[phase].push_back(JobPhaseEntry{DirectorClock(), graph});
            else
                m_PhaseGraphs[phase].push_back(graph);
        }
        pairs.clear();
        owners.clear();
        graph->CollectPhaseCallbacks(pairs, owners);
        for (uint32_t i = 0; i < pairs.size(); ++i)
        {
            if (pairs[i].phase < 0 || pairs[i].phase >= kPhaseCount)
                continue;
            dynamic_array<PhaseCallbackEntry>& list = m_PhaseCallbacks[pairs[i].phase];
            PhaseCallbackEntry* entry = nullptr;
            // Outputs sharing a callback are merged across graphs: two graphs with two such
            // outputs each in one phase give one entry with four outputs, and so one call.
            for (PhaseCallbackEntry& candidate : list)
                if (candidate.callback == pairs[i].callback)
                    entry = &candidate;
            if (entry == nullptr)
            {
                entry = &list.emplace_back();
                entry->callback = pairs[i].callback;
            }
            entry->outputs.push_back(owners[i]);
        }
    }
}

// Only graphs in the phase arrays advance; stopped graphs and those with an out-of-range phase
// keep their identifier.
void DirectorManager::AdvanceFrameIDs(bool fixedStep)
{
    for (int32_t phase = fixedStep ? 0 : 2; phase < (fixedStep ? 2 : kPhaseCount); ++phase)
    {
        for (JobPhaseEntry& entry : m_JobGraphs[phase])
            ++entry.graph->m_FrameID;
        for (PlayableGraph* graph : m_PhaseGraphs[phase])
            ++graph->m_FrameID;
    }
}

void DirectorManager::ProcessPhase(int32_t phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    const DirectorClock& clock = phase <= 1 ? m_FixedClock : m_FrameClock;
    dynamic_array<JobPhaseEntry>& jobs = m_JobGraphs[phase];
    for (JobPhaseEntry& entry : jobs)
        entry.clock = clock;
    JobFence fence;
    JobItemRuns runs;
    // The jobs read the entries in place, so this array must not grow or be cleared until the
    // fence is synced.
    ScheduleJobItemRuns(fence, runs, &DirectorManager::PrepareJobGraph, jobs.data(), jobs.size());
    // The other graphs on the main thread, in array order.
    for (PlayableGraph* graph : m_PhaseGraphs[phase])
    {
        graph->PrepareFrame(kEvaluateFrame, clock.DeltaFor(graph->GetTimeUpdateMode()));
        graph->ApplyOutputChanges();
    }
    SyncFence(fence);
    // Source changes are never applied inside a job.
    for (JobPhaseEntry& entry : jobs)
        entry.graph->ApplyOutputChanges();
}

void DirectorManager::PrepareJobGraph(void* entries, unsigned index)
{
    JobPhaseEntry& entry = static_cast<JobPhaseEntry*>(entries)[index];
    entry.graph->PrepareFrame(kEvaluateFrame, entry.clock.DeltaFor(entry.graph->GetTimeUpdateMode()));
}

void DirectorManager::RunPhaseCallbacks(int32_t phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    // A copy: callbacks may change the list.
    dynamic_array<PhaseCallbackEntry> copy(kMemTempAlloc);
    for (const PhaseCallbackEntry& entry : m_PhaseCallbacks[phase])
    {
        PhaseCallbackEntry& added = copy.emplace_back();
        added.callback = entry.callback;
        for (PlayableOutput* output : entry.outputs)
            added.outputs.push_back(output);
    }
    // Changes a callback makes to the array it receives stay in the copy.
    for (PhaseCallbackEntry& entry : copy)
        entry.callback(entry.outputs);
}

// The playing list is walked to its end before any command runs, since commands relink and delete
// graphs.
void DirectorManager::LatePass()
{
    for (PlayableGraph* graph = m_Playing.first; graph != nullptr; graph = graph->m_ListNext)
        graph->DeleteDestroyedPlayables();
    BeginPhase();
}

uint32_t DirectorManager::GetPlayingGraphCount() const
{
    return m_Playing.Count();
}

uint32_t DirectorManager::GetStoppedGraphCount() const
{
    return m_Stopped.Count();
}

bool DirectorManager::IsPlayingListMember(const PlayableGraph* graph) const
{
    return m_Playing.Contains(graph);
}

const char* const PlayableCallbackRecord::kNames[kCallbackCount] = {
    "PrepareFrame", "ProcessFrame", "OnDestroy", "OnPlayStateChanged", "OnGraphStart", "OnGraphStop",
};

// Classes without callbacks are cached too, with -1, so their methods are not searched again. A
// finder set later has no effect on classes already registered, until the cache is reset.
int32_t DirectorManager::RegisterScriptClass(void* scriptClass)
{
    for (const ClassIndex& entry : m_ClassIndices)
        if (entry.scriptClass == scriptClass)
            return entry.index;
    PlayableCallbackRecord record;
    bool any = false;
    for (int32_t i = 0; i < PlayableCallbackRecord::kCallbackCount; ++i)
    {
        const char* name = PlayableCallbackRecord::kNames[i];
        record.methods[i] =
            m_MethodFinder != nullptr ? m_MethodFinder(scriptClass, name) : FindPlayableScriptMethod(scriptClass, name);
        any = any || record.methods[i] != nullptr;
    }
    int32_t index = -1;
    if (any)
    {
        m_CallbackRecords.push_back(record);
        // The size is taken after the push, so record numbers start at 1. The second record in
        // generation 1 gets 2 << 2 | 1 = 9, which GetCallbacks splits into generation 1 and record
        // 2, stored at position 1.
        index = int32_t(m_CallbackRecords.size() << 2) | int32_t(m_Generation);
    }
    m_ClassIndices.push_back(ClassIndex{scriptClass, index});
    return index;
}

// The result refers into the record array, so do not hold it across a registration or a reset.
const PlayableCallbackRecord& DirectorManager::GetCallbacks(int32_t index) const
{
    if (index <= 0 || (index & 3) != m_Generation)
        return m_EmptyRecord;
    const uint32_t record = uint32_t(index) >> 2;
    return record >= 1 && record <= m_CallbackRecords.size() ? m_CallbackRecords[record - 1] : m_EmptyRecord;
}

// Both arrays are cleared together because the cached indices number the records. From generation
// 0, the first class registered after a reset gets 5, and the old index 4 fails the generation
// test.
void DirectorManager::ResetCallbackCache()
{
    m_ClassIndices.clear();
    m_CallbackRecords.clear();
    m_Generation = uint8_t((m_Generation + 1) & 3);
}
