/*
 * Keeps a block of pixels in memory and a device texture for textures made of several images. A
 * block comes from TakeNewBlock at creation or from KeepStored after a read, is edited through
 * LocateMip, and reaches the device by the class's UploadTexture or by a streamed command. The two
 * live separately: a null m_Data means the block is gone, while m_Uploaded says whether there is a
 * device texture to delete. Creation and stored reads let go of both before the new block is
 * stored.
 */
#include "Runtime/Textures/LayeredTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TexturePixels.h"

namespace
{
constexpr int32_t kAwakeNoUpload = 0x20;
} // namespace

LayeredTexture::~LayeredTexture()
{
    ReleaseData();
}

// Leaves m_DataSize and the other sizes as they were, so test m_Data and not the size to learn
// whether pixels exist. Nulling the pointer makes repeated calls harmless, which the destructor
// relies on.
void LayeredTexture::ReleaseData()
{
    if (m_Data != nullptr)
        ORVEX_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void LayeredTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// Without a block, the pixels can come back only for a persistent object that the store can still
// find.
bool LayeredTexture::HasReloadableData() const
{
    if (m_Data != nullptr)
        return true;
    return IsPersistent() && GetPersistentObjectStore().IsObjectAvailable(GetInstanceID());
}

bool LayeredTexture::ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                                  int32_t /*imageIndex*/) const
{
    if (m_Data == nullptr)
    {
        if (ReportsMissingBlock())
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    TextureImageSource source;
    source.data = m_Data;
    source.size = m_DataSize;
    source.width = GetDataWidth();
    source.height = GetDataHeight();
    source.format = m_Format;
    // Only mip 0 is counted, and with one image of one mip described, pickMipBySize has nothing
    // smaller to pick.
    source.imageSize = uint64_t(CalculateImageSize(source.width, source.height, m_Format));
    source.imageCount = 1;
    source.mipCount = 1;
    return ExtractTextureImage(source, destination, blitMode, pickMipBySize, 0);
}

// Turns face, layer and mip into an address inside the block. A count of 0 or less fails silently,
// which is how the four mip accessors turn a null colour buffer into a plain false.
uint8_t* LayeredTexture::LocateArrayMip(const char* className, int32_t count, int32_t faces, int32_t face,
                                        int32_t layers, int32_t layer, int32_t mip, int32_t height, uint32_t faceSize,
                                        int32_t& mipWidth, int32_t& mipHeight, size_t& size) const
{
    if (count <= 0)
        return nullptr;
    if (m_Data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s has no data", className);
        return nullptr;
    }
    // With a single face per layer the face argument is ignored, so slices accept any value there.
    if (faces > 1 && (face < 0 || face >= faces))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid %s face %i", className, face);
        return nullptr;
    }
    if (layer < 0 || layer >= layers)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid %s array element (has %i elements, got index %i)",
                     className, layers, layer);
        return nullptr;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid %s mip level (has %i mips, got mip %i)", className,
                     m_MipCount, mip);
        return nullptr;
    }
    // Small sides stop at 1: a width of 4 at mip 5 shifts to 0 and becomes 1.
    mipWidth = std::max(1, m_Width >> mip);
    mipHeight = std::max(1, height >> mip);
    // Images lie layer by layer with the faces of a layer together: with 6 faces, layer 2 and face
    // 3 give image 15. The chain size of `mip` levels is the distance from the face's start to
    // that mip, and 64-bit arithmetic keeps the product from wrapping.
    const uint64_t image = uint64_t(layer) * uint64_t(faces) + uint64_t(faces > 1 ? face : 0);
    const uint64_t offset = image * faceSize + uint64_t(CalculateMipChainSize(m_Width, height, m_Format, mip));
    if (offset >= m_DataSize)
        return nullptr;
    // This is everything up to the end of the block, not the size of the mip, so it bounds an
    // access but does not tell where the mip ends.
    size = size_t(m_DataSize - offset);
    return m_Data + offset;
}

bool LayeredTexture::WriteMip(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t layer, int32_t mip)
{
    int32_t width = 0, height = 0;
    size_t size = 0;
    uint8_t* pixels = LocateMip(colors != nullptr ? count : 0, face, layer, mip, width, height, size);
    return pixels != nullptr && SetImagePixels(pixels, size, width, height, m_Format, count, colors, GetInstanceID());
}

bool LayeredTexture::WriteMip32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t layer, int32_t mip)
{
    int32_t width = 0, height = 0;
    size_t size = 0;
    uint8_t* pixels = LocateMip(colors != nullptr ? count : 0, face, layer, mip, width, height, size);
    return pixels != nullptr && SetImagePixels32(pixels, size, width, height, m_Format, count, colors, GetInstanceID());
}

