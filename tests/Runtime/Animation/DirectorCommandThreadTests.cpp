#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"

// Commands pushed from several threads at once all reach the next phase,
// each graph's in the order its thread pushed them.
TEST(DirectorCommandThreads, CommandsFromManyThreadsAllRunAtTheNextPhase)
{
    DirectorManager& director = GetDirectorManager();
    constexpr int kThreads = 4;
    constexpr int kGraphsPerThread = 50;
    std::vector<PlayableHandle> handles;
    for (int i = 0; i < kThreads * kGraphsPerThread; ++i)
    {
        PlayableGraph* graph = director.CreateGraph();
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        handles.push_back(graph->GetHandle());
    }
    const uint32_t playingBefore = director.GetPlayingGraphCount();
    auto pushAll = [&](DirectorCommand command, bool thenStop)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]()
                {
                    for (int i = 0; i < kGraphsPerThread; ++i)
                    {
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
