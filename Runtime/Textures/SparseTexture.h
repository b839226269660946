#pragma once

// The sparse texture (persistent id 171, registered as "SparseTexture"): a
// large 2D texture whose storage the device commits tile by tile. The
// engine keeps no pixels: it checks tile coordinates and data sizes and
// hands single tiles of single mips to the device, or releases them.
//
// Creation (InitTexture) refuses, in this order and without a context
// object, invalid formats, devices without sparse textures, sides outside
// 1..16384 and formats the device lacks; the device answers the tile size.
// The tile counts are those of mip 0 for every mip; a tile at a mip is at
// most the mip's size.
//
// Stored form, version 1: the name, "m_Width", "m_Height", "m_MipCount",
// "m_Format", "m_ColorSpace", "m_TextureSettings"; no pixels. A read does
// not create the device texture; a description outside those limits logs a
// corrupt-data error naming the texture and the file and is dropped.
//
// Threading: main thread; reads on the loading thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class SparseTexture : public Texture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    SparseTexture(MemoryLabel label, ObjectCreationMode mode);
    ~SparseTexture() override;

    ORVEX_DECLARE_CLASS(SparseTexture, Texture)

    void CleanupBeforeDestroy() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    // Deletes the device texture; tiles are refused until created again.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    // mipCount -1 is the full chain; below 1 is one mip; above the chain
    // the chain.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, bool linear);
    // Raw bytes of one tile (at least the tile's image size), or null to
    // release the tile.
    bool UploadTile(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, size_t size);
    // One tile from 32-bit colours (at least the tile's pixel count),
    // converted to the texture's format; null releases the tile.
    bool UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, size_t count);

    int32_t GetTileWidth() const { return m_TileWidth; }
    int32_t GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_Created != 0; }
    TextureFormat GetTextureFormat() const { return m_Format; }

private:
    bool CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const;
    void TileSize(int32_t mip, int32_t& width, int32_t& height) const;
    void DeleteDeviceTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t m_Created = 0;
};
