// Compute buffers of the Direct3D 12 device on its kit over vkd3d: kernels
// of tools/dxbc-writer dispatched directly and from argument buffers and
// read back against values computed here, append counters, indirect and
// index-only draws compared with a rasterisation of their triangle, the
// refusals of script-given sizes and offsets, and the release of replaced
// and destroyed resources after their frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12DrawFixture.h"
#include "tools/dxbc-writer/DxbcWriter.h"

using namespace d3d12backend;
using namespace d3d12drawtest;

namespace
{
constexpr uint32_t kStructured = 0;
constexpr uint32_t kRaw = kD3D12ComputeBufferRaw;
constexpr uint32_t kAppend = kD3D12ComputeBufferAppend;
constexpr uint32_t kIndirect = kD3D12ComputeBufferIndirectArguments;

class D3D12ComputeTest : public D3D12DrawTest
{
protected:
    void TearDown() override
    {
        if (m_Core != nullptr)
        {
            m_Core->FinishRendering();
            for (intptr_t& program : m_Programs)
                m_Core->DestroyComputeProgram(program);
            for (ComputeBufferID id : m_Buffers)
                m_Core->DestroyComputeBuffer(id);
            for (GfxBuffer* buffer : m_GfxBuffers)
                m_Core->DeleteBuffer(buffer);
        }
        D3D12DrawTest::TearDown();
    }
    ComputeBufferID Buffer(size_t count, size_t stride, uint32_t flags)
    {
        const ComputeBufferID id = 100 + static_cast<ComputeBufferID>(m_Buffers.size());
        m_Core->CreateComputeBuffer(id, count, stride, flags);
        m_Buffers.push_back(id);
        return id;
    }
    intptr_t Program(const std::vector<uint8_t>& code)
    {
        m_Programs.push_back(m_Core->CreateComputeProgram(code.data(), code.size()));
        return m_Programs.back();
    }
    // The kernel's u0 is `buffer`.
    void Bind(ComputeBufferID buffer)
    {
        const ComputeBufferID out[1] = {buffer};
        const uint32_t points[1] = {0};
        ComputeResourceUpdate update;
        update.outCount = 1;
        update.outBufferIds = out;
        update.outBindPoints = points;
        m_Core->UpdateComputeResources(update);
    }
    std::vector<uint32_t> Words(ComputeBufferID buffer, size_t count, size_t offset = 0)
    {
        std::vector<uint32_t> words(count, 0xDEADBEEFu);
        m_Core->GetComputeBufferData(buffer, words.data(), count * 4, offset);
        return words;
    }
    void Write(ComputeBufferID buffer, const std::vector<uint32_t>& words, size_t offset = 0)
    {
        m_Core->SetComputeBufferData(buffer, words.data(), words.size() * 4, offset);
    }
    // The fixture's triangle with its constant buffers, over a clear.
    void PrepareTriangle()
    {
        m_Core->RegisterConstantBuffer(kPositionsName, 48, kPositions);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        m_Core->RegisterConstantBuffer(kColorName, 16, color);
        UsePrograms();
        Target();
        const float background[4] = {0.0f, 0.0f, 0.2f, 1.0f};
        m_Core->Clear(1, background, 1.0f, 0);
    }
    // Pixels of the target that differ from the triangle's rasterisation
    // (pixel centres by edge tests; those within a pixel of an edge are
    // not compared); `covered` counts the pixels inside.
    int Mismatches(int& covered)
    {
        float v[3][2];
        for (int i = 0; i < 3; ++i)
        {
            v[i][0] = (kPositions[4 * i] + 1.0f) * 0.5f * kSize;
            v[i][1] = (1.0f - kPositions[4 * i + 1]) * 0.5f * kSize;
        }
        const int inside[4] = {64, 128, 191, 255};
        const int outside[4] = {0, 0, 51, 255};
        const std::vector<uint8_t> pixels = ReadBack();
        int mismatched = 0;
        covered = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const int coverage = Coverage(v, x + 0.5f, y + 0.5f);
                if (coverage < 0)
                    continue;
                covered += coverage;
                const int* expected = coverage == 1 ? inside : outside;
                for (int k = 0; k < 4; ++k)
                    mismatched += std::abs(pixels[(y * kSize + x) * 4 + k] - expected[k]) > 1 ? 1 : 0;
            }
        return mismatched;
    }

