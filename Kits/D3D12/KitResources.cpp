// The kit's resources, heaps, descriptor heaps, root signatures, pipeline
// states, command signatures and blobs.

#include <algorithm>
#include <cstring>

#include "Kits/D3D12/D3D12Kit.h"

#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_WIN32_WCHAR
#define VKD3D_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#include <vkd3d.h>
#undef min
#undef max

#include "Kits/D3D12/KitObjects.h"

namespace d3d12kit
{
// Forwards resource and descriptor heap calls to the wrapped vkd3d objects and keeps the kit's own
// account of tiled textures. ComputeKitTiling cuts a 2D texture into 64 KiB tiles and numbers them
// across all subresources. RecordTileMappings uses that numbering to note which heap tile backs a
// resource tile, and GetTileMapping reads the note back. The state they share is the record behind
// a resource's tiled pointer, which must exist, with room for the tiling's tiles, before mappings
// are recorded. The Answers methods turn an interface id into the matching interface pointer, or
// null.
d3d12::HResult KitResource::Map(uint32_t subresource, const d3d12::Range* readRange, void** data)
{
    // The range is reinterpreted, not converted, so the kit's Range must keep the layout of
    // D3D12_RANGE.
    return GetInner()->Map(subresource, reinterpret_cast<const D3D12_RANGE*>(readRange), data);
}

void KitResource::Unmap(uint32_t subresource, const d3d12::Range* writtenRange)
{
    GetInner()->Unmap(subresource, reinterpret_cast<const D3D12_RANGE*>(writtenRange));
}

uint64_t KitResource::GetGPUVirtualAddress()
{
    return GetInner()->GetGPUVirtualAddress();
}

d3d12::ResourceDesc KitResource::GetDesc()
{
    // A tiled resource reports the description kept beside its record; the inner object is not
    // asked.
    if (tiled != nullptr)
        return reservedDesc;
    D3D12_RESOURCE_DESC inner = GetInner()->GetDesc();
    d3d12::ResourceDesc desc;
    // A byte copy: the kit's ResourceDesc must match D3D12_RESOURCE_DESC field for field and must
    // not grow larger than it.
    std::memcpy(&desc, &inner, sizeof(desc));
    return desc;
}

// A resource answers only for itself, as the system's does.
void* KitResource::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidResource ? static_cast<d3d12::Resource*>(this) : nullptr;
}

void* KitHeap::Answers(const d3d12::InterfaceId& id)
{
    if (id == d3d12::kIidHeap)
        return static_cast<d3d12::Heap*>(this);
    // The heap also answers to its Pageable base. The cast comes before the conversion to void*,
    // so the caller gets a pointer to the very interface it asked for.
    if (id == d3d12::kIidPageable)
        return static_cast<d3d12::Pageable*>(this);
    return nullptr;
}

d3d12::CpuDescriptorHandle KitDescriptorHeap::GetCPUDescriptorHandleForHeapStart()
{
    return d3d12::CpuDescriptorHandle{GetInner()->GetCPUDescriptorHandleForHeapStart().ptr};
}

d3d12::GpuDescriptorHandle KitDescriptorHeap::GetGPUDescriptorHandleForHeapStart()
{
    return d3d12::GpuDescriptorHandle{GetInner()->GetGPUDescriptorHandleForHeapStart().ptr};
}

void* KitDescriptorHeap::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidDescriptorHeap ? static_cast<d3d12::DescriptorHeap*>(this) : nullptr;
}

void* KitRootSignature::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidRootSignature ? static_cast<d3d12::RootSignature*>(this) : nullptr;
}

void* KitPipelineState::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidPipelineState ? static_cast<d3d12::PipelineState*>(this) : nullptr;
}

void* KitCommandSignature::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidCommandSignature ? static_cast<d3d12::CommandSignature*>(this) : nullptr;
}

namespace
{
// Bits of one element (a texel, or a 4 x 4 block for the block formats) of
// the formats with a standard tile shape; 0 for the others.
uint32_t ElementBits(uint32_t format, bool* block)
{
    *block = (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
    if (format >= 1 && format <= 4)
        return 128;
    if (format >= 9 && format <= 22)
        return 64;
    if ((format >= 23 && format <= 47) || (format >= 87 && format <= 93))
        return 32;
    if ((format >= 48 && format <= 59) || format == 85 || format == 86 || format == 115)
        return 16;
    if (format >= 60 && format <= 65)
        return 8;
    if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81))
        return 64;
    // Reached by the block formats the 8-byte test above let through (73 to 78, 82 to 84, 94 to
    // 99): 16 bytes a block.
    if (*block)
        return 128;
    return 0;
}
} // namespace

