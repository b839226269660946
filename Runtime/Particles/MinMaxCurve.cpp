#include "Runtime/Particles/MinMaxCurve.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
void SetConstant(PolynomialCurve& curve, float value)
{
    for (float& lane : curve.segments[0].coeff)
        lane = value;
}

// (0, s) or (s, 0): the range of a constant s and of its integral over 0..1.
Vector2f ConstantRange(float s)
{
    return s > 0.0f ? Vector2f(0.0f, s) : Vector2f(s, 0.0f);
}

Vector2f Combined(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x < b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}

// Ranges of the first and second integral of scale * curve over 0..1 for a
// curve too long for the segmented form: the exact curve on a fixed grid,
// integrated by trapezoids in double. The first integral's range takes every
// grid point, the second's the 20 points 0.05..1.00 (as the cubic forms'
// searches do); both include the 0 at t = 0.
struct SampledIntegralRanges
{
    Vector2f first;
    Vector2f second;
};

SampledIntegralRanges SampleIntegralRanges(const AnimationCurve& curve, float scale)
{
    constexpr int kSteps = 400;
    constexpr int kStepsPerSample = kSteps / 20;
    const double h = 1.0 / kSteps;
    SampledIntegralRanges ranges{Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
    double first = 0.0, second = 0.0;
    double previous = double(scale) * curve.EvaluateUncached(0.0f);
    for (int i = 1; i <= kSteps; ++i)
    {
        const double value = double(scale) * curve.EvaluateUncached(float(i * h));
        const double nextFirst = first + 0.5 * (previous + value) * h;
        second += 0.5 * (first + nextFirst) * h;
        first = nextFirst;
        previous = value;
        Widen(ranges.first, float(first));
        if (i % kStepsPerSample == 0)
            Widen(ranges.second, float(second));
    }
    return ranges;
}

// The sampled ranges of the curves a mode uses.
SampledIntegralRanges SampleIntegralRanges(const MinMaxCurve& curve)
{
    SampledIntegralRanges ranges = SampleIntegralRanges(curve.maxCurve, curve.scalar);
    if (curve.UsesMinCurve())
    {
        const SampledIntegralRanges low = SampleIntegralRanges(curve.minCurve, curve.scalar);
        ranges.first = Combined(ranges.first, low.first);
        ranges.second = Combined(ranges.second, low.second);
    }
    return ranges;
}
} // namespace

float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

MinMaxCurve::MinMaxCurve()
{
    MinMaxPolynomialCurves scratch;
    BuildOptimizedCurves(scratch, maxCurve, minCurve, scalar, minMaxState);
}

bool MinMaxCurve::BuildOptimizedCurves(MinMaxPolynomialCurves& polyCurves, const AnimationCurve& maxCurve,
                                       const AnimationCurve& minCurve, float scalar, int16_t mode)
{
    if (mode == kMinMaxCurveConstant)
    {
        SetConstant(polyCurves.maxPolyCurve, scalar);
        return false;
    }
    if (mode == kMinMaxCurveTwoConstants)
    {
        SetConstant(polyCurves.minPolyCurve, FirstKeyValue(minCurve) * scalar);
        SetConstant(polyCurves.maxPolyCurve, FirstKeyValue(maxCurve) * scalar);
        return false;
    }
    if (!polyCurves.maxPolyCurve.BuildOptimizedCurve(maxCurve, scalar))
        return false;
    return polyCurves.minPolyCurve.BuildOptimizedCurve(mode == kMinMaxCurveTwoCurves ? minCurve : maxCurve, scalar);
}

Vector2f MinMaxCurve::FindMinMax() const
{
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar);
    Vector2f range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    FindCurveMinMax(range, maxCurve);
    if (UsesMinCurve())
        FindCurveMinMax(range, minCurve);
    // Curves without keys leave the range empty, whatever the multiplier
    // (scaling the empty range's infinities by 0 would give NaN bounds).
    if (!(range.x <= range.y))
        return range;
    range = range * scalar;
    if (scalar < 0.0f)
        range = Vector2f(range.y, range.x);
    return range;
}

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar);
    if (isOptimized)
    {
        MinMaxPolynomialCurves integrated = polyCurves;
        integrated.Integrate();
        return Combined(integrated.maxPolyCurve.FindMinMaxIntegrated(), integrated.minPolyCurve.FindMinMaxIntegrated());
    }
    if (!MinMaxSegmentedCurves::IsValid(maxCurve, minCurve, minMaxState))
        return SampleIntegralRanges(*this).first;
    MinMaxSegmentedCurves integrated;
    integrated.BuildCurves(maxCurve, minCurve, scalar, minMaxState);
    integrated.Integrate();
    return Combined(integrated.maxCurve.FindMinMaxIntegrated(), integrated.minCurve.FindMinMaxIntegrated());
}

