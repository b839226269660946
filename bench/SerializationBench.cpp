// Reading one object's data: the binary reader against the converting
// (type-tree matching) reader over the same bytes and the tree the builder
// gives the same class. Each case and its peer run in this one program, so the
// ratio of the two shows what the name matching costs.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

namespace
{
// The static's initializer runs once however many callers there are. The functions that build the
// stored objects call this before they construct anything.
void StartCoreOnce()
{
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
}

// 48 basic fields of six kinds, the bytes and bools padded to 4 as the
// engine's classes do.
struct ScalarHeavy
{
    // Eight per group makes the stream 216 bytes: ints from 0, floats from 32, bytes from 64,
    // shorts from 72, longs from 88 and doubles from 152.
    static constexpr int kGroup = 8;
    int32_t ints[kGroup] = {};
    float floats[kGroup] = {};
    uint8_t bytes[kGroup] = {};
    uint16_t shorts[kGroup] = {};
    int64_t longs[kGroup] = {};
    double doubles[kGroup] = {};

    // The tree builder, the writer and both readers all run this one body, so the tree, the bytes
    // and the reads agree on field order. A field added here reaches all four at once.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name tables are static constants, so no read spends time building names. Each name
        // must stay unique within the class, since the converting reader matches by name.
        static const char* const kInts[kGroup] = {"m_I0", "m_I1", "m_I2", "m_I3", "m_I4", "m_I5", "m_I6", "m_I7"};
        static const char* const kFloats[kGroup] = {"m_F0", "m_F1", "m_F2", "m_F3", "m_F4", "m_F5", "m_F6", "m_F7"};
        static const char* const kBytes[kGroup] = {"m_B0", "m_B1", "m_B2", "m_B3", "m_B4", "m_B5", "m_B6", "m_B7"};
        static const char* const kShorts[kGroup] = {"m_S0", "m_S1", "m_S2", "m_S3", "m_S4", "m_S5", "m_S6", "m_S7"};
        static const char* const kLongs[kGroup] = {"m_L0", "m_L1", "m_L2", "m_L3", "m_L4", "m_L5", "m_L6", "m_L7"};
        static const char* const kDoubles[kGroup] = {"m_D0", "m_D1", "m_D2", "m_D3", "m_D4", "m_D5", "m_D6", "m_D7"};
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(ints[i], kInts[i]);
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(floats[i], kFloats[i]);
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(bytes[i], kBytes[i]);
        // The eight bytes end at offset 72, already a multiple of 4, so with this group size the
        // call adds no padding. Another group size could change that, and then writer and readers
        // must still align at the same places.
        transfer.Align();
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(shorts[i], kShorts[i]);
        transfer.Align();
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(longs[i], kLongs[i]);
        for (int i = 0; i < kGroup; ++i)
            transfer.Transfer(doubles[i], kDoubles[i]);
    }
};

// The stored side of one object: the builder's tree and the writer's bytes.
template<class T>
struct Stored
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    // Only the pointer is kept, and each later read uses it, so the text must outlive this object.
    // The callers pass string literals.
    const char* typeName;

    // Goes over the object twice, first for the tree and then for the bytes. The object must not
    // change in between, or the two would describe different contents.
    Stored(T& object, const char* name) : typeName(name)
    {
        TypeTreeBuilder builder(tree, 0, &object, sizeof(object));
        builder.TransferRoot(object, typeName);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        writer.TransferRoot(object, typeName);
        // Finishes the cached write before the constructor returns, because both read methods take
        // bytes.size() as the end of the data.
        writer.GetCachedWriter().CompleteWriting();
    }

    // Kept out of line so that an instruction counter can attribute one read.
    __attribute__((noinline)) size_t ReadBinary(T& object)
    {
        // Backend and reader are built anew for each read, here as in ReadMatching, so both
        // figures include their set-up.
        MemoryCacheReader backend(bytes);
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, bytes.size());
        reader.TransferRoot(object, typeName);
        // The end position gives the caller a result to consume, which keeps the read from being
        // dropped as unused.
        return reader.GetCachedReader().End();
    }

    // Reads the same bytes as ReadBinary, but is also given the root of the stored tree to match
    // names against. The cursor is a separate object here, so the end position comes from it and
    // not from the reader.
    __attribute__((noinline)) size_t ReadMatching(T& object)
    {
        MemoryCacheReader backend(bytes);
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, bytes.size());
        TypeTreeMatchingReader reader(tree.Root(), cursor, 0, bytes.size(), 0, kMemTempAlloc);
        reader.TransferRoot(object, typeName);
        return cursor.End();
    }
};

