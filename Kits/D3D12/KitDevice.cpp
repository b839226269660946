// The kit's device: made by vkd3d on the adapter's physical device, every
// call forwarded with the inner objects, the profile's answers laid over the
// feature queries, the heap pools mapped and the creations logged.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
// The same conversion as in the command lists, kept local to this file by the unnamed namespace:
// the number is carried over and only the type changes.
D3D12_CPU_DESCRIPTOR_HANDLE Handle(d3d12::CpuDescriptorHandle handle)
{
    return D3D12_CPU_DESCRIPTOR_HANDLE{handle.ptr};
}

// A new inner object handed out through its kit wrapper; a null `out` asks
// only whether the creation would succeed.
template<class Kit, class Inner>
d3d12::HResult Wrap(HRESULT result, Inner* inner, const d3d12::InterfaceId& id, void** out)
{
    // A failure goes back as it came, and so does a success that brought no object; out is not
    // written here in either case.
    if (FAILED(result) || inner == nullptr)
        return result;
    // The object was made only to learn whether it can be, so its reference is dropped. S_FALSE is
    // a success code and tells the caller that nothing was handed out.
    if (out == nullptr)
    {
        inner->Release();
        return S_FALSE;
    }
    // HandOut's failure, such as an id the wrapper does not answer for, wins over the creation's
    // result. Otherwise vkd3d's own success code is kept.
    d3d12::HResult answer = HandOut(new Kit(inner), id, out);
    return FAILED(answer) ? answer : result;
}

// A negative profile value means no opinion: -1 leaves the field as vkd3d set it, while 0 is a
// real answer and replaces it. The overload below does the same for unsigned fields.
void Override(int32_t value, int32_t& field)
{
    if (value >= 0)
        field = value;
}
void Override(int32_t value, uint32_t& field)
{
    if (value >= 0)
        field = static_cast<uint32_t>(value);
}

// Wraps vkd3d's device. Most creations share a pattern: an injected failure is returned first,
// vkd3d then makes the inner object, and Wrap or LogCreated puts it in a kit wrapper. Arguments
// that are kit objects are unwrapped on the way in. The device also holds one reference to the
// shared instance, and its adapter index says where memory is charged.
class KitDevice : public NamedWrapper<d3d12::Device, ID3D12Device>
{
public:
    // The device must come with an instance reference already taken, since the destructor gives
    // one back.
    KitDevice(ID3D12Device* inner, uint32_t adapter) : NamedWrapper("Device", inner), m_Adapter(adapter) {}

