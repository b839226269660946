/*
 * Turns a clip's curve values, sampled at a previous and a current time, into the step's root
 * motion, velocity and foot speeds, and into a human pose placed on that motion. ComputeClipMotion
 * comes first: it derives a motion frame, removes it from the body root and stores both in a
 * MotionOutput, from which GetClipHumanPose then takes the root. Several clips mix either by
 * repeated MotionOutputBlend or by MotionOutputClear, weighted MotionOutputAccumulate calls and
 * one MotionOutputFinalize. Nothing is kept between calls; the state lives in the records passed
 * in.
 */
#include "Runtime/Animation/Core/ClipMotion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float4;
using math::xform;

namespace
{
// Bit 0 of the mask gates the root transforms, velocity and gravity weight of a human; bits 56 and
// 57 gate the transform and speeds of one foot each.
constexpr uint32_t kRootBit = 0, kLeftFootBit = 56, kRightFootBit = 57;

float4 T(const xform& x)
{
    return math::Load(x.t);
}

void SetT(xform& x, const float4& t)
{
    x.t = math::float3(t.x, t.y, t.z);
}

float4 Xyz(const float4& v)
{
    return float4(v.x, v.y, v.z, 0.0f);
}

float4 Lerp(const float4& a, const float4& b, float w)
{
    return a + (b - a) * w;
}

// The group's transform from per-entry values v(j, absent).
template<class Value>
xform GroupTransform(const ClipMuscleConstant& constant, int32_t group, Value v)
{
    // An index of -1 means that no curve drives the entry. The defaults are 0, but 1 for the
    // quaternion's w, so a group without curves yields the identity.
    auto entry = [&](int32_t j, float absent)
    {
        const int32_t k = constant.m_IndexArray[group + j];
        return k == -1 ? absent : v(k, absent);
    };
    xform x;
    x.t = math::float3(entry(0, 0.0f), entry(1, 0.0f), entry(2, 0.0f));
    x.q = math::Normalize4(float4(entry(3, 0.0f), entry(4, 0.0f), entry(5, 0.0f), entry(6, 1.0f)));
    x.s = math::float3(1.0f, 1.0f, 1.0f);
    return x;
}

// A transform weighted by w: its translation and rotation vector scaled.
xform Weighted(const xform& x, float w)
{
    xform r;
    SetT(r, T(x) * w);
    // Scaling xyz while keeping w scales the tangent of the half angle, not the angle itself.
    // Weight 0 gives the identity and weight 1 the full rotation; a 90 degree turn at 0.5 has
    // tangent 0.5 and becomes about 53 degrees.
    r.q = math::Normalize4(float4(x.q.x * w, x.q.y * w, x.q.z * w, x.q.w));
    return r;
}

xform WithUnitScale(xform x)
{
    x.s = math::float3(1.0f, 1.0f, 1.0f);
    return x;
}

// Reflects across the plane x = 0: the x translation changes sign, and so do the rotation parts
// about y and z, while the part about x is unchanged.
void Mirror(xform& x)
{
    x.t.x = -x.t.x;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
}

// xyz / w, dividing by 1e-6 when |w| is below it.
float4 RotationVector(const float4& q)
{
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    // The result is the rotation axis times the tangent of the half angle. The division cancels
    // the sign of the quaternion, so q and -q give the same vector outside the clamped range.
    return Xyz(q) * (1.0f / w);
}

int32_t CycleDifference(float cycles)
{
    // Only NaN differs from itself; it counts as no cycle crossed.
    if (!(cycles == cycles))
        return 0;
    if (cycles > 2147483647.0f)
        return INT32_MAX;
    if (cycles < -2147483647.0f)
        return -INT32_MAX;
    return int32_t(cycles);
}

bool Selected(bool root, bool human, const HumanPoseMask& mask)
{
    return root || (human && HumanPoseMaskIsSet(mask, kRootBit));
}

// q and -q are the same rotation, but mixing opposite signs would take the long way round or
// cancel out. The sign nearer to the reference is used; a zero reference leaves q as it is.
float4 SameHemisphere(const float4& reference, const float4& q)
{
    return math::Dot4(reference, q) < 0.0f ? -q : q;
}

// Applies `op` to each transform the selections name: the four root-motion
// transforms, then the target root and the feet per mask bit.
template<class Op>
void ForSelectedTransforms(MotionOutput& a, const MotionOutput& b, bool root, bool human, const HumanPoseMask& mask,
                           Op op)
{
    if (Selected(root, human, mask))
    {
        op(a.m_RootX, b.m_RootX);
        op(a.m_MotionX, b.m_MotionX);
        op(a.m_MotionStartX, b.m_MotionStartX);
        op(a.m_MotionStopX, b.m_MotionStopX);
    }
    if (!human)
        return;
    if (HumanPoseMaskIsSet(mask, kRootBit))
        op(a.m_TargetRootX, b.m_TargetRootX);
    if (HumanPoseMaskIsSet(mask, kLeftFootBit))
        op(a.m_LeftFootX, b.m_LeftFootX);
    if (HumanPoseMaskIsSet(mask, kRightFootBit))
        op(a.m_RightFootX, b.m_RightFootX);
}

// Foot speeds are mixed by maximum, not by weight, so a source with a small weight still
// contributes its full speed.
void MaxFootSpeeds(MotionOutput& a, const MotionOutput& b, bool human, const HumanPoseMask& mask)
{
    if (!human)
        return;
    if (HumanPoseMaskIsSet(mask, kLeftFootBit))
    {
        a.m_LeftFootSpeedT = std::fmax(a.m_LeftFootSpeedT, b.m_LeftFootSpeedT);
        a.m_LeftFootSpeedQ = std::fmax(a.m_LeftFootSpeedQ, b.m_LeftFootSpeedQ);
    }
    if (HumanPoseMaskIsSet(mask, kRightFootBit))
    {
        a.m_RightFootSpeedT = std::fmax(a.m_RightFootSpeedT, b.m_RightFootSpeedT);
        a.m_RightFootSpeedQ = std::fmax(a.m_RightFootSpeedQ, b.m_RightFootSpeedQ);
    }
}

// Divides by the step, so the caller has to rule out 0 first. The angular speed is in radians per
// unit of time.
void FootSpeeds(const xform& foot, float step, float& speedT, float& speedQ)
{
    speedT = math::Length3(T(foot)) / step;
    speedQ = math::Length3(AnglesFromTanHalf(RotationVector(foot.q))) / step;
}
} // namespace

