/*
 * Runs compute work on Direct3D 11: it keeps the objects behind compute-buffer ids, makes compute
 * programs and their constant buffers, and issues dispatches. UpdateComputeResourcesD3D11 must
 * come before a dispatch, because it binds the views and samplers and sets
 * m_ComputeResourcesReady, which both dispatch calls test. After the dispatch the resources are
 * unbound again, so the next one needs its lists bound anew. Ids resolve through m_ComputeBuffers,
 * which owns its objects, and m_ComputeTextures, which only borrows views. A register outside its
 * stage's range is skipped with an error logged once.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Compute.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
// Caps every list in ListCount and sizes the array of null views that UnbindComputeResources
// binds.
constexpr int32_t kMaxComputeListEntries = 16;
// Direct3D 11's register counts: resource views, samplers, constant
// buffers.
constexpr uint32_t kResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kGraphicsResourceUnbindCount = 32;

// Read from the globals on each call and possibly null, so callers test the result before using
// it.
d3d11::DeviceContext* Context()
{
    return GetD3D11Globals().context;
}

// Feature levels compare as plain numbers, a higher level having the larger value.
bool Level11()
{
    return GetD3D11Globals().featureLevel >= d3d11::kFeatureLevel11_0;
}

// The count of a dispatch list, kept to 0..16.
int32_t ListCount(int32_t count, const void* list)
{
    // A null list counts as empty, so the loops that use this count never read through the
    // pointer.
    if (count <= 0 || list == nullptr)
        return 0;
    if (count > kMaxComputeListEntries)
    {
        LogMessageOnce("Compute Shader: a resource list of a dispatch has more than 16 entries; the rest are ignored.",
                       kLogModeError, 0);
        return kMaxComputeListEntries;
    }
    return count;
}

// A register the program data names, checked against the stage's count.
bool RegisterFits(uint32_t slot, uint32_t slots)
{
    // Both values are unsigned, so callers holding a signed slot reject negatives before the cast.
    // With 16 sampler slots, 15 fits and 16 does not.
    if (slot < slots)
        return true;
    LogMessageOnce("Compute Shader: a resource register of a dispatch is out of range; the resource is not bound.",
                   kLogModeError, 0);
    return false;
}
} // namespace

// Drops everything at once. The buffer records hold references and must release them before the
// map is cleared; the texture entries are borrowed from their owners, so they are forgotten
// without a release.
void GfxDeviceD3D11::ReleaseComputeBuffers()
{
    for (auto& entry : m_ComputeBuffers)
    {
        d3d11::ReleaseAndNull(entry.second.uav);
        d3d11::ReleaseAndNull(entry.second.view);
        d3d11::ReleaseAndNull(entry.second.buffer);
    }
    m_ComputeBuffers.clear();
    m_ComputeTextures.clear();
}

// Returns a borrowed pointer, with no reference added. Null means either an unknown id or a record
// whose buffer could not be created.
d3d11::Buffer* GfxDeviceD3D11::FindComputeBufferD3D11(ComputeBufferID id) const
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second.buffer : nullptr;
}

void* GfxDeviceD3D11::GetNativeComputeBufferPtr(ComputeBufferID id)
{
    return id == 0 ? nullptr : FindComputeBufferD3D11(id);
}

void GfxDeviceD3D11::SetComputeBufferName(ComputeBufferID id, const char* name)
{
    d3d11::Buffer* buffer = FindComputeBufferD3D11(id);
    if (buffer != nullptr && name != nullptr)
        SetD3D11DebugName(buffer, "%s", name);
}

// Checks the request, describes the buffer by its type flags, then replaces the id's record with
// the new buffer and, from level 11.0, its two views. Every refusal returns before
// DestroyComputeBuffer, so a bad request leaves an existing buffer of the same id as it was.
void GfxDeviceD3D11::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    const int32_t level = GetD3D11Globals().featureLevel;
    d3d11::Device* device = GetD3D11Device();
    if (level < d3d11::kFeatureLevel10_0 || device == nullptr || id == 0)
        return;
    const bool level11 = level >= d3d11::kFeatureLevel11_0;
    // count and stride come from scripts: the width is computed in 64 bits
    // and must fit the 32 bits of the description.
    const uint64_t wide = static_cast<uint64_t>(count) * static_cast<uint64_t>(stride);
    // The division catches a product that wrapped in 64 bits: 2^61 elements of 16 bytes wrap to 0,
    // and 0 / 16 is not the count. The separate count test matters for a stride of 0, where the
    // product is 0 whatever the count.
    if ((stride != 0 && wide / stride != count) || wide > 0xFFFFFFFFull || count > 0xFFFFFFFFull)
    {
        ORVEX_ERROR("Compute Buffer: %llu elements of %llu bytes do not fit a buffer; none is created.",
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(stride));
        return;
    }
    d3d11::BufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(wide);
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = d3d11::kBindShaderResource | (level11 ? d3d11::kBindUnorderedAccess : 0u);
    desc.structureByteStride = static_cast<uint32_t>(stride);
    if ((flags & kComputeBufferIndirectArguments) != 0)
    {
        // An indirect dispatch reads three 32-bit group counts, so the buffer is widened to at
        // least 12 bytes. One element of 4 bytes therefore still gives a 12-byte buffer.
        if (level11)
        {
            desc.miscFlags = d3d11::kMiscDrawIndirectArgs;
            if (desc.byteWidth < 12)
                desc.byteWidth = 12;
        }
        // The raw bit is cleared in the local flags, so the view formats below and the stored
        // record both treat the buffer as indirect only.
        if ((flags & kComputeBufferRaw) != 0)
        {
            ORVEX_WARNING("Compute Buffer: Invalid combination of ComputeBufferType flags, IndirectArguments & Raw. "
                          "Ignoring Raw");
            flags &= ~kComputeBufferRaw;
        }
    }
    else if ((flags & kComputeBufferRaw) != 0)
        desc.miscFlags = d3d11::kMiscBufferAllowRawViews;
    else
    {
        // Reached only for structured buffers, including those with append or counter bits.
        // Direct3D accepts structure strides that are multiples of 4 up to 2048, so 12 passes
        // while 6 and 2052 are refused.
        if (stride < 1 || stride > 2048 || stride % 4 != 0)
        {
            ORVEX_ERROR("Invalid stride %i for Compute Buffer - must be greater than 0, less or equal to 2048 and a "
                        "multiple of 4.",
                        static_cast<int32_t>(stride > 0x7FFFFFFF ? 0x7FFFFFFF : stride));
            return;
        }
        desc.miscFlags = d3d11::kMiscBufferStructured;
    }
    // An id made again replaces its record.
    DestroyComputeBuffer(id);

    // Filled step by step and stored at the end even if a creation failed. The failed object stays
    // null in it, and the other methods test for that before they use it.
    ComputeBufferD3D11 record;
    record.flags = flags;
    record.byteWidth = desc.byteWidth;
    const int32_t countText = static_cast<int32_t>(count);
    const int32_t strideText = static_cast<int32_t>(stride);
    if (!d3d11::Succeeded(device->CreateBuffer(&desc, nullptr, &record.buffer)))
        d3d11::ReleaseAndNull(record.buffer);
    SetD3D11DebugName(record.buffer, "ComputeBuffer-%dx%d", countText, strideText);
    if (level11 && record.buffer != nullptr)
    {
        const bool raw = (flags & kComputeBufferRaw) != 0;
        const bool indirect = (flags & kComputeBufferIndirectArguments) != 0;
        d3d11::UnorderedAccessViewDesc uav;
        // Direct3D fixes the format by buffer kind: raw views must be typeless 32-bit, and
        // structured views must have an unknown format because the stride comes from the buffer
        // itself.
        uav.format = raw ? d3d11::kFormatR32Typeless : indirect ? d3d11::kFormatR32Uint : d3d11::kFormatUnknown;
        uav.viewDimension = d3d11::kUavDimensionBuffer;
        uav.numElements = static_cast<uint32_t>(count);
        // The low three type bits, raw 1, append 2 and counter 4, have the same values as
        // Direct3D's flags for buffer UAVs, so they pass straight through. The mask keeps the
        // indirect bit, 0x100, out of the view.
        uav.flags = flags & 7u;
        if (!d3d11::Succeeded(device->CreateUnorderedAccessView(record.buffer, &uav, &record.uav)))
            d3d11::ReleaseAndNull(record.uav);
        SetD3D11DebugName(record.uav, "ComputeBuffer-UAV-%dx%d", countText, strideText);
        d3d11::ShaderResourceViewDesc view;
        view.format = uav.format;
        // A raw view for reading needs the extended buffer dimension, since only that one carries
        // the raw flag.
        view.viewDimension = raw ? d3d11::kSrvDimensionBufferEx : d3d11::kSrvDimensionBuffer;
        view.numElements = static_cast<uint32_t>(count);
        view.flags = raw ? d3d11::kBufferExSrvFlagRaw : 0u;
        if (!d3d11::Succeeded(device->CreateShaderResourceView(record.buffer, &view, &record.view)))
            d3d11::ReleaseAndNull(record.view);
        SetD3D11DebugName(record.view, "ComputeBuffer-SRV-%dx%d", countText, strideText);
    }
    // The map takes over the references the record holds; DestroyComputeBuffer and
    // ReleaseComputeBuffers are where they are given back.
    m_ComputeBuffers[id] = record;
}

// Unknown ids and id 0 are ignored, which lets CreateComputeBuffer call this without first asking
// whether the id exists.
void GfxDeviceD3D11::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    if (id == 0 || found == m_ComputeBuffers.end())
        return;
    d3d11::ReleaseAndNull(found->second.uav);
    d3d11::ReleaseAndNull(found->second.view);
    d3d11::ReleaseAndNull(found->second.buffer);
    m_ComputeBuffers.erase(found);
}

void GfxDeviceD3D11::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    auto found = m_ComputeBuffers.find(id);
    if (data == nullptr || size == 0 || found == m_ComputeBuffers.end() || found->second.buffer == nullptr ||
        Context() == nullptr)
        return;
    const ComputeBufferD3D11& record = found->second;
    // Subtracting after the first test avoids the overflow that offset + size could have. For a
    // 64-byte buffer, 32 bytes at 48 are refused because only 16 remain.
    if (offset > record.byteWidth || size > record.byteWidth - offset)
    {
        ORVEX_ERROR("Compute Buffer: setting %zu bytes at %zu passes the end of the buffer (%u bytes); nothing is "
                    "written.",
                    size, offset, record.byteWidth);
        return;
    }
    // For a buffer the box counts bytes along its left and right edges, right being exclusive, so
    // only the given range is replaced.
    d3d11::Box box;
    box.left = static_cast<uint32_t>(offset);
    box.right = static_cast<uint32_t>(offset + size);
    Context()->UpdateSubresource(record.buffer, 0, &box, data, 0, 0);
}

// Reads back through a temporary staging buffer, because the CPU cannot map a default-usage buffer
// here. The read mapping waits until the GPU has finished the copy, so this call can stall the
// thread. When a step fails, `out` is left unwritten.
void GfxDeviceD3D11::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    auto found = m_ComputeBuffers.find(id);
    d3d11::Device* device = GetD3D11Device();
    if (out == nullptr || size == 0 || found == m_ComputeBuffers.end() || found->second.buffer == nullptr ||
        device == nullptr || Context() == nullptr)
        return;
    d3d11::Buffer* buffer = found->second.buffer;
    d3d11::BufferDesc desc;
    buffer->GetDesc(&desc);
    if (offset > desc.byteWidth || size > desc.byteWidth - offset)
    {
        ORVEX_ERROR("Compute Buffer: reading %zu bytes at %zu passes the end of the buffer (%u bytes); nothing is "
                    "read.",
                    size, offset, desc.byteWidth);
        return;
    }
    d3d11::BufferDesc staging;
    // CopyResource needs both buffers to be the same size, so the staging copy has the full width
    // even when only a few bytes are wanted.
    staging.byteWidth = desc.byteWidth;
    staging.usage = d3d11::kUsageStaging;
    staging.cpuAccessFlags = d3d11::kCpuAccessRead;
    d3d11::Buffer* copy = nullptr;
    if (!d3d11::Succeeded(device->CreateBuffer(&staging, nullptr, &copy)) || copy == nullptr)
    {
        d3d11::ReleaseAndNull(copy);
        return;
    }
    SetD3D11DebugName(copy, "CSGetData-Staging-%d", static_cast<int32_t>(desc.byteWidth));
    Context()->CopyResource(copy, buffer);
    d3d11::MappedSubresource mapped;
    if (d3d11::Succeeded(Context()->Map(copy, 0, d3d11::kMapRead, 0, &mapped)) && mapped.data != nullptr)
    {
        std::memcpy(out, static_cast<const uint8_t*>(mapped.data) + offset, size);
        Context()->Unmap(copy, 0);
    }
    // The staging buffer belongs to this call alone and is released whether or not the mapping
    // succeeded.
    copy->Release();
}

// Direct3D 11 sets a hidden counter only while binding its view, so the view is bound to compute
// slot 0 with the value as its initial count. This replaces whatever view was in that slot.
void GfxDeviceD3D11::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end() || found->second.uav == nullptr || Context() == nullptr)
        return;
    d3d11::UnorderedAccessView* view = found->second.uav;
    Context()->CSSetUnorderedAccessViews(0, 1, &view, &value);
}

void GfxDeviceD3D11::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    auto from = m_ComputeBuffers.find(source);
    auto to = m_ComputeBuffers.find(destination);
    if (from == m_ComputeBuffers.end() || from->second.uav == nullptr || to == m_ComputeBuffers.end() ||
        to->second.buffer == nullptr || Context() == nullptr)
        return;
    // The record's flags are tested rather than the buffer's description; they are the flags left
    // after creation dropped an ignored raw bit.
    if ((to->second.flags & (kComputeBufferRaw | kComputeBufferIndirectArguments)) == 0)
    {
        LogMessageOnce("Compute Shader: The destination buffer in CopyComputeBufferCount is not of type Raw or "
                       "IndirectArguments. DX11 only supports CopyComputeBufferCount to these types.",
                       kLogModeError, 0);
        return;
    }
    // The count is 4 bytes written at the offset, which the script gives.
    if (offset % 4 != 0 || static_cast<uint64_t>(offset) + 4 > to->second.byteWidth)
    {
        ORVEX_ERROR("Compute Shader: CopyComputeBufferCount offset %u is not a multiple of 4 inside the destination "
                    "buffer (%u bytes); nothing is copied.",
                    offset, to->second.byteWidth);
        return;
    }
    Context()->CopyStructureCount(to->second.buffer, offset, from->second.uav);
}

// --- Random-write targets ----------------------------------------------------

void GfxDeviceD3D11::SetRandomWriteTargetTexture(int32_t index, TextureID id)
{
    SetRandomWriteTarget(index, id, 0);
}

void GfxDeviceD3D11::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id)
{
    SetRandomWriteTarget(index, 0, id);
}

// A slot holds a texture or a buffer, never both: each public setter passes 0 for the other kind,
// which overwrites what the slot had. The ids are only recorded here, and no view is bound.
void GfxDeviceD3D11::SetRandomWriteTarget(int32_t index, TextureID texture, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteSlotsD3D11)
    {
        ORVEX_ERROR("Random write target index %d is outside 0..%d; nothing is set.", index,
                    kRandomWriteSlotsD3D11 - 1);
        return;
    }
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = buffer;
    // Only ever raised here; ClearRandomWriteTargets puts it back to -1, which stands for no slot
    // set.
    if (index > m_RandomWriteHighest)
        m_RandomWriteHighest = index;
}

void GfxDeviceD3D11::ClearRandomWriteTargets()
{
    // Taken before the reset below, so that the targets are bound again only if some slot had been
    // set.
    const bool had = m_RandomWriteHighest != -1;
    for (int32_t slot = 0; slot < kRandomWriteSlotsD3D11; ++slot)
    {
        m_RandomWriteTextures[slot] = 0;
        m_RandomWriteBuffers[slot] = 0;
    }
    m_RandomWriteHighest = -1;
    // Binding the targets again drops the views from the output merger.
    if (had && m_TargetsBound)
        SetRenderTargetsImpl(m_ActiveColorCount, m_ActiveColors, m_ActiveDepth, m_ActiveMip, m_ActiveFace, true);
}

// --- Programs and constant buffers -------------------------------------------

intptr_t GfxDeviceD3D11::CreateComputeProgram(const uint8_t* code, size_t size)
{
    d3d11::Device* device = GetD3D11Device();
    if (!Level11() || device == nullptr || code == nullptr || size == 0)
        return 0;
    d3d11::ComputeShader* shader = nullptr;
    if (!d3d11::Succeeded(device->CreateComputeShader(code, size, nullptr, &shader)))
    {
        d3d11::ReleaseAndNull(shader);
        return 0;
    }
    SetD3D11DebugName(shader, "ComputeShader-%d", static_cast<int32_t>(size));
    return reinterpret_cast<intptr_t>(shader);
}

// Takes the handle by reference and zeroes it, so a second call finds a null shader and does
// nothing.
void GfxDeviceD3D11::DestroyComputeProgram(intptr_t& program)
{
    d3d11::ComputeShader* shader = reinterpret_cast<d3d11::ComputeShader*>(program);
    d3d11::ReleaseAndNull(shader);
    program = 0;
}

// `out` is the caller's array of at least `count` buffer pointers. Each entry is set, to null
// where creation failed, so DestroyComputeConstantBuffers can later walk the whole array.
void GfxDeviceD3D11::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out)
{
    d3d11::Buffer** buffers = static_cast<d3d11::Buffer**>(out);
    d3d11::Device* device = GetD3D11Device();
    if (buffers == nullptr || sizes == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        buffers[i] = nullptr;
        d3d11::BufferDesc desc;
        desc.byteWidth = sizes[i];
        desc.usage = d3d11::kUsageDynamic;
        desc.bindFlags = d3d11::kBindConstantBuffer;
        desc.cpuAccessFlags = d3d11::kCpuAccessWrite;
        if (device == nullptr || !d3d11::Succeeded(device->CreateBuffer(&desc, nullptr, &buffers[i])))
            d3d11::ReleaseAndNull(buffers[i]);
        SetD3D11DebugName(buffers[i], "CSConstantBuffer-%d-%d", i, static_cast<int32_t>(sizes[i]));
    }
}

void GfxDeviceD3D11::DestroyComputeConstantBuffers(int32_t count, void* buffers)
{
    d3d11::Buffer** list = static_cast<d3d11::Buffer**>(buffers);
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        d3d11::ReleaseAndNull(list[i]);
}

// Uploads the dirty buffers from one shared value block and then binds every buffer with a usable
// bind point, dirty or not. Entry i of each array, and bit i of the mask, describe the same
// buffer.
void GfxDeviceD3D11::UpdateComputeConstantBuffersD3D11(int32_t count, d3d11::Buffer* const* buffers, uint32_t dirtyMask,
                                                       size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                       const uint32_t* offsets, const int32_t* bindPoints)
{
    if (Context() == nullptr || buffers == nullptr || bindPoints == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        d3d11::Buffer* buffer = buffers[i];
        // A negative bind point marks a buffer the program does not use; it is neither updated nor
        // bound.
        if (bindPoints[i] < 0 || !RegisterFits(static_cast<uint32_t>(bindPoints[i]), kConstantBufferSlots))
            continue;
        // The mask has bits for 32 buffers only, and testing i first keeps the shift within the
        // width of the integer.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && buffer != nullptr && data != nullptr && sizes != nullptr &&
            offsets != nullptr)
        {
            d3d11::BufferDesc desc;
            buffer->GetDesc(&desc);
            // The smaller of the declared and the real size is copied, so the write never passes
            // the end of the mapped buffer.
            const size_t size = sizes[i] < desc.byteWidth ? sizes[i] : desc.byteWidth;
            d3d11::MappedSubresource mapped;
            // Checks the source side the same way: with 64 bytes of data, 32 bytes at offset 48
            // are refused and the buffer keeps its old contents.
            if (offsets[i] > dataSize || size > dataSize - offsets[i])
                LogMessageOnce("Compute Shader: a constant buffer's values lie outside the kernel's value block; "
                               "the buffer is not updated.",
                               kLogModeError, 0);
            else if (d3d11::Succeeded(Context()->Map(buffer, 0, d3d11::kMapWriteDiscard, 0, &mapped)))
            {
                std::memcpy(mapped.data, data + offsets[i], size);
                Context()->Unmap(buffer, 0);
            }
        }
        Context()->CSSetConstantBuffers(static_cast<uint32_t>(bindPoints[i]), 1, &buffer);
    }
}

// --- Resources and dispatch --------------------------------------------------

void GfxDeviceD3D11::SetComputeTextureD3D11(TextureID id, const ComputeTextureD3D11& texture)
{
    if (texture.view == nullptr && texture.uav == nullptr)
        m_ComputeTextures.erase(id);
    else
        m_ComputeTextures[id] = texture;
}

// Binds one dispatch's lists in order: textures with their samplers, inline samplers, input
// buffers, then UAVs. Unknown ids and bad registers are skipped one by one and do not stop the
// dispatch; only too many UAVs or a missing context does.
void GfxDeviceD3D11::UpdateComputeResourcesD3D11(const ComputeResourcesD3D11& resources)
{
    d3d11::DeviceContext* context = Context();
    if (context == nullptr)
        return;
    if (resources.uavCount > kRandomWriteSlotsD3D11)
    {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "Compute Shader: dispatching a compute shader with %u UAVs, this is more than the %u UAVs "
                      "supported by D3D11.0. Skipping dispatch.",
                      static_cast<uint32_t>(resources.uavCount), static_cast<uint32_t>(kRandomWriteSlotsD3D11));
        LogMessageOnce(text, kLogModeWarning, 0);
        // Leaves the flag down so that the dispatch calls that follow do nothing until a later
        // update succeeds.
        m_ComputeResourcesReady = false;
        return;
    }

    // What compute writes is never also bound for reading by a graphics
    // stage.
    d3d11::ShaderResourceView* none[kGraphicsResourceUnbindCount] = {};
    context->VSSetShaderResources(0, kGraphicsResourceUnbindCount, none);
    context->PSSetShaderResources(0, kGraphicsResourceUnbindCount, none);
    context->GSSetShaderResources(0, kGraphicsResourceUnbindCount, none);
    context->HSSetShaderResources(0, kGraphicsResourceUnbindCount, none);
    context->DSSetShaderResources(0, kGraphicsResourceUnbindCount, none);

    const int32_t textureCount =
        resources.textureBinds != nullptr ? ListCount(resources.textureCount, resources.textures) : 0;
    for (int32_t i = 0; i < textureCount; ++i)
    {
        auto found = m_ComputeTextures.find(resources.textures[i]);
        if (found == m_ComputeTextures.end())
            continue;
        // Must precede the binding: Direct3D 11 puts null in place of a resource view whose
        // texture is still bound as a render target.
        LeaveTargetsOfTexture(resources.textures[i]);
        const ComputeTextureBindD3D11& bind = resources.textureBinds[i];
        if (RegisterFits(bind.textureRegister, kResourceSlots))
        {
            d3d11::ShaderResourceView* view = found->second.view;
            context->CSSetShaderResources(bind.textureRegister, 1, &view);
        }
        if (bind.samplerRegister != kNoComputeSampler && RegisterFits(bind.samplerRegister, kSamplerSlots))
        {
            SamplerKeyD3D11 key = {};
            key.filterMode = found->second.filterMode;
            key.wrapMode = found->second.wrapMode;
            key.anisoLevel = found->second.anisoLevel;
            d3d11::SamplerState* sampler = GetSamplerStateD3D11(key);
            context->CSSetSamplers(bind.samplerRegister, 1, &sampler);
        }
    }

    const int32_t samplerCount = ListCount(resources.samplerCount, resources.samplers);
    for (int32_t i = 0; i < samplerCount; ++i)
    {
        // Splits the packed entry: 0x00020003 is register 3 with kind 2. Bit 0 of the kind is
        // clear, giving point filtering, and kind 2 is not below 2, giving repeat.
        const uint32_t slot = resources.samplers[i] & 0xFFFFu;
        const uint32_t kind = resources.samplers[i] >> 16;
        if (kind > 3 || !RegisterFits(slot, kSamplerSlots))
            continue;
        SamplerKeyD3D11 key = {};
        key.filterMode = (kind & 1u) != 0 ? 1 : 0;
        key.wrapMode = kind < 2 ? 1 : 0;
        key.anisoLevel = 1;
        d3d11::SamplerState* sampler = GetSamplerStateD3D11(key);
        context->CSSetSamplers(slot, 1, &sampler);
    }

    const int32_t bufferCount =
        resources.bufferRegisters != nullptr ? ListCount(resources.bufferCount, resources.buffers) : 0;
    for (int32_t i = 0; i < bufferCount; ++i)
    {
        auto found = m_ComputeBuffers.find(resources.buffers[i]);
        if (found == m_ComputeBuffers.end() || !RegisterFits(resources.bufferRegisters[i], kResourceSlots))
            continue;
        d3d11::ShaderResourceView* view = found->second.view;
        context->CSSetShaderResources(resources.bufferRegisters[i], 1, &view);
    }

    // The count was held to the UAV slots at the top, so the 16-entry cap of ListCount cannot
    // shorten this list.
    const int32_t uavCount =
        resources.uavRegisters != nullptr ? ListCount(resources.uavCount, resources.uavRegisters) : 0;
    for (int32_t i = 0; i < uavCount; ++i)
    {
        // The top bit selects the kind and the rest is the slot: 0x80000002 is a texture at slot
        // 2, and 2 alone is a buffer there.
        const uint32_t slot = resources.uavRegisters[i] & ~kComputeUavTextureBit;
        if (!RegisterFits(slot, kRandomWriteSlotsD3D11))
            continue;
        d3d11::UnorderedAccessView* view = nullptr;
        if ((resources.uavRegisters[i] & kComputeUavTextureBit) != 0)
        {
            auto found = resources.uavTextures != nullptr ? m_ComputeTextures.find(resources.uavTextures[i])
                                                          : m_ComputeTextures.end();
            if (found == m_ComputeTextures.end() || found->second.uav == nullptr)
                continue;
            LeaveTargetsOfTexture(resources.uavTextures[i]);
            view = found->second.uav;
        }
        else
        {
            auto found = resources.uavBuffers != nullptr ? m_ComputeBuffers.find(resources.uavBuffers[i])
                                                         : m_ComputeBuffers.end();
            if (found == m_ComputeBuffers.end())
                continue;
            view = found->second.uav;
        }
        // Keeps the hidden counter of an append or counter buffer across the binding; a plain
        // number here would reset it on every dispatch.
        const uint32_t keep = d3d11::kKeepUavCounter;
        context->CSSetUnorderedAccessViews(slot, 1, &view, &keep);
    }
    m_ComputeResourcesReady = true;
}

// If the texture is a current depth or colour target, rendering moves to the back buffer so that
// compute can use the texture. Id 0 never matches, so targets without a texture id are left alone.
void GfxDeviceD3D11::LeaveTargetsOfTexture(TextureID id)
{
    bool active = id != 0 && m_ActiveDepth != nullptr && m_ActiveDepth->textureId == id;
    for (int32_t i = 0; i < m_ActiveColorCount && !active; ++i)
        active = id != 0 && m_ActiveColors[i] != nullptr && m_ActiveColors[i]->textureId == id;
    if (!active)
        return;
    RenderSurfaceHandle back = m_BackBufferColor;
    SetRenderTargetsImpl(1, &back, m_BackBufferDepth, 0, 0, false);
}

namespace
{
// Drops the views after a dispatch. A UAV left bound would keep graphics stages from reading the
// same resource, as Direct3D 11 binds null for it instead.
void UnbindComputeResources(d3d11::DeviceContext* context)
{
    d3d11::UnorderedAccessView* noViews[kRandomWriteSlotsD3D11] = {};
    d3d11::ShaderResourceView* noResources[kMaxComputeListEntries] = {};
    context->CSSetUnorderedAccessViews(0, kRandomWriteSlotsD3D11, noViews, nullptr);
    context->CSSetShaderResources(0, kMaxComputeListEntries, noResources);
}
} // namespace

// x, y and z are thread-group counts, not threads. Constant buffers and samplers stay bound
// afterwards, as only views are unbound.
void GfxDeviceD3D11::DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z)
{
    d3d11::DeviceContext* context = Context();
    if (program == 0 || !m_ComputeResourcesReady || context == nullptr)
        return;
    context->CSSetShader(reinterpret_cast<d3d11::ComputeShader*>(program));
    context->Dispatch(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
    UnbindComputeResources(context);
}

// The group counts come from the GPU buffer, starting `offset` bytes in, so the CPU never sees
// them. An unknown argument buffer cancels the dispatch.
void GfxDeviceD3D11::DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset)
{
    d3d11::DeviceContext* context = Context();
    d3d11::Buffer* buffer = FindComputeBufferD3D11(arguments);
    if (program == 0 || !m_ComputeResourcesReady || context == nullptr || buffer == nullptr)
        return;
    context->CSSetShader(reinterpret_cast<d3d11::ComputeShader*>(program));
    context->DispatchIndirect(buffer, offset);
    UnbindComputeResources(context);
}

void GfxDeviceD3D11::SetComputeBufferForStage(int32_t stage, int32_t slot, ComputeBufferID id)
{
    d3d11::DeviceContext* context = Context();
    if (context == nullptr || slot < 0 || !RegisterFits(static_cast<uint32_t>(slot), kResourceSlots))
        return;
    auto found = m_ComputeBuffers.find(id);
    // An unknown id, or a buffer without a view, passes null on, so the slot is emptied rather
    // than left with its previous buffer.
    d3d11::ShaderResourceView* view = found != m_ComputeBuffers.end() ? found->second.view : nullptr;
    SetStageResourceD3D11(stage, static_cast<uint32_t>(slot), view);
}
