#pragma once

// The lightmap settings of a scene (persistent id 157, registered as
// "LightmapSettings", a scene manager held in manager slot 27), in its least
// form: the lightmap list (colour, directional and shadow-mask textures per
// entry), the lightmaps mode (kept in the shared lightmap data), the light
// probes reference, the realtime GI settings, the shadow-mask mode and the
// realtime GI scene mapping, with the shared record that drawing holds
// (copy-on-write, Runtime/Renderers/LightmapData.h).
//
// Scenes: an additively loaded scene's lightmaps are appended to the active
// settings' list (at most 65533 in all) and its realtime GI mapping merged
// into the active mapping, each under a scene range; unloading a scene
// removes its ranges again. A scene that replaces the others gets single
// ranges over its own lists. The loaded renderers' baked indices move behind
// the current lightmaps (to "none" when the limit refuses the append) and
// their realtime indices behind the current atlases; after an unload the
// live renderers behind the removed blocks move down. Indices 0xFFFE and
// 0xFFFF never move. When another scene becomes the active one, its settings
// take the merged state over.
//
// Stored form ("LightmapSettings", version 9): "m_EnlightenSceneMapping",
// "m_LightProbes", "m_Lightmaps" ("LightmapData", version 2: "m_Lightmap",
// "m_DirLightmap", "m_ShadowMask"), "m_LightmapsMode" aligned to 4,
// "m_GISettings", "m_ShadowMaskMode". Every read first makes the shared
// record private. A mapping whose indices point outside its lists is
// refused at read (an error naming the settings and the file; the mapping
// is emptied), and a lightmaps mode outside 0..1 becomes 1. At the end of
// every transfer a legacy bake mode of 2 becomes 1 with baked lightmaps on
// and realtime lightmaps off.
//
// Threading: main thread; the shared record is read by render threads.

#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/EnlightenSceneMapping.h"
#include "Runtime/Renderers/GISettings.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Textures/Texture2D.h"

class LightProbes;
class Renderer;
struct LightmapObjectEntry;

inline constexpr char kLightProbesReferenceTypeName[] = "PPtr<LightProbes>";

// One stored lightmap: its three textures (null for none).
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightmapSettings : public LevelGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    ORVEX_DECLARE_CLASS(LightmapSettings, LevelGameManager)

    // Shadow-mask mode 2 and the GI settings' defaults; the lightmaps stay.
    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    // The record, made with the defaults (one reference) when there is none.
    SharedLightmapData& GetOrCreateSharedData();
    // The record with one more reference, for a holder that releases it
    // (ReleaseLightmapData) after the frame.
    SharedLightmapData* GetSharedData();
    // Before a change: a record held elsewhere too becomes a private copy.
    void UnshareData();
    // Refills the record's lightmap textures from the list: each reference
    // resolved, the built-in black texture for one that does not; the flag
    // notes a shadow mask that resolved.
    void UpdateSharedData();

    int32_t GetLightmapsMode() { return GetOrCreateSharedData().lightmapsMode; }
    // 0 or 1; makes the record private first.
    void SetLightmapsMode(int32_t mode);
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the list and forgets its scene ranges.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const SceneRangeList& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }
    SceneRangeList& GetSceneLightmapRanges() { return m_SceneLightmapRanges; }

    EnlightenSceneMapping& GetSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetSceneMapping() const { return m_EnlightenSceneMapping; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    int32_t GetShadowMaskMode() const { return m_ShadowMaskMode; }
    int32_t GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }
    // The referenced probes, or null (also for an object of another class).
    LightProbes* GetLightProbes() const;
    // Null clears the reference.
    void SetLightProbes(LightProbes* probes);
    // The probes exist and have positions; they exist and have cells.
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    // The scene's lightmaps after the current ones, under a range of the
    // scene; nothing for none, an error beyond 65533 lightmaps in all.
    void AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    // Erases the scene's block of lightmaps with its range; later ranges
    // move down. {first index after the block, -block size} when later
    // ranges existed, else {-1, 0}.
    RemovedSceneAtlases RemoveSceneLightmaps(int32_t scene);
    // An additively loaded scene's own settings into these (the active ones),
    // with the scene's renderers.
    // `objects` (the loaded scene's objects, instance id in word 1) gives
    // the terrains among them the same offsets through the terrain slot.
    void MergeAdditiveScene(int32_t scene, LightmapSettings& loaded, const dynamic_array<Renderer*>& renderers,
                            const LightmapObjectEntry* objects = nullptr, int32_t objectCount = 0);

    // The realtime GI's lightmaps; makes the record private first.
    void SetRealtimeLightmaps(const dynamic_array<LightmapDataEntry>& lightmaps);
    // The merged lighting of the scenes, from the settings of the scene that
    // was active: light probes, lightmaps with their ranges, the mapping and
    // the realtime lightmaps.
    void TakeOverLighting(LightmapSettings& previous);

    // The decode values of the baked lightmaps: those of the first
    // lightmap's colour texture (its usage mode, and its colour space in
    // linear space), the plain ones when there is no lightmap or its
    // texture does not resolve.
    Vector4f GetLightmapDecodeValues() const;
    // GetDynamicLightmapDecodeValues of the realtime GI output format.
    Vector4f GetDynamicLightmapDecodeValues(int32_t realtimeOutputFormat) const;

    // The baked light probes of a terrain's trees (tree i takes probe
    // first + i while i is below the count), by the terrain's instance id;
    // (-1, 0) for a terrain without. Nothing bakes them yet: only a caller
    // that sets a range has one.
    void GetTreeLightProbeRange(int32_t terrainInstanceID, int32_t& outFirst, int32_t& outCount) const;
    void SetTreeLightProbeRange(int32_t terrainInstanceID, int32_t first, int32_t count);

private:
    void ApplyLegacyBakeMode();

    struct TreeLightProbeRange
    {
        int32_t terrain;
        int32_t first;
        int32_t count;
    };
    dynamic_array<TreeLightProbeRange> m_TreeLightProbeRanges;

    SharedLightmapData* m_SharedData = nullptr;
    ClassNamedPPtr<kLightProbesReferenceTypeName> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    SceneRangeList m_SceneLightmapRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_ShadowMaskMode = 2;
};

// The manager of slot 27, or null.
LightmapSettings* GetLightmapSettings();

// The handlers of the engine's scene-loaded (scene, its ActivationQueue,
// load mode) and scene-unloaded lists, for the active settings; added and
// removed by the rendering library's wiring (RenderingWiring.h).
void LightmapSettingsOnSceneLoaded(int32_t scene, void* objects, int32_t loadMode);
void LightmapSettingsOnSceneUnloaded(int32_t scene);
// The active-scene list's handler: the new active scene's settings take the
// merged lighting over from the previous one's.
void LightmapSettingsOnActiveSceneChanged(int32_t previous, int32_t next);
void RegisterLightmapSettingsSceneCallbacks(bool on);
// An index at or past `first` and below the reserved values moved by
// `delta`; one that would land on or beyond them (indices of bad data)
// becomes "none". The one rule for renderers and terrains.
void ShiftLightmapIndex(uint16_t& index, int32_t first, int32_t delta);
// Every live renderer of the scenes (not of asset files) whose baked index
// is at least bakedFirst gets bakedDelta, likewise for the realtime index;
// reserved indices stay; the active terrains shift alike (terrain slot).
void ShiftRendererLightmapIndices(int32_t bakedFirst, int32_t bakedDelta, int32_t realtimeFirst, int32_t realtimeDelta);
