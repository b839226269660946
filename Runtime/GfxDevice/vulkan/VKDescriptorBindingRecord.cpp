/*
 * Keeps the resources bound to each descriptor set and turns them into Vulkan binds when a draw
 * comes. The resource setters pack a 24-byte payload for Store, which drops the set's last
 * descriptor set when the payload differs; SetSetLayout and SetPipelineLayout supply the program's
 * side and must precede the draw. BindForDraw skips sets still bound, binds again those that only
 * need their offsets, and asks the source for the others by key. Throughout, a null lastSet goes
 * with state kVKSetNeedsNewSet.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingRecord.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"

using namespace vkapi;

namespace
{
bool IsUniformType(uint32_t type)
{
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
}

// Whether a resource bound as `entryType` can fill a binding the program
// declares as `programType` (a uniform buffer fills a dynamic one).
bool Fits(uint32_t entryType, int32_t programType)
{
    if (entryType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
        return programType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ||
               programType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    return int32_t(entryType) == programType;
}
} // namespace

void VKCommandBindTarget::BindSets(uint32_t bindPoint, VkPipelineLayout layout, uint32_t firstSet,
                                   const VkDescriptorSet* sets, uint32_t setCount, const uint32_t* offsets,
                                   uint32_t offsetCount)
{
    vkCmdBindDescriptorSets(m_Commands, VkPipelineBindPoint(bindPoint), layout, firstSet, setCount, sets, offsetCount,
                            offsetCount != 0 ? offsets : nullptr);
}

void VKCommandBindTarget::PushConstants(VkPipelineLayout layout, uint32_t stages, uint32_t size, const void* data)
{
    vkCmdPushConstants(m_Commands, layout, stages, 0, size, data);
}

// Bits 26 to 30 pick the stages in table order, which differs from Vulkan's bit order (fragment is
// second here), so a plain shift can't replace the table. A word of 0x0C000000 has bits 26 and 27
// set and gives vertex | fragment, 0x08 | 0x80 = 0x88.
uint32_t VKBindingPipelineStages(uint32_t word)
{
    static const uint32_t kStages[5] = {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                        VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT,
                                        VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT,
                                        VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT};
    uint32_t stages = 0;
    for (int stage = 0; stage < 5; ++stage)
        if ((word >> (26 + stage)) & 1u)
            stages |= kStages[stage];
    return stages != 0 ? stages : uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

void VKSetBindingState::Clear()
{
    std::memset(entries, 0, sizeof(entries));
    layout = VK_NULL_HANDLE;
    bindingCount = 0;
    descriptorCounts = nullptr;
    bindingTypes = nullptr;
    lastSet = VK_NULL_HANDLE;
    usedMask = 0;
    state = kVKSetNeedsNewSet;
}

VKDescriptorBindingRecord::VKDescriptorBindingRecord(uint32_t bindPoint)
    : m_BindPoint(bindPoint), m_Offsets(kMemGfxDevice), m_BatchSets(kMemGfxDevice)
{
    // Reset leaves entries, layouts and used masks alone, and VKSetBindingState has no
    // initializers, so the sets must be cleared here.
    for (VKSetBindingState& set : m_Sets)
        set.Clear();
    m_Offsets.reserve(48);
    m_BatchSets.reserve(4);
    Reset();
}

// Entries and set layouts survive. The dirty mask and set count are zero afterwards, so a draw
// binds no set until SetPipelineLayout and a setter have run again.
void VKDescriptorBindingRecord::Reset()
{
    m_DirtyMask = 0;
    m_SetCount = 0;
    m_PipelineLayout = VK_NULL_HANDLE;
    m_PushConstantBinding = -1;
    m_PushData = nullptr;
    m_PushSize = 0;
    for (VKSetBindingState& set : m_Sets)
    {
        set.lastSet = VK_NULL_HANDLE;
        set.state = kVKSetNeedsNewSet;
    }
}

void VKDescriptorBindingRecord::Store(uint32_t word, uint32_t type, const void* payload, size_t compared)
{
    const uint32_t setIndex = VKBindingSet(word);
    const uint32_t binding = VKBindingNumber(word);
    // Words past the tables name nothing a program can declare.
    if (setIndex >= 4 || binding >= 16)
        return;
    // Marked before the comparison: after Reset the mask is empty while the entries survive, so
    // storing an identical resource must still bring the set into the next draw.
    m_DirtyMask |= 1u << setIndex;
    VKSetBindingState& set = m_Sets[setIndex];
    VKBindingEntry& entry = set.entries[binding];
    if ((set.usedMask >> binding & 1u) != 0 && entry.type == type && std::memcmp(entry.payload, payload, compared) == 0)
        return;
    set.usedMask |= 1u << binding;
    entry.type = type;
    entry.stages = VKBindingPipelineStages(word);
    // Copies all 24 bytes whatever `compared` is, so callers must pass a full-size payload.
    std::memcpy(entry.payload, payload, sizeof(entry.payload));
    set.lastSet = VK_NULL_HANDLE;
    set.state = kVKSetNeedsNewSet;
}

void VKDescriptorBindingRecord::SetUniformBuffer(VkBuffer buffer, uint64_t offset, uint64_t range, uint32_t word,
                                                 const void* data)
{
    // The push-constant block never reaches the entries. Only its address and size are kept, so
    // data must stay valid until the draws that push it. The -1 test keeps word 0xFFFFFFFF from
    // matching the unset value.
    if (m_PushConstantBinding != -1 && word == uint32_t(m_PushConstantBinding))
    {
        m_PushData = data;
        m_PushSize = uint32_t(range);
        return;
    }
    // Buffer at byte 0, offset at 8, range at 16, as in VkDescriptorBufferInfo; BindForDraw reads
    // the offset back from byte 8.
    uint8_t payload[24];
    std::memcpy(payload, &buffer, 8);
    std::memcpy(payload + 8, &offset, 8);
    std::memcpy(payload + 16, &range, 8);
    // A new offset of the same buffer finds the same set again by its key.
    Store(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, payload, 16);
}

void VKDescriptorBindingRecord::SetSampledImage(VKTexture& texture, uint32_t word, VkSampler sampler,
                                                VKCommandBuffer& commands)
{
    VkDescriptorImageInfo info = {};
    // When the texture gives no description, the binding keeps what it held before.
    if (!texture.DescribeSampled(commands, VKBindingPipelineStages(word), sampler, info))
        return;
    uint8_t payload[24] = {};
    std::memcpy(payload, &info, sizeof(info) < 24 ? sizeof(info) : 24);
    Store(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, payload, 24);
}

void VKDescriptorBindingRecord::SetStorageImage(VKTexture& texture, uint32_t word, VKCommandBuffer& commands)
{
    VkDescriptorImageInfo info = {};
    if (!texture.DescribeStorage(commands, VKBindingPipelineStages(word), info))
        return;
    uint8_t payload[24] = {};
    std::memcpy(payload, &info, sizeof(info) < 24 ? sizeof(info) : 24);
    Store(word, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, payload, 24);
}

void VKDescriptorBindingRecord::SetBufferDescriptor(VKBuffer& buffer, uint32_t word)
{
    buffer.MarkUsed();
    uint8_t payload[24] = {};
    // Bits 23 and 24 choose the form: 0 is a plain storage buffer, 1 to 3 go to GetTexelView. Bit
    // 24 alone gives 2.
    const uint32_t texel = (word >> 23) & 3u;
    if (texel != 0)
    {
        const VkBufferView view = buffer.GetTexelView(int32_t(texel));
        std::memcpy(payload, &view, 8);
        Store(word,
              VKBindingIsStorageBuffer(word) ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                             : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
              payload, 8);
        return;
    }
    const VkBuffer handle = buffer.GetHandle();
    const uint64_t size = buffer.GetSize();
    // Bytes 8 to 15 stay zero, so the descriptor covers the buffer from offset 0 over its full
    // size.
    std::memcpy(payload, &handle, 8);
    std::memcpy(payload + 16, &size, 8);
    Store(word, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, payload, 24);
}

// Clears used bits only; payloads, lastSet and state stay. The next Store to such a binding counts
// as a change even with equal bytes, and a key built before then leaves the binding out.
void VKDescriptorBindingRecord::ForgetUniformBuffers()
{
    for (VKSetBindingState& set : m_Sets)
        for (int binding = 0; binding < 16; ++binding)
            if (IsUniformType(set.entries[binding].type))
                set.usedMask &= ~(1u << binding);
}

void VKDescriptorBindingRecord::RebindAll()
{
    for (uint32_t index = 0; index < 4; ++index)
    {
        VKSetBindingState& set = m_Sets[index];
        // No last set means there is nothing to bind again; such a set goes through the key lookup
        // instead.
        if (set.lastSet == VK_NULL_HANDLE)
            continue;
        if (set.state == kVKSetBound)
            set.state = kVKSetNewOffsets;
        m_DirtyMask |= 1u << index;
    }
}

void VKDescriptorBindingRecord::ForgetOtherBindings()
{
    for (VKSetBindingState& set : m_Sets)
        for (int binding = 0; binding < 16; ++binding)
            if (!IsUniformType(set.entries[binding].type))
                set.usedMask &= ~(1u << binding);
}

void VKDescriptorBindingRecord::SetSetLayout(int setIndex, VkDescriptorSetLayout layout, uint32_t highestBinding,
                                             const uint32_t* descriptorCounts, const int32_t* bindingTypes)
{
    if (setIndex < 0 || setIndex >= 4)
        return;
    VKSetBindingState& set = m_Sets[setIndex];
    if (layout != set.layout)
    {
        set.lastSet = VK_NULL_HANDLE;
        set.state = kVKSetNeedsNewSet;
    }
    set.layout = layout;
    // Holds the highest binding number, not a count, hence the <= loops. It is capped to the 16
    // entries, so 20 becomes 15. The two tables are kept by pointer: they must outlive their use
    // here, and bindingTypes needs an element for each number up to this one.
    set.bindingCount = highestBinding < 16 ? highestBinding : 15;
    set.descriptorCounts = descriptorCounts;
    set.bindingTypes = bindingTypes;
}

void VKDescriptorBindingRecord::SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount)
{
    // An equal layout returns before setCount is looked at; a different one drops the last set of
    // all four slots.
    if (layout == m_PipelineLayout)
        return;
    m_PipelineLayout = layout;
    m_SetCount = setCount < 4 ? setCount : 4;
    for (VKSetBindingState& set : m_Sets)
    {
        set.lastSet = VK_NULL_HANDLE;
        set.state = kVKSetNeedsNewSet;
    }
}

void VKDescriptorBindingRecord::Flush(VKDescriptorBindTarget& target)
{
    // Vulkan consumes dynamic offsets set by set and by rising binding number, so the offsets must
    // belong to exactly the sets of this batch. That is why both arrays are emptied together.
    if (!m_BatchSets.empty())
        target.BindSets(m_BindPoint, m_PipelineLayout, m_BatchFirst, m_BatchSets.data(), uint32_t(m_BatchSets.size()),
                        m_Offsets.data(), uint32_t(m_Offsets.size()));
    m_BatchSets.clear();
    m_Offsets.clear();
}

// Walks the sets in rising order. One bind call covers consecutive set numbers, so a skipped set
// ends the batch: if 0, 1 and 3 changed and 2 is still bound, the calls are first 0 with count 2,
// then first 3 with count 1.
void VKDescriptorBindingRecord::BindForDraw(VKDescriptorBindTarget& target, VKDescriptorSetSource& source)
{
    m_BatchSets.clear();
    m_Offsets.clear();
    m_BatchFirst = 0;
    for (uint32_t index = 0; index < m_SetCount; ++index)
    {
        VKSetBindingState& set = m_Sets[index];
        // Drawing does not clear the dirty bit, so once a set has been stored into, lastSet and
        // state decide whether it is skipped.
        const bool dirty = (m_DirtyMask >> index & 1u) != 0;
        if (!dirty || (set.lastSet != VK_NULL_HANDLE && set.state == kVKSetBound))
        {
            Flush(target);
            m_BatchFirst = index + 1;
            continue;
        }
        if (set.lastSet != VK_NULL_HANDLE && set.state == kVKSetNewOffsets)
        {
            const size_t mark = m_Offsets.size();
            // The last set can be reused only if its used uniform buffers are all dynamic in the
            // program. For a plain one the offset is baked into the set, so the key lookup below
            // has to run.
            bool keep = set.bindingTypes != nullptr;
            for (uint32_t binding = 0; keep && binding <= set.bindingCount; ++binding)
            {
                const VKBindingEntry& entry = set.entries[binding];
                if ((set.usedMask >> binding & 1u) == 0 || entry.type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                    continue;
                if (set.bindingTypes[binding] != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                {
                    keep = false;
                    break;
                }
                uint64_t offset = 0;
                std::memcpy(&offset, entry.payload + 8, 8);
                m_Offsets.push_back(uint32_t(offset));
            }
            if (keep)
            {
                m_BatchSets.push_back(set.lastSet);
                continue;
            }
            // Takes back the offsets pushed before reuse was given up; the key path pushes them
            // again, and the call would otherwise carry duplicates.
            m_Offsets.resize_uninitialized(mark);
        }

        DescriptorSetKey key;
        const uint64_t layout = reinterpret_cast<uint64_t>(set.layout);
        key.setLayout = layout;
        key.keyLength = uint16_t((set.bindingCount + 1) * kVKKeyEntrySize);
        for (uint32_t binding = 0; set.bindingTypes != nullptr && binding <= set.bindingCount; ++binding)
        {
            const int32_t type = set.bindingTypes[binding];
            const VKBindingEntry& entry = set.entries[binding];
            // Bindings that are unset, undeclared or filled with another kind of resource stay out
            // of the key's mask.
            if ((set.usedMask >> binding & 1u) == 0 || type < 0 || !Fits(entry.type, type))
                continue;
            key.bindingMask = uint16_t(key.bindingMask | 1u << binding);
            key.types[binding] = uint8_t(type);
            switch (type)
            {
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                std::memcpy(key.entries[binding], entry.payload, 8);
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            {
                std::memcpy(key.entries[binding], entry.payload, 24);
                uint64_t offset = 0;
                std::memcpy(&offset, entry.payload + 8, 8);
                m_Offsets.push_back(uint32_t(offset));
                // The offset goes to the bind call and is zeroed in the key. One buffer bound at
                // 256 and then at 512 with range 64 gives two equal keys, with dynamic offsets 256
                // and 512.
                std::memset(key.entries[binding] + 8, 0, 8);
                break;
            }
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
                break;
            // A plain uniform buffer lands here with its offset still in the key, so different
            // offsets make different keys.
            default:
                std::memcpy(key.entries[binding], entry.payload, 24);
            }
        }
        set.lastSet = source.GetDescriptorSet(int(index), key);
        set.state = kVKSetBound;
        if (set.lastSet == VK_NULL_HANDLE)
        {
            // No set could be had: nothing valid to bind for it.
            Flush(target);
            m_BatchFirst = index + 1;
            set.state = kVKSetNeedsNewSet;
            continue;
        }
        m_BatchSets.push_back(set.lastSet);
    }
    Flush(target);
    // Runs at each draw while a block is recorded, even if no set changed, because the pointer and
    // size are not cleared afterwards.
    if (m_PushConstantBinding != -1 && m_PushData != nullptr && m_PushSize != 0)
        target.PushConstants(m_PipelineLayout, VKBindingStageFlags(uint32_t(m_PushConstantBinding)), m_PushSize,
                             m_PushData);
}
