#include "Runtime/Terrain/Details/DetailRenderer.h"

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const char* const kDetailShaders[DetailRenderer::kModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

void DestroyEntryMesh(DetailPatchRender& entry)
{
    if (entry.mesh != nullptr)
        DestroyAndFreeObject(entry.mesh);
    entry.mesh = nullptr;
}

// A vector of length 1e-5 or less is zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A window bound in patches: computed in floating point, clamped to
// 0 .. count - 1 before it becomes an integer (NaN is 0).
int32_t ClampPatch(double value, int32_t count)
{
    if (!(value > 0.0))
        return 0;
    return value >= double(count - 1) ? count - 1 : int32_t(value);
}

struct DetailPropertyNames
{
    int32_t mainTex, cutoff, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight, cameraUp;
};

DetailPropertyNames Names()
{
    auto id = [](const char* name) { return FastPropertyName(name).index; };
    return {id("_MainTex"),        id("_Cutoff"),      id("_maxDistanceSqr"), id("_CameraPosition"),
            id("_WaveAndDistance"), id("_WavingTint"), id("_CameraRight"),    id("_CameraUp")};
}
} // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& terrainPosition)
    : m_TerrainData(terrainData), m_TerrainPosition(terrainPosition), m_Properties(kMemTerrain)
{
    const int32_t cutoff = FastPropertyName("_Cutoff").index;
    bool replaced = false;
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        Shader* shader = FindShaderByName(kDetailShaders[mode]);
        if (shader == nullptr)
        {
            shader = FindShaderByName("Diffuse");
            replaced = true;
        }
        m_Materials[mode] = Material::CreateMaterial(shader, kHideAndDontSave);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(cutoff, 0.375f);
    }
    if (replaced)
        ORVEX_REPORT(kLogModeError, 0,
                     "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                     "in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    for (Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroyAndFreeObject(material);
        material = nullptr;
    }
    DestroyCaches();
}

void DetailRenderer::DestroyCaches()
{
    for (PatchCache& cache : m_Caches)
    {
        for (auto& [key, entry] : cache)
            DestroyEntryMesh(entry);
        cache.clear();
    }
}

