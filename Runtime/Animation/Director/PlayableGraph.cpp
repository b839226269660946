/*
 * Owns the playables and outputs of one graph as two linked lists, evaluates them and frees them.
 * Evaluation walks from the source of each output down through the inputs, combining weight, speed
 * and play state in one FrameData on the way. Destroying a playable takes two steps: the destroy
 * calls mark it, and DeleteDestroyedPlayables later runs its callbacks, detaches it and frees it.
 * Playables and outputs may live in shared chunks, which are freed when closed and empty. The list
 * of roots is rebuilt on demand, after a flag says the wiring changed.
 */
#include "Runtime/Animation/Director/PlayableGraph.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// The walk below one node, `depth` levels under its root. A graph's
// playables form a tree when scripts connect them as intended; connections
// may still close a cycle, so no walk goes deeper than the graph has
// playables.
void Walk(PlayableVisit& visit, PlayableVisitFunction function, uint32_t depth, uint32_t maxDepth)
{
    FrameData& frame = *visit.frame;
    Playable* node = visit.node;
    // Only the starting node has no parent, and its own values seed the frame. Inputs find theirs
    // already filled in by the loop below.
    if (visit.parent == nullptr)
    {
        frame.rootTime = node->GetTime();
        // A frame that arrives with state 0, as in a stop walk, stays at 0 whatever the node's own
        // state is.
        if (frame.effectivePlayState == 1)
            frame.effectivePlayState = node->GetPlayState();
        frame.effectiveSpeed = float(node->GetSpeed());
        frame.weight = frame.effectiveWeight = visit.startWeight;
    }
    // A false result ends this branch only; siblings are still walked. A node at the depth limit
    // is visited, but its inputs are not.
    if (!function(visit) || depth >= maxDepth)
        return;
    // The whole walk shares one frame and the recursion overwrites it, so this node's values are
    // kept in locals. Otherwise the second input would be multiplied with what the first branch
    // left behind. Reading them after the call lets `function` adjust the frame for the inputs.
    const int32_t state = frame.effectivePlayState;
    const float speed = frame.effectiveSpeed;
    const float effectiveWeight = frame.effectiveWeight;
    for (uint32_t i = 0; i < node->GetInputCount(); ++i)
    {
        Playable* input = node->GetInput(int32_t(i));
        if (input == nullptr)
            continue;
        const float weight = node->GetInputWeight(int32_t(i));
        // Each input gets its own copy, so contexts that `function` sets on this visit travel
        // down, while siblings cannot disturb each other's.
        PlayableVisit child = visit;
        child.node = input;
        child.parent = node;
        child.startWeight = weight;
        frame.weight = weight;
        // With an effective weight of 0.5 and speed of 2 here, an input of weight 0.5 and speed
        // 1.5 gets 0.25 and 3.
        frame.effectiveWeight = float(double(weight) * double(effectiveWeight));
        frame.effectiveSpeed = float(double(speed) * input->GetSpeed());
        // An input plays only while each node above it on this path plays; its own stored state is
        // not touched.
        frame.effectivePlayState = state == 1 && input->GetPlayState() == 1 ? 1 : 0;
        Walk(child, function, depth + 1, maxDepth);
    }
}

bool PrepareVisit(PlayableVisit& visit)
{
    FrameData& frame = *visit.frame;
    Playable* node = visit.node;
    // Start, stop and destruction walks only notify: time stands still and the frame ID is not
    // recorded. A shared node may be visited repeatedly, but its own flags keep start and stop
    // from being reported twice.
    if (frame.evaluationKind != kEvaluateFrame && frame.evaluationKind != kEvaluateManual)
    {
        node->NotifyState(frame);
        return true;
    }
    // A node reached through several parents or outputs is prepared once.
    if (node->m_LastFrameID == frame.frameID)
        return false;
    // The first path to arrive therefore decides the speed and play state with which a shared node
    // is prepared.
    node->m_LastFrameID = frame.frameID;
    if (frame.effectivePlayState == 1)
    {
        // Local time moves by the scaled delta: at an effective speed of 2, a delta of 0.5
        // advances it by 1.
        node->AdvanceTime(double(frame.effectiveSpeed) * frame.deltaTime);
        if (visit.parent == nullptr)
            frame.rootTime = node->GetTime();
    }
    // Comes before PrepareFrame, so a script hears of a start or a change of play state before it
    // is asked to prepare.
    node->NotifyState(frame);
    if (frame.effectivePlayState == 1)
        node->PrepareFrame(visit);
    // Read and cleared together, so one change is not reported again on later frames.
    if (node->HasFlag(kPlayableConnectionsChanged))
    {
        visit.connectionsChanged = true;
        node->SetFlag(kPlayableConnectionsChanged, false);
    }
    node->m_LastFrameID = frame.frameID;
    return true;
}

