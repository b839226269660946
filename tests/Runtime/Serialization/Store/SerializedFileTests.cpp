// The serialized-file reader over files from the tools' writer: header
// checks in their order, both byte orders, the old layouts, the build-target
// and engine-version rules, class remaps, and metadata that lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <functional>

#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"

namespace
{
// Overwrites four bytes in big-endian order, the order of the header's words whatever the
// byte-order flag says: 0x01020304 is stored as 01 02 03 04. The caller keeps `at + 4` within the
// vector. The tests use it on the metadata size at 0, the file size at 4, the version at 8 and the
// data offset at 12.
void SetWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Reads back what SetWord stores. The top byte is widened before its shift, since a promoted int
// could not hold 0x80 or more shifted by 24.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

// Builds the tree of SampleThing's own two fields: a root of 8 bytes with two 4-byte ints under
// it. The tests store it in files and also compare trees read back with it.
TypeTree TwoFieldTree()
{
    TypeTree tree;
    tree.SetTypeName(0, "SampleThing");
    tree.SetFieldName(0, "Base");
    tree.GetNode(0).m_ByteSize = 8;
    for (const char* name : {"m_A", "m_B"})
    {
        // The child is kept as an index and looked up again for each setting. Both children hang
        // under node 0, so they are siblings.
        const uint32_t child = tree.AddChildNode(0).GetNodeIndex();
        tree.SetTypeName(child, "int");
        tree.SetFieldName(child, name);
        tree.GetNode(child).m_ByteSize = 4;
    }
    return tree;
}
// One record of class 1 and two objects; type trees only below format 13,
// where they are always stored.
SerializedFileWriter SmallFile(int32_t version = 17)
{
    SerializedFileWriter writer;
    writer.version = version;
    writer.typeTrees = false;
    writer.types.push_back(MakeType(1));
    writer.types[0].hasTree = true;
    writer.types[0].tree = TwoFieldTree();
    // From format 16 on an object names its type record by index, here 0; below that it names it
    // by key, here class 1. The two objects hold 8 and 4 bytes.
    writer.objects.push_back(MakeObject(1, version >= 16 ? 0 : 1, Words({7, 8}), 1));
    // This path id needs more than 32 bits, so a reader that drops the upper word sees 2. That is
    // the expected value for the formats before 14.
    writer.objects.push_back(MakeObject(0x100000002LL, version >= 16 ? 0 : 1, Words({9}), 1));
    return writer;
}

} // namespace

// Each case damages a copy of one valid file and names the result. The cases with two bad fields
// fix the order of the checks, because the result shows which one was reached first.
TEST(SerializedFileHeader, ChecksRunInOrderAndRefuseEachBadField)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        int32_t expected;
    };
    // The sizes sit right at the limits: 19 bytes is one less than the 20-byte header, and a
    // metadata size equal to the file size runs 20 bytes past the end, as the metadata starts
    // after the header.
    const Case cases[] = {
        {"valid", [](std::vector<uint8_t>&) {}, kSerializedFileOpened},
        {"19 bytes", [](std::vector<uint8_t>& b) { b.resize(19); }, kSerializedFileTruncated},
        {"cut one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }, kSerializedFileTruncated},
        {"metadata size all ones", [](std::vector<uint8_t>& b) { SetWord(b, 0, 0xFFFFFFFFu); }, kSerializedFileInvalid},
        {"version 1", [](std::vector<uint8_t>& b) { SetWord(b, 8, 1); }, kSerializedFileInvalid},
        {"version 18", [](std::vector<uint8_t>& b) { SetWord(b, 8, 18); }, kSerializedFileTooNew},
        {"version 18 with metadata size all ones",
         [](std::vector<uint8_t>& b)
         {
             // Either field alone gives a different result; together the impossible metadata size
             // wins over the version that is too new.
             SetWord(b, 8, 18);
             SetWord(b, 0, 0xFFFFFFFFu);
         },
         kSerializedFileInvalid},
        {"file size past the carrier", [](std::vector<uint8_t>& b) { SetWord(b, 4, uint32_t(b.size() + 1)); },
         kSerializedFileTruncated},
        {"file size past the carrier with the data offset past it",
         [](std::vector<uint8_t>& b)
         {
             // The data offset is one past even the stated file size, so the header contradicts
             // itself. That turns the plain "truncated" of the case before into "not serialized".
             SetWord(b, 4, uint32_t(b.size() + 1));
             SetWord(b, 12, uint32_t(b.size() + 2));
         },
         kSerializedFileNotSerialized},
        {"version 18 with the file size past the carrier",
         [](std::vector<uint8_t>& b)
         {
             // The too-new result is given only when the stated size fits the carrier. Here it is
             // one byte too large, so the bytes do not count as a newer serialized file.
             SetWord(b, 8, 18);
             SetWord(b, 4, uint32_t(b.size() + 1));
         },
         kSerializedFileNotSerialized},
        {"a text file", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "using System;\nclass A {}\n", 20); },
         kSerializedFileNotSerialized},
        {"file size 0", [](std::vector<uint8_t>& b) { SetWord(b, 4, 0); }, kSerializedFileNotSerialized},
        {"data offset past the file", [](std::vector<uint8_t>& b) { SetWord(b, 12, uint32_t(b.size() + 1)); },
         kSerializedFileInvalid},
        {"byte order 2", [](std::vector<uint8_t>& b) { b[16] = 2; }, kSerializedFileInvalid},
        {"metadata past the file size", [](std::vector<uint8_t>& b) { SetWord(b, 0, GetWord(b, 4)); },
         kSerializedFileInvalid},
        {"metadata ending inside the object table", [](std::vector<uint8_t>& b) { SetWord(b, 0, 40); },
         kSerializedFileInvalid},
    };
    const std::vector<uint8_t> valid = SmallFile().Write();
    for (const Case& test : cases)
    {
        // A fresh copy for each case keeps one change from leaking into the next.
        std::vector<uint8_t> bytes = valid;
        test.change(bytes);
        OpenedFile opened(bytes);
        EXPECT_EQ(test.expected, opened.result) << test.name;
    }
}

