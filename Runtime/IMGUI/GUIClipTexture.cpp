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

// An object held by instance id, not by pointer: the GUI's objects are
// ordinary live objects, and the engine's clean-up at quit (or a scene or
// resource release before it) may destroy them before the module's clean-up
// runs. A look-up that finds nothing makes them again, or leaves nothing to
// destroy. They are never file-backed, so only the live map is asked.
template<class T>
struct LiveObject
{
    int32_t instanceID = 0;

    T* Get() const
    {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
    }
    void Set(T* object) { instanceID = object != nullptr ? object->GetInstanceID() : 0; }
};

LiveObject<Material> sBlit;
LiveObject<Material> sClip;
LiveObject<Material> sClipText;
LiveObject<Texture2D> sClipTexture;

void ClipPixel(uint8_t* pixel, int32_t x, int32_t y, int32_t, int32_t)
{
    *pixel = GUIClipTexturePixel(x, y);
}

Material* GetMaterial(LiveObject<Material>& slot, const char* shaderName)
{
    if (Material* material = slot.Get())
        return material;
    Shader* shader = FindShaderByName(shaderName);
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    slot.Set(material);
    InitializeGUIClipTexture();
    return material;
}

template<class T>
void Destroy(LiveObject<T>& slot)
{
    // Null when the object went before.
    DestroyAndFreeObject(slot.Get());
    slot.Set(nullptr);
}
} // namespace

uint8_t GUIClipTexturePixel(int32_t x, int32_t y)
{
    const int32_t last = kClipTextureSize - 1;
    return x <= 0 || y <= 0 || x >= last || y >= last ? 0 : 255;
}

Texture2D* InitializeGUIClipTexture()
{
    if (Texture2D* texture = sClipTexture.Get())
        return texture;
    Texture2D* texture = CreateBuiltinTexture2D("OrvexGUIClip", kClipTextureSize, kClipTextureSize, kTexFormatAlpha8,
                                                &ClipPixel, 0, false);
    sClipTexture.Set(texture);
    if (!texture)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    static FastPropertyName clipTextureName("_GUIClipTexture");
    Shader::SetGlobalTexture(clipTextureName.index, texture->GetTextureID(), 2);
    return texture;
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
