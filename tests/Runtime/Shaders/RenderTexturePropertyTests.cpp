// A render texture stored under a global shader property: its sampled colour
// texture, its texel size with the orientation's sign, and scale-offset 1, 1,
// 0, 0.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

namespace
{
// Looks the vector up by its full name in the stored values. A name that was never stored gives -9
// in every component, which none of the expectations equals; zeros would let the z and w checks of
// the scale-offset pass by accident.
Vector4f Companion(const ShadingContext& context, const char* name)
{
    const int32_t index = context.values.FindIndex(GetPropertyNameId(name), kShaderPropertyVector);
    return index >= 0 ? context.values.GetVectorByIndex(index) : Vector4f(-9.0f, -9.0f, -9.0f, -9.0f);
}

TEST(RenderTextureProperty, StoresTheSampledTextureWithItsTexelSizeAndAnIdentityScaleOffset)
{
    shadertest::ScopedPropertyNames names;
    NullGfxDevice device;
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(&device);
    // A copy of the whole struct, since the next lines change the global caps and the end of the
    // test writes this copy back.
    const GraphicsCaps caps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    GetGraphicsCaps().renderTextureSampleMask[0] = 0x10;
    {
        // The inner scope destroys both textures and the context while the local device is still
        // the current one.
        RenderTexture single(64, 32, 0, 0);
        RenderTexture multi(64, 32, 0, 0, 4);
        ASSERT_TRUE(single.Create());
        ASSERT_TRUE(multi.Create());
        // The flag decides the sign expected below: y is -1/32 here, while w stays the plain
        // height 32.
        single.SetFlipped(false);

        ShadingContext context;
        const int32_t grab = GetPropertyNameId("_GrabTexture");
        SetRenderTextureGlobalShaderProperty(single, grab, context);
        EXPECT_EQ(context.values.GetTextureId(grab), single.GetColorTextureID());
        const Vector4f texel = Companion(context, "_GrabTexture_TexelSize");
        EXPECT_FLOAT_EQ(texel.x, 1.0f / 64.0f);
        EXPECT_FLOAT_EQ(texel.y, -1.0f / 32.0f);
        EXPECT_FLOAT_EQ(texel.z, 64.0f);
        EXPECT_FLOAT_EQ(texel.w, 32.0f);
        const Vector4f st = Companion(context, "_GrabTexture_ST");
        EXPECT_EQ(st.x, 1.0f);
        EXPECT_EQ(st.y, 1.0f);
        EXPECT_EQ(st.z, 0.0f);
        EXPECT_EQ(st.w, 0.0f);

        // Stored under the same id in the same context, so the second call has to replace the
        // first texture.
        SetRenderTextureGlobalShaderProperty(multi, grab, context);
        EXPECT_EQ(context.values.GetTextureId(grab), multi.GetResolvedColorTextureID())
            << "a multisampled texture is sampled through its resolved one";
    }
    SetGfxDeviceForCurrentThread(previous);
    GetGraphicsCaps() = caps;
}
} // namespace
