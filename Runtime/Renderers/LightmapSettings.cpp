/*
 * Keeps a scene's lightmap state and carries it through the loading, merging and unloading of
 * scenes. The stored list is the source; UpdateSharedData resolves it into the shared record,
 * which is unshared first so that a frame holding the old one keeps its contents. An additive load
 * offsets the new renderers' indices by the current list sizes and then appends, an unload erases
 * the scene's block and pulls higher indices down, and a change of active scene copies the merged
 * state. List positions, scene ranges and renderer indices must move together, or renderers sample
 * the wrong lightmap.
 */
#include "Runtime/Renderers/LightmapSettings.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/TextureDecodeValues.h"

ORVEX_IMPLEMENT_CLASS(LightmapSettings, 157)

namespace
{
constexpr int32_t kLegacyBakeModeDualLightmaps = 2;
// Index values 0xFFFE and 0xFFFF are reserved.
constexpr int32_t kMaxLightmaps = 0xFFFD;

const char* LightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

bool IsAdditiveLoad(int32_t loadMode)
{
    return loadMode == 1 || loadMode == 5;
}

TextureID ResolvedTextureID(const PPtr<Texture2D>& reference)
{
    return GetTextureIDOrBlack(reference.Resolve());
}
} // namespace

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    // Version 1 data holds the second texture under another name; it lands in the same member, so
    // the rest of the code sees one layout.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
    else
        transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
}

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(CreateSharedLightmapData()), m_Lightmaps(label),
      m_SceneLightmapRanges(label)
{
}

LightmapSettings::~LightmapSettings()
{
    ReleaseLightmapData(m_SharedData);
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_ShadowMaskMode = 2;
    m_GISettings.Reset();
}

void LightmapSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Reading fills only the stored list. The record's texture ids are derived here, once the
    // object has been loaded and its references can be resolved.
    UpdateSharedData();
}

SharedLightmapData& LightmapSettings::GetOrCreateSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedLightmapData();
    return *m_SharedData;
}

SharedLightmapData* LightmapSettings::GetSharedData()
{
    return AcquireLightmapData(&GetOrCreateSharedData());
}

void LightmapSettings::UnshareData()
{
    UnshareLightmapData(m_SharedData);
}

void LightmapSettings::UpdateSharedData()
{
    // Must come before the clear: a frame may still hold the record, and emptying it in place
    // would take the lightmaps from under the render threads. The realtime lightmaps in the record
    // are not rebuilt here and survive the call.
    UnshareData();
    SharedLightmapData& data = GetOrCreateSharedData();
    data.lightmaps.clear();
    data.flags = 0;
    for (const LightmapData& lightmap : m_Lightmaps)
    {
        LightmapDataEntry entry;
        entry.color = ResolvedTextureID(lightmap.m_Lightmap);
        entry.directional = ResolvedTextureID(lightmap.m_DirLightmap);
        // The mask is resolved separately because the black fallback gives a valid id too, which
        // would hide whether a real mask exists. One resolved mask is enough to set the flag for
        // the whole list.
        const Texture2D* shadowMask = lightmap.m_ShadowMask.Resolve();
        entry.shadowMask = GetTextureIDOrBlack(shadowMask);
        if (shadowMask != nullptr)
            data.flags = 1;
        data.lightmaps.push_back(entry);
    }
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareData();
    GetOrCreateSharedData().lightmapsMode = mode == 0 ? 0 : 1;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    // The ranges describe positions in the list just replaced, so keeping them would let a later
    // unload erase unrelated lightmaps.
    m_SceneLightmapRanges.clear();
    UpdateSharedData();
}

void LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return;
    // Taken before anything is pushed, because the old size is also the first index of the new
    // block. Widening to 64 bits keeps the sum below from overflowing.
    const int64_t current = int64_t(m_Lightmaps.size());
    // All or nothing: with 65530 lightmaps present, 3 more reach 65533 and are accepted, while 4
    // more are refused with list, ranges and shared record unchanged. MergeAdditiveScene repeats
    // this test, so the two must stay equal.
    if (current + int64_t(lightmaps.size()) > kMaxLightmaps)
    {
        ORVEX_ERROR("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                    int32_t(lightmaps.size()), kMaxLightmaps);
        return;
    }
    for (const LightmapData& lightmap : lightmaps)
        m_Lightmaps.push_back(lightmap);
    AppendSceneRange(m_SceneLightmapRanges, scene, int32_t(current), int32_t(lightmaps.size()));
    UpdateSharedData();
}

