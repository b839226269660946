// Type trees in both stored forms and both byte orders. The first byte picks
// the form (bit 0: blob), the byte order (bit 1: big-endian) and, for the
// recursive form, the format version (bits 2-4: 2 to 9); the rest is the
// stored tree. A tree that reads is written again in all four encodings and
// must read back as the same tree.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/SampleSeeds.h"
#include "fuzz/TypeTreeEncoding.h"

namespace
{
// Node records and texts; recursive reads compare names after the spelling
// the recursive reader gives the 32-bit integer types.
bool SameTree(const TypeTree& a, const TypeTree& b, bool throughRecursive)
{
    if (a.GetNodeCount() != b.GetNodeCount())
        return false;
    for (uint32_t i = 0; i < a.GetNodeCount(); ++i)
    {
        const TypeTreeNode& x = a.GetNode(i);
        const TypeTreeNode& y = b.GetNode(i);
        if (x.m_Level != y.m_Level || x.m_IsArray != y.m_IsArray || x.m_Version != y.m_Version ||
            x.m_ByteSize != y.m_ByteSize || x.m_Index != y.m_Index || x.m_MetaFlag != y.m_MetaFlag)
            return false;
        const TypeTreeIterator left(&a, i), right(&b, i);
        if (std::strcmp(left.GetFieldName(), right.GetFieldName()) != 0)
            return false;
        const std::string leftType = throughRecursive ? fuzztree::RecursiveTypeName(left.GetTypeName())
                                                      : std::string(left.GetTypeName());
        if (leftType != right.GetTypeName())
            return false;
    }
    return true;
}

void CheckReadsBack(const TypeTree& tree, const std::vector<uint8_t>& stored, bool blob, bool bigEndian)
{
    // An exact-size copy, so any read past the written bytes is caught.
    const std::vector<uint8_t> bytes(stored);
    TypeTree again;
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    bool read = blob ? again.ReadBlob(cursor, end, bigEndian)
                     : (bigEndian ? again.ReadNodeRecursiveSwapped(cursor, end, fuzztree::kRecursiveFormVersion)
                                 : again.ReadNodeRecursive(cursor, end, fuzztree::kRecursiveFormVersion));
    FUZZ_CHECK(read);
    FUZZ_CHECK(cursor == end);
    FUZZ_CHECK(SameTree(tree, again, !blob));
    if (blob)
    {
        FUZZ_CHECK(IsTypeTreeEqual(tree, again));
        FUZZ_CHECK(again.GetStringBuffer().size() == tree.GetStringBuffer().size());
        FUZZ_CHECK(tree.GetStringBuffer().size() == 0 ||
                   std::memcmp(again.GetStringBuffer().data(), tree.GetStringBuffer().data(),
                               tree.GetStringBuffer().size()) == 0);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const bool blob = (mode & 1) != 0;
    const bool bigEndian = (mode & 2) != 0;
    const int version = 2 + ((mode >> 2) & 7);
    const std::vector<uint8_t> stored = input.TakeRest();

    TypeTree tree;
    const uint8_t* cursor = stored.data();
    const uint8_t* end = stored.data() + stored.size();
    bool read;
    if (blob)
        read = tree.ReadBlob(cursor, end, bigEndian);
    else if (bigEndian)
        read = tree.ReadNodeRecursiveSwapped(cursor, end, version);
    else
        read = tree.ReadNodeRecursive(cursor, end, version);
    FUZZ_CHECK(cursor >= stored.data() && cursor <= end);
    FUZZ_CHECK(tree.GetNodeCount() >= 1);
    if (!read)
    {
        FUZZ_CHECK(cursor == stored.data());
        FUZZ_CHECK(tree.GetNodeCount() == 1);
        return 0;
    }
    // Every name of a tree that read is a text of the tree.
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        FUZZ_CHECK(node.GetTypeName() != nullptr && node.GetFieldName() != nullptr);
        (void)std::strlen(node.GetTypeName());
        (void)std::strlen(node.GetFieldName());
    }
    for (const bool order : {false, true})
    {
        CheckReadsBack(tree, fuzztree::WriteBlob(tree, order), true, order);
        if (fuzztree::FitsRecursiveForm(tree))
            CheckReadsBack(tree, fuzztree::WriteRecursive(tree, order), false, order);
    }
    return 0;
}

// The seeds: mode byte (bit 0 blob, bit 1 big-endian, bits 2-4 version - 2 =
// 7 for 9), then the type tree of each of the stream targets' classes, as a
// blob and recursive, in both byte orders.
void SeedTypeTree(const std::filesystem::path& folder)
{
    if (!InitializeObjectModel())
        FuzzFail(__FILE__, __LINE__, "the object model does not start");
    for (int which = 0; which < fuzzobjects::kClassCount; ++which)
    {
        const std::string name = sampleseeds::kClassNames[which];
        const TypeTree tree = sampleseeds::SampleTree(which);
        FuzzSeed(folder, "type_tree", (name + "-blob").c_str(), FuzzWith(1, fuzztree::WriteBlob(tree, false)));
        FuzzSeed(folder, "type_tree", (name + "-blob-big").c_str(), FuzzWith(3, fuzztree::WriteBlob(tree, true)));
        FuzzSeed(folder, "type_tree", (name + "-recursive").c_str(),
                 FuzzWith(7 << 2, fuzztree::WriteRecursive(tree, false)));
        FuzzSeed(folder, "type_tree", (name + "-recursive-big").c_str(),
                 FuzzWith(2 | (7 << 2), fuzztree::WriteRecursive(tree, true)));
    }
}
FUZZ_SEEDS(SeedTypeTree)
