/*
 * Creates, fills, finds and destroys compute buffers kept by id in one locked map. Creation builds
 * a whole record first (buffer, optional counter, two views) and publishes it last, so a lookup
 * does not see a half-made one. Records are copied freely and their object pointers are shared, so
 * a copy owns nothing and is valid only until the id is destroyed. Writes are recorded into the
 * calling thread's command list, and their effect comes when that list runs. A record whose
 * resource could not be made keeps its objects and view slots, which lets a later call repair it
 * in place.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kViewDimensionBuffer = 1;
constexpr uint32_t kViewFlagRaw = 1;
// Each component reads its own channel: selectors 0, 1, 2 and 3 in three bits each give 8 + 128 +
// 1536, and the marker bit 4096 makes 5768, or 0x1688.
constexpr uint32_t kDefaultComponentMapping = 0x1688;
constexpr uint32_t kFormatUnknown = 0;
constexpr uint32_t kFormatR32Typeless = 39;
constexpr uint32_t kFormatR32Uint = 42;

// The lock guards the map and the record values, not the buffer objects the records point to.
struct ComputeBufferMap
{
    ReadWriteLock lock;
    std::map<ComputeBufferID, ComputeBufferRecordD3D12> records;
};

ComputeBufferMap& Map()
{
    static ComputeBufferMap map;
    return map;
}

// The device of the calling thread (a graphics job's context device on a
// job thread), else the core device.
GfxDeviceD3D12Base* WritingDevice()
{
    if (GfxDeviceD3D12Base* device = dynamic_cast<GfxDeviceD3D12Base*>(GetGfxDevicePointer()))
        return device;
    return GetGfxDeviceD3D12();
}

// Deleting runs the virtual destructor, which hands the resource over for release. The pointer is
// cleared so the record cannot delete it twice.
void DeleteObject(ComputeBufferObjectD3D12*& object)
{
    if (object != nullptr)
        ORVEX_DELETE(object, kMemGfxDevice);
    object = nullptr;
}

void FreeViews(ComputeBufferRecordD3D12& record)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // Loops over pointers so that Free works on the record's own descriptors. A null chunk marks a
    // view that was never allocated.
    for (ViewDescriptor* view : {&record.shaderResourceView, &record.unorderedAccessView})
        if (view->chunk != nullptr && core != nullptr)
            core->GetViewDescriptorAllocator().Free(*view);
}

void DestroyRecord(ComputeBufferRecordD3D12& record)
{
    FreeViews(record);
    DeleteObject(record.buffer);
    DeleteObject(record.counter);
}
} // namespace

ComputeBufferObjectD3D12::~ComputeBufferObjectD3D12()
{
    if (resource == nullptr)
        return;
    ReleaseAfterFrameOrNow(resource);
    resource = nullptr;
}

// The last parameter is ignored: every object allows unordered access, whatever its type flags.
bool CreateComputeBufferObject(ComputeBufferObjectD3D12& object, uint32_t size, uint32_t)
{
    d3d12::Device* device = GetD3D12Device();
    const d3d12::ResourceDesc desc = BufferResourceDesc(size, d3d12::kResourceFlagAllowUnorderedAccess, 0);
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* out = nullptr;
    // A missing device and a size of zero take the same failure path as a refused allocation, so
    // an empty buffer never gets a resource.
    const d3d12::HResult hr = device != nullptr && size != 0
                                  ? device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc,
                                                                    d3d12::kStateGenericRead, nullptr,
                                                                    d3d12::kIidResource, &out)
                                  : d3d12::HResult(0x80004005); // E_FAIL
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: failed to create a compute buffer of size %d [0x%X]\n", static_cast<int32_t>(size),
                      static_cast<uint32_t>(hr));
        object.resource = nullptr;
        object.size = 0;
        return false;
    }
    object.resource = static_cast<d3d12::Resource*>(out);
    // The longest name needs 14 characters, up to 11 for the number and the terminator: 26 of the
    // 40.
    char name[40];
    std::snprintf(name, sizeof name, "ComputeBuffer-%d", static_cast<int32_t>(size));
    SetD3D12ObjectName(object.resource, name);
    object.size = size;
    // The submission queue must start from the same state the resource was created in, or the
    // first transition it inserts would name a wrong before state.
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->GetSubmissionQueue().SetResourceState(object.resource, kD3D12StateGenericRead);
    return true;
}

void SetComputeBufferObjectData(ComputeBufferObjectD3D12& object, uint32_t size, const void* data)
{
    if (object.resource == nullptr || object.size != size)
    {
        if (object.resource != nullptr)
        {
            ReleaseAfterFrameOrNow(object.resource);
            object.resource = nullptr;
        }
        // A failed creation leaves size 0 and no resource, so the next call tries again.
        if (!CreateComputeBufferObject(object, size, 0))
            return;
    }
    if (data != nullptr)
        WriteComputeBufferObject(object, data, size, 0);
}

namespace
{
// `size` bytes of `data` (zeros when null) at `offset` of the object.
void UploadToObject(ComputeBufferObjectD3D12& object, const void* data, uint32_t size, uint32_t offset)
{
    GfxDeviceD3D12Base* device = WritingDevice();
    D3D12CommandList* list = device != nullptr ? device->GetCurrentCommandList() : nullptr;
    // With no resource, bytes or open list the write is dropped silently; the same happens below
    // when upload memory runs out.
    if (object.resource == nullptr || size == 0 || list == nullptr)
        return;
    // Buffer-to-buffer copies have no alignment rule, so 1 is enough.
    const UploadAllocation upload = list->AllocateUpload(size, 1);
    if (upload.cpuAddress == nullptr)
        return;
    if (data != nullptr)
        std::memcpy(upload.cpuAddress, data, size);
    else
        std::memset(upload.cpuAddress, 0, size);
    // In a list that has not touched the buffer, this records no barrier; the submission moves it
    // from 2755 to 1024 before the list runs. After the copy, the second call records the barrier
    // from 1024 back to 2755, which leaves the buffer readable for the next user.
    list->SetResourceState(object.resource, kD3D12StateCopyDest);
    list->Begin()->CopyBufferRegion(object.resource, offset, upload.resource, upload.offset, size);
    list->SetResourceState(object.resource, kD3D12StateGenericRead);
}
} // namespace

void WriteComputeBufferObject(ComputeBufferObjectD3D12& object, const void* data, uint32_t size, uint32_t offset)
{
    // UploadToObject takes null as a request for zeros, so without this test a null pointer would
    // wipe the range.
    if (data != nullptr)
        UploadToObject(object, data, size, offset);
}

namespace
{
// The two views of the record's buffer (its counter named by the UAV).
// Raw views see 4-byte words and carry no stride; indirect arguments are
// 32-bit words; the others are structured.
void WriteViews(ComputeBufferRecordD3D12& record)
{
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr)
        return;
    const bool raw = (record.flags & kD3D12ComputeBufferRaw) != 0;
    const bool words = raw || (record.flags & kD3D12ComputeBufferIndirectArguments) != 0;
    const uint32_t format = raw ? kFormatR32Typeless : words ? kFormatR32Uint : kFormatUnknown;
    // Word views count 4-byte units: 10 elements of 16 bytes become 40 words with structure stride
    // 0. A structured view keeps 10 elements and stride 16. The product fits 32 bits because
    // CreateComputeBuffer has checked it.
    const uint32_t elements = words ? record.count * record.stride / 4 : record.count;
    const uint32_t structure = words ? 0u : record.stride;
    d3d12::UnorderedAccessViewDesc uav;
    // Zeroing also sets the first element and the counter offset to 0, so the views start at the
    // beginning of the buffer.
    std::memset(&uav, 0, sizeof uav);
    uav.format = format;
    uav.viewDimension = kViewDimensionBuffer;
    uav.buffer.numElements = elements;
    uav.buffer.structureByteStride = structure;
    uav.buffer.flags = raw ? kViewFlagRaw : 0u;
    d3d12::ShaderResourceViewDesc srv;
    std::memset(&srv, 0, sizeof srv);
    srv.format = format;
    srv.viewDimension = kViewDimensionBuffer;
    srv.shader4ComponentMapping = kDefaultComponentMapping;
    srv.buffer.numElements = elements;
    srv.buffer.structureByteStride = structure;
    srv.buffer.flags = raw ? kViewFlagRaw : 0u;
    d3d12::Resource* counter = record.counter != nullptr ? record.counter->resource : nullptr;
    // A zero handle means the slot could not be allocated, and that view is skipped. A null buffer
    // resource is allowed and gives a null descriptor.
    if (record.unorderedAccessView.handle.ptr != 0)
        device->CreateUnorderedAccessView(record.buffer->resource, counter, &uav, record.unorderedAccessView.handle);
    if (record.shaderResourceView.handle.ptr != 0)
        device->CreateShaderResourceView(record.buffer->resource, &srv, record.shaderResourceView.handle);
}
} // namespace

bool CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    const uint64_t size = count * stride;
    // The division detects 64-bit wrap: 2^32 elements of 2^32 bytes multiply to 0, and 0 / 2^32 is
    // not the count. The separate count test matters for stride 0, where the size is 0 for any
    // count.
    if ((stride != 0 && size / stride != count) || size > 0xFFFFFFFFull || count > 0xFFFFFFFFull)
    {
        ORVEX_ERROR("d3d12: compute buffer %u: %llu elements of %llu bytes do not fit a buffer; none is created.",
                    static_cast<uint32_t>(id), static_cast<unsigned long long>(count),
                    static_cast<unsigned long long>(stride));
        return false;
    }
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (core == nullptr)
        return false;
    // Frees the previous record of this id, whose objects and views would otherwise leak when the
    // map entry is overwritten. Until the new record is stored, lookups find nothing.
    DestroyComputeBuffer(id);
    ComputeBufferRecordD3D12 record;
    record.flags = flags;
    record.count = static_cast<uint32_t>(count);
    record.stride = static_cast<uint32_t>(stride);
    record.buffer = ORVEX_NEW(ComputeBufferObjectD3D12, kMemGfxDevice);
    // A new buffer reads as zeros (the device's memory may hold anything).
    if (CreateComputeBufferObject(*record.buffer, static_cast<uint32_t>(size), flags))
        UploadToObject(*record.buffer, nullptr, record.buffer->size, 0);
    if ((flags & (kD3D12ComputeBufferAppend | kD3D12ComputeBufferCounter)) != 0)
    {
        record.counter = ORVEX_NEW(ComputeBufferObjectD3D12, kMemGfxDevice);
        const uint32_t zero = 0;
        // The counter is one 32-bit word that starts at 0, so appending begins with the first
        // element.
        SetComputeBufferObjectData(*record.counter, 4, &zero);
    }
    // Slots are taken even when the resource failed, so RemakeComputeBufferResource can later
    // write into the same ones.
    record.unorderedAccessView = core->GetViewDescriptorAllocator().Allocate();
    record.shaderResourceView = core->GetViewDescriptorAllocator().Allocate();
    WriteViews(record);
    ComputeBufferMap& map = Map();
    // The write lock covers only the insertion; readers are not held up by resource creation.
    ReadWriteLock::AutoWriteLock lock(map.lock);
    map.records[id] = record;
    return true;
}

// The copy shares its objects and descriptor slots with the stored record. Repairing them through
// the copy therefore repairs the map's record too, and nothing is written back.
bool RemakeComputeBufferResource(ComputeBufferID id, ComputeBufferRecordD3D12& out)
{
    if (!FindComputeBuffer(id, out))
        return false;
    if (out.buffer->resource != nullptr)
        return true;
    if (!CreateComputeBufferObject(*out.buffer, out.count * out.stride, out.flags))
        return false;
    // The remade buffer starts as zeros; writes made while it had no resource were dropped and are
    // not replayed.
    UploadToObject(*out.buffer, nullptr, out.buffer->size, 0);
    if (out.counter != nullptr && out.counter->resource == nullptr)
    {
        const uint32_t zero = 0;
        SetComputeBufferObjectData(*out.counter, 4, &zero);
    }
    // The views were made against no resource, so both must be written again once one exists.
    WriteViews(out);
    return true;
}

bool FindComputeBuffer(ComputeBufferID id, ComputeBufferRecordD3D12& out)
{
    ComputeBufferMap& map = Map();
    ReadWriteLock::AutoReadLock lock(map.lock);
    const auto found = map.records.find(id);
    if (found == map.records.end())
        return false;
    // Copied under the lock because the map entry may be erased as soon as it is released.
    out = found->second;
    return true;
}

void DestroyComputeBuffer(ComputeBufferID id)
{
    ComputeBufferRecordD3D12 record;
    {
        ComputeBufferMap& map = Map();
        ReadWriteLock::AutoWriteLock lock(map.lock);
        const auto found = map.records.find(id);
        if (found == map.records.end())
            return;
        // The copy must come before the erase, which invalidates the iterator.
        record = found->second;
        map.records.erase(found);
    }
    // The record is already out of the map, so its objects are destroyed without blocking readers,
    // and no new lookup can reach them.
    DestroyRecord(record);
}

void DestroyAllComputeBuffers()
{
    std::map<ComputeBufferID, ComputeBufferRecordD3D12> records;
    {
        ComputeBufferMap& map = Map();
        ReadWriteLock::AutoWriteLock lock(map.lock);
        // Swapping empties the map in one step under the lock; the records are then destroyed
        // outside it.
        records.swap(map.records);
    }
    for (auto& entry : records)
        DestroyRecord(entry.second);
}

size_t GetComputeBufferCount()
{
    ComputeBufferMap& map = Map();
    ReadWriteLock::AutoReadLock lock(map.lock);
    return map.records.size();
}
} // namespace d3d12backend
