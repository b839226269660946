#pragma once

// The sample inputs that several targets' seeds share: the stream targets'
// four classes (a live object of each with some state, and its type tree)
// and a serialized file holding two of them (type_tree, stream_objects,
// matching_reader, serialized_file, bundle_load).
//
// Threading: the target's main thread, the object model started.

#include <cstdio>
#include <vector>

#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace sampleseeds
{
inline const char* const kClassNames[] = {"gameobject", "transform", "tagmanager", "preloaddata"};

// A live object of each class with some state, as the player writes it.
inline std::vector<uint8_t> SampleData(int which)
{
    fuzzobjects::ObjectHolder holder(which);
    if (which == 0)
    {
        GameObject& go = static_cast<GameObject&>(*holder.object);
        go.SetName("Seed Hero");
        go.SetLayer(5);
        go.SetTag(3);
    }
    if (which == 3)
    {
        PreloadData& preload = static_cast<PreloadData&>(*holder.object);
        preload.SetName("Seed Preload");
        const int32_t assets[] = {0, 0};
        preload.SetAssetInstanceIDs(assets, 2);
        const CoreString bundles[] = {CoreString("seed bundle")};
        preload.SetDependencies(bundles, 1);
    }
    return fuzzobjects::Write(*holder.object);
}

// A GameObject (path id 1) and the TagManager (path id 2) in a serialized
// file of the format and byte order; big-endian object data is the native
// data swapped by the record's tree. Below format 13 trees are always stored.
inline std::vector<uint8_t> SampleFile(int32_t version, bool bigEndian, bool typeTrees)
{
    SerializedFileWriter writer;
    writer.version = version;
    writer.bigEndian = bigEndian;
    writer.typeTrees = typeTrees || version < 13;
    fuzzobjects::ObjectHolder go(0), tags(2);
    static_cast<GameObject&>(*go.object).SetName("Seed Hero");
    writer.AddObject(*go.object, 1);
    writer.AddObject(*tags.object, 2);
    for (WrittenObject& object : writer.objects)
    {
        if (bigEndian)
        {
            TypeTree tree;
            GenerateTypeTreeForObject(*(object.pathID == 1 ? go.object : tags.object), tree, kTransferFileReferences);
            fuzzobjects::TreeSwapper swapper(object.bytes);
            if (!swapper.Run(tree))
                std::fprintf(stderr, "seeds: cannot swap object %lld\n", (long long)object.pathID);
            object.bytes = swapper.Result();
        }
        if (version < 16)
            object.type = writer.types[size_t(object.type)].classID;
    }
    return writer.Write();
}

inline TypeTree SampleTree(int which)
{
    fuzzobjects::ObjectHolder holder(which);
    TypeTree tree;
    GenerateTypeTreeForObject(*holder.object, tree, 0);
    return tree;
}
} // namespace sampleseeds
