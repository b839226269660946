// Programs, parameters, buffers and draws of the OpenGL device: applying
// packed values over the recording driver, and meshes drawn on Mesa's
// llvmpipe through the device's buffers, declarations and draw calls with
// their built-in matrices, checked against the pixels the transform gives.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "GLKitSystem.h"
#include "GLTestDriver.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

using namespace gles;

namespace
{
// The packed form of the layout's lists: entries (position, floats) per
// list, each list ended; then no textures and no buffers.
std::vector<uint8_t> Pack(const std::vector<std::vector<std::pair<uint32_t, std::vector<float>>>>& lists,
                          const std::vector<uint32_t>& elementSizes)
{
    std::vector<uint8_t> out;
    const auto word = [&](uint32_t w)
    {
        // Appends at the current end. The copy is bytewise because the output is a byte vector,
        // with no word alignment assumed.
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &w, 4);
    };
    // Runs on across all lists and is not reset per list, so elementSizes needs one size for each
    // entry in packing order. An empty list uses up none.
    size_t sizeIndex = 0;
    for (const auto& list : lists)
    {
        for (const auto& [position, values] : list)
        {
            const uint32_t elementWords = elementSizes[sizeIndex++] / 4;
            // The header word holds the position in its low 16 bits and the element count in its
            // high 16. Eight floats of 16-byte elements are 8 / 4 = 2 elements, so position 1
            // gives 0x00020001.
            word(position | static_cast<uint32_t>(values.size() / elementWords) << 16);
            for (float v : values)
            {
                uint32_t w;
                // The bits are copied, not converted: values of integer parameters travel as
                // floats too and become integers only when they are applied.
                std::memcpy(&w, &v, 4);
                word(w);
            }
        }
        word(kPackedListEnd);
    }
    word(0);          // no textures
    word(0xFFFFFFFF); // no buffers
    word(0xFFFFFFFF); // no random-write targets
    return out;
}

// Runs ApplyGpuProgramGL without a GL context: the shims put the recording driver behind the api,
// and the tests read back the recorded calls, the program's value cache or the shadow copies of
// the constant buffers.
class ApplyGLParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        driver().InstallShims(api);
        // Set after the capabilities are reset, so that the reset cannot undo it.
        GetGraphicsCaps().gl.glLevel = 12;
        program.m_Program = 7;
    }
    void TearDown() override
    {
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }

    ApiGLES api;
    GpuProgramGLES program;
    GpuProgramParamLayout layout;
    ConstantBufferSetGLES buffers;
};

