/*
 * Converts between a joint's local rotation and its muscle values, and builds the axes data that
 * this conversion relies on. A rotation is first carried into the joint's muscle frame by the pre
 * and post rotations, then split into three angles according to the axes type, and the angles are
 * scaled by the limits; the way back starts from the values and ends with the same two rotations.
 * SetupAxes derives those rotations from a reference pose, so it has to run on a node with axes
 * before its values mean anything.
 */
#include "Runtime/Animation/Core/MuscleSpace.h"

#include <cmath>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/EulerFloat4.h"

using math::float4;

namespace
{
// Each side of zero has its own scale, so 0 stays 0 and either limit maps to magnitude 1. With
// limits -40 and 80, -20 gives -0.5 and 40 gives 0.5. Nothing is clamped, so angles past a limit
// go beyond 1. A zero limit yields 0, and a limit on the wrong side of zero passes the angle
// through.
float LimitProjectOne(float a, float lower, float upper)
{
    if (a < 0.0f)
        return lower < 0.0f ? a / -lower : (lower > 0.0f ? a : 0.0f);
    return upper > 0.0f ? a / upper : (upper < 0.0f ? a : 0.0f);
}

// Reverses LimitProjectOne branch by branch, except that a side whose limit is zero cannot be
// recovered and stays 0.
float LimitUnprojectOne(float v, float lower, float upper)
{
    if (v < 0.0f)
        return lower < 0.0f ? v * -lower : (lower > 0.0f ? v : 0.0f);
    return upper > 0.0f ? v * upper : (upper < 0.0f ? v : 0.0f);
}

float HalfTanOne(float a)
{
    // Wraps the angle into -pi to pi by its magnitude and then restores the sign. For 1.5 pi,
    // shifted is 2.5 pi, the remainder 0.5 pi and the result -0.5 pi, whose half-angle tangent is
    // -1.
    const float shifted = std::fabs(a) + math::kPi;
    const float magnitude = (shifted - math::kTwoPi * std::trunc(shifted / math::kTwoPi)) - math::kPi;
    const float wrapped = std::signbit(a) ? -magnitude : magnitude;
    float h = wrapped * 0.5f;
    // Keeps the half angle just short of a right angle, where the cosine in the division would
    // reach zero.
    h = h < -1.5707954f ? -1.5707954f : (h > 1.5707954f ? 1.5707954f : h);
    return math::PolySin(h) / math::PolyCos(h);
}

float4 WithSigns(const float4& t, const math::float3& sgn)
{
    // A sign of zero counts as positive. Applying the same signs twice restores the input, which
    // lets both conversion directions share this function.
    return float4(sgn.x < 0.0f ? -t.x : t.x, sgn.y < 0.0f ? -t.y : t.y, sgn.z < 0.0f ? -t.z : t.z, t.w);
}

// r / r.w, or r / 1e-6 when |r.w| is below 1e-6.
float4 DivideByW(const float4& r)
{
    const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
    return r * (1.0f / w);
}

const Axes* AxesOfNode(const Skeleton& skeleton, int32_t node)
{
    ORVEX_ASSERT(node >= 0 && uint32_t(node) < skeleton.m_NodeCount);
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    // An id of -1 marks a node without axes; callers handle the null result.
    if (id == -1)
        return nullptr;
    ORVEX_ASSERT(id >= 0 && uint32_t(id) < skeleton.m_AxesCount, "node %d's axes %d out of range", node, id);
    return &skeleton.m_AxesArray[id];
}

float4 ModeAxis(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return float4(1.0f, 0.0f, 0.0f, 0.0f);
    case 2:
        return float4(0.0f, 1.0f, 0.0f, 0.0f);
    case 3:
        return float4(0.0f, 0.0f, 1.0f, 0.0f);
    case -1:
        return float4(-1.0f, 0.0f, 0.0f, 0.0f);
    case -2:
        return float4(0.0f, -1.0f, 0.0f, 0.0f);
    // Covers -3 and also any other value; SetupAxes handles mode 0 before calling.
    default:
        return float4(0.0f, 0.0f, -1.0f, 0.0f);
    }
}
} // namespace

