#pragma once

// The Terrain component (persistent id 218, a Behaviour): places a
// TerrainData in the scene at its game object's position with the terrain's
// rendering settings. While registered it is in the terrain module's active
// list (TerrainModule.h), a user of its TerrainData and owns its material set
// (TerrainMaterialSet.h); per camera it keeps a TerrainRendererSet (quad
// tree, tree and detail renderers, the frame it was last used), made and
// dropped by the per-camera driver (TerrainRendering.h).
//
// Stored form "Terrain", version 3 (after the Behaviour's fields):
// "m_TerrainData", the tree and detail distances, "m_HeightmapPixelError",
// "m_SplatMapDistance", "m_HeightmapMaximumLOD", the three draw flags
// (aligned), "m_ReflectionProbeUsage", "m_MaterialType",
// "m_LegacySpecular", "m_LegacyShininess", "m_MaterialTemplate", the two
// lightmap indices and scale-offsets, "m_BakeLightProbesForTrees"
// (aligned), "m_DynamicUVST", "m_ChunkDynamicUVST"; the lightmap and UV
// fields carry meta flags 0x800001. The readers set the terrain data and
// the material template through their setters; a version-2 file gets
// material type 3 with a template, 1 without. Scene data may hold anything:
// a material type outside 0..3 picks the diffuse shader table, the probe
// usage keeps its low two bits, a neighbour that is no live Terrain is none,
// and distances or errors that are NaN fail every comparison (draw nothing).
//
// Change notices from the asset arrive in OnTerrainChanged (before the
// asset's script message): 16 reloads the dirty details, 8 drops every
// renderer set, everything else waits in the pending flags for the next
// render (ApplyTerrainChanges). A density change, the delayed heightmap
// update and flag 1 drop every detail mesh; the lightmap setters hand their
// state to the quad trees and the detail renderers.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Camera;
class DetailRenderer;
class GameObject;
class Material;
class Mesh;
class ShaderPropertySheet;
class TerrainData;
class TerrainMaterialSet;
class TerrainQuadTree;
class TreeRenderer;
struct TreeInstance;
struct ReflectionProbeBlendInfo;

// What a terrain keeps per camera: its patches, its trees and its details.
struct TerrainRendererSet
{
    int32_t cameraID = 0;
    TerrainQuadTree* quadTree = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    int32_t lastUsedFrame = 0;
};

enum TerrainMaterialType : int32_t
{
    kTerrainMaterialBuiltinStandard = 0,
    kTerrainMaterialBuiltinLegacyDiffuse = 1,
    kTerrainMaterialBuiltinLegacySpecular = 2,
    kTerrainMaterialCustom = 3,
};

enum TerrainEditorRenderFlags : int32_t
{
    kTerrainRenderHeightmap = 1,
    kTerrainRenderTrees = 2,
    kTerrainRenderDetails = 4,
    kTerrainRenderAll = 7,
};

