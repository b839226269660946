#pragma once

// What a recording device has bound to the descriptor sets of its current
// program, and the binds at each draw. Setters store an entry per binding
// (named by a packed binding word) and decide whether the set's last
// descriptor set still holds; BindForDraw turns the changed sets into
// descriptor sets from the program's caches, binds runs of consecutive
// changed sets with one call each, passes the dynamic uniform-buffer offsets
// (offsets take no part in a set's key, so one set serves every offset of a
// buffer) and pushes the push-constant block.
//
// Threading: a record belongs to one recording device and its thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

class VKBuffer;
class VKCommandBuffer;
class VKTexture;

// Where the binds go: a command buffer, or a recorder in tests.
class VKDescriptorBindTarget
{
public:
    virtual ~VKDescriptorBindTarget() = default;
    virtual void BindSets(uint32_t bindPoint, VkPipelineLayout layout, uint32_t firstSet, const VkDescriptorSet* sets,
                          uint32_t setCount, const uint32_t* offsets, uint32_t offsetCount) = 0;
    virtual void PushConstants(VkPipelineLayout layout, uint32_t stages, uint32_t size, const void* data) = 0;
};

// The binds recorded into a Vulkan command buffer.
class VKCommandBindTarget : public VKDescriptorBindTarget
{
public:
    explicit VKCommandBindTarget(VkCommandBuffer commands) : m_Commands(commands) {}
    void BindSets(uint32_t bindPoint, VkPipelineLayout layout, uint32_t firstSet, const VkDescriptorSet* sets,
                  uint32_t setCount, const uint32_t* offsets, uint32_t offsetCount) override;
    void PushConstants(VkPipelineLayout layout, uint32_t stages, uint32_t size, const void* data) override;

private:
    VkCommandBuffer m_Commands;
};

// VkPipelineStageFlags of a word's stage bits; compute when none is set.
uint32_t VKBindingPipelineStages(uint32_t word);

enum VKSetState : uint32_t
{
    kVKSetBound = 0,       // nothing to do
    kVKSetNewOffsets = 1,  // the last set holds; collect its dynamic offsets again
    kVKSetNeedsNewSet = 2, // look the set up again by its key
};

struct VKBindingEntry
{
    uint32_t type;
    uint32_t stages; // VkPipelineStageFlags that read it
    uint8_t payload[24];
};

struct VKSetBindingState
{
    VKBindingEntry entries[16];
    VkDescriptorSetLayout layout;
    uint32_t bindingCount; // the highest binding number
    const uint32_t* descriptorCounts;
    const int32_t* bindingTypes; // the program's, -1 unused
    VkDescriptorSet lastSet;
    uint32_t usedMask;
    uint32_t state;
    void Clear();
};

class VKDescriptorBindingRecord
{
public:
    // `bindPoint`: 0 graphics, 1 compute.
    explicit VKDescriptorBindingRecord(uint32_t bindPoint = 0);
    void Reset();

    void SetUniformBuffer(VkBuffer buffer, uint64_t offset, uint64_t range, uint32_t word, const void* data);
    void SetSampledImage(VKTexture& texture, uint32_t word, VkSampler sampler, VKCommandBuffer& commands);
    void SetStorageImage(VKTexture& texture, uint32_t word, VKCommandBuffer& commands);
    void SetBufferDescriptor(VKBuffer& buffer, uint32_t word);
    // A new Vulkan command buffer has no sets bound: each set's last
    // descriptor set is bound again (with its offsets) at the next draw.
    void RebindAll();
    void ForgetUniformBuffers();
    void ForgetOtherBindings();
    void SetSetLayout(int set, VkDescriptorSetLayout layout, uint32_t highestBinding, const uint32_t* descriptorCounts,
                      const int32_t* bindingTypes);
    void SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount);
    void SetPushConstantBinding(int32_t word) { m_PushConstantBinding = word; }

    void BindForDraw(VKDescriptorBindTarget& target, VKDescriptorSetSource& sets);

    const VKSetBindingState& GetSet(int set) const { return m_Sets[set]; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const void* GetPushConstantData() const { return m_PushData; }
    uint32_t GetPushConstantSize() const { return m_PushSize; }

private:
    // The common rule of the entry setters; `compared` payload bytes decide.
    void Store(uint32_t word, uint32_t type, const void* payload, size_t compared);
    void Flush(VKDescriptorBindTarget& target);

    VKSetBindingState m_Sets[4];
    uint32_t m_DirtyMask = 0;
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = nullptr;
    uint32_t m_BindPoint;
    int32_t m_PushConstantBinding = -1;
    const void* m_PushData = nullptr;
    uint32_t m_PushSize = 0;
    // The batch of consecutive sets being bound.
    dynamic_array<uint32_t> m_Offsets;
    dynamic_array<VkDescriptorSet> m_BatchSets;
    uint32_t m_BatchFirst = 0;
};
