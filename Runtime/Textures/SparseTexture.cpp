/*
 * Creates a sparse device texture and forwards tile uploads to it, keeping just the description
 * and the tile size on the engine side. InitTexture has to succeed before tiles are accepted: it
 * sets m_Created, which CheckTile tests and DeleteDeviceTexture clears. UpdateTile turns colours
 * into the texture's format and ends in UploadTile, which makes the device call. Transfer moves
 * the description alone, so a newly loaded object still needs InitTexture before its first upload.
 */
#include "Runtime/Textures/SparseTexture.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Textures/Image.h"

ORVEX_IMPLEMENT_CLASS(SparseTexture, 171)

namespace
{
// Shared by InitTexture and the read checks in Transfer, so a size accepted at creation is also
// accepted when loaded.
constexpr int32_t kMaxSparseSize = 16384;

int32_t TileCount(int32_t size, int32_t tile)
{
    // Rounds up so that a partly covered edge tile counts: 1000 texels in 128-texel tiles give 8.
    // The sum is 64-bit so that it can't overflow.
    return tile > 0 ? int32_t((int64_t(size) + tile - 1) / tile) : 0;
}
} // namespace

SparseTexture::SparseTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

SparseTexture::~SparseTexture() = default;

void SparseTexture::DeleteDeviceTexture()
{
    // Clearing m_Created makes repeated calls harmless, so unloading, cleanup and re-creation can
    // each call this without checking first. The flag is cleared even when no device exists.
    if (m_Created != 0 && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Created = 0;
}

void SparseTexture::CleanupBeforeDestroy()
{
    DeleteDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void SparseTexture::UnloadFromGfxDevice(bool /*forceUnloadAll*/)
{
    DeleteDeviceTexture();
}

bool SparseTexture::InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, bool linear)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Has to precede the supportsTextureFormat lookup further down, which uses the format as an
    // array index.
    if (!IsValidTextureFormat(format))
    {
        ORVEX_ERROR("Invalid texture format for SparseTexture");
        return false;
    }
    if (caps.supportsSparseTextures == 0)
    {
        ORVEX_ERROR("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > kMaxSparseSize || height < 1 || height > kMaxSparseSize)
    {
        ORVEX_ERROR("SparseTexture has out of range width / height");
        return false;
    }
    if (!caps.supportsTextureFormat[format])
    {
        ORVEX_ERROR("SparseTexture format is not supported on this platform");
        return false;
    }
    const int32_t chain = CalculateMipMapCount3D(width, height, 1);
    if (mipCount == -1)
        mipCount = chain;
    // The old device texture goes only after every check has passed, so a refused call leaves an
    // existing texture and its description as they were.
    DeleteDeviceTexture();
    m_Width = width;
    m_Height = height;
    // With a chain of 11 levels, a request for 20 becomes 11 and a request for 0 becomes 1.
    m_MipCount = mipCount < 1 ? 1 : std::min(mipCount, chain);
    m_Format = format;
    m_ColorSpace = linear ? 0 : 1;
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    // These defaults stand when there is no device; the texture still counts as created, with
    // one-texel tiles.
    int32_t tileWidth = 1, tileHeight = 1;
    if (IsGfxDevice())
        GetGfxDevice().CreateSparseTexture(m_TexID, width, height, int32_t(format), m_MipCount,
                                           GetEffectiveColorSpace(), tileWidth, tileHeight);
    // A device answering no tile size gets one-texel tiles: the tile counts
    // never divide by zero.
    m_TileWidth = std::max(1, tileWidth);
    m_TileHeight = std::max(1, tileHeight);
    m_Created = 1;
    AddTextureIDEntry(m_TexID, this);
    // Called once the device texture exists and its id is registered.
    ApplySettings();
    return true;
}

// Shared gate of UploadTile and UpdateTile. A device without sparse textures is refused silently,
// because InitTexture already logs that; other refusals report the first problem found.
bool SparseTexture::CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const
{
    if (GetGraphicsCaps().supportsSparseTextures == 0)
        return false;
    const char* problem = nullptr;
    if (m_Created == 0)
        problem = "Uploading sparse texture tile before the texture is initialized!";
    else if (mip < 0 || mip >= m_MipCount)
        problem = "Invalid mip level for sparse texture tile upload";
    else if (tileX < 0 || tileX >= TileCount(m_Width, m_TileWidth))
        problem = "Invalid tile X index for sparse texture tile upload";
    else if (tileY < 0 || tileY >= TileCount(m_Height, m_TileHeight))
        problem = "Invalid tile Y index for sparse texture tile upload";
    if (problem == nullptr)
        return true;
    ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), problem);
    return false;
}