    static constexpr float kPositions[12] = {-0.8f, -0.7f, 0, 1, 0.9f, -0.5f, 0, 1, -0.2f, 0.85f, 0, 1};
    std::vector<ComputeBufferID> m_Buffers;
    std::vector<intptr_t> m_Programs;
    std::vector<GfxBuffer*> m_GfxBuffers;
};

// 4096 threads store 3i + 1 into a new buffer, dispatched directly and then from an argument
// buffer of (64, 1, 1); a read of more than the buffer holds copies what it
// holds, and a read from an offset starts there.
TEST_F(D3D12ComputeTest, AStructuredKernelStoresThreeIPlusOne)
{
    constexpr size_t kCount = 4096;
    const ComputeBufferID out = Buffer(kCount, 4, kStructured);
    const ComputeBufferID arguments = Buffer(3, 4, kIndirect);
    const intptr_t program = Program(dxbcwriter::WriteStructuredStoreComputeProgram());
    ASSERT_NE(program, 0);
    // A new buffer reads as zeros.
    EXPECT_EQ(Words(out, kCount), std::vector<uint32_t>(kCount, 0));
    Write(arguments, {kCount / 64, 1, 1});
    Bind(out);
    // A second dispatch into the same buffer waits for the first (one UAV
    // barrier).
    m_Core->DispatchComputeProgram(program, 1, 1, 1);
    d3d12kit::ClearCallLog();
    m_Core->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "ResourceBarrier 1"), 1);
    for (const bool indirect : {false, true})
    {
        Write(out, std::vector<uint32_t>(kCount, 0));
        d3d12kit::ClearCallLog();
        if (indirect)
            m_Core->DispatchComputeProgramIndirect(program, arguments, 0);
        else
            m_Core->DispatchComputeProgram(program, kCount / 64, 1, 1);
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), indirect ? "ExecuteIndirect 1 0" : "Dispatch 64 1 1"), 1);
        const std::vector<uint32_t> words = Words(out, kCount + 8);
        int wrong = 0;
        for (size_t i = 0; i < kCount; ++i)
            wrong += words[i] != 3 * i + 1 ? 1 : 0;
        EXPECT_EQ(wrong, 0) << (indirect ? "indirect" : "direct");
        for (size_t i = kCount; i < kCount + 8; ++i)
            EXPECT_EQ(words[i], 0xDEADBEEFu) << i;
    }
    const std::vector<uint32_t> tail = Words(out, 4, (kCount - 2) * 4);
    EXPECT_EQ(tail[0], 3 * (kCount - 2) + 1);
    EXPECT_EQ(tail[1], 3 * (kCount - 1) + 1);
    EXPECT_EQ(tail[2], 0xDEADBEEFu);
}

