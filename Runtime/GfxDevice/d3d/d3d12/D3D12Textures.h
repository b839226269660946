#pragma once

// Textures of the Direct3D 12 device and its sampler descriptor cache.
//
// Each distinct sampler state is one descriptor of a CPU sampler heap,
// shared and counted between the textures that use it; an entry whose count
// reaches 0 keeps its descriptor until the cache goes. The cache holds the
// all-zero key (point, repeat) and four fixed slots (point clamp, bilinear
// clamp, point repeat, bilinear repeat) for its life. Grabs recorded on job
// threads take and drop references too, so the map is guarded by a lock
// (the project's spin lock, held exclusively: a lookup or the making of a
// new entry, taken once per lookup, the key hashed before it; a miss is
// rare, a few distinct states a game) and a drop is counted
// apart from the takes: takes are counted under the lock (no atomic
// read-modify-write), drops by one atomic step without it. An entry never
// moves or goes before the cache does, so a slot drops its reference
// through the entry it holds, without the lock or a second lookup.
//
// A texture is one committed resource with one shader-resource view and a
// sampler slot, kept in a record the texture id map finds by texture id.
// The first upload of an id makes the resource; later ones write the same
// resource again. Uploads go through the calling device's command list:
// each subresource is filled in upload memory at the footprint the device
// gives and copied with CopyTextureRegion. Block formats go up as block
// rows; formats whose upload format is R8G8B8A8_UNORM or B8G8R8A8_UNORM are
// converted to RGBA32 or BGRA32 by the image blitter; others are copied
// row by row.
//
// Threading: creation, deletion and SetTextureParams on the core device's
// thread; the sampler cache from any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/DenseHashMap.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/D3DTextureRecordPool.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"

class TextureIdMap;

namespace d3d12backend
{
class CopyContext;

class D3D12SamplerCache;

// One sampler state's descriptor and its count; it stays where it is until
// the cache goes.
struct SamplerEntry
{
    ViewDescriptor descriptor;
    // References taken (written only under the cache's lock) and dropped;
    // the count is their difference.
    std::atomic<uint64_t> taken{0};
    std::atomic<uint64_t> dropped{0};

    int32_t GetReferences() const
    {
        return static_cast<int32_t>(taken.load(std::memory_order_acquire) - dropped.load(std::memory_order_acquire));
    }
};

// A key and the descriptor it holds (a zero handle and no entry hold none).
struct SamplerSlot
{
    D3D12SamplerKey key = {};
    d3d12::CpuDescriptorHandle handle = {0};
    SamplerEntry* entry = nullptr;

    // Drops the held reference and takes the all-zero key's.
    void Init(D3D12SamplerCache& cache);
    // Drops the held reference and takes the key's.
    void Set(D3D12SamplerCache& cache, const D3D12SamplerKey& next);
    // Drops the held reference.
    void Clear(D3D12SamplerCache& cache);
};

class D3D12SamplerCache
{
public:
    explicit D3D12SamplerCache(d3d12::Device* device);
    ~D3D12SamplerCache();
    D3D12SamplerCache(const D3D12SamplerCache&) = delete;
    D3D12SamplerCache& operator=(const D3D12SamplerCache&) = delete;

    // The key's entry with one more reference (null when no descriptor
    // could be had, or for the two key words the map reserves: all bits
    // set, and all but the lowest, which MakeSamplerKey never makes).
    SamplerEntry* Acquire(const D3D12SamplerKey& key);
    // One reference less (never below 0); no lock, one atomic step. Takes
    // only grow, so a drop seen below them stays below them.
    static void Release(SamplerEntry& entry)
    {
        uint64_t dropped = entry.dropped.load(std::memory_order_relaxed);
        while (dropped < entry.taken.load(std::memory_order_relaxed) &&
               !entry.dropped.compare_exchange_weak(dropped, dropped + 1, std::memory_order_relaxed))
        {
        }
    }
    // The key's descriptor with one more reference (a null handle when no
    // descriptor could be had).
    d3d12::CpuDescriptorHandle GetOrCreateSampler(const D3D12SamplerKey& key);
    // The key's entry found and released.
    void DropReference(const D3D12SamplerKey& key);
    // The all-zero key's descriptor, held for the cache's life.
    d3d12::CpuDescriptorHandle GetDefaultSampler() const { return m_Default; }
    // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
    const SamplerSlot& GetFixedSlot(int32_t index) const { return m_Fixed[index]; }
    size_t GetEntryCount();
    // The key's count (-1 without an entry).
    int32_t GetReferenceCount(const D3D12SamplerKey& key);

private:
    static uint64_t KeyWord(const D3D12SamplerKey& key);
    SamplerEntry** Find(uint64_t word);