// Needs a mip that CheckTile has accepted, since it is used as a shift count. With 256x256 tiles
// on a 1024x1024 texture, mip 1 keeps full tiles, while mip 3 is 128x128 and so is its tile.
void SparseTexture::TileSize(int32_t mip, int32_t& width, int32_t& height) const
{
    width = std::min(m_TileWidth, std::max(1, m_Width >> mip));
    height = std::min(m_TileHeight, std::max(1, m_Height >> mip));
}

bool SparseTexture::UploadTile(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, size_t size)
{
    if (!CheckTile(tileX, tileY, mip))
        return false;
    int32_t width, height;
    TileSize(mip, width, height);
    const int64_t needed = CalculateImageSize(width, height, m_Format);
    // The size is checked only when there is data, as null asks for the tile's release and needs
    // no bytes.
    if (data != nullptr && int64_t(size) < needed)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Not enough data passed for sparse texture tile upload");
        return false;
    }
    // Passes the exact tile size, so surplus caller bytes are ignored. Without a device the call
    // still returns true once the checks pass.
    if (IsGfxDevice())
        GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, data != nullptr ? size_t(needed) : 0);
    return true;
}

bool SparseTexture::UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, size_t count)
{
    if (!CheckTile(tileX, tileY, mip))
        return false;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Can't upload color data into a compressed sparse texture");
        return false;
    }
    // Tested before the count, so a release succeeds whatever count is passed.
    if (colors == nullptr)
        return UploadTile(tileX, tileY, mip, nullptr, 0);
    int32_t width, height;
    TileSize(mip, width, height);
    const size_t pixels = size_t(width) * size_t(height);
    if (count < pixels)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Not enough data passed for sparse texture tile upload");
        return false;
    }
    // The colours already have the texture's layout, so they go on without a temporary copy.
    if (m_Format == kTexFormatRGBA32)
        return UploadTile(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), pixels * 4);
    // Rows are packed at the target format's own row size, while the source has 4 bytes per pixel.
    // The const_cast only satisfies the constructor; the blit reads from source.
    const int32_t rowBytes = int32_t(GetRowBytesFromWidthAndFormat(width, m_Format));
    std::vector<uint8_t> converted(size_t(rowBytes) * size_t(height));
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(width, height, rowBytes, m_Format, converted.data());
    destination.BlitImage(source, kImageBlitCopy);
    return UploadTile(tileX, tileY, mip, converted.data(), converted.size());
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Locals take the stored values so that a read can be checked before the members change. When
    // writing, they simply carry the current values out.
    int32_t width = m_Width, height = m_Height, mipCount = m_MipCount, format = int32_t(m_Format);
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (TransferFunction::IsReading())
    {
        const char* problem = nullptr;
        // The order matters: the mip chain is computed only from a size already known to be in
        // range. A size of 0 is accepted, and max keeps its allowed mip count at 1.
        if (width < 0 || width > kMaxSparseSize || height < 0 || height > kMaxSparseSize)
            problem = "a size outside 0..16384";
        else if (!IsValidTextureFormat(TextureFormat(format)))
            problem = "an invalid format";
        else if (mipCount < 1 || mipCount > std::max(1, CalculateMipMapCount3D(width, height, 1)))
            problem = "a mip count outside its chain";
        if (problem != nullptr)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its description is dropped",
                         GetName(), transfer.GetCachedReader().GetPathName(), problem);
            // Dropping resets size, mip count and format together; the colour space and texture
            // settings keep what was read.
            width = height = 0;
            mipCount = 1;
            format = kTexFormatARGB32;
        }
        m_Width = width;
        m_Height = height;
        m_MipCount = mipCount;
        m_Format = TextureFormat(format);
        // An empty texture gets a texel size of 1 instead of a division by zero.
        m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
        m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)
