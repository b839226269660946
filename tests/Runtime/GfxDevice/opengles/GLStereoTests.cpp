// Stereo on the OpenGL device, on Mesa's llvmpipe: the per-eye constant
// blocks against matrices multiplied by the test, the order of the eyes of
// double-wide draws and the doubled instances of instanced ones (each draw
// recorded over the real driver with the viewport it drew into), the mono
// viewport around the modes, and one double-wide quad drawn into a render
// texture with each eye's colour read back in its half. Quad-buffered back
// buffers do not exist on Mesa: their draw-buffer choice is recorded only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GLDeviceTestSupport.h"
#include "GLKitSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// Each draw's viewport x and instance count, recorded over the driver's.
struct RecordedDraw
{
    // Tells which eye a draw was for: under SetEyeViewports the left eye starts at 0 and the right
    // at 128.
    GLint viewportX;
    GLsizei instances;
    // Lets EXPECT_EQ compare whole vectors of draws, so their number and order are tested as well
    // as their values.
    bool operator==(const RecordedDraw& other) const
    {
        return viewportX == other.viewportX && instances == other.instances;
    }
};
// The recorders are plain functions in the GL table and carry no object, so what they record lives
// in a static. It outlasts a test, which is why SetUp clears it.
std::vector<RecordedDraw>& Draws()
{
    static std::vector<RecordedDraw> draws;
    return draws;
}
// Static for the same reason as Draws, but cleared by the test that uses it, not by SetUp.
std::vector<GLenum>& DrawBufferChoices()
{
    static std::vector<GLenum> choices;
    return choices;
}
// The driver's addresses, copied in SetUp before the table's slots are replaced. The recorders
// call through these; calling through the table would lead them back into themselves.
struct RealEntries
{
    void (*getIntegerv)(GLenum, GLint*) = nullptr;
    void (*drawArrays)(GLenum, GLint, GLsizei) = nullptr;
    void (*drawArraysInstanced)(GLenum, GLint, GLsizei, GLsizei) = nullptr;
} g_Real;
constexpr GLenum kGLViewport = 0x0BA2;
constexpr GLenum kGLScissorBox = 0x0C10;
// Asks the driver at the moment of the draw, so a viewport that the device noted but had not
// applied would show as a wrong x.
GLint CurrentViewportX()
{
    GLint viewport[4] = {};
    g_Real.getIntegerv(kGLViewport, viewport);
    return viewport[0];
}
void RecordDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Draws().push_back({CurrentViewportX(), 1});
    g_Real.drawArrays(mode, first, count);
}
// The instance count is the one that reaches the driver, after the device has doubled it for the
// instanced mode.
void RecordDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances)
{
    Draws().push_back({CurrentViewportX(), instances});
    g_Real.drawArraysInstanced(mode, first, count, instances);
}
// Unlike the draw recorders this passes nothing on, so the driver's draw buffer stays as it was.
void RecordDrawBuffer(GLenum buffer)
{
    DrawBufferChoices().push_back(buffer);
}
// Lists are flattened into the same sequence as single choices, so a test expects the same result
// whichever entry point the device calls.
void RecordDrawBuffers(GLsizei count, const GLenum* buffers)
{
    for (GLsizei i = 0; i < count; ++i)
        DrawBufferChoices().push_back(buffers[i]);
}

