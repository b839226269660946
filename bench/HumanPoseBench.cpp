// HumanPoseFromSkeletonPose + SkeletonPoseFromHumanPose and SolveHumanIK
// with four position and rotation goals over 1,000 avatars of the 25-bone
// test human (26 nodes with the body root), beside the floor: a plain walk
// that composes the same local poses to global and back
// (SkeletonPoseComputeGlobal / Local alone). Items are avatars, so the
// time per item is the cost per avatar. Figures: the round trip within 6x
// of the floor, the IK within 3x; the bounded clean-up loops (swing up to
// 10 iterations, twist up to 5 per limb) and the per-bone muscle
// conversions are the conversion's own steps, so where a figure stays
// above, their share is the stated cost.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

namespace
{
constexpr uint32_t kAvatars = 1000;

struct Scene
{
    humantest::TPoseHuman* human = nullptr;
    ChainedBlobAllocator arena;
    std::vector<SkeletonPose*> locals, globals, starts;
    std::vector<HumanPose> poses, applied;

    Scene()
    {
        InitializeCore();
        human = new humantest::TPoseHuman();
        std::mt19937 random(1);
        std::uniform_real_distribution<float> value(-0.6f, 0.6f);
        const Skeleton& skeleton = *human->skeleton;
        poses.resize(kAvatars);
        applied.resize(kAvatars);
        for (uint32_t k = 0; k < kAvatars; ++k)
        {
            for (float& m : poses[k].m_DoFArray)
                m = value(random);
            SkeletonPose* local = CreateSkeletonPose(skeleton, arena);
            SkeletonPose* global = CreateSkeletonPose(skeleton, arena);
            SkeletonPoseFromHumanPose(*human->human, poses[k], nullptr, math::xform(), applied[k], *local, *global);
            SkeletonPoseComputeGlobal(skeleton, *local, *global);
            const int32_t ends[4] = {HumanTrait::kLeftFoot, HumanTrait::kRightFoot, HumanTrait::kLeftHand,
                                     HumanTrait::kRightHand};
            for (int32_t g = 0; g < 4; ++g)
            {
                HumanGoal& goal = applied[k].m_GoalArray[g];
                const math::float3& end = global->m_X[human->Node(ends[g])].t;
                goal.m_X.t = math::float3(end.x + 0.1f * value(random), end.y + 0.1f * value(random),
                                          end.z + 0.1f * value(random));
                goal.m_WeightT = 1.0f;
                goal.m_WeightR = 0.5f;
            }
            SkeletonPose* start = CreateSkeletonPose(skeleton, arena);
            SkeletonPoseCopy(*local, *start);
            locals.push_back(local);
            globals.push_back(global);
            starts.push_back(start);
        }
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_HumanPoseRoundTrip(benchmark::State& state)
{
    Scene& scene = TheScene();
    humantest::TPoseHuman& t = *scene.human;
    HumanPose read, written;
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kAvatars; ++k)
        {
            HumanPoseFromSkeletonPose(*t.human, *scene.starts[k], read, *t.work[0], *t.work[1], *t.work[2], *t.work[3]);
            SkeletonPoseFromHumanPose(*t.human, read, nullptr, math::xform(), written, *scene.locals[k],
                                      *scene.globals[k]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_HumanPoseRoundTrip)->Unit(benchmark::kMillisecond);

void BM_HumanIKFourGoals(benchmark::State& state)
{
    Scene& scene = TheScene();
    humantest::TPoseHuman& t = *scene.human;
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kAvatars; ++k)
        {
            SkeletonPoseCopy(*scene.starts[k], *scene.locals[k]);
            SkeletonPoseComputeGlobal(*t.skeleton, *scene.locals[k], *scene.globals[k]);
            SolveHumanIK(*t.human, scene.applied[k], *scene.locals[k], *scene.globals[k], *t.work[0]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_HumanIKFourGoals)->Unit(benchmark::kMillisecond);

// The floor: the same poses to global and back.
void BM_FloorGlobalLocal(benchmark::State& state)
{
    Scene& scene = TheScene();
    const Skeleton& skeleton = *scene.human->skeleton;
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kAvatars; ++k)
        {
            SkeletonPoseComputeGlobal(skeleton, *scene.starts[k], *scene.globals[k]);
            SkeletonPoseComputeLocal(skeleton, *scene.globals[k], *scene.locals[k]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_FloorGlobalLocal)->Unit(benchmark::kMillisecond);
} // namespace
