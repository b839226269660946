#pragma once

// The realtime GI manager's bookkeeping sets: elements whose first 16 bytes
// are a Hash128 key, held in a dynamic_array. Appends and removals only mark
// the set; the next read sorts it by key (introsort) and drops repeated keys.
// The content hash folds every key, in key order, through SpookyHash128 with
// the previous result as its two seeds; an empty set hashes to 0.
//
// Keys are ordered by their first 64-bit word, then their second, both
// compared as unsigned numbers.
//
// Threading: main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

inline bool HashedSetKeyLess(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

// The elements of the sets: a bare key, a key with an instance id (a light
// entry), a key with a kit GUID (a registered system or probe set).
struct HashedKey
{
    Hash128 key;
};
struct HashedKeyWithID
{
    Hash128 key;
    int32_t instanceID = 0;
    int32_t padding = 0;
};
struct HashedKeyWithGuid
{
    Hash128 key;
    Hash128 guid;
};
static_assert(sizeof(HashedKey) == 16 && sizeof(HashedKeyWithID) == 24 && sizeof(HashedKeyWithGuid) == 32,
              "the sets' element sizes");

template<class T>
class HashedSet
{
public:
    typedef T value_type;
    typedef const T* const_iterator;

    explicit HashedSet(MemoryLabel label = kMemDefault) : m_Elements(label) {}

    void Append(const T& element)
    {
        m_Elements.push_back(element);
        MarkDirty();
    }
    void Append(const Hash128& key)
    {
        T element{};
        element.key = key;
        Append(element);
    }

    // The element of the key, or end().
    const_iterator Find(const Hash128& key) const
    {
        Sort();
        const_iterator at = LowerBound(key);
        return at != end() && at->key == key ? at : end();
    }
    bool Contains(const Hash128& key) const { return Find(key) != end(); }

    // Swaps the last element into the key's place; false when absent.
    bool Remove(const Hash128& key)
    {
        const_iterator at = Find(key);
        if (at == end())
            return false;
        RemoveAt(static_cast<size_t>(at - begin()));
        return true;
    }
    // Removes every given key that the set holds; answers how many.
    size_t RemoveMany(const Hash128* keys, size_t count)
    {
        dynamic_array<size_t> indices(kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
        {
            const_iterator at = Find(keys[i]);
            if (at != end())
                indices.push_back(static_cast<size_t>(at - begin()));
        }
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (size_t i = indices.size(); i-- > 0;)
            RemoveAt(indices[i]);
        return indices.size();
    }
    void Clear()
    {
        m_Elements.clear();
        MarkDirty();
    }

    size_t Size() const
    {
        Sort();
        return m_Elements.size();
    }
    bool Empty() const { return Size() == 0; }
    const_iterator begin() const
    {
        Sort();
        return m_Elements.begin();
    }
    const_iterator end() const { return m_Elements.end(); }
    const T& operator[](size_t index) const
    {
        Sort();
        return m_Elements[index];
    }

    const Hash128& GetContentHash() const
    {
        if (m_HashDirty)
            ComputeContentHash();
        return m_ContentHash;
    }

    // Whether the next read sorts: for the tests of the difference.
    bool IsOrderDirty() const { return m_OrderDirty; }

private:
    // Out of line: a set whose hash is known answers at once.
    __attribute__((noinline)) void ComputeContentHash() const
    {
        Sort();
        Hash128 hash;
        for (const T& element : m_Elements)
            SpookyHash128(&element.key, sizeof(Hash128), &hash.hashData.u64[0], &hash.hashData.u64[1]);
        m_ContentHash = hash;
        m_HashDirty = false;
    }
    void MarkDirty()
    {
        m_OrderDirty = true;
        m_HashDirty = true;
    }
    void RemoveAt(size_t index)
    {
        m_Elements[index] = m_Elements[m_Elements.size() - 1];
        m_Elements.pop_back();
        MarkDirty();
    }
    const_iterator LowerBound(const Hash128& key) const
    {
        return std::lower_bound(m_Elements.begin(), m_Elements.end(), key,
                                [](const T& element, const Hash128& k) { return HashedSetKeyLess(element.key, k); });
    }
    void Sort() const
    {
        if (!m_OrderDirty)
            return;
        m_OrderDirty = false;
        if (m_Elements.size() < 2)
            return;
        std::sort(m_Elements.begin(), m_Elements.end(),
                         [](const T& a, const T& b) { return HashedSetKeyLess(a.key, b.key); });
        auto last = std::unique(m_Elements.begin(), m_Elements.end(),
                                [](const T& a, const T& b) { return a.key == b.key; });
        m_Elements.erase(last, m_Elements.end());
    }

    mutable dynamic_array<T> m_Elements;
    mutable bool m_OrderDirty = false;
    mutable bool m_HashDirty = false;
    mutable Hash128 m_ContentHash;
};

// The difference from `current` to `requested`: keys only in the requested
// set (additions) and elements only in the current one (removals). Answers
// the total of both lists; 0 at once when the content hashes agree.
template<class T, class U>
__attribute__((noinline)) size_t DiffHashedSetsWalk(const HashedSet<T>& current, const HashedSet<U>& requested,
                                                    dynamic_array<U>& additions, dynamic_array<T>& removals);

template<class T, class U>
inline size_t DiffHashedSets(const HashedSet<T>& current, const HashedSet<U>& requested, dynamic_array<U>& additions,
                             dynamic_array<T>& removals)
{
    additions.clear();
    removals.clear();
    if (current.GetContentHash() == requested.GetContentHash())
        return 0;
    return DiffHashedSetsWalk(current, requested, additions, removals);
}

// The walk of both sorted arrays (out of line: equal sets answer at once).
template<class T, class U>
size_t DiffHashedSetsWalk(const HashedSet<T>& current, const HashedSet<U>& requested, dynamic_array<U>& additions,
                          dynamic_array<T>& removals)
{
    typename HashedSet<T>::const_iterator c = current.begin();
    typename HashedSet<U>::const_iterator r = requested.begin();
    while (c != current.end() || r != requested.end())
    {
        if (r == requested.end() || (c != current.end() && HashedSetKeyLess(c->key, r->key)))
            removals.push_back(*c++);
        else if (c == current.end() || HashedSetKeyLess(r->key, c->key))
            additions.push_back(*r++);
        else
        {
            ++c;
            ++r;
        }
    }
    return additions.size() + removals.size();
}
