#pragma once

// The 2D texture asset (persistent id 28, registered as "Texture2D"): one or
// more images of one size and format with an optional mip chain, kept in a
// copy-on-write SharedTextureData so that copies and pending uploads share
// pixels until one of them writes.
//
// Creation (InitTexture) refuses sizes above 16384, invalid formats and half
// or float formats the device lacks, and computes the mip count and the
// device size (GetTextureSizeForDevice). New data are filled with 0xCD unless
// flag 4 asks otherwise.
//
// Stored form, version 2: the name, "m_Width", "m_Height",
// "m_CompleteImageSize", "m_TextureFormat", "m_MipCount" (version 1 has the
// bool "m_MipMap" instead: a full chain or one level), "m_IsReadable"
// (aligned), "m_ImageCount", "m_TextureDimension", "m_TextureSettings",
// "m_LightmapFormat", "m_ColorSpace", "image data" and "m_StreamData". The
// stored values are game data: a read refuses an invalid format, sizes
// outside 0..16384, a mip count outside the chain, and an image size that
// does not cover the chain or whose image count product differs from the
// stored bytes (computed in 64 bits); a refused object logs a corrupt-data
// error naming the file and keeps no pixels. The converting read of
// byte-swapped data swaps the pixels of 16-bit formats (2, 7, 13) in 16-bit
// units and of ARGBFloat (6) in 32-bit units.
//
// Device copies: up to two device textures. The upload sends the data as it
// is when its sides are whole blocks and the device takes its size;
// otherwise it makes padded copies of the device size: a resampled one
// (RGBA32 for block formats) under the texture id and an unscaled one in the
// data format under the second id, which the texture then samples through.
// Uploads skip top levels by the master texture limit (never below 8
// pixels) and by the device's largest size; when no level fits, a 1 x 1
// grey texel stands in. Each upload hands a data reference to the device,
// released after a threaded device has read it; a non-readable texture then
// drops its pixels, which live only on the device from there on.
//
// Threading: main thread; reads on the loading thread.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"

struct AsyncUploadCommand;

enum TextureCreationFlags : uint32_t
{
    kTextureCreateMipMap = 1,
    kTextureCreateDontFill = 4,
    kTextureCreateKeepDeviceTexture = 8,
    kTextureCreateNative = 16,
};

enum TextureUploadFlags : uint32_t
{
    kUploadTextureDefault = 1,
    kUploadTextureReadable = 2,
};

// The arguments of one device upload of a 2D mip chain.
struct Texture2DUploadRecord
{
    // Null: the current device.
    GfxDevice* device = nullptr;
    TextureID id = 0;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    TextureFormat format = kTexFormatARGB32;
    uint32_t flags = kUploadTextureDefault;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    int32_t mipSkipLimit = 0;
};

// Moves (offset, width, height) past the top levels to skip: `limit` levels
// (fewer when the top level would fall below 8 pixels), then more while the
// level exceeds the device's largest texture size, keeping at least one
// level. True when the remaining top level fits the device.
bool SkipMipLevels(int32_t limit, TextureFormat format, int32_t mipCount, uint64_t& offset, int32_t& width,
                   int32_t& height, int32_t& skipped);
// Decrunches crunched data, skips levels and sends the chain to the current
// device (the fallback texel when nothing fits); false when crunched data is
// missing or cannot be decrunched.
bool UploadTexture2DMipChain(const Texture2DUploadRecord& record);
// One mip of one image of `source` into the same mip of `destination` (a
// larger chain of the device size): unscaled block rows with
// `rawBlockCopy` for block formats, else extracted and blitted (bilinear
// when `filtered`, else copied with the last column repeated).
void CopyMipIntoPaddedImage(const TextureImageSource& source, const TextureImageSource& destination, int32_t image,
                            int32_t mip, bool rawBlockCopy, bool filtered);
// Hands the caller's reference of `data` to the current device, which
// releases it once it is done with the pixels (null: nothing).
void ReleaseSharedTextureDataOnDevice(SharedTextureData* data);

