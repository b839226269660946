#pragma once

// One-frame renderers: drawables made by immediate drawing calls (a script's
// mesh draw) that live until the camera that draws them, or the frame, ends.
// They have no game object and no stored form: renderer type 9, a material,
// a layer (0-31; anything else is 0) and an optional property block of their
// own (a private copy, re-copied only when the given block's content hash
// differs). A one-frame renderer counts as visible from its creation.
//
// A camera owns one list (IntermediateRenderers) of the renderers queued for
// its next render and clears it after rendering and when it leaves the render
// manager; the scene-wide list (the renderer scene's) is seen by every
// camera and cleared at the end of the frame. Both lists use the renderer
// scene's node layout (renderer, layer, -1, flag word with the shadow casting
// mode in its two top bits) beside the world boxes, so culling reads them as
// it reads the scene.
//
// MeshIntermediateRenderer draws one submesh of a mesh (an index outside the
// mesh's submeshes is 0); a destroyed mesh is forgotten through the mesh's
// listener list, and the renderer then makes no render node. The canvas
// batch renderer is in CanvasBatchIntermediateRenderer.h. The renderers
// come from per-class pools ("MeshIntermediateRenderer",
// "CanvasBatchIntermediateRenderer", 64 KiB chunks).
//
// A one-frame renderer is a RenderableBase of renderer type 9: culling and
// the render loops read its scene record (world matrix and its type, boxes,
// flags, property block) as they read a renderer's.
//
// Threading: main thread; render-node building reads the renderers while the
// lists are stable (between culling and the clearing after the render).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/RenderableBase.h"

class Camera;
class Material;
class RenderNodeQueue;
class ShaderPropertySheet;

class IntermediateRenderer : public RenderableBase
{
public:
    IntermediateRenderer() : RenderableBase(kRendererTypeIntermediate) {}
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, Material* material, int32_t layer,
                    int32_t shadowCastingMode, bool receiveShadows);

    // Copies the sheet into the renderer's own block unless that already
    // holds the same content (hash); the record then refers to the own block.
    void SetPropertyBlock(const ShaderPropertySheet& sheet);
    using RenderableBase::SetPropertyBlock;
    // The own block, made private first (a copy when shared), created empty
    // when missing.
    ShaderPropertySheet& GetPropertyBlockForWrite();
    ShaderPropertySheet* GetOwnPropertyBlock() const { return m_OwnPropertyBlock; }
    // The probe anchor of a drawn mesh (none until set; Initialize clears it).
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
    const Transform* GetProbeAnchor() const override;

    // The node of this renderer at the request's index, or -1 for none.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    // The material, whatever the index.
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>::FromInstanceID(m_Material.GetInstanceID()); }
    Material* GetMaterialObject() const;


    // Returns the renderer to its class's pool.
    virtual void Destroy() = 0;

protected:
    PPtr<Material> m_Material;
    ShaderPropertySheet* m_OwnPropertyBlock = nullptr;
    PPtr<Transform> m_ProbeAnchor;
    int32_t m_Layer = 0;
};

class MeshIntermediateRenderer : public IntermediateRenderer, private MeshListener
{
public:
    MeshIntermediateRenderer() = default;
    ~MeshIntermediateRenderer() override = default;

    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, Material* material, int32_t layer,
                    int32_t shadowCastingMode, bool receiveShadows, int32_t subMeshIndex);

    // No mesh: -1. Otherwise pending mesh data is uploaded and a node of kind
    // 3 drawing the submesh with the renderer's material is added.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int32_t GetSubsetIndex(int32_t) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const { return m_Mesh; }

    static MeshIntermediateRenderer* Create();
    void Destroy() override;

private:
    void OnMeshDestroyed(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
};

// A one-frame list: scene nodes (not in the renderer scene: static index
// -1) beside their world boxes.
class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    ~IntermediateRenderers() { ClearFrom(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Destroys every renderer from `start` on and shortens the lists.
    void ClearFrom(size_t start);

    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// The camera's list when a camera is given, else the renderer scene's.
void AddIntermediateRenderer(IntermediateRenderer& renderer, Camera* camera);
// A mesh draw for one frame: the local box is the mesh's (a zero box at the
// origin without a mesh).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                      int32_t layer, int32_t shadowCastingMode, bool receiveShadows,
                                                      int32_t subMeshIndex, Camera* camera);
