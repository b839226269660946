// Reading navigation data: 256 tiles of about 64 KB each, from native and
// from byte-swapped bytes, in MB/s beside a plain memcpy of the same bytes
// (the floor). Targets: the native read at most 2x the copy's time, the
// swapped read at most 4x: it reverses the count, then converts each blob
// field by field (18 header words, then every section value), which is the
// cost that read adds over the native one.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace
{
struct Stored
{
    dynamic_array<uint8_t> native{kMemTempAlloc};
    dynamic_array<uint8_t> swapped{kMemTempAlloc};
};

void AppendBigEndian(dynamic_array<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

Stored& GetStored()
{
    static Stored* s_Stored = []
    {
        InitializeCore();
        Stored* stored = new Stored;
        NavMeshData* data = new NavMeshData(kMemBaseObject, kObjectCreateCallerRegisters);
        orvex::NavMeshTileFixture fixture;
        fixture.quadsX = 26;
        fixture.quadsZ = 25;
        fixture.detailCentre = true;
        const std::vector<uint32_t> words = fixture.Build();
        // The same tile in the other byte order.
        std::vector<uint32_t> foreign = words;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(foreign.data());
        orvex::NavMeshDataSwapEndian(bytes, int32_t(foreign.size() * 4));
        orvex::NavMeshHeaderSwapEndian(*reinterpret_cast<orvex::NavMeshDataHeader*>(bytes));
        for (int i = 0; i < 256; ++i)
        {
            NavMeshTileData tile;
            tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
            std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
            data->GetNavMeshTiles().push_back(tile);
        }
        MemoryCacheWriter backend(stored->native);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        data->TransferWrite(writer);
        writer.GetCachedWriter().CompleteWriting();
        // Swapped: empty name, 256 tiles of the foreign blob with a zero
        // hash, default settings reversed, three empty lists.
        dynamic_array<uint8_t>& out = stored->swapped;
        AppendBigEndian(out, 0);
        AppendBigEndian(out, 256);
        for (int i = 0; i < 256; ++i)
        {
            AppendBigEndian(out, uint32_t(foreign.size() * 4));
            for (size_t b = 0; b < foreign.size() * 4; ++b)
                out.push_back(bytes[b]);
            for (int h = 0; h < 16; ++h)
                out.push_back(0);
        }
        for (uint32_t at = 8; at < 60; at += 4)
        {
            uint32_t word;
            std::memcpy(&word, stored->native.data() + (stored->native.size() - 64) + (at - 8), 4);
            const bool flag = at == 40 || at == 48 || at == 56;
            AppendBigEndian(out, flag ? word << 24 : word);
        }
        for (int i = 0; i < 3; ++i)
            AppendBigEndian(out, 0);
        delete data;
        return stored;
    }();
    return *s_Stored;
}

template<bool kSwapped>
void ReadTiles(benchmark::State& state)
{
    dynamic_array<uint8_t>& bytes = kSwapped ? GetStored().swapped : GetStored().native;
    NavMeshData* data = new NavMeshData(kMemBaseObject, kObjectCreateCallerRegisters);
    for (auto _ : state)
    {
        MemoryCacheReader backend(bytes);
        BinaryStreamReaderKind<kSwapped> reader(0);
        reader.GetCachedReader().InitRead(backend, 0, bytes.size());
        if constexpr (kSwapped)
            data->TransferReadSwapped(reader);
        else
            data->TransferRead(reader);
        benchmark::DoNotOptimize(data->GetNavMeshTiles().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    delete data;
}

void CopyFloor(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetStored().native;
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
} // namespace

BENCHMARK(CopyFloor)->Name("BM_NavMeshData_MemcpyFloor");
BENCHMARK(ReadTiles<false>)->Name("BM_NavMeshData_ReadNative");
BENCHMARK(ReadTiles<true>)->Name("BM_NavMeshData_ReadSwapped");
