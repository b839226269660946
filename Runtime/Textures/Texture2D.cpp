/*
 * Holds two-dimensional pixels in a reference-counted block and moves them between file, script
 * and device. Loading or InitTexture makes the block, pixel writes first take a private copy
 * through Unshare, and Apply or the awake step uploads the result. A direct upload may need two
 * device textures, a resampled one and a padded one, when the device cannot take the size as it
 * is; pixels kept in a resource file go through an asynchronous command that describes the same
 * two sets. After a direct upload a non-readable texture gives up its block, so pixel access then
 * fails and a reload reads the object from disk again.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureDecrunch.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Runtime/Textures/TexturePixels.h"

ORVEX_IMPLEMENT_CLASS(Texture2D, 28, .initCallback = RegisterBuiltinTexturesAtGraphicsStart,
                      .cleanupCallback = ForgetBuiltinTextures)

namespace
{
// Sizes are compared with this as unsigned numbers, so a negative width or height fails the same
// test.
constexpr int32_t kMaxTextureSize = 16384;
// Objects read with this awake mode bit do not upload.
constexpr int32_t kAwakeNoUpload = 0x20;
// Keeps byte counts within the positive range of int32_t.
constexpr uint64_t kMaxStoredPixelBytes = 0x7FFFFFFFu;

float Reciprocal(int32_t size)
{
    // A size of 0 gives 1 instead of a division by zero; 256 gives 0.00390625.
    return size > 0 ? 1.0f / float(size) : 1.0f;
}

// Half and float formats the device must list (ARGBFloat and RGBFloat are
// decoded before upload).
bool NeedsDeviceSupport(TextureFormat format)
{
    if (format == kTexFormatRGBFloat || format == kTexFormatARGBFloat)
        return false;
    return IsFloatTextureFormat(format) || IsHalfTextureFormat(format) || format == kTexFormatTwoBytesPacked ||
           format == kTexFormatRGB9e5Float;
}
} // namespace

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second id is made for every texture, although it is used only when the padded copy
    // differs in size from the data.
    MakeTextureID(m_SecondTexID);
}

Texture2D::~Texture2D()
{
    // Gives back only this texture's reference. After CleanupBeforeDestroy the uploaded and
    // second-id flags are already false, so no device texture is deleted twice.
    ReleaseTextureData();
    UnloadDeviceCopies();
}

MemoryLabel Texture2D::GetDataLabel() const
{
    // Pixels of a texture in the cache pool are allocated from that pool too; any other label uses
    // the general texture pool.
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

void Texture2D::ReleaseTextureData()
{
    // Drops one reference. Other textures sharing the block, and uploads still holding a
    // reference, keep it alive.
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

void Texture2D::ShareTextureData(const Texture2D& other)
{
    // Sharing a texture with itself would otherwise release the last reference before the pointer
    // is read again. Only the block is shared: width, format and the other members stay as they
    // were.
    if (other.m_TexData == m_TexData)
        return;
    ReleaseTextureData();
    m_TexData = other.m_TexData;
    if (m_TexData != nullptr)
        m_TexData->AddRef();
}

void Texture2D::SetStreamedData(const StreamingInfo& stream)
{
    // From here on the pixels come from the stream; the block in memory is dropped, and no upload
    // is queued here.
    ReleaseTextureData();
    m_StreamData = stream;
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    // With two device textures the texel size follows the original data, so a width of 100 gives
    // 0.01 whatever size the device copy has.
    if (m_UsesSecondId)
    {
        x = Reciprocal(m_Width);
        y = Reciprocal(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

TextureFormat Texture2D::GetTextureFormat() const
{
    // The block's own format wins over the member, since a shared block may differ from it. With
    // neither known, ARGB32 is the answer.
    if (m_TexData != nullptr)
        return m_TexData->format;
    return m_Format == kTexFormatNotSet ? TextureFormat(kTexFormatARGB32) : m_Format;
}

bool Texture2D::SupportsNPOTSize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Level 0 rules out such sizes altogether; at level 1 compressed formats may be ruled out on
    // their own. What remains depends on whether the texture has mip maps.
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.compressedTexturesNeedPOT && IsAnyCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasNPOTSupport(HasMipMap());
}

bool Texture2D::HasReloadableData() const
{
    if (m_DataDropped)
        return false;
    // A non-readable texture loses its block after a direct upload. It can then be reloaded only
    // if it is persistent and its stored object is still available.
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistent() && GetPersistentObjectStore().IsObjectAvailable(GetInstanceID());
}

void Texture2D::ApplySettings()
{
    if (!IsGfxDevice())
        return;
    // The filter state must be invalidated for the format before the settings are applied. Both
    // device ids receive the same settings, so the two copies are sampled alike.
    m_TextureSettings.InvalidateFilterForFormat(GetTextureFormat());
    const int32_t colorSpace = GetEffectiveColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetSamplingMode(), !m_IsPowerOfTwo);
    if (m_UsesSecondId)
        m_TextureSettings.Apply(m_SecondTexID, GetDimension(), HasMipMap(), colorSpace, GetSamplingMode(),
                                !m_IsPowerOfTwo);
}

bool Texture2D::ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                             int32_t imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    return m_TexData->ExtractImage(destination, blitMode, pickMipBySize, imageIndex);
}

void Texture2D::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    if ((awakeMode & kAwakeNoUpload) != 0)
        return;
    // A stream path takes precedence: its upload is already queued, and a block in memory is
    // uploaded here only when there is no path.
    if (!TryUploadStreamedData() && m_TexData != nullptr)
        UploadTexture(false);
}

void Texture2D::CleanupBeforeDestroy()
{
    // The order matters: a pending upload finishes first, then the device textures are deleted
    // while their ids are still valid, and only then are the ids freed, the first one by the base
    // class.
    FinishPendingAsyncUpload();
    UnloadDeviceCopies();
    ReleaseTextureID(m_SecondTexID);
    Texture::CleanupBeforeDestroy();
}

// --- Device upload ----------------------------------------------------------------

namespace
{
// The stand-in when no level fits the device: ARGB32 alpha, red, green, blue.
// Static, since a threaded device may read it after the call returns.
const uint8_t kFallbackTexel[4] = {255, 128, 128, 255};
// The master limit never takes either side of the top level below this size.
constexpr int32_t kSmallestSkippedTopLevel = 8;

// A data reference the device releases once it is done with the pixels.
struct SharedTextureDataDeviceReference : GfxRefCountedObject
{
    explicit SharedTextureDataDeviceReference(SharedTextureData* data) : data(data) {}
    ~SharedTextureDataDeviceReference() override
    {
        if (data != nullptr)
            data->Release();
    }
    SharedTextureData* data;
};

bool IsPowerOfTwoSize(int32_t width, int32_t height)
{
    return IsPowerOfTwo(width) && IsPowerOfTwo(height);
}
} // namespace

void ReleaseSharedTextureDataOnDevice(SharedTextureData* data)
{
    if (data == nullptr)
        return;
    // Takes over the caller's reference, so the caller must not release the block afterwards. The
    // pixels stay valid until the device has finished with the wrapper.
    SharedTextureDataDeviceReference* reference = ORVEX_NEW(SharedTextureDataDeviceReference, kMemTexture, data);
    reference->memoryLabel = kMemTexture;
    GetGfxDevice().ReleaseSharedGpuObject(reference);
}

bool SkipMipLevels(int32_t limit, TextureFormat format, int32_t mipCount, uint64_t& offset, int32_t& width,
                   int32_t& height, int32_t& skipped)
{
    // Lowers the limit until both sides stay at 8 or more. For 64x32 a limit of 3 would give a
    // height of 4, so it becomes 2 and the result is 16x8. In RGBA32 the offset then grows by 8192
    // + 2048 = 10240 bytes.
    while (limit > 0 && ((width >> limit) < kSmallestSkippedTopLevel || (height >> limit) < kSmallestSkippedTopLevel))
        --limit;
    // At least one level is kept, and a negative limit skips none.
    skipped = std::max(0, std::min(mipCount - 1, limit));
    auto skipOne = [&]()
    {
        // The size of the level being left is added before the sides are halved; the other order
        // would point into the wrong level.
        offset += uint64_t(CalculateImageSize(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    };
    for (int32_t i = 0; i < skipped; ++i)
        skipOne();
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    // Drops further levels that exceed the device maximum, regardless of the limit, and counts
    // them as skipped too.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        skipOne();
        ++skipped;
    }
    return width <= maxSize && height <= maxSize;
}

bool UploadTexture2DMipChain(const Texture2DUploadRecord& record)
{
    const uint8_t* data = record.data;
    uint64_t size = record.size;
    TextureFormat format = record.format;
    uint32_t flags = record.flags;
    // Declared outside the block below because its buffer must outlive the device call at the end
    // of the function.
    DecrunchedTextureData decrunched;
    if (IsCrunchTextureFormat(format))
    {
        if (data == nullptr)
            return false;
        DecrunchSource source;
        source.data = data;
        source.size = size_t(size);
        source.format = format;
        source.width = record.width;
        source.height = record.height;
        source.mipCount = record.mipCount;
        if (!decrunched.Decrunch(source))
        {
            ORVEX_ERROR("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", record.width,
                        record.height, int32_t(format), record.mipCount);
            return false;
        }
        data = decrunched.data.data();
        size = decrunched.data.size();
        format = decrunched.format;
        // The decrunched block is freed on return: the device copies it.
        flags &= ~uint32_t(kUploadTextureDefault);
    }

    int32_t width = record.width;
    int32_t height = record.height;
    int32_t skipped = 0;
    uint64_t offset = 0;
    GfxDevice& device = record.device != nullptr ? *record.device : GetGfxDevice();
    // The offset test comes before the unsigned subtraction below, which would wrap to a huge size
    // if the skipped levels reached beyond the data.
    if (SkipMipLevels(std::min(record.mipSkipLimit, record.mipCount - 1), format, record.mipCount, offset, width,
                      height, skipped) &&
        offset <= size)
    {
        // The level count shrinks with the skipped ones: 7 levels with 2 skipped leaves 5. A null
        // data pointer is passed on without adding the offset to it.
        device.UploadTexture2D(record.id, kTexDim2D, data != nullptr ? data + offset : nullptr, size_t(size - offset),
                               width, height, format, record.mipCount - skipped, flags, record.lightmapFormat,
                               record.colorSpace);
    }
    else
    {
        // The fallback texel is static: never handed over to the device.
        device.UploadTexture2D(record.id, kTexDim2D, kFallbackTexel, sizeof(kFallbackTexel), 1, 1, kTexFormatARGB32, 1,
                               flags & ~uint32_t(kUploadTextureDefault), record.lightmapFormat, record.colorSpace);
    }
    return true;
}

// Needs m_TexData. The new block has the size the device can take for this format, the same number
// of images and a full chain if the texture has mips. The caller owns the reference.
SharedTextureData* Texture2D::CreatePaddedData(TextureFormat format) const
{
    const bool mips = HasMipMap();
    const int32_t width = GetTextureSizeForDevice(m_TexData->width, mips, format);
    const int32_t height = GetTextureSizeForDevice(m_TexData->height, mips, format);
    const int32_t mipCount = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    // The size covers one image; Create receives the image count separately.
    const int64_t imageSize =
        mips ? CalculateFullMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    return SharedTextureData::Create(kMemTexture, width, height, format, uint32_t(imageSize), m_TexData->imageCount,
                                     mipCount, true, true);
}

void CopyMipIntoPaddedImage(const TextureImageSource& source, const TextureImageSource& destination, int32_t image,
                            int32_t mip, bool rawBlockCopy, bool filtered)
{
    // Levels or images the destination does not hold are ignored, so a caller may loop over the
    // source's counts.
    if (source.width == 0 || source.height == 0 || destination.data == nullptr || mip < 0 ||
        mip >= destination.mipCount || image < 0 || image >= destination.imageCount)
        return;
    const int32_t dstWidth = std::max(1, destination.width >> mip);
    const int32_t dstHeight = std::max(1, destination.height >> mip);
    // Images lie one after another, each with its whole chain. In RGBA32 at 128x128, level 1 of
    // image 1 starts at imageSize + 65536.
    const uint64_t dstOffset =
        uint64_t(image) * destination.imageSize +
        uint64_t(CalculateMipChainSize(destination.width, destination.height, destination.format, mip));
    // The whole target level must fit, not just its first byte.
    if (dstOffset + uint64_t(CalculateImageSize(dstWidth, dstHeight, destination.format)) > destination.size)
        return;
    // The same record type describes source and destination and carries a const pointer; the
    // destination passed in must really be writable.
    uint8_t* target = const_cast<uint8_t*>(destination.data) + dstOffset;
    // Blocks are copied without decoding, which keeps compressed pixels compressed. Uncompressed
    // sources take the extraction path further down even when a raw copy was asked for.
    if (rawBlockCopy && IsAnyCompressedTextureFormat(source.format))
    {
        // The source level is chosen by size and not by index, because the two chains may start at
        // different sizes.
        const int32_t srcMip = PickMipLevelForSize(source.width, source.height, source.mipCount, dstWidth, dstHeight);
        const int32_t srcWidth = std::max(1, source.width >> srcMip);
        const int32_t srcHeight = std::max(1, source.height >> srcMip);
        const uint64_t srcOffset = uint64_t(image) * source.imageSize +
                                   uint64_t(CalculateMipChainSize(source.width, source.height, source.format, srcMip));
        // The block copy needs a destination at least as large as its source.
        if (source.data == nullptr || srcWidth > dstWidth || srcHeight > dstHeight ||
            destination.format != source.format ||
            srcOffset + uint64_t(CalculateImageSize(srcWidth, srcHeight, source.format)) > source.size)
            return;
        CopyBlockCompressedImage(source.format, source.data + srcOffset, srcWidth, srcHeight, target, dstWidth,
                                 dstHeight, true);
        return;
    }
    // The extraction writes single pixels, which a block format cannot receive.
    if (IsAnyCompressedTextureFormat(destination.format))
        return;
    // The view points straight at the target level, so the extraction below writes into the
    // destination without a temporary copy.
    ImageReference view(dstWidth, dstHeight, int32_t(GetRowBytesFromWidthAndFormat(dstWidth, destination.format)),
                        destination.format, target);
    ExtractTextureImage(source, view, filtered ? kImageBlitBilinear : kImageBlitCopy, true, image);
}

void Texture2D::CopyMipIntoPadded(const SharedTextureData& source, SharedTextureData& destination, int32_t image,
                                  int32_t mip, bool rawBlockCopy, bool filtered)
{
    CopyMipIntoPaddedImage(source.GetSource(), destination.GetSource(), image, mip, rawBlockCopy, filtered);
}

// Yields the pictures for the first and second device id. Each returned pointer carries its own
// reference, even when both name the same block, and the caller must give up both.
void Texture2D::PrepareUploadImages(SharedTextureData*& mainData, SharedTextureData*& secondData)
{
    // 1 is not a value of TextureDimension; it is replaced by 2 before the dimension is used for
    // the upload.
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    SharedTextureData& data = *m_TexData;
    const int32_t block = GetTextureFormatBlockSize(data.format);
    // Both sides must be whole blocks even when the device takes any size: with a block of 4, a
    // width of 130 leaves a remainder of 2 and needs the derived sets.
    if (data.width % block == 0 && data.height % block == 0 && (m_IsPowerOfTwo || SupportsNPOTSize()))
    {
        mainData = secondData = m_TexData;
        m_TexData->AddRef();
        m_TexData->AddRef();
        m_TexelSizeX = Reciprocal(data.width);
        m_TexelSizeY = Reciprocal(data.height);
        return;
    }
    const bool lightmapOnly = m_LightmapFormat == 6;
    mainData = nullptr;
    // The resampled set is written pixel by pixel, so compressed data is decoded into RGBA32;
    // other formats stay as they are.
    if (!lightmapOnly)
        mainData =
            CreatePaddedData(IsAnyCompressedTextureFormat(data.format) ? TextureFormat(kTexFormatRGBA32) : data.format);
    secondData = CreatePaddedData(data.format);
    for (int32_t image = 0; image < data.imageCount; ++image)
    {
        for (int32_t mip = 0; mip < data.mipCount; ++mip)
        {
            if (!lightmapOnly)
                CopyMipIntoPadded(data, *mainData, image, mip, false, true);
            CopyMipIntoPadded(data, *secondData, image, mip, true, false);
        }
    }
    // Only the padded copy is uploaded for this lightmap format. The original takes the second
    // place with a fresh reference, so the caller has two references to give up here as well.
    if (lightmapOnly)
    {
        mainData = secondData;
        secondData = m_TexData;
        m_TexData->AddRef();
    }
}

void Texture2D::UploadTexture(bool /*dontUseSubImage*/)
{
    if (m_TexData == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "No texture data available to upload");
        return;
    }
    // An empty texture, or a run without a device, is no error and uploads nothing.
    if (m_TexData->width == 0 || m_TexData->height == 0 || !IsGfxDevice())
        return;
    if (!m_StreamData.path.empty() || m_TexData->data.empty())
    {
        // Pixels that stay in a resource file come through the streamed
        // upload (a readable streamed texture holds no copy of them).
        QueueAsyncUpload(kUploadTextureDefault, 0);
        return;
    }

    SharedTextureData* mainData = nullptr;
    SharedTextureData* secondData = nullptr;
    PrepareUploadImages(mainData, secondData);
    const bool lightmapOnly = m_LightmapFormat == 6;
    // The padded copy is the one that gets sampled here, so device size and texel size follow it
    // instead of the original data.
    if (lightmapOnly)
    {
        m_GPUWidth = mainData->width;
        m_GPUHeight = mainData->height;
        m_TexelSizeX = Reciprocal(m_GPUWidth);
        m_TexelSizeY = Reciprocal(m_GPUHeight);
    }

    const int32_t colorSpace = GetEffectiveColorSpace();
    // Done once before the uploads, since the lambda below applies the settings to each id.
    m_TextureSettings.InvalidateFilterForFormat(GetTextureFormat());
    // Uploads one block under one id, enters that id in the map and applies the sampler. It
    // consumes the reference passed in, so the block must not be used through that pointer
    // afterwards.
    auto upload = [&](TextureID id, SharedTextureData* data, uint32_t flags)
    {
        Texture2DUploadRecord record;
        record.id = id;
        record.data = data->data.data();
        // The size of a single image, not of the whole block.
        record.size = data->imageSize;
        record.width = data->width;
        record.height = data->height;
        record.format = data->format;
        // Never more levels than the uploaded record holds.
        record.mipCount = std::max(1, std::min(m_MipCount, data->mipCount));
        record.flags = flags;
        record.lightmapFormat = m_LightmapFormat;
        record.colorSpace = colorSpace;
        record.mipSkipLimit = GetMasterTextureLimit();
        UploadTexture2DMipChain(record);
        AddTextureIDEntry(id, this);
        // Mip maps and the power-of-two state are taken from the block just uploaded, because a
        // derived set can differ from the original in both.
        m_TextureSettings.Apply(id, GetDimension(), data->mipCount > 1, colorSpace, GetSamplingMode(),
                                !IsPowerOfTwoSize(data->width, data->height));
        // Handed to the device instead of being released directly, as a threaded device may still
        // be reading the pixels.
        ReleaseSharedTextureDataOnDevice(data);
    };

    upload(m_TexID, mainData, m_IsReadable ? kUploadTextureDefault | kUploadTextureReadable : kUploadTextureDefault);
    // Tells UnloadDeviceCopies that there is a device texture to delete under the first id.
    m_Uploaded = true;
    // If the data already has the device size, one texture is enough and the spare reference is
    // returned. Otherwise the padded original goes under the second id.
    if ((m_TexData->width == m_GPUWidth && m_TexData->height == m_GPUHeight) || lightmapOnly)
    {
        secondData->Release();
        m_UsesSecondId = false;
    }
    else
    {
        m_UsesSecondId = true;
        upload(m_SecondTexID, secondData, kUploadTextureDefault);
    }
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    // The pixels of a non-readable texture now live on the device only.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Removes the device textures but keeps the ids and the pixels in memory, so a later upload can
// reuse both. The flags are cleared at the end, so a repeated call deletes nothing again.
void Texture2D::UnloadDeviceCopies()
{
    if (IsGfxDevice())
    {
        // A texture registered from a native pointer is unregistered from its id first.
        if ((m_CreationFlags & kTextureCreateNative) != 0)
            GetGfxDevice().UnregisterNativeTexture(m_TexID);
        if (m_Uploaded)
            GetGfxDevice().DeleteTexture(m_TexID);
        if (m_UsesSecondId)
            GetGfxDevice().DeleteTexture(m_SecondTexID);
    }
    m_Uploaded = false;
    m_UsesSecondId = false;
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Dropped data cannot be uploaded again, so the device copy is kept unless the caller insists.
    if (m_DataDropped && !forceUnloadAll)
        return;
    UnloadDeviceCopies();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_DataDropped)
        return;
    // Pixels in memory are used directly. Only a texture that has neither a block nor the readable
    // flag goes back to its stored object below.
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(false);
        return;
    }
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (!IsPersistent() || store == nullptr)
        return;
    // The read's own awake step uploads; the sampler settings set since the
    // load survive it.
    const GLTextureSettings settings = m_TextureSettings;
    store->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    // The upload during the read has already applied the stored settings, so the restored ones are
    // sent once more.
    ApplySettings();
}

