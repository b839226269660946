// Instance ids of file objects: increasing even ids never reused, and the
// reserved ranges of a file pass.

#include <gtest/gtest.h>
#include <algorithm>

#include <iterator>
#include <vector>

#include "Runtime/Serialization/Store/Remapper.h"
#include "Support/LogCapture.h"

TEST(Remapper, IdsAreEvenIncreasingAndNeverReused)
{
    Remapper remapper;
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({-1, 5}));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 5}));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID({0, 6}));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 5}));
    remapper.RemoveInstanceID(2);
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(2, identifier));
    EXPECT_EQ(-1, identifier.serializedFileIndex);
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({0, 5}));
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(6, identifier));
    EXPECT_EQ((SerializedObjectIdentifier{0, 5}), identifier);

    // Odd ids are never handed out: the ones beside mapped ids are unknown,
    // and removing them leaves their neighbours mapped.
    for (int32_t odd : {3, 5, 7})
    {
        EXPECT_FALSE(remapper.IsKnown(odd)) << odd;
        remapper.RemoveInstanceID(odd);
    }
    EXPECT_TRUE(remapper.IsKnown(4));
    EXPECT_TRUE(remapper.IsKnown(6));
}

TEST(Remapper, RangeShadowsTheMapWhileActive)
{
    Remapper remapper;
    const int32_t mapped = remapper.GetOrCreateInstanceID({3, 4});
    ASSERT_EQ(2, mapped);
    ASSERT_TRUE(remapper.ReserveRange(3, 5));
    EXPECT_EQ(12, remapper.GetOrCreateInstanceID({3, 4}));
    SerializedObjectIdentifier identifier;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(12, identifier));
    EXPECT_EQ((SerializedObjectIdentifier{3, 4}), identifier);
    remapper.EndRange();
    EXPECT_EQ(mapped, remapper.GetOrCreateInstanceID({3, 4}));
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(12, identifier));
    EXPECT_EQ(16, remapper.GetOrCreateInstanceID({1, 1}));
}

TEST(Remapper, RangeStartsAfterTheHighestId)
{
    Remapper remapper;
    // Highest 98 as in the example: the range of stream 3 starts at 100.
    for (int64_t pathID = 1; pathID <= 49; ++pathID)
        remapper.GetOrCreateInstanceID({7, pathID});
    ASSERT_TRUE(remapper.ReserveRange(3, 5));
    EXPECT_EQ(100, remapper.GetOrCreateInstanceID({3, 0}));
    EXPECT_EQ(108, remapper.GetOrCreateInstanceID({3, 4}));
    SerializedObjectIdentifier identifier;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(108, identifier));
    EXPECT_EQ((SerializedObjectIdentifier{3, 4}), identifier);
    EXPECT_EQ(112, remapper.GetOrCreateInstanceID({1, 1}));
}

// A scene's references may name path ids its table does not list: past the
// largest one reserved, negative, or past 32 bits. They take mapped ids, which
// no later object gets and which lead back to their own identifier.
TEST(Remapper, PathIDsOutsideTheRangeTakeMappedIds)
{
    Remapper remapper;
    ASSERT_TRUE(remapper.ReserveRange(3, 10));
    const SerializedObjectIdentifier outside[] = {{3, 12}, {3, -4}, {3, (int64_t(1) << 40) + 2}, {3, INT32_MAX}};
    std::vector<int32_t> ids = {remapper.GetOrCreateInstanceID({3, 0}), remapper.GetOrCreateInstanceID({3, 10})};
    for (const SerializedObjectIdentifier& identifier : outside)
        ids.push_back(remapper.GetOrCreateInstanceID(identifier));
    ids.push_back(remapper.GetOrCreateInstanceID({1, 1}));
    ids.push_back(remapper.GetOrCreateInstanceID({1, 2}));
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
    for (size_t i = 0; i < std::size(outside); ++i)
    {
        SerializedObjectIdentifier back;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(ids[2 + i], back));
        EXPECT_EQ(outside[i], back);
    }
}

TEST(Remapper, RangesThatWouldLeaveInt32AreNotReserved)
{
    Remapper remapper;
    EXPECT_FALSE(remapper.ReserveRange(1, int64_t(1) << 31));
    EXPECT_FALSE(remapper.ReserveRange(1, int64_t(1) << 40));
    EXPECT_FALSE(remapper.ReserveRange(1, -1));
    EXPECT_FALSE(remapper.ReserveRange(1, INT32_MAX / 2));
    EXPECT_FALSE(remapper.HasActiveRange());
    EXPECT_TRUE(remapper.ReserveRange(1, INT32_MAX / 2 - 2));
    EXPECT_GT(remapper.GetHighestInstanceID(), 0);
}

// A range may reserve the id space up to the int32 limit; what comes after
// gets no id, never a wrapped one.
TEST(Remapper, ASpentIdSpaceGivesNoIdAndAnErrorNeverAWrappedOne)
{
    Remapper remapper;
    ASSERT_TRUE(remapper.ReserveRange(1, INT32_MAX / 2 - 2));
    remapper.EndRange();
    LogCapture log;
    EXPECT_EQ(INT32_MAX - 1, remapper.GetOrCreateInstanceID({2, 1}));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({2, 7}));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({2, 7}));
    EXPECT_EQ(INT32_MAX - 1, remapper.GetOrCreateInstanceID({2, 1}));
    EXPECT_EQ(INT32_MAX - 1, remapper.GetHighestInstanceID());
    EXPECT_EQ(2, log.Count("No instance ids are left for the object of path id 7 in file 2; it is not loaded."));
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFile(2, removed);
    EXPECT_EQ(1u, removed.size());
}

