/*
 * Answers the engine's terrain calls through one module object that the wiring functions put into
 * the interface slot. Terrains enter a shared list through AddActiveTerrain and leave through
 * RemoveActiveTerrain; the tree, lightmap-shift and resource-release calls walk that list, while
 * ResetLightmaps and ApplyLightmapOffsets find terrains through the object system. Height sampling
 * and the two patch exports start from a terrain data object and need no active terrain; the
 * exports share their vertex order and index strip with TerrainQuadTree. Creation and wiring may
 * come in either order, because the wired flag outlives the module object.
 */
#include "Runtime/Terrain/TerrainModule.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterialSet.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
TerrainModule* s_Module = nullptr;
// Stays set through DestroyTerrainModule, so a module created again goes back into the slot
// without another WireTerrainModule call.
bool s_Wired = false;

const TerrainData* AsTerrainData(const Object* object)
{
    // Null and an object of another type both come out as null, so callers need a single test.
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic())
               ? static_cast<const TerrainData*>(object)
               : nullptr;
}

// The full-resolution pattern, as its single strip.
void FullResolutionStrip(dynamic_array<uint16_t>& out)
{
    // Mask 15 stitches no edge, so the strip covers all 16 x 16 cells of a patch. If the strip
    // could not be built, count is 0 and out ends up empty.
    int32_t count = 0;
    const uint16_t* strip = GetPatchIndices(15, count);
    out.clear();
    for (int32_t i = 0; i < count; ++i)
        out.push_back(strip[i]);
}

void ShiftThroughSetter(Terrain& terrain, int32_t which, int32_t first, int32_t delta)
{
    // The shift works on a local copy and the result goes back through SetLightmapIndex, so the
    // terrain's setter sees the change.
    uint16_t index = terrain.GetRawLightmapIndex(which);
    ShiftLightmapIndex(index, first, delta);
    terrain.SetLightmapIndex(index, which);
}
} // namespace

TerrainModule::TerrainModule() : m_ActiveTerrains(kMemTerrain), m_VisitedFlags(kMemTerrain) {}

TerrainModule::~TerrainModule() = default;

void* TerrainModule::GetPhysicsHeightField(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightField();
}

Vector3f TerrainModule::GetTerrainSize(const Heightmap& heightmap)
{
    return heightmap.GetSize();
}

bool TerrainModule::SampleHeight(const Object* terrainData, const Vector3f& origin, const Vector3f& position,
                                 float& outHeight) const
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f& scale = heightmap.GetScale();
    // The grid position: u in [0, 1] is x in [0, width - 1] (a sample
    // spacing divides exactly, sides being 2^n + 1 samples).
    const float x = (position.x - origin.x) / scale.x;
    // World z is the grid's y. With origin.z 10, scale.z 2 and position.z 15 this gives 2.5,
    // halfway between sample rows 2 and 3.
    const float y = (position.z - origin.z) / scale.z;
    // Written so that NaN answers false; a grid of one sample has no cell.
    if (heightmap.GetWidth() < 2 || heightmap.GetHeight() < 2)
        return false;
    // The last sample is still inside: a width of 513 accepts x = 512 exactly. A position off the
    // grid leaves outHeight untouched.
    if (!(x >= 0.0f && x <= float(heightmap.GetWidth() - 1) && y >= 0.0f && y <= float(heightmap.GetHeight() - 1)))
        return false;
    // The interpolated height is relative to the terrain, so origin.y turns it into a world
    // height.
    outHeight = heightmap.GetInterpolatedHeightAtGrid(x, y) + origin.y;
    return true;
}