// The metadata size has to match what the entries use up exactly. Being large enough is not
// sufficient.
TEST(SerializedFileHeader, OneTrailingMetadataByteMakesTheFileInvalid)
{
    SerializedFileWriter writer = SmallFile();
    writer.extraMetadataBytes = 1;
    OpenedFile opened(writer.Write());
    EXPECT_EQ(kSerializedFileInvalid, opened.result);
}

// Strings end at the metadata's end, so only a cut inside the trailing path
// and user text leaves a readable file.
TEST(SerializedFileHeader, EveryShorterMetadataSizeIsRefusedWithoutReadingPastIt)
{
    SerializedFileWriter writer = SmallFile(14);
    // The type tree and the external entry give the cuts more parts to fall into than the type and
    // object tables.
    writer.typeTrees = true;
    writer.types[0].hasTree = true;
    writer.types[0].tree = TwoFieldTree();
    writer.externals.push_back({});
    writer.externals.back().pathName = "library/some file";
    const std::vector<uint8_t> valid = writer.Write();
    const uint32_t metadataSize = GetWord(valid, 0);
    // `sizeof` counts the terminator, so the path takes 17 + 1 bytes, and the added 1 is the
    // terminator of the empty user text. The last 19 sizes below the full one are therefore
    // readable, down to the cut right before the path's first character.
    const uint32_t trailingStrings = sizeof("library/some file") + 1;
    for (uint32_t size = 0; size < metadataSize; ++size)
    {
        std::vector<uint8_t> bytes = valid;
        SetWord(bytes, 0, size);
        OpenedFile opened(bytes);
        const bool readable = size >= metadataSize - trailingStrings;
        EXPECT_EQ(readable ? kSerializedFileOpened : kSerializedFileInvalid, opened.result) << "metadata size " << size;
    }
}

