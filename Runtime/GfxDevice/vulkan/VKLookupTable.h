#pragma once

// A table from fixed-size keys to 64-bit Vulkan handles that recording
// threads read without a lock: a program's descriptor sets by binding key
// (VKDescriptorSetTable) and its pipelines by pipeline key (VKPipelineTable).
//
// The current hash table is an open-addressing array of buckets (the key
// bytes, then the handle), published through an atomic pointer. A bucket is
// filled once, under the table's lock: its key is written first, then its
// handle with release order; a reader loads the handle with acquire order and
// compares the key only when the handle is set, so it never reads a key
// being written. A reader that meets an unset bucket takes the locked way.
// Removal (a resource a descriptor set named was destroyed) marks the bucket
// removed; its key stays as it was, and the bucket is not reused until the
// table is rebuilt. A table whose buckets (removed ones included) would pass
// half full is never grown in place: a larger copy of the live entries is
// published, and the old array is kept until the frame that may still read
// it has completed on the GPU and recording has moved on (freed at a later
// insertion, or with the table).
//
// `Traits` gives `static uint64_t Hash(const Key&)` and
// `static bool Equal(const Key&, const Key&)`; keys are trivially copyable.
// Handle value 0 means "none" and ~0 "removed", neither ever a stored handle.
//
// Threading: Find on any thread at any time; GetOrCreate, RemoveIf, ForEach
// and the counts under the table's lock. The creation callback runs under
// the lock, once per new key.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"

constexpr uint64_t kVKLookupRemoved = ~uint64_t(0);
constexpr size_t kVKLookupMinBuckets = 32;

template<class Key, class Traits>
class VKLookupTable
{
    static_assert(std::is_trivially_copyable_v<Key>, "keys are copied as bytes");

public:
    struct Bucket
    {
        Key key;
        std::atomic<uint64_t> value;
    };

    VKLookupTable() : m_Retired(kMemGfxDevice) { m_Table.store(NewTable(kVKLookupMinBuckets)); }
    ~VKLookupTable()
    {
        FreeTable(m_Table.load());
        for (const Retired& retired : m_Retired)
            FreeTable(retired.table);
    }
    VKLookupTable(const VKLookupTable&) = delete;
    VKLookupTable& operator=(const VKLookupTable&) = delete;

    // The handle stored for `key`, or 0; takes no lock.
    uint64_t Find(const Key& key) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        const Bucket* bucket = Probe(*table, key, Traits::Hash(key));
        return bucket != nullptr ? bucket->value.load(std::memory_order_acquire) : 0;
    }

    // The handle for `key`: the stored one, else `create()`'s, stored when not
    // 0 (a failed creation stores nothing and is asked again next time).
    template<class Create>
    uint64_t GetOrCreate(const Key& key, Create&& create)
    {
        const uint64_t hash = Traits::Hash(key);
        if (const Bucket* bucket = Probe(*m_Table.load(std::memory_order_acquire), key, hash))
            return bucket->value.load(std::memory_order_acquire);
        std::lock_guard<std::mutex> lock(m_Lock);
        FreeCompletedTables();
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (const Bucket* bucket = Probe(*table, key, hash))
            return bucket->value.load(std::memory_order_relaxed); // another thread made it first
        const uint64_t value = create();
        if (value == 0 || value == kVKLookupRemoved)
            return 0;
        if (2 * (table->used + 1) > table->bucketCount)
            table = Grow(*table);
        Insert(*table, key, hash, value);
        return value;
    }

    // Marks removed every entry for which `drop(key, handle)` is true (the
    // callback may take the handle for reuse); answers how many.
    template<class Drop>
    int RemoveIf(Drop&& drop)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Table& table = *m_Table.load(std::memory_order_relaxed);
        int removed = 0;
        for (size_t i = 0; i < table.bucketCount; ++i)
        {
            Bucket& bucket = table.buckets[i];
            const uint64_t value = bucket.value.load(std::memory_order_relaxed);
            if (value == 0 || value == kVKLookupRemoved || !drop(static_cast<const Key&>(bucket.key), value))
                continue;
            bucket.value.store(kVKLookupRemoved, std::memory_order_release);
            --table.live;
            ++removed;
        }
        return removed;
    }

    // Calls `visit(key, handle)` for every live entry.
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const Table& table = *m_Table.load(std::memory_order_relaxed);
        for (size_t i = 0; i < table.bucketCount; ++i)
        {
            const uint64_t value = table.buckets[i].value.load(std::memory_order_relaxed);
            if (value != 0 && value != kVKLookupRemoved)
                visit(table.buckets[i].key, value);
        }
    }

    // Empties the table (every handle visited first); the old array is
    // retired like a grown one.
    template<class Visit>
    void Clear(Visit&& visit)
    {
        ForEach(visit);
        std::lock_guard<std::mutex> lock(m_Lock);
        Publish(NewTable(kVKLookupMinBuckets));
    }

    // Runs `f` under the table's lock (state that creation callbacks share).
    template<class F>
    auto WithLock(F&& f) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return f();
    }

    size_t GetCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Table.load(std::memory_order_relaxed)->live;
    }
    size_t GetBucketCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Table.load(std::memory_order_relaxed)->bucketCount;
    }
    // Grown or cleared arrays not yet freed.
    size_t GetRetiredTableCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Retired.size();
    }

