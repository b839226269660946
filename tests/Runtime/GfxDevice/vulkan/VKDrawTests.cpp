#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImageOperations.h"
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "VulkanTestSupport.h"

namespace
{
#include "VulkanDrawModules.inc"
#include "blitcopy.frag.h"
#include "blitcopy.vert.h"
#include "instanced.vert.h"
#include "sheetcolor.frag.h"

constexpr int32_t kSize = 256;

struct ColorVertex
{
    float position[3];
    float color[4];
};

// A program of two SPIR-V modules (vertex, fragment) on the device's
// program device; its resources are set up by the caller.
template<size_t V, size_t F>
GpuProgramVK* NewTestProgram(const uint32_t (&vertex)[V], const uint32_t (&fragment)[F])
{
    VkDevice device = GetVulkanProgramDevice();
    VkShaderModule modules[kVKProgramStageCount] = {};
    modules[0] = MakeTestShaderModule(device, vertex, sizeof(vertex));
    modules[1] = MakeTestShaderModule(device, fragment, sizeof(fragment));
    return ORVEX_NEW(GpuProgramVK, kMemGfxDevice, device, modules, 0, -1);
}
} // namespace

// A program that passes each vertex's colour through, drawn into a 256 x 256
// RGBA8 render texture that is read back.
class VulkanDrawTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        if (GetTextureIdMap() == nullptr)
        {
            CreateTextureIdMap();
            m_OwnMap = true;
        }
        m_Program = NewTestProgram(kDrawVertexModule, kDrawFragmentModule);
        ASSERT_TRUE(m_Program->SetUpProgramResources(m_Layout));
        m_Program->m_InputBindings[kVertexChannelPosition] = 0;
        m_Program->m_InputBindings[kVertexChannelColor] = 1;
        m_Target = Device().CreateRenderColorSurface(3000, kSize, kSize, 1, 1, kVKDim2D, 0, 0);
        Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
        Device().SetViewport(Rectf(0, 0, kSize, kSize));
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kClearColor, black, 1.0f, 0);
        Device().SetGpuProgramSet(m_Program, &m_Layout, nullptr, 0);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
            for (GfxBuffer* buffer : m_Buffers)
                Device().DeleteBuffer(buffer);
            m_Buffers.clear();
            Device().FinishRendering();
            Device().DestroyRenderSurface(m_Target);
        }
        if (m_Program != nullptr)
            ORVEX_DELETE(m_Program, kMemGfxDevice);
        m_Program = nullptr;
        VulkanDeviceTest::TearDown();
        if (m_OwnMap)
            ReleaseTextureIdMap();
        m_OwnMap = false;
    }
    GfxBuffer* VertexBuffer(const void* data, int32_t size, int32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = stride;
        GfxBuffer* buffer = Device().CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Draws `count` vertices of one stream with the layout; the caller's
    // channel assigns name position and colour unless given.
    void Draw(GfxBuffer* buffer, int32_t stride, const VertexChannelsInfo& layout, uint32_t count,
              uint32_t instances = 1,
              ChannelAssigns channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor))
    {
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = uint32_t(stride);
        DrawBufferRange range;
        range.vertexCount = count;
        range.instanceCount = instances;
        Device().DrawBuffers(nullptr, &stream, 1, &range, 1, Device().GetVertexDeclaration(layout), channels);
    }
    // The target's rows in memory order.
    std::vector<uint8_t> Read() { return Read(m_Target, kSize); }
    std::vector<uint8_t> Read(RenderSurfaceHandle target, int32_t size)
    {
        Device().SwitchCommandBufferMode(kVKModeOutsideRenderPass);
        VKImage& image = *static_cast<RenderSurfaceVK*>(target)->textureImage;
        VKBuffer* buffer = ReadbackImageToBuffer(*Device().GetCurrentCommandBuffer(), image,
                                                 Device().GetBufferMemoryManager(), {0, 0, 0},
                                                 {uint32_t(size), uint32_t(size), 1}, 0, 0);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        Device().FinishRendering();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->Map(1));
        std::vector<uint8_t> pixels(bytes, bytes + buffer->GetSize());
        buffer->Release(Device().GetReleaseQueue());
        return pixels;
    }
    // The compute buffer as the one written buffer of a dispatch: a storage
    // buffer at set 0, binding 0.
    void BindWrittenBuffer(ComputeBufferID id)
    {
        const ComputeBufferID ids[1] = {id};
        const TextureID noTextures[1] = {0};
        const int32_t dimensions[1] = {0};
        const uint32_t words[1] = {1u << 25};
        ComputeResourceUpdate update;
        update.outCount = 1;
        update.outBufferIds = ids;
        update.outTextureIds = noTextures;
        update.outTextureDimensions = dimensions;
        update.outBindPoints = words;
        Device().UpdateComputeResources(update);
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int row)
    {
        return &pixels[size_t(row * kSize + x) * 4];
    }
    static void Dump(const std::vector<uint8_t>& pixels, const char* name)
    {
        const char* folder = std::getenv("ORVEX_VK_DRAW_DUMP");
        if (folder == nullptr)
            return;
        std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    }

    GpuProgramParamLayout m_Layout;
    GpuProgramVK* m_Program = nullptr;
    RenderSurfaceHandle m_Target = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    bool m_OwnMap = false;
};

// The triangles the outside check (vk_draw_check.py) rasterises again.
// Clip-space positions at non-integer pixel positions; memory row 0 is clip
// y -1.
TEST_F(VulkanDrawTest, TrianglesCoverTheirPixelsWithTheirColours)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const ColorVertex vertices[3] = {
        {{-0.71f, -0.83f, 0.5f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {{0.77f, -0.37f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{-0.29f, 0.91f, 0.5f}, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    GfxBuffer* buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    const uint32_t before = Device().GetRecordedStateCommandCount();
    const uint32_t streamsBefore = Device().GetRecordedStreamBindCount();
    Draw(buffer, sizeof(ColorVertex), layout, 3);
    // Scissor, viewport, stencil reference and the pipeline, once; the
    // stream once while the command buffer keeps it, again for another
    // buffer and for the first one after it.
    EXPECT_EQ(Device().GetRecordedStateCommandCount() - before, 4u);
    EXPECT_EQ(Device().GetRecordedStreamBindCount() - streamsBefore, 1u);
    Draw(buffer, sizeof(ColorVertex), layout, 3, 0);
    EXPECT_EQ(Device().GetRecordedStateCommandCount() - before, 4u);
    EXPECT_EQ(Device().GetRecordedStreamBindCount() - streamsBefore, 1u);
    Draw(VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex)), sizeof(ColorVertex), layout, 3);
    Draw(buffer, sizeof(ColorVertex), layout, 3);
    EXPECT_EQ(Device().GetRecordedStreamBindCount() - streamsBefore, 3u);
    const std::vector<uint8_t> interpolated = Read();
    ASSERT_EQ(interpolated.size(), size_t(kSize) * kSize * 4);
    Dump(interpolated, "interpolated.rgba");
    // Near each corner its own colour; outside black; rows in clip-y order.
    const uint8_t* nearRed = Pixel(interpolated, 42, 28);
    EXPECT_GT(nearRed[0], 200);
    EXPECT_LT(nearRed[2], 40);
    const uint8_t* nearBlue = Pixel(interpolated, 92, 238);
    EXPECT_GT(nearBlue[2], 200);
    EXPECT_EQ(Pixel(interpolated, 250, 250)[0], 0);
    EXPECT_EQ(Pixel(interpolated, 5, 250)[2], 0);

    // Positions alone: the colour the stream lacks reads (1, 1, 1, 1), also
    // when the caller's channel assigns leave out the colour the program
    // reads (the pipeline reads the constant buffer, the draw binds it).
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kClearColor, black, 1.0f, 0);
    const float positions[9] = {-0.71f, -0.83f, 0.5f, 0.77f, -0.37f, 0.5f, -0.29f, 0.91f, 0.5f};
    VertexChannelsInfo positionsOnly;
    positionsOnly.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    Draw(VertexBuffer(positions, sizeof(positions), 12), 12, positionsOnly, 3, 1, 1u << kVertexChannelPosition);
    const std::vector<uint8_t> flat = Read();
    ASSERT_EQ(flat.size(), interpolated.size());
    Dump(flat, "flat.rgba");
    size_t covered = 0;
    for (size_t i = 0; i < flat.size(); i += 4)
    {
        const bool white = flat[i] == 255 && flat[i + 1] == 255 && flat[i + 2] == 255;
        const bool dark = flat[i] == 0 && flat[i + 1] == 0 && flat[i + 2] == 0;
        ASSERT_TRUE(white || dark) << i / 4;
        covered += white;
        // The same pixels as the coloured triangle.
        ASSERT_EQ(white, interpolated[i] + interpolated[i + 1] + interpolated[i + 2] != 0) << i / 4;
    }
    EXPECT_GT(covered, 10000u);

    // Assigns that name the colour too draw the same.
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    Device().Clear(kClearColor, black, 1.0f, 0);
    Draw(VertexBuffer(positions, sizeof(positions), 12), 12, positionsOnly, 3);
    EXPECT_TRUE(Read() == flat);
}

// Immediate geometry (the blits' quads) goes through the device's dynamic
// geometry buffer: a quad in two colours covers its pixels, the rest stays
// clear.
TEST_F(VulkanDrawTest, ImmediateQuadsAreDrawn)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    Device().ImmediateBegin(kPrimitiveQuads, (1 << kVertexChannelPosition) | (1 << kVertexChannelColor));
    for (int i = 0; i < 4; ++i)
    {
        // The left edge red, the right edge green.
        Device().ImmediateColor(corners[i][0] < 0.0f ? 1.0f : 0.0f, corners[i][0] < 0.0f ? 0.0f : 1.0f, 0.0f, 1.0f);
        Device().ImmediateVertex(corners[i][0], corners[i][1], 0.5f);
    }
    Device().ImmediateEnd();
    const std::vector<uint8_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kSize) * kSize * 4);
    // Inside: red fading to green from left to right; outside black.
    const uint8_t* left = Pixel(pixels, kSize / 4 + 2, kSize / 2);
    const uint8_t* right = Pixel(pixels, kSize * 3 / 4 - 3, kSize / 2);
    EXPECT_GT(left[0], 240);
    EXPECT_LT(left[1], 16);
    EXPECT_GT(right[1], 240);
    EXPECT_LT(right[0], 16);
    size_t covered = 0;
    for (int row = 0; row < kSize; ++row)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* texel = Pixel(pixels, x, row);
            const bool inside = x >= kSize / 4 && x < kSize * 3 / 4 && row >= kSize / 4 && row < kSize * 3 / 4;
            const bool lit = texel[0] + texel[1] != 0;
            ASSERT_EQ(lit, inside) << x << ", " << row;
            covered += lit;
        }
    EXPECT_EQ(covered, size_t(kSize / 2) * (kSize / 2));
}

