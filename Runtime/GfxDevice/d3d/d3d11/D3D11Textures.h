#pragma once

// Direct3D 11 textures: the upload formats of the engine's texture formats,
// the texture record of an id (kept in the process-wide TextureIdMap, taken
// from a pool of fixed-size records), the copy groups of DXGI formats and
// the tile bookkeeping of sparse textures. The device operations that use
// them are GfxDeviceD3D11's (D3D11Textures.cpp).
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/d3d/D3DTextureRecordPool.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

// A texture's sampler settings, also the sampler cache's key: zeroed whole,
// padding included, and compared byte-wise.
struct SamplerKeyD3D11
{
    float mipBias;
    // 0 point, 1 bilinear, 2 trilinear.
    uint8_t filterMode;
    // 0 repeat, 1 clamp.
    uint8_t wrapMode;
    uint8_t anisoLevel;
    // Bit 0 set by the texture parameters, bit 1 comparison sampler, bit 2
    // comparison suppressed.
    uint8_t flags;
};

// The DXGI formats a texture format goes up in: -1 for formats without
// one (both DXGI formats then unknown).
struct UploadFormatD3D11
{
    int32_t format;
    uint32_t linear;
    uint32_t srgb;
};

// The entry of a texture format, with the feature level's substitutes
// (alpha below 10.0 and R16 at 9.1 go up as RGBA8, BGRA32 always as BGRA8);
// an unknown positive format prints its console line.
UploadFormatD3D11 GetUploadFormat(int32_t format);

// One view at a register of graphics stage kind 1..5 (vertex, pixel,
// geometry, hull, domain); other kinds bind nothing.
void SetStageResourceD3D11(int32_t stage, uint32_t slot, d3d11::ShaderResourceView* view);

// The base format of a DXGI format's copy group: copies run only inside a
// group.
int32_t GetD3D11FormatGroup(uint32_t format);

// A texture resource's layout: kind 2 (2D, elements: array slices or cube
// faces) or 3 (volume), 0 for anything else.
struct TextureExtentD3D11
{
    int32_t kind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mips = 0;
    uint32_t elements = 0;
    uint32_t format = 0;
    uint32_t miscFlags = 0;
};
TextureExtentD3D11 DescribeTextureD3D11(d3d11::Unknown* texture);

// The Direct3D objects of a texture id. `texture` is a d3d11::Texture2D or
// d3d11::Texture3D; a native record holds objects made outside the engine,
// which it never releases.
struct TextureD3D11
{
    d3d11::Unknown* texture;
    d3d11::ShaderResourceView* view;
    d3d11::UnorderedAccessView* uav;
    // A render surface's view over all mips in the linear format (mip
    // generation); the surface's, null for other textures.
    d3d11::ShaderResourceView* mipView;
    SamplerKeyD3D11 sampler;
    uint32_t format;
    bool native;
};

// The records, in the pool of blocks of 255 the Direct3D back ends share;
// a record is handed out zeroed with default sampler settings.
typedef D3DTextureRecordPool<TextureD3D11> TextureRecordPoolD3D11;
// A new record's value: nothing held, the default sampler settings.
TextureD3D11 FreshTextureRecordD3D11();

// Bytes of one tile of a sparse texture's pool, and the pool's first size in
// tiles (tile 0 is the one every unmapped tile reads).
constexpr uint32_t kSparseTileBytes = 65536;
constexpr uint32_t kSparsePoolStartTiles = 16;

struct SparseTileD3D11
{
    int32_t x;
    int32_t y;
    int32_t mip;
    uint32_t poolTile;
};

struct SparseTextureD3D11
{
    d3d11::Buffer* pool = nullptr;
    uint32_t capacity = kSparsePoolStartTiles;
    uint32_t handedOut = 0;
    uint32_t standardMips = 0;
    int32_t format = 0;
    uint32_t dxgiFormat = 0;
    d3d11::TileShape shape;
    std::vector<uint32_t> freeTiles;
    std::vector<SparseTileD3D11> tiles;
};