// Returns false, with out reset to empty, for a format without a tile shape, anything but a 2D
// texture, or no mips. Example: 512 x 512 at 32 bits with 10 mips has 128 x 128 tiles; mips 0 to 2
// take 16, 4 and 1 tiles from indices 0, 16 and 20, and the other seven share one packed tile at
// index 21, for a total of 22.
bool ComputeKitTiling(const d3d12::ResourceDesc& desc, KitTiling& out)
{
    out = KitTiling();
    bool block = false;
    const uint32_t bits = ElementBits(desc.format, &block);
    if (bits == 0 || desc.dimension != d3d12::kDimensionTexture2D || desc.mipLevels == 0)
        return false;
    // 64 KiB of elements: 8 bits 256 x 256, 16 256 x 128, 32 128 x 128,
    // 64 128 x 64, 128 64 x 64.
    const uint32_t log2 = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : bits == 64 ? 3 : 4;
    uint32_t width = 256 >> (log2 / 2 + log2 % 2);
    uint32_t height = 256 >> (log2 / 2);
    // Block formats count elements in 4 x 4 blocks, so the texel shape is four times larger: 64 x
    // 64 blocks of 16 bytes cover 256 x 256 texels.
    const uint32_t scale = block ? 4 : 1;
    out.shape = {width * scale, height * scale, 1};
    const uint32_t slices = desc.depthOrArraySize != 0 ? desc.depthOrArraySize : 1;
    uint32_t standard = desc.mipLevels;
    for (uint32_t mip = 0; mip < desc.mipLevels; ++mip)
    {
        const uint64_t w = std::max<uint64_t>(desc.width >> mip, 1), h = std::max<uint32_t>(desc.height >> mip, 1);
        if (w < out.shape.widthInTexels || h < out.shape.heightInTexels)
        {
            // The first mip smaller than a tile in either direction starts the packed tail, and
            // all later mips belong to it. If none is smaller, standard stays at mipLevels and
            // nothing is packed.
            standard = mip;
            break;
        }
    }
    // The packed mips' bytes in whole tiles (at least one when any).
    uint64_t packedBytes = 0;
    for (uint32_t mip = standard; mip < desc.mipLevels; ++mip)
    {
        // Rounds up to whole blocks, so a mip one texel wide still takes (1 + 3) / 4 = 1 block.
        const uint64_t w = (std::max<uint64_t>(desc.width >> mip, 1) + scale - 1) / scale;
        const uint64_t h = (std::max<uint32_t>(desc.height >> mip, 1) + scale - 1) / scale;
        packedBytes += w * h * bits / 8;
    }
    // Rounds up to whole tiles: 21844 bytes give 1 tile, 65537 give 2.
    const uint32_t packedTiles = standard < desc.mipLevels ? static_cast<uint32_t>((packedBytes + 65535) / 65536) : 0;
    out.packedMips.numStandardMips = static_cast<uint8_t>(standard);
    out.packedMips.numPackedMips = static_cast<uint8_t>(desc.mipLevels - standard);
    out.packedMips.numTilesForPackedMips = packedTiles;
    for (uint32_t slice = 0; slice < slices; ++slice)
    {
        for (uint32_t mip = 0; mip < desc.mipLevels; ++mip)
        {
            if (mip >= standard)
            {
                // 0xFFFFFFFF marks a packed mip; RecordTileMappings tests for it before using the
                // tile sizes.
                out.subresources.push_back({0, 0, 0, 0xFFFFFFFFu});
                continue;
            }
            const uint64_t w = std::max<uint64_t>(desc.width >> mip, 1), h = std::max<uint32_t>(desc.height >> mip, 1);
            // A partly covered edge tile counts as a whole one: 300 texels over 128-texel tiles
            // give 3.
            const uint32_t across = static_cast<uint32_t>((w + out.shape.widthInTexels - 1) / out.shape.widthInTexels);
            const uint32_t down = static_cast<uint32_t>((h + out.shape.heightInTexels - 1) / out.shape.heightInTexels);
            out.subresources.push_back({across, static_cast<uint16_t>(down), 1, out.totalTiles});
            out.totalTiles += across * down;
        }
        // Pushed even when no tile is packed, so that packedStarts can be indexed by slice.
        out.packedStarts.push_back(out.totalTiles);
        out.totalTiles += packedTiles;
    }
    out.packedMips.startTileIndexInOverallResource = packedTiles != 0 ? out.packedStarts[0] : 0;
    return true;
}

