// The Texture2D operations behind the script calls that go beyond single
// pixels: 32-bit writes of whole mips and blocks, reading back the render
// target, encoding to image files and compressing to DXT while the game runs.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

// Unsharing can give the texture a different record, so use the returned pointer and not one
// fetched before the call.
SharedTextureData* Texture2D::GetUniqueTextureData()
{
    if (m_TexData != nullptr)
        SharedTextureData::Unshare(m_TexData);
    return m_TexData;
}

// Needs exactly one colour for each pixel of the mip: mip 1 of an 8 x 4 texture is 4 x 2 and takes
// 8. Only the pixels in memory change; neither the other levels nor the device copy follow.
void Texture2D::SetAllPixels32(int32_t mip, const ColorRGBA32* colors, int64_t count)
{
    if (m_TexData == nullptr || colors == nullptr)
        return;
    ImageReference destination;
    if (!GetWriteImageReference(destination, 0, mip))
        return;
    if (count != int64_t(destination.GetWidth()) * destination.GetHeight())
        return;
    // Wraps the caller's colours without copying them, as tightly packed rows of 4 bytes per
    // pixel. The const_cast is there because the view takes a mutable pointer; the colours serve
    // only as the source of the blit.
    const ImageReference source(destination.GetWidth(), destination.GetHeight(), destination.GetWidth() * 4,
                                kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    destination.BlitImage(source, kImageBlitCopy);
}

void Texture2D::SetBlockOfPixels32(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBA32* colors,
                                   int64_t count, int32_t mip)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr || colors == nullptr)
        return;
    // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and let a short
    // buffer pass. Surplus colours are accepted and ignored.
    if (count < int64_t(width) * height)
        return;
    ImageReference destination;
    if (!GetWriteImageReference(destination, 0, mip))
        return;
    // A block that sticks out is refused whole, not clipped as in ReadPixels. Widening x and y
    // first keeps sums such as 2147483647 + 1 from overflowing.
    if (x < 0 || y < 0 || int64_t(x) + width > destination.GetWidth() || int64_t(y) + height > destination.GetHeight())
        return;
    const ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    destination.BlitImageAt(x, y, source);
}

void Texture2D::ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                           int32_t destinationX, int32_t destinationY, bool flip, bool recalculateMips)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Trying to read pixels out of bounds");
        return;
    }
    // Must come before the clipping below: with a width and height of at least 0, adding a
    // negative source position cannot overflow.
    if (width < 0 || height < 0)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Negative read pixels rectangle width|height");
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle target = device.GetActiveRenderColorSurface(0);
    // Only a warning: the read still goes ahead.
    if ((target == nullptr || target->backBuffer != 0) && !device.IsInsideFrame())
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                          "frame.");
    // The pixel record's own image count and format take precedence; the texture's fields serve
    // when there is no record.
    const int32_t imageCount = m_TexData != nullptr ? m_TexData->imageCount : m_ImageCount;
    if (image < 0 || image >= imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d",
                     image, imageCount - 1);
        return;
    }
    const TextureFormat format = m_TexData != nullptr ? m_TexData->format : GetTextureFormat();
    if (!IsReadPixelsTextureFormat(format, device.GetRenderer()))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat "
                          "or RGBAHalf");
        return;
    }
    ImageReference destination;
    // Unshares the pixels before they are written, and also ends the call for a texture without
    // pixel data.
    if (!GetWriteImageReference(destination, image, 0))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    // Cuts off the part left of the target: a sourceX of -3 with width 10 becomes 0 with width 7.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Keeps the rectangle inside level 0 of the image: at destinationX 60 in a 64 pixel wide
    // texture, a width of 10 becomes 4.
    width = std::min(width, destination.GetWidth() - destinationX);
    height = std::min(height, destination.GetHeight() - destinationY);
    // Clipping can leave nothing or a negative size, as with sourceX -10 and width 4, which gives
    // -6. This has to be caught before the buffer is created.
    if (width <= 0 || height <= 0)
        return;
    // The device writes whole rows of its own pitch into a buffer of exactly
    // the rectangle, which is then copied in.
    Image read(width, height, format);
    // If the buffer or the readback fails, the texture's pixels keep their values, since nothing
    // has been copied into them yet.
    if (!read.IsValidImage() ||
        !device.ReadbackImage(sourceX, sourceY, width, height, read.GetData(), read.GetRowBytes(), format))
        return;
    // Flips the temporary image, so the rows are reversed within the rectangle and the rest of the
    // texture is untouched.
    if (flip)
        read.FlipImageY();
    destination.BlitImageAt(destinationX, destinationY, read);
    if (recalculateMips && HasMipMap())
        RebuildMipMap();
}