// A raw buffer's views see every 4-byte word whatever the stride: 64
// elements of 16 bytes are 256 words, all stored by 4 groups.
TEST_F(D3D12ComputeTest, ARawViewCoversEveryWordOfItsBuffer)
{
    const ComputeBufferID raw = Buffer(64, 16, kRaw);
    const intptr_t program = Program(dxbcwriter::WriteRawWordsComputeProgram());
    ASSERT_NE(program, 0);
    Bind(raw);
    m_Core->DispatchComputeProgram(program, 4, 1, 1);
    const std::vector<uint32_t> words = Words(raw, 256);
    int wrong = 0;
    for (uint32_t i = 0; i < 256; ++i)
        wrong += words[i] != 3 * i + 1 ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

// A texture of the registry is a kernel's input: 64 threads copy the red
// channel of a 64 x 1 RGBA32 texture (4i at texel i) into a buffer as
// floats; a texture missing from the registry reads as zeros.
TEST_F(D3D12ComputeTest, AKernelReadsATextureOfTheRegistry)
{
    constexpr TextureID kTexture = 600;
    std::vector<uint8_t> texels(64 * 4, 0);
    for (int i = 0; i < 64; ++i)
        texels[i * 4] = static_cast<uint8_t>(4 * i);
    m_Core->UploadTexture2D(kTexture, 2, texels.data(), texels.size(), 64, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    const ComputeBufferID out = Buffer(64, 4, kStructured);
    const intptr_t program = Program(dxbcwriter::WriteTextureLoadComputeProgram());
    ASSERT_NE(program, 0);
    for (const TextureID texture : {kTexture, TextureID(kTexture + 1)})
    {
        const TextureID ids[1] = {texture};
        const int32_t points[1] = {static_cast<int32_t>(0xFFFF0000u)}; // view 0, no sampler
        const ComputeBufferID outs[1] = {out};
        const uint32_t outPoints[1] = {0};
        ComputeResourceUpdate update;
        update.textureCount = 1;
        update.textureIds = ids;
        update.textureBindPoints = points;
        update.outCount = 1;
        update.outBufferIds = outs;
        update.outBindPoints = outPoints;
        m_Core->UpdateComputeResources(update);
        Write(out, std::vector<uint32_t>(64, 0xFFFFFFFFu));
        m_Core->DispatchComputeProgram(program, 1, 1, 1);
        const std::vector<uint32_t> words = Words(out, 64);
        int wrong = 0;
        for (int i = 0; i < 64; ++i)
        {
            float value;
            std::memcpy(&value, &words[i], 4);
            const float expected = texture == kTexture ? 4.0f * i / 255.0f : 0.0f;
            wrong += std::fabs(value - expected) < 1e-4f ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << texture;
    }
    m_Core->FinishRendering();
    m_Core->DeleteTexture(kTexture);
}

// An append buffer's counter starts at 0 and is the UAV's counter: 128
// threads append 2i + 5 and the count copied out is 128; a counter set to
// 10 puts the next 64 behind element 10. A buffer without a counter
// ignores a counter value.
TEST_F(D3D12ComputeTest, AnAppendKernelCountsWhatItAppends)
{
    const ComputeBufferID append = Buffer(256, 4, kAppend);
    const ComputeBufferID count = Buffer(4, 4, kRaw);
    const ComputeBufferID plain = Buffer(4, 4, kStructured);
    ComputeBufferRecordD3D12 record;
    ASSERT_TRUE(FindComputeBuffer(append, record));
    ASSERT_NE(record.counter, nullptr);
    EXPECT_EQ(d3d12kit::GetDebugName(record.counter->resource), "ComputeBuffer-4");
    EXPECT_EQ(d3d12kit::GetDebugName(record.buffer->resource), "ComputeBuffer-1024");
    ASSERT_TRUE(FindComputeBuffer(plain, record));
    EXPECT_EQ(record.counter, nullptr);
    const size_t logged = d3d12kit::GetCallLog().size();
    m_Core->SetComputeBufferCounterValue(plain, 7);
    EXPECT_EQ(d3d12kit::GetCallLog().size(), logged);

    const intptr_t program = Program(dxbcwriter::WriteAppendComputeProgram());
    ASSERT_NE(program, 0);
    Write(count, {0, 0, 0, 0});
    m_Core->CopyComputeBufferCount(append, count, 4);
    EXPECT_EQ(Words(count, 4)[1], 0u);
    Bind(append);
    m_Core->DispatchComputeProgram(program, 2, 1, 1);
    m_Core->CopyComputeBufferCount(append, count, 8);
    EXPECT_EQ(Words(count, 4)[2], 128u);
    std::vector<uint32_t> values = Words(append, 128);
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(values[i], 2 * i + 5) << i;

    Write(append, std::vector<uint32_t>(256, 0));
    m_Core->SetComputeBufferCounterValue(append, 10);
    m_Core->DispatchComputeProgram(program, 1, 1, 1);
    m_Core->CopyComputeBufferCount(append, count, 0);
    EXPECT_EQ(Words(count, 1)[0], 74u);
    const std::vector<uint32_t> after = Words(append, 80);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(after[i], 0u) << i;
    values.assign(after.begin() + 10, after.begin() + 74);
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(values[i], 2 * i + 5) << i;
    EXPECT_EQ(after[74], 0u);
}

// The triangle drawn from arguments: a vertex count that an append
// buffer's counter gives (copied into the argument buffer), index-only
// draws directly and from indexed arguments, all with the triangle's
// pixels.
TEST_F(D3D12ComputeTest, IndirectAndIndexOnlyDrawsDrawTheirTriangle)
{
    const ComputeBufferID counted = Buffer(4, 4, kAppend);
    const ComputeBufferID arguments = Buffer(8, 4, kIndirect);
    GfxBufferDesc desc;
    desc.size = 6;
    desc.target = kBufferTargetIndex;
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* indexBuffer = m_Core->CreateBuffer(desc, indices, 0);
    ASSERT_NE(indexBuffer, nullptr);
    m_GfxBuffers.push_back(indexBuffer);
    const struct
    {
        const char* name;
        const char* call;
    } cases[] = {
        {"indirect", "ExecuteIndirect 1 12"},
        {"index-only", "DrawIndexedInstanced 3 1 0"},
        {"indexed indirect", "ExecuteIndirect 1 4"},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.name;
        PrepareTriangle();
        d3d12kit::ClearCallLog();
        if (name == "indirect")
        {
            // Vertex count (the counter), 1 instance, first vertex 0 and
            // instance 0, at byte 12.
            Write(arguments, {0, 0, 0, 0xFFFFFFFFu, 1, 0, 0, 0});
            m_Core->SetComputeBufferCounterValue(counted, 3);
            m_Core->CopyComputeBufferCount(counted, arguments, 12);
            m_Core->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 12);
        }
        else if (name == "index-only")
            m_Core->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 0);
        else
        {
            // Index count 3, 1 instance, first index 0, base vertex 0, first
            // instance 0, at byte 4.
            Write(arguments, {0, 3, 1, 0, 0, 0, 0, 0});
            m_Core->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indexBuffer, arguments, 4);
        }
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), c.call), 1) << name;
        int covered = 0;
        EXPECT_EQ(Mismatches(covered), 0) << name;
        EXPECT_GT(covered, 500) << name;
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
}

