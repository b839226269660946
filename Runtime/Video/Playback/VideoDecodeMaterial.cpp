/*
 * Keeps one decode material for the whole process, with its pass indices, in a single static
 * state, and draws video planes and the composite quad through it. The pass getters obtain the
 * material first, so whichever getter runs first makes it, and later calls read the cached answer,
 * a failed one included. The blits and the composite quad set properties on that same shared
 * material, so a value stays there until another call replaces it. Each draw therefore sets what
 * it depends on before drawing.
 */
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"

#include <algorithm>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"

const char* const kVideoDecodeShaderName = "Hidden/VideoDecode";

namespace
{
// Indexed by VideoDecodePass, so the order has to follow the enum: entry 3 is the name for
// kVideoDecodeFlipRGBAToRGBA.
const char* const kPassNames[kVideoDecodePassCount] = {
    "YCbCr_TO_RGB1",
    "YCbCrA_TO_RGBAFull",
    "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA",
    "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA",
};
const char* const kCompositePassName = "Composite_RGBA_TO_RGBA";

struct DecodeMaterialState
{
    bool looked = false;
    // Kept apart from the indices because -1 is also the final answer for a pass the shader lacks;
    // without the flag a missing pass would be searched for and logged on each request.
    bool passesResolved = false;
    bool compositeResolved = false;
    Material* material = nullptr;
    int32_t passes[kVideoDecodePassCount] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t composite = -1;
};
DecodeMaterialState s_State;

void LogError(const char* format, const char* a, const char* b = "")
{
    LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0, format, a, b);
}

int32_t FindPassLogged(Material& material, const char* name)
{
    const int32_t index = material.FindPass(name);
    if (index < 0)
        LogError("Could not find video decode shader pass %s", name);
    return index;
}
} // namespace

const char* GetVideoDecodePassName(int32_t pass)
{
    // Out of range, such as -1 or 7, gives an empty string rather than null, so the result can
    // always be printed.
    return pass >= 0 && pass < kVideoDecodePassCount ? kPassNames[pass] : "";
}