// Applies the same packed values twice and counts the sends for each uniform location, which shows
// what the value cache holds back and what it lets through.
TEST_F(ApplyGLParametersTest, UnchangedSmallValuesAreSentOnceAndIntegersAreTruncated)
{
    // Sorted runs: the int scalar, then the two vectors.
    ASSERT_TRUE(layout.AddVectorParam("_Count", 4, 0, 1, 1, -1, nullptr));
    ASSERT_TRUE(layout.AddVectorParam("_Color", 3, 0, 0, 4, -1, nullptr));
    // An array of 17 float4 elements: 17 * 4 = 68 words, just past the 64 words up to which a
    // repeated value is held back.
    ASSERT_TRUE(layout.AddVectorParam("_Big", 5, 17, 0, 4, -1, nullptr)); // 68 words
    ASSERT_GT(layout.CalculateValuesBufferSize(), 0);
    ASSERT_EQ(layout.values.floatCount, 1);
    // The scalar is entry 0, and the two vectors take entries 1 and 2 in an order the test does
    // not assume. The location tells which is which, and 3 - colorAt gives the other: 1 for 2, 2
    // for 1.
    const uint32_t colorAt = layout.values.values[1].index == 3 ? 1 : 2;
    const uint32_t bigAt = 3 - colorAt;
    std::vector<float> big(68, 0.5f);
    // The sizes follow the order of the entries. Both vectors have 16-byte elements, so the
    // headers come out as 1 element for _Count, 4 / 4 = 1 for _Color and 68 / 4 = 17 for _Big.
    const std::vector<uint8_t> values =
        Pack({{{0, {2.75f}}, {colorAt, {0.25f, 0.5f, 0.75f, 1.0f}}, {bigAt, big}}}, {4, 16, 16});
    // Built from the finished layout, before the first apply, because the applies compare against
    // it.
    program.m_ValueCache.Build(layout);
    for (int i = 0; i < 2; ++i)
        ApplyGpuProgramGL(api, program, layout, values.data(), values.size(), buffers, nullptr);
    std::map<int64_t, int> vec4Sends;
    // The first argument of glUniform4fv is the location, so the sends are tallied per uniform: 3
    // is _Color and 5 is _Big.
    for (const GLTestCall& call : driver().CallsOf("glUniform4fv"))
        ++vec4Sends[call.args[0]];
    EXPECT_EQ(vec4Sends[3], 1) << "the same float4 twice";
    EXPECT_EQ(vec4Sends[5], 2) << "above 64 words every time";
    EXPECT_EQ(driver().CallsOf("glUniform1iv").size(), 1u);
    // What the int uniform received, as the cache keeps it.
    const uint32_t sent = program.m_ValueCache.words[program.m_ValueCache.offsets[0]];
    EXPECT_EQ(static_cast<int32_t>(sent), 2);
    // A buffer cut inside a value stops there without reading past it.
    driver().ClearCalls();
    // Ten bytes hold the header and value of _Count and half of the next header, so neither vector
    // is complete. _Big is the telling one here: it is sent on every full apply, while an
    // unchanged _Color would be held back anyway.
    ApplyGpuProgramGL(api, program, layout, values.data(), 10, buffers, nullptr);
    EXPECT_TRUE(driver().CallsOf("glUniform4fv").empty());
}

// Parameters that belong to a constant buffer are written at their byte offsets into a copy in
// memory instead of being sent one by one as uniforms.
TEST_F(ApplyGLParametersTest, BlockMembersGoIntoTheShadowCopies)
{
    // The matrix starts at byte 48 and takes 64 bytes, which makes the block 112 bytes long. The
    // returned index ties the three parameters below to this block.
    const int32_t block = layout.AddConstantBuffer("Block", 0, 112, kConstantBufferOrdinary);
    ASSERT_TRUE(layout.AddVectorParam("_Scalar", 0, 0, 1, 1, block, nullptr));
    ASSERT_TRUE(layout.AddVectorParam("_Pair", 16, 2, 0, 2, block, nullptr));
    ASSERT_TRUE(layout.AddMatrixParam("_M", 48, 0, 0, 4, 4, block, nullptr));
    ASSERT_GT(layout.CalculateValuesBufferSize(), 0);
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    // The first list, for values outside any block, is empty but still has its end mark; the
    // second holds the block's members. Each float2 of _Pair is padded to four floats, so its 8
    // floats count as 2 elements of 16 bytes.
    const std::vector<uint8_t> values =
        Pack({{}, {{0, {3.5f}}, {1, {1, 2, 0, 0, 3, 4, 0, 0}}, {2, matrix}}}, {4, 16, 64});
    ApplyGpuProgramGL(api, program, layout, values.data(), values.size(), buffers, nullptr);
    ASSERT_EQ(buffers.Count(), 1);
    const uint8_t* shadow = buffers.Shadow(0);
    int32_t scalar = 0;
    std::memcpy(&scalar, shadow, 4);
    // Integers are truncated on the way into a block as well: 3.5 becomes 3.
    EXPECT_EQ(scalar, 3);
    float pair[6];
    // Six floats from byte 16 cover the whole first row and the first two floats of the second,
    // which starts at byte 32.
    std::memcpy(pair, shadow + 16, sizeof(pair));
    // An array keeps rows of 16 bytes.
    EXPECT_EQ(std::vector<float>(pair, pair + 6), (std::vector<float>{1, 2, 0, 0, 3, 4}));
    float m[16];
    std::memcpy(m, shadow + 48, 64);
    EXPECT_EQ(std::vector<float>(m, m + 16), matrix);
    EXPECT_EQ(buffers.BindIndex(0), 0);
    // The matrix is a block member, so it must not also go out as a plain uniform.
    EXPECT_TRUE(driver().CallsOf("glUniformMatrix4fv").empty());
}

