#pragma once

// Compute buffers of the Direct3D 12 device: structured, raw, append and
// indirect-argument buffers, each one committed buffer on the default heap
// with an unordered-access view and a shader-resource view, and a 4-byte
// counter buffer beside append and counter buffers (the UAV names it as its
// counter resource). A process-wide map finds the record by compute buffer
// id.
//
// Writes go through the calling thread's device: upload memory of its
// list, the buffer moved to COPY_DEST, one CopyBufferRegion, the buffer
// back to GENERIC_READ. A resource that is replaced or destroyed goes to
// the release queue of the current frame, so the frames still executing
// keep it.
//
// Threading: creation and destruction on the core device's thread; lookups
// from any thread (graphics jobs bind buffers too) under the map's
// reader/writer lock, writers on creation and destruction.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"

namespace d3d12backend
{
// The engine's compute-buffer type bits as this device reads them (0 is a
// structured buffer).
enum : uint32_t
{
    kD3D12ComputeBufferRaw = 1,
    kD3D12ComputeBufferAppend = 2,
    kD3D12ComputeBufferCounter = 4,
    kD3D12ComputeBufferIndirectArguments = 0x100,
};

// One GPU buffer of a compute buffer (or of its counter). Its destructor
// hands the resource to the release queue.
struct ComputeBufferObjectD3D12
{
    virtual ~ComputeBufferObjectD3D12();
    uint32_t size = 0;
    d3d12::Resource* resource = nullptr;
};

struct ComputeBufferRecordD3D12
{
    ComputeBufferObjectD3D12* buffer = nullptr;
    ViewDescriptor shaderResourceView;
    ViewDescriptor unorderedAccessView;
    ComputeBufferObjectD3D12* counter = nullptr;
    uint32_t flags = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
};

// A committed buffer of `size` bytes that allows unordered access, named
// "ComputeBuffer-<size>", in GENERIC_READ with the submission object; false
// (with the console line, the object emptied) when it could not be made.
bool CreateComputeBufferObject(ComputeBufferObjectD3D12& object, uint32_t size, uint32_t flags);
// Makes the resource again when there is none or its size differs (the old
// one released after the frame), then writes `data` (when given) through
// the calling thread's device.
void SetComputeBufferObjectData(ComputeBufferObjectD3D12& object, uint32_t size, const void* data);
// `size` bytes of `data` at byte `offset` of the object's resource through
// the calling thread's device (the caller keeps them inside the buffer).
void WriteComputeBufferObject(ComputeBufferObjectD3D12& object, const void* data, uint32_t size, uint32_t offset);

// Makes and records the buffer of `id` (an id made again replaces its
// record): count x stride bytes holding zeros, the counter for the append
// and counter types, the two views. False, with an error naming the id, when count x
// stride does not fit 32 bits (nothing is recorded); a failed resource
// still records its views, made against no resource, and later writes make
// it again (RemakeComputeBufferResource).
bool CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags);
// A copy of the record of `id` whose resource exists: one whose creation
// failed is made again, with its views; false when there is none or it
// failed again.
bool RemakeComputeBufferResource(ComputeBufferID id, ComputeBufferRecordD3D12& out);
// A copy of the record of `id`; false when there is none.
bool FindComputeBuffer(ComputeBufferID id, ComputeBufferRecordD3D12& out);
// Frees the views, destroys both objects and forgets the id.
void DestroyComputeBuffer(ComputeBufferID id);
// Every recorded buffer destroyed (the core device's destruction).
void DestroyAllComputeBuffers();
size_t GetComputeBufferCount();
// The dispatch's bindings back to none (GfxDeviceD3D12Compute.cpp; the
// core device's destruction).
void ResetComputeBindings();
} // namespace d3d12backend