// Writes the same content in both byte orders and expects equal tables. A field that the reader
// forgets to swap differs between the twins.
TEST(SerializedFileLayout, BigEndianTwinsGiveTheSameTables)
{
    // The versions lie on both sides of the changes checked below: script types from 11, type
    // hashes from 13 and 64-bit path ids from 14.
    for (int32_t version : {9, 11, 14, 17})
    {
        SerializedFileWriter writer = SmallFile(version);
        writer.typeTrees = true;
        writer.types[0].hasTree = true;
        writer.types[0].tree = TwoFieldTree();
        writer.types[0].typeHash[0] = 0x01020304;
        writer.scriptTypes.push_back({1, 0x700000005LL});
        const uint32_t guid[4] = {0x11, 0x22, 0x33, 0x44};
        writer.AddExternal("library/shared.assets", guid, 3);
        const std::vector<uint8_t> little = writer.Write();
        writer.bigEndian = true;
        for (WrittenObject& object : writer.objects)
            std::reverse(object.bytes.begin(), object.bytes.end());
        OpenedFile le(little);
        OpenedFile be(writer.Write());
        // Both files must be open before their tables are indexed, so these two checks stop the
        // test instead of letting it go on.
        ASSERT_EQ(kSerializedFileOpened, le.result) << version;
        ASSERT_EQ(kSerializedFileOpened, be.result) << version;
        EXPECT_TRUE(be.file->IsBigEndian());
        ASSERT_EQ(2u, be.file->GetObjects().size());
        for (uint32_t i = 0; i < 2; ++i)
        {
            const ObjectTableEntry& a = le.file->GetObjects()[i];
            const ObjectTableEntry& b = be.file->GetObjects()[i];
            EXPECT_EQ(a.pathID, b.pathID);
            EXPECT_EQ(a.byteSize, b.byteSize);
            EXPECT_EQ(a.typeIndex, b.typeIndex);
        }
        // Before format 14 only the low 32 bits of a path id are kept, so 0x100000002 comes back
        // as 2. It is still the highest, next to path id 1.
        const int64_t expectedHighest = version >= 14 ? 0x100000002LL : 2;
        EXPECT_EQ(expectedHighest, be.file->GetHighestPathID()) << version;
        const SerializedTypeRecord& record = be.file->GetTypeRecords()[0];
        EXPECT_EQ(1, record.classID);
        ASSERT_NE(nullptr, record.storedTree);
        EXPECT_TRUE(IsTypeTreeEqual(*record.storedTree, *le.file->GetTypeRecords()[0].storedTree));
        // The twins could agree on the same wrong tree, so the tree is also compared with the one
        // that was written.
        EXPECT_TRUE(IsTypeTreeEqual(*record.storedTree, TwoFieldTree()));
        EXPECT_EQ(version >= 13 ? 0x01020304u : 0u, record.typeHash[0]);
        if (version >= 11)
        {
            ASSERT_EQ(1u, be.file->GetScriptTypes().size());
            // The script's path id is cut in the same way: 0x700000005 becomes 5 below format 14.
            EXPECT_EQ(version >= 14 ? 0x700000005LL : 5, be.file->GetScriptTypes()[0].pathID);
        }
        ASSERT_EQ(1u, be.file->GetExternals().size());
        EXPECT_STREQ("library/shared.assets", be.file->GetExternals()[0].pathName.c_str());
        // The guid's last word is read as a number, so an unswapped one would show up as
        // 0x44000000.
        EXPECT_EQ(0x44u, be.file->GetExternals()[0].guid[3]);
        EXPECT_EQ(3, be.file->GetExternals()[0].type);
    }
}

// A script hash goes with class 114 and -1 (below format 16 any negative
// key) and with no other record, negative classes of the newer formats too.
TEST(SerializedFileLayout, OnlyScriptRecordsCarryAScriptHash)
{
    struct Case
    {
        int32_t version;
        int32_t classID;
        int32_t key;
        bool hashed;
    };
    // INT32_MIN is the default key of MakeType; the only case with a key of its own is the one of
    // format 15 with key -3, which gets a script hash although its class is 0.
    const Case cases[] = {
        {17, 114, INT32_MIN, true}, {17, -1, INT32_MIN, true}, {17, -2, INT32_MIN, false}, {16, -7, INT32_MIN, false},
        {17, 5, INT32_MIN, false},  {15, 114, INT32_MIN, true}, {15, 0, -3, true},         {14, 5, INT32_MIN, false},
    };
    for (const Case& test : cases)
    {
        SerializedFileWriter writer = SmallFile(test.version);
        // The record is added second, so the two objects keep using the first one and the file
        // stays valid whatever class is tried.
        writer.types.push_back(MakeType(test.classID, test.key));
        writer.types[1].scriptIDHash[0] = 0xABCD;
        // Both hashes are set for each case. The type hash has to come through intact whether or
        // not a script hash is stored with it, which catches a reader that disagrees with the
        // writer about the record's length.
        writer.types[1].typeHash[0] = 0x5555;
        OpenedFile opened(writer.Write());
        ASSERT_EQ(kSerializedFileOpened, opened.result) << test.version << " class " << test.classID;
        const SerializedTypeRecord& record = opened.file->GetTypeRecords()[1];
        EXPECT_EQ(test.hashed ? 0xABCDu : 0u, record.scriptIDHash[0]) << test.version << " class " << test.classID;
        EXPECT_EQ(0x5555u, record.typeHash[0]) << test.version << " class " << test.classID;
    }
}

TEST(SerializedFileLayout, FormatEightKeepsItsMetadataAtTheEnd)
{
    SerializedFileWriter writer = SmallFile(8);
    for (bool bigEndian : {false, true})
    {
        writer.bigEndian = bigEndian;
        // The header's first word gives the length of the metadata block, so the block starts that
        // many bytes before the end of the file.
        const std::vector<uint8_t> bytes = writer.Write();
        // The flag is the first byte of the block at the end.
        EXPECT_EQ(bigEndian ? 1 : 0, bytes[bytes.size() - GetWord(bytes, 0)]);
        OpenedFile opened(bytes);
        ASSERT_EQ(kSerializedFileOpened, opened.result);
        EXPECT_EQ(bigEndian, opened.file->IsBigEndian());
        const ObjectTableEntry& first = opened.file->GetObjects()[0];
        // Byte starts count from the file's first byte.
        EXPECT_EQ(0u, opened.file->GetDataOffset());
        // With a data offset of 0 the byte start indexes the file directly. Object bytes are
        // written as they were given, so the little-endian words match in the big-endian pass too.
        EXPECT_EQ(0, std::memcmp(bytes.data() + first.byteStart, Words({7, 8}).data(), 8));
    }
}

