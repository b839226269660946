/*
 * Times two 4x4 multiplies and two inverses over the same translate-rotate-scale matrix, so the
 * figures within each pair compare directly. Inputs are built before the timed loop.
 */
#include <benchmark/benchmark.h>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
Matrix4x4f MakeTRS()
{
    Matrix4x4f m;
    // Squared length is 0.01 + 0.04 + 0.09 + 0.81 = 0.95, so the quaternion is normalized to give
    // a pure rotation. The scales multiply to 6, a nonzero determinant, so the inverses exist.
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 2, 3));
    return m;
}

void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    Matrix4x4f a = MakeTRS(), b = MakeTRS(), out;
    for (auto _ : state)
    {
        MultiplyMatrices4x4(&a, &b, &out);
        // Inputs never change, so without these barriers the compiler could drop repeated
        // multiplies.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrices4x4);

void BM_MultiplyMatrices4x4Scalar(benchmark::State& state)
{
    Matrix4x4f a = MakeTRS(), b = MakeTRS(), out;
    for (auto _ : state)
    {
        MultiplyMatrices4x4Scalar(&a, &b, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrices4x4Scalar);

void BM_InvertMatrix4x4Full(benchmark::State& state)
{
    Matrix4x4f a = MakeTRS(), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(InvertMatrix4x4Full(a, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertMatrix4x4Full);

void BM_InvertMatrix3x4(benchmark::State& state)
{
    Matrix4x4f a = MakeTRS(), out;
    for (auto _ : state)
    {
        // Consuming the returned value keeps the inversion's result in use.
        benchmark::DoNotOptimize(InvertMatrix3x4(a, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertMatrix3x4);
} // namespace