// A screenshot reads the back buffer as drawn so far: its rows run from the
// top, so the capture (rows from the bottom) is the image turned over, the
// whole of it or a rectangle. Without an image behind the back buffer (the
// headless device) the capture fails instead of answering black.
TEST_F(VulkanDrawTest, AScreenshotReadsTheBackBuffersPixels)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    std::vector<uint8_t> captured(size_t(kSize) * kSize * 4, 0);
    EXPECT_FALSE(Device().CaptureScreenshot(0, 0, kSize, kSize, captured.data()));

    // The target's image stands in for the back buffer's own; its lower left
    // quarter is drawn (the second rectangle straddles its corner).
    const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, -1.0f}};
    Device().ImmediateBegin(kPrimitiveQuads, (1 << kVertexChannelPosition) | (1 << kVertexChannelColor));
    for (int i = 0; i < 4; ++i)
    {
        Device().ImmediateColor(corners[i][0] < -0.5f ? 1.0f : 0.2f, corners[i][1] < -0.5f ? 0.6f : 0.0f, 0.4f, 1.0f);
        Device().ImmediateVertex(corners[i][0], corners[i][1], 0.5f);
    }
    Device().ImmediateEnd();
    const std::vector<uint8_t> rows = Read();
    RenderSurfaceVK& back = Device().GetBackBufferColor();
    back.ownImage = static_cast<RenderSurfaceVK*>(m_Target)->textureImage;
    struct Case
    {
        int32_t left, bottom, width, height;
    };
    for (const Case& c : {Case{0, 0, kSize, kSize}, Case{kSize / 2 - 20, kSize / 2 - 12, 40, 24}})
    {
        std::vector<uint8_t> read(size_t(c.width) * c.height * 4, 0);
        ASSERT_TRUE(Device().CaptureScreenshot(c.left, c.bottom, c.width, c.height, read.data()));
        size_t lit = 0;
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x)
            {
                const uint8_t* got = &read[(size_t(row) * c.width + x) * 4];
                const uint8_t* want = Pixel(rows, c.left + x, kSize - 1 - (c.bottom + row));
                ASSERT_EQ(std::memcmp(got, want, 4), 0) << c.width << ": " << x << ", " << row;
                lit += got[0] != 0;
            }
        EXPECT_GT(lit, 0u) << c.width;
    }
    back.ownImage = nullptr;
}

// Draws into the faces of a cube target land in the face bound: each face
// gets a whole-face quad of its own colour.
TEST_F(VulkanDrawTest, DrawsLandInTheBoundCubeFace)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    constexpr int32_t kSide = 8;
    RenderSurfaceHandle cube = Device().CreateRenderColorSurface(3100, kSide, kSide, 1, 1, kVKDimCube, 0, 0);
    ASSERT_NE(static_cast<RenderSurfaceVK*>(cube)->textureImage, nullptr);
    const auto faceColor = [](int32_t face) {
        return std::array<float, 3>{float(face + 1) * 0.125f, 1.0f - float(face) * 0.125f, 0.5f};
    };
    for (int32_t face = 0; face < 6; ++face)
    {
        Device().SetRenderTargets(1, &cube, nullptr, 0, face, 0);
        Device().SetViewport(Rectf(0, 0, kSide, kSide));
        const std::array<float, 3> color = faceColor(face);
        Device().ImmediateBegin(kPrimitiveQuads, (1 << kVertexChannelPosition) | (1 << kVertexChannelColor));
        Device().ImmediateColor(color[0], color[1], color[2], 1.0f);
        for (const auto& corner : {std::array<float, 2>{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})
            Device().ImmediateVertex(corner[0], corner[1], 0.5f);
        Device().ImmediateEnd();
    }
    for (int32_t face = 0; face < 6; ++face)
    {
        Device().SetRenderTargets(1, &cube, nullptr, 0, face, 0);
        std::vector<uint8_t> read(size_t(kSide * kSide * 4), 0);
        ASSERT_TRUE(Device().ReadbackImage(0, 0, kSide, kSide, read.data(), kSide * 4, kTexFormatRGBA32));
        const std::array<float, 3> color = faceColor(face);
        for (size_t i = 0; i < read.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_NEAR(read[i + c], color[c] * 255.0f, 1.0f) << "face " << face << " texel " << i / 4;
    }
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    Device().DestroyRenderSurface(cube);
}

TEST_F(VulkanDrawTest, RenderTextureViewportsKeepTheirRowsAndNothingIsDrawnWithoutAProgram)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Render textures keep the engine's rows.
    EXPECT_EQ(Device().RecordedRect(Rectf(0, 0, 256, 100)).y, 0);
    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    const float positions[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    const uint32_t before = Device().GetRecordedStateCommandCount();
    Draw(VertexBuffer(positions, sizeof(positions), 12), 12, layout, 3);
    EXPECT_EQ(Device().GetRecordedStateCommandCount(), before);
    const std::vector<uint8_t> pixels = Read();
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i], 0) << i / 4;
}

