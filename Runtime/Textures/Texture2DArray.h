#pragma once

// The 2D array texture asset (persistent id 187, registered as
// "Texture2DArray"): depth slices of one width x height size and format,
// each with the same mip chain, held slice after slice in one plain block
// owned by the texture (label Texture, 32-byte aligned). The slice size is
// data size / depth.
//
// Creation (InitTexture) needs device array textures and refuses invalid
// formats, sides outside 1..the device's largest texture, depths outside
// 1..the device's slice count and blocks of 2 GiB or more; new blocks are
// filled with 0xFF.
//
// Stored form, version 1: the name, "m_Width", "m_Height", "m_Depth",
// "m_Format", "m_MipCount", "m_DataSize", "m_TextureSettings",
// "m_ColorSpace", "m_IsReadable", "image data" and "m_StreamData". The
// stored values are game data: a read refuses an invalid or crunched
// format, sides outside 0..16384, a mip count outside the chain, a data size
// above 2 GiB - 1 or that is not depth whole slices (slice x depth in 64
// bits) each covering the chain, and pixel bytes that differ from the data
// size; a refused object logs a corrupt-data error naming the texture and
// the file and keeps no pixels.
//
// Upload: the whole block in one device call (array textures only), not
// limited by the master texture limit; the block stays in memory. Streamed
// pixels go through the asynchronous upload.
//
// The block, its upload and reload and the streamed command are
// LayeredTexture's (LayeredTexture.h).
//
// Threading: main thread; reads on the loading thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/LayeredTexture.h"
#include "Runtime/Textures/TextureFormat.h"

struct AsyncUploadCommand;

class Texture2DArray : public LayeredTexture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Texture2DArray(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Texture2DArray, Texture)

    int32_t GetDimension() const override { return kTexDim2DArray; }

    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);

    // The whole mip `mip` of slice `slice`; each check logs with the texture
    // as context and fails. Reads need a buffer of at least the mip's pixel
    // count.
    bool SetPixels(int32_t count, const ColorRGBAf* colors, int32_t slice, int32_t mip);
    bool SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t slice, int32_t mip);
    bool GetPixels(int32_t count, ColorRGBAf* colors, int32_t slice, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* colors, int32_t slice, int32_t mip) const;
    void RebuildMipMap() override;
    void UploadTexture() override;

    uint32_t GetSliceSize() const { return m_SliceSize; }

private:
    bool DescribeUpload(AsyncUploadCommand& command) const override;
    uint64_t StreamedDataSize(uint64_t& sliceSize) const override;
    // The mip of a slice (the face is unused).
    uint8_t* LocateMip(int32_t count, int32_t face, int32_t layer, int32_t mip, int32_t& width, int32_t& height,
                       size_t& size) const override;
    struct StoredDescription
    {
        int32_t width = 0, height = 0, depth = 0, format = 0, mipCount = 1;
        uint32_t dataSize = 0;
    };
    ORVEX_DECLARE_LAYERED_STORED_FORM()

    uint32_t m_SliceSize = 0;
};
