// The skinned mesh renderer: blend shape weights and their errors, local
// bounds, motion-vector buffers, the stored form's former name, skinning
// preparation (bad bone data, quality, blend shapes without bones), the
// buffer-write path into the current vertex buffer, BakeMesh, render nodes,
// and the manager's index pool, bit sets and record buckets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Renderers/SkinningKernels.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
using skinnedtest::SkinnedMeshRendererJobTest;
using skinnedtest::SkinnedMeshRendererTest;

TEST_F(SkinnedMeshRendererTest, WithoutAMeshThereIsNoNodeAndEveryWeightIsZero)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    EXPECT_EQ(renderer.GetBlendShapeCount(), 0);
    for (uint32_t i : {0u, 1u, 100u})
        EXPECT_EQ(renderer.GetBlendShapeWeight(i), 0.0f);
    EXPECT_EQ(renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU), nullptr);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderable = &renderer;
    request.nodeIndex = -1;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, request), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowAreBoundedAndCountActiveOnes)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip(3));
    ASSERT_EQ(renderer.GetBlendShapeCount(), 3);
    {
        LogCapture log;
        renderer.SetBlendShapeWeight(3, 1.0f);
        EXPECT_EQ(log.Count("Array index (3) is out of bounds (size=3)"), 1);
        EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    }
    // The last valid index on an empty array grows it with zeros.
    renderer.SetBlendShapeWeight(2, 0.00005f);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.00005f);

    struct Case
    {
        float weights[3];
        int32_t active;
    };
    const Case cases[] = {
        {{0.0f, 50.0f, 0.00005f}, 2},
        {{0.0001f, 0.0001f, 0.0f}, 0},
        {{-5.0f, 0.0f, 0.0f}, 0},
        {{0.0f, 0.0f, 100.0f}, 3},
        {{1.0f, 0.0f, 0.0f}, 1},
    };
    for (const Case& c : cases)
    {
        for (uint32_t i = 0; i < 3; ++i)
            renderer.SetBlendShapeWeight(i, c.weights[i]);
        EXPECT_EQ(renderer.GetActiveBlendShapeCount(), c.active) << c.weights[1];
    }
    // A mesh with fewer channels bounds the effective count.
    renderer.SetSharedMesh(Strip(1));
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 1.0f);
    EXPECT_EQ(renderer.GetActiveBlendShapeCount(), 1);
}

TEST_F(SkinnedMeshRendererTest, LocalBoundsSetByScriptsStayThroughUpdates)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.25f, 0.5f, 0.75f));
    renderer.SetLocalBounds(box);
    EXPECT_FALSE(renderer.IsAABBDirty());
    for (int frame = 1; frame <= 2; ++frame)
    {
        renderer.UpdateTransformInfo(frame);
        const AABB read = renderer.GetLocalBounds();
        EXPECT_EQ(read.m_Center, box.m_Center);
        EXPECT_EQ(read.m_Extent, box.m_Extent);
    }
    // With update-when-offscreen the box follows the bones.
    renderer.SetUpdateWhenOffscreen(true);
    renderer.UpdateTransformInfo(3);
    EXPECT_NE(renderer.GetRecord().localBounds.m_Center, box.m_Center);
}

TEST_F(SkinnedMeshRendererTest, ADirtyBoxIsComputedOnceFromTheBones)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    ASSERT_TRUE(renderer.IsAABBDirty());
    renderer.UpdateTransformInfo(1);
    EXPECT_FALSE(renderer.IsAABBDirty());
    // Bone 1 turns the far half up: x stays within [0, 2], y reaches 1.5.
    const AABB box = renderer.GetRecord().localBounds;
    EXPECT_NEAR(box.GetMax().y, 1.5f, 1e-5f);
    EXPECT_NEAR(box.GetMin().x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.GetMax().x, 2.0f, 1e-5f);
}

TEST_F(SkinnedMeshRendererTest, BadBoneDataLeavesTheRendererUnskinned)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    Mesh* mesh = Strip();
    // One bind pose for bone indices up to 1.
    Matrix4x4f pose;
    mesh->SetBindposes(&pose, 1);
    renderer.SetSharedMesh(mesh);
    Skeleton(renderer);
    LogCapture log;
    EXPECT_EQ(renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer), nullptr);
    EXPECT_EQ(log.Count("Bone influences do not match bones."), 1);
}