// Random-write targets find their resources: a render texture that allows
// random writes takes an 8 x 8 group's colour in its top-left 8 x 8 texels
// (the rest keeps the clear colour), and an append buffer set on the
// device brings its counter, until the buffer is destroyed.
TEST_F(D3D12ComputeTest, RandomWriteTargetsFindTheirTexturesAndBuffers)
{
    constexpr int32_t kTexture = 555;
    constexpr int kSide = 16;
    RenderSurfaceHandle handle = m_Core->AllocRenderSurface(true);
    D3D12RenderSurface& surface = *static_cast<D3D12RenderSurface*>(handle);
    surface.textureId = kTexture;
    surface.width = surface.height = kSide;
    surface.samples = 1;
    surface.dimension = 2;
    surface.depthSlices = 1;
    surface.flags = kSurfaceFlagRandomWrite;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(handle, 0));
    const auto target = [&] {
        RenderSurfaceHandle colors[1] = {handle};
        m_Core->SetRenderTargets(1, colors, nullptr, 0, -1, 0);
        m_Core->SetViewport(Rectf(0, 0, kSide, kSide));
    };
    target();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Core->Clear(1, clear, 1.0f, 0);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const intptr_t program = Program(dxbcwriter::WriteTextureStoreComputeProgram(color));
    const TextureID textures[1] = {kTexture};
    const ComputeBufferID buffers[1] = {0};
    const uint32_t points[1] = {kComputeBindPointTextureBit | 0};
    ComputeResourceUpdate update;
    update.outCount = 1;
    update.outTextureIds = textures;
    update.outBufferIds = buffers;
    update.outBindPoints = points;
    m_Core->UpdateComputeResources(update);
    m_Core->DispatchComputeProgram(program, 1, 1, 1);
    target();
    std::vector<uint8_t> image(kSide * kSide * 4, 0);
    ASSERT_TRUE(m_Core->ReadbackImage(0, 0, kSide, kSide, image.data(), kSide * 4, kTexFormatRGBA32));
    const int inside[4] = {64, 128, 191, 255};
    const int outside[4] = {0, 0, 0, 255};
    int mismatched = 0;
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x)
        {
            // Read-back rows count from the bottom.
            const int* expected = x < 8 && kSide - 1 - row < 8 ? inside : outside;
            for (int k = 0; k < 4; ++k)
                mismatched += std::abs(image[(row * kSide + x) * 4 + k] - expected[k]) > 1 ? 1 : 0;
        }
    EXPECT_EQ(mismatched, 0);
    D3D12RandomWriteSlot slot;
    EXPECT_TRUE(m_Core->FindRandomWriteTarget(kTexture, 0, slot));
    EXPECT_EQ(slot.resource, surface.resource);
    EXPECT_FALSE(m_Core->FindRandomWriteTarget(kTexture + 1, 0, slot));

    const ComputeBufferID append = Buffer(8, 4, kAppend);
    ComputeBufferRecordD3D12 record;
    ASSERT_TRUE(FindComputeBuffer(append, record));
    m_Core->SetRandomWriteTargetBuffer(1, append);
    EXPECT_EQ(m_Core->GetStateBlock().randomWrites[1].resource, record.buffer->resource);
    EXPECT_EQ(m_Core->GetStateBlock().randomWrites[1].counter, record.counter->resource);
    EXPECT_EQ(m_Core->GetStateBlock().randomWrites[1].view.ptr, record.unorderedAccessView.handle.ptr);
    // A buffer a program reads binds its shader-resource view.
    m_Core->SetShaderBuffer(1, 3, append); // the vertex stage
    EXPECT_EQ(m_Core->GetStateBlock().textures[0][3].view.ptr, record.shaderResourceView.handle.ptr);
    EXPECT_EQ(m_Core->GetStateBlock().textures[0][3].resource, record.buffer->resource);
    m_Core->DestroyComputeBuffer(append);
    EXPECT_EQ(m_Core->GetStateBlock().randomWrites[1].resource, nullptr);
    EXPECT_EQ(m_Core->GetStateBlock().textures[0][3].resource, nullptr);
    m_Core->ClearRandomWriteTargets();
    m_Core->FinishRendering();
    m_Core->DestroyRenderSurfacePlatform(handle);
    m_Core->DeallocRenderSurface(handle);
}

