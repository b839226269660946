// The device operations of textures and their sampler states.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace d3d12backend;

namespace
{
// Each texture operation below fetches the registry here anew, from the core device rather than
// from the object it runs on. The result is null while there is no core device, so callers test it
// first. A registry that is not null also means the core device exists.
D3D12TextureRegistry* Registry()
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetTextureRegistry() : nullptr;
}
} // namespace

namespace
{
// What each kind of texture is made as and called.
struct TextureKind
{
    // The value callers pass as kind or dimension, which KindOf compares. It is not an index into
    // the table.
    int32_t kind;
    uint32_t resourceDimension;
    // Array layers for each slice the caller counts: 6 turns 2 cubes into 12 layers. 0 means the
    // slice count is ignored and there is one layer.
    int32_t slicesPerUnit;
    // A printf format taking id, width and height, and for kinds other than 2 and 4 a fourth
    // number. NameAndReport picks the arguments by kind, so the two must change together.
    const char* name;
    // A printf format whose arguments differ by kind: the cube takes its size once, 2D takes width
    // and height, and the rest add a count. All end with mips, format and result.
    const char* failure;
};
// The first row doubles as the answer for an unknown kind, so the 2D row has to stay first.
constexpr TextureKind kTextureKinds[] = {
    {2, d3d12::kDimensionTexture2D, 0, "Texture2D-%d-%dx%d",
     "d3d12: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n"},
    {4, d3d12::kDimensionTexture2D, 6, "TextureCube-%d-%dx%d",
     "d3d12: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n"},
    {5, d3d12::kDimensionTexture2D, 1, "Texture2DArray-%d-%dx%dx%d",
     "d3d12: failed to create 2DArray texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n"},
    {6, d3d12::kDimensionTexture2D, 6, "TextureCubeArray-%d-%dx%dx%d",
     "d3d12: failed to create cubemap texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n"},
    {3, d3d12::kDimensionTexture3D, 1, "Texture3D-%d-%dx%dx%d",
     "d3d12: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n"},
};

// A linear search that never fails: a kind not in the table gets the 2D row.
const TextureKind& KindOf(int32_t kind)
{
    for (const TextureKind& entry : kTextureKinds)
        if (entry.kind == kind)
            return entry;
    return kTextureKinds[0];
}

// Names the resource whatever the result was and prints only on failure. The format strings come
// from the table, so a new row needs a matching branch here in both the naming and the reporting
// part; a mismatch reads the wrong variadic arguments.
void NameAndReport(const TextureKind& kind, d3d12::Resource* resource, d3d12::HResult hr, TextureID id, int32_t width,
                   int32_t height, int32_t shown, int32_t mips, uint32_t format)
{
    const uint32_t result = static_cast<uint32_t>(hr);
    // Large enough for the longest name: "TextureCubeArray-" is 17 characters, and four ten-digit
    // numbers with three separators add 43, making 60. snprintf would cut anything longer.
    char name[80];
    if (kind.kind == 2 || kind.kind == 4)
        std::snprintf(name, sizeof name, kind.name, id, width, height);
    else
        std::snprintf(name, sizeof name, kind.name, id, width, height, shown);
    SetD3D12ObjectName(resource, name);
    if (d3d12::Succeeded(hr))
        return;
    if (kind.kind == 2)
        ConsolePrintf(kind.failure, id, width, height, mips, format, result);
    else if (kind.kind == 4)
        ConsolePrintf(kind.failure, id, width, mips, format, result);
    else
        ConsolePrintf(kind.failure, id, width, height, shown, mips, format, result);
}
} // namespace

