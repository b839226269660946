#pragma once

// The baked visibility asset and the per-scene settings that bind it.
//
// OcclusionCullingData hands its baked bytes to the occlusion module (which
// validates them) and keeps the module's data block; its scene table says
// which range of the baked renderers and portals belongs to which scene. The
// bytes themselves are not kept: writing copies the module's block, so a
// saved asset holds the data in this machine's byte order.
//
// OcclusionCullingSettings (manager slot 25) names the scene's data asset,
// the scene's identifier in it, and the scene's static renderers and portals
// in baked order. Loading or destroying one invalidates the renderer scene's
// static part, which RendererScene::RebuildStaticMapping binds again.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class OcclusionPortal;
class Renderer;
struct OcclusionDataHeader;

// One scene baked into an occlusion culling data asset. The ranges come
// from the file: an entry with a negative field binds nothing.
struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    GUID scene;

    bool HasValidRanges() const
    {
        return indexRenderers >= 0 && sizeRenderers >= 0 && indexPortals >= 0 && sizePortals >= 0;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class OcclusionCullingData : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionCullingData() override;

    ORVEX_DECLARE_CLASS(OcclusionCullingData, NamedObject)

    void CleanupBeforeDestroy() override;

    // The module's data block of the loaded bytes, or null.
    OcclusionDataHeader* GetVisibilityHandle() const { return m_Handle; }
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }
    void SetScenes(const dynamic_array<OcclusionScene>& scenes) { m_Scenes = scenes; }
    // Releases the current handle and loads `bytes` (none: no handle).
    void SetBakedData(const uint8_t* bytes, size_t size);

    // The first entry for the scene (all four words compared), or null.
    const OcclusionScene* FindScene(const GUID& scene) const;
    // The summed "sizeRenderers" of the entries with valid ranges (64 bits:
    // the values come from the file).
    int64_t GetStaticRendererCount() const;

private:
    void ReleaseHandle();

    OcclusionDataHeader* m_Handle = nullptr;
    dynamic_array<OcclusionScene> m_Scenes;
};

class OcclusionCullingSettings : public LevelGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionCullingSettings() override;

    ORVEX_DECLARE_CLASS(OcclusionCullingSettings, LevelGameManager)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    const PPtr<OcclusionCullingData>& GetOcclusionCullingData() const { return m_OcclusionCullingData; }
    void SetOcclusionCullingData(OcclusionCullingData* data) { m_OcclusionCullingData = data; }
    const dynamic_array<PPtr<Renderer>>& GetStaticRenderers() const { return m_StaticRenderers; }
    dynamic_array<PPtr<Renderer>>& GetStaticRenderers() { return m_StaticRenderers; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPortals() const { return m_Portals; }
    dynamic_array<PPtr<OcclusionPortal>>& GetPortals() { return m_Portals; }
    const GUID& GetSceneGUID() const { return m_SceneGUID; }
    void SetSceneGUID(const GUID& guid) { m_SceneGUID = guid; }

private:
    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;
    GUID m_SceneGUID;
};

// The manager in slot 25, or null.
OcclusionCullingSettings* GetOcclusionCullingSettings();
