/*
 * Tests the type tree: a flat list of nodes in depth-first order whose names are offsets into
 * either a shared table of common strings or the tree's own text buffer. StoredBytes builds input
 * for the two stored forms, the recursive records and the flat blob, and the tests read it back
 * and compare trees. They rely on a sample tree with fixed node indices. Other groups cover name
 * interning, navigation, equality and the refusal of damaged input, where the two readers differ:
 * the recursive one logs an error and the blob one stays silent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"
#include "Runtime/Serialization/SerializedFile/Internal/CommonString.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Support/LogCapture.h"

namespace
{
// The recursive reader logs this once for a refused tree, however deep the failure lies.
const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

// Builds stored type-tree bytes in either byte order.
struct StoredBytes
{
    std::vector<uint8_t> bytes;
    // Must be set before the first append, since values are swapped as they are added and not
    // afterwards.
    bool bigEndian = false;

    // Assumes a little-endian host: 1 is appended as 01 00 00 00, or as 00 00 00 01 with bigEndian
    // set.
    void Word(uint32_t value)
    {
        if (bigEndian)
            value = __builtin_bswap32(value);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    // Keeps the terminating zero, which is how the reader finds the end of a name.
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    // One record of the recursive form of format `version`.
    void Record(int version, const char* type, const char* name, int32_t byteSize, int32_t index, uint32_t isArray,
                uint32_t nodeVersion, uint32_t meta, uint32_t childCount)
    {
        Text(type);
        Text(name);
        Word(static_cast<uint32_t>(byteSize));
        // Version 2 has an extra word here. Its odd value would show up as the index if a reader
        // failed to skip it.
        if (version == 2)
            Word(0xDEADBEEF);
        if (version != 3)
            Word(static_cast<uint32_t>(index));
        Word(isArray);
        Word(nodeVersion);
        if (version != 3)
            Word(meta);
        // The records of the children follow directly, each with its own subtree, so this count is
        // what gives the tree its shape. No depth is stored.
        Word(childCount);
    }
    // Appends one blob node of 24 bytes: a 16-bit version, two single bytes and five words. The
    // single bytes need no swapping.
    void Node(const TypeTreeNode& node)
    {
        uint16_t version = static_cast<uint16_t>(node.m_Version);
        if (bigEndian)
            version = __builtin_bswap16(version);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&version);
        bytes.insert(bytes.end(), raw, raw + 2);
        bytes.push_back(node.m_Level);
        bytes.push_back(node.m_IsArray);
        Word(node.m_TypeStrOffset);
        Word(node.m_NameStrOffset);
        Word(static_cast<uint32_t>(node.m_ByteSize));
        Word(static_cast<uint32_t>(node.m_Index));
        Word(node.m_MetaFlag);
    }
    const uint8_t* begin() const { return bytes.data(); }
    const uint8_t* end() const { return bytes.data() + bytes.size(); }
};

TypeTreeNode MakeNode(uint8_t level, uint32_t type, uint32_t name, int32_t size)
{
    // Version 1, not an array, index 7 and no meta flags; the tests that use it vary just the
    // other fields.
    return TypeTreeNode{1, level, 0, type, name, size, 7, 0};
}

// Base(Foo) { int m_A; vector m_B { Array { int size; float data } } }
void BuildSampleTree(TypeTree& tree)
{
    tree.SetTypeName(0, "Foo");
    tree.SetFieldName(0, "Base");
    // Nodes are added in depth-first order, so their indices are fixed: 0 Base, 1 m_A, 2 m_B, 3
    // Array, 4 size, 5 data. Other tests address nodes by these numbers, so a change of order here
    // breaks them.
    TypeTreeIterator a = tree.AddChildNode(0);
    tree.SetTypeName(a.GetNodeIndex(), "int");
    tree.SetFieldName(a.GetNodeIndex(), "m_A");
    // The other nodes keep the default byte size of -1, which the recursive records of the same
    // tree have to repeat.
    tree.GetNode(a.GetNodeIndex()).m_ByteSize = 4;
    TypeTreeIterator b = tree.AddChildNode(0);
    tree.SetTypeName(b.GetNodeIndex(), "vector");
    tree.SetFieldName(b.GetNodeIndex(), "m_B");
    TypeTreeIterator array = tree.AddChildNode(b.GetNodeIndex());
    tree.SetTypeName(array.GetNodeIndex(), "Array");
    tree.SetFieldName(array.GetNodeIndex(), "Array");
    tree.GetNode(array.GetNodeIndex()).m_IsArray = 1;
    TypeTreeIterator size = tree.AddChildNode(array.GetNodeIndex());
    tree.SetTypeName(size.GetNodeIndex(), "int");
    tree.SetFieldName(size.GetNodeIndex(), "size");
    TypeTreeIterator data = tree.AddChildNode(array.GetNodeIndex());
    tree.SetTypeName(data.GetNodeIndex(), "float");
    tree.SetFieldName(data.GetNodeIndex(), "data");
}

// The sample tree in blob form.
StoredBytes SampleBlob(bool bigEndian)
{
    TypeTree tree;
    BuildSampleTree(tree);
    StoredBytes stored;
    stored.bigEndian = bigEndian;
    // Layout of the blob: node count, text buffer size, the nodes, then the raw text. Text has no
    // byte order, so it is copied as it is.
    stored.Word(tree.GetNodeCount());
    stored.Word(tree.GetStringBuffer().size());
    for (const TypeTreeNode& node : tree.GetNodes())
        stored.Node(node);
    stored.bytes.insert(stored.bytes.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
    return stored;
}
} // namespace

TEST(CommonStringTable, OffsetsAndSizeAreTheStoredFormat)
{
    struct Case
    {
        const char* name;
        int32_t offset;
    };
    const Case cases[] = {{"AABB", 0},     {"Base", 55},
                          {"int", 222},    {"SInt32", 807},
                          {"UInt32", 914}, {"unsigned int", 934},
                          {"vector", 981}, {"Gradient", 1042},
                          {"Type*", 1051}, {"m_ScriptingClassIdentifier", 1015}};
    // These offsets are written into files, so moving a string in the table would change the names
    // in data already stored.
    for (const Case& c : cases)
        EXPECT_EQ(FindCommonStringOffset(c.name), c.offset) << c.name;
    EXPECT_EQ(FindCommonStringOffset("Foo"), -1);
    // The empty text is not found, even though the table block ends with one.
    EXPECT_EQ(FindCommonStringOffset(""), -1);

    // 101 names, 1057 bytes, then the core block's one final empty text.
    const char* table = GetCommonStringTable();
    uint32_t count = 0;
    uint32_t offset = 0;
    // Steps from name to name by length plus one. The last, Type* at 1051, takes 6 bytes and leads
    // to 1057, the table size.
    while (offset < kCommonStringTableSize && table[offset] != 0)
    {
        EXPECT_TRUE(IsCommonStringStart(offset));
        offset += static_cast<uint32_t>(std::strlen(table + offset)) + 1;
        ++count;
    }
    EXPECT_EQ(count, kCommonStringCount);
    EXPECT_EQ(offset, kCommonStringTableSize);
    EXPECT_EQ(GetCommonTypeNameBufferSize(), kCommonStringTableSize + 1);
    EXPECT_STREQ(GetCommonTypeNameEmptyText(), "");
    // Offset 1 lies inside AABB, and the table size is the position of the final empty text, which
    // does not count as a name.
    EXPECT_FALSE(IsCommonStringStart(1));
    EXPECT_FALSE(IsCommonStringStart(kCommonStringTableSize));
}

TEST(TypeTreeNames, InterningUsesCommonStringsThenTheOwnBuffer)
{
    TypeTree tree;
    // The top bit marks an offset into the common table; 0xDE is 222, the offset of int there.
    EXPECT_EQ(tree.InternString("int"), 0x800000DEu);
    EXPECT_EQ(tree.InternString("Base"), kCommonStringBit | 55);
    EXPECT_EQ(tree.InternString("Type*"), kCommonStringBit | 1051);
    EXPECT_EQ(tree.GetStringBuffer().size(), 0u);

    EXPECT_EQ(tree.InternString("MyField"), 0u);
    EXPECT_EQ(tree.InternString("MyField"), 0u);
    // Seven letters and the zero. Interning the same name again adds nothing, so Other starts at 8
    // and ends the buffer at 14.
    EXPECT_EQ(tree.GetStringBuffer().size(), 8u);
    EXPECT_EQ(tree.InternString("Other"), 8u);
    EXPECT_EQ(tree.InternString("MyField"), 0u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 14u);
    EXPECT_STREQ(tree.GetString(8), "Other");
    EXPECT_STREQ(tree.GetString(0x800000DE), "int");
    // Offsets that name nothing read as empty text instead of outside memory.
    EXPECT_STREQ(tree.GetString(14), "");
    EXPECT_STREQ(tree.GetString(kCommonStringBit | 1), "");
    EXPECT_STREQ(tree.GetString(kCommonStringBit | 5000), "");
}

// Names interned after the buffer was read, copied or grown name the first
// equal text a walk of the buffer from its start finds; a stored buffer that
// ends without a zero byte runs into the next name appended.
TEST(TypeTreeNames, InterningFindsTheFirstEqualTextOfTheBuffer)
{
    // The names are interned in the listed order, and each result depends on what the earlier ones
    // appended.
    struct Case
    {
        const char* what;
        std::vector<char> stored;
        std::vector<std::pair<const char*, uint32_t>> interned;
        uint32_t bufferSize;
    };
    // In the last case x is appended at 4, right after the unterminated bc, which makes the buffer
    // a, bcx. So bcx is then found at 2. A walk from the start no longer meets x by itself, so the
    // next x is appended at 6, and after that it is found there.
    const Case cases[] = {
        {"stored twice", {'a', 0, 'b', 0, 'a', 0}, {{"a", 0}, {"b", 2}, {"c", 6}, {"c", 6}}, 8},
        {"empty text stored", {0, 'x', 0}, {{"", 0}, {"x", 1}}, 3},
        {"unterminated tail", {'a', 0, 'b', 'c'}, {{"a", 0}, {"x", 4}, {"bcx", 2}, {"x", 6}, {"x", 6}}, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredBytes stored;
        stored.Word(1);
        stored.Word(static_cast<uint32_t>(c.stored.size()));
        // The one node takes both names from the common table, so the stored buffer can hold
        // anything without making the tree invalid.
        stored.Node(MakeNode(0, 0x800000DE, kCommonStringBit | 55, 4));
        stored.bytes.insert(stored.bytes.end(), c.stored.begin(), c.stored.end());
        TypeTree tree;
        // Names interned before the read must not be remembered after it.
        tree.InternString("c");
        tree.InternString("x");
        const uint8_t* cursor = stored.begin();
        ASSERT_TRUE(tree.ReadBlob(cursor, stored.end(), false));
        for (const auto& name : c.interned)
            EXPECT_EQ(tree.InternString(name.first), name.second) << name.first;
        EXPECT_EQ(tree.GetStringBuffer().size(), c.bufferSize);
    }

    // Many names, each found again at its first offset, also in a copy and
    // after the tree was assigned another's contents.
    TypeTree tree;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 300; ++i)
        offsets.push_back(tree.InternString(("m_Field" + std::to_string(i)).c_str()));
    TypeTree copy(tree);
    TypeTree assigned;
    // Gives the target its own entry for this name at offset 0. In the source the name is at 3179,
    // so a lookup left over from before the assignment would give the wrong answer.
    assigned.InternString("m_Field299");
    assigned = tree;
    for (int i = 299; i >= 0; --i)
    {
        const std::string name = "m_Field" + std::to_string(i);
        EXPECT_EQ(tree.InternString(name.c_str()), offsets[i]);
        EXPECT_EQ(copy.InternString(name.c_str()), offsets[i]);
        EXPECT_EQ(assigned.InternString(name.c_str()), offsets[i]);
    }
    // Equal sizes show that the lookups found their names and appended none.
    EXPECT_EQ(assigned.GetStringBuffer().size(), tree.GetStringBuffer().size());
    tree.Clear();
    // The name was at 63 before. Offset 0 shows that Clear dropped both the text and what was
    // remembered about it.
    EXPECT_EQ(tree.InternString("m_Field7"), 0u);
}

TEST(TypeTreeNames, ByteOffsetsGrowWithUnknownEntries)
{
    TypeTree tree;
    // A new tree has its root but no byte offsets, and an unknown offset reads as -1.
    EXPECT_EQ(tree.Root().GetByteOffset(), -1);
    tree.AddChildNode(0);
    tree.AddChildNode(0);
    tree.SetByteOffset(2, 16);
    // Setting the offset of node 2 grows the list to three entries and fills the two before it
    // with -1.
    ASSERT_EQ(tree.GetByteOffsets().size(), 3u);
    EXPECT_EQ(tree.GetByteOffset(0), -1);
    EXPECT_EQ(tree.GetByteOffset(1), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 2).GetByteOffset(), 16);
}

TEST(TypeTreeIterators, NavigateChildrenSiblingsAndParents)
{
    TypeTree tree;
    // A reference into the node storage, which may move when nodes are added. Its last use is
    // therefore before the sample tree is built.
    const TypeTreeNode& root = tree.GetNode(0);
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    BuildSampleTree(tree);

    TypeTreeIterator a = tree.Root().Children();
    ASSERT_FALSE(a.IsNull());
    EXPECT_STREQ(a.GetFieldName(), "m_A");
    TypeTreeIterator b = a.Next();
    EXPECT_STREQ(b.GetFieldName(), "m_B");
    EXPECT_TRUE(b.Next().IsNull());
    // Iterators compare by the node they stand on, so one reached through LastSibling equals one
    // reached through Next.
    EXPECT_EQ(a.LastSibling(), b);
    EXPECT_TRUE(a.Children().IsNull());
    EXPECT_EQ(b.Parent(), tree.Root());
    EXPECT_TRUE(tree.Root().Parent().IsNull());

    TypeTreeIterator data = tree.Root().FindByPath("m_B.Array.data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.GetTypeName(), "float");
    // The last child of Array is followed by nothing at its depth.
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_STREQ(data.Parent().GetFieldName(), "Array");
    EXPECT_TRUE(tree.Root().FindByPath("m_B.Array.missing").IsNull());
    // A path part has to match a whole field name: m_Bx does not match m_B.
    EXPECT_TRUE(tree.Root().FindByPath("m_Bx").IsNull());
    // The search goes down one level per part and does not look elsewhere. A size field exists
    // under Array, but m_A has no children.
    EXPECT_TRUE(tree.Root().FindByPath("m_A.size").IsNull());
}

TEST(TypeTreeIterators, NextOnALastChildIsNullWhenShallowerNodesFollow)
{
    TypeTree tree;
    BuildSampleTree(tree);
    // size is not last in Array; data is, with m_C at depth 1 after it.
    TypeTreeIterator c = tree.AddChildNode(0);
    tree.SetFieldName(c.GetNodeIndex(), "m_C");
    TypeTreeIterator data = tree.Root().FindByPath("m_B.Array.data");
    EXPECT_TRUE(data.Next().IsNull());
    // Next passes over the whole subtree of m_B, from node 2 past nodes 3, 4 and 5 to node 6.
    EXPECT_EQ(tree.Root().FindByPath("m_B").Next(), c);
}

TEST(TypeTreeEquality, ComparesOnlySizesVersionsNamesAndTheAlignBit)
{
    TypeTree base;
    BuildSampleTree(base);
    ASSERT_TRUE(IsTypeTreeEqual(base, base));

    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*change)(TypeTree&);
        bool equal;
    };
    // Each case changes one thing. Node 1 is m_A, node 4 is size and node 5 is data. Among the
    // meta bits tried, just 0x4000 makes a difference.
    const Case cases[] = {
        {"is-array", [](TypeTree& t) { t.GetNode(1).m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.GetNode(1).m_Index = 42; }, true},
        {"meta 0x8000", [](TypeTree& t) { t.GetNode(1).m_MetaFlag |= 0x8000; }, true},
        {"meta 0x1", [](TypeTree& t) { t.GetNode(4).m_MetaFlag |= 0x1; }, true},
        {"meta 0x4000", [](TypeTree& t) { t.GetNode(4).m_MetaFlag |= kTypeTreeAlignBytesFlag; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(1).m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.GetNode(5).m_Version = 2; }, false},
        {"field name", [](TypeTree& t) { t.SetFieldName(1, "m_X"); }, false},
        {"type name", [](TypeTree& t) { t.SetTypeName(5, "double"); }, false},
        {"extra child", [](TypeTree& t) { t.AddChildNode(0); }, false},
    };
    for (const Case& c : cases)
    {
        // Each change starts from a new copy, so the cases don't add up, and the comparison is
        // made both ways to show that it is symmetric.
        TypeTree changed(base);
        c.change(changed);
        EXPECT_EQ(IsTypeTreeEqual(base, changed), c.equal) << c.what;
        EXPECT_EQ(IsTypeTreeEqual(changed, base), c.equal) << c.what;
    }

    // Names compare as text, whichever buffer holds them.
    TypeTree other;
    // Takes the first 8 bytes of the text buffer, so Foo is at offset 8 here and at 0 in the base
    // tree.
    other.InternString("padding");
    BuildSampleTree(other);
    EXPECT_NE(other.GetNode(0).m_TypeStrOffset, base.GetNode(0).m_TypeStrOffset);
    EXPECT_TRUE(IsTypeTreeEqual(base, other));
}

TEST(TypeTreeEquality, CopyKeepsNodesBufferAndByteOffsets)
{
    TypeTree tree;
    BuildSampleTree(tree);
    tree.SetByteOffset(1, 8);
    // The target is constructed differently from the source; assignment still has to bring over
    // the contents.
    TypeTree copy(kMemSerialization);
    copy = tree;
    EXPECT_TRUE(IsTypeTreeEqual(tree, copy));
    EXPECT_EQ(copy.GetByteOffset(1), 8);
    EXPECT_EQ(copy.GetStringBuffer().size(), tree.GetStringBuffer().size());
    EXPECT_STREQ(copy.Root().GetTypeName(), "Foo");
}

TEST(TypeTreeBlob, ReadsBothByteOrders)
{
    TypeTree expected;
    BuildSampleTree(expected);
    for (bool bigEndian : {false, true})
    {
        StoredBytes stored = SampleBlob(bigEndian);
        stored.bytes.push_back(0xAB); // what follows the tree
        TypeTree tree;
        const uint8_t* cursor = stored.begin();
        ASSERT_TRUE(ReadTypeTree(tree, cursor, stored.end(), 15, bigEndian)) << bigEndian;
        // Reading stops exactly after the tree, leaving the extra byte to the caller.
        EXPECT_EQ(cursor, stored.end() - 1);
        EXPECT_TRUE(IsTypeTreeEqual(expected, tree));
        // Stricter than the equality check above, which ignores the index and the array mark: a
        // byte comparison covers every field of the nodes.
        EXPECT_EQ(0, std::memcmp(expected.GetNodes().data(), tree.GetNodes().data(),
                                 expected.GetNodeCount() * sizeof(TypeTreeNode)));
        // Byte offsets are not part of the blob, so a tree read from one has none.
        EXPECT_TRUE(tree.GetByteOffsets().empty());
    }
}

TEST(TypeTreeBlob, StoredNameOffsetsSelectTheirBuffer)
{
    StoredBytes stored;
    stored.Word(1);
    stored.Word(9);
    // The type offset has the top bit set and names int in the common table. The name offset 5 has
    // not, and points just after abcd and its zero in the stored text.
    stored.Node(MakeNode(0, 0x800000DE, 5, 4));
    stored.bytes.insert(stored.bytes.end(), {'a', 'b', 'c', 'd', 0, 'n', 'a', 'm', 0});
    TypeTree tree;
    const uint8_t* cursor = stored.begin();
    ASSERT_TRUE(tree.ReadBlob(cursor, stored.end(), false));
    EXPECT_STREQ(tree.Root().GetTypeName(), "int");
    EXPECT_STREQ(tree.Root().GetFieldName(), "nam");
}

TEST(TypeTreeBlob, RefusesOffsetsAndCountsThatNameNothing)
{
    struct Case
    {
        const char* what;
        uint32_t nodeCount;
        uint32_t bufferSize;
        uint32_t typeOffset;
        uint32_t nameOffset;
    };
    // The stored bytes come to 36: 8 of counts, one 24-byte node and 4 of text. In the wrapping
    // case 0x0AAAAAAB nodes of 24 bytes make 2^32 + 8, which in 32 bits is just 8 and would seem
    // to fit. The total therefore has to be computed in a wider type. 0x800000DF is offset 223,
    // the second letter of int.
    const Case cases[] = {
        {"own offset past the buffer", 1, 4, 0x800000DE, 4},
        {"own text without its zero", 1, 4, 0x800000DE, 1},
        {"common offset inside a name", 1, 4, 0x800000DF, 0},
        {"common offset past the table", 1, 4, kCommonStringBit | 1057, 0},
        {"no nodes", 0, 4, 0, 0},
        {"more nodes than bytes", 2, 4, 0x800000DE, 0},
        {"wrapping 32-bit total", 0x0AAAAAAB, 4, 0x800000DE, 0},
        {"buffer beyond the end", 1, 0xFFFFFFF0, 0x800000DE, 0},
    };
    for (const Case& c : cases)
    {
        StoredBytes stored;
        stored.Word(c.nodeCount);
        stored.Word(c.bufferSize);
        stored.Node(MakeNode(0, c.typeOffset, c.nameOffset, 4));
        // Four buffer bytes; the first three are "ab" and its zero unless
        // the case removes it.
        const bool terminated = std::strcmp(c.what, "own text without its zero") != 0;
        stored.bytes.insert(stored.bytes.end(), {'a', 'b', static_cast<uint8_t>(terminated ? 0 : 'c'), 'd'});
        LogCapture capture;
        TypeTree tree;
        const uint8_t* cursor = stored.begin();
        EXPECT_FALSE(tree.ReadBlob(cursor, stored.end(), false)) << c.what;
        // A refused blob leaves the cursor where it was and the tree with its root alone, so a
        // caller sees no half-read state.
        EXPECT_EQ(cursor, stored.begin()) << c.what;
        EXPECT_EQ(tree.GetNodeCount(), 1u) << c.what;
        EXPECT_TRUE(capture.Logs().empty()) << c.what;
    }
}

TEST(TypeTreeRecursive, ReadsBothByteOrdersAndNormalizesIntegerNames)
{
    for (bool bigEndian : {false, true})
    {
        StoredBytes stored;
        stored.bigEndian = bigEndian;
        stored.Record(8, "Foo", "Base", -1, 0, 0, 2, 0x8000, 2);
        stored.Record(8, "SInt32", "m_A", 4, 1, 0, 1, 0, 0);
        stored.Record(8, "UInt32", "m_Custom", 4, 2, 1, 1, 0x4000, 0);
        TypeTree tree;
        const uint8_t* cursor = stored.begin();
        ASSERT_TRUE(ReadTypeTree(tree, cursor, stored.end(), 8, bigEndian));
        EXPECT_EQ(cursor, stored.end());
        ASSERT_EQ(tree.GetNodeCount(), 3u);
        EXPECT_STREQ(tree.Root().GetTypeName(), "Foo");
        // The records carry names as text; reading interns them, so Base becomes its common table
        // offset.
        EXPECT_EQ(tree.GetNode(0).m_NameStrOffset, kCommonStringBit | 55);
        EXPECT_EQ(tree.GetNode(0).m_Version, 2);
        EXPECT_EQ(tree.GetNode(0).m_MetaFlag, 0x8000u);
        // SInt32 is stored as int at 222 and UInt32 as unsigned int at 934, although both old
        // names have entries of their own at 807 and 914. Trees from older and newer files can so
        // compare equal.
        EXPECT_EQ(tree.GetNode(1).m_TypeStrOffset, 0x800000DEu);
        // The level comes from the nesting of the records.
        EXPECT_EQ(tree.GetNode(1).m_Level, 1);
        EXPECT_EQ(tree.GetNode(1).m_Index, 1);
        EXPECT_EQ(tree.GetNode(2).m_TypeStrOffset, kCommonStringBit | 934);
        EXPECT_EQ(tree.GetNode(2).m_IsArray, 1);
        EXPECT_EQ(tree.GetNode(2).m_MetaFlag, 0x4000u);
        EXPECT_STREQ(tree.Root().FindByPath("m_Custom").GetTypeName(), "unsigned int");
    }
}

TEST(TypeTreeRecursive, OldVersionsSkipOrLackFields)
{
    // Version 2 has one word to skip after the byte size.
    StoredBytes two;
    two.Record(2, "Foo", "Base", 12, 3, 0, 1, 0x4000, 0);
    TypeTree tree;
    const uint8_t* cursor = two.begin();
    ASSERT_TRUE(tree.ReadNodeRecursive(cursor, two.end(), 2));
    EXPECT_EQ(cursor, two.end());
    EXPECT_EQ(tree.GetNode(0).m_ByteSize, 12);
    // This is the word after the skipped one. Without the skip the fields from here on would be
    // off by four bytes.
    EXPECT_EQ(tree.GetNode(0).m_Index, 3);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, 0x4000u);

    // Version 3 stores neither index nor meta flags.
    StoredBytes three;
    three.Record(3, "Foo", "Base", 12, 0, 0, 1, 0, 1);
    three.Record(3, "int", "m_A", 4, 0, 0, 1, 0, 0);
    cursor = three.begin();
    // Reads into the tree already used above. The index of 3 and the flags of 0x4000 from the
    // first read must not remain, so the defaults checked below also show that the nodes were
    // reset.
    ASSERT_TRUE(tree.ReadNodeRecursive(cursor, three.end(), 3));
    EXPECT_EQ(cursor, three.end());
    ASSERT_EQ(tree.GetNodeCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(tree.GetNode(i).m_Index, -1);
        EXPECT_EQ(tree.GetNode(i).m_MetaFlag, 0u);
    }
    EXPECT_EQ(tree.GetNode(1).m_ByteSize, 4);
}

TEST(TypeTreeRecursive, NestingAndWidthLimits)
{
    // A chain of depth nodes, one inside the other, with the given number of leaves under the
    // innermost one.
    struct Case
    {
        int depth;
        uint32_t children;
        bool ok;
    };
    // Both sides of each limit: 50 nested levels and 5000 children of one node are accepted, one
    // more is not.
    const Case cases[] = {{50, 0, true}, {51, 0, false}, {1, 5000, true}, {1, 5001, false}};
    for (const Case& c : cases)
    {
        StoredBytes stored;
        // Each record but the innermost announces one child; the innermost announces the leaves
        // that the next loop writes.
        for (int level = 0; level < c.depth; ++level)
            stored.Record(8, "Foo", "m_F", 4, level, 0, 1, 0, level + 1 < c.depth ? 1 : c.children);
        for (uint32_t child = 0; child < c.children; ++child)
            stored.Record(8, "int", "m_I", 4, 0, 0, 1, 0, 0);
        LogCapture capture;
        TypeTree tree;
        const uint8_t* cursor = stored.begin();
        EXPECT_EQ(tree.ReadNodeRecursive(cursor, stored.end(), 8), c.ok) << c.depth << " " << c.children;
        // The failure at level 51 passes through all its parents and is still logged a single
        // time.
        EXPECT_EQ(capture.Count(kHeaderInvalid), c.ok ? 0 : 1) << c.depth << " " << c.children;
        if (c.ok)
        {
            EXPECT_EQ(cursor, stored.end());
            EXPECT_EQ(tree.GetNodeCount(), static_cast<uint32_t>(c.depth) + c.children);
        }
        else
        {
            // What was read before the failure is dropped, leaving the root alone.
            EXPECT_EQ(tree.GetNodeCount(), 1u);
        }
    }
}

TEST(TypeTreeRecursive, TruncatedRecordsFailInsteadOfReadingPastTheEnd)
{
    // The records are 33 and 32 bytes long. The cuts fall in the child count of the second record
    // at 64, in that of the first at 30, inside the text Base at 6 and inside Foo at 2.
    StoredBytes stored;
    stored.Record(8, "Foo", "Base", -1, 0, 0, 1, 0, 1);
    stored.Record(8, "int", "m_A", 4, 0, 0, 1, 0, 0);
    // Cut to nothing, the range is two null pointers.
    for (size_t cut : {stored.bytes.size() - 1, size_t(30), size_t(6), size_t(2), size_t(0)})
    {
        LogCapture capture;
        // A copy of exactly the cut length, so that a read past the end leaves the allocation and
        // a memory checker can notice it.
        std::vector<uint8_t> bytes(stored.bytes.begin(), stored.bytes.begin() + static_cast<long>(cut));
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(tree.ReadNodeRecursive(cursor, bytes.data() + bytes.size(), 8)) << cut;
        EXPECT_EQ(capture.Count(kHeaderInvalid), 1) << cut;
    }
}

TEST(TypeTreeRecursive, BothStoredFormsOfOneTreeAreEqual)
{
    StoredBytes recursive;
    // The child counts 2, 0, 1, 2, 0, 0 give the levels 0, 1, 1, 2, 3, 3 of the sample tree.
    // Names, versions and byte sizes must match it exactly, apart from SInt32, which is read as
    // int.
    recursive.Record(8, "Foo", "Base", -1, 0, 0, 1, 0, 2);
    recursive.Record(8, "int", "m_A", 4, 1, 0, 1, 0, 0);
    recursive.Record(8, "vector", "m_B", -1, 2, 0, 1, 0, 1);
    recursive.Record(8, "Array", "Array", -1, 3, 1, 1, 0, 2);
    recursive.Record(8, "SInt32", "size", -1, 4, 0, 1, 0, 0);
    recursive.Record(8, "float", "data", -1, 5, 0, 1, 0, 0);
    TypeTree fromRecursive;
    const uint8_t* cursor = recursive.begin();
    // The format version selects the reader: 9 still means recursive records, while 10 below means
    // the blob.
    ASSERT_TRUE(ReadTypeTree(fromRecursive, cursor, recursive.end(), 9, false));

    StoredBytes blob = SampleBlob(false);
    TypeTree fromBlob;
    cursor = blob.begin();
    ASSERT_TRUE(ReadTypeTree(fromBlob, cursor, blob.end(), 10, false));
    EXPECT_TRUE(IsTypeTreeEqual(fromRecursive, fromBlob));
}
