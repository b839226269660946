#include "Runtime/Renderers/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Erases [first, last) of a list, both clamped to it.
template<class T>
int32_t EraseBlock(dynamic_array<T>& list, int64_t first, int64_t last)
{
    const int64_t size = int64_t(list.size());
    first = std::clamp<int64_t>(first, 0, size);
    last = std::clamp<int64_t>(last, first, size);
    list.erase(list.begin() + first, list.begin() + last);
    return int32_t(last - first);
}

template<class T>
void AppendAll(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    for (const T& entry : from)
        to.push_back(entry);
}
} // namespace

void SetSingleSceneRange(SceneRangeList& list, int32_t scene, int32_t count)
{
    if (count == 0)
        return;
    list.clear();
    AppendSceneRange(list, scene, 0, count);
}

void AppendSceneRange(SceneRangeList& list, int32_t scene, int32_t first, int32_t count)
{
    SceneRange range;
    range.scene = scene;
    range.first = first;
    range.count = count;
    list.push_back(range);
}

int32_t FindSceneRange(const SceneRangeList& list, int32_t scene)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].scene == scene)
            return int32_t(i);
    return -1;
}

EnlightenSceneMapping::EnlightenSceneMapping() = default;

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::IsReading())
        RebuildLookup();
}

INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping)

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_SceneRanges.clear();
    m_Lookup.clear();
}

void EnlightenSceneMapping::RebuildLookup()
{
    m_Lookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_Lookup.push_back({m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    std::stable_sort(m_Lookup.begin(), m_Lookup.end(),
                     [](const LookupEntry& a, const LookupEntry& b) { return a.key < b.key; });
    // Equal keys stand together in renderer order: keep each key's first.
    auto last = std::unique(m_Lookup.begin(), m_Lookup.end(),
                            [](const LookupEntry& a, const LookupEntry& b) { return a.key == b.key; });
    m_Lookup.erase(last, m_Lookup.end());
}

bool EnlightenSceneMapping::IsConsistent() const
{
    const int64_t renderers = int64_t(m_Renderers.size());
    const int64_t systems = int64_t(m_Systems.size());
    const int64_t atlases = int64_t(m_SystemAtlases.size());
    for (const EnlightenRendererInformation& renderer : m_Renderers)
        if (renderer.systemId < 0 || renderer.systemId >= systems)
            return false;
    for (const EnlightenSystemInformation& system : m_Systems)
        if (int64_t(system.rendererIndex) + system.rendererSize > renderers || system.rendererIndex >= renderers ||
            system.atlasIndex < 0 || system.atlasIndex >= atlases)
            return false;
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId < 0 || atlas.firstSystemId >= systems)
            return false;
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
        if (chunk.firstSystemId < 0 || chunk.numChunksInX < 0 || chunk.numChunksInY < 0 ||
            chunk.firstSystemId + int64_t(chunk.numChunksInX) * chunk.numChunksInY > systems)
            return false;
    return true;
}

const EnlightenSystemInformation* EnlightenSceneMapping::SystemAt(int64_t index) const
{
    return index >= 0 && index < int64_t(m_Systems.size()) ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenRendererInformation* EnlightenSceneMapping::RendererAt(int64_t index) const
{
    return index >= 0 && index < int64_t(m_Renderers.size()) ? &m_Renderers[size_t(index)] : nullptr;
}

const EnlightenRendererInformation*
EnlightenSceneMapping::ChunkRenderer(const EnlightenTerrainChunksInformation& chunk) const
{
    const EnlightenSystemInformation* system = SystemAt(chunk.firstSystemId);
    return system != nullptr ? RendererAt(system->rendererIndex) : nullptr;
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t key) const
{
    auto found = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), key,
                                  [](const LookupEntry& entry, int32_t value) { return entry.key < value; });
    return found != m_Lookup.end() && found->key == key ? RendererAt(found->index) : nullptr;
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int32_t key) const
{
    const EnlightenRendererInformation* renderer = FindRenderer(key);
    return renderer != nullptr ? renderer->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t key) const
{
    const EnlightenRendererInformation* renderer = FindRenderer(key);
    const EnlightenSystemInformation* system = renderer != nullptr ? SystemAt(renderer->systemId) : nullptr;
    return system != nullptr ? system->inputSystemHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetTerrainInstanceHash(int32_t key) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenRendererInformation* renderer = ChunkRenderer(chunk);
        if (renderer != nullptr && renderer->renderer.GetInstanceID() == key)
            return renderer->instanceHash;
    }
    return GetInstanceHash(key);
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererForSystem(int32_t system) const
{
    const EnlightenSystemInformation* entry = SystemAt(system);
    return entry != nullptr ? RendererAt(entry->rendererIndex) : nullptr;
}