float4 LimitProject(const float4& angles, const Limit& limit)
{
    return float4(LimitProjectOne(angles.x, limit.m_Min.x, limit.m_Max.x),
                  LimitProjectOne(angles.y, limit.m_Min.y, limit.m_Max.y),
                  LimitProjectOne(angles.z, limit.m_Min.z, limit.m_Max.z), 0.0f);
}

float4 LimitUnproject(const float4& values, const Limit& limit)
{
    return float4(LimitUnprojectOne(values.x, limit.m_Min.x, limit.m_Max.x),
                  LimitUnprojectOne(values.y, limit.m_Min.y, limit.m_Max.y),
                  LimitUnprojectOne(values.z, limit.m_Min.z, limit.m_Max.z), 0.0f);
}

float4 HalfTan(const float4& angles)
{
    return float4(HalfTanOne(angles.x), HalfTanOne(angles.y), HalfTanOne(angles.z), HalfTanOne(angles.w));
}

float4 DoubleAtan(const float4& tangents)
{
    // Undoes HalfTan for angles within half a turn: a tangent of 1 becomes 90 degrees, in radians.
    // The fourth component is dropped.
    return float4(2.0f * std::atan(tangents.x), 2.0f * std::atan(tangents.y), 2.0f * std::atan(tangents.z), 0.0f);
}

