/*
 * Checks the two state object caches through their public calls: what GetOrCreate makes, finds and
 * refuses, when the table grows, and which values EraseIf and Clear pass to their release
 * callback. The creators count their own calls and return numbers dressed as pointers, so a test
 * can tell which creation a value came from with no device behind it. Those values own no memory,
 * so the release callbacks count them, record them or do nothing instead of freeing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/GfxDevice/StateObjectCache.h"

namespace
{
struct Key8
{
    uint32_t a;
    uint32_t b;
};

// Zeroes the whole key before setting its members, so two keys built from the same numbers are
// equal byte for byte even if the struct later gains padding.
Key8 MakeKey(uint32_t a, uint32_t b = 0)
{
    Key8 key;
    std::memset(&key, 0, sizeof key);
    key.a = a;
    key.b = b;
    return key;
}

// Values are the numbers of the creations that made them.
intptr_t* Token(intptr_t n)
{
    // The pointer is compared but not dereferenced. The number must not be 0, since null already
    // means a missing key or a failed creation.
    return reinterpret_cast<intptr_t*>(n);
}

TEST(StateObjectCache, CreatesOnceAndFindsAgain)
{
    StateObjectCache<Key8, intptr_t*> cache;
    int created = 0;
    auto create = [&created](const Key8& key) {
        ++created;
        return Token(key.a * 10 + 1);
    };
    EXPECT_EQ(cache.GetOrCreate(MakeKey(1), create), Token(11));
    EXPECT_EQ(cache.GetOrCreate(MakeKey(1), create), Token(11));
    EXPECT_EQ(cache.GetOrCreate(MakeKey(2), create), Token(21));
    EXPECT_EQ(created, 2);
    EXPECT_EQ(cache.Find(MakeKey(2)), Token(21));
    EXPECT_EQ(cache.Find(MakeKey(3)), nullptr);
    cache.Clear([](intptr_t*) {});
}

TEST(StateObjectCache, FailedCreationStaysNullAndIsNotRetried)
{
    StateObjectCache<Key8, intptr_t*> cache;
    int created = 0;
    auto failing = [&created](const Key8&) {
        ++created;
        return static_cast<intptr_t*>(nullptr);
    };
    EXPECT_EQ(cache.GetOrCreate(MakeKey(5), failing), nullptr);
    EXPECT_EQ(cache.GetOrCreate(MakeKey(5), failing), nullptr);
    // The null result is stored as an entry: the second request finds it without calling the
    // creator, and GetCount includes it.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(cache.GetCount(), 1u);
    int released = 0;
    cache.Clear([&released](intptr_t*) { ++released; });
    EXPECT_EQ(released, 0); // null values are not released
}

TEST(StateObjectCache, SeventeenthEntryReplacesTheMapAndKeepsEarlierValues)
{
    StateObjectCache<Key8, intptr_t*> cache;
    auto create = [](const Key8& key) { return Token(key.a + 1000); };
    for (uint32_t i = 0; i < 16; ++i)
        cache.GetOrCreate(MakeKey(i), create);
    // Sixteen entries still fit in the first 32 buckets; the seventeenth takes the table past half
    // full, and the larger one must carry over the sixteen earlier values.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    cache.GetOrCreate(MakeKey(16), create);
    EXPECT_GT(cache.GetBucketCount(), 32u);
    for (uint32_t i = 0; i <= 16; ++i)
        EXPECT_EQ(cache.Find(MakeKey(i)), Token(i + 1000)) << i;
    int released = 0;
    cache.Clear([&released](intptr_t*) { ++released; });
    EXPECT_EQ(released, 17);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(StateObjectCache, ReservedKeysAreNeverCached)
{
    StateObjectCache<Key8, intptr_t*> cache;
    int created = 0;
    auto create = [&created](const Key8&) {
        ++created;
        return Token(1);
    };
    // Either reserved key is answered with null and the creator does not run, so the result alone
    // looks the same as a failed creation.
    EXPECT_EQ(cache.GetOrCreate(StateObjectCache<Key8, intptr_t*>::EmptyKey(), create), nullptr);
    EXPECT_EQ(cache.GetOrCreate(StateObjectCache<Key8, intptr_t*>::DeletedKey(), create), nullptr);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(StateObjectCache, EraseIfReleasesExactlyTheMatchingEntries)
{
    StateObjectCache<Key8, intptr_t*> cache;
    // Program 2, variant 1 gives 2 * 100 + 1 + 1 = 202, so each of the twelve entries has its own
    // value.
    auto create = [](const Key8& key) { return Token(key.a * 100 + key.b + 1); };
    for (uint32_t program = 1; program <= 3; ++program)
        for (uint32_t variant = 0; variant < 4; ++variant)
            cache.GetOrCreate(MakeKey(program, variant), create);
    std::vector<intptr_t*> released;
    const size_t erased = cache.EraseIf([](const Key8& key, intptr_t*) { return key.a == 2; },
                                        [&released](intptr_t* value) { released.push_back(value); });
    EXPECT_EQ(erased, 4u);
    EXPECT_EQ(released.size(), 4u);
    EXPECT_EQ(cache.GetCount(), 8u);
    for (uint32_t variant = 0; variant < 4; ++variant)
    {
        EXPECT_EQ(cache.Find(MakeKey(2, variant)), nullptr);
        EXPECT_EQ(cache.Find(MakeKey(1, variant)), Token(100 + variant + 1));
        EXPECT_EQ(cache.Find(MakeKey(3, variant)), Token(300 + variant + 1));
    }
    // Nothing matches: nothing goes.
    EXPECT_EQ(cache.EraseIf([](const Key8& key, intptr_t*) { return key.a == 9; }, [](intptr_t*) {}), 0u);
    // An erased key is made again on the next request.
    EXPECT_EQ(cache.GetOrCreate(MakeKey(2, 1), create), Token(202));
    cache.Clear([](intptr_t*) {});
}

TEST(StateObjectCache, ThreadsAskingForOneNewKeyShareOneCreation)
{
    StateObjectCache<Key8, intptr_t*> cache;
    std::atomic<int> created{0};
    std::atomic<bool> go{false};
    constexpr int kThreads = 4;
    constexpr uint32_t kKeys = 200;
    // Sized before the threads start: each thread appends to its own inner vector, so they need no
    // lock here.
    std::vector<std::vector<intptr_t*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Holds the threads back until all four are started, so they compete for the same keys
            // instead of running one after another.
            while (!go.load())
                std::this_thread::yield();
            for (uint32_t i = 0; i < kKeys; ++i)
                seen[t].push_back(cache.GetOrCreate(MakeKey(i), [&created](const Key8& key) {
                    ++created;
                    return Token(key.a + 1);
                }));
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // Four threads make 800 requests for 200 keys; a count above 200 would mean that some key was
    // created twice.
    EXPECT_EQ(created.load(), static_cast<int>(kKeys));
    for (int t = 0; t < kThreads; ++t)
        for (uint32_t i = 0; i < kKeys; ++i)
            ASSERT_EQ(seen[t][i], Token(i + 1));
    cache.Clear([](intptr_t*) {});
}

TEST(RenderStateDescCache, CopiesEveryByteOfTheDescription)
{
    RenderStateDescCache<BlendStateDesc> blend;
    BlendStateDesc a;
    std::memset(&a, 0, sizeof a);
    a.renderTargets[0].writeMask = 15;
    BlendStateDesc b = a;
    // Without separate targets render target 7 is not used, but it is part
    // of the key.
    b.renderTargets[7].srcBlend = 3;
    const BlendStateDesc* first = blend.GetOrCreate(a);
    const BlendStateDesc* second = blend.GetOrCreate(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::memcmp(first, &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(second, &b, sizeof b), 0);
    EXPECT_EQ(blend.GetOrCreate(a), first);
    EXPECT_EQ(blend.GetCount(), 2u);

    // The depth cache's reserved keys are 0xFEFE and 0xFFFF.
    RenderStateDescCache<DepthStateDesc> depth;
    DepthStateDesc reserved;
    // Two bytes of 0xFE form the reserved key 0xFEFE, so the request is refused.
    reserved.depthWrite = 0xFE;
    reserved.depthFunc = 0xFE;
    EXPECT_EQ(depth.GetOrCreate(reserved), nullptr);
    DepthStateDesc normal;
    EXPECT_NE(depth.GetOrCreate(normal), nullptr);
}
} // namespace