TerrainData* DetailRenderer::ResolveTerrainData() const
{
    Object* object = m_TerrainData.GetInstanceID() != 0 ? InstanceIDToObject(m_TerrainData.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? static_cast<TerrainData*>(object)
                                                                                    : nullptr;
}

void DetailRenderer::SetLightmapState(uint32_t packedIndices, const Vector4f& staticScaleOffset,
                                      const Vector4f& realtimeScaleOffset)
{
    m_LightmapIndex = uint16_t(packedIndices & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(packedIndices >> 16);
    m_LightmapScaleOffset = staticScaleOffset;
    m_LightmapScaleOffsetDynamic = realtimeScaleOffset;
}

DetailPatchRender& DetailRenderer::GetPatchRender(int32_t x, int32_t y, int32_t mode, float density)
{
    TerrainData* data = ResolveTerrainData();
    const int32_t count = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    DetailPatchRender& entry = m_Caches[mode][x + y * count];
    if (!entry.built)
    {
        entry.mesh = data != nullptr
                         ? data->GetDetailDatabase().BuildPatchMesh(x, y, m_TerrainSize, mode, density)
                         : nullptr;
        entry.noMesh = entry.mesh == nullptr;
        entry.x = x;
        entry.y = y;
        entry.built = true;
    }
    entry.lastUsed = m_RenderCount;
    return entry;
}

void DetailRenderer::ReloadAllDetails()
{
    DestroyCaches();
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    const int32_t count = details.GetPatchCount();
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            const DetailPatchRender& entry = it->second;
            const bool inside = entry.x >= 0 && entry.y >= 0 && entry.x < count && entry.y < count;
            if (inside && details.GetPatches()[uint32_t(entry.x + entry.y * count)].dirty)
            {
                DestroyEntryMesh(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
}

void DetailRenderer::Render(Camera& camera, float distance, int32_t layer, float density, bool collect)
{
    density = density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    DetailDatabase& details = data->GetDetailDatabase();
    const TimeManager* time = GetTimeManagerPtr();
    m_WavePhase += details.GetWavingGrassStrength() * (time != nullptr ? time->GetDeltaTime() : 0.0f) * 0.05f;
    ++m_RenderCount;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int32_t P = details.GetPatchCount();
    if (P <= 0)
        return;

    const DetailPropertyNames names = Names();
    if (details.IsPrototypesDirty())
        details.RefreshPrototypes();
    for (Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(names.mainTex))
            material->SetTexture(names.mainTex, details.GetAtlasTexture());

    // The window around the camera, in patches.
    const Vector3f rel = camera.GetPosition() - m_TerrainPosition;
    const double cx = std::floor(double(P) * rel.x / m_TerrainSize.x + 0.5);
    const double cz = std::floor(double(P) * rel.z / m_TerrainSize.z + 0.5);
    const double rx = std::ceil(double(P) * distance / m_TerrainSize.x) + 1.0;
    const double rz = std::ceil(double(P) * distance / m_TerrainSize.z) + 1.0;
    const int32_t firstX = ClampPatch(cx - rx, P), lastX = ClampPatch(cx + rx, P);
    const int32_t firstZ = ClampPatch(cz - rz, P), lastZ = ClampPatch(cz + rz, P);
    const float limit = distance * distance;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    const Shader* billboardShader = m_Materials[0] != nullptr ? m_Materials[0]->GetShader() : nullptr;
    const int32_t firstMode = billboardShader != nullptr && billboardShader->IsSupported() ? 0 : 1;

    auto decide = [&](int32_t x, int32_t z, bool inWindow)
    {
        for (int32_t mode = firstMode; mode < kModeCount; ++mode)
        {
            DetailPatchRender& entry = GetPatchRender(x, z, mode, density);
            bool visible = inWindow && entry.mesh != nullptr;
            if (visible)
            {
                const AABB& bounds = entry.mesh->GetBounds();
                visible = CalculateSqrDistance(rel, bounds) <= limit &&
                          IntersectAABBFrustum(AABB(bounds.m_Center + m_TerrainPosition, bounds.m_Extent), planes);
            }
            entry.visible = visible;
        }
    };
    const dynamic_array<DetailPatch>& patches = details.GetPatches();
    if (collect)
    {
        for (int32_t z = firstZ; z <= lastZ; ++z)
            for (int32_t x = firstX; x <= lastX; ++x)
                if (!patches[uint32_t(x + z * P)].numberOfObjects.empty())
                    decide(x, z, true);
    }
    else
        for (int32_t z = 0; z < P; ++z)
            for (int32_t x = 0; x < P; ++x)
                if (!patches[uint32_t(x + z * P)].numberOfObjects.empty())
                    decide(x, z, x <= lastX && z <= lastZ);

    // The billboards' axes.
    Vector3f up(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f);
    const GameObject* cameraObject = camera.GetGameObjectPtr();
    if (const auto* transform =
            cameraObject != nullptr ? static_cast<const Transform*>(cameraObject->QueryTransform()) : nullptr)
    {
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        localUp.z = 0.0f;
        up = NormalizedOrZero(transform->TransformDirection(localUp));
        const Vector3f forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        right = NormalizedOrZero(Cross(forward, up));
    }
    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);

    for (int32_t mode = firstMode; mode < kModeCount; ++mode)
    {
        const float amount = mode == kDetailVertexLit ? 0.0f : details.GetWavingGrassAmount() * 6.0f;
        const ColorRGBAf& tint = details.GetWavingGrassTint();
        m_Properties.SetFloat(names.maxDistanceSqr, limit);
        m_Properties.SetVector(names.cameraPosition, Vector4f(rel.x, rel.y, rel.z, 1.0f / limit));
        m_Properties.SetVector(names.waveAndDistance,
                               Vector4f(m_WavePhase, details.GetWavingGrassSpeed() * 0.4f, amount, limit));
        m_Properties.SetVector(names.wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a), kShaderPropertyFlagColor);
        m_Properties.SetVector(names.cameraRight, Vector4f(right.x, right.y, right.z, 0.0f));
        m_Properties.SetVector(names.cameraUp, Vector4f(up.x, up.y, up.z, 0.0f));
        m_Properties.ComputeHash();
        for (auto& [key, entry] : m_Caches[mode])
        {
            if (!entry.visible || entry.mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer =
                AddMeshIntermediateRenderer(matrix, entry.mesh, m_Materials[mode], layer, 0, true, 0, &camera);
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(m_Properties);
            RendererSceneRecord& record = renderer->GetRecord();
            record.lightmapIndex = m_LightmapIndex;
            record.realtimeLightmapIndex = m_LightmapIndexDynamic;
            record.lightmapScaleOffset = m_LightmapScaleOffset;
            record.realtimeLightmapScaleOffset = m_LightmapScaleOffsetDynamic;
        }
    }

    if (!collect)
        return;
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            if (it->second.lastUsed < m_RenderCount)
            {
                DestroyEntryMesh(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
}