    d3d12::HResult CreateCommandQueue(const d3d12::CommandQueueDesc* desc, const d3d12::InterfaceId& id,
                                      void** out) override
    {
        // The profile's failure comes before vkd3d is asked, so nothing has been made that would
        // need releasing. The other creations start the same way.
        if (HRESULT failure = InjectedFailure("CreateCommandQueue", out))
            return failure;
        ID3D12CommandQueue* queue = nullptr;
        // The description has no object pointers and is read in place; descriptions that do
        // contain them are copied first, as for pipeline states.
        HRESULT result = GetInner()->CreateCommandQueue(reinterpret_cast<const D3D12_COMMAND_QUEUE_DESC*>(desc),
                                                        IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue));
        return Wrap<KitCommandQueue>(result, queue, id, out);
    }
    d3d12::HResult CreateCommandAllocator(uint32_t type, const d3d12::InterfaceId& id, void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateCommandAllocator", out))
            return failure;
        ID3D12CommandAllocator* allocator = nullptr;
        HRESULT result = GetInner()->CreateCommandAllocator(static_cast<D3D12_COMMAND_LIST_TYPE>(type),
                                                            IID_ID3D12CommandAllocator,
                                                            reinterpret_cast<void**>(&allocator));
        return Wrap<KitCommandAllocator>(result, allocator, id, out);
    }
    d3d12::HResult CreateCommandList(uint32_t nodeMask, uint32_t type, d3d12::CommandAllocator* allocator,
                                     d3d12::PipelineState* initialState, const d3d12::InterfaceId& id,
                                     void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateCommandList", out))
            return failure;
        ID3D12GraphicsCommandList* list = nullptr;
        // A null allocator goes on as null, for vkd3d to refuse; any other must be one of the
        // kit's, since the cast is unchecked.
        ID3D12CommandAllocator* innerAllocator =
            allocator == nullptr ? nullptr : static_cast<KitCommandAllocator*>(allocator)->GetInner();
        HRESULT result = GetInner()->CreateCommandList(
            nodeMask, static_cast<D3D12_COMMAND_LIST_TYPE>(type), innerAllocator, InnerPipelineState(initialState),
            IID_ID3D12GraphicsCommandList, reinterpret_cast<void**>(&list));
        return Wrap<KitCommandList>(result, list, id, out);
    }
    d3d12::HResult CreateFence(uint64_t initialValue, uint32_t flags, const d3d12::InterfaceId& id,
                               void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateFence", out))
            return failure;
        ID3D12Fence* fence = nullptr;
        HRESULT result = GetInner()->CreateFence(initialValue, static_cast<D3D12_FENCE_FLAGS>(flags),
                                                 IID_ID3D12Fence, reinterpret_cast<void**>(&fence));
        return Wrap<KitFence>(result, fence, id, out);
    }
    d3d12::HResult CreateDescriptorHeap(const d3d12::DescriptorHeapDesc* desc, const d3d12::InterfaceId& id,
                                        void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateDescriptorHeap", out))
            return failure;
        ID3D12DescriptorHeap* heap = nullptr;
        HRESULT result =
            GetInner()->CreateDescriptorHeap(reinterpret_cast<const D3D12_DESCRIPTOR_HEAP_DESC*>(desc),
                                             IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap));
        return Wrap<KitDescriptorHeap>(result, heap, id, out);
    }
    // Callers step through a heap by this size, and the handles they compute go back to vkd3d
    // unchanged, so the number must be vkd3d's own.
    uint32_t GetDescriptorHandleIncrementSize(uint32_t heapType) override
    {
        return GetInner()->GetDescriptorHandleIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(heapType));
    }
    // Lets vkd3d answer first and then lays the profile's values over its answer, so fields the
    // profile says nothing about stay true to the device.
    d3d12::HResult CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) override
    {
        const DeviceProfile& profile = GetDeviceProfile();
        // A profile can make this one query fail outright, as on a system that does not know it;
        // vkd3d is then not asked and the data is left untouched.
        if (feature == d3d12::kFeatureFeatureLevels && profile.featureLevelsResult != d3d12::kOk)
            return profile.featureLevelsResult;
        HRESULT result = GetInner()->CheckFeatureSupport(static_cast<D3D12_FEATURE>(feature), data, size);
        // The overlays below edit an answer, so without one they must not run.
        if (FAILED(result))
            return result;
        // The size is compared before the cast, so the fields are written only into a buffer of
        // exactly that record's size.
        if (feature == d3d12::kFeatureOptions && size == sizeof(d3d12::FeatureDataOptions))
        {
            auto* options = static_cast<d3d12::FeatureDataOptions*>(data);
            Override(profile.resourceBindingTier, options->resourceBindingTier);
            Override(profile.tiledResourcesTier, options->tiledResourcesTier);
            Override(profile.outputMergerLogicOp, options->outputMergerLogicOp);
        }
        else if (feature == d3d12::kFeatureArchitecture && size == sizeof(d3d12::FeatureDataArchitecture))
        {
            auto* architecture = static_cast<d3d12::FeatureDataArchitecture*>(data);
            Override(profile.uma, architecture->uma);
            Override(profile.cacheCoherentUma, architecture->cacheCoherentUma);
            Override(profile.tileBasedRenderer, architecture->tileBasedRenderer);
        }
        else if (feature == d3d12::kFeatureFormatSupport && size == sizeof(d3d12::FeatureDataFormatSupport) &&
                 profile.emulateTiledResources)
        {
            auto* support = static_cast<d3d12::FeatureDataFormatSupport*>(data);
            // Asks the emulation itself whether it can tile the format, with the smallest possible
            // texture: two-dimensional, 1 by 1, one mip. Only the format then decides the outcome.
            d3d12::ResourceDesc probe = {};
            probe.dimension = d3d12::kDimensionTexture2D;
            probe.width = probe.height = 1;
            probe.mipLevels = 1;
            probe.format = support->format;
            KitTiling tiling;
            // The bit is added to vkd3d's answer and no other is cleared, so a format the
            // emulation can't tile keeps what vkd3d reported.
            if (ComputeKitTiling(probe, tiling))
                support->support2 |= d3d12::kFormatSupport2Tiled;
        }
        else if (feature == d3d12::kFeatureFeatureLevels && size == sizeof(d3d12::FeatureDataFeatureLevels) &&
                 profile.maxFeatureLevel != 0)
        {
            // The profile's level takes the place of vkd3d's; a profile level of 0 leaves the
            // answer alone.
            static_cast<d3d12::FeatureDataFeatureLevels*>(data)->maxSupportedFeatureLevel = profile.maxFeatureLevel;
        }
        return result;
    }
    // Makes the resource and its memory together, so unlike the placed and reserved kinds this one
    // charges its bytes to the adapter.
    d3d12::HResult CreateCommittedResource(const d3d12::HeapProperties* heapProperties, uint32_t heapFlags,
                                           const d3d12::ResourceDesc* desc, uint32_t initialState,
                                           const d3d12::ClearValue* optimizedClearValue, const d3d12::InterfaceId& id,
                                           void** out) override
    {
        // The tail of the log line, heap type and then initial state: an upload heap (2) in state
        // 0 gives " 2 0". Null heap properties are logged as type 0.
        std::string rest = " " + std::to_string(heapProperties != nullptr ? heapProperties->type : 0) + " " +
                           std::to_string(initialState);
        if (HRESULT failure = InjectedFailure("CreateCommittedResource", out))
            return failure;
        ID3D12Resource* resource = nullptr;
        HRESULT result = GetInner()->CreateCommittedResource(
            reinterpret_cast<const D3D12_HEAP_PROPERTIES*>(heapProperties), static_cast<D3D12_HEAP_FLAGS>(heapFlags),
            reinterpret_cast<const D3D12_RESOURCE_DESC*>(desc), static_cast<D3D12_RESOURCE_STATES>(initialState),
            reinterpret_cast<const D3D12_CLEAR_VALUE*>(optimizedClearValue), IID_ID3D12Resource,
            reinterpret_cast<void**>(&resource));
        // The size is asked of vkd3d because alignment, mips and format decide it, which the
        // description's width alone does not show. It is asked only after a success, when the
        // description has been accepted.
        uint64_t bytes = 0;
        if (SUCCEEDED(result) && desc != nullptr)
            bytes = GetInner()->GetResourceAllocationInfo(0, 1, reinterpret_cast<const D3D12_RESOURCE_DESC*>(desc))
                        .SizeInBytes;
        return LogCreated("CreateCommittedResource", result, resource, rest, bytes, id, out);
    }
    // Puts a resource at a byte offset inside a heap the caller made; the offset and the initial
    // state form the log line's tail.
    d3d12::HResult CreatePlacedResource(d3d12::Heap* heap, uint64_t heapOffset, const d3d12::ResourceDesc* desc,
                                        uint32_t initialState, const d3d12::ClearValue* optimizedClearValue,
                                        const d3d12::InterfaceId& id, void** out) override
    {
        std::string rest = " " + std::to_string(heapOffset) + " " + std::to_string(initialState);
        if (HRESULT failure = InjectedFailure("CreatePlacedResource", out))
            return failure;
        ID3D12Resource* resource = nullptr;
        // The heap is unwrapped because vkd3d needs its own object there. The description and
        // clear value have no object pointers and are read in place.
        HRESULT result = GetInner()->CreatePlacedResource(
            InnerHeap(heap), heapOffset, reinterpret_cast<const D3D12_RESOURCE_DESC*>(desc),
            static_cast<D3D12_RESOURCE_STATES>(initialState),
            reinterpret_cast<const D3D12_CLEAR_VALUE*>(optimizedClearValue), IID_ID3D12Resource,
            reinterpret_cast<void**>(&resource));
        // Its memory is the heap's.
        return LogCreated("CreatePlacedResource", result, resource, rest, 0, id, out);
    }
    d3d12::HResult CreateReservedResource(const d3d12::ResourceDesc* desc, uint32_t initialState,
                                          const d3d12::ClearValue* optimizedClearValue, const d3d12::InterfaceId& id,
                                          void** out) override
    {
        std::string rest = " " + std::to_string(initialState);
        if (HRESULT failure = InjectedFailure("CreateReservedResource", out))
            return failure;
        // Emulation needs a description to copy, so a null one takes the ordinary path, where
        // vkd3d gives the verdict.
        if (GetDeviceProfile().emulateTiledResources && desc != nullptr)
            return CreateEmulatedReserved(*desc, initialState, optimizedClearValue, rest, id, out);
        ID3D12Resource* resource = nullptr;
        HRESULT result = GetInner()->CreateReservedResource(
            reinterpret_cast<const D3D12_RESOURCE_DESC*>(desc), static_cast<D3D12_RESOURCE_STATES>(initialState),
            reinterpret_cast<const D3D12_CLEAR_VALUE*>(optimizedClearValue), IID_ID3D12Resource,
            reinterpret_cast<void**>(&resource));
        // No bytes are charged: a reserved resource is address space, and its memory comes from
        // heaps mapped to it later.
        return LogCreated("CreateReservedResource", result, resource, rest, 0, id, out);
    }
    d3d12::HResult CreateHeap(const d3d12::HeapDesc* desc, const d3d12::InterfaceId& id, void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateHeap", out))
            return failure;
        // The copy below would read through a null description, so this is answered here.
        if (desc == nullptr)
            return d3d12::kInvalidArg;
        // The description is changed on a copy, which leaves the caller's own as it was and keeps
        // the requested pool for the log.
        D3D12_HEAP_DESC made;
        std::memcpy(&made, desc, sizeof(made));
        // A discrete adapter's video memory is the one pool a software
        // driver has.
        if (GetDeviceProfile().discreteAdapter && made.Properties.MemoryPoolPreference == D3D12_MEMORY_POOL_L1)
            made.Properties.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
        ID3D12Heap* heap = nullptr;
        HRESULT result = GetInner()->CreateHeap(&made, IID_ID3D12Heap, reinterpret_cast<void**>(&heap));
        // Logs the size, the pool asked for and the pool used. On a discrete profile, a request
        // for L1 (2) of 65536 bytes reads "CreateHeap 65536 2 1".
        std::string line = "CreateHeap " + std::to_string(desc->sizeInBytes) + " " +
                           std::to_string(desc->properties.memoryPoolPreference) + " " +
                           std::to_string(made.Properties.MemoryPoolPreference);
        LogCall(FAILED(result) ? line + " failed " + HexResult(result) : line);
        // Wrap settles the cases without a wrapper to charge: a failure, no object, or a caller
        // who only asks. The last releases the heap and returns S_FALSE.
        if (FAILED(result) || heap == nullptr || out == nullptr)
            return Wrap<KitHeap>(result, heap, id, out);
        auto* wrapper = new KitHeap(heap);
        // Charged before it is handed out, so the adapter's usage already includes the heap when
        // the caller receives it. Residency later takes this charge out and puts it back.
        wrapper->charge.Charge(m_Adapter, desc->sizeInBytes);
        d3d12::HResult answer = HandOut(wrapper, id, out);
        return FAILED(answer) ? answer : result;
    }
    // The serialized signature is a block of bytes without kit objects, so the data and its size
    // go straight through.
    d3d12::HResult CreateRootSignature(uint32_t nodeMask, const void* data, size_t size, const d3d12::InterfaceId& id,
                                       void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateRootSignature", out))
            return failure;
        ID3D12RootSignature* signature = nullptr;
        HRESULT result = GetInner()->CreateRootSignature(nodeMask, data, size, IID_ID3D12RootSignature,
                                                         reinterpret_cast<void**>(&signature));
        return Wrap<KitRootSignature>(result, signature, id, out);
    }
    d3d12::HResult CreateGraphicsPipelineState(const d3d12::GraphicsPipelineStateDesc* desc,
                                               const d3d12::InterfaceId& id, void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateGraphicsPipelineState", out))
            return failure;
        // The description is read below, so a null one must be refused before that point.
        if (desc == nullptr)
            return d3d12::kInvalidArg;
        D3D12_GRAPHICS_PIPELINE_STATE_DESC inner;
        // Copies the record to swap a single pointer in it, the root signature's. The shader code
        // and input layout are still the caller's memory and need to stay valid just for the
        // length of this call.
        std::memcpy(&inner, desc, sizeof(inner));
        inner.pRootSignature = InnerRootSignature(desc->rootSignature);
        ID3D12PipelineState* state = nullptr;
        HRESULT result =
            GetInner()->CreateGraphicsPipelineState(&inner, IID_ID3D12PipelineState, reinterpret_cast<void**>(&state));
        return Wrap<KitPipelineState>(result, state, id, out);
    }
    d3d12::HResult CreateComputePipelineState(const d3d12::ComputePipelineStateDesc* desc,
                                              const d3d12::InterfaceId& id, void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateComputePipelineState", out))
            return failure;
        if (desc == nullptr)
            return d3d12::kInvalidArg;
        // As for graphics, the copy exists so that the root signature can be replaced without
        // writing to the caller's record.
        D3D12_COMPUTE_PIPELINE_STATE_DESC inner;
        std::memcpy(&inner, desc, sizeof(inner));
        inner.pRootSignature = InnerRootSignature(desc->rootSignature);
        ID3D12PipelineState* state = nullptr;
        HRESULT result =
            GetInner()->CreateComputePipelineState(&inner, IID_ID3D12PipelineState, reinterpret_cast<void**>(&state));
        return Wrap<KitPipelineState>(result, state, id, out);
    }
    d3d12::HResult CreateCommandSignature(const d3d12::CommandSignatureDesc* desc, d3d12::RootSignature* rootSignature,
                                          const d3d12::InterfaceId& id, void** out) override
    {
        if (HRESULT failure = InjectedFailure("CreateCommandSignature", out))
            return failure;
        ID3D12CommandSignature* signature = nullptr;
        // The root signature is an argument here and not a field, so the description needs no
        // copy. D3D12 lets it be null when the commands change no root arguments.
        HRESULT result = GetInner()->CreateCommandSignature(
            reinterpret_cast<const D3D12_COMMAND_SIGNATURE_DESC*>(desc), InnerRootSignature(rootSignature),
            IID_ID3D12CommandSignature, reinterpret_cast<void**>(&signature));
        return Wrap<KitCommandSignature>(result, signature, id, out);
    }
    // The view functions return nothing, so there is no failure to inject. Each unwraps its
    // resource and writes the descriptor straight to the heap slot that the destination names.
    void CreateRenderTargetView(d3d12::Resource* resource, const d3d12::RenderTargetViewDesc* desc,
                                d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateRenderTargetView(InnerResource(resource),
                                           reinterpret_cast<const D3D12_RENDER_TARGET_VIEW_DESC*>(desc),
                                           Handle(destination));
    }
    void CreateDepthStencilView(d3d12::Resource* resource, const d3d12::DepthStencilViewDesc* desc,
                                d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateDepthStencilView(InnerResource(resource),
                                           reinterpret_cast<const D3D12_DEPTH_STENCIL_VIEW_DESC*>(desc),
                                           Handle(destination));
    }
    void CreateShaderResourceView(d3d12::Resource* resource, const d3d12::ShaderResourceViewDesc* desc,
                                  d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateShaderResourceView(InnerResource(resource),
                                             reinterpret_cast<const D3D12_SHADER_RESOURCE_VIEW_DESC*>(desc),
                                             Handle(destination));
    }
    // The counter is a second kit resource and is unwrapped like the first.
    void CreateUnorderedAccessView(d3d12::Resource* resource, d3d12::Resource* counter,
                                   const d3d12::UnorderedAccessViewDesc* desc,
                                   d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateUnorderedAccessView(InnerResource(resource), InnerResource(counter),
                                              reinterpret_cast<const D3D12_UNORDERED_ACCESS_VIEW_DESC*>(desc),
                                              Handle(destination));
    }
    // The description gives the buffer's GPU address and size, so there is no resource to unwrap.
    void CreateConstantBufferView(const d3d12::ConstantBufferViewDesc* desc,
                                  d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateConstantBufferView(reinterpret_cast<const D3D12_CONSTANT_BUFFER_VIEW_DESC*>(desc),
                                             Handle(destination));
    }
    void CreateSampler(const d3d12::SamplerDesc* desc, d3d12::CpuDescriptorHandle destination) override
    {
        GetInner()->CreateSampler(reinterpret_cast<const D3D12_SAMPLER_DESC*>(desc), Handle(destination));
    }
    // Both handles are plain values from vkd3d's own heaps, so the copy runs there without the kit
    // translating single descriptors.
    void CopyDescriptorsSimple(uint32_t count, d3d12::CpuDescriptorHandle destination, d3d12::CpuDescriptorHandle source,
                               uint32_t heapType) override
    {
        GetInner()->CopyDescriptorsSimple(count, Handle(destination), Handle(source),
                                          static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(heapType));
    }
    d3d12::ResourceAllocationInfo GetResourceAllocationInfo(uint32_t visibleMask, uint32_t count,
                                                            const d3d12::ResourceDesc* descs) override
    {
        // The answer comes in vkd3d's record and is rebuilt field by field, size first and then
        // alignment, in the order the kit's record takes them.
        D3D12_RESOURCE_ALLOCATION_INFO info =
            GetInner()->GetResourceAllocationInfo(visibleMask, count, reinterpret_cast<const D3D12_RESOURCE_DESC*>(descs));
        return d3d12::ResourceAllocationInfo{info.SizeInBytes, info.Alignment};
    }
    // The output pointers are passed on as given, so a null one stays null; D3D12 lets callers
    // leave out those they don't need. Only the types of the description and layouts differ.
    void GetCopyableFootprints(const d3d12::ResourceDesc* desc, uint32_t firstSubresource, uint32_t count,
                               uint64_t baseOffset, d3d12::PlacedSubresourceFootprint* layouts, uint32_t* rowCounts,
                               uint64_t* rowSizes, uint64_t* totalBytes) override
    {
        GetInner()->GetCopyableFootprints(reinterpret_cast<const D3D12_RESOURCE_DESC*>(desc), firstSubresource, count,
                                          baseOffset, reinterpret_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT*>(layouts),
                                          rowCounts, rowSizes, totalBytes);
    }
    void GetResourceTiling(d3d12::Resource* resource, uint32_t* totalTiles, d3d12::PackedMipInfo* packedMips,
                           d3d12::TileShape* standardTileShape, uint32_t* subresourceTilingCount,
                           uint32_t firstSubresource, d3d12::SubresourceTiling* tilings) override
    {
        const char* kind = LookupKind(resource);
        // An emulated resource is an ordinary committed texture to vkd3d, which knows no tiles for
        // it, so the answer has to come from the kit's record. The kind is checked before the cast
        // that reaches it.
        if (resource != nullptr && kind != nullptr && std::strcmp(kind, "Resource") == 0 &&
            static_cast<KitResource*>(resource)->tiled != nullptr)
        {
            const KitTiling& tiling = static_cast<KitResource*>(resource)->tiled->tiling;
            // Every output is optional, and a null one is skipped.
            if (totalTiles != nullptr)
                *totalTiles = tiling.totalTiles;
            if (packedMips != nullptr)
                *packedMips = tiling.packedMips;
            if (standardTileShape != nullptr)
                *standardTileShape = tiling.shape;
            if (subresourceTilingCount != nullptr)
            {
                // The comparison comes before the subtraction, because a first subresource past
                // the end would wrap the unsigned difference to a huge number.
                const uint32_t available = firstSubresource < tiling.subresources.size()
                                               ? static_cast<uint32_t>(tiling.subresources.size()) - firstSubresource
                                               : 0u;
                // The count is both the room given and the number reported. With 6 subresources, a
                // first of 4 and room for 5, two are available, two are written and the caller
                // gets 2. A null array still gets the count.
                const uint32_t count = std::min(*subresourceTilingCount, available);
                for (uint32_t i = 0; i < count && tilings != nullptr; ++i)
                    tilings[i] = tiling.subresources[firstSubresource + i];
                *subresourceTilingCount = count;
            }
            return;
        }
        // For resources without a tile record vkd3d answers, writing directly into the caller's
        // records.
        GetInner()->GetResourceTiling(InnerResource(resource), totalTiles,
                                      reinterpret_cast<D3D12_PACKED_MIP_INFO*>(packedMips),
                                      reinterpret_cast<D3D12_TILE_SHAPE*>(standardTileShape), subresourceTilingCount,
                                      firstSubresource, reinterpret_cast<D3D12_SUBRESOURCE_TILING*>(tilings));
    }
    d3d12::HResult Evict(uint32_t count, d3d12::Pageable* const* objects) override
    {
        // The name does double duty in Residency: it is the key for an injected failure and the
        // start of the log line.
        return Residency("Evict", count, objects, &ID3D12Device::Evict);
    }
    d3d12::HResult MakeResident(uint32_t count, d3d12::Pageable* const* objects) override
    {
        return Residency("MakeResident", count, objects, &ID3D12Device::MakeResident);
    }
    d3d12::HResult GetDeviceRemovedReason() override
    {
        // Simulates losing the device after a number of queries. With 2 the first two calls answer
        // kOk and the third and later ones kDeviceRemoved; with 0 the first already reports the
        // loss. A negative number asks vkd3d.
        const int32_t after = GetDeviceProfile().deviceRemovedAfter;
        if (after < 0)
            return GetInner()->GetDeviceRemovedReason();
        // The test uses the count before it is raised, so exactly that many queries succeed.
        return m_RemovedQueries++ < after ? d3d12::kOk : d3d12::kDeviceRemoved;
    }