// Reads values without a bounds test, so the array must hold an entry for every curve number the
// group's index entries name. The start and stop variants below do test their count and fall back
// to the default.
xform TransformFromClipValues(const ClipMuscleConstant& constant, const float* values, int32_t group)
{
    return GroupTransform(constant, group, [&](int32_t k, float) { return values[k]; });
}

xform TransformFromClipStart(const ClipMuscleConstant& constant, int32_t group)
{
    return GroupTransform(
        constant, group,
        [&](int32_t k, float absent)
        { return uint32_t(k) < constant.m_ValueArrayDeltaCount ? constant.m_ValueArrayDelta[k].m_Start : absent; });
}

xform TransformFromClipStop(const ClipMuscleConstant& constant, int32_t group)
{
    return GroupTransform(
        constant, group,
        [&](int32_t k, float absent)
        { return uint32_t(k) < constant.m_ValueArrayDeltaCount ? constant.m_ValueArrayDelta[k].m_Stop : absent; });
}

float TanHalfAngle(float angle)
{
    const float turns = angle / math::kTwoPi;
    // Removes the nearest whole number of turns, leaving an angle within half a turn of 0: 270
    // degrees is 0.75 turns, becomes -0.25, and so gives the tangent of -45 degrees, -1.
    const float wrapped = (turns - std::nearbyint(turns)) * math::kTwoPi;
    float half = 0.5f * wrapped;
    // Stops just short of a quarter turn, where the cosine in the divisor would reach 0.
    half = half > 1.5707954f ? 1.5707954f : (half < -1.5707954f ? -1.5707954f : half);
    return math::PolySin(half) / math::PolyCos(half);
}

float4 AnglesFromTanHalf(const float4& v)
{
    return float4(2.0f * math::PolyAtan(v.x), 2.0f * math::PolyAtan(v.y), 2.0f * math::PolyAtan(v.z), 0.0f);
}

