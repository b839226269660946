/*
 * Pins down the small helpers used when a serialized file is loaded, by feeding each one fixed
 * inputs and comparing exact results. The cases lean towards the edges: near misses, duplicate
 * entries and values that differ only above 32 bits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/SerializedFileRoutines.h"

namespace
{
ExternalFileReference Reference(const char* path, uint32_t guidWord2)
{
    ExternalFileReference reference;
    reference.pathName = path;
    reference.guid[2] = guidWord2;
    return reference;
}

struct TableEntry
{
    int64_t pathID;
    uint32_t firstWord;
};
} // namespace

TEST(SerializedFileRoutines, TargetsByteOrderTableSearchAndBuiltinOverride)
{
    for (int32_t refused : {1, 8, 16, 18, 20, 22, 23, 26, 28, -2})
        EXPECT_FALSE(IsCompatibleBuildTarget(refused)) << refused;
    for (int32_t accepted : {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27})
        EXPECT_TRUE(IsCompatibleBuildTarget(accepted)) << accepted;

    uint32_t header[5] = {0x01020304u, 0xA0B0C0D0u, 0x11u, 0xFF000000u, 0x55667788u};
    SwapHeaderWords(header);
    EXPECT_EQ(header[0], 0x04030201u);
    EXPECT_EQ(header[1], 0xD0C0B0A0u);
    EXPECT_EQ(header[2], 0x11000000u);
    EXPECT_EQ(header[3], 0x000000FFu);
    // Four words are swapped and the fifth keeps its byte order.
    EXPECT_EQ(header[4], 0x55667788u);

    const uint8_t swapped[9] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xEE};
    const uint8_t* cursor = swapped;
    uint64_t value = 0;
    ReadSwappedUInt64(&value, cursor);
    EXPECT_EQ(value, 0x0102030405060708ull);
    // The cursor moves by the eight bytes read and stops at 0xEE.
    EXPECT_EQ(cursor, swapped + 8);

    // Sorted by pathID and then by firstWord. Both must match: {7, 3} gives the first of its two
    // equal entries, and {5, 2} gives the end although pathID 5 is present.
    const TableEntry table[] = {{5, 1}, {7, 2}, {7, 3}, {7, 3}};
    EXPECT_EQ(FindObjectTableEntry(table, table + 4, TableEntry{7, 3}), table + 2);
    EXPECT_EQ(FindObjectTableEntry(table, table + 4, TableEntry{5, 2}), table + 4);

    const struct
    {
        ExternalFileReference reference;
        int64_t pathID;
        int32_t expected;
    } overrides[] = {
        {Reference("library/orvex default resources", 0), 12000, 218},
        {Reference("other", 14), 12000, 218},
        {Reference("other", 0), 12000, -1},
        {Reference("library/orvex default resources", 0), 12001, -1},
        {Reference("library/orvex default resources", 0), 12000 + (int64_t(1) << 32), -1},
    };
    // Either the library path or a third guid word of 14 selects the override, together with
    // pathID 12000. The last case equals 12000 in its low 32 bits, so comparing a shortened pathID
    // would wrongly match it.
    for (const auto& c : overrides)
        EXPECT_EQ(BuiltinResourceClassOverride(c.reference, c.pathID), c.expected)
            << c.reference.pathName.c_str() << " " << c.pathID;
}