TEST_F(SkinnedMeshRendererTest, AnAnimatorBindingOfMismatchedBoneHashesLogsAtEachAttempt)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    Mesh* mesh = Strip();
    const uint32_t hashes[1] = {7u};
    mesh->SetBoneNameHashes(hashes, 1);
    renderer.SetSharedMesh(mesh);
    ASSERT_TRUE(renderer.UsesAnimatorSkeleton());
    LogCapture log;
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
        ASSERT_NE(info, nullptr);
        // Not skinned: the vertices are the mesh's.
        EXPECT_EQ(info->boneCount, 0);
        ReleaseSkinMeshInfo(info);
        EXPECT_EQ(log.Count("Bones do not match bindpose."), attempt);
    }
}

TEST_F(SkinnedMeshRendererTest, QualityZeroTakesTheLevelsBlendWeights)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Extra.push_back(quality);
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    ASSERT_LT(uint32_t(quality->m_CurrentQuality), quality->m_QualitySettings.size());
    quality->m_QualitySettings[uint32_t(quality->m_CurrentQuality)].blendWeights = 2;
    for (int32_t setting : {0, 1, 4})
    {
        renderer.SetQuality(setting);
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->bonesPerVertex, setting == 0 ? 2 : setting);
        EXPECT_EQ(info->boneCount, 2);
        EXPECT_TRUE(info->hasNormals);
        EXPECT_TRUE(info->hasTangents);
        ReleaseSkinMeshInfo(info);
    }
    SetManagerInContext(kQualitySettingsSlot, nullptr);
}

TEST_F(SkinnedMeshRendererTest, SkinningWithACallersRootTakesItsSpace)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    Matrix4x4f root;
    root.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    SkinMeshInfo* info = renderer.PrepareSkinningWithRoot(root);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(renderer.GetCurrentSkinnedVertices(), nullptr);
    ASSERT_EQ(info->boneCount, 2);
    // Bone 0 is the renderer's own origin: its skin matrix is the root's.
    EXPECT_EQ(info->boneMatrices[0].GetPosition(), Vector3f(0.0f, 0.0f, 5.0f));
    ReleaseSkinMeshInfo(info);
}

TEST_F(SkinnedMeshRendererTest, WithoutBindPosesTheBlendedVerticesAreUnskinned)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    Mesh* mesh = Strip(1);
    mesh->SetBindposes(nullptr, 0);
    renderer.SetSharedMesh(mesh);
    renderer.SetBlendShapeWeight(0, 50.0f);
    SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 0);
    EXPECT_EQ(info->activeBlendShapeCount, 1);
    std::vector<uint8_t> out(size_t(info->sourceStride) * 8);
    info->outputVertices = out.data();
    info->outputStride = info->sourceStride;
    DeformSkinnedMesh(*info);
    for (int v = 0; v < 8; ++v)
    {
        const std::vector<float> p = Floats(out.data() + size_t(v) * size_t(info->sourceStride), 3);
        EXPECT_FLOAT_EQ(p[0], float(v / 2));
        EXPECT_FLOAT_EQ(p[2], 0.5f);
    }
    // Handed to a cloth, the blended shape also takes the cloth matrix (the
    // root's scale), which needs the one matrix kept without skin.
    ASSERT_NE(info->boneMatrices, nullptr);
    info->boneMatrices[0].SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    info->hasClothMatrix = true;
    DeformSkinnedMesh(*info);
    for (int v = 0; v < 8; ++v)
    {
        const std::vector<float> p = Floats(out.data() + size_t(v) * size_t(info->sourceStride), 3);
        EXPECT_FLOAT_EQ(p[0], 2.0f * float(v / 2));
        EXPECT_FLOAT_EQ(p[2], 4.0f * 0.5f);
    }
    ReleaseSkinMeshInfo(info);
}