class Terrain : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Terrain(MemoryLabel label, ObjectCreationMode mode);
    ~Terrain() override;

    ORVEX_DECLARE_CLASS(Terrain, Behaviour)

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // --- the asset ---
    TerrainData* GetTerrainData() const;
    PPtr<TerrainData> GetTerrainDataPPtr() const { return m_TerrainData; }
    void SetTerrainData(PPtr<TerrainData> data);
    // The change handler of TerrainData::NotifyUsers.
    void OnTerrainChanged(int32_t flags);
    void OnTreeInstanceChanged(int32_t index);
    int32_t GetPendingChangeFlags() const { return m_PendingChanges; }
    int32_t TakePendingChangeFlags();

    // --- placement ---
    Vector3f GetPosition() const;
    AABB GetBounds() const;
    // Relative to the terrain's own height; 0 with an error without an asset.
    float SampleHeight(const Vector3f& worldPosition) const;
    // Left, top, right, bottom; null for none.
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    int32_t GetNeighborID(int32_t side) const { return m_Neighbors[side]; } // 0 left, 1 right, 2 bottom, 3 top
    void ApplyDelayedHeightmapModification();

    // --- trees and details ---
    bool AddTreeInstance(const TreeInstance& tree);
    int32_t RemoveTrees(const Vector2f& position, float radius, int32_t prototypeIndex);
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    void SetDetailObjectDensity(float density);
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    void SetTreeLODBiasMultiplier(float value);

    // --- lightmaps (which: 0 baked, 1 realtime) ---
    void SetLightmapIndex(int32_t index, int32_t which);
    int32_t GetLightmapIndex() const { return m_LightmapIndex == 0xFFFF ? -1 : int32_t(m_LightmapIndex); }
    int32_t GetLightmapIndexDynamic() const
    {
        return m_LightmapIndexDynamic == 0xFFFF ? -1 : int32_t(m_LightmapIndexDynamic);
    }
    uint16_t GetRawLightmapIndex(int32_t which) const { return which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic; }
    // Baked index in the low 16 bits.
    uint32_t GetPackedLightmapIndices() const { return uint32_t(m_LightmapIndex) | uint32_t(m_LightmapIndexDynamic) << 16; }
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which);
    const Vector4f& GetLightmapScaleOffset() const { return m_LightmapTilingOffset; }
    const Vector4f& GetLightmapScaleOffsetDynamic() const { return m_LightmapTilingOffsetDynamic; }
    // The realtime scale-offset combined with the dynamic UV scale-offset.
    Vector4f GetRealtimeLightmapScaleOffset() const;

    // --- materials ---
    int32_t GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int32_t type);
    Material* GetMaterialTemplate() const;
    void SetMaterialTemplate(PPtr<Material> material);
    void SetLegacySpecular(ColorRGBA32 color);
    void SetLegacyShininess(float shininess);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    float GetLegacyShininess() const { return m_LegacyShininess; }
    TerrainMaterialSet* GetMaterialSet() const { return m_MaterialSet; }
    void SetSplatMaterialPropertyBlock(const ShaderPropertySheet* block);
    void GetSplatMaterialPropertyBlock(ShaderPropertySheet& out) const;
    ShaderPropertySheet* GetSplatPropertyBlock() const { return m_SplatPropertyBlock; }

    // --- the module's helpers ---
    static GameObject* CreateTerrainGameObject(TerrainData* data);
    // `out` is a dynamic_array<ReflectionProbeBlendInfo> (ReflectionProbes.h).
    template<class BlendInfoArray>
    void FindClosestReflectionProbes(BlendInfoArray& out) const;
    // The unit quad of realtime GI, made on first request.
    Mesh* GetGIQuadMesh();

    // --- rendering (TerrainRendering.cpp) ---
    dynamic_array<TerrainRendererSet>& GetRendererSets() { return m_RendererSets; }
    bool IsRegistered() const { return m_Registered; }
    int32_t GetEditorRenderFlags() const { return m_EditorRenderFlags; }
    void SetEditorRenderFlags(int32_t flags) { m_EditorRenderFlags = flags; }
    const Vector3f& GetCachedPosition() const { return m_CachedPosition; }
    void SetCachedPosition(const Vector3f& position) { m_CachedPosition = position; }

    // Plain settings.
    float m_HeightmapPixelError = 5.0f;
    int32_t m_HeightmapMaximumLOD = 0;
    float m_SplatMapDistance = 1000.0f;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int32_t m_ReflectionProbeUsage = 1;
    bool m_BakeLightProbesForTrees = true;
    bool m_CollectDetailPatches = true;

private:
    void CreateMaterialSet();
    void DestroyMaterialSet();
    void DestroyGIQuadMesh();
    void PushLightmapState();
    template<class TransferFunction>
    void ApplyReadReferences(TransferFunction& transfer, PPtr<TerrainData> data, PPtr<Material> material);

    bool m_Registered = false;
    PPtr<TerrainData> m_TerrainData;
    float m_DetailObjectDensity = 1.0f;
    int32_t m_MaterialType = kTerrainMaterialBuiltinStandard;
    ColorRGBA32 m_LegacySpecular{0x7F, 0x7F, 0x7F, 0xFF};
    float m_LegacyShininess = 0.078125f;
    PPtr<Material> m_MaterialTemplate;
    TerrainMaterialSet* m_MaterialSet = nullptr;
    ShaderPropertySheet* m_SplatPropertyBlock = nullptr;
    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_DynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_ChunkDynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Mesh* m_GIQuadMesh = nullptr;
    float m_TreeLODBiasMultiplier = 1.0f;
    int32_t m_EditorRenderFlags = kTerrainRenderAll;
    int32_t m_Neighbors[4] = {0, 0, 0, 0};
    int32_t m_PendingChanges = 0;
    Vector3f m_CachedPosition{0.0f, 0.0f, 0.0f};
    dynamic_array<TerrainRendererSet> m_RendererSets;
};

// The Terrain component of a game object, or null.
Terrain* GetTerrainComponent(const GameObject& gameObject);
