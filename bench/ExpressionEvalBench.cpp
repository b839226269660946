// The expression language as the Vulkan back end uses it: a program of four
// expressions (comparisons, &&, a swizzle, one constructor) over eight
// variables, evaluated whenever its parameters are applied, each result
// setting one bit of a mask; and the parse of each expression, which every
// program does once at creation.
//
// Figures: ns per expression evaluated, and `allocations_per_evaluation`
// (over untimed runs), which must be 0. The allocations are counted at the engine's allocation
// entry points and the global operator new, whose calls this program's link
// routes through counting wrappers (--wrap, bench/CMakeLists.txt): every call
// from any object file other than the one defining the entry point is seen.
// Beside them, the floor: the same four tests written out in C++ over the same
// value records.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/expression/Expression.h"
#include "bench/CountedAllocations.h"

namespace
{
// a float, b int, c float4, d bool, e f float, g float2, h int.
const char* const kTexts[] = {
    "a > 0.5 && b < 2",
    "c.w == 1.0 && d",
    "vec2(e, f) != g.xy",
    "h <= 3 && !d",
};
const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
constexpr int kExpressionCount = 4;

ExpressionValue Float(float x, uint32_t count = 1)
{
    ExpressionValue v;
    v.baseType = kExpressionTypeFloat;
    v.count = count;
    for (uint32_t i = 0; i < count; ++i)
        v.SetFloat(i, x + float(i));
    return v;
}

struct Program
{
    ExpressionVariableNames names{kMemString};
    Expression* expressions[kExpressionCount] = {};
    ExpressionVariableValues values{kMemTempAlloc};

    Program()
    {
        for (const char* name : kNames)
            names.push_back(CoreString(name));
        for (int i = 0; i < kExpressionCount; ++i)
        {
            expressions[i] = new Expression(CoreString(kTexts[i]), kMemUtility);
            expressions[i]->Parse(names, nullptr);
        }
        values.resize_initialized(names.size());
        values[0] = Float(0.75f);
        values[1] = ExpressionValue::Scalar(kExpressionTypeInt, 1);
        values[2] = Float(-2.0f, 4);
        values[3] = ExpressionValue::Scalar(kExpressionTypeBool, 1);
        values[4] = Float(1.0f);
        values[5] = Float(2.0f);
        values[6] = Float(1.0f, 2);
        values[7] = ExpressionValue::Scalar(kExpressionTypeInt, 3);
    }
    ~Program()
    {
        for (Expression* e : expressions)
            delete e;
    }
};

uint64_t EvaluateProgram(Program& program)
{
    uint64_t mask = 0;
    for (int j = 0; j < kExpressionCount; ++j)
    {
        ExpressionValue result;
        program.expressions[j]->Evaluate(result, program.values);
        if ((result.slots[0] & 0xFFu) != 0)
            mask |= uint64_t(1) << j;
    }
    return mask;
}

void ExpressionEvaluate(benchmark::State& state)
{
    Program program;
    // Allocations are counted over evaluations alone, outside the timed loop,
    // whose own bookkeeping may allocate.
    constexpr int kCountedRuns = 1000;
    const uint64_t before = g_Allocations.load();
    for (int i = 0; i < kCountedRuns; ++i)
        benchmark::DoNotOptimize(EvaluateProgram(program));
    const uint64_t allocations = g_Allocations.load() - before;
    uint64_t mask = 0;
    for (auto _ : state)
    {
        mask = EvaluateProgram(program);
        benchmark::DoNotOptimize(mask);
    }
    const uint64_t evaluations = uint64_t(state.iterations()) * kExpressionCount;
    state.SetItemsProcessed(int64_t(evaluations));
    state.counters["ns_per_evaluation"] =
        benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_evaluation"] = double(allocations) / double(kCountedRuns * kExpressionCount);
    state.counters["mask"] = double(mask);
}
BENCHMARK(ExpressionEvaluate);

// The floor: the four tests in C++ over the same records.
void ExpressionEvaluateFloor(benchmark::State& state)
{
    Program program;
    ExpressionVariableValues& v = program.values;
    uint64_t mask = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v.data());
        mask = 0;
        if (v[0].GetFloat(0) > 0.5f && v[1].GetInt(0) < 2)
            mask |= 1;
        if (v[2].GetFloat(3) == 1.0f && v[3].GetBool(0))
            mask |= 2;
        if (v[4].GetFloat(0) != v[6].GetFloat(0))
            mask |= 4;
        if (v[7].GetInt(0) <= 3 && !v[3].GetBool(0))
            mask |= 8;
        benchmark::DoNotOptimize(mask);
    }
    const uint64_t evaluations = uint64_t(state.iterations()) * kExpressionCount;
    state.SetItemsProcessed(int64_t(evaluations));
    state.counters["ns_per_evaluation"] =
        benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mask"] = double(mask);
}
BENCHMARK(ExpressionEvaluateFloor);

void ExpressionParse(benchmark::State& state)
{
    ExpressionVariableNames names(kMemString);
    for (const char* name : kNames)
        names.push_back(CoreString(name));
    const uint64_t before = g_Allocations.load();
    for (const char* text : kTexts)
    {
        Expression expression(CoreString(text), kMemUtility);
        benchmark::DoNotOptimize(expression.Parse(names, nullptr));
    }
    // The counter at work: a parse allocates its tree, scanner and stacks.
    state.counters["allocations_per_parse"] = double(g_Allocations.load() - before) / kExpressionCount;
    for (auto _ : state)
    {
        for (const char* text : kTexts)
        {
            Expression expression(CoreString(text), kMemUtility);
            benchmark::DoNotOptimize(expression.Parse(names, nullptr));
        }
    }
    const uint64_t parses = uint64_t(state.iterations()) * kExpressionCount;
    state.SetItemsProcessed(int64_t(parses));
    state.counters["ns_per_parse"] =
        benchmark::Counter(double(parses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ExpressionParse);
} // namespace
