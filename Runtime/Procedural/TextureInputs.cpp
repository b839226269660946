#include "Runtime/Procedural/TextureInputs.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

bool GetTextureInputFormat(uint8_t requestFormat, TextureInputFormat& format)
{
    switch (requestFormat)
    {
    case 0: format = {kTexFormatRGBA32, 4, false, false}; return true;
    case 8: format = {kTexFormatRGB24, 3, false, false}; return true;
    case 12: format = {kTexFormatRGB24, 1, true, false}; return true;
    case 16: format = {kTexFormatRGBA32, 8, false, true}; return true;
    case 24: format = {kTexFormatRGB24, 6, false, true}; return true;
    case 28: format = {kTexFormatRGB24, 2, true, true}; return true;
    default: return false;
    }
}

SubstanceTextureInput::SubstanceTextureInput(const SubstanceTextureInput& other)
    : texture(other.texture), kitImage(other.kitImage), request(other.request)
{
    kitImage.buffer = nullptr;
}

SubstanceTextureInput& SubstanceTextureInput::operator=(const SubstanceTextureInput& other)
{
    if (this == &other)
        return *this;
    ReleaseImage();
    ReleaseBuffer();
    texture = other.texture;
    kitImage = other.kitImage;
    kitImage.buffer = nullptr;
    request = other.request;
    return *this;
}

SubstanceTextureInput::~SubstanceTextureInput()
{
    ReleaseBuffer();
    ReleaseImage();
}

void SubstanceTextureInput::ReleaseImage()
{
    if (image == nullptr)
        return;
    if (buffer == nullptr)
        kitImage.buffer = nullptr;
    ORVEX_DELETE(image, kMemSubstance);
    image = nullptr;
}

void SubstanceTextureInput::ReleaseBuffer()
{
    if (buffer == nullptr)
        return;
    if (kitImage.buffer == buffer)
        kitImage.buffer = nullptr;
    ORVEX_FREE(kMemSubstance, buffer);
    buffer = nullptr;
}

void ConvertTextureInputPixels(SubstanceTextureInput& slot, bool luminance, bool sixteenBits, int32_t bytesPerPixel)
{
    if (slot.image == nullptr)
        return;
    Image& image = *slot.image;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    if (luminance && !sixteenBits)
    {
        Image* grey = ORVEX_NEW(Image, kMemSubstance, width, height, kTexFormatAlpha8);
        for (int32_t y = 0; y < height; ++y)
        {
            const uint8_t* from = image.GetRow(y);
            uint8_t* to = grey->GetRow(y);
            for (int32_t x = 0; x < width; ++x, from += 3)
                to[x] = static_cast<uint8_t>((from[0] + from[1] + from[2]) / 3);
        }
        ORVEX_DELETE(slot.image, kMemSubstance);
        slot.image = grey;
        slot.kitImage.buffer = grey->GetRow(0);
        return;
    }
    if (!sixteenBits || slot.buffer == nullptr)
        return;
    uint16_t* to = static_cast<uint16_t*>(slot.buffer);
    if (luminance)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            const uint8_t* from = image.GetRow(y);
            for (int32_t x = 0; x < width; ++x, from += 3)
                *to++ = static_cast<uint16_t>((from[0] + from[1] + from[2]) * 256 / 3);
        }
        return;
    }
    const size_t channels = static_cast<size_t>(bytesPerPixel / 2);
    const size_t rowValues = static_cast<size_t>(width) * channels;
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* from = image.GetRow(y);
        for (size_t i = 0; i < rowValues; ++i)
            to[i] = static_cast<uint16_t>(from[i] * 257);
        to += rowValues;
    }
}

// ---------------------------------------------------------------------------
// The material's slots

void ProceduralMaterial::BindTextureInputSlots()
{
    std::vector<SubstanceTextureInput>& slots = m_Data.textureInputs;
    size_t k = 0;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        Object* texture = input.value.texture.Resolve();
        if (texture == nullptr)
            input.value.texture = PPtr<Object>();
        if (k >= slots.size())
            slots.resize(k + 1);
        slots[k].texture = texture != nullptr ? texture->GetInstanceID() : 0;
        ++k;
    }
}