bool TerrainModule::ExportPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out)
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    // Patches per side at the finest level: 3 heightmap levels give n = 8 and so 64 meshes.
    const int32_t n = 1 << heightmap.GetLevels();
    TerrainQuadTree tree(PPtr<TerrainData>(const_cast<TerrainData*>(data)), position);
    dynamic_array<uint16_t> strip(kMemTempAlloc);
    FullResolutionStrip(strip);
    // Sized up front so that a patch keeps its slot y * n + x even when creating an earlier mesh
    // failed; with n = 8, patch x = 3, y = 2 is at slot 19. A failed mesh leaves its slot as
    // initialised.
    out.resize_initialized(size_t(n) * size_t(n));
    Vector3f positions[kPatchVertexCount], normals[kPatchVertexCount];
    Vector2f uvs[kPatchVertexCount];
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            Mesh* mesh = CreateMeshObject(4, kMemBaseObject);
            if (mesh == nullptr)
                continue;
            mesh->SetHideFlags(61);
            char name[256];
            std::snprintf(name, sizeof(name), "%s[%i][%i]", data->GetName(), x, y);
            mesh->SetName(name);
            heightmap.FillPatchVertices(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs, sizeof(Vector2f),
                                        x, y, 0, nullptr);
            mesh->SetVertices(positions, kPatchVertexCount);
            mesh->SetNormals(normals, kPatchVertexCount);
            mesh->SetUV(0, &uvs[0].x, 2, kPatchVertexCount);
            mesh->SetBounds(heightmap.GetPatchBounds(x, y, 0));
            mesh->SetIndicesForSubMesh16(strip.data(), uint32_t(strip.size()), 0, 1, false);
            mesh->RecalculateBounds();
            out[size_t(y) * size_t(n) + size_t(x)] = mesh;
        }
    return true;
}

bool TerrainModule::GetPatchMeshesInBounds(Object* terrainData, const Vector3f& position,
                                           dynamic_array<TerrainPatchGeometry*>& out, const AABB& bounds)
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    // Built for its node bounds, which have position added to them. The bounds passed by the
    // caller must therefore be in the same space as position, not relative to the terrain.
    TerrainQuadTree tree(PPtr<TerrainData>(const_cast<TerrainData*>(data)), position);
    const int32_t n = 1 << heightmap.GetLevels();
    const Vector3f& scale = heightmap.GetScale();
    dynamic_array<uint16_t> strip(kMemTempAlloc);
    FullResolutionStrip(strip);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            const QuadTreeNode* node = tree.GetNode(x, y, 0);
            // The test is inclusive, so a patch that just touches the bounds is returned too.
            if (node == nullptr || !IntersectAABBAABBInclusive(node->bounds, bounds))
                continue;
            // Patches are allocated with kMemTerrain and appended to out, which is not cleared
            // first. Nothing here keeps track of them, so freeing them falls to the caller.
            TerrainPatchGeometry* patch = ORVEX_NEW(TerrainPatchGeometry, kMemTerrain);
            patch->positions.resize_uninitialized(kPatchVertexCount);
            for (int32_t i = 0; i <= 16; ++i)
                for (int32_t j = 0; j <= 16; ++j)
                {
                    // Neighbouring patches repeat their border samples: patch 0 with i = 16 and
                    // patch 1 with i = 0 both read sample 16.
                    const int32_t sx = x * 16 + i, sz = y * 16 + j;
                    // The slot i * 17 + j must match the numbering in BuildPatchIndices, or the
                    // strip would join the wrong vertices. A raw height of 16383 with scale.y 100
                    // becomes 50. The terrain position is not added, so vertices are
                    // terrain-relative while patch->bounds is not.
                    patch->positions[uint32_t(i * 17 + j)] =
                        Vector3f(float(sx) * scale.x, float(heightmap.GetRawHeight(sx, sz)) * scale.y / 32766.0f,
                                 float(sz) * scale.z);
                }
            patch->indices = strip;
            patch->indexCount = int32_t(strip.size());
            patch->vertexCount = kPatchVertexCount;
            patch->bounds = node->bounds;
            out.push_back(patch);
        }
    return true;
}

void TerrainModule::RenderTerrains(Camera& camera, const CullingSceneParams& params)
{
    ::RenderTerrains(camera, params.cullingMask);
}

