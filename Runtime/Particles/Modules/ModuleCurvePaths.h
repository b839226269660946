#pragma once

// What the three-axis motion modules (velocity and force over lifetime)
// share: the evaluation path chosen once per call from their three curves,
// the conversion of their values into the simulation space, and the
// integral over the particle's life of one component for the closed-form
// regeneration. Plain functions over the values passed; any thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/PolynomialCurve.h"
#include "Runtime/Particles/Rand4.h"

struct ParticleSystemMainSettings;
struct ParticleSystemState;

enum AxisCurvePath
{
    kAxisPathAllConstant,
    kAxisPathAllTwoConstants,
    kAxisPathOptimizedRandom,
    kAxisPathOptimizedMax,
    kAxisPathExact,
};

inline bool IsConstantCurveMode(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMinMaxCurveConstant || curve.minMaxState == kMinMaxCurveTwoConstants;
}

// Whether any of three curves picks between two by a random fraction: the
// per-particle draws of the others change nothing and can be left out.
inline bool AnyRandomBetweenTwo(const MinMaxCurve* const curves[3])
{
    return curves[0]->IsRandomBetweenTwo() || curves[1]->IsRandomBetweenTwo() || curves[2]->IsRandomBetweenTwo();
}

// All constants, all two constants, all optimized (random between two for
// all three, else the max curves only), else the keyed curves.
AxisCurvePath ChooseAxisCurvePath(const MinMaxCurve* const curves[3]);
// One axis's four values on the chosen path. Constants have no keys to
// evaluate: a constant axis beside a keyed one keeps its value (and its
// random pick) on the exact path.
Lanes4 EvaluateOnAxisPath(AxisCurvePath path, const MinMaxCurve& curve, const Lanes4& t, const Lanes4& u);

// The simulation-space conversion of a module's values, or null: a world
// system turns local values by its emitter's matrix, a local or custom one
// turns world values by its world-to-simulation matrix.
const Matrix4x4f* ModuleSpaceMatrix(bool inWorldSpace, const ParticleSystemMainSettings& main,
                                    const ParticleSystemState& state);

// The first (or, built with `twice`, the second) integral over 0..t of one
// component: the integrated forms of its optimized pair, or of its
// segmented pair, lerped by the random fraction.
struct IntegratedComponent
{
    bool optimized = false;
    MinMaxPolynomialCurves poly;
    MinMaxSegmentedCurves segmented;
    bool twice = false;

    void Build(const MinMaxCurve& curve, bool useOptimized, bool doubleIntegral);
    Lanes4 Evaluate(const Lanes4& t, const Lanes4& u) const;
};

// The box enclosing a displacement box turned by `matrix` (its translation
// left out): world-space values seen from the simulation space.
MinMaxAABB TurnDisplacementBox(const MinMaxAABB& box, const Matrix4x4f& matrix);

// 1 / the inverse start lifetime of four particles from `base` (lanes past
// `lanes` are 0).
Lanes4 StartLifetimes4(const float* invStartLifetime, uint32_t base, uint32_t lanes);

class ParticleArrays;

// The lanes of the batch of four from `base` below `end`.
inline uint32_t BatchLanes(uint32_t base, uint32_t end)
{
    return end - base < 4 ? end - base : 4;
}
// The batch's age percent x 0.01 (lanes past `lanes` 0).
Lanes4 NormalizedAges4(const ParticleArrays& particles, uint32_t base, uint32_t lanes);
// The first random fraction of each particle's seed plus `key` (lanes past
// `lanes` from seed 0).
Lanes4 BatchRandom4(const ParticleArrays& particles, uint32_t base, uint32_t lanes, uint32_t key);
// A Rand4 seeded with each particle's seed plus `key`, for several draws.
void SeedBatchRandom(Rand4& random, const ParticleArrays& particles, uint32_t base, uint32_t lanes, uint32_t key);

// value within [low, high]; NaN gives `low`.
inline float ClampReadValue(float value, float low, float high)
{
    return value >= low ? (value <= high ? value : high) : low;
}
// A curve's multiplier clamped the same way, its fast forms rebuilt.
inline void ClampCurveScalar(MinMaxCurve& curve, float low, float high)
{
    curve.SetScalar(ClampReadValue(curve.scalar, low, high));
}