// Creates the texture if the id has no record, then uploads whatever mips the data holds. slices
// means cubes for a cube array, depth for a 3D texture and layers for a 2D array. Null data is
// valid and leaves a new texture without contents. For an existing texture, mipCount has to equal
// the resource's mip levels, because subresource indices are computed from it.
void GfxDeviceD3D12Base::UploadTextureKind(TextureID id, int32_t kind, const uint8_t* data, size_t size, int32_t width,
                                           int32_t height, int32_t slices, int32_t format, int32_t mipCount,
                                           uint32_t flags, int32_t colorSpace)
{
    D3D12TextureRegistry* registry = Registry();
    // The list is required even when the upload ends up on the copy queue.
    if (width <= 0 || height <= 0 || slices <= 0 || registry == nullptr || m_CurrentList == nullptr)
        return;
    const TextureKind& shape = KindOf(kind);
    // A compressed format the device cannot sample (or one asked to be
    // decoded) goes up decompressed; 3D textures never are.
    int32_t usage = static_cast<int32_t>(flags);
    bool isBlock = false, decompress = false;
    if (kind != 3)
        DecideTextureUpload(static_cast<TextureFormat>(format), usage, isBlock, decompress);
    // Worked out for any format, but used only when decompress is set. From there on the resource
    // has the decoded format, while offsets into data still follow the source format.
    const TextureFormat decoded = DecompressedUploadFormat(static_cast<TextureFormat>(format));
    const UploadFormat& upload = d3d12backend::GetUploadFormat(decompress ? decoded : format);
    // 3D textures are always linear.
    const uint32_t dxgiFormat =
        static_cast<uint32_t>(kind == 3 ? upload.linearFormat : upload.ForColorSpace(colorSpace));
    if (mipCount < 1)
        mipCount = 1;
    // For a 3D texture this is the depth, since its slicesPerUnit is 1; for 2 cubes of a cube
    // array it is 12. It goes into the field of the description that holds either depth or array
    // size.
    const int32_t layers = shape.slicesPerUnit == 0 ? 1 : slices * shape.slicesPerUnit;
    // This pointer is not refreshed after creation, so below it keeps telling whether the texture
    // existed on entry.
    TextureRecordD3D12* record = registry->Find(id);
    d3d12::Resource* resource = record != nullptr ? record->resource : nullptr;
    // A texture made here on the main thread goes up through the copy
    // queue; data for an existing one through this device's list.
    CopyContext copy(record == nullptr);
    if (record == nullptr)
    {
        // Done before the id gets its new resource, so that no binding made under this id earlier
        // stays in place.
        UnbindTexture(id);
        d3d12::ResourceDesc desc = Texture2DResourceDesc(
            dxgiFormat, static_cast<uint64_t>(width), static_cast<uint32_t>(height), static_cast<uint16_t>(layers),
            static_cast<uint16_t>(mipCount), 1, 0, d3d12::kLayoutUnknown, 0, 0);
        // The helper describes a 2D texture. Overwriting the dimension makes the same description
        // serve for volumes, where the layers argument is read as depth.
        desc.dimension = shape.resourceDimension;
        const d3d12::HResult hr =
            registry->CreateTextureResource(resource, id, desc, GetShaderResourceViewDimension(kind, false));
        NameAndReport(shape, resource, hr, id, width, height, kind == 3 ? slices : layers, mipCount, dxgiFormat);
    }
    // Covers both a failed creation, already reported above, and a call that only wanted the
    // texture made.
    if (resource == nullptr || data == nullptr)
        return;
    // Slice-major: each slice's mips in order; sizes halve and stop at 1.
    const int32_t depth = kind == 3 ? slices : 1;
    // A volume is one slice whose depth shrinks with the mips. Arrays and cubes are many slices
    // whose depth stays 1.
    const int32_t sliceCount = kind == 3 ? 1 : layers;
    // Bytes of one slice's full mip chain in the source format. At 4 bytes a pixel, a 4 x 4 slice
    // with 3 mips takes 64 + 16 + 4 = 84 bytes, so slice 2 starts at byte 168.
    size_t stride = 0;
    for (int32_t mip = 0, w = width, h = height, d = depth; mip < mipCount; ++mip)
    {
        stride += static_cast<size_t>(CalculateImageSize(w, h, static_cast<TextureFormat>(format))) * size_t(d);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    // On the copy queue a slice's whole mip chain takes one piece of the
    // ring (grown to hold it), so no mip waits for the copy of the one
    // before; the device's list takes a mip at a time from its own upload
    // memory.
    const uint32_t chain = copy.UsesCopyQueue() && !decompress ? static_cast<uint32_t>(mipCount) : 1u;
    for (int32_t slice = 0; slice < sliceCount; ++slice)
    {
        // Computed from the slice number rather than carried over, so a slice that stops early
        // does not shift the ones after it.
        size_t offset = size_t(slice) * stride;
        int32_t w = width, h = height, d = depth;
        // mip has no increment here because one upload may cover several mips; the loop at the end
        // of the body advances it by the number done.
        for (int32_t mip = 0; mip < mipCount;)
        {
            // D3D12 numbers subresources mip first: with 4 mips, mip 2 of slice 9 is 9 * 4 + 2 =
            // 38.
            const uint32_t subresource = static_cast<uint32_t>(slice * mipCount + mip);
            // Keeps size - offset below from wrapping round, as both are unsigned. Data that ends
            // early leaves the remaining mips unwritten and is not reported as an error.
            if (offset > size)
                break;
            uint32_t done = 0;
            if (decompress)
            {
                const size_t bytes = static_cast<size_t>(CalculateImageSize(w, h, static_cast<TextureFormat>(format)));
                if (size - offset < bytes)
                    break;
                // Decoded whole blocks, then rows of the mip's own width.
                const int32_t pixelBytes = GetBytesFromTextureFormat(decoded);
                // Decoding writes whole 4 x 4 blocks, so the buffer is rounded up: a mip 5 wide
                // decodes into rows of 8 pixels, and a 1 x 1 mip into 4 x 4.
                const int32_t blockWidth = (w + 3) / 4 * 4, blockHeight = (h + 3) / 4 * 4;
                std::vector<uint8_t> blocks(size_t(blockWidth) * blockHeight * pixelBytes);
                DecompressNativeTextureFormat(format, decoded, w, h, data + offset, blockWidth, blockHeight,
                                              blocks.data());
                std::vector<uint8_t> pixels(size_t(w) * h * pixelBytes);
                // Drops the padding pixels at the right of each row and the padding rows at the
                // bottom. For w = 5 and 4 bytes a pixel it copies 20 bytes out of every 32.
                for (int32_t row = 0; row < h; ++row)
                    std::memcpy(pixels.data() + size_t(row) * w * pixelBytes,
                                blocks.data() + size_t(row) * blockWidth * pixelBytes, size_t(w) * pixelBytes);
                done = UploadTextureSubresources(copy, resource, subresource, 1, pixels.data(), pixels.size(), decoded,
                                                 w, h, 1, dxgiFormat);
            }
            else
                done = UploadTextureSubresources(copy, resource, subresource,
                                                 std::min(chain, static_cast<uint32_t>(mipCount - mip)), data + offset,
                                                 size - offset, format, w, h, d, dxgiFormat);
            // No progress ends this slice; without this the loop would repeat the same mip
            // forever.
            if (done == 0)
                break;
            // Steps past each finished mip with the sizes that mip had, then halves them, so
            // offset stays in step with the stride computed above.
            for (uint32_t i = 0; i < done; ++i, ++mip)
            {
                offset += static_cast<size_t>(CalculateImageSize(w, h, static_cast<TextureFormat>(format))) * size_t(d);
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                d = d > 1 ? d / 2 : 1;
            }
        }
    }
    // Has to come before the state is recorded below, since that state describes the texture once
    // the copies are through.
    copy.Finish();
    // The copy queue leaves the texture in COMMON.
    if (copy.UsesCopyQueue())
        GetGfxDeviceD3D12()->GetSubmissionQueue().SetResourceState(resource, kD3D12StateCommon);
}

void GfxDeviceD3D12Base::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size,
                                         int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                         uint32_t flags, int32_t, int32_t colorSpace)
{
    // This entry handles plain 2D textures only. Other shapes have entries of their own, so a
    // different dimension is reported and nothing is created.
    if (dimension != 2)
    {
        ORVEX_ERROR("Incorrect texture dimension!");
        return;
    }
    UploadTextureKind(id, 2, data, size, width, height, 1, format, mipCount, flags, colorSpace);
}