// Works in two passes: the regions are flattened into a list of resource tile indices, then the
// ranges are dealt out along that list. Only the kit's record changes here.
void RecordTileMappings(KitResource& resource, uint32_t regionCount, const d3d12::TiledResourceCoordinate* coordinates,
                        const d3d12::TileRegionSize* sizes, d3d12::Heap* heap, uint32_t rangeCount,
                        const uint32_t* rangeFlags, const uint32_t* heapStartOffsets, const uint32_t* rangeTileCounts)
{
    KitTiledRecord& record = *resource.tiled;
    const KitTiling& tiling = record.tiling;
    // The resource's tiles the regions name, in order.
    std::vector<uint32_t> tiles;
    for (uint32_t r = 0; r < regionCount; ++r)
    {
        const d3d12::TiledResourceCoordinate at =
            coordinates != nullptr ? coordinates[r] : d3d12::TiledResourceCoordinate{0, 0, 0, 0};
        // Without sizes each region is a single tile.
        const d3d12::TileRegionSize size = sizes != nullptr ? sizes[r] : d3d12::TileRegionSize{1, 0, 1, 1, 1};
        if (at.subresource >= tiling.subresources.size())
            continue;
        const d3d12::SubresourceTiling& sub = tiling.subresources[at.subresource];
        // Subresources run mip first, then slice, so dividing by the mips of one slice gives the
        // slice: with 10 mips, subresource 13 is in slice 1.
        const uint32_t mips = tiling.packedMips.numStandardMips + tiling.packedMips.numPackedMips;
        if (sub.startTileIndexInOverallResource == 0xFFFFFFFFu)
        {
            // A packed mip: its slice's packed tiles from the coordinate's x.
            const uint32_t slice = mips != 0 ? at.subresource / mips : 0;
            for (uint32_t k = 0; k < size.numTiles && at.x + k < tiling.packedMips.numTilesForPackedMips; ++k)
                tiles.push_back(tiling.packedStarts[slice] + at.x + k);
            continue;
        }
        if (size.useBox != 0)
        {
            // A box is walked row by row and clipped at the subresource's edges.
            for (uint32_t y = at.y; y < at.y + size.height && y < sub.heightInTiles; ++y)
                for (uint32_t x = at.x; x < at.x + size.width && x < sub.widthInTiles; ++x)
                    tiles.push_back(sub.startTileIndexInOverallResource + y * sub.widthInTiles + x);
            continue;
        }
        // Without a box the run wraps from row to row: in a subresource 4 tiles wide, x 3 and y 1
        // give tile 7, and the next is tile 8, the start of row 2.
        const uint32_t first = at.y * sub.widthInTiles + at.x;
        for (uint32_t k = 0; k < size.numTiles && first + k < sub.widthInTiles * sub.heightInTiles; ++k)
            tiles.push_back(sub.startTileIndexInOverallResource + first + k);
    }
    // The ranges hand out heap tiles in the same order.
    size_t next = 0;
    for (uint32_t r = 0; r < rangeCount && next < tiles.size(); ++r)
    {
        const uint32_t flags = rangeFlags != nullptr ? rangeFlags[r] : 0;
        // Without counts a range may take all the tiles still left.
        const uint32_t count = rangeTileCounts != nullptr ? rangeTileCounts[r] : static_cast<uint32_t>(tiles.size());
        const uint32_t start = heapStartOffsets != nullptr ? heapStartOffsets[r] : 0;
        for (uint32_t k = 0; k < count && next < tiles.size(); ++k, ++next)
        {
            const uint32_t tile = tiles[next];
            // A skipped tile keeps its earlier mapping, but k and next still advance, so later
            // tiles stay matched to their heap offsets.
            if ((flags & 2u) != 0) // skip
                continue;
            const bool none = (flags & 1u) != 0 || heap == nullptr;
            record.heaps[tile] = none ? nullptr : heap;
            // Bit 4 backs the whole range with the one heap tile at start; otherwise tiles follow
            // on, so start 10 and k 2 give heap tile 12.
            record.heapTiles[tile] = none ? 0 : ((flags & 4u) != 0 ? start : start + k);
        }
    }
}

// Null means either no mapping or not a tiled resource of the kit. heapTile is written only when
// the tile index is within the record.
d3d12::Heap* GetTileMapping(d3d12::Resource* resource, uint32_t tile, uint32_t* heapTile)
{
    const char* kind = LookupKind(resource);
    if (resource == nullptr || kind == nullptr || std::strcmp(kind, "Resource") != 0)
        return nullptr;
    const KitResource* own = static_cast<const KitResource*>(resource);
    if (own->tiled == nullptr || tile >= own->tiled->heaps.size())
        return nullptr;
    if (heapTile != nullptr)
        *heapTile = own->tiled->heapTiles[tile];
    return own->tiled->heaps[tile];
}

bool IsHeapResident(d3d12::Heap* heap)
{
    // The kind is compared before the cast, because resident exists only on the kit's own heap
    // class.
    const char* kind = LookupKind(heap);
    return heap != nullptr && kind != nullptr && std::strcmp(kind, "Heap") == 0 && static_cast<KitHeap*>(heap)->resident;
}

// Sets only the fields that differ for this profile; the others keep DeviceProfile's defaults.
DeviceProfile DiscreteTiledProfile()
{
    DeviceProfile profile;
    profile.uma = 0;
    profile.cacheCoherentUma = 0;
    profile.tiledResourcesTier = 2;
    profile.discreteAdapter = true;
    profile.emulateTiledResources = true;
    return profile;
}

void* KitBlob::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidBlob ? static_cast<d3d12::Blob*>(this) : nullptr;
}
} // namespace d3d12kit
