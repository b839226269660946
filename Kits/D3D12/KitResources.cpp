// The kit's resources, heaps, descriptor heaps, root signatures, pipeline
// states, command signatures and blobs.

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
d3d12::HResult KitResource::Map(uint32_t subresource, const d3d12::Range* readRange, void** data)
{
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
    D3D12_RESOURCE_DESC inner = GetInner()->GetDesc();
    d3d12::ResourceDesc desc;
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

void* KitBlob::Answers(const d3d12::InterfaceId& id)
{
    return id == d3d12::kIidBlob ? static_cast<d3d12::Blob*>(this) : nullptr;
}
} // namespace d3d12kit
