/*
 * Times building a CoreString by characters and by 8-byte pieces, and comparing two built before
 * the loop.
 */
#include <benchmark/benchmark.h>

#include "Runtime/Core/Utilities/CoreString.h"

namespace
{
void BM_CoreStringAppendShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh string each iteration, so its construction and destruction are timed too.
        CoreString s;
        for (int i = 0; i < 15; ++i)
            s.push_back('a');
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_CoreStringAppendShort);

void BM_CoreStringAppendGrowing(benchmark::State& state)
{
    const int64_t pieces = state.range(0);
    for (auto _ : state)
    {
        CoreString s;
        for (int64_t i = 0; i < pieces; ++i)
            s.Append("segment/", 8);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * pieces * 8);
}
// 16 and 1024 pieces of 8 bytes: final lengths of 128 and 8192.
BENCHMARK(BM_CoreStringAppendGrowing)->Arg(16)->Arg(1024);

void BM_CoreStringCompare(benchmark::State& state)
{
    // Equal up to the last of 42 characters, so the difference comes only at the end.
    CoreString a("Assets/Textures/Environment/Rock_Albedo_01");
    CoreString b("Assets/Textures/Environment/Rock_Albedo_02");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Compare(b));
}
BENCHMARK(BM_CoreStringCompare);
} // namespace