    d3d12::Device* m_Device;
    ViewDescriptorAllocator m_Allocator;
    // The entries in the order they were made (a deque: they never move).
    std::deque<SamplerEntry> m_Storage;
    dense_hash_map<uint64_t, SamplerEntry*> m_Entries;
    ReadWriteSpinLock m_Lock;
    d3d12::CpuDescriptorHandle m_Default = {0};
    SamplerSlot m_Fixed[4];
};

// The sampler key of the engine's texture parameters (filter 0 point,
// 1 bilinear, 2 trilinear; the first wrap mode; anisotropy; mip bias),
// keeping the comparison bit of `flags`.
D3D12SamplerKey MakeSamplerKey(int32_t filter, int32_t wrap, int32_t anisotropy, float mipBias, uint8_t flags);

// Allocation kinds of a texture record.
enum : uint8_t
{
    kTextureCommitted = 0,
    kTextureSplitMip = 1,
    kTextureSmallHeapSlot = 2,
    kTextureSparse = 4,
};

// Heaps of 64 KiB slots (pool L0 on a unified-memory adapter, else L1). A
// slot handle is the slot index in the high 16 bits and the heap record's
// index in the low 16 (-1 none); slots are handed out from the first heap
// with a free one, slot 0 first, and a freed slot is the next one its heap
// hands out. A new heap takes the first record whose heap is gone, else a
// new one.
class HeapSlotPool
{
public:
    static constexpr uint64_t kSlotBytes = 65536;

    HeapSlotPool(d3d12::Device* device, uint32_t slotsPerHeap, const char* name)
        : m_Device(device), m_SlotsPerHeap(slotsPerHeap), m_Name(name)
    {
    }
    ~HeapSlotPool() { ReleaseHeaps(); }
    HeapSlotPool(const HeapSlotPool&) = delete;
    HeapSlotPool& operator=(const HeapSlotPool&) = delete;

    int32_t AllocateSlot();
    void FreeSlot(int32_t handle);
    d3d12::Heap* GetHeap(int32_t handle) const;
    static uint64_t SlotOffset(int32_t handle) { return (uint64_t(uint32_t(handle)) >> 16) * kSlotBytes; }
    // The heap records (a trimmed one keeps its record with a null heap).
    size_t GetHeapCount() const { return m_Heaps.size(); }

protected:
    struct HeapRecord
    {
        d3d12::Heap* heap = nullptr;
        std::vector<uint8_t> freeSlots;
        uint32_t freeCount = 0;
    };
    void ReleaseHeaps();

    d3d12::Device* m_Device;
    uint32_t m_SlotsPerHeap;
    const char* m_Name;
    std::vector<HeapRecord> m_Heaps;
};

// Textures of at most 64 KiB in the slots of shared 1 MiB heaps; emptied
// heaps stay until Destroy.
class SmallTextureHeaps : public HeapSlotPool
{
public:
    static constexpr uint32_t kSlotsPerHeap = 16;

    explicit SmallTextureHeaps(d3d12::Device* device) : HeapSlotPool(device, kSlotsPerHeap, "SmallTextureHeap") {}

    d3d12::HResult CreatePlacedTexture(d3d12::Resource*& out, TextureID id, const d3d12::ResourceDesc& desc);
    void FreeTexture(TextureID id);
    void Destroy();
    // The texture's slot handle (-1 none).
    int32_t GetSlot(TextureID id) const;

private:
    std::map<TextureID, int32_t> m_Slots;
};

// 64 KiB tiles of sparse textures in shared 2 MiB heaps; a heap whose 32
// tiles are all free leaves through TrimEmptyHeaps (to the deferred
// release), its record kept.
class TileHeaps : public HeapSlotPool
{
public:
    static constexpr uint32_t kTilesPerHeap = 32;

    explicit TileHeaps(d3d12::Device* device) : HeapSlotPool(device, kTilesPerHeap, "TileHeap") {}