void TerrainModule::ResetLightmaps()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindObjectsOfType(Terrain::GetTypeStatic(), terrains);
    for (Object* object : terrains)
    {
        // The search also finds terrains outside the active list; persistent objects keep their
        // lightmap settings.
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        // 0xFFFF means no lightmap. Index 0 is the baked one and index 1 the realtime one, as in
        // ShiftLightmapIndices; scale 1 and offset 0 leave the coordinates unchanged.
        terrain.SetLightmapIndex(0xFFFF, 0);
        terrain.SetLightmapIndex(0xFFFF, 1);
        terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 0);
        terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 1);
    }
}

void TerrainModule::AddActiveTerrain(Terrain& terrain)
{
    // Adding a terrain twice must not list it twice, or the lightmap shifts would move its indices
    // twice.
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
}

void TerrainModule::RemoveActiveTerrain(Terrain& terrain)
{
    // Erasing keeps the order of the rest, so when the first terrain goes, the next one becomes
    // the result of GetActiveTerrain. An unlisted terrain is ignored.
    Terrain** at = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain);
    if (at != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(at);
}

Terrain* TerrainModule::GetActiveTerrain()
{
    return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0];
}

void TerrainModule::ReleaseRenderResources()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (TerrainRendererSet& set : terrain->GetRendererSets())
            if (set.quadTree != nullptr)
                set.quadTree->ReleaseGpuResources();
}

void TerrainModule::VisitActiveTerrains()
{
    for (Terrain* terrain : m_ActiveTerrains)
        (void)terrain;
}

Material* TerrainModule::GetGIMaterial(Terrain& terrain)
{
    TerrainMaterialSet* materials = terrain.GetMaterialSet();
    return materials != nullptr ? materials->GetBaseMapMaterial() : nullptr;
}

AABB TerrainModule::GetTerrainBounds(const Terrain& terrain)
{
    return terrain.GetBounds();
}

AABB TerrainModule::GetTerrainBoundsForSources(const Terrain& terrain)
{
    return terrain.GetBounds();
}

Object* TerrainModule::GetTerrainData(const Terrain& terrain)
{
    return terrain.GetTerrainData();
}

Vector3f TerrainModule::GetTerrainPosition(const Terrain& terrain)
{
    return terrain.GetPosition();
}

Mesh* TerrainModule::GetGIQuadMesh(Terrain& terrain)
{
    return terrain.GetGIQuadMesh();
}

void TerrainModule::CollectTreeRenderNodes(Camera& camera, const SceneNode* sceneNodes, int32_t sceneNodeCount,
                                           TerrainNodeSink& out)
{
    (void)sceneNodes;
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!TerrainDrawsTrees(*terrain))
            continue;
        // Marks the camera's set as used.
        TerrainRendererSet* set = GetRendererSet(*terrain, camera, false);
        if (set == nullptr || set->treeRenderer == nullptr)
            continue;
        // The scratch arrays are shared by all terrains, so they are emptied before each
        // collection; nodes[i] and bounds[i] belong together.
        nodes.clear();
        bounds.clear();
        set->treeRenderer->CollectSceneNodes(nodes, bounds);
        for (size_t i = 0; i < nodes.size(); ++i)
            out.Add(nodes[i], bounds[i]);
    }
    // Sized for the caller's scene nodes, not for the tree nodes added above. A negative count
    // gives an empty array, and the fill removes marks left by an earlier call.
    m_VisitedFlags.resize_initialized(sceneNodeCount > 0 ? size_t(sceneNodeCount) : 0);
    std::fill(m_VisitedFlags.begin(), m_VisitedFlags.end(), uint8_t(0));
}

