// SMOL-V decoding of the shader corpus of the Vulkan program suite: bytes of
// SPIR-V written per second, and the SMOL-V / SPIR-V size ratio.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
#include "tests/Runtime/GfxDevice/vulkan/VulkanTestModules.inc"

struct Corpus
{
    std::vector<std::vector<uint8_t>> streams;
    size_t spirvBytes = 0;
    size_t smolvBytes = 0;
    template<size_t N>
    void Add(const uint32_t (&module)[N])
    {
        std::vector<uint8_t> stream;
        // A module that fails to encode is left out of both totals as well as the streams, so the
        // ratio and the throughput describe the same set of modules.
        if (!SmolvEncode(module, N, stream))
            return;
        spirvBytes += N * 4;
        // The size must be read before the move below, which gives the buffer away.
        smolvBytes += stream.size();
        streams.push_back(std::move(stream));
    }
};

const Corpus& GetCorpus()
{
    // Encoding happens once, on the first call, which the benchmark makes ahead of its timed loop.
    static const Corpus corpus = []
    {
        Corpus made;
        made.Add(kTestVertexModule);
        made.Add(kTestFragmentModule);
        made.Add(kTestGeometryModule);
        made.Add(kTestBlock80Module);
        made.Add(kTestBlock132Module);
        return made;
    }();
    return corpus;
}

void BM_SmolvDecodeCorpus(benchmark::State& state)
{
    const Corpus& corpus = GetCorpus();
    // One 262,144-byte buffer is reused for each stream; its capacity is passed to the decoder in
    // bytes, hence the factor of 4.
    std::vector<uint32_t> words(64 * 1024);
    for (auto _ : state)
    {
        for (const std::vector<uint8_t>& stream : corpus.streams)
        {
            // The size query is timed along with the decode, though its result does not size the
            // buffer.
            const size_t size = SmolvGetDecodedSize(stream.data(), stream.size());
            benchmark::DoNotOptimize(SmolvDecode(stream.data(), stream.size(), words.data(), words.size() * 4));
            benchmark::DoNotOptimize(size);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.spirvBytes));
    state.counters["smolv_to_spirv"] = double(corpus.smolvBytes) / double(corpus.spirvBytes);
}
BENCHMARK(BM_SmolvDecodeCorpus);
} // namespace
