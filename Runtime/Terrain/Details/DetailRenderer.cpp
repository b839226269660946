/*
 * Draws a terrain's detail patches around a camera and keeps their meshes between renders. Render
 * refreshes dirty prototypes, picks a window of patches, gets each entry through FetchPatch, which
 * builds a missing mesh on first use, culls it and submits the visible ones with one property
 * sheet per mode. The entries sit in one ordered cache per mode, keyed by patch number. A
 * remembered iterator per mode speeds up fetches in key order, so code that erases entries has to
 * call ForgetHints. A collecting render also evicts the entries it did not fetch.
 */
#include "Runtime/Terrain/Details/DetailRenderer.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Indexed by mode, so the order must follow the mode numbers. Render tests the shader of entry 0
// to decide whether billboards can be drawn.
const char* const kDetailShaders[DetailRenderer::kModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

// The pointer is reset, so a second call on the same entry does nothing.
void DestroyPatchMesh(DetailPatchRender& entry)
{
    if (entry.mesh != nullptr)
        DestroyAndFreeObject(entry.mesh);
    entry.mesh = nullptr;
}

// A vector of length 1e-5 or less is zero.
Vector3f AxisOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A window bound in patches: computed in floating point, clamped to
// 0 .. count - 1 before it becomes an integer (NaN is 0).
int32_t ClampPatchIndex(double value, int32_t count)
{
    // Written as a negated comparison so that NaN also takes this branch. With a count of 16, -3
    // gives 0 and 20 gives 15. A window wholly outside the terrain therefore shrinks to the edge
    // patches instead of becoming empty, and the distance test has to reject those.
    if (!(value > 0.0))
        return 0;
    return value >= double(count - 1) ? count - 1 : int32_t(value);
}

struct DetailPropertyNames
{
    int32_t mainTex, cutoff, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight, cameraUp;
};

// Looks up the text behind a stored index, which shows whether the index still means the same
// name.
bool StillNamed(int32_t index, const char* text)
{
    FastPropertyName name;
    name.index = index;
    return std::strcmp(name.GetName(), text) == 0;
}

// Interned once; again when the name map was made anew (the first and the
// last name no longer read back).
const DetailPropertyNames& DetailNames()
{
    auto make = []
    {
        auto id = [](const char* name) { return FastPropertyName(name).index; };
        return DetailPropertyNames{id("_MainTex"),        id("_Cutoff"),          id("_maxDistanceSqr"),
                                   id("_CameraPosition"), id("_WaveAndDistance"), id("_WavingTint"),
                                   id("_CameraRight"),    id("_CameraUp")};
    };
    static DetailPropertyNames names = make();
    if (!StillNamed(names.mainTex, "_MainTex") || !StillNamed(names.cameraUp, "_CameraUp"))
        names = make();
    return names;
}
} // namespace

// Only stores its arguments. Materials and meshes wait for the first use.
DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& terrainPosition)
    : m_TerrainData(terrainData), m_TerrainPosition(terrainPosition)
{
}

