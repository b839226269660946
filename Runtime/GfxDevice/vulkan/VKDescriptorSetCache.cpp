/*
 * Maps what is bound at a set's bindings to a descriptor set already written with those contents.
 * Callers fill a DescriptorSetKey through its setters and pass it to Get, which returns the cached
 * set or has the table run a callback that takes a retired or newly allocated set and writes it
 * with WriteDescriptorSet. When a resource is destroyed, the On...Destroyed methods go through
 * Retire, which moves each set naming it from the table to m_Retired, where Get finds it for
 * reuse. The table's lock covers both containers.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
// Shared tail of the setters, which keeps mask, type, length and hash in step with the entry
// bytes. The length only grows: binding 3 makes it 24 * 4 = 96, and setting binding 1 afterwards
// leaves it at 96. Bindings skipped in between keep the zeros from the constructor, so they
// compare equal. The binding must lie in 0 to 15.
void Cover(DescriptorSetKey& key, int binding, int32_t type)
{
    key.bindingMask = uint16_t(key.bindingMask | 1u << binding);
    key.types[binding] = uint8_t(type);
    const uint16_t length = uint16_t(kVKKeyEntrySize * (binding + 1));
    if (length > key.keyLength)
        key.keyLength = length;
    // The bytes have changed, so a hash carried over from an earlier state of the key would be
    // stale.
    key.cachedHash = 0;
}

template<class T>
T Field(const DescriptorSetKey& key, int binding, size_t offset)
{
    T value;
    std::memcpy(&value, key.entries[binding] + offset, sizeof(T));
    return value;
}

// This and the next two helpers split the seven pooled descriptor types by the layout of their
// entry: three buffer types, two image types, two texel buffer types. A new type must join one of
// them, or it is neither given a data pointer when written nor found on retirement.
bool IsBufferType(uint8_t type)
{
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER ||
           type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
}
bool IsImageType(uint8_t type)
{
    return type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}
bool IsTexelType(uint8_t type)
{
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
}
} // namespace

void DescriptorSetKey::SetImage(int binding, int32_t type, VkSampler sampler, VkImageView view, uint32_t layout)
{
    // The image fields fill 20 of the 24 bytes. Clearing first keeps the last four at zero, since
    // equality and hashing read whole entries.
    std::memset(entries[binding], 0, kVKKeyEntrySize);
    std::memcpy(entries[binding], &sampler, 8);
    std::memcpy(entries[binding] + 8, &view, 8);
    std::memcpy(entries[binding] + 16, &layout, 4);
    Cover(*this, binding, type);
}

void DescriptorSetKey::SetBuffer(int binding, int32_t type, VkBuffer buffer, uint64_t offset, uint64_t range)
{
    // Buffer, offset and range fill all 24 bytes, so nothing of an earlier entry can remain and no
    // clearing is needed.
    std::memcpy(entries[binding], &buffer, 8);
    std::memcpy(entries[binding] + 8, &offset, 8);
    std::memcpy(entries[binding] + 16, &range, 8);
    Cover(*this, binding, type);
}

void DescriptorSetKey::SetTexelBuffer(int binding, int32_t type, VkBufferView view)
{
    std::memset(entries[binding], 0, kVKKeyEntrySize);
    std::memcpy(entries[binding], &view, 8);
    Cover(*this, binding, type);
}

// Does not store what it computes; Get puts the result into the copy it hands to the table.
uint32_t DescriptorSetKey::Hash() const
{
    if (cachedHash != 0)
        return cachedHash;
    const size_t covered = keyLength <= sizeof(entries) ? keyLength : sizeof(entries);
    return uint32_t(CityHash64(entries, covered));
}

bool DescriptorSetKeyEqual::operator()(const DescriptorSetKey& a, const DescriptorSetKey& b) const
{
    // Equal lengths are checked first so that the byte comparison covers the same span in both
    // keys.
    if (a.keyLength != b.keyLength)
        return false;
    const size_t covered = a.keyLength <= sizeof(a.entries) ? a.keyLength : sizeof(a.entries);
    return std::memcmp(a.entries, b.entries, covered) == 0;
}

void WriteDescriptorSet(VkDevice device, VkDescriptorSet set, const DescriptorSetKey& key)
{
    for (int binding = 0; binding < kVKKeyBindings; ++binding)
    {
        if ((key.bindingMask >> binding & 1u) == 0)
            continue;
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = uint32_t(binding);
        write.descriptorCount = 1;
        write.descriptorType = VkDescriptorType(key.types[binding]);
        // Entries are laid out as Vulkan's own structures on 64-bit handles: sampler, view and
        // layout at 0, 8 and 16, or buffer, offset and range at the same offsets. That allows the
        // bytes to be passed without conversion, so the setters' offsets must not change.
        const void* entry = key.entries[binding];
        if (IsImageType(key.types[binding]))
            write.pImageInfo = static_cast<const VkDescriptorImageInfo*>(entry);
        else if (IsTexelType(key.types[binding]))
            write.pTexelBufferView = static_cast<const VkBufferView*>(entry);
        else if (IsBufferType(key.types[binding]))
            write.pBufferInfo = static_cast<const VkDescriptorBufferInfo*>(entry);
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    }
}

DescriptorSetCache::DescriptorSetCache() : m_Retired(kMemGfxDevice) {}

VkDescriptorSet DescriptorSetCache::Get(VkDevice device, DescriptorPoolList& pools, VkDescriptorSetLayout layout,
                                        const uint32_t (&perSet)[kVKPoolDescriptorTypes], const DescriptorSetKey& key)
{
    if (key.keyLength > sizeof(key.entries))
        return VK_NULL_HANDLE;
    // The key is const, so the hash goes into a copy; the stored key then returns it without
    // hashing its bytes again.
    DescriptorSetKey stored = key;
    stored.cachedHash = key.Hash();
    const uint64_t set = m_Sets.GetOrCreate(stored,
                                            [&]() -> uint64_t
                                            {
                                                VkDescriptorSet made = VK_NULL_HANDLE;
                                                // Any retired set will do, because all sets of one
                                                // cache are expected to share the layout passed
                                                // here; its old contents are overwritten below.
                                                if (!m_Retired.empty())
                                                {
                                                    made = m_Retired.back();
                                                    m_Retired.pop_back();
                                                }
                                                else
                                                    made = pools.Allocate(layout, perSet);
                                                // Written before the handle goes back to the table,
                                                // so the returned set already has its contents.
                                                if (made != VK_NULL_HANDLE)
                                                    WriteDescriptorSet(device, made, stored);
                                                return reinterpret_cast<uint64_t>(made);
                                            });
    return reinterpret_cast<VkDescriptorSet>(set);
}

int DescriptorSetCache::Retire(const std::function<bool(const DescriptorSetKey&, int binding)>& names)
{
    return m_Sets.RemoveIf(
        [&](const DescriptorSetKey& key, uint64_t set)
        {
            bool hit = false;
            // Stops at the first match, so a set that names the resource at several bindings
            // enters the retired list once.
            for (int binding = 0; binding < kVKKeyBindings && !hit; ++binding)
                hit = (key.bindingMask >> binding & 1u) != 0 && names(key, binding);
            if (hit)
                m_Retired.push_back(reinterpret_cast<VkDescriptorSet>(set));
            return hit;
        });
}

int DescriptorSetCache::OnBufferDestroyed(VkBuffer buffer)
{
    // The type test must come with the handle test: the first eight bytes are a buffer, a sampler
    // or a buffer view depending on the type, and handles of different kinds may have equal
    // values.
    return Retire([buffer](const DescriptorSetKey& key, int binding)
                  { return IsBufferType(key.types[binding]) && Field<VkBuffer>(key, binding, 0) == buffer; });
}

int DescriptorSetCache::OnImageViewDestroyed(VkImageView view)
{
    // The view sits at offset 8, behind the sampler.
    return Retire([view](const DescriptorSetKey& key, int binding)
                  { return IsImageType(key.types[binding]) && Field<VkImageView>(key, binding, 8) == view; });
}

int DescriptorSetCache::OnBufferViewDestroyed(VkBufferView view)
{
    return Retire([view](const DescriptorSetKey& key, int binding)
                  { return IsTexelType(key.types[binding]) && Field<VkBufferView>(key, binding, 0) == view; });
}

void DescriptorSetCache::Clear(const std::function<void(VkDescriptorSet)>& visit)
{
    m_Sets.Clear([&](const DescriptorSetKey&, uint64_t set) { visit(reinterpret_cast<VkDescriptorSet>(set)); });
}

size_t DescriptorSetCache::GetCachedCount() const
{
    return m_Sets.GetCount();
}

size_t DescriptorSetCache::GetRetiredCount() const
{
    // m_Retired has no lock of its own, so its size is read under the table's.
    return m_Sets.WithLock([this] { return m_Retired.size(); });
}
