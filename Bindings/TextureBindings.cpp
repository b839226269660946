// The internal calls of OrvexEngine.Texture (its slot of the texture
// group): the engine-wide switches (master texture limit, anisotropic
// filtering mode and limits), the data size and dimension of any texture,
// its sampler settings (filter, anisotropic level, wrap, mip bias; a setter
// given the stored value changes and re-applies nothing), the texel size
// and the device handle of the native texture (as a pointer and as an int,
// the same value). Also the readable check and the bodies that other texture
// classes register under their own names (TextureBindings.h). Every member
// call on a wrapper without a native texture raises NullReferenceException.
// Main thread.

#include "Bindings/TextureBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace Bindings
{
bool CheckTextureReadable(const Texture& texture)
{
    if (texture.GetIsReadable())
        return true;
    Scripting::RaiseOrvexException("Texture '%s' is not readable, the texture memory can not be accessed from "
                                   "scripts. You can make the texture readable in the Texture Import Settings.",
                                   texture.GetName());
    return false;
}

int32_t Texture_Internal_GetDimension(MonoObject* self)
{
    const Texture* texture = GetRef<Texture>(self);
    return texture != nullptr ? texture->GetDimension() : 0;
}

int32_t Texture2D_get_mipmapCount(MonoObject* self)
{
    const Texture2D* texture = GetRef<Texture2D>(self);
    return texture != nullptr ? texture->CountMipmaps() : 0;
}

int32_t Texture2D_get_format(MonoObject* self)
{
    const Texture2D* texture = GetRef<Texture2D>(self);
    return texture != nullptr ? int32_t(texture->GetTextureFormat()) : 0;
}
} // namespace Bindings

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void Texture_set_masterTextureLimit(int32_t limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}

int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFiltering();
}

void Texture_set_anisotropicFiltering(int32_t mode)
{
    Texture::SetAnisoFilteringMode(mode);
}

void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax)
{
    Texture::SetGlobalAnisotropicFilteringLimits(forcedMin, globalMax);
}

int32_t Texture_Internal_GetWidth(MonoObject* self)
{
    const Texture* texture = GetRef<Texture>(self);
    return texture != nullptr ? texture->GetDataWidth() : 0;
}

int32_t Texture_Internal_GetHeight(MonoObject* self)
{
    const Texture* texture = GetRef<Texture>(self);
    return texture != nullptr ? texture->GetDataHeight() : 0;
}

// A sampler setting: read from the settings, written through the texture's
// setter (which ignores the stored value).
template<class Value, Value GLTextureSettings::*Field>
Value Texture_GetSetting(MonoObject* self)
{
    const Texture* texture = GetRef<Texture>(self);
    return texture != nullptr ? texture->GetSettings().*Field : Value();
}

template<class Value, void (Texture::*Set)(Value)>
void Texture_SetSetting(MonoObject* self, Value value)
{
    if (Texture* texture = GetRef<Texture>(self))
        (texture->*Set)(value);
}

void Texture_get_texelSize(MonoObject* self, Vector2f* out)
{
    const Texture* texture = GetRef<Texture>(self);
    if (texture == nullptr)
        return;
    Vector2f size;
    texture->GetTexelSize(size.x, size.y);
    Bindings::WriteStruct(size, out);
}

void Texture_GetNativeTexturePtr(MonoObject* self, void** out)
{
    const Texture* texture = GetRef<Texture>(self);
    if (texture != nullptr)
        *out = texture->GetNativeTexturePtr();
}

int32_t Texture_GetNativeTextureID(MonoObject* self)
{
    const Texture* texture = GetRef<Texture>(self);
    return texture != nullptr ? int32_t(reinterpret_cast<intptr_t>(texture->GetNativeTexturePtr())) : 0;
}

void RegisterTextureBindings()
{
    const BindingEntry entries[] = {
        {"get_masterTextureLimit", BindingFunction(&Texture_get_masterTextureLimit)},
        {"set_masterTextureLimit", BindingFunction(&Texture_set_masterTextureLimit)},
        {"get_anisotropicFiltering", BindingFunction(&Texture_get_anisotropicFiltering)},
        {"set_anisotropicFiltering", BindingFunction(&Texture_set_anisotropicFiltering)},
        {"SetGlobalAnisotropicFilteringLimits", BindingFunction(&Texture_SetGlobalAnisotropicFilteringLimits)},
        {"Internal_GetWidth", BindingFunction(&Texture_Internal_GetWidth)},
        {"Internal_GetHeight", BindingFunction(&Texture_Internal_GetHeight)},
        {"Internal_GetDimension", BindingFunction(&Bindings::Texture_Internal_GetDimension)},
        {"get_filterMode", BindingFunction(&Texture_GetSetting<int32_t, &GLTextureSettings::m_FilterMode>)},
        {"set_filterMode", BindingFunction(&Texture_SetSetting<int32_t, &Texture::SetFilterMode>)},
        {"get_anisoLevel", BindingFunction(&Texture_GetSetting<int32_t, &GLTextureSettings::m_Aniso>)},
        {"set_anisoLevel", BindingFunction(&Texture_SetSetting<int32_t, &Texture::SetAnisoLevel>)},
        {"get_wrapMode", BindingFunction(&Texture_GetSetting<int32_t, &GLTextureSettings::m_WrapMode>)},
        {"set_wrapMode", BindingFunction(&Texture_SetSetting<int32_t, &Texture::SetWrapMode>)},
        {"get_mipMapBias", BindingFunction(&Texture_GetSetting<float, &GLTextureSettings::m_MipBias>)},
        {"set_mipMapBias", BindingFunction(&Texture_SetSetting<float, &Texture::SetMipMapBias>)},
        {"INTERNAL_get_texelSize", BindingFunction(&Texture_get_texelSize)},
        {"INTERNAL_CALL_GetNativeTexturePtr", BindingFunction(&Texture_GetNativeTexturePtr)},
        {"GetNativeTextureID", BindingFunction(&Texture_GetNativeTextureID)},
    };
    RegisterBindings("OrvexEngine.Texture", entries);
}

const CoreInternalCallRegistration s_Texture(kCallsTexture, RegisterTextureBindings, "Texture");
} // namespace
