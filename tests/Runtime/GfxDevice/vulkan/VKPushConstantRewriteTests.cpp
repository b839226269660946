#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/vulkan/VKPushConstantRewrite.h"

namespace
{
#include "VulkanTestModules.inc"

template<size_t N>
dynamic_array<uint32_t> Words(const uint32_t (&module)[N])
{
    dynamic_array<uint32_t> words;
    for (uint32_t word : module)
        words.push_back(word);
    return words;
}

struct Instruction
{
    uint32_t opcode;
    std::vector<uint32_t> operands;
};

std::vector<Instruction> Instructions(const dynamic_array<uint32_t>& words)
{
    std::vector<Instruction> out;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16)
        out.push_back({words[at] & 0xFFFF,
                       std::vector<uint32_t>(words.begin() + at + 1, words.begin() + at + (words[at] >> 16))});
    return out;
}
} // namespace

TEST(VulkanPushConstantRewrite, MovesTheFirstFittingBlockIntoPushConstants)
{
    dynamic_array<uint32_t> words = Words(kTestBlock80Module);
    const size_t before = words.size();
    const uint32_t bound = words[3];
    uint32_t size = 7;
    const int32_t word = RewriteUniformBlockToPushConstants(words, 128, &size);
    // Set 0, binding 3, fragment and both tessellation stage bits.
    EXPECT_EQ(uint32_t(word), 3u | 1u << 27 | 1u << 28 | 1u << 29);
    EXPECT_EQ(size, 80u);
    // Access chains through the block name three pointer types (vec4 twice,
    // vec3, float): three new types, the decorations gone.
    EXPECT_EQ(words.size(), before - 8 + 3 * 4);
    EXPECT_EQ(words[3], bound + 3);

    uint32_t blockVariable = 0;
    int decorationsLeft = 0;
    int pushPointers = 0;
    for (const Instruction& inst : Instructions(words))
    {
        if (inst.opcode == 59 && inst.operands[2] == 9)
            blockVariable = inst.operands[1];
        if (inst.opcode == 32 && inst.operands[1] == 9)
            ++pushPointers;
        if (inst.opcode == 71 && (inst.operands[1] == 33 || inst.operands[1] == 34))
            ++decorationsLeft;
    }
    EXPECT_NE(blockVariable, 0u);
    EXPECT_EQ(pushPointers, 4);    // the block's own and the three new ones
    EXPECT_EQ(decorationsLeft, 2); // the second block keeps its set and binding
}

TEST(VulkanPushConstantRewrite, LeavesModulesWithoutAFittingBlock)
{
    const struct
    {
        const char* name;
        dynamic_array<uint32_t> words;
        uint32_t maxSize;
    } cases[] = {
        {"132 bytes round to 144", Words(kTestBlock132Module), 128},
        {"no uniform block", Words(kTestFragmentModule), 128},
    };
    for (const auto& c : cases)
    {
        dynamic_array<uint32_t> words = c.words;
        uint32_t size = 7;
        EXPECT_EQ(RewriteUniformBlockToPushConstants(words, c.maxSize, &size), -1) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
        EXPECT_TRUE(words.size() == c.words.size() && std::equal(words.begin(), words.end(), c.words.begin()))
            << c.name;
    }
    dynamic_array<uint32_t> big = Words(kTestBlock132Module);
    EXPECT_EQ(RewriteUniformBlockToPushConstants(big, 256, nullptr), int32_t(1u | 7u << 27));
    // The first block does not fit 64 bytes; the second (set 1, binding 0) does.
    dynamic_array<uint32_t> two = Words(kTestBlock80Module);
    uint32_t size = 0;
    EXPECT_EQ(RewriteUniformBlockToPushConstants(two, 64, &size), int32_t(1u << 16 | 7u << 27));
    EXPECT_EQ(size, 16u);
}

TEST(VulkanPushConstantRewrite, DamagedModulesStayInBounds)
{
    // An instruction claiming to run past the end, a module cut short, a
    // block missing its set decoration.
    dynamic_array<uint32_t> runaway = Words(kTestBlock80Module);
    runaway[5] = 0xFFFF0000u | (runaway[5] & 0xFFFF);
    dynamic_array<uint32_t> undecorated = Words(kTestBlock80Module);
    for (size_t at = 5; at < undecorated.size(); at += undecorated[at] >> 16)
        if ((undecorated[at] & 0xFFFF) == 71 && undecorated[at + 2] == 34)
        {
            undecorated[at + 2] = 30; // Location instead of DescriptorSet
            break;
        }
    EXPECT_EQ(RewriteUniformBlockToPushConstants(runaway, 128, nullptr), -1);
    const dynamic_array<uint32_t> whole = Words(kTestBlock80Module);
    for (size_t keep = 0; keep < whole.size(); keep += 7)
    {
        dynamic_array<uint32_t> cut;
        for (size_t i = 0; i < keep; ++i)
            cut.push_back(whole[i]);
        const int32_t word = RewriteUniformBlockToPushConstants(cut, 128, nullptr);
        EXPECT_TRUE(word == -1 || word == int32_t(3u | 7u << 27)) << keep;
        EXPECT_LE(cut.size(), keep + 3 * 4);
    }
    // Only the second block has both decorations, and it fits.
    EXPECT_EQ(RewriteUniformBlockToPushConstants(undecorated, 128, nullptr), int32_t(1u << 16 | 7u << 27));
}
