#pragma once

// Immutable shared text for object and type names. A value is one pointer:
// either into the common type-name buffer (never counted) or to the
// characters of a heap block {reference count, memory label, characters}
// whose count changes atomically, so values sharing a block may be copied
// and released on different threads. Texts outside the common buffer are
// not interned: equal texts assigned separately hold separate blocks.
//
// The global pool that finds common-buffer texts is built by a start-up
// registration entry of order 0 and torn down at shut-down.
//
// AssignText before the pool exists (or after it is destroyed) allocates a
// counted block instead of failing.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class SharedConstString
{
public:
    // The empty text of the common buffer; needs no release.
    SharedConstString();
    explicit SharedConstString(const char* text, MemoryLabel label = kMemString);
    SharedConstString(const SharedConstString& other);
    ~SharedConstString() { Release(); }

    SharedConstString& operator=(const SharedConstString& other)
    {
        Assign(other);
        return *this;
    }

    void AssignText(const char* text, MemoryLabel label = kMemString);
    void Assign(const SharedConstString& other);
    void Release();
    void Clear();

    const char* c_str() const { return m_Text ? m_Text : ""; }
    bool IsHeapText() const;
    // Reference count of a heap block; 0 for common-buffer texts and null.
    int32_t GetRefCount() const;

private:
    const char* m_Text;
};

bool operator==(const SharedConstString& a, const SharedConstString& b);
bool operator==(const SharedConstString& a, const char* b);

class SharedConstStringPool
{
public:
    enum
    {
        kBucketCount = 20
    };
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    explicit SharedConstStringPool(MemoryLabel label);

    // The common-buffer copy of `text`, or null; a null text and pointers
    // already inside the common buffer come back unchanged.
    const char* Find(const char* text) const;
    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }

private:
    MemoryLabel m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// 32-bit FNV-1a over the bytes of a zero-terminated text.
uint32_t HashFNV1a32(const char* text);

SharedConstStringPool* GetSharedConstStringPool();
void CreateSharedConstStringPool(void* userData);
void DestroySharedConstStringPool(void* userData);
