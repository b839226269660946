/*
 * Measures limbs from joint positions in the global pose and leaves the limb's new shape in the
 * local pose. Stretching changes local translations only; the solver then refreshes the middle and
 * end joints from them, so a stretch takes effect when it runs before the solve. The solver and
 * the hint step both turn the top joint through ArcRotation and TurnTop. The solver's last blend
 * changes only the top joint's local rotation, so the global pose must be recomputed before the
 * hint step measures it.
 */
#include "Runtime/Animation/Core/LimbIK.h"

#include <cmath>

#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float4;

namespace
{
constexpr float kShortestSegment = 1e-6f;

float4 PositionOf(const SkeletonPose& pose, int32_t node)
{
    float4 p = math::Load(pose.m_X[node].t);
    p.w = 0.0f;
    return p;
}

// The shortest turn of `from` onto `to`, its vector part scaled by `amount`,
// normalised.
float4 ArcRotation(const float4& from, const float4& to, float amount)
{
    // The inputs need not be unit length, since the cross product and w both scale with the
    // product of their lengths. `amount` scales the tangent of half the angle, not the angle: for
    // X onto Y, 1 turns 90 degrees and 0.5 about 53.
    float4 arc = math::Cross(from, to) * amount;
    arc.w = std::sqrt(math::Dot3(from, from) * math::Dot3(to, to)) + math::Dot3(from, to);
    return math::Normalize4(arc);
}

// Turns the top joint's global rotation by `rotation` and recomputes its
// local one.
void TurnTop(const Skeleton& skeleton, int32_t top, const float4& rotation, SkeletonPose& local, SkeletonPose& global)
{
    // Multiplying on the left turns about global axes. Only this joint is updated; the global
    // entries of the joints below it keep their old values.
    global.m_X[top].q = math::Normalize4(math::QuatMul(rotation, global.m_X[top].q));
    SkeletonPoseComputeLocal(skeleton, global, local, top, top);
}

bool SegmentsUsable(const SkeletonPose& global, int32_t top, int32_t middle, int32_t end)
{
    const float4 a = PositionOf(global, top), b = PositionOf(global, middle), c = PositionOf(global, end);
    return math::Length3(b - a) >= kShortestSegment && math::Length3(c - b) >= kShortestSegment;
}

// The same-hemisphere form of `other` for a blend with `q`.
float4 Aligned(const float4& q, const float4& other)
{
    // q and -q are the same rotation, but a component-wise blend between opposite signs would take
    // the long way round.
    return math::Dot4(q, other) < 0.0f ? -other : other;
}
} // namespace

float TriangleAngle(float a, float b, float c)
{
    if (a < kShortestSegment || b < kShortestSegment)
        return 0.0f;
    // Law of cosines, clamped because rounding can push the cosine past 1. For a = b = 1 and c =
    // 1.732, k is -0.5 and t is 1.732; as t exceeds 1 the arctangent is taken of 1/t, giving 60
    // degrees, and the negative k turns that into 120.
    float k = (b * b + a * a - c * c) / (a * b) / 2.0f;
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    const float t = std::fabs(std::sqrt(1.0f - k * k) / k);
    const float angle = t > 1.0f ? math::kHalfPi - math::PolyAtan(math::RcpRefined(t)) : math::PolyAtan(t);
    return std::signbit(k) ? math::kPi - angle : angle;
}

float4 TriangleAngle(const float4& a, const float4& b, const float4& c)
{
    return float4(TriangleAngle(a.x, b.x, c.x), TriangleAngle(a.y, b.y, c.y), TriangleAngle(a.z, b.z, c.z),
                  TriangleAngle(a.w, b.w, c.w));
}

void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float stretch,
                 SkeletonPose& local, SkeletonPose& global)
{
    (void)skeleton;
    if (!SegmentsUsable(global, top, middle, end))
        return;
    const float4 a = PositionOf(global, top), b = PositionOf(global, middle), c = PositionOf(global, end);
    float4 target = goal;
    target.w = 0.0f;
    const float reach = math::Length3(target - a) / (math::Length3(b - a) + math::Length3(c - b));
    if (!(reach > 1.0f - stretch))
        return;
    // x runs from 0 at reach 1 - stretch to 1 at 1 + stretch. With stretch 0.05 and reach 1, x is
    // 0.5 and the factor 1.0125. With stretch 0 the division gives infinity, which clamps to 1 and
    // leaves a factor of 1.
    float x = (reach - (1.0f - stretch)) / (2.0f * stretch);
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    const float factor = 1.0f + stretch * x * x;
    for (int32_t node : {middle, end})
    {
        math::float3& t = local.m_X[node].t;
        t.x *= factor;
        t.y *= factor;
        t.z *= factor;
    }
}

void SolveTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal,
                    float weight, SkeletonPose& local, SkeletonPose& global)
{
    if (!SegmentsUsable(global, top, middle, end))
        return;
    const float4 topBefore = local.m_X[top].q;
    const float4 middleBefore = local.m_X[middle].q;

    // Flatten the middle joint: keep its first muscle, clear the second,
    // reduce the third to 90 %.
    const float4 muscles =
        SkeletonGetMusclesFromLocalRotation(skeleton, local, middle) * float4(1.0f, 0.0f, 0.9f, 0.0f);
    SkeletonSetLocalRotationFromMuscles(skeleton, local, muscles, middle);
    // The angles below are measured on global positions, so these must reflect the flattened
    // middle joint first.
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    float4 target = goal;
    target.w = 0.0f;
    const float4 a = PositionOf(global, top), b = PositionOf(global, middle), c = PositionOf(global, end);
    const float upper = math::Length3(b - a), lower = math::Length3(c - b);
    const float current = TriangleAngle(upper, lower, math::Length3(c - a));
    const float wanted = TriangleAngle(upper, lower, math::Length3(target - a));

    // Bend about the limb plane's normal (zero for a straight limb).
    const float4 normal = math::Normalize3(math::Cross(b - a, c - b));
    // A positive turn about the normal closes the joint, so the turn is the current angle minus
    // the wanted one: from 170 to 90 degrees it is 80, and the quaternion takes half, 40.
    const float half = (current - wanted) * 0.5f;
    float4 bend = normal * math::PolySin(half);
    bend.w = math::PolyCos(half);
    global.m_X[middle].q = math::Normalize4(math::QuatMul(bend, global.m_X[middle].q));
    SkeletonPoseComputeLocal(skeleton, global, local, middle, middle);

    const float4 solved = Aligned(middleBefore, local.m_X[middle].q);
    local.m_X[middle].q = math::Normalize4(middleBefore + (solved - middleBefore) * weight);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    // Aim the top joint at the goal.
    TurnTop(skeleton, top, ArcRotation(PositionOf(global, end) - a, target - a, 1.0f), local, global);

    // (1 - weight)^4 of the way back to the top joint's previous rotation.
    float exponent = 4.0f * math::Log2Approx(1.0f - weight);
    // The clamp keeps the exponent finite at weight 1, where the logarithm heads for minus
    // infinity and almost nothing of the old rotation should remain. At weight 0.5 the exponent is
    // -4, so 1/16 of the way back is taken.
    exponent = exponent < -127.0f ? -127.0f : exponent;
    const float back = math::Exp2Approx(exponent);
    const float4 aimed = local.m_X[top].q;
    const float4 previous = Aligned(aimed, topBefore);
    local.m_X[top].q = math::Normalize4(aimed + (previous - aimed) * back);
}

void AdjustLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                    float weight, SkeletonPose& local, SkeletonPose& global, float threshold)
{
    const float4 a = PositionOf(global, top), b = PositionOf(global, middle), c = PositionOf(global, end);
    if (!(math::Length3(c - a) > 0.0f))
        return;
    const float4 axis = math::Normalize3(c - a);
    float4 target = hint;
    target.w = 0.0f;
    const float4 toMiddle = b - a, toHint = target - a;
    // Both offsets are perpendicular to the line from top to end, so the turn between them is
    // about that line and the end joint stays where it is.
    const float4 middleOffset = toMiddle - axis * math::Dot3(toMiddle, axis);
    const float4 hintOffset = toHint - axis * math::Dot3(toHint, axis);
    const float middleDistance = math::Length3(middleOffset);
    // A hint whose offset from the line is rounding noise (below 1e-5 of its
    // distance from the top joint) lies on the line: its direction would be
    // arbitrary.
    if (!(middleDistance > 0.0f) || !(math::Length3(hintOffset) > 1e-5f * math::Length3(toHint)))
        return;
    const float least = (math::Length3(c - b) + math::Length3(b - a)) * threshold;
    if (!(middleDistance > least))
        return;
    // With a limb length of 1 and a threshold of 0.05, a middle joint 0.075 off the line gets a
    // fade of 0.5, and one 0.1 off gets the full turn.
    const float fade =
        middleDistance > 2.0f * least ? 1.0f : 1.0f - (2.0f * least - middleDistance) / (2.0f * least - least);
    TurnTop(skeleton, top, ArcRotation(middleOffset, hintOffset, fade * weight), local, global);
}

void AlignBoneAxis(const Skeleton& skeleton, const float4& referenceRotation, float4& rotation, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
        return;
    const float4 post = skeleton.m_AxesArray[axesId].m_PostQ;
    auto xAxisOf = [&post](const float4& q)
    {
        // The return value is the first column of the rotation matrix of q times post, which is
        // the bone's main axis in the space q is given in.
        const float4 r = math::Normalize4(math::QuatMul(q, post));
        return float4(1.0f - 2.0f * (r.y * r.y + r.z * r.z), 2.0f * (r.x * r.y + r.w * r.z),
                      2.0f * (r.x * r.z - r.w * r.y), 0.0f);
    };
    const float4 wanted = xAxisOf(referenceRotation);
    const float4 current = xAxisOf(rotation);
    // The shortest turn carries one axis onto the other without adding twist about it. Both
    // rotations must be expressed in the same space.
    rotation = math::Normalize4(math::QuatMul(ArcRotation(current, wanted, 1.0f), rotation));
}

void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                               int32_t node)
{
    AlignBoneAxis(skeleton, referencePose.m_X[node].q, pose.m_X[node].q, node);
}