// The engine's picture keeps its rows through render textures: a texture
// uploaded bottom row first, copied by the sample's blit programs (which
// turn clip-space y over for Vulkan) into a render texture and from there
// into another one, reads back from both as it was uploaded; a read of some
// rows and a grab of the upper half take the rows the engine counts from
// the bottom.
TEST_F(VulkanDrawTest, RenderTexturesKeepTheEnginesRowsThroughBlitsReadBacksAndGrabs)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    constexpr int32_t kSide = 8;
    // Red: the row (from the bottom); green: the column.
    std::vector<uint8_t> picture(size_t(kSide * kSide * 4));
    for (int32_t row = 0; row < kSide; ++row)
        for (int32_t column = 0; column < kSide; ++column)
        {
            uint8_t* texel = &picture[size_t(row * kSide + column) * 4];
            texel[0] = uint8_t(row * 32 + 16);
            texel[1] = uint8_t(column * 32 + 16);
            texel[2] = 0;
            texel[3] = 255;
        }
    Device().UploadTexture2D(3200, kVKDim2D, picture.data(), picture.size(), kSide, kSide, kTexFormatRGBA32, 1, 0);
    RenderSurfaceHandle first = Device().CreateRenderColorSurface(3201, kSide, kSide, 1, 1, kVKDim2D, 0, 0);
    RenderSurfaceHandle second = Device().CreateRenderColorSurface(3202, kSide, kSide, 1, 1, kVKDim2D, 0, 0);
    RenderSurfaceHandle upper = Device().CreateRenderColorSurface(3203, kSide, kSide / 2, 1, 1, kVKDim2D, 0, 0);

    GpuProgramParamLayout layout;
    const int32_t perDraw =
        layout.AddConstantBuffer("OrvexPerDraw", int32_t(1u << 26), 128, kConstantBufferOrdinary); // vertex stage
    layout.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4, 4, perDraw, nullptr);
    layout.AddMatrixParam("orvex_MatrixVP", 64, 0, 0, 4, 4, perDraw, nullptr);
    const uint32_t textureWord = 1u << 27 | 1u; // fragment stage, set 0, binding 1
    layout.AddTextureParam("_MainTex", int32_t(textureWord), 0, 2, nullptr);
    GpuProgramVK* blit = NewTestProgram(kBlitCopyVertexModule, kBlitCopyFragmentModule);
    ASSERT_TRUE(blit->SetUpProgramResources(layout));
    blit->m_InputBindings[kVertexChannelPosition] = 0;
    blit->m_InputBindings[kVertexChannelTexCoord0] = 1;
    Device().SetGpuProgramSet(blit, &layout, nullptr, 0);
    // The blit's full-screen quad: positions and texture coordinates 0..1.
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(Matrix4x4f());
    Device().SetWorldMatrix(Matrix4x4f());
    const float quad[6][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1},
                              {0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    GfxBuffer* vertices = VertexBuffer(quad, sizeof(quad), 20);
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    const auto copy = [&](TextureID source, RenderSurfaceHandle target)
    {
        Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        Device().SetViewport(Rectf(0, 0, kSide, kSide));
        // The word travels split over the two units.
        const TextureBinding binding = {source, int16_t(textureWord & 0xFFFFu), int16_t(textureWord >> 16), -1};
        Device().SetTextures(1, 1, &binding);
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 20;
        DrawBufferRange range;
        range.vertexCount = 6;
        range.instanceCount = 1;
        Device().DrawBuffers(nullptr, &stream, 1, &range, 1, Device().GetVertexDeclaration(channels),
                             (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0));
    };
    // Rows `first` .. `first + count - 1` of the picture, bottom first.
    const auto rowsOf = [&](int32_t firstRow, int32_t count)
    {
        return std::vector<uint8_t>(picture.begin() + firstRow * kSide * 4,
                                    picture.begin() + (firstRow + count) * kSide * 4);
    };
    const auto readBack = [&](RenderSurfaceHandle target, int32_t y, int32_t rows)
    {
        Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        std::vector<uint8_t> read(size_t(kSide * rows * 4), 0);
        EXPECT_TRUE(Device().ReadbackImage(0, y, kSide, rows, read.data(), kSide * 4, kTexFormatRGBA32));
        return read;
    };
    const auto expectRows = [](const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const char* what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1) << what << ": texel " << i / 4 << " channel " << i % 4;
    };

    copy(3200, first);
    expectRows(readBack(first, 0, kSide), picture, "the texture blitted into a render texture");
    copy(3201, second);
    expectRows(readBack(second, 0, kSide), picture, "that render texture blitted into another one");
    expectRows(readBack(first, 2, 3), rowsOf(2, 3), "rows 2 to 4");
    Device().SetRenderTargets(1, &first, nullptr, 0, -1, 0);
    Device().GrabIntoRenderTexture(upper, nullptr, 0, kSide / 2, kSide, kSide / 2);
    expectRows(readBack(upper, 0, kSide / 2), rowsOf(kSide / 2, kSide / 2), "the grabbed upper half");

    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    Device().FinishRendering();
    ORVEX_DELETE(blit, kMemGfxDevice);
    for (RenderSurfaceHandle surface : {first, second, upper})
    {
        RenderSurfaceHandle handle = surface;
        Device().DestroyRenderSurface(handle);
    }
    Device().DeleteTexture(3200);
}

// A program destroyed right after a draw with it (as the engine's clean-up
// destroys shaders while the frame that drew with them is still recorded)
// waits on the release queue with its pipelines: the recorded draw still
// runs when the frame is submitted, and the program goes once that frame has
// completed.
TEST_F(VulkanDrawTest, ADestroyedProgramOutlivesTheFrameThatDrewWithIt)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    GpuProgramVK* program = NewTestProgram(kDrawVertexModule, kDrawFragmentModule);
    ASSERT_TRUE(program->SetUpProgramResources(m_Layout));
    program->m_InputBindings[kVertexChannelPosition] = 0;
    program->m_InputBindings[kVertexChannelColor] = 1;
    Device().SetGpuProgramSet(program, &m_Layout, nullptr, 0);
    const ColorVertex vertices[3] = {
        {{-1, -1, 0.5f}, {0, 1, 0, 1}}, {{1, -1, 0.5f}, {0, 1, 0, 1}}, {{-1, 1, 0.5f}, {0, 1, 0, 1}}};
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    Draw(VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex)), sizeof(ColorVertex), layout, 3);
    Device().SetGpuProgramSet(m_Program, &m_Layout, nullptr, 0);
    const size_t queued = Device().GetReleaseQueue().GetQueuedCount();
    Device().DestroyGpuProgram(program);
    EXPECT_EQ(Device().GetReleaseQueue().GetQueuedCount(), queued + 1);

    const std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 20, 20)[1], 255) << "the draw recorded before the destruction ran";
    Device().GetReleaseQueue().Collect();
    EXPECT_EQ(Device().GetReleaseQueue().GetQueuedCount(), queued);
}

// Six vertices, two triangles; the argument buffer asks for three from
// vertex 3: only the right one is drawn. An unknown buffer draws nothing.
TEST_F(VulkanDrawTest, AnIndirectDrawTakesItsCountsFromTheArgumentBuffer)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    Device().CreateComputeBuffer(91, 4, 4, kVKComputeBufferIndirectArguments);
    const uint32_t arguments[4] = {3, 1, 3, 0}; // vertices, instances, first vertex, first instance
    Device().SetComputeBufferData(91, arguments, sizeof(arguments), 0);
    const ColorVertex vertices[6] = {
        {{-1, -1, 0.5f}, {1, 0, 0, 1}},        {{0, -1, 0.5f}, {1, 0, 0, 1}},         {{-1, 1, 0.5f}, {1, 0, 0, 1}},
        {{0.25f, -0.5f, 0.5f}, {0, 1, 0, 1}}, {{0.75f, -0.5f, 0.5f}, {0, 1, 0, 1}}, {{0.75f, 0.5f, 0.5f}, {0, 1, 0, 1}}};
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    VertexStreamSource stream;
    stream.buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    stream.stride = sizeof(ColorVertex);
    const ChannelAssigns channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor);
    VertexDeclaration* declaration = Device().GetVertexDeclaration(layout);
    const uint32_t before = Device().GetRecordedStateCommandCount();
    Device().DrawBuffersIndirect(nullptr, &stream, 1, kPrimitiveTriangles, declaration, channels, 92, 0);
    EXPECT_EQ(Device().GetRecordedStateCommandCount(), before) << "no argument buffer: nothing recorded";
    Device().DrawBuffersIndirect(nullptr, &stream, 1, kPrimitiveTriangles, declaration, channels, 91, 0);
    const std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 32, 64)[0], 0) << "the first triangle is skipped";
    EXPECT_EQ(Pixel(pixels, 205, 128)[1], 255) << "the second is drawn";
    Device().DestroyComputeBuffer(91);
}

// The shader layer hands programs with their layouts per stage: the
// Vulkan program of any stage is drawn with; none clears it.
TEST_F(VulkanDrawTest, TheShaderLayersProgramsAndLayoutsReachTheDraws)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    GpuProgram* programs[6] = {};
    const GpuProgramParamLayout* layouts[6] = {};
    programs[1] = m_Program;
    layouts[1] = &m_Layout;
    Device().SetShadersMainThread(programs, layouts);
    EXPECT_EQ(Device().GetCurrentProgram(), m_Program);
    EXPECT_EQ(Device().GetCurrentLayout(), &m_Layout);
    const ColorVertex vertices[3] = {
        {{-1.0f, -1.0f, 0.5f}, {0, 1, 0, 1}}, {{3.0f, -1.0f, 0.5f}, {0, 1, 0, 1}}, {{-1.0f, 3.0f, 0.5f}, {0, 1, 0, 1}}};
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    GfxBuffer* buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    Draw(buffer, sizeof(ColorVertex), layout, 3);
    std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 128, 128)[1], 255);

    const GpuProgram* none[6] = {};
    Device().SetShadersMainThread(const_cast<GpuProgram* const*>(none), layouts);
    EXPECT_EQ(Device().GetCurrentProgram(), nullptr);
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kClearColor, black, 1.0f, 0);
    Draw(buffer, sizeof(ColorVertex), layout, 3);
    pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 128, 128)[1], 0);
}