// Fixed values, so every run reads the same bytes. For i = 7 they are 6997, 3.5, 49, 2107, 7
// shifted left by 40, and 7/3; from i = 1 on, the longs need more than 32 bits.
ScalarHeavy MakeScalarHeavy()
{
    ScalarHeavy value;
    for (int i = 0; i < ScalarHeavy::kGroup; ++i)
    {
        value.ints[i] = i * 1000 - 3;
        value.floats[i] = static_cast<float>(i) * 0.5f;
        value.bytes[i] = static_cast<uint8_t>(i * 7);
        value.shorts[i] = static_cast<uint16_t>(i * 301);
        value.longs[i] = static_cast<int64_t>(i) << 40;
        value.doubles[i] = static_cast<double>(i) / 3.0;
    }
    return value;
}

Stored<ScalarHeavy>& StoredScalarHeavy()
{
    // Has to come before the statics below, since Stored holds a dynamic_array with an engine
    // memory label.
    StartCoreOnce();
    static ScalarHeavy source = MakeScalarHeavy();
    static Stored<ScalarHeavy> stored(source, "ScalarHeavy");
    return stored;
}

// A manager holding a game's worth of names: 40 tags, all 32 layers and 12
// sorting layers.
TagManager& FilledTagManager()
{
    StartCoreOnce();
    static TagManager* manager = []
    {
        // Never deleted: the manager lives until the process ends, so the reference handed out
        // stays valid.
        TagManager* created = new TagManager(kMemBaseObject, kObjectCreateCallerRegisters);
        // Reused for each name. The longest, "Layer number 31", takes 15 characters, well within
        // the 64.
        char text[64];
        dynamic_array<CoreString> tags(kMemTempAlloc), layers(kMemTempAlloc);
        dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
        for (int i = 0; i < 40; ++i)
        {
            std::snprintf(text, sizeof(text), "GameTag%d", i);
            tags.push_back(CoreString(text));
        }
        for (int i = 0; i < kLayerCount; ++i)
        {
            std::snprintf(text, sizeof(text), "Layer number %d", i);
            layers.push_back(CoreString(text));
        }
        for (uint32_t i = 0; i < 12; ++i)
        {
            SortingLayerEntry entry;
            std::snprintf(text, sizeof(text), "Sorting %u", i);
            entry.name = text;
            // Gives each sorting layer a different id, from 0 for the first to 87109 for the
            // twelfth.
            entry.uniqueID = i * 7919u;
            sorting.push_back(entry);
        }
        created->ReadStoredSettings(tags.data(), tags.size(), layers.data(), layers.size(), sorting.data(),
                                    sorting.size());
        return created;
    }();
    return *manager;
}

Stored<TagManager>& StoredTagManager()
{
    // The argument is evaluated before the Stored constructor runs, so FilledTagManager() has
    // already started the core by then.
    static Stored<TagManager> stored(FilledTagManager(), "TagManager");
    return stored;
}

// What a loaded object starts from before its data is read.
void PrepareForRead(ScalarHeavy&) {}
// Brings the manager back to its starting state, so one read does not build on the last.
// ScalarHeavy needs no such step because a read assigns all of its fields.
void PrepareForRead(TagManager& manager)
{
    manager.Reset();
}

// The reader is chosen by a template constant, so the choice costs nothing inside the loop.
template<class T, bool kMatching>
void ReadRepeatedly(benchmark::State& state, Stored<T>& stored, T& object)
{
    for (auto _ : state)
    {
        // Runs inside the timed loop for both readers. For TagManager the reset therefore adds the
        // same work to both figures and draws their ratio closer to 1.
        PrepareForRead(object);
        benchmark::DoNotOptimize(kMatching ? stored.ReadMatching(object) : stored.ReadBinary(object));
        // Makes the compiler treat memory as read and changed here, so the stores into the object
        // cannot be left out or merged across iterations.
        benchmark::ClobberMemory();
    }
}

template<bool kMatching>
void BM_ScalarHeavy(benchmark::State& state)
{
    ScalarHeavy object;
    ReadRepeatedly<ScalarHeavy, kMatching>(state, StoredScalarHeavy(), object);
}
BENCHMARK(BM_ScalarHeavy<false>)->Name("BM_ScalarHeavy_BinaryPeer");
BENCHMARK(BM_ScalarHeavy<true>)->Name("BM_ScalarHeavy_Matching");

template<bool kMatching>
void BM_TagManager(benchmark::State& state)
{
    TagManager object(kMemBaseObject, kObjectCreateCallerRegisters);
    ReadRepeatedly<TagManager, kMatching>(state, StoredTagManager(), object);
}
BENCHMARK(BM_TagManager<false>)->Name("BM_TagManager_BinaryPeer");
BENCHMARK(BM_TagManager<true>)->Name("BM_TagManager_Matching");
} // namespace
