// The device operations of textures and their sampler states.

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace d3d12backend;

namespace
{
D3D12TextureRegistry* Registry()
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetTextureRegistry() : nullptr;
}
} // namespace

void GfxDeviceD3D12Base::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size,
                                         int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t,
                                         int32_t, int32_t colorSpace)
{
    if (dimension != 2)
    {
        ORVEX_ERROR("Incorrect texture dimension!");
        return;
    }
    D3D12TextureRegistry* registry = Registry();
    if (width <= 0 || height <= 0 || registry == nullptr || m_CurrentList == nullptr)
        return;
    const UploadFormat& upload = GetUploadFormat(format);
    const uint32_t dxgiFormat = static_cast<uint32_t>(upload.ForColorSpace(colorSpace));
    if (mipCount < 1)
        mipCount = 1;
    TextureRecordD3D12* record = registry->Find(id);
    d3d12::Resource* resource = record != nullptr ? record->resource : nullptr;
    if (record == nullptr)
    {
        UnbindTexture(id);
        const d3d12::ResourceDesc desc =
            Texture2DResourceDesc(dxgiFormat, static_cast<uint64_t>(width), static_cast<uint32_t>(height), 1,
                                  static_cast<uint16_t>(mipCount), 1, 0, d3d12::kLayoutUnknown, 0, 0);
        const d3d12::HResult hr =
            registry->CreateTextureResource(resource, id, desc, GetShaderResourceViewDimension(2, false));
        if (!d3d12::Succeeded(hr))
            ConsolePrintf("d3d12: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", id, width,
                          height, mipCount, dxgiFormat, static_cast<uint32_t>(hr));
        char name[64];
        std::snprintf(name, sizeof name, "Texture2D-%d-%dx%d", id, width, height);
        SetD3D12ObjectName(resource, name);
    }
    if (resource == nullptr)
        return;
    // Every mip in order, the source advancing by each mip's size; sizes
    // halve and stop at 1.
    const uint8_t* source = data;
    size_t left = data != nullptr ? size : 0;
    int32_t w = width, h = height;
    for (int32_t mip = 0; mip < mipCount && source != nullptr; ++mip)
    {
        const int64_t bytes = CalculateImageSize(w, h, static_cast<TextureFormat>(format));
        if (bytes <= 0 || static_cast<size_t>(bytes) > left)
            break;
        UploadTextureSubresource(*m_CurrentList, resource, static_cast<uint32_t>(mip), source, left, format, w, h,
                                 dxgiFormat);
        source += bytes;
        left -= static_cast<size_t>(bytes);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

void GfxDeviceD3D12Base::DeleteTexture(TextureID id)
{
    // Only the core device deletes textures.
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || GetGfxDeviceD3D12() != this || registry->Find(id) == nullptr)
        return;
    UnbindTexture(id);
    registry->Delete(id);
}

void GfxDeviceD3D12Base::SetTextureParams(TextureID id, int32_t, int32_t filter, const int32_t wrap[3],
                                          int32_t anisotropy, float mipBias)
{
    D3D12TextureRegistry* registry = Registry();
    if (registry == nullptr || GetGfxDeviceD3D12() != this)
        return;
    TextureRecordD3D12* record = registry->Find(id);
    if (record == nullptr)
        return;
    const D3D12SamplerKey key =
        MakeSamplerKey(filter, wrap != nullptr ? wrap[0] : 0, anisotropy, mipBias, record->sampler.key.flags);
    if (std::memcmp(&key, &record->sampler.key, sizeof key) == 0 && record->sampler.handle.ptr != 0)
        return;
    record->sampler.Set(registry->GetSamplers(), key);
}

void* GfxDeviceD3D12Base::GetNativeTexturePointer(TextureID id)
{
    D3D12TextureRegistry* registry = Registry();
    const TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    return record != nullptr ? record->resource : nullptr;
}
