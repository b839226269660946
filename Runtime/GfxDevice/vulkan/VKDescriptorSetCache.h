#pragma once

// Descriptor sets by contents. Each of a program's four sets keeps a cache
// from a binding key (what is bound at each binding) to the descriptor set
// written for it, and the sets retired when a resource they named was
// destroyed; a retired set is handed out again, rewritten, before any new
// allocation. A set is written once, when it is made for its key.
//
// Key: sixteen 24-byte binding entries (image: sampler, view, layout; buffer:
// buffer, offset, range; texel buffer: the view, then zeros), the set
// layout, the mask of used bindings, the key length (24 x (highest binding +
// 1): the bytes equality and hashing cover), a cached hash (0: not computed,
// else CityHash64 of the covered bytes) and the descriptor type of each
// binding.
//
// Threading: lookups of cached sets take no lock (VKDescriptorSetTable);
// making a set and retirement (resource destruction may run on any thread)
// take the table's lock, which also guards the retired list.

#include <cstdint>
#include <cstring>
#include <functional>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPools.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTable.h"

constexpr int kVKKeyBindings = 16;
constexpr size_t kVKKeyEntrySize = 24;

struct DescriptorSetKey
{
    uint8_t entries[kVKKeyBindings][kVKKeyEntrySize];
    uint64_t setLayout;
    uint16_t bindingMask;
    uint16_t keyLength;
    uint32_t cachedHash;
    uint8_t types[kVKKeyBindings];

    DescriptorSetKey() { std::memset(this, 0, sizeof(*this)); }
    // Entry writers; each raises the key length to cover the binding.
    void SetImage(int binding, int32_t type, VkSampler sampler, VkImageView view, uint32_t layout);
    void SetBuffer(int binding, int32_t type, VkBuffer buffer, uint64_t offset, uint64_t range);
    void SetTexelBuffer(int binding, int32_t type, VkBufferView view);
    // The cached hash, computed when 0.
    uint32_t Hash() const;
};
static_assert(sizeof(DescriptorSetKey) == 416, "the binding key is 416 bytes");

struct DescriptorSetKeyEqual
{
    bool operator()(const DescriptorSetKey& a, const DescriptorSetKey& b) const;
};
struct DescriptorSetKeyTraits
{
    static uint64_t Hash(const DescriptorSetKey& key) { return key.Hash(); }
    static bool Equal(const DescriptorSetKey& a, const DescriptorSetKey& b) { return DescriptorSetKeyEqual()(a, b); }
};
// The sets of one descriptor set of a program by key (lookups without a
// lock; stored keys carry their hash).
typedef VKLookupTable<DescriptorSetKey, DescriptorSetKeyTraits> VKDescriptorSetTable;

// Who hands out the descriptor set of one set of a program for a key.
class VKDescriptorSetSource
{
public:
    virtual ~VKDescriptorSetSource() = default;
    virtual VkDescriptorSet GetDescriptorSet(int set, const DescriptorSetKey& key) = 0;
};

// Writes every used binding of `key` into `set`, one descriptor each.
void WriteDescriptorSet(VkDevice device, VkDescriptorSet set, const DescriptorSetKey& key);

class DescriptorSetCache
{
public:
    DescriptorSetCache();
    DescriptorSetCache(const DescriptorSetCache&) = delete;
    DescriptorSetCache& operator=(const DescriptorSetCache&) = delete;

    // The set for `key`: the cached one, else a retired or newly allocated
    // one written for it; null when no pool can provide one.
    VkDescriptorSet Get(VkDevice device, DescriptorPoolList& pools, VkDescriptorSetLayout layout,
                        const uint32_t (&perSet)[kVKPoolDescriptorTypes], const DescriptorSetKey& key);

    // Retire every cached set that names the resource (buffers at uniform,
    // storage and dynamic uniform bindings; image views at image bindings;
    // buffer views at texel-buffer bindings). Returns how many were retired.
    int OnBufferDestroyed(VkBuffer buffer);
    int OnImageViewDestroyed(VkImageView view);
    int OnBufferViewDestroyed(VkBufferView view);

    // Calls `visit` with every cached set, then empties the cache.
    void Clear(const std::function<void(VkDescriptorSet)>& visit);
    size_t GetCachedCount() const;
    size_t GetRetiredCount() const;
    const VKDescriptorSetTable& GetTable() const { return m_Sets; }

private:
    int Retire(const std::function<bool(const DescriptorSetKey&, int binding)>& names);

    VKDescriptorSetTable m_Sets;
    dynamic_array<VkDescriptorSet> m_Retired; // under the table's lock
};