Material* GetVideoDecodeMaterial()
{
    if (s_State.looked)
        return s_State.material;
    // Set before the search, so the early returns below are remembered too: a failure logs once
    // and then yields null until ResetVideoDecodeMaterial.
    s_State.looked = true;
    Shader* shader = FindShaderByName(kVideoDecodeShaderName);
    if (shader == nullptr)
    {
        LogError("Could not find material %s", kVideoDecodeShaderName);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    if (material == nullptr || material->GetShader() == nullptr)
    {
        LogError("Material %s contains no shader.", kVideoDecodeShaderName);
        return nullptr;
    }
    if (material->GetShader()->GetRuntimeShader() == nullptr)
    {
        LogError("Shader %s in material %s contains no internal shader.", kVideoDecodeShaderName,
                 kVideoDecodeShaderName);
        return nullptr;
    }
    // Stored only after the checks above, so a failed attempt leaves the cached pointer null.
    s_State.material = material;
    return material;
}

int32_t GetVideoDecodePass(int32_t pass)
{
    // Checked first, so a bad index neither creates the material nor reads outside the table.
    if (pass < 0 || pass >= kVideoDecodePassCount)
        return -1;
    Material* material = GetVideoDecodeMaterial();
    if (material == nullptr)
        return -1;
    if (!s_State.passesResolved)
    {
        // The first request for any pass resolves the whole table, so a missing pass 5 is logged
        // even when pass 0 was asked for.
        s_State.passesResolved = true;
        for (int32_t i = 0; i < kVideoDecodePassCount; ++i)
            s_State.passes[i] = FindPassLogged(*material, kPassNames[i]);
    }
    return s_State.passes[pass];
}

int32_t GetVideoCompositePass()
{
    Material* material = GetVideoDecodeMaterial();
    if (material == nullptr)
        return -1;
    // Resolved apart from the conversion passes, so code that only converts never logs a missing
    // composite pass.
    if (!s_State.compositeResolved)
    {
        s_State.compositeResolved = true;
        s_State.composite = FindPassLogged(*material, kCompositePassName);
    }
    return s_State.composite;
}

void ResetVideoDecodeMaterial()
{
    // Clears the flags as well, so the next getter searches for the shader again and may log
    // again; indices a caller kept from before belong to the old material.
    s_State = DecodeMaterialState();
}

// The pixel format counts only for separate planes with alpha: format 1 gives pass 2 and format 3
// gives pass 1, while interleaved planes with alpha give pass 6 for any format.
int32_t ChooseVideoDecodePass(bool separatePlanes, bool alpha, int32_t pixelFormat)
{
    if (!separatePlanes)
        return alpha ? kVideoDecodeFlipSemiPlanarYCbCrAToRGBA : kVideoDecodeFlipSemiPlanarYCbCrToRGB1;
    if (!alpha)
        return kVideoDecodeYCbCrToRGB1;
    return pixelFormat == 0 || pixelFormat == 1 ? kVideoDecodeYCbCrAToRGBA : kVideoDecodeYCbCrAToRGBAFull;
}

void BlitVideoPlanes(int32_t pass, Texture* y, Texture* second, Texture* cr, RenderTexture* target)
{
    Material* material = GetVideoDecodeMaterial();
    if (material == nullptr)
        return;
    static const FastPropertyName secondTex("_SecondTex");
    static const FastPropertyName thirdTex("_ThirdTex");
    // Relies on passes 0 to 2 being adjacent in the enum; for the others `cr` is ignored and the
    // material keeps its previous third texture.
    if (pass >= kVideoDecodeYCbCrToRGB1 && pass <= kVideoDecodeYCbCrAToRGBA)
        material->SetTexture(thirdTex.index, cr);
    material->SetTexture(secondTex.index, second);
    BlitVideoPass(pass, y, target);
}

void BlitVideoPass(int32_t pass, Texture* source, RenderTexture* target, const Vector2f& scale, const Vector2f& offset)
{
    // Turns the enum value into the shader's own pass index; the two need not be equal.
    const int32_t index = GetVideoDecodePass(pass);
    Material* material = GetVideoDecodeMaterial();
    ShadingContext* context = ShadingContext::GetGlobal();
    // A missing pass has logged its line already.
    if (index < 0 || material == nullptr || context == nullptr)
        return;
    static const FastPropertyName alphaParam("_AlphaParam");
    // DrawVideoComposite leaves its opacity on the same material, so without this a blit after a
    // composite at 0.5 would run with 0.5.
    material->SetFloat(alphaParam.index, 1.0f);
    BlitWithMaterial(*context, source, target, *material, index, kBlitBindTarget | kBlitBindMainTex, 0, scale, offset);
}

void DrawVideoComposite(Texture* texture, float left, float bottom, float right, float top, float depth,
                        float textureLeft, float textureBottom, float textureRight, float textureTop, float alpha)
{
    const int32_t pass = GetVideoCompositePass();
    Material* material = GetVideoDecodeMaterial();
    ShadingContext* context = ShadingContext::GetGlobal();
    GfxDevice* device = GetGfxDevicePointer();
    if (pass < 0 || material == nullptr || context == nullptr || device == nullptr)
        return;
    static const FastPropertyName mainTex("_MainTex");
    static const FastPropertyName alphaParam("_AlphaParam");
    material->SetTexture(mainTex.index, texture);
    material->SetFloat(alphaParam.index, alpha);
    const int32_t channels = material->SetPass(pass, *context, 0, 0);
    // A negative channel mask from SetPass is raised to 0 and the quad is still issued.
    device->ImmediateBegin(kPrimitiveQuads, std::max(channels, 0));
    device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The texture coordinate goes before its vertex, because the vertex call takes the current
    // attributes.
    device->ImmediateTexCoordAll(textureLeft, textureBottom, 0.0f);
    device->ImmediateVertex(left, bottom, depth);
    device->ImmediateTexCoordAll(textureLeft, textureTop, 0.0f);
    device->ImmediateVertex(left, top, depth);
    device->ImmediateTexCoordAll(textureRight, textureTop, 0.0f);
    device->ImmediateVertex(right, top, depth);
    device->ImmediateTexCoordAll(textureRight, textureBottom, 0.0f);
    device->ImmediateVertex(right, bottom, depth);
    device->ImmediateEnd();
    // The material outlives this draw, so it must not keep pointing at a texture the caller may
    // destroy.
    material->SetTexture(mainTex.index, nullptr);
}