// Keeps only the turn about the vertical axis. It finds where q carries the up vector, builds the
// shortest rotation that brings it back upright and applies that after q. A pure 90 degree pitch
// about x carries up to +z, is undone completely and leaves the identity.
float4 LevelRotation(const float4& q)
{
    const float4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 u = math::QuatRotate(q, up);
    // Cross product and length plus dot product form an unnormalized shortest-arc quaternion; its
    // length drops out in the final normalization.
    float4 f = math::Cross(u, up);
    f.w = math::Length3(u) + u.y;
    const float4 p = math::QuatMul(f, q);
    // The product leaves the up vector in place, so x and z hold nothing but rounding error.
    return math::Normalize4(float4(0.0f, p.y, 0.0f, p.w));
}

xform SelectTransform(bool first, const xform& a, const xform& b)
{
    return first ? a : b;
}

// Raises a transform to the power n by repeated squaring, in at most 31 rounds: for n = 5, binary
// 101, it combines the first and the fourth power. A count of 0 or below gives the identity. Scale
// is reset to 1 so that it cannot compound.
xform TransformPower(const xform& delta, int64_t n)
{
    n = n < 0 ? 0 : (n > INT32_MAX ? INT32_MAX : n);
    xform result;
    xform base = WithUnitScale(delta);
    while (n != 0)
    {
        if ((n & 1) != 0)
            result = ComposeXform(result, base);
        base = ComposeXform(base, base);
        n >>= 1;
    }
    return WithUnitScale(result);
}

// Puts the motion of n whole cycles in front of source. With no rotation, a start at x = 0, a stop
// at x = 2 and n = 3, a source at 0.5 moves to 6.5; with n = -1 and a speed of 0 or more it moves
// to -1.5.
xform AddLoopCycles(const xform& source, const xform& start, const xform& stop, int32_t n, float speed)
{
    if (n == 0)
        return source;
    // The cycle's motion is reversed when exactly one of n and speed is negative.
    const bool flip = (n < 0) != (speed < 0.0f);
    const xform& a = flip ? stop : start;
    const xform& b = flip ? start : stop;
    // The count is widened before its sign is dropped, since the lowest int32 has no positive
    // counterpart.
    const xform power = TransformPower(InverseComposeXform(a, b), std::llabs(int64_t(n)));
    return ComposeXform(power, source);
}

float4 SetLinearVelocityFromTranslation(const float4& t, float step)
{
    return step == 0.0f ? float4() : Xyz(t) * (1.0f / step);
}

// Expects w of 0 or more, because the angle is taken from the length of xyz alone. A 90 degree
// turn over a step of 0.5 has length 0.707, half angle pi/4 and a result of length pi.
float4 SetAngularVelocityFromRotation(const float4& rotation, float step)
{
    if (step == 0.0f)
        return float4();
    const float4 q = math::Normalize4(rotation);
    const float v = math::Length3(q);
    if (v == 0.0f)
        return float4();
    // This is the arcsine of v written as an arctangent; at v = 1 the square root would be 0, so
    // the quarter turn is returned directly.
    const float half = v >= 1.0f ? math::kHalfPi : math::PolyAtan(v / std::sqrt(1.0f - v * v));
    return Xyz(q) * (2.0f * half / v / step);
}

float4 TranslationFromLinearVelocity(const float4& linear, float step)
{
    return Xyz(linear) * step;
}

float4 RotationFromAngularVelocity(const float4& angular, float step)
{
    const float4 a = Xyz(angular) * step;
    const float theta = math::Length3(a);
    if (theta == 0.0f)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    // Dividing by theta normalizes the axis in the same step that scales it by the sine of the
    // half angle; this is why a zero angle returns early.
    const float4 axis = a * (std::sin(0.5f * theta) / theta);
    return float4(axis.x, axis.y, axis.z, std::cos(0.5f * theta));
}

// m_DeltaTime must be set before the call. A step of 0 stores zero velocities, from which
// DeltaFromVelocity returns no movement.
void SetVelocityFromDelta(MotionVelocity& velocity, const xform& delta)
{
    velocity.m_Linear = SetLinearVelocityFromTranslation(T(delta), velocity.m_DeltaTime);
    velocity.m_Angular = SetAngularVelocityFromRotation(delta.q, velocity.m_DeltaTime);
}