float4 AxesToMuscleFrame(const float4& q, const Axes& axes)
{
    // MuscleFrameToLocal applies the opposite factors in the opposite order, so the two cancel as
    // long as the pre and post rotations are unit quaternions.
    return math::Normalize4(math::QuatMul(math::QuatMul(math::QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}

float4 MuscleFrameToLocal(const float4& r, const Axes& axes)
{
    return math::Normalize4(math::QuatMul(math::QuatMul(axes.m_PreQ, r), math::QuatConj(axes.m_PostQ)));
}

float4 AxesProject(const float4& q, const Axes& axes)
{
    const float4 r = AxesToMuscleFrame(q, axes);
    if (axes.m_Type == 3)
        return LimitProject(AxesEulerFromQuaternion(r), axes.m_Limit);
    const float4 b = DivideByW(r);
    float4 t(b.x, b.y, b.z, 0.0f);
    if (axes.m_Type == 1 || axes.m_Type == 2)
    {
        const float twist = axes.m_Type == 1 ? 1.0f : -1.0f;
        // Solves the twist and swing mix that AxesUnproject builds for types 1 and 2, which differ
        // only in the order of the two turns. For type 1 with b = (1, 0.5, -0.5) the scale is 0.5,
        // giving t.y = 0.5 and t.z = 0. The signs go on after this step because AxesUnproject
        // applies them before mixing.
        const float scale = 1.0f / (1.0f + b.x * b.x);
        t.y = (b.y - twist * b.x * b.z) * scale;
        t.z = (b.z + twist * b.x * b.y) * scale;
    }
    return LimitProject(DoubleAtan(WithSigns(t, axes.m_Sgn)), axes.m_Limit);
}

float4 AxesUnproject(const float4& values, const Axes& axes)
{
    float4 r;
    if (axes.m_Type == 3)
    {
        const float4 half = values * 0.5f;
        const float cx = math::PolyCos(half.x), sx = math::PolySin(half.x);
        const float cy = math::PolyCos(half.y), sy = math::PolySin(half.y);
        const float cz = math::PolyCos(half.z), sz = math::PolySin(half.z);
        r = float4(cy * sx * cz - sy * cx * sz, sy * cx * cz + cy * sx * sz, cy * cx * sz - sy * sx * cz,
                   cy * cx * cz + sy * sx * sz);
    }
    else
    {
        const float4 t = WithSigns(HalfTan(LimitUnproject(values, axes.m_Limit)), axes.m_Sgn);
        r = float4(t.x, t.y, t.z, 1.0f);
        if (axes.m_Type == 1 || axes.m_Type == 2)
        {
            const float twist = axes.m_Type == 1 ? 1.0f : -1.0f;
            // With w at 1, this is the product of a twist (t.x, 0, 0, 1) and a swing (0, t.y, t.z,
            // 1): swing times twist for type 1, twist times swing for type 2. Both lines must read
            // t, not the r.y just written.
            r.y = t.y + twist * t.x * t.z;
            r.z = t.z - twist * t.x * t.y;
        }
        r = math::Normalize4(r);
    }
    return MuscleFrameToLocal(r, axes);
}

void SkeletonSetLocalRotationFromMuscles(const Skeleton& skeleton, SkeletonPose& pose, const float4& values,
                                         int32_t node)
{
    const Axes* axes = AxesOfNode(skeleton, node);
    // Without axes the values are the quaternion's vector part divided by w, the form
    // SkeletonGetMusclesFromLocalRotation returns for such a node, so setting w to 1 and
    // normalising rebuilds the rotation.
    pose.m_X[node].q =
        axes != nullptr ? AxesUnproject(values, *axes) : math::Normalize4(float4(values.x, values.y, values.z, 1.0f));
}

float4 SkeletonGetMusclesFromLocalRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    const Axes* axes = AxesOfNode(skeleton, node);
    const float4& q = pose.m_X[node].q;
    return axes != nullptr ? AxesProject(q, *axes) : DivideByW(q);
}

float4 QuaternionFromAxes(const float4& xAxis, const float4& yAxis, const float4& zAxis)
{
    // mij: row i of column j.
    const float m00 = xAxis.x, m10 = xAxis.y, m20 = xAxis.z;
    const float m01 = yAxis.x, m11 = yAxis.y, m21 = yAxis.z;
    const float m02 = zAxis.x, m12 = zAxis.y, m22 = zAxis.z;
    float4 q;
    // Expects perpendicular unit axes forming a right-handed frame. The tests pick the branch
    // whose sum starting with 1 is at least 1, so the quaternion never gets close to zero length
    // before it is normalised. For the identity frame the first branch gives (0, 0, 0, 4).
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    }
    else
    {
        if (m11 - m22 >= 0.0f)
            q = float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
        else
            q = float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    }
    return math::Normalize4(q);
}

float4 AxesEulerFromQuaternion(const float4& q)
{
    const float s = 2.0f * (q.x * q.z - q.w * q.y);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
    // s is minus the sine of the Y angle. This branch holds until Y comes within about 0.1 degree
    // of a right angle, where the X and Z angles can no longer be told apart.
    if (s * s < 0.999996f)
    {
        const float x = math::PolyAtan2(2.0f * (q.y * q.z + q.w * q.x), ww - xx - yy + zz);
        const float y = -math::PolyAtan(s / std::sqrt(1.0f - s * s));
        const float z = math::PolyAtan2(2.0f * (q.x * q.y + q.w * q.z), ww + xx - yy - zz);
        return float4(x, y, z, 0.0f);
    }
    const float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    const float y = -math::PolyAtan(clamped / std::sqrt(1.0f - clamped * clamped));
    const float yz = yy + zz;
    // X and Z now turn about the same line, so X takes the whole shared turn and Z is reported as
    // 0. The common factor yz is not negative and does not alter the ratio.
    const float x = math::PolyAtan2(8.0f * q.x * q.w * yz, 4.0f * (ww - xx) * yz);
    return float4(x, y, 0.0f, 0.0f);
}

float4 QuaternionToEulerByOrder(const float4& q, int32_t order)
{
    if (order == 0)
        return AxesEulerFromQuaternion(q);
    const Vector4f angles = QuaternionToEulerFloat4(order, Vector4f(q.x, q.y, q.z, q.w));
    return float4(angles.x, angles.y, angles.z, 0.0f);
}

void SetupAxes(Skeleton& skeleton, const SkeletonPose& referencePose, const AxesDescription& description, int32_t node,
               int32_t directionNode, bool asDescribed, float scale)
{
    ORVEX_ASSERT(node >= 0 && uint32_t(node) < skeleton.m_NodeCount && uint32_t(node) < referencePose.m_Count);
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
        return;
    ORVEX_ASSERT(axesId >= 0 && uint32_t(axesId) < skeleton.m_AxesCount);
    Axes& axes = skeleton.m_AxesArray[axesId];

    const float kDegrees = 0.017453292f;
    axes.m_Limit.m_Min = math::Store3(math::Load(description.m_Min) * kDegrees);
    axes.m_Limit.m_Max = math::Store3(math::Load(description.m_Max) * kDegrees);
    float4 pre = description.m_PreQ;
    axes.m_Sgn = description.m_Sgn;
    if (!asDescribed)
    {
        axes.m_Sgn.x = -axes.m_Sgn.x;
        axes.m_Sgn.z = -axes.m_Sgn.z;
        // Negating w alone gives the inverse rotation, since q and -q are the same; together with
        // the flipped X and Z signs this describes the opposite side.
        pre.w = -pre.w;
    }
    axes.m_Type = uint32_t(description.m_Type);
    axes.m_Length = 1.0f;

    const float4 v = math::Load(description.m_MainAxis);
    float4 xAxis, yAxis, zAxis;
    bool haveFrame = false;
    if (directionNode != -1)
    {
        ORVEX_ASSERT(directionNode >= 0 && uint32_t(directionNode) < referencePose.m_Count);
        // The reference pose must be global, as positions of different nodes are subtracted. A
        // negative scale makes the axis point away from the direction node.
        float4 d = (math::Load(referencePose.m_X[directionNode].t) - math::Load(referencePose.m_X[node].t)) * scale;
        d.w = 0.0f;
        const float4 side = math::Cross(v, d);
        const float length = math::Length3(d), sideLength = math::Length3(side);
        if (length > 1e-30f && sideLength > 1e-30f)
        {
            // X follows the bone and Z is the part of the main axis v perpendicular to it. For v =
            // (0, 0, 1) and d = (2, 0, 0) the frame is the identity and the length 2. If v and d
            // are parallel no frame can be formed and this step is skipped.
            xAxis = d * (1.0f / length);
            yAxis = side * (1.0f / sideLength);
            zAxis = math::Cross(xAxis, yAxis);
            axes.m_Length = length;
            haveFrame = true;
        }
    }
    // A usable axis mode replaces the frame found from the direction node but keeps the length
    // measured there.
    if (description.m_AxisMode != 0)
    {
        const float4 a = ModeAxis(description.m_AxisMode);
        const float4 side = math::Cross(v, a);
        const float sideLength = math::Length3(side);
        if (sideLength > 1e-30f)
        {
            xAxis = a;
            yAxis = side * (1.0f / sideLength);
            zAxis = math::Cross(a, yAxis);
            haveFrame = true;
        }
    }
    axes.m_Length = std::fabs(scale) * axes.m_Length;

    const float4 frame = haveFrame ? QuaternionFromAxes(xAxis, yAxis, zAxis) : float4(0.0f, 0.0f, 0.0f, 1.0f);
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    const float4 parentRotation = parent != -1 ? referencePose.m_X[parent].q : float4(0.0f, 0.0f, 0.0f, 1.0f);
    axes.m_PostQ = math::Normalize4(math::QuatMul(math::QuatConj(referencePose.m_X[node].q), frame));
    // With these two rotations, zero muscle values give the reference rotation turned by `pre`;
    // when `pre` is the identity, the reference pose itself is the zero point. A root node has no
    // parent rotation to remove and uses the identity.
    axes.m_PreQ = math::Normalize4(math::QuatMul(math::QuatMul(math::QuatConj(parentRotation), pre), frame));
}
