// The camera steps of a super-sized screenshot on the recording device: a
// factor of 2 renders the on-screen cameras four times, tile by tile in row
// order, each with its projection moved by the tile's sub-pixel step, with
// the mip biases lowered and the anisotropic limits raised meanwhile; after
// the capture every projection is implicit and every bias as it was.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

using cameraloop::CameraLoopFixture;
using cameraloop::PreCullProbe;

namespace
{
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 4;
    height = 2;
}

class ScreenshotCameraTest : public CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        // The capture and the cameras share the screen's size.
        ShellScreenHooks screen = GetShellScreenHooks();
        screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(screen);
        // The capture reads back from the main device.
        SetMainGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetMainGfxDevice(nullptr);
        CameraLoopFixture::TearDown();
    }
};
} // namespace

TEST_F(ScreenshotCameraTest, FactorTwoRendersFourOffsetTilesAndGivesEverythingBack)
{
    Camera& camera = MakeCamera();
    Camera& ortho = MakeCamera(1.0f);
    ortho.SetOrthographic(true);
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMap, 1, -1));
    ASSERT_GT(texture->GetMipmapCount(), 1);
    texture->SetMipMapBias(0.5f);
    int32_t anisoMin = 0, anisoMax = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(anisoMin, anisoMax);

    struct Tile
    {
        float perspectiveX, perspectiveY, orthoX, orthoY, bias;
        int32_t anisoMin;
    };
    std::vector<Tile> tiles;
    float perspective8 = 0.0f, perspective9 = 0.0f;
    PreCullProbe::onPreCull = [&](Camera& culled) {
        const Matrix4x4f& p = culled.GetProjectionMatrix();
        EXPECT_FALSE(culled.GetMatrixState().implicitProjection);
        if (&culled == &camera)
        {
            perspective8 = p.m_Data[8];
            perspective9 = p.m_Data[9];
            return;
        }
        int32_t min = 0, max = 0;
        Texture::GetGlobalAnisotropicFilteringLimits(min, max);
        tiles.push_back({perspective8, perspective9, p.m_Data[12], p.m_Data[13], texture->GetSettings().m_MipBias, min});
    };
    Matrix4x4f orthoBase = ortho.GetProjectionMatrix();

    Image* image = CaptureScreenshotImage(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_EQ(image->GetHeight(), 4);
    ORVEX_DELETE(image, kMemNewDelete);

    // The cameras' pixel size is the 4 x 2 screen:
    // dx = (column / 2 - 0.5) / 2, dy = (row / 2 - 0.5) / 1.
    ASSERT_EQ(tiles.size(), 4u);
    const float dx[4] = {-0.25f, 0.0f, -0.25f, 0.0f};
    const float dy[4] = {-0.5f, -0.5f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(tiles[i].perspectiveX, dx[i], 1e-6f) << "tile " << i;
        EXPECT_NEAR(tiles[i].perspectiveY, dy[i], 1e-6f) << "tile " << i;
        EXPECT_NEAR(tiles[i].orthoX, orthoBase.m_Data[12] - dx[i], 1e-6f) << "tile " << i;
        EXPECT_NEAR(tiles[i].orthoY, orthoBase.m_Data[13] - dy[i], 1e-6f) << "tile " << i;
        EXPECT_FLOAT_EQ(tiles[i].bias, 0.5f - 2.0f) << "lowered by log2(2) + 1";
        EXPECT_EQ(tiles[i].anisoMin, 16);
    }
    EXPECT_TRUE(camera.GetMatrixState().implicitProjection);
    EXPECT_TRUE(ortho.GetMatrixState().implicitProjection);
    EXPECT_FLOAT_EQ(texture->GetSettings().m_MipBias, 0.5f);
    int32_t min = 0, max = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(min, max);
    EXPECT_EQ(min, anisoMin);
    EXPECT_EQ(max, anisoMax);
    DestroyAndFreeObject(texture);
}