// --- Streamed upload ----------------------------------------------------------------

namespace
{
constexpr uint64_t kMaxAsyncUploadBytes = uint64_t(1) << 31;

// The derived sets stay within the same bound as the read.
bool SetBytesFit(const AsyncUploadCommand& command)
{
    // Each set is tested against the bound on its own; their sum is not limited here.
    return command.scaled.size <= kMaxAsyncUploadBytes && command.padded.size <= kMaxAsyncUploadBytes;
}
} // namespace

void Texture2D::AwakeAfterLoadOnLoadingThread()
{
    Texture::AwakeAfterLoadOnLoadingThread();
    // Starts the file read as early as possible in the load. Without a stream path this does
    // nothing, and AwakeAfterLoad uploads the block instead.
    QueueAsyncUpload(kUploadTextureDefault, 0);
}

void Texture2D::QueueAsyncUpload(uint32_t uploadFlags, int32_t mipArgument)
{
    AsyncUploadCommand* command = BeginAsyncUploadCommand(uploadFlags);
    if (command == nullptr)
        return;
    // A command that this step marks invalid is still queued, not dropped, since it has already
    // been taken from the manager.
    FillUploadCommand(*command, mipArgument);
    QueueAsyncUploadCommand(command);
}

void Texture2D::FillUploadCommand(AsyncUploadCommand& command, int32_t mipArgument)
{
    // Set before the upload has run, so that UnloadDeviceCopies also deletes a texture the queued
    // command creates.
    m_Uploaded = true;
    const TextureFormat format = m_Format;
    command.format = format;
    // On this and the later failures the command is only flagged, and the fields after that point
    // keep their starting values.
    if (!IsValidTextureFormat(format) || m_Width <= 0 || m_Height <= 0)
    {
        command.invalid = true;
        return;
    }
    uint64_t offset = m_StreamData.offset;
    int32_t width = m_Width;
    int32_t height = m_Height;
    int32_t mipCount = m_MipCount;
    const bool crunched = IsCrunchTextureFormat(format);
    // Skipping moves the file offset past the top levels. In RGBA32 at 256x256 with offset 1000
    // and an argument of 1, the read starts at 1000 + 262144 = 263144 and the size becomes
    // 128x128. Crunched levels have no computable size, and a single offset does not fit six
    // faces.
    if (mipArgument != 0 && GetDimension() != kTexDimCube && !crunched)
    {
        int32_t skipped = 0;
        SkipMipLevels(mipArgument, format, mipCount, offset, width, height, skipped);
        mipCount -= skipped;
        // The count packed earlier came from m_MipCount and has to be replaced by the remaining
        // levels.
        command.packed = (command.packed & ~uint32_t(kAsyncUploadMipCountMask)) | uint32_t(mipCount);
    }
    // Follows the texture's own level count, so a chain cut down to a single level still carries
    // the flag.
    if (HasMipMap())
        command.packed |= kAsyncUploadHasMipMaps;

    if (!ResolveStreamedUploadPath(command))
    {
        command.invalid = true;
        return;
    }
    command.fileOffset = offset;
    command.width = width;
    command.height = height;

    // 64-bit sizes, bounded by 2 GiB and by the streamed bytes of the chain.
    const uint64_t dataSize =
        crunched ? uint64_t(m_StreamData.size)
                 : uint64_t(mipCount > 1 || HasMipMap() ? CalculateMipChainSize(width, height, format, mipCount)
                                                        : CalculateImageSize(width, height, format));
    // The end is measured from the original offset, so skipped levels cannot push the read beyond
    // the stream. In the 256x256 example a full chain has 349524 bytes; the remaining 87380 end at
    // 350524, exactly the limit.
    const uint64_t streamEnd = uint64_t(m_StreamData.offset) + m_StreamData.size;
    if (dataSize == 0 || dataSize > kMaxAsyncUploadBytes || offset + dataSize > streamEnd)
    {
        command.invalid = true;
        return;
    }
    command.dataSize = dataSize;

    const int32_t block = GetTextureFormatBlockSize(format);
    // No derived sets are needed here. Crunched data always takes this path, since its pixels are
    // unknown until it is decoded.
    if (crunched || (width % block == 0 && height % block == 0 && (m_IsPowerOfTwo || SupportsNPOTSize())))
    {
        m_TexelSizeX = Reciprocal(m_Width);
        m_TexelSizeY = Reciprocal(m_Height);
        return;
    }
    const bool mips = HasMipMap();
    // Describes a set only by format, size and byte count; no pixels are allocated here.
    auto describe = [&](TextureFormat setFormat)
    {
        AsyncUploadImageSet set;
        set.format = setFormat;
        set.width = GetTextureSizeForDevice(width, mips, setFormat);
        set.height = GetTextureSizeForDevice(height, mips, setFormat);
        set.size = uint64_t(mips ? CalculateFullMipChainSize(set.width, set.height, setFormat)
                                 : CalculateImageSize(set.width, set.height, setFormat));
        set.imageCount = 1;
        return set;
    };
    // The same split as in PrepareUploadImages: a resampled set, decoded to RGBA32 if compressed,
    // and a padded set in the original format.
    command.scaled = describe(IsAnyCompressedTextureFormat(format) ? TextureFormat(kTexFormatRGBA32) : format);
    command.padded = describe(format);
    // The two formats may lead to different device sizes. The shorter chain is used, so each level
    // number exists in both sets.
    command.derivedMipCount = mips ? std::min(CalculateMipMapCount3D(command.scaled.width, command.scaled.height, 1),
                                              CalculateMipMapCount3D(command.padded.width, command.padded.height, 1))
                                   : 1;
    command.packed |= kAsyncUploadDerivedImages;
    if (!SetBytesFit(command))
    {
        command.invalid = true;
        return;
    }
    // A second device texture is needed only if padding changed the size. The flag set here makes
    // ApplySettings and UnloadDeviceCopies include the second id.
    if ((command.padded.width != width || command.padded.height != height) && m_LightmapFormat != 6)
    {
        command.secondTextureID = m_SecondTexID;
        command.packed |= kAsyncUploadSecondTexture;
        m_UsesSecondId = true;
    }
}

