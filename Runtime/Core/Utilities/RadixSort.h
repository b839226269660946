#pragma once

// Stable least-significant-digit radix sorts, linear in the count: one
// counting pass per digit over a scratch copy, a digit skipped when every key
// shares it. RadixSortByBits sorts by a bit range of any integer key (the
// render loops' sort keys); RadixSortBySignedKey sorts plain records by a
// signed 32-bit key (thousands of records keyed by instance id), leaving
// short arrays to std::stable_sort.
//
// Threading: any thread, one array at a time (scratch from the label given,
// the temporary job allocator unless said otherwise).

#include <algorithm>
#include <cstdint>
#include <type_traits>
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
// `keys`; the counts and the scratch copy come from `scratchLabel`.
template<class Key, class DigitOf>
void RadixSortByBits(Key* keys, uint32_t count, int lowBit, int bits, DigitOf digitOf,
                     MemoryLabel scratchLabel = kMemTempJobAlloc)
{
    if (bits <= 0 || count == 0)
        return;
    const int digitCount = (bits + kMaxRadixBits - 1) / kMaxRadixBits;
    const int digitBits = (bits + digitCount - 1) / digitCount;
    const uint32_t buckets = 1u << digitBits;
    const uint32_t mask = buckets - 1;
    dynamic_array<uint32_t> counts(scratchLabel);
    counts.resize_initialized(size_t(digitCount) * buckets, 0u);
    for (uint32_t i = 0; i < count; ++i)
        for (int d = 0; d < digitCount; ++d)
            ++counts[size_t(d) * buckets + digitOf(keys[i], lowBit + d * digitBits, mask)];
    dynamic_array<Key> scratch(scratchLabel);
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

// RadixSortByBits of the key made unsigned (the sign bit flipped), scratch
// from kMemTempAlloc. For unique keys the order is the one any correct sort
// gives.
template<class T, class KeyOf>
void RadixSortBySignedKey(T* data, uint32_t count, KeyOf keyOf)
{
    static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");
    const uint32_t kComparisonSortLimit = 256;
    auto biased = [&keyOf](const T& value) { return uint32_t(int32_t(keyOf(value))) ^ 0x80000000u; };
    if (count < kComparisonSortLimit)
    {
        std::stable_sort(data, data + count,
                         [&biased](const T& lhs, const T& rhs) { return biased(lhs) < biased(rhs); });
        return;
    }
    RadixSortByBits(
        data, count, 0, 32,
        [&biased](const T& value, int shift, uint32_t mask) { return (biased(value) >> shift) & mask; }, kMemTempAlloc);
}
