#pragma once

// What the textures of several images in one block share (Texture3D,
// Texture2DArray, CubemapArray): the plain pixel block they own (label
// Texture, 32-byte aligned; null once dropped), its size and format, the
// readable flag, the device copy with its upload, unload and reload from the
// file, the streamed upload's command, the awake after a load, Apply, the
// first image for extraction and the written form's pixel bytes. Each class
// keeps its sizes, its stored description with the checks of a read, its
// pixel access, its mip rebuild and its device call.
//
// Not a class of the registry: each layered texture is registered under
// Texture as before.
//
// Threading: main thread; reads and the streamed command on the loading
// thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

struct AsyncUploadCommand;

// In a layered texture's private part, after its StoredDescription: what
// LayeredTexture::TransferLayered calls of it (the description's transfer,
// the read of its block, the written description).
#define ORVEX_DECLARE_LAYERED_STORED_FORM()                                                                            \
    template<class TransferFunction>                                                                                   \
    void TransferDescription(TransferFunction& transfer, StoredDescription& stored);                                   \
    template<class TransferFunction>                                                                                   \
    void ReadStored(TransferFunction& transfer, StoredDescription& stored);                                            \
    StoredDescription WrittenDescription(bool withPixels) const;                                                       \
    friend class LayeredTexture;

class LayeredTexture : public Texture
{
public:
    LayeredTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~LayeredTexture() override;

    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    void CleanupBeforeDestroy() override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return m_DataSize; }

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDeviceImageCount() const override { return m_Depth; }
    bool GetIsReadable() const override { return m_IsReadable; }
    // Scripts can no longer read the pixels, and the device copy stays
    // through unloads and reloads (Texture3D also frees its block at the
    // next upload).
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_KeepsDeviceCopy = true;
    }
    bool HasReloadableData() const override;
    // Mip 0 of the first image (GetDataWidth x GetDataHeight at the block
    // start); without a block it fails, with an error naming the texture
    // unless the class says otherwise.
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                      int32_t imageIndex) const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // Rebuilds the mips when asked, then uploads.
    void Apply(bool updateMipmaps);
    // Scripts' Apply: as Apply, made no longer readable first when asked.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    virtual void RebuildMipMap() = 0;
    // The whole block in one device call, when the device has the kind.
    virtual void UploadTexture() = 0;
    // The streamed command's format, file, sizes (DescribeUpload) and mips;
    // marks the texture uploaded. An invalid format, sizes the class refuses,
    // or data (StreamedDataSize) beyond 2 GiB or the streamed bytes mark the
    // command invalid.
    void FillUploadCommand(AsyncUploadCommand& command);

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    // The slices of an array, the depth of a volume, the faces of all cubes
    // of a cube map array.
    int32_t GetDepth() const { return m_Depth; }