void DetailRenderer::CreateMaterials()
{
    if (m_MaterialsMade)
        return;
    // Set before the work, so a missing shader is looked up and reported once per renderer and not
    // on each render.
    m_MaterialsMade = true;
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

// The sheets are released and not deleted, because submitted renderers may still hold references
// to them.
DetailRenderer::~DetailRenderer()
{
    for (ShaderPropertySheet*& sheet : m_Sheets)
    {
        if (sheet != nullptr)
            sheet->Release();
        sheet = nullptr;
    }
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
    // Clearing the caches invalidates the remembered iterators, so they are dropped first.
    ForgetHints();
    for (PatchCache& cache : m_Caches)
    {
        for (auto& [key, entry] : cache)
            DestroyPatchMesh(entry);
        cache.clear();
    }
}

// The ID is resolved again on each use instead of keeping a pointer, so data that has been
// destroyed comes back as null. Callers must check for that.
TerrainData* DetailRenderer::ResolveTerrainData() const
{
    Object* object = m_TerrainData.GetInstanceID() != 0 ? InstanceIDToObject(m_TerrainData.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? static_cast<TerrainData*>(object)
                                                                                    : nullptr;
}

void DetailRenderer::SetLightmapState(uint32_t packedIndices, const Vector4f& staticScaleOffset,
                                      const Vector4f& realtimeScaleOffset)
{
    // The low half is the static lightmap index and the high half the realtime one: 0x00020001
    // gives 1 and 2.
    m_LightmapIndex = uint16_t(packedIndices & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(packedIndices >> 16);
    m_LightmapScaleOffset = staticScaleOffset;
    m_LightmapScaleOffsetDynamic = realtimeScaleOffset;
}

DetailPatchRender& DetailRenderer::GetPatchRender(int32_t x, int32_t y, int32_t mode, float density)
{
    return FetchPatch(ResolveTerrainData(), x, y, mode, density);
}

// Finds or creates the entry for one patch and mode, builds its mesh if needed and stamps it as
// used. Render keeps pointers to the returned entries until it submits them, so the cache type
// must not move entries when others are inserted.
DetailPatchRender& DetailRenderer::FetchPatch(TerrainData* data, int32_t x, int32_t y, int32_t mode, float density)
{
    const int32_t count = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    // Row by row numbering: with 16 patches a side, x = 3 and y = 2 give 35. Walking z outside and
    // x inside therefore fetches in rising key order.
    const int32_t key = x + y * count;
    // Renders fetch in increasing key order: the entry after the last one
    // fetched is tried before a search.
    PatchCache& cache = m_Caches[mode];
    PatchCache::iterator& hint = m_Hints[mode];
    // Suppose the keys 3, 5 and 9 are cached and the hint is on 3. Fetching 5 steps once and needs
    // no search. Fetching 6 next steps to 9, which does not match, so lower_bound runs and 6 is
    // inserted before 9. If the step reaches the end and the last key is smaller, the end is
    // already the right place to insert.
    if (m_HintValid[mode] && hint != cache.end() && hint->first < key)
        ++hint;
    if (!m_HintValid[mode] || (hint != cache.end() && hint->first != key) ||
        (hint == cache.end() && !cache.empty() && std::prev(hint)->first >= key))
        hint = cache.lower_bound(key);
    if (hint == cache.end() || hint->first != key)
        hint = cache.emplace_hint(hint, key, DetailPatchRender());
    m_HintValid[mode] = true;
    DetailPatchRender& entry = hint->second;
    // The flag is separate from the mesh pointer, so a patch that yields no mesh is not built
    // again on every fetch. The density matters only here: a cached entry keeps its mesh until it
    // is erased. m_TerrainSize must be set by then, as Render does before its fetches.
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
    // Counts an entry once per render however often it is fetched. The total can then be compared
    // with the cache size to tell whether every entry was touched.
    if (entry.lastUsed != m_RenderCount)
        ++m_FetchedThisRender[mode];
    entry.lastUsed = m_RenderCount;
    return entry;
}

void DetailRenderer::ReloadAllDetails()
{
    DestroyCaches();
}

// Erases the entries of dirty patches in all modes, so the next fetch builds them anew. The dirty
// flags are only read here and stay set.
void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    const int32_t count = details.GetPatchCount();
    ForgetHints();
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            const DetailPatchRender& entry = it->second;
            // The grid may have changed since the entry was made, so its position is checked
            // before it is used as an index.
            const bool inside = entry.x >= 0 && entry.y >= 0 && entry.x < count && entry.y < count;
            if (inside && details.GetPatches()[uint32_t(entry.x + entry.y * count)].dirty)
            {
                DestroyPatchMesh(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
}

// With collect, only patches in the window are fetched and the other entries are evicted at the
// end. Without it, every patch that has objects is fetched and built, and nothing is evicted.
void DetailRenderer::Render(Camera& camera, float distance, int32_t layer, float density, bool collect)
{
    // The comparisons clamp to 0..1 and turn NaN into 0.
    density = density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    DetailDatabase& details = data->GetDetailDatabase();
    const TimeManager* time = GetTimeManagerPtr();
    // The phase is summed up per render rather than derived from the time, so a change of strength
    // alters the pace without a jump in the waves.
    m_WavePhase += details.GetWavingGrassStrength() * (time != nullptr ? time->GetDeltaTime() : 0.0f) * 0.05f;
    ++m_RenderCount;
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        m_FetchedThisRender[mode] = 0;
        // The lists hold pointers into the caches from the previous render, and some of those
        // entries may have been erased since.
        m_Visible[mode].clear();
    }
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int32_t P = details.GetPatchCount();
    if (P <= 0)
        return;

    const DetailPropertyNames& names = DetailNames();
    CreateMaterials();
    // The refresh comes before the atlas is read, since it can create the texture, and before any
    // fetch, since meshes copy the prototypes' geometry and coordinates.
    if (details.IsPrototypesDirty())
        details.RefreshPrototypes();
    // Set again only when it is another atlas: the materials are ours.
    Texture2D* atlas = details.GetAtlasTexture();
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        Material* material = m_Materials[mode];
        if (material == nullptr || m_BoundAtlas[mode] == atlas)
            continue;
        if (material->HasProperty(names.mainTex))
            material->SetTexture(names.mainTex, atlas);
        m_BoundAtlas[mode] = atlas;
    }

    // The window around the camera, in patches.
    const Vector3f rel = camera.GetPosition() - m_TerrainPosition;
    // The centre is rounded to the nearest patch border, and the radius gets one extra patch to
    // make up for the rounding. With 16 patches over 160 units, a camera at 47 and a distance of
    // 25, cx is 5 and rx is 4, so patches 1 to 9 are visited.
    const double cx = std::floor(double(P) * rel.x / m_TerrainSize.x + 0.5);
    const double cz = std::floor(double(P) * rel.z / m_TerrainSize.z + 0.5);
    const double rx = std::ceil(double(P) * distance / m_TerrainSize.x) + 1.0;
    const double rz = std::ceil(double(P) * distance / m_TerrainSize.z) + 1.0;
    const int32_t firstX = ClampPatchIndex(cx - rx, P), lastX = ClampPatchIndex(cx + rx, P);
    const int32_t firstZ = ClampPatchIndex(cz - rz, P), lastZ = ClampPatchIndex(cz + rz, P);
    const float limit = distance * distance;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    const Shader* billboardShader = m_Materials[0] != nullptr ? m_Materials[0]->GetShader() : nullptr;
    // Without a supported billboard shader the loops start at mode 1, so no billboard mesh is
    // fetched or submitted.
    const int32_t firstMode = billboardShader != nullptr && billboardShader->IsSupported() ? 0 : 1;

    auto decide = [&](int32_t x, int32_t z, bool inWindow)
    {
        for (int32_t mode = firstMode; mode < kModeCount; ++mode)
        {
            DetailPatchRender& entry = FetchPatch(data, x, z, mode, density);
            bool visible = inWindow && entry.mesh != nullptr;
            if (visible)
            {
                const AABB& bounds = entry.mesh->GetBounds();
                // The distance is measured in terrain space. The frustum planes are in world
                // space, so the bounds are moved by the terrain position for that test only.
                visible = CalculateSqrDistance(rel, bounds) <= limit &&
                          IntersectAABBFrustum(AABB(bounds.m_Center + m_TerrainPosition, bounds.m_Extent), planes);
            }
            // Stored for every fetched entry, including those outside the window, because a later
            // render may draw an entry by its last flag without fetching it.
            entry.visible = visible;
            if (visible)
                m_Visible[mode].push_back(&entry);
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
        // World up is taken into the camera's space and loses its depth part, which leaves the
        // upward direction within the view plane. Looking straight up or down nothing remains, and
        // both axes become zero. An unrotated camera gets up (0, 1, 0) and right (1, 0, 0), the
        // same as the defaults used without a transform.
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        localUp.z = 0.0f;
        up = AxisOrZero(transform->TransformDirection(localUp));
        const Vector3f forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        right = AxisOrZero(Cross(forward, up));
    }
    Matrix4x4f matrix;
    // A translation is enough, since rotation and scale are already baked into the mesh vertices
    // or kept as billboard offsets.
    matrix.SetTranslate(m_TerrainPosition);

    for (int32_t mode = firstMode; mode < kModeCount; ++mode)
    {
        const float amount = mode == kDetailVertexLit ? 0.0f : details.GetWavingGrassAmount() * 6.0f;
        const ColorRGBAf& tint = details.GetWavingGrassTint();
        // One sheet per mode, shared by its renderers; a new one when
        // renderers of an earlier frame still hold it.
        ShaderPropertySheet*& sheet = m_Sheets[mode];
        // A count of 1 means that only this object holds the sheet. Otherwise the values of
        // renderers still waiting would change under them, so the sheet is left to them and a new
        // one is made.
        if (sheet != nullptr && sheet->GetRefCount() != 1)
        {
            sheet->Release();
            sheet = nullptr;
        }
        if (sheet == nullptr)
            sheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
        sheet->SetFloat(names.maxDistanceSqr, limit);
        // For a distance of 50 the limit is 2500 and the last component 0.0004.
        sheet->SetVector(names.cameraPosition, Vector4f(rel.x, rel.y, rel.z, 1.0f / limit));
        sheet->SetVector(names.waveAndDistance,
                         Vector4f(m_WavePhase, details.GetWavingGrassSpeed() * 0.4f, amount, limit));
        sheet->SetVector(names.wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a), kShaderPropertyFlagColor);
        sheet->SetVector(names.cameraRight, Vector4f(right.x, right.y, right.z, 0.0f));
        sheet->SetVector(names.cameraUp, Vector4f(up.x, up.y, up.z, 0.0f));
        // Must follow the last Set call, so that the hash covers all the values before the sheet
        // is attached to renderers.
        sheet->ComputeHash();
        auto submit = [&](DetailPatchRender& entry)
        {
            if (!entry.visible || entry.mesh == nullptr)
                return;
            MeshIntermediateRenderer* renderer =
                AddMeshIntermediateRenderer(matrix, entry.mesh, m_Materials[mode], layer, 0, true, 0, &camera);
            if (renderer == nullptr)
                return;
            renderer->SetPropertyBlock(sheet);
            RendererSceneRecord& record = renderer->GetRecord();
            record.lightmapIndex = m_LightmapIndex;
            record.realtimeLightmapIndex = m_LightmapIndexDynamic;
            record.lightmapScaleOffset = m_LightmapScaleOffset;
            record.realtimeLightmapScaleOffset = m_LightmapScaleOffsetDynamic;
        };
        // In key order. When this render fetched every entry (in key order),
        // the visible ones are those it found; otherwise entries it did not
        // fetch draw by their last flag, and the whole cache is walked.
        if (m_FetchedThisRender[mode] == m_Caches[mode].size())
            for (DetailPatchRender* entry : m_Visible[mode])
                submit(*entry);
        else
            for (auto& [key, entry] : m_Caches[mode])
                submit(entry);
    }

    if (!collect)
        return;
    // Erasing may remove the entries the hints point at.
    ForgetHints();
    // Starts at mode 0 and not at firstMode, so billboard entries left from earlier are evicted
    // even when that mode is no longer drawn.
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        // Every entry fetched: nothing to evict.
        PatchCache& cache = m_Caches[mode];
        if (m_FetchedThisRender[mode] == cache.size())
            continue;
        for (auto it = cache.begin(); it != cache.end();)
        {
            // FetchPatch stamped the entries of this render with the current count, so an older
            // stamp means the patch was not fetched. The pointers in m_Visible all belong to
            // fetched entries and survive this loop.
            if (it->second.lastUsed < m_RenderCount)
            {
                DestroyPatchMesh(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
    }
}

// Only the flags are cleared. FetchPatch tests them before it looks at an iterator, so the old
// iterators are not used until a search has replaced them.
void DetailRenderer::ForgetHints()
{
    for (bool& valid : m_HintValid)
        valid = false;
}
