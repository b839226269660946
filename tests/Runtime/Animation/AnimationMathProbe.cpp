// Prints the muscle-space and limb routines for the cases read from
// standard input, one case a line, first word the routine:
//   project T  q(4) pre(4) post(4) sgn(3) min(3) max(3)  -> 3 muscle values
//   unproject T v(3) pre(4) post(4) sgn(3) min(3) max(3) -> quaternion (4)
//   euler q(4)                                           -> x y z
//   halftan a                                            -> tan
//   triangle a b c                                       -> angle
//   limb upper lower top(4) middle(4) pre(4) post(4) goal(3) weight stretch hint(3) hintWeight
//        -> top's and middle's local rotations (8), the end's position (3)
// Numbers are printed with nine significant digits. tools/animation-math
// compares them with its own double-precision evaluation.

#include <cstdio>
#include <cstring>

#include "Runtime/Animation/Core/LimbIK.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float3;
using math::float4;

namespace
{
// A short or malformed read replaces the whole vector with its default, so a half-read one is
// never used. The caller is not told.
float4 Read4()
{
    float4 v;
    if (std::scanf("%f %f %f %f", &v.x, &v.y, &v.z, &v.w) != 4)
        v = float4();
    return v;
}
float3 Read3()
{
    float3 v;
    if (std::scanf("%f %f %f", &v.x, &v.y, &v.z) != 3)
        v = float3();
    return v;
}
float ReadFloat()
{
    float v = 0.0f;
    if (std::scanf("%f", &v) != 1)
        v = 0.0f;
    return v;
}

// Nine significant digits are enough to get the same float back from the text.
void Print(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        std::printf(i == 0 ? "%.9g" : " %.9g", double(values[i]));
    std::printf("\n");
}

// Each read is a statement of its own because the order must match the input line: pre, post, sgn,
// min, max. The type comes as an argument since the line has the value to convert between it and
// the axes.
Axes ReadAxes(uint32_t type)
{
    Axes axes;
    axes.m_Type = type;
    axes.m_PreQ = Read4();
    axes.m_PostQ = Read4();
    axes.m_Sgn = Read3();
    axes.m_Limit.m_Min = Read3();
    axes.m_Limit.m_Max = Read3();
    return axes;
}

// Builds a chain of four nodes, where 0 is the root, 1 the top, 2 the middle and 3 the end, poses
// it from the input and runs the limb steps on it. The reads follow the order of the input line.
void Limb()
{
    const float upper = ReadFloat();
    const float lower = ReadFloat();
    const float4 top = Read4();
    const float4 middle = Read4();
    const float4 pre = Read4();
    const float4 post = Read4();
    const float3 goal = Read3();
    const float weight = ReadFloat();
    const float stretch = ReadFloat();
    const float3 hint = Read3();
    const float hintWeight = ReadFloat();

    ChainedBlobAllocator arena;
    Skeleton* skeleton = CreateSkeleton(4, 1, arena);
    // Node 0 gets parent -1 and is the root; each later node hangs from the one before it.
    for (int i = 0; i < 4; ++i)
        skeleton->m_Node[i].m_ParentId = i - 1;
    // Only the middle joint has axes, in the single entry the skeleton was created with.
    skeleton->m_Node[2].m_AxesId = 0;
    Axes& axes = skeleton->m_AxesArray[0];
    axes.m_Type = 0;
    axes.m_PreQ = pre;
    axes.m_PostQ = post;
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    local->m_X[1].q = top;
    local->m_X[2].q = middle;
    // Both bones lie along x. With identity rotations, an upper length of 2 and a lower of 1 put
    // the end 3 units along x from the top.
    local->m_X[2].t = float3(upper, 0.0f, 0.0f);
    local->m_X[3].t = float3(lower, 0.0f, 0.0f);
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    const float4 target(goal.x, goal.y, goal.z, 0.0f);
    // Stretching comes before the solve, so that the solve works on the limb as the stretch left
    // it.
    if (stretch > 0.0f)
        StretchLimb(*skeleton, 1, 2, 3, target, stretch, *local, *global);
    SolveTwoBoneIK(*skeleton, 1, 2, 3, target, weight, *local, *global);
    if (hintWeight > 0.0f)
    {
        // The hint step takes the global pose as input, so that pose is brought in line with the
        // solved local rotations first.
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        AdjustLimbHint(*skeleton, 1, 2, 3, float4(hint.x, hint.y, hint.z, 0.0f), hintWeight, *local, *global, 0.05f);
    }
    // The end position printed below is read from the global pose, which must include the last
    // change to the local one.
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    const float4& qt = local->m_X[1].q;
    const float4& qm = local->m_X[2].q;
    const float3& end = global->m_X[3].t;
    const float values[] = {qt.x, qt.y, qt.z, qt.w, qm.x, qm.y, qm.z, qm.w, end.x, end.y, end.z};
    Print(values, 11);
}
} // namespace

int main()
{
    char command[32];
    // The width of 31 leaves room for the terminator in the buffer. The loop ends with the input,
    // while an unknown word ends the run with status 2.
    while (std::scanf("%31s", command) == 1)
    {
        if (std::strcmp(command, "project") == 0 || std::strcmp(command, "unproject") == 0)
        {
            // The first letter is enough here, as the condition above lets just these two words
            // through.
            const bool project = command[0] == 'p';
            const uint32_t type = uint32_t(ReadFloat());
            float4 input;
            if (project)
                input = Read4();
            else
            {
                // Three muscle values travel in x, y and z with w at zero. Projecting goes the
                // other way, so its printed result leaves w out.
                const float3 values = Read3();
                input = float4(values.x, values.y, values.z, 0.0f);
            }
            const Axes axes = ReadAxes(type);
            const float4 result = project ? AxesProject(input, axes) : AxesUnproject(input, axes);
            const float values[] = {result.x, result.y, result.z, result.w};
            Print(values, project ? 3 : 4);
        }
        else if (std::strcmp(command, "euler") == 0)
        {
            const float4 angles = AxesEulerFromQuaternion(Read4());
            // Relies on x, y and z lying next to each other in memory.
            Print(&angles.x, 3);
        }
        else if (std::strcmp(command, "halftan") == 0)
        {
            // The routine works on four lanes; the single value goes in and comes out through x.
            const float value = HalfTan(float4(ReadFloat(), 0.0f, 0.0f, 0.0f)).x;
            Print(&value, 1);
        }
        else if (std::strcmp(command, "triangle") == 0)
        {
            const float3 sides = Read3();
            const float value = TriangleAngle(sides.x, sides.y, sides.z);
            Print(&value, 1);
        }
        else if (std::strcmp(command, "limb") == 0)
            Limb();
        else
            return 2;
        // Output to a pipe is held back in a buffer, so a program that waits for each answer
        // before sending the next case would hang without this.
        std::fflush(stdout);
    }
    return 0;
}
