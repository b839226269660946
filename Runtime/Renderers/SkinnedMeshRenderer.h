#pragma once

// The renderer that draws a mesh deformed by bones (linear blend skinning)
// and blend shapes (persistent id 137, "SkinnedMeshRenderer", renderer type
// 2). Stored after the Renderer fields (version 2): "m_Quality",
// "m_UpdateWhenOffscreen", "m_SkinnedMotionVectors" (aligned), "m_Mesh",
// "m_Bones" (meta 1, aligned), "m_BlendShapeWeights", "m_RootBone",
// "m_AABB", "m_DirtyAABB" (meta 1, aligned). Older data's "m_LodMesh" is
// read as "m_Mesh"; "m_Animation" is accepted as
// "m_DisableAnimationWhenOffscreen" (not read).
//
// Vertices and m_AABB are in the space of the root transform (the root bone
// while it is loaded, else the rendering transform). The per-frame work lies
// elsewhere: the manager (SkinnedMeshRendererManager.h) keeps the transform
// plans that refresh the record in jobs (dropped whenever the mesh, the
// bones or the root bone are set or the stored fields read again), and the
// visible and off-screen sets (a camera's culling makes a renderer visible,
// RenderingWiring.h); the skinning kernels (SkinningKernels.h) write the
// vertices.
// PrepareSkinning builds the job record (SkinMeshInfo) from the mesh, the
// bone matrices (the plan's, else the bone Transforms'; for a renderer
// without bones, the Animator's pose through the animation module's job,
// whose fence the record carries) and the active blend weights; AddAsRenderNode skins at once into the current skinned buffer
// when the renderer became visible or the buffer is missing or lost, waits
// the pending write and adds a node drawing that buffer as stream 0.
//
// Bad mesh data (a bone index not below the bind pose count) log "Bone
// influences do not match bones." and leave the renderer unskinned for the
// pass; the kernels never read a bone past the matrices.
//
// Threading: main thread. The manager's update jobs write the transform part
// of the renderer's record, its frame stamp and its buffer pointers
// (CapturePreviousFrame); UpdateTransformInfo reads Transforms and runs on
// the main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"

class SharedGfxBuffer;
struct SkinnedMeshAnimatorJobData;

// The bones' nodes in an Animator's skeleton: one per bind pose, and the
// root bone's.
struct AnimatorBoneBinding
{
    Object* animator = nullptr;
    uint16_t rootNode = 0;
    dynamic_array<uint16_t> nodes{kMemTempAlloc};
};

class SkinnedMeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    ORVEX_DECLARE_CLASS(SkinnedMeshRenderer, Renderer)

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // PrepareSkinning options.
    enum : uint32_t
    {
        kPrepareNoOutputBuffer = 1,
        kPrepareCPUOutput = 2,
        kPrepareAllowGPU = 8,
    };

    // --- settings ---
    Mesh* GetMesh() const { return m_MeshNode.GetMesh(); }
    const PPtr<Object>& GetMeshReference() const { return m_Mesh; }
    void SetSharedMesh(Mesh* mesh);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* transform);
    int32_t GetQuality() const { return m_Quality; }
    // Takes effect at the next skinning preparation.
    void SetQuality(int32_t quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    // Off releases the previous-frame vertices.
    void SetSkinnedMotionVectors(bool value);
    bool IsAABBDirty() const { return m_DirtyAABB; }
    const AABB& GetAABB() const { return m_AABB; }

    // --- bounds ---
    // m_AABB, or with update-when-offscreen the bone-based local box.
    AABB GetLocalBounds();
    // m_AABB := box; m_DirtyAABB := false.
    void SetLocalBounds(const AABB& box);
    // The box of the mesh's per-bone boxes under `matrices` (count of them);
    // false without a mesh, with a bone index not below `count` or fewer
    // boxes than `count`.
    bool CalculateBoneBasedBounds(const Matrix4x4f* matrices, int32_t count, MinMaxAABB& out) const;

    // --- blend shapes ---
    int32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
    float GetBlendShapeWeight(uint32_t index) const;
    // An index not below the blend shape count logs "Array index (%d) is out
    // of bounds (size=%d)" and stores nothing.
    void SetBlendShapeWeight(uint32_t index, float weight);
    // 1 + the last index below the effective count whose weight is above
    // 0.0001; 0 when none.
    int32_t GetActiveBlendShapeCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // --- skinning ---
    // The space of the vertices and m_AABB.
    Transform* GetRootTransform() const;
    // No bones and a mesh with bind poses: the bones come from an Animator.
    bool UsesAnimatorSkeleton() const;
    // The Animator whose skeleton gives the bones: the first Animator on the
    // game object or above it (null when none).
    Object* FindAnimator() const;
    // The binding attempt to the Animator's skeleton: the mesh's bone and
    // root bone name hashes resolved to its nodes through the animation
    // module (a root hash of 0 is node 0). A mesh whose bone name hashes and
    // bind poses differ in count logs "Bones do not match bindpose." (each
    // attempt); false when nothing binds.
    bool BindAnimatorBones(AnimatorBoneBinding& binding) const;
    // The bones' world matrices, through the manager's transform plan when
    // the renderer has one (SkinnedMeshRendererManager::CalculateBoneMatrices).
    bool CalculateBoneMatrices(Matrix4x4f* output, int32_t count) const;
    // The bones' world matrices from the Animator's pose (the root bone's
    // world matrix without scale times the pose relative to the root bone);
    // false without a binding or a pose.
    bool CalculateAnimatorBoneMatrices(Matrix4x4f* output, int32_t count) const;
    // The bone Transforms' world matrices (identity for a missing bone);
    // false when m_Bones has fewer than `count` entries or none resolves.
    bool CalculateBoneMatricesFromTransforms(Matrix4x4f* output, int32_t count) const;
    // root × bone × bind pose (bind poses null: root × bone).
    bool CalculateSkinMatricesWithRoot(const Matrix4x4f& root, Matrix4x4f* output, int32_t count) const;
    bool GetSkinMatrices(const Matrix4x4f& root, Matrix4x4f* output, int32_t count) const;
    // The job record for this pass, or null (no mesh, bad bone data, bones
    // unresolvable). The caller owns the one reference. `root` (null: the
    // root transform's world-to-local matrix without scale) is the space the
    // skin matrices bring the vertices into.
    SkinMeshInfo* PrepareSkinning(uint32_t options, const Matrix4x4f* root = nullptr);
    // For sampling skinned vertices (particle mesh shapes): no output
    // buffer, skin matrices relative to the caller's root matrix.
    SkinMeshInfo* PrepareSkinningWithRoot(const Matrix4x4f& root);
    // Prepares with GPU allowed and skins into the current buffer now
    // (through a buffer-write job); false when preparation failed.
    bool SkinNow();
    // Waits the pending write; GPU: the pose upload through the device; CPU:
    // a buffer-write request for the current vertices with the record as the
    // job's argument (the pending write becomes its group). Takes the
    // caller's reference.
    void IssueSkinning(SkinMeshInfo* info, dynamic_array<BufferWriteRequest>& requests);
    // The skinned shape into `target` (not the shared mesh): vertices in the
    // rendering transform's space without its scale, no bone weights, the
    // source's submeshes and indices.
    void BakeMesh(Mesh& target);
    SharedGfxBuffer* GetCurrentSkinnedVertices() const { return m_CurrentVertices; }
    SharedGfxBuffer* GetPreviousSkinnedVertices() const { return m_PreviousVertices; }
    int32_t GetPendingSkinWrite() const { return m_PendingSkinWrite; }
    // The device made a GPU skinning info, the player setting "gpuSkinning"
    // is on (camera services) and the device supports GPU skinning.
    bool CanUseGPUSkinning() const;

    // --- scene ---
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    bool BecameVisible() const { return m_BecameVisible; }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    // Main thread: the record's transform part through the Transforms (the
    // path of renderers without a transform plan).
    void UpdateTransformInfo(int32_t frame) override;
    // The current and previous skinned buffers change places (once per
    // frame stamp, while motion vectors are on).
    void SwapSkinnedVertices();
    // After a transform refresh, once per frame stamp: the previous world
    // matrix becomes `remembered` (the new one after a stamp of -1) and,
    // with motion vectors, the skinned buffers swap.
    void CapturePreviousFrame(const Matrix4x4f& remembered, int32_t frame);

    // --- cloth ---
    // The cloth the renderer carries (null: none); marks the renderer dirty
    // in the manager. Only the cloth module reads it (ClothModuleInterface).
    // Dropping the cloth drops its vertices: the renderer skins again.
    void SetCloth(Object* cloth);
    Object* GetCloth() const { return m_Cloth; }
    // Main thread, after the cloth job: the simulated positions and normals
    // (cloth space, which is the root's unscaled space; one per mesh vertex;
    // normals may be null) replace the rest ones in a copy of the mesh's
    // first stream, and the cloth's world box is kept for the bounds. False,
    // taking nothing, for a count other than the mesh's vertex count or
    // positions that are not floats in stream 0.
    bool SetClothOutput(const Vector3f* positions, const Vector3f* normals, size_t count, const AABB& worldBounds);
    // The finish of a cloth frame: the output taken since the last finish
    // goes into a new device buffer that the renderer draws, and the
    // cloth's world box, in the root's space, becomes m_AABB.
    void FinishClothFrame();
    // A cloth renderer that has simulated vertices draws them and is not
    // skinned by the skinning pass.
    bool DrawsClothVertices() const { return m_Cloth != nullptr && !m_ClothVertices.empty(); }
    const dynamic_array<uint8_t>& GetClothVertices() const { return m_ClothVertices; }
    // Main thread, order 75, no cloth job running: the mesh skinned by the
    // bones into cloth space (the root's world-to-local matrix without
    // scale; a mesh without skin is its rest shape turned by the root's
    // world scale) in a buffer of the renderer's own, handed to the cloth
    // module as the cloth's input. False without a cloth, a module or a
    // mesh that can be skinned. With `writeBackNow` (a replaced mesh, any
    // time on the main thread) the cloth takes the input, writes its
    // particles back at once and the renderer draws them from now on.
    bool SkinForCloth(bool writeBackNow = false);

    // --- messages ---
    void OnMeshDeleted();
    void OnMeshModified() { MarkDirty(); }
    void UpdateCachedMesh();

private:
    void MarkDirty();
    void EnsureOutputBuffer(bool gpu);
    void UploadClothVertices();
    // A new mesh: the cloth is rebuilt on it, skinned and written back at
    // once, so the next draw shows the new mesh's cloth.
    void RebuildClothForNewMesh();
    // With the root bone cleared for BakeMesh.
    Transform* GetRootTransformUnlessBaking() const;
    // The binding of the manager's plan, else a fresh attempt.
    bool ResolveAnimatorBones(AnimatorBoneBinding& binding) const;
    // The job filling the record's matrices from the Animator's pose, behind
    // the Animator's fence into the record's animator fence. The matrices
    // come relative to the root bone; `correction` (not null) is applied to
    // them once the job is done.
    void ScheduleAnimatorSkinning(SkinMeshInfo& info, const AnimatorBoneBinding& binding,
                                  const Matrix4x4f* correction);
    // The job record of `count` bones into `output`, the Animator's pose
    // copied in (none when it has none), with or without the bind poses;
    // null without memory.
    SkinnedMeshAnimatorJobData* MakeAnimatorJob(const AnimatorBoneBinding& binding, int32_t count, Matrix4x4f* output,
                                                bool bindPoses) const;

    int32_t m_PendingSkinWrite = 0;
    ClassNamedPPtr<kMeshReferenceTypeName> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    int32_t m_BlendShapeCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    bool m_BecameVisible = false;
    bool m_Baking = false;
    SharedGfxBuffer* m_CurrentVertices = nullptr;
    SharedGfxBuffer* m_PreviousVertices = nullptr;
    uint32_t m_MeshChannelMask = 0;
    GPUSkinningInfo* m_GPUSkinningInfo = nullptr;
    MeshUserNode m_MeshNode;
    int32_t m_ManagerIndex = -1;
    Object* m_Cloth = nullptr;
    // The mesh's first stream with the cloth's positions and normals.
    dynamic_array<uint8_t> m_ClothVertices;
    AABB m_ClothWorldBounds;
    bool m_ClothOutputFresh = false;
    // The cloth's skinned input (stream 0 layout).
    dynamic_array<uint8_t> m_ClothInput;
};

// The skinning pass of the player loop (order 86): every visible registered
// renderer is skinned (player loop active, device valid), except the cloth
// renderers that draw their simulated vertices.
void SkinVisibleSkinnedMeshRenderers();