// Each row is target, mode and expected kind. For target 1 the kind equals the mode; target 2
// starts at 4, with modes 1 and 3 sharing kind 5; targets 0 and 7 give kind 0 even with a mode
// other than 0.
TEST(BufferGLESKinds, UsageKindsByTargetAndMode)
{
    const struct
    {
        int32_t target, mode, kind;
    } cases[] = {{2, 0, 4}, {2, 2, 6}, {2, 1, 5}, {2, 3, 5}, {1, 0, 0}, {1, 2, 2},
                 {1, 3, 3}, {1, 1, 1}, {0, 2, 0}, {7, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetBufferUsageKindGLES(c.target, c.mode), c.kind) << c.target << " " << c.mode;
}

// Meshes drawn by the device on llvmpipe.
class GLDrawTest : public ::testing::TestWithParam<int32_t>
{
protected:
    // The parameter picks the device and the matching program text: 17 takes the core file, the
    // other value the ES one. A skip or a failed assertion here still runs TearDown, so whatever
    // was not created has to stay null.
    void SetUp() override
    {
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        // Start-up output is held back and shown only if the device could not be created.
        testing::internal::CaptureStdout();
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr) << printed;
        std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/" +
                               (GetParam() == 17 ? "per_draw_color.glsl" : "per_draw_color_es.glsl"),
                           std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        owner.shaderName = "PerDrawColor";
        testing::internal::CaptureStdout();
        // Also fills owner.layout, which BeginDraw needs for setting the shaders and checking the
        // packed colour.
        program = CreateGpuProgramGLES(device->Api(), source.data(), source.size(), owner);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(program->IsSupported()) << log;
        ASSERT_NE(owner.layout, nullptr);
    }
    void TearDown() override
    {
        // Buffers and program are released through the device, so they go before it.
        // EndGLDeviceTest resets the context state and the system functions and therefore comes
        // last.
        for (GfxBuffer* buffer : made)
            device->DeleteBuffer(buffer);
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        EndGLDeviceTest();
    }
    // Target 1 is used for vertices and 2 for indices. The fixture keeps every buffer made here
    // and deletes it in TearDown, so tests must not delete them.
    GfxBuffer* Buffer(int32_t target, int32_t mode, const void* data, int32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.usage = mode;
        made.push_back(device->CreateBuffer(desc, data, 0));
        return made.back();
    }
    // The program current with the colour; identity camera, the hidden
    // window's one pixel (at the centre of clip space) cleared to black.
    void BeginDraw(const float color[4])
    {
        // The assertions in this helper leave only the helper, not the test that called it. The
        // program must be current before the parameters are applied, since they are applied to the
        // current program.
        device->BeginFrame();
        // With a viewport of one pixel, that pixel's centre is the origin of clip space. A quad is
        // seen only if it covers x = 0 and y = 0; one from -1 to -0.5 leaves the pixel black.
        device->SetViewport(Rectf(0, 0, 1, 1));
        const float black[4] = {0, 0, 0, 1};
        device->Clear(7, black, 1.0f, 0);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        GpuProgram* programs[6] = {program};
        const GpuProgramParamLayout* layouts[6] = {owner.layout};
        device->SetShadersMainThread(programs, layouts);
        ASSERT_EQ(device->CurrentProgram(), program);
        // The colour is the default block's only value.
        ASSERT_EQ(owner.layout->values.values.size(), 1u);
        ShaderParameterPack pack(kMemTempAlloc);
        // One float4 for the default block, then an empty second list, so the pack sets no member
        // of a constant buffer.
        const std::vector<uint8_t> packed =
            Pack({{{0, {color[0], color[1], color[2], color[3]}}}, {}}, {16});
        ShaderParameterPack::Stage& stage = pack.BeginStage(0);
        // The new bytes are uninitialised; the copy below overwrites all of them.
        stage.values.resize_uninitialized(static_cast<uint32_t>(packed.size()));
        std::memcpy(stage.values.data(), packed.data(), packed.size());
        device->ApplyShaderParameters(&pack);
    }
    std::vector<int> Pixel()
    {
        // Starts as zeros, so a failed capture gives alpha 0 and cannot pass for the cleared
        // pixel, whose alpha is 255.
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    VertexDeclaration* PositionOnly()
    {
        // Only channel 0 is described, as three floats. That matches the 12-byte stride of the
        // streams and leaves colour and normal without a source.
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, kVertexFormatFloat, 3};
        return device->GetVertexDeclaration(layout);
    }

    GfxDeviceGLES* device = nullptr;
    GpuProgramGLES* program = nullptr;
    GpuProgramOwnerGLES owner;
    std::vector<GfxBuffer*> made;
};

