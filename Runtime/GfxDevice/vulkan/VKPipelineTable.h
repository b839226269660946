#pragma once

// The pipelines of one graphics program by pipeline key: 104 bytes the
// pipeline builder fills (pointers and handles by their size, padding
// zeroed), every byte compared and hashed (CityHash64). Lookups take no lock
// (VKLookupTable.h); a pipeline is made under the table's lock, once per key,
// and with it the program's specialization data is read.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTable.h"

constexpr size_t kVKPipelineKeySize = 104;

struct VKPipelineKey
{
    uint8_t bytes[kVKPipelineKeySize];
};
static_assert(sizeof(VKPipelineKey) == kVKPipelineKeySize, "the pipeline key is 104 bytes");

struct VKPipelineKeyTraits
{
    static uint64_t Hash(const VKPipelineKey& key) { return CityHash64(key.bytes, sizeof(key.bytes)); }
    static bool Equal(const VKPipelineKey& a, const VKPipelineKey& b)
    {
        return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
    }
};

typedef VKLookupTable<VKPipelineKey, VKPipelineKeyTraits> VKPipelineTable;
