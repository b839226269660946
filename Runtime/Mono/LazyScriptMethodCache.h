#pragma once

// Methods found by name for message sending, cached per managed class. A
// lookup that finds nothing is cached too. Entries are keyed by the class and
// the 32-bit hash of the name, and keep the name itself: two names whose
// hashes collide in one class stay two entries. The cache empties each time
// the script assemblies have been reloaded.
//
// Threading: main thread only; not locked.

#include "Runtime/Mono/ScriptingApi.h"

namespace LazyScriptMethodCache
{
// Makes the cache and registers its clearing on assembly reloads.
void Create();
// Drops every entry; the buckets go back to the least count.
void Clear();
// Unregisters the clearing and frees the cache.
void Destroy();

// The name hash the entries are keyed by.
uint32_t HashMethodName(const char* name);
// Entries held now and the bucket count (for tests).
size_t GetEntryCount();
size_t GetBucketCount();
} // namespace LazyScriptMethodCache

// The method of that name in the class or its bases (any parameter count);
// empty when there is none, or without a cache. The answer is cached.
ScriptingMethod FindMethodCached(MonoClass* klass, const char* name);