// Vertex (and index) buffers drawn from arguments: the triangle's three
// vertices through the blit vertex program, once from draw arguments and
// once indexed, with the triangle's pixels.
TEST_F(D3D12ComputeTest, BuffersDrawnFromArgumentsDrawTheirTriangle)
{
    float vertices[15] = {};
    for (int i = 0; i < 3; ++i)
    {
        vertices[5 * i] = kPositions[4 * i];
        vertices[5 * i + 1] = kPositions[4 * i + 1];
    }
    const uint16_t indices[3] = {0, 1, 2};
    GfxBufferDesc desc;
    desc.size = sizeof vertices;
    desc.target = kBufferTargetVertex;
    GfxBuffer* vertexBuffer = m_Core->CreateBuffer(desc, vertices, 0);
    desc.size = sizeof indices;
    desc.target = kBufferTargetIndex;
    GfxBuffer* indexBuffer = m_Core->CreateBuffer(desc, indices, 0);
    ASSERT_NE(vertexBuffer, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    m_GfxBuffers.push_back(vertexBuffer);
    m_GfxBuffers.push_back(indexBuffer);
    const uint8_t none[5] = {0, 0, 0, 0, 0};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), none);
    GpuProgram* vertex = m_Core->CreateGpuProgram(16, blob.data(), blob.size(), nullptr);
    ASSERT_NE(vertex, nullptr);
    VertexChannelsInfo layout{};
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    const ComputeBufferID arguments = Buffer(8, 4, kIndirect);
    const VertexStreamSource stream = {vertexBuffer, 20};
    for (const bool indexed : {false, true})
    {
        PrepareTriangle();
        GpuProgramParamLayout noValues;
        GpuProgram* programs[6] = {nullptr, vertex, m_Pixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &noValues, &m_PixelLayout, nullptr, nullptr, nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
        if (indexed)
            Write(arguments, {3, 1, 0, 0, 0, 0, 0, 0});
        else
            Write(arguments, {0, 0, 3, 1, 0, 0, 0, 0});
        d3d12kit::ClearCallLog();
        m_Core->DrawBuffersIndirect(indexed ? indexBuffer : nullptr, &stream, 1, kPrimitiveTriangles,
                                    m_Core->GetVertexDeclaration(layout), 0x09, arguments, indexed ? 0 : 8);
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), indexed ? "ExecuteIndirect 1 0" : "ExecuteIndirect 1 8"), 1);
        int covered = 0;
        EXPECT_EQ(Mismatches(covered), 0) << indexed;
        EXPECT_GT(covered, 500) << indexed;
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
    m_Core->FinishRendering();
    m_Core->DestroyGpuProgram(vertex);
}