void Texture2D::Apply()
{
    // The lower levels are rebuilt before the upload, as the device receives the whole chain from
    // memory.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::ApplyFromScript(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Comes before the upload, because UploadTexture looks at the readable state to decide whether
    // the block is kept.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    // Mips of compressed data cannot be rebuilt, so the chain is sent as it stands instead of
    // reporting an error.
    if (m_TexData == nullptr || IsAnyCompressedTextureFormat(m_TexData->format) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        Apply();
}

// All checks run before the first member changes, so a refused call leaves the old pixels and the
// old device texture intact. A successful call replaces the block but uploads nothing.
bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                            int32_t mipCount, void* nativeTexture)
{
    if (uint32_t(width) > uint32_t(kMaxTextureSize) || uint32_t(height) > uint32_t(kMaxTextureSize))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "TextureFormat is invalid!");
        return false;
    }
    // The format was validated above, so it can serve as an index into the device's table.
    if (NeedsDeviceSupport(format) && !GetGraphicsCaps().supportsTextureFormat[format])
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "TextureFormat %d is not supported on this platform",
                     int32_t(format));
        return false;
    }
    const bool mipMap = (flags & kTextureCreateMipMap) != 0;
    // -1 asks for the full chain of the device size: 256x256 with the mip map flag gives 9 levels,
    // without the flag 1.
    if (mipCount == -1)
        mipCount = mipMap ? CalculateMipMapCount3D(GetTextureSizeForDevice(width, true, format),
                                                   GetTextureSizeForDevice(height, true, format), 1)
                          : 1;
    // Stays 0 for crunched formats, whose size is known only once LoadRawTextureData receives the
    // bytes.
    int64_t imageSize = 0;
    if (!IsCrunchTextureFormat(format))
        imageSize =
            mipMap ? CalculateMipChainSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    // Computed in 64 bits so that an oversized request is noticed: four 16384x16384 RGBA32 images
    // need 4294967296 bytes, one more than the limit. The second test leaves room for one extra
    // pixel.
    const uint64_t total = uint64_t(uint32_t(imageCount)) * uint64_t(imageSize);
    if (total > 0xFFFFFFFFu || total + GetUncompressedBytesPerPixel(format) > 0xFFFFFFFFu)
        return false;

    if (nativeTexture != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture);
        flags |= kTextureCreateNative;
    }

    ReleaseTextureData();
    // The flag lets the device texture survive while the block in memory is replaced.
    if ((flags & kTextureCreateKeepDeviceTexture) == 0)
        UnloadDeviceCopies();
    m_CompleteImageSize = uint32_t(imageSize);
    m_Width = width;
    m_Height = height;
    m_TextureDimension = kTexDim2D;
    m_CreationFlags = flags;
    m_Format = format;
    m_ImageCount = imageCount;
    m_GPUWidth = GetTextureSizeForDevice(width, mipMap, format);
    m_GPUHeight = GetTextureSizeForDevice(height, mipMap, format);
    // A count outside the chain falls back to 1, not to the nearest valid count: 12 levels for a
    // device size of 128x128, which has 8, becomes 1.
    m_MipCount = mipCount > 0 && mipCount <= CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) ? mipCount : 1;
    // A native texture has its pixels on the device only, so it gets no block and pixel access is
    // refused.
    if ((flags & kTextureCreateNative) == 0)
        m_TexData = SharedTextureData::Create(GetDataLabel(), width, height, format, m_CompleteImageSize, imageCount,
                                              m_MipCount, true, (flags & kTextureCreateDontFill) == 0);
    m_TexelSizeX = Reciprocal(m_GPUWidth);
    m_TexelSizeY = Reciprocal(m_GPUHeight);
    // Judged by the data size, not the device size; the upload uses it to decide whether padding
    // is needed.
    m_IsPowerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    return true;
}

bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture is not readable.");
        return false;
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Can't resize to a compressed texture format");
        return false;
    }
    // The old pixels are not carried over. The new block is a single image, and it reaches the
    // device only with the next upload.
    return InitTexture(width, height, format, hasMipMap ? uint32_t(kTextureCreateMipMap) : 0u, 1, -1, nullptr);
}

bool Texture2D::LoadRawTextureData(const uint8_t* bytes, uint64_t length)
{
    if (m_TexData == nullptr)
        return false;
    if (IsCrunchTextureFormat(m_TexData->format))
    {
        // Crunched sizes come from the data itself: the new bytes set them.
        if (length > kMaxStoredPixelBytes)
            return false;
        // Saved first, because releasing the block clears the pointer they are read from.
        const int32_t mips = m_TexData->mipCount;
        const TextureFormat format = m_TexData->format;
        ReleaseTextureData();
        m_CompleteImageSize = uint32_t(length);
        m_ImageCount = 1;
        m_TexData = SharedTextureData::Create(GetDataLabel(), m_Width, m_Height, format, m_CompleteImageSize, 1, mips,
                                              true, false);
    }
    // Fewer bytes than one image are refused; surplus bytes are ignored, since the copy takes
    // exactly imageSize.
    if (length < m_TexData->imageSize)
        return false;
    // Another texture may share this block. Writing without a private copy would change its pixels
    // too.
    SharedTextureData::Unshare(m_TexData);
    if (m_TexData->imageSize != 0)
        std::memcpy(m_TexData->data.data(), bytes, m_TexData->imageSize);
    return true;
}