protected:
    // Gives back the instance reference that DeviceForAdapter took and left with this wrapper.
    ~KitDevice() override { ReleaseInstance(); }
    // The profile's removal counts the queries of this device.
    int32_t m_RemovedQueries = 0;
    void* Answers(const d3d12::InterfaceId& id) override
    {
        // vkd3d has no debug device and no information queue.
        if (id == d3d12::kIidDevice)
            return static_cast<d3d12::Device*>(this);
        // The base interface is reached by its own cast, so the pointer handed out is the right
        // one for that id.
        if (id == d3d12::kIidObject)
            return static_cast<d3d12::Object*>(this);
        return nullptr;
    }

private:
    // A committed resource of the description stands in for the reserved
    // one; its tiles start unmapped.
    d3d12::HResult CreateEmulatedReserved(const d3d12::ResourceDesc& desc, uint32_t initialState,
                                          const d3d12::ClearValue* clear, const std::string& rest,
                                          const d3d12::InterfaceId& id, void** out)
    {
        // Owned by this function until a wrapper takes it, so every early return frees it.
        auto record = std::make_unique<KitTiledRecord>();
        // A description the tile layout can't be worked out for is refused before anything is
        // created. No wrapper exists whose name the log could use, so a fresh slot takes its
        // place.
        if (!ComputeKitTiling(desc, record->tiling))
        {
            LogNamedCall("CreateReservedResource", std::make_shared<std::string>(),
                         rest + " failed " + HexResult(E_INVALIDARG));
            return E_INVALIDARG;
        }
        // Two arrays run in parallel, with one entry for each tile of the resource: the heap
        // behind it and the tile within that heap. A null heap marks a tile as unmapped.
        record->heaps.assign(record->tiling.totalTiles, nullptr);
        record->heapTiles.assign(record->tiling.totalTiles, 0);
        D3D12_RESOURCE_DESC backing;
        std::memcpy(&backing, &desc, sizeof backing);
        // D3D12 gives reserved textures a tiled layout of their own that a committed resource
        // can't have, so the backing leaves the layout to the driver. An alignment of 0 asks for
        // the default in the same way.
        backing.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        backing.Alignment = 0;
        // Ordinary default-heap memory on the single node: the page property and pool must stay
        // unknown for this heap type, as D3D12 derives them from it.
        const D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        ID3D12Resource* resource = nullptr;
        HRESULT result = GetInner()->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &backing, static_cast<D3D12_RESOURCE_STATES>(initialState),
            reinterpret_cast<const D3D12_CLEAR_VALUE*>(clear), IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
        // LogCreated handles the endings that need no tile record: it logs a failure, or releases
        // the resource for a caller who passed no out. The record is freed on return.
        if (FAILED(result) || resource == nullptr || out == nullptr)
            return LogCreated("CreateReservedResource", result, resource, rest, 0, id, out);
        auto* wrapper = new KitResource(resource);
        // The record has to be in place before the wrapper is handed out, since its presence is
        // what makes GetResourceTiling and UpdateTileMappings treat the resource as tiled.
        wrapper->tiled = std::move(record);
        // Keeps the description as the caller gave it; the backing's differs in layout and
        // alignment. No bytes are charged on this path, in line with the plain reserved one.
        wrapper->reservedDesc = desc;
        LogNamedCall("CreateReservedResource", wrapper->GetNameSlot(), rest);
        d3d12::HResult answer = HandOut(wrapper, id, out);
        return FAILED(answer) ? answer : result;
    }
    // The common ending of the resource creations: logs the outcome, wraps the object, charges the
    // bytes and hands it out. Callers pass 0 bytes when the memory belongs to a heap, which would
    // otherwise be counted twice.
    d3d12::HResult LogCreated(const char* call, HRESULT result, ID3D12Resource* resource, std::string rest,
                              uint64_t bytes, const d3d12::InterfaceId& id, void** out)
    {
        if (FAILED(result) || resource == nullptr)
        {
            // A failed creation has no wrapper to name, so the line gets a fresh slot and ends
            // with the result's code.
            LogNamedCall(call, std::make_shared<std::string>(), rest + " failed " + HexResult(result));
            return result;
        }
        // Here the caller only asks whether the creation would work: the object goes, S_FALSE
        // comes back, and nothing is logged or charged.
        if (out == nullptr)
        {
            resource->Release();
            return S_FALSE;
        }
        auto* wrapper = new KitResource(resource);
        // The charge is tied to the wrapper and made before HandOut, so the usage is up to date
        // when the caller gets the resource.
        wrapper->charge.Charge(m_Adapter, bytes);
        LogNamedCall(call, wrapper->GetNameSlot(), rest);
        d3d12::HResult answer = HandOut(wrapper, id, out);
        // As in Wrap, a refused id replaces the result, while a success keeps vkd3d's own code.
        return FAILED(answer) ? answer : result;
    }
    template<class Method>
    d3d12::HResult Residency(const char* call, uint32_t count, d3d12::Pageable* const* objects, Method method)
    {
        // An injected failure names the count, as the call's own line does.
        const auto injected = GetDeviceProfile().failures.find(call);
        // An injected failure returns before any heap's state changes, so the adapter's usage
        // stays as it was.
        if (injected != GetDeviceProfile().failures.end())
        {
            LogCall(std::string(call) + " " + std::to_string(count) + " failed " + HexResult(injected->second));
            return injected->second;
        }
        LogCall(std::string(call) + " " + std::to_string(count));
        // The kit's heaps leave (and rejoin) the adapter's usage.
        const bool resident = std::strcmp(call, "MakeResident") == 0;
        for (uint32_t i = 0; i < count && objects != nullptr; ++i)
        {
            // Pageables can be of several kinds, so the kind is looked up before the cast. Other
            // kinds are left out of the accounting but are still passed to vkd3d below.
            const char* kind = LookupKind(objects[i]);
            if (kind != nullptr && std::strcmp(kind, "Heap") == 0)
            {
                // The cast goes through the heap interface because KitHeap derives from Pageable
                // by way of it.
                KitHeap* heap = static_cast<KitHeap*>(static_cast<d3d12::Heap*>(objects[i]));
                heap->resident = resident;
                // Changes whether the heap's bytes count, without losing their number: evicting a
                // heap of 65536 bytes lowers the usage by that much, and making it resident
                // restores it.
                heap->charge.SetCounted(resident);
            }
        }
        constexpr uint32_t kChunk = kStackCopyBytes / sizeof(ID3D12Pageable*);
        ID3D12Pageable* inner[kChunk];
        HRESULT result = S_OK;
        // Works in pieces from a stack array, like the command lists, and stops at the first
        // failing piece. Pieces before it stay applied: if kChunk were 64 and the second call of a
        // count of 150 failed, the last 22 objects would not be passed on.
        for (uint32_t done = 0; done < count && SUCCEEDED(result);)
        {
            uint32_t take = count - done < kChunk ? count - done : kChunk;
            for (uint32_t i = 0; i < take; ++i)
                inner[i] = reinterpret_cast<ID3D12Pageable*>(LookupInner(objects[done + i]));
            // The method is a pointer to a member of vkd3d's device, which lets Evict and
            // MakeResident share this loop.
            result = (GetInner()->*method)(take, inner);
            done += take;
        }
        return result;
    }

    // The physical device's place in the instance's enumeration.
    uint32_t m_Adapter;
};
} // namespace