// Sizes and offsets from scripts: a buffer whose bytes do not fit 32 bits
// is not made; writes, count copies and arguments past a buffer's end do
// nothing but the error; an unknown buffer does nothing at all.
TEST_F(D3D12ComputeTest, SizesAndOffsetsOutsideABufferAreRefused)
{
    const ComputeBufferID small = Buffer(4, 4, kIndirect);
    const ComputeBufferID append = Buffer(4, 4, kAppend);
    const intptr_t program = Program(dxbcwriter::WriteStructuredStoreComputeProgram());
    PrepareTriangle();
    const uint32_t words[4] = {1, 2, 3, 4};
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {
        {"a buffer of 2^31 elements of 4 bytes", "do not fit a buffer"},
        {"a write past the end", "passes its end"},
        {"a count copied past the end", "does not fit"},
        {"a count copied to an unaligned offset", "does not fit"},
        {"draw arguments past the end", "do not fit"},
        {"dispatch arguments at an unaligned offset", "do not fit"},
        {"a read from past the end", "passes its end"},
        {"an unknown buffer", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.name;
        LogCapture log;
        d3d12kit::ClearCallLog();
        const size_t buffers = GetComputeBufferCount();
        if (name == "a buffer of 2^31 elements of 4 bytes")
        {
            m_Core->CreateComputeBuffer(900, size_t(1) << 31, 4, 0);
            EXPECT_EQ(GetComputeBufferCount(), buffers);
            EXPECT_EQ(log.Count("compute buffer 900"), 1);
        }
        else if (name == "a write past the end")
            m_Core->SetComputeBufferData(small, words, 16, 4);
        else if (name == "a count copied past the end")
            m_Core->CopyComputeBufferCount(append, small, 16);
        else if (name == "a count copied to an unaligned offset")
            m_Core->CopyComputeBufferCount(append, small, 2);
        else if (name == "draw arguments past the end")
            m_Core->DrawNullGeometryIndirect(kPrimitiveTriangles, small, 4);
        else if (name == "dispatch arguments at an unaligned offset")
            m_Core->DispatchComputeProgramIndirect(program, small, 1);
        else if (name == "a read from past the end")
        {
            uint32_t read[1] = {0};
            m_Core->GetComputeBufferData(small, read, 4, 16);
        }
        else
        {
            m_Core->SetComputeBufferData(901, words, 16, 0);
            m_Core->CopyComputeBufferCount(901, small, 0);
            m_Core->DrawNullGeometryIndirect(kPrimitiveTriangles, 901, 0);
            m_Core->DispatchComputeProgramIndirect(program, 901, 0);
            m_Core->DestroyComputeBuffer(901);
        }
        if (c.error != nullptr)
            EXPECT_EQ(log.Count(c.error), 1) << name;
        else
            EXPECT_TRUE(log.Get().empty()) << name;
        const std::vector<std::string> calls = d3d12kit::GetCallLog();
        EXPECT_EQ(Since(calls, "ExecuteIndirect") + Since(calls, "Dispatch") + Since(calls, "DrawInstanced"), 0)
            << name;
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
}

// A destroyed buffer's resources, and a resource replaced by data of
// another size, stay alive while their frame may run and go when its slot
// comes round again. A creation that failed prints its line and the next
// write makes the buffer, views included.
TEST_F(D3D12ComputeTest, ResourcesGoWithTheirFrameAndFailedOnesAreMadeAgain)
{
    const ComputeBufferID first = Buffer(16, 4, kAppend);
    ComputeBufferRecordD3D12 record;
    ASSERT_TRUE(FindComputeBuffer(first, record));
    d3d12::Resource* buffer = record.buffer->resource;
    d3d12::Resource* counter = record.counter->resource;
    EXPECT_EQ(m_Core->GetNativeComputeBufferPtr(first), buffer);
    m_Core->SetComputeBufferName(first, "Particles");
    EXPECT_EQ(d3d12kit::GetDebugName(buffer), "Particles");
    m_Core->DestroyComputeBuffer(first);
    EXPECT_FALSE(FindComputeBuffer(first, record));
    EXPECT_EQ(m_Core->GetNativeComputeBufferPtr(first), nullptr);
    EXPECT_EQ(d3d12kit::GetDebugName(buffer), "Particles");
    EXPECT_EQ(d3d12kit::GetDebugName(counter), "ComputeBuffer-4");

    const ComputeBufferID second = Buffer(16, 4, kStructured);
    ASSERT_TRUE(FindComputeBuffer(second, record));
    d3d12::Resource* replaced = record.buffer->resource;
    const std::vector<uint32_t> data(32, 9);
    SetComputeBufferObjectData(*record.buffer, 128, data.data());
    EXPECT_NE(record.buffer->resource, replaced);
    EXPECT_EQ(record.buffer->size, 128u);
    EXPECT_EQ(d3d12kit::GetDebugName(replaced), "ComputeBuffer-64");
    for (int frame = 0; frame < 3; ++frame)
        m_Core->PresentFrame();
    for (d3d12::Resource* gone : {buffer, counter, replaced})
        EXPECT_EQ(d3d12kit::GetDebugName(gone), "");

    d3d12kit::DeviceProfile failing = d3d12kit::GetDeviceProfile();
    failing.failures["CreateCommittedResource"] = static_cast<int32_t>(0x8007000E);
    d3d12kit::SetDeviceProfile(failing);
    testing::internal::CaptureStdout();
    const ComputeBufferID third = Buffer(64, 4, kStructured);
    const std::string printed = testing::internal::GetCapturedStdout();
    failing.failures.clear();
    d3d12kit::SetDeviceProfile(failing);
    EXPECT_NE(printed.find("d3d12: failed to create a compute buffer of size 256 [0x8007000E]\n"), std::string::npos)
        << printed;
    ASSERT_TRUE(FindComputeBuffer(third, record));
    EXPECT_EQ(record.buffer->resource, nullptr);
    Write(third, std::vector<uint32_t>(64, 5));
    EXPECT_NE(record.buffer->resource, nullptr);
    const intptr_t program = Program(dxbcwriter::WriteStructuredStoreComputeProgram());
    Bind(third);
    m_Core->DispatchComputeProgram(program, 1, 1, 1);
    const std::vector<uint32_t> words = Words(third, 64);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(words[i], 3 * i + 1) << i;
}
} // namespace

// The device goes with work still on the GPU: a submitted draw and one
// still recorded, a texture upload, a compute buffer written and dispatched
// over, programs, an index buffer and the uploaded texture queued for
// release, and the window's swap chain with a frame presented. Everything
// the device made is gone once it is destroyed (the kit then holds only the
// fixture's two targets).
TEST_F(D3D12ComputeTest, DestroyingTheDeviceWithWorkInFlightLeavesNoObject)
{
    SwitchResolutionArgs mode;
    mode.window = reinterpret_cast<void*>(0x5150);
    mode.backBufferWidth = mode.width = 64;
    mode.backBufferHeight = mode.height = 48;
    mode.refreshRate = 60;
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionOnD3D12(mode, counts));
    ASSERT_NE(m_Core->GetMainSwapChain()->GetBackBuffer(0), nullptr);
    m_Core->PresentFrame();

    const std::vector<uint8_t> texels(16 * 16 * 4, 0x7F);
    m_Core->UploadTexture2D(55, 2, texels.data(), texels.size(), 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    const ComputeBufferID buffer = Buffer(4096, 4, kStructured);
    Write(buffer, std::vector<uint32_t>(4096, 5u));
    Bind(buffer);
    const intptr_t kernel = Program(dxbcwriter::WriteStructuredStoreComputeProgram());
    ASSERT_NE(kernel, 0);
    m_Core->DispatchComputeProgram(kernel, 4096 / 64, 1, 1);
    GfxBufferDesc desc;
    desc.size = 6;
    desc.target = kBufferTargetIndex;
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* indexBuffer = m_Core->CreateBuffer(desc, indices, 0);
    ASSERT_NE(indexBuffer, nullptr);
    PrepareTriangle();
    m_Core->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 0);
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Submitted, not waited for; a second draw stays in the current list.
    m_Core->Flush();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Core->DeleteBuffer(indexBuffer);
    m_Core->DeleteTexture(55);
    m_Core->SetShadersMainThread(nullptr, nullptr);
    m_Core->DestroyGpuProgram(m_Vertex);
    m_Core->DestroyGpuProgram(m_Pixel);
    m_Core->DestroyComputeProgram(m_Programs.back());
    m_Vertex = m_Pixel = nullptr;
    m_Programs.clear();
    m_Buffers.clear();

    DestroyDevice();
    m_Core = nullptr;
    EXPECT_EQ(GetGfxDeviceD3D12(), nullptr);
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "Resource=2");
    d3d12::ReleaseAndNull(m_Color);
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "Resource=1");
    d3d12::ReleaseAndNull(m_Depth);
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
}
