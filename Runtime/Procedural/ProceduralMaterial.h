#pragma once

// ProceduralMaterial (persistent id 185), a Material whose textures are
// rendered from a procedural package by the procedural texture kit through
// the SubstanceSystem (SubstanceSystem.h). The class's start-up creates the
// system and its clean-up shuts it down.
//
// The generation record ProceduralMaterialData is what the worker renders
// from: it is copied for every piece of queued work (sharing the linked and
// package data by reference count) and merged back on the main thread. The
// flags word ("m_Flags") and the loading behaviour ("m_LoadingBehavior")
// decide what is rendered when (ProceduralMaterialFlags, the behaviour table
// below).
//
// Stored after the Material fields (class version 4): "m_Width", "m_Height",
// "m_GenerateMipmaps" (aligned), "m_Textures", "m_Flags", "m_LoadingBehavior",
// "m_SubstancePackage", "m_Inputs", "m_PrototypeName" (aligned),
// "m_AnimationUpdateRate", "m_Hash". Version 2 and older stored
// "m_MaximumSize" for both sides; an absent "m_GenerateMipmaps" reads as true
// and an absent "m_LoadingBehavior" comes from the old flag 0x1.
//
// Threading: main thread; data copies travel to the worker.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Procedural/ProceduralInputs.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/TextureInputs.h"
#include "Runtime/Shaders/Material.h"

struct SubstanceHandle;
struct SubstanceOutputImage;
struct SubstanceLinkerHandle;
class ProceduralTexture;

// The object of class T (or derived) with the instance id, or null.
template<class T>
T* ResolveInstanceID(int32_t instanceID)
{
    PPtr<T> reference;
    reference.SetInstanceID(instanceID);
    return reference.Resolve();
}

enum ProceduralMaterialFlags : uint32_t
{
    kProceduralGenerateAtLoadOld = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralSharesClonedTextures = 0x8,
    kProceduralSizeAndSeedFixed = 0x20,
    kProceduralRenderRequested = 0x40,
    kProceduralInstanceCopy = 0x80,
    kProceduralInvalid = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralCacheWritten = 0x10000,
    kProceduralCachedInputChanged = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralFullRebuild = 0x80000,
};

// m_LoadingBehavior: 0 not rendered at load (a request marks 0x40), 1
// rendered (default), 2 rendered on request, 3 'BakeAndDiscard', 4 rendered,
// cached, 5 not rendered, cached.
enum ProceduralLoadingBehavior : int32_t
{
    kProceduralLoadingDoNothing = 0,
    kProceduralLoadingGenerate = 1,
    kProceduralLoadingBakeAndKeep = 2,
    kProceduralLoadingBakeAndDiscard = 3,
    kProceduralLoadingCache = 4,
    kProceduralLoadingDoNothingAndCache = 5,
};

// The output record of one texture of the material.
struct ProceduralOutputRecord
{
    int32_t texture = 0;
    int32_t type = 0;
    uint32_t textureFlags = 0;
    int32_t alphaSource = 0;
    uint32_t previousLinkedUID = 0;
    int32_t engineFormat = 0;
    int32_t format = 0;
    uint8_t alphaGrayscale = 1;
    uint8_t alphaInverted = 0;
    int32_t mipmaps = 0;
    // Low word the linked UID, high word the package UID.
    uint64_t textureUID = 0;
    uint64_t alphaUID = 0;
    int32_t boundState = 0;
    uint8_t generated = 0;
    int32_t usageMode = 0;

    uint32_t LinkedUID() const { return static_cast<uint32_t>(textureUID); }
    uint32_t PackageUID() const { return static_cast<uint32_t>(textureUID >> 32); }
};

class ProceduralMaterial;

class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    // Copies the material's record; each output's generated flag becomes
    // whether its texture resolves.
    void CopyFromMaterial(ProceduralMaterial& material);
    void SetLinkedData(SubstanceLinkedData* linked);
    void SetPackageData(SubstancePackageData* package);
    void ReleaseSourceData();
    SubstanceHandle* GetHandle() const { return linked != nullptr ? linked->handle : nullptr; }

    // Outputs (ProceduralOutputs.cpp). An alpha source named by its kind
    // takes the package UID of the first record of that kind.
    void FixAlphaSourceUIDs();
    // Adds one channel-shuffled output per record to the link; the records'
    // linked UIDs become the new outputs'. Answers the first kit failure.
    static unsigned int ShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralOutputRecord>& records,
                                       std::vector<SubstanceInput>& inputs);
    // Queues the outputs of the set (package UIDs) that the cache set does
    // not hold; pass 0 also adds the records whose texture lacks its image.
    void SelectOutputs(bool& changed, int pass, std::vector<uint32_t>& outputUIDs,
                       const std::vector<uint32_t>& cached);
    void StoreOutputsInTextures();

    // The render step (ProceduralRender.cpp): true when the copy's textures
    // are to be replaced.
    static bool Generate(ProceduralMaterialData& copy);

    // The generated-texture cache (ProceduralCache.cpp). The folder is
    // empty when the caching manager has no root.
    CoreString GetCacheFolder(bool create) const;
    bool IsCacheComplete() const;
    // Fills the system's current images from the cache and adds the package
    // UIDs read to `cached`; true when every output with a texture was read.
    bool LoadFromCache(std::vector<uint32_t>& cached);
    // Stores the render's images (by texture instance id), but not those of
    // the outputs in `cached`.
    void SaveToCache(const std::map<int32_t, SubstanceOutputImage>& images, const std::vector<uint32_t>& cached);
    bool ReadCacheFile(CoreString& path, std::map<int32_t, SubstanceOutputImage>& images, const CoreString& folder,
                       const ProceduralOutputRecord& output, bool checkOnly) const;
    bool WriteCacheFile(CoreString& path, const CoreString& folder, const ProceduralOutputRecord& output,
                        const SubstanceOutputImage& image) const;

    // Image inputs (TextureInputs.cpp): serves the kit's request for the
    // pixels of the image input with that internal index.
    void ApplyTextureInput(unsigned int inputIndex, const SubstanceTextureInputRequest& request);
    void ReleaseTextureInputCopies();

    int32_t material = 0;
    // The material's name when copied, for the worker's messages.
    CoreString materialName;
    SubstanceLinkedData* linked = nullptr;
    SubstancePackageData* package = nullptr;
    CoreString prototypeName;
    uint32_t flags = 0;
    std::vector<SubstanceInput> inputs;
    std::vector<ProceduralOutputRecord> outputs;
    // One per image input, in input order; never shortened.
    std::vector<SubstanceTextureInput> textureInputs;
    Hash128 hash;
    int32_t loadingBehavior = kProceduralLoadingGenerate;
};

