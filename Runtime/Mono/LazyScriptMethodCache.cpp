/*
 * Maps a class and method name to a method through an open-addressing hash table with linear
 * probing. A lookup hashes the name and probes for the key; on a miss it grows the table if
 * needed, searches the class and stores the answer, found or not. Entries are never removed
 * singly, only all at once, so a free bucket reliably ends a probe. Lookups give an empty method
 * until the cache is created.
 */
#include "Runtime/Mono/LazyScriptMethodCache.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
constexpr uint32_t kHashSeed = 0x8F37154B;
// Must be a power of two, because probing masks with the bucket count minus one; growth only
// doubles, which keeps it so.
constexpr size_t kMinimumBuckets = 32;

struct Entry
{
    MonoClass* klass = nullptr;
    uint32_t hash = 0;
    // Tells a cached miss, which is used but holds an empty method, from a free bucket.
    bool used = false;
    CoreString name{kMemLazyScriptCache};
    ScriptingMethod method;
};

struct Cache
{
    dynamic_array<Entry> buckets{kMemLazyScriptCache};
    size_t count = 0;
};

Cache* s_Cache = nullptr;

uint32_t BucketHash(MonoClass* klass, uint32_t nameHash)
{
    // The key: the class pointer and the name hash, packed.
    unsigned char key[sizeof(MonoClass*) + sizeof(uint32_t)];
    std::memcpy(key, &klass, sizeof(klass));
    std::memcpy(key + sizeof(klass), &nameHash, sizeof(nameHash));
    return XXH32(key, sizeof(key), kHashSeed);
}

void ResetBuckets(Cache& cache, size_t bucketCount)
{
    // Clearing before the resize makes every bucket start out free instead of keeping old entries.
    cache.buckets.clear();
    cache.buckets.resize_initialized(bucketCount);
    cache.count = 0;
}

// The entry of the key, or the free bucket where it belongs.
Entry& Probe(Cache& cache, MonoClass* klass, uint32_t nameHash, const char* name)
{
    // With 32 buckets the mask is 31, so a probe at index 31 goes on at 0. The loop has no other
    // end than a match or a free bucket, so the table must never fill up.
    const size_t mask = cache.buckets.size() - 1;
    for (size_t index = BucketHash(klass, nameHash) & mask;; index = (index + 1) & mask)
    {
        Entry& entry = cache.buckets[index];
        if (!entry.used || (entry.klass == klass && entry.hash == nameHash && entry.name == name))
            return entry;
    }
}

void Insert(Cache& cache, Entry&& moved)
{
    // The key must not be in the table yet: a match would be overwritten and still counted again.
    Entry& slot = Probe(cache, moved.klass, moved.hash, moved.name.c_str());
    slot = static_cast<Entry&&>(moved);
    slot.used = true;
    ++cache.count;
}

// Doubles the buckets, keeping the table below half full.
void Grow(Cache& cache)
{
    dynamic_array<Entry> old(static_cast<dynamic_array<Entry>&&>(cache.buckets));
    cache.buckets = dynamic_array<Entry>(kMemLazyScriptCache);
    ResetBuckets(cache, old.size() * 2);
    // Entries have to be inserted anew, since the wider mask can change their home bucket.
    for (Entry& entry : old)
    {
        if (entry.used)
            Insert(cache, static_cast<Entry&&>(entry));
    }
}

void ClearOnReload()
{
    LazyScriptMethodCache::Clear();
}
} // namespace

void LazyScriptMethodCache::Create()
{
    if (s_Cache != nullptr)
        return;
    s_Cache = new Cache();
    ResetBuckets(*s_Cache, kMinimumBuckets);
    GetGlobalCallbacks().scriptAssembliesReloaded.Register(ClearOnReload);
}

void LazyScriptMethodCache::Clear()
{
    if (s_Cache != nullptr)
        ResetBuckets(*s_Cache, kMinimumBuckets);
}

void LazyScriptMethodCache::Destroy()
{
    if (s_Cache == nullptr)
        return;
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(ClearOnReload);
    delete s_Cache;
    s_Cache = nullptr;
}

uint32_t LazyScriptMethodCache::HashMethodName(const char* name)
{
    return XXH32(name, std::strlen(name), kHashSeed);
}

size_t LazyScriptMethodCache::GetEntryCount()
{
    return s_Cache != nullptr ? s_Cache->count : 0;
}

size_t LazyScriptMethodCache::GetBucketCount()
{
    return s_Cache != nullptr ? s_Cache->buckets.size() : 0;
}

ScriptingMethod FindMethodCached(MonoClass* klass, const char* name)
{
    if (s_Cache == nullptr || klass == nullptr || name == nullptr)
        return ScriptingMethod();
    const uint32_t nameHash = LazyScriptMethodCache::HashMethodName(name);
    Entry& found = Probe(*s_Cache, klass, nameHash, name);
    if (found.used)
        return found.method;
    // Counts the entry about to be added: with 32 buckets the 15th still fits (30 < 32), while the
    // 16th first doubles the table to 64.
    if ((s_Cache->count + 1) * 2 >= s_Cache->buckets.size())
        Grow(*s_Cache);
    Entry entry;
    entry.klass = klass;
    entry.hash = nameHash;
    entry.name = name;
    entry.method = Scripting::FindClassMethod(klass, name);
    const ScriptingMethod method = entry.method;
    // Probes again rather than writing through the earlier reference, which growing the table
    // would have left dangling.
    Insert(*s_Cache, static_cast<Entry&&>(entry));
    return method;
}