void GfxDeviceD3D12Base::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                           int32_t format, int32_t mipCount, uint32_t flags)
{
    UploadTextureKind(id, 4, data, size, faceSize, faceSize, 1, format, mipCount, flags, 0);
}

// depth is the number of array layers here, not a volume's depth, so it does not shrink with the
// mips.
void GfxDeviceD3D12Base::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width,
                                              int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                              uint32_t flags)
{
    UploadTextureKind(id, 5, data, size, width, height, depth, format, mipCount, flags, 0);
}

// cubeCount counts whole cubes; UploadTextureKind multiplies it by 6 to get the faces. The data
// holds each face's mips in turn, cube after cube.
void GfxDeviceD3D12Base::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                                int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t flags)
{
    UploadTextureKind(id, 6, data, size, faceSize, faceSize, cubeCount, format, mipCount, flags, 0);
}

// Here depth is halved from mip to mip together with width and height.
void GfxDeviceD3D12Base::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                         int32_t depth, int32_t format, int32_t mipCount, uint32_t flags)
{
    UploadTextureKind(id, 3, data, size, width, height, depth, format, mipCount, flags, 0);
}

// Writes a rectangle into one mip of an existing texture, in its first array element, and never
// creates one: an unknown id or null data is silently ignored. A rectangle that does not fit is
// reported and dropped whole, not clipped.
void GfxDeviceD3D12Base::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                                int32_t y, int32_t width, int32_t height, int32_t format)
{
    D3D12TextureRegistry* registry = Registry();
    TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    if (record == nullptr || record->resource == nullptr || m_CurrentList == nullptr || data == nullptr)
        return;
    const d3d12::ResourceDesc desc = record->resource->GetDesc();
    // Shifting by the width of the type or more is undefined, so a mip outside 0 to 31 gives 0
    // here and is rejected below by the check on mip itself.
    const int64_t mipWidth = mip >= 0 && mip < 32 ? static_cast<int64_t>(desc.width >> mip) : 0;
    const int64_t mipHeight = mip >= 0 && mip < 32 ? static_cast<int64_t>(desc.height >> mip) : 0;
    // A mip is at least 1 pixel each way, though the shift can give 0: mip 7 of a 256 x 64 texture
    // is 2 x 1. The sums are taken in 64 bits, so a large x plus width cannot overflow and pass.
    if (mip < 0 || mip >= desc.mipLevels || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        int64_t(x) + width > (mipWidth > 0 ? mipWidth : 1) || int64_t(y) + height > (mipHeight > 0 ? mipHeight : 1))
    {
        ORVEX_ERROR("d3d12: texture %d: the rectangle (%d, %d, %d x %d) lies outside mip %d.", id, x, y, width, height,
                    mip);
        return;
    }
    // False keeps the write on the device's list, in order with the draws recorded around it.
    CopyContext copy(false);
    UploadTextureRectangle(copy, record->resource, static_cast<uint32_t>(mip), x, y, data, size, format, width, height,
                           static_cast<uint32_t>(d3d12backend::GetUploadFormat(format).linearFormat));
}

