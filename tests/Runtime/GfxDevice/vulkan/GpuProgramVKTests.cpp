#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Support/LogCapture.h"
#include "VulkanTestSupport.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
#include "VulkanTestModules.inc"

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
    std::vector<uint8_t> stages[5];
    stages[0] = Stream(kTestVertexModule);
    stages[1] = Stream(kTestFragmentModule);
    if (geometry)
        stages[4] = Stream(kTestGeometryModule);
    return BuildVulkanProgramBlob(flags, stages);
}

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
    EXPECT_EQ(ReadVKProgramBlob(zeros.data(), 43, stages), kVKProgramBlobEmpty);
    EXPECT_EQ(ReadVKProgramBlob(nullptr, 100, stages), kVKProgramBlobEmpty);
    ASSERT_EQ(ReadVKProgramBlob(zeros.data(), 44, stages), kVKProgramBlobStages);
    for (const dynamic_array<uint32_t>& words : stages.words)
        EXPECT_TRUE(words.empty());

    const std::vector<uint8_t> blob = Blob(5);
    ASSERT_EQ(ReadVKProgramBlob(blob.data(), blob.size(), stages), kVKProgramBlobStages);
    EXPECT_EQ(stages.flags, 5u);
    EXPECT_EQ(stages.words[0].size(), std::size(kTestVertexModule));
    EXPECT_EQ(std::memcmp(stages.words[1].data(), kTestFragmentModule, sizeof(kTestFragmentModule)), 0);
    EXPECT_TRUE(stages.words[2].empty());

    uint32_t vertexSize = 0;
    std::memcpy(&vertexSize, blob.data() + 8, 4);
    const struct
    {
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
        for (const dynamic_array<uint32_t>& words : stages.words)
            EXPECT_TRUE(words.empty());
    }
}

class VulkanProgramTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Caps = GetGraphicsCaps();
        m_Caps.vkGeometryShaders = true;
        m_Caps.vkTessellationShaders = true;
        m_Caps.vkClipDistance = true;
        m_Caps.supportsCubemapArrayTextures = true;
    }
    GpuProgramVK* Create(const std::vector<uint8_t>& blob, size_t size, GpuProgramCreationRecord* record = nullptr)
    {
        return CreateGpuProgramVK(blob.data(), size, record, GetVulkanProgramDevice(), m_Caps);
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
    layout.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
    GpuProgramCreationRecord record;
    record.layout = &layout;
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
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        EXPECT_EQ(stages[stage].sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        EXPECT_EQ(stages[stage].stage, bits[stage]);
        EXPECT_STREQ(stages[stage].pName, "main");
        EXPECT_EQ(stages[stage].module, program->GetModule(stage));
        EXPECT_EQ(program->GetModule(stage) != nullptr, stage == 0 || stage == 1 || stage == 4) << stage;
    }
    ASSERT_NE(record.replacementLayout, nullptr);
    EXPECT_NE(record.replacementLayout, &layout);
    ASSERT_EQ(record.replacementLayout->textures.size(), 1u);
    EXPECT_EQ(record.replacementLayout->textures[0].dimension, 2);
    ORVEX_DELETE(record.replacementLayout, kMemShader);
    Device().DestroyGpuProgram(program);
}

TEST_F(VulkanProgramTest, RefusesWhatTheDeviceCannotRun)
{
    GpuProgramParamLayout cubeArrays;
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
        bool GraphicsCaps::*feature;
        bool logged;
    } cases[] = {
        {"geometry stage without the feature", Blob(0, true), nullptr, &GraphicsCaps::vkGeometryShaders, true},
        {"clip distances without the feature", Blob(4), nullptr, &GraphicsCaps::vkClipDistance, false},
        {"cube-map arrays without support", Blob(0), &cubeRecord, &GraphicsCaps::supportsCubemapArrayTextures, false},
        {"a damaged stage", damaged, nullptr, nullptr, true},
    };
    for (const auto& c : cases)
    {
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
    UninstallVulkanGpuProgramFactory();
    ASSERT_NE(dynamic_cast<GpuProgramVK*>(program), nullptr);
    EXPECT_NE(static_cast<GpuProgramVK*>(program)->GetModule(0), nullptr);
    Device().DestroyGpuProgram(program);
}