// Clears every port of `playable` on both sides, so that no neighbour keeps
// a pointer to it once it is freed.
void DetachEverywhere(Playable& playable)
{
    for (uint32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        Playable* source = playable.GetInput(int32_t(i));
        if (source == nullptr)
            continue;
        // Does not stop at the first match, since a source may feed this playable through several
        // outputs.
        for (uint32_t j = 0; j < source->GetOutputCount(); ++j)
            if (source->GetOutput(int32_t(j)) == &playable)
                source->DisconnectOutputPort(int32_t(j));
        playable.DisconnectInputPort(int32_t(i));
    }
    for (uint32_t i = 0; i < playable.GetOutputCount(); ++i)
    {
        Playable* fed = playable.GetOutput(int32_t(i));
        if (fed == nullptr)
            continue;
        for (uint32_t j = 0; j < fed->GetInputCount(); ++j)
            if (fed->GetInput(int32_t(j)) == &playable)
                fed->DisconnectInputPort(int32_t(j));
        playable.DisconnectOutputPort(int32_t(i));
    }
}
} // namespace

namespace
{
constexpr size_t kBlockAlignment = 16;
// The first chunk holds an Animator's controller graph; later ones double
// up to the largest.
constexpr size_t kFirstChunkSize = 8192;
constexpr size_t kLargestChunkSize = 65536;
// Counts chunks alive across all blocks, not those of one block.
uint32_t s_BlockChunks = 0;

// Rounds up to the next multiple of 16: 20 becomes 35 with the low four bits cleared, which is 32,
// and 32 stays 32. The mask works only while the alignment is a power of two.
constexpr size_t RoundUp(size_t size)
{
    return (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}
} // namespace

// Header at the start of a chunk, with the objects behind it. `used` is an offset from the chunk's
// start, header included. `live` counts objects not yet deleted, and `open` means the block may
// still place more here; memory is freed only when `live` is 0 and `open` is false.
struct PlayableBlock::Chunk
{
    size_t size;
    size_t used;
    uint32_t live;
    bool open;
};

// Sits before each object, so that Delete reaches the chunk and the port record from the object's
// address alone. `record` is null when none was asked for.
struct PlayableBlock::Entry
{
    Chunk* chunk;
    PlayableInlinePortRecord* record;
};

static_assert(sizeof(PlayableInlinePortRecord) % alignof(PlayableInlinePortRecord) == 0);

PlayableBlock::~PlayableBlock()
{
    // A chunk that still holds objects outlives the block; releasing the last of them frees it.
    Close();
}

uint32_t PlayableBlock::GetChunkCount()
{
    return s_BlockChunks;
}

void* PlayableBlock::Allocate(size_t size, PlayableInlinePortRecord** record)
{
    const size_t header = RoundUp(sizeof(Chunk));
    const size_t object = RoundUp(size);
    // One allocation is an entry, the object and, if wanted, a port record, each rounded up so
    // that the next one starts aligned.
    const size_t need =
        RoundUp(sizeof(Entry)) + object + (record != nullptr ? RoundUp(sizeof(PlayableInlinePortRecord)) : 0);
    // `used` only grows, so neither the unused tail of a full chunk nor the space of a deleted
    // object is handed out again.
    if (m_Open == nullptr || m_Open->used + need > m_Open->size)
    {
        Close();
        // Chunks are planned at 8192, 16384, 32768 and then 65536 bytes each. A request too big
        // for the planned size gets a chunk that just holds it, and the sequence still moves on.
        size_t chunkSize = m_NextChunkSize != 0 ? m_NextChunkSize : kFirstChunkSize;
        m_NextChunkSize = chunkSize * 2 < kLargestChunkSize ? chunkSize * 2 : kLargestChunkSize;
        if (chunkSize < header + need)
            chunkSize = header + need;
        m_Open = static_cast<Chunk*>(ORVEX_MALLOC_ALIGNED(kMemDirector, chunkSize, kBlockAlignment));
        m_Open->size = chunkSize;
        m_Open->used = header;
        m_Open->live = 0;
        m_Open->open = true;
        ++s_BlockChunks;
    }
    char* at = reinterpret_cast<char*>(m_Open) + m_Open->used;
    m_Open->used += need;
    ++m_Open->live;
    Entry* entry = reinterpret_cast<Entry*>(at);
    char* memory = at + RoundUp(sizeof(Entry));
    entry->chunk = m_Open;
    // Only the port record is constructed here; the object's memory is returned raw for the caller
    // to construct in.
    entry->record = record != nullptr ? new (memory + object) PlayableInlinePortRecord() : nullptr;
    if (record != nullptr)
        *record = entry->record;
    return memory;
}

PlayableBlock::Entry* PlayableBlock::EntryOf(void* object)
{
    // Reverses the offset added by Allocate, so it holds only for the exact address Allocate
    // returned.
    return reinterpret_cast<Entry*>(static_cast<char*>(object) - RoundUp(sizeof(Entry)));
}

void PlayableBlock::Delete(Playable* playable)
{
    // The entry sits right before the most derived object.
    Entry* entry = EntryOf(dynamic_cast<void*>(playable));
    // The order matters: the playable's destructor still uses its port record, which may be the
    // one in this entry, so the record is destroyed after it and the memory released last.
    playable->~Playable();
    if (entry->record != nullptr)
        entry->record->~PlayableInlinePortRecord();
    Release(entry);
}

void PlayableBlock::Delete(PlayableOutput* output)
{
    Entry* entry = EntryOf(dynamic_cast<void*>(output));
    output->~PlayableOutput();
    Release(entry);
}

void PlayableBlock::Release(Entry* entry)
{
    Chunk* chunk = entry->chunk;
    // An open chunk is kept even when empty, because Allocate may place the next object in it;
    // Close frees it in that case.
    if (--chunk->live == 0 && !chunk->open)
    {
        ORVEX_FREE(kMemDirector, chunk);
        --s_BlockChunks;
    }
}

void PlayableBlock::Close()
{
    if (m_Open == nullptr)
        return;
    // From here on the last Release frees the chunk, if objects are left in it.
    m_Open->open = false;
    if (m_Open->live == 0)
    {
        ORVEX_FREE(kMemDirector, m_Open);
        --s_BlockChunks;
    }
    m_Open = nullptr;
}

void WalkPlayables(PlayableVisit& visit, PlayableVisitFunction function)
{
    const PlayableGraph* graph = visit.node->GetGraph();
    // A path without repeats in n playables has at most n - 1 steps, so the limit cannot cut a
    // tree short, only a cycle. A node without a graph is walked together with its direct inputs.
    const uint32_t maxDepth = graph != nullptr ? graph->GetPlayableCount() : 1;
    Walk(visit, function, 0, maxDepth);
}

PlayableGraph::PlayableGraph() = default;

PlayableGraph::~PlayableGraph()
{
    DestroyAll();
    Clear();
}

PlayableHandle PlayableGraph::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetGraphHandlePool().Allocate();
    m_HandleNode->target = this;
    return PlayableHandle{m_HandleNode, m_HandleNode->version};
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    // Asks the playables again, since an answer may have changed after they were added. The flag
    // is only ever taken away here, not given back.
    if ((m_Flags & kGraphJobSafe) != 0)
    {
        for (Playable* playable = m_FirstPlayable; playable != nullptr; playable = playable->m_Next)
        {
            if (!playable->CanRunInJob())
            {
                m_Flags &= ~uint8_t(kGraphJobSafe);
                break;
            }
        }
    }
    // A manual graph is not queued for a start; its playables hear of it in the first Evaluate.
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        GetDirectorManager().QueueStart(GetHandle());
    m_Flags |= kGraphPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetDirectorManager().QueueStop(GetHandle());
    m_Flags &= ~uint8_t(kGraphPlaying);
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    // The playing flag is left alone, so a playing graph switched to manual still counts as
    // playing.
    if (mode == kDirectorUpdateManual)
        GetDirectorManager().QueueStop(GetHandle());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    // The phase is fixed while the graph plays; a call during that time is ignored without a log.
    if (!IsPlaying())
        m_UpdatePhase = phase;
}

