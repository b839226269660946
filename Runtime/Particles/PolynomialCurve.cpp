/*
 * Turns keyed animation curves into cubic segments and those, in place, into their first or second
 * integral. A curve object is built from an AnimationCurve, then converted at most once by
 * Integrate or DoubleIntegrate, then read through the evaluators and range searches of that form.
 * No flag records which form the coefficients are in, so keeping this order is up to the caller.
 * An integral is stored divided by x, or by x^2 for the second, which lets it keep four
 * coefficients; the evaluators multiply the power back and add what earlier segments contributed.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Quadratic.h"
#include "Runtime/Lighting/LightProbeSampler.h"

namespace
{
// Integration and double integration of a x^3 + b x^2 + c x + d, divided by
// x and x^2 respectively, scale the coefficients by these.
constexpr float kIntegrate[4] = {0.25f, 0.33333334f, 0.5f, 1.0f};
// Integrating x^3 twice gives x^5 / 20, which is 0.05 x^3 once x^2 is taken out; the other entries
// are 1/12, 1/6 and 1/2 in the same way.
constexpr float kDoubleIntegrate[4] = {0.05f, 0.083333336f, 0.16666667f, 0.5f};
// Undoes the integration scaling: the derivative of the integrated form.
constexpr float kDerivativeOfIntegrated[4] = {4.0f, 3.0f, 2.0f, 1.0f};

// The tolerance is inclusive, and a NaN time fails the comparison, so it counts as not near.
bool NearTime(float time, float target)
{
    return std::fabs(double(time) - double(target)) <= double(0.0001f);
}

CubicSegment Constant(float value)
{
    CubicSegment segment;
    segment.coeff[3] = value;
    return segment;
}

// Widens `range` by the integrated form at the derivative's roots inside
// [start, end) and at `end`. The search covers 0..1 only: the segmented
// form's last segment ends at 1.01 so that t = 1 falls inside it, and its
// integral past 1 is no value the curve takes.
template<class Curve>
void WidenByRootsAndEnd(Vector2f& range, const Curve& curve, const CubicSegment& integrated, float start, float end)
{
    // `start` needs no value of its own: the callers begin with a range holding 0, the integral at
    // t = 0, and each later segment starts where the one before ended.
    end = end < 1.0f ? end : 1.0f;
    // Scaling back yields the segment's cubic before integration. Its roots are where the integral
    // can turn, so no other interior point can be an extreme.
    CubicSegment derivative = integrated;
    derivative.Scale(kDerivativeOfIntegrated[0], kDerivativeOfIntegrated[1], kDerivativeOfIntegrated[2],
                     kDerivativeOfIntegrated[3]);
    float roots[3];
    const int32_t count =
        FindPolynomialRoots(roots, derivative.coeff[0], derivative.coeff[1], derivative.coeff[2], derivative.coeff[3]);
    for (int32_t i = 0; i < count; ++i)
    {
        // Roots are local to the segment, while the curve is evaluated at absolute time.
        const float t = roots[i] + start;
        if (start <= t && t < end)
            Widen(range, curve.EvaluateIntegrated(t));
    }
    Widen(range, curve.EvaluateIntegrated(end));
}

// The second integral sampled at 0.05, 0.10, ..., 1.00, four lanes a pass.
template<class Curve>
Vector2f SampleDoubleIntegrated(const Curve& curve)
{
    // The second integral is 0 at t = 0, so that point is covered without a sample.
    Vector2f range(0.0f, 0.0f);
    Lanes4 t(0.05f, 0.1f, 0.15f, 0.2f);
    for (int pass = 0; pass < 5; ++pass)
    {
        AccumulateMinMax(range, curve.EvaluateDoubleIntegrated4(t));
        // The fifth pass covers 0.85 to 1.00.
        t = t + Lanes4(0.2f);
    }
    return range;
}
} // namespace

void CubicSegment::Scale(float a, float b, float c, float d)
{
    coeff[0] *= a;
    coeff[1] *= b;
    coeff[2] *= c;
    coeff[3] *= d;
}

int32_t FindPolynomialRoots(float roots[3], double a, double b, double c, double d)
{
    if (std::fabs(a) >= double(0.0001f))
    {
        // The solver takes the cubic divided by its leading coefficient, which is why a near-zero
        // `a` must not get here.
        double r0 = 0.0, r1 = 0.0, r2 = 0.0;
        const int32_t count = SolveCubicPolynomial(b / a, c / a, d / a, r0, r1, r2);
        double largest = r0;
        // The second and third results are compared only when the solver reports three roots.
        if (count == 3)
        {
            largest = r1 > largest ? r1 : largest;
            largest = r2 > largest ? r2 : largest;
        }
        roots[0] = float(largest);
        // Deflate by the root: what stays is A x^2 + B x + C.
        const double r = roots[0];
        // Example: x^3 - 6x^2 + 11x - 6 has the largest root 3, so A = 1, B = 3 - 6 = -3 and C = 3
        // * -6 + 11 + 9 = 2; x^2 - 3x + 2 then gives the roots 1 and 2.
        const float quadraticA = float(a);
        const float quadraticB = float(r * a + b);
        const float quadraticC = float(r * b + c + r * (r * a));
        return 1 + SolveQuadraticPolynomial(quadraticA, quadraticB, quadraticC, roots[1], roots[2]);
    }
    return SolveQuadraticPolynomial(float(b), float(c), float(d), roots[0], roots[1]);
}

CubicSegment CurveSegmentCoefficients(const AnimationCurve& curve, int index)
{
    // Key `index` + 1 must exist; callers stop one short of the last key.
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, index, index + 1, 0.0f);
    CubicSegment segment;
    for (int k = 0; k < 4; ++k)
        segment.coeff[k] = cache.coeff[k];
    return segment;
}

void AccumulateMinMax(Vector2f& range, const Lanes4& values)
{
    for (int k = 0; k < 4; ++k)
        Widen(range, values[k]);
}

void FindCurveMinMax(Vector2f& range, const AnimationCurve& curve)
{
    // An empty curve leaves `range` as it was. Otherwise the range is only ever widened, so
    // whatever the caller put in it stays included.
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    Widen(range, curve.GetKey(0).value);
    for (int j = 0; j + 1 < keys; ++j)
    {
        const CubicSegment segment = CurveSegmentCoefficients(curve, j);
        const float duration = curve.GetKey(j + 1).time - curve.GetKey(j).time;
        // Where the derivative 3a x^2 + 2b x + c vanishes.
        float roots[2];
        const int count = SolveQuadraticPolynomial(3.0f * segment.coeff[0], 2.0f * segment.coeff[1], segment.coeff[2],
                                                   roots[0], roots[1]);
        for (int i = 0; i < count; ++i)
            if (roots[i] >= 0.0f && curve.GetKey(j).time + roots[i] < curve.GetKey(j + 1).time)
                Widen(range, segment.Evaluate(roots[i]));
        // The segment's end is a candidate as well, since a monotonic segment has no turning point
        // inside it.
        Widen(range, segment.Evaluate(duration));
    }
}

bool PolynomialCurve::BuildOptimizedCurve(const AnimationCurve& curve, float scale)
{
    const int keys = curve.GetKeyCount();
    // Both rejections come before any member is written, so a refused curve leaves the earlier
    // contents in place.
    if (keys > 3)
        return false;
    // A single key skips this test, because a constant is the same wherever its key lies.
    if (keys >= 2 && !(NearTime(curve.GetKey(0).time, 0.0f) && NearTime(curve.GetKey(keys - 1).time, 1.0f)))
        return false;
    timeValue = 1.0f;
    segments[0] = CubicSegment();
    segments[1] = CubicSegment();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        segments[0] = segments[1] = Constant(curve.GetKey(0).value * scale);
        return true;
    }
    // Keys at 0, 0.4 and 1 give two different segments and a split at 0.4. Two keys give one
    // segment, copied into the second slot, and a split at 1, so Evaluate uses the first segment
    // for all of 0..1.
    float starts[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < keys)
        {
            segments[i] = CurveSegmentCoefficients(curve, i);
            starts[i] = curve.GetKey(i).time;
        }
        else
        {
            segments[i] = segments[i - 1];
            starts[i] = 1.0f;
        }
    }
    for (CubicSegment& segment : segments)
        segment.Scale(scale, scale, scale, scale);
    timeValue = starts[1];
    return true;
}

// Expects the plain coefficients from the build; a second call would scale them again.
void PolynomialCurve::Integrate()
{
    for (CubicSegment& segment : segments)
        segment.Scale(kIntegrate[0], kIntegrate[1], kIntegrate[2], kIntegrate[3]);
}

void PolynomialCurve::DoubleIntegrate()
{
    // The cache needs the first integral of segment 0, so it is taken from a copy before the loop
    // overwrites the plain coefficients.
    CubicSegment first = segments[0];
    first.Scale(kIntegrate[0], kIntegrate[1], kIntegrate[2], kIntegrate[3]);
    integrationCache = first.Evaluate(timeValue) * timeValue;
    for (CubicSegment& segment : segments)
        segment.Scale(kDoubleIntegrate[0], kDoubleIntegrate[1], kDoubleIntegrate[2], kDoubleIntegrate[3]);
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    // `e` stops at the split and `f` stays 0 until it, so one expression serves both sides: past
    // the split, segment 0 adds its whole area and segment 1 its part so far.
    const float e = t < timeValue ? t : timeValue;
    const float f = t - timeValue > 0.0f ? t - timeValue : 0.0f;
    return segments[0].Evaluate(e) * e + segments[1].Evaluate(f) * f;
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const float e = t < timeValue ? t : timeValue;
    const float f = t - timeValue > 0.0f ? t - timeValue : 0.0f;
    // Past the split, the area gathered by segment 0 keeps adding linearly, hence f *
    // integrationCache. For a constant 2 split at 0.5, the scaled constant and the cache are both
    // 1, and t = 1 gives 0.25 + 0.25 + 0.5 = 1, which is 2 * 1^2 / 2.
    return segments[0].Evaluate(e) * e * e + segments[1].Evaluate(f) * f * f + f * integrationCache;
}

Lanes4 PolynomialCurve::EvaluateIntegrated4(const Lanes4& t) const
{
    return MapLanes(t, [this](float x) { return EvaluateIntegrated(x); });
}

Lanes4 PolynomialCurve::EvaluateDoubleIntegrated4(const Lanes4& t) const
{
    return MapLanes(t, [this](float x) { return EvaluateDoubleIntegrated(x); });
}

Vector2f PolynomialCurve::FindMinMaxIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    WidenByRootsAndEnd(range, *this, segments[0], 0.0f, timeValue);
    WidenByRootsAndEnd(range, *this, segments[1], timeValue, 1.0f);
    return range;
}

Vector2f PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegrated(*this);
}

bool SegmentedPolynomialCurve::IsValidCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    // Each gap between keys takes a segment, and so does a constant stretch before a first key not
    // at 0 or after a last key not at 1. Nine keys spanning exactly 0..1 need eight and pass;
    // eight keys from 0.1 to 0.9 need nine and fail.
    int needed = keys - 1;
    // A NaN time counts as "not there": it needs its segment.
    if (!(curve.GetKey(0).time == 0.0f))
        ++needed;
    if (!(curve.GetKey(keys - 1).time == 1.0f))
        ++needed;
    return needed <= kMaxSegments;
}

bool SegmentedPolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    *this = SegmentedPolynomialCurve();
    segmentCount = 1;
    segmentEndTimes[0] = kLastEndTime;
    const int keys = curve.GetKeyCount();
    if (keys <= 1)
    {
        // With no keys the curve is the constant `scale`, as if its value were 1.
        segments[0] = Constant(keys == 0 ? scale : curve.GetKey(0).value * scale);
        return true;
    }
    int count = 0;
    if (!(curve.GetKey(0).time == 0.0f))
    {
        // Constants go in unscaled here, because the loop at the end scales every used segment
        // once.
        segments[count] = Constant(curve.GetKey(0).value);
        segmentEndTimes[count++] = curve.GetKey(0).time;
    }
    for (int j = 0; j + 1 < keys && count < kMaxSegments; ++j)
    {
        segments[count] = CurveSegmentCoefficients(curve, j);
        segmentEndTimes[count++] = curve.GetKey(j + 1).time;
    }
    if (!(curve.GetKey(keys - 1).time == 1.0f) && count < kMaxSegments)
    {
        segments[count] = Constant(curve.GetKey(keys - 1).value);
        segmentEndTimes[count++] = kLastEndTime;
    }
    segmentCount = count;
    // Also covers a last key at exactly 1 and a curve cut off at eight segments. Keys at 0.2, 0.6
    // and 1 give three segments ending at 0.2, 0.6 and 1.01.
    segmentEndTimes[count - 1] = kLastEndTime;
    for (int i = 0; i < count; ++i)
        segments[i].Scale(scale, scale, scale, scale);
    return true;
}

// Must run while the segments still hold plain coefficients, since it applies the integration
// scaling to a copy. It never integrates the last segment, so the 1.01 end does not enter a sum.
void SegmentedPolynomialCurve::CalculateIntegrationCache()
{
    integrationCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const double previousEnd = i >= 2 ? double(segmentEndTimes[i - 2]) : 0.0;
        const float duration = float(double(segmentEndTimes[i - 1]) - previousEnd);
        CubicSegment integrated = segments[i - 1];
        integrated.Scale(kIntegrate[0], kIntegrate[1], kIntegrate[2], kIntegrate[3]);
        integrationCache[i] = integrationCache[i - 1] + integrated.Evaluate(duration) * duration;
    }
}

// Needs the opposite state: segments already scaled for double integration and integrationCache
// filled. The sum is stored before the segment's own part is added, so each entry stops at that
// segment's start.
void SegmentedPolynomialCurve::CalculateDoubleIntegrationCache()
{
    float sum = 0.0f;
    float previousEnd = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        doubleIntegrationCache[i] = sum;
        const float duration = segmentEndTimes[i] - previousEnd > 0.0f ? segmentEndTimes[i] - previousEnd : 0.0f;
        sum += segments[i].Evaluate(duration) * duration * duration + integrationCache[i] * duration;
        previousEnd = segmentEndTimes[i];
    }
}

void SegmentedPolynomialCurve::Integrate()
{
    CalculateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        segments[i].Scale(kIntegrate[0], kIntegrate[1], kIntegrate[2], kIntegrate[3]);
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    // The order of these three steps matters: first integrals from plain coefficients, then the
    // scaling, then the second integrals from both. With a constant 2 and ends at 0.2, 0.6 and
    // 1.01, integrationCache becomes 0, 0.4, 1.2 and doubleIntegrationCache 0, 0.04, 0.36.
    CalculateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        segments[i].Scale(kDoubleIntegrate[0], kDoubleIntegrate[1], kDoubleIntegrate[2], kDoubleIntegrate[3]);
    CalculateDoubleIntegrationCache();
}

int SegmentedPolynomialCurve::FindSegment(float t) const
{
    // The end times rise, so the segment is the number of ends below t;
    // counted without a branch, it stays inside the used segments whatever
    // the stored times.
    int index = 0;
    // The last end is left out, which caps the index at segmentCount - 1. A time equal to an end
    // belongs to the segment it closes: with ends 0.2, 0.6 and 1.01, t = 0.6 gives 1.
    for (int i = 0; i < segmentCount - 1; ++i)
        index += segmentEndTimes[i] < t ? 1 : 0;
    return index;
}

float SegmentedPolynomialCurve::EvaluateIntegrated(float t) const
{
    const int i = FindSegment(t);
    const float g = t - SegmentStart(i);
    return segments[i].Evaluate(g) * g + integrationCache[i];
}

float SegmentedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const int i = FindSegment(t);
    const float g = t - SegmentStart(i);
    // The middle term is the first integral at the segment's start, carried on over the local time
    // g.
    return segments[i].Evaluate(g) * g * g + integrationCache[i] * g + doubleIntegrationCache[i];
}

Lanes4 SegmentedPolynomialCurve::EvaluateIntegrated4(const Lanes4& t) const
{
    return MapLanes(t, [this](float x) { return EvaluateIntegrated(x); });
}

Lanes4 SegmentedPolynomialCurve::EvaluateDoubleIntegrated4(const Lanes4& t) const
{
    return MapLanes(t, [this](float x) { return EvaluateDoubleIntegrated(x); });
}

Vector2f SegmentedPolynomialCurve::FindMinMaxIntegrated() const
{
    // Starting from 0 means the result always contains 0, even for an integral that stays
    // positive.
    Vector2f range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
        WidenByRootsAndEnd(range, *this, segments[i], SegmentStart(i), segmentEndTimes[i]);
    return range;
}

Vector2f SegmentedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegrated(*this);
}

void MinMaxPolynomialCurves::Integrate()
{
    maxPolyCurve.Integrate();
    minPolyCurve.Integrate();
}

void MinMaxPolynomialCurves::DoubleIntegrate()
{
    maxPolyCurve.DoubleIntegrate();
    minPolyCurve.DoubleIntegrate();
}

void MinMaxSegmentedCurves::BuildCurves(const AnimationCurve& maxSource, const AnimationCurve& minSource, float scalar,
                                        int16_t mode)
{
    maxCurve.BuildCurve(maxSource, scalar);
    // In the other modes both halves come from the same source and are equal, so code reading the
    // pair needs no special case.
    minCurve.BuildCurve(mode == 2 || mode == 3 ? minSource : maxSource, scalar);
}

void MinMaxSegmentedCurves::Integrate()
{
    maxCurve.Integrate();
    minCurve.Integrate();
}

void MinMaxSegmentedCurves::DoubleIntegrate()
{
    maxCurve.DoubleIntegrate();
    minCurve.DoubleIntegrate();
}

bool MinMaxSegmentedCurves::IsValid(const AnimationCurve& maxSource, const AnimationCurve& minSource, int16_t mode)
{
    if (!SegmentedPolynomialCurve::IsValidCurve(maxSource))
        return false;
    // The min source is checked only in the modes where BuildCurves reads it.
    return !(mode == 2 || mode == 3) || SegmentedPolynomialCurve::IsValidCurve(minSource);
}

void BuildLinearRampCurve(AnimationCurve& curve, PolynomialCurve& polyCurve)
{
    // With slope 1 on the inner side of both keys, the Hermite segment is the straight line f(x) =
    // x.
    const Keyframe ramp[2] = {Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 0.0f)};
    curve.Assign(ramp, ramp + 2);
    curve.RemoveInvalidKeys();
    // Cached segment data from the replaced keys must not outlive them.
    curve.InvalidateCache();
    // The result can be ignored: two keys at 0 and 1 pass both of the builder's tests.
    polyCurve.BuildOptimizedCurve(curve, 1.0f);
}