TEST_F(SkinnedMeshRendererTest, MotionVectorsOffFreesThePreviousBuffer)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    // Two skinnings with a frame stamp between leave two buffers: the
    // stamp moves the current one to the previous place.
    SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU);
    ASSERT_NE(info, nullptr);
    ReleaseSkinMeshInfo(info);
    SharedGfxBuffer* first = renderer.GetCurrentSkinnedVertices();
    renderer.UpdateTransformInfo(1);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertices(), first);
    info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU);
    ReleaseSkinMeshInfo(info);
    SharedGfxBuffer* current = renderer.GetCurrentSkinnedVertices();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, first);
    // A second update in the same frame swaps nothing.
    renderer.UpdateTransformInfo(1);
    EXPECT_EQ(renderer.GetCurrentSkinnedVertices(), current);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertices(), first);
    renderer.SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertices(), nullptr);
    renderer.UpdateTransformInfo(3);
    EXPECT_EQ(renderer.GetCurrentSkinnedVertices(), current);
}

TEST_F(SkinnedMeshRendererTest, AVisibleRendererIsRefreshedOncePerPassAndSwapsOncePerFrame)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    renderer.RendererBecameVisible();
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.SetUpdateCounter(5);
    updates.UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(renderer.GetPreviousMatrixFrame(), 5);
    EXPECT_FALSE(renderer.IsAABBDirty());
    // Skinned buffers to swap.
    ReleaseSkinMeshInfo(renderer.PrepareSkinning(0));
    SharedGfxBuffer* current = renderer.GetCurrentSkinnedVertices();
    ASSERT_NE(current, nullptr);

    // The bones move, the renderer's transform does not: the visible
    // renderer is refreshed anyway (its box follows the bones with
    // update-when-offscreen), and a second pass of the frame swaps nothing.
    renderer.SetUpdateWhenOffscreen(true);
    Transform& bone1 = *renderer.GetBones()[1];
    bone1.SetLocalPosition(Vector3f(1.5f, 10.0f, 0.0f));
    updates.UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(renderer.GetCurrentSkinnedVertices(), current);
    EXPECT_GT(renderer.GetRecord().worldBounds.GetMax().y, 10.0f);
    updates.UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(renderer.GetCurrentSkinnedVertices(), current);
    // The next frame's first pass swaps.
    updates.SetUpdateCounter(6);
    updates.UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(renderer.GetPreviousSkinnedVertices(), current);
    EXPECT_EQ(renderer.GetPreviousMatrixFrame(), 6);
    renderer.RendererBecameInvisible();
}

TEST_F(SkinnedMeshRendererTest, AStoredLodMeshIsReadAsTheMesh)
{
    EXPECT_TRUE(GetSerializedFieldRenameTable().IsFormerName("SkinnedMeshRenderer", "m_Mesh", "m_LodMesh"));
    EXPECT_TRUE(GetSerializedFieldRenameTable().IsFormerName("SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen",
                                                             "m_Animation"));
}

TEST_F(SkinnedMeshRendererTest, BakeMeshWritesTheSkinnedShapeInTheRenderersSpace)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    Mesh* mesh = Strip();
    renderer.SetSharedMesh(mesh);
    Skeleton(renderer);
    Transform& own = *GetTransformFromObject(renderer);
    own.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    own.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // A root bone elsewhere is ignored.
    Transform& elsewhere = NewBone("Elsewhere", nullptr, Vector3f(0.0f, 7.0f, 0.0f), 45.0f);
    renderer.SetRootBone(&elsewhere);

    // Into its own mesh: nothing.
    const std::vector<uint8_t> before(mesh->GetVertexData().GetDataPtr(),
                                      mesh->GetVertexData().GetDataPtr() + mesh->GetVertexData().GetDataSize());
    renderer.BakeMesh(*mesh);
    EXPECT_EQ(std::vector<uint8_t>(mesh->GetVertexData().GetDataPtr(),
                                   mesh->GetVertexData().GetDataPtr() + mesh->GetVertexData().GetDataSize()),
              before);

    Mesh* target = MakeMesh("Baked");
    renderer.SetQuality(2);
    renderer.BakeMesh(*target);
    EXPECT_EQ(renderer.GetRootBone(), &elsewhere);
    ASSERT_EQ(target->GetVertexCount(), 8u);
    EXPECT_TRUE(target->GetSharedMeshData().m_Skin.empty());
    ASSERT_EQ(target->GetSubMeshCount(), 1u);
    EXPECT_EQ(target->GetSharedMeshData().m_IndexBuffer.size(), mesh->GetSharedMeshData().m_IndexBuffer.size());
    std::vector<Vector3f> baked(8);
    target->ReadPositions(baked.data());
    // Bones relative to the renderer without its scale: the bones, children
    // of the renderer, keep the scale of 2; bone 1 turns the points about
    // (1.5, 0) by 90 degrees.
    for (int i = 0; i < 8; ++i)
    {
        const float x = float(i / 2);
        const float y = (i % 2) != 0 ? 0.5f : -0.5f;
        const float w1 = x / 3.0f;
        const Vector3f turned(1.5f - y, x - 1.5f, 0.0f);
        EXPECT_NEAR(baked[size_t(i)].x, 2.0f * ((1.0f - w1) * x + w1 * turned.x), 1e-5f) << i;
        EXPECT_NEAR(baked[size_t(i)].y, 2.0f * ((1.0f - w1) * y + w1 * turned.y), 1e-5f) << i;
    }
    EXPECT_NEAR(target->GetBounds().GetMax().y, 3.0f, 1e-5f);
}