xform DeltaFromVelocity(const MotionVelocity& velocity)
{
    xform delta;
    SetT(delta, TranslationFromLinearVelocity(velocity.m_Linear, velocity.m_DeltaTime));
    delta.q = RotationFromAngularVelocity(velocity.m_Angular, velocity.m_DeltaTime);
    return delta;
}

void MotionOutputReset(MotionOutput& output)
{
    output = MotionOutput();
}

// Prepares a record as the start of an accumulation, unlike MotionOutputReset, which restores the
// defaults. The time step is carried over because copying, blending and accumulating never write
// it.
void MotionOutputClear(MotionOutput& output)
{
    const float step = output.m_Velocity.m_DeltaTime;
    output = MotionOutput();
    output.m_Velocity.m_DeltaTime = step;
    xform cleared;
    // A zero quaternion adds nothing to the weighted sum, where an identity would pull the result
    // towards no rotation. It is not a valid rotation until MotionOutputFinalize has run.
    cleared.q = float4();
    for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX,
                     &output.m_LeftFootX, &output.m_RightFootX, &output.m_TargetRootX})
        *x = cleared;
}

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool root, bool human,
                      const HumanPoseMask& mask)
{
    if (Selected(root, human, mask))
    {
        destination.m_Velocity.m_Linear = source.m_Velocity.m_Linear;
        destination.m_Velocity.m_Angular = source.m_Velocity.m_Angular;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    ForSelectedTransforms(destination, source, root, human, mask, [](xform& a, const xform& b) { a = b; });
    if (!human)
        return;
    if (HumanPoseMaskIsSet(mask, kLeftFootBit))
    {
        destination.m_LeftFootSpeedT = source.m_LeftFootSpeedT;
        destination.m_LeftFootSpeedQ = source.m_LeftFootSpeedQ;
    }
    if (HumanPoseMaskIsSet(mask, kRightFootBit))
    {
        destination.m_RightFootSpeedT = source.m_RightFootSpeedT;
        destination.m_RightFootSpeedQ = source.m_RightFootSpeedQ;
    }
    // Depends on human alone, not on a mask bit.
    destination.m_HorizontalWeight = source.m_HorizontalWeight;
}

void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, float w, bool root, bool human,
                       const HumanPoseMask& mask)
{
    // At full weight the source replaces the selected parts, foot speeds included; below it the
    // foot speeds keep the larger value.
    if (w >= 1.0f)
    {
        MotionOutputCopy(destination, source, root, human, mask);
        return;
    }
    if (Selected(root, human, mask))
    {
        destination.m_Velocity.m_Linear = Lerp(destination.m_Velocity.m_Linear, source.m_Velocity.m_Linear, w);
        destination.m_Velocity.m_Angular = Lerp(destination.m_Velocity.m_Angular, source.m_Velocity.m_Angular, w);
        destination.m_GravityWeight += (source.m_GravityWeight - destination.m_GravityWeight) * w;
    }
    ForSelectedTransforms(destination, source, root, human, mask,
                          [w](xform& a, const xform& b)
                          {
                              SetT(a, Lerp(T(a), T(b), w));
                              a.s = math::Store3(Lerp(math::Load(a.s), math::Load(b.s), w));
                              // Quaternions are interpolated linearly along the shorter way and
                              // brought back to unit length.
                              a.q = math::Normalize4(Lerp(a.q, SameHemisphere(a.q, b.q), w));
                          });
    MaxFootSpeeds(destination, source, human, mask);
    if (human)
        destination.m_HorizontalWeight += (source.m_HorizontalWeight - destination.m_HorizontalWeight) * w;
}

// Adds one weighted source to a sum begun with MotionOutputClear. The quaternions lose their unit
// length here, so the sum is usable only after MotionOutputFinalize with the total of the weights.
// Scale is left alone.
void MotionOutputAccumulate(MotionOutput& sum, const MotionOutput& source, float w, bool root, bool human,
                            const HumanPoseMask& mask)
{
    if (Selected(root, human, mask))
    {
        sum.m_Velocity.m_Linear = sum.m_Velocity.m_Linear + Xyz(source.m_Velocity.m_Linear) * w;
        sum.m_Velocity.m_Angular = sum.m_Velocity.m_Angular + Xyz(source.m_Velocity.m_Angular) * w;
        sum.m_GravityWeight += source.m_GravityWeight * w;
    }
    ForSelectedTransforms(sum, source, root, human, mask,
                          [w](xform& a, const xform& b)
                          {
                              SetT(a, T(a) + Xyz(T(b)) * w);
                              a.q = a.q + SameHemisphere(a.q, b.q) * w;
                          });
    MaxFootSpeeds(sum, source, human, mask);
    if (human)
        sum.m_HorizontalWeight += source.m_HorizontalWeight * w;
}

