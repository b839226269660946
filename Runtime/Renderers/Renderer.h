#pragma once

// The base of the renderer components: Component for the object side,
// RenderableBase (Runtime/Renderers/RenderableBase.h) for what culling and the
// render loops read. The stored fields after the Component part walk one
// order in every stream kind; the five probe and shadow bytes are stored in
// the record's flags word (masked to their widths on read), the lightmap
// indices, scale-offsets and static batch range in the record itself, the
// sorting key is recomputed on awake. The sorting-group word (bits 12-31 the
// index of the root SortingGroup it sorts in, kNoSortingGroup for none;
// bits 0-11 its rank there, SortingGroup.h) is re-resolved on awake, on a new
// parent and when the sorting layer or order changes.
//
// Scene membership: a renderer is in the renderer scene
// (Runtime/Lighting/RendererScene.h) exactly while it is enabled and its game
// object is active in the hierarchy; SetEnabled and AwakeAfterLoad apply the
// rule, Deactivate removes. While in the scene its transform carries its
// type's update interest bit and the renderers' hierarchy-change bit (one
// count per transform, so several renderers share it).
//
// Threading: main thread.
//
// Persistent id 25, abstract.
//
// Where the pieces live (renderers): the base and its scene membership
// Runtime/Renderers/Renderer.h, the flat record culling reads
// RenderableBase.h, the per-type transform updates RendererUpdateManager.h
// (every renderer class registers its type at class initialisation through
// `Renderer::RegisterTransformUpdate`; the manager lives with the Renderer
// class); the renderer scene (nodes, boxes, visibility, the static part after
// the occlusion data) Runtime/Lighting/RendererScene.h, driven by player-loop
// orders 23, 84 and 100 (the rendering library's steps,
// Runtime/Renderers/RenderingWiring.cpp, which the player's handlers run); the
// occlusion module's interface
// Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h (it loads the
// baked bytes; the renderer scene binds the active settings' data, renderers
// and portals by the ranges of every loaded scene's settings); the occlusion
// objects Runtime/Lighting/OcclusionArea.h, OcclusionPortal.h (the global
// portal list, state pushes while bound) and OcclusionCulling.h (the baked
// data asset and the per-scene settings in manager slot 25); the realtime GI
// module's GIModuleInterface.h; the animated properties
// RendererAnimationBinding.h; script calls of the renderer base
// Bindings/RendererBindings.cpp (Managed/Renderer.cs, checked by
// tests/Bindings/RendererCheck) and of the graphics settings
// Bindings/GraphicsSettingsBindings.cpp (the pipeline asset too); the
// settings, realtime GI, sorting-layer and spherical-harmonics calls are
// checked by tests/Bindings/SettingsCheck, LightProbeCheck and the scripting
// suite LightingSettingsBindingsTests.cpp. Colour-space conversions of colours
// and `RoundToInt`: Runtime/Core/Math/ColorConversion.h; a texture's binding
// record: Runtime/Cameras/TextureBindingInfo.h.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/RenderableBase.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class LODGroup;
class Material;

// "StaticBatchInfo": the stored form of the record's static batch range.
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The stored fields of a renderer kept outside its scene record, with their
// construction values.
struct RendererSettings
{
    bool enabled = true;
    dynamic_array<PPtr<Material>> materials;
    PPtr<Transform> staticBatchRoot;
    PPtr<Transform> probeAnchor;
    PPtr<GameObject> lightProbeVolumeOverride;
    int16_t sortingLayer = 0;
    int16_t sortingOrder = 0;
};

class Renderer : public Component, public RenderableBase
{
public:
    DECLARE_OBJECT_SERIALIZE()