// Makes the kit's device for one physical device of the shared instance. After the instance is
// acquired, each way out must either release it or leave it to the KitDevice, whose destructor
// does so.
d3d12::HResult DeviceForAdapter(uint32_t adapterIndex, int32_t minimumLevel, const d3d12::InterfaceId& id, void** out)
{
    // Cleared first, so that a caller finds null there after any of the failures below.
    if (out != nullptr)
        *out = nullptr;
    // Logged before the injected failure, so a refused attempt shows too. The level is a decimal
    // number: feature level 11_0, 0xb000, reads "CreateDevice 45056".
    LogCall("CreateDevice " + std::to_string(minimumLevel));
    if (HRESULT failure = InjectedFailure("CreateDevice", out))
        return failure;
    HRESULT result = S_OK;
    vkd3d_instance* instance = AcquireInstance(&result);
    // No reference was gained, so there is none to release; result holds the reason set by
    // AcquireInstance.
    if (instance == nullptr)
        return result;
    std::vector<VkPhysicalDevice> devices = EnumeratePhysicalDevices(instance);
    // The index counts in the enumeration's order, which ListAdapters keeps as well. One past the
    // end gives DXGI's not-found code, the usual end of a walk through the adapters.
    if (adapterIndex >= devices.size())
    {
        ReleaseInstance();
        return d3d12::kDxgiNotFound;
    }
    // Presenting where the device offers it; a device without still
    // renders.
    static const char* const kDeviceExtensions[] = {"VK_KHR_swapchain"};
    // Listing the extension as optional instead of required is what lets creation go on where it
    // is missing.
    vkd3d_optional_device_extensions_info optional = {};
    optional.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_DEVICE_EXTENSIONS_INFO;
    optional.extensions = kDeviceExtensions;
    optional.extension_count = 1;
    vkd3d_device_create_info info = {};
    info.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.next = &optional;
    info.minimum_feature_level = static_cast<D3D_FEATURE_LEVEL>(minimumLevel);
    info.instance = instance;
    // Names the physical device explicitly; otherwise vkd3d would choose one itself and the
    // adapter index would mean nothing.
    info.vk_physical_device = devices[adapterIndex];
    ID3D12Device* device = nullptr;
    result = Vkd3d().vkd3d_create_device(&info, IID_ID3D12Device, reinterpret_cast<void**>(&device));
    // A success without a device is treated as a failure too and becomes E_FAIL, so the caller
    // can't mistake it for a usable result.
    if (FAILED(result) || device == nullptr)
    {
        LogCall("CreateDevice failed " + HexResult(result));
        ReleaseInstance();
        return FAILED(result) ? result : E_FAIL;
    }
    if (out == nullptr)
    {
        // The device goes before the instance it was made from, because it depends on it.
        device->Release();
        ReleaseInstance();
        return S_FALSE;
    }
    // The device has loaded the driver's code generator by now.
    KeepLibrariesMapped();
    // The wrapper holds the instance from here.
    return HandOut(new KitDevice(device, adapterIndex), id, out);
}
} // namespace d3d12kit
