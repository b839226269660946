#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/ObjectModel/TypeRegistry.h"

// Threads asking for the placeholders of the same unknown ids at once all
// receive one record per id.
TEST(TypeRegistryPlaceholderConcurrency, ThreadsRequestingTheSameIdShareOneRecord)
{
    RuntimeTypeRecord root;
    TypeRegistry registry(&root);
    const int kThreads = 8;
    const int kIds = 200;
    std::vector<std::vector<const RuntimeTypeRecord*>> results(kThreads, std::vector<const RuntimeTypeRecord*>(kIds));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                }
                for (int i = 0; i < kIds; ++i)
                {
                    // Half the threads walk the ids backwards, so both directions race.
                    int id = (t % 2 == 0 ? i : kIds - 1 - i) + 5000;
                    results[t][id - 5000] = registry.FindOrCreateUnregisteredType(id);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kIds; ++i)
    {
        ASSERT_NE(results[0][i], nullptr);
        EXPECT_EQ(results[0][i]->persistentTypeID, i + 5000);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(results[t][i], results[0][i]) << "id " << i + 5000 << " thread " << t;
    }
}
