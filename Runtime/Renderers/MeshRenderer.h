#pragma once

// The renderer that draws its game object's MeshFilter mesh: the Renderer
// fields, then "m_AdditionalVertexStreams" ("PPtr<Mesh>", meta 0x1: a second
// mesh supplying extra vertex channels for the same vertices).
//
// The MeshFilter hands its mesh over with SetMesh (not stored). The renderer
// caches both meshes and joins each one's user list, so "OnDidModifyMesh"
// and "OnDidModifyMeshBounds" update its local bounds and
// "OnDidModifyMeshDelete" makes it forget the dying mesh. The local bounds
// are the mesh's, or for a static-batched renderer the union of its range of
// submeshes; zero without a mesh. UpdateTransformInfo turns them into world
// bounds under the renderer's transform (the static batch root's when
// batched) and keeps the current and previous world matrices.
//
// AddAsRenderNode makes the common node (Renderer::AddAsRenderNode) with a
// counted snapshot of the mesh (MeshRenderingData) that the node's clean-up
// drops, uploading a dirty mesh first; -1 without a mesh. RenderNode lives
// in Runtime/Cameras, the same library.
//
// Threading: main thread; UpdateTransformInfo of different renderers may run
// on worker threads (it only reads the transforms and the cached bounds).
//
// Persistent id 23.

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"

class MeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(MeshRenderer, Renderer)

    static void InitializeClass();
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    int32_t GetMeshInstanceID() const { return m_Mesh; }
    void SetMesh(int32_t meshInstanceID);
    // The meshes are the ones the user-list links hold: a destroyed mesh
    // unlinks them, so the renderer never keeps a dead mesh.
    Mesh* GetCachedMesh() const { return m_MeshNode.GetMesh(); }

    const PPtr<Object>& GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreams(const PPtr<Object>& mesh);
    Mesh* GetCachedAdditionalVertexStreams() const { return m_AdditionalStreamsNode.GetMesh(); }

    void UpdateCachedMesh();
    void UpdateLocalBounds();
    const AABB& GetLocalBounds() const { return m_Record.localBounds; }

    // The base's update; the transform counts as handled.
    void UpdateTransformInfo(int32_t frame) override;
    const AABB& GetWorldBounds() const { return m_Record.worldBounds; }
    const Matrix4x4f& GetWorldMatrix() const { return m_Record.worldMatrix; }
    const Matrix4x4f& GetPreviousWorldMatrix() const { return m_Record.previousWorldMatrix; }
    bool IsTransformChanged() const { return m_TransformChanged; }

    // The node's index in `queue`, or -1 without a mesh.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // The message handlers.
    void OnMeshChanged() { UpdateLocalBounds(); }
    void OnMeshDeleted();

    // Whether the tree wind handler gave this renderer wind values (not
    // stored).
    bool GetWindEnabled() const { return m_WindEnabled; }
    void SetWindEnabled(bool enabled) { m_WindEnabled = enabled; }

private:
    int32_t m_Mesh = 0;
    ClassNamedPPtr<kMeshReferenceTypeName> m_AdditionalVertexStreams;
    MeshUserNode m_MeshNode;
    MeshUserNode m_AdditionalStreamsNode;
    bool m_TransformChanged = true;
    bool m_WindEnabled = false;
};

// The union of the boxes of submeshes first .. first + count - 1 (those that
// exist); the mesh's box for a count of 0.
AABB StaticBatchRangeBounds(const Mesh& mesh, uint32_t first, uint32_t count);
