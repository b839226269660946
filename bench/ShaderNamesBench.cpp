/*
 * Times lookups of shader property names and keywords that already exist, and the hashing of a
 * property sheet, each beside a simpler peer. Texts() supplies the strings for all of it, and
 * StartOnce() enters them into the engine's tables before a timed loop runs, so the loops look up
 * and do not insert. SheetOf64() builds one sheet from the same names; the hash benchmarks either
 * hash it directly or size and fill their own buffers from it, which keeps the byte counts equal.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

// Lookups of names already interned (the common case) through the spin-locked
// tables, from 1, 2 and 8 threads, beside std::shared_mutex over a std::map of
// the same texts at 8 readers; and a 64-property sheet's chained hash beside
// one XXH32 run over the same number of bytes, and beside the same chain of
// three runs called directly.

namespace
{
// A power of two, so the running index modulo this count stays in sequence even when the 32-bit
// counter wraps.
constexpr int kTexts = 256;

// Builds the texts once and never changes them, so the c_str() pointers used as map keys below
// stay valid. Multiplying by 7919 keeps them distinct; entry 2 is "_BenchProperty15838".
const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = []
    {
        std::vector<std::string> out;
        for (int i = 0; i < kTexts; ++i)
            out.push_back("_BenchProperty" + std::to_string(i * 7919));
        return out;
    }();
    return texts;
}

// Keyword texts fit in the table: 200 beside the 32 built-ins.
constexpr int kKeywordTexts = 200;

// Each benchmark thread may call this. The first one does the work and the others wait in
// call_once until it has finished, so none looks up a name in a half-filled table.
void StartOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InitializeCore();
                       FastPropertyName::StaticInitialize();
                       ShaderModule::StaticInitialize();
                       for (const std::string& text : Texts())
                           GetPropertyNameId(text.c_str());
                       // Create is also the call that BM_KeywordLookup times. Making the keywords
                       // here means the timed calls meet texts that already exist.
                       for (int i = 0; i < kKeywordTexts; ++i)
                           ShaderKeywordMap::Create(Texts()[uint32_t(i)].c_str());
                   });
}

void BM_InternedNameLookup(benchmark::State& state)
{
    StartOnce();
    const std::vector<std::string>& texts = Texts();
    // Starts the threads 31 texts apart, at 0, 31 and so on up to 217 for the eighth, so they do
    // not all ask for the same name at the same moment.
    uint32_t i = uint32_t(state.thread_index()) * 31u;
    for (auto _ : state)
    {
        FastPropertyName name;
        name.Init(texts[i++ % kTexts].c_str());
        benchmark::DoNotOptimize(name.index);
    }
}
BENCHMARK(BM_InternedNameLookup)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

void BM_KeywordLookup(benchmark::State& state)
{
    StartOnce();
    const std::vector<std::string>& texts = Texts();
    // The same spacing over 200 texts: the eighth thread starts at 217 modulo 200, which is text
    // 17.
    uint32_t i = uint32_t(state.thread_index()) * 31u;
    for (auto _ : state)
        benchmark::DoNotOptimize(ShaderKeywordMap::Create(texts[i++ % kKeywordTexts].c_str()));
}
BENCHMARK(BM_KeywordLookup)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

// The peer: the same texts in a std::map under a std::shared_mutex.
struct TextLess
{
    // Orders keys by their characters. The default comparison of const char* would order
    // addresses, and the lookup would no longer pay for comparing texts.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

void BM_SharedMutexMapLookup(benchmark::State& state)
{
    // One lock shared by all threads. The map does not change after its initialization, so the
    // benchmark shows what readers pay for the lock with no writer about.
    static std::shared_mutex lock;
    static const std::map<const char*, int, TextLess> map = []
    {
        std::map<const char*, int, TextLess> out;
        for (int i = 0; i < kTexts; ++i)
            out.emplace(Texts()[uint32_t(i)].c_str(), i);
        return out;
    }();
    const std::vector<std::string>& texts = Texts();
    uint32_t i = uint32_t(state.thread_index()) * 31u;
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> hold(lock);
        // Needs no check against end(), because the map was filled from the same 256 texts.
        benchmark::DoNotOptimize(map.find(texts[i++ % kTexts].c_str())->second);
    }
}
BENCHMARK(BM_SharedMutexMapLookup)->Threads(1)->Threads(8)->UseRealTime();

// One sheet of 64 properties, 16 each of floats, vectors, matrices and buffers in turn; property
// 5, for example, is the vector (5, 1, 2, 3). It is shared by the three hash benchmarks, so
// changing it in one would change the work of the others.
ShaderPropertySheet& SheetOf64()
{
    static ShaderPropertySheet* sheet = []
    {
        // Must precede GetPropertyNameId, which needs the name table to be up.
        StartOnce();
        ShaderPropertySheet* out = new ShaderPropertySheet();
        for (int i = 0; i < 64; ++i)
        {
            const int32_t id = GetPropertyNameId(Texts()[uint32_t(i)].c_str());
            if (i % 4 == 0)
                out->SetFloat(id, float(i));
            else if (i % 4 == 1)
                out->SetVector(id, Vector4f(float(i), 1, 2, 3));
            else if (i % 4 == 2)
            {
                Matrix4x4f m;
                m.SetIdentity();
                out->SetMatrix(id, m);
            }
            else
                out->SetBuffer(id, i);
        }
        return out;
    }();
    return *sheet;
}

void BM_SheetComputeHash(benchmark::State& state)
{
    ShaderPropertySheet& sheet = SheetOf64();
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.ComputeHash());
    // Counts the values plus 8 bytes per property, 4 for the name and 4 for the descriptor, or 512
    // bytes in all.
    state.SetBytesProcessed(int64_t(state.iterations()) * (sheet.GetValueSize() + 8 * 64));
}
BENCHMARK(BM_SheetComputeHash);

void BM_RawXXH32SameBytes(benchmark::State& state)
{
    ShaderPropertySheet& sheet = SheetOf64();
    // The values fill the front and the last 512 bytes stay zero. They stand for names and
    // descriptors in length only, since the peer has to match the amount hashed and not the
    // result.
    std::vector<uint8_t> bytes(sheet.GetValueSize() + 8 * 64);
    std::memcpy(bytes.data(), sheet.GetValueData(), sheet.GetValueSize());
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH32(bytes.data(), bytes.size(), kShaderPropertySheetHashSeed));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RawXXH32SameBytes);

// The same chain of three runs the sheet hashes (names, descriptors, values),
// called directly on copies of its arrays.
void BM_RawXXH32ThreeRuns(benchmark::State& state)
{
    ShaderPropertySheet& sheet = SheetOf64();
    std::vector<int32_t> names(64);
    std::vector<uint32_t> descriptors(64);
    for (int32_t i = 0; i < 64; ++i)
    {
        names[uint32_t(i)] = sheet.GetNameByIndex(i);
        descriptors[uint32_t(i)] = sheet.GetDescriptor(i);
    }
    std::vector<uint8_t> values(sheet.GetValueData(), sheet.GetValueData() + sheet.GetValueSize());
    for (auto _ : state)
    {
        // 256 is 64 entries of 4 bytes. Each result seeds the next run, so the three cannot
        // overlap or change order.
        const uint32_t h1 = XXH32(names.data(), 256, kShaderPropertySheetHashSeed);
        const uint32_t h2 = XXH32(descriptors.data(), 256, h1);
        benchmark::DoNotOptimize(XXH32(values.data(), values.size(), h2));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values.size() + 512));
}
BENCHMARK(BM_RawXXH32ThreeRuns);
} // namespace