    // The factories' form makes a renderer of type 0; concrete classes pass
    // their type.
    Renderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTypeNone, label, mode) {}
    Renderer(uint32_t rendererType, MemoryLabel label, ObjectCreationMode mode);
    ~Renderer() override;

    ORVEX_DECLARE_CLASS(Renderer, Component)

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Settings.enabled; }
    void SetEnabled(bool enabled) override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void CheckConsistency() override;
    void ResetFromContext() override;

    const RendererSettings& GetSettings() const { return m_Settings; }
    RendererSettings& GetSettings() { return m_Settings; }
    const Transform* GetProbeAnchor() const override { return m_Settings.probeAnchor.Resolve(); }
    int32_t GetRendererTypeIndex() const { return int32_t(GetRendererType()); }
    // Tests and one-off renderers: the record's type bits.
    void SetRendererType(uint32_t type) { m_Record.SetField(RendererSceneRecord::kTypeShift, 6, type); }

    // RenderableBase.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Settings.materials.size()); }
    PPtr<Object> GetMaterial(int32_t index) const override
    {
        return PPtr<Object>::FromInstanceID(m_Settings.materials[uint32_t(index)].GetInstanceID());
    }
    // Within a static batch the range's submeshes, the last repeated.
    int32_t GetSubsetIndex(int32_t materialIndex) const override;
    // The renderer's node: world matrix and type (RenderNode::
    // InitFromRenderer) and its set materials; -1 when none is set.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // Scene membership.
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    void AddToScene();
    void RemoveFromScene();
    // Enabled and the game object active in the hierarchy.
    bool ShouldBeInScene() const;
    void UpdateSceneMembership();
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    bool IsVisibleInScene() const { return m_Record.IsVisible(); }
    // The renderer update manager recomputes the transform part next time.
    void SetTransformInfoDirty();

    // Materials and the property block.
    // Resizes the list (new entries null) and clamps the static batch count.
    void SetMaterialCount(int32_t count);
    // The material of the slot, the list growing to hold it (a negative
    // slot changes nothing).
    void SetMaterial(int32_t slot, Object* material);
    // The renderer's own copy of the material at `index` (the default
    // material's for an empty slot): stored there, the list growing to hold
    // it (new entries null); null for a negative index or without any.
    Material* InstantiateMaterial(int32_t index, bool allowOutsidePlayMode);
    // The block made private (a shared one copied, a missing one made).
    ShaderPropertySheet& GetPropertyBlockForWrite();
    // Nothing when the contents hash alike; otherwise the sheet's properties
    // are copied into the private block.
    void SetPropertyBlockFrom(ShaderPropertySheet& sheet);
    void ClearPropertyBlock() { SetPropertyBlock(nullptr); }

    // Settings.
    void SetShadowCastingMode(uint32_t mode);
    void SetMotionVectorGenerationMode(uint32_t mode) { m_Record.SetMotionVectorMode(mode); }
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    bool IsPartOfStaticBatch() const { return m_Record.staticBatchSubMeshCount != 0; }
    void SetLightmapScaleOffsetIfChanged(int32_t which, const Vector4f& scaleOffset);

    // The world box and the local box, the transform info first brought up
    // to date when the transform changed since the last update (main
    // thread); the world matrix it is drawn with as the last update left it.
    virtual AABB GetWorldAABB() const;
    virtual AABB GetLocalAABB() const;
    virtual Matrix4x4f GetRenderingWorldMatrix() const { return m_Record.worldMatrix; }
    // The transform the renderer is drawn with: its game object's; for a
    // static-batched renderer the batch root, or without one the hidden
    // identity transform (null until one is made: the matrices are the
    // identity either way). Read-only, so the update jobs may call it.
    Transform* GetRenderingTransform() const;
    // The hidden "InternalIdentityTransform" game object's transform, or
    // null. It is made on the main thread the first time a static-batched
    // renderer without a batch root enters the scene or is brought up to
    // date (hide flags kHideAndDontSaveOrDestroy), and lives until the
    // player's clean-up, which first lowers its flags to kHideAndDontSave
    // (HideIdentityTransform) so that the remaining objects' unload can
    // destroy it.
    static Transform* GetIdentityTransform();
    static Transform& MakeIdentityTransform();
    static void HideIdentityTransform();
    // The rendering transform's matrices (identity without one).
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // Brings the transform part (matrices, boxes) up to date now when the
    // transform changed since the last update.
    void UpdateTransformInfoNow();
    // The transform part of the record from the rendering transform for the
    // update pass `frame` (its first call keeps the old world matrix as the
    // previous one), and the world box into the renderer scene while
    // registered. The update manager's jobs call it for different renderers
    // on job threads.
    virtual void UpdateTransformInfo(int32_t frame);
    // Registers the renderer type with the renderer update manager (class
    // initialisation of each renderer class). Every type passes the same
    // callbacks, so they share one transform-change system; false when the
    // manager refuses.
    static bool RegisterTransformUpdate(uint32_t rendererType);

    // Membership, the sorting key, the sorting group, and the node's shadow
    // bits.
    void AwakeAfterLoad(int32_t awakeMode) override;

    // ((layer value + 0x8000) << 16) + (order + 0x8000).
    uint32_t GetSortingKey() const { return m_Record.sortingKey; }
    // An id the tag manager does not know logs and stores nothing; a known
    // one is stored again even when equal.
    void SetSortingLayerID(uint32_t uniqueID);
    // The unique id of the layer at the stored value (0 when none is there).
    uint32_t GetSortingLayerID() const;
    // An equal order changes nothing.
    void SetSortingOrder(int16_t order);
    // The layer of that name (the default layer, id 0, when none has it).
    void SetSortingLayerName(const CoreString& name);
    // The name of the layer at the stored value ("<unknown layer>" when none
    // is there, empty without a tag manager).
    CoreString GetSortingLayerName() const;

    uint32_t GetSortingGroupWord() const { return m_Record.sortingGroupWord; }
    void SetSortingGroupWord(uint32_t word) { m_Record.sortingGroupWord = word; }
    uint32_t GetSortingGroupID() const { return m_Record.sortingGroupWord >> 12; }
    uint32_t GetSortingGroupOrder() const { return m_Record.sortingGroupWord & 0xFFFu; }
    // The group bits; the rank stays.
    void SetSortingGroupIndex(uint32_t index)
    {
        m_Record.sortingGroupWord = (index << 12) | (m_Record.sortingGroupWord & 0xFFFu);
    }
    // Without an enclosing enabled, registered group the group bits become
    // none; otherwise that group is queued for a rebuild.
    void UpdateSortingGroup();

    // The level-of-detail group that registered this renderer (not stored).
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    // While in the scene: the node's LOD mask and group index from the group
    // (0 and mask 0 without one).
    void UpdateLODGroupInScene();

    // The number of scene renderers counted against a transform (tests).
    static int32_t GetSceneRendererCount(int32_t transformInstanceID);
    // The renderers' hierarchy-change system, -1 before one is registered.
    static int32_t GetHierarchySystem();