bool LayeredTexture::ReadMip(int32_t count, ColorRGBAf* colors, int32_t face, int32_t layer, int32_t mip) const
{
    int32_t width = 0, height = 0;
    size_t size = 0;
    const uint8_t* pixels = LocateMip(colors != nullptr ? count : 0, face, layer, mip, width, height, size);
    return pixels != nullptr && GetImagePixels(pixels, size, width, height, m_Format, count, colors, GetInstanceID());
}

bool LayeredTexture::ReadMip32(int32_t count, ColorRGBA32* colors, int32_t face, int32_t layer, int32_t mip) const
{
    int32_t width = 0, height = 0;
    size_t size = 0;
    const uint8_t* pixels = LocateMip(colors != nullptr ? count : 0, face, layer, mip, width, height, size);
    return pixels != nullptr && GetImagePixels32(pixels, size, width, height, m_Format, count, colors, GetInstanceID());
}

void LayeredTexture::Apply(bool updateMipmaps)
{
    // The mips are rebuilt in the block first because the upload sends the block as it stands.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void LayeredTexture::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The flags must be set before the upload, since a class may free its block while uploading
    // once the texture is no longer readable.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    Apply(updateMipmaps);
}

void LayeredTexture::FinishUpload()
{
    AddTextureIDEntry(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

// m_TexID is left alone, so a later upload can use the same id. Clearing m_Uploaded makes a second
// call do nothing.
void LayeredTexture::UnloadDeviceTexture()
{
    if (m_Uploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void LayeredTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_KeepsDeviceCopy && !forceUnloadAll)
        return;
    UnloadDeviceTexture();
}

void LayeredTexture::UploadToGfxDevice()
{
    if (m_KeepsDeviceCopy)
        return;
    // A class that does not reload from the file gets its UploadTexture call even with a null
    // block, so its override must cope with that.
    if (m_Data != nullptr || !ReloadsWithoutBlock())
    {
        UploadTexture();
        return;
    }
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (!IsPersistent() || store == nullptr)
        return;
    // The reload reads the sampler settings from the file over the current ones. Saving them here
    // and applying them again afterwards keeps changes made since the load.
    const GLTextureSettings settings = m_TextureSettings;
    store->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

void LayeredTexture::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    if ((awakeMode & kAwakeNoUpload) != 0)
        return;
    // Modes 0 and 4 upload only when a block is present; other modes go on without one, so that
    // streamed data gets its chance before the plain upload.
    if ((awakeMode != 0 && awakeMode != 4) || m_Data != nullptr)
    {
        if (!TryUploadStreamedData())
            UploadTexture();
    }
}

void LayeredTexture::CleanupBeforeDestroy()
{
    // A pending upload has to finish before the deletion, because FillUploadCommand sets
    // m_Uploaded before the device has received anything.
    FinishPendingAsyncUpload();
    UnloadDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void LayeredTexture::AwakeAfterLoadOnLoadingThread()
{
    Texture::AwakeAfterLoadOnLoadingThread();
    AsyncUploadCommand* command = BeginAsyncUploadCommand(0);
    if (command == nullptr)
        return;
    // The command is queued even when filling it marked it invalid; the flag travels with it.
    FillUploadCommand(*command);
    QueueAsyncUploadCommand(command);
}

void LayeredTexture::FillUploadCommand(AsyncUploadCommand& command)
{
    m_Uploaded = true;
    command.format = m_Format;
    // DescribeUpload runs before the checks, and the mip flag is added with an OR so that bits it
    // put in `packed` stay.
    const bool streamable = DescribeUpload(command);
    if (HasMipMap())
        command.packed |= kAsyncUploadHasMipMaps;
    if (!IsValidTextureFormat(m_Format) || !streamable || !ResolveStreamedUploadPath(command))
    {
        command.invalid = true;
        return;
    }
    command.fileOffset = m_StreamData.offset;
    uint64_t sliceSize = 0;
    const uint64_t dataSize = StreamedDataSize(sliceSize);
    // The size worked out from the description must fit the bytes the stream reference claims, or
    // the read would run past the texture's data. Zero counts as a failure too.
    if (dataSize == 0 || dataSize > kMaxBlockBytes || dataSize > m_StreamData.size)
    {
        command.invalid = true;
        return;
    }
    if (sliceSize != 0)
        command.sliceDataSize = sliceSize;
    command.dataSize = dataSize;
}

bool LayeredTexture::InitArray(const char* className, bool supported, TextureFormat format, int32_t width,
                               int32_t height, int32_t faceHeight, int32_t maxSide, const char* layerWord,
                               int32_t layers, int32_t maxLayers, int32_t faces, bool mipChain, uint32_t& faceSize)
{
    if (!supported)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s is not supported on this platform/GPU", className);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid texture format (%i) for %s", int32_t(format), className);
        return false;
    }
    if (width < 1 || width > maxSide)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s has out of range width (got %i max supported %i)", className,
                     width, maxSide);
        return false;
    }
    if (height < 1 || height > maxSide)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s has out of range height (got %i max supported %i)", className,
                     height, maxSide);
        return false;
    }
    if (layers < 1 || layers > maxLayers)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s has out of range %s (got %i max supported %i)", className,
                     layerWord, layers, maxLayers);
        return false;
    }
    // `height` serves only the range check above; the mip count and the sizes come from
    // faceHeight.
    const int32_t mipCount = mipChain ? CalculateMipMapCount3D(width, faceHeight, 1) : 1;
    const uint64_t face = uint64_t(CalculateMipChainSize(width, faceHeight, format, mipCount));
    const uint64_t dataSize = face * uint64_t(layers) * uint64_t(faces);
    if (dataSize > kMaxBlockBytes)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s is too large; only support up to 2GB sizes", className);
        return false;
    }
    if (!TakeNewBlock(size_t(dataSize), 0xFF, true, uint32_t(dataSize), width, faceHeight, format, mipCount))
        return false;
    // The cast cannot cut anything off: the total passed the 2 GiB limit and is at least one face.
    // m_Depth is not set here and remains the caller's job.
    faceSize = uint32_t(face);
    return true;
}

