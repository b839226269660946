#pragma once

// Helpers for the object model's sparsehash maps; included by .cpp files
// only, so the containers stay out of public headers.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/LabelledAllocator.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

// Robert Jenkins' 32-bit integer mixer.
struct JenkinsIntegerHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t a = static_cast<uint32_t>(key);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// Asks the cache for the bucket where an integer key's probe sequence starts,
// without reading it. A pass over many known keys issues it a few keys ahead,
// so that the misses of a large scattered table overlap instead of queueing
// one after another. Any map state is fine: a stale guess costs nothing.
// Always inlined: the compiler takes a function whose only effect is a
// prefetch for one without effects and drops its calls.
template<class Map>
__attribute__((always_inline)) inline void PrefetchBucketOf(Map& map, typename Map::key_type key)
{
    // A map always has buckets; a prefetch never faults, whatever the address.
    const size_t hash = typename Map::hasher()(key);
    __builtin_prefetch(&*map.begin(hash & (map.bucket_count() - 1)));
}

// Pointers as keys: allocations are aligned, so the low bits the maps mask
// by carry nothing; a multiply spreads the high bits down.
struct PointerMixHash
{
    size_t operator()(const void* pointer) const
    {
        uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) * 0x9e3779b97f4a7c15ull;
        return static_cast<size_t>(value ^ (value >> 32));
    }
};
