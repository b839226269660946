// The kit's command lists, allocators, queues and fences: every call
// forwarded, with the records that name objects copied onto the stack with
// the inner pointers in their place.

#include <cstring>
#include <string>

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
namespace
{
// Descriptor handles are plain numbers, not kit objects, so the value moves over unchanged and
// only the type differs. The overload below does the same for GPU handles.
D3D12_CPU_DESCRIPTOR_HANDLE Handle(d3d12::CpuDescriptorHandle handle)
{
    return D3D12_CPU_DESCRIPTOR_HANDLE{handle.ptr};
}

D3D12_GPU_DESCRIPTOR_HANDLE Handle(d3d12::GpuDescriptorHandle handle)
{
    return D3D12_GPU_DESCRIPTOR_HANDLE{handle.ptr};
}

// Copies the whole record, so the union behind the resource (a subresource index or a placed
// footprint) comes along whichever type is set, then swaps the one pointer. It relies on both
// declarations having the same layout, and the location must not be null.
D3D12_TEXTURE_COPY_LOCATION Location(const d3d12::TextureCopyLocation* location)
{
    D3D12_TEXTURE_COPY_LOCATION inner;
    std::memcpy(&inner, location, sizeof(inner));
    inner.pResource = InnerResource(location->resource);
    return inner;
}
} // namespace

// --- Allocators ---

d3d12::HResult KitCommandAllocator::Reset()
{
    return GetInner()->Reset();
}

// The cast to the interface comes before the conversion to void*, since the caller will read the
// pointer as that interface and a wrapper's own address could differ from it. Null means the id is
// not one this class answers for.
void* KitCommandAllocator::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidCommandAllocator ? static_cast<d3d12::CommandAllocator*>(this) : nullptr;
}

// --- Command lists ---

d3d12::HResult KitCommandList::Close()
{
    return GetInner()->Close();
}

// The allocator is cast without a check, so it must be one this kit made. A null allocator or
// state is passed on in its place, leaving vkd3d to judge it.
d3d12::HResult KitCommandList::Reset(d3d12::CommandAllocator* allocator, d3d12::PipelineState* initialState)
{
    ID3D12CommandAllocator* inner =
        allocator == nullptr ? nullptr : static_cast<KitCommandAllocator*>(allocator)->GetInner();
    return GetInner()->Reset(inner, InnerPipelineState(initialState));
}

// Forwards the barriers in pieces that fit a fixed stack array, so recording allocates nothing for
// them. Their order is kept across pieces. If kChunk were 64, a count of 150 would go out as 64,
// 64 and 22.
void KitCommandList::ResourceBarrier(uint32_t count, const d3d12::ResourceBarrier* barriers)
{
    // The text is built only when logging is on, which keeps string work out of the calls a
    // program makes most often.
    if (CallLogging())
        LogCall("ResourceBarrier " + std::to_string(count));
    constexpr uint32_t kChunk = kStackCopyBytes / sizeof(D3D12_RESOURCE_BARRIER);
    D3D12_RESOURCE_BARRIER inner[kChunk];
    for (uint32_t done = 0; done < count;)
    {
        uint32_t take = count - done < kChunk ? count - done : kChunk;
        // The copy brings type, flags, subresource and states over in one go; it needs the kit's
        // record and vkd3d's to match in size and layout.
        std::memcpy(inner, barriers + done, take * sizeof(D3D12_RESOURCE_BARRIER));
        for (uint32_t i = 0; i < take; ++i)
        {
            const d3d12::ResourceBarrier& barrier = barriers[done + i];
            // The type says which union member is live, and only that member's pointers may be
            // replaced: writing through another would overwrite fields of the live one.
            switch (barrier.type)
            {
                case d3d12::kBarrierTransition:
                    inner[i].Transition.pResource = InnerResource(barrier.transition.resource);
                    break;
                case d3d12::kBarrierAliasing:
                    // An aliasing barrier names two resources, and both need their inner pointers.
                    inner[i].Aliasing.pResourceBefore = InnerResource(barrier.aliasing.resourceBefore);
                    inner[i].Aliasing.pResourceAfter = InnerResource(barrier.aliasing.resourceAfter);
                    break;
                case d3d12::kBarrierUav:
                    inner[i].UAV.pResource = InnerResource(barrier.uav.resource);
                    break;
                // A type not known here goes on as copied, pointers included.
                default:
                    break;
            }
        }
        GetInner()->ResourceBarrier(take, inner);
        done += take;
    }
}

