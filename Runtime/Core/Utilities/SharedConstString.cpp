/*
 * Stores a text either as a pointer into the common type-name buffer or as a counted heap block,
 * and tells the two apart by address alone. Assigning text asks the global pool first and
 * allocates only when the pool has no match or does not exist. Copies share the pointer and raise
 * the count of a heap block; the last release frees it. The pool is a fixed hash table over the
 * common buffer, so its entries own no characters.
 */
#include "Runtime/Core/Utilities/SharedConstString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
struct HeapTextHeader
{
    int32_t refCount;
    MemoryLabel label;
};
static_assert(sizeof(HeapTextHeader) == 8, "heap text header is two 32-bit words");

// Valid only for heap texts: the header sits in the 8 bytes just before the characters.
HeapTextHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapTextHeader*>(const_cast<char*>(text) - sizeof(HeapTextHeader));
}

// Every non-null pointer outside the common buffer is taken to have a header, so m_Text must never
// be set to a literal or to borrowed text.
bool IsHeap(const char* text)
{
    return text != nullptr && !IsInCommonTypeNameBuffer(text);
}

SharedConstStringPool* g_Pool = nullptr;

StaticRegistration g_PoolRegistration("SharedConstStringPool", CreateSharedConstStringPool,
                                      DestroySharedConstStringPool, 0);
} // namespace

uint32_t HashFNV1a32(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    // Bytes are read as unsigned, so characters from 0x80 up are not sign-extended into the hash.
    // An empty text gives the starting value itself.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

SharedConstString::SharedConstString() : m_Text(GetCommonTypeNameEmptyText()) {}

// m_Text starts as null because AssignText begins with a release, which reads it.
SharedConstString::SharedConstString(const char* text, MemoryLabel label) : m_Text(nullptr)
{
    AssignText(text, label);
}

SharedConstString::SharedConstString(const SharedConstString& other) : m_Text(nullptr)
{
    Assign(other);
}

bool SharedConstString::IsHeapText() const
{
    return IsHeap(m_Text);
}

int32_t SharedConstString::GetRefCount() const
{
    if (!IsHeap(m_Text))
        return 0;
    return std::atomic_ref<int32_t>(HeaderOf(m_Text)->refCount).load();
}

void SharedConstString::AssignText(const char* text, MemoryLabel label)
{
    Release();
    // A null text leaves the value null, which c_str() shows as "".
    if (text == nullptr)
        return;
    // Before the pool exists (or after it is gone) every text gets a block.
    const char* common = g_Pool ? g_Pool->Find(text) : nullptr;
    if (common != nullptr)
    {
        m_Text = common;
        return;
    }
    const size_t length = std::strlen(text);
    // The 9 extra bytes are the 8-byte header and the terminator: "Cube" takes 4 + 9 = 13 bytes.
    char* block = static_cast<char*>(ORVEX_MALLOC_ALIGNED(label, length + 9, 16));
    HeapTextHeader* header = reinterpret_cast<HeapTextHeader*>(block);
    header->refCount = 1;
    // The label is kept with the block because whichever value releases it last must free it under
    // the same label.
    header->label = label;
    std::memcpy(block + sizeof(HeapTextHeader), text, length + 1);
    m_Text = block + sizeof(HeapTextHeader);
}

void SharedConstString::Assign(const SharedConstString& other)
{
    // Equal pointers already share the block. Without this test, self-assignment at a count of 1
    // would free the block before the count was raised.
    if (this == &other || m_Text == other.m_Text)
        return;
    Release();
    m_Text = other.m_Text;
    if (IsHeap(m_Text))
        std::atomic_ref<int32_t>(HeaderOf(m_Text)->refCount).fetch_add(1);
}

void SharedConstString::Release()
{
    if (IsHeap(m_Text))
    {
        HeapTextHeader* header = HeaderOf(m_Text);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last owner.
        if (std::atomic_ref<int32_t>(header->refCount).fetch_sub(1) == 1)
            ORVEX_FREE(header->label, header);
    }
    // Null afterwards makes a repeated release, such as one followed by the destructor, do
    // nothing.
    m_Text = nullptr;
}

void SharedConstString::Clear()
{
    Release();
    m_Text = GetCommonTypeNameEmptyText();
}

bool operator==(const SharedConstString& a, const SharedConstString& b)
{
    // Values sharing a pointer need no comparison; separate blocks may still hold equal text.
    return a.c_str() == b.c_str() || std::strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator==(const SharedConstString& a, const char* b)
{
    return std::strcmp(a.c_str(), b ? b : "") == 0;
}

SharedConstStringPool::SharedConstStringPool(MemoryLabel label) : m_Label(label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_label(label);
    const char* end = GetCommonTypeNameBufferEnd();
    // The buffer holds zero-terminated texts back to back, so the length plus one leads to the
    // next.
    for (const char* text = GetCommonTypeNameBufferBegin(); text < end; text += std::strlen(text) + 1)
    {
        const uint32_t hash = HashFNV1a32(text);
        m_Buckets[hash % kBucketCount].push_back(Entry{hash, text});
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* SharedConstStringPool::Find(const char* text) const
{
    if (text == nullptr || IsInCommonTypeNameBuffer(text))
        return text;
    const uint32_t hash = HashFNV1a32(text);
    // The stored hash rules out most entries of a bucket before the characters are compared.
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

SharedConstStringPool* GetSharedConstStringPool()
{
    return g_Pool;
}

void CreateSharedConstStringPool(void*)
{
    if (g_Pool == nullptr)
        g_Pool = ORVEX_NEW(SharedConstStringPool, kMemString, kMemString);
}

void DestroySharedConstStringPool(void*)
{
    // Values that hold common texts stay valid, since they point into the buffer and not into the
    // pool.
    ORVEX_DELETE(g_Pool, kMemString);
    g_Pool = nullptr;
}
