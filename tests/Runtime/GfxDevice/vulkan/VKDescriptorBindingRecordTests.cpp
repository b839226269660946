/*
 * Drives a descriptor binding record with fake handles and checks when it asks for sets, when it
 * binds them and with which dynamic offsets. Source answers the set lookups, and Recorder keeps
 * the bind and push-constant calls that BindForDraw makes. The layouts have to be installed before
 * buffers are set and drawn, and clearing the recorder between draws keeps an earlier draw's calls
 * out of the next check. The last case needs a real device and reads the stored entries of compute
 * buffers instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingRecord.h"
#include "VulkanTestSupport.h"

namespace
{
// Makes a fake handle from a number, for comparison only and never given to a driver. The cast
// needs handle types that are pointers, as Vulkan's are on 64-bit builds.
template<class T>
T Handle(uintptr_t value)
{
    return reinterpret_cast<T>(value);
}

// One BindSets call, held as copies so that it can be checked after the caller's arrays are gone.
struct Bind
{
    uint32_t first;
    std::vector<VkDescriptorSet> sets;
    std::vector<uint32_t> offsets;
};

struct Recorder : VKDescriptorBindTarget
{
    std::vector<Bind> binds;
    int pushes = 0;
    uint32_t pushSize = 0;
    uint32_t pushStages = 0;
    void BindSets(uint32_t, VkPipelineLayout, uint32_t first, const VkDescriptorSet* sets, uint32_t count,
                  const uint32_t* offsets, uint32_t offsetCount) override
    {
        binds.push_back({first, std::vector<VkDescriptorSet>(sets, sets + count),
                         std::vector<uint32_t>(offsets, offsets + offsetCount)});
    }
    void PushConstants(VkPipelineLayout, uint32_t stages, uint32_t size, const void*) override
    {
        ++pushes;
        pushSize = size;
        pushStages = stages;
    }
};

// Hands out one set per distinct key of each set, counting the lookups.
struct Source : VKDescriptorSetSource
{
    std::vector<std::pair<int, DescriptorSetKey>> made;
    int lookups = 0;
    // The set index is part of the match, so equal keys in two sets still get two handles. Entries
    // are never removed, so a handle, 0x100 plus the position in made, stays with its key.
    VkDescriptorSet GetDescriptorSet(int set, const DescriptorSetKey& key) override
    {
        ++lookups;
        const DescriptorSetKeyEqual equal;
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i].first == set && equal(made[i].second, key))
                return Handle<VkDescriptorSet>(0x100 + i);
        made.push_back({set, key});
        return Handle<VkDescriptorSet>(0x100 + made.size() - 1);
    }
};

constexpr uint32_t kFragment = 1u << 27;

// Three sets, each a dynamic uniform buffer at binding 0 and a storage
// buffer at binding 1.
struct Program
{
    uint32_t counts[11] = {};
    int32_t types[16];
    Program()
    {
        // Bindings without a descriptor hold -1, since 0 is a real type,
        // VK_DESCRIPTOR_TYPE_SAMPLER.
        for (int32_t& type : types)
            type = -1;
        types[0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        types[1] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    void Install(VKDescriptorBindingRecord& record, uintptr_t pipelineLayout = 0x50) const
    {
        for (int set = 0; set < 3; ++set)
            record.SetSetLayout(set, Handle<VkDescriptorSetLayout>(0x10 + set), 1, counts, types);
        record.SetPipelineLayout(Handle<VkPipelineLayout>(pipelineLayout), 3);
    }
};

// Packs a binding word: the set from bit 16, the binding in the low 16 bits, and the fragment
// stage. Word(2, 0) is 0x08020000.
uint32_t Word(uint32_t set, uint32_t binding)
{
    return set << 16 | binding | kFragment;
}

// Buffers 0x900, 0x901 and 0x902 go to sets 0, 1 and 2, so a second call with the same offset
// repeats the same bindings exactly.
void BindAllThree(VKDescriptorBindingRecord& record, uint64_t offset = 0)
{
    for (uint32_t set = 0; set < 3; ++set)
        record.SetUniformBuffer(Handle<VkBuffer>(0x900 + set), offset, 64, Word(set, 0), nullptr);
}
} // namespace

TEST(VulkanDescriptorBindingRecord, UnchangedBindingsKeepTheirSetsAndChangedRunsBindInOneCall)
{
    const Program program;
    VKDescriptorBindingRecord record;
    program.Install(record);
    Recorder recorder;
    Source source;
    BindAllThree(record);
    record.BindForDraw(recorder, source);
    ASSERT_EQ(recorder.binds.size(), 1u);
    EXPECT_EQ(recorder.binds[0].first, 0u);
    EXPECT_EQ(recorder.binds[0].sets.size(), 3u);
    EXPECT_EQ(recorder.binds[0].offsets, (std::vector<uint32_t>{0, 0, 0}));

    // The same buffers again: dirty, but the sets hold; nothing is bound.
    BindAllThree(record);
    // 7 is one bit for each of sets 0 to 2: setting a buffer marks its set dirty even if nothing
    // differs.
    EXPECT_EQ(record.GetDirtyMask(), 7u);
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(record.GetSet(set).state, uint32_t(kVKSetBound));
    recorder.binds.clear();
    record.BindForDraw(recorder, source);
    EXPECT_TRUE(recorder.binds.empty());
    EXPECT_EQ(recorder.pushes, 0); // no push-constant block

    // Sets 1 and 2 change: one call from set 1 with two sets.
    record.SetUniformBuffer(Handle<VkBuffer>(0x777), 0, 64, Word(1, 0), nullptr);
    record.SetUniformBuffer(Handle<VkBuffer>(0x778), 0, 64, Word(2, 0), nullptr);
    record.BindForDraw(recorder, source);
    ASSERT_EQ(recorder.binds.size(), 1u);
    EXPECT_EQ(recorder.binds[0].first, 1u);
    EXPECT_EQ(recorder.binds[0].sets.size(), 2u);
}

TEST(VulkanDescriptorBindingRecord, ANewCommandBufferGetsTheSameSetsBoundAgainWithTheirOffsets)
{
    const Program program;
    VKDescriptorBindingRecord record;
    program.Install(record);
    Recorder recorder;
    Source source;
    BindAllThree(record, 512);
    record.BindForDraw(recorder, source);
    const std::vector<VkDescriptorSet> sets = recorder.binds[0].sets;
    recorder.binds.clear();
    record.BindForDraw(recorder, source);
    EXPECT_TRUE(recorder.binds.empty());
    // Stands for the start of a new command buffer, which in Vulkan has no descriptor sets bound.
    // The bindings are unchanged, so the source must make no fourth set.
    record.RebindAll();
    record.BindForDraw(recorder, source);
    ASSERT_EQ(recorder.binds.size(), 1u);
    EXPECT_EQ(recorder.binds[0].first, 0u);
    EXPECT_EQ(recorder.binds[0].sets, sets);
    EXPECT_EQ(recorder.binds[0].offsets, (std::vector<uint32_t>{512, 512, 512}));
    EXPECT_EQ(source.made.size(), 3u);
}

// The offset of a dynamic uniform buffer is given at bind time and is not part of the set's
// contents, so moving it costs a bind but no new set.
TEST(VulkanDescriptorBindingRecord, AnOffsetChangeRebindsTheSameSetWithTheNewOffset)
{
    const Program program;
    VKDescriptorBindingRecord record;
    program.Install(record);
    Recorder recorder;
    Source source;
    BindAllThree(record, 0);
    record.BindForDraw(recorder, source);
    const VkDescriptorSet first = recorder.binds[0].sets[1];
    recorder.binds.clear();
    record.SetUniformBuffer(Handle<VkBuffer>(0x901), 256, 64, Word(1, 0), nullptr);
    record.BindForDraw(recorder, source);
    ASSERT_EQ(recorder.binds.size(), 1u);
    EXPECT_EQ(recorder.binds[0].first, 1u);
    EXPECT_EQ(recorder.binds[0].sets, std::vector<VkDescriptorSet>{first});
    EXPECT_EQ(recorder.binds[0].offsets, std::vector<uint32_t>{256});
    EXPECT_EQ(source.made.size(), 3u); // no new set for the offset
}

TEST(VulkanDescriptorBindingRecord, LayoutChangesForgetSetsAndThePushBlockTakesNoEntry)
{
    const Program program;
    VKDescriptorBindingRecord record;
    program.Install(record);
    Recorder recorder;
    Source source;
    BindAllThree(record);
    record.BindForDraw(recorder, source);

    record.SetPipelineLayout(Handle<VkPipelineLayout>(0x50), 3); // the same: nothing changes
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(record.GetSet(set).state, uint32_t(kVKSetBound));
    record.SetPipelineLayout(Handle<VkPipelineLayout>(0x51), 3);
    // Set 3 is checked too, though the program uses three sets: the reset reaches beyond them.
    for (int set = 0; set < 4; ++set)
    {
        EXPECT_EQ(record.GetSet(set).state, uint32_t(kVKSetNeedsNewSet));
        EXPECT_EQ(record.GetSet(set).lastSet, nullptr);
    }
    // A set layout change alone needs a new set even with the same bindings.
    record.BindForDraw(recorder, source);
    record.SetSetLayout(2, Handle<VkDescriptorSetLayout>(0x99), 1, program.counts, program.types);
    EXPECT_EQ(record.GetSet(2).state, uint32_t(kVKSetNeedsNewSet));
    EXPECT_EQ(record.GetSet(1).state, uint32_t(kVKSetBound));

    // Forgetting the uniform buffers makes the same buffer count as new.
    record.ForgetUniformBuffers();
    // The same buffer, offset and size that set 0 was drawn with; without the call before, its
    // state would stay kVKSetBound.
    record.SetUniformBuffer(Handle<VkBuffer>(0x900), 0, 64, Word(0, 0), nullptr);
    EXPECT_EQ(record.GetSet(0).state, uint32_t(kVKSetNeedsNewSet));

    // The push-constant block: its bytes are pushed, no entry is made.
    const uint32_t pushWord = Word(1, 5);
    // The block is named by its binding word, set 1 and binding 5; the SetUniformBuffer call with
    // that word is then taken as push constants.
    record.SetPushConstantBinding(int32_t(pushWord));
    const uint8_t bytes[80] = {};
    const uint32_t usedBefore = record.GetSet(1).usedMask;
    record.SetUniformBuffer(Handle<VkBuffer>(0x500), 0, 80, pushWord, bytes);
    EXPECT_EQ(record.GetSet(1).usedMask, usedBefore);
    // The pointers are compared, not the contents: the record keeps the caller's address, so the
    // bytes must stay alive until the draw pushes them.
    EXPECT_EQ(record.GetPushConstantData(), bytes);
    recorder.pushes = 0;
    record.BindForDraw(recorder, source);
    EXPECT_EQ(recorder.pushes, 1);
    EXPECT_EQ(recorder.pushSize, 80u);
    EXPECT_EQ(recorder.pushStages, uint32_t(VK_SHADER_STAGE_FRAGMENT_BIT));
}

TEST(VulkanDescriptorBindingRecord, StageFlagsOfAWord)
{
    EXPECT_EQ(VKBindingPipelineStages(1u << 26 | 1u << 27),
              uint32_t(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    EXPECT_EQ(VKBindingPipelineStages(1u << 30), uint32_t(VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT));
    // 0x12345 has none of the stage bits 26, 27 and 30, and a word without them counts as compute.
    EXPECT_EQ(VKBindingPipelineStages(0x12345), uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
}

// The binding word picks the kind of descriptor. With no view number in bits 23 and 24 the buffer
// itself is bound as a storage buffer. With one, that texel view is bound, as a storage texel
// buffer if bit 25 is set and as a uniform texel buffer if not: 2u << 23 | 1u << 25 gives storage
// through view 2.
TEST_F(VulkanDeviceTest, ComputeBuffersForDrawBindAsStorageOrTexelBuffers)
{
    Device().CreateComputeBuffer(90, 16, 4, 0);
    VKComputeBuffer* buffer = Device().FindComputeBuffer(90);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->buffer, nullptr);
    const struct
    {
        uint32_t word;
        uint32_t type;
        VkBufferView view; // null: the buffer itself
    } cases[] = {
        {1u << 16 | 2 | 1u << 26, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr},
        {2u << 16 | 3 | 2u << 23 | 1u << 25 | kFragment, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
         buffer->buffer->GetTexelView(2)},
        {0u << 16 | 4 | 1u << 23 | kFragment, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, buffer->buffer->GetTexelView(1)},
    };
    for (const auto& c : cases)
    {
        Device().BindComputeBufferForDraw(c.word, 90);
        const VKSetBindingState& set = Device().GetDescriptorBindings().GetSet(int(c.word >> 16 & 0x7F));
        const VKBindingEntry& entry = set.entries[c.word & 0xFFFF];
        EXPECT_EQ(entry.type, c.type);
        EXPECT_NE(set.usedMask & 1u << (c.word & 0xFFFF), 0u);
        if (c.view != nullptr)
        {
            VkBufferView stored = nullptr;
            // A texel buffer entry starts with the view handle. A plain buffer entry has the
            // buffer handle at byte 0 and the range at byte 16, the order of
            // VkDescriptorBufferInfo with 8-byte handles.
            std::memcpy(&stored, entry.payload, 8);
            EXPECT_EQ(stored, c.view);
        }
        else
        {
            VkBuffer stored = nullptr;
            uint64_t range = 0;
            std::memcpy(&stored, entry.payload, 8);
            std::memcpy(&range, entry.payload + 16, 8);
            EXPECT_EQ(stored, buffer->buffer->GetHandle());
            // 16 x 4 bytes: the whole buffer is bound.
            EXPECT_EQ(range, 64u);
        }
    }
    // No case above uses set 3, and an unknown buffer id must leave its mask as it was.
    const uint32_t mask = Device().GetDescriptorBindings().GetSet(3).usedMask;
    Device().BindComputeBufferForDraw(3u << 16, 12345); // no such buffer
    EXPECT_EQ(Device().GetDescriptorBindings().GetSet(3).usedMask, mask);
    Device().DestroyComputeBuffer(90);
}
