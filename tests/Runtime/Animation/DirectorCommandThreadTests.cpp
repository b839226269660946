/*
 * Checks the director against threads on both sides: commands queued from several threads, and
 * graph walks that it hands to jobs. Start, stop and destroy requests are followed by BeginPhase
 * before the tests look at their effect. Both tests work on the director that GetDirectorManager
 * returns, not on one of their own, so each destroys its graphs before it ends.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"

// Commands pushed from several threads at once all reach the next phase,
// each graph's in the order its thread pushed them.
TEST(DirectorCommandThreads, CommandsFromManyThreadsAllRunAtTheNextPhase)
{
    DirectorManager& director = GetDirectorManager();
    constexpr int kThreads = 4;
    constexpr int kGraphsPerThread = 50;
    std::vector<PlayableHandle> handles;
    // The vector is filled before any thread starts; from then on the threads only read it, so it
    // needs no lock.
    for (int i = 0; i < kThreads * kGraphsPerThread; ++i)
    {
        PlayableGraph* graph = director.CreateGraph();
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        handles.push_back(graph->GetHandle());
    }
    // The director is shared, so the counts are taken relative to this one: 4 * 50 = 200 more
    // after the starts, none more after start and stop.
    const uint32_t playingBefore = director.GetPlayingGraphCount();
    auto pushAll = [&](DirectorCommand command, bool thenStop)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // t is captured by value because the loop goes on changing it while the thread runs.
            // The references stay valid since pushAll joins every thread before it returns.
            threads.emplace_back(
                [&, t]()
                {
                    for (int i = 0; i < kGraphsPerThread; ++i)
                    {
                        // Each thread has its own run of 50 handles (t = 2, i = 5 gives index
                        // 105), so a graph's commands all come from one thread and have a definite
                        // order.
                        const PlayableHandle& handle = handles[size_t(t * kGraphsPerThread + i)];
                        if (command == kDirectorStart)
                            director.QueueStart(handle);
                        if (thenStop)
                            director.QueueStop(handle);
                    }
                });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    pushAll(kDirectorStart, false);
    director.BeginPhase();
    EXPECT_EQ(director.GetPlayingGraphCount(), playingBefore + kThreads * kGraphsPerThread);
    // Start then stop from each thread: every graph ends stopped.
    pushAll(kDirectorStart, true);
    director.BeginPhase();
    EXPECT_EQ(director.GetPlayingGraphCount(), playingBefore);
    for (const PlayableHandle& handle : handles)
        director.DestroyGraph(handle);
    director.BeginPhase();
    for (const PlayableHandle& handle : handles)
        EXPECT_FALSE(handle.IsValid());
}

namespace
{
// Counts its prepare visits; may run in a job.
class CountingPlayable : public Playable
{
public:
    void PrepareFrame(const PlayableVisit&) override { ++prepared; }
    // A plain int is enough: each instance sits in a single graph, and the test reads it between
    // phases.
    int prepared = 0;
};
} // namespace

// Job-safe graphs walk in jobs, each on its own copy of the clock, and the
// phase returns only once every walk is done.
TEST(DirectorCommandThreads, JobSafeGraphsWalkInJobsBeforeThePhaseEnds)
{
    CreateJobSystem("Director Jobs", "Worker Thread", 3);
    DirectorManager& director = GetDirectorManager();
    // 0.125 is exact in binary, so three steps add up to exactly 0.375 and rounding cannot blur
    // the time check.
    director.GetFrameClock().SetTimes(0.125f, 0.125f, 1.0f);
    std::vector<PlayableGraph*> graphs;
    std::vector<CountingPlayable*> playables;
    for (int i = 0; i < 16; ++i)
    {
        PlayableGraph* graph = director.CreateGraph();
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        CountingPlayable* playable = ORVEX_NEW(CountingPlayable, kMemDirector);
        graph->AddPlayable(playable);
        ScriptPlayableOutput* output = ORVEX_NEW(ScriptPlayableOutput, kMemDirector, 0u, graph);
        graph->AddOutput(output);
        output->SetSourcePlayable(playable);
        graph->Play();
        graphs.push_back(graph);
        playables.push_back(playable);
    }
    director.BeginPhase();
    for (int frame = 0; frame < 3; ++frame)
    {
        director.AdvanceFrameIDs(false);
        director.ProcessPhase(2);
    }
    for (CountingPlayable* playable : playables)
    {
        EXPECT_EQ(playable->prepared, 3);
        EXPECT_DOUBLE_EQ(playable->GetTime(), 0.375);
    }
    for (PlayableGraph* graph : graphs)
        director.DestroyGraph(graph->GetHandle());
    // The destroy requests get their phase while the job system still exists; the shutdown comes
    // last.
    director.BeginPhase();
    ShutdownJobSystem();
}