class Texture2D : public Texture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    ORVEX_DECLARE_CLASS(Texture2D, Texture)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void Reset() override;

    TextureID GetTextureID() const override { return m_UsesSecondId ? m_SecondTexID : m_TexID; }
    int32_t GetGPUWidth() const override { return m_GPUWidth; }
    int32_t GetGPUHeight() const override { return m_GPUHeight; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    void GetTexelSize(float& x, float& y) const override;
    int32_t GetDimension() const override { return m_TextureDimension; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool SupportsNPOTSize() const override;
    bool HasReloadableData() const override;
    void ApplySettings() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                      int32_t imageIndex) const override;
    // Keeps the device copies of a texture whose data were dropped unless
    // `forceUnloadAll`.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Uploads the pixels, or reads a persistent texture without them again
    // from its file (keeping its sampler settings); nothing once its data
    // were dropped.
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool dontUseSubImage);
    // The data uploaded under the texture id and under the second id, one
    // reference each (the same record when no padding is needed).
    void PrepareUploadImages(SharedTextureData*& mainData, SharedTextureData*& secondData);
    // A new record of the device size in `format`, filled with 0xCD.
    SharedTextureData* CreatePaddedData(TextureFormat format) const;
    static void CopyMipIntoPadded(const SharedTextureData& source, SharedTextureData& destination, int32_t image,
                                  int32_t mip, bool rawBlockCopy, bool filtered);
    // Rebuilds the mips, then uploads.
    void Apply();
    void UpdateImageDataDontTouchMipmap() { UploadTexture(false); }
    void ApplyFromScript(bool updateMipmaps, bool makeNoLongerReadable);
    // Queues the read and upload of streamed pixels (a set stream path
    // only); the handle is kept in the texture.
    void QueueAsyncUpload(uint32_t uploadFlags, int32_t mipArgument);
    // The command's file, sizes and padding decision; marks the texture
    // uploaded. A stream path outside the rules or sizes beyond 2 GiB or
    // the chain mark the command invalid.
    virtual void FillUploadCommand(AsyncUploadCommand& command, int32_t mipArgument);
    void AwakeAfterLoadOnLoadingThread() override;
    virtual TextureFormat GetTextureFormat() const;
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags,
                             int32_t imageCount = 1, int32_t mipCount = -1, void* nativeTexture = nullptr);

    // Re-initialises a readable texture in an uncompressed format.
    bool Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap);
    // Copies one image's bytes into the data; false (nothing changed) when
    // `length` is below the image size.
    bool LoadRawTextureData(const uint8_t* bytes, uint64_t length);
    int32_t CountMipmaps() const;
    // Unshares, then views one image and mip; false without data or for a
    // compressed format.
    bool GetWriteImageReference(ImageReference& out, int32_t image, int32_t mip);

    // Pixel access from scripts. Every call first checks that there are
    // pixels (each refusal text logged once per texture); reads fail to
    // white (1, 1, 1, 1) or false, writes unshare the data first so that
    // copies keep their pixels. The wrap mode decides x and y outside the
    // image (1 clamps, 0 repeats).
    ColorRGBAf GetPixel(int32_t image, int32_t x, int32_t y) const;
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v) const;
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image,
                   ColorRGBAf* out) const;
    void SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, size_t count,
                   int32_t mip, int32_t image);
    // The whole mip of image 0 as 32-bit colours into `size` pixels.
    bool GetPixels32(int32_t mip, ColorRGBA32* buffer, int32_t size) const;
    // Regenerates every image's lower levels from its level 0 (textures with
    // mips only; compressed formats are refused).
    virtual void RebuildMipMap();
    // Whole-mip and block writes of 32-bit colours into image 0; a count
    // other than the mip's pixel count, a block outside the mip or a
    // texture without data change nothing.
    void SetAllPixels32(int32_t mip, const ColorRGBA32* colors, int64_t count);
    void SetBlockOfPixels32(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBA32* colors,
                            int64_t count, int32_t mip);
    // Reads the device's active render target into the data at
    // (destinationX, destinationY), clipped to both; the device copy is
    // updated only by a later Apply.
    void ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                    int32_t destinationX, int32_t destinationY, bool flip, bool recalculateMips);
    // Mip 0 of image 0 encoded as PNG (kind 0), JPEG (kind 1, `argument` the
    // quality) or EXR (kind 2, `argument` the flags); false with the reason
    // logged.
    bool EncodeTo(std::vector<uint8_t>& out, int32_t kind, int32_t argument);
    // Compresses every mip to DXT1 (DXT5 with alpha) when the device lists
    // DXT5 and the data are uncompressed, then uploads.
    void Compress(bool highQuality);

    // Mips are wanted: asked for at creation or present.
    bool WantsMipMaps() const { return (m_CreationFlags & kTextureCreateMipMap) != 0 || HasMipMap(); }
    // The pixel record made private to this texture (null without data).
    SharedTextureData* GetUniqueTextureData();
    // Scripts can no longer read the pixels, which the upload drops.
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_DataDropped = true;
    }

    const SharedTextureData* GetTextureData() const { return m_TexData; }
    SharedTextureData* GetTextureData() { return m_TexData; }
    uint32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    // The format kept for a texture without pixel data (kTexFormatNotSet
    // when none was given).
    TextureFormat GetStoredFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    TextureID GetSecondTextureID() const { return m_SecondTexID; }
    bool UsesSecondTextureID() const { return m_UsesSecondId; }
    bool IsPowerOfTwoSized() const { return m_IsPowerOfTwo; }
    // Shares `other`'s pixels (a copy that writes later unshares).
    void ShareTextureData(const Texture2D& other);
    // Moves the pixels to a resource file: the CPU copy is dropped, the
    // description kept, and `stream` (the chain's bytes) written with it.
    void SetStreamedData(const StreamingInfo& stream);

protected:
    void ReleaseTextureData();
    // Deletes the device textures (and unregisters an external one).
    void UnloadDeviceCopies();
    // False, with the refusal logged once, without pixels or for a
    // degenerate image.
    bool CheckPixelAccess() const;
    // One level of one image: its first byte and the bytes held from there.
    struct LevelView
    {
        uint8_t* pixels = nullptr;
        size_t dataSize = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    LevelView GetLevel(int32_t image, int32_t mip) const;
    bool ClampsCoordinates() const { return m_TextureSettings.m_WrapMode == 1; }
    MemoryLabel GetDataLabel() const;
    // The stored description ahead of the pixel bytes (sizes, format, mips).
    struct StoredDescription
    {
        int32_t width = 0, height = 0, completeImageSize = 0, format = 0, mipCount = 1, imageCount = 0;
        bool mipMap = false;
        bool version1 = false;
    };
    template<class TransferFunction>
    void TransferDescription(TransferFunction& transfer, StoredDescription& stored);
    template<class TransferFunction>
    void ReadStored(TransferFunction& transfer);

    int32_t m_TextureDimension = kTexDimNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = kTexFormatNotSet;
    uint32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GPUWidth = 0;
    int32_t m_GPUHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UsesSecondId = false;
    bool m_IsReadable = true;
    bool m_DataDropped = false;
    TextureID m_SecondTexID = 0;
    SharedTextureData* m_TexData = nullptr;
};

// A texture read on a loading thread (its caller registers it): a new
// instance id, the upload (DXT data as it is, others with rebuilt mips) and
// the awakening after load with mode 2, told not to upload again.
void FinishThreadedTextureLoad(Texture2D& texture);