// Erases the scene's block and reports how indices behind it have to move. For ranges A (first 0,
// count 2), B (first 2, count 3) and C (first 5, count 1), removing B erases entries 2 to 4, moves
// C to first 2 and answers {5, -3}, so a renderer using index 5 goes to 2. The caller has to pass
// the answer on to the renderers, since nothing here touches them.
RemovedSceneAtlases LightmapSettings::RemoveSceneLightmaps(int32_t scene)
{
    RemovedSceneAtlases shift;
    const int32_t index = FindSceneRange(m_SceneLightmapRanges, scene);
    if (index < 0)
        return shift;
    const SceneRange range = m_SceneLightmapRanges[size_t(index)];
    // A range read from outside the list is clamped to it.
    const int64_t size = int64_t(m_Lightmaps.size());
    const int64_t first = std::clamp<int64_t>(range.first, 0, size);
    const int64_t last = std::clamp<int64_t>(int64_t(range.first) + range.count, first, size);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + last);
    m_SceneLightmapRanges.erase(m_SceneLightmapRanges.begin() + index);
    const int32_t removed = int32_t(last - first);
    // After the erase, `index` names the range that followed the removed one, so the loop starts
    // there. Ranges are appended in list order, which is why the later ones are exactly those
    // whose blocks slid down.
    for (size_t i = size_t(index); i < m_SceneLightmapRanges.size(); ++i)
        m_SceneLightmapRanges[i].first -= removed;
    // Without a following range no surviving block has moved, and the default answer leaves the
    // renderers alone.
    if (size_t(index) < m_SceneLightmapRanges.size())
    {
        shift.firstFollowingAtlas = int32_t(last);
        shift.shift = -removed;
    }
    UpdateSharedData();
    return shift;
}

void ShiftLightmapIndex(uint16_t& index, int32_t first, int32_t delta)
{
    if (index >= kLightmapIndexReserved || index < first)
        return;
    // Computed in 32 bits so that a result outside the 16-bit range is seen instead of wrapping
    // onto another valid lightmap. Index 5 with delta -3 gives 2; index 65530 with delta 10 gives
    // 65540 and becomes "none".
    const int32_t moved = int32_t(index) + delta;
    index = moved >= 0 && moved < kLightmapIndexReserved ? uint16_t(moved) : kNoLightmapIndex;
}

void LightmapSettings::MergeAdditiveScene(int32_t scene, LightmapSettings& loaded,
                                          const dynamic_array<Renderer*>& renderers,
                                          const LightmapObjectEntry* objects, int32_t objectCount)
{
    EnlightenSceneMapping& loadedMapping = loaded.GetSceneMapping();
    // With neither lightmaps nor realtime systems there is nothing to append, so the renderers
    // keep their indices too.
    if (loaded.m_Lightmaps.empty() && loadedMapping.GetSystems().empty())
        return;
    const int32_t current = GetLightmapsMode(), other = loaded.GetLightmapsMode();
    // A mismatch is only reported. The current mode stays because the merge never writes the
    // record's mode.
    if (current != other)
        ORVEX_WARNING("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: "
                      "%s. Will use: %s.",
                      LightmapsModeName(current), LightmapsModeName(other), LightmapsModeName(current));
    // The limit is tested before the renderers move: lightmaps that will not
    // be appended leave their renderers without a baked lightmap.
    const int32_t bakedOffset = int32_t(m_Lightmaps.size());
    // Both offsets are read before the lists grow. Taken after the append they would include the
    // loaded scene's own entries and point its renderers past their block. With 4 lightmaps
    // already present, a loaded index 1 becomes 5.
    const int32_t realtimeOffset = int32_t(m_EnlightenSceneMapping.GetSystemAtlases().size());
    const bool refused = int64_t(bakedOffset) + int64_t(loaded.m_Lightmaps.size()) > kMaxLightmaps;
    for (Renderer* renderer : renderers)
    {
        RendererSceneRecord& record = renderer->GetRecord();
        // Setting "none" first makes the shift below skip the renderer. Otherwise its index would
        // point at entries that are not going to be appended. The realtime index is independent of
        // this limit and still moves.
        if (refused && record.lightmapIndex < kLightmapIndexReserved)
            record.lightmapIndex = kNoLightmapIndex;
        ShiftLightmapIndex(record.lightmapIndex, 0, bakedOffset);
        ShiftLightmapIndex(record.realtimeLightmapIndex, 0, realtimeOffset);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface(); terrain != nullptr && objects != nullptr)
        terrain->ApplyLightmapOffsets(objects, objectCount, bakedOffset, realtimeOffset);
    // A refused append logs its error and returns, and the realtime merge below goes ahead
    // regardless.
    AppendLightmaps(scene, loaded.m_Lightmaps);
    if (loadedMapping.GetSystems().empty())
        return;
    // A mapping that carries no ranges is first given its own for this scene, so the merge has a
    // range to work from. This changes `loaded`, not only the active settings.
    if (loadedMapping.GetSceneRanges().empty())
        loadedMapping.ResetSceneRanges(scene);
    m_EnlightenSceneMapping.MergeScene(loadedMapping, scene);
}

