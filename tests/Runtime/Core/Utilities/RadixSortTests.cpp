// The linear sort by a signed key against std::stable_sort over the same
// records: every size class (comparison sort, byte passes, skipped passes),
// negative and extreme keys, and equal keys keeping their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Utilities/RadixSort.h"

namespace
{
// Equal keys can't be told apart by value, so order holds each record's input index and shows
// whether the sort was stable.
struct KeyedRecord
{
    int32_t key;
    uint32_t order;
};
} // namespace

TEST(RadixSort, GivesTheStableSortOrderForEveryKeyShape)
{
    struct Case
    {
        const char* name;
        uint32_t count;
        int32_t (*key)(std::mt19937&, uint32_t);
    };
    // Descending ids run from -2 to -6000 for 3000 records, and the few distinct keys are -2 to 2.
    // Keys of both signs matter because the sign bit is set in negative ones: compared as
    // unsigned, INT32_MIN would come after INT32_MAX.
    const Case cases[] = {
        {"empty", 0, [](std::mt19937&, uint32_t) { return 0; }},
        {"short, random", 200, [](std::mt19937& r, uint32_t) { return int32_t(r()); }},
        {"long, random", 5000, [](std::mt19937& r, uint32_t) { return int32_t(r()); }},
        {"long, descending even ids", 3000, [](std::mt19937&, uint32_t i) { return -2 - 2 * int32_t(i); }},
        {"long, few distinct keys", 4000, [](std::mt19937& r, uint32_t) { return int32_t(r() % 5) - 2; }},
        {"long, one key", 1000, [](std::mt19937&, uint32_t) { return 7; }},
        {"long, extremes", 1000,
         [](std::mt19937& r, uint32_t)
         {
             const int32_t keys[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
             return keys[r() % 7];
         }},
    };
    for (const Case& c : cases)
    {
        // The fixed seed gives each case the same keys on every run, so a failure can be repeated.
        std::mt19937 random(12345);
        std::vector<KeyedRecord> records;
        for (uint32_t i = 0; i < c.count; ++i)
            records.push_back(KeyedRecord{c.key(random, i), i});
        // The copy has to be taken before the sort under test, which reorders records in place.
        std::vector<KeyedRecord> expected = records;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const KeyedRecord& lhs, const KeyedRecord& rhs) { return lhs.key < rhs.key; });
        RadixSortBySignedKey(records.data(), uint32_t(records.size()), [](const KeyedRecord& r) { return r.key; });
        // The sizes must agree before the loop indexes both vectors.
        ASSERT_EQ(expected.size(), records.size()) << c.name;
        for (size_t i = 0; i < records.size(); ++i)
        {
            ASSERT_EQ(expected[i].key, records[i].key) << c.name << " at " << i;
            // With equal keys, only this comparison notices two records that changed places.
            ASSERT_EQ(expected[i].order, records[i].order) << c.name << " at " << i;
        }
    }
}