TEST(SerializedFileLayout, PathIDPaddingCountsFromTheMetadataNotTheCarrier)
{
    // 5 + 4 + 1 + 4 + 3 x 20 + 4 bytes put the first path id at 2 modulo 4.
    SerializedFileWriter writer = SmallFile(14);
    // Four characters and a terminator make the 5 bytes that begin the sum above. The total is 78,
    // so two bytes of padding are due before the first path id.
    writer.engineVersion = "xy\n2";
    writer.types.push_back(MakeType(2));
    writer.types.push_back(MakeType(3));
    const std::vector<uint8_t> file = writer.Write();
    // Counted from the carrier, the path id would start at 20 + 78 + start: 98 needs two bytes of
    // padding, but 99 needs one and 101 needs three. Starts 1 and 3 therefore fail if the padding
    // is taken from the wrong origin, while start 0 cannot tell the difference.
    for (uint32_t start : {0u, 1u, 3u})
    {
        std::vector<uint8_t> carrier(start, 0xEE);
        carrier.insert(carrier.end(), file.begin(), file.end());
        // The carrier is one byte longer than the file, and bytes after the stated file size must
        // not prevent opening.
        carrier.push_back(0xEE);
        OpenedFile opened(carrier, 0, start);
        ASSERT_EQ(kSerializedFileOpened, opened.result) << start;
        EXPECT_EQ(0x100000002LL, opened.file->GetObjects()[1].pathID);
        EXPECT_NE(nullptr, opened.file->FindObject(1));
        // 2 is the low word of the second path id, so a lookup that compares just 32 bits would
        // wrongly find that object.
        EXPECT_EQ(nullptr, opened.file->FindObject(2));
    }
}

// The object table is looked up by the place a dense path id would have
// before it is searched: every table shape must still give the first entry
// with the path id, and nothing for a path id it lacks.
TEST(SerializedFileLayout, ObjectLookupFindsTheFirstEntryOfEachPathIDInAnyTableShape)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> pathIDs;
        std::vector<int64_t> absent;
    };
    // The shapes mislead a guess by place. Counting from 1, path id 9 of "gaps" would be the ninth
    // entry of a table of four, and path id 3 of the first repeated case lands on the second of
    // its two entries, where the first is wanted.
    const Case cases[] = {
        {"dense from 1", {1, 2, 3, 4, 5}, {0, 6, -1}},
        {"dense from 0", {0, 1, 2}, {-1, 3}},
        {"gaps", {1, 3, 4, 9}, {2, 5, 8, 10}},
        {"negative and large", {-7, -2, 0, 5, 0x100000002LL}, {-3, 1, 2, 0x100000001LL}},
        {"a repeated path id", {1, 3, 3, 4}, {2, 5}},
        {"a repeated first path id", {2, 2, 3}, {1, 4}},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriter writer = SmallFile();
        writer.objects.clear();
        for (size_t i = 0; i < c.pathIDs.size(); ++i)
            writer.objects.push_back(MakeObject(c.pathIDs[i], 0, Words({uint32_t(i)}), 1));
        OpenedFile opened(writer.Write());
        ASSERT_EQ(kSerializedFileOpened, opened.result) << c.name;
        const dynamic_array<ObjectTableEntry>& table = opened.file->GetObjects();
        for (size_t i = 0; i < c.pathIDs.size(); ++i)
        {
            // Steps back to the first of equal neighbours. This works because the path ids in the
            // cases are sorted, so repeated ones are adjacent.
            size_t first = i;
            while (first > 0 && c.pathIDs[first - 1] == c.pathIDs[i])
                --first;
            // Compares addresses, not path ids, so returning a later entry with the same path id
            // fails.
            EXPECT_EQ(&table[uint32_t(first)], opened.file->FindObject(c.pathIDs[i])) << c.name << " " << i;
        }
        for (int64_t pathID : c.absent)
            EXPECT_EQ(nullptr, opened.file->FindObject(pathID)) << c.name << " " << pathID;
    }
}