// Closes an accumulation. The gravity and horizontal weights become averages, while translations
// and velocities stay plain weighted sums, so a total below 1 weakens them.
void MotionOutputFinalize(MotionOutput& sum, bool root, bool human, const HumanPoseMask& mask, float& totalWeight)
{
    const float w = totalWeight;
    if (Selected(root, human, mask) && w > 0.0f)
        sum.m_GravityWeight /= w;
    // The weight missing to 1 is filled with the identity rotation: a total of 0.6 adds 0.4 to w.
    // With nothing accumulated the fill is 1, which turns the zero quaternion into the identity.
    const float fill = w > 1.0f ? 0.0f : (w < 0.0f ? 1.0f : 1.0f - w);
    ForSelectedTransforms(sum, sum, root, human, mask,
                          [fill](xform& a, const xform&) { a.q = math::Normalize4(a.q + float4(0, 0, 0, fill)); });
    if (human && w > 0.0f)
        sum.m_HorizontalWeight /= w;
}

// previous and current hold the curve values sampled at the input's two times. The order of the
// stages matters: the motion frame is adjusted, the body root is taken relative to it, cycles are
// added, the step's delta is formed, and mirroring comes last before the results are stored.
void ComputeClipMotion(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* previous,
                       const float* current, MotionOutput& out, bool human)
{
    const bool hasMotion = ClipHasMotionCurves(constant);
    const bool hasRoot = ClipHasRootCurves(constant) || human;
    // Done before the early return, so a clip without motion still leaves a defined output.
    MotionOutputReset(out);
    const float length = constant.m_StopTime - constant.m_StartTime;
    // A clip of no length moves nothing.
    if ((!hasMotion && !hasRoot) || !(length > 0.0f))
        return;
    const bool rootCurves = !hasMotion;
    const bool mirror = constant.m_Mirror != input.m_Mirror;

    const float offset = constant.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_NormalizedTime < 0.0f;
    float nPrev, cPrev, nCur, cCur;
    ComputeClipTime(input.m_PreviousNormalizedTime, constant.m_StartTime, constant.m_StopTime, offset,
                    constant.m_LoopTime, input.m_Speed, nPrev, cPrev, negative);
    ComputeClipTime(input.m_NormalizedTime, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime,
                    input.m_Speed, nCur, cCur, negative);

    const xform rootPrev = TransformFromClipValues(constant, previous, kClipRootGroup);
    const xform rootCur = TransformFromClipValues(constant, current, kClipRootGroup);
    xform leftPrev, leftCur, rightPrev, rightCur;
    if (human)
    {
        leftPrev = TransformFromClipValues(constant, previous, kClipLeftFootGroup);
        leftCur = TransformFromClipValues(constant, current, kClipLeftFootGroup);
        rightPrev = TransformFromClipValues(constant, previous, kClipRightFootGroup);
        rightCur = TransformFromClipValues(constant, current, kClipRightFootGroup);
    }

    // Motion curves, when present, define the motion frame; otherwise it is derived from the body
    // root by the adjustments below.
    const int32_t group = hasMotion ? kClipMotionGroup : kClipRootGroup;
    xform start = TransformFromClipStart(constant, group);
    xform stop = TransformFromClipStop(constant, group);
    xform prev = hasMotion ? TransformFromClipValues(constant, previous, group) : rootPrev;
    xform cur = hasMotion ? TransformFromClipValues(constant, current, group) : rootCur;
    out.m_HorizontalWeight = 1.0f;
    if (rootCurves)
    {
        // Only the heading goes into the motion frame; the body's tilt stays in the root relative
        // to it.
        for (xform* x : {&start, &stop, &prev, &cur})
            x->q = LevelRotation(x->q);
        if (human && constant.m_HeightFromFeet)
        {
            // Lowers the frame to the lowest of the body root and the two feet.
            auto lowest = [](xform& x, const xform& left, const xform& right)
            { x.t.y = std::fmin(x.t.y, std::fmin(left.t.y, right.t.y)); };
            lowest(start, ComposeXform(constant.m_StartX, constant.m_LeftFootStartX),
                   ComposeXform(constant.m_StartX, constant.m_RightFootStartX));
            lowest(stop, ComposeXform(constant.m_StopX, constant.m_LeftFootStartX),
                   ComposeXform(constant.m_StopX, constant.m_RightFootStartX));
            lowest(prev, leftPrev, rightPrev);
            lowest(cur, leftCur, rightCur);
        }
        float4 shift(0.0f, constant.m_Level, 0.0f, 0.0f);
        // The offset is an angle in radians; (0, tan(a/2), 0, 1) normalized is the turn by a about
        // the vertical axis.
        float4 orientation = math::Normalize4(float4(0.0f, TanHalfAngle(constant.m_OrientationOffsetY), 0.0f, 1.0f));
        // Puts the start exactly at m_Level: with a start height of 0.9 and a level of 0.1 the
        // shift is -0.8, and a sampled height of 1.0 becomes 0.2.
        if (constant.m_KeepOriginalPositionY)
            shift.y = constant.m_Level - start.t.y;
        if (constant.m_KeepOriginalPositionXZ)
        {
            shift.x = -start.t.x;
            shift.z = -start.t.z;
        }
        // Cancels the start's heading, so the clip begins facing the offset direction.
        if (constant.m_KeepOriginalOrientation)
            orientation = math::Normalize4(math::QuatMul(orientation, math::QuatConj(start.q)));
        for (xform* x : {&start, &stop, &prev, &cur})
        {
            SetT(*x, T(*x) + shift);
            x->q = math::Normalize4(math::QuatMul(orientation, x->q));
        }
        // A pinned component equals the start's at every time, so the motion frame does not move
        // in it. The movement is not lost: it remains in the body root relative to the frame,
        // computed next.
        for (xform* x : {&stop, &prev, &cur})
        {
            if (constant.m_LoopBlendOrientation)
                x->q = start.q;
            if (constant.m_LoopBlendPositionY)
                x->t.y = start.t.y;
            if (constant.m_LoopBlendPositionXZ)
            {
                x->t.x = start.t.x;
                x->t.z = start.t.z;
            }
        }
        if (constant.m_LoopBlendPositionXZ)
            out.m_HorizontalWeight = 0.0f;
    }

    // Has to follow the adjustments above and precede the adding of cycles to cur, since rootCur
    // is the plain sample within one cycle.
    xform rootCurRel = WithUnitScale(InverseComposeXform(cur, rootCur));
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // The loop's mismatch: what takes the stop's root back to the start's.
        const xform mismatch = InverseComposeXform(InverseComposeXform(stop, constant.m_StopX),
                                                   InverseComposeXform(start, constant.m_StartX));
        // The correction grows with the position in the cycle, from nothing at the start to the
        // full mismatch at the stop, where the relative root then equals the start's.
        rootCurRel = ComposeXform(rootCurRel, Weighted(mismatch, nCur));
    }
    // The foot samples contain no added cycles, so they need the frame as it is before cycles are
    // accumulated into cur.
    const xform curForFeet = cur;

    xform delta;
    if (constant.m_LoopTime)
    {
        // Moves the current frame ahead by the cycles crossed since the previous time. In a cycle
        // 2 units long, going from 1.9 to 0.1 of the next cycle gives 2.1 and a delta of 0.2
        // instead of -1.8.
        const xform curAbs = AddLoopCycles(cur, start, stop, CycleDifference(cCur - cPrev), input.m_Speed);
        delta = InverseComposeXform(prev, curAbs);
        // Speed is passed as 0 so that the sign of the cycle count alone picks the direction.
        if (input.m_AccumulateCycles)
            cur = AddLoopCycles(cur, start, stop, CycleDifference(cCur), 0.0f);
    }
    else if (input.m_PreviousNormalizedTime != input.m_NormalizedTime)
        delta = InverseComposeXform(prev, cur);
    float4 r = RotationVector(delta.q);
    if (rootCurves)
    {
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
        // A frame taken from the body root turns only about the vertical axis, so whatever else is
        // in the delta is rounding error.
        r = constant.m_LoopBlendOrientation ? float4() : float4(0.0f, r.y, 0.0f, 0.0f);
    }
    // Rebuilding from the half-angle tangents with w = 1 gives a positive w, which
    // SetAngularVelocityFromRotation relies on.
    delta.q = math::Normalize4(float4(r.x, r.y, r.z, 1.0f));

    xform leftPrevRel = InverseComposeXform(prev, leftPrev), leftCurRel = InverseComposeXform(curForFeet, leftCur);
    xform rightPrevRel = InverseComposeXform(prev, rightPrev), rightCurRel = InverseComposeXform(curForFeet, rightCur);
    if (human && mirror)
    {
        // Everything read from here on is mirrored together; prev and curForFeet are no longer
        // needed.
        for (xform* x :
             {&delta, &cur, &start, &stop, &rootCurRel, &leftPrevRel, &leftCurRel, &rightPrevRel, &rightCurRel})
            Mirror(*x);
        // The reflected path of one foot belongs to the other.
        std::swap(leftPrevRel, rightPrevRel);
        std::swap(leftCurRel, rightCurRel);
    }

    const float speed = std::fabs(input.m_Speed);
    // Converts the normalized step to playing time: 0.1 of a clip of length 2 at speed 2 takes
    // 0.1. The magnitude of speed is used, so the step's sign follows the normalized time. A speed
    // of 0 gives step 0 and with it zero velocities.
    out.m_Velocity.m_DeltaTime =
        speed == 0.0f ? 0.0f : (input.m_NormalizedTime - input.m_PreviousNormalizedTime) * length / speed;
    SetVelocityFromDelta(out.m_Velocity, delta);

    out.m_RootX = rootCurRel;
    // Expresses the motion from the start frame, which itself becomes the identity.
    if (input.m_RelativeToStart)
    {
        out.m_MotionX = InverseComposeXform(start, cur);
        out.m_MotionStartX = xform();
        out.m_MotionStopX = InverseComposeXform(start, stop);
    }
    else
    {
        out.m_MotionX = cur;
        out.m_MotionStartX = start;
        out.m_MotionStopX = stop;
    }

    const float step = out.m_Velocity.m_DeltaTime;
    if (human && step != 0.0f)
    {
        // The foot's movement over the step, seen from its own previous position and including the
        // motion of the frame. A foot that stays planted while the body moves gives nearly the
        // identity, hence a speed near 0.
        out.m_LeftFootX = InverseComposeXform(leftPrevRel, ComposeXform(delta, leftCurRel));
        out.m_RightFootX = InverseComposeXform(rightPrevRel, ComposeXform(delta, rightCurRel));
        FootSpeeds(out.m_LeftFootX, step, out.m_LeftFootSpeedT, out.m_LeftFootSpeedQ);
        FootSpeeds(out.m_RightFootX, step, out.m_RightFootSpeedT, out.m_RightFootSpeedQ);
    }
}

