// Render settings read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the settings' own type tree; bit 1: swapped
// byte order); the rest is the stored data. Whatever the data: the kept
// settings have their load-time clamps (reflection bounces 1..5, resolution
// at least 2), and the settings written back read again to the same
// writing.

#include <cstring>
#include <vector>

#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
TypeTree* s_Tree = nullptr;

TypeTree* MakeTree()
{
    RenderSettings layout;
    TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    TypeTreeBuilder builder(*tree, 0, &layout, sizeof(layout));
    builder.TransferRoot(layout, "RenderSettings");
    return tree;
}

std::vector<uint8_t> Write(RenderSettings& settings)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter backend(buffer);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    writer.TransferRoot(settings, "RenderSettings");
    FUZZ_CHECK(cursor.CompleteWriting());
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

template<class Reader>
bool ReadBinary(RenderSettings& settings, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array = fuzzobjects::ToArray(bytes);
    MemoryCacheReader backend(array);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    reader.TransferRoot(settings, "RenderSettings");
    FUZZ_CHECK(reader.GetCachedReader().End() <= array.size() || reader.GetCachedReader().HasFailed());
    return !reader.GetCachedReader().HasFailed();
}

void ReadByMode(RenderSettings& settings, const std::vector<uint8_t>& bytes, uint8_t mode)
{
    if ((mode & 1) != 0)
    {
        dynamic_array<uint8_t> array = fuzzobjects::ToArray(bytes);
        MemoryCacheReader backend(array);
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, array.size());
        TypeTreeMatchingReader reader(s_Tree->Root(), cursor, 0, array.size(),
                                      (mode & 2) != 0 ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc);
        reader.TransferRoot(settings, "RenderSettings");
        cursor.End();
    }
    else if ((mode & 2) != 0)
        ReadBinary<BinaryStreamReaderSwapped>(settings, bytes);
    else
        ReadBinary<BinaryStreamReader>(settings, bytes);
}

void CheckKept(const RenderSettings& settings)
{
    FUZZ_CHECK(settings.GetReflectionBounces() >= 1 && settings.GetReflectionBounces() <= 5);
    FUZZ_CHECK(settings.GetDefaultReflectionResolution() >= 2);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Tree = MakeTree()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    std::vector<uint8_t> native;
    {
        RenderSettings first;
        ReadByMode(first, stored, mode);
        CheckKept(first);
        native = Write(first);
    }
    RenderSettings again;
    FUZZ_CHECK(ReadBinary<BinaryStreamReader>(again, native));
    CheckKept(again);
    FUZZ_CHECK(Write(again) == native);
    return 0;
}