    int32_t AllocateTile() { return AllocateSlot(); }
    void FreeTile(int32_t handle) { FreeSlot(handle); }
    void TrimEmptyHeaps();
    void Destroy() { ReleaseHeaps(); }
};

// A large mipmapped 2D texture as a reserved resource: its most detailed
// mip in a heap of its own, the other mips (the packed ones included) in a
// second; the top-mip heap is evicted (the view clamped to mip 1) while the
// adapter is over its budget.
struct SplitMipTexture
{
    d3d12::ResourceDesc desc = {};
    d3d12::Heap* topMipHeap = nullptr;
    d3d12::Heap* otherMipsHeap = nullptr;
    // The top mip's tiles x 64 KiB, and its region in tiles.
    uint64_t topMipBytes = 0;
    d3d12::TileRegionSize topMipRegion = {};
    bool evicted = false;
};

// A sparse texture: a reserved resource whose 64 KiB tiles take slots of
// the tile heaps as they are filled.
struct SparseTextureInfo
{
    TextureID id = 0;
    // The resource's standard tile shape in texels.
    uint32_t tileWidth = 1;
    uint32_t tileHeight = 1;
    uint32_t tileDepth = 1;
    uint32_t dxgiFormat = 0;
    int32_t format = 0;
    d3d12::Resource* resource = nullptr;
    // The mips below a whole tile share the packed tail: `standardMips` is
    // the first of them, `packedTiles` the tail's tiles (0: no tail). The
    // tail is mapped and unmapped whole, its tile k under the key
    // (k, 0, standardMips), whichever of its mips is written.
    uint32_t standardMips = 0;
    uint32_t packedTiles = 0;
    // Mapped tiles: tile key -> tile-heap slot handle.
    std::map<uint64_t, int32_t> tiles;

    bool IsPackedMip(int32_t mip) const { return packedTiles != 0 && mip >= 0 && uint32_t(mip) >= standardMips; }
};

// Tile x from bit 40 up, tile y in bits 16 to 39, the mip in bits 0 to 15.
inline uint64_t SparseTileKey(uint32_t tileX, uint32_t tileY, uint32_t mip)
{
    return (uint64_t(tileX) << 40) | (uint64_t(tileY & 0xFFFFFFu) << 16) | uint64_t(mip & 0xFFFFu);
}

struct TextureRecordD3D12
{
    d3d12::Resource* resource = nullptr;
    ViewDescriptor shaderResourceView;
    ViewDescriptor unorderedAccessView;
    SamplerSlot sampler;
    void* surface = nullptr;
    uint8_t allocationKind = kTextureCommitted;
};

// The records, in the pool of blocks of 255 the Direct3D back ends share.
typedef D3DTextureRecordPool<TextureRecordD3D12> TextureRecordPool;

class D3D12TextureRegistry
{
public:
    D3D12TextureRegistry(d3d12::Device* device, ViewDescriptorAllocator& views, D3D12SamplerCache& samplers);
    ~D3D12TextureRegistry();
    D3D12TextureRegistry(const D3D12TextureRegistry&) = delete;
    D3D12TextureRegistry& operator=(const D3D12TextureRegistry&) = delete;

    // Makes the resource (a small-heap slot for at most 64 KiB, else a
    // split-mip texture when CanSplitTopMip, else committed; state
    // COPY_DEST with the submission object) and its view, and records it
    // under `id`; the HRESULT of the creation.
    d3d12::HResult CreateTextureResource(d3d12::Resource*& out, TextureID id, const d3d12::ResourceDesc& desc,
                                         uint32_t viewDimension);
    TextureRecordD3D12* Find(TextureID id);
    // Records a render surface's resource under `id` with a view of `view`
    // and the sampler of `samplerKey`; the record points back at `surface`
    // and Delete leaves the resource to it.
    TextureRecordD3D12* RegisterSurfaceTexture(TextureID id, d3d12::Resource* resource,
                                               const d3d12::ShaderResourceViewDesc& view,
                                               const D3D12SamplerKey& samplerKey, void* surface);
    // The resource to deferred release, the views back, the sampler's
    // reference dropped; an unknown id does nothing.
    void Delete(TextureID id);
    // The render surfaces whose textures are recorded here, in id order.
    std::vector<void*> GetRegisteredSurfaces() const;
    // Every record deleted as by Delete (sparse textures give their tiles
    // back); a render surface's record leaves its resource to the surface.
    void DeleteAll();
    uint32_t GetCount() const { return m_Count; }
    const TextureRecordPool& GetRecords() const { return m_Records; }
    D3D12SamplerCache& GetSamplers() { return m_Samplers; }
    SmallTextureHeaps& GetSmallTextureHeaps() { return m_SmallHeaps; }
    TileHeaps& GetTileHeaps() { return m_TileHeaps; }