namespace
{
constexpr uint32_t kVertexUse = 1u << 26;
constexpr uint32_t kFragmentUse = 1u << 27;

// A property source of the tests' own: float, vector and matrix values by
// name (the test name table's ids).
class TestSheet : public ShaderPropertySource
{
public:
    TestSheet& Set(const char* name, ShaderPropertyKind kind, std::vector<float> values)
    {
        m_Entries.push_back({TestIntern(name), kind, std::move(values)});
        return *this;
    }
    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override
    {
        for (const Entry& entry : m_Entries)
            if (entry.name == name && entry.kind == kind)
            {
                out.data = reinterpret_cast<const uint8_t*>(entry.values.data());
                out.count = Count(entry);
                return true;
            }
        return false;
    }
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override
    {
        int32_t count = 0;
        for (const Entry& entry : m_Entries)
            count += entry.kind == kind;
        return count;
    }
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override
    {
        for (const Entry& entry : m_Entries)
            if (entry.kind == kind && index-- == 0)
            {
                arrayLength = Count(entry);
                return entry.name;
            }
        arrayLength = 0;
        return -1;
    }

private:
    struct Entry
    {
        int32_t name;
        ShaderPropertyKind kind;
        std::vector<float> values;
    };
    static int32_t Count(const Entry& entry)
    {
        const size_t floats = entry.kind == kShaderPropertyMatrix ? 16 : entry.kind == kShaderPropertyVector ? 4 : 1;
        return int32_t(entry.values.size() / floats);
    }
    std::vector<Entry> m_Entries;
};

// Runs a test with the test name table behind the device hooks.
class ScopedTestNames
{
public:
    ScopedTestNames() : m_Saved(GetGfxDeviceHooks())
    {
        GfxDeviceHooks hooks = {};
        hooks.internShaderPropertyName = &TestIntern;
        hooks.shaderPropertyNameText = &TestNameText;
        SetGfxDeviceHooks(&hooks);
    }
    ~ScopedTestNames() { SetGfxDeviceHooks(&m_Saved); }

private:
    GfxDeviceHooks m_Saved;
};

template<size_t V, size_t F>
GpuProgramVK* MakeProgram(const uint32_t (&vertex)[V], const uint32_t (&fragment)[F],
                          const GpuProgramParamLayout& layout)
{
    GpuProgramVK* program = NewTestProgram(vertex, fragment);
    EXPECT_TRUE(program->SetUpProgramResources(layout, 256));
    program->m_InputBindings[kVertexChannelPosition] = 0;
    return program;
}

std::vector<float> Translation(float x, float y)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    return std::vector<float>(matrix.m_Data, matrix.m_Data + 16);
}

// Packed values of a layout whose one constant buffer holds `a` first.
std::vector<uint8_t> PackedA(float a)
{
    uint32_t bits;
    std::memcpy(&bits, &a, 4);
    const uint32_t words[] = {kPackedListEnd, 0u | 1u << 16, bits, kPackedListEnd, 0, 0xFFFFFFFFu};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    return std::vector<uint8_t>(bytes, bytes + sizeof(words));
}
} // namespace

