/*
 * Checks the sorted hash sets that track GI data, and the cache built on them. Appending leaves a
 * set unsorted until it is read, so the tests fill sets through SetOf and read them back through
 * KeysOf, which triggers the sort. The set tests cover ordering, content hashes, removal and the
 * difference of two sets. The last test follows keys in the cache from the new sets to the loaded
 * ones and out again.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/HashedSet.h"

namespace
{
Hash128 Key(uint64_t lo, uint64_t hi = 0)
{
    return Hash128(lo, hi);
}

// The set comes back as appended, unsorted and with its repeats, which lets a test see the dirty
// flag before the first read.
HashedSet<HashedKey> SetOf(const std::vector<Hash128>& keys)
{
    HashedSet<HashedKey> set;
    for (const Hash128& key : keys)
        set.Append(key);
    return set;
}

// Iterating sorts the set and drops repeats, even through a const reference, so the keys come out
// in order.
std::vector<Hash128> KeysOf(const HashedSet<HashedKey>& set)
{
    std::vector<Hash128> keys;
    for (const HashedKey& element : set)
        keys.push_back(element.key);
    return keys;
}
} // namespace

TEST(GIHashedSet, SortsDropsRepeatsAndOrdersByUnsignedHalves)
{
    const uint64_t top = 0x8000000000000000ull;
    // The first half decides and the second breaks ties, both unsigned. A signed comparison would
    // put Key(top) first and Key(5, top) before Key(5, 0). Six appends leave five keys, as Key(2)
    // comes twice.
    HashedSet<HashedKey> set = SetOf({Key(top), Key(5, 1), Key(2), Key(5, 0), Key(2), Key(5, top)});
    EXPECT_TRUE(set.IsOrderDirty());
    const std::vector<Hash128> expected = {Key(2), Key(5, 0), Key(5, 1), Key(5, top), Key(top)};
    EXPECT_EQ(KeysOf(set), expected);
    EXPECT_FALSE(set.IsOrderDirty());
    EXPECT_TRUE(set.Contains(Key(5, top)));
    EXPECT_FALSE(set.Contains(Key(3)));
}

TEST(GIHashedSet, ContentHashIgnoresOrderAndRepeats)
{
    EXPECT_EQ(HashedSet<HashedKey>().GetContentHash(), Hash128());
    HashedSet<HashedKey> a = SetOf({Key(1), Key(2), Key(3, 9)});
    HashedSet<HashedKey> b = SetOf({Key(3, 9), Key(1), Key(2), Key(1)});
    EXPECT_EQ(a.GetContentHash(), b.GetContentHash());
    EXPECT_TRUE(a.GetContentHash().IsValid());
    // The fold of the keys in order, each result seeding the next.
    Hash128 folded;
    // SpookyHash128 takes its two seeds from the output words and overwrites them, so folded
    // carries from key to key, starting at zero. The keys must be listed in sorted order to match
    // the set.
    for (const Hash128& key : {Key(1), Key(2), Key(3, 9)})
        SpookyHash128(&key, 16, &folded.hashData.u64[0], &folded.hashData.u64[1]);
    EXPECT_EQ(a.GetContentHash(), folded);
    b.Remove(Key(2));
    EXPECT_NE(a.GetContentHash(), b.GetContentHash());
    // Putting the key back restores the hash, so it depends on the contents and not on the edits
    // that led to them.
    b.Append(Key(2));
    EXPECT_EQ(a.GetContentHash(), b.GetContentHash());
    b.Clear();
    EXPECT_EQ(b.GetContentHash(), Hash128());
}

TEST(GIHashedSet, RemoveOneAndMany)
{
    std::vector<Hash128> keys;
    // Multiplying by 7 modulo 11 gives 7, 3, 10, 6, 2, 9, 5, 1, 8, 4: distinct first halves out of
    // order, so the removals work on a set whose append order differs from its sorted order.
    for (uint64_t i = 1; i <= 10; ++i)
        keys.push_back(Key(i * 7 % 11, i));
    HashedSet<HashedKey> set = SetOf(keys);
    EXPECT_FALSE(set.Remove(Key(99)));
    EXPECT_TRUE(set.Remove(keys[4]));
    // Six requests remove three keys: keys[4] is already gone, Key(42) was never there and the
    // second keys[0] finds nothing. Unsorted, repeated and absent keys are thus accepted, and the
    // count covers real removals.
    const Hash128 gone[] = {keys[0], keys[9], keys[4], keys[3], Key(42), keys[0]};
    EXPECT_EQ(set.RemoveMany(gone, 6), 3u);
    std::vector<Hash128> expected = {keys[1], keys[2], keys[5], keys[6], keys[7], keys[8]};
    std::sort(expected.begin(), expected.end(), HashedSetKeyLess);
    EXPECT_EQ(KeysOf(set), expected);
}

TEST(GIHashedSet, DiffOfTwoSets)
{
    const struct
    {
        // Additions are requested keys that are not current, removals are current keys no longer
        // requested, and both come out sorted. For {1, 2, 4} against {4, 3, 1} that is 3 added and
        // 2 removed, so the call returns 2.
        std::vector<Hash128> current, requested, additions, removals;
    } cases[] = {
        {{Key(3), Key(1)}, {Key(1), Key(3)}, {}, {}},
        {{}, {}, {}, {}},
        {{Key(1), Key(2), Key(4)}, {Key(4), Key(3), Key(1)}, {Key(3)}, {Key(2)}},
        {{}, {Key(2), Key(1)}, {Key(1), Key(2)}, {}},
        {{Key(2), Key(1)}, {}, {}, {Key(1), Key(2)}},
    };
    for (const auto& c : cases)
    {
        HashedSet<HashedKey> current = SetOf(c.current);
        HashedSet<HashedKeyWithGuid> requested;
        // Each guid is its key's first half plus 100, so key 3 must arrive with 103. This shows
        // that the addition carries the guid of its own requested element.
        for (const Hash128& key : c.requested)
            requested.Append(HashedKeyWithGuid{key, Key(key.hashData.u64[0] + 100)});
        dynamic_array<HashedKeyWithGuid> additions(kMemTempAlloc);
        dynamic_array<HashedKey> removals(kMemTempAlloc);
        EXPECT_EQ(DiffHashedSets(current, requested, additions, removals), c.additions.size() + c.removals.size());
        ASSERT_EQ(additions.size(), c.additions.size());
        for (size_t i = 0; i < additions.size(); ++i)
        {
            EXPECT_EQ(additions[i].key, c.additions[i]);
            EXPECT_EQ(additions[i].guid.hashData.u64[0], c.additions[i].hashData.u64[0] + 100);
        }
        ASSERT_EQ(removals.size(), c.removals.size());
        for (size_t i = 0; i < removals.size(); ++i)
            EXPECT_EQ(removals[i].key, c.removals[i]);
    }
}

TEST(GIDataCache, CommitAndRelease)
{
    GIDataCache cache;
    cache.m_NewSystems.Append(Key(1));
    cache.m_NewSystems.Append(Key(2));
    // Indexing the map creates an empty entry, which is enough for the release calls to have
    // something to erase.
    cache.m_SystemData[Key(1)];
    cache.m_SystemData[Key(2)];
    cache.m_NewProbeSets.Append(Key(7));
    cache.m_ProbeSetData[Key(7)];
    cache.Commit();
    EXPECT_EQ(cache.m_LoadedSystems.Size(), 2u);
    EXPECT_TRUE(cache.m_NewSystems.Empty());
    EXPECT_TRUE(cache.m_LoadedProbeSets.Contains(Key(7)));
    // The predicate returns true for the systems to keep. Key(1) must leave both the data map and
    // the loaded set, or the two would disagree on what is loaded.
    cache.ReleaseUnusedSystems([](const Hash128& hash) { return hash == Key(2); });
    EXPECT_EQ(cache.m_SystemData.count(Key(1)), 0u);
    EXPECT_FALSE(cache.m_LoadedSystems.Contains(Key(1)));
    EXPECT_TRUE(cache.m_LoadedSystems.Contains(Key(2)));
    cache.ReleaseProbeSet(Key(7));
    EXPECT_TRUE(cache.m_ProbeSetData.empty());
    EXPECT_TRUE(cache.m_LoadedProbeSets.Empty());
}