// Elements 12 to 14 are the upper part of the last column, and element 15 stays 1 from the
// identity. Translation(1, 2, 3) thus ends in 1, 2, 3, 1, the four floats the tests expect as an
// eye position.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// Column-major a x b, computed here.
std::vector<float> Multiply(const float* a, const float* b)
{
    // Element c * 4 + r is row r of column c. With 2 as the first element of a and a translation
    // by 4 in x as b, element 12 is 2 * 4 = 8 when the rest of a's first row is zero.
    std::vector<float> out(16, 0.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return out;
}

// The parameter selects the device in SetUp, and PrepareQuad compares it with 17 when it loads the
// program. A test gets a fresh device, while the recorded lists are shared.
class GLStereoTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        m_SavedHooks = GetGfxDeviceHooks();
        // Starts as a copy of the current hooks so that a single entry changes. It is installed
        // before the device is created, so names interned during creation already reach the test's
        // function.
        GfxDeviceHooks hooks = m_SavedHooks;
        hooks.internShaderPropertyName = &InternTestShaderName;
        SetGfxDeviceHooks(&hooks);
        std::string printed;
        device = CreateQuietGLDevice(GetParam(), printed);
        ASSERT_NE(device, nullptr) << printed;
        // Has to be a reference: the assignments below must change the device's own table. The
        // driver's addresses are copied out first, because the recorders forward to them.
        GLFunctions& gl = device->Api().gl;
        g_Real.getIntegerv = gl.glGetIntegerv;
        g_Real.drawArrays = gl.glDrawArrays;
        g_Real.drawArraysInstanced = gl.glDrawArraysInstanced;
        gl.glDrawArrays = &RecordDrawArrays;
        gl.glDrawArraysInstanced = &RecordDrawArraysInstanced;
        Draws().clear();
    }
    // googletest runs this even when SetUp failed or a test ended early, hence the null checks.
    // The buffer and the program are released through the device, so they go before it.
    void TearDown() override
    {
        if (vertices != nullptr)
            device->DeleteBuffer(vertices);
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        SetGfxDeviceHooks(&m_SavedHooks);
        EndGLDeviceTest();
    }
    // The eye-colour program current and a quad over all of clip space.
    void PrepareQuad()
    {
        std::string log;
        program = LoadGLTestProgram(device->Api(), ORVEX_GL_TEST_PROGRAMS, "stereo_eye_color", GetParam() != 17,
                                    "StereoEyeColor", owner, log);
        ASSERT_TRUE(program->IsSupported()) << log;
        // The program stands in the first of six stages and the other entries are null; the
        // layouts follow the same order.
        GpuProgram* stages[6] = {program};
        const GpuProgramParamLayout* layouts[6] = {owner.layout};
        device->SetShadersMainThread(stages, layouts);
        // Clockwise: the engine's front faces.
        const float quad[] = {-1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0, -1, 1, 0, 1, 1, 0};
        GfxBufferDesc desc;
        desc.size = sizeof(quad);
        desc.target = 1;
        vertices = device->CreateBuffer(desc, quad, 0);
        VertexChannelsInfo channels;
        // Three floats a vertex make the 12 bytes that Draw gives with the stream.
        channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
        declaration = device->GetVertexDeclaration(channels);
    }
    // One call here can become two recorded draws, since in double-wide mode the device issues the
    // range once for each eye.
    void Draw(uint32_t instances = 1)
    {
        const VertexStreamSource stream = {vertices, 12};
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        range.instanceCount = instances;
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0);
    }
    // The offset counts bytes and the block is an array of floats, hence the division: 1040
    // becomes index 260. The result is a copy, so it still holds the old values after the block
    // changes.
    std::vector<float> BlockBytes(int32_t block, int32_t offset, int32_t floats) const
    {
        const float* at = device->StereoBlock(block) + offset / 4;
        return std::vector<float>(at, at + floats);
    }
    // Reads the same place in the constant buffer's shadow. Checking it beside BlockBytes catches
    // a value that reached the block but not its buffer.
    std::vector<float> BufferBytes(int32_t block, int32_t offset, int32_t floats)
    {
        const float* at =
            reinterpret_cast<const float*>(device->ConstantBuffers().Shadow(device->StereoBufferIndex(block)) + offset);
        return std::vector<float>(at, at + floats);
    }
    void SetEyeViewports()
    {
        device->SetStereoViewport(0, Rectf(0, 0, 128, 128));
        device->SetStereoViewport(1, Rectf(128, 0, 128, 128));
    }

    GfxDeviceHooks m_SavedHooks;
    GfxDeviceGLES* device = nullptr;
    GpuProgramGLES* program = nullptr;
    GpuProgramOwnerGLES owner;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
};

