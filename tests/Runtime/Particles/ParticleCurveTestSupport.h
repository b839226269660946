#pragma once

// Curves for the particle curve tests and an independent reference: the keyed
// curve's own evaluation integrated numerically in double precision.

#include <initializer_list>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace particlestest
{
inline AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    std::vector<Keyframe> list(keys);
    curve.Assign(list.data(), list.data() + list.size());
    return curve;
}

// The curve's value held constant before its first and after its last key,
// as the cubic forms treat it.
inline double Value(const AnimationCurve& curve, double t)
{
    if (curve.GetKeyCount() == 0)
        return 1.0;
    return curve.EvaluateUncached(float(t));
}

// The first and second integral of scale * curve over [0, t]: cumulative
// trapezoids on 20,000 steps (errors far below a float's at these values).
struct Integrals
{
    double first = 0.0;
    double second = 0.0;
};

inline Integrals Integrate(const AnimationCurve& curve, double t, double scale = 1.0)
{
    const int steps = 20000;
    const double h = t / steps;
    Integrals sums;
    double previous = scale * Value(curve, 0.0);
    for (int i = 1; i <= steps; ++i)
    {
        const double value = scale * Value(curve, i * h);
        const double first = sums.first + 0.5 * (previous + value) * h;
        sums.second += 0.5 * (sums.first + first) * h;
        sums.first = first;
        previous = value;
    }
    return sums;
}

inline double Integral(const AnimationCurve& curve, double t, double scale = 1.0)
{
    return Integrate(curve, t, scale).first;
}

inline double DoubleIntegral(const AnimationCurve& curve, double t, double scale = 1.0)
{
    return Integrate(curve, t, scale).second;
}
} // namespace particlestest