int32_t Texture2D::CountMipmaps() const
{
    // Calculated from the size and not from m_MipCount: 64x64 with mips gives 7 even if fewer
    // levels are stored.
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

bool Texture2D::GetWriteImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (m_TexData == nullptr)
        return false;
    // The reference points into the block for writing, so the block must be private first. It
    // becomes invalid as soon as the texture releases or replaces its block.
    SharedTextureData::Unshare(m_TexData);
    return m_TexData->GetImageReference(out, image, mip);
}

// --- Pixel access -----------------------------------------------------------------

namespace
{
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
}

bool Texture2D::CheckPixelAccess() const
{
    CoreString message;
    if (m_TexData != nullptr)
    {
        if (m_TexData->width != 0 && m_TexData->height != 0)
            return true;
        message = FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->width,
                               m_TexData->height);
    }
    else if (m_IsReadable)
        message = FormatString("Texture '%s' has no data", GetName());
    else
        message = FormatString("Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                               "You can make the texture readable in the Texture Import Settings.",
                               GetName());
    // Logged once per message, so a loop over many pixels does not flood the log.
    LogMessageOnce(message.c_str(), kLogModeError, GetInstanceID());
    return false;
}

// Needs a block, with image and level already checked by the caller. The view aliases the block,
// so a writer must call Unshare first.
Texture2D::LevelView Texture2D::GetLevel(int32_t image, int32_t mip) const
{
    LevelView view;
    const SharedTextureData& data = *m_TexData;
    // In RGBA32 at 64x64, level 1 of the first image starts at byte 16384 and is 32x32. An offset
    // at or beyond the end gives a default view.
    const uint64_t offset =
        uint64_t(image) * data.imageSize + uint64_t(CalculateMipChainSize(data.width, data.height, data.format, mip));
    if (offset >= data.GetDataSize())
        return view;
    view.pixels = const_cast<uint8_t*>(data.data.data()) + offset;
    // Counts up to the end of the whole block, not just of this level.
    view.dataSize = size_t(data.GetDataSize() - offset);
    view.width = std::max(1, data.width >> mip);
    view.height = std::max(1, data.height >> mip);
    return view;
}