void GfxDeviceD3D12Base::DeleteTexture(TextureID id)
{
    // Only the core device deletes textures.
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || GetGfxDeviceD3D12() != this || registry->Find(id) == nullptr)
        return;
    // Unbinds while the record still exists; after Delete the id has nothing behind it. An id
    // without a record returned above, so deleting twice does nothing the second time.
    UnbindTexture(id);
    registry->Delete(id);
}

// Replaces the texture's sampler only when its key changes.
void GfxDeviceD3D12Base::SetTextureParams(TextureID id, int32_t, int32_t filter, const int32_t wrap[3],
                                          int32_t anisotropy, float mipBias, bool, int32_t, int32_t)
{
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || GetGfxDeviceD3D12() != this)
        return;
    TextureRecordD3D12* record = registry->Find(id);
    if (record == nullptr)
        return;
    // A null wrap counts as mode 0. The flags come from the record's present key, so this call
    // carries them over and cannot change them.
    const D3D12SamplerKey key =
        MakeSamplerKey(filter, wrap != nullptr ? wrap[0] : 0, anisotropy, mipBias, record->sampler.key.flags);
    // The handle is tested as well because a fresh record's key may already equal the wanted one
    // while no sampler has been made for it.
    if (std::memcmp(&key, &record->sampler.key, sizeof key) == 0 && record->sampler.handle.ptr != 0)
        return;
    record->sampler.Set(registry->GetSamplers(), key);
}

// Returns null for an unknown id. No reference is added here, so the caller must not release the
// pointer.
void* GfxDeviceD3D12Base::GetNativeTexturePointer(TextureID id)
{
    D3D12TextureRegistry* registry = Registry();
    const TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    return record != nullptr ? record->resource : nullptr;
}

void GfxDeviceD3D12Base::SetTextureName(TextureID id, const char* name)
{
    D3D12TextureRegistry* registry = Registry();
    const TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    if (record != nullptr && name != nullptr)
        SetD3D12ObjectName(record->resource, name);
}

// --- Sparse textures ---------------------------------------------------------------------

