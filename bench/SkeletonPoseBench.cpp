// SkeletonPoseComputeGlobal + SkeletonPoseComputeLocal over 1,000 skeletons
// of 60 nodes, beside a plain scalar loop of the same compositions with the
// core's Quaternionf and Vector3f (the floor; figure: within 1.2x of it).
// AxesProject + AxesUnproject over 1,000 x 20 joints of the four axes types,
// beside a plain loop of the tangent type with the system's atan and tan (the
// floor of the muscle conversions: their polynomials and refinement steps
// are the runtime's rules, so the ratio states their cost). ns per node or
// joint.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
constexpr uint32_t kSkeletons = 1000;
constexpr uint32_t kNodes = 60;
constexpr uint32_t kJoints = 20;

// The raw pointers point into blobs carved from `arena`, so they are not deleted one by one and
// stay valid only as long as the arena does.
struct Scene
{
    ChainedBlobAllocator arena;
    std::vector<Skeleton*> skeletons;
    std::vector<SkeletonPose*> locals, globals;
    std::vector<Axes> axes;
    std::vector<math::float4> rotations;

    Scene()
    {
        InitializeCore();
        // A fixed seed gives each run the same hierarchies, poses and joints, so timings from two
        // builds with the same standard library can be compared.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Scales stay away from zero because the way back to local space divides by the parent's
        // accumulated scale. Even a chain of all 60 nodes at 0.5 leaves about 8.7e-19, which a
        // float still holds and can invert.
        std::uniform_real_distribution<float> scale(0.5f, 1.5f);
        for (uint32_t k = 0; k < kSkeletons; ++k)
        {
            Skeleton* skeleton = CreateSkeleton(kNodes, 0, arena);
            // Each parent index is below its child's: node 1 gets 0, node 5 gets one of 0 to 4.
            // One forward pass can therefore compose global poses, as the parent is finished
            // before the child needs it.
            for (uint32_t i = 1; i < kNodes; ++i)
                skeleton->m_Node[i].m_ParentId = int32_t(std::uniform_int_distribution<uint32_t>(0, i - 1)(random));
            SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
            for (uint32_t i = 0; i < kNodes; ++i)
            {
                local->m_X[i].t = math::float3(unit(random), unit(random), unit(random));
                local->m_X[i].q =
                    math::Normalize4(math::float4(unit(random), unit(random), unit(random), unit(random)));
                local->m_X[i].s = math::float3(scale(random), scale(random), scale(random));
            }
            skeletons.push_back(skeleton);
            locals.push_back(local);
            globals.push_back(CreateSkeletonPose(*skeleton, arena));
        }
        for (uint32_t j = 0; j < kSkeletons * kJoints; ++j)
        {
            Axes a;
            // Types alternate from joint to joint, giving 5,000 of each among the 20,000, so a
            // pass over the array keeps switching type instead of running through one at a time.
            a.m_Type = j % 4;
            // With w at 2 and the other components within 1, the length cannot be zero, and the
            // normalized w is at least 2 / sqrt(7), about 0.76. That caps the rotation at about 82
            // degrees.
            a.m_PreQ = math::Normalize4(math::float4(unit(random), unit(random), unit(random), 2.0f));
            a.m_PostQ = math::Normalize4(math::float4(unit(random), unit(random), unit(random), 2.0f));
            a.m_Limit.m_Min = math::float3(-1.0f, -0.7f, -1.2f);
            a.m_Limit.m_Max = math::float3(0.9f, 0.6f, 1.4f);
            axes.push_back(a);
            rotations.push_back(math::Normalize4(math::float4(unit(random), unit(random), unit(random), 2.0f)));
        }
    }
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their timed
// loops, so construction is not measured.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_SkeletonPoseGlobalLocal(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kSkeletons; ++k)
        {
            SkeletonPoseComputeGlobal(*scene.skeletons[k], *scene.locals[k], *scene.globals[k]);
            // Writes back into the local poses that the next iteration reads. The round trip
            // returns them to their starting values up to rounding, so iterations can repeat
            // without a reset inside the timed loop.
            SkeletonPoseComputeLocal(*scene.skeletons[k], *scene.globals[k], *scene.locals[k]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kNodes);
}
BENCHMARK(BM_SkeletonPoseGlobalLocal)->Unit(benchmark::kMillisecond);

struct ScalarXform
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

// The same compositions, scalar, with plain division.
void BM_ScalarFloorGlobalLocal(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Private copies, so the scalar loop leaves the shared scene untouched. They start from
    // whatever the local poses hold at this moment, including rounding left by an earlier run of
    // the benchmark above.
    std::vector<std::vector<ScalarXform>> locals(kSkeletons), globals(kSkeletons);
    std::vector<std::vector<int32_t>> parents(kSkeletons);
    for (uint32_t k = 0; k < kSkeletons; ++k)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const math::xform& x = scene.locals[k]->m_X[i];
            locals[k].push_back(ScalarXform{Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                                            Vector3f(x.s.x, x.s.y, x.s.z)});
            parents[k].push_back(scene.skeletons[k]->m_Node[i].m_ParentId);
        }
        // Sizes the global arrays up front so the timed loop does not allocate; the copied values
        // are overwritten before they are read.
        globals[k] = locals[k];
    }
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kSkeletons; ++k)
        {
            std::vector<ScalarXform>& local = locals[k];
            std::vector<ScalarXform>& global = globals[k];
            const int32_t* parent = parents[k].data();
            global[0] = local[0];
            for (uint32_t i = 1; i < kNodes; ++i)
            {
                const ScalarXform& p = global[parent[i]];
                // Scale, then rotate, then translate. With a parent at (1, 0, 0), scale 2 and no
                // rotation, a local (0, 1, 0) becomes (1, 2, 0).
                global[i].t = p.t + RotateVectorByQuat(p.q, Scale(p.s, local[i].t));
                global[i].q = p.q * local[i].q;
                global[i].s = Scale(p.s, local[i].s);
            }
            // The way back reads parents from `global`, which this loop does not modify, so unlike
            // the forward pass it does not depend on node order.
            for (uint32_t i = 1; i < kNodes; ++i)
            {
                const ScalarXform& p = global[parent[i]];
                const Vector3f inverse(1.0f / p.s.x, 1.0f / p.s.y, 1.0f / p.s.z);
                // Undoes the forward steps in reverse: (1, 2, 0) less (1, 0, 0) is (0, 2, 0), and
                // halving gives (0, 1, 0) again. The conjugate serves as the inverse because the
                // rotations are unit length up to rounding.
                local[i].t = Scale(inverse, RotateVectorByQuat(Conjugate(p.q), global[i].t - p.t));
                local[i].q = Conjugate(p.q) * global[i].q;
                local[i].s = Scale(inverse, global[i].s);
            }
            local[0] = global[0];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kNodes);
}
BENCHMARK(BM_ScalarFloorGlobalLocal)->Unit(benchmark::kMillisecond);