// "a > 0.5" decides the fragment stage's specialization constant 0, which
// paints the triangle red: each side of 0.5 has its own pipeline.
TEST_F(VulkanDrawTest, AnExpressionOverAUniformSelectsBetweenTwoPipelines)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    ScopedTestNames names;
    GpuProgramParamLayout layout;
    layout.AddVectorParam(ExpressionName("a > 0.5").c_str(), int32_t(0 | kFragmentUse), 0, 0, 1, -1, nullptr);
    const int32_t globals = layout.AddConstantBuffer("Globals", int32_t(kFragmentUse), 32, kConstantBufferOrdinary);
    layout.AddVectorParam("a", 16, 0, 0, 1, globals, nullptr);
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    GpuProgramVK* program = MakeProgram(kDrawVertexModule, kDrawFragmentModule, layout);
    program->m_InputBindings[kVertexChannelColor] = 1;

    const std::vector<uint8_t> low = PackedA(0.25f);
    Device().SetGpuProgramSet(program, &layout, low.data(), low.size());
    EXPECT_EQ(Device().GetPipelineKey().expressionMask, 0u);
    const ColorVertex vertices[3] = {
        {{-1.0f, -1.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{3.0f, -1.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{-1.0f, 3.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    GfxBuffer* buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    Draw(buffer, sizeof(ColorVertex), channels, 3);
    std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 128, 128)[0], 0);
    EXPECT_EQ(Pixel(pixels, 128, 128)[1], 255);

    ShaderParameterPack pack(kMemTempAlloc);
    const std::vector<uint8_t> high = PackedA(0.75f);
    dynamic_array<uint8_t>& packed = pack.BeginStage(0).values;
    packed.resize_uninitialized(high.size());
    std::memcpy(packed.data(), high.data(), high.size());
    Device().ApplyShaderParameters(&pack);
    EXPECT_EQ(Device().GetPipelineKey().expressionMask, 1u);
    Draw(buffer, sizeof(ColorVertex), channels, 3);
    pixels = Read();
    EXPECT_EQ(Pixel(pixels, 128, 128)[0], 255);
    EXPECT_EQ(Pixel(pixels, 128, 128)[1], 0);
    EXPECT_EQ(program->GetPipelines().GetCount(), 2u);

    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    Device().FinishRendering();
    Device().DestroyGpuProgram(program);
}

// The material's values come with the program; a property sheet applied
// after them overrides the colour it holds for the next draws, and the
// value it lacks keeps the material's. Without a program a sheet does
// nothing.
TEST_F(VulkanDrawTest, APropertySheetOverridesTheMaterialsValuesOfTheNextDraws)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    ScopedTestNames names;
    GpuProgramParamLayout layout;
    const int32_t material = layout.AddConstantBuffer("Material", int32_t(kFragmentUse), 32, kConstantBufferOrdinary);
    layout.AddVectorParam("_Color", 0, 0, 0, 4, material, nullptr);
    layout.AddVectorParam("_Blue", 16, 0, 0, 1, material, nullptr);
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    GpuProgramVK* program = MakeProgram(kDrawVertexModule, kSheetColorFragmentModule, layout);
    program->m_InputBindings[kVertexChannelColor] = 1;

    // As the shader layer sets a pass: the programs, then the material's
    // values packed by the layout.
    GpuProgram* programs[kShaderParameterStageCount] = {program};
    const GpuProgramParamLayout* layouts[kShaderParameterStageCount] = {&layout};
    Device().SetShadersMainThread(programs, layouts);
    TestSheet materialValues;
    materialValues.Set("_Color", kShaderPropertyVector, {1, 0, 0, 1}).Set("_Blue", kShaderPropertyFloat, {0.5f});
    ShaderParameterPack pack(kMemTempAlloc);
    layout.PrepareValues(materialValues, pack.BeginStage(0).values);
    Device().ApplyShaderParameters(&pack);

    const ColorVertex vertices[3] = {
        {{-1.0f, -1.0f, 0.5f}, {0, 0, 0, 1}}, {{3.0f, -1.0f, 0.5f}, {0, 0, 0, 1}}, {{-1.0f, 3.0f, 0.5f}, {0, 0, 0, 1}}};
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    GfxBuffer* buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    const auto drawn = [&] {
        Draw(buffer, sizeof(ColorVertex), channels, 3);
        const std::vector<uint8_t> pixels = Read();
        EXPECT_FALSE(pixels.empty());
        return pixels.empty() ? std::array<int, 3>{-1, -1, -1}
                              : std::array<int, 3>{Pixel(pixels, 128, 128)[0], Pixel(pixels, 128, 128)[1],
                                                   Pixel(pixels, 128, 128)[2]};
    };
    std::array<int, 3> color = drawn();
    EXPECT_EQ(color[0], 255);
    EXPECT_EQ(color[1], 0);
    EXPECT_NEAR(color[2], 128, 1);

    TestSheet block;
    block.Set("_Color", kShaderPropertyVector, {0, 1, 0, 1});
    Device().ApplyPropertySheet(block);
    color = drawn();
    EXPECT_EQ(color[0], 0) << "the sheet's colour, not the material's";
    EXPECT_EQ(color[1], 255);
    EXPECT_NEAR(color[2], 128, 1) << "the value the sheet lacks keeps the material's";

    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    Device().ApplyPropertySheet(block);
    Device().FinishRendering();
    Device().DestroyGpuProgram(program);
}

// Three instances of one quad in one draw, each placed by its matrix and
// coloured by its colour from the per-instance arrays: three 32 x 32
// squares at the three places in the three colours, nothing else. Drawn as
// two ranges (one instance from 0, two from 1), with or without indices, the
// pixels are the same; a later upload of the colours alone recolours them in
// place.
TEST_F(VulkanDrawTest, InstancedDrawsReadEachInstancesDataFromThePerInstanceArrays)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    ScopedTestNames names;
    GpuProgramParamLayout layout;
    const int32_t instancing =
        layout.AddConstantBuffer("Instancing", int32_t(kVertexUse), 320, kConstantBufferPerInstance);
    layout.AddMatrixParam("orvex_ObjectToWorldArray", 0, 4, 0, 4, 4, instancing, nullptr);
    layout.AddVectorParam("_Color", 256, 4, 0, 4, instancing, nullptr);
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    GpuProgramVK* program = MakeProgram(kInstancedVertexModule, kDrawFragmentModule, layout);
    Device().SetGpuProgramSet(program, &layout, nullptr, 0);

    // 32 x 32 pixels around the origin.
    const float h = 0.125f;
    const float quad[18] = {-h, -h, 0.5f, h, -h, 0.5f, h, h, 0.5f, -h, -h, 0.5f, h, h, 0.5f, -h, h, 0.5f};
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    VertexStreamSource stream;
    stream.buffer = VertexBuffer(quad, sizeof(quad), 12);
    stream.stride = 12;
    VertexDeclaration* declaration = Device().GetVertexDeclaration(channels);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    GfxBufferDesc desc;
    desc.size = sizeof(indices);
    desc.target = 2; // indices
    GfxBuffer* indexBuffer = Device().CreateBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    const auto draw = [&](std::vector<DrawBufferRange> ranges, GfxBuffer* indexed = nullptr) {
        Device().DrawBuffers(indexed, &stream, 1, ranges.data(), int32_t(ranges.size()), declaration,
                             1u << kVertexChannelPosition);
    };
    const auto range = [](uint32_t instances, uint32_t first) {
        DrawBufferRange r;
        r.vertexCount = 6;
        r.indexCount = 6;
        r.instanceCount = instances;
        r.firstInstance = first;
        return r;
    };
    const float places[3][2] = {{-0.5f, -0.5f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
    std::vector<float> matrices;
    for (const auto& place : places)
    {
        const std::vector<float> m = Translation(place[0], place[1]);
        matrices.insert(matrices.end(), m.begin(), m.end());
    }
    TestSheet sheet;
    sheet.Set("orvex_ObjectToWorldArray", kShaderPropertyMatrix, matrices)
        .Set("_Color", kShaderPropertyVector, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    Device().SetInstanceData(sheet);
    draw({range(3, 0)});
    const std::vector<uint8_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kSize) * kSize * 4);
    Dump(pixels, "instanced.rgba");
    // Square i covers pixels [48 + 64 i, 80 + 64 i) in x and in rows.
    const auto expectSquares = [&](const std::vector<uint8_t>& image, const int (&channelOf)[3], int squares = 3) {
        size_t lit = 0;
        for (int row = 0; row < kSize; ++row)
            for (int x = 0; x < kSize; ++x)
            {
                const uint8_t* texel = Pixel(image, x, row);
                int square = -1;
                for (int i = 0; i < squares; ++i)
                    if (x >= 48 + 64 * i && x < 80 + 64 * i && row >= 48 + 64 * i && row < 80 + 64 * i)
                        square = i;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(texel[c], square >= 0 && channelOf[square] == c ? 255 : 0)
                        << "pixel " << x << ", " << row << " channel " << c;
                lit += square >= 0;
            }
        EXPECT_EQ(lit, size_t(squares) * 32u * 32u);
    };
    expectSquares(pixels, {0, 1, 2});

    const float black[4] = {0, 0, 0, 1};
    for (GfxBuffer* indexed : {static_cast<GfxBuffer*>(nullptr), indexBuffer})
    {
        Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
        Device().Clear(kClearColor, black, 1.0f, 0);
        // A range's first instance does not move the instance index (callers
        // give programs their base instance as a value): the second range's
        // two instances are elements 0 and 1 again.
        draw({range(1, 0), range(2, 1)}, indexed);
        SCOPED_TRACE(indexed != nullptr ? "indexed" : "not indexed");
        expectSquares(Read(), {0, 1, 2}, 2);
    }

    TestSheet recolored;
    recolored.Set("_Color", kShaderPropertyVector, {0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1});
    Device().SetInstanceData(recolored);
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    Device().Clear(kClearColor, black, 1.0f, 0);
    draw({range(3, 0)});
    expectSquares(Read(), {2, 0, 1});

    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    Device().FinishRendering();
    Device().DestroyGpuProgram(program);
}

// Indices start at the range's byte offset / 2 and add its base vertex; no
// instances means one. The first three indices would cover the left half,
// the ones from byte 12 on the right half.
TEST_F(VulkanDrawTest, IndexedRangesStartAtHalfTheirByteOffset)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const ColorVertex vertices[7] = {
        {{9.0f, 9.0f, 0.5f}, {0, 0, 0, 1}}, // moved past by the base vertex
        {{-1.0f, -1.0f, 0.5f}, {1, 1, 1, 1}}, {{0.0f, -1.0f, 0.5f}, {1, 1, 1, 1}},
        {{-1.0f, 1.0f, 0.5f}, {1, 1, 1, 1}},  {{0.0f, 1.0f, 0.5f}, {1, 1, 1, 1}},
        {{1.0f, -1.0f, 0.5f}, {1, 1, 1, 1}},  {{1.0f, 1.0f, 0.5f}, {1, 1, 1, 1}},
    };
    // Relative to vertex 1: left half 0 1 2 / 1 3 2, right half 1 4 3 / 4 5 3.
    const uint16_t indices[12] = {0, 1, 2, 1, 3, 2, 1, 4, 3, 4, 5, 3};
    GfxBufferDesc desc;
    desc.size = sizeof(indices);
    desc.target = 2; // indices
    GfxBuffer* indexBuffer = Device().CreateBuffer(desc, indices, 0);
    m_Buffers.push_back(indexBuffer);
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    VertexStreamSource stream;
    stream.buffer = VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    stream.stride = sizeof(ColorVertex);
    DrawBufferRange range;
    range.firstIndexByte = 12;
    range.indexCount = 6;
    range.baseVertex = 1;
    range.instanceCount = 0;
    const ChannelAssigns channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor);
    const uint32_t streamsBefore = Device().GetRecordedStreamBindCount();
    Device().DrawBuffers(indexBuffer, &stream, 1, &range, 1, Device().GetVertexDeclaration(layout), channels);
    // The stream and the indices once: the second draw of the same mesh
    // binds nothing again.
    EXPECT_EQ(Device().GetRecordedStreamBindCount() - streamsBefore, 2u);
    Device().DrawBuffers(indexBuffer, &stream, 1, &range, 1, Device().GetVertexDeclaration(layout), channels);
    EXPECT_EQ(Device().GetRecordedStreamBindCount() - streamsBefore, 2u);
    const std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    for (int row : {3, 128, 252})
    {
        EXPECT_EQ(Pixel(pixels, 64, row)[0], 0) << row;
        EXPECT_EQ(Pixel(pixels, 192, row)[0], 255) << row;
    }
}

// Geometry written into chunks of the device's dynamic geometry buffer: a
// second chunk of the frame follows the first in the same Vulkan buffer, and
// both draw where they were written. Quads become two triangles.
TEST_F(VulkanDrawTest, DynamicGeometryChunksDrawWhatWasWrittenIntoThem)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    DynamicGeometryBuffer* dynamic = Device().GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic, nullptr);
    dynamic->AdvanceFrame(7);
    dynamic->BeginFrame(7);
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    VertexDeclaration* declaration = Device().GetVertexDeclaration(layout);
    const ChannelAssigns channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor);
    // Left: a red triangle over the whole left half; right: a green quad.
    const ColorVertex left[3] = {{{-1, -1, 0.5f}, {1, 0, 0, 1}}, {{0, -1, 0.5f}, {1, 0, 0, 1}},
                                 {{-1, 1, 0.5f}, {1, 0, 0, 1}}};
    const ColorVertex right[4] = {{{0.25f, -0.5f, 0.5f}, {0, 1, 0, 1}}, {{0.75f, -0.5f, 0.5f}, {0, 1, 0, 1}},
                                  {{0.75f, 0.5f, 0.5f}, {0, 1, 0, 1}}, {{0.25f, 0.5f, 0.5f}, {0, 1, 0, 1}}};
    DynamicGeometryChunk first;
    ASSERT_TRUE(dynamic->GetChunk(sizeof(ColorVertex), 3, 0, kPrimitiveTriangles, first));
    std::memcpy(first.vertices, left, sizeof(left));
    dynamic->ReleaseChunk(first, 3, 0);
    dynamic->DrawChunk(first, channels, layout.GetChannelMask(), declaration, nullptr, 0);
    DynamicGeometryChunk second;
    ASSERT_TRUE(dynamic->GetChunk(sizeof(ColorVertex), 4, 0, kPrimitiveQuads, second));
    std::memcpy(second.vertices, right, sizeof(right));
    dynamic->ReleaseChunk(second, 4, 0);
    dynamic->DrawChunk(second, channels, layout.GetChannelMask(), declaration, nullptr, 0);
    EXPECT_EQ(static_cast<DynamicGeometryBufferVK*>(dynamic)->GetVertexBufferCount(), 1u);

    const std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 20, 20)[0], 255);
    EXPECT_EQ(Pixel(pixels, 20, 20)[1], 0);
    EXPECT_EQ(Pixel(pixels, 190, 128)[1], 255) << "inside the quad";
    EXPECT_EQ(Pixel(pixels, 170, 70)[1], 255) << "in the quad's other triangle";
    EXPECT_EQ(Pixel(pixels, 240, 128)[1], 0);
}