void PlayableGraph::Unlink(Playable& playable)
{
    // Unlinking a playable of another graph would damage this graph's list ends and its count.
    if (playable.m_Graph != this)
        return;
    (playable.m_Prev != nullptr ? playable.m_Prev->m_Next : m_FirstPlayable) = playable.m_Next;
    (playable.m_Next != nullptr ? playable.m_Next->m_Prev : m_LastPlayable) = playable.m_Prev;
    playable.m_Prev = playable.m_Next = nullptr;
    --m_PlayableCount;
}

void PlayableGraph::AddPlayable(Playable* playable)
{
    // Both graphs would use the same link fields, so the old list must let go before they are
    // overwritten below.
    if (playable->m_Graph != nullptr)
        playable->m_Graph->Unlink(*playable);
    playable->m_Prev = m_LastPlayable;
    playable->m_Next = nullptr;
    (m_LastPlayable != nullptr ? m_LastPlayable->m_Next : m_FirstPlayable) = playable;
    m_LastPlayable = playable;
    ++m_PlayableCount;
    playable->m_Graph = this;
    MarkRootsOutOfDate();
    // A playable that cannot run in a job keeps the whole graph on the
    // main thread from now on.
    if (!playable->CanRunInJob())
        m_Flags &= ~uint8_t(kGraphJobSafe);
}