TEST(SerializedFileRules, OnlyTheAcceptedBuildTargetsLoad)
{
    const int accepted[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};
    // The range starts below the smallest accepted target and ends above the largest, so the gaps
    // inside the list and both ends are covered.
    for (int32_t target = -1; target <= 30; ++target)
    {
        SerializedFileWriter writer = SmallFile();
        writer.targetPlatform = target;
        // The capture has to exist before the file is opened, as OpenedFile does the reading, and
        // with it the logging, in its constructor.
        LogCapture logs;
        OpenedFile opened(writer.Write());
        const bool expected = std::find(std::begin(accepted), std::end(accepted), target) != std::end(accepted);
        EXPECT_EQ(expected ? kSerializedFileOpened : kSerializedFileInvalid, opened.result) << target;
        const std::string message = "File's Build target is: " + std::to_string(target) + "\n";
        // A refusal logs the target exactly once, and an accepted target logs nothing.
        EXPECT_EQ(expected ? 0 : 1, logs.Count(message)) << target;
    }
}

TEST(SerializedFileRules, EngineVersionIsCheckedOnlyForFilesWithoutTypeTreesThatHoldObjects)
{
    struct Case
    {
        const char* version;
        bool typeTrees;
        bool objects;
        uint32_t flags;
        bool opens;
    };
    // Each of the last three cases lifts one condition of the check for a version refused above:
    // no objects, stored type trees, or the built-in resources flag. The first two differ in the
    // character after the line break alone, and that decides.
    const Case cases[] = {
        {"x\n2", false, true, 0, true},
        {"x\n3", false, true, 0, false},
        {kSerializedFilePlayerVersion, false, true, 0, true},
        {"1.0.0f1", false, true, 0, false},
        {"1.0.0f1", false, false, 0, true},
        {"1.0.0f1", true, true, 0, true},
        {"1.0.0f1", false, true, kSerializedFileBuiltinResources, true},
    };
    for (const Case& test : cases)
    {
        SerializedFileWriter writer = SmallFile();
        writer.engineVersion = test.version;
        writer.typeTrees = test.typeTrees;
        writer.types[0].hasTree = test.typeTrees;
        writer.types[0].tree = TwoFieldTree();
        if (!test.objects)
            writer.objects.clear();
        LogCapture logs;
        OpenedFile opened(writer.Write(), test.flags);
        EXPECT_EQ(test.opens ? kSerializedFileOpened : kSerializedFileInvalid, opened.result) << test.version;
        // The message repeats the version as the file holds it, line break included, so the
        // expected text is joined from the raw string.
        EXPECT_EQ(
            test.opens ? 0 : 1,
            logs.Count(std::string("Invalid serialized file version. File: \"MemoryStream\". Expected version: ") +
                       kSerializedFilePlayerVersion + ". Actual version: " + test.version + "."))
            << test.version;
    }
}

TEST(SerializedFileOldFormats, ScriptKeyTakesTheFirstClassAndAnotherClassGetsItsOwnRecord)
{
    SerializedFileWriter writer = SmallFile(15);
    // The record has the key -3 and no usable class yet. The first object gives it class 114; the
    // second uses the same key with class 1, so it cannot share the record and a second one is
    // added.
    writer.types = {MakeType(-1, -3)};
    writer.objects = {MakeObject(1, -3, Words({1}), 114), MakeObject(2, -3, Words({2}), 1)};
    OpenedFile opened(writer.Write());
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    ASSERT_EQ(2u, opened.file->GetTypeRecords().size());
    EXPECT_EQ(114, opened.file->GetTypeRecordOfObject(1)->classID);
    EXPECT_EQ(1, opened.file->GetTypeRecordOfObject(2)->classID);
}

// In format 16 the script index comes with each object, while the tables keep it in the type
// record. Index 2 goes into the stored record, index 5 needs a copy, and the third object's 2 must
// find the first record again, which leaves two records.
TEST(SerializedFileOldFormats, AnotherScriptIndexOfOneTypeAddsOneRecord)
{
    SerializedFileWriter writer = SmallFile(16);
    writer.types = {MakeType(114)};
    writer.objects = {MakeObject(1, 0, Words({1})), MakeObject(2, 0, Words({2})), MakeObject(3, 0, Words({3}))};
    writer.objects[0].scriptTypeIndex = 2;
    writer.objects[1].scriptTypeIndex = 5;
    writer.objects[2].scriptTypeIndex = 2;
    OpenedFile opened(writer.Write());
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    EXPECT_EQ(2u, opened.file->GetTypeRecords().size());
    EXPECT_EQ(2, opened.file->GetTypeRecordOfObject(1)->scriptTypeIndex);
    EXPECT_EQ(5, opened.file->GetTypeRecordOfObject(2)->scriptTypeIndex);
    // Comparing the pointers proves that the record is shared; equal script indices alone would
    // also fit a duplicate.
    EXPECT_EQ(opened.file->GetTypeRecordOfObject(1), opened.file->GetTypeRecordOfObject(3));
}

