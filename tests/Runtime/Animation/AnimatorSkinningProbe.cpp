// Runs the animator skinning job on an Animator's native pose (four nodes,
// turned, moved and scaled, the root bone at node 1) for three bones with
// bind poses, once as it renders (root-relative times the bind poses), once
// without bind poses and once raw. Lines:
//   pose node tx ty tz qx qy qz qw sx sy sz
//   root node
//   bone i node
//   bind i m0 .. m15                (column-major)
//   out case i m0 .. m15            (case: bind, plain, raw)
// animator_skinning_check.py computes the matrices on its own.

#include <cmath>
#include <cstdio>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Animation/ObjectModelProbeMain.h"
#include "Runtime/Renderers/SkinnedMeshAnimatorJob.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

namespace
{
math::float4 AxisAngle(float x, float y, float z, float angle)
{
    const float n = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(0.5f * angle) / n;
    return math::float4(x * s, y * s, z * s, std::cos(0.5f * angle));
}

void PrintMatrix(const char* prefix, int32_t i, const Matrix4x4f& m)
{
    std::printf("%s %d", prefix, i);
    for (float v : m.m_Data)
        std::printf(" %.9g", v);
    std::printf("\n");
}

int Run()
{
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject* character = CreateGameObject(CoreString("Character"), classes);
    Animator& animator = *static_cast<Animator*>(character->QueryComponentByType(Animator::GetTypeStatic()));

    ChainedBlobAllocator arena;
    Skeleton* skeleton = CreateSkeleton(4, 0, arena);
    SkeletonPose& pose = *CreateSkeletonPose(*skeleton, arena);
    const float nodes[4][10] = {
        {0.5f, -1.0f, 2.0f, 0, 0, 1, 0.2f, 1, 1, 1},
        {1.0f, 2.0f, 3.0f, 0, 1, 0, 0.7f, 1, 1, 1},
        {2.0f, 2.0f, 3.5f, 1, 1, 0, 0.4f, 1, 2, 0.5f},
        {-1.0f, 0.5f, 0.25f, 0.3f, -1, 0.2f, 2.1f, 1.5f, 1.5f, 1.5f},
    };
    for (uint32_t n = 0; n < 4; ++n)
    {
        const float* v = nodes[n];
        math::xform& x = pose.m_X[n];
        x.t = math::float3(v[0], v[1], v[2]);
        x.q = AxisAngle(v[3], v[4], v[5], v[6]);
        x.s = math::float3(v[7], v[8], v[9]);
        std::printf("pose %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", n, x.t.x, x.t.y, x.t.z, x.q.x,
                    x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z);
    }
    animator.SetSkeletonPose(&pose);
    const uint16_t root = 1;
    const uint16_t bones[3] = {2, 3, 0};
    std::printf("root %u\n", root);
    Matrix4x4f binds[3];
    binds[0].SetTranslate(Vector3f(-1.0f, 0.0f, 0.5f));
    QuaternionToMatrix4x4(EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.1f)), binds[1]);
    binds[1].m_Data[13] = 0.25f;
    QuaternionToMatrix4x4(EulerToQuaternion(Vector3f(-0.2f, 1.1f, 0.4f)), binds[2]);
    binds[2].m_Data[12] = 0.75f;
    binds[2].m_Data[14] = -0.5f;
    for (int32_t i = 0; i < 3; ++i)
    {
        std::printf("bone %d %u\n", i, bones[i]);
        PrintMatrix("bind", i, binds[i]);
    }

    const char* cases[] = {"bind", "plain", "raw"};
    for (int32_t c = 0; c < 3; ++c)
    {
        Matrix4x4f output[3];
        SkinnedMeshAnimatorJobData* data = AllocateSkinnedMeshAnimatorJobData(3);
        data->animator = &animator;
        for (int32_t i = 0; i < 3; ++i)
            GetSkinnedMeshAnimatorJobNodes(*data)[i] = bones[i];
        data->rootNodeIndex = root;
        data->bindPoses = c == 0 ? binds : nullptr;
        data->rawPose = c == 2;
        data->output = output;
        AnimatorSkinningJob(data);
        for (int32_t i = 0; i < 3; ++i)
        {
            char prefix[32];
            std::snprintf(prefix, sizeof(prefix), "out %s", cases[c]);
            PrintMatrix(prefix, i, output[i]);
        }
    }
    animator.SetSkeletonPose(nullptr);
    DestroyObjectHighLevel(character, true);
    return 0;
}
} // namespace

int main()
{
    return RunObjectModelProbe(Run);
}