ColorRGBAf Texture2D::GetPixel(int32_t image, int32_t x, int32_t y) const
{
    if (!CheckPixelAccess())
        return kWhite;
    // CheckPixelAccess has already established that there is a block, so its image count can be
    // read here.
    if (image < 0 || image >= m_TexData->imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "GetPixel called on an undefined image (valid values are 0 - %d",
                     m_TexData->imageCount - 1);
        return kWhite;
    }
    const LevelView level = GetLevel(image, 0);
    return GetPixelWrapped(level.pixels, level.dataSize, level.width, level.height, m_TexData->format,
                           ClampsCoordinates(), x, y, GetInstanceID());
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v) const
{
    if (!CheckPixelAccess())
        return kWhite;
    if (image < 0 || image >= m_TexData->imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                     m_TexData->imageCount - 1);
        return kWhite;
    }
    // Samples the top level only; smaller levels play no part in the result.
    const LevelView level = GetLevel(image, 0);
    return SampleImageBilinear(level.pixels, level.dataSize, level.width, level.height, m_TexData->format,
                               ClampsCoordinates(), u, v, GetInstanceID());
}

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    if (image < 0 || image >= m_TexData->imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "SetPixel called on an undefined image (valid values are 0 - %d",
                     m_TexData->imageCount - 1);
        return;
    }
    const TextureFormat format = m_TexData->format;
    // A single pixel cannot be replaced inside a compressed block, so these formats are refused
    // before a private copy is made.
    if (IsAnyCompressedTextureFormat(format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                          "formats");
        return;
    }
    // Must come before GetLevel: it can replace m_TexData, and a view taken earlier would point
    // into the shared block.
    SharedTextureData::Unshare(m_TexData);
    const LevelView level = GetLevel(image, 0);
    if (level.pixels == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    ImageReference view(level.width, level.height, int32_t(GetRowBytesFromWidthAndFormat(level.width, format)), format,
                        level.pixels);
    SetPixelWrapped(view, x, y, ClampsCoordinates(), color, GetInstanceID());
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image,
                          ColorRGBAf* out) const
{
    // An empty rectangle succeeds before any check, even on an unreadable texture, and leaves the
    // output untouched.
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess())
        return false;
    if (mip < 0 || mip >= m_TexData->mipCount)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_TexData->imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "GetPixels called on an undefined image (valid values are 0 - %d",
                     m_TexData->imageCount - 1);
        return false;
    }
    const LevelView level = GetLevel(image, mip);
    return ReadPixelsRect(level.pixels, level.dataSize, level.width, level.height, m_TexData->format, x, y, width,
                          height, out, GetInstanceID());
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, size_t count,
                          int32_t mip, int32_t image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckPixelAccess())
        return;
    if (mip < 0 || mip >= m_TexData->mipCount)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Invalid mip level");
        return;
    }
    if (image < 0 || image >= m_TexData->imageCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "SetPixels called on an undefined image (valid values are 0 - %d",
                     m_TexData->imageCount - 1);
        return;
    }
    // The private copy again comes before the view. The write changes just this level in memory;
    // other levels and the device keep their old pixels until they are rebuilt or uploaded.
    SharedTextureData::Unshare(m_TexData);
    const LevelView level = GetLevel(image, mip);
    WritePixelsRect(level.pixels, level.dataSize, level.width, level.height, m_TexData->format, x, y, width, height,
                    count, colors, GetInstanceID());
}

bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* buffer, int32_t size) const
{
    // Fails silently here, unlike GetPixels, which reports the absent block.
    if (m_TexData == nullptr)
        return false;
    if (m_TexData->width == 0 || m_TexData->height == 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)",
                     m_TexData->width, m_TexData->height);
        return false;
    }
    if (mip < 0 || mip >= m_TexData->mipCount)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Invalid mip level");
        return false;
    }
    const LevelView level = GetLevel(0, mip);
    // A level of a block format holds whole blocks: its small mips are read
    // (and must be received) at the block size.
    int32_t width = level.width, height = level.height;
    if (IsAnyCompressedTextureFormat(m_TexData->format))
    {
        // With a minimum of 4, a 2x1 level is read as 4x4, so the buffer must hold 16 pixels and
        // not 2.
        const int32_t minimum = GetMinimumMipSizeForFormat(m_TexData->format);
        width = std::max(width, minimum);
        height = std::max(height, minimum);
    }
    // The size counts pixels, not bytes. The product is formed in 64 bits so that large sides
    // cannot overflow it.
    if (int64_t(size) < int64_t(width) * height)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", size, width,
                     height);
        return false;
    }
    return ReadPixels32Rect(level.pixels, level.dataSize, width, height, m_TexData->format, 0, 0, width, height, buffer,
                            GetInstanceID());
}

