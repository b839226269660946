#pragma once

// The tables that tie renderers to realtime global-illumination systems, as
// the lightmap settings of the loaded scenes hold them: renderers (keyed by
// their instance id), systems (each a run of renderers and a place in a
// system atlas), probe sets, system atlases and terrain chunks (a terrain's
// nx x ny chunk systems stand consecutively from its first system; position
// j covers column j mod nx, row j div nx). A sorted lookup index finds a
// renderer by key (duplicate keys keep their first renderer), and one scene
// range per merged scene (its first system and system count) lets scenes be
// merged in and removed again.
//
// The tables come from scene files: no lookup follows an index outside its
// list (it answers none, zero or false), removal clamps a range's blocks to
// the lists, and IsConsistent tells a reader whether every stored index
// points inside its list.
//
// Stored form ("EnlightenSceneMapping", inside the lightmap settings):
// "m_Renderers", "m_Systems", "m_Probesets", "m_SystemAtlases",
// "m_TerrainChunks"; the scene ranges and the lookup index are not stored
// (a read rebuilds the index).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Object;
class Renderer;

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale x, y and offset z, w of the renderer's realtime lightmap inside
    // its system.
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// One merged scene's block of a list (systems here; the lightmap settings
// keep the same over their lightmaps). `reserved` is always zero.
struct SceneRange
{
    Hash128 reserved;
    int32_t scene = 0;
    int32_t first = 0;
    int32_t count = 0;
};
typedef dynamic_array<SceneRange> SceneRangeList;
// Nothing for a count of 0; otherwise the list becomes {scene, 0, count}.
void SetSingleSceneRange(SceneRangeList& list, int32_t scene, int32_t count);
void AppendSceneRange(SceneRangeList& list, int32_t scene, int32_t first, int32_t count);
// The first range of the scene, or -1.
int32_t FindSceneRange(const SceneRangeList& list, int32_t scene);

// What removing a scene leaves the caller to do to its own per-atlas data:
// entries from `firstFollowingAtlas` on move by `shift`; {-1, 0} for none.
struct RemovedSceneAtlases
{
    int32_t firstFollowingAtlas = -1;
    int32_t shift = 0;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    // The stored tables; a read rebuilds the lookup index.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Empties every table, the scene ranges and the index.
    void Clear();

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const SceneRangeList& GetSceneRanges() const { return m_SceneRanges; }

    // After the tables were changed from outside.
    void RebuildLookup();
    // Whether every stored index points inside its list (and every system's
    // renderer run and every terrain's chunk systems lie inside theirs).
    bool IsConsistent() const;

    // By renderer key (the index).
    const EnlightenRendererInformation* FindRenderer(int32_t key) const;
    Hash128 GetInstanceHash(int32_t key) const;
    // The input-system hash of the renderer's first system.
    Hash128 GetInputSystemHash(int32_t key) const;
    // Through the terrain chunks first (chunk order), then the index.
    Hash128 GetTerrainInstanceHash(int32_t key) const;

    // By system index; none or 0 outside the list.
    const EnlightenRendererInformation* GetRendererForSystem(int32_t system) const;
    int32_t GetRendererCountForSystem(int32_t system) const;
    // By input-system hash: the first system that has it, or -1 / none.
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetAtlasOfSystem(const EnlightenSystemInformation* system) const;

    // The renderer's first terrain chunk: its first system and, when asked,
    // its chunk counts.
    bool GetTerrainChunks(int32_t key, int32_t& firstSystemId, int32_t* numChunksInX = nullptr,
                          int32_t* numChunksInY = nullptr) const;
    // The first chunk whose first system has the hash.
    bool GetTerrainChunksOfSystem(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;
    // The scale-offset of the renderer's chunk system that has the hash:
    // (1/nx, 1/ny, column/nx, row/ny).
    bool GetChunkScaleOffset(int32_t key, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;

    // Every system's radiosity hash in system order, and the probe sets.
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;

    // Appends another scene's tables (not its probe sets) with their indices
    // shifted behind the current ones, and a scene range over its systems.
    void MergeScene(const EnlightenSceneMapping& other, int32_t scene);
    // Removes scene range `index` with its systems, their renderers and
    // atlases and the terrain chunks on those systems; the indices after
    // them move down.
    RemovedSceneAtlases RemoveSceneRange(int32_t index);
    // One range of the scene over all systems (none without systems).
    void ResetSceneRanges(int32_t scene);

private:
    struct LookupEntry
    {
        int32_t key;
        int32_t index;
    };
    const EnlightenSystemInformation* SystemAt(int64_t index) const;
    const EnlightenRendererInformation* RendererAt(int64_t index) const;
    // The renderer of a chunk's first system; null when an index is outside.
    const EnlightenRendererInformation* ChunkRenderer(const EnlightenTerrainChunksInformation& chunk) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    SceneRangeList m_SceneRanges;
    dynamic_array<LookupEntry> m_Lookup;
};

// The realtime lightmap scale-offset a renderer draws with: the entry's
// own, or for a renderer drawing a range of a static-batch mesh the entry's
// applied after the inverse of the renderer's dynamic tiling-offset (a zero
// scale there keeps the entry's).
Vector4f GetRealtimeLightmapScaleOffset(const EnlightenRendererInformation& entry, const Renderer* renderer);