TEST_F(SkinnedMeshRendererTest, WithoutTheJobSystemNothingIsLeftPending)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    ASSERT_FALSE(IsJobSystemCreated());
    EXPECT_TRUE(renderer.SkinNow());
    EXPECT_EQ(renderer.GetPendingSkinWrite(), 0);
}

TEST_F(SkinnedMeshRendererTest, SkinningInPlaceGivesWhatSkinningIntoAnotherArrayGives)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    // The packed layout (normal at 12, tangent at 24): the kernels leave a
    // group's fourth lane to the next store, which in place would overwrite
    // source bytes not read yet.
    for (int32_t quality : {1, 2, 4})
    {
        renderer.SetQuality(quality);
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->normalOffset, 12);
        ASSERT_EQ(info->tangentOffset, 24);
        const size_t bytes = size_t(info->sourceStride) * size_t(info->vertexCount);
        std::vector<uint8_t> apart(bytes);
        info->outputVertices = apart.data();
        SkinVertices(*info);
        std::vector<uint8_t> inPlace(info->sourceVertices, info->sourceVertices + bytes);
        info->sourceVertices = info->outputVertices = inPlace.data();
        SkinVertices(*info);
        EXPECT_EQ(inPlace, apart) << quality;
        ReleaseSkinMeshInfo(info);
    }
}

TEST_F(SkinnedMeshRendererJobTest, SkinNowWritesTheCurrentBufferThroughAJob)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    renderer.SetQuality(2);
    ASSERT_TRUE(renderer.SkinNow());
    EXPECT_NE(renderer.GetPendingSkinWrite(), 0);
    SharedGfxBuffer* buffer = renderer.GetCurrentSkinnedVertices();
    ASSERT_NE(buffer, nullptr);
    device.WaitOnBufferWriteJobs(renderer.GetPendingSkinWrite());

    // The same record skinned synchronously is the reference.
    SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
    ASSERT_NE(info, nullptr);
    std::vector<uint8_t> expected(size_t(info->sourceStride) * 8);
    info->outputVertices = expected.data();
    DeformSkinnedMesh(*info);
    ReleaseSkinMeshInfo(info);
    const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(buffer->buffer)->bytes;
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST_F(SkinnedMeshRendererTest, ManagerIndicesAreReusedLastInFirstOutWithTheirDefaultBits)
{
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManager();
    SkinnedMeshRenderer& a = NewRenderer("A");
    SkinnedMeshRenderer& b = NewRenderer("B");
    SkinnedMeshRenderer& c = NewRenderer("C");
    ASSERT_EQ(a.GetManagerIndex(), 0);
    ASSERT_EQ(b.GetManagerIndex(), 1);
    ASSERT_EQ(c.GetManagerIndex(), 2);
    EXPECT_EQ(manager.GetCapacity(), 4);
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kDirty), 3);
    b.RendererBecameVisible();
    c.SetUpdateWhenOffscreen(true);
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kVisible), 1);
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kOffscreen), 1);
    manager.CollectPendingRenderers();
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kPending), 2);
    EXPECT_FALSE(manager.GetBit(SkinnedMeshRendererManager::kPending, 0));

    // Leaving the scene frees the index and its bits; the last freed comes
    // back first, dirty and not visible.
    b.SetEnabled(false);
    c.SetEnabled(false);
    EXPECT_EQ(b.GetManagerIndex(), -1);
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kVisible), 0);
    EXPECT_EQ(manager.GetCount(SkinnedMeshRendererManager::kDirty), 1);
    b.SetEnabled(true);
    EXPECT_EQ(b.GetManagerIndex(), 2);
    EXPECT_TRUE(manager.GetBit(SkinnedMeshRendererManager::kDirty, 2));
    EXPECT_FALSE(manager.GetBit(SkinnedMeshRendererManager::kVisible, 2));
    c.SetEnabled(true);
    EXPECT_EQ(c.GetManagerIndex(), 1);
    // Its off-screen bit comes from its flag.
    EXPECT_TRUE(manager.GetBit(SkinnedMeshRendererManager::kOffscreen, 1));
    EXPECT_EQ(manager.GetRenderer(1), &c);
}

