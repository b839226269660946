#include "Runtime/Cameras/Blit.h"

#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
BlitListener s_Listener = nullptr;
// The default blit's material, by id: it goes with the objects when the
// object model stops.
int32_t s_BlitCopyMaterial = 0;

constexpr uint32_t kAllChannels = 0xF;

void Report(const Texture* source, RenderTexture* destination, const Material* material, int32_t pass, int32_t face)
{
    if (s_Listener != nullptr)
        s_Listener({source, destination, material, pass, face});
}

// Creates the destination's surfaces and makes them the render target.
bool BindDestination(RenderTexture& destination, int32_t face)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr || !destination.Create())
        return false;
    RenderSurfaceHandle color = destination.GetColorSurface();
    device->SetRenderTargets(1, &color, destination.GetDepthSurface(), 0, face, 0);
    RenderTexture::SetActive(&destination);
    return true;
}

bool DrawWithMaterial(ShadingContext& context, Texture* source, Material& material, int32_t pass)
{
    if (source != nullptr)
        material.SetTexture(FastPropertyName("_MainTex").index, source);
    // A pass without a vertex program (a shader that did not build) has
    // nothing to draw with.
    GfxDevice& device = GetGfxDevice();
    if (material.SetPass(pass, context, 0, 0) == 0 || !device.IsShaderActive(1))
        return false;
    DrawBlitQuad(device, kAllChannels, false, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    return true;
}
} // namespace

Material* GetKeptShaderMaterial(int32_t& keptID, const char* shaderName)
{
    if (Material* material = PPtr<Material>::FromInstanceID(keptID).Resolve())
        return material;
    Shader* shader = FindShaderByName(shaderName);
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHideAndDontSave) : nullptr;
    keptID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void SetBlitListener(BlitListener listener)
{
    s_Listener = listener;
}

void BlitToCurrentTarget(Texture* source, RenderTexture* destination)
{
    Report(source, destination, nullptr, 0, -1);
    if (destination == nullptr || !BindDestination(*destination, -1))
        return;
    Material* material = GetKeptShaderMaterial(s_BlitCopyMaterial, "Hidden/BlitCopy");
    ShadingContext* context = ShadingContext::GetGlobal();
    if (material != nullptr && context != nullptr)
        DrawWithMaterial(*context, source, *material, 0);
}

bool BlitWithMaterial(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                      int32_t pass, uint32_t /*flags*/, int32_t face, const Vector2f& /*scale*/,
                      const Vector2f& /*offset*/)
{
    Report(source, destination, &material, pass, face);
    if (destination == nullptr || !BindDestination(*destination, face))
        return false;
    return DrawWithMaterial(context, source, material, pass);
}

bool BlitWithMaterialToBoundTarget(ShadingContext& context, Texture* source, Material& material, int32_t pass)
{
    Report(source, RenderTexture::GetActive(), &material, pass, GetGfxDevice().GetActiveFace());
    return DrawWithMaterial(context, source, material, pass);
}