    // Whether a texture of `desc` goes into two heaps: a tiled adapter that
    // is not unified memory, a 2D texture of more than one mip and at most
    // one slice, and a format the device reports tiled.
    bool CanSplitTopMip(const d3d12::ResourceDesc& desc) const;
    // The reserved resource, its two heaps and their tile mappings (on the
    // copy queue); the HRESULT (E_FAIL when it has no standard mips).
    d3d12::HResult CreateSplitMipTexture(d3d12::Resource*& out, TextureID id, const d3d12::ResourceDesc& desc);
    // Both heaps to the deferred release; the entry goes.
    void FreeSplitMipTexture(TextureID id);
    // Over the adapter's local budget: evicts top mips (in id order) until
    // the excess is covered, their views clamped to mip 1. Free memory of at
    // least the restore headroom: half of it brings evicted top mips back.
    // Nothing on a unified-memory adapter.
    void ApplyMemoryBudget();
    // The registry's step at the end of each frame.
    void EndFrame() { ApplyMemoryBudget(); }
    const std::map<TextureID, SplitMipTexture>& GetSplitMipTextures() const { return m_SplitMips; }

    // A reserved resource of `desc` (layout 64KB_UNDEFINED_SWIZZLE) for a
    // sparse texture of engine `format`, with its tile shape recorded, and
    // its record of allocation kind 4: also without a resource when the
    // format cannot be tiled or the creation failed (its view then views
    // nothing). The tile size in texels, {1, 1} for none.
    void CreateSparseTextureResource(TextureID id, const d3d12::ResourceDesc& desc, int32_t format,
                                     int32_t tileSize[2]);
    SparseTextureInfo* FindSparseTexture(TextureID id);
    // The tiles go back to their heaps, emptied heaps to the deferred
    // release, the entry goes; the resource stays with the record.
    void ReleaseSparseTexture(TextureID id);
    const std::map<TextureID, SparseTextureInfo>& GetSparseTextures() const { return m_SparseTextures; }
    uint32_t GetEvictedCount() const { return m_EvictedCount; }

private:
    void WriteSplitMipView(TextureID id, const SplitMipTexture& entry, uint32_t mostDetailedMip);
    // Evict or MakeResident with all heaps at once, then one at a time until
    // the first failure; the number handled, in order.
    size_t ChangeResidency(const std::vector<d3d12::Pageable*>& heaps, bool resident);

    TextureIdMap& Map();

    d3d12::Device* m_Device;
    ViewDescriptorAllocator& m_Views;
    D3D12SamplerCache& m_Samplers;
    SmallTextureHeaps m_SmallHeaps;
    TileHeaps m_TileHeaps;
    std::map<TextureID, SplitMipTexture> m_SplitMips;
    std::map<TextureID, SparseTextureInfo> m_SparseTextures;
    uint32_t m_EvictedCount = 0;
    TextureRecordPool m_Records;
    TextureIdMap* m_OwnMap = nullptr;
    uint32_t m_Count = 0;
    // The ids recorded, so that what is left can go with the registry.
    std::map<TextureID, TextureRecordD3D12*> m_Live;
};

// Fills up to `count` consecutive subresources of `resource` from the
// mips in `source` (`depth` images of `width` x `height` in engine
// `format` halving per mip, `sourceBytes` long) through `copy` at the
// device's footprints: one piece of upload memory for them all, then one
// copy each. The number filled: the mips the source holds whole, at most
// kMaxSubresourcesPerUpload (0 when none, or no upload memory could be
// had).
constexpr uint32_t kMaxSubresourcesPerUpload = 16;
uint32_t UploadTextureSubresources(CopyContext& copy, d3d12::Resource* resource, uint32_t firstSubresource,
                                   uint32_t count, const uint8_t* source, size_t sourceBytes, int32_t format,
                                   int32_t width, int32_t height, int32_t depth, uint32_t dxgiFormat);
// The same for a rectangle at (x, y) of mip `mip` (a pitch of the row bytes
// rounded up to 256).
bool UploadTextureRectangle(CopyContext& copy, d3d12::Resource* resource, uint32_t mip, int32_t x, int32_t y,
                            const uint8_t* source, size_t sourceBytes, int32_t format, int32_t width, int32_t height,
                            uint32_t dxgiFormat);
} // namespace d3d12backend
