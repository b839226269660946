/*
 * Covers skinning on the GPU, where a vertex program transforms points and stream output writes
 * them to a destination buffer. One test compares the built-in programs with what the writer
 * produces. The others run on a device: SkinOnGPU packs bone matrices into a shader resource
 * buffer, the cache picks program, stride and input layout from the channel mask and bone count,
 * and SkinOnGpu issues the draws. A batch saves the shader state at its first mesh and restores it
 * at the one flagged last.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Skinning.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
TEST(D3D11SkinningPrograms, TheBackEndHoldsWhatTheWriterWritesWithValidChecksums)
{
    // Twelve programs are four masks times three bone counts, numbered mask index * 3 + count
    // index. Program 4 is therefore mask 1 with count 1, which is mask 0x03 with two bones.
    for (int32_t program = 0; program < 12; ++program)
    {
        const uint32_t mask = dxbcwriter::kSkinningMasks[program / 3];
        const int32_t bones = dxbcwriter::kSkinningBoneCounts[program % 3];
        size_t size = 0;
        int32_t index = -1;
        const uint8_t* held = GetSkinningProgramD3D11(mask, bones, &size, &index);
        ASSERT_NE(held, nullptr) << program;
        EXPECT_EQ(index, program);
        // Compares byte for byte, so a change to the writer fails here until the held programs are
        // generated again.
        EXPECT_EQ(std::vector<uint8_t>(held, held + size), dxbcwriter::WriteSkinningProgram(mask, bones))
            << "program " << program << ": run the dxbc-skinning-update target";
        uint32_t checksum[4];
        // A container opens with a four-byte tag and a 16-byte checksum, so the sum covers the
        // bytes from 20 on and is compared with those at 4 to 19.
        ComputeDxbcChecksum(held + 20, size - 20, checksum);
        EXPECT_EQ(std::memcmp(checksum, held + 4, 16), 0) << program;
        size_t chunk = 0;
        uint32_t chunkSize = 0;
        // Stream output takes its elements from the output signature, so a program needs this
        // chunk besides its code.
        EXPECT_TRUE(FindDxbcChunk(held, size, "OSGN", &chunk, &chunkSize));
        EXPECT_TRUE(FindDxbcChunk(held, size, "SHDR", &chunk, &chunkSize));
    }
    size_t size = 0;
    // An unknown mask and an unknown bone count must each give null rather than the nearest
    // program.
    EXPECT_EQ(GetSkinningProgramD3D11(0x05, 2, &size, nullptr), nullptr);
    EXPECT_EQ(GetSkinningProgramD3D11(0x03, 3, &size, nullptr), nullptr);
    EXPECT_TRUE(dxbcwriter::WriteSkinningProgram(0x03, 3).empty());
}

class D3D11Skinning : public D3D11ShadingFixture
{
protected:
    // Buffers and bones are deleted through the device, so they have to go before the base class
    // destroys it.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (GPUSkinningInfo* bones : m_Bones)
            m_Device->DeleteGPUSkinningInfo(bones);
        D3D11ShadingFixture::TearDown();
    }
    // The fixture owns the result and deletes it at teardown. The tests pass mode 3 for stream
    // output destinations and 0 for sources and weights.
    GfxBuffer* Buffer(int32_t size, int32_t mode)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = 1;
        desc.usage = mode;
        m_Buffers.push_back(m_Device->CreateBuffer(desc, nullptr, 0));
        return m_Buffers.back();
    }
    // Creates the bones and uploads the matrices in one step. They are listed before the upload,
    // so teardown deletes them even if the test fails later.
    GpuSkinningBonesD3D11* Bones(const std::vector<Matrix4x4f>& matrices)
    {
        GPUSkinningInfo* bones = m_Device->CreateGPUSkinningInfo();
        m_Bones.push_back(bones);
        SkinMeshJobData data;
        data.boneCount = static_cast<int32_t>(matrices.size());
        data.matrices = matrices.data();
        m_Device->SkinOnGPU(bones, &data);
        return static_cast<GpuSkinningBonesD3D11*>(bones);
    }
    // Writes the whole matrix itself: zeros, ones on the diagonal, and the offset in column 3,
    // which is where the packed rows take their fourth component from.
    static Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f matrix;
        std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
        matrix.Get(0, 0) = matrix.Get(1, 1) = matrix.Get(2, 2) = matrix.Get(3, 3) = 1.0f;
        matrix.Get(0, 3) = x;
        matrix.Get(1, 3) = y;
        matrix.Get(2, 3) = z;
        return matrix;
    }
    // The vertex count is fixed at 10, so a stream needs ten times its stride: 240 bytes at stride
    // 24.
    void Skin(GfxBuffer* source, uint32_t stride, GfxBuffer* weights, GpuSkinningBonesD3D11* bones,
              GfxBuffer* destination, int32_t boneCount, uint32_t mask, bool last)
    {
        Device().SkinOnGpu(VertexStreamSource{source, stride}, weights, bones, destination, 10, boneCount, mask, last);
    }

    // A test that deletes these itself must also clear the lists, or teardown deletes them again.
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GPUSkinningInfo*> m_Bones;
};

TEST_F(D3D11Skinning, BonesHoldTheAffineRowsAndKeepTheirBufferForTheSameCount)
{
    GpuSkinningBonesD3D11* bones = Bones({Translation(1, 2, 3), Translation(4, 5, 6)});
    ASSERT_NE(bones, nullptr);
    ASSERT_NE(bones->buffer, nullptr);
    ASSERT_NE(bones->view, nullptr);
    EXPECT_EQ(bones->boneCount, 2);
    // A reference into the live record, so it also shows the buffer made further down.
    const std::vector<d3d11::BufferDesc>& made = d3d11kit::GetStateRecord().buffers;
    ASSERT_EQ(made.size(), 1u);
    // A bone takes three rows of four floats, 48 bytes, since the fourth row of an affine matrix
    // is constant. Two bones make 96 bytes and six float4 elements.
    EXPECT_EQ(made[0].byteWidth, 96u);
    EXPECT_EQ(made[0].bindFlags, d3d11::kBindShaderResource);
    EXPECT_EQ(made[0].usage, d3d11::kUsageDynamic);
    ASSERT_EQ(d3d11kit::GetStateRecord().views.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().views[0].numElements, 6u);
    EXPECT_EQ(d3d11kit::GetStateRecord().views[0].format, d3d11::kFormatR32G32B32A32Float);
    float rows[24];
    std::memcpy(rows, d3d11kit::GetBufferBytes(bones->buffer)->data(), sizeof(rows));
    // Bone 1, row x: (1, 0, 0, 4); row z: (0, 0, 1, 6).
    EXPECT_EQ(rows[12], 1.0f);
    // Bone 1 starts at float 12, so its x row ends at 15 and its z row at 23.
    EXPECT_EQ(rows[15], 4.0f);
    EXPECT_EQ(rows[23], 6.0f);
    EXPECT_EQ(rows[3], 1.0f);

    // The same count reuses the buffer; a larger one makes another.
    d3d11::Buffer* first = bones->buffer;
    const Matrix4x4f two[2] = {Translation(0, 0, 0), Translation(7, 7, 7)};
    int32_t released = 0;
    SkinMeshJobData data;
    data.boneCount = 2;
    data.matrices = two;
    // A lambda without captures can still reach a static, so the callback counts through this
    // pointer to the local.
    static int32_t* counter = nullptr;
    counter = &released;
    data.release = [](const SkinMeshJobData*) { ++*counter; };
    m_Device->SkinOnGPU(bones, &data);
    EXPECT_EQ(bones->buffer, first);
    EXPECT_EQ(released, 1);
    const Matrix4x4f three[3] = {Translation(0, 0, 0), Translation(0, 0, 0), Translation(0, 0, 9)};
    data.boneCount = 3;
    data.matrices = three;
    m_Device->SkinOnGPU(bones, &data);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].byteWidth, 144u);
    // The view of the replaced buffer must be gone, leaving the new one alone.
    EXPECT_EQ(dxgi::GetLiveObjectCount("ShaderResourceView"), 1);
}

TEST_F(D3D11Skinning, ProgramsAndStridesFollowTheMaskAndTheBoneCount)
{
    SkinningCacheD3D11& cache = Device().GetSkinningCache();
    // This pointer is used again after another entry is added, so the cache has to keep its
    // entries in place.
    const SkinningProgramsD3D11* normals = cache.GetSkinningPrograms(0x03, 2);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->program, 4);
    // Position and normal take 12 bytes each, giving 24. Mask 0x81 below has a four-float tangent
    // in place of the normal: 12 + 16 = 28.
    EXPECT_EQ(normals->stride, 24u);
    EXPECT_EQ(cache.GetSkinningPrograms(0x03, 2), normals);
    const SkinningProgramsD3D11* tangents = cache.GetSkinningPrograms(0x81, 1);
    ASSERT_NE(tangents, nullptr);
    EXPECT_EQ(tangents->program, 9);
    EXPECT_EQ(tangents->stride, 28u);
    EXPECT_EQ(cache.GetSkinningPrograms(0x07, 2), nullptr);
    // Asking twice for the same pair added nothing, and neither did the refused mask 0x07.
    EXPECT_EQ(cache.GetEntryCount(), 2u);

    const auto& shaders = d3d11kit::GetStateRecord().streamOutputShaders;
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(shaders[0].semantics, (std::vector<std::string>{"POSITION", "TEXCOORD"}));
    EXPECT_EQ(shaders[0].strides, (std::vector<uint32_t>{24}));
    EXPECT_EQ(shaders[0].rasterizedStream, d3d11::kSoNoRasterizedStream);
    ASSERT_EQ(shaders[1].entries.size(), 2u);
    EXPECT_EQ(shaders[1].semantics[1], "TEXCOORD");
    // The index tells the tangent from the normal, as both leave the program under the semantic
    // TEXCOORD.
    EXPECT_EQ(shaders[1].entries[1].semanticIndex, 1u);
    EXPECT_EQ(shaders[1].entries[1].componentCount, 4);
    EXPECT_NE(normals->layout, nullptr) << "the skinning layout satisfies the program's signature";
    EXPECT_NE(tangents->layout, nullptr);
    const auto& layouts = d3d11kit::GetStateRecord().inputLayouts;
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].size(), 10u);
    EXPECT_STREQ(layouts[1][8].semanticName, "BONEINDEX");
}

TEST_F(D3D11Skinning, ABatchSavesAndRestoresTheShadersOnce)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    GpuProgramD3D11* pixel = Make(17);
    ASSERT_TRUE(vertex != nullptr && pixel != nullptr);
    GpuProgramParamLayout layout;
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    SetShaders({nullptr, vertex, pixel}, {nullptr, &layout, &layout}, {});
    // Puts the programs' shaders on the context first, so the batch has something real to save.
    m_Device->BeforeDrawCall();

    GfxBuffer* source = Buffer(240, 0);
    GfxBuffer* weights = Buffer(160, 0);
    GfxBuffer* destination = Buffer(240, 3);
    GpuSkinningBonesD3D11* bones = Bones({Translation(1, 0, 0), Translation(0, 1, 0)});
    d3d11kit::ClearStateRecord();
    // The last flag is set for the third mesh alone, which is what closes the batch and restores
    // the state.
    for (int mesh = 0; mesh < 3; ++mesh)
        Skin(source, 24, weights, bones, destination, 2, 0x03, mesh == 2);

    // Counts whole strings, because the prefix match of CountCalls would also take in
    // "VSGetShaderResources 0".
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "VSGetShader"), 1);
    EXPECT_EQ(CountCalls("VSGetShaderResources 0"), 1u);
    EXPECT_EQ(CountCalls("IAGetPrimitiveTopology"), 1u);
    // Three draws with the same program set it once.
    EXPECT_EQ(CountCalls("VSSetShader SkinningVS-4"), 1u);
    const std::string vertexName = d3d11kit::GetDebugName(vertex->GetShader());
    const std::string pixelName = d3d11kit::GetDebugName(pixel->GetShader());
    EXPECT_EQ(CountCalls("VSSetShader " + vertexName), 1u);
    EXPECT_EQ(CountCalls("PSSetShader " + pixelName), 1u);
    const std::vector<d3d11kit::DrawRecord>& draws = d3d11kit::GetStateRecord().draws;
    ASSERT_EQ(draws.size(), 3u);
    for (const d3d11kit::DrawRecord& draw : draws)
    {
        EXPECT_EQ(draw.call, "Draw 10 0");
        EXPECT_EQ(draw.shaders[0], "SkinningVS-4");
        EXPECT_EQ(draw.shaders[1], "null");
        EXPECT_EQ(draw.shaders[2], "SkinningGS-4");
        EXPECT_EQ(draw.topology, d3d11::kTopologyPointList);
        EXPECT_EQ(draw.streamOutput, "Buffer-1-240");
        // An entry reads name/stride/offset. The weights stride follows from the bone count: 160
        // bytes over 10 vertices is 16.
        EXPECT_EQ(draw.streams, (std::vector<std::string>{"Buffer-1-240/24/0", "Buffer-1-160/16/0"}));
    }
    // The target is unbound at the end, since Direct3D 11 does not let a buffer be written by
    // stream output and read as a vertex stream at once.
    EXPECT_EQ(Calls().back(), "SOSetTargets null 0");
    // The depth test is off for each skinning draw and the state returns.
    EXPECT_EQ(CountCalls("OMSetDepthStencilState SkinningDepthOff 0"), 3u);
    // The three draws share a single state object, created on first use.
    ASSERT_EQ(d3d11kit::GetStateRecord().depthStencilStates.size(), 1u);
    EXPECT_FALSE(d3d11kit::GetStateRecord().depthStencilStates[0].depthEnable);

    // The next draw binds the programs' shaders again.
    d3d11kit::ClearStateRecord();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CountCalls("VSSetShader " + vertexName), 1u);
}

TEST_F(D3D11Skinning, DestructionReleasesEverySkinningObject)
{
    GfxBuffer* source = Buffer(240, 0);
    GfxBuffer* weights = Buffer(40, 0);
    GfxBuffer* destination = Buffer(280, 3);
    GpuSkinningBonesD3D11* bones = Bones({Translation(1, 0, 0)});
    // Neither call is flagged last, so the batch is still open when the device goes away and
    // whatever it saved has to be released as well.
    Skin(source, 28, weights, bones, destination, 1, 0x81, false);
    Skin(source, 12, weights, bones, destination, 1, 0x01, false);
    EXPECT_EQ(Device().GetSkinningCache().GetEntryCount(), 2u);
    for (GfxBuffer* buffer : m_Buffers)
        m_Device->DeleteBuffer(buffer);
    // With both lists empty, teardown makes no call on the device destroyed below.
    m_Buffers.clear();
    for (GPUSkinningInfo* info : m_Bones)
        m_Device->DeleteGPUSkinningInfo(info);
    m_Bones.clear();
    DestroyPrograms();
    DestroyDevice();
    CleanupD3D11Device();
    // An empty report means no object outlived the device, the two cache entries' shaders and
    // layouts included.
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
}
} // namespace
