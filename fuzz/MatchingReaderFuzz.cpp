// The converting reader (type-tree matching) over GameObject, Transform,
// TagManager and PreloadData. The first byte picks the class (bits 0-1) and whether the
// stored tree is the class's own (bit 2 clear) or fuzzed (bit 2 set: a
// 16-bit length and that many bytes of a stored blob tree follow); the rest
// is the stored data.
//   own tree:    the converting reader agrees with the binary reader
//   fuzzed tree: the object it leaves writes data that reads back to the
//                same writing
//   either:      a second converting read through the same tree (which
//                replays what the first recorded) leaves the same object

#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SampleSeeds.h"
#include "fuzz/TypeTreeEncoding.h"

using namespace fuzzobjects;

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const int which = (mode & 3) % kClassCount;
    const bool fuzzedTree = (mode & 4) != 0;

    TypeTree tree;
    {
        ObjectHolder layout(which);
        GenerateTypeTreeForObject(*layout.object, tree, 0);
    }
    if (fuzzedTree)
    {
        const std::vector<uint8_t> blob = input.TakeBytes(input.Take<uint16_t>());
        const uint8_t* cursor = blob.data();
        TypeTree stored;
        if (!stored.ReadBlob(cursor, blob.data() + blob.size(), false))
            return 0;
        tree = stored;
    }
    const std::vector<uint8_t> bytes = input.TakeRest();

    ObjectHolder converted(which);
    const bool convertedClean = ReadMatching(*converted.object, tree, bytes);
    const std::vector<uint8_t> written = Write(*converted.object);
    {
        // A second read through the same tree follows the steps the first
        // one recorded: it leaves the same object and the same verdict.
        ObjectHolder replayed(which);
        FUZZ_CHECK(ReadMatching(*replayed.object, tree, bytes) == convertedClean);
        FUZZ_CHECK(Write(*replayed.object) == written);
    }
    if (fuzzedTree)
    {
        ObjectHolder again(which);
        FUZZ_CHECK(Read(*again.object, written, false));
        FUZZ_CHECK(Write(*again.object) == written);
        return 0;
    }
    ObjectHolder binary(which);
    const bool binaryClean = Read(*binary.object, bytes, false);
    if (convertedClean && binaryClean)
        FUZZ_CHECK(Write(*binary.object) == written);
    return 0;
}

// The seeds: the class byte, then a live object of the class as the player
// writes it, and the same after its type tree as a blob (bit 2, the tree's
// length first).
void SeedMatchingReader(const std::filesystem::path& folder)
{
    for (int which = 0; which < fuzzobjects::kClassCount; ++which)
    {
        const std::string name = sampleseeds::kClassNames[which];
        const std::vector<uint8_t> data = sampleseeds::SampleData(which);
        FuzzSeed(folder, "matching_reader", name.c_str(), FuzzWith(uint8_t(which), data));
        std::vector<uint8_t> withTree = fuzztree::WriteBlob(sampleseeds::SampleTree(which), false);
        const uint16_t length = uint16_t(withTree.size());
        withTree.insert(withTree.begin(), {uint8_t(length & 0xFF), uint8_t(length >> 8)});
        withTree.insert(withTree.end(), data.begin(), data.end());
        FuzzSeed(folder, "matching_reader", (name + "-stored-tree").c_str(), FuzzWith(uint8_t(which | 4), withTree));
    }
}
FUZZ_SEEDS(SeedMatchingReader)
