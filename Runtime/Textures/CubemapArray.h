#pragma once

// The cube map array asset (persistent id 188, registered as
// "CubemapArray"): cube count cube maps of one square face size, format and
// mip count, uploaded as one device texture of dimension 6. The pixels are
// one plain block owned by the texture (label Texture, 32-byte aligned):
// cube 0 faces 0-5, cube 1 faces 0-5, and so on, each face a full mip chain
// of face size bytes (data size / (cube count x 6)).
//
// Creation (InitTexture) needs device cube map arrays and refuses, in this
// order, invalid formats, widths and heights outside 1..the device's largest
// cube map (the height is only checked: faces are width x width), cube
// counts below 1 or above the device's slice count / 6 and blocks of 2 GiB
// or more; new blocks are filled with 0xFF.
//
// Stored form, version 1: the name, "m_Width", "m_CubemapCount",
// "m_Format", "m_MipCount", "m_DataSize", "m_TextureSettings",
// "m_ColorSpace", "m_IsReadable", "image data" and "m_StreamData". The
// stored values are game data: a read refuses an invalid or crunched
// format, widths outside 0..16384, a negative cube count, a mip count
// outside the chain, a data size above 2 GiB - 1 or that is not cube count x
// 6 whole faces (in 64 bits) each covering the chain, and pixel bytes that
// differ from the data size; a refused object logs a corrupt-data error
// naming the texture and the file and keeps no pixels.
//
// Upload: the whole block in one device call (cube map arrays only); the
// block stays in memory. Streamed pixels go through the asynchronous upload.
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

class CubemapArray : public LayeredTexture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    CubemapArray(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CubemapArray, Texture)

    int32_t GetDimension() const override { return kTexDimCubeArray; }
    virtual int32_t GetCubemapCount() const { return m_CubemapCount; }

    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain);

    // The whole mip `mip` of face `face` of cube `cube`; each check logs
    // with the texture as context and fails. Reads need a buffer of at least
    // the mip's pixel count.
    bool SetPixels(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t cube, int32_t mip);
    bool SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t cube, int32_t mip);
    bool GetPixels(int32_t count, ColorRGBAf* colors, int32_t face, int32_t cube, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* colors, int32_t face, int32_t cube, int32_t mip) const;
    void RebuildMipMap() override;
    void UploadTexture() override;

    uint32_t GetFaceSize() const { return m_FaceSize; }

private:
    bool DescribeUpload(AsyncUploadCommand& command) const override;
    uint64_t StreamedDataSize(uint64_t& sliceSize) const override;
    // A readable cube map array without a block uploads nothing instead of
    // reloading, and its extraction fails without an error.
    bool ReloadsWithoutBlock() const override { return !m_IsReadable; }
    bool ReportsMissingBlock() const override { return false; }
    // The mip of a face of a cube (faces as tall as wide).
    uint8_t* LocateMip(int32_t count, int32_t face, int32_t layer, int32_t mip, int32_t& width, int32_t& height,
                       size_t& size) const override;
    struct StoredDescription
    {
        int32_t width = 0, cubemapCount = 0, format = 0, mipCount = 1;
        uint32_t dataSize = 0;
    };
    ORVEX_DECLARE_LAYERED_STORED_FORM()

    int32_t m_CubemapCount = 0;
    uint32_t m_FaceSize = 0;
};