TEST(Remapper, RemoveFileTakesOnlyThatStreamInIdentifierOrder)
{
    Remapper remapper;
    remapper.GetOrCreateInstanceID({2, 9});
    remapper.GetOrCreateInstanceID({1, 5});
    remapper.GetOrCreateInstanceID({2, -3});
    remapper.GetOrCreateInstanceID({3, 1});
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFile(2, removed);
    ASSERT_EQ(2u, removed.size());
    EXPECT_EQ(6, removed[0]);
    EXPECT_EQ(2, removed[1]);
    EXPECT_FALSE(remapper.IsKnown(2));
    EXPECT_TRUE(remapper.IsKnown(4));
    EXPECT_TRUE(remapper.IsKnown(8));
    EXPECT_EQ(10, remapper.GetOrCreateInstanceID({2, 9}));
}

// Room made for a file pass (also for a stream with no mapping yet, and again
// after its file was removed) hands out no id and changes no mapping.
TEST(Remapper, ReservedRoomChangesNoMapping)
{
    Remapper remapper;
    const int64_t scattered[] = {1, int64_t(1) << 40, -7, INT64_MIN, 1000};
    remapper.Reserve(4, scattered, uint32_t(std::size(scattered)));
    EXPECT_EQ(0, remapper.GetHighestInstanceID());
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFile(4, removed);
    EXPECT_TRUE(removed.empty());
    for (int round = 0; round < 2; ++round)
    {
        std::vector<int64_t> pathIDs;
        for (int64_t pathID = 1; pathID <= 3000; ++pathID)
            pathIDs.push_back(pathID);
        remapper.Reserve(1, pathIDs.data(), uint32_t(pathIDs.size()));
        const int32_t first = remapper.GetHighestInstanceID() + 2;
        for (int64_t pathID = 1; pathID <= 3000; ++pathID)
            ASSERT_EQ(first + 2 * int32_t(pathID - 1), remapper.GetOrCreateInstanceID({1, pathID}));
        SerializedObjectIdentifier identifier;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(first + 2 * 1499, identifier));
        EXPECT_EQ((SerializedObjectIdentifier{1, 1500}), identifier);
        removed.clear();
        remapper.RemoveFile(1, removed);
        ASSERT_EQ(3000u, removed.size());
        EXPECT_EQ(first, removed[0]);
        EXPECT_FALSE(remapper.IsKnown(first));
    }
}

// Neighbouring ids and path ids share table pages. Mappings of two streams
// interleaved over several pages, with path ids the pages do not hold (large,
// negative, the extreme ones): removing ids one by one, a whole page of them
// included, forgets exactly those; the others lead both ways as before, and
// the file's removal lists the rest in identifier order.
TEST(Remapper, MappingsSurviveTheRemovalOfTheirNeighbours)
{
    Remapper remapper;
    std::vector<SerializedObjectIdentifier> identifiers;
    for (int64_t pathID = 0; pathID < 1200; ++pathID)
        identifiers.push_back({pathID % 3 == 0 ? 2 : 1, pathID});
    for (int64_t pathID : {int64_t(1) << 24, int64_t(1) << 40, int64_t(-1), INT64_MIN, INT64_MIN + 1, INT64_MAX})
        identifiers.push_back({1, pathID});
    std::vector<int32_t> ids;
    for (const SerializedObjectIdentifier& identifier : identifiers)
        ids.push_back(remapper.GetOrCreateInstanceID(identifier));
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(2 + 2 * int32_t(i), ids[i]) << i;

    // Ids 2..1200 (one whole table page and more) and every path id of
    // stream 1 from 0 to 299.
    std::vector<bool> removed(ids.size(), false);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] <= 1200 || (identifiers[i].serializedFileIndex == 1 && identifiers[i].pathID < 300 &&
                               identifiers[i].pathID >= 0))
        {
            remapper.RemoveInstanceID(ids[i]);
            removed[i] = true;
        }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SerializedObjectIdentifier back;
        ASSERT_EQ(!removed[i], remapper.InstanceIDToSerializedObjectIdentifier(ids[i], back)) << i;
        if (!removed[i])
        {
            EXPECT_EQ(identifiers[i], back) << i;
            EXPECT_EQ(ids[i], remapper.GetOrCreateInstanceID(identifiers[i])) << i;
        }
    }
    // A forgotten identifier takes a fresh id.
    const int32_t next = remapper.GetHighestInstanceID() + 2;
    EXPECT_EQ(next, remapper.GetOrCreateInstanceID(identifiers[0]));
    removed[0] = false;
    ids[0] = next;

    std::vector<std::pair<SerializedObjectIdentifier, int32_t>> expected;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!removed[i] && identifiers[i].serializedFileIndex == 1)
            expected.push_back({identifiers[i], ids[i]});
    std::sort(expected.begin(), expected.end(),
              [](const auto& lhs, const auto& rhs) { return lhs.first < rhs.first; });
    dynamic_array<int32_t> listed(kMemTempAlloc);
    remapper.RemoveFile(1, listed);
    ASSERT_EQ(expected.size(), listed.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].second, listed[i]) << i;
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(!removed[i] && identifiers[i].serializedFileIndex == 2, remapper.IsKnown(ids[i])) << i;
}
