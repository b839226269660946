#pragma once

// The process-wide realtime GI manager: the GI module interface that the
// lighting settings, renderers and scripts reach, the owner of the kit's
// update manager with its worker threads, the cache of precomputed GI data,
// the systems and probe sets registered with the kit, the realtime lightmap
// atlases, the light probes' output buffer, the lights fed to the kit and
// the environment input state.
//
// LoadGIModule (GIWiring.h) makes it and installs the kit's allocator;
// UnloadGIModule, on the engine-cleanup list, destroys it.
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
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"

class AtlasedSystem;
class Light;
class Texture2D;
struct EnlightenSystemAtlasInformation;
struct GITexelRegionMap;
struct LightRenderData;

class EnlightenSceneMapping;
class Object;

// One renderer the meta pass draws for a system: the renderer (a mesh
// renderer, or a terrain's object), its realtime lightmap scale-offset in
// the system and a second one, (1, 1, 0, 0) but for a terrain chunk's.
struct MetaPassRendererEntry
{
    Object* m_Renderer = nullptr;
    Vector4f m_LightmapST;
    Vector4f m_SecondST{1.0f, 1.0f, 0.0f, 0.0f};
};

// The renderers of the system of `systemGuid` in the mapping; those whose
// object is gone are left out.
void CollectSystemRenderers(const Hash128& systemGuid, const EnlightenSceneMapping& mapping,
                            dynamic_array<MetaPassRendererEntry>& out);

