#include "Runtime/GI/Enlighten/GISystemTexture.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
struct TypeRecord
{
    int32_t type;
    const char* suffix;
    int32_t format;
    int32_t usage;
    int32_t colorSpace;
    bool pointFilter;
};

const TypeRecord kTypes[] = {
    {kGITextureCharting, " Charting", kTexFormatRGBA32, 0, 1, true},
    {kGITextureAlbedo, " Albedo", kTexFormatRGBA32, 0, 1, true},
    {kGITextureEmissive, " Emissive RGBM", kTexFormatRGBA32, 2, 0, true},
    {kGITextureIrradiance, " Irradiance RGBM", kTexFormatRGBA32, 2, 0, false},
    {kGITextureDirectionality, " Directionality RGBM", kTexFormatRGBA32, 2, 0, false},
    {kGITextureBaked, " Baked", kTexFormatRGBA32, 2, 1, false},
    {kGITextureBakedDirectional, " Baked Dir", kTexFormatRGBA32, 0, 1, false},
    {kGITextureInputWorkspace, " Input Workspace", kTexFormatRGBA32, 0, 1, true},
    {kGITextureBakedAlbedo, " Baked Albedo", kTexFormatARGB32, 0, 1, true},
    {kGITextureBakedEmissive, " Baked Emissive", kTexFormatARGB32, 0, 1, true},
    {kGITextureBakedCharting, " Baked Charting", kTexFormatRGBA32, 0, 1, true},
    {kGITextureBakedTexelValidity, " Baked Texel Validity", kTexFormatRGBA32, 0, 1, true},
};

TypeRecord RecordOf(int32_t type)
{
    for (const TypeRecord& record : kTypes)
    {
        if (record.type != type)
            continue;
        TypeRecord chosen = record;
        // The irradiance is RGB9e5 where the device samples it.
        if (type == kGITextureIrradiance && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float])
        {
            chosen.suffix = " Irradiance RGB9e5";
            chosen.format = kTexFormatRGB9e5Float;
            chosen.usage = 0;
        }
        return chosen;
    }
    ORVEX_ERROR("Explicitly handle all the GI texture types in BuildSystemTexture.");
    return TypeRecord{type, "", kTexFormatRGBA32, 0, 1, false};
}
} // namespace

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type)
{
    const TypeRecord record = RecordOf(type);
    Texture2D* texture =
        static_cast<Texture2D*>(Texture2D::GetTypeStatic().factory(kMemBaseObject, kObjectCreateCallerRegisters));
    if (texture == nullptr)
        return nullptr;
    Object::CacheRuntimeTypeIndex(texture);
    Object::AssignNewInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(4);
    texture->SetHideFlags(kHideAndDontSave);
    if (!texture->InitTexture(width, height, TextureFormat(record.format), 0, 1))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    CoreString name = FormatString("Orvex GI (%dx%d)", width, height);
    name.Append(record.suffix);
    texture->SetName(name.c_str());
    texture->SetLightmapFormatApply(record.usage);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpaceApply(record.colorSpace);
    if (SharedTextureData* data = texture->GetUniqueTextureData(); data != nullptr && !data->data.empty())
        std::memset(data->data.data(), 0, data->data.size());
    texture->UpdateImageDataDontTouchMipmap();
    if (record.pointFilter)
        texture->SetFilterMode(0);
    return texture;
}