int32_t EnlightenSceneMapping::GetRendererCountForSystem(int32_t system) const
{
    const EnlightenSystemInformation* entry = SystemAt(system);
    return entry != nullptr ? int32_t(entry->rendererSize) : 0;
}

int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    return SystemAt(FindSystemIndex(inputSystemHash));
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetAtlasOfSystem(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetAtlasOfSystem(FindSystem(inputSystemHash));
}

bool EnlightenSceneMapping::GetTerrainChunks(int32_t key, int32_t& firstSystemId, int32_t* numChunksInX,
                                             int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenRendererInformation* renderer = ChunkRenderer(chunk);
        if (renderer == nullptr || renderer->renderer.GetInstanceID() != key)
            continue;
        firstSystemId = chunk.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = chunk.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = chunk.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunksOfSystem(const Hash128& inputSystemHash, int32_t& numChunksInX,
                                                     int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenSystemInformation* system = SystemAt(chunk.firstSystemId);
        if (system == nullptr || system->inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = chunk.numChunksInX;
        numChunksInY = chunk.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetChunkScaleOffset(int32_t key, const Hash128& inputSystemHash,
                                                Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& chunk : m_TerrainChunks)
    {
        const EnlightenRendererInformation* renderer = ChunkRenderer(chunk);
        if (renderer == nullptr || renderer->renderer.GetInstanceID() != key)
            continue;
        const int32_t nx = chunk.numChunksInX;
        const int32_t ny = chunk.numChunksInY;
        if (nx <= 0 || ny <= 0)
            continue;
        const int64_t count = int64_t(nx) * ny;
        for (int64_t j = 0; j < count; ++j)
        {
            const EnlightenSystemInformation* system = SystemAt(chunk.firstSystemId + j);
            if (system == nullptr)
                break;
            if (system->inputSystemHash != inputSystemHash)
                continue;
            const float rx = 1.0f / float(nx);
            const float ry = 1.0f / float(ny);
            scaleOffset = Vector4f(rx, ry, float(j % nx) * rx, float(j / nx) * ry);
            return true;
        }
    }
    return false;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Probesets.size());
    for (size_t i = 0; i < m_Probesets.size(); ++i)
        out[i] = m_Probesets[i];
}

void EnlightenSceneMapping::MergeScene(const EnlightenSceneMapping& other, int32_t scene)
{
    const int32_t renderers = int32_t(m_Renderers.size());
    const int32_t systems = int32_t(m_Systems.size());
    const int32_t atlases = int32_t(m_SystemAtlases.size());
    const size_t chunks = m_TerrainChunks.size();
    AppendSceneRange(m_SceneRanges, scene, systems, int32_t(other.m_Systems.size()));
    AppendAll(m_Renderers, other.m_Renderers);
    AppendAll(m_Systems, other.m_Systems);
    AppendAll(m_SystemAtlases, other.m_SystemAtlases);
    AppendAll(m_TerrainChunks, other.m_TerrainChunks);
    for (size_t i = size_t(renderers); i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systems;
    for (size_t i = size_t(systems); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(renderers);
        m_Systems[i].atlasIndex += atlases;
    }
    for (size_t i = size_t(atlases); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systems;
    for (size_t i = chunks; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systems;
    RebuildLookup();
}

RemovedSceneAtlases EnlightenSceneMapping::RemoveSceneRange(int32_t index)
{
    RemovedSceneAtlases result;
    if (index < 0 || size_t(index) >= m_SceneRanges.size())
        return result;
    const bool last = size_t(index) + 1 == m_SceneRanges.size();
    const SceneRange range = m_SceneRanges[size_t(index)];
    // The range's systems, clamped to the list.
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t first = std::clamp<int64_t>(range.first, 0, systemCount);
    const int64_t end = std::clamp<int64_t>(int64_t(range.first) + range.count, first, systemCount);
    const int32_t count = int32_t(end - first);

    int32_t removedRenderers = 0, removedAtlases = 0;
    int64_t atlasFirst = 0, atlasEnd = 0;
    if (count > 0)
    {
        const EnlightenSystemInformation& firstSystem = m_Systems[size_t(first)];
        const EnlightenSystemInformation& lastSystem = m_Systems[size_t(end - 1)];
        int64_t atlasMin = INT64_MAX, atlasMax = -1;
        for (int64_t s = first; s < end; ++s)
        {
            atlasMin = std::min<int64_t>(atlasMin, m_Systems[size_t(s)].atlasIndex);
            atlasMax = std::max<int64_t>(atlasMax, m_Systems[size_t(s)].atlasIndex);
        }
        const int64_t rendererFirst = firstSystem.rendererIndex;
        const int64_t rendererEnd = int64_t(lastSystem.rendererIndex) + lastSystem.rendererSize;
        removedRenderers = EraseBlock(m_Renderers, rendererFirst, rendererEnd);
        atlasFirst = std::clamp<int64_t>(atlasMin, 0, int64_t(m_SystemAtlases.size()));
        atlasEnd = std::clamp<int64_t>(atlasMax + 1, atlasFirst, int64_t(m_SystemAtlases.size()));
        removedAtlases = EraseBlock(m_SystemAtlases, atlasFirst, atlasEnd);
        EraseBlock(m_Systems, first, end);

        // The entries that followed the removed blocks move down.
        const int64_t rendererStart = std::clamp<int64_t>(rendererFirst, 0, int64_t(m_Renderers.size()));
        for (size_t i = size_t(rendererStart); i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= count;
        for (size_t i = size_t(first); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= uint32_t(removedRenderers);
            m_Systems[i].atlasIndex -= removedAtlases;
        }
        for (size_t i = size_t(atlasFirst); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= count;
        dynamic_array<EnlightenTerrainChunksInformation> kept;
        for (EnlightenTerrainChunksInformation chunk : m_TerrainChunks)
        {
            if (chunk.firstSystemId >= first && chunk.firstSystemId < end)
                continue;
            if (chunk.firstSystemId >= end)
                chunk.firstSystemId -= count;
            kept.push_back(chunk);
        }
        m_TerrainChunks = kept;
    }
    m_SceneRanges.erase(m_SceneRanges.begin() + index);
    for (size_t i = size_t(index); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= count;
    RebuildLookup();
    if (!last && removedAtlases > 0)
    {
        result.firstFollowingAtlas = int32_t(atlasEnd);
        result.shift = -removedAtlases;
    }
    return result;
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t scene)
{
    m_SceneRanges.clear();
    SetSingleSceneRange(m_SceneRanges, scene, int32_t(m_Systems.size()));
}

Vector4f GetRealtimeLightmapScaleOffset(const EnlightenRendererInformation& entry, const Renderer* renderer)
{
    const Vector4f& st = entry.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetRecord().staticBatchSubMeshCount == 0)
        return st;
    const Vector4f& own = renderer->GetRecord().realtimeLightmapScaleOffset;
    if (own.x == 0.0f || own.y == 0.0f)
        return st;
    const float inverseX = 1.0f / own.x;
    const float inverseY = 1.0f / own.y;
    const float offsetX = -own.z / own.x;
    const float offsetY = -own.w / own.y;
    return Vector4f(st.x * inverseX, st.y * inverseY, st.z + offsetX * st.x, st.w + offsetY * st.y);
}
