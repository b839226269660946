#pragma once

// MinMaxCurve: a particle quantity over a normalized input (usually the
// particle's age, 0..1), given by its mode `minMaxState`:
//   0 constant       `scalar`
//   1 curve          `maxCurve`(t) * scalar (also every unknown mode)
//   2 two curves     lerp(minCurve(t), maxCurve(t), r) * scalar
//   3 two constants  lerp(first key of minCurve, of maxCurve, r) * scalar
// with r a per-particle random number. `polyCurves` holds the optimized
// two-segment forms (the constants in modes 0 and 3) and `isOptimized` says
// whether they represent the curves; both are derived and rebuilt after every
// read and every change (RebuildOptimizedCurves). A curve without keys in
// two-constant mode counts as the constant 0.
//
// Stored as "MinMaxCurve": "minMaxState" (SInt16, then aligned to 4),
// "scalar", "maxCurve" (empty unless the mode uses it), "minCurve" (empty
// unless the mode is 2 or 3); a read leaves the curves the mode does not use
// as they were.
//
// Threading: a curve is read by particle jobs; it changes only on the main
// thread while no job reads it.

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/PolynomialCurve.h"

enum MinMaxCurveMode : int16_t
{
    kMinMaxCurveConstant = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoConstants = 3,
};

struct alignas(16) MinMaxCurve
{
    MinMaxPolynomialCurves polyCurves;
    float scalar = 1.0f;
    int16_t minMaxState = kMinMaxCurveConstant;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds the optimized pair; false when the curves have no optimized form
    // (always in modes 0 and 3, which only write their constants).
    static bool BuildOptimizedCurves(MinMaxPolynomialCurves& polyCurves, const AnimationCurve& maxCurve,
                                     const AnimationCurve& minCurve, float scalar, int16_t mode);
    void RebuildOptimizedCurves()
    {
        isOptimized = BuildOptimizedCurves(polyCurves, maxCurve, minCurve, scalar, minMaxState);
    }

    // (min, max) of the value, of its first and of its second integral over
    // 0..1. A curve without keys contributes nothing. The integrals of curves
    // too long for the segmented form are taken from the exact curve on a
    // fixed grid.
    Vector2f FindMinMax() const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

    // Four values at times `t` with per-particle randoms `random` in [0, 1]:
    // mode 0 the stored constant, mode 3 the stored constants blended by the
    // random, modes 1 and 2 from the optimized forms when there are any, else
    // from the keyed curves.
    Lanes4 Evaluate4(const Lanes4& t, const Lanes4& random) const;
    // The optimized pair: min + (max - min) * random (in mode 1 both are the
    // same curve).
    Lanes4 Evaluate4Optimized(const Lanes4& t, const Lanes4& random) const;
    // The keyed curves: `maxCurve` * scalar, blended with `minCurve` * scalar
    // in mode 2 only (callers holding mode 3 handle it themselves).
    Lanes4 Evaluate4Exact(const Lanes4& t, const Lanes4& random) const;

    // Evaluate4's results, the keyed curves read through the caller's caches
    // (max, then min) so that several jobs may evaluate one curve at once;
    // mode 3 takes the first keys' values. Times that are not finite are
    // read without a cache.
    Lanes4 Evaluate4WithCaches(CurveEvaluationCache<float>& maxCache, CurveEvaluationCache<float>& minCache,
                               const Lanes4& t, const Lanes4& random) const;

    // Stores the scalar and rebuilds the optimized forms.
    void SetScalar(float value)
    {
        scalar = value;
        RebuildOptimizedCurves();
    }
    bool IsRandomBetweenTwo() const { return UsesMinCurve(); }

    bool UsesMinCurve() const
    {
        return minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoConstants;
    }
};

// Inline, so the loops over particle groups that call them evaluate the
// optimized forms without a call per group.
inline Lanes4 MinMaxCurve::Evaluate4(const Lanes4& t, const Lanes4& random) const
{
    if (minMaxState == kMinMaxCurveConstant)
    {
        const float* constant = polyCurves.maxPolyCurve.segments[0].coeff;
        return Lanes4(constant[0], constant[1], constant[2], constant[3]);
    }
    if (minMaxState == kMinMaxCurveTwoConstants)
    {
        const float* low = polyCurves.minPolyCurve.segments[0].coeff;
        const float* high = polyCurves.maxPolyCurve.segments[0].coeff;
        Lanes4 out;
        for (int k = 0; k < 4; ++k)
            out[k] = low[k] + (high[k] - low[k]) * random[k];
        return out;
    }
    return isOptimized ? Evaluate4Optimized(t, random) : Evaluate4Exact(t, random);
}

inline Lanes4 MinMaxCurve::Evaluate4Optimized(const Lanes4& t, const Lanes4& random) const
{
    const Lanes4 low = polyCurves.minPolyCurve.Evaluate4(t);
    const Lanes4 high = polyCurves.maxPolyCurve.Evaluate4(t);
    return low + (high - low) * random;
}

// The first key's value of a curve, 0 without keys.
float FirstKeyValue(const AnimationCurve& curve);
