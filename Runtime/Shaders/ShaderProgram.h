#pragma once

// Keyword variants of one pass stage. A ShaderProgram holds every compiled
// variant (ShaderSubProgram) of one stage with the 256-bit keyword set it was
// compiled for; GetSubProgramForKeywords picks, for a requested set, the
// variant sharing the most requested keywords while carrying as few
// unrequested ones as possible (score = shared - 16 x unrequested, the first
// of equal scores wins) and caches the choice per requested set, a null
// included. Variants whose GPU program the device cannot use are excluded
// (their keyword sets and the requests that led to them) and the choice falls
// to the next best; RemoveVariants drops variants and clears the cache.
//
// GPU programs are created lazily: the build creates the first variant's, the
// others are created at their first selection (CreateGpuProgram tests twice,
// before and after the device call, which runs with no lock held); the
// program code and name are freed as soon as the GPU program exists (the
// device has no debug names for programs yet; the name serves messages). On
// the null device every created program stays in use, supported or not.
//
// The cache is an open-addressing table keyed by the set and its XXH32
// (seed 0x8F37154B); the all-ones set marks empty slots, so that request is
// never cached and is scored at every call. It starts at 32 slots and doubles
// before it would be more than half full.
//
// Threading: selection may run on several threads at once (graphics jobs).
// Cache lookups take no lock: a slot is read once its publication flag is
// set, and a grown or reset table replaces the old one atomically, the old
// one kept until the program dies. Inserts hold the cache lock exclusively
// (lookups that miss take it too); the variant lock
// (shared while scoring or copying the excluded sets, exclusive when they
// change) and each sub-program's creation lock are ReadWriteSpinLocks.
// RemoveVariants edits without locks: it runs during the build and, with
// graphics jobs off, on the thread that applies passes. The reference count
// is atomic.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GpuProgram;

enum : int32_t
{
    kShaderProgramStageCount = 6,
    kShaderSubProgramInputCount = 8,
    kKeywordHashSeed = static_cast<int32_t>(0x8F37154Bu),
};

// The status GetSubProgramForKeywords reports.
enum ShaderVariantStatus : int32_t
{
    kShaderVariantNormal = 0,
    kShaderVariantUnsupported = 2,
};

uint32_t HashKeywordBits(const ShaderKeywordBits& bits);

// The pass's sorted set of property ids its created GPU programs read.
typedef ShaderPropertyNameSet ShaderPassPropertyNames;

class ShaderSubProgram
{
public:
    // `code` is copied; `passNames` (may be null) outlives the sub-program.
    ShaderSubProgram(const char* shaderName, int32_t gpuProgramType, const uint8_t* code, uint32_t codeSize,
                     ShaderPassPropertyNames* passNames, const ShaderKeywordBits& keywords);
    ~ShaderSubProgram();
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    void CreateGpuProgram();
    void EnsureGpuProgram();

    GpuProgramParamLayout& GetParamLayout() { return *m_Layout; }
    const GpuProgramParamLayout& GetParamLayout() const { return *m_Layout; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    // Exists and reports itself supported.
    bool HasSupportedGpuProgram() const;
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    int32_t* GetInputBindings() { return m_InputBindings; }
    const int32_t* GetInputBindings() const { return m_InputBindings; }
    const ShaderKeywordBits& GetKeywords() const { return m_Keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    // Empty once the GPU program exists.
    const dynamic_array<uint8_t>& GetProgramCode() const { return m_Code; }
    const CoreString& GetName() const { return m_Name; }

private:
    GpuProgramParamLayout* m_Layout;
    uint32_t m_ChannelMask = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    int32_t m_InputBindings[kShaderSubProgramInputCount];
    ShaderKeywordBits m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_Code;
    CoreString m_Name;
    ShaderPassPropertyNames* m_PassNames;
    ReadWriteSpinLock m_Lock;
};

// The index of the best variant for `request`, skipping sets equal to an
// entry of `excluded` (may be null); -1 when none is left.
int32_t FindBestMatchingVariant(const ShaderKeywordBits& request, const ShaderKeywordBits* variants,
                                uint32_t variantCount, const dynamic_array<ShaderKeywordBits>* excluded);

class ShaderProgram
{
public:
    ShaderProgram(uint32_t variantCount, int32_t stage);
    virtual ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the program.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership; drops S at once (its keyword set excluded) when its
    // GPU program exists and is unsupported, except on the null device.
    void AddSubProgram(ShaderSubProgram* subProgram);
    ShaderSubProgram* FindVariant(const ShaderKeywordBits& request);
    void MarkKeywordsUnsupported(const ShaderKeywordBits& keywords);
    void PrepareVariant(ShaderSubProgram* subProgram, const ShaderKeywordBits& request, ShaderKeywordBits* outKeywords,
                        int32_t& status);
    ShaderSubProgram* GetSubProgramForKeywords(const ShaderKeywordBits& request, ShaderKeywordBits* outKeywords,
                                               int32_t& status);
    void RemoveVariants(const dynamic_array<ShaderKeywordBits>& keywordSets);
    bool ContainsAnyVariant(const dynamic_array<ShaderKeywordBits>& keywordSets) const;
    void UpdateShadowVariantFlag();
    // Appends the excluded sets under the variant lock held shared.
    void CopyExcludedSets(dynamic_array<ShaderKeywordBits>& out);

    uint32_t GetVariantCount() const { return m_SubPrograms.size(); }
    ShaderSubProgram* GetVariant(uint32_t index) const { return m_SubPrograms[index]; }
    const ShaderKeywordBits& GetVariantKeywords(uint32_t index) const { return m_VariantKeywords[index]; }
    const dynamic_array<ShaderKeywordBits>& GetExcludedSets() const { return m_Excluded; }
    uint32_t GetCachedRequestCount() const { return m_CacheCount; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    int32_t GetStage() const { return m_Stage; }
    bool ReceivedVariant() const { return m_ReceivedVariant; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }

private:
    // A slot is published by `full` (release) once key, hash and value are
    // written; the key of an unpublished slot is the all-ones set.
    struct CacheSlot
    {
        ShaderKeywordBits key;
        uint32_t hash;
        std::atomic<uint32_t> full;
        ShaderSubProgram* value;
    };
    struct CacheTable
    {
        uint32_t mask;
        CacheSlot slots[1];
    };
    static CacheTable* NewCacheTable(uint32_t slotCount);
    // Publishes `table`; the one it replaces is kept until the program dies.
    void PublishCache(CacheTable* table);
    void ResetCache();
    // Slot of the key, or the empty slot where it would go.
    static uint32_t FindSlot(const CacheTable& table, const ShaderKeywordBits& key, uint32_t hash);

    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<ShaderSubProgram*> m_SubPrograms{kMemShader};
    dynamic_array<ShaderKeywordBits> m_VariantKeywords{kMemShader};
    std::atomic<CacheTable*> m_Cache{nullptr};
    dynamic_array<CacheTable*> m_RetiredCaches{kMemShader};
    uint32_t m_CacheCount = 0;
    ReadWriteSpinLock m_CacheLock;
    dynamic_array<ShaderKeywordBits> m_Excluded{kMemShader};
    mutable ReadWriteSpinLock m_VariantLock;
    int32_t m_GpuProgramID = -1;
    int32_t m_Stage;
    bool m_ReceivedVariant = false;
    bool m_HasShadowVariants = false;
};
