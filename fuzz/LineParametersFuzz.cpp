// The shape record of lines and trails read from bytes in the player's
// binary form (native or swapped order, the first byte's bit 1). Whatever the
// data: the gradient's key counts are repaired to 2..8 and its samples read
// only those slots; the counted vertices of a three-point ribbon are exactly what the builder
// writes; the record written back reads again to the same writing.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "fuzz/FuzzSupport.h"

namespace
{
dynamic_array<uint8_t> Write(LineParameters& params)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    writer.Transfer(params, "m_Parameters");
    cursor.CompleteWriting();
    return bytes;
}

template<class Reader>
void Read(dynamic_array<uint8_t>& bytes, LineParameters& params, uint32_t flags)
{
    MemoryCacheReader source(bytes);
    Reader reader(flags);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    reader.Transfer(params, "m_Parameters");
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> rest = input.TakeRest();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t b : rest)
        bytes.push_back(b);
    LineParameters* params = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
    if ((mode & 2) != 0)
        Read<BinaryStreamReaderSwapped>(bytes, *params, kTransferSwapBytes);
    else
        Read<BinaryStreamReader>(bytes, *params, 0);
    const Gradient& g = params->colorGradient;
    FUZZ_CHECK(g.m_NumColorKeys >= 2 && g.m_NumColorKeys <= 8);
    FUZZ_CHECK(g.m_NumAlphaKeys >= 2 && g.m_NumAlphaKeys <= 8);
    // The keys are the data's floats; sampling reads only the eight slots.
    for (float t : {0.0f, 0.25f, 1.0f, -3.0f, 7.0f, std::nanf("")})
    {
        g.EvaluateBlendColor32(t);
        g.EvaluateFixedColor32(t);
    }

    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 2, 0), Vector3f(3, 0, 1)};
    for (bool loop : {false, true})
    {
        const int32_t n = loop ? 4 : 3;
        const int64_t count = ComputeLineVertexCount(n, params->numCornerVertices, params->numCapVertices, loop);
        FUZZ_CHECK(count > 0 && count <= 2 * 4 + 2 * 90 * 3 + 4 * 90 + 8);
        std::vector<LineVertex> out(static_cast<size_t>(count) + 1);
        std::memset(static_cast<void*>(&out[size_t(count)]), 0xAB, sizeof(LineVertex));
        LineStripInput strip;
        strip.output = out.data();
        strip.parameters = params;
        strip.points = points;
        strip.pointCount = n;
        strip.loop = loop;
        BuildLineStrip(strip);
        const uint8_t* guard = reinterpret_cast<const uint8_t*>(&out[size_t(count)]);
        for (size_t i = 0; i < sizeof(LineVertex); ++i)
            FUZZ_CHECK(guard[i] == 0xAB);
    }

    dynamic_array<uint8_t> first = Write(*params);
    LineParameters* again = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
    Read<BinaryStreamReader>(first, *again, 0);
    dynamic_array<uint8_t> second = Write(*again);
    FUZZ_CHECK(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    LineParameters::Release(again);
    LineParameters::Release(params);
    return 0;
}