void Texture2D::RebuildMipMap()
{
    // Nothing to do for a texture that was neither created with mips nor has more than one level.
    if ((m_CreationFlags & kTextureCreateMipMap) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_TexData->format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    SharedTextureData::Unshare(m_TexData);
    SharedTextureData& data = *m_TexData;
    // Each image is rebuilt from its own top level, so smaller levels written by hand through
    // SetPixels are overwritten.
    for (int32_t image = 0; image < data.imageCount; ++image)
        GenerateMipMaps(data.data.data() + uint64_t(image) * data.imageSize, data.imageSize, data.width, data.height, 1,
                        data.format);
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void Texture2D::TransferDescription(TransferFunction& transfer, StoredDescription& stored)
{
    // Used for reading and writing alike, so the order of these calls is the stored layout. Sizes
    // and format go through the temporary record, which lets the reader check them before they
    // reach the members.
    transfer.Transfer(stored.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(stored.height, "m_Height", kMetaNotEditable);
    transfer.Transfer(stored.completeImageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(stored.format, "m_TextureFormat", kMetaHideInEditor);
    // Version 1 stored a yes/no flag where later data has a level count; ReadStored works out the
    // count from the size.
    if (transfer.IsOldVersion(1))
    {
        transfer.Transfer(stored.mipMap, "m_MipMap");
        stored.version1 = true;
    }
    else
        transfer.Transfer(stored.mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(stored.imageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHideInEditor);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

template<class TransferFunction>
void Texture2D::ReadStored(TransferFunction& transfer)
{
    StoredDescription stored;
    TransferDescription(transfer, stored);
    int32_t width = stored.width, height = stored.height, completeImageSize = stored.completeImageSize;
    int32_t format = stored.format, mipCount = stored.mipCount, imageCount = stored.imageCount;
    const bool mipMapOnly = stored.version1;
    const bool mipMap = stored.mipMap;

    // The old block and device copies go before anything new is taken over, whatever the checks
    // below decide.
    ReleaseTextureData();
    UnloadDeviceCopies();

    const TextureFormat textureFormat = TextureFormat(format);
    const bool formatValid = IsValidTextureFormat(textureFormat);
    // Done only for a valid format, because the device size depends on it. A 256x256 texture with
    // the flag set gets 9 levels.
    if (mipMapOnly && formatValid)
        mipCount = mipMap ? CalculateMipMapCount3D(GetTextureSizeForDevice(width, true, textureFormat),
                                                   GetTextureSizeForDevice(height, true, textureFormat), 1)
                          : 1;

    // What the stored description needs, checked before any byte is kept.
    const char* problem = nullptr;
    uint64_t expected = 0;
    // The first failing test names the problem. The order matters: the size calculations further
    // down rely on a valid format and on sides within range.
    if (!formatValid)
        problem = "an invalid format";
    else if (uint32_t(width) > uint32_t(kMaxTextureSize) || uint32_t(height) > uint32_t(kMaxTextureSize))
        problem = "a size out of range";
    else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(NextPowerOfTwo(width), NextPowerOfTwo(height), 1))
        problem = "a mip count outside its chain";
    else if (imageCount < 0 || completeImageSize < 0)
        problem = "a negative size";
    else
    {
        // Both factors are known to be non-negative here, and the 64-bit product cannot wrap.
        expected = uint64_t(imageCount) * uint64_t(uint32_t(completeImageSize));
        // Crunched data has no size that follows from width and format, so only the total is
        // bounded.
        const uint64_t chain = IsCrunchTextureFormat(textureFormat)
                                   ? 0
                                   : uint64_t(CalculateMipChainSize(width, height, textureFormat, mipCount));
        if (uint64_t(uint32_t(completeImageSize)) < chain)
            problem = "an image size smaller than its mip chain";
        else if (expected > kMaxStoredPixelBytes)
            problem = "too many pixel bytes";
    }

    uint32_t byteCount = 0;
    // Read even after a problem was found, since the following fields can be reached only by
    // passing over this one.
    transfer.TransferTypelessDataSize(byteCount, "image data", kNoTransferFlags);
    // The empty form a texture without pixels is written in.
    const bool empty = width == 0 && height == 0 && completeImageSize == 0 && imageCount == 0 && byteCount == 0;
    // A count of 0 is not yet an error: the pixels may be in the stream, which is checked further
    // down.
    if (problem == nullptr && byteCount != 0 && byteCount != expected)
        problem = "a byte count that differs from its images";

    // A block for stored bytes is sized by them; one that the stream fills
    // (readable or built-in textures) is made only once the stream is known
    // to hold the images, so a description alone allocates nothing.
    SharedTextureData* data = nullptr;
    // Otherwise the bytes are passed over without a destination, so that the stream reference
    // behind them is read from the right place.
    if (problem == nullptr && !empty && byteCount != 0)
    {
        data = SharedTextureData::Create(GetDataLabel(), width, height, textureFormat, uint32_t(completeImageSize),
                                         imageCount, mipCount, true, false);
        transfer.TransferTypelessDataBytes(byteCount, data->data.data());
        // Data of the other byte order is swapped in units that depend on the pixel format.
        if constexpr (TransferFunction::IsMatchingReader())
        {
            if (transfer.HasFlag(kTransferSwapBytes) && byteCount != 0)
                SwapPixelUnitsForByteOrder(data->data.data(), byteCount, textureFormat);
        }
    }
    else
        transfer.TransferTypelessDataBytes(byteCount, nullptr);

    transfer.Transfer(m_StreamData, "m_StreamData");
    // Without inline bytes the stream has to name a file and hold exactly the expected number of
    // bytes.
    if (problem == nullptr && !empty && byteCount == 0 && expected != 0)
    {
        if (m_StreamData.path.empty())
            problem = "no pixel bytes";
        else if (m_StreamData.size != expected)
            problem = "streamed bytes that differ from its images";
    }
    if (problem == nullptr && byteCount != 0 && !m_StreamData.path.empty())
        problem = "both byteCount and streamed pixels";
    if (problem == nullptr && !empty && data == nullptr)
    {
        // For other streamed textures the block only describes size and format and holds no
        // pixels; UploadTexture sees it empty and queues the streamed upload.
        const bool filledByStream = m_IsReadable || transfer.HasFlag(kTransferBuiltinResources);
        data = SharedTextureData::Create(GetDataLabel(), width, height, textureFormat, uint32_t(completeImageSize),
                                         imageCount, mipCount, filledByStream && expected != 0, false);
    }

    // The empty form can fail the tests above without being damaged, so it is neither reported nor
    // reset.
    if (problem != nullptr && !empty)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its pixels are dropped",
                     GetName(), transfer.GetCachedReader().GetPathName(), problem);
        if (data != nullptr)
            data->Release();
        // The object stays usable as an empty texture: no block, size 0, one level and no stream
        // path, so no upload follows.
        data = nullptr;
        width = height = completeImageSize = imageCount = 0;
        mipCount = 1;
        m_Format = kTexFormatNotSet;
        m_StreamData = StreamingInfo();
    }
    else
        m_Format = textureFormat;

    // The members are set from the checked locals only now, so sizes, format and block agree with
    // each other.
    m_TexData = data;
    m_Width = width;
    m_Height = height;
    m_CompleteImageSize = uint32_t(completeImageSize);
    m_ImageCount = imageCount;
    m_MipCount = mipCount;
    // An unset format is replaced by ARGB32 for the size calculation, as in GetTextureFormat.
    const TextureFormat deviceFormat = m_Format == kTexFormatNotSet ? TextureFormat(kTexFormatARGB32) : m_Format;
    m_GPUWidth = GetTextureSizeForDevice(width, mipCount > 1, deviceFormat);
    m_GPUHeight = GetTextureSizeForDevice(height, mipCount > 1, deviceFormat);
    m_TexelSizeX = Reciprocal(m_GPUWidth);
    m_TexelSizeY = Reciprocal(m_GPUHeight);
    m_IsPowerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The transfer is handed a writable pointer into the block, so it must not be shared with
    // another texture.
    SharedTextureData::Unshare(m_TexData);
    if constexpr (TransferFunction::IsReading())
    {
        ReadStored(transfer);
    }
    else
    {
        const SharedTextureData* data = m_TexData;
        StoredDescription stored;
        // A block describes itself and takes precedence over the members. With neither block nor
        // stream the record keeps its initial values.
        if (data != nullptr)
        {
            stored.width = data->width;
            stored.height = data->height;
            stored.completeImageSize = int32_t(data->imageSize);
            stored.format = int32_t(data->format);
            stored.mipCount = data->mipCount;
            stored.imageCount = data->imageCount;
        }
        else if (!m_StreamData.path.empty())
        {
            // Streamed pixels: the description stays with the reference.
            stored.width = m_Width;
            stored.height = m_Height;
            stored.completeImageSize = int32_t(m_CompleteImageSize);
            stored.format = int32_t(m_Format);
            stored.mipCount = m_MipCount;
            stored.imageCount = m_ImageCount;
        }
        TransferDescription(transfer, stored);
        // Covers all images: six of 16384 bytes give 98304. A block without pixels writes 0, which
        // tells the reader to look at the stream reference.
        uint32_t size = data != nullptr && !data->data.empty() ? data->imageSize * uint32_t(data->imageCount) : 0;
        transfer.TransferTypelessDataSize(size, "image data", kNoTransferFlags);
        transfer.TransferTypelessDataBytes(size, data != nullptr ? const_cast<uint8_t*>(data->data.data()) : nullptr);
        // Written after the pixel bytes, the position where ReadStored expects it.
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

void FinishThreadedTextureLoad(Texture2D& texture)
{
    // An object already in the map keeps its id (a second entry would
    // outlive it).
    if (texture.GetInstanceID() == 0 || InstanceIDToObject(texture.GetInstanceID()) != &texture)
        Object::AssignNewInstanceID(&texture);
    // These compressed formats keep the mips they were loaded with, because a rebuild would only
    // report an error; other formats get a rebuilt chain through Apply.
    const TextureFormat format = texture.GetTextureFormat();
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.Apply();
    // Uploaded above: the awakening must not send the pixels a second time.
    texture.AwakeAfterLoad(2 | kAwakeNoUpload);
}