void GfxDeviceD3D12Base::CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format,
                                             int32_t mipCount, int32_t colorSpace, int32_t& tileWidth,
                                             int32_t& tileHeight)
{
    // Set before any check, so that a refused call still leaves the caller with a 1 x 1 tile
    // rather than an unset size.
    tileWidth = tileHeight = 1;
    D3D12TextureRegistry* registry = Registry();
    if (GetGraphicsCaps().supportsSparseTextures == 0 || registry == nullptr || GetGfxDeviceD3D12() != this ||
        width <= 0 || height <= 0)
        return;
    UnbindTexture(id);
    const uint32_t dxgiFormat = static_cast<uint32_t>(d3d12backend::GetUploadFormat(format).ForColorSpace(colorSpace));
    // D3D12's flag that lets several queues use one texture at once, with one of them writing.
    // Tiles can thus be filled on the copy queue while other parts of the texture are being
    // sampled.
    const uint32_t kAllowSimultaneousAccess = 0x20;
    const d3d12::ResourceDesc desc =
        Texture2DResourceDesc(dxgiFormat, static_cast<uint64_t>(width), static_cast<uint32_t>(height), 1,
                              static_cast<uint16_t>(mipCount < 1 ? 1 : mipCount), 1, 0,
                              d3d12::kLayout64KbUndefinedSwizzle, kAllowSimultaneousAccess, 0);
    int32_t tile[2] = {1, 1};
    registry->CreateSparseTextureResource(id, desc, format, tile);
    tileWidth = tile[0];
    tileHeight = tile[1];
}

// Works out how far apart the rows lie in tightly packed tile data and leaves the rest to
// UpdateSparseTile, including the full check of tile and mip and the release of a tile when data
// is null.
void GfxDeviceD3D12Base::UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                                                 const uint8_t* data, size_t size)
{
    D3D12TextureRegistry* registry = Registry();
    const SparseTextureInfo* info = registry != nullptr ? registry->FindSparseTexture(id) : nullptr;
    if (info == nullptr)
        return;
    // The engine's tiles are whole rows of the tile's width (or of the mip's,
    // when the mip is narrower).
    const d3d12::ResourceDesc desc = info->resource->GetDesc();
    // The mask only keeps the shift defined. The unmasked mip is passed on, so a bad one is still
    // rejected there.
    const int32_t mipWidth = std::max(1, static_cast<int32_t>(desc.width >> (mip & 31)));
    const int32_t width = std::min(static_cast<int32_t>(info->tileWidth), mipWidth);
    const TextureFormat format = static_cast<TextureFormat>(info->format);
    // Block formats are measured by a strip 4 pixels high, which is one row of blocks.
    const int64_t pitch = IsAnyCompressedTextureFormat(format) ? CalculateImageSize(width, 4, format)
                                                               : GetRowBytesFromWidthAndFormat(width, format);
    UpdateSparseTile(id, tileX, tileY, mip, data, size, static_cast<int32_t>(pitch));
}

