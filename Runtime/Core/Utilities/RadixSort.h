#pragma once

// A stable sort of plain records by a signed 32-bit key: four counting passes
// of one byte each over a scratch copy (kMemTempAlloc), a pass skipped when
// every key has the same byte there. Linear in the count, so large arrays
// (thousands of records keyed by instance id) sort without the comparison
// sort's n log n; short ones are left to std::stable_sort. For unique keys
// the order is the one any correct sort gives.
//
// Threading: any thread, one array at a time.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/DynamicArray.h"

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
    uint32_t histograms[4][256] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = biased(data[i]);
        for (int digit = 0; digit < 4; ++digit)
            ++histograms[digit][(key >> (8 * digit)) & 0xFFu];
    }
    dynamic_array<T> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(count);
    T* from = data;
    T* to = scratch.data();
    for (int digit = 0; digit < 4; ++digit)
    {
        uint32_t* histogram = histograms[digit];
        if (histogram[(biased(data[0]) >> (8 * digit)) & 0xFFu] == count)
            continue;
        uint32_t start = 0;
        for (int bucket = 0; bucket < 256; ++bucket)
        {
            const uint32_t size = histogram[bucket];
            histogram[bucket] = start;
            start += size;
        }
        for (uint32_t i = 0; i < count; ++i)
            to[histogram[(biased(from[i]) >> (8 * digit)) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    if (from != data)
        std::memcpy(static_cast<void*>(data), from, sizeof(T) * count);
}
