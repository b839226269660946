/*
 * Exercises the hash table that maps Vulkan object keys to 64-bit handles, from growth and removal
 * to two threads sharing it. A small key with a deliberately weak hash forces long probe chains,
 * and ValueOf gives an expected value that can be recomputed at each check. Creation goes through
 * GetOrCreate with a callback, and counters in the callbacks show whether a key was made again.
 * Arrays replaced by growth stay until their frame completes, so the growth test runs on a device,
 * while the removal and thread tests use a bare table. The last test feeds real pipeline keys and
 * checks that single byte changes matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTable.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineTable.h"
#include "VulkanTestSupport.h"

namespace
{
struct SmallKey
{
    uint32_t a;
    uint32_t b;
};

// A poor hash (many keys in one chain) so that probing and growth are used.
struct SmallKeyTraits
{
    // Seven hash values serve all keys, so 200 keys give chains of about 29 entries.
    static uint64_t Hash(const SmallKey& key) { return key.a % 7; }
    static bool Equal(const SmallKey& x, const SmallKey& y) { return x.a == y.a && x.b == y.b; }
};
typedef VKLookupTable<SmallKey, SmallKeyTraits> SmallTable;

uint64_t ValueOf(const SmallKey& key)
{
    // The result is at least 1000, so it can't be confused with 0, which Find returns for a
    // missing key.
    return 1000 + key.a * 3 + key.b;
}

// Frames that stay in flight until the test completes them: the core device.
class VulkanLookupTableTest : public VulkanDeviceTest
{
};
} // namespace

TEST_F(VulkanLookupTableTest, GrowthKeepsEveryValueAndFreesTheOldArraysOnlyAfterTheirFrame)
{
    if (m_Device == nullptr)
        return;
    SmallTable table;
    ASSERT_EQ(table.GetBucketCount(), kVKLookupMinBuckets);
    int made = 0;
    for (uint32_t i = 0; i < 200; ++i)
    {
        // The second field is the parity of the first, so {5, 1} is stored and {5, 0} is not; the
        // lookup of {5, 0} below relies on that.
        const SmallKey key{i, i & 1};
        EXPECT_EQ(table.GetOrCreate(key, [&] { return ++made, ValueOf(key); }), ValueOf(key));
        EXPECT_EQ(table.Find(key), ValueOf(key));
    }
    EXPECT_EQ(made, 200);
    EXPECT_EQ(table.GetCount(), 200u);
    // 200 entries need at least 400 buckets to stay half full, and the next power of two is 512.
    EXPECT_EQ(table.GetBucketCount(), 512u) << "at most half full";
    for (uint32_t i = 0; i < 200; ++i)
    {
        const SmallKey key{i, i & 1};
        EXPECT_EQ(table.Find(key), ValueOf(key)) << i;
        // A callback that ran here would show twice: made would pass 200 and the result would be
        // 1.
        EXPECT_EQ(table.GetOrCreate(key, [&] { return ++made, uint64_t(1); }), ValueOf(key));
    }
    EXPECT_EQ(made, 200) << "stored keys are never made again";
    EXPECT_EQ(table.Find({5, 0}), 0u) << "a key differing in its second field";
    EXPECT_EQ(table.GetRetiredTableCount(), 4u) << "32, 64, 128 and 256 buckets wait for their frame";

    WaitForCurrentFrame(Device().GetContext()->device); // every frame so far completed
    table.GetOrCreate({500, 0}, [] { return uint64_t(7); });
    EXPECT_EQ(table.GetRetiredTableCount(), 0u) << "freed at the next insertion after the frame";

    // Zero from the callback means that creation failed, so the count stays at the 200 first keys
    // plus {500, 0}.
    EXPECT_EQ(table.GetOrCreate({600, 0}, [] { return uint64_t(0); }), 0u);
    EXPECT_EQ(table.GetCount(), 201u) << "a failed creation stores nothing";
    EXPECT_EQ(table.GetOrCreate({600, 0}, [] { return uint64_t(9); }), 9u) << "and is asked again";
}

TEST(VulkanLookupTable, RemovedEntriesAreSkippedAndDroppedWhenTheTableIsRebuilt)
{
    SmallTable table;
    for (uint32_t i = 0; i < 12; ++i)
        table.GetOrCreate({i, 0}, [i] { return ValueOf({i, 0}); });
    std::vector<uint64_t> taken;
    // RemoveIf returns how many entries the predicate accepted; of keys 0 to 11 the six even ones
    // go. The predicate also gets the value, so a caller can collect the handles being dropped.
    EXPECT_EQ(table.RemoveIf(
                  [&](const SmallKey& key, uint64_t value)
                  {
                      if (key.a % 2 != 0)
                          return false;
                      taken.push_back(value);
                      return true;
                  }),
              6);
    EXPECT_EQ(taken.size(), 6u);
    EXPECT_EQ(table.GetCount(), 6u);
    // Keys 0 and 7 share hash 0. With 0 removed, a search that stopped at its bucket would lose 7.
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(table.Find({i, 0}), i % 2 != 0 ? ValueOf({i, 0}) : 0u) << i << ": a chain runs past removed entries";
    EXPECT_EQ(table.GetOrCreate({4, 0}, [] { return uint64_t(44); }), 44u) << "a removed key is made again";
    int visited = 0;
    table.ForEach([&](const SmallKey&, uint64_t) { ++visited; });
    EXPECT_EQ(visited, 7);

    // Filling on: removed buckets count until a rebuild drops them.
    for (uint32_t i = 100; i < 109; ++i)
        table.GetOrCreate({i, 0}, [i] { return ValueOf({i, 0}); });
    EXPECT_EQ(table.GetCount(), 16u);
    // 16 live entries and 6 removed ones pass half of 32 buckets: the table
    // is rebuilt without the removed ones at its size rather than grown.
    EXPECT_EQ(table.GetBucketCount(), 32u);
    for (uint32_t i = 1; i < 12; i += 2)
        EXPECT_EQ(table.Find({i, 0}), ValueOf({i, 0}));

    // Clear hands over each live value before the table is emptied, which lets an owner destroy
    // the objects behind them.
    std::vector<uint64_t> cleared;
    table.Clear([&](const SmallKey&, uint64_t value) { cleared.push_back(value); });
    EXPECT_EQ(cleared.size(), 16u);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Find({1, 0}), 0u);
}

// Two threads asking one table for the same keys, while it grows: each key
// is made once and both see its one value; readers never see a torn entry.
TEST(VulkanLookupTableThreads, TwoThreadsAskingForOneKeyCreateItOnce)
{
    constexpr uint32_t kKeys = 3000;
    SmallTable table;
    std::vector<std::atomic<int>> made(kKeys);
    // One vector per thread, so these plain writes need no locking; they are read after both
    // joins.
    std::vector<uint64_t> seen[2] = {std::vector<uint64_t>(kKeys), std::vector<uint64_t>(kKeys)};
    std::atomic<bool> go{false};
    auto ask = [&](int thread)
    {
        while (!go.load(std::memory_order_acquire))
            std::this_thread::yield();
        for (uint32_t n = 0; n < kKeys; ++n)
        {
            // Thread 0 counts up while thread 1 alternates between two descending halves: 2999,
            // 1499, 2998, 1498 and so on to 1500 and 0. It visits each key once, and the paths
            // cross, so both threads ask for the same keys during growth.
            const uint32_t i = thread == 0 ? n : kKeys - 1 - n / 2 - (n % 2) * (kKeys / 2);
            const SmallKey key{i % kKeys, 0};
            seen[thread][key.a] = table.GetOrCreate(key,
                                                    [&]
                                                    {
                                                        made[key.a].fetch_add(1);
                                                        return ValueOf(key);
                                                    });
            const uint64_t again = table.Find(key);
            if (again != ValueOf(key))
                ADD_FAILURE() << "thread " << thread << " read " << again << " for key " << key.a;
        }
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    go.store(true, std::memory_order_release);
    first.join();
    second.join();
    EXPECT_EQ(table.GetCount(), size_t(kKeys));
    for (uint32_t i = 0; i < kKeys; ++i)
    {
        EXPECT_EQ(made[i].load(), 1) << i;
        EXPECT_EQ(seen[0][i], ValueOf({i, 0})) << i;
        EXPECT_EQ(seen[1][i], ValueOf({i, 0})) << i;
    }
}

TEST(VulkanPipelineTable, KeysCompareAndHashEveryByte)
{
    VKPipelineTable table;
    VKPipelineKey key;
    // The padding must be zeroed too, because keys are compared and hashed as raw bytes.
    std::memset(&key, 0, sizeof(key));
    EXPECT_EQ(table.GetOrCreate(key, [] { return uint64_t(1); }), 1u);
    // The program pointer, a padding byte and the last byte.
    for (size_t byte : {size_t(0), offsetof(VKPipelineKey, padding0) + 3, sizeof(VKPipelineKey) - 1})
    {
        VKPipelineKey other = key;
        reinterpret_cast<uint8_t*>(&other)[byte] = 1;
        EXPECT_EQ(table.Find(other), 0u) << byte;
        EXPECT_NE(VKPipelineKeyTraits::Hash(other), VKPipelineKeyTraits::Hash(key)) << byte;
    }
}
