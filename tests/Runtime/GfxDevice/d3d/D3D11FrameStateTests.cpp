/*
 * Checks what the device's viewport, scissor and stereo matrix setters send to the API and leave
 * in the constant buffers, and tests the pixel format helpers directly. A matrix passes from the
 * setter into a stereo block in the device and from there into the CPU copy of a constant buffer,
 * whose dirty flag tells of a change. Tests therefore reset the flag before the call they examine
 * and compare both block and buffer bytes. The fixture saves and restores the shared back-buffer
 * record, while the pixel format tests need no device.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11FrameState.h"
#include "Support/LogCapture.h"

namespace
{
class D3D11FrameState : public D3D11ShadingFixture
{
protected:
    // The back-buffer record is the null device's, shared by every device:
    // each test starts from a render-texture target and leaves it as found.
    void SetUp() override
    {
        D3D11ShadingFixture::SetUp();
        ASSERT_NE(m_Device->GetBackBufferColorSurface(), nullptr);
        m_SavedBackBuffer = *m_Device->GetBackBufferColorSurface();
        m_Device->GetBackBufferColorSurface()->backBuffer = 0;
    }
    // The record is put back before the base teardown because it is reached through m_Device.
    void TearDown() override
    {
        *m_Device->GetBackBufferColorSurface() = m_SavedBackBuffer;
        D3D11ShadingFixture::TearDown();
    }
    // The device's back buffer with the height, made the active target.
    void UseBackBuffer(int32_t height)
    {
        // Only the shared record is edited; no surface is created. The height matters most, since
        // flipped rows are counted from it.
        RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
        back->backBuffer = 1;
        back->height = height;
        back->width = 800;
    }
    RenderSurfaceBase m_SavedBackBuffer = {};
    // The lookup needs both the name and the exact size of 1088 bytes. Callers check the result
    // for null before using it.
    ConstantBufferD3D11* StereoBuffer(const char* name) { return Device().GetConstantBuffers().Find(Name(name), 1088); }
    // Sixteen different values make a swapped, shifted or transposed element visible. Elements 12
    // to 14 are the translation, so a base of 100 gives the position 112, 113, 114.
    static Matrix4x4f Numbered(float base)
    {
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = base + static_cast<float>(i);
        return matrix;
    }
    // Compares bytes, not floats, so a negative zero would count as nonzero. A size of 0 gives
    // true.
    static bool AllZero(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
};

TEST_F(D3D11FrameState, ViewportsAndScissorsFlipOnlyOnABackBuffer)
{
    UseBackBuffer(600);
    struct Case
    {
        Rectf rect;
        std::string viewport;
        std::string scissor;
    };
    // The flipped top is the height minus the rectangle's lower edge: 600 - (20 + 40) = 540 in the
    // second case. Viewports are recorded as left, top, width and height, scissors as left, top,
    // right and bottom, so the same case ends at 40 and 580. In the third case the top would be
    // 600 - 630 = -30; it is cut to 0 and 20 rows remain.
    const Case cases[] = {
        {Rectf(0, 0, 100, 50), "RSSetViewports 0 550 100 50 0 1", "RSSetScissorRects 0 550 100 600"},
        {Rectf(10, 20, 30, 40), "RSSetViewports 10 540 30 40 0 1", "RSSetScissorRects 10 540 40 580"},
        // Reaching past the top: clipped to the rows that exist.
        {Rectf(0, 580, 100, 50), "RSSetViewports 0 0 100 20 0 1", "RSSetScissorRects 0 0 100 20"},
        // Wholly above the target: nothing left.
        {Rectf(0, 700, 10, 10), "RSSetViewports 0 0 10 0 0 1", "RSSetScissorRects 0 0 10 0"},
    };
    for (const Case& c : cases)
    {
        d3d11kit::ClearStateRecord();
        m_Device->SetViewport(c.rect);
        m_Device->SetScissorRect(c.rect);
        EXPECT_EQ(Calls(), (std::vector<std::string>{c.viewport, c.scissor}));
        const Rectf asked = m_Device->GetViewport();
        EXPECT_TRUE(asked.x == c.rect.x && asked.y == c.rect.y && asked.height == c.rect.height)
            << "the requested rectangle is reported, not the flipped one";
    }
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());

    // A render texture keeps the engine's rows.
    m_Device->GetBackBufferColorSurface()->backBuffer = 0;
    d3d11kit::ClearStateRecord();
    m_Device->SetViewport(Rectf(0, 0, 100, 50));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"RSSetViewports 0 0 100 50 0 1"}));
}

TEST_F(D3D11FrameState, StereoMatricesLandInTheirBlockAndEyeOnly)
{
    ConstantBufferD3D11* mono = StereoBuffer("OrvexStereoGlobals");
    ConstantBufferD3D11* perEye = StereoBuffer("OrvexStereoGlobals_LeftRight");
    ASSERT_TRUE(mono != nullptr && perEye != nullptr);
    EXPECT_EQ(mono->substitutes[0], perEye) << "eye columns read the per-eye block";
    // Both flags are cleared so that a set flag below can only come from the matrix calls. The
    // copy of the per-eye bytes is taken for the same reason.
    mono->dirty = perEye->dirty = false;
    const std::vector<uint8_t> perEyeBefore = perEye->cpu;

    const Matrix4x4f projection = Numbered(1.0f);
    // Eye 2 addresses the mono block, stored in slot 0 of stereo block 0. The matrix is kept in
    // device form, so the expected value is made by running the same conversion on a copy.
    m_Device->SetStereoMatrix(2, kStereoMatrixProjection, projection);
    Matrix4x4f device = projection;
    m_Device->CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesNativeDepthRange, false);
    const StereoBlockD3D11& a = Device().GetStereoBlock(0);
    EXPECT_EQ(std::memcmp(a.projection[0], device.m_Data, 64), 0);
    EXPECT_TRUE(AllZero(a.projection[1], 64));
    EXPECT_TRUE(AllZero(&Device().GetStereoBlock(1), sizeof(StereoBlockD3D11)));
    EXPECT_TRUE(mono->dirty);
    EXPECT_EQ(std::memcmp(mono->cpu.data(), device.m_Data, 64), 0);
    EXPECT_FALSE(perEye->dirty);
    EXPECT_EQ(perEye->cpu, perEyeBefore);

    // The same matrix again leaves the buffer clean.
    mono->dirty = false;
    m_Device->SetStereoMatrix(2, kStereoMatrixProjection, projection);
    EXPECT_FALSE(mono->dirty);

    // Kind 5 of eye 1: the matrix and the camera position from its last
    // column, at their offsets of block B.
    const Matrix4x4f cameraToWorld = Numbered(100.0f);
    m_Device->SetStereoMatrix(1, kStereoMatrixKind5, cameraToWorld);
    const StereoBlockD3D11& b = Device().GetStereoBlock(1);
    EXPECT_EQ(std::memcmp(b.kind5[1], cameraToWorld.m_Data, 64), 0);
    // The last component is 1, not the 115 found in the matrix. In the buffer each matrix takes 64
    // bytes and each position 16, so eye 1 lies at 896 + 64 and 1024 + 16.
    const float position[4] = {112.0f, 113.0f, 114.0f, 1.0f};
    EXPECT_EQ(std::memcmp(b.cameraPosition[1], position, 16), 0);
    EXPECT_EQ(std::memcmp(perEye->cpu.data() + 896 + 64, cameraToWorld.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(perEye->cpu.data() + 1024 + 16, position, 16), 0);
    EXPECT_TRUE(perEye->dirty);

    // A view of eye 0: its inverse and the product with eye 0's projection.
    Matrix4x4f view;
    // A translation by 5 inverts to one by -5. The view of eye 0 sits at byte 128, after the two
    // projections of 64 bytes.
    view.m_Data[12] = 5.0f;
    m_Device->SetStereoMatrix(0, kStereoMatrixView, view);
    EXPECT_EQ(b.inverseView[0][12], -5.0f);
    EXPECT_EQ(std::memcmp(perEye->cpu.data() + 128, view.m_Data, 64), 0);

    LogCapture log;
    // This is a copy, while b refers to the live block. Kinds 3 and 9 are refused with one message
    // each, and not a byte of the block may change.
    const StereoBlockD3D11 before = b;
    m_Device->SetStereoMatrix(0, 3, view);
    m_Device->SetStereoMatrix(0, 9, view);
    EXPECT_EQ(log.Count("Invalid param to SetStereoMatrix()"), 2);
    EXPECT_EQ(std::memcmp(&before, &b, sizeof(before)), 0);
}

TEST_F(D3D11FrameState, TheMonoBlockFollowsTheViewAndProjection)
{
    ConstantBufferD3D11* mono = StereoBuffer("OrvexStereoGlobals");
    ASSERT_NE(mono, nullptr);
    Matrix4x4f view;
    view.m_Data[13] = 2.0f;
    // The plain view setter, with no eye given, also fills slot 0 of block 0 and its inverse.
    m_Device->SetViewMatrix(view);
    const StereoBlockD3D11& a = Device().GetStereoBlock(0);
    EXPECT_EQ(a.view[0][13], 2.0f);
    EXPECT_EQ(a.inverseView[0][13], -2.0f);
    m_Device->SetProjectionMatrix(Numbered(1.0f));
    EXPECT_EQ(
        std::memcmp(a.projection[0], m_Device->GetBuiltinParamValues().matrices[kBuiltinMatrixProjection].m_Data, 64),
        0);
    // The product is compared only after this call, once both the view and the projection have
    // been set.
    m_Device->UpdateViewProjectionMatrix();
    EXPECT_EQ(std::memcmp(a.viewProjection[0],
                          m_Device->GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection].m_Data, 64),
              0);
    // Inverting the projection refreshes the block.
    const float before = a.projection[0][5];
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_EQ(a.projection[0][5], -before);
    EXPECT_EQ(std::memcmp(mono->cpu.data(), a.projection[0], 64), 0);
    m_Device->SetInvertProjectionMatrix(false);
}

TEST_F(D3D11FrameState, SavedStereoConstantsComeBackIntoTheBuffer)
{
    ConstantBufferD3D11* perEye = StereoBuffer("OrvexStereoGlobals_LeftRight");
    ASSERT_NE(perEye, nullptr);
    m_Device->SetStereoMatrix(0, kStereoMatrixKind16, Numbered(1.0f));
    const std::vector<uint8_t> saved = perEye->cpu;
    m_Device->SaveStereoConstants(nullptr);
    EXPECT_TRUE(Device().AreStereoConstantsSaved());
    // Both eyes are changed after the save, so the restore has to bring back the whole buffer and
    // not just one matrix. The flag is cleared afterwards, which makes the restore itself
    // responsible for setting it.
    m_Device->SetStereoMatrix(0, kStereoMatrixKind16, Numbered(50.0f));
    m_Device->SetStereoMatrix(1, kStereoMatrixKind17, Numbered(50.0f));
    perEye->dirty = false;
    m_Device->RestoreStereoConstants(nullptr);
    EXPECT_FALSE(Device().AreStereoConstantsSaved());
    EXPECT_EQ(perEye->cpu, saved);
    EXPECT_TRUE(perEye->dirty);
    // The device's block must return as well. If only the buffer did, the next matrix set would
    // work from stale values.
    EXPECT_EQ(std::memcmp(&Device().GetStereoBlock(1), saved.data(), 1088), 0);
}

TEST_F(D3D11FrameState, SideBySideStereoOwnsTheViewportUntilItEnds)
{
    m_Device->SetViewport(Rectf(0, 0, 640, 400));
    m_Device->SetStereoViewport(0, Rectf(0, 0, 320, 400));
    // Mode 1 applies the eye's viewport at once, and asking for it again adds nothing. The 100 by
    // 100 viewport is only remembered, while a new viewport for the active eye takes effect
    // immediately.
    d3d11kit::ClearStateRecord();
    m_Device->SetSinglePassStereo(1);
    m_Device->SetSinglePassStereo(1);
    m_Device->SetViewport(Rectf(0, 0, 100, 100));
    m_Device->SetStereoViewport(0, Rectf(0, 0, 300, 400));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"RSSetViewports 0 0 320 400 0 1", "RSSetViewports 0 0 300 400 0 1"}));
    d3d11kit::ClearStateRecord();
    // Moving from mode 1 to 2 and then to 0 sets no viewport. Entering mode 1 again and leaving it
    // straight for 0 brings back the 100 by 100 rectangle requested while stereo was on.
    m_Device->SetSinglePassStereo(2);
    m_Device->SetSinglePassStereo(0);
    EXPECT_TRUE(Calls().empty()) << "only leaving mode 1 restores the viewport";
    m_Device->SetSinglePassStereo(1);
    m_Device->SetSinglePassStereo(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"RSSetViewports 0 0 300 400 0 1", "RSSetViewports 0 0 100 100 0 1"}));
}

TEST(D3D11PixelFormats, BitsPerPixelByFormatRange)
{
    // A format the function does not know gives 0, so callers have to expect that before dividing.
    // Results of 1 and 4 bits mean that sizes cannot be worked out in whole bytes per pixel.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},   {1, 128}, {4, 128}, {6, 96},  {10, 64}, {28, 32}, {47, 32},
                                                  {48, 16}, {61, 8},  {66, 1},  {68, 32}, {71, 4},  {77, 8},  {80, 4},
                                                  {83, 8},  {85, 16}, {87, 32}, {93, 32}, {98, 8},  {100, 0}, {200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDXGIFormatBitsPerPixel(c.first), c.second) << c.first;
}

TEST(D3D11PixelFormats, ReadbackRowsConvertAndLandBottomRowFirst)
{
    // Two rows of two BGRA pixels.
    const uint8_t bgra[16] = {3, 2, 1, 9, 6, 5, 4, 9, 13, 12, 11, 9, 16, 15, 14, 9};
    uint8_t rgb[2 * 6] = {};
    // The source's second row comes out first: 13, 12, 11 turns into 11, 12, 13. The fourth byte
    // of each pixel, 9, is dropped.
    ReadbackRowsD3D11(bgra, 8, kReadbackSourceBGRA8, 2, 2, rgb, 6, 3, 0, 0);
    const uint8_t expectedRgb[12] = {11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(rgb, expectedRgb, 12), 0);

    // RGBA into ARGB at a destination offset inside a larger image.
    const uint8_t rgba[4] = {1, 2, 3, 4};
    uint8_t argb[3 * 3 * 4] = {};
    // Column 2 of row 1 starts at 12 + 2 * 4 = 20 bytes, where the alpha value 4 is now in front.
    // The bytes checked outside that pixel stay 0.
    ReadbackRowsD3D11(rgba, 4, kReadbackSourceRGBA8, 1, 1, argb, 12, 5, 2, 1);
    const uint8_t expectedArgb[4] = {4, 1, 2, 3};
    EXPECT_EQ(std::memcmp(argb + 12 + 8, expectedArgb, 4), 0);
    EXPECT_TRUE(argb[0] == 0 && argb[12 + 4] == 0);

    // Floats narrowed to halves (truncating) and halves widened again; the
    // tables are the start-up's.
    InitializeHalfTables();
    BuildFloatToHalfFastTables();
    // The next half above 1.0 is 1 + 1/1024 = 1.0009765625, stored as 0x3C01. The added 0.0004 is
    // less than one such step and is lost, so widening gives 1.0009765625 back without it.
    const float floats[4] = {1.0f, 0.5f, -2.0f, 1.0009765625f + 0.0004f};
    Half halves[4] = {};
    ReadbackRowsD3D11(reinterpret_cast<const uint8_t*>(floats), 16, kReadbackSourceFloat4, 1, 1,
                      reinterpret_cast<uint8_t*>(halves), 8, 17, 0, 0);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0x3800);
    EXPECT_EQ(halves[2], 0xC000);
    EXPECT_EQ(halves[3], 0x3C01) << "narrowing truncates";
    float wide[4] = {};
    ReadbackRowsD3D11(reinterpret_cast<const uint8_t*>(halves), 8, kReadbackSourceHalf4, 1, 1,
                      reinterpret_cast<uint8_t*>(wide), 16, 6, 0, 0);
    EXPECT_EQ(wide[0], 1.0009765625f) << "ARGB: alpha first";
    EXPECT_EQ(wide[1], 1.0f);
    EXPECT_EQ(wide[2], 0.5f);
    EXPECT_EQ(wide[3], -2.0f);

    // RGBA into RGBA32: whole rows from a padded source pitch, the bottom
    // source row first, from a column inside a wider image.
    const uint8_t padded[2 * 12] = {1, 2,  3,  4,  5,  6,  7,  8,  99, 99, 99, 99,
                                    9, 10, 11, 12, 13, 14, 15, 16, 99, 99, 99, 99};
    uint8_t wider[2 * 16] = {};
    // Each source row has 8 bytes of pixels and 4 of padding, and no 99 may reach the image.
    // Column 1 shifts the output by 4 bytes, leaving the first and last pixel of each 16-byte row
    // at 0.
    ReadbackRowsD3D11(padded, 12, kReadbackSourceRGBA8, 2, 2, wider, 16, 4, 1, 0);
    const uint8_t expectedWider[32] = {0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0,
                                       0, 0, 0, 0, 1, 2,  3,  4,  5,  6,  7,  8,  0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(wider, expectedWider, 32), 0);

    // A format without a conversion leaves the image alone.
    uint8_t untouched[4] = {7, 7, 7, 7};
    // The same destination format 17 worked above with a float source, so support depends on the
    // pair of source and destination, not on the destination alone.
    ReadbackRowsD3D11(rgba, 4, kReadbackSourceRGBA8, 1, 1, untouched, 4, 17, 0, 0);
    EXPECT_EQ(untouched[0], 7);
}
} // namespace
