#pragma once

// The kit's own declarations over vkd3d's types: the loaded entries, the
// one instance, the log and live-object registry, and the wrapper classes.
// Only the kit's units include it, after their vkd3d includes (KitVkd3d.h
// holds them), so vkd3d's headers reach no header of their own.

#ifndef __VKD3D_H
#error "include vkd3d.h first"
#endif

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/DXGI/DxgiFactory.h"

namespace d3d12kit
{
// vkd3d's entries, bound by name when the library opens.
#define ORVEX_VKD3D_FUNCTIONS(X)                                                                                   \
    X(vkd3d_create_instance)                                                                                       \
    X(vkd3d_instance_decref)                                                                                       \
    X(vkd3d_instance_get_vk_instance)                                                                              \
    X(vkd3d_create_device)                                                                                         \
    X(vkd3d_get_vk_device)                                                                                         \
    X(vkd3d_get_vk_physical_device)                                                                                \
    X(vkd3d_get_vk_queue_family_index)                                                                             \
    X(vkd3d_acquire_vk_queue)                                                                                      \
    X(vkd3d_release_vk_queue)                                                                                      \
    X(vkd3d_create_image_resource)                                                                                 \
    X(vkd3d_resource_incref)                                                                                       \
    X(vkd3d_resource_decref)                                                                                       \
    X(vkd3d_serialize_root_signature)                                                                              \
    X(vkd3d_create_root_signature_deserializer)

struct Vkd3dFunctions
{
#define ORVEX_VKD3D_SLOT(name) PFN_##name name = nullptr;
    ORVEX_VKD3D_FUNCTIONS(ORVEX_VKD3D_SLOT)
#undef ORVEX_VKD3D_SLOT
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
};
// Valid while the libraries are open.
const Vkd3dFunctions& Vkd3d();

// The process's one instance, made at the first device and released with the
// last one (null when vkd3d refuses; *result says why).
vkd3d_instance* AcquireInstance(HRESULT* result);
void ReleaseInstance();
// Sanitizer builds: every library loaded so far stays mapped to the exit
// (the leak report names the driver's frames); nothing otherwise.
void KeepLibrariesMapped();
// The instance's physical devices in enumeration order (the instance held).
std::vector<VkPhysicalDevice> EnumeratePhysicalDevices(vkd3d_instance* instance);

// The bytes the kit's live committed resources and heaps hold on each
// adapter (the factory's usage), and the adapter source over the instance's
// physical devices with "dxgi.dll" (installed with the modules).
void ChargeAdapter(uint32_t adapter, int64_t bytes);
uint64_t AdapterUsage(uint32_t adapter);
void InstallAdapterSource();
void RemoveAdapterSource();
// Whether an X window's surface on `device` presents immediately (false
// without a display or the surface extensions; KitSurfaces.cpp).
bool OffersImmediatePresentation(VkInstance instance, VkPhysicalDevice device, PFN_vkGetInstanceProcAddr getProcAddr);
// A Vulkan surface on X window `window` of Xlib display `display` (the
// surface's handle, 0 when it cannot be made; KitSurfaces.cpp).
uint64_t CreateXWindowSurface(VkInstance instance, PFN_vkGetInstanceProcAddr getProcAddr, void* display,
                              uint64_t window);
// The swap-chain maker of the kit's queues, installed into the factory
// (KitSwapChain.cpp): false for an address that is not a live queue of the
// kit.
bool MakeQueueSwapChain(void* queue, const dxgi::SwapChainRequest& request, d3d11::DxgiSwapChain** out,
                        d3d11::HResult* result);

// What an object holds on its adapter, counted while it lives.
class AdapterCharge
{
public:
    AdapterCharge() = default;
    AdapterCharge(const AdapterCharge&) = delete;
    AdapterCharge& operator=(const AdapterCharge&) = delete;
    ~AdapterCharge()
    {
        if (m_Bytes != 0 && m_Counted)
            ChargeAdapter(m_Adapter, -static_cast<int64_t>(m_Bytes));
    }
    void Charge(uint32_t adapter, uint64_t bytes)
    {
        m_Adapter = adapter;
        m_Bytes = bytes;
        m_Counted = true;
        ChargeAdapter(adapter, static_cast<int64_t>(bytes));
    }
    // Evicted memory counts nothing until it is made resident again.
    void SetCounted(bool counted)
    {
        if (counted != m_Counted && m_Bytes != 0)
            ChargeAdapter(m_Adapter, counted ? static_cast<int64_t>(m_Bytes) : -static_cast<int64_t>(m_Bytes));
        m_Counted = counted;
    }

private:
    uint32_t m_Adapter = 0;
    uint64_t m_Bytes = 0;
    bool m_Counted = true;
};

// The log. A line naming an object reads its name when the log is read.
typedef std::shared_ptr<std::string> NameSlot;
// Whether a profile is set and the calls are logged (the recording calls
// build no line otherwise).
bool CallLogging();
void LogCall(std::string line);
void LogNamedCall(const char* call, const NameSlot& name, std::string rest);
// The failure the profile injects into `call` (logged), or S_OK. Nulls the
// creation's `out` first (a creation that fails hands out nothing).
HRESULT InjectedFailure(const char* call, void** out);
std::string HexResult(HRESULT result);

// The live-object registry: every wrapper by its Unknown address.
void RegisterLive(const d3d12::Unknown* object, const char* kind, IUnknown* inner, const NameSlot& name);
void UnregisterLive(const d3d12::Unknown* object);
// The vkd3d object behind a kit object (null for null or a stranger).
IUnknown* LookupInner(const d3d12::Unknown* object);
// The kind a live kit object was registered with (null for a stranger).
const char* LookupKind(const d3d12::Unknown* object);

// One kit object over one vkd3d object: counts, answers the ids it lists and
// releases the inner object at zero.
template<class Interface, class Inner>
class Wrapper : public Interface
{
public:
    Wrapper(const char* kind, Inner* inner) : m_Inner(inner), m_Name(std::make_shared<std::string>())
    {
        RegisterLive(this, kind, reinterpret_cast<IUnknown*>(inner), m_Name);
    }
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    d3d12::HResult QueryInterface(const d3d12::InterfaceId& id, void** out) override
    {
        if (out == nullptr)
            return d3d12::kInvalidArg;
        *out = nullptr;
        void* found = id == d3d12::kIidUnknown ? static_cast<d3d12::Unknown*>(this) : Answers(id);
        if (found == nullptr)
            return d3d12::kNoInterface;
        AddRef();
        *out = found;
        return d3d12::kOk;
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    Inner* GetInner() const { return m_Inner; }
    const NameSlot& GetNameSlot() const { return m_Name; }

protected:
    ~Wrapper() override
    {
        UnregisterLive(this);
        m_Inner->Release();
    }
    // The interface of `id` other than the unknown one, or null.
    virtual void* Answers(const d3d12::InterfaceId& id) = 0;
    // Sets the name kept for the tests and passes it on.
    d3d12::HResult Name(const char16_t* name)
    {
        m_Name->clear();
        for (const char16_t* c = name; c != nullptr && *c != 0; ++c)
            m_Name->push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        return m_Inner->SetName(reinterpret_cast<const WCHAR*>(name));
    }

private:
    Inner* m_Inner;
    NameSlot m_Name;
    std::atomic<uint32_t> m_References{1};
};

// A wrapper of a named object (every interface but the blob's and the
// debug interface's).
template<class Interface, class Inner>
class NamedWrapper : public Wrapper<Interface, Inner>
{
public:
    using Wrapper<Interface, Inner>::Wrapper;
    d3d12::HResult SetName(const char16_t* name) override { return this->Name(name); }
};

class KitBlob : public Wrapper<d3d12::Blob, ID3DBlob>
{
public:
    explicit KitBlob(ID3DBlob* inner) : Wrapper("Blob", inner) {}
    void* GetBufferPointer() override { return GetInner()->GetBufferPointer(); }
    size_t GetBufferSize() override { return GetInner()->GetBufferSize(); }

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitRootSignature : public NamedWrapper<d3d12::RootSignature, ID3D12RootSignature>
{
public:
    explicit KitRootSignature(ID3D12RootSignature* inner) : NamedWrapper("RootSignature", inner) {}

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitPipelineState : public NamedWrapper<d3d12::PipelineState, ID3D12PipelineState>
{
public:
    explicit KitPipelineState(ID3D12PipelineState* inner) : NamedWrapper("PipelineState", inner) {}

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitCommandSignature : public NamedWrapper<d3d12::CommandSignature, ID3D12CommandSignature>
{
public:
    explicit KitCommandSignature(ID3D12CommandSignature* inner) : NamedWrapper("CommandSignature", inner) {}

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitHeap : public NamedWrapper<d3d12::Heap, ID3D12Heap>
{
public:
    explicit KitHeap(ID3D12Heap* inner) : NamedWrapper("Heap", inner) {}
    AdapterCharge charge;
    // Evict and MakeResident of the kit's device set it.
    bool resident = true;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

// The tiles of a reserved resource in the standard 64 KiB shapes: per
// array slice its standard mips' tiles, then the slice's packed mips.
struct KitTiling
{
    uint32_t totalTiles = 0;
    d3d12::PackedMipInfo packedMips = {};
    d3d12::TileShape shape = {};
    // Per subresource; packed mips are {0, 0, 0, 0xFFFFFFFF}.
    std::vector<d3d12::SubresourceTiling> subresources;
    // The first tile of each slice's packed mips.
    std::vector<uint32_t> packedStarts;
};
// False for a description whose format has no standard tile shape.
bool ComputeKitTiling(const d3d12::ResourceDesc& desc, KitTiling& out);

class KitResource;
// Records what UpdateTileMappings maps for the kit's reserved resource.
void RecordTileMappings(KitResource& resource, uint32_t regionCount, const d3d12::TiledResourceCoordinate* coordinates,
                        const d3d12::TileRegionSize* sizes, d3d12::Heap* heap, uint32_t rangeCount,
                        const uint32_t* rangeFlags, const uint32_t* heapStartOffsets, const uint32_t* rangeTileCounts);

// A reserved resource of the discrete-tiled profile: fully backed by a
// committed resource; the mappings are recorded per tile (null: unmapped).
struct KitTiledRecord
{
    KitTiling tiling;
    std::vector<d3d12::Heap*> heaps;
    std::vector<uint32_t> heapTiles;
};

class KitResource : public NamedWrapper<d3d12::Resource, ID3D12Resource>
{
public:
    explicit KitResource(ID3D12Resource* inner) : NamedWrapper("Resource", inner) {}
    d3d12::HResult Map(uint32_t subresource, const d3d12::Range* readRange, void** data) override;
    void Unmap(uint32_t subresource, const d3d12::Range* writtenRange) override;
    uint64_t GetGPUVirtualAddress() override;
    d3d12::ResourceDesc GetDesc() override;
    AdapterCharge charge;
    // Set for a reserved resource the kit emulates.
    std::unique_ptr<KitTiledRecord> tiled;
    // The description it was asked for (the emulation's own differs in
    // layout).
    d3d12::ResourceDesc reservedDesc = {};

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitDescriptorHeap : public NamedWrapper<d3d12::DescriptorHeap, ID3D12DescriptorHeap>
{
public:
    explicit KitDescriptorHeap(ID3D12DescriptorHeap* inner) : NamedWrapper("DescriptorHeap", inner) {}
    d3d12::CpuDescriptorHandle GetCPUDescriptorHandleForHeapStart() override;
    d3d12::GpuDescriptorHandle GetGPUDescriptorHandleForHeapStart() override;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitFence : public NamedWrapper<d3d12::Fence, ID3D12Fence>
{
public:
    explicit KitFence(ID3D12Fence* inner) : NamedWrapper("Fence", inner) {}
    uint64_t GetCompletedValue() override;
    d3d12::HResult SetEventOnCompletion(uint64_t value, void* event) override;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitCommandAllocator : public NamedWrapper<d3d12::CommandAllocator, ID3D12CommandAllocator>
{
public:
    explicit KitCommandAllocator(ID3D12CommandAllocator* inner) : NamedWrapper("CommandAllocator", inner) {}
    d3d12::HResult Reset() override;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitCommandList : public NamedWrapper<d3d12::GraphicsCommandList, ID3D12GraphicsCommandList>
{
public:
    explicit KitCommandList(ID3D12GraphicsCommandList* inner) : NamedWrapper("GraphicsCommandList", inner) {}
    d3d12::HResult Close() override;
    d3d12::HResult Reset(d3d12::CommandAllocator* allocator, d3d12::PipelineState* initialState) override;
    void ResourceBarrier(uint32_t count, const d3d12::ResourceBarrier* barriers) override;
    void SetDescriptorHeaps(uint32_t count, d3d12::DescriptorHeap* const* heaps) override;
    void SetGraphicsRootSignature(d3d12::RootSignature* signature) override;
    void SetComputeRootSignature(d3d12::RootSignature* signature) override;
    void SetPipelineState(d3d12::PipelineState* state) override;
    void SetGraphicsRootDescriptorTable(uint32_t rootParameter, d3d12::GpuDescriptorHandle base) override;
    void SetComputeRootDescriptorTable(uint32_t rootParameter, d3d12::GpuDescriptorHandle base) override;
    void RSSetViewports(uint32_t count, const d3d12::Viewport* viewports) override;
    void RSSetScissorRects(uint32_t count, const d3d12::Rect* rects) override;
    void OMSetRenderTargets(uint32_t count, const d3d12::CpuDescriptorHandle* targets, int32_t singleHandle,
                            const d3d12::CpuDescriptorHandle* depthStencil) override;
    void OMSetStencilRef(uint32_t reference) override;
    void IASetVertexBuffers(uint32_t startSlot, uint32_t count, const d3d12::VertexBufferView* views) override;
    void IASetIndexBuffer(const d3d12::IndexBufferView* view) override;
    void IASetPrimitiveTopology(uint32_t topology) override;
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance) override;
    void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t startInstance) override;
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void ExecuteIndirect(d3d12::CommandSignature* signature, uint32_t maxCommands, d3d12::Resource* arguments,
                         uint64_t argumentOffset, d3d12::Resource* countBuffer, uint64_t countOffset) override;
    void ClearRenderTargetView(d3d12::CpuDescriptorHandle view, const float color[4], uint32_t rectCount,
                               const d3d12::Rect* rects) override;
    void ClearDepthStencilView(d3d12::CpuDescriptorHandle view, uint32_t flags, float depth, uint8_t stencil,
                               uint32_t rectCount, const d3d12::Rect* rects) override;
    void CopyResource(d3d12::Resource* destination, d3d12::Resource* source) override;
    void CopyTextureRegion(const d3d12::TextureCopyLocation* destination, uint32_t x, uint32_t y, uint32_t z,
                           const d3d12::TextureCopyLocation* source, const d3d12::Box* sourceBox) override;
    void CopyBufferRegion(d3d12::Resource* destination, uint64_t destinationOffset, d3d12::Resource* source,
                          uint64_t sourceOffset, uint64_t bytes) override;
    void ResolveSubresource(d3d12::Resource* destination, uint32_t destinationSubresource, d3d12::Resource* source,
                            uint32_t sourceSubresource, uint32_t format) override;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

class KitCommandQueue : public NamedWrapper<d3d12::CommandQueue, ID3D12CommandQueue>
{
public:
    explicit KitCommandQueue(ID3D12CommandQueue* inner) : NamedWrapper("CommandQueue", inner) {}
    void ExecuteCommandLists(uint32_t count, d3d12::CommandList* const* lists) override;
    d3d12::HResult Signal(d3d12::Fence* fence, uint64_t value) override;
    d3d12::HResult Wait(d3d12::Fence* fence, uint64_t value) override;
    void UpdateTileMappings(d3d12::Resource* resource, uint32_t regionCount,
                            const d3d12::TiledResourceCoordinate* regionCoordinates,
                            const d3d12::TileRegionSize* regionSizes, d3d12::Heap* heap, uint32_t rangeCount,
                            const uint32_t* rangeFlags, const uint32_t* heapRangeStartOffsets,
                            const uint32_t* rangeTileCounts, uint32_t flags) override;

protected:
    void* Answers(const d3d12::InterfaceId& id) override;
};

// The inner objects of kit objects (null for null).
inline ID3D12Resource* InnerResource(d3d12::Resource* resource)
{
    return resource == nullptr ? nullptr : static_cast<KitResource*>(resource)->GetInner();
}
inline ID3D12Heap* InnerHeap(d3d12::Heap* heap)
{
    return heap == nullptr ? nullptr : static_cast<KitHeap*>(heap)->GetInner();
}
inline ID3D12RootSignature* InnerRootSignature(d3d12::RootSignature* signature)
{
    return signature == nullptr ? nullptr : static_cast<KitRootSignature*>(signature)->GetInner();
}
inline ID3D12PipelineState* InnerPipelineState(d3d12::PipelineState* state)
{
    return state == nullptr ? nullptr : static_cast<KitPipelineState*>(state)->GetInner();
}
inline ID3D12Fence* InnerFence(d3d12::Fence* fence)
{
    return fence == nullptr ? nullptr : static_cast<KitFence*>(fence)->GetInner();
}

// Hands a new inner object out as a kit object through `id` (the wrapper
// keeps the one reference; a refused id releases it).
d3d12::HResult HandOut(d3d12::Unknown* wrapper, const d3d12::InterfaceId& id, void** out);

// The largest stack array a call copies its records into before handing
// them on.
constexpr size_t kStackCopyBytes = 1984;
} // namespace d3d12kit
