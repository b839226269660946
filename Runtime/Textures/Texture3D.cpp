/*
 * Lays out a volume texture's mip chain in one plain block and creates, accesses, uploads and
 * loads that block. CalculateVolumeMipSize and CalculateVolumeMipOffset define the layout, and
 * creation, pixel access, streaming and the load check take their sizes from them, so a change to
 * the layout belongs there. LocateMip presents a mip as a tall 2D image, which lets the pixel
 * calls use the shared layered-texture code. The base class is given only width and height, so the
 * depth is set here, after the block is in place.
 */
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Runtime/Textures/TexturePixels.h"
#include "Runtime/Textures/TexturePlainBlock.h"

ORVEX_IMPLEMENT_CLASS(Texture3D, 117)

namespace
{
constexpr int32_t kMaxVolumeSize = 2048;

// Each side halves with every level, rounds down and stops at 1: 8x2x1 is followed by 4x1x1.
// Without the lower bound the shortest side would reach 0 and take the size of the whole mip with
// it.
int32_t MipSide(int32_t size, int32_t mip)
{
    return std::max(1, size >> mip);
}
} // namespace

uint64_t CalculateVolumeMipSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip)
{
    // Widened before multiplying, since 2048x2048x2048 is 2^33 pixels and overflows 32 bits.
    const uint64_t pixels =
        uint64_t(MipSide(width, mip)) * uint64_t(MipSide(height, mip)) * uint64_t(MipSide(depth, mip));
    // A negative byte count would turn into a huge unsigned value, so it counts as 0.
    return pixels * uint64_t(std::max(0, GetBytesFromTextureFormat(format)));
}

// Adds up the levels before `mip`, so passing the mip count gives the size of the whole chain. For
// 4x4x4 at four bytes a pixel the levels take 256, 32 and 4 bytes: mip 2 starts at 288 and the
// chain ends at 292.
uint64_t CalculateVolumeMipOffset(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip)
{
    uint64_t offset = 0;
    for (int32_t m = 0; m < mip; ++m)
        offset += CalculateVolumeMipSize(width, height, depth, format, m);
    return offset;
}

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : LayeredTexture(label, mode) {}

// All checks run before TakeNewBlock, so a refused call leaves the current block, sizes and depth
// as they were.
bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth)) && !HasNPOTSupport(mipChain))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width, height,
                     depth);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid texture format (%d) for Texture3D", int32_t(format));
        return false;
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture3D does not support compressed formats (format %d)",
                     int32_t(format));
        return false;
    }
    // Unsigned, so that negative sides are out of range too.
    if (uint32_t(width) > uint32_t(kMaxVolumeSize) || uint32_t(height) > uint32_t(kMaxVolumeSize) ||
        uint32_t(depth) > uint32_t(kMaxVolumeSize) || width < 1 || height < 1 || depth < 1)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height,
                     depth, kMaxVolumeSize);
        return false;
    }
    const int32_t mipCount = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t dataSize = CalculateVolumeMipOffset(width, height, depth, format, mipCount);
    // Sides within the limit can still ask for too much: 2048x2048x2048 at four bytes a pixel is
    // 32 GiB. The comparison must come before the casts below, which narrow the value to 32 bits.
    if (dataSize > kMaxBlockBytes)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    // The extra pixel is part of the allocation but not of the data size passed along with it: a
    // full 4x4x4 chain at four bytes a pixel allocates 296 bytes for 292 bytes of data.
    const size_t blockSize = size_t(dataSize) + size_t(GetBytesFromTextureFormat(format));
    TakeNewBlock(blockSize, 0xCD, false, uint32_t(dataSize), width, height, format, mipCount);
    m_Depth = depth;
    return true;
}

// --- Pixel access ----------------------------------------------------------------

uint8_t* Texture3D::LocateMip(int32_t count, int32_t /*face*/, int32_t /*layer*/, int32_t mip, int32_t& width,
                              int32_t& height, size_t& size) const
{
    // Fails without a log entry, unlike the checks below. On each failure the three output values
    // stay unset, so callers must test the pointer first.
    if (count <= 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture has no data");
        return nullptr;
    }
    // Also keeps a negative or oversized level away from the shift in MipSide.
    if (mip < 0 || mip >= m_MipCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid mip level");
        return nullptr;
    }
    width = MipSide(m_Width, mip);
    // Slices are stacked one below the other. Mip 1 of a 16x8x4 volume is 8x4x2 and appears as an
    // 8x8 image, where row y of slice z is row z * 4 + y.
    height = MipSide(m_Height, mip) * MipSide(m_Depth, mip);
    size = size_t(CalculateVolumeMipSize(m_Width, m_Height, m_Depth, m_Format, mip));
    return m_Data + CalculateVolumeMipOffset(m_Width, m_Height, m_Depth, m_Format, mip);
}

bool Texture3D::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mip)
{
    return WriteMip(count, colors, 0, 0, mip);
}

bool Texture3D::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip)
{
    return WriteMip32(count, colors, 0, 0, mip);
}

bool Texture3D::GetPixels(int32_t count, ColorRGBAf* colors, int32_t mip) const
{
    return ReadMip(count, colors, 0, 0, mip);
}

bool Texture3D::GetPixels32(int32_t count, ColorRGBA32* colors, int32_t mip) const
{
    return ReadMip32(count, colors, 0, 0, mip);
}