void KitCommandList::SetDescriptorHeaps(uint32_t count, d3d12::DescriptorHeap* const* heaps)
{
    if (CallLogging())
        LogCall("SetDescriptorHeaps " + std::to_string(count));
    // A list binds at most one heap of each shader-visible type.
    ID3D12DescriptorHeap* inner[8];
    // The cap protects the array: a count of 10 would forward the first 8 heaps.
    uint32_t take = count < 8 ? count : 8;
    // The inner heaps are needed because vkd3d knows nothing of the wrappers; a null entry keeps
    // its place in the array.
    for (uint32_t i = 0; i < take; ++i)
        inner[i] = heaps[i] == nullptr ? nullptr : static_cast<KitDescriptorHeap*>(heaps[i])->GetInner();
    GetInner()->SetDescriptorHeaps(take, inner);
}

void KitCommandList::SetGraphicsRootSignature(d3d12::RootSignature* signature)
{
    if (CallLogging())
        LogCall("SetGraphicsRootSignature");
    GetInner()->SetGraphicsRootSignature(InnerRootSignature(signature));
}

void KitCommandList::SetComputeRootSignature(d3d12::RootSignature* signature)
{
    if (CallLogging())
        LogCall("SetComputeRootSignature");
    GetInner()->SetComputeRootSignature(InnerRootSignature(signature));
}

// Pipeline states of both kinds, graphics and compute, come through this one call, as
// CreateGraphicsPipelineState and CreateComputePipelineState wrap theirs in the same class.
void KitCommandList::SetPipelineState(d3d12::PipelineState* state)
{
    if (CallLogging())
        LogCall("SetPipelineState");
    GetInner()->SetPipelineState(InnerPipelineState(state));
}

// The table's base is a GPU handle into a heap bound earlier, so there is no object to unwrap.
void KitCommandList::SetGraphicsRootDescriptorTable(uint32_t rootParameter, d3d12::GpuDescriptorHandle base)
{
    GetInner()->SetGraphicsRootDescriptorTable(rootParameter, Handle(base));
}

void KitCommandList::SetComputeRootDescriptorTable(uint32_t rootParameter, d3d12::GpuDescriptorHandle base)
{
    GetInner()->SetComputeRootDescriptorTable(rootParameter, Handle(base));
}

// Viewports hold plain numbers and no object pointers, so the caller's array is read in place
// instead of being copied. Scissor rectangles below are handled alike.
void KitCommandList::RSSetViewports(uint32_t count, const d3d12::Viewport* viewports)
{
    GetInner()->RSSetViewports(count, reinterpret_cast<const D3D12_VIEWPORT*>(viewports));
}

void KitCommandList::RSSetScissorRects(uint32_t count, const d3d12::Rect* rects)
{
    GetInner()->RSSetScissorRects(count, reinterpret_cast<const D3D12_RECT*>(rects));
}

// Both handle arguments point to plain values and are reinterpreted in place, which also carries a
// null depth-stencil pointer through as null. With singleHandle set, D3D12 reads one handle as the
// start of a contiguous range, so the pointer must not be taken for an array of count entries
// here.
void KitCommandList::OMSetRenderTargets(uint32_t count, const d3d12::CpuDescriptorHandle* targets,
                                        int32_t singleHandle, const d3d12::CpuDescriptorHandle* depthStencil)
{
    if (CallLogging())
        LogCall("OMSetRenderTargets " + std::to_string(count));
    GetInner()->OMSetRenderTargets(count, reinterpret_cast<const D3D12_CPU_DESCRIPTOR_HANDLE*>(targets), singleHandle,
                                   reinterpret_cast<const D3D12_CPU_DESCRIPTOR_HANDLE*>(depthStencil));
}

void KitCommandList::OMSetStencilRef(uint32_t reference)
{
    GetInner()->OMSetStencilRef(reference);
}

// A view names its buffer by GPU address, not by resource pointer, so nothing in the array needs
// replacing. The same holds for the index buffer's view below.
void KitCommandList::IASetVertexBuffers(uint32_t startSlot, uint32_t count, const d3d12::VertexBufferView* views)
{
    GetInner()->IASetVertexBuffers(startSlot, count, reinterpret_cast<const D3D12_VERTEX_BUFFER_VIEW*>(views));
}

void KitCommandList::IASetIndexBuffer(const d3d12::IndexBufferView* view)
{
    GetInner()->IASetIndexBuffer(reinterpret_cast<const D3D12_INDEX_BUFFER_VIEW*>(view));
}

// The topology arrives as a bare number and is cast, not checked; the values are the ones D3D12
// itself uses.
void KitCommandList::IASetPrimitiveTopology(uint32_t topology)
{
    if (CallLogging())
        LogCall("IASetPrimitiveTopology " + std::to_string(topology));
    GetInner()->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(topology));
}

