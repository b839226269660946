/*
 * Checks a cache that hands out one vertex declaration per layout: first on one thread through its
 * pending, flushed and cleared states, then with eight threads asking at once. A subclass that
 * numbers and counts declarations lets creations and pointers be compared without a graphics API.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
// Declarations are numbered records; the cache owns them.
class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    // Has to happen here: by the time the base destructor runs, this class's DestroyVertexDecl can
    // no longer be reached.
    ~CountingDeclarationCache() override { Clear(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo&) override
    {
        // The counter's new value becomes the pointer, so declarations are distinct and non-null,
        // but must not be dereferenced.
        return reinterpret_cast<VertexDeclaration*>(static_cast<intptr_t>(++created));
    }
    void DestroyVertexDecl(VertexDeclaration*) override { ++destroyed; }
};

VertexChannelsInfo LayoutWithPosition(uint8_t dimension)
{
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition].dimension = dimension;
    return layout;
}

TEST(VertexDeclarationCacheTest, OneDeclarationPerLayoutUntilCleared)
{
    CountingDeclarationCache cache;
    VertexDeclaration* first = cache.GetVertexDecl(LayoutWithPosition(3));
    EXPECT_EQ(cache.GetVertexDecl(LayoutWithPosition(3)), first) << "before a flush";
    EXPECT_EQ(cache.GetPendingCount(), 1u);
    cache.Flush();
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    EXPECT_EQ(cache.GetCommittedCount(), 1u);
    EXPECT_EQ(cache.GetVertexDecl(LayoutWithPosition(3)), first) << "after a flush";
    EXPECT_NE(cache.GetVertexDecl(LayoutWithPosition(4)), first);
    EXPECT_EQ(cache.created, 2);

    cache.Clear();
    // One was committed and the dimension 4 one was still pending, as no Flush followed it.
    EXPECT_EQ(cache.destroyed, 2) << "pending ones too";
    EXPECT_EQ(cache.GetCommittedCount(), 0u);
    EXPECT_NE(cache.GetVertexDecl(LayoutWithPosition(3)), first) << "made again after Clear";
    EXPECT_EQ(cache.created, 3);
}

TEST(VertexDeclarationCacheThreadTest, EightThreadsAtOnceShareOneDeclarationPerLayout)
{
    CountingDeclarationCache cache;
    cache.GetVertexDecl(LayoutWithPosition(1));
    cache.Flush(); // one committed entry, read without the lock meanwhile
    std::atomic<bool> go{false};
    // Sized before the threads start; each thread appends only to its own inner vector, so no lock
    // is needed.
    std::vector<std::vector<VertexDeclaration*>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                {
                }
                for (int round = 0; round < 200; ++round)
                    for (uint8_t d = 1; d <= 4; ++d)
                        seen[t].push_back(cache.GetVertexDecl(LayoutWithPosition(d)));
            });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache.created, 4);
    // Dimensions repeat every four entries: index 5 is dimension 2 and is compared with
    // seen[0][1].
    for (int t = 0; t < 8; ++t)
        for (size_t i = 0; i < seen[t].size(); ++i)
            EXPECT_EQ(seen[t][i], seen[0][i % 4]);
}
} // namespace
