#pragma once

// The volume texture asset (persistent id 117, registered as "Texture3D"):
// one width x height x depth image of an uncompressed format with an
// optional mip chain, held in one plain block owned by the texture (label
// Texture, 32-byte aligned). Mip m is a max(1, width >> m) x max(1, height
// >> m) x max(1, depth >> m) volume stored after the levels before it and
// addressed as a 2D image of width w and height h x d; the block carries
// one extra pixel at its end.
//
// Creation (InitTexture) refuses NPOT sizes without NPOT support, invalid
// and compressed formats, sides above 2048 and chains above 2 GiB - 1; new
// blocks are filled with 0xCD.
//
// Stored form, version 2: the name, "m_Width", "m_Height", "m_Depth",
// "m_Format", "m_MipCount" (version 1 has the bool "m_MipMap" instead; a
// full chain or one level), "m_DataSize", "m_TextureSettings",
// "m_IsReadable", "image data" and "m_StreamData". The stored values are
// game data: a read refuses an invalid or compressed format, sides outside
// 0..2048, a mip count outside the chain, a data size that does not cover
// the chain (computed in 64 bits) or above 2 GiB - 1, and pixel bytes that
// differ from the data size; a refused object logs a corrupt-data error
// naming the texture and the file and keeps no pixels.
//
// Upload: the whole block in one device call (volume textures only), not
// limited by the master texture limit; a non-readable texture then frees
// its block. Streamed pixels go through the asynchronous upload.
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

// Byte offset and size of mip `mip` of a volume chain, in 64 bits.
uint64_t CalculateVolumeMipOffset(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip);
uint64_t CalculateVolumeMipSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mip);

class Texture3D : public LayeredTexture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Texture3D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Texture3D, Texture)

    int32_t GetDimension() const override { return kTexDim3D; }

    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);

    // The whole mip `mip`; each check logs with the texture as context and
    // fails. Reads need a buffer of at least the mip's pixel count.
    bool SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mip);
    bool SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip);
    bool GetPixels(int32_t count, ColorRGBAf* colors, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* colors, int32_t mip) const;
    void RebuildMipMap() override;
    void UploadTexture() override;

    // Mip 0 starts the block; writers upload with Apply afterwards.
    uint8_t* GetWritableData() { return m_Data; }

private:
    bool DescribeUpload(AsyncUploadCommand& command) const override;
    uint64_t StreamedDataSize(uint64_t& sliceSize) const override;
    // The whole mip as a 2D image (w x h*d; face and layer unused).
    uint8_t* LocateMip(int32_t count, int32_t face, int32_t layer, int32_t mip, int32_t& width, int32_t& height,
                       size_t& size) const override;
    struct StoredDescription
    {
        int32_t width = 0, height = 0, depth = 0, format = 0, mipCount = 1;
        uint32_t dataSize = 0;
        bool mipMap = false;
        bool version1 = false;
    };
    ORVEX_DECLARE_LAYERED_STORED_FORM()
};