TEST_P(GLStereoTest, StereoMatricesFillTheirPlacesInTheBlocks)
{
    // 272 floats are 1088 bytes, enough to take in both eye positions, at 1024 and 1040. The
    // refused call below must leave both snapshots true.
    const std::vector<float> before0 = BlockBytes(0, 0, 272), before1 = BlockBytes(1, 0, 272);
    {
        LogCapture logs;
        device->SetStereoMatrix(0, 3, Translation(1, 2, 3));
        EXPECT_EQ(logs.Count("Invalid param to SetStereoMatrix()"), 1);
    }
    EXPECT_EQ(BlockBytes(0, 0, 272), before0);
    EXPECT_EQ(BlockBytes(1, 0, 272), before1);
    // The right eye's position from its kind-5 matrix.
    device->SetStereoMatrix(1, 5, Translation(1, 2, 3));
    EXPECT_EQ(BlockBytes(1, 1040, 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(BufferBytes(1, 1040, 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(BlockBytes(1, 1024, 4), std::vector<float>(before1.begin() + 256, before1.begin() + 260))
        << "the left eye's position stays";
    // Mono: the view at 128, projection x view at 384.
    Matrix4x4f projection;
    // Chosen so that the order of the product matters: projection x view has 2 * 4 = 8 in element
    // 12, where view x projection would have 4 * 0 = 0.
    projection.SetIdentity();
    projection.m_Data[0] = 2.0f;
    projection.m_Data[5] = 0.5f;
    projection.m_Data[11] = -1.0f;
    projection.m_Data[15] = 0.0f;
    device->SetStereoMatrix(2, 0, projection);
    const Matrix4x4f view = Translation(4, 5, 6);
    device->SetStereoMatrix(2, 1, view);
    // The projection is read back from the block and not taken from the test's matrix, so the
    // product is checked against the form the device stored.
    const std::vector<float> stored = BlockBytes(0, 0, 16);
    EXPECT_EQ(BlockBytes(0, 128, 16), std::vector<float>(view.m_Data, view.m_Data + 16));
    EXPECT_EQ(BlockBytes(0, 384, 16), Multiply(stored.data(), view.m_Data));
    EXPECT_EQ(BufferBytes(0, 384, 16), Multiply(stored.data(), view.m_Data));
    // Kinds 16, 17 and 4 of the left eye, stored unchanged.
    const struct
    {
        int32_t kind, offset;
    } kinds[] = {{16, 512}, {17, 640}, {4, 768}};
    for (const auto& k : kinds)
    {
        // The kind is used as the x translation, so the three matrices differ and one written to
        // another's place would be noticed.
        const Matrix4x4f m = Translation(static_cast<float>(k.kind), 0, 1);
        device->SetStereoMatrix(0, k.kind, m);
        EXPECT_EQ(BlockBytes(1, k.offset, 16), std::vector<float>(m.m_Data, m.m_Data + 16)) << k.kind;
    }
    // Save, change, restore: the saved bytes in the block and its buffer.
    const std::vector<float> saved = BlockBytes(1, 0, 272);
    device->SaveStereoConstants(nullptr);
    device->SetStereoMatrix(0, 5, Translation(9, 9, 9));
    device->SetStereoMatrix(1, 1, view);
    // Proves that the two calls above changed the block; without it a restore that did nothing
    // could pass.
    EXPECT_NE(BlockBytes(1, 0, 272), saved);
    device->RestoreStereoConstants(nullptr);
    EXPECT_EQ(BlockBytes(1, 0, 272), saved);
    EXPECT_EQ(BufferBytes(1, 0, 272), saved);
}

TEST_P(GLStereoTest, DoubleWideDrawsAlternateTheEyesAndInstancedDrawsDoubleTheInstances)
{
    PrepareQuad();
    device->BeginFrame();
    SetEyeViewports();
    device->SetViewport(Rectf(0, 0, 64, 64));
    device->SetSinglePassStereo(1);
    EXPECT_EQ(device->GetStereoActiveEye(), 0);
    device->SetViewport(Rectf(0, 0, 32, 32)); // the mono viewport, not applied
    Draw();
    Draw();
    // The second draw begins with the eye the first one ended on, giving left, right, right, left.
    // This saves a viewport change between draws.
    EXPECT_EQ(Draws(), (std::vector<RecordedDraw>{{0, 1}, {128, 1}, {128, 1}, {0, 1}}));
    // The eyes' scissors: enabled with the active eye's, then each eye's
    // with its issue of a draw.
    const Rectf scissors[2] = {Rectf(1, 2, 10, 20), Rectf(129, 3, 11, 21)};
    device->SetStereoScissorRects(scissors);
    EXPECT_TRUE(device->IsScissorEnabled());
    GLint box[4] = {};
    g_Real.getIntegerv(kGLScissorBox, box);
    // Two draws have brought the active eye back to the left, so its rectangle is the one applied
    // at once. The next draw ends on the right eye and leaves that eye's box in the driver.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 10, 20}));
    Draw();
    g_Real.getIntegerv(kGLScissorBox, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{129, 3, 11, 21}));
    device->DisableScissor();
    // A target set again (bound at once) starts on the left again.
    Draws().clear();
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0x10);
    Draw();
    // The draw before this one ended on the right eye, so without the reset the order would be
    // 128, 0.
    EXPECT_EQ(Draws(), (std::vector<RecordedDraw>{{0, 1}, {128, 1}}));
    // The right eye alone: one draw, and the right eye stays active.
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0x10);
    // In double-wide mode the argument is a mask: 2 is the right eye, reported as index 1, and 3
    // is both.
    device->SetStereoActiveEye(2);
    Draws().clear();
    Draw();
    Draw();
    EXPECT_EQ(Draws(), (std::vector<RecordedDraw>{{128, 1}, {128, 1}}));
    EXPECT_EQ(device->GetStereoActiveEye(), 1);
    device->SetStereoActiveEye(3);
    // Off: the mono viewport is back.
    device->SetSinglePassStereo(0);
    GLint viewport[4] = {};
    g_Real.getIntegerv(kGLViewport, viewport);
    // The rectangle set while stereo was on was remembered, not lost, and replaces the 64 x 64 one
    // from before.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 32, 32}));
    // Instanced: 3 instances drawn as 6, and the viewport left alone after.
    Draws().clear();
    device->SetSinglePassStereo(2);
    Draw(3);
    EXPECT_EQ(Draws(), (std::vector<RecordedDraw>{{0, 6}}));
    device->SetViewport(Rectf(16, 0, 8, 8));
    device->SetSinglePassStereo(0);
    g_Real.getIntegerv(kGLViewport, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{16, 0, 8, 8}));
    EXPECT_EQ(device->GetStereoActiveEye(), 2);
    // Outside double-wide stereo a per-eye pass names its eye; the mask stays.
    device->SetStereoActiveEye(1);
    EXPECT_EQ(device->GetStereoActiveEye(), 1);
    EXPECT_EQ(device->StereoEyeMask(), 3);
    device->SetStereoActiveEye(3);
    EXPECT_EQ(device->GetStereoActiveEye(), 2);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "stereo draws", __FILE__, __LINE__));
    device->EndFrame();
}

