#pragma once

// A recording device for the font targets: it checks that every
// sub-rectangle upload lies inside the atlas texture being written, and
// lets the atlas work on a real Texture2D; and the dynamic font of DejaVu
// Sans (the fonts-dejavu-core package's file) that the text targets lay out
// with.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzfonts
{
class RecordingDevice : public NullGfxDevice
{
public:
    void UploadTextureSubData2D(TextureID, const uint8_t* data, size_t size, int32_t, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t) override
    {
        FUZZ_CHECK(data != nullptr || size == 0);
        FUZZ_CHECK(size == size_t(width) * size_t(height));
        FUZZ_CHECK(x >= 0 && y >= 0 && width >= 0 && height >= 0);
        if (atlas != nullptr)
            FUZZ_CHECK(int64_t(x) + width <= int64_t(atlas->textureWidth) &&
                       int64_t(y) + height <= int64_t(atlas->textureHeight));
        ++uploads;
    }

    // The atlas whose texture is written (its recorded size is the
    // texture's while uploads run).
    const DynamicFontAtlas* atlas = nullptr;
    int64_t uploads = 0;
};

inline RecordingDevice& Device()
{
    static RecordingDevice device;
    return device;
}

inline void InstallDevice()
{
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().npotSupport = 2;
    SetMainGfxDevice(&Device());
    SetGfxDeviceForCurrentThread(&Device());
}

// A woken dynamic font of DejaVu Sans at size 16 over its own texture.
inline Font* MakeDejaVuFont()
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    Font* font =
        static_cast<Font*>(Object::Produce(&Font::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    font->Reset();
    font->SetFontSize(16);
    font->SetTexture(PPtr<Texture>(texture));
    FontImpl& impl = font->GetImpl();
    impl.convertCase = kDynamicFontConvertCase;
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char c : bytes)
        impl.fontData.push_back(c);
    font->AwakeAfterLoad(0);
    return font;
}

// Requests the text at `size`; the uploads stay inside the atlas texture.
inline void RequestOn(Font& font, const char16_t* text, uint32_t length, int32_t size,
                      const dynamic_array<RichTextTag>* tags = nullptr)
{
    const DynamicFontAtlas& atlas = font.GetImpl().atlas;
    Device().atlas = &atlas;
    font.RequestCharacters(text, length, size, 1.0f, 0, tags);
    Device().atlas = nullptr;
    if (font.GetTexture() != nullptr)
    {
        FUZZ_CHECK(atlas.textureWidth <= 4096 && atlas.textureHeight <= 4096);
        for (const CharacterInfo& c : font.GetImpl().characterRects)
        {
            // Every slot lies inside the texture (texture coordinates in 0..1).
            FUZZ_CHECK(c.uv.x >= 0.0f && c.uv.x + c.uv.width <= 1.0001f);
            FUZZ_CHECK(c.uv.y <= 1.0001f && c.uv.y + c.uv.height >= -0.0001f);
        }
    }
}
} // namespace fuzzfonts