TEST_F(SkinnedMeshRendererJobTest, ARendererSeenThisFrameIsSkinnedForItsNodeThenByThePass)
{
    SkinnedMeshRenderer& renderer = NewRenderer();
    renderer.SetSharedMesh(Strip());
    Skeleton(renderer);
    renderer.RendererBecameVisible();
    ASSERT_TRUE(renderer.BecameVisible());
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderable = &renderer;
    request.nodeIndex = -1;
    const int32_t index = renderer.AddAsRenderNode(queue, request);
    ASSERT_GE(index, 0);
    // Skinned at once, the write waited before the node draws it.
    EXPECT_FALSE(renderer.BecameVisible());
    EXPECT_EQ(renderer.GetPendingSkinWrite(), 0);
    const RenderNode& node = queue.GetNodes()[index];
    ASSERT_NE(node.mesh, nullptr);
    EXPECT_EQ(node.mesh->firstStreamHolder, renderer.GetCurrentSkinnedVertices());
    EXPECT_NE(node.nodeFlags & (1u << 9), 0u);
    queue.Clear();
    // The empty material slot took the default material.
    m_Extra.push_back(GetDefaultMaterial());

    // The pass skins the visible renderer again (a pending write).
    SkinVisibleSkinnedMeshRenderers();
    EXPECT_NE(renderer.GetPendingSkinWrite(), 0);
    renderer.RendererBecameInvisible();
    device.WaitOnBufferWriteJobs(renderer.GetPendingSkinWrite());
}

// A device that makes GPU skinning bones and records the pose uploads.
class GpuSkinningDevice : public gfxtest::TestGfxDevice
{
public:
    using TestGfxDevice::TestGfxDevice;
    GPUSkinningInfo* CreateGPUSkinningInfo() override { return ORVEX_NEW(GPUSkinningInfo, kMemGfxDevice); }
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override { ORVEX_DELETE(info, kMemGfxDevice); }
    void SkinOnGPU(GPUSkinningInfo*, const SkinMeshJobData* data) override
    {
        ++uploads;
        lastBoneCount = data->boneCount;
        lastBuffers[0] = data->gpuSourceBuffer;
        lastBuffers[1] = data->gpuSkinBuffer;
        lastBuffers[2] = data->gpuDestinationBuffer;
        lastMatrices.assign(data->matrices, data->matrices + data->boneCount);
        if (data->release != nullptr)
            data->release(data);
    }
    int32_t uploads = 0;
    int32_t lastBoneCount = 0;
    std::vector<Matrix4x4f> lastMatrices;
    // Source, skin and destination buffers of the last record.
    GfxBuffer* lastBuffers[3] = {};
};

