#pragma once

// The process-wide realtime GI manager: the GI module interface that the
// lighting settings, renderers and scripts reach, the owner of the kit's
// update manager with its worker threads, the cache of precomputed GI data,
// the systems and probe sets registered with the kit, the realtime lightmap
// atlases, the light probes' output buffer, the lights fed to the kit and
// the environment input state.
//
// LoadGIModule makes it (and installs the kit's allocator); UnloadGIModule,
// on the engine-cleanup list, destroys it.
//
// Threading: main thread. Work reaches the kit's worker only through the
// update manager's command queue; the manager flushes the worker before it
// changes or frees anything the worker reads.

#include <cstdint>
#include <map>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GI/Enlighten/GIAtlasRecord.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/HashedSet.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"

class EnlightenRuntimeManager : public GIModuleInterface
{
public:
    struct ProbeSetEntry
    {
        Enlighten::CpuProbeSet* m_ProbeSet = nullptr;
        int32_t m_LastOutputCounter = 0;
    };
    struct EnvironmentState
    {
        Hash128 m_LastHash;
        int32_t m_FaceResolution = 8;
        void* m_Buffer = nullptr;
        int32_t m_BufferBytes = 0;
        Geo::GeoGuid m_Guid{0, 8};
    };

    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    // The interface's five operations.
    bool SetEmissive(Object* renderer, const ColorRGBAf& colour) override;
    bool UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) override;
    void LoadSceneGIData(const CoreString& folder) override;
    void OnSceneLoaded(int32_t sceneHandle) override;
    void UpdateAllGIMaterials() override;

    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool on) override { m_SynchronousMode = on; }

    // The per-frame step (order 85).
    void Update();

    // Re-creates the kit's update manager for the current output format,
    // lightmaps mode and worker count, then registers the cache again.
    void CreateUpdateManager();
    bool NeedsUpdateManagerRebuild() const;
    // Unregisters every system and probe set; with `releaseData` their
    // cached data go too.
    void RemoveAll(bool releaseData);
    // Creates the update manager when missing; registers the loaded systems
    // and probe sets and unregisters the others.
    void SyncWithCache();
    void Clear();
    void ResetLightSet();
    bool HasSystem(const Hash128& systemHash) const;

    // Loads every requested system the cache lacks from the folder; true
    // when all of them are in the cache afterwards.
    bool LoadSystemData(const CoreString& folder, const HashedSet<HashedKey>& requested);
    // Unregisters the removed entries, then registers the added systems
    // (each with its output textures and solution space).
    void ApplySystemChanges(const dynamic_array<HashedKey>& add, const dynamic_array<HashedKeyWithGuid>& remove);
    // Flushes the worker, then releases the removed systems' data.
    void ReleaseRemovedSystems(const dynamic_array<HashedKeyWithGuid>& removed);

    Enlighten::IUpdateManager* GetUpdateManager() const { return m_UpdateManager; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    int32_t GetOutputTextureFormat() const { return m_OutputTextureFormat; }
    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    GIDataCache& GetDataCache() { return m_DataCache; }
    const HashedSet<HashedKeyWithGuid>& GetRegisteredSystems() const { return m_RegisteredSystems; }
    const HashedSet<HashedKeyWithGuid>& GetRegisteredProbeSets() const { return m_RegisteredProbeSets; }
    HashedSet<HashedKeyWithID>& GetLightSet() { return m_LightSet; }
    const EnvironmentState& GetEnvironmentState() const { return m_Environment; }

private:
    void ReleaseAllAtlases();
    void ReleaseGuids(const dynamic_array<HashedKeyWithGuid>& removed, bool systems, bool releaseData);

    bool m_SynchronousMode = false;
    dynamic_array<Hash128> m_MaterialQueue{kMemGI};
    dynamic_array<Hash128> m_AlbedoUpdateQueue{kMemGI};
    int32_t m_AlbedoUpdateCounter = 0;
    int32_t m_OutputUpdateCounter = 0;
    GIDataCache m_DataCache;
    int32_t m_WorkerThreadCount = 1;
    Enlighten::IUpdateManager* m_UpdateManager = nullptr;
    // The update manager's worker threads: made with it, released after it
    // (the kit only stops them).
    Enlighten::IThreadGroup* m_ThreadGroup = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<Hash128, Hash128> m_GuidMap;
    std::map<Hash128, Enlighten::CpuSystem*> m_SystemMap;
    std::map<Hash128, GIAtlasRecord*> m_AtlasMap;
    HashedSet<HashedKeyWithID> m_LightSet;
    std::map<Hash128, ProbeSetEntry> m_ProbeSetMap;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    HashedSet<HashedKeyWithGuid> m_RegisteredSystems;
    HashedSet<HashedKeyWithGuid> m_RegisteredProbeSets;
    EnvironmentState m_Environment;
    bool m_OutputTexturesEnabled = true;
    uint64_t m_FrameCounter = 0;
    int32_t m_ProcessorCount = 1;
    float* m_LightFalloffTable = nullptr;
    int32_t m_OutputTextureFormat = 22;
    int32_t m_LightmapsMode = 0;
};

// The module's hooks: the load makes the kit allocator and the manager and
// installs them; the unload, on the engine-cleanup list, undoes it.
void LoadGIModule();
void UnloadGIModule();
// The per-frame hook of order 85.
void GIUpdate();
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool HasEnlightenRuntimeManager();

// The GI data folder of a scene: its folder, "GI", then its file name
// without the extension ("Assets/Levels/Cave.scene" gives
// "Assets/Levels/GI/Cave").
CoreString GetGIDataFolder(const CoreString& scenePath);