void TerrainModule::RegisterTreeRenderNodes(Camera& camera, dynamic_array<LODGroupManager*>& table)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!TerrainDrawsTrees(*terrain))
            continue;
        TerrainRendererSet* set = GetRendererSet(*terrain, camera, false);
        LODGroupManager* manager = set != nullptr && set->treeRenderer != nullptr
                                       ? set->treeRenderer->GetLODGroupManager()
                                       : nullptr;
        // A negative slot means the manager has no place in the table.
        if (manager == nullptr || manager->GetSlot() < 0)
            continue;
        // The table grows on demand: slot 5 in a table of 3 entries resizes it to 6. Entries of
        // other slots are left alone.
        const size_t slot = size_t(manager->GetSlot());
        if (slot >= table.size())
            table.resize_initialized(slot + 1);
        table[slot] = manager;
    }
}

void TerrainModule::ShiftLightmapIndices(int32_t bakedFrom, int32_t bakedBy, int32_t realtimeFrom, int32_t realtimeBy)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        ShiftThroughSetter(*terrain, 0, bakedFrom, bakedBy);
        ShiftThroughSetter(*terrain, 1, realtimeFrom, realtimeBy);
    }
}

void TerrainModule::ApplyLightmapOffsets(const LightmapObjectEntry* entries, int32_t count, int32_t bakedOffset,
                                         int32_t realtimeOffset)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The second word of an entry is the object's instance ID. Entries whose object is gone or
        // is not a terrain are skipped.
        Object* object = FindObjectInInstanceIDMap(int32_t(entries[i].words[1]));
        if (object == nullptr || !object->IsDerivedFrom(Terrain::GetTypeStatic()))
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        // With 0 as the first index, the shift is not limited to indices above some start. Each
        // entry shifts its terrain again, so a terrain should be listed once.
        ShiftThroughSetter(terrain, 0, 0, bakedOffset);
        ShiftThroughSetter(terrain, 1, 0, realtimeOffset);
    }
}

GameObject* TerrainModule::CreateTerrainGameObject(Object* terrainData)
{
    const TerrainData* data = AsTerrainData(terrainData);
    return Terrain::CreateTerrainGameObject(const_cast<TerrainData*>(data));
}

uint32_t TerrainModule::GetWindZones(WindZoneRecord* records, uint32_t capacity) const
{
    List<WindZone>* zones = ::GetWindZones();
    if (zones == nullptr)
        return 0;
    uint32_t count = 0;
    zones->ForEach([&](WindZone& zone) {
        // Zones past the capacity are counted but not written: 5 zones with capacity 2 fill 2
        // records and return 5. Passing null records gives the count to allocate for, and a caller
        // must not read more than capacity records.
        if (records != nullptr && count < capacity)
        {
            WindZoneRecord& record = records[count];
            const GameObject* gameObject = zone.GetGameObjectPtr();
            const auto* transform =
                gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
            record.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
            record.m_Mode = zone.m_Mode;
            record.m_Radius = zone.m_Radius;
            record.m_WindMain = zone.m_WindMain;
            record.m_WindPulseMagnitude = zone.m_WindPulseMagnitude;
            record.m_WindPulseFrequency = zone.m_WindPulseFrequency;
        }
        ++count;
    });
    return count;
}

void CreateTerrainModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(TerrainModule, kMemTerrain);
    // Covers wiring that ran before the module existed, when WireTerrainModule could install
    // nothing but null.
    if (s_Wired)
        SetTerrainModuleInterface(s_Module);
}

void DestroyTerrainModule()
{
    if (s_Module == nullptr)
        return;
    // The slot is cleared before the delete so that it never holds a dangling pointer; an
    // interface installed by someone else stays.
    if (GetTerrainModuleInterface() == s_Module)
        SetTerrainModuleInterface(nullptr);
    ORVEX_DELETE(s_Module, kMemTerrain);
    s_Module = nullptr;
}

TerrainModule* GetTerrainModule()
{
    return s_Module;
}

void WireTerrainModule(bool wired)
{
    // The flag is stored even when there is no module yet, and CreateTerrainModule reads it later.
    s_Wired = wired;
    SetTerrainModuleInterface(wired ? s_Module : nullptr);
}
