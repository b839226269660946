#pragma once

// The per-camera renderer of a terrain's details (one in each of the
// terrain's renderer sets, TerrainRendering.h). It keeps, per render mode, an
// ordered cache of patch meshes keyed x + y * patch count, built on first
// fetch (DetailDatabase::BuildPatchMesh, the density of that build baked in)
// and dropped when their counts, the heightmap or the density change.
//
// Render, once per camera frame: the wave phase moves by the waving-grass
// strength times the frame's delta time times 0.05 (the player is always in
// play mode) and the render count by one; with patches, the prototypes are
// refreshed when dirty, the atlas goes to the materials' "_MainTex", and the
// patches of the window around the camera (cx ± rx, cz ± rz, clamped; every
// patch without collecting) are fetched, tested against the detail distance
// and the camera's frustum and drawn as one-frame mesh renderers for that
// camera with the mode's material, shadow casting off, shadow receiving on,
// the lightmap slots and one property sheet of six values per mode
// ("_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint",
// "_CameraRight", "_CameraUp"). Collecting, patches not fetched are evicted.
// The billboard mode draws only while its shader is supported.
//
// Materials: "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
// "Hidden/TerrainEngine/Details/Vertexlit" and
// "Hidden/TerrainEngine/Details/WavingDoublePass", hide flags 61, "_Cutoff"
// 0.375; a missing shader is "Diffuse", with one error for the three. They
// are made at the first render with detail patches (CreateMaterials), so a
// terrain without details asks for no detail shader.
//
// Threading: main thread, inside a camera's culling.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class Material;
class Mesh;
class ShaderPropertySheet;
class TerrainData;

struct DetailPatchRender
{
    Mesh* mesh = nullptr; // owned
    bool visible = false;
    bool noMesh = false;
    bool built = false;
    uint32_t lastUsed = 0;
    int32_t x = 0, y = 0;
};

class DetailRenderer
{
public:
    static constexpr int32_t kModeCount = 3;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // `distance` in world units; `density` is clamped to 0..1.
    void Render(Camera& camera, float distance, int32_t layer, float density, bool collect);
    // The cache entry, its mesh built on first use.
    DetailPatchRender& GetPatchRender(int32_t x, int32_t y, int32_t mode, float density);
    // Every cached mesh destroyed, the caches emptied.
    void ReloadAllDetails();
    // The entries whose patch is marked dirty, with their meshes.
    void ReloadDirtyDetails();

    // The three materials, once (Render makes them when it has patches).
    void CreateMaterials();

    // Baked index in the low 16 bits, realtime in the high 16 (0xFFFF none).
    void SetLightmapState(uint32_t packedIndices, const Vector4f& staticScaleOffset,
                          const Vector4f& realtimeScaleOffset);

    using PatchCache = std::map<int32_t, DetailPatchRender>;
    const PatchCache& GetCache(int32_t mode) const { return m_Caches[mode]; }
    Material* GetMaterial(int32_t mode) const { return m_Materials[mode]; }
    uint32_t GetRenderCount() const { return m_RenderCount; }
    float GetWavePhase() const { return m_WavePhase; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }
    // The mode's sheet of the last render (null before one).
    const ShaderPropertySheet* GetPropertySheet(int32_t mode) const { return m_Sheets[mode]; }

private:
    TerrainData* ResolveTerrainData() const;
    DetailPatchRender& FetchPatch(TerrainData* data, int32_t x, int32_t y, int32_t mode, float density);
    void DestroyCaches();
    void ForgetHints();

    Material* m_Materials[kModeCount] = {};
    bool m_MaterialsMade = false;
    // The atlas each material was last given.
    const class Texture2D* m_BoundAtlas[kModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapScaleOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    PatchCache m_Caches[kModeCount];
    // The entry last fetched per cache (renders fetch in key order), valid
    // until an entry is removed, and how many entries this render fetched.
    PatchCache::iterator m_Hints[kModeCount];
    bool m_HintValid[kModeCount] = {};
    uint32_t m_FetchedThisRender[kModeCount] = {};
    dynamic_array<DetailPatchRender*> m_Visible[kModeCount];
    Vector3f m_TerrainPosition;
    uint32_t m_RenderCount = 0;
    float m_WavePhase = 0.0f;
    ShaderPropertySheet* m_Sheets[kModeCount] = {}; // counted
};
