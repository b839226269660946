/*
 * Times two hot paths of shader selection: choosing a variant for a keyword set that was asked for
 * before, and applying a pass on the null device. StartOnce() brings up the shader module and the
 * device, and the accessors for the program and the pass call it before building anything.
 * Program() makes every request once ahead of the timing, so both the variant benchmark and its
 * hash map peer measure repeated lookups of the same keys. Both return the same sub-programs, as
 * the map is filled from the program's own answers.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBuild.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "bench/BenchShaderPass.h"

// A cached variant choice (GetSubProgramForKeywords on requests seen before)
// beside absl::flat_hash_map lookups of the same 32-byte keyword sets; and
// ShaderPass::ApplyPass per call on the null device, a vertex and a fragment
// program reading 64 vector properties of the material's sheet.

namespace
{
constexpr int kVariants = 64;
constexpr int kRequests = 256;

NullGfxDevice* s_Device = nullptr;

// The order matters: the core comes first, then names, shader module and wiring, and the device is
// installed before the global shading context is created. The device is set for the calling
// thread, so a benchmark run on further threads would have to set it there too.
void StartOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InitializeCore();
                       FastPropertyName::StaticInitialize();
                       ShaderModule::StaticInitialize();
                       InstallShadersWiring();
                       s_Device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
                       SetMainGfxDevice(s_Device);
                       SetGfxDeviceForCurrentThread(s_Device);
                       GetGraphicsCaps().maxTexturesPerProgram = 16;
                       ShadingContext::CreateGlobal(false);
                   });
}

// Deterministic keyword sets of up to six of 64 keywords.
ShaderKeywordBits KeywordSet(uint32_t seed)
{
    ShaderKeywordBits bits;
    uint32_t x = seed * 2654435761u + 12345u;
    for (int k = 0; k < 6; ++k)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if ((x & 3) != 0)
            bits.Enable(int32_t(x % 64));
    }
    return bits;
}

// Wraps the keyword bits so that absl can hash and compare them as a map key.
struct Key
{
    ShaderKeywordBits bits;
    bool operator==(const Key& other) const { return bits == other.bits; }
    template<typename H>
    friend H AbslHashValue(H h, const Key& key)
    {
        // Hashes the raw words as one run of bytes. Keys that compare equal must also hash equal,
        // so a change to the comparison has to be matched here.
        return H::combine_contiguous(std::move(h), reinterpret_cast<const char*>(key.bits.words),
                                     sizeof(key.bits.words));
    }
};

const std::vector<ShaderKeywordBits>& Requests()
{
    static const std::vector<ShaderKeywordBits> requests = []
    {
        std::vector<ShaderKeywordBits> out;
        // Uses seeds 1000 to 1255, while the variants use 0 to 63, so a request need not equal the
        // keyword set of a variant.
        for (int i = 0; i < kRequests; ++i)
            out.push_back(KeywordSet(uint32_t(i) + 1000u));
        return out;
    }();
    return requests;
}

ShaderProgram& Program()
{
    static ShaderProgram* program = []
    {
        // Runs before the first ORVEX_NEW, which allocates under an engine memory label.
        StartOnce();
        ShaderProgram* out = ORVEX_NEW(ShaderProgram, kMemShader, kVariants, 1);
        const uint8_t code[] = {'v', 's'};
        for (int i = 0; i < kVariants; ++i)
            out->AddSubProgram(ORVEX_NEW(ShaderSubProgram, kMemShader, "Bench", 15, code, sizeof(code), nullptr,
                                         KeywordSet(uint32_t(i))));
        // Every request is seen once: the timed lookups are cache hits.
        for (const ShaderKeywordBits& request : Requests())
        {
            int32_t status = 0;
            // The result is dropped; the call is made only so that the program has met this
            // request before the timing starts.
            out->GetSubProgramForKeywords(request, nullptr, status);
        }
        return out;
    }();
    return *program;
}

void BM_VariantCacheHit(benchmark::State& state)
{
    // Fetched before the loop, so building the program and the first pass over the requests stay
    // out of the measured time.
    ShaderProgram& program = Program();
    const std::vector<ShaderKeywordBits>& requests = Requests();
    uint32_t i = 0;
    for (auto _ : state)
    {
        int32_t status = 0;
        benchmark::DoNotOptimize(program.GetSubProgramForKeywords(requests[i++ % kRequests], nullptr, status));
    }
}
BENCHMARK(BM_VariantCacheHit);

// The peer: the same keys in an absl::flat_hash_map.
void BM_FlatHashMapLookup(benchmark::State& state)
{
    ShaderProgram& program = Program();
    absl::flat_hash_map<Key, ShaderSubProgram*> map;
    for (const ShaderKeywordBits& request : Requests())
    {
        int32_t status = 0;
        // If two requests hold the same keywords they share one entry, and the second assignment
        // stores the choice for an equal set.
        map[Key{request}] = program.GetSubProgramForKeywords(request, nullptr, status);
    }
    // Keys are built ahead, so the loop times hashing and finding but not making a key. Each was
    // inserted above, which is why find() is used without a check against end().
    std::vector<Key> keys;
    for (const ShaderKeywordBits& request : Requests())
        keys.push_back(Key{request});
    uint32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(keys[i++ % kRequests])->second);
}
BENCHMARK(BM_FlatHashMapLookup);

// Keeps the pass with the sheet it was made from and the context it is applied with, so all three
// live equally long.
struct ApplySetup
{
    ShaderPass* pass = nullptr;
    ShaderPropertySheet material{kMemShader};
    ShadingContext context;
};

ApplySetup& Apply()
{
    static ApplySetup* setup = []
    {
        // Comes before the allocation because the material sheet takes an engine memory label as
        // it is constructed.
        StartOnce();
        ApplySetup* out = new ApplySetup();
        out->pass = MakeBenchPass(out->material);
        return out;
    }();
    return *setup;
}

void BM_ApplyPass(benchmark::State& state)
{
    ApplySetup& setup = Apply();
    // Applies the same pass with the same sheet and context each time, changing nothing in
    // between, so the figure is for repeated application and not for a first one.
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.pass->ApplyPass(0, &setup.material, setup.context, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_ApplyPass);
} // namespace