// Expects motion to come from ComputeClipMotion with the same constant and input, since the loop
// position and the mirroring are worked out here again by the same rules.
void GetClipHumanPose(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* values,
                      const MotionOutput& motion, HumanPose& pose)
{
    float normalized, cycle;
    ComputeClipTime(input.m_NormalizedTime, constant.m_StartTime, constant.m_StopTime,
                    constant.m_CycleOffset + input.m_CycleOffset, constant.m_LoopTime, input.m_Speed, normalized, cycle,
                    input.m_NormalizedTime < 0.0f);
    const bool mirror = constant.m_Mirror != input.m_Mirror;
    HumanPoseFromClipValues(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose weighted, sampled = pose;
        // Adds the clip's delta pose in proportion to the position in the cycle, so the correction
        // is 0 at the start and complete at the end.
        HumanPoseWeight(weighted, constant.m_DeltaPose, normalized);
        HumanPoseAdd(pose, sampled, weighted);
    }
    if (mirror)
        HumanPoseMirror(pose);
    // Set after the mirroring, because ComputeClipMotion has already mirrored this root for a
    // human; an earlier assignment would reflect it twice.
    pose.m_RootX = motion.m_RootX;
    // Composed last, so that the goals follow the replaced root and not the sampled one.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = ComposeXform(pose.m_RootX, goal.m_X);
}