// A kernel that writes i * i + 7 into element i of a compute buffer, read
// back and compared with the same values computed here. The kernel uses set
// 0 alone: one set layout.
TEST_F(VulkanDrawTest, AKernelFillsABufferThatReadsBackAsComputedHere)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const intptr_t handle = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(kFillComputeModule),
                                                          sizeof(kFillComputeModule));
    ASSERT_NE(handle, 0);
    ComputeProgramVK* program = reinterpret_cast<ComputeProgramVK*>(handle);
    // The compute shader's bind points: one written storage buffer.
    const uint32_t written[1] = {1u << 25};
    ComputeKernelResources resources;
    resources.outCount = 1;
    resources.outBindPoints = written;
    Device().QueryComputeProgramInfo(handle, resources);
    const VKComputeBindingDesc desc = program->GetBindingDesc();
    EXPECT_EQ(desc.setMask, 1u);
    EXPECT_EQ(desc.bindingMasks[0], 1u);
    EXPECT_EQ(desc.types[0][0], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    constexpr uint32_t kCount = 256;
    Device().CreateComputeBuffer(77, kCount, 4, 0);
    const std::vector<uint32_t> zeros(kCount, 0);
    Device().SetComputeBufferData(77, zeros.data(), zeros.size() * 4, 0);

    BindWrittenBuffer(77);
    Device().DispatchComputeProgram(handle, kCount / 64, 1, 1);
    EXPECT_EQ(program->GetSetCount(), 1u);

    std::vector<uint32_t> values(kCount, 0);
    Device().GetComputeBufferData(77, values.data(), values.size() * 4, 0);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], i * i + 7u) << i;

    // The group counts from an argument buffer, past its first word: two
    // groups fill the first half only. A missing buffer dispatches nothing.
    Device().SetComputeBufferData(77, zeros.data(), zeros.size() * 4, 0);
    Device().CreateComputeBuffer(79, 4, 4, kVKComputeBufferIndirectArguments);
    const uint32_t groups[4] = {99, 2, 1, 1};
    Device().SetComputeBufferData(79, groups, sizeof(groups), 0);
    BindWrittenBuffer(77);
    Device().DispatchComputeProgramIndirect(handle, 80, 0);
    Device().DispatchComputeProgramIndirect(handle, 79, 4);
    Device().GetComputeBufferData(77, values.data(), values.size() * 4, 0);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], i < 128 ? i * i + 7u : 0u) << i;
    Device().DestroyComputeBuffer(79);
    Device().DestroyComputeBuffer(77);
    intptr_t destroyed = handle;
    Device().DestroyComputeProgram(destroyed);

    // Sets 0 and 2 (the kernel's buffer is in set 0): set 1 gets an empty layout.
    intptr_t gaps = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(kFillComputeModule),
                                                  sizeof(kFillComputeModule));
    ComputeProgramVK* gapped = reinterpret_cast<ComputeProgramVK*>(gaps);
    VKComputeBindingDesc third = desc;
    third.setMask = 0b101;
    third.bindingMasks[2] = 1;
    third.types[2][0] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    EXPECT_NE(gapped->GetPipeline(third), VK_NULL_HANDLE);
    EXPECT_EQ(gapped->GetSetCount(), 3u);
    for (int set = 0; set < 3; ++set)
        EXPECT_NE(gapped->GetSetLayout(set), VK_NULL_HANDLE) << set;
    EXPECT_EQ(gapped->GetDescriptorCounts(1)[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER], 0u);
    Device().DestroyComputeProgram(gaps);
}

// Constant data of a dispatch goes through the constant ring: the kernel
// computes i * scale + bias with the two words given for this dispatch.
TEST_F(VulkanDrawTest, DispatchConstantsReachTheKernel)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const intptr_t handle = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(kScaleComputeModule),
                                                          sizeof(kScaleComputeModule));
    ASSERT_NE(handle, 0);
    // The written buffer at binding 0 and the constant buffer at binding 1
    // (constant buffer 0 of the shader; buffer 1 is not the kernel's).
    const uint32_t written[1] = {1u << 25};
    const int32_t constantBinds[2] = {1, -1};
    ComputeKernelResources resources;
    resources.cbCount = 2;
    resources.cbBindPoints = constantBinds;
    resources.outCount = 1;
    resources.outBindPoints = written;
    Device().QueryComputeProgramInfo(handle, resources);
    const VKComputeBindingDesc& desc = reinterpret_cast<ComputeProgramVK*>(handle)->GetBindingDesc();
    EXPECT_EQ(desc.bindingMasks[0], 0b11u);
    EXPECT_EQ(desc.types[0][1], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    // The slot's identifiers: the data itself goes through the constant ring.
    void* identifiers[2] = {};
    const uint32_t cbSizes[2] = {16, 16};
    Device().CreateComputeConstantBuffers(2, cbSizes, identifiers);
    EXPECT_EQ(identifiers[0], reinterpret_cast<void*>(intptr_t(1)));
    EXPECT_EQ(identifiers[1], reinterpret_cast<void*>(intptr_t(2)));
    constexpr uint32_t kCount = 128;
    Device().CreateComputeBuffer(78, kCount, 4, 0);

    const uint32_t constants[6] = {0xDEAD, 0xBEEF, 3, 11, 0, 0}; // the kernel's block from byte 8
    const uint32_t sizes[2] = {16, 16};
    const uint32_t offsets[2] = {8, 0};
    const int32_t binds[2] = {1, -1};
    ComputeConstantBufferUpdate constantsUpdate;
    constantsUpdate.count = 2;
    constantsUpdate.dataSize = sizeof(constants);
    constantsUpdate.data = reinterpret_cast<const uint8_t*>(constants);
    constantsUpdate.sizes = sizes;
    constantsUpdate.offsets = offsets;
    constantsUpdate.bindPoints = binds;
    Device().UpdateComputeConstantBuffers(constantsUpdate);
    BindWrittenBuffer(78);
    Device().DispatchComputeProgram(handle, kCount / 64, 1, 1);

    std::vector<uint32_t> values(kCount, 0);
    Device().GetComputeBufferData(78, values.data(), values.size() * 4, 0);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], i * 3 + 11) << i;
    Device().DestroyComputeBuffer(78);
    intptr_t destroyed = handle;
    Device().DestroyComputeProgram(destroyed);
}

// A fragment program that counts its fragments into a random-write buffer
// (entry 1 of the table, the program's random-write binding 1): two draws
// of the left half count its pixels twice, the second draw after a barrier
// on what the first wrote. Each draw makes the model-view matrix again
// after a world or view change.
TEST_F(VulkanDrawTest, ARandomWriteBufferCountsTheFragmentsOfEachDraw)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    GpuProgramVK* program = NewTestProgram(kDrawVertexModule, kHitsFragmentModule);
    GpuProgramParamLayout layout;
    // A storage buffer at set 0, binding 0, used by the fragment stage.
    layout.randomWriteTargets.push_back({0, int32_t((1u << 25) | (1u << 27)), 1, 0});
    ASSERT_TRUE(program->SetUpProgramResources(layout));
    program->m_InputBindings[kVertexChannelPosition] = 0;
    program->m_InputBindings[kVertexChannelColor] = 1;

    // Only a set identifier inside the table raises the flag.
    EXPECT_FALSE(Device().HasRandomWriteTargets());
    Device().SetRandomWriteTargetBuffer(1, 0);
    Device().SetRandomWriteTargetBuffer(8, 91);
    Device().SetRandomWriteTargetTexture(-1, 91);
    EXPECT_FALSE(Device().HasRandomWriteTargets());
    Device().CreateComputeBuffer(91, 1, 4, 0);
    const uint32_t zero = 0;
    Device().SetComputeBufferData(91, &zero, 4, 0);
    Device().SetRandomWriteTargetBuffer(1, 91);
    EXPECT_TRUE(Device().HasRandomWriteTargets());

    Matrix4x4f view;
    view.SetIdentity();
    view.m_Data[12] = 2.0f;
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[13] = 3.0f;
    Device().SetViewMatrix(view);
    Device().SetWorldMatrix(world);

    Device().SetGpuProgramSet(program, &layout, nullptr, 0);
    const ColorVertex half[6] = {{{-1, -1, 0.5f}, {1, 0, 0, 1}}, {{0, -1, 0.5f}, {1, 0, 0, 1}},
                                 {{0, 1, 0.5f}, {1, 0, 0, 1}},   {{-1, -1, 0.5f}, {1, 0, 0, 1}},
                                 {{0, 1, 0.5f}, {1, 0, 0, 1}},   {{-1, 1, 0.5f}, {1, 0, 0, 1}}};
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
    GfxBuffer* buffer = VertexBuffer(half, sizeof(half), sizeof(ColorVertex));
    Draw(buffer, sizeof(ColorVertex), channels, 6);
    GfxDeviceState state;
    Device().SaveState(state);
    EXPECT_FALSE(state.worldViewDirty);
    EXPECT_EQ(state.worldViewMatrix.m_Data[12], 2.0f);
    EXPECT_EQ(state.worldViewMatrix.m_Data[13], 3.0f);
    Draw(buffer, sizeof(ColorVertex), channels, 6);
    // The fragment stage last read and wrote it.
    const VKComputeBuffer* counted = Device().FindComputeBuffer(91);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->buffer->access.stage, VkPipelineStageFlags(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    EXPECT_EQ(counted->buffer->access.access, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT));

    uint32_t hits = 0;
    Device().GetComputeBufferData(91, &hits, 4, 0);
    EXPECT_EQ(hits, 2u * (kSize / 2) * kSize);
    const std::vector<uint8_t> pixels = Read();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Pixel(pixels, 64, 128)[0], 255);
    EXPECT_EQ(Pixel(pixels, 192, 128)[0], 0);

    Device().ClearRandomWriteTargets();
    EXPECT_FALSE(Device().HasRandomWriteTargets());
    Device().SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    Device().FinishRendering();
    Device().DestroyComputeBuffer(91);
    ORVEX_DELETE(program, kMemGfxDevice);
}