TEST(SerializedFileOldFormats, FormatThirteenScriptRecordsCarryBothHashes)
{
    SerializedFileWriter writer = SmallFile(13);
    // The script record comes first, so the plain record after it reads correctly only if both of
    // the script record's hashes were consumed.
    writer.types = {MakeType(114), MakeType(1)};
    writer.types[0].scriptIDHash[0] = 0xAAAA;
    writer.types[0].typeHash[0] = 0xBBBB;
    writer.types[1].typeHash[0] = 0xCCCC;
    writer.objects = {MakeObject(1, 114, Words({1}), 114), MakeObject(2, 1, Words({2}), 1)};
    OpenedFile opened(writer.Write());
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    const auto& types = opened.file->GetTypeRecords();
    EXPECT_EQ(0xAAAAu, types[0].scriptIDHash[0]);
    EXPECT_EQ(0xBBBBu, types[0].typeHash[0]);
    EXPECT_EQ(0u, types[1].scriptIDHash[0]);
    EXPECT_EQ(0xCCCCu, types[1].typeHash[0]);
}

TEST(SerializedFileOldFormats, ContradictingStrippedFlagsMakeTheFileInvalid)
{
    SerializedFileWriter writer = SmallFile(15);
    // Both objects share the record of class 1, but only this one is marked stripped. One record
    // cannot be both, so the whole file is refused.
    writer.objects[1].stripped = true;
    LogCapture logs;
    OpenedFile opened(writer.Write());
    EXPECT_EQ(kSerializedFileInvalid, opened.result);
    EXPECT_EQ(1, logs.Count("Invalid serialized file. File: \"MemoryStream\""));
}

// Format 10 files have no script table, so the reader has to follow the type tree to the script
// reference inside each object's data and build the table from what it finds there.
TEST(SerializedFileOldFormats, VeryOldScriptObjectsFindTheirScriptInTheirData)
{
    TypeTree tree;
    tree.SetTypeName(0, "MonoBehaviour");
    tree.SetFieldName(0, "Base");
    struct Field
    {
        const char* type;
        const char* name;
        int32_t size;
        uint32_t meta;
    };
    // The flag's meta value pads it from 1 byte to 4, so m_Other starts at byte 4 and m_Script at
    // byte 8. A walk that ignored the padding would look for the reference at byte 5.
    for (const Field& field : {Field{"UInt8", "m_Enabled", 1, 0x4000}, Field{"int", "m_Other", 4, 0},
                               Field{"PPtr<MonoScript>", "m_Script", 8, 0}})
    {
        // The root is node 0 and the children follow as 1, 2 and 3, which is why m_Script is
        // renamed further down as node 3.
        const uint32_t child = tree.AddChildNode(0).GetNodeIndex();
        tree.SetTypeName(child, field.type);
        tree.SetFieldName(child, field.name);
        tree.GetNode(child).m_ByteSize = field.size;
        tree.GetNode(child).m_MetaFlag = field.meta;
    }
    SerializedFileWriter writer = SmallFile(10);
    writer.typeTrees = true;
    writer.types = {MakeType(114)};
    writer.types[0].hasTree = true;
    writer.types[0].tree = tree;
    // Padded flag, m_Other, then the script reference (file 1, path id 33).
    writer.objects = {MakeObject(1, 114, Words({1, 0, 1, 33}), 114), MakeObject(2, 114, Words({1, 0, 1, 34}), 114),
                      MakeObject(3, 114, Words({1, 0, 1, 33}), 114)};
    OpenedFile opened(writer.Write());
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    // Three objects name two scripts, 33 and 34. Each gets one entry in the order of its first
    // use, and the third object reuses the first entry and its type record.
    ASSERT_EQ(2u, opened.file->GetScriptTypes().size());
    EXPECT_EQ(33, opened.file->GetScriptTypes()[0].pathID);
    EXPECT_EQ(34, opened.file->GetScriptTypes()[1].pathID);
    EXPECT_EQ(0, opened.file->GetTypeRecordOfObject(1)->scriptTypeIndex);
    EXPECT_EQ(1, opened.file->GetTypeRecordOfObject(2)->scriptTypeIndex);
    EXPECT_EQ(opened.file->GetTypeRecordOfObject(1), opened.file->GetTypeRecordOfObject(3));

    // No "m_Script" field: the script cannot be located.
    writer.types[0].tree.SetFieldName(3, "m_NotScript");
    // The damaged tree is still a valid tree, so the refusal has to come from the search for the
    // script, which the logged message confirms.
    LogCapture logs;
    OpenedFile broken(writer.Write());
    EXPECT_EQ(kSerializedFileInvalid, broken.result);
    EXPECT_EQ(1, logs.Count("Script extraction failure"));
}

