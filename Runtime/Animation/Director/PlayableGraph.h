#pragma once

// A directed graph of playables with its outputs: the connection rules, the
// prepare walk (time advance, state notifications, PrepareFrame) over every
// output, manual evaluation, the lazily rebuilt root list, and the marking
// and deletion of destroyed playables. Graphs are made and destroyed only
// through the director manager, which queues their start, stop and
// destruction and evaluates playing graphs in their phase.
//
// Threading: main thread; the prepare walk of a job-safe graph may run in a
// job. Ownership: the graph owns its playables and outputs (label
// "Director").

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 0x1,
    kGraphJobSafe = 0x4,
    kGraphRootsOutOfDate = 0x8,
};

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateAudioClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3,
};

// The memory of the playables and outputs a graph makes itself: chunks
// filled in the order they are made, each playable followed by its port
// record (PlayableInlinePortRecord), so that an output and the subgraph
// made after it in walk order are walked through consecutive memory. A
// chunk is freed when its last object is and no graph fills it any more.
// Threading: main thread, as the graphs make and delete their playables.
class PlayableBlock
{
public:
    PlayableBlock() = default;
    ~PlayableBlock();
    PlayableBlock(const PlayableBlock&) = delete;
    PlayableBlock& operator=(const PlayableBlock&) = delete;

    // Room for an object of `size` bytes (alignment at most 16); with
    // `record`, that is set to a constructed inline port record placed
    // after the object.
    void* Allocate(size_t size, PlayableInlinePortRecord** record);
    // Destroy a playable made in a block (and its record) or an output, and
    // give back the room (any graph's block: the room knows its chunk).
    static void Delete(Playable* playable);
    static void Delete(PlayableOutput* output);
    // The chunks of every block made and not yet freed.
    static uint32_t GetChunkCount();

private:
    struct Chunk;
    struct Entry;
    static Entry* EntryOf(void* object);
    static void Release(Entry* entry);
    void Close();

    Chunk* m_Open = nullptr;
    size_t m_NextChunkSize = 0;
};

class PlayableGraph
{
public:
    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableHandle GetHandle();
    void Play();
    void Stop();
    bool IsPlaying() const { return (m_Flags & kGraphPlaying) != 0; }
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    // Ignored while the graph plays.
    void SetUpdatePhase(int32_t phase);
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }

    // Takes ownership of a playable made with ORVEX_NEW under "Director".
    void AddPlayable(Playable* playable);
    // Makes a playable of type T in this graph's block and adds it: the
    // playables a graph makes one after the other lie together in memory,
    // each with its first ports beside it.
    template<class T, class... Args>
    T* NewPlayable(Args&&... args)
    {
        static_assert(alignof(T) <= 16, "a block entry is aligned to 16 bytes");
        PlayableInlinePortRecord* record = nullptr;
        T* playable = new (m_Block.Allocate(sizeof(T), &record)) T(std::forward<Args>(args)...);
        AddBlockPlayable(*playable, *record);
        return playable;
    }
    // Makes an output of type T in this graph's block and links it last
    // (T's constructor takes the graph after `args`).
    template<class T, class... Args>
    T* NewOutput(Args&&... args)
    {
        static_assert(alignof(T) <= 16, "a block entry is aligned to 16 bytes");
        T* output = new (m_Block.Allocate(sizeof(T), nullptr)) T(std::forward<Args>(args)..., this);
        output->m_InGraphBlock = true;
        AddOutput(output);
        return output;
    }
    const PlayableBlock& GetBlock() const { return m_Block; }
    // Takes ownership of an output made the same way; links it last.
    void AddOutput(PlayableOutput* output);
    bool Connect(Playable* source, Playable* destination, int32_t sourceOutputPort, int32_t destinationInputPort);

    void DestroyPlayable(PlayableHandle handle);
    void DestroySubgraph(PlayableHandle handle);
    void DeleteDestroyedPlayables();
    void DestroyOutput(PlayableOutput* output);
    void DestroyAllOutputs();
    void DestroyAll();
    void Clear();

    uint32_t InternalRootPlayableCount();
    PlayableHandle InternalGetRootPlayable(uint32_t index);
    uint32_t GetOutputCountOfType(uint32_t type) const;
    PlayableOutput* GetOutputOfType(uint32_t type, uint32_t n) const;
    bool InternalIsDone() const;
    uint32_t GetPlayableCount() const { return m_PlayableCount; }
    uint32_t GetOutputCount() const;

    void PrepareFrame(int32_t kind, double deltaTime);
    void ApplyOutputChanges();
    void Evaluate(double deltaTime);
    void UpdateRootPlayables();
    // Every output's phase callbacks, the outputs of each grouped by callback.
    void CollectPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& pairs,
                               dynamic_array<PlayableOutput*>& outputs) const;

    uint64_t m_FrameID = 0xDEADBEEFu;
    double m_LastDeltaTime = 0.0;
    uint8_t m_Flags = kGraphJobSafe | kGraphRootsOutOfDate;

    // The director manager's list link.
    PlayableGraph* m_ListPrev = nullptr;
    PlayableGraph* m_ListNext = nullptr;

    void MarkRootsOutOfDate() { m_Flags |= kGraphRootsOutOfDate; }
    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }

private:
    void AddBlockPlayable(Playable& playable, PlayableInlinePortRecord& record);
    void Unlink(Playable& playable);
    void MarkSubgraph(Playable& playable);

    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kDirectorUpdateAudioClock;
    int32_t m_UpdatePhase = 2;
    uint32_t m_PlayableCount = 0;
    Playable* m_FirstPlayable = nullptr;
    Playable* m_LastPlayable = nullptr;
    PlayableOutput* m_FirstOutput = nullptr;
    PlayableOutput* m_LastOutput = nullptr;
    dynamic_array<PlayableHandle> m_Roots{kMemDirector};
    PlayableBlock m_Block;
};

// The walk shared by the prepare and the process walk: `visit` decides
// whether to descend.
typedef bool (*PlayableVisitFunction)(PlayableVisit& visit);
void WalkPlayables(PlayableVisit& visit, PlayableVisitFunction function);