// Maps and fills one tile, or with null data unmaps it and gives its memory back. All checks on
// the input come before the first mapping, so rejected data changes no tile. It works on the core
// device only.
void GfxDeviceD3D12Base::UpdateSparseTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                          size_t size, int32_t rowPitch)
{
    D3D12TextureRegistry* registry = Registry();
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    SparseTextureInfo* info = registry != nullptr && core == this ? registry->FindSparseTexture(id) : nullptr;
    if (info == nullptr)
        return;
    const d3d12::ResourceDesc desc = info->resource->GetDesc();
    const int64_t mipWidth = mip >= 0 && mip < 32 ? std::max<int64_t>(1, int64_t(desc.width >> mip)) : 0;
    const int64_t mipHeight = mip >= 0 && mip < 32 ? std::max<int64_t>(1, int64_t(desc.height >> mip)) : 0;
    // A tile exists if its first pixel lies inside the mip: with tiles 128 wide, a mip of 300 has
    // tiles 0 to 2, the last one partly filled.
    if (mip < 0 || mip >= desc.mipLevels || tileX < 0 || tileY < 0 || int64_t(tileX) * info->tileWidth >= mipWidth ||
        int64_t(tileY) * info->tileHeight >= mipHeight)
    {
        ORVEX_ERROR("d3d12: sparse texture %d has no tile (%d, %d) in mip %d.", id, tileX, tileY, mip);
        return;
    }
    // A packed mip's tile is the whole tail: tiles 0 .. packedTiles - 1 of
    // the first packed mip, each one tile of the packed layout.
    const bool tail = info->IsPackedMip(mip);
    const uint32_t tileCount = tail ? info->packedTiles : 1;
    const auto keyOf = [&](uint32_t k)
    {
        return tail ? SparseTileKey(k, 0, info->standardMips)
                    : SparseTileKey(uint32_t(tileX), uint32_t(tileY), uint32_t(mip));
    };
    const auto whereOf = [&](uint32_t k)
    {
        return tail ? d3d12::TiledResourceCoordinate{k, 0, 0, info->standardMips}
                    : d3d12::TiledResourceCoordinate{uint32_t(tileX), uint32_t(tileY), 0, uint32_t(mip)};
    };
    // The second member says whether the size is a box. D3D12 does not allow a box for packed
    // mips, so the tail uses a plain count of one tile.
    const d3d12::TileRegionSize one =
        tail ? d3d12::TileRegionSize{1, 0, 1, 1, 1} : d3d12::TileRegionSize{1, 1, 1, 1, 1};
    TileHeaps& heaps = registry->GetTileHeaps();
    if (data == nullptr)
    {
        for (uint32_t k = 0; k < tileCount; ++k)
        {
            auto mapped = info->tiles.find(keyOf(k));
            // Releasing a tile that was never mapped is no error.
            if (mapped == info->tiles.end())
                continue;
            // The mapping goes first and the slot is given back after it, so the slot cannot be
            // handed to another tile while this one still points at it.
            core->GetSubmissionQueue().UnmapTileRegion(info->resource, whereOf(k), one);
            heaps.FreeTile(mapped->second);
            info->tiles.erase(mapped);
        }
        return;
    }
    // The tile's part of the mip, in rows of whole pixels of the source.
    const TextureFormat format = static_cast<TextureFormat>(info->format);
    // Tiles at the right and bottom edge are cut to the mip: tile 2 of a mip 300 wide, with tiles
    // of 128, is 300 - 256 = 44 pixels wide.
    const int32_t width =
        static_cast<int32_t>(std::min<int64_t>(info->tileWidth, mipWidth - int64_t(tileX) * info->tileWidth));
    const int32_t height =
        static_cast<int32_t>(std::min<int64_t>(info->tileHeight, mipHeight - int64_t(tileY) * info->tileHeight));
    const bool compressed = IsAnyCompressedTextureFormat(format);
    const int32_t pixelBytes = compressed ? 0 : GetBytesFromTextureFormat(format);
    const int64_t rowBytes = compressed ? CalculateImageSize(width, 4, format) : int64_t(width) * pixelBytes;
    // Counts rows of blocks for compressed formats, rounded up: a height of 10 gives 3.
    const int32_t rows = compressed ? (height + 3) / 4 : height;
    // The last row needs no padding after it: 64 rows of 256 bytes lying 512 apart need 512 * 63 +
    // 256 = 32512 bytes. Block data must already be tight, while other formats may have wider rows
    // as long as the distance is a whole number of pixels.
    if (size > HeapSlotPool::kSlotBytes || rowPitch <= 0 ||
        (compressed ? rowPitch != rowBytes : pixelBytes <= 0 || rowPitch % pixelBytes != 0 || rowPitch < rowBytes) ||
        uint64_t(rowPitch) * uint64_t(rows - 1) + uint64_t(rowBytes) > size)
    {
        ORVEX_ERROR("d3d12: sparse texture %d: %d bytes with rows %d apart do not fill tile (%d, %d) of mip %d.", id,
                    static_cast<int32_t>(size), rowPitch, tileX, tileY, mip);
        return;
    }
    // Read once, since it decides both which queue maps the tiles and which way the data goes up.
    const bool onMain = IsMainThread();
    // Tiles without memory get a tile-heap slot each.
    for (uint32_t k = 0; k < tileCount; ++k)
    {
        // A tile that already has memory keeps it, and its contents are just overwritten.
        if (info->tiles.count(keyOf(k)) != 0)
            continue;
        const int32_t slot = heaps.AllocateTile();
        d3d12::Heap* heap = heaps.GetHeap(slot);
        if (heap == nullptr)
        {
            ORVEX_ERROR("d3d12: sparse texture %d: no tile memory for tile (%d, %d) of mip %d.", id, tileX, tileY, mip);
            // Tail tiles mapped earlier in this loop stay mapped and recorded, so a later call
            // skips them and goes on with the missing ones.
            return;
        }
        // The slot's bits from 16 up are the tile's offset inside its heap: slot 0x00030002 starts
        // at tile 3.
        const uint32_t flags = 0, start = uint32_t(slot) >> 16, count = 1;
        const d3d12::TiledResourceCoordinate where = whereOf(k);
        d3d12::CommandQueue* copyQueue = onMain ? GetD3D12CopyQueue() : nullptr;
        if (copyQueue != nullptr)
            copyQueue->UpdateTileMappings(info->resource, 1, &where, &one, heap, 1, &flags, &start, &count, 0);
        else
            core->GetSubmissionQueue().UpdateTileMappings(info->resource, 1, &where, &one, heap, 1, &flags, &start,
                                                          &count, 0);
        // Recorded only after the mapping is issued. This entry is what the release path looks up
        // to find the slot again.
        info->tiles.emplace(keyOf(k), slot);
    }
    // Rows further apart than the tile's are packed first.
    std::vector<uint8_t> packed;
    const uint8_t* source = data;
    // After this, source always holds rows exactly rowBytes apart, which is the size passed to the
    // upload below.
    if (rowPitch != rowBytes)
    {
        packed.resize(size_t(rowBytes) * rows);
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(packed.data() + size_t(row) * rowBytes, data + size_t(row) * rowPitch, size_t(rowBytes));
        source = packed.data();
    }
    CopyContext copy(onMain);
    // Tile positions become pixel positions in the mip: tile 2 with a width of 128 starts at x =
    // 256. The extent is the cut one, so edge tiles do not write past the mip.
    UploadTextureRectangle(copy, info->resource, uint32_t(mip), tileX * int32_t(info->tileWidth),
                           tileY * int32_t(info->tileHeight), source, size_t(rowBytes) * rows, info->format, width,
                           height, info->dxgiFormat);
    copy.Finish();
    if (copy.UsesCopyQueue())
        core->GetSubmissionQueue().SetResourceState(info->resource, kD3D12StateCommon);
}