void PlayableGraph::AddBlockPlayable(Playable& playable, PlayableInlinePortRecord& record)
{
    // Remembers how the memory was obtained: DeleteDestroyedPlayables frees a flagged playable
    // through its chunk, not as a heap object of its own.
    playable.SetFlag(kPlayableInGraphBlock, true);
    playable.AdoptPorts(record);
    AddPlayable(&playable);
}

void PlayableGraph::AddOutput(PlayableOutput* output)
{
    output->m_Prev = m_LastOutput;
    output->m_Next = nullptr;
    (m_LastOutput != nullptr ? m_LastOutput->m_Next : m_FirstOutput) = output;
    m_LastOutput = output;
    output->m_Graph = this;
}

bool PlayableGraph::Connect(Playable* source, Playable* destination, int32_t sourceOutputPort,
                            int32_t destinationInputPort)
{
    if (destination == nullptr)
        return true;
    // The output side goes first because it refuses an occupied port while there is still nothing
    // to undo. If the input side then fails, the output is emptied again, so no half connection
    // remains. A null source just empties the destination's port.
    if (source != nullptr && !source->SetOutput(destination, sourceOutputPort))
        return false;
    if (!destination->SetInput(source, destinationInputPort))
    {
        if (source != nullptr)
            source->SetOutput(nullptr, sourceOutputPort);
        return false;
    }
    return true;
}

void PlayableGraph::DestroyPlayable(PlayableHandle handle)
{
    Playable* playable = handle.Get<Playable>();
    if (playable == nullptr)
        return;
    // Cut off at once but kept in the list until DeleteDestroyedPlayables. Its former inputs live
    // on and may become roots.
    playable->DisconnectAllInputs();
    playable->DisconnectAllOutputs();
    playable->SetFlag(kPlayableMarkedForDestruction, true);
    MarkRootsOutOfDate();
}

void PlayableGraph::MarkSubgraph(Playable& root)
{
    // An explicit stack keeps deep graphs off the call stack. Marking on push rather than on pop
    // means an input shared by two playables is pushed once and a cycle comes to an end.
    dynamic_array<Playable*> pending(kMemTempAlloc);
    pending.push_back(&root);
    root.SetFlag(kPlayableMarkedForDestruction, true);
    while (!pending.empty())
    {
        Playable* playable = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < playable->GetInputCount(); ++i)
        {
            Playable* input = playable->GetInput(int32_t(i));
            if (input != nullptr && !input->HasFlag(kPlayableMarkedForDestruction))
            {
                input->SetFlag(kPlayableMarkedForDestruction, true);
                pending.push_back(input);
            }
        }
    }
}

void PlayableGraph::DestroySubgraph(PlayableHandle handle)
{
    Playable* playable = handle.Get<Playable>();
    if (playable == nullptr || playable->HasFlag(kPlayableMarkedForDestruction))
        return;
    // Only the top is cut loose here; links inside the subgraph are cleared when its playables are
    // deleted. An input that also feeds a playable outside the subgraph is marked all the same.
    playable->DisconnectAllOutputs();
    MarkSubgraph(*playable);
    MarkRootsOutOfDate();
}