private:
    struct Table
    {
        size_t bucketCount; // a power of two
        size_t used;        // filled buckets, removed ones included
        size_t live;
        Bucket* buckets;
    };
    struct Retired
    {
        Table* table;
        uint64_t frame;
    };

    static Table* NewTable(size_t bucketCount)
    {
        Table* table = ORVEX_NEW_ALIGNED(Table, kMemGfxDevice, 16);
        table->bucketCount = bucketCount;
        table->used = 0;
        table->live = 0;
        table->buckets = static_cast<Bucket*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Bucket) * bucketCount, 16));
        for (size_t i = 0; i < bucketCount; ++i)
        {
            Bucket* bucket = new (&table->buckets[i]) Bucket;
            std::memset(static_cast<void*>(&bucket->key), 0, sizeof(Key));
            bucket->value.store(0, std::memory_order_relaxed);
        }
        return table;
    }
    static void FreeTable(Table* table)
    {
        if (table == nullptr)
            return;
        for (size_t i = 0; i < table->bucketCount; ++i)
            table->buckets[i].~Bucket();
        ORVEX_FREE(kMemGfxDevice, table->buckets);
        ORVEX_DELETE(table, kMemGfxDevice);
    }

    // The live bucket holding `key`, or null (also at an unset bucket, which
    // may be one being filled: the caller then takes the lock).
    static const Bucket* Probe(const Table& table, const Key& key, uint64_t hash)
    {
        const size_t mask = table.bucketCount - 1;
        for (size_t i = 0, at = size_t(hash) & mask; i < table.bucketCount; ++i, at = (at + i) & mask)
        {
            const Bucket& bucket = table.buckets[at];
            const uint64_t value = bucket.value.load(std::memory_order_acquire);
            if (value == 0)
                return nullptr;
            if (value != kVKLookupRemoved && Traits::Equal(bucket.key, key))
                return &bucket;
        }
        return nullptr;
    }
    static void Insert(Table& table, const Key& key, uint64_t hash, uint64_t value)
    {
        const size_t mask = table.bucketCount - 1;
        for (size_t i = 0, at = size_t(hash) & mask;; ++i, at = (at + i) & mask)
        {
            Bucket& bucket = table.buckets[at];
            if (bucket.value.load(std::memory_order_relaxed) != 0)
                continue;
            bucket.key = key;
            bucket.value.store(value, std::memory_order_release);
            ++table.used;
            ++table.live;
            return;
        }
    }
    Table* Grow(const Table& old)
    {
        // At most half full with the new entry; removed entries are dropped,
        // so a table of many removals is rebuilt at its size or smaller.
        size_t bucketCount = kVKLookupMinBuckets;
        while (2 * (old.live + 1) > bucketCount)
            bucketCount *= 2;
        Table* table = NewTable(bucketCount);
        for (size_t i = 0; i < old.bucketCount; ++i)
        {
            const uint64_t value = old.buckets[i].value.load(std::memory_order_relaxed);
            if (value != 0 && value != kVKLookupRemoved)
                Insert(*table, old.buckets[i].key, Traits::Hash(old.buckets[i].key), value);
        }
        Publish(table);
        return table;
    }
    // Makes `table` current; the old array waits for the current frame.
    void Publish(Table* table)
    {
        Table* old = m_Table.exchange(table, std::memory_order_acq_rel);
        m_Retired.push_back({old, GetCurrentFrameNumber()});
    }
    // An array is freed once its frame has completed and recording has moved
    // past it; without frames (no device) it stays until the table goes.
    void FreeCompletedTables()
    {
        size_t kept = 0;
        for (const Retired& retired : m_Retired)
        {
            if (IsFrameInFlight(retired.frame) || GetCurrentFrameNumber() <= retired.frame)
                m_Retired[kept++] = retired;
            else
                FreeTable(retired.table);
        }
        m_Retired.resize_uninitialized(kept);
    }

    std::atomic<Table*> m_Table;
    mutable std::mutex m_Lock;
    dynamic_array<Retired> m_Retired;
};