TEST(SerializedFileRemaps, FormerClassesBecomeTheirSuccessors)
{
    // Each pair holds the class in the file and the class expected after opening. The last pair
    // shows that a class without a successor is left alone.
    const std::pair<int32_t, int32_t> remaps[] = {{241, 240},   {243, 273},   {245, 272},   {1011, 319},  {1012, 319},
                                                  {1046, 1055}, {1052, 1055}, {1053, 1055}, {1054, 1055}, {1, 1}};
    for (const auto& remap : remaps)
    {
        SerializedFileWriter writer = SmallFile();
        writer.types[0].classID = remap.first;
        OpenedFile opened(writer.Write());
        ASSERT_EQ(kSerializedFileOpened, opened.result);
        EXPECT_EQ(remap.second, opened.file->GetTypeRecordOfObject(1)->classID) << remap.first;
    }
}

TEST(SerializedFileRemaps, BuiltinTerrainScriptBecomesATerrain)
{
    struct Case
    {
        int64_t scriptPathID;
        uint32_t guid2;
        const char* path;
        int32_t expected;
    };
    // The script must have path id 12000 and its file must be known by one of two marks: a third
    // guid word of 14, or the exact lower-case path. The third case fails on capitals alone, and
    // the last has both marks but the wrong path id, so each stays class 114.
    const Case cases[] = {
        {12000, 14, "elsewhere", 218},
        {12000, 0, "library/orvex default resources", 218},
        {12000, 0, "Library/Orvex Default Resources", 114},
        {12001, 14, "library/orvex default resources", 114},
    };
    for (const Case& test : cases)
    {
        SerializedFileWriter writer = SmallFile();
        writer.types[0].classID = 114;
        writer.types[0].scriptTypeIndex = 0;
        // The type record's script index 0 leads to this entry, and its file number 1 leads to the
        // external added below. The remap depends on that whole chain.
        writer.scriptTypes.push_back({1, test.scriptPathID});
        const uint32_t guid[4] = {0, 0, test.guid2, 0};
        writer.AddExternal(test.path, guid);
        OpenedFile opened(writer.Write());
        ASSERT_EQ(kSerializedFileOpened, opened.result);
        EXPECT_EQ(test.expected, opened.file->GetTypeRecordOfObject(1)->classID) << test.path;
    }
}

TEST(SerializedFileUntrusted, UnknownTypeKeysAndIndicesAreRefused)
{
    SerializedFileWriter old = SmallFile(15);
    // Below format 16 this is a key to be matched with a record, and the file's one record has
    // class 1.
    old.objects[1].type = 99;
    OpenedFile oldFile(old.Write());
    EXPECT_EQ(kSerializedFileInvalid, oldFile.result);

    // From format 16 on it is an index. With one record only 0 is valid, so these are the nearest
    // values on either side.
    for (int32_t index : {1, -1})
    {
        SerializedFileWriter writer = SmallFile();
        writer.objects[1].type = index;
        OpenedFile opened(writer.Write());
        EXPECT_EQ(kSerializedFileInvalid, opened.result) << index;
    }
}

TEST(SerializedFileUntrusted, ObjectDataOutsideTheFileIsRefused)
{
    SerializedFileWriter writer = SmallFile();
    std::vector<uint8_t> bytes = writer.Write();
    // Grow the second object's byte size past the file's end: it sits last
    // in the table, whose entries end 17 bytes before the externals.
    const uint32_t fileSize = GetWord(bytes, 4);
    bool patched = false;
    // Searches the metadata for the little-endian size 4 that directly follows a byte start of 8:
    // the second object's data begins after the first one's 8 bytes.
    for (size_t at = 20; at + 4 <= 20 + GetWord(bytes, 0) && !patched; ++at)
        if (bytes[at] == 4 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 0 && at >= 8 &&
            bytes[at - 4] == 8)
        {
            // A size as large as the whole file must run past its end, because the data starts
            // later than byte 0. Two bytes are enough for the size of this small file.
            bytes[at] = uint8_t(fileSize);
            bytes[at + 1] = uint8_t(fileSize >> 8);
            patched = true;
        }
    // Without a match the file would still be valid, and the check below would say nothing about
    // the object's range.
    ASSERT_TRUE(patched);
    OpenedFile opened(bytes);
    EXPECT_EQ(kSerializedFileInvalid, opened.result);
}

namespace
{
// Where `pattern` last occurs in `bytes` (the whole vector's size when it
// does not).
size_t FindLast(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> pattern)
{
    // When there is no match `find_end` gives the end iterator, which becomes the vector's size;
    // callers test for that before they use the offset.
    return size_t(std::find_end(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) - bytes.begin());
}
} // namespace