class ProceduralMaterial : public Material
{
public:
    DECLARE_OBJECT_SERIALIZE()
    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    ORVEX_DECLARE_CLASS(ProceduralMaterial, Material)

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    // True (after raising InvalidOperationException) when frozen.
    bool ErrorIfFrozen(const char* operation) const;
    bool CanSetInputs() const;

    void RebuildTextures();
    void RebuildTexturesImmediately();
    void RebuildWithTextureClones(bool nameClones);
    void UpdateAnimation(float time);
    void FreezeAndReleaseSourceData();
    void ClearCache();
    ProceduralMaterial* CreateInstanceCopy() override;
    void MergeFromData(const ProceduralMaterialData& copy);
    void BindTextureSlots();
    // The image inputs' slots: appended as needed, a texture that is gone
    // cleared from its input.
    void BindTextureInputSlots();
    // The first texture whose name is `name` (bytes compared), or null.
    ProceduralTexture* GetGeneratedTexture(const char* name) const;
    // The textures of the output records, null for those that are gone.
    std::vector<ProceduralTexture*> GetGeneratedTextures() const;
    // Drops the kit handle: every input gets the force bit, full rebuild.
    void ReleaseLinkedData();

    // Inputs (ProceduralInputs.cpp).
    SubstanceInput* FindInput(const char* key);
    const SubstanceInput* FindInput(const char* key) const;
    void ApplyInputValue(SubstanceInput& input, const SubstanceValue& value);
    bool HasProceduralProperty(const char* name) const;
    bool GetProceduralBoolean(const char* name) const;
    void SetProceduralBoolean(const char* name, bool value);
    float GetProceduralFloat(const char* name) const;
    void SetProceduralFloat(const char* name, float value);
    void GetProceduralVector(const char* name, float out[4]) const;
    void SetProceduralVector(const char* name, const float value[4]);
    void SetProceduralColor(const char* name, const float rgba[4]);
    int32_t GetProceduralEnum(const char* name) const;
    void SetProceduralEnum(const char* name, int32_t index);
    Object* GetProceduralTexture(const char* name) const;
    void SetProceduralTexture(const char* name, Object* texture);
    bool IsProceduralPropertyCached(const char* name) const;
    void CacheProceduralProperty(const char* name, bool cached);
    std::vector<ProceduralPropertyDescription> GetProceduralPropertyDescriptions() const;

    // Presets (ProceduralPresets.cpp): the inputs' values as a preset text,
    // and applying one (false, changing nothing, for a text that is not a
    // preset of format version 1.0).
    CoreString GetPreset() const;
    bool SetPreset(const char* text, size_t length);
    // The kit push of a render: hint pass false sends values, true hints.
    static void PushInputsToKit(ProceduralMaterialData& data, bool& changed, bool hintPass,
                                std::vector<uint32_t>& outputUIDs);

    // Script-facing properties.
    bool IsProcessing() const { return m_ProcessingCount != 0; }
    int32_t GetProcessingCount() const { return m_ProcessingCount; }
    void IncrementProcessingCount() { ++m_ProcessingCount; }
    void DecrementProcessingCount()
    {
        if (m_ProcessingCount > 0)
            --m_ProcessingCount;
    }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t rate);
    int32_t GetLoadingBehavior() const { return m_Data.loadingBehavior; }
    void SetLoadingBehavior(int32_t behavior) { m_Data.loadingBehavior = behavior; }
    bool IsLoadTimeGenerated() const;
    void SetLoadTimeGenerated(bool generated);
    bool IsFrozen() const { return (m_Data.flags & kProceduralFrozen) != 0; }
    bool IsReadable() const { return (m_Data.flags & kProceduralReadable) != 0; }
    void SetReadable(bool readable);
    int32_t GetCacheSize() const;
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }

    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    uint32_t GetFlags() const { return m_Data.flags; }
    void SetFlags(uint32_t flags) { m_Data.flags = flags; }
    dynamic_array<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    PPtr<Object>& GetSubstancePackage() { return m_SubstancePackage; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }

private:
    void QueueRebuild();

    int32_t m_ProcessingCount = 0;
    // "PPtr<SubstanceArchive>".
    PPtr<Object> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    dynamic_array<PPtr<ProceduralTexture>> m_Textures{kMemSubstance};
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
};

// Raises (or, with no scripting runtime, logs) the frozen error; the tests
// replace it to see the text. Null restores the default.
void SetProceduralFrozenErrorHook(void (*raise)(const char* message));

// Regenerates every procedural material after the device textures were
// dropped (texture hook).
void ReloadAllProceduralMaterials(bool unload, bool regenerate);