// Rows of the back buffer count from the top: a 600-high back buffer (the
// device's back-buffer record takes the size of the surface it is given)
// records a viewport at y 0, height 100 at y 500; render textures keep the
// engine's rows.
TEST_F(VulkanDrawTest, TheBackBufferMirrorsRectanglesInItsHeight)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    RenderSurfaceBase tall = {};
    tall.width = 800;
    tall.height = 600;
    tall.samples = 1;
    tall.dimension = kVKDim2D;
    tall.colorSurface = 1;
    Device().SetBackBufferColorDepthSurface(&tall, nullptr);
    Device().SetRenderTargets(0, nullptr, nullptr, 0, -1, 0);
    struct Case
    {
        Rectf rect;
        int32_t y;
    };
    const Case cases[] = {
        {Rectf(0, 0, 800, 100), 500},
        {Rectf(0, 500, 800, 100), 0},
        {Rectf(0, 550, 800, 100), 0}, // above the top: clamped at row 0
        {Rectf(0, -50, 800, 100), 500}, // below the bottom: y counts from 0
    };
    for (const Case& item : cases)
    {
        const VKRect recorded = Device().RecordedRect(item.rect);
        EXPECT_EQ(recorded.y, item.y) << item.rect.y;
        EXPECT_EQ(recorded.height, 100);
    }
    Device().SetRenderTargets(1, &m_Target, nullptr, 0, -1, 0);
    EXPECT_EQ(Device().RecordedRect(Rectf(0, 0, 256, 100)).y, 0);
}

// A kernel reads a texture through a predefined sampler (a sampler entry on
// the texture's binding) and writes the inverted colours into a
// random-write render texture, which reads back. Its set layouts come from
// the compute shader's bind points: the written image at binding 0, the
// texture at binding 1.
TEST_F(VulkanDrawTest, AKernelReadsATextureAndWritesAStorageImage)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const intptr_t handle = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(kInvertComputeModule),
                                                          sizeof(kInvertComputeModule));
    ASSERT_NE(handle, 0);
    const int32_t textureBinds[1] = {1};
    const uint32_t writtenBinds[1] = {0};
    ComputeKernelResources resources;
    resources.textureCount = 1;
    resources.textureBindPoints = textureBinds;
    resources.outCount = 1;
    resources.outBindPoints = writtenBinds;
    Device().QueryComputeProgramInfo(handle, resources);
    const VKComputeBindingDesc& desc = reinterpret_cast<ComputeProgramVK*>(handle)->GetBindingDesc();
    EXPECT_EQ(desc.types[0][0], VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    EXPECT_EQ(desc.types[0][1], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);

    constexpr int32_t kSide = 4;
    uint8_t texels[kSide * kSide * 4];
    for (size_t i = 0; i < sizeof(texels); ++i)
        texels[i] = uint8_t(i * 13 + 5);
    Device().UploadTexture2D(3200, kVKDim2D, texels, sizeof(texels), kSide, kSide, kTexFormatRGBA32, 1, 0);
    RenderSurfaceHandle target = Device().CreateRenderColorSurface(3201, kSide, kSide, 1, 1, kVKDim2D, 0, 0x10);
    ASSERT_NE(target, nullptr);

    const TextureID read[1] = {3200};
    const int32_t dimensions[1] = {kVKDim2D};
    const uint32_t samplers[1] = {(0u << 16) | 1u};
    const ComputeBufferID noBuffers[1] = {0};
    const TextureID written[1] = {3201};
    const uint32_t writtenWords[1] = {0u | kComputeBindPointTextureBit};
    ComputeResourceUpdate update;
    update.textureCount = 1;
    update.textureIds = read;
    update.textureDimensions = dimensions;
    update.textureBindPoints = textureBinds;
    update.samplerCount = 1;
    update.samplers = samplers;
    update.outCount = 1;
    update.outBufferIds = noBuffers;
    update.outTextureIds = written;
    update.outTextureDimensions = dimensions;
    update.outBindPoints = writtenWords;
    Device().UpdateComputeResources(update);
    Device().DispatchComputeProgram(handle, 1, 1, 1);

    const std::vector<uint8_t> pixels = Read(target, kSide);
    ASSERT_EQ(pixels.size(), sizeof(texels));
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], i % 4 == 3 ? 255 : 255 - texels[i]) << i;

    Device().DestroyRenderSurface(target);
    Device().DeleteTexture(3200);
    intptr_t destroyed = handle;
    Device().DestroyComputeProgram(destroyed);
}

// The binding description of a kernel from its bind points.
TEST(VulkanComputeBindingDesc, EachKindOfBindPointGetsItsDescriptorType)
{
    const int32_t constants[3] = {-1, int32_t((2u << 16) | 3u), 5};
    const int32_t textures[2] = {4, 5}; // binding 5 is the constant buffer's already
    const int32_t read[3] = {6, int32_t((1u << 23) | 7u), int32_t((1u << 23) | (1u << 25) | 8u)};
    const uint32_t written[5] = {9u, (1u << 25) | 10u, (1u << 25) | 12u, 16u, (4u << 16) | 1u};
    ComputeBufferCounter counters[5] = {};
    counters[1].bindpoint = 11;
    ComputeKernelResources resources;
    resources.cbCount = 3;
    resources.cbBindPoints = constants;
    resources.textureCount = 2;
    resources.textureBindPoints = textures;
    resources.inBufferCount = 3;
    resources.inBufferBindPoints = read;
    resources.outCount = 5;
    resources.outBindPoints = written;
    resources.outCounters = counters;
    const VKComputeBindingDesc desc = MakeVKComputeBindingDesc(resources);
    EXPECT_EQ(desc.setMask, 0b101u) << "binding 16 and set 4 are left out";
    EXPECT_EQ(desc.bindingMasks[2], 1u << 3);
    EXPECT_EQ(desc.types[2][3], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    EXPECT_EQ(desc.bindingMasks[0], 0b1'1111'1111'0000u) << "bindings 4 to 12";
    const int32_t expected[9] = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,         VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
                                 VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,   VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,         VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
    for (int binding = 4; binding <= 12; ++binding)
        EXPECT_EQ(desc.types[0][binding], expected[binding - 4]) << binding;
    // Binding 11 is the counter of the buffer at 10; the buffer at 12 has
    // none, so binding 13 stays free.
    EXPECT_EQ(desc.bindingMasks[0] & (1u << 13), 0u);
}

namespace
{
// One graphics job: its triangle, and whether it was drawn on a context
// device.
struct TriangleJob : GfxDeviceAsyncContext
{
    GfxBuffer* buffer = nullptr;
    bool onContextDevice = false;
};
struct TriangleJobScene
{
    GpuProgramVK* program;
    const GpuProgramParamLayout* layout;
    VertexDeclaration* declaration;
};

void DrawTriangleJob(GfxDeviceAsyncContext* context, void* userData)
{
    const TriangleJobScene& scene = *static_cast<const TriangleJobScene*>(userData);
    TriangleJob& job = static_cast<TriangleJob&>(*context);
    GfxDeviceVKBase& device = static_cast<GfxDeviceVKBase&>(*context->device);
    job.onContextDevice = device.IsContextDevice();
    device.SetGpuProgramSet(scene.program, scene.layout, nullptr, 0);
    VertexStreamSource stream;
    stream.buffer = job.buffer;
    stream.stride = sizeof(ColorVertex);
    DrawBufferRange range;
    range.vertexCount = 3;
    const ChannelAssigns channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor);
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, scene.declaration, channels);
}

bool s_GraphicsJobsForTest = false;
} // namespace

