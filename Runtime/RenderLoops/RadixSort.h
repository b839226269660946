#pragma once

// The render loops' least-significant-digit radix sort of integer keys.
//
// Threading: any thread (scratch from the temporary job allocator).

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// Digits of up to 12 bits: a 4096-entry count table per digit still sits in
// the first-level cache, and 12 bits cover the common short keys in few
// passes.
inline constexpr int kMaxRadixBits = 12;

// Stable sort of `count` keys by their bits [lowBit, lowBit + bits): least
// significant digit first, one counting pass for every digit, digits that
// every key shares skipped. `digitOf(key, shift, mask)` answers the key's
// bits from `shift` under `mask`. When the bits below lowBit hold each key's
// position, in which the keys start, the result is the ascending order of
// the whole (distinct) keys, the one order any sort gives them. It ends in
// `keys`.
template<class Key, class DigitOf>
void RadixSortByBits(Key* keys, uint32_t count, int lowBit, int bits, DigitOf digitOf)
{
    if (bits <= 0 || count == 0)
        return;
    const int digitCount = (bits + kMaxRadixBits - 1) / kMaxRadixBits;
    const int digitBits = (bits + digitCount - 1) / digitCount;
    const uint32_t buckets = 1u << digitBits;
    const uint32_t mask = buckets - 1;
    dynamic_array<uint32_t> counts(kMemTempJobAlloc);
    counts.resize_initialized(size_t(digitCount) * buckets, 0u);
    for (uint32_t i = 0; i < count; ++i)
        for (int d = 0; d < digitCount; ++d)
            ++counts[size_t(d) * buckets + digitOf(keys[i], lowBit + d * digitBits, mask)];
    dynamic_array<Key> scratch(kMemTempJobAlloc);
    scratch.resize_uninitialized(count);
    Key* from = keys;
    Key* to = scratch.data();
    for (int d = 0; d < digitCount; ++d)
    {
        const int shift = lowBit + d * digitBits;
        uint32_t* bucket = counts.data() + size_t(d) * buckets;
        if (bucket[digitOf(from[0], shift, mask)] == count)
            continue;
        uint32_t start = 0;
        for (uint32_t b = 0; b < buckets; ++b)
        {
            const uint32_t n = bucket[b];
            bucket[b] = start;
            start += n;
        }
        for (uint32_t i = 0; i < count; ++i)
            to[bucket[digitOf(from[i], shift, mask)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys)
        std::copy(from, from + count, keys);
}
