/*
 * Creates, registers, uploads and deletes the D3D12 textures behind engine texture ids, together
 * with the samplers and heaps they use. CreateTextureResource picks the kind of memory and notes
 * it in the record, and Delete later uses that note to return the memory to where it came from.
 * Records are found through the id map, while m_Live tells which of them this registry made.
 * Textures whose top mip has its own heap can lose that mip under memory pressure and regain it
 * later through ApplyMemoryBudget. Samplers are shared by key and counted, and uploads go through
 * memory allocated from the copy context.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace d3d12backend
{
namespace
{
// The identity mapping: three bits per channel, where 0x688 reads 3, 2, 1, 0 from alpha down to
// red, plus the bit D3D12 wants set in every mapping.
constexpr uint32_t kDefaultComponentMapping = 0x1688;
// D3D12 requires texture data in an upload buffer to start at a multiple of 512 bytes.
constexpr uint32_t kTextureDataPlacementAlignment = 512;
constexpr uint32_t kDxgiR8G8B8A8Unorm = 28;
constexpr uint32_t kDxgiR8G8B8A8UnormSrgb = 29;
constexpr uint32_t kSrvDimensionTexture2DArray = 5;
constexpr uint32_t kSrvDimensionTextureCubeArray = 10;
// The sampler map's empty and deleted key words (all bits set but the
// lowest, and all bits set): a NaN mip bias with anisotropy 255.
constexpr uint64_t kReservedKeyWord = ~uint64_t{0} - 1;

// Relies on the block formats being consecutive in the engine's enumeration: a format inserted
// inside either range would count as a block format.
bool IsBlockFormat(int32_t format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatBC6H && format <= kTexFormatBC5);
}
} // namespace

// --- Samplers ------------------------------------------------------------------------

void SamplerSlot::Init(D3D12SamplerCache& cache)
{
    // Gives the slot the sampler of the default key. Set clears first, so the entry pointer must
    // already be null or valid.
    Set(cache, {});
}

// The old reference is given back before the new one is taken. Setting the same key again is fine,
// because the cache keeps an entry and its descriptor until it is destroyed, whatever the count.
void SamplerSlot::Set(D3D12SamplerCache& cache, const D3D12SamplerKey& next)
{
    Clear(cache);
    key = next;
    entry = cache.Acquire(key);
    handle = entry != nullptr ? entry->descriptor.handle : d3d12::CpuDescriptorHandle{0};
}

// Clearing twice does no harm, as the entry is null after the first time. The key is left as it
// was.
void SamplerSlot::Clear(D3D12SamplerCache&)
{
    if (entry != nullptr)
        D3D12SamplerCache::Release(*entry);
    entry = nullptr;
    handle = {0};
}

D3D12SamplerCache::D3D12SamplerCache(d3d12::Device* device)
    : m_Device(device), m_Allocator(device, d3d12::kDescriptorHeapSampler, 0),
      m_Entries(kReservedKeyWord, kReservedKeyWord + 1, 64, kMemGfxDevice)
{
    // This reference on the default key is held for the cache's lifetime and given back by
    // DropReference in the destructor.
    m_Default = GetOrCreateSampler({});
    const D3D12SamplerKey fixed[4] = {{0.0f, 0, 1, 0, 0}, {0.0f, 1, 1, 0, 0}, {0.0f, 0, 0, 0, 0}, {0.0f, 1, 0, 0, 0}};
    for (int32_t i = 0; i < 4; ++i)
    {
        m_Fixed[i].Init(*this);
        m_Fixed[i].Set(*this, fixed[i]);
    }
}

D3D12SamplerCache::~D3D12SamplerCache()
{
    // The slots point into m_Storage, so they let go before the descriptors are freed.
    for (SamplerSlot& slot : m_Fixed)
        slot.Clear(*this);
    DropReference({});
    m_Default = {0};
    for (SamplerEntry& entry : m_Storage)
        m_Allocator.Free(entry.descriptor);
}

// Keys are compared by their bytes, so the key must fit in eight bytes and the rest of the word
// stays zero. The mip bias counts by its bit pattern: 0.0 and -0.0 give two different samplers.
uint64_t D3D12SamplerCache::KeyWord(const D3D12SamplerKey& key)
{
    uint64_t word = 0;
    std::memcpy(&word, &key, sizeof key);
    return word;
}

SamplerEntry** D3D12SamplerCache::Find(uint64_t word)
{
    ReadWriteSpinLock::ExclusiveLock lock(m_Lock);
    return m_Entries.find(word);
}

// Lookup and creation happen under one exclusive lock, so two threads asking for the same new key
// cannot create it twice. Each success adds one reference that the caller must give back; null
// means a reserved key, no descriptor or no device.
SamplerEntry* D3D12SamplerCache::Acquire(const D3D12SamplerKey& key)
{
    const uint64_t word = KeyWord(key);
    // The map uses these two words to mark empty and deleted places, so storing them as keys would
    // corrupt it.
    if (word >= kReservedKeyWord)
        return nullptr;
    // Hashed before the lock is taken, to hold it for less time.
    const size_t hash = DenseIntegerHash()(word);
    ReadWriteSpinLock::ExclusiveLock lock(m_Lock);
    if (SamplerEntry** found = m_Entries.find(word, hash))
    {
        // Only holders of the lock write the takes: a plain increment.
        SamplerEntry& entry = **found;
        entry.taken.store(entry.taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return &entry;
    }
    ViewDescriptor descriptor = m_Allocator.Allocate();
    if (descriptor.handle.ptr == 0 || m_Device == nullptr)
        return nullptr;
    const d3d12::SamplerDesc desc = BuildSamplerDesc(key);
    m_Device->CreateSampler(&desc, descriptor.handle);
    // The map and the sampler slots keep this entry's address, so m_Storage must be a container
    // that leaves its elements in place when it grows.
    SamplerEntry& entry = m_Storage.emplace_back();
    entry.descriptor = descriptor;
    entry.taken.store(1, std::memory_order_relaxed);
    // Inserted last, so the map holds only entries with a finished sampler and a count of 1.
    m_Entries.insert(word, &entry);
    return &entry;
}

// The handle comes with a reference, as from Acquire, although no entry is returned: the caller
// gives it back by key through DropReference. A zero handle means that none was taken.
d3d12::CpuDescriptorHandle D3D12SamplerCache::GetOrCreateSampler(const D3D12SamplerKey& key)
{
    SamplerEntry* entry = Acquire(key);
    return entry != nullptr ? entry->descriptor.handle : d3d12::CpuDescriptorHandle{0};
}

void D3D12SamplerCache::DropReference(const D3D12SamplerKey& key)
{
    if (SamplerEntry** found = Find(KeyWord(key)))
        Release(**found);
}

size_t D3D12SamplerCache::GetEntryCount()
{
    ReadWriteSpinLock::ExclusiveLock lock(m_Lock);
    return m_Entries.size();
}

// Gives -1 for a key the cache does not know, which sets it apart from a known sampler with no
// references left.
int32_t D3D12SamplerCache::GetReferenceCount(const D3D12SamplerKey& key)
{
    SamplerEntry** found = Find(KeyWord(key));
    return found != nullptr ? (*found)->GetReferences() : -1;
}

// Normalises the values so that equivalent settings share one sampler: negative filter and wrap
// modes become 0, anisotropy 40 becomes 16, and only bit 1 of the flags is kept, so flags 7 and 2
// give the same key.
D3D12SamplerKey MakeSamplerKey(int32_t filter, int32_t wrap, int32_t anisotropy, float mipBias, uint8_t flags)
{
    D3D12SamplerKey key = {};
    key.mipBias = mipBias;
    key.filterMode = static_cast<uint8_t>(filter < 0 ? 0 : filter);
    key.wrapMode = static_cast<uint8_t>(wrap < 0 ? 0 : wrap);
    key.anisoLevel = static_cast<uint8_t>(anisotropy < 0 ? 0 : anisotropy > 16 ? 16 : anisotropy);
    key.flags = static_cast<uint8_t>(flags & 2);
    return key;
}

// --- Slot heaps ------------------------------------------------------------------------

int32_t HeapSlotPool::AllocateSlot()
{
    // A handle packs the slot into the upper half and the heap's index into the lower 16 bits:
    // slot 3 of heap 2 is 0x00030002. Negative values are left for failure. Trimmed records have
    // no heap but a full free count, hence the null test.
    for (size_t index = 0; index < m_Heaps.size(); ++index)
    {
        HeapRecord& record = m_Heaps[index];
        if (record.heap != nullptr && record.freeCount > 0)
            return static_cast<int32_t>((uint32_t(record.freeSlots[--record.freeCount]) << 16) | uint32_t(index));
    }
    if (m_Device == nullptr)
        return -1;
    // With unified memory there is only pool L0; a discrete adapter's video memory is L1.
    const bool unified = GetGraphicsCaps().d3d12UnifiedMemory;
    d3d12::HeapDesc desc = {};
    desc.sizeInBytes = kSlotBytes * m_SlotsPerHeap;
    desc.properties = {d3d12::kHeapTypeCustom, d3d12::kCpuPageNotAvailable,
                       unified ? d3d12::kMemoryPoolL0 : d3d12::kMemoryPoolL1, 0, 0};
    desc.alignment = kSlotBytes;
    // The heap accepts only textures that are neither render targets nor depth buffers, since
    // adapters of the lowest heap tier cannot mix resource categories in one heap.
    desc.flags = d3d12::kHeapFlagDenyBuffers | d3d12::kHeapFlagDenyRtDsTextures;
    void* made = nullptr;
    if (!d3d12::Succeeded(m_Device->CreateHeap(&desc, d3d12::kIidHeap, &made)) || made == nullptr)
        return -1;
    HeapRecord record;
    record.heap = static_cast<d3d12::Heap*>(made);
    SetD3D12ObjectName(record.heap, m_Name);
    record.freeSlots.resize(m_SlotsPerHeap);
    // The free list is a stack taken from its end, so it is filled backwards: four slots are
    // stored as 3, 2, 1, 0 and slot 0 goes out first. Slot numbers are kept in bytes, so a heap
    // can have at most 256 slots.
    for (uint32_t slot = 0; slot < m_SlotsPerHeap; ++slot)
        record.freeSlots[slot] = static_cast<uint8_t>(m_SlotsPerHeap - 1 - slot);
    record.freeCount = m_SlotsPerHeap;
    size_t index = 0;
    // The record of a trimmed heap is reused before the list grows. Records are not moved or
    // erased one by one, because live handles hold their index.
    while (index < m_Heaps.size() && m_Heaps[index].heap != nullptr)
        ++index;
    if (index == m_Heaps.size())
        m_Heaps.push_back(record);
    else
        m_Heaps[index] = record;
    HeapRecord& placed = m_Heaps[index];
    return static_cast<int32_t>((uint32_t(placed.freeSlots[--placed.freeCount]) << 16) | uint32_t(index));
}

// Negative handles, unknown heaps and heaps that are already full are ignored; the last test also
// keeps the write inside the free list. The handle must be one that AllocateSlot returned and that
// has not been freed since.
void HeapSlotPool::FreeSlot(int32_t handle)
{
    const uint32_t index = uint32_t(handle) & 0xFFFFu;
    if (handle < 0 || index >= m_Heaps.size() || m_Heaps[index].freeCount >= m_SlotsPerHeap)
        return;
    HeapRecord& record = m_Heaps[index];
    record.freeSlots[record.freeCount++] = static_cast<uint8_t>(uint32_t(handle) >> 16);
}

d3d12::Heap* HeapSlotPool::GetHeap(int32_t handle) const
{
    const uint32_t index = uint32_t(handle) & 0xFFFFu;
    return handle >= 0 && index < m_Heaps.size() ? m_Heaps[index].heap : nullptr;
}

// Releases at once and forgets the records, so handles given out earlier mean nothing afterwards
// and the GPU must be done with the heaps.
void HeapSlotPool::ReleaseHeaps()
{
    for (HeapRecord& record : m_Heaps)
        d3d12::ReleaseAndNull(record.heap);
    m_Heaps.clear();
}

// Gives back heaps whose slots are all free. The record stays in the list without a heap, so the
// indices inside other handles remain right and AllocateSlot can refill it.
void TileHeaps::TrimEmptyHeaps()
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    for (HeapRecord& record : m_Heaps)
    {
        if (record.heap == nullptr || record.freeCount != m_SlotsPerHeap)
            continue;
        // Commands already recorded may still use the heap, so with a device its release waits for
        // the frame.
        if (core != nullptr)
            core->ReleaseAfterFrame(record.heap);
        else
            record.heap->Release();
        record.heap = nullptr;
    }
}

// --- Small-texture heaps ---------------------------------------------------------------

d3d12::HResult SmallTextureHeaps::CreatePlacedTexture(d3d12::Resource*& out, TextureID id,
                                                      const d3d12::ResourceDesc& desc)
{
    out = nullptr;
    const int32_t handle = AllocateSlot();
    // No slot means no heap could be made either. The caller sees a failure code and a null
    // resource and falls back to a committed one.
    if (handle < 0)
        return d3d12::HResult(0x80004005);
    void* made = nullptr;
    const d3d12::HResult hr = m_Device->CreatePlacedResource(GetHeap(handle), SlotOffset(handle), &desc,
                                                             d3d12::kStateCommon, nullptr, d3d12::kIidResource, &made);
    // The slot goes back when placing fails. A success code without an object is turned into a
    // failure, so the code and the pointer agree.
    if (!d3d12::Succeeded(hr) || made == nullptr)
    {
        FreeSlot(handle);
        return d3d12::Succeeded(hr) ? d3d12::HResult(0x80004005) : hr;
    }
    out = static_cast<d3d12::Resource*>(made);
    // Remembered by id, because FreeTexture is given nothing else to find the slot by.
    m_Slots[id] = handle;
    return hr;
}

void SmallTextureHeaps::FreeTexture(TextureID id)
{
    auto found = m_Slots.find(id);
    if (found == m_Slots.end())
        return;
    FreeSlot(found->second);
    m_Slots.erase(found);
}

int32_t SmallTextureHeaps::GetSlot(TextureID id) const
{
    auto found = m_Slots.find(id);
    return found != m_Slots.end() ? found->second : -1;
}

// Slots still handed out are dropped with the heaps, so no texture placed in them may be in use
// any more.
void SmallTextureHeaps::Destroy()
{
    ReleaseHeaps();
    m_Slots.clear();
}

// --- The registry ----------------------------------------------------------------------

D3D12TextureRegistry::D3D12TextureRegistry(d3d12::Device* device, ViewDescriptorAllocator& views,
                                           D3D12SamplerCache& samplers)
    : m_Device(device), m_Views(views), m_Samplers(samplers), m_SmallHeaps(device), m_TileHeaps(device)
{
    // The process's map when the device layer made one, else our own.
    if (GetTextureIdMap() == nullptr)
        m_OwnMap = ORVEX_NEW(TextureIdMap, kMemGfxDevice);
}

D3D12TextureRegistry::~D3D12TextureRegistry()
{
    // The order matters: DeleteAll looks records up through Map(), so our own map is deleted last.
    // The loop between them releases heaps of split textures that DeleteAll did not reach, for
    // example those whose record had left the id map.
    DeleteAll();
    for (auto& entry : m_SplitMips)
        for (d3d12::Heap* heap : {entry.second.topMipHeap, entry.second.otherMipsHeap})
            if (heap != nullptr)
                heap->Release();
    ORVEX_DELETE(m_OwnMap, kMemGfxDevice);
}

// Our own map is preferred when it exists, so a process map installed later does not make this
// registry lose the ids it has already stored.
TextureIdMap& D3D12TextureRegistry::Map()
{
    return m_OwnMap != nullptr ? *m_OwnMap : *GetTextureIdMap();
}

// The cast is unchecked: records under these ids must have been entered as TextureRecordD3D12.
TextureRecordD3D12* D3D12TextureRegistry::Find(TextureID id)
{
    return static_cast<TextureRecordD3D12*>(Map().Find(id));
}

d3d12::HResult D3D12TextureRegistry::CreateTextureResource(d3d12::Resource*& out, TextureID id,
                                                           const d3d12::ResourceDesc& desc, uint32_t viewDimension)
{
    out = nullptr;
    if (m_Device == nullptr)
        return d3d12::HResult(0x80004005);
    // At most 64 KiB: a slot of the small-texture heaps; otherwise (or when
    // no slot could be had) a committed resource.
    const d3d12::ResourceAllocationInfo info = m_Device->GetResourceAllocationInfo(0, 1, &desc);
    uint8_t kind = kTextureCommitted;
    d3d12::HResult hr = d3d12::HResult(0x80004005);
    // The size decides first: a 128 x 128 RGBA8 texture with one mip takes 65536 bytes and just
    // fits a slot, while a 256 x 256 one does not and is tested for a split top mip.
    if (info.sizeInBytes <= SmallTextureHeaps::kSlotBytes)
    {
        hr = m_SmallHeaps.CreatePlacedTexture(out, id, desc);
        kind = kTextureSmallHeapSlot;
    }
    else if (CanSplitTopMip(desc))
    {
        hr = CreateSplitMipTexture(out, id, desc);
        kind = kTextureSplitMip;
    }
    // Also reached when the slot or the split texture failed. The kind is then set back, so that
    // Delete does not look for a slot or heaps this texture does not have.
    if (out == nullptr)
    {
        kind = kTextureCommitted;
        const d3d12::HeapProperties heap = ChooseDefaultHeap(desc, d3d12::kHeapTypeDefault, m_Device, GetDXGIAdapter(),
                                                             GetD3D12MemorySettings().budgetHeadroom);
        void* made = nullptr;
        hr = m_Device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateCommon, nullptr,
                                               d3d12::kIidResource, &made);
        if (!d3d12::Succeeded(hr) || made == nullptr)
            return d3d12::Succeeded(hr) ? d3d12::HResult(0x80004005) : hr;
        out = static_cast<d3d12::Resource*>(made);
    }
    // The texture is created in COMMON, but D3D12 promotes that state implicitly at the first copy
    // into it. Recording COPY_DEST therefore lets the first upload go without a barrier.
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->GetSubmissionQueue().SetResourceState(out, kD3D12StateCopyDest);

    d3d12::ShaderResourceViewDesc view;
    std::memset(&view, 0, sizeof view);
    view.format = GetShaderResourceViewFormat(desc.format);
    view.viewDimension = viewDimension;
    view.shader4ComponentMapping = kDefaultComponentMapping;
    // Every form keeps the mip count in the same place; arrays add their
    // slices, cube arrays their cubes.
    view.texture2D.mipLevels = desc.mipLevels;
    // A cube array counts whole cubes of six faces, so 12 slices become 2 cubes.
    if (viewDimension == kSrvDimensionTexture2DArray)
        view.texture2DArray.arraySize = desc.depthOrArraySize;
    else if (viewDimension == kSrvDimensionTextureCubeArray)
        view.textureCubeArray.numCubes = desc.depthOrArraySize / 6u;
    // Nothing here deletes an earlier texture of this id, so the caller must have done so;
    // otherwise its record would be replaced without being released.
    TextureRecordD3D12* record = m_Records.Allocate();
    record->resource = out;
    record->shaderResourceView = m_Views.Allocate();
    if (record->shaderResourceView.handle.ptr != 0)
        m_Device->CreateShaderResourceView(out, &view, record->shaderResourceView.handle);
    record->sampler.Init(m_Samplers);
    record->allocationKind = kind;
    // The id map serves lookups, and m_Live lists what this registry has to delete. Both must hold
    // the record, as DeleteAll compares them.
    Map().Update(id, record);
    m_Live[id] = record;
    ++m_Count;
    return hr;
}

TextureRecordD3D12* D3D12TextureRegistry::RegisterSurfaceTexture(TextureID id, d3d12::Resource* resource,
                                                                 const d3d12::ShaderResourceViewDesc& view,
                                                                 const D3D12SamplerKey& samplerKey, void* surface)
{
    // Registering an id again replaces its texture, so a surface can be given a new resource under
    // the same id.
    Delete(id);
    TextureRecordD3D12* record = m_Records.Allocate();
    record->resource = resource;
    // A non-null surface marks the resource as borrowed, and Delete then leaves it alone. The
    // committed kind set below keeps Delete away from slots and heaps.
    record->surface = surface;
    record->shaderResourceView = m_Views.Allocate();
    if (record->shaderResourceView.handle.ptr != 0 && m_Device != nullptr && resource != nullptr)
        m_Device->CreateShaderResourceView(resource, &view, record->shaderResourceView.handle);
    record->sampler.Set(m_Samplers, samplerKey);
    record->allocationKind = kTextureCommitted;
    Map().Update(id, record);
    m_Live[id] = record;
    ++m_Count;
    return record;
}

// Undoes what the creating methods did and does nothing for an unknown id. The record is taken out
// of the id map and m_Live before it is freed, so no lookup can return a freed record.
void D3D12TextureRegistry::Delete(TextureID id)
{
    TextureRecordD3D12* record = Find(id);
    if (record == nullptr)
        return;
    // A render surface's texture shares the surface's resource, which the
    // surface releases itself.
    if (record->resource != nullptr && record->surface == nullptr)
    {
        ReleaseAfterFrameOrNow(record->resource);
    }
    // A null chunk means that no descriptor was allocated, so there is nothing to give back.
    if (record->shaderResourceView.chunk != nullptr)
        m_Views.Free(record->shaderResourceView);
    if (record->unorderedAccessView.chunk != nullptr)
        m_Views.Free(record->unorderedAccessView);
    if (record->allocationKind == kTextureSmallHeapSlot)
        m_SmallHeaps.FreeTexture(id);
    else if (record->allocationKind == kTextureSplitMip)
        FreeSplitMipTexture(id);
    else if (record->allocationKind == kTextureSparse)
        ReleaseSparseTexture(id);
    // Gives the sampler reference back, without which the shared entry's count would stay too
    // high.
    record->sampler.Clear(m_Samplers);
    Map().Remove(id);
    m_Live.erase(id);
    m_Records.Free(record);
    --m_Count;
}

std::vector<void*> D3D12TextureRegistry::GetRegisteredSurfaces() const
{
    std::vector<void*> surfaces;
    for (const auto& entry : m_Live)
        if (entry.second->surface != nullptr)
            surfaces.push_back(entry.second->surface);
    return surfaces;
}

void D3D12TextureRegistry::DeleteAll()
{
    while (!m_Live.empty())
    {
        // Copied, not referenced, because Delete erases the very element it came from.
        const TextureID id = m_Live.begin()->first;
        // Only records still in the id map are this registry's to delete.
        if (Find(id) != m_Live.begin()->second)
        {
            m_Live.erase(m_Live.begin());
            continue;
        }
        Delete(id);
    }
}

// --- Split mips and the budget ----------------------------------------------------------

namespace
{
constexpr uint32_t kSrvDimensionTexture2D = 4;
constexpr uint32_t kFormatYUY2 = 107;
constexpr uint32_t kFormatRGBA8Uint = 30;

// Fixed to pool L1, a discrete adapter's video memory. That suits split mips because
// CanSplitTopMip turns down unified memory.
d3d12::HeapDesc TileHeapDesc(uint64_t tiles)
{
    d3d12::HeapDesc desc = {};
    desc.sizeInBytes = tiles * HeapSlotPool::kSlotBytes;
    desc.properties = {d3d12::kHeapTypeCustom, d3d12::kCpuPageNotAvailable, d3d12::kMemoryPoolL1, 0, 0};
    desc.flags = d3d12::kHeapFlagDenyBuffers | d3d12::kHeapFlagDenyRtDsTextures;
    return desc;
}

// Prefers the copy queue, so that mapping tiles does not occupy the direct queue; without one the
// direct queue does the work.
d3d12::CommandQueue* TileMappingQueue()
{
    d3d12::CommandQueue* copy = GetD3D12CopyQueue();
    return copy != nullptr ? copy : GetD3D12DirectQueue();
}
} // namespace

// Splitting pays only when the top mip can leave video memory and a smaller one can stand in. So
// it takes a single 2D image with at least two mips, memory that is not unified, and a format the
// device can tile.
bool D3D12TextureRegistry::CanSplitTopMip(const d3d12::ResourceDesc& desc) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Device == nullptr || !caps.d3d12TiledResources || caps.d3d12UnifiedMemory ||
        desc.dimension != d3d12::kDimensionTexture2D || desc.mipLevels <= 1 || desc.depthOrArraySize >= 2)
        return false;
    d3d12::FeatureDataFormatSupport support = {};
    support.format = desc.format;
    return d3d12::Succeeded(m_Device->CheckFeatureSupport(d3d12::kFeatureFormatSupport, &support, sizeof support)) &&
           (support.support2 & d3d12::kFormatSupport2Tiled) != 0;
}

d3d12::HResult D3D12TextureRegistry::CreateSplitMipTexture(d3d12::Resource*& out, TextureID id,
                                                           const d3d12::ResourceDesc& desc)
{
    out = nullptr;
    d3d12::ResourceDesc tiled = desc;
    // D3D12 accepts reserved resources only in this layout.
    tiled.layout = d3d12::kLayout64KbUndefinedSwizzle;
    void* made = nullptr;
    d3d12::HResult hr = m_Device->CreateReservedResource(&tiled, d3d12::kStateCommon, nullptr, d3d12::kIidResource,
                                                         &made);
    if (!d3d12::Succeeded(hr) || made == nullptr)
        return d3d12::Succeeded(hr) ? d3d12::kFail : hr;
    d3d12::Resource* resource = static_cast<d3d12::Resource*>(made);
    std::vector<d3d12::SubresourceTiling> tilings(desc.mipLevels);
    uint32_t totalTiles = 0;
    uint32_t count = desc.mipLevels;
    d3d12::PackedMipInfo packed = {};
    d3d12::TileShape shape = {};
    m_Device->GetResourceTiling(resource, &totalTiles, &packed, &shape, &count, 0, tilings.data());
    // With no standard mip, mip 0 itself lies in the packed tail and cannot have a heap of its
    // own. The failure makes CreateTextureResource use a committed resource.
    if (packed.numStandardMips == 0 || count == 0)
    {
        resource->Release();
        return d3d12::kFail;
    }
    SplitMipTexture entry;
    entry.desc = desc;
    const d3d12::SubresourceTiling& top = tilings[0];
    // An RGBA8 tile covers 128 x 128 texels, so a 1024 x 1024 top mip has 8 x 8 x 1 = 64 tiles and
    // takes 4 MiB. That is the amount an eviction frees.
    const uint32_t topTiles = top.widthInTiles * top.heightInTiles * top.depthInTiles;
    entry.topMipRegion = {topTiles, 1, top.widthInTiles, top.heightInTiles, top.depthInTiles};
    entry.topMipBytes = uint64_t(topTiles) * HeapSlotPool::kSlotBytes;
    // The top mip gets a heap to itself, because residency is changed for whole heaps: evicting
    // this one leaves the smaller mips usable.
    const d3d12::HeapDesc topDesc = TileHeapDesc(topTiles);
    made = nullptr;
    hr = m_Device->CreateHeap(&topDesc, d3d12::kIidHeap, &made);
    if (!d3d12::Succeeded(hr) || made == nullptr)
    {
        resource->Release();
        return d3d12::Succeeded(hr) ? d3d12::kFail : hr;
    }
    entry.topMipHeap = static_cast<d3d12::Heap*>(made);
    d3d12::CommandQueue* queue = TileMappingQueue();
    const d3d12::TiledResourceCoordinate origin = {0, 0, 0, 0};
    const uint32_t zero = 0;
    // Maps the whole mip to the heap's tiles in order, starting at tile 0.
    if (queue != nullptr)
        queue->UpdateTileMappings(resource, 1, &origin, &entry.topMipRegion, entry.topMipHeap, 1, nullptr, &zero,
                                  &topTiles, 0);

    // The other mips: one region per standard mip, then the packed ones.
    std::vector<d3d12::TiledResourceCoordinate> coordinates;
    std::vector<d3d12::TileRegionSize> sizes;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> counts;
    uint32_t tiles = 0;
    // The starts are running offsets into the shared heap. For a 1024 x 1024 RGBA8 texture, mips
    // 1, 2 and 3 need 16, 4 and 1 tiles and start at 0, 16 and 20; the packed mips start at 21.
    // The test against count keeps the index within the tilings that were filled in.
    for (uint32_t mip = 1; mip < packed.numStandardMips && mip < count; ++mip)
    {
        const d3d12::SubresourceTiling& t = tilings[mip];
        const uint32_t n = t.widthInTiles * t.heightInTiles * t.depthInTiles;
        coordinates.push_back({0, 0, 0, mip});
        sizes.push_back({n, 1, t.widthInTiles, t.heightInTiles, t.depthInTiles});
        starts.push_back(tiles);
        counts.push_back(n);
        tiles += n;
    }
    // The packed mips share tiles and have no box of their own, so they form one region named by
    // the first packed mip, with only a tile count.
    if (packed.numPackedMips > 0 && packed.numTilesForPackedMips > 0)
    {
        coordinates.push_back({0, 0, 0, packed.numStandardMips});
        sizes.push_back({packed.numTilesForPackedMips, 0, 0, 0, 0});
        starts.push_back(tiles);
        counts.push_back(packed.numTilesForPackedMips);
        tiles += packed.numTilesForPackedMips;
    }
    if (tiles > 0)
    {
        const d3d12::HeapDesc otherDesc = TileHeapDesc(tiles);
        made = nullptr;
        hr = m_Device->CreateHeap(&otherDesc, d3d12::kIidHeap, &made);
        // Entered in m_SplitMips only at the end, so a failure here has just the first heap and
        // the resource to undo.
        if (!d3d12::Succeeded(hr) || made == nullptr)
        {
            entry.topMipHeap->Release();
            resource->Release();
            return d3d12::Succeeded(hr) ? d3d12::kFail : hr;
        }
        entry.otherMipsHeap = static_cast<d3d12::Heap*>(made);
        if (queue != nullptr)
            queue->UpdateTileMappings(resource, static_cast<uint32_t>(coordinates.size()), coordinates.data(),
                                      sizes.data(), entry.otherMipsHeap, static_cast<uint32_t>(counts.size()),
                                      nullptr, starts.data(), counts.data(), 0);
    }
    m_SplitMips[id] = entry;
    out = resource;
    return hr;
}

// The record's resource is released by Delete; this frees only the two heaps and the entry.
void D3D12TextureRegistry::FreeSplitMipTexture(TextureID id)
{
    auto found = m_SplitMips.find(id);
    if (found == m_SplitMips.end())
        return;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    for (d3d12::Heap* heap : {found->second.topMipHeap, found->second.otherMipsHeap})
    {
        if (heap == nullptr)
            continue;
        if (core != nullptr)
            core->ReleaseAfterFrame(heap);
        else
            heap->Release();
    }
    // Keeps the count equal to the number of evicted entries still in the map; ApplyMemoryBudget
    // relies on it to know whether anything is left to evict or restore.
    if (found->second.evicted && m_EvictedCount > 0)
        --m_EvictedCount;
    m_SplitMips.erase(found);
}

// Rewrites the texture's view in place under the same descriptor handle, starting at mip 1 after
// an eviction and at mip 0 after a restore. A texture without a record, resource or descriptor is
// skipped.
void D3D12TextureRegistry::WriteSplitMipView(TextureID id, const SplitMipTexture& entry, uint32_t mostDetailedMip)
{
    TextureRecordD3D12* record = Find(id);
    if (record == nullptr || record->resource == nullptr || record->shaderResourceView.handle.ptr == 0)
        return;
    d3d12::ShaderResourceViewDesc view;
    std::memset(&view, 0, sizeof view);
    // A YUY2 texture has no view in its own format and is read as raw RGBA8 integers.
    view.format = entry.desc.format == kFormatYUY2 ? kFormatRGBA8Uint : GetShaderResourceViewFormat(entry.desc.format);
    view.viewDimension = kSrvDimensionTexture2D;
    view.shader4ComponentMapping = kDefaultComponentMapping;
    view.texture2D.mostDetailedMip = mostDetailedMip;
    // All bits set asks D3D12 for every mip from the most detailed one to the last. The clamp
    // below also keeps sampling from going above that mip.
    view.texture2D.mipLevels = 0xFFFFFFFFu;
    view.texture2D.resourceMinLodClamp = static_cast<float>(mostDetailedMip);
    m_Device->CreateShaderResourceView(record->resource, &view, record->shaderResourceView.handle);
}

// Tries all heaps in one call and, if that fails, one after another up to the first failure. The
// result counts heaps from the front of the list: with five heaps of which the third fails it is
// 2, and callers treat exactly the first two as changed.
size_t D3D12TextureRegistry::ChangeResidency(const std::vector<d3d12::Pageable*>& heaps, bool resident)
{
    const auto change = [this, resident](uint32_t count, d3d12::Pageable* const* objects)
    { return resident ? m_Device->MakeResident(count, objects) : m_Device->Evict(count, objects); };
    if (d3d12::Succeeded(change(static_cast<uint32_t>(heaps.size()), heaps.data())))
        return heaps.size();
    size_t done = 0;
    while (done < heaps.size() && d3d12::Succeeded(change(1, &heaps[done])))
        ++done;
    return done;
}

// Moves top mips out of video memory when usage exceeds the budget and back in when there is room.
// One call does one or the other, never both. Unified memory is left out, as eviction would gain
// nothing there.
void D3D12TextureRegistry::ApplyMemoryBudget()
{
    d3d11::DxgiAdapter3* adapter = GetDXGIAdapter();
    if (m_SplitMips.empty() || m_Device == nullptr || adapter == nullptr || GetGraphicsCaps().d3d12UnifiedMemory)
        return;
    d3d11::VideoMemoryInfo memory;
    if (!d3d11::Succeeded(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &memory)))
        return;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    std::vector<std::pair<TextureID, SplitMipTexture*>> listed;
    std::vector<d3d12::Pageable*> heaps;
    const d3d12::TiledResourceCoordinate origin = {0, 0, 0, 0};
    if (memory.currentUsage > memory.budget && m_EvictedCount < m_SplitMips.size())
    {
        // Evicts until the excess is covered. With a usage of 1100 MiB, a budget of 1000 and top
        // mips of 64 MiB, the excess goes 100, 36, -28, so two textures lose their top mip.
        int64_t excess = static_cast<int64_t>(memory.currentUsage - memory.budget);
        for (auto& [id, entry] : m_SplitMips)
        {
            if (excess <= 0)
                break;
            if (entry.evicted || entry.topMipHeap == nullptr)
                continue;
            if (core != nullptr)
                core->UnbindTexture(id);
            // The two lists grow together, so index i means the same texture in both and the count
            // from ChangeResidency applies to either. The entry pointers stay valid because
            // m_SplitMips is not changed in between.
            listed.push_back({id, &entry});
            heaps.push_back(entry.topMipHeap);
            excess -= static_cast<int64_t>(entry.topMipBytes);
        }
        if (listed.empty())
            return;
        // Nothing in flight may still read the mips that go.
        if (core != nullptr)
            core->FinishRendering();
        const size_t done = ChangeResidency(heaps, false);
        for (size_t i = 0; i < done; ++i)
        {
            SplitMipTexture& entry = *listed[i].second;
            // The view moves to mip 1 and the tiles are unmapped only for heaps that really went;
            // the others keep their full view and can be tried again in a later call.
            WriteSplitMipView(listed[i].first, entry, 1);
            if (TextureRecordD3D12* record = Find(listed[i].first); record != nullptr && core != nullptr)
                core->GetSubmissionQueue().UnmapTileRegion(record->resource, origin, entry.topMipRegion);
            entry.evicted = true;
        }
        m_EvictedCount += static_cast<uint32_t>(done);
        return;
    }
    // The second test keeps the unsigned subtraction from wrapping. The headroom leaves a gap
    // between evicting and restoring, so textures do not go back and forth when usage is close to
    // the budget.
    if (m_EvictedCount == 0 || memory.budget < memory.currentUsage ||
        memory.budget - memory.currentUsage < GetD3D12MemorySettings().restoreHeadroom)
        return;
    // Only half of the free room is used, so that a restore does not itself cause the next
    // eviction. With 200 MiB free the allowance is 100 MiB: one top mip of 64 MiB returns, and the
    // next does not fit in the remaining 36.
    uint64_t allowance = (memory.budget - memory.currentUsage) / 2;
    for (auto& [id, entry] : m_SplitMips)
    {
        if (!entry.evicted)
            continue;
        // Ends the search at the first mip that does not fit, even if a smaller one follows.
        if (entry.topMipBytes > allowance)
            break;
        allowance -= entry.topMipBytes;
        listed.push_back({id, &entry});
        heaps.push_back(entry.topMipHeap);
    }
    const size_t done = listed.empty() ? 0 : ChangeResidency(heaps, true);
    // The heap is resident by now; the tiles are mapped again before the view exposes mip 0, so
    // the view does not start at a mip without memory.
    for (size_t i = 0; i < done; ++i)
    {
        SplitMipTexture& entry = *listed[i].second;
        const uint32_t zero = 0;
        const uint32_t tiles = entry.topMipRegion.numTiles;
        if (TextureRecordD3D12* record = Find(listed[i].first); record != nullptr && core != nullptr)
            core->GetSubmissionQueue().UpdateTileMappings(record->resource, 1, &origin, &entry.topMipRegion,
                                                          entry.topMipHeap, 1, &zero, &zero, &tiles, 0);
        WriteSplitMipView(listed[i].first, entry, 0);
        entry.evicted = false;
    }
    m_EvictedCount -= static_cast<uint32_t>(done);
}

// --- Sparse textures ---------------------------------------------------------------------

void D3D12TextureRegistry::CreateSparseTextureResource(TextureID id, const d3d12::ResourceDesc& desc, int32_t format,
                                                       int32_t tileSize[2])
{
    // Stays 1 x 1 when no resource could be made, which is how the caller learns of it.
    tileSize[0] = tileSize[1] = 1;
    if (m_Device == nullptr)
        return;
    Delete(id);
    d3d12::Resource* resource = nullptr;
    SparseTextureInfo info;
    d3d12::FeatureDataFormatSupport support = {};
    support.format = desc.format;
    if (d3d12::Succeeded(m_Device->CheckFeatureSupport(d3d12::kFeatureFormatSupport, &support, sizeof support)) &&
        (support.support2 & d3d12::kFormatSupport2Tiled) != 0)
    {
        void* made = nullptr;
        const d3d12::HResult hr =
            m_Device->CreateReservedResource(&desc, d3d12::kStateCommon, nullptr, d3d12::kIidResource, &made);
        if (d3d12::Succeeded(hr) && made != nullptr)
        {
            resource = static_cast<d3d12::Resource*>(made);
            char name[64];
            std::snprintf(name, sizeof name, "SparseTexture-%d-%dx%d", static_cast<int32_t>(id),
                          static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height));
            SetD3D12ObjectName(resource, name);
            // At least one element, so the query has somewhere to write even when the description
            // gives 0 mips.
            std::vector<d3d12::SubresourceTiling> tilings(desc.mipLevels > 0 ? desc.mipLevels : 1);
            uint32_t totalTiles = 0, count = static_cast<uint32_t>(tilings.size());
            d3d12::PackedMipInfo packed = {};
            d3d12::TileShape shape = {};
            m_Device->GetResourceTiling(resource, &totalTiles, &packed, &shape, &count, 0, tilings.data());
            info.id = id;
            // A tile size of zero is raised to 1 in each dimension, so dividing by it stays
            // defined.
            info.tileWidth = shape.widthInTexels > 0 ? shape.widthInTexels : 1;
            info.tileHeight = shape.heightInTexels > 0 ? shape.heightInTexels : 1;
            info.tileDepth = shape.depthInTexels > 0 ? shape.depthInTexels : 1;
            info.standardMips = packed.numStandardMips;
            info.packedTiles = packed.numPackedMips != 0 ? packed.numTilesForPackedMips : 0;
            info.dxgiFormat = desc.format;
            info.format = format;
            info.resource = resource;
            // No tile has memory yet: only the address space and its layout are known here.
            m_SparseTextures[id] = info;
            if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
                core->GetSubmissionQueue().SetResourceState(resource, kD3D12StateCopyDest);
        }
    }
    d3d12::ShaderResourceViewDesc view;
    std::memset(&view, 0, sizeof view);
    view.format = GetShaderResourceViewFormat(desc.format);
    view.viewDimension = 4; // TEXTURE2D
    view.shader4ComponentMapping = kDefaultComponentMapping;
    view.texture2D.mipLevels = desc.mipLevels;
    // The record is made even without a resource, so the id stays registered and can be deleted as
    // usual. A view of a null resource is legal in D3D12 and reads as zero.
    TextureRecordD3D12* record = m_Records.Allocate();
    record->resource = resource;
    record->shaderResourceView = m_Views.Allocate();
    if (record->shaderResourceView.handle.ptr != 0)
        m_Device->CreateShaderResourceView(resource, &view, record->shaderResourceView.handle);
    record->sampler.Init(m_Samplers);
    record->allocationKind = kTextureSparse;
    Map().Update(id, record);
    m_Live[id] = record;
    ++m_Count;
    if (resource != nullptr)
    {
        tileSize[0] = static_cast<int32_t>(info.tileWidth);
        tileSize[1] = static_cast<int32_t>(info.tileHeight);
    }
}

SparseTextureInfo* D3D12TextureRegistry::FindSparseTexture(TextureID id)
{
    auto found = m_SparseTextures.find(id);
    return found != m_SparseTextures.end() ? &found->second : nullptr;
}

void D3D12TextureRegistry::ReleaseSparseTexture(TextureID id)
{
    auto found = m_SparseTextures.find(id);
    if (found == m_SparseTextures.end())
        return;
    // A negative handle stands for a tile without memory, so there is nothing to free.
    for (const auto& tile : found->second.tiles)
        if (tile.second >= 0)
            m_TileHeaps.FreeTile(tile.second);
    // Runs after this texture's tiles are back, so heaps that have just become empty are given up
    // as well.
    m_TileHeaps.TrimEmptyHeaps();
    m_SparseTextures.erase(found);
}

// --- Uploads -------------------------------------------------------------------------

namespace
{
// Byte formats of another layout are converted; RGBA32 into R8G8B8A8 and
// BGRA32 into B8G8R8A8 are copied as they are.
bool ConvertsToBytes(int32_t format, uint32_t dxgiFormat)
{
    if (IsBlockFormat(format))
        return false;
    // For example, RGB24 into R8G8B8A8 has to be converted, as a row of 3 bytes a pixel cannot be
    // copied into one of 4. Targets other than the byte formats tested here report false and are
    // copied row by row.
    if (dxgiFormat == kDxgiR8G8B8A8Unorm || dxgiFormat == kDxgiR8G8B8A8UnormSrgb)
        return format != kTexFormatRGBA32;
    return dxgiFormat == kDxgiB8G8R8A8Unorm && format != kTexFormatBGRA32;
}

// Writes `depth` images of `width` x `height` of engine `format` into upload
// memory of `pitch` bytes a row and `slicePitch` bytes a slice: block rows
// as they are, byte formats through the blitter, the others row by row.
void FillUploadImage(uint8_t* out, uint32_t pitch, uint64_t slicePitch, const uint8_t* source, int32_t format,
                     int32_t width, int32_t height, int32_t depth, uint32_t dxgiFormat)
{
    const TextureFormat engineFormat = static_cast<TextureFormat>(format);
    // A block format's row is one row of 4 x 4 blocks.
    const int64_t sourceRow = IsBlockFormat(format) ? CalculateImageSize(width, 4, engineFormat)
                                                    : GetRowBytesFromWidthAndFormat(width, engineFormat);
    // Source images lie tightly one after another, while the upload memory has padded rows and
    // slices, so each side advances by its own step.
    const int64_t sourceImage = CalculateImageSize(width, height, engineFormat);
    // Rows of blocks, not of pixels: a height of 16 gives 4, and a height of 2 still takes one
    // whole block row.
    const int32_t rows = IsBlockFormat(format) ? (height < 4 ? 4 : height) / 4 : height;
    for (int32_t z = 0; z < depth; ++z)
    {
        const uint8_t* from = source + size_t(z) * static_cast<size_t>(sourceImage);
        uint8_t* to = out + z * slicePitch;
        if (ConvertsToBytes(format, dxgiFormat))
        {
            const TextureFormat target = dxgiFormat == kDxgiR8G8B8A8Unorm || dxgiFormat == kDxgiR8G8B8A8UnormSrgb
                                             ? kTexFormatRGBA32
                                             : kTexFormatBGRA32;
            // The cast is needed because ImageReference takes a writable pointer; the image serves
            // only as the source of the blit.
            const ImageReference image(width, height, static_cast<int32_t>(sourceRow), engineFormat,
                                       const_cast<uint8_t*>(from));
            ImageReference upload(width, height, static_cast<int32_t>(pitch), target, to);
            upload.BlitImage(image);
        }
        else if (static_cast<uint64_t>(sourceRow) == pitch)
            std::memcpy(to, from, size_t(rows) * pitch); // one copy
        else
            for (int32_t row = 0; row < rows; ++row)
                std::memcpy(to + size_t(row) * pitch, from + size_t(row) * sourceRow, static_cast<size_t>(sourceRow));
    }
}

// The footprint's own offset is replaced by the allocation's, so callers with several images in
// one allocation must put each image's place into the allocation.
void CopyFromUpload(CopyContext& copy, d3d12::Resource* resource, uint32_t subresource, uint32_t x, uint32_t y,
                    const UploadAllocation& upload, const d3d12::PlacedSubresourceFootprint& footprint)
{
    d3d12::TextureCopyLocation destination = {};
    destination.resource = resource;
    destination.type = d3d12::kCopySubresourceIndex;
    destination.subresourceIndex = subresource;
    d3d12::TextureCopyLocation from = {};
    from.resource = upload.resource;
    from.type = d3d12::kCopyPlacedFootprint;
    from.placedFootprint = footprint;
    from.placedFootprint.offset = upload.offset;
    copy.CopyTextureRegion(destination, x, y, 0, from, nullptr);
}
} // namespace

// Copies consecutive mips from tightly packed source data, starting at firstSubresource with the
// given size. The result is the number of mips copied, which may be less than count: it is capped
// per call, and mips missing from the source are left out. Zero means nothing was copied.
uint32_t UploadTextureSubresources(CopyContext& copy, d3d12::Resource* resource, uint32_t firstSubresource,
                                   uint32_t count, const uint8_t* source, size_t sourceBytes, int32_t format,
                                   int32_t width, int32_t height, int32_t depth, uint32_t dxgiFormat)
{
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr || resource == nullptr || source == nullptr || depth < 1)
        return 0;
    // The mips the source holds whole, with their places in it.
    struct Mip
    {
        size_t offset;
        int32_t width, height, depth;
    };
    Mip mips[kMaxSubresourcesPerUpload];
    count = count < kMaxSubresourcesPerUpload ? count : kMaxSubresourcesPerUpload;
    uint32_t whole = 0;
    for (size_t offset = 0; whole < count; ++whole)
    {
        const int64_t imageBytes = CalculateImageSize(width, height, static_cast<TextureFormat>(format));
        // Divides instead of multiplying by the depth, so a huge size cannot overflow. A 4 x 4
        // RGBA32 image needs 64 bytes and its next mips 16 and 4: 84 bytes of source hold three
        // mips, 80 bytes only two.
        if (imageBytes <= 0 || (sourceBytes - offset) / static_cast<size_t>(depth) < static_cast<size_t>(imageBytes))
            break;
        mips[whole] = {offset, width, height, depth};
        offset += static_cast<size_t>(imageBytes) * size_t(depth);
        // Each dimension halves and stops at 1, as mip sizes do in D3D12. The parameters are
        // overwritten here, so the loop below reads the sizes kept in mips.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        depth = depth > 1 ? depth / 2 : 1;
    }
    if (whole == 0)
        return 0;
    const d3d12::ResourceDesc desc = resource->GetDesc();
    d3d12::PlacedSubresourceFootprint footprints[kMaxSubresourcesPerUpload] = {};
    uint32_t rows[kMaxSubresourcesPerUpload] = {};
    uint64_t rowSizes[kMaxSubresourcesPerUpload] = {};
    uint64_t total = 0;
    // With a base offset of 0 the footprints are relative to the start of the allocation, so one
    // block of upload memory serves all mips.
    device->GetCopyableFootprints(&desc, firstSubresource, whole, 0, footprints, rows, rowSizes, &total);
    const UploadAllocation upload =
        copy.Allocate(static_cast<uint32_t>((total + 255u) & ~uint64_t(255)), kTextureDataPlacementAlignment);
    if (upload.cpuAddress == nullptr)
        return 0;
    for (uint32_t i = 0; i < whole; ++i)
    {
        const uint32_t pitch = footprints[i].footprint.rowPitch;
        // The row count comes from D3D12 and counts block rows for block formats, so pitch times
        // rows is the distance between slices.
        FillUploadImage(upload.cpuAddress + footprints[i].offset, pitch, uint64_t(pitch) * rows[i], source + mips[i].offset,
                        format, mips[i].width, mips[i].height, mips[i].depth, dxgiFormat);
        UploadAllocation part = upload;
        // The mip's offset moves from the footprint to the allocation, because CopyFromUpload uses
        // only the allocation's. Otherwise every mip would be copied from the start of the block.
        part.offset += footprints[i].offset;
        footprints[i].offset = 0;
        CopyFromUpload(copy, resource, firstSubresource + i, 0, 0, part, footprints[i]);
    }
    return whole;
}

// Copies one image into part of a mip. For block formats D3D12 requires x and y to be multiples of
// 4. Returns false without copying when the source is too short or upload memory is lacking.
bool UploadTextureRectangle(CopyContext& copy, d3d12::Resource* resource, uint32_t mip, int32_t x, int32_t y,
                            const uint8_t* source, size_t sourceBytes, int32_t format, int32_t width, int32_t height,
                            uint32_t dxgiFormat)
{
    const TextureFormat engineFormat = static_cast<TextureFormat>(format);
    const int64_t imageBytes = CalculateImageSize(width, height, engineFormat);
    if (resource == nullptr || source == nullptr || imageBytes <= 0 || sourceBytes < static_cast<size_t>(imageBytes))
        return false;
    // Measured in the target's layout: a converted row takes 4 bytes a pixel whatever the source
    // has, so 100 pixels of RGB24 need 400 bytes, not 300.
    const int64_t rowBytes = ConvertsToBytes(format, dxgiFormat) ? int64_t(width) * 4
                             : IsBlockFormat(format)             ? CalculateImageSize(width, 4, engineFormat)
                                                                 : GetRowBytesFromWidthAndFormat(width, engineFormat);
    // D3D12 requires row pitches in multiples of 256 bytes, so those 400 bytes become 512.
    const uint32_t pitch = static_cast<uint32_t>((rowBytes + 255) & ~int64_t(255));
    const int32_t rows = IsBlockFormat(format) ? (height < 4 ? 4 : height) / 4 : height;
    const UploadAllocation upload = copy.Allocate(pitch * static_cast<uint32_t>(rows), kTextureDataPlacementAlignment);
    if (upload.cpuAddress == nullptr)
        return false;
    FillUploadImage(upload.cpuAddress, pitch, uint64_t(pitch) * rows, source, format, width, height, 1, dxgiFormat);
    d3d12::PlacedSubresourceFootprint footprint = {};
    // Written by hand because GetCopyableFootprints describes whole subresources, and this region
    // may be smaller than the mip.
    footprint.footprint = {dxgiFormat, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, pitch};
    CopyFromUpload(copy, resource, mip, static_cast<uint32_t>(x), static_cast<uint32_t>(y), upload, footprint);
    return true;
}
} // namespace d3d12backend