// The same frame with graphics jobs on (each job on a context device, on a
// job thread) and off (the jobs in order on the core device): the core
// device draws, three jobs draw overlapping triangles, the core device
// draws again in the same pass.
class VulkanDrawJobTest : public VulkanDrawTest
{
protected:
    void SetUp() override
    {
        if (!IsJobSystemCreated())
        {
            CreateJobSystem("Vulkan Draw Jobs", "Worker Thread", 3);
            m_OwnJobs = true;
        }
    }
    void TearDown() override
    {
        VulkanDrawTest::TearDown();
        if (m_OwnJobs)
            ShutdownJobSystem();
    }
    // The device with or without graphics jobs and the fixture's program
    // and target.
    void Start(bool graphicsJobs)
    {
        const GfxDeviceHooks saved = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = saved;
        s_GraphicsJobsForTest = graphicsJobs;
        hooks.getGraphicsJobs = [] { return s_GraphicsJobsForTest; };
        hooks.processorCount = [] { return int32_t(2); };
        SetGfxDeviceHooks(&hooks);
        VulkanDrawTest::SetUp();
        SetGfxDeviceHooks(&saved);
    }
    GfxBuffer* Triangle(float x, float y, float size, float r, float g, float b)
    {
        const ColorVertex vertices[3] = {
            {{x, y, 0.5f}, {r, g, b, 1.0f}},
            {{x + size, y, 0.5f}, {r, g, b, 1.0f}},
            {{x, y + size, 0.5f}, {r, g, b, 1.0f}},
        };
        return VertexBuffer(vertices, sizeof(vertices), sizeof(ColorVertex));
    }
    std::vector<uint8_t> DrawFrame(bool graphicsJobs)
    {
        Start(graphicsJobs);
        if (m_Device == nullptr)
            return {};
        EXPECT_EQ(Device().UsesNativeGraphicsJobs(), graphicsJobs);
        VertexChannelsInfo layout;
        layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatFloat, 4};
        Draw(Triangle(-1.0f, -1.0f, 2.0f, 0, 0, 1), sizeof(ColorVertex), layout, 3);
        TriangleJob jobs[3];
        jobs[0].buffer = Triangle(-0.8f, -0.8f, 1.2f, 1, 0, 0);
        jobs[1].buffer = Triangle(-0.6f, -0.6f, 1.2f, 0, 1, 0);
        jobs[2].buffer = Triangle(-0.4f, -0.4f, 1.2f, 1, 1, 1);
        GfxBuffer* after = Triangle(0.5f, 0.5f, 0.45f, 1, 1, 0);
        TriangleJobScene scene = {m_Program, &m_Layout, Device().GetVertexDeclaration(layout)};
        GfxDeviceAsyncContext* contexts[3] = {&jobs[0], &jobs[1], &jobs[2]};
        EXPECT_EQ(Device().ExecuteAsync(3, &DrawTriangleJob, contexts, &scene, nullptr), 0);
        // Three jobs and the commands before them share one completion
        // record, kept until the frame completes.
        EXPECT_EQ(Device().GetPendingCpuSemaphoreCount(), graphicsJobs ? 1u : 0u);
        Device().SetGpuProgramSet(m_Program, &m_Layout, nullptr, 0);
        Draw(after, sizeof(ColorVertex), layout, 3);
        std::vector<uint8_t> pixels = Read();
        Device().SyncAsyncJobs();
        for (const TriangleJob& job : jobs)
        {
            EXPECT_EQ(job.onContextDevice, graphicsJobs);
            EXPECT_EQ(job.device, graphicsJobs ? nullptr : m_Device);
        }
        VulkanDrawTest::TearDown();
        return pixels;
    }
    bool m_OwnJobs = false;
};

TEST_F(VulkanDrawJobTest, JobsDrawInJobOrderAfterTheCoreCommandsAndMatchTheFrameWithoutJobs)
{
    const std::vector<uint8_t> withJobs = DrawFrame(true);
    if (withJobs.empty() && !HasFailure())
        GTEST_SKIP();
    const std::vector<uint8_t> withoutJobs = DrawFrame(false);
    ASSERT_EQ(withJobs.size(), size_t(kSize) * kSize * 4);
    ASSERT_EQ(withoutJobs.size(), withJobs.size());
    Dump(withJobs, "jobs.rgba");
    // Clip (x, y) at memory pixel ((x + 1) * 128, (y + 1) * 128).
    struct Expected
    {
        int x, row;
        uint8_t rgb[3];
        const char* what;
    };
    const Expected expected[] = {
        {13, 13, {0, 0, 255}, "the core device's triangle alone"},
        {38, 38, {255, 0, 0}, "job 0 over the core device"},
        {64, 64, {0, 255, 0}, "job 1 over job 0"},
        {90, 90, {255, 255, 255}, "job 2 over job 1"},
        {205, 205, {255, 255, 0}, "the core device after the jobs"},
        {243, 141, {0, 0, 0}, "nothing"},
    };
    for (const Expected& e : expected)
    {
        const uint8_t* pixel = Pixel(withJobs, e.x, e.row);
        EXPECT_EQ(pixel[0], e.rgb[0]) << e.what;
        EXPECT_EQ(pixel[1], e.rgb[1]) << e.what;
        EXPECT_EQ(pixel[2], e.rgb[2]) << e.what;
    }
    EXPECT_TRUE(withJobs == withoutJobs);
}

// A job still writing what it took from the constant ring when the frame's
// command buffers end: the end (here through Flush) waits for it, so the
// ring's flush sees its bytes. The job's pause only makes the wrong order
// likely; the right one holds whatever the timing.
TEST_F(VulkanDrawJobTest, EndingTheCommandBuffersWaitsForRunningJobs)
{
    Start(true);
    if (m_Device == nullptr)
        GTEST_SKIP();
    struct SlowJob : GfxDeviceAsyncContext
    {
        std::atomic<bool> wrote{false};
    };
    SlowJob job;
    GfxDeviceAsyncContext* contexts[1] = {&job};
    auto write = [](GfxDeviceAsyncContext* context, void*)
    {
        GfxDeviceVKBase& device = static_cast<GfxDeviceVKBase&>(*context->device);
        EXPECT_TRUE(device.IsContextDevice());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        static_cast<SlowJob*>(context)->wrote.store(true);
    };
    EXPECT_EQ(Device().ExecuteAsync(1, write, contexts, nullptr, nullptr), 0);
    Device().Flush();
    EXPECT_TRUE(job.wrote.load()) << "the command buffers ended while a job was running";
    Device().SyncAsyncJobs();
    VulkanDrawTest::TearDown();
}

// The render loops free what their jobs read once ExecuteAsync returns, so
// the jobs have recorded by then. A job for every worker, queued first, holds
// the workers until the call has returned: the graphics jobs queued behind
// them can only run on this thread, inside the call. The test never waits
// for a holding job to start (a sleeping worker may take its time), and a
// holding job never started is run by its fence's sync once released.
TEST_F(VulkanDrawJobTest, TheJobsHaveRecordedWhenExecuteAsyncReturns)
{
    Start(true);
    if (m_Device == nullptr)
        GTEST_SKIP();
    Semaphore release;
    std::vector<JobFence> held(static_cast<size_t>(GetJobQueueThreadCount()));
    for (JobFence& fence : held)
        ScheduleJob(
            fence, [](void* data) { static_cast<Semaphore*>(data)->WaitForSignal(); }, &release);
    struct RanJob : GfxDeviceAsyncContext
    {
        std::atomic<bool> ran{false};
    };
    RanJob jobs[2];
    GfxDeviceAsyncContext* contexts[2] = {&jobs[0], &jobs[1]};
    auto run = [](GfxDeviceAsyncContext* context, void*) { static_cast<RanJob*>(context)->ran.store(true); };
    EXPECT_EQ(Device().ExecuteAsync(2, run, contexts, nullptr, nullptr), 0);
    const bool ran = jobs[0].ran.load() && jobs[1].ran.load();
    for (size_t i = 0; i < held.size(); ++i)
        release.Signal();
    for (JobFence& fence : held)
        SyncFence(fence);
    Device().SyncAsyncJobs();
    EXPECT_TRUE(ran) << "ExecuteAsync returned before its jobs ran";
    VulkanDrawTest::TearDown();
}