// Renders a system's albedo (emission false) or emission image through the
// meta pass: width x height RGBA8 texels (alpha 0 where nothing was drawn)
// into `pixels`; false when it cannot. The manager renders at twice the
// system's texture size and dilates and averages the image down. Without a
// renderer, no system's materials can be built.
typedef bool (*GIMaterialImageRenderer)(const Hash128& systemGuid, const dynamic_array<MetaPassRendererEntry>& renderers,
                                        int32_t width, int32_t height, bool emission, uint8_t* pixels);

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

    bool UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, const Vector4f& uvBounds) override;
    // The last environment hash becomes all ones: the next frame resends it.
    void MarkEnvironmentDirty() override;
    // Releases every cached system's material buffers (made again by the
    // next material build or albedo update).
    void ResetRuntimeInputTextures() override;
    // Every registered system's output written and its atlas slots uploaded
    // (slot 1 only with directional lightmaps); true without systems.
    bool IsOutputReady() const;

    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool on) override { m_SynchronousMode = on; }

    // The per-frame step (order 85): materials, lights, worker properties
    // and albedo updates go to the kit, one solve runs (in synchronous
    // mode, solves until no system has a pending update), the atlas slots
    // the kit wrote are uploaded, and the output listener and the light
    // probes' list hear of changed output. Nothing while realtime
    // lightmaps are off or before the update manager exists; steps after
    // the rebuild are skipped while the kit is busy (unless synchronous).
    void Update();

    // Builds the system's albedo and emission images (emission zeroed
    // without `withEmission`) and initialises the kit's buffers from them.
    bool InitialiseMaterialBuffers(const Hash128& systemGuid, bool withEmission);
    // Brings the system's albedo and emissive buffers in line and queues
    // its albedo input.
    bool IssueAlbedoUpdate(const Hash128& systemGuid);
    // Sends the environment again when its hash changed (removes it for
    // the zero hash or when it cannot be filled), then updates everything.
    void UpdateGIEnvironment();
    // The next environment step resends.
    void ResetGIEnvironmentHash() { MarkEnvironmentDirty(); }
    // Fills 6 faces of faceSize^2 float texels by the ambient mode (the
    // skybox rendered on the device); false without a buffer or render
    // settings, or when the skybox cannot be rendered.
    bool RenderGIEnvironment(int32_t faceSize, float* buffer) const;
    // Replaces in the kit the lights whose key changed since last frame.
    void UpdateLights();
    // Queues the light's record; false without an update manager, with a
    // bounce intensity of 0 or for an area light.
    bool SendLightToKit(const Hash128& key, const LightRenderData& data, Enlighten::IUpdateManager* kit);
    // The 16-float falloff table point and spot light records point to;
    // made on the first call.
    const float* GetLightFalloffTable();
    void SetMaterialImageRenderer(GIMaterialImageRenderer renderer) { m_MaterialImageRenderer = renderer; }
    // Queues the system for a material rebuild at the next frame.
    void QueueMaterialUpdate(const Hash128& systemGuid);
    const dynamic_array<Hash128>& GetMaterialQueue() const { return m_MaterialQueue; }
    const dynamic_array<Hash128>& GetAlbedoUpdateQueue() const { return m_AlbedoUpdateQueue; }
    int32_t GetAlbedoUpdateCounter() const { return m_AlbedoUpdateCounter; }
    int32_t GetOutputUpdateCounter() const { return m_OutputUpdateCounter; }
    uint64_t GetFrameCounter() const { return m_FrameCounter; }

    // Re-creates the kit's update manager for the current output format,
    // lightmaps mode and worker count, then registers the cache again.
    void CreateUpdateManager();
    bool NeedsUpdateManagerRebuild() const;
    // Unregisters every system and probe set; with `releaseData` their
    // cached data go too.
    void RemoveAll(bool releaseData);
    // Creates the update manager when missing; registers the loaded systems
    // and probe sets (at their first probes in the light probe table) and
    // unregisters the others. Without a table, the scene's light probes'.
    void SyncWithCache();
    void SyncWithCache(const dynamic_array<ProbeSetIndex>& table);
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

    // Loads every requested probe set the cache lacks ("rpc", then "pos");
    // true when all of them are in the cache afterwards.
    bool LoadProbeSetData(const CoreString& folder, const HashedSet<HashedKey>& requested);
    // Registers one cached probe set with the kit, writing into its run of
    // the probe output buffer from its first probe in the table. False
    // (silently) for a set the table lacks; with an error when its probes
    // do not fit the buffer or the kit refuses it.
    bool AddProbeSetToKit(const Hash128& hash, const GIProbeSetData& entry, const dynamic_array<ProbeSetIndex>& table);
    void ApplyProbeSetChanges(const dynamic_array<HashedKey>& add, const dynamic_array<HashedKeyWithGuid>& remove,
                              const dynamic_array<ProbeSetIndex>& table);
    // Flushes the worker, then releases each removed probe set's data.
    void ReleaseRemovedProbeSets(const dynamic_array<HashedKeyWithGuid>& removed);
    // After a flush, `count` zeroed probes. Registered probe sets leave the
    // kit first (they would write into the old buffer).
    void ResizeProbeOutput(int32_t count);
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }

    // Where the kit writes output `index` (0 irradiance, 1 directionality)
    // of the system of `guid`: the start of its region in its atlas's
    // texture of that slot, made on first use; each call holds one
    // reference on the atlas record, which the system gives back when the
    // kit destroys it. Null (and no record) when the mapping has no atlas
    // for the system or the region does not lie inside the atlas; null with
    // the record held when the texture has no pixels. Output 1 also copies
    // the system's RGBX texture into slot 2 at its offset, clipped to the
    // atlas.
    void* GetAtlasOutputPointer(const Hash128& guid, AtlasedSystem* system, int32_t index, int32_t width,
                                int32_t height);
    // The texture of `slot` (0..2) of the registered system's atlas, or null.
    Texture2D* GetSystemOutputTexture(const Hash128& systemHash, int32_t slot) const;
    // One triple per atlas of the mapping (its first system's textures; 0
    // for a missing slot) into the lightmap settings' realtime lightmaps.
    void PublishRealtimeLightmaps();
    // Destroys the record's textures unless a system still holds it (then
    // an error, and nothing changes).
    void ReleaseAtlas(GIAtlasRecord& record);
    // ReleaseAtlas of every record, then frees them all.
    void ReleaseAllAtlases();
    const std::map<Hash128, GIAtlasRecord*>& GetAtlasMap() const { return m_AtlasMap; }
    // The kit system registered for the system hash, or null.
    Enlighten::CpuSystem* GetKitSystem(const Hash128& systemHash) const;
    // The cached data of the system of the (input-system) GUID, or null.
    RadiosityData* FindSystemData(const Hash128& systemGuid);
    // The system hash registered for the GUID; 0 for none.
    Hash128 GetSystemHash(const Hash128& systemGuid) const;

    // The debug visualisation (GIDebugVisualisation.h): the camera's
    // post-render call updates and draws it.
    bool HasGIDebugVisualisation() const override;
    void GetGIDebugVisualisation(Object& camera) override;
    GIDebugVisualisationControl* GetGIDebugVisualisationControl() override;
    // The skybox's ambient probe (ComputeAmbientProbeFromSkybox).
    bool ProjectSkyboxToSphericalHarmonics(Material& skybox, int32_t faceSize, SphericalHarmonicsL2& probe) override;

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
    void UpdateWorkerProperties();
    void SolveStep();
    // Uploads the dirty atlas slots and reads the probe output counters;
    // answers whether a texture was uploaded and whether probe output moved.
    void UploadOutput(bool& uploaded, bool& probesChanged);
    void ReleaseUnusedAtlases();
    // The mapping's atlas of the system of `guid`, or null.
    const EnlightenSystemAtlasInformation* AtlasOfSystem(const Hash128& guid) const;
    // A copy of the scene's light probe table (empty without light probes).
    void CopySceneProbeSetTable(dynamic_array<ProbeSetIndex>& table) const;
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
    GIMaterialImageRenderer m_MaterialImageRenderer = nullptr;
};

// Adds the GUID to a sorted, unique queue.
void InsertSortedGuid(dynamic_array<Hash128>& queue, const Hash128& guid);

// The GI data folder of a scene: its folder, "GI", then its file name
// without the extension ("Assets/Levels/Cave.scene" gives
// "Assets/Levels/GI/Cave").
CoreString GetGIDataFolder(const CoreString& scenePath);
