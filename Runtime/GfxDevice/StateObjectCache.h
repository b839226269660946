#pragma once

// A cache from the bytes of a fixed-size description to one device object,
// read by many threads at once and filled on a miss.
//
// Keys are compared and hashed as raw bytes over their full length (every
// byte, unused ones included: callers zero a description before filling
// it). The key whose bytes are all 0xFE marks an empty bucket and the one
// whose bytes are all 0xFF a deleted one, so those two descriptions are
// never cached (GetOrCreate answers a null value without creating).
//
// A lookup shares the read lock. A miss takes the write lock (the read lock
// is not upgraded, so another thread may have inserted the key in between)
// and inserts the key with a null value before the creation runs; a
// creation that answered null therefore stays null and is not retried. The
// map is never rebuilt while readers look at it: when an insertion would
// grow the buckets, a larger map is built from the live entries under the
// write lock and replaces the old one. GetOrCreate answers the value read
// under the lock, never the address of a bucket (a later growth frees it).
//
// The lock is the files layer's ReadWriteLock (readers share it, writers
// are not starved); code that instantiates a cache includes
// Runtime/Files/FileSystem/ReadWriteLock.h.
//
// Threading: any thread. The create and release functions run under the
// write lock and must not call back into the same cache.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DenseHashMap.h"

class ReadWriteLock;

// xxHash32 of the bytes with the caches' seed 0x8f37154b.
uint32_t HashStateObjectKey(const void* bytes, size_t size);

template<class Key>
struct StateObjectKeyHash
{
    size_t operator()(const Key& key) const { return HashStateObjectKey(&key, sizeof(Key)); }
};

template<class Key, class Value, class Lock = ReadWriteLock>
class StateObjectCache
{
    static_assert(std::is_trivially_copyable_v<Key>, "state object keys are plain bytes");
    static_assert(std::is_pointer_v<Value>, "state object values are pointers");

public:
    typedef dense_hash_map<Key, Value, StateObjectKeyHash<Key>> Map;

    explicit StateObjectCache(MemoryLabel label = kMemGfxDevice) : m_Label(label) { m_Map = NewMap(Map::kMinimumBuckets); }
    // The values must have been released through Clear first.
    ~StateObjectCache() { ORVEX_DELETE(m_Map, m_Label); }
    StateObjectCache(const StateObjectCache&) = delete;
    StateObjectCache& operator=(const StateObjectCache&) = delete;

    static Key EmptyKey() { return FilledKey(0xFE); }
    static Key DeletedKey() { return FilledKey(0xFF); }
    static bool IsReserved(const Key& key)
    {
        const Key empty = EmptyKey();
        const Key deleted = DeletedKey();
        return std::memcmp(&key, &empty, sizeof(Key)) == 0 || std::memcmp(&key, &deleted, sizeof(Key)) == 0;
    }

    // The value of `key`; on a miss create(key) makes it, once.
    // The key is hashed once, before the read lock, so a hit holds the lock
    // only for the probe; a reserved key is never found, so it is told apart
    // only on the way to the write lock.
    template<class Create>
    Value GetOrCreate(const Key& key, Create create)
    {
        const size_t hash = StateObjectKeyHash<Key>()(key);
        {
            typename Lock::AutoReadLock lock(m_Lock);
            if (const Value* found = m_Map->find(key, hash); found != nullptr && *found != nullptr)
                return *found;
        }
        if (IsReserved(key))
            return nullptr;
        typename Lock::AutoWriteLock lock(m_Lock);
        if (Value* found = m_Map->find(key, hash))
            return *found;
        if (m_Map->insert_needs_rehash())
        {
            Map* grown = NewMap(m_Map->rehash_bucket_count());
            m_Map->for_each([grown](const Key& k, Value v) { grown->insert(k, v); });
            ORVEX_DELETE(m_Map, m_Label);
            m_Map = grown;
        }
        Value& slot = m_Map->insert(key, nullptr);
        const Value value = create(key);
        slot = value;
        return value;
    }

    // The value of `key` without creating (null when absent).
    Value Find(const Key& key)
    {
        const size_t hash = StateObjectKeyHash<Key>()(key);
        typename Lock::AutoReadLock lock(m_Lock);
        const Value* found = m_Map->find(key, hash);
        return found != nullptr ? *found : nullptr;
    }

    // release(value) for every live value, then the map is back at its
    // minimum size.
    template<class Release>
    void Clear(Release release)
    {
        typename Lock::AutoWriteLock lock(m_Lock);
        m_Map->for_each([&release](const Key&, Value value) {
            if (value != nullptr)
                release(value);
        });
        ORVEX_DELETE(m_Map, m_Label);
        m_Map = NewMap(Map::kMinimumBuckets);
    }

    // Releases and erases every entry for which match(key, value) is true;
    // the count erased.
    template<class Match, class Release>
    size_t EraseIf(Match match, Release release)
    {
        typename Lock::AutoWriteLock lock(m_Lock);
        return m_Map->erase_if([&](const Key& key, Value value) {
            if (!match(key, value))
                return false;
            if (value != nullptr)
                release(value);
            return true;
        });
    }

    size_t GetCount()
    {
        typename Lock::AutoReadLock lock(m_Lock);
        return m_Map->size();
    }
    size_t GetBucketCount()
    {
        typename Lock::AutoReadLock lock(m_Lock);
        return m_Map->bucket_count();
    }

private:
    static Key FilledKey(uint8_t byte)
    {
        Key key;
        std::memset(static_cast<void*>(&key), byte, sizeof(Key));
        return key;
    }
    Map* NewMap(size_t buckets) { return ORVEX_NEW(Map, m_Label, EmptyKey(), DeletedKey(), buckets, m_Label); }

    Map* m_Map = nullptr;
    Lock m_Lock;
    MemoryLabel m_Label;
};

// The four render-state caches: the device hands back its own copy of the
// description as the state object.
template<class Desc>
class RenderStateDescCache
{
public:
    RenderStateDescCache() = default;
    ~RenderStateDescCache() { Clear(); }
    RenderStateDescCache(const RenderStateDescCache&) = delete;
    RenderStateDescCache& operator=(const RenderStateDescCache&) = delete;

    const Desc* GetOrCreate(const Desc& desc)
    {
        return m_Cache.GetOrCreate(desc, [](const Desc& key) {
            Desc* copy = static_cast<Desc*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Desc), 16));
            std::memcpy(static_cast<void*>(copy), &key, sizeof(Desc));
            return static_cast<const Desc*>(copy);
        });
    }
    void Clear()
    {
        m_Cache.Clear([](const Desc* copy) { ORVEX_FREE(kMemGfxDevice, const_cast<Desc*>(copy)); });
    }
    size_t GetCount() { return m_Cache.GetCount(); }

private:
    StateObjectCache<Desc, const Desc*> m_Cache;
};
