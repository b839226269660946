#pragma once

// A terrain module slot that answers nothing (false, null, empty, zero):
// test fakes derive from it and override the entries their subsystem calls.

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"

class TerrainModuleStub : public TerrainModuleInterface
{
public:
    void* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetTerrainSize(const Heightmap&) override { return Vector3f(0, 0, 0); }
    bool SampleHeight(const Object*, const Vector3f&, const Vector3f&, float&) const override { return false; }
    bool ExportPatchMeshes(Object*, const Vector3f&, dynamic_array<Mesh*>&) override { return false; }
    bool GetPatchMeshesInBounds(Object*, const Vector3f&, dynamic_array<TerrainPatchGeometry*>&, const AABB&) override
    {
        return false;
    }
    void RenderTerrains(Camera&, const CullingSceneParams&) override {}
    void ResetLightmaps() override {}
    void AddActiveTerrain(Terrain&) override {}
    void RemoveActiveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_NoTerrains; }
    void ReleaseRenderResources() override {}
    void VisitActiveTerrains() override {}
    Material* GetGIMaterial(Terrain&) override { return nullptr; }
    const TerrainShaderPropertyIds& GetShaderPropertyIds() override { return m_NoIds; }
    AABB GetTerrainBounds(const Terrain&) override { return AABB(); }
    AABB GetTerrainBoundsForSources(const Terrain&) override { return AABB(); }
    Object* GetTerrainData(const Terrain&) override { return nullptr; }
    Vector3f GetTerrainPosition(const Terrain&) override { return Vector3f(0, 0, 0); }
    Mesh* GetGIQuadMesh(Terrain&) override { return nullptr; }
    void CollectTreeRenderNodes(Camera&, const SceneNode*, int32_t, TerrainNodeSink&) override {}
    void RegisterTreeRenderNodes(Camera&, dynamic_array<LODGroupManager*>&) override {}
    void ShiftLightmapIndices(int32_t, int32_t, int32_t, int32_t) override {}
    void ApplyLightmapOffsets(const LightmapObjectEntry*, int32_t, int32_t, int32_t) override {}
    GameObject* CreateTerrainGameObject(Object*) override { return nullptr; }

private:
    dynamic_array<Terrain*> m_NoTerrains;
    TerrainShaderPropertyIds m_NoIds;
};
