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
// Device copies: the upload here sends the whole chain under the texture id
// and enters the texture in the texture-id map; the second id is kept for the
// padded copy of devices without NPOT support.
//
// Threading: main thread; reads on the loading thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"

enum TextureCreationFlags : uint32_t
{
    kTextureCreateMipMap = 1,
    kTextureCreateDontFill = 4,
    kTextureCreateKeepDeviceTexture = 8,
    kTextureCreateNative = 16,
};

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
    bool SupportsNPOTSize() const override;
    bool HasReloadableData() const override;
    void ApplySettings() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                      int32_t imageIndex) const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(false); }

    virtual void UploadTexture(bool dontUseSubImage);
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
    void RebuildMipMap();

    const SharedTextureData* GetTextureData() const { return m_TexData; }
    SharedTextureData* GetTextureData() { return m_TexData; }
    uint32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsUploaded() const { return m_Uploaded; }
    TextureID GetSecondTextureID() const { return m_SecondTexID; }
    bool IsPowerOfTwoSized() const { return m_IsPowerOfTwo; }
    // Shares `other`'s pixels (a copy that writes later unshares).
    void ShareTextureData(const Texture2D& other);

private:
    void ReleaseTextureData();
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
