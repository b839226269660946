#include "Runtime/IMGUI/GUIClipTexture.h"

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int32_t kClipTextureSize = 16;
constexpr uint32_t kGUIMaterialHideFlags = 61;

Material* sBlit;
Material* sClip;
Material* sClipText;
Texture2D* sClipTexture;

void ClipPixel(uint8_t* pixel, int32_t x, int32_t y, int32_t, int32_t)
{
    *pixel = GUIClipTexturePixel(x, y);
}

Material* GetMaterial(Material*& slot, const char* shaderName)
{
    if (slot)
        return slot;
    Shader* shader = FindShaderByName(shaderName);
    if (!shader)
        return nullptr;
    slot = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    InitializeGUIClipTexture();
    return slot;
}

template<class T>
void Destroy(T*& object)
{
    if (object)
        DestroyAndFreeObject(object);
    object = nullptr;
}
} // namespace

uint8_t GUIClipTexturePixel(int32_t x, int32_t y)
{
    const int32_t last = kClipTextureSize - 1;
    return x <= 0 || y <= 0 || x >= last || y >= last ? 0 : 255;
}

Texture2D* InitializeGUIClipTexture()
{
    if (sClipTexture)
        return sClipTexture;
    sClipTexture = CreateBuiltinTexture2D("OrvexGUIClip", kClipTextureSize, kClipTextureSize, kTexFormatAlpha8,
                                          &ClipPixel, 0, false);
    if (!sClipTexture)
        return nullptr;
    sClipTexture->SetFilterMode(0);
    sClipTexture->SetWrapMode(1);
    static FastPropertyName clipTextureName("_GUIClipTexture");
    Shader::SetGlobalTexture(clipTextureName.index, sClipTexture->GetTextureID(), 2);
    return sClipTexture;
}

Material* GetGUIBlitMaterial()
{
    return GetMaterial(sBlit, "Hidden/Internal-GUITextureBlit");
}

Material* GetGUIClipMaterial()
{
    return GetMaterial(sClip, "Hidden/Internal-GUITextureClip");
}

Material* GetGUIClipTextMaterial()
{
    return GetMaterial(sClipText, "Hidden/Internal-GUITextureClipText");
}

void ReleaseGUIMaterials()
{
    Destroy(sBlit);
    Destroy(sClip);
    Destroy(sClipText);
    Destroy(sClipTexture);
}