// A quad left of the centre of clip space (x -1..-0.5), and one over it.
const float kLeftHalf[] = {-1, -1, 0, -0.5f, -1, 0, -0.5f, 1, 0, -1, 1, 0};
// The corners run in the same order as in the quad above, from bottom left counter-clockwise, so
// one index list serves both.
const float kCentre[] = {-0.5f, -1, 0, 0.5f, -1, 0, 0.5f, 1, 0, -0.5f, 1, 0};
// Clockwise, the front faces of this engine.
const uint16_t kQuadIndices[] = {0, 2, 1, 0, 3, 2};

// Draws the same mesh twice, moved only by the world matrix. The pixel equals the uniform colour
// only if the absent vertex colour and normal read as ones.
TEST_P(GLDrawTest, AMeshDrawsThroughItsWorldMatrixWithOnesForTheMissingColourAndNormal)
{
    GfxBuffer* vertices = Buffer(1, 0, kLeftHalf, sizeof(kLeftHalf));
    GfxBuffer* indices = Buffer(2, 0, kQuadIndices, sizeof(kQuadIndices));
    const float color[4] = {0.25f, 0.75f, 0.5f, 1.0f};
    // The colour times 255, rounded: 63.75 to 64, 191.25 to 191 and 127.5 to 128.
    const std::vector<int> lit = {64, 191, 128, 255};
    const std::vector<int> clear = {0, 0, 0, 255};
    const VertexStreamSource stream = {vertices, 12};
    DrawBufferRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    // Where the mesh is, then moved over the centre by the world matrix.
    for (float x : {0.0f, 0.75f})
    {
        BeginDraw(color);
        Matrix4x4f world;
        world.SetIdentity();
        // Element 12 is the x translation of a column-major matrix. Moving by 0.75 takes the quad
        // from -1..-0.5 to -0.25..0.25, over the pixel's centre.
        world.m_Data[12] = x;
        device->SetWorldMatrix(world);
        // Cleared after BeginDraw, so that only the draw below is counted.
        device->GetFrameStats().counters = GfxDeviceStats::Counters();
        device->GetFrameStats().recording = true;
        device->DrawBuffers(indices, &stream, 1, &range, 1, PositionOnly(), 0);
        EXPECT_TRUE(CheckErrorGLES(device->Api(), "draw", __FILE__, __LINE__));
        EXPECT_EQ(Pixel(), x == 0.0f ? clear : lit) << x;
        // Six indices make two triangles, counted in the first round too, where the quad misses
        // the pixel.
        EXPECT_EQ(device->GetFrameStats().counters.triangles, 2);
        device->EndFrame();
    }
}

