#pragma once

// What the appearance modules share when they evaluate one particle value:
// the per-particle random fraction of a use's key, the speed mapping of the
// by-speed modules, and a curve at four times through caller-owned caches.
// A range whose upper end is not at least 0.001 above its lower one (a
// script may store any pair) maps as if its lower end were lowered to that
// gap, the same rule a read applies, so no mapping divides by zero.
//
// Threading: stateless; the caches belong to the caller, so several jobs
// may evaluate one module at once.

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Rand4.h"

// The lower end of a by-speed range as every read leaves it: at least
// 0.001 below the upper end.
inline float ConsistentRangeStart(const Vector2f& range)
{
    const float highest = float(double(range.y) - double(0.001f));
    return double(range.x) > double(highest) ? highest : range.x;
}

// Speeds map to t = clamp(speed * scale + offset, 0, 1).
struct SpeedMapping
{
    float scale;
    float offset;

    explicit SpeedMapping(const Vector2f& range)
    {
        const InverseLerpOffsetScale mapping =
            CalculateInverseLerpOffsetScale(Vector2f(ConsistentRangeStart(range), range.y));
        scale = mapping.scale;
        offset = mapping.offset;
    }
    float Time(float speed) const
    {
        const float t = speed * scale + offset;
        return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    }
    float Time(float vx, float vy, float vz) const { return Time(std::sqrt(vx * vx + vy * vy + vz * vz)); }
};

// A MinMaxCurve at four times: the stored constants of modes 0 and 3, the
// optimized pair when there is one, else the keyed curves read through
// these caches.
struct ModuleCurveCaches
{
    CurveEvaluationCache<float> max;
    CurveEvaluationCache<float> min;

    Lanes4 Evaluate4(const MinMaxCurve& curve, const Lanes4& t, const Lanes4& random)
    {
        if (curve.minMaxState == kMinMaxCurveConstant || curve.minMaxState == kMinMaxCurveTwoConstants ||
            curve.isOptimized)
            return curve.Evaluate4(t, random);
        return curve.Evaluate4WithCaches(max, min, t, random);
    }
};

// An optimized curve's value for every particle i below `count`, handed to
// `out(i, value)`: its two-segment form at `time(i)` in one plain loop, with
// `random(i)` drawn only between two curves. False, with nothing handed over,
// for the constants and the keyed curves (the caller takes Evaluate4 then).
template<class Time, class Random, class Out>
bool ForEachOptimizedValue(const MinMaxCurve& curve, uint32_t count, Time time, Random random, Out out)
{
    if (!curve.isOptimized || curve.minMaxState == kMinMaxCurveConstant ||
        curve.minMaxState == kMinMaxCurveTwoConstants)
        return false;
    const PolynomialCurve high = curve.polyCurves.maxPolyCurve;
    if (curve.minMaxState != kMinMaxCurveTwoCurves)
    {
        for (uint32_t i = 0; i < count; ++i)
            out(i, high.Evaluate(time(i)));
        return true;
    }
    const PolynomialCurve low = curve.polyCurves.minPolyCurve;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float t = time(i);
        const float lowValue = low.Evaluate(t);
        out(i, lowValue + (high.Evaluate(t) - lowValue) * random(i));
    }
    return true;
}

// A single-particle life fraction: (start - remaining) / start, 0 for a
// start lifetime of 0.
inline float ParticleLifeFraction(float startLifetime, float remainingLifetime)
{
    return startLifetime == 0.0f ? 0.0f : (startLifetime - remainingLifetime) / startLifetime;
}