TEST_P(GLStereoTest, BothEyesAreDrawnInOnePassWithTheirOwnColours)
{
    PrepareQuad();
    const TextureID id = 900;
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 256, 128, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 256, 128, 1, 1, 2, 2, 0);
    ASSERT_NE(color, nullptr);
    device->BeginFrame();
    device->SetRenderTargets(1, &color, depth, 0, -1, 0);
    device->SetViewport(Rectf(0, 0, 256, 128));
    const float black[4] = {0, 0, 0, 1};
    // Black matches neither eye's colour, so a part of the target that no eye covered fails the
    // comparison below.
    device->Clear(7, black, 1.0f, 0);
    // The eyes' colours: their positions in the per-eye block.
    device->SetStereoMatrix(0, 5, Translation(1, 0, 0));
    device->SetStereoMatrix(1, 5, Translation(0, 1, 0));
    SetEyeViewports();
    device->SetSinglePassStereo(1);
    Draw();
    device->SetSinglePassStereo(0);
    std::vector<uint8_t> pixels(256 * 128 * 4);
    ASSERT_TRUE(device->ReadbackImage(0, 0, 256, 128, pixels.data(), 256 * 4, kTexFormatRGBA32));
    // A sample of the pixels is enough. The steps of 7 land on columns 126 and 133, one on either
    // side of the seam at 128.
    for (int32_t y = 0; y < 128; y += 9)
        for (int32_t x = 0; x < 256; x += 7)
        {
            const uint8_t* p = &pixels[static_cast<size_t>(y * 256 + x) * 4];
            const std::vector<int> expected = x < 128 ? std::vector<int>{255, 0, 0} : std::vector<int>{0, 255, 0};
            // An ASSERT, so the first wrong pixel ends the test instead of filling the log. Alpha
            // is not compared.
            ASSERT_EQ(std::vector<int>(p, p + 3), expected) << x << ", " << y;
        }
    // Takes the surfaces off the device before they are destroyed below.
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "stereo pass", __FILE__, __LINE__));
    device->EndFrame();
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    device->DeleteTexture(id);
}

TEST_P(GLStereoTest, QuadBufferedTargetsChooseTheBackBuffers)
{
    GLFunctions& gl = device->Api().gl;
    // Both entry points are replaced, so the choice is recorded whether the device uses the single
    // form or the list form.
    gl.glDrawBuffer = &RecordDrawBuffer;
    gl.glDrawBuffers = &RecordDrawBuffers;
    DrawBufferChoices().clear();
    device->SetStereoTargetMode(1);
    device->SetStereoTargetMode(0);
    EXPECT_EQ(DrawBufferChoices(), (std::vector<GLenum>{0x0403, 0x0402}));
}

// Each test above runs once for 17 and once for 11, and the expected values are the same for both.
INSTANTIATE_TEST_SUITE_P(CoreAndES, GLStereoTest, ::testing::Values(17, 11));
} // namespace