void LightmapSettings::SetRealtimeLightmaps(const dynamic_array<LightmapDataEntry>& lightmaps)
{
    UnshareData();
    // Unsharing may have swapped the record, so it is fetched again afterwards; a reference taken
    // before would name the released one.
    GetOrCreateSharedData().realtimeLightmaps = lightmaps;
}

// Copies the merged state and leaves `previous` as it was. The lightmaps mode, the GI settings and
// the shadow-mask mode are not copied and remain this scene's own.
void LightmapSettings::TakeOverLighting(LightmapSettings& previous)
{
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_SceneLightmapRanges = previous.m_SceneLightmapRanges;
    m_EnlightenSceneMapping = previous.m_EnlightenSceneMapping;
    // The texture ids follow from the list just copied. The realtime lightmaps have no stored list
    // to be rebuilt from, so they are copied from the other record in the next step.
    UpdateSharedData();
    SetRealtimeLightmaps(previous.GetOrCreateSharedData().realtimeLightmaps);
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return PPtr<LightProbes>::FromInstanceID(m_LightProbes.GetInstanceID()).Resolve();
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes.SetInstanceID(probes != nullptr ? probes->GetInstanceID() : 0);
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() > 0;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap stands for the whole list: one set of decode values is answered however
    // many entries there are.
    const Texture2D* lightmap = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Resolve();
    if (lightmap == nullptr)
        return GetTextureDecodeValues(0, false);
    return GetTextureDecodeValues(lightmap->GetLightmapFormat(), lightmap->GetEffectiveColorSpace() != 0);
}

Vector4f LightmapSettings::GetDynamicLightmapDecodeValues(int32_t realtimeOutputFormat) const
{
    // The leading :: is needed. The member hides the free function of the same name, and without
    // it the call would recurse into itself.
    return ::GetDynamicLightmapDecodeValues(realtimeOutputFormat);
}

void LightmapSettings::ApplyLegacyBakeMode()
{
    SharedLightmapData& data = GetOrCreateSharedData();
    if (data.mode != kLegacyBakeModeDualLightmaps)
        return;
    data.mode = 1;
    m_GISettings.m_EnableBakedLightmaps = true;
    m_GISettings.m_EnableRealtimeLightmaps = false;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Reading and remapping can change the object, so the record is made private before any field
    // is touched. A plain write leaves a shared record shared.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        UnshareData();
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    SharedLightmapData& data = GetOrCreateSharedData();
    // The mode passes through a local, so that a value read from a file reaches the record only
    // after it has been limited to 0 or 1 below. When writing, the local is just the current
    // value. The order of the transfers here is the stored layout.
    int32_t lightmapsMode = data.lightmapsMode;
    transfer.Transfer(lightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_ShadowMaskMode, "m_ShadowMaskMode");
    if constexpr (TransferFunction::IsReading())
    {
        // For data this old the mode that was read is discarded and directional is used.
        if (transfer.IsOldVersion(3))
            lightmapsMode = 1;
        if (transfer.IsOldVersion(1))
        {
            data.mode = 1;
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // Only non-directional (0) and directional (1) exist.
        data.lightmapsMode = lightmapsMode == 0 ? 0 : 1;
        // Indices from a file are checked before other code uses them. A failed check costs only
        // the realtime mapping; the lightmaps and the other settings stay loaded.
        if (!m_EnlightenSceneMapping.IsConsistent())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Corrupt lightmap settings '%s' in '%s': the realtime GI scene mapping has indices outside "
                         "its lists; the mapping is dropped",
                         GetName(), transfer.GetCachedReader().GetPathName());
            m_EnlightenSceneMapping.Clear();
        }
    }
    ApplyLegacyBakeMode();
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings* GetLightmapSettings()
{
    return GetManagerOfClass<LightmapSettings>(kLightmapSettingsSlot);
}