void KitCommandList::DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                   uint32_t startInstance)
{
    if (CallLogging())
        LogCall("DrawInstanced " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
    GetInner()->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
}

// The log line carries index count, instance count and start index; the base vertex and start
// instance are forwarded but not logged.
void KitCommandList::DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                          int32_t baseVertex, uint32_t startInstance)
{
    if (CallLogging())
        LogCall("DrawIndexedInstanced " + std::to_string(indexCount) + " " + std::to_string(instanceCount) + " " + std::to_string(startIndex));
    GetInner()->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

void KitCommandList::Dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    if (CallLogging())
        LogCall("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    GetInner()->Dispatch(x, y, z);
}

// Three arguments are wrappers and each is unwrapped its own way: the signature by a cast, which
// takes a null as null, and the two buffers through InnerResource. The offsets are in bytes and go
// on as they are.
void KitCommandList::ExecuteIndirect(d3d12::CommandSignature* signature, uint32_t maxCommands,
                                     d3d12::Resource* arguments, uint64_t argumentOffset,
                                     d3d12::Resource* countBuffer, uint64_t countOffset)
{
    if (CallLogging())
        LogCall("ExecuteIndirect " + std::to_string(maxCommands) + " " + std::to_string(argumentOffset));
    ID3D12CommandSignature* inner =
        signature == nullptr ? nullptr : static_cast<KitCommandSignature*>(signature)->GetInner();
    GetInner()->ExecuteIndirect(inner, maxCommands, InnerResource(arguments), argumentOffset,
                                InnerResource(countBuffer), countOffset);
}

void KitCommandList::ClearRenderTargetView(d3d12::CpuDescriptorHandle view, const float color[4], uint32_t rectCount,
                                           const d3d12::Rect* rects)
{
    if (CallLogging())
        LogCall("ClearRenderTargetView " + std::to_string(rectCount));
    GetInner()->ClearRenderTargetView(Handle(view), color, rectCount, reinterpret_cast<const D3D12_RECT*>(rects));
}

// The flags choose depth, stencil or both, with the same bit values as D3D12_CLEAR_FLAGS, so a
// cast is enough.
void KitCommandList::ClearDepthStencilView(d3d12::CpuDescriptorHandle view, uint32_t flags, float depth,
                                           uint8_t stencil, uint32_t rectCount, const d3d12::Rect* rects)
{
    if (CallLogging())
        LogCall("ClearDepthStencilView " + std::to_string(flags) + " " + std::to_string(depth));
    GetInner()->ClearDepthStencilView(Handle(view), static_cast<D3D12_CLEAR_FLAGS>(flags), depth, stencil,
                                      rectCount, reinterpret_cast<const D3D12_RECT*>(rects));
}

void KitCommandList::CopyResource(d3d12::Resource* destination, d3d12::Resource* source)
{
    GetInner()->CopyResource(InnerResource(destination), InnerResource(source));
}

void KitCommandList::CopyTextureRegion(const d3d12::TextureCopyLocation* destination, uint32_t x, uint32_t y,
                                       uint32_t z, const d3d12::TextureCopyLocation* source,
                                       const d3d12::Box* sourceBox)
{
    // Each end needs a copy of its own, because both are passed by address in the same call. The
    // caller's records stay untouched.
    D3D12_TEXTURE_COPY_LOCATION to = Location(destination);
    D3D12_TEXTURE_COPY_LOCATION from = Location(source);
    // A null box, which in D3D12 means the whole source subresource, passes through the cast as
    // null.
    GetInner()->CopyTextureRegion(&to, x, y, z, &from, reinterpret_cast<const D3D12_BOX*>(sourceBox));
}

void KitCommandList::CopyBufferRegion(d3d12::Resource* destination, uint64_t destinationOffset,
                                      d3d12::Resource* source, uint64_t sourceOffset, uint64_t bytes)
{
    GetInner()->CopyBufferRegion(InnerResource(destination), destinationOffset, InnerResource(source), sourceOffset,
                                 bytes);
}

// The format number is D3D12's own DXGI_FORMAT value and is cast as it stands.
void KitCommandList::ResolveSubresource(d3d12::Resource* destination, uint32_t destinationSubresource,
                                        d3d12::Resource* source, uint32_t sourceSubresource, uint32_t format)
{
    GetInner()->ResolveSubresource(InnerResource(destination), destinationSubresource, InnerResource(source),
                                   sourceSubresource, static_cast<DXGI_FORMAT>(format));
}

// A list answers here for the graphics list interface alone, through the same interface pointer
// that ExecuteCommandLists casts back from.
void* KitCommandList::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidGraphicsCommandList ? static_cast<d3d12::GraphicsCommandList*>(this) : nullptr;
}

