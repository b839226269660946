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
constexpr uint64_t kMaxVolumeBytes = 0x7FFFFFFFu;
constexpr int32_t kAwakeNoUpload = 0x20;
constexpr size_t kBlockAlignment = 32;

float Reciprocal(int32_t size)
{
    return size > 0 ? 1.0f / float(size) : 1.0f;
}

int32_t MipSide(int32_t size, int32_t mip)
{
    return std::max(1, size >> mip);
}
} // namespace

uint64_t CalculateVolumeMipSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip)
{
    const uint64_t pixels =
        uint64_t(MipSide(width, mip)) * uint64_t(MipSide(height, mip)) * uint64_t(MipSide(depth, mip));
    return pixels * uint64_t(std::max(0, GetBytesFromTextureFormat(format)));
}

uint64_t CalculateVolumeMipOffset(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip)
{
    uint64_t offset = 0;
    for (int32_t m = 0; m < mip; ++m)
        offset += CalculateVolumeMipSize(width, height, depth, format, m);
    return offset;
}

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    ReleaseData();
}

void Texture3D::ReleaseData()
{
    if (m_Data != nullptr)
        ORVEX_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool Texture3D::HasReloadableData() const
{
    if (m_Data != nullptr)
        return true;
    return IsPersistent() && GetPersistentObjectStore().IsObjectAvailable(GetInstanceID());
}

bool Texture3D::ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                             int32_t /*imageIndex*/) const
{
    if (m_Data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    TextureImageSource source;
    source.data = m_Data;
    source.size = m_DataSize;
    source.width = m_Width;
    source.height = m_Height;
    source.format = m_Format;
    source.imageSize = uint64_t(CalculateImageSize(m_Width, m_Height, m_Format));
    source.imageCount = 1;
    source.mipCount = 1;
    return ExtractTextureImage(source, destination, blitMode, pickMipBySize, 0);
}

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
    if (dataSize > kMaxVolumeBytes)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    const size_t blockSize = size_t(dataSize) + size_t(GetBytesFromTextureFormat(format));
    uint8_t* block = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTexture, blockSize, kBlockAlignment));
    std::memset(block, 0xCD, blockSize);
    ReleaseData();
    UnloadDeviceTexture();
    m_Data = block;
    m_DataSize = uint32_t(dataSize);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_TexelSizeX = Reciprocal(width);
    m_TexelSizeY = Reciprocal(height);
    return true;
}

// --- Pixel access ----------------------------------------------------------------

uint8_t* Texture3D::GetMipPixels(int32_t count, int32_t mip, int32_t& width, int32_t& height, uint64_t& size) const
{
    if (count <= 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture has no data");
        return nullptr;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid mip level");
        return nullptr;
    }
    width = MipSide(m_Width, mip);
    height = MipSide(m_Height, mip) * MipSide(m_Depth, mip);
    size = CalculateVolumeMipSize(m_Width, m_Height, m_Depth, m_Format, mip);
    return m_Data + CalculateVolumeMipOffset(m_Width, m_Height, m_Depth, m_Format, mip);
}

bool Texture3D::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mip)
{
    int32_t width = 0, height = 0;
    uint64_t size = 0;
    uint8_t* pixels = GetMipPixels(colors != nullptr ? count : 0, mip, width, height, size);
    return pixels != nullptr &&
           SetImagePixels(pixels, size_t(size), width, height, m_Format, count, colors, GetInstanceID());
}

bool Texture3D::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip)
{
    int32_t width = 0, height = 0;
    uint64_t size = 0;
    uint8_t* pixels = GetMipPixels(colors != nullptr ? count : 0, mip, width, height, size);
    return pixels != nullptr &&
           SetImagePixels32(pixels, size_t(size), width, height, m_Format, count, colors, GetInstanceID());
}

bool Texture3D::GetPixels(int32_t count, ColorRGBAf* colors, int32_t mip) const
{
    int32_t width = 0, height = 0;
    uint64_t size = 0;
    const uint8_t* pixels = GetMipPixels(colors != nullptr ? count : 0, mip, width, height, size);
    return pixels != nullptr &&
           GetImagePixels(pixels, size_t(size), width, height, m_Format, count, colors, GetInstanceID());
}

bool Texture3D::GetPixels32(int32_t count, ColorRGBA32* colors, int32_t mip) const
{
    int32_t width = 0, height = 0;
    uint64_t size = 0;
    const uint8_t* pixels = GetMipPixels(colors != nullptr ? count : 0, mip, width, height, size);
    return pixels != nullptr &&
           GetImagePixels32(pixels, size_t(size), width, height, m_Format, count, colors, GetInstanceID());
}

