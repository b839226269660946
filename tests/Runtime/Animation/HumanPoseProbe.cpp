// Prints the hand-made 25-bone T-pose human (nodes with parent and bone,
// axes, masses, scale), then 40 cases of random body muscles within the
// limits: the muscles, the local pose written from them, the muscles read
// back from that pose and the local pose written from those; then humanoid
// IK cases: the four position goals, the solved local pose. Lines:
//   node i parent bone | axes i type pre(4) post(4) sgn(3) min(3) max(3)
//   mass bone m | scale k | map bone axis muscle | case n | in m(55) | first i t(3) q(4) s(3)
//   out m(55) | second i t(3) q(4) s(3) | ik n | goal g weight t(3)
//   solved i t(3) q(4) s(3)
// tools/animation-math/human_pose_check.py rebuilds the global poses in
// double precision and checks the round trip, the muscles, the body
// transform and the goals against its own evaluation.

#include <cstdio>
#include <random>

#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/HumanPose.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

using math::float3;
using math::float4;

namespace
{
void PrintPose(const char* name, const SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        const math::xform& x = pose.m_X[i];
        std::printf("%s %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", name, i, x.t.x, x.t.y, x.t.z, x.q.x,
                    x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z);
    }
}

void PrintMuscles(const char* name, const HumanPose& pose)
{
    std::printf("%s", name);
    for (float m : pose.m_DoFArray)
        std::printf(" %.9g", m);
    std::printf("\n");
}
} // namespace

int main()
{
    humantest::TPoseHuman t;
    const Skeleton& skeleton = *t.skeleton;
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        std::printf("node %u %d %d\n", i, skeleton.m_Node[i].m_ParentId, skeleton.m_Node[i].m_AxesId);
    for (uint32_t i = 0; i < skeleton.m_AxesCount; ++i)
    {
        const Axes& a = skeleton.m_AxesArray[i];
        std::printf("axes %u %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g "
                    "%.9g\n",
                    i, a.m_Type, a.m_PreQ.x, a.m_PreQ.y, a.m_PreQ.z, a.m_PreQ.w, a.m_PostQ.x, a.m_PostQ.y, a.m_PostQ.z,
                    a.m_PostQ.w, a.m_Sgn.x, a.m_Sgn.y, a.m_Sgn.z, a.m_Limit.m_Min.x, a.m_Limit.m_Min.y,
                    a.m_Limit.m_Min.z, a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z);
    }
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        std::printf("mass %d %.9g\n", b, t.human->m_HumanBoneMass[b]);
    std::printf("scale %.9g\n", t.human->m_Scale);
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        for (int32_t axis = 0; axis < 3; ++axis)
            std::printf("map %d %d %d\n", b, axis, HumanTrait::MuscleFromBone(b, axis));

    std::mt19937 random(2024);
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    for (int n = 0; n < 40; ++n)
    {
        HumanPose in, applied, out, again;
        for (float& m : in.m_DoFArray)
            m = value(random);
        in.m_RootX.t = float3(value(random), 1.0f + value(random), value(random));
        in.m_RootX.q = skeletontest::ToFloat4(skeletontest::AxisAngle(0, 1, 0, value(random) * 3.0));
        std::printf("case %d\n", n);
        PrintMuscles("in", in);
        SkeletonPoseFromHumanPose(*t.human, in, nullptr, math::xform(), applied, *t.local, *t.global);
        PrintPose("first", *t.local);
        HumanPoseFromSkeletonPose(*t.human, *t.local, out, *t.work[0], *t.work[1], *t.work[2], *t.work[3]);
        PrintMuscles("out", out);
        SkeletonPoseFromHumanPose(*t.human, out, nullptr, math::xform(), again, *t.local, *t.global);
        PrintPose("second", *t.local);
    }

    // IK: goals near the limb ends (reachable), one hand goal far out of
    // reach, a foot goal on the straightened leg's line.
    const int32_t ends[4] = {HumanTrait::kLeftFoot, HumanTrait::kRightFoot, HumanTrait::kLeftHand,
                             HumanTrait::kRightHand};
    for (int n = 0; n < 10; ++n)
    {
        HumanPose in, applied;
        for (float& m : in.m_DoFArray)
            m = value(random) * 0.5f;
        SkeletonPoseFromHumanPose(*t.human, in, nullptr, math::xform(), applied, *t.local, *t.global);
        SkeletonPoseComputeGlobal(skeleton, *t.local, *t.global);
        std::printf("ik %d\n", n);
        PrintPose("start", *t.local);
        for (int32_t g = 0; g < 4; ++g)
        {
            float4 goal = t.Position(ends[g]) + float4(value(random), value(random), value(random), 0.0f) * 0.25f;
            if (n == 9 && g == 2)
                goal = t.Position(ends[g]) + float4(-3.0f, 0.5f, 0.2f, 0.0f);
            HumanGoal& hg = applied.m_GoalArray[g];
            hg.m_X.t = math::Store3(goal);
            hg.m_WeightT = 1.0f;
            std::printf("goal %d %.9g %.9g %.9g %.9g\n", g, hg.m_WeightT, goal.x, goal.y, goal.z);
        }
        SolveHumanIK(*t.human, applied, *t.local, *t.global, *t.work[0]);
        PrintPose("solved", *t.local);
    }
    return 0;
}
