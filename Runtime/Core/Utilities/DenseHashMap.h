#pragma once

// An open-addressing hash map of plain keys and values (linear probing over
// a power-of-two bucket array): two key values are reserved, the empty key
// that marks a free bucket and the deleted key that an erase leaves behind,
// so a probe chain is never broken. Erasing marks the map for shrinking at
// its next insertion; the buckets grow to keep at most half of them used.
// Keys and values are copied as they are (trivially copyable types only).
//
// Threading: a map is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryAllocation.h"

// The integer hash of a pointer or integer key.
struct DenseIntegerHash
{
    template<class Key>
    size_t operator()(Key key) const
    {
        uint64_t value;
        if constexpr (std::is_pointer_v<Key>)
            value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            value = static_cast<uint64_t>(key);
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        return static_cast<size_t>(value);
    }
};

template<class Key, class Value, class Hash = DenseIntegerHash>
class dense_hash_map
{
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
                  "dense_hash_map holds plain keys and values");

public:
    struct value_type
    {
        Key first;
        Value second;
    };

    dense_hash_map(Key emptyKey, Key deletedKey, size_t buckets = kMinimumBuckets, MemoryLabel label = kMemUtility)
        : m_Empty(emptyKey), m_Deleted(deletedKey), m_Label(label)
    {
        Allocate(RoundBuckets(buckets));
    }
    ~dense_hash_map() { ORVEX_FREE(m_Label, m_Buckets); }
    dense_hash_map(const dense_hash_map&) = delete;
    dense_hash_map& operator=(const dense_hash_map&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t bucket_count() const { return m_BucketCount; }

    // The value of `key`, or null.
    Value* find(const Key& key) { return find(key, Hash()(key)); }
    // The same with the key's hash already taken (`hash` must be Hash()(key)),
    // so a caller can hash before it takes a lock.
    Value* find(const Key& key, size_t hash)
    {
        const size_t index = Locate(key, hash);
        return index == kNone ? nullptr : &m_Buckets[index].second;
    }
    // The value of `key`, inserted as `value` when absent; `inserted` tells.
    Value& insert(const Key& key, const Value& value, bool* inserted = nullptr)
    {
        const size_t found = Locate(key, Hash()(key));
        if (inserted != nullptr)
            *inserted = found == kNone;
        if (found != kNone)
            return m_Buckets[found].second;
        if (m_ShrinkPending)
            Rehash(RoundBuckets(m_Size * 4));
        if ((m_Size + m_DeletedCount + 1) * 2 > m_BucketCount)
            Rehash(RoundBuckets((m_Size + 1) * 4));
        size_t index = Hash()(key) & (m_BucketCount - 1);
        while (!Same(m_Buckets[index].first, m_Empty) && !Same(m_Buckets[index].first, m_Deleted))
            index = (index + 1) & (m_BucketCount - 1);
        if (Same(m_Buckets[index].first, m_Deleted))
            --m_DeletedCount;
        m_Buckets[index].first = key;
        m_Buckets[index].second = value;
        ++m_Size;
        return m_Buckets[index].second;
    }
    bool erase(const Key& key)
    {
        const size_t index = Locate(key, Hash()(key));
        if (index == kNone)
            return false;
        m_Buckets[index].first = m_Deleted;
        --m_Size;
        ++m_DeletedCount;
        m_ShrinkPending = true;
        return true;
    }
    void clear()
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
            m_Buckets[i].first = m_Empty;
        m_Size = 0;
        m_DeletedCount = 0;
        m_ShrinkPending = false;
    }
    // True when inserting one more key would rebuild the buckets first
    // (growth, or the shrink an erase asked for).
    bool insert_needs_rehash() const
    {
        return m_ShrinkPending || (m_Size + m_DeletedCount + 1) * 2 > m_BucketCount;
    }
    // The bucket count the next rebuilding insertion would choose.
    size_t rehash_bucket_count() const { return RoundBuckets((m_Size + 1) * 4); }
    // Calls visit(key, value) for every entry, in bucket order.
    template<class Visit>
    void for_each(Visit visit)
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (!Same(m_Buckets[i].first, m_Empty) && !Same(m_Buckets[i].first, m_Deleted))
                visit(m_Buckets[i].first, m_Buckets[i].second);
    }
    // Erases every entry for which erase(key, value) answers true, in bucket
    // order; the count erased.
    template<class Predicate>
    size_t erase_if(Predicate erase)
    {
        size_t erased = 0;
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (!Same(m_Buckets[i].first, m_Empty) && !Same(m_Buckets[i].first, m_Deleted) &&
                erase(m_Buckets[i].first, m_Buckets[i].second))
            {
                m_Buckets[i].first = m_Deleted;
                m_Buckets[i].second = Value();
                --m_Size;
                ++m_DeletedCount;
                m_ShrinkPending = true;
                ++erased;
            }
        return erased;
    }

    static constexpr size_t kMinimumBuckets = 32;

private:
    static constexpr size_t kNone = ~size_t(0);

    static bool Same(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
    static size_t RoundBuckets(size_t wanted)
    {
        size_t buckets = kMinimumBuckets;
        while (buckets < wanted)
            buckets *= 2;
        return buckets;
    }
    void Allocate(size_t buckets)
    {
        m_Buckets = static_cast<value_type*>(ORVEX_MALLOC(m_Label, buckets * sizeof(value_type)));
        m_BucketCount = buckets;
        for (size_t i = 0; i < buckets; ++i)
        {
            m_Buckets[i].first = m_Empty;
            m_Buckets[i].second = Value();
        }
    }
    size_t Locate(const Key& key, size_t hash) const
    {
        if (Same(key, m_Empty) || Same(key, m_Deleted))
            return kNone;
        size_t index = hash & (m_BucketCount - 1);
        for (size_t probes = 0; probes < m_BucketCount; ++probes)
        {
            if (Same(m_Buckets[index].first, m_Empty))
                return kNone;
            if (Same(m_Buckets[index].first, key))
                return index;
            index = (index + 1) & (m_BucketCount - 1);
        }
        return kNone;
    }
    void Rehash(size_t buckets)
    {
        value_type* old = m_Buckets;
        const size_t oldCount = m_BucketCount;
        Allocate(buckets);
        m_Size = 0;
        m_DeletedCount = 0;
        m_ShrinkPending = false;
        for (size_t i = 0; i < oldCount; ++i)
            if (!Same(old[i].first, m_Empty) && !Same(old[i].first, m_Deleted))
                insert(old[i].first, old[i].second);
        ORVEX_FREE(m_Label, old);
    }

    value_type* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Size = 0;
    size_t m_DeletedCount = 0;
    bool m_ShrinkPending = false;
    Key m_Empty;
    Key m_Deleted;
    MemoryLabel m_Label;
};