// A refused file says which part is wrong, where it starts in the file and
// what was expected there: the line a damaged game file's error adds.
TEST(SerializedFileUntrusted, ARefusalNamesThePartItsOffsetAndWhatWasExpected)
{
    const std::vector<uint8_t> valid = SmallFile().Write();
    // Metadata offsets count from the end of the 20-byte header, while the messages give offsets
    // in the file.
    const uint32_t metadataEnd = 20 + GetWord(valid, 0);
    const uint32_t fileSize = GetWord(valid, 4);
    // The second object's table entry starts with its path id, 0x100000002
    // (the object count, 2, is followed by the first path id, 1: the last
    // match is the entry); the first one's 20 bytes before it.
    const size_t second = FindLast(valid, {2, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_LT(second, valid.size());
    // The type count (1) after the build target (5) and the type-tree flag
    // (0), before the record's class (1).
    const size_t typeCount = FindLast(valid, {5, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) + 5;
    ASSERT_LT(typeCount, valid.size());
    // The messages count objects from 1 and print path ids in decimal: 0x100000002 is 4294967298.
    const std::string secondObject = "object 2 of 2 (path id 4294967298, at offset " + std::to_string(second) + "): ";
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        std::string cause;
    };
    // An object's entry holds its path id at 0, its byte start at 8, its byte size at 12 and its
    // type index at 16. SetWord writes big-endian into this little-endian table, so 0x00010000 is
    // stored as 00 01 00 00 and read as 256. Setting the top byte of the type count 1 to 0x7F
    // makes it 0x7F000001, which is 2130706433.
    const Case cases[] = {
        {"valid", [](std::vector<uint8_t>&) {}, ""},
        {"metadata size all ones", [](std::vector<uint8_t>& b) { SetWord(b, 0, 0xFFFFFFFFu); },
         "its header states a metadata size of 0xFFFFFFFF at offset 0"},
        {"version 1", [](std::vector<uint8_t>& b) { SetWord(b, 8, 1); },
         "its header states format version 1 at offset 8, expected 2 to 17"},
        {"data offset past the file", [&](std::vector<uint8_t>& b) { SetWord(b, 12, fileSize + 1); },
         "its header states a file size of " + std::to_string(fileSize) + " (offset 4) and its data at offset " +
             std::to_string(fileSize + 1) + " (offset 12), expected the data inside the file"},
        {"byte order 2", [](std::vector<uint8_t>& b) { b[16] = 2; },
         "its byte-order flag at offset 16 is 2, expected 0 or 1"},
        {"metadata ending inside the second object",
         [&](std::vector<uint8_t>& b) { SetWord(b, 0, uint32_t(second + 10 - 20)); },
         "object 2 of 2 at offset " + std::to_string(second) + " runs past the metadata's end at offset " +
             std::to_string(second + 10)},
        {"a second object of a type record that is not there", [&](std::vector<uint8_t>& b) { b[second + 16] = 1; },
         secondObject + "type record 1, expected 0 to 0"},
        {"a second object past the file's end", [&](std::vector<uint8_t>& b) { SetWord(b, second + 12, 0x00010000u); },
         secondObject + "its data is 256 bytes from offset "},
        {"a type count larger than the metadata holds", [&](std::vector<uint8_t>& b) { b[typeCount + 3] = 0x7F; },
         "the count of type records at offset " + std::to_string(typeCount) + " is 2130706433, expected 0 to "},
    };
    for (const Case& test : cases)
    {
        std::vector<uint8_t> bytes = valid;
        test.change(bytes);
        OpenedFile opened(bytes);
        EXPECT_EQ(test.cause.empty() ? kSerializedFileOpened : kSerializedFileInvalid, opened.result) << test.name;
        const std::string cause = opened.file->GetOpenFailure().c_str();
        // The valid file must leave the failure text empty. For the others the text only has to
        // begin with the expected cause, so some cases leave out the numbers that end their
        // message.
        if (test.cause.empty())
            EXPECT_EQ(cause, "") << test.name;
        else
            EXPECT_EQ(cause.rfind(test.cause, 0), 0u) << test.name << ": " << cause;
    }

    // A metadata byte after the last entry.
    SerializedFileWriter writer = SmallFile();
    writer.extraMetadataBytes = 1;
    OpenedFile trailing(writer.Write());
    // The extra byte moves the metadata's end one past the end of the last entry, and the message
    // has to give both offsets.
    EXPECT_STREQ(trailing.file->GetOpenFailure().c_str(),
                 ("the metadata's last entry ends at offset " + std::to_string(metadataEnd) +
                  ", expected the metadata to end there (at offset " + std::to_string(metadataEnd + 1) + ")")
                     .c_str());
    // An old format's object of a type no record has.
    SerializedFileWriter old = SmallFile(15);
    old.objects[1].type = 99;
    OpenedFile oldFile(old.Write());
    const std::string oldCause = oldFile.file->GetOpenFailure().c_str();
    // The text is searched for in the middle of the message, as the part before it holds an offset
    // that is not worked out here.
    EXPECT_NE(oldCause.find("): type 99, which no type record has"), std::string::npos) << oldCause;
}
