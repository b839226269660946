// The binary and swapped stream readers over GameObject, Transform,
// TagManager and PreloadData. The first byte picks the class; the rest is the stored data.
// Whatever the data, the object read from it writes data that reads back to
// the same writing, and the same data byte-swapped (by the class's type tree)
// read through the swapped reader gives the same object.

#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SampleSeeds.h"

using namespace fuzzobjects;

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int which = input.Take<uint8_t>() % kClassCount;
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    {
        ObjectHolder first(which);
        Read(*first.object, stored, false);
        native = Write(*first.object);
    }
    {
        // The data the player writes reads back without failing, to the same writing.
        ObjectHolder again(which);
        FUZZ_CHECK(Read(*again.object, native, false));
        FUZZ_CHECK(Write(*again.object) == native);
    }
    {
        ObjectHolder layout(which);
        TypeTree tree;
        GenerateTypeTreeForObject(*layout.object, tree, 0);
        TreeSwapper swapper(native);
        FUZZ_CHECK(swapper.Run(tree));
        ObjectHolder swapped(which);
        FUZZ_CHECK(Read(*swapped.object, swapper.Result(), true));
        FUZZ_CHECK(Write(*swapped.object) == native);
    }
    {
        // The raw data through the swapped reader: only its own checks.
        ObjectHolder raw(which);
        Read(*raw.object, stored, true);
    }
    return 0;
}

// The seeds: the class byte, then a live object of the class with some
// state, as the player writes it.
void SeedStreamObjects(const std::filesystem::path& folder)
{
    for (int which = 0; which < fuzzobjects::kClassCount; ++which)
        FuzzSeed(folder, "stream_objects", sampleseeds::kClassNames[which],
                 FuzzWith(uint8_t(which), sampleseeds::SampleData(which)));
}
FUZZ_SEEDS(SeedStreamObjects)