void Texture3D::RebuildMipMap()
{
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
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, int32_t(m_Format), m_MipCount, 0);
    AddTextureIDEntry(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
    {
        ReleaseData();
        m_DataSize = 0;
    }
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::UnloadDeviceTexture()
{
    if (m_Uploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture3D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_DataDropped && !forceUnloadAll)
        return;
    UnloadDeviceTexture();
}

void Texture3D::UploadToGfxDevice()
{
    if (m_DataDropped)
        return;
    if (m_Data != nullptr)
    {
        UploadTexture();
        return;
    }
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (!IsPersistent() || store == nullptr)
        return;
    const GLTextureSettings settings = m_TextureSettings;
    store->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture3D::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    if ((awakeMode & kAwakeNoUpload) != 0)
        return;
    if ((awakeMode != 0 && awakeMode != 4) || m_Data != nullptr)
    {
        if (!TryUploadStreamedData())
            UploadTexture();
    }
}

void Texture3D::CleanupBeforeDestroy()
{
    FinishPendingAsyncUpload();
    UnloadDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

// --- Streamed upload ----------------------------------------------------------------

void Texture3D::AwakeAfterLoadOnLoadingThread()
{
    Texture::AwakeAfterLoadOnLoadingThread();
    AsyncUploadCommand* command = BeginAsyncUploadCommand(0);
    if (command == nullptr)
        return;
    FillUploadCommand(*command);
    QueueAsyncUploadCommand(command);
}

void Texture3D::FillUploadCommand(AsyncUploadCommand& command)
{
    m_Uploaded = true;
    command.format = m_Format;
    command.depth = m_Depth;
    command.width = m_Width;
    command.height = m_Height;
    if (HasMipMap())
        command.packed |= kAsyncUploadHasMipMaps;
    if (!IsValidTextureFormat(m_Format) || m_Width <= 0 || m_Height <= 0 || m_Depth <= 0 ||
        !ResolveStreamedUploadPath(command))
    {
        command.invalid = true;
        return;
    }
    command.fileOffset = m_StreamData.offset;
    const uint64_t dataSize = CalculateVolumeMipOffset(m_Width, m_Height, m_Depth, m_Format, m_MipCount);
    if (dataSize == 0 || dataSize > kMaxVolumeBytes || dataSize > m_StreamData.size)
    {
        command.invalid = true;
        return;
    }
    command.dataSize = dataSize;
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void Texture3D::TransferDescription(TransferFunction& transfer, StoredDescription& stored)
{
    transfer.Transfer(stored.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(stored.height, "m_Height", kMetaNotEditable);
    transfer.Transfer(stored.depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(stored.format, "m_Format");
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
void Texture3D::ReadStored(TransferFunction& transfer)
{
    StoredDescription stored;
    TransferDescription(transfer, stored);
    ReleaseData();
    UnloadDeviceTexture();

    const TextureFormat format = TextureFormat(stored.format);
    const bool sidesInRange = uint32_t(stored.width) <= uint32_t(kMaxVolumeSize) &&
                              uint32_t(stored.height) <= uint32_t(kMaxVolumeSize) &&
                              uint32_t(stored.depth) <= uint32_t(kMaxVolumeSize);
    int32_t mipCount = stored.mipCount;
    if (stored.version1 && sidesInRange)
        mipCount = stored.mipMap ? CalculateMipMapCount3D(stored.width, stored.height, stored.depth) : 1;

    // What the stored description needs, checked before any byte is kept.
    const char* problem = nullptr;
    if (!IsValidTextureFormat(format) || IsAnyCompressedTextureFormat(format))
        problem = "an invalid format";
    else if (!sidesInRange)
        problem = "a size out of range";
    else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(std::max(1, stored.width), std::max(1, stored.height),
                                                               std::max(1, stored.depth)))
        problem = "a mip count outside its chain";
    else if (uint64_t(stored.dataSize) > kMaxVolumeBytes)
        problem = "too many pixel bytes";
    else if (uint64_t(stored.dataSize) <
                 CalculateVolumeMipOffset(stored.width, stored.height, stored.depth, format, mipCount) &&
             stored.width != 0 && stored.height != 0 && stored.depth != 0)
        problem = "a data size smaller than its mip chain";

    const bool empty = stored.width == 0 && stored.height == 0 && stored.depth == 0 && stored.dataSize == 0;
    if (problem == nullptr && !empty && (stored.width == 0 || stored.height == 0 || stored.depth == 0))
        problem = "a size out of range";
    uint8_t* block = ReadPlainTextureBlock(transfer, stored.dataSize, size_t(GetBytesFromTextureFormat(format)), format,
                                           m_IsReadable, empty, m_StreamData, problem);
    if (empty)
        mipCount = 1;
    if (problem != nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its pixels are dropped",
                     GetName(), transfer.GetCachedReader().GetPathName(), problem);
        if (block != nullptr)
            ORVEX_FREE(kMemTexture, block);
        block = nullptr;
        stored = StoredDescription();
        mipCount = 1;
        m_StreamData = StreamingInfo();
    }
    m_Data = block;
    m_DataSize = problem == nullptr ? stored.dataSize : 0;
    m_Width = stored.width;
    m_Height = stored.height;
    m_Depth = stored.depth;
    m_Format = problem == nullptr && !empty ? format : TextureFormat(kTexFormatARGB32);
    m_MipCount = mipCount;
    m_TexelSizeX = Reciprocal(m_Width);
    m_TexelSizeY = Reciprocal(m_Height);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsReading())
    {
        ReadStored(transfer);
    }
    else
    {
        // Without a block or a stream reference the empty form is written.
        StoredDescription stored;
        if (m_Data != nullptr || !m_StreamData.path.empty())
        {
            stored.width = m_Width;
            stored.height = m_Height;
            stored.depth = m_Depth;
            stored.format = int32_t(m_Format);
            stored.mipCount = m_MipCount;
            stored.dataSize = m_DataSize;
        }
        else
            stored.format = int32_t(m_Format);
        TransferDescription(transfer, stored);
        uint32_t size = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypelessDataSize(size, "image data", kNoTransferFlags);
        transfer.TransferTypelessDataBytes(size, m_Data);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