bool Texture2D::EncodeTo(std::vector<uint8_t>& out, int32_t kind, int32_t argument)
{
    // Cleared first, so each failure path leaves the caller with an empty buffer.
    out.clear();
    // GetWriteImageReference would refuse these formats too; testing here gives the more precise
    // message.
    if (IsAnyCompressedTextureFormat(GetTextureFormat()))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed "
                          "texture formats.");
        return false;
    }
    ImageReference image;
    // This view unshares the pixel record, which is why encoding is not a const method.
    if (!GetWriteImageReference(image, 0, 0))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Unable to retrieve image reference");
        return false;
    }
    bool encoded = false;
    const char* name = "PNG";
    if (kind == 0)
        encoded = EncodeImageToPNG(image, out);
    else if (kind == 1)
    {
        name = "JPG";
        encoded = EncodeImageToJPG(image, out, argument);
    }
    else
    {
        // Any kind other than 0 and 1 ends up here, not just 2.
        name = "EXR";
        if (!IsHDRTextureFormat(image.GetFormat()))
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                              "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture "
                              "format.");
            return false;
        }
        encoded = EncodeImageToEXR(image, out, uint32_t(argument));
    }
    if (!encoded)
    {
        // Drops whatever the encoder may have written before it failed.
        out.clear();
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed to encode to %s", name);
        return false;
    }
    return true;
}

void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Texture '%s' is not readable, Compress will not work. You can make the texture readable in the "
                     "Texture Import Settings.",
                     GetName());
        return;
    }
    // Support for DXT5 decides for DXT1 as well. These cases return without a message, and data
    // that are already compressed stay as they are.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] || m_TexData == nullptr ||
        IsAnyCompressedTextureFormat(m_TexData->format))
        return;

    // Size and format are noted now because InitTexture below sets the texture up anew in the DXT
    // format.
    const int32_t width = m_TexData->width;
    const int32_t height = m_TexData->height;
    const TextureFormat sourceFormat = m_TexData->format;
    const int32_t mips = std::min(CountMipmaps(), m_TexData->mipCount);
    // Holds an RGBA32 copy of every level of image 0, taken before InitTexture replaces the pixels
    // they come from. A level that cannot be read ends the call with the texture still unchanged.
    std::vector<Image> chain;
    chain.reserve(size_t(mips));
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        ImageReference level;
        if (!m_TexData->GetImageReference(level, 0, mip))
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Texture is not accessible.");
            return;
        }
        chain.emplace_back(level.GetWidth(), level.GetHeight(), kTexFormatRGBA32);
        chain.back().BlitImage(level, kImageBlitCopy);
    }

    // DXT1 takes 8 bytes per 4 x 4 block and DXT5 takes 16, so the larger format is used only when
    // the source format has alpha.
    const TextureFormat target = HasAlphaTextureFormat(sourceFormat) ? kTexFormatDXT5 : kTexFormatDXT1;
    const uint32_t flags = HasMipMap() ? uint32_t(kTextureCreateMipMap) : 0u;
    if (!InitTexture(width, height, target, flags, 1, -1))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Unable to create destination texture");
        return;
    }
    SharedTextureData* data = GetUniqueTextureData();
    for (int32_t mip = 0; mip < int32_t(chain.size()) && mip < data->mipCount; ++mip)
    {
        const Image& level = chain[size_t(mip)];
        // The offset is the size of all levels before this one. For 8 x 8 DXT1, mip 0 takes 32
        // bytes and mip 1 takes 8, so mip 2 starts at 40; at 2 x 2 it still fills a whole block of
        // 8 bytes.
        const int64_t offset = CalculateMipChainSize(width, height, target, mip);
        // Stops before a level whose blocks would run past the end of the new data.
        if (uint64_t(offset + CalculateImageSize(level.GetWidth(), level.GetHeight(), target)) > data->GetDataSize())
            break;
        CompressImageDXT(level.GetWidth(), level.GetHeight(), level.GetData(), data->data.data() + offset,
                         target == kTexFormatDXT5, highQuality);
    }
    // Uploads without rebuilding the mips: each level was compressed from its own source level,
    // and RebuildMipMap refuses compressed formats.
    UpdateImageDataDontTouchMipmap();
}