private:
    // Static-batched without a batch root.
    bool UsesIdentityTransform() const;
    void UpdateSortingKey();
    void WriteNodeShadowBits();
    // The counted transform's share of leaving the scene, found by its id
    // (the game object may be gone when the renderer is destroyed first).
    void UncountTransform(bool clearTypeInterest);

    RendererSettings m_Settings;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    int32_t m_CountedTransformID = 0;
    LODGroup* m_LODGroup = nullptr;
};

// The first renderer of the game object: its world box, true when one exists
// and the box has an extent other than 0; otherwise the zero box and false.
bool CalculateRendererWorldBounds(const GameObject& gameObject, AABB& out);
// The renderer's local box in the space of its rendering transform (the box
// under the world matrix, then back through the rendering transform's
// world-to-local matrix); the zero box and false without a renderer or with a
// local box of zero extents.
bool CalculateRendererLocalBounds(const GameObject& gameObject, AABB& out);

// The renderers of one class behind a culling list of their renderable
// bases (what a renderer type's prepare callback gets): the base lies inside
// the renderer at an offset, so each pointer is converted, never the array.
template<class RendererClass>
void RenderersOfRenderables(const void* renderables, int32_t count, dynamic_array<RendererClass*>& out)
{
    const RenderableBase* const* bases = static_cast<const RenderableBase* const*>(renderables);
    out.resize_uninitialized(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        out[uint32_t(i)] = static_cast<RendererClass*>(static_cast<Renderer*>(const_cast<RenderableBase*>(bases[i])));
}
