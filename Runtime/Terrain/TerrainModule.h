#pragma once

// The terrain module's interface object (label Terrain): the list of active
// terrains (insertion order, no duplicates) and the visited flags of the
// tree-node pass, behind the engine's terrain slot. Made by the module's
// initialise entry (Bindings/TerrainBindings.cpp), installed by the
// "terrain" wiring entry (TerrainWiring.h).
//
// Lightmap shifts follow the renderers' rule (LightmapSettings.h): an index
// that would reach the reserved values 0xFFFE / 0xFFFF becomes none.
//
// Threading: main thread (SampleHeight also on job threads while no terrain
// changes).

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"

class TerrainModule : public TerrainModuleInterface
{
public:
    TerrainModule();
    ~TerrainModule() override;

    void* GetPhysicsHeightField(Heightmap& heightmap) override;
    Vector3f GetTerrainSize(const Heightmap& heightmap) override;
    bool SampleHeight(const Object* terrainData, const Vector3f& origin, const Vector3f& position,
                      float& outHeight) const override;
    bool ExportPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out) override;
    bool GetPatchMeshesInBounds(Object* terrainData, const Vector3f& position,
                                dynamic_array<TerrainPatchGeometry*>& out, const AABB& bounds) override;
    void RenderTerrains(Camera& camera, const CullingSceneParams& params) override;
    void ResetLightmaps() override;
    void AddActiveTerrain(Terrain& terrain) override;
    void RemoveActiveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void ReleaseRenderResources() override;
    void VisitActiveTerrains() override;
    Material* GetGIMaterial(Terrain& terrain) override;
    const TerrainShaderPropertyIds& GetShaderPropertyIds() override { return m_ShaderPropertyIds; }
    AABB GetTerrainBounds(const Terrain& terrain) override;
    AABB GetTerrainBoundsForSources(const Terrain& terrain) override;
    Object* GetTerrainData(const Terrain& terrain) override;
    Vector3f GetTerrainPosition(const Terrain& terrain) override;
    Mesh* GetGIQuadMesh(Terrain& terrain) override;
    void CollectTreeRenderNodes(Camera& camera, const SceneNode* sceneNodes, int32_t sceneNodeCount,
                                TerrainNodeSink& out) override;
    void RegisterTreeRenderNodes(Camera& camera, dynamic_array<LODGroupManager*>& table) override;
    void ShiftLightmapIndices(int32_t bakedFrom, int32_t bakedBy, int32_t realtimeFrom, int32_t realtimeBy) override;
    void ApplyLightmapOffsets(const LightmapObjectEntry* entries, int32_t count, int32_t bakedOffset,
                              int32_t realtimeOffset) override;
    GameObject* CreateTerrainGameObject(Object* terrainData) override;
    // The active wind zones (Wind/WindZone.h), in list order.
    uint32_t GetWindZones(WindZoneRecord* records, uint32_t capacity) const override;

    const dynamic_array<uint8_t>& GetVisitedFlags() const { return m_VisitedFlags; }

private:
    dynamic_array<Terrain*> m_ActiveTerrains;
    dynamic_array<uint8_t> m_VisitedFlags;
    TerrainShaderPropertyIds m_ShaderPropertyIds;
};

// The module's initialise and clean-up entries: the object made (label
// Terrain) and destroyed. The wiring entry installs it in the slot
// (WireTerrainModule); an object made after the wiring goes into the slot as
// it is made.
void CreateTerrainModule();
void DestroyTerrainModule();
TerrainModule* GetTerrainModule();
void WireTerrainModule(bool wired);