const GISettings& GetDynamicGISettings()
{
    // A default object that lives for the whole program, so callers get a valid reference even
    // when there is no settings manager.
    static const GISettings reset;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : reset;
}

namespace
{
// The realtime GI module loads the scene's GI data.
void LoadSceneGIDataOf(int32_t scene)
{
    if (GIModuleInterface* gi = GetGIModuleInterface(); gi != nullptr)
        gi->OnSceneLoaded(scene);
}
} // namespace

void LightmapSettingsOnSceneLoaded(int32_t scene, void* objects, int32_t loadMode)
{
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // Three cases follow: a replacing load rebuilds the ranges, an additive load without an object
    // queue merges nothing, and an additive load with one merges. Each ends with the GI module's
    // load, after the lists and ranges are in their final state.
    if (!IsAdditiveLoad(loadMode))
    {
        // The loaded scene replaced the others: its settings are the active ones.
        active->GetSceneMapping().ResetSceneRanges(scene);
        // One range over the full list replaces whatever was there, so that a later additive load
        // appends behind it and an unload finds this scene's block.
        SceneRangeList& ranges = active->GetSceneLightmapRanges();
        ranges.clear();
        SetSingleSceneRange(ranges, scene, int32_t(active->GetLightmaps().size()));
        LoadSceneGIDataOf(scene);
        return;
    }
    if (objects == nullptr)
    {
        LoadSceneGIDataOf(scene);
        return;
    }
    const ActivationQueue& queue = *static_cast<const ActivationQueue*>(objects);
    LightmapSettings* loaded = nullptr;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    dynamic_array<LightmapObjectEntry> objectEntries(kMemTempAlloc);
    // One pass over the queue finds the loaded scene's settings and its renderers and notes the
    // instance id of each object. The merge needs them all at once, because indices are moved
    // before the lightmaps are appended.
    for (int32_t kind = 0; kind < kActivationClassCount; ++kind)
        for (const ActivationQueueEntry& entry : queue.GetClass(kind))
        {
            if (entry.object == nullptr)
                continue;
            LightmapObjectEntry record;
            record.words[1] = uint32_t(entry.object->GetInstanceID());
            objectEntries.push_back(record);
            // The first settings object other than the active one is taken; merging the active
            // settings into themselves would duplicate their list.
            if (loaded == nullptr && entry.object != active &&
                entry.object->IsDerivedFrom(LightmapSettings::GetTypeStatic()))
                loaded = static_cast<LightmapSettings*>(entry.object);
            else if (entry.object->IsDerivedFrom(Renderer::GetTypeStatic()))
                renderers.push_back(static_cast<Renderer*>(entry.object));
        }
    if (loaded != nullptr)
        active->MergeAdditiveScene(scene, *loaded, renderers, objectEntries.data(), int32_t(objectEntries.size()));
    LoadSceneGIDataOf(scene);
}

void ShiftRendererLightmapIndices(int32_t bakedFirst, int32_t bakedDelta, int32_t realtimeFirst, int32_t realtimeDelta)
{
    // Finding the renderers walks all live objects of that type, so the search is skipped when
    // neither side moves.
    if (bakedDelta == 0 && realtimeDelta == 0)
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(Renderer::GetTypeStatic(), renderers);
    for (Object* object : renderers)
    {
        // Renderers of asset files keep their stored indices.
        if (object->IsPersistent())
            continue;
        RendererSceneRecord& record = static_cast<Renderer*>(object)->GetRecord();
        // The two sides are tested separately, because an unloaded scene may have had baked
        // lightmaps but no realtime atlases, or the reverse. A side that does not move comes with
        // delta 0.
        if (bakedDelta != 0)
            ShiftLightmapIndex(record.lightmapIndex, bakedFirst, bakedDelta);
        if (realtimeDelta != 0)
            ShiftLightmapIndex(record.realtimeLightmapIndex, realtimeFirst, realtimeDelta);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface())
        terrain->ShiftLightmapIndices(bakedFirst, bakedDelta, realtimeFirst, realtimeDelta);
}

