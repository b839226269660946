#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/TextureDecodeValues.h"
#include "ShaderTestSupport.h"

namespace
{
// The global context over the null device as the thread's device.
class ShadingContextFixture : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        testing::internal::CaptureStdout(); // the device's description
        m_Device = CreateNullGfxDevice();
        testing::internal::GetCapturedStdout();
        SetGfxDeviceForCurrentThread(m_Device);
        ShadingContext::CreateGlobal(false);
    }
    void TearDown() override
    {
        ShadingContext::DestroyGlobal();
        SetGfxDeviceForCurrentThread(nullptr);
        ORVEX_DELETE(m_Device, kMemGfxDevice);
        ShaderFixture::TearDown();
    }

    static Vector4f Builtin(const char* name)
    {
        return GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinPropertyIndex(Id(name))];
    }

    GfxDevice* m_Device = nullptr;
};

void ExpectVector(const Vector4f& v, float x, float y, float z, float w, float tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

TEST_F(ShadingContextFixture, BuiltinNamesGoToTheDeviceAndOthersToTheGlobalSheet)
{
    ShadingContext& global = *ShadingContext::GetGlobal();
    Shader::SetGlobalVector(Id("_Time"), Vector4f(1, 2, 3, 4));
    ExpectVector(Builtin("_Time"), 1, 2, 3, 4, 0);
    ExpectVector(Shader::GetGlobalVector(Id("_Time")), 1, 2, 3, 4, 0);
    EXPECT_EQ(global.values.GetPropertyCount(), 0) << "no sheet entry for a built-in vector";

    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = 5;
    Shader::SetGlobalMatrix(Id("orvex_MatrixV"), m);
    EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().matrices[BuiltinPropertyIndex(Id("orvex_MatrixV"))].m_Data[12],
              5.0f);
    EXPECT_EQ(Shader::GetGlobalMatrix(Id("orvex_MatrixV")).m_Data[12], 5.0f);
    EXPECT_EQ(global.values.GetPropertyCount(), 0);

    // Ordinary names (and texture built-ins) use the sheet; absent ones read
    // their defaults.
    Shader::SetGlobalVector(Id("_WindDir"), Vector4f(0.5f, 0, 0, 1));
    Shader::SetGlobalFloat(Id("_Wind"), 3.0f);
    Shader::SetGlobalMatrix(Id("_Custom"), m);
    Shader::SetGlobalTexture(Id("white"), 9, 2);
    Shader::SetGlobalBuffer(Id("_Particles"), 4);
    ExpectVector(Shader::GetGlobalVector(Id("_WindDir")), 0.5f, 0, 0, 1, 0);
    EXPECT_EQ(Shader::GetGlobalFloat(Id("_Wind")), 3.0f);
    EXPECT_EQ(Shader::GetGlobalMatrix(Id("_Custom")).m_Data[12], 5.0f);
    EXPECT_EQ(Shader::GetGlobalTextureId(Id("white")), 9);
    EXPECT_NE(global.values.FindIndex(Id("_Particles"), kShaderPropertyBuffer), -1);

    EXPECT_EQ(Shader::GetGlobalFloat(Id("_NeverSet")), 0.0f);
    ExpectVector(Shader::GetGlobalVector(Id("_NeverSet")), 0, 0, 0, 0, 0);
    const Matrix4x4f identity = Shader::GetGlobalMatrix(Id("_NeverSet"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity.m_Data[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(Shader::GetGlobalTextureId(Id("_NeverSet")), 0);
}

TEST_F(ShadingContextFixture, CopiesAndKeywordScopesKeepTheirOwnState)
{
    Shader::EnableKeyword("FOG_EXP");
    Shader::SetGlobalFloat(Id("_Fade"), 1.0f);
    ShadingContext copy;
    copy.CopyFrom(*ShadingContext::GetGlobal());
    Shader::SetGlobalFloat(Id("_Fade"), 2.0f);
    Shader::DisableKeyword("FOG_EXP");
    Shader::EnableKeyword("SHADOWS_SOFT");
    int32_t count = 0;
    EXPECT_EQ(*static_cast<const float*>(copy.values.FindValue(Id("_Fade"), kShaderPropertyFloat, count)), 1.0f);
    EXPECT_TRUE(copy.keywords.IsEnabled(kKeywordFogExp));
    EXPECT_FALSE(copy.keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_TRUE(copy.passStencil);
    EXPECT_FALSE(Shader::IsKeywordEnabled("FOG_EXP"));
    // Recorded passes fetch a copy's values again at replay, as the global
    // ones; a copy of a plain context's does not.
    EXPECT_TRUE(copy.values.ValuesMayChangeAfterRecording());
    ShadingContext plain, plainCopy;
    plainCopy.CopyFrom(plain);
    EXPECT_FALSE(plainCopy.values.ValuesMayChangeAfterRecording());

    ShaderKeywordBits material;
    material.Enable(kKeywordEmission);
    {
        ShadingContextKeywordScope scope(material, copy);
        EXPECT_TRUE(copy.keywords.IsEnabled(kKeywordEmission));
        EXPECT_TRUE(copy.keywords.IsEnabled(kKeywordFogExp));
    }
    EXPECT_FALSE(copy.keywords.IsEnabled(kKeywordEmission));
    EXPECT_TRUE(copy.keywords.IsEnabled(kKeywordFogExp));
}

TEST_F(ShadingContextFixture, TimeValuesReachTheDevice)
{
    SetShaderTimeValues(4.0f, 100.0f, 1.0f, 0.001f);
    ExpectVector(Builtin("_Time"), 0.2f, 4, 8, 12, 1e-6f);
    ExpectVector(Builtin("_SinTime"), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f), std::sin(4.0f), 1e-6f);
    ExpectVector(Builtin("_CosTime"), std::cos(0.5f), std::cos(1.0f), std::cos(2.0f), std::cos(4.0f), 1e-6f);
    ExpectVector(Builtin("_PiTime"), 0.858407f, 1.716815f, 2.575222f, 0.292037f, 1e-5f);
    // Both deltas are clamped.
    ExpectVector(Builtin("orvex_DeltaTime"), 0.2f, 5.0f, 0.005f, 200.0f, 1e-4f);

    // A negative or not-a-number time stands for the level time.
    for (float time : {-1.0f, std::nanf("")})
    {
        SetShaderTimeValues(time, 10.0f, 0.02f, 0.02f);
        ExpectVector(Builtin("_Time"), 0.5f, 10, 20, 30, 1e-5f);
        ExpectVector(Builtin("orvex_DeltaTime"), 0.02f, 50.0f, 0.02f, 50.0f, 1e-4f);
    }
}

TEST(TextureDecodeValues, ByUsageModeAndColourSpace)
{
    struct Case
    {
        int mode;
        bool linear;
        Vector4f expected;
    };
    const Case cases[] = {
        {1, false, Vector4f(2, 1, 0, 0)}, {7, true, Vector4f(std::pow(2.0f, 2.2f), 1, 0, 0)},
        {2, false, Vector4f(5, 1, 0, 1)}, {5, true, Vector4f(34.493244f, 2.2f, 0, 1)},
        {4, true, Vector4f(2, 1, -1, 0)}, {0, true, Vector4f(1, 1, 0, 0)},
        {3, false, Vector4f(1, 1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.mode, c.linear);
        ExpectVector(v, c.expected.x, c.expected.y, c.expected.z, c.expected.w, 1e-4f);
    }
}
} // namespace
