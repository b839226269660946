/*
 * Checks the playable graph, its handles, ports, block memory and validity checks, and the
 * director's commands, phases and callback cache, mostly through playables that record what is
 * done to them. The fixture makes a graph in the shared DirectorManager, test bodies connect
 * playables and run frames, and expectations then read recorded states, counts, times and log
 * text. Destruction has two steps throughout: playables go at DeleteDestroyedPlayables and graphs
 * at the director's next BeginPhase. The director and its pools outlive a single test, so tests
 * compare pool and chunk counts with a baseline and leave no graphs behind. The last tests use a
 * pool of their own, the callback cache and a forged handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableValidity.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Support/LogCapture.h"

namespace
{
// A playable that records what the graph does to it.
class RecordingPlayable : public Playable
{
public:
    void OnPlayStateChanged(int32_t state) override { states.push_back(state); }
    void PrepareFrame(const PlayableVisit& visit) override
    {
        ++prepared;
        // Overwritten at every visit, so it holds the product of weights seen by the latest
        // prepare, while the counter beside it shows how many visits there were.
        lastEffectiveWeight = visit.frame->effectiveWeight;
    }
    void ProcessFrame(intptr_t, const FrameData&, intptr_t) override { ++processed; }
    ~RecordingPlayable() override { ++*destroyedCount; }

    std::vector<int32_t> states;
    int prepared = 0;
    int processed = 0;
    float lastEffectiveWeight = 0.0f;
    // The destructor counts through this pointer, which leads to the shared counter, because the
    // object itself is gone by the time a test looks.
    int* destroyedCount = &s_Destroyed;
    static int s_Destroyed;
};
int RecordingPlayable::s_Destroyed = 0;

class PlayableGraphTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is static and would otherwise carry the deletions of the previous test,
        // including those made by its TearDown, into this one.
        RecordingPlayable::s_Destroyed = 0;
        m_Graph = GetDirectorManager().CreateGraph();
        m_Graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    }
    void TearDown() override
    {
        DirectorManager& director = GetDirectorManager();
        // This invalidates the handle and queues the graph. A test that destroys m_Graph itself
        // has to put a live graph back, since its handle is read here.
        director.DestroyGraph(m_Graph->GetHandle());
        for (PlayableGraph* graph : m_Extra)
            director.DestroyGraph(graph->GetHandle());
        // The queued graphs are deleted here. Without this phase they would still hold their
        // playables when the next test starts, and their later deletion would disturb its counts.
        director.BeginPhase();
    }
    // A playable of its own allocation, or made in the graph's block.
    RecordingPlayable* Add(PlayableGraph* graph = nullptr, bool inBlock = false)
    {
        PlayableGraph* owner = graph != nullptr ? graph : m_Graph;
        if (inBlock)
            return owner->NewPlayable<RecordingPlayable>();
        // The graph owns the playable once it is added and deletes it, so tests keep bare pointers
        // and must not free them.
        RecordingPlayable* playable = ORVEX_NEW(RecordingPlayable, kMemDirector);
        owner->AddPlayable(playable);
        return playable;
    }
    ScriptPlayableOutput* Output(Playable* source, PlayableGraph* graph = nullptr)
    {
        PlayableGraph* owner = graph != nullptr ? graph : m_Graph;
        ScriptPlayableOutput* output = ORVEX_NEW(ScriptPlayableOutput, kMemDirector, 0u, owner);
        owner->AddOutput(output);
        output->SetSourcePlayable(source);
        return output;
    }
    // Parent's new input port fed by child.
    void Feed(Playable* parent, Playable* child) { ASSERT_TRUE(m_Graph->Connect(child, parent, 0, -1)); }
    void Frame(double delta)
    {
        // The walk gets a new frame ID first, as a playable advances once per frame however many
        // paths lead to it. Calling PrepareFrame again under the old ID would not be a new frame.
        ++m_Graph->m_FrameID;
        m_Graph->PrepareFrame(kEvaluateFrame, delta);
    }

    PlayableGraph* m_Graph = nullptr;
    // Further graphs that TearDown destroys. A graph that a test destroys itself must stay out of
    // this list, because TearDown calls GetHandle on every entry.
    std::vector<PlayableGraph*> m_Extra;
};
} // namespace

TEST_F(PlayableGraphTest, HandlesTurnInvalidWhenTheirObjectDies)
{
    // A null handle and a default-constructed one are different states: the validity checks
    // further down answer them with different failures and messages.
    EXPECT_TRUE(PlayableHandle::Null().IsNull());
    EXPECT_FALSE(PlayableHandle::Null().IsValid());
    EXPECT_TRUE(PlayableHandle().IsNeverCreated());

    RecordingPlayable* playable = Add();
    const PlayableHandle handle = playable->GetHandle();
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Get<Playable>(), playable);
    // Destroying a playable only marks it. The handle still resolves until
    // DeleteDestroyedPlayables runs, unlike a graph's handle, which turns invalid as soon as
    // DestroyGraph is called.
    m_Graph->DestroyPlayable(handle);
    EXPECT_TRUE(handle.IsValid());
    m_Graph->DeleteDestroyedPlayables();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.Get<Playable>(), nullptr);
    EXPECT_EQ(RecordingPlayable::s_Destroyed, 1);

    // The node goes back to its pool: a new playable may reuse it under a
    // new version, and the old handle stays invalid.
    RecordingPlayable* next = Add();
    const PlayableHandle reused = next->GetHandle();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(reused.IsValid());
}

TEST_F(PlayableGraphTest, ConnectionsRefuseUsedAndMissingPortsWithTheirMessages)
{
    RecordingPlayable* parent = Add();
    RecordingPlayable* other = Add();
    RecordingPlayable* child = Add();
    Feed(parent, child);
    // Input port -1 in Connect means a new port at the end, and a port made this way starts at
    // weight 1, whereas ports made by SetInputCount start at 0.
    EXPECT_EQ(parent->GetInputCount(), 1u);
    EXPECT_EQ(parent->GetInputWeight(0), 1.0f);
    {
        LogCapture log;
        // Output 0 of child already feeds parent. The refusal comes before a port is appended, so
        // other must still have no inputs afterwards.
        EXPECT_FALSE(m_Graph->Connect(child, other, 0, -1));
        EXPECT_EQ(log.Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                            "Disconnect it first"),
                  1);
        EXPECT_EQ(other->GetInputCount(), 0u);
    }
    {
        LogCapture log;
        // The third argument is the source's output port. A new playable has one output, so port 3
        // does not exist, and parent keeps its single input.
        EXPECT_FALSE(m_Graph->Connect(other, parent, 3, -1));
        EXPECT_EQ(log.Count("attempting to explicitely set an output connection to a non-existing port"), 1);
        EXPECT_EQ(parent->GetInputCount(), 1u);
    }
    {
        // An input port out of range is refused without a message, and the
        // source's output is put back.
        LogCapture log;
        EXPECT_FALSE(m_Graph->Connect(other, parent, 0, 5));
        EXPECT_EQ(other->GetOutput(0), nullptr);
        EXPECT_TRUE(log.Get().empty());
    }
    {
        LogCapture log;
        parent->DisconnectInput(3);
        EXPECT_EQ(log.Count("Attempt to disconnect invalid input (3)"), 1);
    }
    // Disconnecting clears both ends of the link but keeps the port itself, which is why its
    // weight can still be written below.
    parent->DisconnectInput(0);
    EXPECT_EQ(parent->GetInput(0), nullptr);
    EXPECT_EQ(child->GetOutput(0), nullptr);
    // Weights: negative and out-of-range writes are ignored.
    parent->SetInputWeight(0, 0.25f);
    parent->SetInputWeight(0, -1.0f);
    parent->SetInputWeight(7, 0.5f);
    EXPECT_EQ(parent->GetInputWeight(0), 0.25f);
    // A read out of range gives -1. As negative writes are ignored, that value cannot be mistaken
    // for a stored weight.
    EXPECT_EQ(parent->GetInputWeight(7), -1.0f);
}

TEST_F(PlayableGraphTest, FullInputArraysMoveToTheNextSizeClassWithTheirPorts)
{
    // The same steps for playables of their own allocation and for playables
    // of the graph's block, whose first ports are kept beside them.
    for (const bool inBlock : {false, true})
    {
        SCOPED_TRACE(inBlock ? "in the graph's block" : "allocated alone");
        PlayablePortPool& pool = GetDirectorManager().GetPortPool();
        // The port pool belongs to the director and is shared between graphs, so the counts are
        // compared with what was in use beforehand.
        const uint32_t firstClassInUse = pool.GetInUseCount(0);
        const uint32_t secondClassInUse = pool.GetInUseCount(1);
        RecordingPlayable* parent = Add(nullptr, inBlock);
        std::vector<RecordingPlayable*> children;
        // Four inputs just fill the first size class. The distinct weights 0, 0.1, 0.2 and 0.3
        // show later whether an entry was lost or swapped in the move.
        for (int i = 0; i < 4; ++i)
        {
            children.push_back(Add(nullptr, inBlock));
            Feed(parent, children.back());
            parent->SetInputWeight(i, 0.1f * float(i));
        }
        EXPECT_EQ(parent->GetPortSizeClass(), 0u);
        // A block playable's record is not the pool's.
        EXPECT_EQ(pool.GetInUseCount(0), firstClassInUse + (inBlock ? 0u : 5u));
        // The fifth input forces the move to class 1. That larger record comes from the pool for a
        // block playable too, so the in-use count rises by one in both rounds.
        children.push_back(Add(nullptr, inBlock));
        Feed(parent, children.back());
        EXPECT_EQ(parent->GetPortSizeClass(), 1u);
        EXPECT_EQ(pool.GetInUseCount(1), secondClassInUse + 1u);
        // The move must keep sources and weights in their order, and the children's outputs must
        // still lead back to parent.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(parent->GetInput(i), children[size_t(i)]);
            EXPECT_EQ(parent->GetInputWeight(i), 0.1f * float(i));
            EXPECT_EQ(children[size_t(i)]->GetOutput(0), parent);
        }
        // Past the last class both arrays double.
        for (int i = 5; i < 65; ++i)
        {
            // A null source adds an empty port without making a playable. Sixty of these on top of
            // the five real inputs give 65 ports, while the size class stays at the last one, 4.
            ASSERT_TRUE(m_Graph->Connect(nullptr, parent, 0, -1));
        }
        EXPECT_EQ(parent->GetPortSizeClass(), 4u);
        EXPECT_EQ(parent->GetInputCount(), 65u);
        EXPECT_EQ(parent->GetInput(4), children[4]);
        m_Graph->DestroyAll();
        EXPECT_EQ(pool.GetInUseCount(0), firstClassInUse);
        EXPECT_EQ(pool.GetInUseCount(1), secondClassInUse);
        // One parent and five children: the empty ports own nothing. The counter is then cleared
        // so that the second round can expect 6 again.
        EXPECT_EQ(RecordingPlayable::s_Destroyed, 6);
        RecordingPlayable::s_Destroyed = 0;
    }
}

TEST_F(PlayableGraphTest, BlockPlayablesLieInTheOrderTheyAreMadeAndTheirChunksGoWithTheLast)
{
    // Chunks are counted over all graphs, hence the baseline. The new graph has no chunk yet; its
    // first block object opens one, and the output and twelve playables share it.
    const uint32_t chunks = PlayableBlock::GetChunkCount();
    // An output and a state-machine sized subgraph after it: one after the
    // other, each playable with its ports right after it.
    ScriptPlayableOutput* output = m_Graph->NewOutput<ScriptPlayableOutput>(0u);
    EXPECT_EQ(output->GetGraph(), m_Graph);
    EXPECT_EQ(m_Graph->GetOutputCount(), 1u);
    std::vector<RecordingPlayable*> made;
    for (int i = 0; i < 12; ++i)
        made.push_back(Add(nullptr, true));
    EXPECT_EQ(PlayableBlock::GetChunkCount(), chunks + 1);
    EXPECT_GT(reinterpret_cast<uintptr_t>(made[0]), reinterpret_cast<uintptr_t>(output));
    EXPECT_LE(reinterpret_cast<uintptr_t>(made[0]) - reinterpret_cast<uintptr_t>(output),
              sizeof(ScriptPlayableOutput) + 32);
    for (size_t i = 1; i < made.size(); ++i)
    {
        const uintptr_t previous = reinterpret_cast<uintptr_t>(made[i - 1]);
        const uintptr_t next = reinterpret_cast<uintptr_t>(made[i]);
        EXPECT_GT(next, previous);
        // The distance between neighbours is bounded by one playable, its inline port record and a
        // small allowance, so a stray allocation between them would show.
        EXPECT_LE(next - previous, sizeof(RecordingPlayable) + sizeof(PlayableInlinePortRecord) + 64);
    }
    // Enough to fill further chunks; a walk still reaches every one.
    RecordingPlayable* root = made[0];
    for (int i = 0; i < 200; ++i)
    {
        made.push_back(Add(nullptr, true));
        Feed(root, made.back());
    }
    EXPECT_GT(PlayableBlock::GetChunkCount(), chunks + 1);
    output->SetSourcePlayable(root);
    Frame(0.1);
    // The check starts at 12 because made[1] to made[11] were never connected to root, so the walk
    // from the output does not reach them.
    for (size_t i = 12; i < made.size(); ++i)
        ASSERT_EQ(made[i]->prepared, 1);

    // A playable taken into another graph keeps its chunk alive after its
    // first graph is gone, until the other graph deletes it.
    PlayableGraph* other = GetDirectorManager().CreateGraph();
    m_Extra.push_back(other);
    RecordingPlayable* moved = made.back();
    // The moved playable must lose its link to root before it changes graphs, or a connection
    // would span two graphs.
    root->DisconnectAllInputs();
    other->AddPlayable(moved);
    m_Graph->DestroyAll();
    // Of the 212 playables made, 211 die with the first graph. The one that moved is no longer on
    // its list.
    EXPECT_EQ(RecordingPlayable::s_Destroyed, int(made.size()) - 1);
    // The graph is really deleted at this phase, and a fresh one takes its place so that TearDown
    // has a valid m_Graph.
    GetDirectorManager().DestroyGraph(m_Graph->GetHandle());
    GetDirectorManager().BeginPhase();
    m_Graph = GetDirectorManager().CreateGraph();
    // The one chunk above the baseline is the moved playable's. The replacement graph has made
    // nothing in a block and so adds none.
    EXPECT_EQ(PlayableBlock::GetChunkCount(), chunks + 1);
    EXPECT_EQ(moved->GetGraph(), other);
    other->DestroyPlayable(moved->GetHandle());
    other->DeleteDestroyedPlayables();
    EXPECT_EQ(RecordingPlayable::s_Destroyed, int(made.size()));
    EXPECT_EQ(PlayableBlock::GetChunkCount(), chunks);
}

TEST_F(PlayableGraphTest, GraphWithoutOutputsWarnsAndAdvancesNothing)
{
    RecordingPlayable* playable = Add();
    LogCapture log;
    Frame(0.5);
    Frame(0.5);
    // The warning comes with every evaluation rather than once per graph, so two frames log it
    // twice.
    EXPECT_EQ(log.Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"), 2);
    EXPECT_EQ(playable->GetTime(), 0.0);
    // A graph with no outputs is not done, while a graph whose single output has no source is, as
    // the overshoot test shows.
    EXPECT_FALSE(m_Graph->InternalIsDone());
}

TEST_F(PlayableGraphTest, SharedSourceAdvancesOncePerFrameAndWeightsMultiply)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* middle = Add();
    RecordingPlayable* leaf = Add();
    Feed(root, middle);
    Feed(middle, leaf);
    root->SetInputWeight(0, 0.5f);
    middle->SetInputWeight(0, 0.25f);
    middle->SetSpeed(2.0);
    // Two outputs on the same source give two walks into root within one frame. The second must
    // not advance or prepare it again.
    Output(root);
    Output(root);
    Frame(0.1);
    EXPECT_DOUBLE_EQ(root->GetTime(), 0.1);
    // Speed applies to the playable and to what lies below it: 0.1 * 2.0 gives 0.2 for middle, and
    // leaf receives that 0.2 as its own delta.
    EXPECT_DOUBLE_EQ(middle->GetTime(), 0.2);
    EXPECT_DOUBLE_EQ(leaf->GetTime(), 0.2);
    EXPECT_EQ(root->prepared, 1);
    EXPECT_EQ(leaf->prepared, 1);
    // The weights along the path multiply: 0.5 at root's input times 0.25 at middle's input is
    // 0.125.
    EXPECT_EQ(leaf->lastEffectiveWeight, 0.125f);
}

TEST_F(PlayableGraphTest, PausedPlayableStopsItsSubtreeAndEachChildHearsZeroOnce)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* paused = Add();
    RecordingPlayable* below = Add();
    Feed(root, paused);
    Feed(paused, below);
    Output(root);
    Frame(0.1);
    // The first frame has run in full, so every playable stands at 0.1 and has heard state 1. The
    // two frames after this show the pause being told once, not once per frame.
    paused->SetPlayState(0);
    Frame(0.1);
    Frame(0.1);
    // Three additions of 0.1 in double give this value, not 0.3.
    EXPECT_DOUBLE_EQ(root->GetTime(), 0.30000000000000004);
    EXPECT_DOUBLE_EQ(paused->GetTime(), 0.1);
    EXPECT_DOUBLE_EQ(below->GetTime(), 0.1);
    EXPECT_EQ(paused->prepared, 1);
    EXPECT_EQ(below->states, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(paused->states, (std::vector<int32_t>{1, 0}));
}

TEST_F(PlayableGraphTest, OvershootClampsAndSetTimeSkipsTheNextAdvance)
{
    RecordingPlayable* clip = Add();
    ScriptPlayableOutput* output = Output(clip);
    clip->SetDuration(1.0);
    Frame(0.75);
    EXPECT_FALSE(clip->IsDone());
    EXPECT_FALSE(clip->HasFlag(kPlayableTimeJumped));
    // 0.75 + 0.75 would be 1.5. The time is clamped to the duration of 1.0, and the clamp counts
    // as a time jump as well as the end.
    Frame(0.75);
    EXPECT_EQ(clip->GetTime(), 1.0);
    EXPECT_TRUE(clip->IsDone());
    EXPECT_TRUE(clip->HasFlag(kPlayableTimeJumped));
    EXPECT_TRUE(m_Graph->InternalIsDone());

    // The frame after SetTime shows exactly the time that was set: its delta of 0.5 is dropped and
    // the jump flag is raised. The next frame advances normally, 0.25 + 0.5 = 0.75, and clears the
    // flag.
    clip->SetTime(0.25);
    Frame(0.5);
    EXPECT_EQ(clip->GetTime(), 0.25);
    EXPECT_TRUE(clip->HasFlag(kPlayableTimeJumped));
    Frame(0.5);
    EXPECT_EQ(clip->GetTime(), 0.75);
    EXPECT_FALSE(clip->HasFlag(kPlayableTimeJumped));

    // The only output without a source: done.
    output->SetSourcePlayable(nullptr);
    EXPECT_TRUE(m_Graph->InternalIsDone());
}

TEST_F(PlayableGraphTest, DeletingASubgraphClearsThePortsOutsideItToo)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* outside = Add();
    RecordingPlayable* shared = Add();
    // shared needs a second output because an output port feeds one input: output 0 goes to root,
    // output 1 to outside.
    shared->SetOutputCount(2);
    Feed(root, shared);
    ASSERT_TRUE(m_Graph->Connect(shared, outside, 1, -1));
    RecordingPlayable* top = Add();
    Feed(top, root);
    m_Graph->DestroySubgraph(root->GetHandle());
    // The link above the destroyed root is cut at once, but outside still sees shared until the
    // deletion runs. Code between the two steps can meet a playable that is already marked.
    EXPECT_EQ(top->GetInput(0), nullptr);
    EXPECT_EQ(outside->GetInput(0), shared);
    m_Graph->DeleteDestroyedPlayables();
    EXPECT_EQ(RecordingPlayable::s_Destroyed, 2);
    EXPECT_EQ(outside->GetInput(0), nullptr);
    // The port on the surviving side stays, with its weight, and merely loses its source, so the
    // port numbers of outside do not shift.
    EXPECT_EQ(outside->GetInputCount(), 1u);
    EXPECT_EQ(outside->GetInputWeight(0), 1.0f);
    EXPECT_EQ(m_Graph->GetPlayableCount(), 2u);
    // outside and top remain, and neither feeds anything, so both count as roots.
    EXPECT_EQ(m_Graph->InternalRootPlayableCount(), 2u);
}

TEST_F(PlayableGraphTest, CyclicConnectionsEndTheWalks)
{
    RecordingPlayable* a = Add();
    RecordingPlayable* b = Add();
    Feed(a, b);
    // Now a feeds b and b feeds a, so a walk has no natural end.
    ASSERT_TRUE(m_Graph->Connect(a, b, 0, -1));
    Output(a);
    // Kinds that always descend (start, stop) end at the graph's size.
    ++m_Graph->m_FrameID;
    m_Graph->PrepareFrame(kEvaluateGraphStart, 0.0);
    ++m_Graph->m_FrameID;
    m_Graph->PrepareFrame(kEvaluateGraphStop, 0.0);
    Frame(0.1);
    // One step of 0.1 despite the cycle: coming round to b again within the same frame does not
    // advance it.
    EXPECT_DOUBLE_EQ(b->GetTime(), 0.1);
}

TEST_F(PlayableGraphTest, DirectorRunsCommandsInPushOrderAtTheNextPhase)
{
    DirectorManager& director = GetDirectorManager();
    RecordingPlayable* playable = Add();
    Output(playable);
    m_Graph->Play();
    m_Graph->Stop();
    // Play and Stop only queue commands, so nothing has been heard yet. The phase then runs both
    // in order, giving 1 and then 0, and the graph is left out of the playing list.
    EXPECT_TRUE(playable->states.empty());
    director.BeginPhase();
    EXPECT_EQ(playable->states, (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(director.IsPlayingListMember(m_Graph));
    EXPECT_TRUE(playable->HasFlag(kPlayableGraphStopNotified));

    // Destroying invalidates the handle at once; the graph goes at the next
    // phase.
    PlayableGraph* doomed = director.CreateGraph();
    Add(doomed);
    const PlayableHandle handle = doomed->GetHandle();
    director.DestroyGraph(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(RecordingPlayable::s_Destroyed, 0);
    director.BeginPhase();
    EXPECT_EQ(RecordingPlayable::s_Destroyed, 1);

    // A manual graph is never queued.
    PlayableGraph* manual = director.CreateGraph();
    m_Extra.push_back(manual);
    manual->SetTimeUpdateMode(kDirectorUpdateManual);
    // Flushes the commands queued so far, so that the next phase deals with the Play of the manual
    // graph alone.
    director.BeginPhase();
    manual->Play();
    director.BeginPhase();
    EXPECT_FALSE(director.IsPlayingListMember(manual));
}

TEST_F(PlayableGraphTest, FixedPhaseGraphsTakeTheFixedOrTheUnscaledDelta)
{
    DirectorManager& director = GetDirectorManager();
    // The two clocks get different first values, 0.05 and 0.02. A graph in phase 0 that read the
    // frame clock would end at 0.15 instead of 0.06.
    director.GetFrameClock().SetTimes(0.05f, 0.1f, 0.5f);
    director.GetFixedClock().SetTimes(0.02f, 0.1f, 0.5f);
    RecordingPlayable* scaled = Add();
    Output(scaled);
    m_Graph->SetUpdatePhase(0);
    PlayableGraph* unscaled = director.CreateGraph();
    m_Extra.push_back(unscaled);
    unscaled->SetTimeUpdateMode(kDirectorUpdateUnscaledGameTime);
    unscaled->SetUpdatePhase(0);
    RecordingPlayable* other = Add(unscaled);
    Output(other, unscaled);
    m_Graph->Play();
    unscaled->Play();
    director.BeginPhase();
    // A frame of 3.5 fixed deltas holds three fixed steps.
    for (int step = 0; step < 3; ++step)
    {
        director.AdvanceFrameIDs(true);
        director.ProcessPhase(0);
    }
    director.AdvanceFrameIDs(false);
    // Phase 2 follows with new frame IDs, but both graphs are set to phase 0, so their times must
    // stay at three steps. The tolerance covers the clocks' float values being summed as double.
    director.ProcessPhase(2);
    EXPECT_NEAR(scaled->GetTime(), 3 * 0.02, 1e-7);
    EXPECT_NEAR(other->GetTime(), 3 * 0.1, 1e-7);
}

TEST_F(PlayableGraphTest, ScriptOutputsOfEveryPhaseAreProcessedInTheUpdatePhase)
{
    DirectorManager& director = GetDirectorManager();
    RecordingPlayable* first = Add();
    Output(first);
    PlayableGraph* late = director.CreateGraph();
    m_Extra.push_back(late);
    // The two graphs prepare in different phases, yet the callbacks of phase 5 process neither
    // script output; those of phase 2 process both, once each.
    late->SetUpdatePhase(5);
    RecordingPlayable* second = Add(late);
    Output(second, late);
    m_Graph->Play();
    late->Play();
    director.BeginPhase();
    director.RunPhaseCallbacks(5);
    EXPECT_EQ(second->processed, 0);
    director.RunPhaseCallbacks(2);
    EXPECT_EQ(first->processed, 1);
    EXPECT_EQ(second->processed, 1);
}

TEST_F(PlayableGraphTest, ValidityChecksNameTheirExceptionAndText)
{
    struct Case
    {
        const char* what;
        PlayableCheck check;
        PlayableCheckFailure failure;
        const char* message;
    };
    RecordingPlayable* playable = Add();
    const PlayableHandle live = playable->GetHandle();
    PlayableGraph* other = GetDirectorManager().CreateGraph();
    // The handles must be stale before the table below is built, because its initialisers run the
    // checks. For the graph DestroyGraph is enough; the playable also needs the deletion step.
    const PlayableHandle staleGraph = other->GetHandle();
    GetDirectorManager().DestroyGraph(staleGraph);
    m_Graph->DestroyPlayable(live);
    m_Graph->DeleteDestroyedPlayables();
    const Case cases[] = {
        {"default graph", CheckGraphHandle(PlayableHandle()), kPlayableCheckInvalidOperation,
         "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method."},
        {"null graph", CheckGraphHandle(PlayableHandle::Null()), kPlayableCheckNullReference,
         "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling "
         "methods on them."},
        {"deleted graph", CheckGraphHandle(staleGraph), kPlayableCheckInvalidOperation,
         "This PlayableGraph is invalid. It may have been deleted."},
        {"null output", CheckOutputHandle(PlayableHandle::Null()), kPlayableCheckNullReference,
         "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling "
         "methods on them."},
        {"null playable", CheckPlayableHandle(PlayableHandle::Null(), false), kPlayableCheckArgumentNull,
         "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid "
         "before you use them."},
        {"null playable allowed", CheckPlayableHandle(PlayableHandle::Null(), true), kPlayableCheckPassed, ""},
        {"deleted playable", CheckPlayableHandle(live, false), kPlayableCheckInvalidOperation,
         "The playable passed as an argument is invalid. It may have been deleted."},
        {"live graph", CheckGraphHandle(m_Graph->GetHandle()), kPlayableCheckPassed, ""},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(entry.check.failure, entry.failure);
        EXPECT_STREQ(entry.check.message, entry.message);
    }
    bool belongs = true;
    RecordingPlayable* mine = Add();
    EXPECT_TRUE(CheckBelongsToGraph(m_Graph->GetHandle(), mine->GetHandle(), belongs).Passed());
    EXPECT_TRUE(belongs);
    // A failed check still writes belongs, turning the true of the previous call into false, so a
    // caller never reads a leftover answer here.
    EXPECT_EQ(CheckBelongsToGraph(staleGraph, mine->GetHandle(), belongs).failure, kPlayableCheckInvalidOperation);
    EXPECT_FALSE(belongs);
    GetDirectorManager().BeginPhase();
}

TEST_F(PlayableGraphTest, PortCountsAreBoundedAndNewPortsAreEmpty)
{
    RecordingPlayable* playable = Add();
    playable->SetInputCount(3);
    EXPECT_EQ(playable->GetInputCount(), 3u);
    // Ports made by count are silent, with weight 0 and no source, until they are given both.
    EXPECT_EQ(playable->GetInputWeight(2), 0.0f);
    EXPECT_EQ(playable->GetInput(2), nullptr);
    // A negative count is taken as zero and removes the ports, while an output count above 65535
    // is refused with a message and leaves the single default output.
    playable->SetInputCount(-4);
    EXPECT_EQ(playable->GetInputCount(), 0u);
    LogCapture log;
    playable->SetOutputCount(70000);
    EXPECT_EQ(playable->GetOutputCount(), 1u);
    EXPECT_EQ(log.Count("A playable may have at most 65535 outputs; 70000 were asked for"), 1);
}

TEST_F(PlayableGraphTest, TenThousandHandlesPlayedDestroyedAndReusedStayExact)
{
    std::vector<PlayableHandle> old;
    for (int round = 0; round < 100; ++round)
    {
        std::vector<PlayableHandle> live;
        for (int i = 0; i < 100; ++i)
            live.push_back(Add()->GetHandle());
        // Old handles are tested while the new playables are alive. Nodes may then be in use
        // again, so it is the version that must tell an old handle from the live one on the same
        // node.
        for (const PlayableHandle& handle : old)
            EXPECT_FALSE(handle.IsValid());
        for (const PlayableHandle& handle : live)
        {
            ASSERT_TRUE(handle.IsValid());
            m_Graph->DestroyPlayable(handle);
        }
        m_Graph->DeleteDestroyedPlayables();
        old.insert(old.end(), live.begin(), live.end());
    }
    EXPECT_EQ(m_Graph->GetPlayableCount(), 0u);
    for (const PlayableHandle& handle : old)
        EXPECT_EQ(handle.Get<Playable>(), nullptr);
}

TEST(PlayablePortPool, AClassThatRanDryIsDoubledByTheWarmUp)
{
    // A pool of its own rather than the director's, so the counts start from zero.
    PlayablePortPool pool;
    PlayablePortRecord* a = pool.Allocate(2);
    PlayablePortRecord* b = pool.Allocate(2);
    EXPECT_EQ(pool.GetCreatedCount(2), 2u);
    EXPECT_EQ(a->inputs.capacity(), 16u);
    // Both records of class 2 are handed out, so the class has run dry and the warm-up doubles it
    // from 2 to 4. The allocation after it takes a free record.
    pool.WarmUp();
    EXPECT_EQ(pool.GetCreatedCount(2), 4u);
    // Free records are there now: no more are made.
    PlayablePortRecord* c = pool.Allocate(2);
    EXPECT_EQ(pool.GetCreatedCount(2), 4u);
    EXPECT_EQ(pool.GetInUseCount(2), 3u);
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
    EXPECT_EQ(pool.GetInUseCount(2), 0u);
}

namespace
{
// Script classes stand in as their names; a class has the callbacks its
// text names.
void* FindInText(void* scriptClass, const char* name)
{
    // The class pointer itself serves as the method that was found, so the test can compare a
    // filled slot with the class it registered.
    return std::strstr(static_cast<const char*>(scriptClass), name) != nullptr ? scriptClass : nullptr;
}
} // namespace

TEST(DirectorCallbackCache, IndicesCarryTheRecordAndTheGeneration)
{
    DirectorManager& director = GetDirectorManager();
    // Starts from an empty cache, since record numbers are checked exactly below and the director
    // is shared.
    director.ResetCallbackCache();
    director.SetScriptMethodFinder(FindInText);
    static char plain[] = "DerivedWithoutOverrides";
    static char logger[] = "Logger:PrepareFrame,OnGraphStop";
    static char other[] = "Other:ProcessFrame";
    // A class without callbacks takes up no record and gets -1, so the next class still receives
    // record 1.
    EXPECT_EQ(director.RegisterScriptClass(plain), -1);
    const int32_t first = director.RegisterScriptClass(logger);
    const int32_t second = director.RegisterScriptClass(other);
    // The index holds the record number above the two lowest bits and the generation in them.
    // Record 1 of generation g is 4 + g, and record 2 is 8 + g.
    EXPECT_EQ(first >> 2, 1);
    EXPECT_EQ(second >> 2, 2);
    EXPECT_EQ(first & 3, second & 3);
    EXPECT_EQ(director.RegisterScriptClass(logger), first);
    EXPECT_EQ(director.GetCallbacks(first).methods[0], logger);
    EXPECT_EQ(director.GetCallbacks(first).methods[1], nullptr);
    EXPECT_EQ(director.GetCallbacks(first).methods[5], logger);
    // Neither -1 nor 0 leads to a registered record: both yield empty callbacks, so a caller can
    // look them up without a test beforehand.
    EXPECT_EQ(director.GetCallbacks(-1).methods[0], nullptr);
    EXPECT_EQ(director.GetCallbacks(0).methods[0], nullptr);

    director.ResetCallbackCache();
    // The old index is of another generation now.
    EXPECT_EQ(director.GetCallbacks(first).methods[0], nullptr);
    const int32_t again = director.RegisterScriptClass(logger);
    EXPECT_NE(again, first);
    EXPECT_EQ(director.GetCallbacks(again).methods[0], logger);
    director.ResetCallbackCache();
    // The finder is taken out again because it reads class pointers as text, which would be wrong
    // for whoever uses the shared director next.
    director.SetScriptMethodFinder(nullptr);
}

TEST_F(PlayableGraphTest, AForgedNodeIsRefusedWithoutBeingRead)
{
    // Memory that is no pool node, with a version that would match.
    alignas(16) static uint8_t fake[64] = {};
    PlayableHandle forged{reinterpret_cast<PlayableHandleNode*>(fake), 0};
    // The same version goes into the fake node and the handle, so comparing versions would accept
    // it. What refuses it is that the pool does not own the address, which has to be asked before
    // the node is read.
    forged.version = reinterpret_cast<PlayableHandleNode*>(fake)->version = 12;
    EXPECT_FALSE(GetDirectorManager().GetPlayableHandlePool().Owns(fake));
    EXPECT_EQ(CheckPlayableHandle(forged, false).failure, kPlayableCheckInvalidOperation);
    EXPECT_EQ(CheckGraphHandle(forged).failure, kPlayableCheckInvalidOperation);
    // A handle from the real pool still passes, so the refusals above are not simply the answer to
    // everything.
    EXPECT_TRUE(CheckPlayableHandle(Add()->GetHandle(), false).Passed());
}