void ProceduralMaterialData::ReleaseTextureInputCopies()
{
    for (SubstanceTextureInput& slot : textureInputs)
        slot.ReleaseImage();
}

void ProceduralMaterialData::ApplyTextureInput(unsigned int inputIndex, const SubstanceTextureInputRequest& request)
{
    SubstanceSystem* system = GetSubstanceSystem();
    size_t k = 0;
    const SubstanceInput* found = nullptr;
    for (const SubstanceInput& input : inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        if (input.internalIndex == inputIndex)
        {
            found = &input;
            break;
        }
        ++k;
    }
    if (found == nullptr || k >= textureInputs.size())
    {
        if (system != nullptr)
            system->PostError("Failed to push Substance texture input : unexpected error", *this, 0);
        return;
    }
    TextureInputFormat format;
    // The kit's sides travel as 16-bit values and the buffer's size must fit.
    const bool sides = request.width <= 0xFFFFu && request.height <= 0xFFFFu;
    if (!GetTextureInputFormat(request.pixelFormat, format) || !sides)
    {
        ORVEX_REPORT(kLogModeError, 0, "Failed to push Substance texture input : unsupported format %d for input %s",
                     static_cast<int>(request.pixelFormat), found->name.c_str());
        return;
    }
    SubstanceTextureInput& slot = textureInputs[k];
    const bool same = slot.request.width == static_cast<int32_t>(request.width) &&
                      slot.request.height == static_cast<int32_t>(request.height) &&
                      slot.request.format == request.pixelFormat && slot.image != nullptr &&
                      slot.image->GetFormat() == format.engineFormat;
    if (!same)
    {
        slot.request.width = static_cast<int32_t>(request.width);
        slot.request.height = static_cast<int32_t>(request.height);
        slot.request.format = request.pixelFormat;
        slot.request.mipmaps = request.mipmapCount;
        slot.kitImage.level0Width = static_cast<uint16_t>(request.width);
        slot.kitImage.level0Height = static_cast<uint16_t>(request.height);
        slot.kitImage.pixelFormat = request.pixelFormat;
        slot.kitImage.channelsOrder = 0;
        slot.kitImage.mipmapCount = request.mipmapCount;
        slot.ReleaseImage();
        slot.ReleaseBuffer();
        slot.image = ORVEX_NEW(Image, kMemSubstance, static_cast<int32_t>(request.width),
                               static_cast<int32_t>(request.height), static_cast<TextureFormat>(format.engineFormat));
        if (format.sixteenBits)
        {
            const size_t bytes = size_t(request.width) * size_t(request.height) * size_t(format.bytesPerPixel);
            slot.buffer = bytes != 0 ? ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, 16) : nullptr;
            if (slot.buffer == nullptr && bytes != 0)
            {
                if (system != nullptr)
                    system->PostError("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", *this,
                                      0);
                return;
            }
            slot.kitImage.buffer = slot.buffer;
        }
        else
            slot.kitImage.buffer = slot.image->GetWidth() > 0 ? slot.image->GetRow(0) : nullptr;
    }
    if (slot.texture != 0 && system != nullptr)
        system->RequestTextureInput(material, slot.texture, *slot.image);
    else if (slot.image->GetWidth() > 0 && slot.image->GetHeight() > 0)
        for (int32_t y = 0; y < slot.image->GetHeight(); ++y)
            std::memset(slot.image->GetRow(y), 0, static_cast<size_t>(slot.image->GetRowBytes()));
    ConvertTextureInputPixels(slot, format.luminance, format.sixteenBits, format.bytesPerPixel);
    if (system != nullptr && GetHandle() != nullptr)
        system->RegisterMaterialWithHandle(GetHandle(), material);
}
