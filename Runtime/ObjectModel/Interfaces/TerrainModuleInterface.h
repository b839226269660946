#pragma once

// The terrain module as the rest of the engine reaches it (installed in its
// slot, ModuleSlots.h, by the terrain module; every caller tolerates an
// empty slot). Camera culling asks it to add the terrain patches of the
// active terrains for the camera (RenderTerrains) and their tree nodes
// (CollectTreeRenderNodes); lightmap settings shift the terrains' lightmap
// indices; navigation building collects terrain patches; realtime GI and the
// reflection probes read a terrain's bounds, base-map material and GI quad.
// It also samples the height of terrain data placed at an origin for the
// navigation height query, and lists the scene's active wind zones for the
// particles' external forces (none until the wind zones answer).
//
// The header stands alone: engine classes are forward declarations, the
// lists it fills are sinks or arrays of pointers and core value types.
//
// Threading: main thread; SampleHeight also on the crowd's job threads, while
// no terrain changes.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Camera;
class GameObject;
class Heightmap;
class Material;
class Mesh;
class Object;
class Terrain;
struct CullingSceneParams;
class LODGroupManager;
struct SceneNode;

// Where CollectTreeRenderNodes puts the camera's terrain nodes.
class TerrainNodeSink
{
public:
    virtual ~TerrainNodeSink() {}
    virtual void Add(const SceneNode& node, const AABB& worldBounds) = 0;
};

// One finest-level patch of GetPatchMeshesInBounds: 289 positions relative
// to the terrain, the full-resolution pattern as one strip (topology 1), the
// patch's world bounds.
struct TerrainPatchGeometry
{
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> indices;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t topology = 1;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    AABB bounds;
};

// The five shader property identifiers of the terrain materials (-1 until
// assigned); the first names the base-map texture.
struct TerrainShaderPropertyIds
{
    int32_t ids[5] = {-1, -1, -1, -1, -1};
};

// One entry of a loaded scene's lightmap record: its second word is an
// object's instance identifier.
struct LightmapObjectEntry
{
    uint32_t words[3] = {0, 0, 0};
};

// One active wind zone as the particles read it: its Transform's
// local-to-world matrix and its settings (mode 0 directional, 1 spherical).
struct WindZoneRecord
{
    Matrix4x4f localToWorld;
    int32_t m_Mode = 0;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() {}
    virtual void* GetPhysicsHeightField(Heightmap& heightmap) = 0;
    virtual Vector3f GetTerrainSize(const Heightmap& heightmap) = 0;
    // The height of `terrainData` (any object: only terrain data answers)
    // placed at `origin`, under the world position (origin.y added); false
    // outside it (its edges are inside).
    virtual bool SampleHeight(const Object* terrainData, const Vector3f& origin, const Vector3f& position,
                              float& outHeight) const = 0;
    // One mesh per finest-level patch (hide flags 61, named
    // "<data>[x][y]"); false unless `terrainData` is terrain data.
    virtual bool ExportPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out) = 0;
    // The finest-level patches whose world bounds meet `bounds`, appended.
    virtual bool GetPatchMeshesInBounds(Object* terrainData, const Vector3f& position,
                                        dynamic_array<TerrainPatchGeometry*>& out, const AABB& bounds) = 0;
    // The camera's terrain patches as one-frame renderers (culling mask not
    // 0).
    virtual void RenderTerrains(Camera& camera, const CullingSceneParams& params) = 0;
    virtual void ResetLightmaps() = 0;
    virtual void AddActiveTerrain(Terrain& terrain) = 0;
    virtual void RemoveActiveTerrain(Terrain& terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    virtual const dynamic_array<Terrain*>& GetActiveTerrains() = 0;
    virtual void ReleaseRenderResources() = 0;
    virtual void VisitActiveTerrains() = 0;
    virtual Material* GetGIMaterial(Terrain& terrain) = 0;
    virtual const TerrainShaderPropertyIds& GetShaderPropertyIds() = 0;
    virtual AABB GetTerrainBounds(const Terrain& terrain) = 0;
    virtual AABB GetTerrainBoundsForSources(const Terrain& terrain) = 0;
    virtual Object* GetTerrainData(const Terrain& terrain) = 0;
    virtual Vector3f GetTerrainPosition(const Terrain& terrain) = 0;
    virtual Mesh* GetGIQuadMesh(Terrain& terrain) = 0;
    // The tree nodes of the terrains the camera sees (`sceneNodes` is the
    // scene's node list, `sceneNodeCount` long).
    virtual void CollectTreeRenderNodes(Camera& camera, const SceneNode* sceneNodes, int32_t sceneNodeCount,
                                        TerrainNodeSink& out) = 0;
    virtual void RegisterTreeRenderNodes(Camera& camera, dynamic_array<LODGroupManager*>& table) = 0;
    virtual void ShiftLightmapIndices(int32_t bakedFrom, int32_t bakedBy, int32_t realtimeFrom,
                                      int32_t realtimeBy) = 0;
    virtual void ApplyLightmapOffsets(const LightmapObjectEntry* entries, int32_t count, int32_t bakedOffset,
                                      int32_t realtimeOffset) = 0;
    virtual GameObject* CreateTerrainGameObject(Object* terrainData) = 0;
    // Writes up to `capacity` of the active wind zones into `records` (may
    // be null with capacity 0) and returns how many there are.
    virtual uint32_t GetWindZones(WindZoneRecord* records, uint32_t capacity) const
    {
        (void)records;
        (void)capacity;
        return 0;
    }
};
