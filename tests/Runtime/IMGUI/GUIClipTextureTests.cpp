#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
class GUIClipTextureTest : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        texturetest::TextureFixture::SetUp();
        ShadingContext::CreateGlobal(false);
    }
    void TearDown() override
    {
        ReleaseGUIMaterials();
        ShadingContext::DestroyGlobal();
        SetShaderLookupByName(nullptr);
        for (Shader* shader : s_Shaders)
            DestroyAndFreeObject(shader);
        s_Shaders.clear();
        texturetest::TextureFixture::TearDown();
    }
    // Answers a fresh shader of the asked name, or none for "missing".
    static Shader* Lookup(const char* name)
    {
        s_Asked.push_back(name);
        if (std::string(name).find("ClipText") != std::string::npos && s_NoTextShader)
            return nullptr;
        s_Shaders.push_back(shadertest::ProduceReadShader(name));
        return s_Shaders.back();
    }
    static inline std::vector<Shader*> s_Shaders;
    static inline std::vector<std::string> s_Asked;
    static inline bool s_NoTextShader = false;
};
} // namespace

TEST_F(GUIClipTextureTest, TheClipTextureIsABorderedSixteenSquareSetGlobally)
{
    Texture2D* texture = InitializeGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(InitializeGUIClipTexture(), texture);
    EXPECT_STREQ(texture->GetName(), "OrvexGUIClip");
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    FastPropertyName name("_GUIClipTexture");
    EXPECT_EQ(Shader::GetGlobalTextureId(name.index), texture->GetTextureID());

    const std::vector<uint8_t> expected = []
    {
        std::vector<uint8_t> pixels(256, 255);
        for (int i = 0; i < 16; ++i)
            pixels[i] = pixels[15 * 16 + i] = pixels[i * 16] = pixels[i * 16 + 15] = 0;
        return pixels;
    }();
    const auto& data = texture->GetTextureData()->data;
    ASSERT_GE(data.size(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 256), expected);
}

TEST_F(GUIClipTextureTest, ThroughTheClipMatrixOnlyPointsInsideTheRectangleSampleTheInterior)
{
    // Point sampling with clamp, as the GUI shaders sample the clip texture.
    const Rectf visible(40, 20, 300, 120);
    const Matrix4x4f m = MakeGUIClipTextureMatrix(visible, Matrix4x4f());
    auto sample = [&m](float x, float y)
    {
        const Vector3f uv = m.MultiplyPoint3(Vector3f(x, y, 0));
        const int32_t u = std::clamp(static_cast<int32_t>(std::floor(uv.x * 16.0f)), 0, 15);
        const int32_t v = std::clamp(static_cast<int32_t>(std::floor(uv.y * 16.0f)), 0, 15);
        return GUIClipTexturePixel(u, v);
    };
    for (float x = 0; x < 400; x += 3.5f)
        for (float y = 0; y < 200; y += 3.5f)
        {
            const bool inside = x >= visible.x && x < visible.GetXMax() && y >= visible.y && y < visible.GetYMax();
            EXPECT_EQ(sample(x, y), inside ? 255 : 0) << x << ", " << y;
        }
    EXPECT_EQ(GUIClipTexturePixel(0, 7), 0);
    EXPECT_EQ(GUIClipTexturePixel(1, 1), 255);
}

TEST_F(GUIClipTextureTest, MaterialsAreMadeOnceFromTheirShadersWithTheClipTexture)
{
    SetShaderLookupByName(&Lookup);
    s_Asked.clear();
    s_NoTextShader = true;
    EXPECT_EQ(GetGUIClipTextMaterial(), nullptr);
    Material* clip = GetGUIClipMaterial();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(GetGUIClipMaterial(), clip);
    EXPECT_EQ(clip->GetHideFlags(), 61u);
    EXPECT_STREQ(clip->GetShader()->GetName(), "Hidden/Internal-GUITextureClip");
    EXPECT_NE(InitializeGUIClipTexture(), nullptr);
    Material* blit = GetGUIBlitMaterial();
    ASSERT_NE(blit, nullptr);
    EXPECT_NE(blit, clip);
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureClip",
                                                 "Hidden/Internal-GUITextureBlit"}));
    s_NoTextShader = false;
}

// At quit the engine destroys every live object before the modules' clean-up
// runs, and a scene or resource release may destroy them any time: the GUI's
// objects gone that way are neither handed out nor freed a second time.
TEST_F(GUIClipTextureTest, ObjectsDestroyedElsewhereAreRemadeAndNotFreedAgain)
{
    SetShaderLookupByName(&Lookup);
    const auto makeAll = []
    {
        return std::vector<Object*>{GetGUIBlitMaterial(), GetGUIClipMaterial(), GetGUIClipTextMaterial(),
                                    InitializeGUIClipTexture()};
    };
    const auto destroyAll = [](const std::vector<Object*>& objects)
    {
        for (Object* object : objects)
        {
            ASSERT_NE(object, nullptr);
            DestroyAndFreeObject(InstanceIDToObject(object->GetInstanceID()));
        }
    };

    // Destroyed by the engine's object clean-up, then the module's clean-up:
    // nothing is destroyed twice. (Each material made asks for a fresh
    // shader here, so counts are taken once the objects exist.)
    std::vector<int32_t> oldIDs;
    for (Object* object : makeAll())
        oldIDs.push_back(object->GetInstanceID());
    const uint32_t withThem = GetLiveObjectCount();
    destroyAll(makeAll());
    EXPECT_EQ(GetLiveObjectCount(), withThem - 4u);
    ReleaseGUIMaterials();
    EXPECT_EQ(GetLiveObjectCount(), withThem - 4u);

    // Destroyed while the game runs: the next use makes them again.
    destroyAll(makeAll());
    const std::vector<Object*> remade = makeAll();
    for (size_t i = 0; i < remade.size(); ++i)
    {
        ASSERT_NE(remade[i], nullptr) << i;
        EXPECT_NE(remade[i]->GetInstanceID(), oldIDs[i]) << i;
        EXPECT_EQ(InstanceIDToObject(remade[i]->GetInstanceID()), remade[i]) << i;
    }
    FastPropertyName clipTextureName("_GUIClipTexture");
    EXPECT_EQ(Shader::GetGlobalTextureId(clipTextureName.index), static_cast<Texture2D*>(remade[3])->GetTextureID());

    // Released by the module while live: all four go.
    const uint32_t madeAgain = GetLiveObjectCount();
    ReleaseGUIMaterials();
    EXPECT_EQ(GetLiveObjectCount(), madeAgain - 4u);
}
