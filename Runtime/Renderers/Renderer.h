#pragma once

// The base of the renderer components, in its least form: the stored fields
// after the Component part (every stream kind walks one order) with the
// construction defaults, the packed sorting key and the sorting-group word
// (bits 12-31 the index of the root SortingGroup it sorts in, kNoSortingGroup
// for none; bits 0-11 its rank there, SortingGroup.h). Awaking, a new parent
// ("OnTransformChanged" with the parent bit) and changing the sorting layer
// or order re-resolve the group. The renderer scene,
// property blocks and render nodes come with the renderer module.
//
// Threading: main thread.
//
// Persistent id 25, abstract.
//
// The least forms of Camera, Light, MeshFilter, Renderer and MeshRenderer carry
// their stored fields and reset values only; references to classes this build
// lacks (Mesh, Material, Texture, Flare, RenderTexture) are ClassNamedPPtrs.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

inline constexpr char kRendererMaterialReferenceTypeName[] = "PPtr<Material>";

// "StaticBatchInfo".
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The stored fields of a renderer with their construction values.
struct RendererSettings
{
    bool enabled = true;
    uint8_t castShadows = 1;
    uint8_t receiveShadows = 1;
    uint8_t motionVectors = 1;
    uint8_t lightProbeUsage = 1;
    uint8_t reflectionProbeUsage = 1;
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0xFFFF;
    Vector4f lightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f lightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    dynamic_array<ClassNamedPPtr<kRendererMaterialReferenceTypeName>> materials;
    StaticBatchInfo staticBatchInfo;
    PPtr<Transform> staticBatchRoot;
    PPtr<Transform> probeAnchor;
    PPtr<GameObject> lightProbeVolumeOverride;
    int16_t sortingLayer = 0;
    int16_t sortingOrder = 0;
};

class Renderer : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Renderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(Renderer, Component)

    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Settings.enabled; }
    void SetEnabled(bool enabled) override { m_Settings.enabled = enabled; }

    const RendererSettings& GetSettings() const { return m_Settings; }
    RendererSettings& GetSettings() { return m_Settings; }
    // The renderer's type field; its low 6 bits index the renderer update
    // manager's type entries (Runtime/Renderers/RendererUpdateManager.h).
    uint32_t GetRendererType() const { return m_RendererType; }
    void SetRendererType(uint32_t type) { m_RendererType = type; }
    int32_t GetRendererTypeIndex() const { return int32_t(m_RendererType & 0x3Fu); }
    // The material of the slot, the list growing to hold it (a negative
    // slot changes nothing).
    void SetMaterial(int32_t slot, Object* material);

    // The transform info as the renderer's last transform update left it:
    // the world box, the local box and the world matrix it is drawn with.
    // The base has no geometry: zero boxes and the identity.
    virtual AABB GetWorldAABB() const;
    virtual AABB GetLocalAABB() const;
    virtual Matrix4x4f GetRenderingWorldMatrix() const;
    // The transform the renderer is drawn with: the static batch root of a
    // batched renderer when it resolves, else its game object's (null
    // without one).
    Transform* GetRenderingTransform() const;

    // The inherited step, then the sorting group is re-resolved.
    void AwakeAfterLoad(int32_t awakeMode) override;

    // ((layer value + 0x8000) << 16) | (order + 0x8000).
    uint32_t GetSortingKey() const { return PackSortingKey(m_Settings.sortingLayer, m_Settings.sortingOrder); }
    // An id the tag manager does not know logs and stores nothing.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingOrder(int16_t order);

    uint32_t GetSortingGroupWord() const { return m_SortingGroupWord; }
    void SetSortingGroupWord(uint32_t word) { m_SortingGroupWord = word; }
    uint32_t GetSortingGroupID() const { return m_SortingGroupWord >> 12; }
    uint32_t GetSortingGroupOrder() const { return m_SortingGroupWord & 0xFFFu; }
    // The group bits; the rank stays.
    void SetSortingGroupIndex(uint32_t index) { m_SortingGroupWord = (index << 12) | (m_SortingGroupWord & 0xFFFu); }
    // Without an enclosing enabled, registered group the group bits become
    // none; otherwise that group is queued for a rebuild.
    void UpdateSortingGroup();

private:
    RendererSettings m_Settings;
    uint32_t m_RendererType = 0;
    uint32_t m_SortingGroupWord = kNoSortingGroup << 12;
};

// The first renderer of the game object: its world box, true when one exists
// and the box has an extent other than 0; otherwise the zero box and false.
bool CalculateRendererWorldBounds(const GameObject& gameObject, AABB& out);
// The renderer's local box in the space of its rendering transform (the box
// under the world matrix, then back through the rendering transform's
// world-to-local matrix); the zero box and false without a renderer or with a
// local box of zero extents.
bool CalculateRendererLocalBounds(const GameObject& gameObject, AABB& out);