// A camera's culling tells the renderer it sees that it became visible; from
// then on every skinning pass skins it with the bones of its frame: on the
// CPU path into the current buffer, on the GPU path through the matrices the
// device gets.
TEST_F(SkinnedMeshRendererJobTest, ARendererACameraSeesIsSkinnedByEveryPassWithThatFramesBones)
{
    TestManager<PlayerSettings> settings(kPlayerSettingsSlot);
    for (bool onGpu : {false, true})
    {
        GpuSkinningDevice gpu(kGfxRendererD3D11);
        if (onGpu)
        {
            SetMainGfxDevice(&gpu);
            SetGfxDeviceForCurrentThread(&gpu);
        }
        GetGraphicsCaps().hasGpuSkinning = onGpu;
        settings->gpuSkinning = onGpu;
        SkinnedMeshRenderer& renderer = NewRenderer();
        GetTransformFromObject(renderer)->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
        renderer.SetSharedMesh(Strip());
        Skeleton(renderer);
        Transform& bone1 = *renderer.GetBones()[1];
        CullWithACamera();
        ASSERT_TRUE(renderer.BecameVisible()) << onGpu;
        ASSERT_TRUE(GetSkinnedMeshRendererManager()->GetBit(SkinnedMeshRendererManager::kVisible,
                                                            renderer.GetManagerIndex()))
            << onGpu;

        int32_t passes = 0;
        for (float degrees : {90.0f, 30.0f, -60.0f})
        {
            bone1.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, degrees * float(M_PI) / 180.0f)));
            SkinVisibleSkinnedMeshRenderers();
            ++passes;
            Vector3f far[2];
            if (onGpu)
            {
                ASSERT_EQ(gpu.uploads, passes) << degrees;
                ASSERT_EQ(gpu.lastMatrices.size(), 2u) << degrees;
                for (int k = 0; k < 2; ++k)
                    far[k] = gpu.lastMatrices[1].MultiplyPoint3(Vector3f(3.0f, k == 0 ? -0.5f : 0.5f, 0.0f));
            }
            else
            {
                ASSERT_NE(renderer.GetPendingSkinWrite(), 0) << degrees;
                const std::vector<Vector3f> positions = SkinnedPositions(renderer);
                far[0] = positions[6];
                far[1] = positions[7];
            }
            for (int k = 0; k < 2; ++k)
            {
                EXPECT_NEAR(far[k].x, FarVertex(k, degrees).x, 1e-5f) << onGpu << " " << degrees << " " << k;
                EXPECT_NEAR(far[k].y, FarVertex(k, degrees).y, 1e-5f) << onGpu << " " << degrees << " " << k;
            }
        }
        DestroyGameObjects();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
}

TEST_F(SkinnedMeshRendererTest, TheGpuSkinningSettingChoosesThePathAtTheNextPreparation)
{
    GpuSkinningDevice gpu(kGfxRendererD3D11);
    SetMainGfxDevice(&gpu);
    SetGfxDeviceForCurrentThread(&gpu);
    GetGraphicsCaps().hasGpuSkinning = true;
    {
        TestManager<PlayerSettings> settings(kPlayerSettingsSlot);
        SkinnedMeshRenderer& renderer = NewRenderer();
        renderer.SetSharedMesh(Strip(1));
        Skeleton(renderer);
        for (bool setting : {true, false, true})
        {
            settings->gpuSkinning = setting;
            SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->gpuSkinning, setting);
            // GPU output buffers are of usage 3.
            EXPECT_EQ(renderer.GetCurrentSkinnedVertices()->buffer->desc.usage, setting ? 3 : 1);
            ReleaseSkinMeshInfo(info);
        }
        // Active blend shapes keep the CPU path.
        renderer.SetBlendShapeWeight(0, 20.0f);
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->gpuSkinning);
        ReleaseSkinMeshInfo(info);
        // Issuing a GPU record uploads the poses once and releases it.
        renderer.SetBlendShapeWeight(0, 0.0f);
        dynamic_array<BufferWriteRequest> requests(kMemTempAlloc);
        renderer.IssueSkinning(renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU), requests);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(gpu.uploads, 1);
        EXPECT_EQ(gpu.lastBoneCount, 2);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
    }
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
}