// --- Queues ---

void KitCommandQueue::ExecuteCommandLists(uint32_t count, d3d12::CommandList* const* lists)
{
    if (CallLogging())
        LogCall("ExecuteCommandLists " + std::to_string(count));
    // The unit here is a pointer, so one piece holds kStackCopyBytes divided by the pointer size.
    // Pieces are submitted one after another, so the lists keep their order on the queue, and a
    // count of 0 makes no call.
    constexpr uint32_t kChunk = kStackCopyBytes / sizeof(ID3D12CommandList*);
    ID3D12CommandList* inner[kChunk];
    for (uint32_t done = 0; done < count;)
    {
        uint32_t take = count - done < kChunk ? count - done : kChunk;
        for (uint32_t i = 0; i < take; ++i)
        {
            d3d12::CommandList* list = lists[done + i];
            // The cast goes down step by step, from the base interface to the graphics list to the
            // wrapper, following the classes' inheritance. It is unchecked: each list must come
            // from this kit, and a null entry is kept.
            inner[i] = list == nullptr ? nullptr
                                       : static_cast<KitCommandList*>(static_cast<d3d12::GraphicsCommandList*>(list))
                                             ->GetInner();
        }
        GetInner()->ExecuteCommandLists(take, inner);
        done += take;
    }
}

// Signals from the queue's timeline, once the work submitted before it is done.
d3d12::HResult KitCommandQueue::Signal(d3d12::Fence* fence, uint64_t value)
{
    if (CallLogging())
        LogCall("Signal " + std::to_string(value));
    // A zero HRESULT is false, so the branch is taken only when the profile names a failure. It
    // returns before vkd3d is reached, which leaves the fence without this value.
    if (HRESULT failure = InjectedFailure("Signal", nullptr))
        return failure;
    return GetInner()->Signal(InnerFence(fence), value);
}

// Holds back later work on this queue, not the calling thread, until the fence reaches the value.
d3d12::HResult KitCommandQueue::Wait(d3d12::Fence* fence, uint64_t value)
{
    if (CallLogging())
        LogCall("Wait " + std::to_string(value));
    return GetInner()->Wait(InnerFence(fence), value);
}

void KitCommandQueue::UpdateTileMappings(d3d12::Resource* resource, uint32_t regionCount,
                                         const d3d12::TiledResourceCoordinate* regionCoordinates,
                                         const d3d12::TileRegionSize* regionSizes, d3d12::Heap* heap,
                                         uint32_t rangeCount, const uint32_t* rangeFlags,
                                         const uint32_t* heapRangeStartOffsets, const uint32_t* rangeTileCounts,
                                         uint32_t flags)
{
    // vkd3d 1.2 maps no tiles (its declaration of the call even lacks the
    // heap): the mapping is logged, recorded for the reserved resources the
    // kit emulates, and the back end's emulation of tiled resources runs
    // where the tier is 0.
    (void)flags;
    const char* kind = LookupKind(resource);
    // The kind is compared before the cast because only then is it known that the pointer leads to
    // a KitResource, whose tiled record can be read. That record exists for resources
    // CreateEmulatedReserved made; for others it is null and nothing is recorded.
    if (resource != nullptr && kind != nullptr && std::strcmp(kind, "Resource") == 0 &&
        static_cast<KitResource*>(resource)->tiled != nullptr)
        RecordTileMappings(*static_cast<KitResource*>(resource), regionCount, regionCoordinates, regionSizes, heap,
                           rangeCount, rangeFlags, heapRangeStartOffsets, rangeTileCounts);
    // The line ends with the region count, the range count and whether a heap was given: one
    // region, two ranges and no heap read " 1 2 null".
    LogNamedCall("UpdateTileMappings", resource == nullptr ? nullptr : static_cast<KitResource*>(resource)->GetNameSlot(),
                 " " + std::to_string(regionCount) + " " + std::to_string(rangeCount) +
                     (heap == nullptr ? " null" : " heap"));
}

void* KitCommandQueue::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidCommandQueue ? static_cast<d3d12::CommandQueue*>(this) : nullptr;
}

// --- Fences ---

uint64_t KitFence::GetCompletedValue()
{
    return GetInner()->GetCompletedValue();
}

// The event is an opaque handle that goes straight to vkd3d, which signals it when the fence
// reaches the value.
d3d12::HResult KitFence::SetEventOnCompletion(uint64_t value, void* event)
{
    LogCall("SetEventOnCompletion " + std::to_string(value));
    return GetInner()->SetEventOnCompletion(value, event);
}

void* KitFence::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidFence ? static_cast<d3d12::Fence*>(this) : nullptr;
}
} // namespace d3d12kit