// --- Copies ----------------------------------------------------------------------------

namespace
{
// Both records with resources in one format family; the error of the first
// thing missing otherwise.
bool CheckCopyTextureFormats(const TextureRecordD3D12* source, const TextureRecordD3D12* destination)
{
    if (source == nullptr || source->resource == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find source D3D12 texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->resource == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find destination D3D12 texture object. Maybe it is a "
                    "RenderTexture that is not created yet?");
        return false;
    }
    // Compares format groups, not formats, so a linear and an sRGB variant of the same layout can
    // be copied to each other.
    const int32_t from = GetD3D11FormatGroup(source->resource->GetDesc().format);
    const int32_t to = GetD3D11FormatGroup(destination->resource->GetDesc().format);
    if (from != to)
    {
        ORVEX_ERROR("Graphics.CopyTexture can only copy between same texture format groups (d3d12 base formats: "
                    "src=%i dst=%i)",
                    from, to);
        return false;
    }
    return true;
}

// Whether [x, x + width) x [y, y + height) of (element, mip) lies inside the
// resource; its subresource index in `subresource`.
bool InsideSubresource(const d3d12::ResourceDesc& desc, int32_t element, int32_t mip, int64_t x, int64_t y,
                       int64_t width, int64_t height, uint32_t& subresource)
{
    // A volume has no array elements; its field holds the depth, which must not be taken for a
    // count of elements.
    const int64_t elements = desc.dimension == d3d12::kDimensionTexture3D ? 1 : desc.depthOrArraySize;
    if (element < 0 || element >= elements || mip < 0 || mip >= desc.mipLevels)
        return false;
    const int64_t mipWidth = std::max<int64_t>(1, static_cast<int64_t>(desc.width >> mip));
    const int64_t mipHeight = std::max<int64_t>(1, static_cast<int64_t>(desc.height >> mip));
    // Mip first, then element: mip 1 of element 2 in a texture with 9 mips is 1 + 2 * 9 = 19.
    subresource = static_cast<uint32_t>(mip + element * desc.mipLevels);
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= mipWidth && y + height <= mipHeight;
}
} // namespace