void LightmapSettingsOnSceneUnloaded(int32_t scene)
{
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // Both blocks are removed first and their answers kept, so that one pass over the renderers
    // can apply the baked and the realtime shift together.
    EnlightenSceneMapping& mapping = active->GetSceneMapping();
    const int32_t range = FindSceneRange(mapping.GetSceneRanges(), scene);
    // Stays at its default, meaning no shift, when the scene has no realtime range.
    RemovedSceneAtlases realtime;
    if (range >= 0)
        realtime = mapping.RemoveSceneRange(range);
    const RemovedSceneAtlases baked = active->RemoveSceneLightmaps(scene);
    ShiftRendererLightmapIndices(baked.firstFollowingAtlas, baked.shift, realtime.firstFollowingAtlas, realtime.shift);
    // The unloaded scene's systems left the mapping: the realtime GI module
    // lets go of them (an empty folder re-syncs with what is cached).
    if (GIModuleInterface* gi = GetGIModuleInterface(); gi != nullptr)
        gi->LoadSceneGIData(CoreString());
}

namespace
{
LightmapSettings* SettingsOfScene(int32_t handle)
{
    Scene* scene = GetSceneManager().GetSceneByHandle(handle);
    Object* manager = scene != nullptr ? scene->GetLevelGameManager(kLightmapSettingsSlot) : nullptr;
    // The class is checked before the cast, so an unknown scene, an empty slot or a manager of
    // another class all give null.
    return manager != nullptr && manager->IsDerivedFrom(LightmapSettings::GetTypeStatic())
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}
} // namespace

void LightmapSettingsOnActiveSceneChanged(int32_t previous, int32_t next)
{
    LightmapSettings* from = SettingsOfScene(previous);
    LightmapSettings* to = SettingsOfScene(next);
    // Taking over from itself would rebuild the same state, and without settings on either side
    // there is nothing to hand over or receive it.
    if (from != nullptr && to != nullptr && from != to)
        to->TakeOverLighting(*from);
}

void RegisterLightmapSettingsSceneCallbacks(bool on)
{
    // Never twice on a list.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Removing first makes a repeated call with `on` true end with one entry per list. A handler
    // registered twice would merge a loaded scene's lightmaps twice.
    callbacks.sceneLoaded.Unregister(&LightmapSettingsOnSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&LightmapSettingsOnSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&LightmapSettingsOnActiveSceneChanged);
    if (on)
    {
        callbacks.sceneLoaded.Register(&LightmapSettingsOnSceneLoaded);
        callbacks.sceneUnloaded.Register(&LightmapSettingsOnSceneUnloaded);
        callbacks.activeSceneChanged.Register(&LightmapSettingsOnActiveSceneChanged);
    }
}

void LightmapSettings::GetTreeLightProbeRange(int32_t terrainInstanceID, int32_t& outFirst, int32_t& outCount) const
{
    outFirst = -1;
    outCount = 0;
    // The search does not stop at a match; that is harmless to the result because
    // SetTreeLightProbeRange keeps at most one entry per terrain.
    for (const TreeLightProbeRange& range : m_TreeLightProbeRanges)
        if (range.terrain == terrainInstanceID)
        {
            outFirst = range.first;
            outCount = range.count;
        }
}

void LightmapSettings::SetTreeLightProbeRange(int32_t terrainInstanceID, int32_t first, int32_t count)
{
    // An existing entry is overwritten in place, which keeps terrain ids unique in the list.
    // Setting a count of 0 keeps the entry rather than removing it.
    for (TreeLightProbeRange& range : m_TreeLightProbeRanges)
        if (range.terrain == terrainInstanceID)
        {
            range.first = first;
            range.count = count;
            return;
        }
    m_TreeLightProbeRanges.push_back({terrainInstanceID, first, count});
}
