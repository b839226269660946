// The binary readers over the engine structures that scripts hold in
// fields: AnimationCurve, Gradient, RectOffset and GUIStyle. The first byte
// picks the record; the rest is the stored data. Whatever the data, the
// record read from it writes data that reads back to the same writing, also
// through the swapped reader over the byte-reversed words of a RectOffset.

#include <algorithm>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "fuzz/FuzzSupport.h"

namespace
{
template<class Reader, class T>
void ReadRecord(T& record, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(data.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(data);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, data.size());
    reader.Transfer(record, "record");
    reader.GetCachedReader().End();
}

template<class T>
std::vector<uint8_t> WriteRecord(T& record)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backend(data);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(record, "record");
    FUZZ_CHECK(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(data.begin(), data.end());
}

template<class T>
void CheckRoundTrip(const std::vector<uint8_t>& stored)
{
    T first;
    ReadRecord<BinaryStreamReader>(first, stored);
    const std::vector<uint8_t> written = WriteRecord(first);
    T again;
    ReadRecord<BinaryStreamReader>(again, written);
    FUZZ_CHECK(WriteRecord(again) == written);
    // The raw data through the swapped reader: only its own checks.
    T swapped;
    ReadRecord<BinaryStreamReaderSwapped>(swapped, stored);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int which = input.Take<uint8_t>() % 4;
    const std::vector<uint8_t> stored = input.TakeRest();
    switch (which)
    {
    case 0:
        CheckRoundTrip<AnimationCurve>(stored);
        break;
    case 1:
        CheckRoundTrip<Gradient>(stored);
        break;
    case 2:
    {
        CheckRoundTrip<RectOffset>(stored);
        // Each integer reversed reads as the same offset swapped.
        RectOffset native;
        ReadRecord<BinaryStreamReader>(native, stored);
        std::vector<uint8_t> reversed = WriteRecord(native);
        for (size_t i = 0; i + 4 <= reversed.size(); i += 4)
            std::reverse(reversed.begin() + long(i), reversed.begin() + long(i) + 4);
        RectOffset swapped;
        ReadRecord<BinaryStreamReaderSwapped>(swapped, reversed);
        FUZZ_CHECK(WriteRecord(swapped) == WriteRecord(native));
        break;
    }
    default:
        CheckRoundTrip<GUIStyle>(stored);
        break;
    }
    return 0;
}