// Copies all mips and elements in one command. CopyResource needs both resources to have the same
// shape, so a difference is reported here instead of being passed to D3D12.
void GfxDeviceD3D12Base::CopyTexture(TextureID source, TextureID destination)
{
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || m_CurrentList == nullptr)
        return;
    const TextureRecordD3D12* from = registry->Find(source);
    const TextureRecordD3D12* to = registry->Find(destination);
    if (!CheckCopyTextureFormats(from, to))
        return;
    const d3d12::ResourceDesc a = from->resource->GetDesc(), b = to->resource->GetDesc();
    if (a.width != b.width || a.height != b.height || a.depthOrArraySize != b.depthOrArraySize ||
        a.mipLevels != b.mipLevels || a.dimension != b.dimension)
    {
        ORVEX_ERROR("Graphics.CopyTexture: textures %d and %d differ in size, mips or elements.", source, destination);
        return;
    }
    // Both states are requested before the copy is recorded, because D3D12 expects the two
    // resources to be in copy states by then.
    m_CurrentList->SetResourceState(to->resource, kD3D12StateCopyDest);
    m_CurrentList->SetResourceState(from->resource, kD3D12StateCopySource);
    m_CurrentList->Begin()->CopyResource(to->resource, from->resource);
}

// Copies one whole mip of one element by turning it into a region of the source mip's full size,
// placed at the destination's origin. The source is looked up here just for that size;
// CopyTextureRegion makes the remaining checks, so a destination mip that is too small is rejected
// there.
void GfxDeviceD3D12Base::CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                            int32_t dstElement, int32_t dstMip)
{
    D3D12TextureRegistry* registry = Registry();
    const TextureRecordD3D12* from = registry != nullptr ? registry->Find(source) : nullptr;
    if (from == nullptr || from->resource == nullptr)
    {
        // Called with nulls only to print the message about a missing source; its result is not
        // needed.
        CheckCopyTextureFormats(nullptr, nullptr);
        return;
    }
    const d3d12::ResourceDesc desc = from->resource->GetDesc();
    // The mask keeps the shift defined for any srcMip. A value such as 40 gives the size of mip 8
    // here, but 40 itself is passed on and fails the bounds check.
    const int64_t width = std::max<int64_t>(1, static_cast<int64_t>(desc.width >> (srcMip & 31)));
    const int64_t height = std::max<int64_t>(1, static_cast<int64_t>(desc.height >> (srcMip & 31)));
    CopyTextureRegion(source, srcElement, srcMip, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                      destination, dstElement, dstMip, 0, 0);
}

void GfxDeviceD3D12Base::CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX,
                                           int32_t srcY, int32_t width, int32_t height, TextureID destination,
                                           int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || m_CurrentList == nullptr)
        return;
    const TextureRecordD3D12* from = registry->Find(source);
    const TextureRecordD3D12* to = registry->Find(destination);
    if (!CheckCopyTextureFormats(from, to))
        return;
    uint32_t fromIndex = 0, toIndex = 0;
    // The same width and height are tested against both sides, since a copy does not scale. An
    // empty region passes and copies nothing.
    if (!InsideSubresource(from->resource->GetDesc(), srcElement, srcMip, srcX, srcY, width, height, fromIndex) ||
        !InsideSubresource(to->resource->GetDesc(), dstElement, dstMip, dstX, dstY, width, height, toIndex))
    {
        ORVEX_ERROR("Graphics.CopyTexture: the region lies outside texture %d or texture %d.", source, destination);
        return;
    }
    m_CurrentList->SetResourceState(to->resource, kD3D12StateCopyDest);
    m_CurrentList->SetResourceState(from->resource, kD3D12StateCopySource);
    d3d12::TextureCopyLocation target = {};
    target.resource = to->resource;
    target.type = d3d12::kCopySubresourceIndex;
    target.subresourceIndex = toIndex;
    d3d12::TextureCopyLocation origin = {};
    origin.resource = from->resource;
    origin.type = d3d12::kCopySubresourceIndex;
    origin.subresourceIndex = fromIndex;
    // The right and bottom edges are exclusive: srcX 16 with width 32 gives 16 to 48. Depth runs
    // from 0 to 1, so in a volume only the first slice is copied.
    const d3d12::Box box = {static_cast<uint32_t>(srcX),         static_cast<uint32_t>(srcY),          0,
                            static_cast<uint32_t>(srcX + width), static_cast<uint32_t>(srcY + height), 1};
    m_CurrentList->Begin()->CopyTextureRegion(&target, static_cast<uint32_t>(dstX), static_cast<uint32_t>(dstY), 0,
                                              &origin, &box);
}
