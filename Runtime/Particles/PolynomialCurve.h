#pragma once

// The cubic forms particle modules evaluate in place of a keyed curve.
//
// PolynomialCurve: two cubic segments split at `timeValue` (segment 1's local
// time is t - timeValue), built from a curve of at most three keys spanning
// 0..1; evaluated four particles at a time with one comparison per lane.
// SegmentedPolynomialCurve: up to eight segments with running integrals, for
// curves that must be integrated but cannot take the two-segment form.
// Both convert in place to the first and second integral (coefficients
// scaled, plus cached start values), so an integral costs one evaluation.
//
// The range searches widen a (min, max) pair: the first integral's range is
// solved at the derivative's roots, the second integral's sampled at 20
// times.
//
// Everything here works on the objects passed in: no locks, no global state.

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/Lanes4.h"

// a x^3 + b x^2 + c x + d, x local to the segment's start: coeff = {a, b, c, d}.
struct alignas(16) CubicSegment
{
    float coeff[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    float Evaluate(float x) const { return ((coeff[0] * x + coeff[1]) * x + coeff[2]) * x + coeff[3]; }
    void Scale(float a, float b, float c, float d);
};

// The real roots of a x^3 + b x^2 + c x + d (0 to 3 written, neither sorted
// nor de-duplicated): a cubic's largest root first, then the deflated
// quadratic's; a vanishing leading coefficient falls to the quadratic.
int32_t FindPolynomialRoots(float roots[3], double a, double b, double c, double d);

// The Hermite segment of a curve between keys `index` and `index` + 1.
CubicSegment CurveSegmentCoefficients(const AnimationCurve& curve, int index);

// (min, max) widened by a value, and by the smallest and largest of four.
inline void Widen(Vector2f& range, float value)
{
    range.x = value < range.x ? value : range.x;
    range.y = value > range.y ? value : range.y;
}
void AccumulateMinMax(Vector2f& range, const Lanes4& values);

// Widens `range` by the values of the curve between its first and last key
// (wrap modes are not considered).
void FindCurveMinMax(Vector2f& range, const AnimationCurve& curve);

struct alignas(16) PolynomialCurve
{
    CubicSegment segments[2];
    float timeValue = 0.0f;
    // The first integral of segment 0 over [0, timeValue]; written by
    // DoubleIntegrate.
    float integrationCache = 0.0f;

    // False when the curve has more than three keys or does not span 0..1
    // (the segments may then hold partial data).
    bool BuildOptimizedCurve(const AnimationCurve& curve, float scale);
    void Integrate();
    void DoubleIntegrate();

    // Inline and without a branch, so the modules' loops over their
    // particles evaluate it without a call and widen.
    float Evaluate(float t) const
    {
        const float first = segments[0].Evaluate(t);
        const float second = segments[1].Evaluate(t - timeValue);
        return SelectFloat(t <= timeValue, first, second);
    }
    // After Integrate and after DoubleIntegrate respectively.
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    Lanes4 Evaluate4(const Lanes4& t) const
    {
        return MapLanes(t, [this](float x) { return Evaluate(x); });
    }
    Lanes4 EvaluateIntegrated4(const Lanes4& t) const;
    Lanes4 EvaluateDoubleIntegrated4(const Lanes4& t) const;

    // Ranges over 0..1 of the integrated and double-integrated forms.
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

struct alignas(16) SegmentedPolynomialCurve
{
    static constexpr int kMaxSegments = 8;
    // The last used end time: just past 1 so that t = 1 falls inside.
    static constexpr float kLastEndTime = 1.01f;

    CubicSegment segments[kMaxSegments];
    // Entry i: the first integral of the segments before i.
    float integrationCache[kMaxSegments] = {};
    // Entry i: the second integral up to the start of segment i.
    float doubleIntegrationCache[kMaxSegments] = {};
    float segmentEndTimes[kMaxSegments] = {};
    int32_t segmentCount = 1;

    // The curve needs at most eight segments.
    static bool IsValidCurve(const AnimationCurve& curve);
    // Always true. A curve that needs more segments than fit keeps the first
    // eight, the last ending at 1.01.
    bool BuildCurve(const AnimationCurve& curve, float scale);
    void CalculateIntegrationCache();
    void CalculateDoubleIntegrationCache();
    void Integrate();
    void DoubleIntegrate();

    // The used segment holding t (the first whose end time is not below t,
    // the last past them all).
    int FindSegment(float t) const;
    float SegmentStart(int segment) const { return segment == 0 ? 0.0f : segmentEndTimes[segment - 1]; }
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    Lanes4 EvaluateIntegrated4(const Lanes4& t) const;
    Lanes4 EvaluateDoubleIntegrated4(const Lanes4& t) const;

    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

// A curve value's optimized pair, max first.
struct MinMaxPolynomialCurves
{
    PolynomialCurve maxPolyCurve;
    PolynomialCurve minPolyCurve;

    void Integrate();
    void DoubleIntegrate();
};

// A curve value's segmented pair, max first.
struct MinMaxSegmentedCurves
{
    SegmentedPolynomialCurve maxCurve;
    SegmentedPolynomialCurve minCurve;

    // Max from `maxCurve`; min from `minCurve` in modes 2 and 3, else from
    // `maxCurve` again.
    void BuildCurves(const AnimationCurve& maxSource, const AnimationCurve& minSource, float scalar, int16_t mode);
    void Integrate();
    void DoubleIntegrate();
    static bool IsValid(const AnimationCurve& maxSource, const AnimationCurve& minSource, int16_t mode);
};

// Replaces the curve's keys by the ramp (0, 0) -> (1, 1) and rebuilds the
// polynomial from it.
void BuildLinearRampCurve(AnimationCurve& curve, PolynomialCurve& polyCurve);