void Texture3D::RebuildMipMap()
{
    // A single level has nothing below it to fill, and without a block there is no mip 0 to start
    // from.
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    GenerateMipMaps(m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format);
}

// --- Device upload ----------------------------------------------------------------

void Texture3D::UploadTexture()
{
    if (m_Data == nullptr || !IsGfxDevice() || !GetGraphicsCaps().supports3DTextures)
        return;
    GetGfxDevice().UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, int32_t(m_Format),
                                   m_MipCount, 0);
    FinishUpload();
    // The device call above reads m_Data, so the block may go only after it. The size is cleared
    // with it, so that it doesn't describe pixels that are gone.
    if (!m_IsReadable)
    {
        ReleaseData();
        m_DataSize = 0;
    }
}

// --- Streamed upload ----------------------------------------------------------------

bool Texture3D::DescribeUpload(AsyncUploadCommand& command) const
{
    command.depth = m_Depth;
    command.width = m_Width;
    command.height = m_Height;
    // False for an empty texture, whose sides are 0; the command's fields have been written by
    // then all the same.
    return m_Width > 0 && m_Height > 0 && m_Depth > 0;
}

uint64_t Texture3D::StreamedDataSize(uint64_t& sliceSize) const
{
    sliceSize = 0;
    return CalculateVolumeMipOffset(m_Width, m_Height, m_Depth, m_Format, m_MipCount);
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void Texture3D::TransferDescription(TransferFunction& transfer, StoredDescription& stored)
{
    // The order of these calls is the field order of the stored form, so moving one breaks
    // existing data.
    transfer.Transfer(stored.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(stored.height, "m_Height", kMetaNotEditable);
    transfer.Transfer(stored.depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(stored.format, "m_Format");
    // The level count can't be worked out here, as the sides haven't been checked yet; the flag
    // leaves that to ReadStored.
    if (transfer.IsOldVersion(1))
    {
        transfer.Transfer(stored.mipMap, "m_MipMap");
        stored.version1 = true;
    }
    else
        transfer.Transfer(stored.mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(stored.dataSize, "m_DataSize", kMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
}

template<class TransferFunction>
void Texture3D::ReadStored(TransferFunction& transfer, StoredDescription& stored)
{
    const TextureFormat format = TextureFormat(stored.format);
    // The unsigned casts put negative sides out of range as well: -1 becomes 4294967295. Zero
    // passes here because an empty texture is stored with zero sides.
    const bool sidesInRange = uint32_t(stored.width) <= uint32_t(kMaxVolumeSize) &&
                              uint32_t(stored.height) <= uint32_t(kMaxVolumeSize) &&
                              uint32_t(stored.depth) <= uint32_t(kMaxVolumeSize);
    int32_t mipCount = stored.mipCount;
    // With sides out of range the count keeps its default of 1, and the size is what gets
    // reported.
    if (stored.version1 && sidesInRange)
        mipCount = stored.mipMap ? CalculateMipMapCount3D(stored.width, stored.height, stored.depth) : 1;

    // What the stored description needs, checked before any byte is kept.
    const char* problem = nullptr;
    // The order matters: the chain size in the last test relies on a known format, bounded sides
    // and a valid mip count. For example, 2x2x2 with two levels at four bytes a pixel needs 32 + 4
    // = 36 bytes, so a stored size of 32 is refused.
    if (!IsValidTextureFormat(format) || IsAnyCompressedTextureFormat(format))
        problem = "an invalid format";
    else if (!sidesInRange)
        problem = "a size out of range";
    else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(std::max(1, stored.width), std::max(1, stored.height),
                                                               std::max(1, stored.depth)))
        problem = "a mip count outside its chain";
    else if (uint64_t(stored.dataSize) > kMaxBlockBytes)
        problem = "too many pixel bytes";
    else if (uint64_t(stored.dataSize) <
                 CalculateVolumeMipOffset(stored.width, stored.height, stored.depth, format, mipCount) &&
             stored.width != 0 && stored.height != 0 && stored.depth != 0)
        problem = "a data size smaller than its mip chain";

    // Empty means that all sides and the data size are zero. A volume with only some zero sides,
    // such as 16x16x0, is refused just below.
    const bool empty = stored.width == 0 && stored.height == 0 && stored.depth == 0 && stored.dataSize == 0;
    if (problem == nullptr && !empty && (stored.width == 0 || stored.height == 0 || stored.depth == 0))
        problem = "a size out of range";
    uint8_t* block = ReadPlainTextureBlock(transfer, stored.dataSize, size_t(GetBytesFromTextureFormat(format)), format,
                                           m_IsReadable, empty, m_StreamData, problem);
    if (!KeepStored(block, problem, transfer.GetCachedReader().GetPathName(), empty, stored.dataSize, stored.width,
                    stored.height, format, mipCount))
        stored = StoredDescription();
    // After a refusal the description has been reset, so the depth becomes 0 instead of keeping
    // the stored value.
    m_Depth = stored.depth;
}

Texture3D::StoredDescription Texture3D::WrittenDescription(bool withPixels) const
{
    return WrittenDescriptionOf<StoredDescription>(withPixels, m_Height, m_Depth);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    // 2 is the current version of the stored form; TransferDescription handles version 1 through
    // IsOldVersion.
    TransferLayered(*this, transfer, 2);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
