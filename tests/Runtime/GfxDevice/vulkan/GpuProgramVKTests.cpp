/*
 * Follows a Vulkan program from its serialized blob to its destruction. Encoded test modules are
 * packed into a blob, read back as words, and turned into shader modules, descriptor set tables,
 * set layouts, a push-constant range and specialization constants. A 32-bit binding word ties
 * these steps together: it carries set, binding and stage bits from the parameter layout into the
 * tables. Creation with a layout gives the caller a replacement layout to delete, while the
 * program itself is released separately. Refused programs yield null, and the log is checked to
 * see whether the refusal was reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Support/LogCapture.h"
#include "VulkanTestBuffers.h"
#include "VulkanTestSupport.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
#include "VulkanTestModules.inc"

// N is deduced from the array, so the word count always matches the module. The check is an EXPECT
// because a fatal gtest assertion cannot be used in a function that returns a value.
template<size_t N>
std::vector<uint8_t> Stream(const uint32_t (&module)[N])
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(SmolvEncode(module, N, out));
    return out;
}

// Vertex and fragment, plus a geometry stage when asked.
std::vector<uint8_t> Blob(uint32_t flags, bool geometry = false)
{
    // The index is the stage number: 0 vertex, 1 fragment, 2 and 3 tessellation control and
    // evaluation, 4 geometry. A vector left empty stands for an absent stage.
    std::vector<uint8_t> stages[5];
    stages[0] = Stream(kTestVertexModule);
    stages[1] = Stream(kTestFragmentModule);
    if (geometry)
        stages[4] = Stream(kTestGeometryModule);
    return BuildVulkanProgramBlob(flags, stages);
}

// Overwrites one stage entry of the blob header. The header is 4 bytes of flags followed by five
// pairs of 32-bit offset and size, 4 + 5 * 8 = 44 bytes in total. The pair of stage 1, for
// example, sits at bytes 12 and 16. The blob must already hold a full header, as nothing is
// resized here.
void SetEntry(std::vector<uint8_t>& blob, int stage, uint32_t offset, uint32_t size)
{
    std::memcpy(blob.data() + 4 + 8 * stage, &offset, 4);
    std::memcpy(blob.data() + 8 + 8 * stage, &size, 4);
}
} // namespace

TEST(VulkanProgramBlob, ReadsHeaderAndStagesWithinTheBlob)
{
    VKProgramBlobStages stages;
    const std::vector<uint8_t> zeros(44, 0);
    // One byte short of the 44-byte header counts as empty, not as damaged. A null pointer gives
    // the same result whatever the size says.
    EXPECT_EQ(ReadVKProgramBlob(zeros.data(), 43, stages), kVKProgramBlobEmpty);
    EXPECT_EQ(ReadVKProgramBlob(nullptr, 100, stages), kVKProgramBlobEmpty);
    ASSERT_EQ(ReadVKProgramBlob(zeros.data(), 44, stages), kVKProgramBlobStages);
    for (const dynamic_array<uint32_t>& words : stages.words)
        EXPECT_TRUE(words.empty());

    const std::vector<uint8_t> blob = Blob(5);
    // The same output object is used for every read, so each call has to replace what the one
    // before left in it.
    ASSERT_EQ(ReadVKProgramBlob(blob.data(), blob.size(), stages), kVKProgramBlobStages);
    EXPECT_EQ(stages.flags, 5u);
    EXPECT_EQ(stages.words[0].size(), std::size(kTestVertexModule));
    EXPECT_EQ(std::memcmp(stages.words[1].data(), kTestFragmentModule, sizeof(kTestFragmentModule)), 0);
    EXPECT_TRUE(stages.words[2].empty());

    uint32_t vertexSize = 0;
    // Byte 8 holds the size of stage 0, just after its offset at byte 4.
    std::memcpy(&vertexSize, blob.data() + 8, 4);
    const struct
    {
        // The pair 0xFFFFFFFC and 8 is there for the bounds check: added in 32 bits the two wrap
        // to 4, which would seem to lie inside the blob.
        uint32_t offset, size;
        VKProgramBlobResult result;
    } entries[] = {
        {44, 0, kVKProgramBlobStages},                  // a non-zero offset with a zero size is absent
        {0, 16, kVKProgramBlobStages},                  // and so is a zero offset
        {44, vertexSize + 1000, kVKProgramBlobDamaged}, // past the end
        {0xFFFFFFFCu, 8, kVKProgramBlobDamaged},
        {45, vertexSize, kVKProgramBlobDamaged}, // not a stream there
    };
    for (const auto& e : entries)
    {
        std::vector<uint8_t> copy = blob;
        SetEntry(copy, 0, e.offset, e.size);
        EXPECT_EQ(ReadVKProgramBlob(copy.data(), copy.size(), stages), e.result) << e.offset << " " << e.size;
        if (e.result != kVKProgramBlobDamaged)
            continue;
        // Only the entry of stage 0 was changed, yet the intact fragment stage must be dropped as
        // well: a damaged blob leaves no partial result.
        for (const dynamic_array<uint32_t>& words : stages.words)
            EXPECT_TRUE(words.empty());
    }
}

// Fixture for tests that create programs on a real device. It works on its own copy of the
// graphics caps with the optional features switched on, so a test can turn a single one off
// without touching the global caps.
class VulkanProgramTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        // The base class can leave the device null, in which case the caps are not read.
        if (m_Device == nullptr)
            return;
        m_Caps = GetGraphicsCaps();
        m_Caps.vkGeometryShaders = true;
        m_Caps.vkTessellationShaders = true;
        m_Caps.vkClipDistance = true;
        m_Caps.supportsCubemapArrayTextures = true;
    }
    // The size is passed apart from the vector so that a test can present a shortened blob, such
    // as 43 of 44 bytes.
    GpuProgramVK* Create(const std::vector<uint8_t>& blob, size_t size, GpuProgramCreationRecord* record = nullptr)
    {
        return CreateGpuProgramVK(blob.data(), size, record, GetVulkanProgramDevice(), m_Caps);
    }
    // A program without modules whose resources come from `layout`.
    static GpuProgramVK* Bare(const GpuProgramParamLayout& layout)
    {
        const VkShaderModule none[kVKProgramStageCount] = {};
        // The final -1 says that no constant buffer is the push-constant block.
        GpuProgramVK* program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, GetVulkanProgramDevice(), none, 0, -1);
        EXPECT_TRUE(program->SetUpProgramResources(layout));
        return program;
    }
    GraphicsCaps m_Caps;
};

TEST_F(VulkanProgramTest, ShortBlobIsTheEmptyProgramAndZeroEntriesAProgramWithoutModules)
{
    const std::vector<uint8_t> zeros(44, 0);
    GpuProgramVK* empty = Create(zeros, 43);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->GetStages(), nullptr);
    DeleteGpuProgramVK(empty);

    // With one byte more the header is complete, so this is a real program that merely has no
    // modules, and IsEmpty() is false.
    GpuProgramVK* bare = Create(zeros, 44);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->IsEmpty());
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        EXPECT_EQ(bare->GetModule(stage), nullptr);
    Device().DestroyGpuProgram(bare);
}

TEST_F(VulkanProgramTest, CreatesModulesAndStageRecordsAndCopiesTheLayout)
{
    GpuProgramParamLayout layout;
    const uint32_t textureWord = 1u << 27 | 1u << 16 | 2u; // fragment stage, set 1, binding 2
    layout.AddTextureParam("_MainTex", int32_t(textureWord), 0, 2, nullptr);
    GpuProgramCreationRecord record;
    record.layout = &layout;
    // Only slot 3 differs from -1, so the check of m_TextureUnits[3] below shows that the value
    // arrived in its own slot.
    for (int i = 0; i < 8; ++i)
        record.inputBindings[i] = i == 3 ? 5 : -1;

    const std::vector<uint8_t> blob = Blob(3, true);
    LogCapture log;
    GpuProgramVK* program = Create(blob, blob.size(), &record);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(program->GetFlags(), 3u);
    EXPECT_EQ(program->GetPushConstantBinding(), -1);
    EXPECT_EQ(program->m_TextureUnits[3], 5);
    const VkPipelineShaderStageCreateInfo* stages = program->GetStages();
    const VkShaderStageFlagBits bits[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                          VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
                                          VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};
    // There is a filled record for each of the five stages, present or not. An absent stage is
    // recognised only by its null module, here stages 2 and 3.
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        EXPECT_EQ(stages[stage].sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        EXPECT_EQ(stages[stage].stage, bits[stage]);
        EXPECT_STREQ(stages[stage].pName, "main");
        EXPECT_EQ(stages[stage].module, program->GetModule(stage));
        EXPECT_EQ(program->GetModule(stage) != nullptr, stage == 0 || stage == 1 || stage == 4) << stage;
    }
    // Creation leaves the caller's layout in place and hands back a separate copy through the
    // record. The caller owns that copy, which is why it is deleted below apart from the program.
    ASSERT_NE(record.replacementLayout, nullptr);
    EXPECT_NE(record.replacementLayout, &layout);
    ASSERT_EQ(record.replacementLayout->textures.size(), 1u);
    EXPECT_EQ(record.replacementLayout->textures[0].dimension, 2);
    EXPECT_EQ(program->GetSetTables().bindingTypes[1][2], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    // The copy the packed parameters are made from carries the word in the
    // two 16-bit units of a texture binding.
    const GpuProgramParamLayout::TextureParameter& split = record.replacementLayout->textures[0];
    // The word is 0x08010002. Its low half gives texture unit 2 and its high half gives sampler
    // unit 0x0801, which holds the fragment bit and set 1. VKTextureBindingWord joins the halves
    // again.
    EXPECT_EQ(split.textureUnit, 2);
    EXPECT_EQ(split.samplerUnit, int32_t(textureWord >> 16));
    EXPECT_EQ(VKTextureBindingWord({1, int16_t(split.textureUnit), int16_t(split.samplerUnit), -1}), textureWord);
    ORVEX_DELETE(record.replacementLayout, kMemShader);
    Device().DestroyGpuProgram(program);
}

TEST_F(VulkanProgramTest, RefusesWhatTheDeviceCannotRun)
{
    GpuProgramParamLayout cubeArrays;
    // The dimension 6 is the one that needs supportsCubemapArrayTextures; the 2D textures in the
    // other tests use 2.
    cubeArrays.AddTextureParam("_Probes", 0, 0, 6, nullptr);
    GpuProgramCreationRecord cubeRecord;
    cubeRecord.layout = &cubeArrays;
    std::vector<uint8_t> damaged = Blob(0);
    damaged[44] ^= 0xFF; // the vertex stream's magic

    const struct
    {
        const char* name;
        std::vector<uint8_t> blob;
        GpuProgramCreationRecord* record;
        // Names the caps member to switch off for this row. It is null where the blob alone causes
        // the refusal.
        bool GraphicsCaps::*feature;
        // Some refusals are silent: where this is false, not even an unrelated message may appear,
        // as the total number of log entries is compared too.
        bool logged;
    } cases[] = {
        {"geometry stage without the feature", Blob(0, true), nullptr, &GraphicsCaps::vkGeometryShaders, true},
        {"clip distances without the feature", Blob(4), nullptr, &GraphicsCaps::vkClipDistance, false},
        {"cube-map arrays without support", Blob(0), &cubeRecord, &GraphicsCaps::supportsCubemapArrayTextures, false},
        {"a damaged stage", damaged, nullptr, nullptr, true},
    };
    for (const auto& c : cases)
    {
        // The caps are restored at the end of each pass, so every row is refused for its own
        // missing feature and not for one left off by an earlier row.
        const GraphicsCaps saved = m_Caps;
        if (c.feature != nullptr)
            m_Caps.*c.feature = false;
        LogCapture log;
        EXPECT_EQ(Create(c.blob, c.blob.size(), c.record), nullptr) << c.name;
        EXPECT_EQ(log.Count("Error creating GPU program"), c.logged ? 1 : 0) << c.name;
        EXPECT_EQ(log.Get().size(), c.logged ? 1u : 0u) << c.name;
        m_Caps = saved;
    }
    // The same blobs on a device with every feature.
    GpuProgramVK* program = Create(Blob(4, true), Blob(4, true).size(), &cubeRecord);
    ASSERT_NE(program, nullptr);
    ORVEX_DELETE(cubeRecord.replacementLayout, kMemShader);
    Device().DestroyGpuProgram(program);
}

TEST_F(VulkanProgramTest, TheDeviceBuildsType25ThroughItsFactory)
{
    const std::vector<uint8_t> blob = Blob(0);
    GpuProgramCreationRecord record;
    InstallVulkanGpuProgramFactory();
    GpuProgram* program = Device().CreateGpuProgram(25, blob.data(), blob.size(), &record);
    // Uninstalled before the assertions, because a failing ASSERT returns at once and would leave
    // the factory installed for later tests.
    UninstallVulkanGpuProgramFactory();
    ASSERT_NE(dynamic_cast<GpuProgramVK*>(program), nullptr);
    EXPECT_NE(static_cast<GpuProgramVK*>(program)->GetModule(0), nullptr);
    Device().DestroyGpuProgram(program);
}

namespace
{
constexpr uint32_t kVertexUse = 1u << 26;
constexpr uint32_t kFragmentUse = 1u << 27;

// Builds a binding word with the binding in the low 16 bits, the set from bit 16 up and stage bits
// from bit 26 up. Word(2, 3) is 0x08020003: fragment stage, set 2, binding 3. Passing `extra`
// replaces the fragment bit, so it has to be repeated where it is still wanted.
uint32_t Word(uint32_t set, uint32_t binding, uint32_t extra = kFragmentUse)
{
    return set << 16 | binding | extra;
}
} // namespace

TEST(VulkanProgramBindings, PackedWordsGiveStagesAndPerSetTables)
{
    // The last row sets all bits below 26 and none of the stage bits 26 to 30, which shows that
    // set, binding and the other low bits do not leak into the stage flags.
    const struct
    {
        uint32_t word;
        uint32_t flags;
    } stageCases[] = {
        {kVertexUse, VK_SHADER_STAGE_VERTEX_BIT},
        {kVertexUse | kFragmentUse, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT},
        {1u << 28 | 1u << 29 | 1u << 30, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
                                             VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT |
                                             VK_SHADER_STAGE_GEOMETRY_BIT},
        {0x03FFFFFFu, VK_SHADER_STAGE_COMPUTE_BIT}, // no stage bit
    };
    for (const auto& c : stageCases)
        EXPECT_EQ(VKBindingStageFlags(c.word), c.flags) << std::hex << c.word;

    VKProgramSetTables tables;
    // The second member is a VkDescriptorType value: 1 is a combined image sampler and 8 a dynamic
    // uniform buffer. The bindings are deliberately out of order and leave gaps.
    const VKDescriptorDeclaration set2[] = {{Word(2, 3), 1}, {Word(2, 0), 8}, {Word(2, 15), 1}};
    ASSERT_TRUE(BuildVKProgramSetTables(set2, 3, tables));
    // The set count is the highest used set plus one, so set 2 alone gives 3.
    EXPECT_EQ(tables.setCount, 3u);
    // The number of declared bindings and the highest binding number are kept apart: 3 bindings
    // here, the highest being 15.
    EXPECT_EQ(tables.bindingCount[2], 3u);
    EXPECT_EQ(tables.maxBinding[2], 15u);
    // Indexed by set and then by descriptor type: two samplers and one dynamic buffer in set 2.
    EXPECT_EQ(tables.descriptorCounts[2][1], 2u);
    EXPECT_EQ(tables.descriptorCounts[2][8], 1u);
    EXPECT_EQ(tables.bindingTypes[2][3], 1);
    // -1 marks a binding nobody declared. It cannot be 0, because 0 is a valid descriptor type
    // (VK_DESCRIPTOR_TYPE_SAMPLER).
    EXPECT_EQ(tables.bindingTypes[2][4], -1);
    for (int32_t type : tables.bindingTypes[0])
        EXPECT_EQ(type, -1);
    EXPECT_EQ(tables.bindingCount[1], 0u);

    // Sets 0 to 3 and bindings 0 to 15 fit, so 4 and 16 are the first values out of range. Type 11
    // is one past VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, the last of the contiguous core types.
    const VKDescriptorDeclaration refused[][2] = {
        {{Word(0, 16), 1}, {Word(0, 0), 1}}, // binding past the table
        {{Word(4, 0), 1}, {Word(0, 0), 1}},  // set past the table
        {{Word(1, 2), 1}, {Word(1, 2), 8}},  // one binding twice
        {{Word(0, 0), 11}, {Word(0, 1), 1}}, // not a descriptor type
    };
    for (const auto& pair : refused)
        EXPECT_FALSE(BuildVKProgramSetTables(pair, 2, tables));
    // An empty list is valid and has to reset the tables, which were used by the calls above.
    EXPECT_TRUE(BuildVKProgramSetTables(nullptr, 0, tables));
    EXPECT_EQ(tables.setCount, 0u);
}

TEST_F(VulkanProgramTest, DescriptorsOfSetTwoAloneGiveThreeSetsAndThePushBlockNoDescriptor)
{
    GpuProgramParamLayout layout;
    layout.AddConstantBuffer("Globals", int32_t(Word(2, 0, kVertexUse | kFragmentUse)), 80, kConstantBufferOrdinary);
    layout.AddConstantBuffer("PerDraw", int32_t(Word(2, 1)), 64, kConstantBufferOrdinary);
    layout.AddTextureParam("_MainTex", int32_t(Word(2, 2)), 0, 2, nullptr);
    // This buffer parameter, with bit 23 set, ends up as a uniform texel buffer, and the UAV
    // below, with bit 25 set, as a storage buffer. The UAV's word has no stage bit at all.
    layout.AddBufferParam("_Data", int32_t(Word(2, 3, kVertexUse | 1u << 23)), 0, nullptr);
    layout.AddUAVParam("_Out", int32_t(Word(2, 4, 1u << 25)), 5, 0, nullptr);

    const VkShaderModule none[kVKProgramStageCount] = {};
    // The first buffer is the push-constant block (its stage bits may differ).
    GpuProgramVK* program =
        ORVEX_NEW(GpuProgramVK, kMemGfxDevice, GetVulkanProgramDevice(), none, 0, int32_t(Word(2, 0)));
    ASSERT_TRUE(program->SetUpProgramResources(layout));
    const VKProgramSetTables& sets = program->GetSetTables();
    EXPECT_EQ(sets.setCount, 3u);
    // Sets 0 and 1 have no descriptors but still get layouts, because a Vulkan pipeline layout
    // finds its set layouts by position and set 2 has to be the third.
    EXPECT_NE(program->GetSetLayout(0), nullptr);
    EXPECT_NE(program->GetSetLayout(1), nullptr);
    EXPECT_NE(program->GetSetLayout(2), nullptr);
    EXPECT_EQ(program->GetSetLayout(3), nullptr);
    EXPECT_NE(program->GetPipelineLayout(), nullptr);
    EXPECT_EQ(program->GetPushConstantBuffer(), 0);
    EXPECT_EQ(program->GetPushConstantSize(), 80u);
    // The constructor was given the fragment bit only, yet the binding reported is the full word
    // of the matching buffer with both stages. The match goes by set and binding, and the layout
    // decides which stages see the range.
    EXPECT_EQ(uint32_t(program->GetPushConstantBinding()), Word(2, 0, kVertexUse | kFragmentUse));
    // Binding 0 stays at -1 because the push-constant block takes no descriptor. That leaves 4
    // bindings in the set for 5 declared resources.
    const int32_t expected[] = {-1,
                                VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
                                VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                -1};
    for (int binding = 0; binding < 6; ++binding)
        EXPECT_EQ(sets.bindingTypes[2][binding], expected[binding]) << binding;
    EXPECT_EQ(sets.bindingCount[2], 4u);
    // 5 is the index given to AddUAVParam, not the binding number, which is 4.
    EXPECT_EQ(program->GetBufferBinding(5), Word(2, 4, 1u << 25));
    Device().DestroyGpuProgram(program);
}

TEST_F(VulkanProgramTest, WordsOutsideTheTablesRefuseTheProgram)
{
    const std::vector<uint8_t> blob = Blob(0);
    // Kind 0 uses a binding past the table, kind 1 a set past it, and kind 3 declares one binding
    // twice. In kind 2 the word itself names set 0, binding 1, which is in range; the value out of
    // range is the UAV index 8.
    for (int kind = 0; kind < 4; ++kind)
    {
        GpuProgramParamLayout layout;
        if (kind == 0)
            layout.AddTextureParam("_T", int32_t(Word(0, 16)), 0, 2, nullptr);
        else if (kind == 1)
            layout.AddConstantBuffer("CB", int32_t(Word(4, 0)), 16, kConstantBufferOrdinary);
        else if (kind == 2)
            layout.AddUAVParam("_U", int32_t(Word(0, 1)), 8, 0, nullptr);
        else
        {
            layout.AddTextureParam("_A", int32_t(Word(1, 1)), 0, 2, nullptr);
            layout.AddTextureParam("_B", int32_t(Word(1, 1)), 1, 2, nullptr);
        }
        GpuProgramCreationRecord record;
        record.layout = &layout;
        LogCapture log;
        EXPECT_EQ(Create(blob, blob.size(), &record), nullptr) << kind;
        EXPECT_EQ(log.Count("Error creating GPU program"), 1) << kind;
        // After a refusal there is no replacement layout, so the caller has nothing to delete.
        EXPECT_EQ(record.replacementLayout, nullptr);
    }
}

TEST_F(VulkanProgramTest, OnDevicesThatAskTheFragmentBlockBecomesThePushRange)
{
    std::vector<uint8_t> stages[5];
    stages[0] = Stream(kTestVertexModule);
    // The fragment module goes with the 80-byte constant buffer "Block" declared below at set 0,
    // binding 3.
    stages[1] = Stream(kTestBlock80Module);
    const std::vector<uint8_t> blob = BuildVulkanProgramBlob(0, stages);
    // Class 0 keeps the block as a dynamic uniform buffer and class 2 turns it into the push
    // range. Blob and layout are the same both times.
    for (int32_t vendorClass : {0, 2})
    {
        GpuProgramParamLayout layout;
        layout.AddConstantBuffer("Block", int32_t(Word(0, 3)), 80, kConstantBufferOrdinary);
        layout.AddConstantBuffer("Later", int32_t(Word(1, 0)), 16, kConstantBufferOrdinary);
        GpuProgramCreationRecord record;
        record.layout = &layout;
        m_Caps.vkVendorClass = vendorClass;
        GpuProgramVK* program = Create(blob, blob.size(), &record);
        ASSERT_NE(program, nullptr) << vendorClass;
        const VKProgramSetTables& sets = program->GetSetTables();
        if (vendorClass == 0)
        {
            EXPECT_EQ(program->GetPushConstantBinding(), -1);
            EXPECT_EQ(sets.bindingTypes[0][3], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
        }
        else
        {
            EXPECT_EQ(uint32_t(program->GetPushConstantBinding()), Word(0, 3));
            EXPECT_EQ(program->GetPushConstantBuffer(), 0);
            EXPECT_EQ(program->GetPushConstantSize(), 80u);
            EXPECT_EQ(sets.bindingTypes[0][3], -1);
            EXPECT_EQ(sets.bindingCount[0], 0u);
        }
        // The second buffer stays an ordinary descriptor in both cases. As it lives in set 1, the
        // set count remains 2 even when set 0 has lost its only binding.
        EXPECT_EQ(sets.bindingTypes[1][0], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
        EXPECT_EQ(sets.setCount, 2u);
        ORVEX_DELETE(record.replacementLayout, kMemShader);
        Device().DestroyGpuProgram(program);
    }
}

TEST_F(VulkanProgramTest, ProgramSetsComeFromItsCacheAndGoWhenTheirBufferIsDestroyed)
{
    GpuProgramParamLayout layout;
    layout.AddConstantBuffer("PerDraw", int32_t(Word(0, 0)), 256, kConstantBufferOrdinary);
    GpuProgramCreationRecord record;
    record.layout = &layout;
    const std::vector<uint8_t> blob = Blob(0);
    GpuProgramVK* program = Create(blob, blob.size(), &record);
    ASSERT_NE(program, nullptr);
    {
        const VKContext& context = GetVKContext();
        // The inner scope ends the buffer's life before the program is destroyed.
        TestHostBuffer buffer(context.physicalDevice, context.device, 1024, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        DescriptorSetKey key;
        key.SetBuffer(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, buffer.buffer, 0, 256);
        const VkDescriptorSet set = program->GetDescriptorSet(0, key);
        ASSERT_NE(set, nullptr);
        // An equal key returns the very same set, and the cached count of 1 below confirms that no
        // second one was made.
        EXPECT_EQ(program->GetDescriptorSet(0, key), set);
        EXPECT_EQ(program->GetDescriptorSet(1, key), nullptr); // a set the program does not use
        EXPECT_EQ(program->GetSetCache(0).GetCachedCount(), 1u);
        // The test raises the destruction event itself. The program's cache listens and moves the
        // set that refers to this buffer from the cached to the retired ones, so it can no longer
        // be found by its key but is not yet gone.
        VKResourceListeners::Raise(kVKEventShaderBufferDestroyed, reinterpret_cast<uint64_t>(buffer.buffer));
        EXPECT_EQ(program->GetSetCache(0).GetCachedCount(), 0u);
        EXPECT_EQ(program->GetSetCache(0).GetRetiredCount(), 1u);
    }
    // Counted while the program still listens, so that its destruction must lower the number by
    // exactly one.
    const size_t listeners = VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed);
    ORVEX_DELETE(record.replacementLayout, kMemShader);
    Device().DestroyGpuProgram(program);
    EXPECT_EQ(VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed), listeners - 1);
}

TEST(VulkanExpressionNames, UnescapeThenDecodeBase64)
{
    // Escapes are resolved before the base64 step: XA is '+', XB is '/', XC is '=' and XX is 'X'
    // itself. "YXXWI" therefore becomes "YXWI" and decodes to the bytes 61 75 88, while the single
    // X in "YXWI" is dropped, leaving "YWI", which decodes to "ab".
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"aGVsbG8XC", "hello"},  // "aGVsbG8=": the padding written as XC
        {"XAXB8XC", "\xfb\xff"}, // "+/8=": '+' as XA, '/' as XB
        {"XBXBXBXB", "\xff\xff\xff"},
        {"YXXWI", "au\x88"}, // "XX" gives 'X': "YXWI"
        {"YQ", "a"},         // a final group of two characters: one byte
        {"YWI", "ab"},       // of three: two
        {"YWJjZ", "abc"},    // of one: nothing
        {"YXWI", "ab"},      // 'X' before another letter is dropped
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeExpressionName(c.name, std::strlen(c.name)), std::string(c.text)) << c.name;
}

namespace
{
// Adds the name hooks that expressions need. The hooks are global, so the previous ones are saved
// in SetUp and put back in TearDown before the base class shuts down.
class VulkanProgramExpressionsTest : public VulkanProgramTest
{
protected:
    void SetUp() override
    {
        VulkanProgramTest::SetUp();
        m_SavedHooks = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = {};
        hooks.internShaderPropertyName = &TestIntern;
        hooks.shaderPropertyNameText = &TestNameText;
        SetGfxDeviceHooks(&hooks);
    }
    void TearDown() override
    {
        SetGfxDeviceHooks(&m_SavedHooks);
        VulkanProgramTest::TearDown();
    }
    // An expression parameter of the loose list.
    static void AddExpression(GpuProgramParamLayout& layout, const char* text, uint32_t number, uint32_t stages)
    {
        // The expression text travels as the encoded parameter name, and the index word holds the
        // expression number in its low bits with the stage bits above. The buffer index -1 puts
        // the parameter in no constant buffer.
        layout.AddVectorParam(ExpressionName(text).c_str(), int32_t(number | stages), 0, 0, 1, -1, nullptr);
    }
    // Unlike the base overload this one does not set up the resources, so that a test can pass its
    // own alignment. A member of the same name hides the base class's version, hence the using
    // declaration that follows.
    static GpuProgramVK* Bare()
    {
        const VkShaderModule none[kVKProgramStageCount] = {};
        return ORVEX_NEW(GpuProgramVK, kMemGfxDevice, GetVulkanProgramDevice(), none, 0, -1);
    }
    using VulkanProgramTest::Bare;
    GfxDeviceHooks m_SavedHooks = {};
};
} // namespace

TEST_F(VulkanProgramExpressionsTest, ExpressionsShareVariablesAndGiveEachStageItsConstants)
{
    for (const std::string text : {"\xfb\xff", "\x5d\x70", "abcd", "a > 0.5"}) // "+/8=", "XXA=", "YWJjZA==", ...
    {
        const std::string name = ExpressionName(text);
        EXPECT_EQ(DecodeExpressionName(name.data(), name.size()), text) << name;
    }
    GpuProgramParamLayout layout;
    // Listed out of number order; number 1 does not parse.
    AddExpression(layout, "a > 0.5", 2, kVertexUse | kFragmentUse);
    AddExpression(layout, "1 2", 1, kVertexUse);
    AddExpression(layout, "a + b.y > 1.0", 0, kFragmentUse);
    const int32_t globals = layout.AddConstantBuffer("Globals", int32_t(Word(0, 0)), 80, kConstantBufferOrdinary);
    // The trailing arguments that matter here are the value's type, its component count and its
    // buffer: `a` is type 0 with one component at byte 16 of Globals.
    layout.AddVectorParam("a", 16, 0, 0, 1, globals, nullptr);
    layout.AddVectorParam("b", 32, 0, 1, 2, globals, nullptr);
    layout.AddVectorParam("c", 48, 0, 3, 4, globals, nullptr); // read by no expression: its type does not matter
    const int32_t later = layout.AddConstantBuffer("Later", int32_t(Word(0, 1)), 260, kConstantBufferOrdinary);
    layout.AddVectorParam("b", 4, 0, 5, 3, later, nullptr); // the last buffer declaring a name wins

    GpuProgramVK* program = Bare();
    ASSERT_TRUE(program->SetUpProgramResources(layout, 256));
    ASSERT_EQ(program->GetExpressionCount(), 3u);
    EXPECT_STREQ(program->GetExpression(2)->GetSource().c_str(), "a > 0.5");
    EXPECT_STREQ(program->GetExpression(0)->GetSource().c_str(), "a + b.y > 1.0");
    EXPECT_TRUE(program->GetExpression(0)->IsParsed());
    // An expression that does not parse keeps its slot. Dropping it would shift the numbers, and
    // the shader's constant 2 would then read the wrong value.
    EXPECT_FALSE(program->GetExpression(1)->IsParsed()) << "kept, evaluating to nothing";
    EXPECT_EQ(program->GetSpecializationData().size(), 3u);
    // 80 bytes round up to 256 and 260 bytes to 512, giving 768.
    EXPECT_EQ(program->GetConstantBufferBytes(), 256u + 512u) << "each buffer rounded up to the alignment";

    ASSERT_EQ(program->GetVariableNames().size(), 2u) << "two expressions reading a share one entry";
    const dynamic_array<ExpressionVariableBinding>& variables = program->GetVariables();
    ASSERT_EQ(variables.size(), 2u);
    // name, buffer, offset, value type, components
    const ExpressionVariableBinding expectedVariables[] = {{TestIntern("a"), 0, 16, 0, 3, 1},
                                                           {TestIntern("b"), 1, 4, 1, 2, 3}};
    for (int v = 0; v < 2; ++v)
    {
        // The declared type codes are translated on the way: type 0 of `a` becomes value type 3
        // and type 5 of `b` becomes value type 2.
        const ExpressionVariableBinding& e = expectedVariables[v];
        EXPECT_EQ(std::tie(variables[v].nameId, variables[v].constantBuffer, variables[v].offset, variables[v].variable,
                           variables[v].valueType, variables[v].componentCount),
                  std::tie(e.nameId, e.constantBuffer, e.offset, e.variable, e.valueType, e.componentCount))
            << v;
    }
    EXPECT_TRUE(program->VariableFilterHas(TestIntern("a")));
    EXPECT_TRUE(program->VariableFilterHas(TestIntern("b")));

    // Bit n stands for expression n. The vertex stage uses numbers 1 and 2, giving 0b110, and the
    // fragment stage 0 and 2, giving 0b101.
    EXPECT_EQ(program->GetStageExpressionMask(0), 0b110u);
    EXPECT_EQ(program->GetStageExpressionMask(1), 0b101u);
    const VkPipelineShaderStageCreateInfo* stages = program->GetStages();
    const struct
    {
        int stage;
        std::vector<uint32_t> constants;
    } expected[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {}}, {3, {}}, {4, {}}};
    for (const auto& e : expected)
    {
        const VkSpecializationInfo* info = stages[e.stage].pSpecializationInfo;
        // A stage without expressions has a null pointer here and not an info with an empty map.
        if (e.constants.empty())
        {
            EXPECT_EQ(info, nullptr) << e.stage;
            continue;
        }
        ASSERT_NE(info, nullptr) << e.stage;
        // All stages share one array of three 4-byte values, and only the map entries differ.
        // Constant 2 is at byte 8 for both the vertex and the fragment stage.
        EXPECT_EQ(info->dataSize, 12u);
        EXPECT_EQ(info->pData, program->GetSpecializationData().data());
        ASSERT_EQ(info->mapEntryCount, e.constants.size()) << e.stage;
        for (size_t k = 0; k < e.constants.size(); ++k)
        {
            EXPECT_EQ(info->pMapEntries[k].constantID, e.constants[k]);
            EXPECT_EQ(info->pMapEntries[k].offset, 4 * e.constants[k]);
            EXPECT_EQ(info->pMapEntries[k].size, 4u);
        }
    }
    Device().DestroyGpuProgram(program);

    GpuProgramVK* plain = Bare();
    ASSERT_TRUE(plain->SetUpProgramResources(GpuProgramParamLayout(), 256));
    EXPECT_EQ(plain->GetExpressionCount(), 0u);
    EXPECT_TRUE(plain->GetSpecializationData().empty());
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        EXPECT_EQ(plain->GetStages()[stage].pSpecializationInfo, nullptr);
    Device().DestroyGpuProgram(plain);
}

TEST_F(VulkanProgramExpressionsTest, ExpressionsThatDoNotFitRefuseTheProgram)
{
    // Expression numbers must run from 0 to count - 1 without repeats, so a lone number 1 is
    // refused just as two zeros are. 65 expressions are one more than a 64-bit stage mask can
    // hold.
    const struct
    {
        const char* name;
        void (*fill)(GpuProgramParamLayout&);
    } cases[] = {
        {"an expression number past the list",
         [](GpuProgramParamLayout& l) { AddExpression(l, "1 > 0", 1, kFragmentUse); }},
        {"one number twice",
         [](GpuProgramParamLayout& l) {
             AddExpression(l, "1 > 0", 0, kFragmentUse);
             AddExpression(l, "2 > 0", 0, kFragmentUse);
         }},
        {"65 expressions",
         [](GpuProgramParamLayout& l) {
             for (uint32_t i = 0; i < 65; ++i)
                 AddExpression(l, ("v" + std::to_string(i) + " > 0").c_str(), i, kFragmentUse);
         }},
        {"a variable of a type expressions cannot read",
         [](GpuProgramParamLayout& l) {
             AddExpression(l, "t > 0", 0, kFragmentUse);
             const int32_t cb = l.AddConstantBuffer("Globals", int32_t(Word(0, 0)), 16, kConstantBufferOrdinary);
             // Type 3 is refused here because the expression reads `t`. The same type passes in
             // the test above, where no expression uses the variable.
             l.AddVectorParam("t", 0, 0, 3, 1, cb, nullptr);
         }},
    };
    // The blob itself is valid, so each refusal comes from the layout.
    const std::vector<uint8_t> blob = Blob(0);
    for (const auto& c : cases)
    {
        GpuProgramParamLayout layout;
        c.fill(layout);
        GpuProgramCreationRecord record;
        record.layout = &layout;
        LogCapture log;
        EXPECT_EQ(Create(blob, blob.size(), &record), nullptr) << c.name;
        EXPECT_EQ(log.Count("Error creating GPU program"), 1) << c.name;
        EXPECT_EQ(record.replacementLayout, nullptr) << c.name;
    }
    // 64 expressions fit.
    GpuProgramParamLayout layout;
    // This is the exact limit: the numbers 0 to 63 set every bit of the mask. Each expression
    // reads a different variable, which gives 64 variable entries as well.
    for (uint32_t i = 0; i < 64; ++i)
        AddExpression(layout, ("v" + std::to_string(i) + " > 0").c_str(), i, kFragmentUse);
    GpuProgramCreationRecord record;
    record.layout = &layout;
    GpuProgramVK* program = Create(blob, blob.size(), &record);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetStageExpressionMask(1), ~uint64_t(0));
    EXPECT_EQ(program->GetStages()[1].pSpecializationInfo->mapEntryCount, 64u);
    EXPECT_EQ(program->GetVariables().size(), 64u);
    ORVEX_DELETE(record.replacementLayout, kMemShader);
    Device().DestroyGpuProgram(program);
}

namespace
{
// Records the handles of destroyed set layouts in the order they are announced. The registry is
// given a raw `this`, so the destructor has to unregister before the object goes away.
class SetLayoutListener : public VKResourceListener
{
public:
    SetLayoutListener() { VKResourceListeners::Register(this, 1u << kVKEventSetLayoutDestroyed); }
    ~SetLayoutListener() override { VKResourceListeners::Unregister(this); }
    void OnSetLayoutDestroyed(uint64_t layout) override { layouts.push_back(layout); }
    std::vector<uint64_t> layouts;
};
} // namespace

TEST_F(VulkanProgramTest, DestroyingAProgramAnnouncesEachSetLayoutFirst)
{
    GpuProgramParamLayout layout;
    layout.AddConstantBuffer("Globals", int32_t(Word(0, 0)), 16, kConstantBufferOrdinary);
    layout.AddTextureParam("_MainTex", int32_t(Word(2, 1)), 0, 2, nullptr);
    GpuProgramVK* program = Bare(layout);
    // The handles are copied out beforehand, since the program cannot be asked for them once it is
    // destroyed. The comparison below also fixes the order: set 0, then 1, then 2.
    const std::vector<uint64_t> expected = {reinterpret_cast<uint64_t>(program->GetSetLayout(0)),
                                            reinterpret_cast<uint64_t>(program->GetSetLayout(1)),
                                            reinterpret_cast<uint64_t>(program->GetSetLayout(2))};
    SetLayoutListener listener;
    Device().DestroyGpuProgram(program);
    EXPECT_EQ(listener.layouts, expected) << "the empty layout of set 1 too";

    GpuProgramVK* empty = Create(std::vector<uint8_t>(), 0);
    Device().DestroyGpuProgram(empty);
    // The count is still the 3 from the program before; the listener has stayed registered
    // throughout.
    EXPECT_EQ(listener.layouts.size(), 3u) << "the empty program has no layouts";
}

TEST_F(VulkanProgramTest, ComputeProgramsMakeTheirModuleAndGoWithTheirListener)
{
    // The compute path receives the module's plain words, whereas the graphics blobs carry encoded
    // streams.
    const uint8_t* code = reinterpret_cast<const uint8_t*>(kTestComputeModule);
    const size_t listeners = VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed);
    intptr_t handle = Device().CreateComputeProgram(code, sizeof(kTestComputeModule));
    ASSERT_NE(handle, 0);
    // The integer handle is the address of the program object.
    const ComputeProgramVK& program = *reinterpret_cast<ComputeProgramVK*>(handle);
    EXPECT_NE(program.GetModule(), nullptr);
    EXPECT_EQ(program.GetCode().size() * 4, sizeof(kTestComputeModule));
    EXPECT_NE(program.GetCode().data(), kTestComputeModule) << "the program keeps its own copy";
    EXPECT_EQ(VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed), listeners + 1);
    Device().DestroyComputeProgram(handle);
    // The handle is taken by reference and cleared, so the caller is not left with a stale value.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed), listeners);

    // One byte less is no longer a multiple of 4, and SPIR-V consists of 32-bit words.
    EXPECT_EQ(Device().CreateComputeProgram(code, sizeof(kTestComputeModule) - 1), 0) << "not whole words";
    EXPECT_EQ(Device().CreateComputeProgram(nullptr, 0), 0);
    EXPECT_EQ(VKResourceListeners::GetCount(kVKEventShaderBufferDestroyed), listeners) << "refused ones leave none";
}

TEST_F(VulkanProgramExpressionsTest, TheMaskTakesTheFirstByteOfEachResult)
{
    GpuProgramParamLayout layout;
    // Bit 0 of the mask follows the value of `a`, while the other three expressions give the same
    // bit on every run.
    AddExpression(layout, "a > 0.5", 0, kFragmentUse);
    // As a little-endian integer 256 is stored as 00 01 00 00. Its first byte is 0, so bit 1 stays
    // clear although the value is not zero. The "1" below has 1 as its first byte and sets bit 2.
    AddExpression(layout, "256", 1, kFragmentUse); // only the first result byte counts
    AddExpression(layout, "1", 2, kFragmentUse);
    AddExpression(layout, "missing > 0.5", 3, kFragmentUse); // read from no buffer
    const int32_t globals = layout.AddConstantBuffer("Globals", int32_t(Word(0, 0)), 32, kConstantBufferOrdinary);
    layout.AddVectorParam("a", 16, 0, 0, 1, globals, nullptr);
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    GpuProgramVK* program = Bare(layout);
    ConstantBufferSet set;
    set.SetRing(&Device().GetConstantRing(), 256);
    set.Reset(layout);
    // All bits start set, so a bit that the evaluation failed to clear would be seen.
    uint64_t mask = ~uint64_t(0);
    for (const float a : {0.25f, 0.75f})
    {
        // Writes the 4 bytes of the float at offset 16 of buffer 0, where the layout declares `a`.
        set.Write(0, &a, 4, 16, false);
        program->EvaluateExpressions(layout, set, nullptr, 0, mask, &Device());
        // 0.25 leaves only the constant "1", giving 0b100. 0.75 adds the comparison in bit 0,
        // giving 0b101. The variable that is in no buffer leaves bit 3 clear both times.
        EXPECT_EQ(mask, a > 0.5f ? 0b101u : 0b100u) << a;
    }
    // The packed values of the buffer's section set `a` before the expressions run.
    const uint32_t section[] = {kPackedListEnd, 0u | 1u << 16, 0x3F000001u /* just above 0.5 */, kPackedListEnd, 0,
                                0xFFFFFFFFu};
    // The size is in bytes: six words make 24.
    program->EvaluateExpressions(layout, set, reinterpret_cast<const uint8_t*>(section), sizeof(section), mask,
                                 &Device());
    EXPECT_EQ(mask, 0b101u);
    program->SetSpecializationMask(mask);
    // The mask is spread out to one 32-bit value per expression, so 0b101 over four expressions
    // becomes 1, 0, 1, 0.
    EXPECT_EQ(std::vector<uint32_t>(program->GetSpecializationData().begin(), program->GetSpecializationData().end()),
              (std::vector<uint32_t>{1, 0, 1, 0}));
    Device().DestroyGpuProgram(program);

    // No expressions: mask 0.
    GpuProgramVK* plain = Bare(GpuProgramParamLayout());
    // Starts at a value other than 0, so that the result shows the call wrote the mask even though
    // there was nothing to evaluate.
    mask = 5;
    plain->EvaluateExpressions(GpuProgramParamLayout(), set, nullptr, 0, mask, &Device());
    EXPECT_EQ(mask, 0u);
    Device().DestroyGpuProgram(plain);
}