Vector2f MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar * 0.5f);
    if (isOptimized)
    {
        MinMaxPolynomialCurves integrated = polyCurves;
        integrated.DoubleIntegrate();
        return Combined(integrated.maxPolyCurve.FindMinMaxDoubleIntegrated(),
                        integrated.minPolyCurve.FindMinMaxDoubleIntegrated());
    }
    if (!MinMaxSegmentedCurves::IsValid(maxCurve, minCurve, minMaxState))
        return SampleIntegralRanges(*this).second;
    MinMaxSegmentedCurves integrated;
    integrated.BuildCurves(maxCurve, minCurve, scalar, minMaxState);
    integrated.DoubleIntegrate();
    return Combined(integrated.maxCurve.FindMinMaxDoubleIntegrated(), integrated.minCurve.FindMinMaxDoubleIntegrated());
}

Lanes4 MinMaxCurve::Evaluate4Exact(const Lanes4& t, const Lanes4& random) const
{
    Lanes4 out;
    for (int k = 0; k < 4; ++k)
    {
        const float high = maxCurve.EvaluateUncached(t[k]) * scalar;
        if (minMaxState != kMinMaxCurveTwoCurves)
        {
            out[k] = high;
            continue;
        }
        const float low = minCurve.EvaluateUncached(t[k]) * scalar;
        out[k] = low + (high - low) * random[k];
    }
    return out;
}

namespace
{
// A keyed curve at t through a caller's cache. The cache's constant parts
// (a clamped curve's ends) would give 0 x infinity at infinite times, so
// those go uncached.
float EvaluateWithCache(const AnimationCurve& curve, CurveEvaluationCache<float>& cache, float t)
{
    if (!(t > -std::numeric_limits<float>::infinity() && t < std::numeric_limits<float>::infinity()))
        return curve.EvaluateUncached(t);
    // Only the caller's cache changes.
    return const_cast<AnimationCurve&>(curve).Evaluate(t, &cache);
}
} // namespace

Lanes4 MinMaxCurve::Evaluate4WithCaches(CurveEvaluationCache<float>& maxCache, CurveEvaluationCache<float>& minCache,
                                        const Lanes4& t, const Lanes4& random) const
{
    if (minMaxState == kMinMaxCurveConstant)
        return Evaluate4(t, random);
    if (minMaxState == kMinMaxCurveTwoConstants)
    {
        const float low = FirstKeyValue(minCurve) * scalar;
        const float high = FirstKeyValue(maxCurve) * scalar;
        return MapLanes(random, [&](float r) { return low + (high - low) * r; });
    }
    if (isOptimized)
        return Evaluate4Optimized(t, random);
    Lanes4 out;
    for (int k = 0; k < 4; ++k)
    {
        const float high = EvaluateWithCache(maxCurve, maxCache, t[k]) * scalar;
        if (minMaxState != kMinMaxCurveTwoCurves)
        {
            out[k] = high;
            continue;
        }
        const float low = EvaluateWithCache(minCurve, minCache, t[k]) * scalar;
        out[k] = low + (high - low) * random[k];
    }
    return out;
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    // No object references inside.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    if constexpr (TransferFunction::IsReading())
    {
        // Unknown modes behave as one curve; they are stored as that.
        if (minMaxState < kMinMaxCurveConstant || minMaxState > kMinMaxCurveTwoConstants)
        {
            ORVEX_ERROR("Particle curve in '%s' has mode %d (0 to 3): it is read as one curve",
                        ParticleReadSource(transfer), int(minMaxState));
            minMaxState = kMinMaxCurveCurve;
        }
        if (!std::isfinite(scalar))
        {
            ORVEX_ERROR("Particle curve in '%s' has a multiplier that is not a number: 1 is used",
                        ParticleReadSource(transfer));
            scalar = 1.0f;
        }
    }
    // The curves the mode does not use are stored empty, and read into a
    // scratch curve so that the kept ones stay as they were.
    AnimationCurve unusedMax;
    AnimationCurve unusedMin;
    transfer.Transfer(minMaxState != kMinMaxCurveConstant ? maxCurve : unusedMax, "maxCurve");
    transfer.Transfer(UsesMinCurve() ? minCurve : unusedMin, "minCurve");
    if constexpr (TransferFunction::IsReading())
        RebuildOptimizedCurves();
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxCurve)
template void MinMaxCurve::Transfer<JSONWrite>(JSONWrite&);
template void MinMaxCurve::Transfer<JSONRead>(JSONRead&);