void PlayableGraph::DeleteDestroyedPlayables()
{
    dynamic_array<Playable*> marked(kMemTempAlloc);
    // Collected first because deleting unlinks nodes from the list being followed. A playable
    // marked by one of the callbacks below waits for the next call.
    for (Playable* playable = m_FirstPlayable; playable != nullptr; playable = playable->m_Next)
        if (playable->HasFlag(kPlayableMarkedForDestruction))
            marked.push_back(playable);
    if (marked.empty())
        return;
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
        if (output->GetSourcePlayable() == nullptr)
            output->SetSourcePlayable(nullptr);
    // All callbacks run before the first deletion, so one that looks at a neighbour from the same
    // batch still finds it alive.
    for (Playable* playable : marked)
        playable->OnDestroy();
    for (Playable* playable : marked)
    {
        DetachEverywhere(*playable);
        Unlink(*playable);
        playable->m_Graph = nullptr;
        if (playable->HasFlag(kPlayableInGraphBlock))
            PlayableBlock::Delete(playable);
        else
            ORVEX_DELETE(playable, kMemDirector);
    }
    MarkRootsOutOfDate();
}

void PlayableGraph::DestroyOutput(PlayableOutput* output)
{
    if (output == nullptr || output->m_Graph != this)
        return;
    output->Release();
    (output->m_Prev != nullptr ? output->m_Prev->m_Next : m_FirstOutput) = output->m_Next;
    (output->m_Next != nullptr ? output->m_Next->m_Prev : m_LastOutput) = output->m_Prev;
    if (output->m_InGraphBlock)
        PlayableBlock::Delete(output);
    else
        ORVEX_DELETE(output, kMemDirector);
}

void PlayableGraph::DestroyAllOutputs()
{
    // Ends because DestroyOutput moves the head on, which it does only for outputs whose m_Graph
    // is this graph, as AddOutput sets it.
    while (m_FirstOutput != nullptr)
        DestroyOutput(m_FirstOutput);
}

void PlayableGraph::DestroyAll()
{
    // Playables go before outputs, so the outputs still exist while OnDestroy runs.
    for (Playable* playable = m_FirstPlayable; playable != nullptr; playable = playable->m_Next)
        playable->SetFlag(kPlayableMarkedForDestruction, true);
    DeleteDestroyedPlayables();
    DestroyAllOutputs();
}

void PlayableGraph::Clear()
{
    GetDirectorManager().GetGraphHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_Roots.clear_dealloc();
    // The lists are forgotten, not freed, so DestroyAll must have run before.
    m_FirstPlayable = m_LastPlayable = nullptr;
    m_FirstOutput = m_LastOutput = nullptr;
    m_PlayableCount = 0;
}

void PlayableGraph::UpdateRootPlayables()
{
    if ((m_Flags & kGraphRootsOutOfDate) == 0)
        return;
    m_Roots.clear();
    for (Playable* playable = m_FirstPlayable; playable != nullptr; playable = playable->m_Next)
    {
        if (playable->HasFlag(kPlayableMarkedForDestruction))
            continue;
        // A root is an unmarked playable with no connected output: when two clips feed a mixer
        // that feeds nothing, only the mixer is listed.
        bool feeds = false;
        for (uint32_t i = 0; i < playable->GetOutputCount() && !feeds; ++i)
            feeds = playable->GetOutput(int32_t(i)) != nullptr;
        if (!feeds)
            m_Roots.push_back(playable->GetHandle());
    }
    m_Flags &= ~uint8_t(kGraphRootsOutOfDate);
}

uint32_t PlayableGraph::InternalRootPlayableCount()
{
    UpdateRootPlayables();
    return m_Roots.size();
}

PlayableHandle PlayableGraph::InternalGetRootPlayable(uint32_t index)
{
    UpdateRootPlayables();
    return index < m_Roots.size() ? m_Roots[index] : PlayableHandle::Null();
}