bool LayeredTexture::TakeNewBlock(size_t blockSize, uint8_t fill, bool tolerateFailure, uint32_t dataSize,
                                  int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    // Allocating before anything is released is what leaves the old block and device texture
    // intact when a tolerated failure returns false.
    uint8_t* block =
        static_cast<uint8_t*>(tolerateFailure ? ORVEX_MALLOC_ALIGNED_NULL(kMemTexture, blockSize, kBlockAlignment)
                                              : ORVEX_MALLOC_ALIGNED(kMemTexture, blockSize, kBlockAlignment));
    if (block == nullptr)
        return false;
    std::memset(block, fill, blockSize);
    ReleaseData();
    UnloadDeviceTexture();
    m_Data = block;
    m_DataSize = dataSize;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_MipCount = mipCount;
    m_TexelSizeX = Reciprocal(m_Width);
    m_TexelSizeY = Reciprocal(m_Height);
    return true;
}

const char* LayeredTexture::StoredLayersProblem(TextureFormat format, int32_t width, int32_t height, int64_t layers,
                                                int32_t mipCount, uint32_t dataSize, const char* notWhole)
{
    const int32_t kMaxStoredSide = 16384;
    const bool empty = width == 0 && height == 0 && layers == 0 && dataSize == 0;
    if (!IsValidTextureFormat(format) || IsCrunchTextureFormat(format))
        return "an invalid format";
    // The unsigned casts catch negative sides as well: -1 becomes 4294967295. A description with
    // only some of its values zero is refused, so just the fully empty one gets by with zero
    // layers.
    if (uint32_t(width) > uint32_t(kMaxStoredSide) || uint32_t(height) > uint32_t(kMaxStoredSide) || layers < 0 ||
        (!empty && (width == 0 || height == 0 || layers == 0)))
        return "a size out of range";
    // Raising the sides to 1 lets the empty description go through this check as a 1 x 1 image.
    if (mipCount < 1 || mipCount > CalculateMipMapCount3D(std::max(1, width), std::max(1, height), 1))
        return "a mip count outside its chain";
    if (uint64_t(dataSize) > kMaxBlockBytes)
        return "too many pixel bytes";
    // Returning here also protects the division below from zero layers.
    if (empty)
        return nullptr;
    const uint64_t layer = uint64_t(dataSize) / uint64_t(layers);
    // The division drops any remainder: 1000 bytes in 3 layers give 333 each, and 333 * 3 = 999
    // shows that the layers are not whole.
    if (layer * uint64_t(layers) != dataSize)
        return notWhole;
    if (layer < uint64_t(CalculateMipChainSize(width, height, format, mipCount)))
        return "a data size smaller than its mip chain";
    return nullptr;
}

// Takes ownership of `block` in every case, either keeping or freeing it. m_Data is overwritten
// without a free, so the old block must already be released, as TransferLayered does before
// ReadStored.
bool LayeredTexture::KeepStored(uint8_t* block, const char* problem, const char* path, bool empty, uint32_t dataSize,
                                int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    const bool kept = problem == nullptr;
    if (!kept)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its pixels are dropped",
                     GetName(), path, problem);
        if (block != nullptr)
            ORVEX_FREE(kMemTexture, block);
        block = nullptr;
        // Forgetting the stream reference as well keeps a later streamed upload from using the
        // rejected description.
        m_StreamData = StreamingInfo();
    }
    m_Data = block;
    m_DataSize = kept ? dataSize : 0;
    m_Width = kept ? width : 0;
    m_Height = kept ? height : 0;
    m_Format = kept && !empty ? format : TextureFormat(kTexFormatARGB32);
    m_MipCount = kept && !empty ? mipCount : 1;
    m_TexelSizeX = Reciprocal(m_Width);
    m_TexelSizeY = Reciprocal(m_Height);
    return kept;
}