TEST_P(GLDrawTest, RangesOfDifferentBaseVerticesDrawWithAndWithoutBaseVertexSupport)
{
    // Two quads in one buffer: one beside the centre, then one over it,
    // reached only through the second range's base vertex.
    float vertices[24];
    std::memcpy(vertices, kLeftHalf, sizeof(kLeftHalf));
    // Twelve floats are four vertices of three, so the centre quad starts at vertex 4.
    std::memcpy(vertices + 12, kCentre, sizeof(kCentre));
    GfxBuffer* stream = Buffer(1, 0, vertices, sizeof(vertices));
    GfxBuffer* indices = Buffer(2, 0, kQuadIndices, sizeof(kQuadIndices));
    GLCaps& caps = GetGraphicsCaps().gl;
    const bool had = caps.hasDrawBaseVertex;
    for (bool support : {true, false})
    {
        // Switched on the live device, so both ways of drawing run on the same context and must
        // give the same pixel.
        caps.hasDrawBaseVertex = support;
        const float color[4] = {1, 1, 1, 1};
        BeginDraw(color);
        Matrix4x4f world;
        world.SetIdentity();
        device->SetWorldMatrix(world);
        const VertexStreamSource source = {stream, 12};
        DrawBufferRange ranges[2];
        ranges[0].indexCount = ranges[1].indexCount = 6;
        ranges[0].vertexCount = ranges[1].vertexCount = 4;
        // Indices 0 to 3 then reach vertices 4 to 7. If the base were lost, the left quad would be
        // drawn twice and the pixel would stay black.
        ranges[1].baseVertex = 4;
        device->DrawBuffers(indices, &source, 1, ranges, 2, PositionOnly(), 0);
        EXPECT_EQ(Pixel()[0], 255) << support;
        device->EndFrame();
    }
    caps.hasDrawBaseVertex = had;
}

// Checks the counters, not the pixels. Five strip vertices give 5 - 2 = 3 triangles, and six list
// vertices over 3 instances give 2 * 3 = 6. Four vertices give 2 separate lines, 3 joined lines or
// 4 points. An instance count of 0 counts as a single draw.
TEST_P(GLDrawTest, PrimitiveCountsOfTopologiesAndInstances)
{
    GfxBuffer* vertices = Buffer(1, 0, kLeftHalf, sizeof(kLeftHalf));
    const float color[4] = {1, 1, 1, 1};
    BeginDraw(color);
    const VertexStreamSource stream = {vertices, 12};
    const struct
    {
        int32_t topology;
        uint32_t count, instances;
        int32_t primitives;
    } cases[] = {{1, 5, 0, 3}, {2, 6, 0, 2}, {0, 6, 3, 6}, {3, 4, 1, 2}, {4, 4, 1, 3}, {5, 4, 1, 4}};
    for (const auto& c : cases)
    {
        device->GetFrameStats().counters = GfxDeviceStats::Counters();
        device->GetFrameStats().recording = true;
        DrawBufferRange range;
        range.topology = c.topology;
        range.vertexCount = c.count;
        range.instanceCount = c.instances;
        // Without an index buffer the range's vertex count sets the size of the draw.
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionOnly(), 0);
        EXPECT_EQ(device->GetFrameStats().counters.primitives, c.primitives) << c.topology;
        EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 1);
    }
    // Without a declaration nothing is drawn.
    device->GetFrameStats().counters = GfxDeviceStats::Counters();
    DrawBufferRange range;
    range.vertexCount = 3;
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0);
    // Recording is still on from the loop, so zero means that no draw took place, not that it went
    // uncounted.
    EXPECT_EQ(device->GetFrameStats().counters.drawCalls, 0);
    device->EndFrame();
}