void BM_AxesProjectUnproject(benchmark::State& state)
{
    Scene& scene = TheScene();
    const size_t count = scene.axes.size();
    for (auto _ : state)
    {
        for (size_t j = 0; j < count; ++j)
        {
            const math::float4 values = AxesProject(scene.rotations[j], scene.axes[j]);
            benchmark::DoNotOptimize(AxesUnproject(values, scene.axes[j]));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_AxesProjectUnproject)->Unit(benchmark::kMillisecond);

Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Needs a nonzero length, as there is no check before the division. Callers pass products of unit
// quaternions or one whose w is 1.
Quaternionf Normalized(const Quaternionf& q)
{
    const float n = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return q * n;
}

// The tangent type with the system's atan and tan and plain division.
void BM_ScalarFloorMuscles(benchmark::State& state)
{
    Scene& scene = TheScene();
    const size_t count = scene.axes.size();
    for (auto _ : state)
    {
        for (size_t j = 0; j < count; ++j)
        {
            // `m_Type` is not read here: all joints take the tangent path, while the benchmark
            // above runs the mix of four types.
            const Axes& a = scene.axes[j];
            const Quaternionf pre = ToQuaternion(a.m_PreQ), post = ToQuaternion(a.m_PostQ);
            const Quaternionf r = Normalized(Conjugate(pre) * ToQuaternion(scene.rotations[j]) * post);
            const float inverseW = 1.0f / r.w;
            // Each component over w is a half-angle tangent, and the quotient is the same for r
            // and -r. Dividing by the limit makes 1 mean the maximum: an x angle of 0.45 against
            // 0.9 gives 0.5.
            const Vector3f values(2.0f * std::atan(r.x * inverseW) / a.m_Limit.m_Max.x,
                                  2.0f * std::atan(r.y * inverseW) / a.m_Limit.m_Max.y,
                                  2.0f * std::atan(r.z * inverseW) / a.m_Limit.m_Max.z);
            // The inverse mapping: 0.5 * 0.9 * 0.5 is the half angle 0.225, whose tangent goes
            // beside w = 1. Normalizing then recovers r up to sign.
            const Quaternionf back(std::tan(values.x * a.m_Limit.m_Max.x * 0.5f),
                                   std::tan(values.y * a.m_Limit.m_Max.y * 0.5f),
                                   std::tan(values.z * a.m_Limit.m_Max.z * 0.5f), 1.0f);
            benchmark::DoNotOptimize(Normalized(pre * Normalized(back) * Conjugate(post)));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_ScalarFloorMuscles)->Unit(benchmark::kMillisecond);
} // namespace
