// The binding record of a texture: nothing but the id for none; the id, size
// and decode constants the render loops bind with, by the usage mode in the
// texture's effective colour space.

#include <gtest/gtest.h>

#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Textures/TextureDecodeValues.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
int s_ColorSpace = -1;
int ActiveColorSpace()
{
    return s_ColorSpace;
}

class TextureBindingInfoTest : public texturetest::TextureFixture
{
protected:
    void TearDown() override
    {
        SetActiveColorSpaceProvider(nullptr);
        TextureFixture::TearDown();
    }
};
} // namespace

TEST_F(TextureBindingInfoTest, NoTextureStoresIdZeroOnlyAndATextureItsSizesAndDecodeValues)
{
    TextureBindingInfo info;
    info.dimension = 9;
    info.Init(nullptr, true);
    EXPECT_EQ(info.textureID, 0);
    EXPECT_EQ(info.dimension, 9) << "nothing else is written";

    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 8, kTexFormatRGBA32, 0));
    texture->SetLightmapFormatApply(1);
    texture->SetStoredColorSpace(1);
    info.Init(texture, false);
    EXPECT_EQ(info.textureID, texture->GetTextureID());
    EXPECT_EQ(info.dimension, kTexDim2D);
    EXPECT_EQ(info.vrUsage, 0);
    EXPECT_EQ(info.size[0], 16.0f);
    EXPECT_EQ(info.size[1], 8.0f);
    EXPECT_EQ(info.texelSize[0], 1.0f / 16.0f);
    EXPECT_EQ(info.texelSize[1], 1.0f / 8.0f);
    // Without player settings the texture counts as gamma.
    EXPECT_EQ(info.decodeValues.x, GetTextureDecodeValues(1, false).x);

    s_ColorSpace = 1;
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    info.Init(texture, true);
    EXPECT_EQ(info.textureID, texture->GetOwnTextureID());
    EXPECT_EQ(info.decodeValues.x, GetTextureDecodeValues(1, true).x);
    EXPECT_NE(GetTextureDecodeValues(1, true).x, GetTextureDecodeValues(1, false).x);
}