// Fills buffers through BeginBufferWrite and EndBufferWrite, with and without mapping, and proves
// by a draw that the bytes arrived.
TEST_P(GLDrawTest, WritesThroughStagingOrMappingReachTheBuffer)
{
    GLCaps& caps = GetGraphicsCaps().gl;
    const bool had = caps.hasBufferMapRange;
    for (bool mapping : {false, true})
    {
        caps.hasBufferMapRange = mapping;
        for (int32_t mode : {0, 1, 2})
        {
            // Created without data, so a lit pixel can come only from the write below.
            GfxBuffer* buffer = Buffer(1, mode, nullptr, sizeof(kLeftHalf));
            BufferGLES* gl = static_cast<BufferGLES*>(buffer);
            // Size 0: from the offset to the end.
            void* at = device->BeginBufferWrite(buffer, 0, 0);
            if (mapping && mode == 0)
            {
                // With mapping on, a buffer of mode 0 gets no pointer, and there is nothing to end
                // or draw.
                EXPECT_EQ(at, nullptr) << "a static buffer is not mapped";
                continue;
            }
            ASSERT_NE(at, nullptr) << mapping << " " << mode;
            std::memcpy(at, kCentre, sizeof(kCentre));
            device->EndBufferWrite(buffer, sizeof(kCentre));
            // Once the write has ended, mode 0 must hold no staging memory, while modes 1 and 2
            // must still have theirs.
            if (!mapping)
                EXPECT_EQ(gl->GetStagingCapacity() == 0, mode == 0) << "static buffers free their staging";
            const float color[4] = {1, 1, 1, 1};
            BeginDraw(color);
            const VertexStreamSource stream = {buffer, 12};
            DrawBufferRange range;
            range.topology = kPrimitiveQuads;
            range.vertexCount = 4;
            // As a strip the quad is 0, 3, 1 and then 1, 3, 2, because every second triangle of a
            // strip has its winding turned. Both are clockwise and so front faces.
            const uint16_t strip[] = {0, 3, 1, 2};
            GfxBuffer* indices = Buffer(2, 0, strip, sizeof(strip));
            range.topology = kPrimitiveTriangleStrip;
            range.indexCount = 4;
            device->DrawBuffers(indices, &stream, 1, &range, 1, PositionOnly(), 0);
            EXPECT_EQ(Pixel()[0], 255) << mapping << " " << mode;
            device->EndFrame();
        }
    }
    caps.hasBufferMapRange = had;
}

// The draws without vertex data are judged by the absence of a GL error, not by the pixel.
TEST_P(GLDrawTest, NullGeometryDrawsAndProgramQueries)
{
    const float color[4] = {1, 1, 1, 1};
    BeginDraw(color);
    EXPECT_TRUE(device->IsShaderActive(1));
    EXPECT_TRUE(device->IsShaderActive(2));
    EXPECT_FALSE(device->IsShaderActive(3));
    const uint16_t indices[] = {0, 1, 2};
    GfxBuffer* buffer = Buffer(2, 0, indices, sizeof(indices));
    device->DrawNullGeometry(0, 3, 1);
    device->DrawIndexedNullGeometry(0, buffer, 3, 1);
    // The indexed form has to accept a missing index buffer as well.
    device->DrawIndexedNullGeometry(0, nullptr, 3, 1);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "null geometry", __FILE__, __LINE__));
    EXPECT_NE(device->GetNativeIndexBufferPtr(buffer), nullptr);
    device->EndFrame();
    // Destroying the current program forgets it.
    device->DestroyGpuProgram(program);
    // Already destroyed, so TearDown must not destroy it again.
    program = nullptr;
    EXPECT_EQ(device->CurrentProgram(), nullptr);
    EXPECT_FALSE(device->IsShaderActive(1));
}

// Timer queries exist where the capabilities report them and measure
// nothing; without the capability there are none.
TEST_P(GLDrawTest, TimerQueriesFollowTheCapability)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool reported = caps.hasTimerQuery;
    for (bool has : {true, false})
    {
        caps.hasTimerQuery = has;
        TimerQueryGLES* query = device->CreateTimerQuery();
        EXPECT_EQ(query != nullptr, has);
        if (query != nullptr)
            EXPECT_EQ(query->elapsedNanoseconds, 0u);
        // In the round without the capability this passes null, which has to be accepted.
        device->DeleteTimerQuery(query);
    }
    caps.hasTimerQuery = reported;
    device->DeleteTimerQuery(nullptr);
}

// Runs each test above twice, once on the core device (17) and once on the ES device (11).
INSTANTIATE_TEST_SUITE_P(CoreAndES, GLDrawTest, ::testing::Values(17, 11));
} // namespace
