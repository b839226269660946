/*
 * Hands out identifiers from two atomic counters and maps texture identifiers to native pointers
 * in a hash table. The map's public calls hold the spin lock while they touch the table, and
 * FindBucket and Rehash rely on their caller for that. Removal only leaves a marker and perhaps a
 * shrink request; the next insertion of an absent identifier does the resizing.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr TextureID kEmptyKey = -1;
constexpr TextureID kDeletedKey = -2;
constexpr uint32_t kMinBuckets = 32;
constexpr int32_t kWriterHeld = -15;

std::atomic<int32_t> s_TextureIdCounter{10};
std::atomic<int32_t> s_ComputeBufferIdCounter{0};
TextureIdMap* s_Map = nullptr;

uint32_t HashId(TextureID id)
{
    // Unsigned, so the shifts bring in zeros and the products wrap. Folding high bits down matters
    // because the bucket index keeps only the low bits.
    uint32_t h = static_cast<uint32_t>(id);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
} // namespace

TextureID CreateNextTextureID()
{
    // fetch_add returns the old value, hence the + 1: 10 gives 11. Relaxed order is enough for
    // distinct numbers.
    return s_TextureIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

ComputeBufferID CreateNextComputeBufferID()
{
    return s_ComputeBufferIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ResetGfxIdentifierCounters()
{
    s_TextureIdCounter.store(10);
    s_ComputeBufferIdCounter.store(0);
}

TextureIdMap::TextureIdMap()
{
    Rehash(kMinBuckets);
}

TextureIdMap::~TextureIdMap()
{
    ORVEX_FREE(kMemRenderer, m_Buckets);
}

void TextureIdMap::Lock()
{
    int32_t expected = 0;
    while (!m_Lock.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // A failed exchange writes the value it saw into expected; without this reset the next try
        // could match -15 and enter a held lock.
        expected = 0;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

void TextureIdMap::Rehash(uint32_t bucketCount)
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(ORVEX_MALLOC(kMemRenderer, sizeof(Bucket) * bucketCount));
    m_BucketCount = bucketCount;
    for (uint32_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, nullptr};
    // Markers are not copied below, so a rehash at the same size clears them; m_Count stays as it
    // was.
    m_Deleted = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == kEmptyKey || old[i].key == kDeletedKey)
            continue;
        uint32_t b = HashId(old[i].key) & (m_BucketCount - 1);
        // The growing step (from bucket 5: 6, 8, 11) reaches every bucket of a power-of-two table,
        // so the loop ends as long as one is empty.
        for (uint32_t probe = 1; m_Buckets[b].key != kEmptyKey; ++probe)
            b = (b + probe) & (m_BucketCount - 1);
        m_Buckets[b] = old[i];
    }
    ORVEX_FREE(kMemRenderer, old);
}

int32_t TextureIdMap::FindBucket(TextureID id) const
{
    uint32_t b = HashId(id) & (m_BucketCount - 1);
    for (uint32_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        // An empty bucket ends the probe chain, while a deleted one is stepped over because the
        // identifier may lie beyond it.
        if (m_Buckets[b].key == kEmptyKey)
            return -1;
        if (m_Buckets[b].key == id)
            return static_cast<int32_t>(b);
        b = (b + probe) & (m_BucketCount - 1);
    }
    return -1;
}

void TextureIdMap::Update(TextureID id, void* native)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return; // the two marker keys can never be stored
    Lock();
    const int32_t present = FindBucket(id);
    if (present >= 0)
    {
        m_Buckets[present].value = native;
        Unlock();
        return;
    }
    if (m_ShrinkPending)
    {
        m_ShrinkPending = false;
        uint32_t target = m_BucketCount;
        // With 128 buckets and 10 live entries, 50 is below 128 and 64, so the target halves twice
        // and stops at 32.
        while (target > kMinBuckets && m_Count * 5 < target)
            target >>= 1;
        if (target != m_BucketCount)
            Rehash(target);
    }
    // Grow (or clean the deleted markers) before the table passes half full.
    if ((m_Count + m_Deleted + 1) * 2 > m_BucketCount)
        Rehash((m_Count + 1) * 2 > m_BucketCount ? m_BucketCount * 2 : m_BucketCount);
    // Computed after any rehash, since the mask follows m_BucketCount. From 32 buckets, 16 live
    // entries lead to 64, while 10 live and 6 deleted are rebuilt at 32.
    uint32_t b = HashId(id) & (m_BucketCount - 1);
    for (uint32_t probe = 1; m_Buckets[b].key != kEmptyKey && m_Buckets[b].key != kDeletedKey; ++probe)
        b = (b + probe) & (m_BucketCount - 1);
    // FindBucket has already ruled out a duplicate further along, so the first deleted bucket can
    // be reused.
    if (m_Buckets[b].key == kDeletedKey)
        --m_Deleted;
    m_Buckets[b] = Bucket{id, native};
    ++m_Count;
    Unlock();
}

void TextureIdMap::Remove(TextureID id)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return;
    Lock();
    const int32_t present = FindBucket(id);
    if (present >= 0)
    {
        m_Buckets[present] = Bucket{kDeletedKey, nullptr};
        --m_Count;
        ++m_Deleted;
        // With 64 buckets, 12 live entries set the flag (60 < 64) and 13 do not (65).
        if (m_BucketCount > kMinBuckets && m_Count * 5 < m_BucketCount)
            m_ShrinkPending = true;
    }
    Unlock();
}

void* TextureIdMap::Find(TextureID id)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return nullptr;
    Lock();
    const int32_t present = FindBucket(id);
    void* result = present >= 0 ? m_Buckets[present].value : nullptr;
    Unlock();
    return result;
}

uint32_t TextureIdMap::GetCount()
{
    Lock();
    const uint32_t count = m_Count;
    Unlock();
    return count;
}

uint32_t TextureIdMap::GetBucketCount()
{
    Lock();
    const uint32_t count = m_BucketCount;
    Unlock();
    return count;
}

void CreateTextureIdMap()
{
    if (s_Map == nullptr)
        s_Map = ORVEX_NEW(TextureIdMap, kMemRenderer);
}

void ReleaseTextureIdMap()
{
    ORVEX_DELETE(s_Map, kMemRenderer);
    s_Map = nullptr;
}

TextureIdMap* GetTextureIdMap()
{
    return s_Map;
}