protected:
    static constexpr size_t kBlockAlignment = 32;
    static constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFu;

    static float Reciprocal(int32_t size) { return size > 0 ? 1.0f / float(size) : 1.0f; }
    void ReleaseData();
    void UnloadDeviceTexture();
    // The checked mip `mip` of face `face` (0 but in a cube map array) of
    // layer `layer` (the slice or cube; 0 in a volume) as a 2D image of
    // width x height, with the block's bytes from it on; null when `count`
    // is not positive or (with the class's error) a check failed.
    virtual uint8_t* LocateMip(int32_t count, int32_t face, int32_t layer, int32_t mip, int32_t& width, int32_t& height,
                               size_t& size) const = 0;
    // LocateMip of an array of `layers` layers of `faces` faces each (1 for
    // slices), each face a mip chain of width x `height` pixels in
    // `faceSize` bytes; the errors name `className`.
    uint8_t* LocateArrayMip(const char* className, int32_t count, int32_t faces, int32_t face, int32_t layers,
                            int32_t layer, int32_t mip, int32_t height, uint32_t faceSize, int32_t& mipWidth,
                            int32_t& mipHeight, size_t& size) const;
    // The whole located mip written or read; each check logs with the
    // texture as context and fails. Reads need a buffer of at least the
    // mip's pixel count.
    bool WriteMip(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t layer, int32_t mip);
    bool WriteMip32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t layer, int32_t mip);
    bool ReadMip(int32_t count, ColorRGBAf* colors, int32_t face, int32_t layer, int32_t mip) const;
    bool ReadMip32(int32_t count, ColorRGBA32* colors, int32_t face, int32_t layer, int32_t mip) const;
    // The command's sizes; false when the class cannot stream them.
    virtual bool DescribeUpload(AsyncUploadCommand& command) const = 0;
    // The streamed bytes of the whole texture, and of each slice or face
    // (0 when the command takes none).
    virtual uint64_t StreamedDataSize(uint64_t& sliceSize) const = 0;
    // Whether UploadToGfxDevice without a block reloads it from the file.
    virtual bool ReloadsWithoutBlock() const { return true; }
    // Whether ExtractImage without a block logs its error.
    virtual bool ReportsMissingBlock() const { return true; }
    // Creation's last step: a new block of `blockSize` bytes filled with
    // `fill` replaces the block and the device texture, `dataSize` of it
    // counted, with the width, height, format, mip count and the texel
    // sizes. False, with nothing changed, when the block cannot
    // be had and `tolerateFailure` (otherwise that is the out-of-memory
    // report).
    // Creation of an array of `layers` layers of `faces` faces each (1 for
    // slices), each face a mip chain of width x faceHeight pixels (one level
    // without `mipChain`): refuses, with errors naming `className`, a device
    // without the kind (`supported`), an invalid format, a width or `height`
    // outside 1..maxSide, layers outside 1..maxLayers (named `layerWord`) and
    // blocks of 2 GiB or more; the new block is filled with 0xFF. The face's
    // bytes through `faceSize`.
    bool InitArray(const char* className, bool supported, TextureFormat format, int32_t width, int32_t height,
                   int32_t faceHeight, int32_t maxSide, const char* layerWord, int32_t layers, int32_t maxLayers,
                   int32_t faces, bool mipChain, uint32_t& faceSize);
    // The written description of the classes whose stored form lists the
    // width, the class's own sizes, the format, the mip count and the data
    // size in this order (all but the format zero without pixels).
    template<class Stored, class... Sizes>
    Stored WrittenDescriptionOf(bool withPixels, Sizes... sizes) const
    {
        Stored stored;
        stored.format = int32_t(m_Format);
        if (withPixels)
            stored = {m_Width, sizes..., stored.format, m_MipCount, m_DataSize};
        return stored;
    }
    bool TakeNewBlock(size_t blockSize, uint8_t fill, bool tolerateFailure, uint32_t dataSize, int32_t width,
                      int32_t height, TextureFormat format, int32_t mipCount);
    // What a stored array of `layers` images (slices or cube faces) needs,
    // each a width x height mip chain of `mipCount` levels in dataSize /
    // layers bytes, sides up to 16384, the format neither invalid nor
    // crunched: null when the description holds (the all-zero one is the
    // empty array), else the problem (`notWhole` when the bytes are not
    // whole layers).
    static const char* StoredLayersProblem(TextureFormat format, int32_t width, int32_t height, int64_t layers,
                                           int32_t mipCount, uint32_t dataSize, const char* notWhole);
    // The upload's last step once the device has the block: the texture id
    // entry, the sampler settings and the name; marks the texture uploaded.
    void FinishUpload();
    // The arrays' stored description after their sizes and format: the mip
    // count, the data size, the sampler settings, the colour space and the
    // readable flag.
    template<class TransferFunction>
    void TransferArrayDescriptionTail(TransferFunction& transfer, int32_t& mipCount, uint32_t& dataSize)
    {
        transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
        transfer.Transfer(dataSize, "m_DataSize", kMetaNotEditable);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
    }
    // The read's last step, for the block ReadPlainTextureBlock gave: with a
    // problem, logs the corrupt-data error naming the texture and `path`,
    // frees the block, forgets the stream and keeps an empty texture;
    // otherwise keeps the block of `dataSize` bytes, the width, height,
    // format and mip count (ARGB32 and 1 when empty). The texel sizes follow
    // the width and height kept. False after a problem (the class then
    // keeps its other sizes empty).
    bool KeepStored(uint8_t* block, const char* problem, const char* path, bool empty, uint32_t dataSize, int32_t width,
                    int32_t height, TextureFormat format, int32_t mipCount);
    // The stored form of each class (its Transfer): the texture's, the
    // version, then the class's TransferDescription read, the block and the
    // device texture let go and the class's ReadStored of the description;
    // or its WrittenDescription
    // (the empty form without a block or a stream reference) through its
    // TransferDescription followed by "image data" (the block, or none) and
    // "m_StreamData".
    template<class Layered, class TransferFunction>
    static void TransferLayered(Layered& texture, TransferFunction& transfer, int32_t version)
    {
        texture.Texture::Transfer(transfer);
        transfer.SetVersion(version);
        if constexpr (TransferFunction::IsReading())
        {
            typename Layered::StoredDescription stored;
            texture.TransferDescription(transfer, stored);
            texture.ReleaseData();
            texture.UnloadDeviceTexture();
            texture.ReadStored(transfer, stored);
        }
        else
        {
            auto stored = texture.WrittenDescription(texture.m_Data != nullptr || !texture.m_StreamData.path.empty());
            texture.TransferDescription(transfer, stored);
            uint32_t size = texture.m_Data != nullptr ? texture.m_DataSize : 0;
            transfer.TransferTypelessDataSize(size, "image data", kNoTransferFlags);
            transfer.TransferTypelessDataBytes(size, texture.m_Data);
            transfer.Transfer(texture.m_StreamData, "m_StreamData");
        }
    }

    int32_t m_Width = 0;
    int32_t m_Height = 0; // a cube map array's faces are as tall as wide
    int32_t m_Depth = 0;  // as GetDepth
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_KeepsDeviceCopy = false;
};
