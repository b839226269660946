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
// manager; the scene-wide list (SceneIntermediateRenderers) is seen by every
// camera and cleared at the end of the frame. Both lists use the renderer
// scene's node layout (renderer, layer, -1, flag word with the shadow casting
// mode in its two top bits) beside the world boxes, so culling reads them as
// it reads the scene.
//
// MeshIntermediateRenderer draws one submesh of a mesh (an index outside the
// mesh's submeshes is 0); a destroyed mesh is forgotten through the mesh's
// listener list, and the renderer then makes no render node. The renderers
// come from per-class pools ("MeshIntermediateRenderer", 64 KiB chunks).
//
// Until the renderer base lands, the drawing record a one-frame renderer
// carries is its own IntermediateRendererRecord (the fields of the renderer
// scene record it sets: world matrix and its type, boxes, flags, property
// block), with the record's flag layout.
//
// Threading: main thread; render-node building reads the renderers while the
// lists are stable (between culling and the clearing after the render).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class Material;
class RenderNodeQueue;
class ShaderPropertySheet;

inline constexpr uint32_t kIntermediateRendererType = 9;

// The record's flag word.
enum : uint32_t
{
    kRecordTypeMask = 0x3F,
    kRecordShadowCastingShift = 6,
    kRecordShadowCastingMask = 0x3u << 6,
    kRecordReceiveShadows = 1u << 8,
    kRecordNodeFlag = 1u << 9,
    kRecordMotionVectorShift = 10,
    kRecordMotionVectorMask = 0x3u << 10,
    kRecordVisible = 1u << 12,
};

struct IntermediateRendererRecord
{
    Matrix4x4f worldMatrix;
    uint32_t transformType = 0;
    AABB localBounds;
    AABB worldBounds;
    // Type 9, shadow casting 1, receive shadows, motion vectors 1.
    uint32_t flags = kIntermediateRendererType | (1u << kRecordShadowCastingShift) | kRecordReceiveShadows |
                     (1u << kRecordMotionVectorShift);
    ShaderPropertySheet* propertyBlock = nullptr;
};

class IntermediateRenderer
{
public:
    IntermediateRenderer() = default;
    virtual ~IntermediateRenderer();
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, Material* material, int32_t layer,
                    int32_t shadowCastingMode, bool receiveShadows);

    // Copies the sheet into the renderer's own block unless that already
    // holds the same content (hash); the record then refers to the own block.
    void SetPropertyBlock(const ShaderPropertySheet& sheet);
    // The own block, made private first (a copy when shared), created empty
    // when missing.
    ShaderPropertySheet& GetPropertyBlockForWrite();
    ShaderPropertySheet* GetOwnPropertyBlock() const { return m_OwnPropertyBlock; }

    // The node of this renderer in the queue, or -1 for none.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue);
    void RendererBecameVisible() { m_Record.flags |= kRecordVisible; }
    void RendererBecameInvisible() { m_Record.flags &= ~kRecordVisible; }
    bool IsVisible() const { return (m_Record.flags & kRecordVisible) != 0; }

    int32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << uint32_t(m_Layer); }
    int32_t GetMaterialCount() const { return 1; }
    // The material, whatever the index.
    Material* GetMaterial(int32_t index) const;
    virtual int32_t GetSubsetIndex(int32_t index) const { return index; }
    int32_t GetStaticBatchMeshKey() const { return 0; }

    const IntermediateRendererRecord& GetRecord() const { return m_Record; }
    int32_t GetShadowCastingMode() const
    {
        return int32_t((m_Record.flags & kRecordShadowCastingMask) >> kRecordShadowCastingShift);
    }

    // Returns the renderer to its class's pool.
    virtual void Destroy() = 0;

protected:
    IntermediateRendererRecord m_Record;
    PPtr<Material> m_Material;
    ShaderPropertySheet* m_OwnPropertyBlock = nullptr;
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
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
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

// A one-frame list: scene nodes beside their world boxes.
class IntermediateRenderers
{
public:
    struct Node
    {
        IntermediateRenderer* renderer;
        int32_t layer;
        int32_t sceneHandle; // -1: not in the renderer scene
        uint32_t flags;      // shadow casting mode in the two top bits
    };

    IntermediateRenderers() = default;
    ~IntermediateRenderers() { ClearFrom(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Destroys every renderer from `start` on and shortens the lists.
    void ClearFrom(size_t start);

    size_t GetCount() const { return m_Nodes.size(); }
    const Node* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    std::vector<Node> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// The list every camera sees (held for the renderer scene); cleared at the
// end of each frame.
IntermediateRenderers& GetSceneIntermediateRenderers();
void ClearSceneIntermediateRenderers();

// The camera's list when a camera is given, else the scene-wide list.
void AddIntermediateRenderer(IntermediateRenderer& renderer, Camera* camera);
// A mesh draw for one frame: the local box is the mesh's (a zero box at the
// origin without a mesh).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                      int32_t layer, int32_t shadowCastingMode, bool receiveShadows,
                                                      int32_t subMeshIndex, Camera* camera);