// The OpenGL family skins into the output buffer by transform feedback: its
// record carries the mesh's vertex and skin buffers and the output, and a
// mesh whose stream 0 holds more than the skinned channels (a UV set) stays
// on the CPU there; other back ends get no buffers and keep the GPU path.
// A UV set added to a skinned mesh goes to stream 1 and keeps the GPU path.
TEST_F(SkinnedMeshRendererTest, OnTheGLFamilyTheGpuRecordCarriesTheBuffersWhenStreamZeroFits)
{
    TestManager<PlayerSettings> settings(kPlayerSettingsSlot);
    settings->gpuSkinning = true;
    const struct
    {
        int32_t renderer;
        // 0 no UV set, 1 one in stream 0, 2 one added once skinned.
        int32_t uv;
        bool gpu, buffers;
    } cases[] = {{kGfxRendererOpenGLCore, 0, true, true},   {kGfxRendererOpenGLES3x, 0, true, true},
                 {kGfxRendererOpenGLCore, 1, false, false}, {kGfxRendererOpenGLES20, 1, false, false},
                 {kGfxRendererOpenGLCore, 2, true, true},   {kGfxRendererD3D11, 1, true, false}};
    for (const auto& c : cases)
    {
        GpuSkinningDevice gpu(c.renderer);
        SetMainGfxDevice(&gpu);
        SetGfxDeviceForCurrentThread(&gpu);
        GetGraphicsCaps().hasGpuSkinning = true;
        SkinnedMeshRenderer& renderer = NewRenderer();
        Mesh* mesh = Strip(0, c.uv == 1);
        if (c.uv == 2)
        {
            const float uv[16] = {};
            ASSERT_TRUE(mesh->SetUV(0, uv, 2, 8));
        }
        mesh->UploadMeshData();
        renderer.SetSharedMesh(mesh);
        Skeleton(renderer);
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->gpuSkinning, c.gpu) << c.renderer << " " << c.uv;
        if (c.gpu)
        {
            dynamic_array<BufferWriteRequest> requests(kMemTempAlloc);
            renderer.IssueSkinning(info, requests);
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(gpu.uploads, 1) << c.renderer;
            EXPECT_EQ(gpu.lastBuffers[0] != nullptr, c.buffers) << c.renderer;
            EXPECT_EQ(gpu.lastBuffers[1] != nullptr, c.buffers) << c.renderer;
            EXPECT_EQ(gpu.lastBuffers[2], c.buffers ? renderer.GetCurrentSkinnedVertices()->buffer : nullptr);
        }
        else
            ReleaseSkinMeshInfo(info);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
}

TEST_F(SkinnedMeshRendererTest, SkinnedOutputIsAStreamBufferOnlyOnTheGLFamilyWithTheCap)
{
    struct Case
    {
        int32_t renderer;
        bool cap;
        int32_t usage;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLCore, true, 2},  {kGfxRendererOpenGLES20, true, 2}, {kGfxRendererOpenGLES3x, true, 2},
        {kGfxRendererOpenGLCore, false, 1}, {kGfxRendererVulkan, true, 1},     {kGfxRendererD3D11, true, 1},
    };
    for (const Case& c : cases)
    {
        gfxtest::TestGfxDevice other(c.renderer);
        SetMainGfxDevice(&other);
        SetGfxDeviceForCurrentThread(&other);
        GetGraphicsCaps().skinnedOutputAsStream = c.cap;
        SkinnedMeshRenderer& renderer = NewRenderer();
        renderer.SetSharedMesh(Strip());
        Skeleton(renderer);
        SkinMeshInfo* info = renderer.PrepareSkinning(0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(renderer.GetCurrentSkinnedVertices()->buffer->desc.usage, c.usage) << c.renderer << " " << c.cap;
        EXPECT_EQ(renderer.GetCurrentSkinnedVertices()->buffer->desc.size, info->sourceStride * 8);
        ReleaseSkinMeshInfo(info);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
}

TEST(SkinnedMeshRendererManager, RecordBucketsOfKnownKeys)
{
    struct Case
    {
        int32_t key;
        uint32_t hash;
        int32_t bucket;
    };
    const Case cases[] = {
        {0, 0x6b4ed927u, 295},   {1, 0xb48681b6u, 438},         {2, 0xe267b84cu, 76},
        {1000, 0xa56120d8u, 216}, {-2, 0x7e1dcac2u, 706},        {-12345, 0xb370d1beu, 446},
        {0x7fffffff, 0xeb5744b1u, 177},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SkinnedMeshRendererManager::HashKey(uint32_t(c.key)), c.hash) << c.key;
        EXPECT_EQ(SkinnedMeshRendererManager::RecordBucket(c.key), c.bucket) << c.key;
    }
}
} // namespace
