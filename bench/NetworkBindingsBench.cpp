// A script's state serialization through the legacy networking's BitStream:
// 10,000 BitStream.Serialize(ref float, maxDelta) calls in one pass, on a
// stream bound to a delta-coding packer (writing, against the base the last
// pass left, as a view's synchronisation runs it), beside the same script
// loop over an empty internal call with the same arguments (the floor: the
// call's own cost). The gap is the native stream check, the packer's delta
// rule (compare with the base, the changed bit, the new state's append) and
// the write-back of the value; the packer's passes alone from C++ give the
// packer's share. The scripting runtime starts as the player
// starts it, with the engine assembly and the BitStream calls registered;
// items/s is Serialize calls per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerPass = 10000;

bool EmptySerialize(MonoObject*, float*, float)
{
    return true;
}

struct Runtime
{
    MonoClass* loops = nullptr;
    MonoClass* bitStream = nullptr;
};

// Started once for the process; exits when the runtime cannot start.
const Runtime& Started()
{
    static const Runtime runtime = []
    {
        Runtime made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        if (InternalCallRegistrar registrar = GetCoreInternalCallRegistrar(kCallsNetwork, "BitStream"))
            registrar();
        Scripting::RegisterInternalCall("NetworkBindingsBench.Loops::EmptySerialize",
                                        reinterpret_cast<const void*>(&EmptySerialize));
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        made.loops =
            script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "NetworkBindingsBench", "Loops") : nullptr;
        made.bitStream = Scripting::FindEngineClass("BitStream");
        if (made.loops == nullptr || made.bitStream == nullptr)
        {
            std::fprintf(stderr, "no script loops or no BitStream class\n");
            std::exit(2);
        }
        return made;
    }();
    return runtime;
}

// One pass per iteration over a fresh stream and new state, against the base
// of the pass before; the offset moves by 0.02 a pass.
void RunPasses(benchmark::State& state, const char* method)
{
    const Runtime& runtime = Started();
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(runtime.loops, method, 3);
    MonoObject* stream = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), runtime.bitStream);
    dynamic_array<uint8_t> base(kMemNetwork);
    dynamic_array<uint8_t> next(kMemNetwork);
    int32_t count = kCallsPerPass;
    float offset = 0.0f;
    void* arguments[] = {stream, &count, &offset};
    for (auto _ : state)
    {
        orvexrak::BitStream bits;
        next.clear();
        BitstreamPacker packer(bits, &next, base.data(), uint32_t(base.size()), false);
        Scripting::SetCachedNativePointer(stream, &packer);
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(loop, nullptr, arguments, &exception);
        Scripting::SetCachedNativePointer(stream, nullptr);
        if (exception != nullptr)
        {
            state.SkipWithError("the script pass threw");
            return;
        }
        base = next;
        offset += 0.02f;
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
}

void BM_SerializeFloatFromScript(benchmark::State& state)
{
    RunPasses(state, "SerializeFloats");
}

void BM_SerializeFloatFloor(benchmark::State& state)
{
    RunPasses(state, "EmptyCalls");
}

// The packer's own share: the same passes of the same values from C++.
void BM_SerializeFloatPackerAlone(benchmark::State& state)
{
    dynamic_array<uint8_t> base(kMemNetwork);
    dynamic_array<uint8_t> next(kMemNetwork);
    float offset = 0.0f;
    for (auto _ : state)
    {
        orvexrak::BitStream bits;
        next.clear();
        BitstreamPacker packer(bits, &next, base.data(), uint32_t(base.size()), false);
        float sum = 0.0f;
        for (int32_t i = 0; i < kCallsPerPass; ++i)
        {
            float value = (i & 1) == 0 ? offset : float(i);
            packer.SerializeFloat(value, 0.01f);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        base = next;
        offset += 0.02f;
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
}
} // namespace

BENCHMARK(BM_SerializeFloatFromScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerializeFloatFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerializeFloatPackerAlone)->Unit(benchmark::kMicrosecond);
