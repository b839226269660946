/*
 * Selects the shader variant for a set of enabled keywords and creates its GPU program when it is
 * first needed. GetSubProgramForKeywords looks in a hash cache without a lock; on a miss it scores
 * all variants, has the winner create its program, and stores the answer. Variants the device
 * rejects go into an excluded list that later selections pass over. Separate locks guard the
 * excluded sets, the cache's writers and each sub-program's creation. The variant arrays
 * themselves have no lock, so adding or removing variants must not overlap with selection.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
// Has to be a power of two, because slots are chosen with a mask of count - 1; doubling preserves
// that.
constexpr uint32_t kInitialCacheSlots = 32;

ShaderKeywordBits AllOnes()
{
    ShaderKeywordBits bits;
    for (uint32_t& word : bits.words)
        word = 0xFFFFFFFFu;
    return bits;
}

// Fills the key of unused slots. Whether a slot is in use is decided by its `full` flag, not by
// this key.
const ShaderKeywordBits kEmptySlotKey = AllOnes();

bool IsNullDevice(GfxDevice& device)
{
    return device.GetRenderer() == kGfxRendererNull;
}

// The calling thread may have no device of its own, in which case the main one destroys the
// program.
GfxDevice& DeviceForDestruction()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        device = GetMainGfxDevice();
    ORVEX_ASSERT(device != nullptr, "programs are destroyed while a device exists");
    return *device;
}

bool ContainsSet(const dynamic_array<ShaderKeywordBits>& sets, const ShaderKeywordBits& bits)
{
    for (const ShaderKeywordBits& held : sets)
        if (held == bits)
            return true;
    return false;
}
} // namespace

uint32_t HashKeywordBits(const ShaderKeywordBits& bits)
{
    return XXH32(bits.words, sizeof(bits.words), static_cast<uint32_t>(kKeywordHashSeed));
}

// ShaderSubProgram

ShaderSubProgram::ShaderSubProgram(const char* shaderName, int32_t gpuProgramType, const uint8_t* code,
                                   uint32_t codeSize, ShaderPassPropertyNames* passNames,
                                   const ShaderKeywordBits& keywords)
    : m_Layout(ORVEX_NEW(GpuProgramParamLayout, kMemShader)), m_Keywords(keywords), m_GpuProgramType(gpuProgramType),
      m_Code(kMemShader), m_Name(shaderName != nullptr ? shaderName : "", kMemShader), m_PassNames(passNames)
{
    for (int32_t& binding : m_InputBindings)
        binding = -1;
    if (codeSize != 0)
    {
        // Keeps a private copy, since the program may be created long after the caller's buffer is
        // gone.
        m_Code.resize_uninitialized(codeSize);
        std::memcpy(m_Code.data(), code, codeSize);
    }
}

ShaderSubProgram::~ShaderSubProgram()
{
    if (GpuProgram* program = m_GpuProgram.load(std::memory_order_acquire))
        DeviceForDestruction().DestroyGpuProgram(program);
    ORVEX_DELETE(m_Layout, kMemShader);
}

bool ShaderSubProgram::HasSupportedGpuProgram() const
{
    GpuProgram* program = GetGpuProgram();
    return program != nullptr && program->IsSupported();
}

void ShaderSubProgram::EnsureGpuProgram()
{
    // An unlocked shortcut for the usual case; CreateGpuProgram tests again under its lock.
    if (GetGpuProgram() == nullptr)
        CreateGpuProgram();
}

void ShaderSubProgram::CreateGpuProgram()
{
    // Takes copies of the code, layout and bindings under the shared lock, because a thread that
    // finishes first clears `m_Code` and may replace `m_Layout`. The device then works on the
    // copies with no lock held.
    m_Lock.LockShared();
    if (GetGpuProgram() != nullptr)
    {
        m_Lock.UnlockShared();
        return;
    }
    const int32_t type = m_GpuProgramType;
    const dynamic_array<uint8_t> code(m_Code);
    GpuProgramParamLayout layout(*m_Layout);
    GpuProgramCreationRecord record;
    record.layout = &layout;
    for (int32_t i = 0; i < kShaderSubProgramInputCount; ++i)
        record.inputBindings[i] = m_InputBindings[i];
    m_Lock.UnlockShared();

    // A thread without a device (a tool reading shaders) creates nothing; the
    // program is created at its first selection on a device.
    GfxDevice* devicePointer = GetGfxDevicePointer();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    GpuProgram* program = device.CreateGpuProgram(type, code.data(), code.size(), &record);
    if (program != nullptr && program->IsSupported())
    {
        for (int32_t i = 0; i < kShaderSubProgramInputCount; ++i)
            program->m_InputBindings[i] = record.inputBindings[i];
    }

    // Several threads can get this far with a program each. The first to take the lock stores its
    // own; the others leave `stored` false and destroy theirs below.
    bool stored = false;
    {
        ReadWriteSpinLock::ExclusiveLock lock(m_Lock);
        if (GetGpuProgram() == nullptr)
        {
            stored = true;
            if (m_PassNames != nullptr)
                for (int32_t i = 0; i < record.propertyNameCount; ++i)
                    m_PassNames->Add(record.propertyNames[i]);
            if (record.replacementLayout != nullptr)
            {
                ORVEX_DELETE(m_Layout, kMemShader);
                m_Layout = record.replacementLayout;
                // Ownership has passed to the sub-program; cleared so that the cleanup after the
                // lock does not delete the layout in use.
                record.replacementLayout = nullptr;
            }
            if (record.channelMask != -1)
                m_ChannelMask = static_cast<uint32_t>(record.channelMask);
            // Code and name serve only the creation, so their memory is given back.
            m_Code.clear_dealloc();
            m_Name = CoreString(kMemShader);
            // Last: a thread that sees the program reads the layout without
            // the lock.
            m_GpuProgram.store(program, std::memory_order_release);
        }
    }
    if (record.replacementLayout != nullptr)
        ORVEX_DELETE(record.replacementLayout, kMemShader);
    if (!stored && program != nullptr)
        device.DestroyGpuProgram(program);
}

// Scoring

int32_t FindBestMatchingVariant(const ShaderKeywordBits& request, const ShaderKeywordBits* variants,
                                uint32_t variantCount, const dynamic_array<ShaderKeywordBits>* excluded)
{
    // Scores each variant by the keywords it shares with the request, minus 16 for each one not
    // requested. For the request SPOT FOG_EXP, a variant without keywords scores 0, SPOT scores 1,
    // and SPOT FOG_EXP SHADOWS_DEPTH scores 2 - 16 = -14, so SPOT is chosen. The result is -1 when
    // there are no variants or all are excluded.
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (uint32_t i = 0; i < variantCount; ++i)
    {
        int32_t both = 0;
        int32_t extra = 0;
        for (int32_t w = 0; w < kShaderKeywordWords; ++w)
        {
            both += __builtin_popcount(request.words[w] & variants[i].words[w]);
            extra += __builtin_popcount(variants[i].words[w] & ~request.words[w]);
        }
        const int32_t score = both - 16 * extra;
        // On equal scores the earlier variant stays, so the order of the variants matters. The
        // cheap score test also spares most searches of the excluded list.
        if (score <= bestScore)
            continue;
        if (excluded != nullptr && !excluded->empty() && ContainsSet(*excluded, variants[i]))
            continue;
        best = static_cast<int32_t>(i);
        bestScore = score;
    }
    return best;
}

// ShaderProgram

ShaderProgram::ShaderProgram(uint32_t variantCount, int32_t stage) : m_Stage(stage)
{
    m_SubPrograms.reserve(variantCount);
    m_VariantKeywords.reserve(variantCount);
    // Gives the program a table from the start; selection reads `m_Cache` without a null check.
    ResetCache();
}

ShaderProgram::~ShaderProgram()
{
    for (ShaderSubProgram* subProgram : m_SubPrograms)
        ORVEX_DELETE(subProgram, kMemShader);
    ORVEX_FREE(kMemShader, m_Cache.load(std::memory_order_relaxed));
    // Replaced tables are freed only here, when no reference is left and so no reader can still be
    // probing one.
    for (CacheTable* table : m_RetiredCaches)
        ORVEX_FREE(kMemShader, table);
}

void ShaderProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemShader);
}

ShaderProgram::CacheTable* ShaderProgram::NewCacheTable(uint32_t slotCount)
{
    // CacheTable already contains one slot, so 32 slots need room for 31 more behind it.
    CacheTable* table = static_cast<CacheTable*>(
        ORVEX_MALLOC_ALIGNED(kMemShader, sizeof(CacheTable) + sizeof(CacheSlot) * (slotCount - 1), 16));
    table->mask = slotCount - 1;
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        CacheSlot& slot = table->slots[i];
        slot.key = kEmptySlotKey;
        slot.hash = 0;
        // The memory is raw, so the atomic has to be constructed before it can be loaded or
        // stored.
        new (&slot.full) std::atomic<uint32_t>(0);
        slot.value = nullptr;
    }
    return table;
}

void ShaderProgram::PublishCache(CacheTable* table)
{
    // Lock-free readers may still be walking the old table, so it is set aside instead of freed.
    if (CacheTable* old = m_Cache.load(std::memory_order_relaxed))
        m_RetiredCaches.push_back(old);
    m_Cache.store(table, std::memory_order_release);
}

void ShaderProgram::ResetCache()
{
    PublishCache(NewCacheTable(kInitialCacheSlots));
    m_CacheCount = 0;
}

// Linear probing: a hash of 37 in a 32-slot table starts at slot 5, and slot 31 is followed by
// slot 0. The result is either the key's slot or the free one where it belongs, which the caller
// tells apart by `full`. The loop ends because the table is kept at most half full.
uint32_t ShaderProgram::FindSlot(const CacheTable& table, const ShaderKeywordBits& key, uint32_t hash)
{
    uint32_t at = hash & table.mask;
    for (;;)
    {
        const CacheSlot& slot = table.slots[at];
        if (slot.full.load(std::memory_order_acquire) == 0 || (slot.hash == hash && slot.key == key))
            return at;
        at = (at + 1) & table.mask;
    }
}

void ShaderProgram::AddSubProgram(ShaderSubProgram* subProgram)
{
    m_ReceivedVariant = true;
    // Takes ownership either way. A variant whose program is already known to be unsupported is
    // deleted at once and only its keyword set is remembered; on the null device it is kept.
    if (subProgram->GetGpuProgram() != nullptr && !subProgram->GetGpuProgram()->IsSupported() &&
        !IsNullDevice(GetGfxDevice()))
    {
        {
            ReadWriteSpinLock::ExclusiveLock lock(m_VariantLock);
            m_Excluded.push_back(subProgram->GetKeywords());
        }
        ORVEX_DELETE(subProgram, kMemShader);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    // Runs parallel to `m_SubPrograms`: index i in both must describe the same variant, as
    // FindVariant uses a match in one to read the other.
    m_VariantKeywords.push_back(subProgram->GetKeywords());
}

ShaderSubProgram* ShaderProgram::FindVariant(const ShaderKeywordBits& request)
{
    int32_t index;
    {
        ReadWriteSpinLock::SharedLock lock(m_VariantLock);
        index = FindBestMatchingVariant(request, m_VariantKeywords.data(), m_VariantKeywords.size(), &m_Excluded);
    }
    return index < 0 ? nullptr : m_SubPrograms[static_cast<uint32_t>(index)];
}

void ShaderProgram::MarkKeywordsUnsupported(const ShaderKeywordBits& keywords)
{
    ReadWriteSpinLock::ExclusiveLock lock(m_VariantLock);
    if (!ContainsSet(m_Excluded, keywords))
        m_Excluded.push_back(keywords);
}

void ShaderProgram::CopyExcludedSets(dynamic_array<ShaderKeywordBits>& out)
{
    ReadWriteSpinLock::SharedLock lock(m_VariantLock);
    for (const ShaderKeywordBits& bits : m_Excluded)
        out.push_back(bits);
}

void ShaderProgram::PrepareVariant(ShaderSubProgram* subProgram, const ShaderKeywordBits& request,
                                   ShaderKeywordBits* outKeywords, int32_t& status)
{
    subProgram->EnsureGpuProgram();
    if (subProgram->HasSupportedGpuProgram() || IsNullDevice(GetGfxDevice()))
        return;
    // Selection skips variants by their own keyword set, so marking the request rules out an exact
    // match. With `outKeywords` given, the set of the chosen variant is marked too and reported to
    // the caller.
    MarkKeywordsUnsupported(request);
    if (outKeywords != nullptr)
    {
        MarkKeywordsUnsupported(subProgram->GetKeywords());
        *outKeywords = subProgram->GetKeywords();
    }
    status = kShaderVariantUnsupported;
}

ShaderSubProgram* ShaderProgram::GetSubProgramForKeywords(const ShaderKeywordBits& request,
                                                          ShaderKeywordBits* outKeywords, int32_t& status)
{
    status = kShaderVariantNormal;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    const uint32_t hash = HashKeywordBits(request);
    // A slot read unpublished ends the probe as a miss, even when it is
    // published meanwhile: the miss path looks again under the lock. The
    // all-ones set is never inserted, so it always misses.
    const CacheTable& published = *m_Cache.load(std::memory_order_acquire);
    for (uint32_t at = hash & published.mask;; at = (at + 1) & published.mask)
    {
        const CacheSlot& slot = published.slots[at];
        if (slot.full.load(std::memory_order_acquire) == 0)
            break;
        if (slot.hash == hash && slot.key == request)
            return slot.value;
    }
    // The all-ones request gets a normal selection each time, but its result is not stored.
    const bool cacheable = request != kEmptySlotKey;
    ShaderSubProgram* found = FindVariant(request);
    if (found != nullptr)
        PrepareVariant(found, request, outKeywords, status);
    // Unsupported results are not cached, so that the next request chooses again among the
    // variants not yet excluded. A null result with normal status is cached like any other.
    if (status == kShaderVariantUnsupported || !cacheable)
        return found;

    ReadWriteSpinLock::ExclusiveLock lock(m_CacheLock);
    CacheTable* table = m_Cache.load(std::memory_order_relaxed);
    // Another thread may have stored the same request since the unlocked probe; a second entry
    // would throw off the count.
    if (table->slots[FindSlot(*table, request, hash)].full.load(std::memory_order_relaxed) != 0)
        return found;
    // Grows before more than half the slots are used: 32 slots take 16 entries, and the 17th (2 *
    // 17 > 32) moves all of them to a table of 64.
    if (2 * (m_CacheCount + 1) > table->mask + 1)
    {
        CacheTable* grown = NewCacheTable(2 * (table->mask + 1));
        for (uint32_t i = 0; i <= table->mask; ++i)
        {
            const CacheSlot& old = table->slots[i];
            if (old.full.load(std::memory_order_relaxed) == 0)
                continue;
            CacheSlot& moved = grown->slots[FindSlot(*grown, old.key, old.hash)];
            moved.key = old.key;
            moved.hash = old.hash;
            moved.value = old.value;
            // Relaxed is enough here, as no other thread can see the new table until PublishCache
            // stores it with release.
            moved.full.store(1, std::memory_order_relaxed);
        }
        PublishCache(grown);
        table = grown;
    }
    CacheSlot& slot = table->slots[FindSlot(*table, request, hash)];
    slot.key = request;
    slot.hash = hash;
    slot.value = found;
    // Stored last: a reader that sees the flag set is thereby sure to see the key, hash and value
    // written above.
    slot.full.store(1, std::memory_order_release);
    ++m_CacheCount;
    return found;
}

void ShaderProgram::RemoveVariants(const dynamic_array<ShaderKeywordBits>& keywordSets)
{
    // Cached entries may point to sub-programs deleted below, so a fresh table is published first.
    ResetCache();
    for (const ShaderKeywordBits& keywords : keywordSets)
    {
        uint32_t k = 0;
        while (k < m_SubPrograms.size())
        {
            if (m_VariantKeywords[k] != keywords)
            {
                ++k;
                continue;
            }
            ORVEX_DELETE(m_SubPrograms[k], kMemShader);
            // Fills the gap with the last variant and does not advance k, since the one moved in
            // has yet to be tested. Removing A from A, B, C leaves C, B, so ties between variants
            // may be settled differently afterwards.
            const uint32_t last = m_SubPrograms.size() - 1;
            m_SubPrograms[k] = m_SubPrograms[last];
            m_VariantKeywords[k] = m_VariantKeywords[last];
            m_SubPrograms.resize_uninitialized(last);
            m_VariantKeywords.resize_uninitialized(last);
        }
    }
}

bool ShaderProgram::ContainsAnyVariant(const dynamic_array<ShaderKeywordBits>& keywordSets) const
{
    // Looks for exact sets only; a variant that would merely score well for one of them does not
    // count.
    for (const ShaderKeywordBits& keywords : keywordSets)
        if (ContainsSet(m_VariantKeywords, keywords))
            return true;
    return false;
}

void ShaderProgram::UpdateShadowVariantFlag()
{
    // These three keywords have indices 5, 6 and 7, giving the mask 0xE0, and lie in word 0 like
    // all built-in ones. The flag is worked out afresh from the current variants, so it needs
    // another call after they change.
    const uint32_t shadowBits =
        (1u << kKeywordShadowsDepth) | (1u << kKeywordShadowsScreen) | (1u << kKeywordShadowsCube);
    m_HasShadowVariants = false;
    for (const ShaderKeywordBits& keywords : m_VariantKeywords)
        if ((keywords.words[0] & shadowBits) != 0)
            m_HasShadowVariants = true;
}