uint32_t PlayableGraph::GetOutputCount() const
{
    uint32_t count = 0;
    for (const PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
        ++count;
    return count;
}

uint32_t PlayableGraph::GetOutputCountOfType(uint32_t type) const
{
    uint32_t count = 0;
    for (const PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
        count += output->GetOutputType() == type ? 1 : 0;
    return count;
}

PlayableOutput* PlayableGraph::GetOutputOfType(uint32_t type, uint32_t n) const
{
    // `n` counts down only on outputs of the right type, as && skips the decrement for the others.
    // With types 1, 2, 1 and a request for type 1 and n = 1, the third output is returned.
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
        if (output->GetOutputType() == type && n-- == 0)
            return output;
    return nullptr;
}

bool PlayableGraph::InternalIsDone() const
{
    // Without outputs a graph is not done. An output without a source does not hold the others
    // back, so if none has a source the graph counts as done.
    if (m_FirstOutput == nullptr)
        return false;
    for (const PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
    {
        const Playable* source = output->GetSourceHandle().Get<Playable>();
        if (source != nullptr && !source->IsDone())
            return false;
    }
    return true;
}

void PlayableGraph::PrepareFrame(int32_t kind, double deltaTime)
{
    FrameData frame;
    frame.frameID = m_FrameID;
    frame.deltaTime = deltaTime;
    // Stop and destruction start from state 0, so each node reached is told that it no longer
    // plays, even if its own state is 1.
    frame.effectivePlayState = kind == kEvaluateGraphStop || kind == kEvaluateGraphDestruction ? 0 : 1;
    frame.evaluationKind = kind;
    m_LastDeltaTime = deltaTime;
    if (m_FirstOutput == nullptr)
    {
        ORVEX_WARNING("PlayableGraph being evaluated with no outputs. Playables will not be updated");
        return;
    }
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
    {
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        // A walk leaves the record with the values of the last node, so each output starts from a
        // fresh copy. The frame ID stays the same, so a playable reached from two outputs advances
        // once.
        FrameData copy = frame;
        PlayableVisit root{&copy, source, nullptr, 0, 0, 1.0f, false};
        WalkPlayables(root, PrepareVisit);
        // Only noted here; the call to OnSourceChanged is left to ApplyOutputChanges, outside the
        // walk.
        if (root.connectionsChanged)
            output->m_SourceChanged = true;
    }
}

void PlayableGraph::ApplyOutputChanges()
{
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
    {
        if (!output->m_SourceChanged)
            continue;
        output->OnSourceChanged();
        output->m_SourceChanged = false;
    }
}

void PlayableGraph::CollectPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& pairs,
                                          dynamic_array<PlayableOutput*>& outputs) const
{
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_Next)
    {
        // An output may append any number of pairs and is pushed once for each, so outputs[i] owns
        // pairs[i] if both arrays came in with equal length. Evaluate relies on this pairing.
        const uint32_t before = pairs.size();
        output->GetPhaseCallbacks(pairs);
        for (uint32_t i = before; i < pairs.size(); ++i)
            outputs.push_back(output);
    }
}

void PlayableGraph::Evaluate(double deltaTime)
{
    // Without a new ID, PrepareVisit would take the nodes for already prepared and skip them.
    ++m_FrameID;
    PrepareFrame(kEvaluateManual, deltaTime);
    dynamic_array<PlayablePhaseCallback> pairs(kMemTempAlloc);
    dynamic_array<PlayableOutput*> owners(kMemTempAlloc);
    CollectPhaseCallbacks(pairs, owners);
    for (int32_t phase = 0; phase < DirectorManager::kPhaseCount; ++phase)
    {
        for (uint32_t i = 0; i < pairs.size(); ++i)
        {
            if (pairs[i].phase != phase)
                continue;
            // Each distinct callback once, in order of first appearance.
            bool seen = false;
            for (uint32_t j = 0; j < i && !seen; ++j)
                seen = pairs[j].phase == phase && pairs[j].callback == pairs[i].callback;
            if (seen)
                continue;
            // Gathers the owners that share this callback. If o1 and o3 registered F and o2
            // registered G in one phase, F is called with o1 and o3, then G with o2.
            dynamic_array<PlayableOutput*> batch(kMemTempAlloc);
            for (uint32_t j = i; j < pairs.size(); ++j)
                if (pairs[j].phase == phase && pairs[j].callback == pairs[i].callback)
                    batch.push_back(owners[j]);
            pairs[i].callback(batch);
        }
    }
    m_Flags &= ~uint8_t(0x2);
    // Comes last, so playables marked during the walk or by a callback are freed once the batches
    // are finished.
    DeleteDestroyedPlayables();
}
