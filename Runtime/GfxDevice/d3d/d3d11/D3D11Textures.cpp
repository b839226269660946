/*
 * Creates, fills, binds, copies and frees the Direct3D 11 textures that callers name by TextureID.
 * A full upload drops the id's current bindings, picks a DXGI format and reuses the id's texture
 * when its layout matches; otherwise it makes a new one, filled at creation or mip by mip through
 * staging textures. A record ties texture, view and sampler settings together: the id map finds
 * it, m_TextureIds holds the ids this device registered, and a compute table mirrors the view.
 * SetTextures skips registers already booked for an id, so changes to a texture must clear that
 * booking first. Sparse textures also have a tile pool, kept under the texture's pointer and given
 * up before the texture is released.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Textures.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/Textures/ImageBlitter.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// 64 x 1024 x 1024 bytes (64 MiB): once the staged uploads counted since the last flush reach
// this, CountStagedBytes flushes the context.
constexpr uint64_t kStagedFlushBytes = 67108864;
// Registers tracked for each shader stage. The rows of m_BoundTextures, m_BoundSamplers and
// m_StageSamplers are indexed up to this bound, so they need at least this many entries if it is
// raised.
constexpr int32_t kTextureRegisters = 32;

// The 27 formats with a DXGI form; the others stay unknown.
struct UploadFormatTable
{
    // Indexed directly by the format id. Each filled entry repeats its id in its first field, and
    // -1 there marks an id without an entry, which is what GetUploadFormat tests.
    UploadFormatD3D11 entries[kTextureFormatCount];
    UploadFormatTable()
    {
        // Fill the whole table first, so that an id no later line sets reads as unknown instead of
        // holding indeterminate values.
        for (UploadFormatD3D11& entry : entries)
            entry = {-1, d3d11::kFormatUnknown, d3d11::kFormatUnknown};
        // Writes without a range check, so the ids below must stay under kTextureFormatCount.
        // Where a format has no sRGB form, both columns hold the same value, and the colour space
        // then makes no difference to the upload.
        const auto set = [this](int32_t format, uint32_t linear, uint32_t srgb) {
            entries[format] = {format, linear, srgb};
        };
        set(1, d3d11::kFormatA8Unorm, d3d11::kFormatA8Unorm);
        // These ids share one four-byte DXGI format although their source layouts differ, so the
        // upload paths may have to convert rows before the copy. Matching DXGI formats therefore
        // does not mean matching bytes.
        for (int32_t format : {2, 3, 4, 5, 7, 8, 13})
            set(format, d3d11::kFormatR8G8B8A8Unorm, d3d11::kFormatR8G8B8A8UnormSrgb);
        set(6, d3d11::kFormatR32G32B32A32Float, d3d11::kFormatR32G32B32A32Float);
        set(9, d3d11::kFormatR16Unorm, d3d11::kFormatR16Unorm);
        set(10, d3d11::kFormatBC1Unorm, d3d11::kFormatBC1UnormSrgb);
        set(11, d3d11::kFormatBC2Unorm, d3d11::kFormatBC2UnormSrgb);
        set(12, d3d11::kFormatBC3Unorm, d3d11::kFormatBC3UnormSrgb);
        // BGRA32's entry is given by GetUploadFormat.
        set(14, d3d11::kFormatUnknown, d3d11::kFormatUnknown);
        set(15, d3d11::kFormatR16Float, d3d11::kFormatR16Float);
        set(16, d3d11::kFormatR16G16Float, d3d11::kFormatR16G16Float);
        set(17, d3d11::kFormatR16G16B16A16Float, d3d11::kFormatR16G16B16A16Float);
        set(18, d3d11::kFormatR32Float, d3d11::kFormatR32Float);
        set(19, d3d11::kFormatR32G32Float, d3d11::kFormatR32G32Float);
        set(20, d3d11::kFormatR32G32B32A32Float, d3d11::kFormatR32G32B32A32Float);
        set(21, d3d11::kFormatG8R8G8B8Unorm, d3d11::kFormatG8R8G8B8Unorm);
        set(22, d3d11::kFormatR9G9B9E5SharedExp, d3d11::kFormatR9G9B9E5SharedExp);
        set(23, d3d11::kFormatR32G32B32Float, d3d11::kFormatR32G32B32Float);
        set(24, d3d11::kFormatBC6HUf16, d3d11::kFormatBC6HUf16);
        set(25, d3d11::kFormatBC7Unorm, d3d11::kFormatBC7UnormSrgb);
        set(26, d3d11::kFormatBC4Unorm, d3d11::kFormatBC4Unorm);
        set(27, d3d11::kFormatBC5Unorm, d3d11::kFormatBC5Unorm);
    }
};

const UploadFormatTable& UploadFormats()
{
    // Built on the first call and kept for the life of the process; C++ makes the initialisation
    // of a local static run once even if threads race to it.
    static const UploadFormatTable table;
    return table;
}

// Formats whose data goes up in 4 x 4 blocks.
bool IsBlockUploadFormat(int32_t format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatBC6H && format <= kTexFormatDXT5Crunched);
}

bool IsRGBA8(uint32_t dxgi)
{
    // The linear and the sRGB form have the same byte layout, so code that only cares how pixels
    // are stored treats them alike.
    return dxgi == d3d11::kFormatR8G8B8A8Unorm || dxgi == d3d11::kFormatR8G8B8A8UnormSrgb;
}

// Bytes of one row of pixels, or of 4 x 4 blocks, of a mip.
uint32_t RowPitchOf(int32_t width, int32_t format)
{
    // Asking for an image one pixel high yields a pitch, because a block format rounds that height
    // up to one row of blocks. A 10-pixel-wide BC1 row is 3 blocks of 8 bytes, so 24 bytes.
    return static_cast<uint32_t>(CalculateImageSize(width, 1, static_cast<TextureFormat>(format)));
}

int32_t RowCountOf(int32_t height, int32_t format)
{
    // Counts the rows that RowPitchOf measures, rounding a partial block up: a block format of
    // height 10 gives (10 + 3) / 4 = 3 rows, and height 1 still gives 1.
    return IsBlockUploadFormat(format) ? (height + 3) / 4 : height;
}

int32_t MipSize(int32_t size, int32_t mip)
{
    // The shift reaches 0 for the short side of a long chain, and a mip is at least one texel:
    // size 5 at mip 3 gives 5 >> 3 = 0, raised to 1.
    return std::max(1, size >> mip);
}

// Rows of `width` pixels of the format as 4-byte pixels of `target`
// (RGBA32 or BGRA32): R16 by its high byte as grey with alpha 255, the rest
// through the image converter. False when the format has no conversion.
bool ConvertRowsToFourBytes(const uint8_t* source, size_t sourcePitch, int32_t format, int32_t width, int32_t height,
                            uint8_t* destination, size_t destinationPitch, TextureFormat target)
{
    // The sample is little-endian, so its second byte is the high one: 0xABCD is stored as CD AB
    // and becomes grey AB. Red, green and blue are equal, so the result is the same for RGBA and
    // BGRA and `target` need not be looked at.
    if (format == kTexFormatR16)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            const uint8_t* in = source + sourcePitch * static_cast<size_t>(y);
            uint8_t* out = destination + destinationPitch * static_cast<size_t>(y);
            for (int32_t x = 0; x < width; ++x)
            {
                const uint8_t high = in[2 * x + 1];
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = high;
                out[4 * x + 3] = 255;
            }
        }
        return true;
    }
    BlitRowConverter converter;
    // A refusal comes before the first byte is written, so a caller may fall back to copying the
    // raw rows into the same destination.
    if (!converter.Set(static_cast<TextureFormat>(format), target))
        return false;
    for (int32_t y = 0; y < height; ++y)
        converter.Convert(destination + destinationPitch * static_cast<size_t>(y),
                          source + sourcePitch * static_cast<size_t>(y), width);
    return true;
}

// Rows of `rowBytes` from one pitch to another (one piece when both are
// packed alike).
void CopyRows(uint8_t* destination, size_t destinationPitch, const uint8_t* source, size_t sourcePitch, size_t rowBytes,
              int32_t rows)
{
    // The single copy needs both pitches equal to the row length. With equal but padded pitches it
    // would cover only part of the rows, as it moves rowBytes x rows bytes in one run.
    if (destinationPitch == sourcePitch && destinationPitch == rowBytes)
    {
        std::memcpy(destination, source, rowBytes * static_cast<size_t>(rows));
        return;
    }
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + destinationPitch * static_cast<size_t>(y),
                    source + sourcePitch * static_cast<size_t>(y), rowBytes);
}

d3d11::DeviceContext* Context()
{
    return GetD3D11Globals().context;
}

void SetStageSampler(int32_t stage, uint32_t slot, d3d11::SamplerState* sampler)
{
    // Used without a null test; SetTextures, the caller, has already returned if there is no
    // context.
    d3d11::DeviceContext* context = Context();
    // Stage numbers run from 1: vertex, pixel, geometry, hull, domain. SetStageResourceD3D11 uses
    // the same numbering, and the tables of bound ids are indexed by stage - 1.
    switch (stage)
    {
    case 1:
        context->VSSetSamplers(slot, 1, &sampler);
        break;
    case 2:
        context->PSSetSamplers(slot, 1, &sampler);
        break;
    case 3:
        context->GSSetSamplers(slot, 1, &sampler);
        break;
    case 4:
        context->HSSetSamplers(slot, 1, &sampler);
        break;
    case 5:
        context->DSSetSamplers(slot, 1, &sampler);
        break;
    default:
        break;
    }
}

SamplerKeyD3D11 DefaultSampler()
{
    SamplerKeyD3D11 key;
    // Clears the fields not set below as well, so mipBias and flags start at zero.
    std::memset(&key, 0, sizeof(key));
    key.filterMode = 1;
    key.wrapMode = 1;
    key.anisoLevel = 1;
    return key;
}

// The DXGI format and decision of an upload.
struct UploadPlan
{
    int32_t format;
    bool decompress;
    bool isBlock;
    uint32_t dxgi;
};

// Chooses how a format goes to the GPU. When DecideTextureUpload asks for decompression, the
// plan's format becomes the decoded one, and the DXGI format is looked up for that instead of the
// source. The source data keeps its own format, so callers go on passing the original id when they
// walk the bytes.
UploadPlan PlanUpload(int32_t format, int32_t uploadMode, int32_t colorSpace)
{
    UploadPlan plan;
    int32_t mode = uploadMode;
    DecideTextureUpload(static_cast<TextureFormat>(format), mode, plan.isBlock, plan.decompress);
    plan.format = plan.decompress ? DecompressedUploadFormat(static_cast<TextureFormat>(format)) : format;
    const UploadFormatD3D11 entry = GetUploadFormat(plan.format);
    // Colour space 1 selects the sRGB column and other values the linear one: format 10 uploaded
    // undecoded becomes BC1 sRGB with 1 and plain BC1 with 0.
    plan.dxgi = colorSpace == 1 ? entry.srgb : entry.linear;
    return plan;
}

// Whether the data is already in the DXGI format's layout.
bool TakesInitialData(const UploadPlan& plan, int32_t format)
{
    // Decoded data does not exist yet at creation time, so such a texture is made empty and filled
    // through staging.
    if (plan.decompress)
        return false;
    const TextureFormat f = static_cast<TextureFormat>(format);
    // Alpha8 qualifies only while its DXGI format is the one-byte A8. Below feature level 10_0
    // GetUploadFormat maps it to four-byte pixels, and the one-byte rows must then be expanded
    // first.
    return plan.isBlock || ((IsHalfTextureFormat(f) || IsFloatTextureFormat(f)) && format != kTexFormatARGBFloat) ||
           (format == kTexFormatAlpha8 && plan.dxgi == d3d11::kFormatA8Unorm) ||
           (format == kTexFormatRGBA32 && IsRGBA8(plan.dxgi));
}

bool Fits(const uint8_t* at, const uint8_t* end, int64_t bytes)
{
    // Compares with the bytes that remain rather than computing at + bytes, which could form a
    // pointer beyond the buffer. A negative size is refused before the cast to unsigned would turn
    // it into a huge one.
    return at != nullptr && bytes >= 0 && at <= end && static_cast<uint64_t>(end - at) >= static_cast<uint64_t>(bytes);
}

// Initial data of `elements` elements of `mips` mips each, element e at
// data + e x stride; false (nothing built) when a byte lies past `size`.
bool BuildInitialData(const uint8_t* data, size_t size, size_t stride, int32_t elements, int32_t format, int32_t width,
                      int32_t height, int32_t mips, std::vector<d3d11::SubresourceData>& out)
{
    if (data == nullptr)
        return false;
    // The whole extent is checked before anything is appended, so a failure leaves `out`
    // untouched. The last element needs only its mip chain, not a full stride: 6 elements with a
    // stride of 100 and a chain of 80 need 100 x 5 + 80 = 580 bytes. With one element the stride
    // does not matter, and the 2D upload passes 0.
    const int64_t chain = CalculateMipChainSize(width, height, static_cast<TextureFormat>(format), mips);
    if (chain <= 0 || (elements > 1 && stride < static_cast<size_t>(chain)) ||
        static_cast<uint64_t>(stride) * static_cast<uint64_t>(elements - 1) + static_cast<uint64_t>(chain) > size)
        return false;
    // Direct3D 11 numbers subresources element by element with the mips inside, so the loops must
    // stay nested this way. The entries point into `data` and copy nothing; the buffer has to live
    // until the texture has been created.
    for (int32_t e = 0; e < elements; ++e)
    {
        const uint8_t* at = data + stride * static_cast<size_t>(e);
        for (int32_t m = 0; m < mips; ++m)
        {
            const int32_t w = MipSize(width, m);
            const int32_t h = MipSize(height, m);
            d3d11::SubresourceData sub;
            sub.sysMem = at;
            sub.sysMemPitch = RowPitchOf(w, format);
            out.push_back(sub);
            at += CalculateImageSize(w, h, static_cast<TextureFormat>(format));
        }
    }
    return true;
}

d3d11::ShaderResourceView* MakeView(d3d11::Unknown* texture, uint32_t format, uint32_t dimension, int32_t mips,
                                    uint32_t arraySize, d3d11::HResult& result)
{
    d3d11::ShaderResourceView* view = nullptr;
    // Set to failure up front, so a caller that logs the result reports an error even when the
    // function leaves before calling the device.
    result = d3d11::kFail;
    if (texture == nullptr || GetD3D11Device() == nullptr)
        return nullptr;
    d3d11::ShaderResourceViewDesc desc;
    desc.format = format;
    desc.viewDimension = dimension;
    desc.mostDetailedMip = 0;
    desc.mipLevels = static_cast<uint32_t>(mips);
    // What this counts depends on the dimension: the 2D array upload passes slices, while the cube
    // array upload passes whole cubes, not faces.
    desc.arraySize = arraySize;
    result = GetD3D11Device()->CreateShaderResourceView(texture, &desc, &view);
    if (!d3d11::Succeeded(result))
        d3d11::ReleaseAndNull(view);
    return view;
}

d3d11::Texture2D* MakeTexture2D(uint32_t width, uint32_t height, int32_t mips, uint32_t slices, uint32_t format,
                                uint32_t miscFlags, const d3d11::SubresourceData* initial, d3d11::HResult& result)
{
    d3d11::Texture2D* texture = nullptr;
    // As in MakeView, callers print this result, so it must hold a failure even if there is no
    // device to ask.
    result = d3d11::kFail;
    if (GetD3D11Device() == nullptr)
        return nullptr;
    d3d11::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = static_cast<uint32_t>(mips);
    desc.arraySize = slices;
    desc.format = format;
    // Default usage lets the GPU own the memory, and the CPU cannot map it; later writes go
    // through staging copies or UpdateSubresource.
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = d3d11::kBindShaderResource;
    desc.miscFlags = miscFlags;
    result = GetD3D11Device()->CreateTexture2D(&desc, initial, &texture);
    if (!d3d11::Succeeded(result))
        d3d11::ReleaseAndNull(texture);
    return texture;
}

} // namespace

// Binds one view, or clears the register when `view` is null. It keeps no book of its own: the
// caller must update m_BoundTextures to match, or SetTextures would skip a register that no longer
// holds what the table says.
void SetStageResourceD3D11(int32_t stage, uint32_t slot, d3d11::ShaderResourceView* view)
{
    d3d11::DeviceContext* context = Context();
    if (context == nullptr)
        return;
    switch (stage)
    {
    case 1:
        context->VSSetShaderResources(slot, 1, &view);
        break;
    case 2:
        context->PSSetShaderResources(slot, 1, &view);
        break;
    case 3:
        context->GSSetShaderResources(slot, 1, &view);
        break;
    case 4:
        context->HSSetShaderResources(slot, 1, &view);
        break;
    case 5:
        context->DSSetShaderResources(slot, 1, &view);
        break;
    default:
        break;
    }
}

UploadFormatD3D11 GetUploadFormat(int32_t format)
{
    // The exceptions come before the table because they depend on the feature level of the running
    // device, while the table is built once for the process. A8 needs level 10_0, and R16 is
    // replaced by four-byte pixels only on 9_1.
    const int32_t level = GetD3D11Globals().featureLevel;
    if (format == kTexFormatAlpha8 && level < d3d11::kFeatureLevel10_0)
        return {1, d3d11::kFormatR8G8B8A8Unorm, d3d11::kFormatR8G8B8A8Unorm};
    if (format == kTexFormatR16 && level == d3d11::kFeatureLevel9_1)
        return {9, d3d11::kFormatR8G8B8A8Unorm, d3d11::kFormatR8G8B8A8Unorm};
    // Both columns are the same here, so a BGRA32 texture gets the non-sRGB format even when
    // colour space 1 is asked for.
    if (format == kTexFormatBGRA32)
        return {14, d3d11::kFormatB8G8R8A8Unorm, d3d11::kFormatB8G8R8A8Unorm};
    // The range test protects the array index; ids outside the table give the same unknown entry
    // as ids the table leaves out.
    const UploadFormatD3D11 entry = format >= 0 && format < kTextureFormatCount
                                        ? UploadFormats().entries[format]
                                        : UploadFormatD3D11{-1, d3d11::kFormatUnknown, d3d11::kFormatUnknown};
    // Format 0 and negative ids come back as unknown without a message; only a positive id that
    // has no entry is logged.
    if (entry.format == -1 && format > 0)
        ConsolePrintf("Invalid argument passed to GetUploadFormat. Returning unknown\n");
    return entry;
}

int32_t GetD3D11FormatGroup(uint32_t format)
{
    // One run of consecutive DXGI numbers, both ends included, and the number that stands for it.
    // The result is only compared with other results, so what matters is that formats that may be
    // copied into each other get the same one.
    struct Range
    {
        uint32_t low;
        uint32_t high;
        int32_t group;
    };
    static const Range kGroups[] = {
        {1, 4, 1},    {5, 8, 5},    {9, 14, 9},   {15, 18, 15}, {20, 22, 21}, {23, 25, 23}, {27, 32, 27}, {33, 38, 33},
        {39, 43, 39}, {44, 47, 44}, {48, 52, 48}, {53, 59, 53}, {60, 65, 60}, {70, 72, 70}, {73, 75, 73}, {76, 78, 76},
        {79, 81, 79}, {82, 84, 82}, {87, 88, 90}, {90, 93, 90}, {94, 96, 94}, {97, 99, 97},
    };
    // Formats 28 and 29 both lie in 27 to 32 and give 27, so a linear and an sRGB texture of that
    // layout can be copied into each other. 87 is in a separate row from 91 but both give 90,
    // since the group's numbers are not contiguous: 89 lies between them. A format in no row is a
    // group of its own.
    for (const Range& range : kGroups)
    {
        if (format >= range.low && format <= range.high)
            return range.group;
    }
    return static_cast<int32_t>(format);
}

// Reads the layout from the Direct3D object itself, so it also works for textures made outside the
// engine. A null texture or another kind of resource gives the default extent, which matches no
// real 2D or 3D layout in the checks built on it.
TextureExtentD3D11 DescribeTextureD3D11(d3d11::Unknown* texture)
{
    TextureExtentD3D11 extent;
    if (texture == nullptr)
        return extent;
    // A successful QueryInterface adds a reference, so each branch releases the interface as soon
    // as the description is read. The caller's own reference is not touched.
    void* found = nullptr;
    if (d3d11::Succeeded(texture->QueryInterface(d3d11::kIidTexture2D, &found)) && found != nullptr)
    {
        d3d11::Texture2D* texture2D = static_cast<d3d11::Texture2D*>(found);
        d3d11::Texture2DDesc desc;
        texture2D->GetDesc(&desc);
        texture2D->Release();
        // A 2D texture reports depth 1 and its array size as elements, so a plain cubemap has 6;
        // the 3D branch does the reverse, with its real depth and a single element.
        extent = {2, desc.width, desc.height, 1, desc.mipLevels, desc.arraySize, desc.format, desc.miscFlags};
        return extent;
    }
    if (d3d11::Succeeded(texture->QueryInterface(d3d11::kIidTexture3D, &found)) && found != nullptr)
    {
        d3d11::Texture3D* texture3D = static_cast<d3d11::Texture3D*>(found);
        d3d11::Texture3DDesc desc;
        texture3D->GetDesc(&desc);
        texture3D->Release();
        extent = {3, desc.width, desc.height, desc.depth, desc.mipLevels, 1, desc.format, desc.miscFlags};
    }
    return extent;
}

// --- Records -----------------------------------------------------------------

TextureD3D11 FreshTextureRecordD3D11()
{
    // The initialiser is positional, so it has to follow the order of the members of TextureD3D11:
    // a member added in the middle would shift the values after it.
    return TextureD3D11{nullptr, nullptr, nullptr, nullptr, DefaultSampler(), d3d11::kFormatUnknown, false};
}

TextureD3D11* GfxDeviceD3D11::FindTextureD3D11(TextureID id) const
{
    // The map stores untyped pointers, so the cast below is right only for ids this device
    // registered itself. Asking m_TextureIds first ensures that, and an unknown id gives null.
    if (m_TextureIds.count(id) == 0)
        return nullptr;
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr ? static_cast<TextureD3D11*>(map->Find(id)) : nullptr;
}

// Stores the pointers without adding references, so the record takes over those the caller holds.
// An older record of the id must be released beforehand, because the map entry is simply replaced
// and the old record could no longer be found. On null nothing was registered and the caller still
// owns both objects.
TextureD3D11* GfxDeviceD3D11::RegisterTextureD3D11(TextureID id, d3d11::Unknown* texture,
                                                   d3d11::ShaderResourceView* view, uint32_t format)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return nullptr;
    TextureD3D11* record = m_TextureRecords.Allocate(FreshTextureRecordD3D11());
    record->texture = texture;
    record->view = view;
    record->format = format;
    map->Update(id, record);
    m_TextureIds.insert(id);
    ComputeTextureD3D11 compute;
    compute.view = view;
    // Compute shaders look textures up in a table of their own, which must follow each change of
    // the view; ReleaseTextureRecord clears the entry again.
    SetComputeTextureD3D11(id, compute);
    return record;
}

// Takes over the caller's references either way: the record owns them on success, and they are
// released on failure. After a null result the caller must not use its texture or view again,
// which is why the uploads return at once. A null texture or view is also accepted and leaves a
// record with nothing to show.
TextureD3D11* GfxDeviceD3D11::AdoptTextureD3D11(TextureID id, d3d11::Unknown* texture, d3d11::ShaderResourceView* view,
                                                uint32_t format)
{
    TextureD3D11* record = RegisterTextureD3D11(id, texture, view, format);
    if (record == nullptr)
    {
        d3d11::ReleaseAndNull(view);
        d3d11::ReleaseAndNull(texture);
    }
    return record;
}

void GfxDeviceD3D11::ReleaseTextureRecord(TextureID id, TextureD3D11* record)
{
    if (record == nullptr)
        return;
    // Must run while the texture is still alive: the sparse entry is found by the texture's
    // pointer, and its tiles are unmapped through that texture.
    ForgetSparseTexture(record->texture);
    // Native objects belong to whoever registered them and were stored without a reference, so
    // releasing them here would take away a reference the engine does not hold.
    if (!record->native)
    {
        d3d11::ReleaseAndNull(record->uav);
        d3d11::ReleaseAndNull(record->view);
        d3d11::ReleaseAndNull(record->texture);
    }
    m_TextureRecords.Free(record);
    if (TextureIdMap* map = GetTextureIdMap())
        map->Remove(id);
    m_TextureIds.erase(id);
    SetComputeTextureD3D11(id, ComputeTextureD3D11{});
}

void GfxDeviceD3D11::ReleaseTextures()
{
    // Works on a copy because ReleaseTextureRecord erases the id from m_TextureIds, which would
    // invalidate the iterator of a loop over the set itself.
    const std::set<TextureID> ids = m_TextureIds;
    for (TextureID id : ids)
        ReleaseTextureRecord(id, FindTextureD3D11(id));
    // An id whose record could not be found is still in the set, because ReleaseTextureRecord
    // returns on null before it erases.
    m_TextureIds.clear();
}

// Takes the texture out of each register booked for it and forgets the bookings. Without this,
// SetTextures would find the id still booked and skip it, leaving the old view or old sampler
// settings in place after the texture has changed.
void GfxDeviceD3D11::UnbindTexture(TextureID id)
{
    if (Context() == nullptr)
        return;
    for (int32_t stage = 1; stage <= 5; ++stage)
    {
        for (int32_t slot = 0; slot < kTextureRegisters; ++slot)
        {
            if (m_BoundTextures[stage - 1][slot] == id)
            {
                SetStageResourceD3D11(stage, static_cast<uint32_t>(slot), nullptr);
                // -1 means the register's content is unknown or cleared. It is distinct from 0,
                // which SetTextures writes when it has bound nothing for an id.
                m_BoundTextures[stage - 1][slot] = -1;
            }
            // Only the id is forgotten. The state object stays bound and stays in m_StageSamplers,
            // so the next SetTextures calls the context only if the settings give another object.
            if (m_BoundSamplers[stage - 1][slot] == id)
                m_BoundSamplers[stage - 1][slot] = -1;
        }
    }
}

// --- Binding -----------------------------------------------------------------

void GfxDeviceD3D11::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    if (stage < 1 || stage > 5 || bindings == nullptr || Context() == nullptr)
        return;
    TextureID* textures = m_BoundTextures[stage - 1];
    TextureID* samplers = m_BoundSamplers[stage - 1];
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        const int32_t unit = binding.textureUnit;
        const int32_t samplerUnit = binding.samplerUnit;
        // Registers outside the stage's 32 are not there to bind.
        if (unit < 0 || unit >= kTextureRegisters || samplerUnit >= kTextureRegisters)
            continue;
        const TextureID id = binding.textureId;
        // Both registers must already belong to the id. A binding with a negative sampler unit has
        // no sampler register to compare, so it does not take this shortcut and its view is set
        // again.
        if (samplerUnit >= 0 && textures[unit] == id && samplers[samplerUnit] == id)
            continue;
        TextureD3D11* record = FindTextureD3D11(id);
        // Direct3D 11 does not let a resource be read by a shader while it is bound as a render
        // target, so a texture that is an active colour target is not bound for reading unless its
        // record has an unordered access view.
        bool activeTarget = false;
        for (int32_t c = 0; c < m_ActiveColorCount && id != 0; ++c)
            activeTarget = activeTarget || (m_ActiveColors[c] != nullptr && m_ActiveColors[c]->textureId == id);
        if (record != nullptr && (!activeTarget || record->uav != nullptr))
        {
            // Looked up from the record's settings at bind time, which is how a change made by
            // SetTextureParamsD3D11 reaches the GPU.
            d3d11::SamplerState* state = GetSamplerStateD3D11(record->sampler);
            SetStageResourceD3D11(stage, static_cast<uint32_t>(unit), record->view);
            // Compares state objects, not texture ids: when two textures resolve to the same
            // object, swapping them in a register costs no sampler call.
            if (samplerUnit >= 0 && m_StageSamplers[stage - 1][samplerUnit] != state)
            {
                SetStageSampler(stage, static_cast<uint32_t>(samplerUnit), state);
                m_StageSamplers[stage - 1][samplerUnit] = state;
            }
            textures[unit] = id;
            if (samplerUnit >= 0)
                samplers[samplerUnit] = id;
        }
        else
        {
            SetStageResourceD3D11(stage, static_cast<uint32_t>(unit), nullptr);
            // Books 0 rather than the id, so a later call with the same nonzero id fails the
            // shortcut above and tries again, for instance once the texture exists or is no longer
            // a render target.
            textures[unit] = 0;
        }
    }
}

void GfxDeviceD3D11::SetTextureParams(TextureID id, int32_t, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                                      float mipBias, bool, int32_t, int32_t)
{
    // Direct3D 11 samplers could wrap each axis differently, but the sampler key holds a single
    // wrap mode, so the first axis stands for all three; a null array counts as mode 0.
    SetTextureParamsD3D11(id, filter, wrap != nullptr ? wrap[0] : 0, anisotropy, mipBias, false, 0);
}

void GfxDeviceD3D11::SetTextureParamsD3D11(TextureID id, int32_t filter, int32_t wrap, int32_t anisotropy,
                                           float mipBias, bool flag, int32_t mode)
{
    // Clearing the bookings makes the next SetTextures fetch a sampler state for the new settings
    // instead of skipping the id as already bound.
    UnbindTexture(id);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record == nullptr)
        return;
    record->sampler.filterMode = static_cast<uint8_t>(filter);
    record->sampler.wrapMode = static_cast<uint8_t>(wrap);
    record->sampler.anisoLevel = static_cast<uint8_t>(anisotropy);
    record->sampler.mipBias = mipBias;
    // Only bits 0 and 2 are rewritten and the others survive. With flags 7, `flag` false and mode
    // 1: 7 & ~5 = 2, then 2 | 4 = 6.
    uint8_t flags = static_cast<uint8_t>(record->sampler.flags & ~5u);
    flags = static_cast<uint8_t>(flags | (flag ? 1u : 0u) | (mode == 1 ? 4u : 0u));
    record->sampler.flags = flags;
    // The compute table keeps its own copy of three of the settings, so it has to be updated here
    // too; an id without a compute entry is left without one.
    auto compute = m_ComputeTextures.find(id);
    if (compute != m_ComputeTextures.end())
    {
        compute->second.filterMode = record->sampler.filterMode;
        compute->second.wrapMode = record->sampler.wrapMode;
        compute->second.anisoLevel = record->sampler.anisoLevel;
    }
}

// --- Native textures ---------------------------------------------------------

namespace
{
// The resource a view made outside the engine shows, without keeping a
// reference (the view and its texture stay the caller's).
d3d11::Unknown* ResourceOfView(d3d11::ShaderResourceView* view, uint32_t& format)
{
    d3d11::Unknown* resource = nullptr;
    // GetResource adds a reference. It is dropped below, after the format has been read, and the
    // pointer then stays valid only as long as the view, or another owner, keeps the resource
    // alive.
    view->GetResource(&resource);
    format = DescribeTextureD3D11(resource).format;
    if (resource != nullptr)
        resource->Release();
    return resource;
}
} // namespace

// Wraps a shader resource view owned by the caller. The old record is thrown away, so the id
// starts again with default sampler settings, whereas RegisterNativeTextureFromView keeps an
// existing record and its sampler. The caller has to keep the view alive until the id is
// unregistered or replaced. A null view changes nothing.
void GfxDeviceD3D11::RegisterNativeTexture(TextureID id, void* native)
{
    d3d11::ShaderResourceView* view = static_cast<d3d11::ShaderResourceView*>(native);
    if (view == nullptr)
        return;
    uint32_t format = 0;
    d3d11::Unknown* resource = ResourceOfView(view, format);
    ReleaseTextureRecord(id, FindTextureD3D11(id));
    // Set after registration, because a fresh record counts as owned by the engine; the mark is
    // what stops ReleaseTextureRecord from releasing the caller's objects.
    if (TextureD3D11* record = RegisterTextureD3D11(id, resource, view, format))
        record->native = true;
}

void GfxDeviceD3D11::RegisterNativeTextureFromView(TextureID id, d3d11::ShaderResourceView* view)
{
    if (view == nullptr)
        return;
    uint32_t format = 0;
    d3d11::Unknown* resource = ResourceOfView(view, format);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record == nullptr)
    {
        if ((record = RegisterTextureD3D11(id, resource, view, format)) != nullptr)
            record->native = true;
        return;
    }
    // The record's own objects go; what replaces them is not the engine's.
    ForgetSparseTexture(record->texture);
    // If the record was already native, its old pointers are only overwritten, as the engine holds
    // no reference to them.
    if (!record->native)
    {
        d3d11::ReleaseAndNull(record->uav);
        d3d11::ReleaseAndNull(record->view);
        d3d11::ReleaseAndNull(record->texture);
    }
    record->texture = resource;
    record->view = view;
    record->native = true;
    ComputeTextureD3D11 compute;
    compute.view = view;
    SetComputeTextureD3D11(id, compute);
}

void GfxDeviceD3D11::UnregisterNativeTexture(TextureID id)
{
    ReleaseTextureRecord(id, FindTextureD3D11(id));
}

// --- Staged uploads ----------------------------------------------------------

void GfxDeviceD3D11::CountStagedBytes(uint64_t bytes)
{
    // Reaching the limit flushes and restarts the count at 0, so the mip just counted is not
    // carried over; its copy is already recorded and goes out with the flush. With 60,000,000
    // bytes held, a mip of 8,000,000 makes 68,000,000, which passes 67,108,864 and flushes.
    if (m_StagedBytes + bytes >= kStagedFlushBytes)
    {
        m_StagedBytes = 0;
        Context()->Flush();
    }
    else
        m_StagedBytes += bytes;
}

// Writes one mip into a temporary CPU-writable texture and records a GPU copy from it into the
// given subresource. The data is decoded, converted to four-byte pixels or copied as it is,
// depending on the formats. `data` must hold the complete mip, which StageTextureMips checks
// before it calls. `width` and `height` are those of the mip, not of the texture.
bool GfxDeviceD3D11::StageTextureMip(const uint8_t* data, int32_t format, int32_t width, int32_t height,
                                     bool decompress, d3d11::Unknown* destination, uint32_t dxgiFormat,
                                     uint32_t subresource)
{
    d3d11::Device* device = GetD3D11Device();
    d3d11::DeviceContext* context = Context();
    if (device == nullptr || context == nullptr || destination == nullptr || data == nullptr)
        return false;
    uint32_t stagingWidth = static_cast<uint32_t>(width);
    uint32_t stagingHeight = static_cast<uint32_t>(height);
    uint32_t stagingMips = 1;
    const bool block = IsBlockUploadFormat(format);
    if (decompress)
    {
        // Decoded pixels have no block limits, so a small mip just gets a staging texture of at
        // least 4 x 4, and a box picks out the part that is used.
        stagingWidth = std::max(stagingWidth, 4u);
        stagingHeight = std::max(stagingHeight, 4u);
    }
    else if (block)
    {
        // Blocks need a 4 x 4 top mip: the data goes into the mip that has
        // its size.
        while (stagingWidth < 4 || stagingHeight < 4)
        {
            // Both sides double together, so that halving them again gives exactly the mip's size.
            // A 2 x 2 mip becomes a 4 x 4 texture of 2 mips with the data in mip 1; a 1 x 8 mip
            // becomes 4 x 32 with 3 mips and the data in mip 2, which is 1 x 8.
            stagingWidth *= 2;
            stagingHeight *= 2;
            ++stagingMips;
        }
    }
    d3d11::Texture2DDesc desc;
    desc.width = stagingWidth;
    desc.height = stagingHeight;
    desc.mipLevels = stagingMips;
    desc.format = dxgiFormat;
    desc.usage = d3d11::kUsageStaging;
    desc.cpuAccessFlags = d3d11::kCpuAccessWrite;
    d3d11::Texture2D* staging = nullptr;
    d3d11::HResult result = device->CreateTexture2D(&desc, nullptr, &staging);
    if (!d3d11::Succeeded(result) || staging == nullptr)
    {
        d3d11::ReleaseAndNull(staging);
        ConsolePrintf("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                      static_cast<int32_t>(dxgiFormat), static_cast<uint32_t>(result));
        return false;
    }
    const uint32_t lastMip = stagingMips - 1;
    d3d11::MappedSubresource mapped;
    // lastMip is the one that has the size of the data; for a mip with no side under 4 it is
    // simply mip 0.
    result = context->Map(staging, lastMip, d3d11::kMapWrite, 0, &mapped);
    if (!d3d11::Succeeded(result) || mapped.data == nullptr)
    {
        ConsolePrintf("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                      static_cast<int32_t>(dxgiFormat), static_cast<uint32_t>(result));
        staging->Release();
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(mapped.data);
    const TextureFormat source = static_cast<TextureFormat>(format);
    if (decompress)
    {
        const TextureFormat decoded = DecompressedUploadFormat(source);
        const int32_t pixelBytes = GetBytesFromTextureFormat(decoded);
        // The decoder writes whole blocks, so its buffer is rounded up to multiples of 4. A 6 x 5
        // mip decodes into 8 x 8 pixels; at 4 bytes a pixel that is 256 bytes, of which the copy
        // below takes 24 bytes from each of the first 5 rows.
        const int32_t blockWidth = (width + 3) / 4 * 4;
        const int32_t blockHeight = (height + 3) / 4 * 4;
        std::vector<uint8_t> pixels(static_cast<size_t>(blockWidth) * blockHeight * pixelBytes);
        // The decoder's pitch counts texels.
        DecompressNativeTextureFormat(format, decoded, width, height, data, blockWidth, blockHeight, pixels.data());
        CopyRows(out, mapped.rowPitch, pixels.data(), static_cast<size_t>(blockWidth) * pixelBytes,
                 std::min<size_t>(static_cast<size_t>(width) * pixelBytes, mapped.rowPitch), height);
    }
    else
    {
        // The conversion comes last in the chain, so it runs only once the cheaper tests have
        // passed. Compressed, half, float and the two packed formats keep their own layout. R16 is
        // converted only when the texture is four-byte RGBA, the fallback of feature level 9_1;
        // with a real R16 texture its rows are copied raw.
        const bool converted =
            !IsAnyCompressedTextureFormat(source) && format != kTexFormatTwoBytesPacked &&
            format != kTexFormatRGB9e5Float && !IsHalfTextureFormat(source) && !IsFloatTextureFormat(source) &&
            (format == kTexFormatR16 ? dxgiFormat == d3d11::kFormatR8G8B8A8Unorm
                                     : IsRGBA8(dxgiFormat) || dxgiFormat == d3d11::kFormatB8G8R8A8Unorm) &&
            mapped.rowPitch >= static_cast<uint32_t>(width) * 4u &&
            ConvertRowsToFourBytes(data, RowPitchOf(width, format), format, width, height, out, mapped.rowPitch,
                                   dxgiFormat == d3d11::kFormatB8G8R8A8Unorm ? kTexFormatBGRA32 : kTexFormatRGBA32);
        // Also reached when the converter does not know the format. Row length and row count both
        // follow the source format here, so blocks are copied as rows of blocks.
        if (!converted)
        {
            const uint32_t rowBytes = RowPitchOf(width, format);
            CopyRows(out, mapped.rowPitch, data, rowBytes, std::min(rowBytes, mapped.rowPitch),
                     RowCountOf(height, format));
        }
    }
    // The GPU cannot use a mapped resource, so the unmap has to come before the copy.
    context->Unmap(staging, lastMip);
    d3d11::Box box;
    box.right = static_cast<uint32_t>(width);
    box.bottom = static_cast<uint32_t>(height);
    // Only decoded data needs the box, to leave out the padding of the staging texture. Otherwise
    // the staging mip has exactly the size of the data and is copied whole, which also suits block
    // mips smaller than 4 x 4.
    context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, lastMip, decompress ? &box : nullptr);
    // Direct3D keeps the resource alive until the recorded copy has run, so the reference can go
    // right away.
    staging->Release();
    // Counts bytes in the source format, so decoded or widened pixels weigh less here than the
    // staging memory they took.
    CountStagedBytes(static_cast<uint64_t>(CalculateImageSize(width, height, source)));
    return true;
}

// Walks a tightly packed mip chain of one array element or face. Sizes are computed in the source
// format, even if the mips are decoded on the way. Subresources are numbered upward from
// firstSubresource, so the caller passes element x mips.
void GfxDeviceD3D11::StageTextureMips(TextureID id, const uint8_t* data, const uint8_t* end, int32_t format,
                                      int32_t width, int32_t height, int32_t mipCount, bool decompress,
                                      d3d11::Unknown* destination, uint32_t dxgiFormat, uint32_t firstSubresource)
{
    if (data == nullptr || destination == nullptr)
        return;
    const uint8_t* at = data;
    for (int32_t mip = 0; mip < mipCount; ++mip)
    {
        const int32_t w = MipSize(width, mip);
        const int32_t h = MipSize(height, mip);
        const int64_t bytes = CalculateImageSize(w, h, static_cast<TextureFormat>(format));
        // Mips uploaded before the data ran out stay in the texture; the walk stops here because
        // the position of later mips lies past the end as well.
        if (!Fits(at, end, bytes))
        {
            ORVEX_ERROR("d3d11: the data of texture id=%i ends before mip %i (%dx%d); the rest is not uploaded", id,
                        mip, w, h);
            return;
        }
        // The result is not looked at: a mip that fails to stage is left out, and since `at` moves
        // on by its size the next one still starts at the right byte.
        StageTextureMip(at, format, w, h, decompress, destination, dxgiFormat,
                        firstSubresource + static_cast<uint32_t>(mip));
        at += bytes;
    }
}

// --- Uploads -----------------------------------------------------------------

namespace
{
// Whether an existing record's texture has the layout an upload asks for.
bool HasLayout(const TextureD3D11* record, int32_t kind, uint32_t width, uint32_t height, uint32_t depth,
               uint32_t elements, int32_t mips, uint32_t dxgi, uint32_t miscFlags)
{
    // A native texture never counts as matching, so an upload to its id makes a texture of the
    // engine's own instead of writing into the caller's.
    if (record == nullptr || record->native)
        return false;
    // Compares the real object rather than remembered values. Of the miscellaneous flags only the
    // cube and tiled bits count, so a sparse texture of the same size is not reused for an
    // ordinary upload, which asks for 0.
    const TextureExtentD3D11 extent = DescribeTextureD3D11(record->texture);
    return extent.kind == kind && extent.width == width && extent.height == height && extent.depth == depth &&
           extent.elements == elements && extent.mips == static_cast<uint32_t>(mips) && extent.format == dxgi &&
           (extent.miscFlags & (d3d11::kMiscTextureCube | d3d11::kMiscTiled)) == miscFlags;
}
} // namespace

void GfxDeviceD3D11::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                     int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t lightmapFormat,
                                     int32_t colorSpace)
{
    UploadTexture2DD3D11(id, dimension, data, size, width, height, format, mipCount, lightmapFormat, colorSpace);
}

// Has three routes: an existing texture with the same layout is overwritten through staging; a new
// one gets its data at creation when the bytes already suit the DXGI format; otherwise it is
// created empty and filled through staging. Mips are counted from 1, so a mipCount of 0 or less
// becomes 1. Null data still creates the texture, with its content left undefined.
void GfxDeviceD3D11::UploadTexture2DD3D11(TextureID id, int32_t dimension, const uint8_t* data, size_t size,
                                          int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                          int32_t uploadMode, int32_t colorSpace)
{
    if (dimension != 2)
    {
        ORVEX_ERROR("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    UnbindTexture(id);
    const int32_t mips = std::max(1, mipCount);
    const UploadPlan plan = PlanUpload(format, uploadMode, colorSpace);
    // Kept null together with the data, so no arithmetic is done on a null pointer.
    const uint8_t* end = data != nullptr ? data + size : nullptr;
    TextureD3D11* record = FindTextureD3D11(id);
    if (record != nullptr &&
        !HasLayout(record, 2, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1, mips, plan.dxgi, 0))
    {
        // Another size, format or mip count: the texture is made again.
        ReleaseTextureRecord(id, record);
        record = nullptr;
    }
    if (record != nullptr)
    {
        StageTextureMips(id, data, end, format, width, height, mips, plan.decompress, record->texture, plan.dxgi, 0);
        return;
    }
    std::vector<d3d11::SubresourceData> initial;
    // Data too short for the full chain makes BuildInitialData fail and sends the upload down the
    // staged route, which still uploads the mips that are complete and reports where the data
    // ends.
    const bool useInitial =
        TakesInitialData(plan, format) && BuildInitialData(data, size, 0, 1, format, width, height, mips, initial);
    d3d11::HResult result;
    d3d11::Texture2D* texture = MakeTexture2D(static_cast<uint32_t>(width), static_cast<uint32_t>(height), mips, 1,
                                              plan.dxgi, 0, useInitial ? initial.data() : nullptr, result);
    if (texture == nullptr)
        ORVEX_ERROR("d3d11: failed to create 2D texture id=%i width=%i height=%i mips=%i dxgifmt=%i [D3D error was "
                    "%x]",
                    id, width, height, mips, static_cast<int32_t>(plan.dxgi), static_cast<uint32_t>(result));
    SetD3D11DebugName(texture, "Texture2D-%d-%dx%d", id, width, height);
    d3d11::ShaderResourceView* view = MakeView(texture, plan.dxgi, d3d11::kSrvDimensionTexture2D, mips, 1, result);
    if (texture != nullptr && view == nullptr)
        ORVEX_ERROR("d3d11: failed to create 2D texture shader resource view id=%i [D3D error was %x]", id,
                    static_cast<uint32_t>(result));
    SetD3D11DebugName(view, "Texture2D-SRV-%d-%dx%d", id, width, height);
    // Called even if creation failed: the id then has a record with a null texture, and
    // StageTextureMips returns on a null destination.
    record = AdoptTextureD3D11(id, texture, view, plan.dxgi);
    if (record == nullptr)
        return;
    if (!useInitial)
        StageTextureMips(id, data, end, format, width, height, mips, plan.decompress, texture, plan.dxgi, 0);
}

// Overwrites a rectangle of one mip of an existing 2D texture and creates nothing. The mip number
// serves directly as the subresource, so in an array it reaches the first element. The rows of
// `data` must be packed, and a region outside the mip is refused whole rather than clipped.
void GfxDeviceD3D11::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                            int32_t y, int32_t width, int32_t height, int32_t format)
{
    d3d11::DeviceContext* context = Context();
    TextureD3D11* record = FindTextureD3D11(id);
    if (context == nullptr || record == nullptr || record->texture == nullptr || data == nullptr)
        return;
    const TextureExtentD3D11 extent = DescribeTextureD3D11(record->texture);
    // The sums are made in 64 bits, so a large offset and size cannot wrap around and pass. For a
    // 256-wide texture at mip 2 the limit is 256 >> 2 = 64: x 48 with width 16 ends at 64 and
    // passes, width 17 is refused.
    if (extent.kind != 2 || mip < 0 || static_cast<uint32_t>(mip) >= extent.mips || x < 0 || y < 0 || width <= 0 ||
        height <= 0 || static_cast<uint64_t>(x) + width > std::max(1u, extent.width >> mip) ||
        static_cast<uint64_t>(y) + height > std::max(1u, extent.height >> mip) ||
        static_cast<uint64_t>(CalculateImageSize(width, height, static_cast<TextureFormat>(format))) > size)
    {
        ORVEX_ERROR("d3d11: texture id=%i: the region (%d, %d) %dx%d of mip %d, %zu bytes, is not inside the texture "
                    "and its data; nothing is uploaded",
                    id, x, y, width, height, mip, size);
        return;
    }
    d3d11::Box box;
    box.left = static_cast<uint32_t>(x);
    box.top = static_cast<uint32_t>(y);
    box.right = static_cast<uint32_t>(x + width);
    box.bottom = static_cast<uint32_t>(y + height);
    const uint32_t pitch = RowPitchOf(width, format);
    // Source formats that share the four-byte RGBA texture format need their rows widened or
    // reordered; RGBA32 already has that layout and goes straight through.
    if (GetUploadFormat(format).linear == d3d11::kFormatR8G8B8A8Unorm && format != kTexFormatRGBA32)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        if (ConvertRowsToFourBytes(data, pitch, format, width, height, pixels.data(), static_cast<size_t>(width) * 4,
                                   kTexFormatRGBA32))
        {
            context->UpdateSubresource(record->texture, static_cast<uint32_t>(mip), &box, pixels.data(),
                                       static_cast<uint32_t>(width) * 4, 0);
            return;
        }
    }
    context->UpdateSubresource(record->texture, static_cast<uint32_t>(mip), &box, data, pitch, 0);
}

void GfxDeviceD3D11::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                                       int32_t mipCount, uint32_t)
{
    const int32_t mips = std::max(1, mipCount);
    // faceSize is in bytes and covers the whole mip chain of a face, so the edge length is worked
    // out backwards from it. A result of 0 means that no edge length fits.
    const int32_t cubeSize = faceSize > 0 ? CalculateCubeSizeOfFace(static_cast<size_t>(faceSize), static_cast<TextureFormat>(format), mips) : 0;
    if (cubeSize == 0)
    {
        ORVEX_ERROR("d3d11: cubemap id=%i: %d bytes a face fit no size of format %d with %d mips; nothing is "
                    "uploaded",
                    id, faceSize, format, mips);
        return;
    }
    UploadTextureCubeD3D11(id, data, size, static_cast<size_t>(faceSize), cubeSize, format, mips, 0);
}

// Uploads six faces, each with its own mip chain, lying faceStride bytes apart. An edge above the
// hardware's limit is handled by leaving out the largest mips, so the texture can end up smaller
// than cubeSize and with fewer mips than asked.
void GfxDeviceD3D11::UploadTextureCubeD3D11(TextureID id, const uint8_t* data, size_t size, size_t faceStride,
                                            int32_t cubeSize, int32_t format, int32_t mipCount, int32_t colorSpace)
{
    UnbindTexture(id);
    if (cubeSize <= 0)
        return;
    int32_t mips = std::max(1, mipCount);
    int32_t edge = cubeSize;
    size_t skipped = 0;
    const int32_t maximum = GetGraphicsCaps().maxCubeMapSize;
    // With an edge of 4096, 13 mips and a limit of 2048, one pass skips the 4096 mip and leaves
    // edge 2048 and 12 mips. If the mips run out before the edge fits, nothing is uploaded. A
    // limit of 0 or less is taken as no limit.
    while (maximum > 0 && edge > maximum)
    {
        skipped += static_cast<size_t>(CalculateImageSize(edge, edge, static_cast<TextureFormat>(format)));
        edge = std::max(1, edge / 2);
        if (--mips == 0)
        {
            ORVEX_ERROR("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported "
                        "by hardware: %d\n\tCubemap size: %d\nPossible solutions include enabling mip mapping on the "
                        "cubemap or reducing cubemap resolution.",
                        maximum, edge);
            return;
        }
    }
    const UploadPlan plan = PlanUpload(format, 0, colorSpace);
    const uint32_t side = static_cast<uint32_t>(edge);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record != nullptr && !HasLayout(record, 2, side, side, 1, 6, mips, plan.dxgi, d3d11::kMiscTextureCube))
    {
        ReleaseTextureRecord(id, record);
        record = nullptr;
    }
    // Moving the start past the skipped mips of the first face is enough for the others too: the
    // faces stay faceStride apart, so adding the stride lands on the same mip of the next face.
    const uint8_t* first = data != nullptr && skipped <= size ? data + skipped : nullptr;
    const size_t left = first != nullptr ? size - skipped : 0;
    // An existing texture has to be written through staging. A new one needs that only if it was
    // not given its data at creation, which is settled below.
    bool staged = record != nullptr;
    if (record == nullptr)
    {
        std::vector<d3d11::SubresourceData> initial;
        const bool useInitial = TakesInitialData(plan, format) &&
                                BuildInitialData(first, left, faceStride, 6, format, edge, edge, mips, initial);
        d3d11::HResult result;
        d3d11::Texture2D* texture = MakeTexture2D(side, side, mips, 6, plan.dxgi, d3d11::kMiscTextureCube,
                                                  useInitial ? initial.data() : nullptr, result);
        if (texture == nullptr)
            ConsolePrintf("d3d11: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", id, edge, mips,
                          static_cast<int32_t>(plan.dxgi), static_cast<uint32_t>(result));
        SetD3D11DebugName(texture, "TextureCube-%d-%dx%d", id, edge, edge);
        d3d11::ShaderResourceView* view =
            MakeView(texture, plan.dxgi, d3d11::kSrvDimensionTextureCube, mips, 1, result);
        if (texture != nullptr && view == nullptr)
            ConsolePrintf("d3d11: failed to create Cube texture view id=%i [%x]\n", id, static_cast<uint32_t>(result));
        SetD3D11DebugName(view, "TextureCube-SRV-%d-%d", id, edge);
        record = AdoptTextureD3D11(id, texture, view, plan.dxgi);
        if (record == nullptr)
            return;
        staged = !useInitial;
    }
    for (int32_t face = 0; staged && first != nullptr && face < 6; ++face)
    {
        const uint64_t start = static_cast<uint64_t>(faceStride) * static_cast<uint64_t>(face);
        // Tested before the pointer is formed, so a short buffer ends the loop with the earlier
        // faces uploaded.
        if (start >= left)
        {
            ORVEX_ERROR("d3d11: the data of cubemap id=%i ends before face %i", id, face);
            break;
        }
        const uint8_t* faceData = first + start;
        // Ends at the face's own stride, so a chain that is too long for it does not run into the
        // next face, or at the end of the data if that comes first.
        const uint8_t* faceEnd = first + std::min<uint64_t>(left, start + faceStride);
        StageTextureMips(id, faceData, faceEnd, format, edge, edge, mips, plan.decompress, record->texture, plan.dxgi,
                         static_cast<uint32_t>(face * mips));
    }
}

// Creates the volume empty and writes each mip with UpdateSubresource instead of staging textures.
// The format is the linear one and nothing is decompressed, so neither PlanUpload nor a colour
// space takes part. A mip holds its depth slices one after the other, and the depth halves along
// with the width and height.
void GfxDeviceD3D11::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                     int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UnbindTexture(id);
    d3d11::DeviceContext* context = Context();
    if (width <= 0 || height <= 0 || depth <= 0 || context == nullptr)
        return;
    int32_t mips = std::max(1, mipCount);
    // On hardware below level 10 just the top mip is created and read, and data after it is
    // ignored. This has to precede the layout check, or a reused one-mip texture would look wrong
    // on each upload.
    if (GetGraphicsCaps().d3d11BelowLevel10)
        mips = 1;
    const uint32_t dxgi = GetUploadFormat(format).linear;
    TextureD3D11* record = FindTextureD3D11(id);
    if (record != nullptr && !HasLayout(record, 3, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        static_cast<uint32_t>(depth), 1, mips, dxgi, 0))
    {
        ReleaseTextureRecord(id, record);
        record = nullptr;
    }
    if (record == nullptr)
    {
        d3d11::Texture3DDesc desc;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        desc.depth = static_cast<uint32_t>(depth);
        desc.mipLevels = static_cast<uint32_t>(mips);
        desc.format = dxgi;
        desc.usage = d3d11::kUsageDefault;
        desc.bindFlags = d3d11::kBindShaderResource;
        d3d11::Texture3D* texture = nullptr;
        d3d11::HResult result = GetD3D11Device()->CreateTexture3D(&desc, nullptr, &texture);
        if (!d3d11::Succeeded(result))
        {
            d3d11::ReleaseAndNull(texture);
            ConsolePrintf("d3d11: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", id, width,
                          height, depth, mips, static_cast<int32_t>(dxgi), static_cast<uint32_t>(result));
        }
        SetD3D11DebugName(texture, "Texture3D-%d-%dx%dx%d", id, width, height, depth);
        d3d11::ShaderResourceView* view = MakeView(texture, dxgi, d3d11::kSrvDimensionTexture3D, mips, 1, result);
        if (texture != nullptr && view == nullptr)
            ConsolePrintf("d3d11: failed to create 3D texture view id=%i [%x]\n", id, static_cast<uint32_t>(result));
        SetD3D11DebugName(view, "Texture3D-SRV-%d-%dx%dx%d", id, width, height, depth);
        record = AdoptTextureD3D11(id, texture, view, dxgi);
        if (record == nullptr)
            return;
    }
    // The texture is null if its creation failed above; the id keeps its empty record.
    if (record->texture == nullptr || data == nullptr)
        return;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    std::vector<uint8_t> pixels;
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        const int32_t w = MipSize(width, mip);
        const int32_t h = MipSize(height, mip);
        const int32_t d = MipSize(depth, mip);
        const uint32_t pitch = RowPitchOf(w, format);
        // Bytes of one depth slice. A 16 x 16 x 8 volume has 8 x 8 x 4 at mip 1, so that mip takes
        // 4 slices of the 8 x 8 size. The product with the depth is made in 64 bits.
        const int64_t slice = CalculateImageSize(w, h, static_cast<TextureFormat>(format));
        if (!Fits(at, end, slice * d))
        {
            ORVEX_ERROR("d3d11: the data of texture id=%i ends before mip %i (%dx%dx%d); the rest is not uploaded", id,
                        mip, w, h, d);
            return;
        }
        bool converted = false;
        if (IsRGBA8(dxgi))
        {
            // The buffer is reused from mip to mip, and each is no larger than the one before, so
            // it allocates for the first one only. If the format has no conversion, the first
            // slice already fails and the raw bytes are uploaded instead.
            pixels.resize(static_cast<size_t>(w) * h * d * 4);
            converted = true;
            for (int32_t z = 0; z < d && converted; ++z)
                converted = ConvertRowsToFourBytes(at + slice * z, pitch, format, w, h,
                                                   pixels.data() + static_cast<size_t>(w) * h * 4 * z,
                                                   static_cast<size_t>(w) * 4, kTexFormatRGBA32);
        }
        if (converted)
            context->UpdateSubresource(record->texture, static_cast<uint32_t>(mip), nullptr, pixels.data(),
                                       static_cast<uint32_t>(w) * 4, static_cast<uint32_t>(w) * 4 * h);
        else
            context->UpdateSubresource(record->texture, static_cast<uint32_t>(mip), nullptr, at, pitch,
                                       static_cast<uint32_t>(slice));
        at += slice * d;
    }
}

void GfxDeviceD3D11::DeleteTexture(TextureID id)
{
    UnbindTexture(id);
    ReleaseTextureRecord(id, FindTextureD3D11(id));
}

void GfxDeviceD3D11::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                          int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UploadTexture2DArrayD3D11(id, data, size, width, height, depth, format, mipCount, 0);
}

// Unlike the 2D and cube uploads, this one creates the texture without initial data even when the
// layout would allow it, so new and reused textures take the same staged route below.
void GfxDeviceD3D11::UploadTexture2DArrayD3D11(TextureID id, const uint8_t* data, size_t sliceStride, int32_t width,
                                               int32_t height, int32_t slices, int32_t format, int32_t mipCount,
                                               int32_t colorSpace)
{
    UnbindTexture(id);
    if (width <= 0 || height <= 0 || slices <= 0)
        return;
    const int32_t mips = std::max(1, mipCount);
    const UploadPlan plan = PlanUpload(format, 0, colorSpace);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record != nullptr && !HasLayout(record, 2, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                        static_cast<uint32_t>(slices), mips, plan.dxgi, 0))
    {
        ReleaseTextureRecord(id, record);
        record = nullptr;
    }
    if (record == nullptr)
    {
        d3d11::HResult result;
        d3d11::Texture2D* texture = MakeTexture2D(static_cast<uint32_t>(width), static_cast<uint32_t>(height), mips,
                                                  static_cast<uint32_t>(slices), plan.dxgi, 0, nullptr, result);
        if (texture == nullptr)
            ConsolePrintf("d3d11: failed to create 2DArray texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", id,
                          width, height, slices, mips, static_cast<int32_t>(plan.dxgi), static_cast<uint32_t>(result));
        SetD3D11DebugName(texture, "Texture2DArray-%d-%dx%dx%d", id, width, height, slices);
        d3d11::ShaderResourceView* view = MakeView(texture, plan.dxgi, d3d11::kSrvDimensionTexture2DArray, mips,
                                                   static_cast<uint32_t>(slices), result);
        if (texture != nullptr && view == nullptr)
            ConsolePrintf("d3d11: failed to create 2DArray texture view id=%i [%x]\n", id,
                          static_cast<uint32_t>(result));
        SetD3D11DebugName(view, "Texture2DArray-SRV-%d-%dx%dx%d", id, width, height, slices);
        record = AdoptTextureD3D11(id, texture, view, plan.dxgi);
        if (record == nullptr)
            return;
    }
    // Each slice reads inside its own stride.
    for (int32_t slice = 0; data != nullptr && slice < slices; ++slice)
    {
        const uint8_t* at = data + sliceStride * static_cast<size_t>(slice);
        // The first subresource of a slice is slice x mips: with 5 mips, slice 2 starts at 10.
        StageTextureMips(id, at, at + sliceStride, format, width, height, mips, plan.decompress, record->texture,
                         plan.dxgi, static_cast<uint32_t>(slice * mips));
    }
}

void GfxDeviceD3D11::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                            int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    UploadTextureCubeArrayD3D11(id, data, size, faceSize, cubeCount, format, mipCount, 0);
}

void GfxDeviceD3D11::UploadTextureCubeArrayD3D11(TextureID id, const uint8_t* data, size_t faceStride, int32_t cubeSize,
                                                 int32_t cubeCount, int32_t format, int32_t mipCount,
                                                 int32_t colorSpace)
{
    UnbindTexture(id);
    if (cubeSize <= 0 || cubeCount <= 0)
        return;
    const int32_t mips = std::max(1, mipCount);
    const UploadPlan plan = PlanUpload(format, 0, colorSpace);
    const uint32_t side = static_cast<uint32_t>(cubeSize);
    // The texture is made of faces, six to a cube, while its view below is given the number of
    // cubes: 3 cubes mean 18 array elements and a view of 3.
    const uint32_t faces = 6u * static_cast<uint32_t>(cubeCount);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record != nullptr && !HasLayout(record, 2, side, side, 1, faces, mips, plan.dxgi, d3d11::kMiscTextureCube))
    {
        ReleaseTextureRecord(id, record);
        record = nullptr;
    }
    if (record == nullptr)
    {
        d3d11::HResult result;
        d3d11::Texture2D* texture =
            MakeTexture2D(side, side, mips, faces, plan.dxgi, d3d11::kMiscTextureCube, nullptr, result);
        if (texture == nullptr)
            ConsolePrintf("d3d11: failed to create cubemap array texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", id,
                          cubeSize, cubeSize, cubeCount, mips, static_cast<int32_t>(plan.dxgi),
                          static_cast<uint32_t>(result));
        SetD3D11DebugName(texture, "TextureCubeArray-%d-%dx%dx%d", id, cubeSize, cubeSize, static_cast<int32_t>(faces));
        d3d11::ShaderResourceView* view = MakeView(texture, plan.dxgi, d3d11::kSrvDimensionTextureCubeArray, mips,
                                                   static_cast<uint32_t>(cubeCount), result);
        if (texture != nullptr && view == nullptr)
            ConsolePrintf("d3d11: failed to create CubemapArray texture view id=%i [%x]\n", id,
                          static_cast<uint32_t>(result));
        SetD3D11DebugName(view, "TextureCubemapArray-SRV-%d-%dx%dx%d", id, cubeSize, cubeSize,
                          static_cast<int32_t>(faces));
        record = AdoptTextureD3D11(id, texture, view, plan.dxgi);
        if (record == nullptr)
            return;
    }
    for (uint32_t face = 0; data != nullptr && face < faces; ++face)
    {
        const uint8_t* at = data + faceStride * face;
        // Faces are numbered through all cubes. With 4 mips, face 8 is the third face of the
        // second cube and starts at subresource 32.
        StageTextureMips(id, at, at + faceStride, format, cubeSize, cubeSize, mips, plan.decompress, record->texture,
                         plan.dxgi, face * static_cast<uint32_t>(mips));
    }
}

// --- Copies ------------------------------------------------------------------

bool GfxDeviceD3D11::FindCopyRecords(TextureID source, TextureID destination, TextureD3D11*& from, TextureD3D11*& to)
{
    from = FindTextureD3D11(source);
    to = FindTextureD3D11(destination);
    if (from == nullptr || from->texture == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find source D3D11 texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    if (to == nullptr || to->texture == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find destination D3D11 texture object. Maybe it is a "
                    "RenderTexture that is not created yet?");
        return false;
    }
    // Comparing groups instead of formats allows a copy between, say, the linear and sRGB forms of
    // one layout. The copy moves raw bits and converts nothing.
    const int32_t fromGroup = GetD3D11FormatGroup(from->format);
    const int32_t toGroup = GetD3D11FormatGroup(to->format);
    if (fromGroup != toGroup)
    {
        ORVEX_ERROR("Graphics.CopyTexture can only copy between same texture format groups (d3d11 base formats: "
                    "src=%i dst=%i)",
                    fromGroup, toGroup);
        return false;
    }
    return Context() != nullptr;
}

void GfxDeviceD3D11::CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                       int32_t width, int32_t height, TextureID destination, int32_t dstElement,
                                       int32_t dstMip, int32_t dstX, int32_t dstY)
{
    CopyTextureRegionD3D11(source, srcElement, srcMip, srcX, srcY, width, height, destination, dstElement, dstMip, dstX,
                           dstY);
}

void GfxDeviceD3D11::CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                        int32_t dstElement, int32_t dstMip)
{
    CopyTextureElementD3D11(source, srcElement, srcMip, destination, dstElement, dstMip);
}

void GfxDeviceD3D11::CopyTexture(TextureID source, TextureID destination)
{
    CopyTextureD3D11(source, destination);
}

namespace
{
// A subresource of the texture and its size, when the element and mip are
// the texture's.
bool FindSubresource(const TextureExtentD3D11& extent, int32_t element, int32_t mip, uint32_t& subresource,
                     uint32_t& width, uint32_t& height)
{
    // Kind 0 is what DescribeTextureD3D11 leaves when it found neither a 2D nor a 3D texture, so
    // such a resource has no subresources here.
    if (extent.kind == 0 || element < 0 || mip < 0 || static_cast<uint32_t>(element) >= extent.elements ||
        static_cast<uint32_t>(mip) >= extent.mips)
        return false;
    // Mips count fastest: with 10 mips, element 2 and mip 3 give 3 + 2 x 10 = 23.
    subresource = static_cast<uint32_t>(mip) + static_cast<uint32_t>(element) * extent.mips;
    width = std::max(1u, extent.width >> mip);
    height = std::max(1u, extent.height >> mip);
    return true;
}

bool Within(int64_t start, int64_t length, uint32_t size)
{
    // Takes 64-bit values so that start + length cannot overflow for large 32-bit input. An empty
    // or negative length is refused too, so a copy covers at least one texel each way.
    return start >= 0 && length > 0 && start + length <= static_cast<int64_t>(size);
}
} // namespace

bool GfxDeviceD3D11::CopyTextureRegionD3D11(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX,
                                            int32_t srcY, int32_t width, int32_t height, TextureID destination,
                                            int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    TextureD3D11* from = nullptr;
    TextureD3D11* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return false;
    uint32_t fromSub = 0, fromWidth = 0, fromHeight = 0, toSub = 0, toWidth = 0, toHeight = 0;
    // Both ends are checked against the size of the chosen mip, not of the whole texture. Direct3D
    // would not report a bad region through a return value, since the copy call returns nothing.
    if (!FindSubresource(DescribeTextureD3D11(from->texture), srcElement, srcMip, fromSub, fromWidth, fromHeight) ||
        !FindSubresource(DescribeTextureD3D11(to->texture), dstElement, dstMip, toSub, toWidth, toHeight) ||
        !Within(srcX, width, fromWidth) || !Within(srcY, height, fromHeight) || !Within(dstX, width, toWidth) ||
        !Within(dstY, height, toHeight))
    {
        ORVEX_ERROR("Graphics.CopyTexture region (%d, %d) %dx%d of element %d mip %d does not fit both textures "
                    "(destination element %d mip %d at (%d, %d)); nothing is copied",
                    srcX, srcY, width, height, srcElement, srcMip, dstElement, dstMip, dstX, dstY);
        return false;
    }
    d3d11::Box box;
    box.left = static_cast<uint32_t>(srcX);
    box.top = static_cast<uint32_t>(srcY);
    box.right = static_cast<uint32_t>(srcX + width);
    box.bottom = static_cast<uint32_t>(srcY + height);
    Context()->CopySubresourceRegion(to->texture, toSub, static_cast<uint32_t>(dstX), static_cast<uint32_t>(dstY), 0,
                                     from->texture, fromSub, &box);
    return true;
}

bool GfxDeviceD3D11::CopyTextureElementD3D11(TextureID source, int32_t srcElement, int32_t srcMip,
                                             TextureID destination, int32_t dstElement, int32_t dstMip)
{
    TextureD3D11* from = nullptr;
    TextureD3D11* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return false;
    uint32_t fromSub = 0, fromWidth = 0, fromHeight = 0, toSub = 0, toWidth = 0, toHeight = 0;
    if (!FindSubresource(DescribeTextureD3D11(from->texture), srcElement, srcMip, fromSub, fromWidth, fromHeight) ||
        !FindSubresource(DescribeTextureD3D11(to->texture), dstElement, dstMip, toSub, toWidth, toHeight) ||
        fromWidth > toWidth || fromHeight > toHeight)
    {
        ORVEX_ERROR("Graphics.CopyTexture element %d mip %d does not fit destination element %d mip %d; nothing is "
                    "copied",
                    srcElement, srcMip, dstElement, dstMip);
        return false;
    }
    Context()->CopySubresourceRegion(to->texture, toSub, 0, 0, 0, from->texture, fromSub, nullptr);
    return true;
}

bool GfxDeviceD3D11::CopyTextureD3D11(TextureID source, TextureID destination)
{
    TextureD3D11* from = nullptr;
    TextureD3D11* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return false;
    const TextureExtentD3D11 a = DescribeTextureD3D11(from->texture);
    const TextureExtentD3D11 b = DescribeTextureD3D11(to->texture);
    // CopyResource copies everything at once and needs identical dimensions, mips and array sizes.
    // The format group has already been compared by FindCopyRecords.
    if (a.kind != b.kind || a.width != b.width || a.height != b.height || a.depth != b.depth || a.mips != b.mips ||
        a.elements != b.elements)
    {
        ORVEX_ERROR("Graphics.CopyTexture needs two textures of one size, mip count and element count (%ux%ux%u, %u "
                    "mips, %u elements and %ux%ux%u, %u mips, %u elements); nothing is copied",
                    a.width, a.height, a.depth, a.mips, a.elements, b.width, b.height, b.depth, b.mips, b.elements);
        return false;
    }
    Context()->CopyResource(to->texture, from->texture);
    return true;
}

// --- Sparse textures ---------------------------------------------------------

const SparseTextureD3D11* GfxDeviceD3D11::FindSparseTextureD3D11(TextureID id) const
{
    const TextureD3D11* record = FindTextureD3D11(id);
    if (record == nullptr)
        return nullptr;
    // Sparse data is found by texture pointer, not by id, so an ordinary texture or a record
    // without a texture gives null here.
    auto found = m_SparseTextures.find(record->texture);
    return found != m_SparseTextures.end() ? &found->second : nullptr;
}

void GfxDeviceD3D11::ForgetSparseTexture(d3d11::Unknown* texture)
{
    // Does nothing for null or for a texture that is not sparse, so releasing code can call it for
    // any record.
    auto found = texture != nullptr ? m_SparseTextures.find(texture) : m_SparseTextures.end();
    if (found == m_SparseTextures.end())
        return;
    if (d3d11::DeviceContext2* context2 = GetD3D11Globals().context2)
    {
        // A null range for the whole resource detaches its tiles from the pool, so the texture
        // refers to no pool memory when the pool is released just after.
        const uint32_t none = d3d11::kTileRangeNull;
        context2->UpdateTileMappings(texture, 1, nullptr, nullptr, nullptr, 1, &none, nullptr, nullptr, 0);
    }
    d3d11::ReleaseAndNull(found->second.pool);
    m_SparseTextures.erase(found);
}

// Creates a tiled texture with no memory of its own and a pool buffer that supplies its tiles.
// Each step that can fail leaves outTileSize at 1 x 1, and the size is written only when texture
// and pool both exist. After a pool failure the id still has its texture, but no sparse entry, so
// tile uploads to it are refused.
void GfxDeviceD3D11::CreateSparseTexture(int32_t outTileSize[2], TextureID id, int32_t width, int32_t height,
                                         int32_t format, int32_t mipCount, int32_t colorSpace)
{
    outTileSize[0] = outTileSize[1] = 1;
    UnbindTexture(id);
    // A sparse texture is always made new, whatever the id held before; there is no layout check
    // as in the other uploads.
    ReleaseTextureRecord(id, FindTextureD3D11(id));
    if (width <= 0 || height <= 0)
        return;
    const D3D11Globals& globals = GetD3D11Globals();
    const int32_t mips = std::max(1, mipCount);
    const UploadFormatD3D11 entry = GetUploadFormat(format);
    const uint32_t dxgi = colorSpace == 1 ? entry.srgb : entry.linear;
    d3d11::Texture2DDesc desc;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.mipLevels = static_cast<uint32_t>(mips);
    desc.format = dxgi;
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = d3d11::kBindShaderResource;
    desc.miscFlags = d3d11::kMiscTiled;
    d3d11::Texture2D* texture = nullptr;
    d3d11::HResult result =
        globals.device2 != nullptr ? globals.device2->CreateTexture2D(&desc, nullptr, &texture) : d3d11::kFail;
    if (!d3d11::Succeeded(result))
    {
        d3d11::ReleaseAndNull(texture);
        ConsolePrintf("d3d11: failed to create sparse texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", id, width,
                      height, mips, static_cast<int32_t>(dxgi), static_cast<uint32_t>(result));
    }
    SetD3D11DebugName(texture, "SparseTexture-%d-%dx%d", id, width, height);
    d3d11::ShaderResourceView* view = MakeView(texture, dxgi, d3d11::kSrvDimensionTexture2D, mips, 1, result);
    if (texture != nullptr && view == nullptr)
        ConsolePrintf("d3d11: failed to create sparse texture view id=%i [%x]\n", id, static_cast<uint32_t>(result));
    SetD3D11DebugName(view, "SparseTexture-SRV-%d-%dx%d", id, width, height);
    if (AdoptTextureD3D11(id, texture, view, dxgi) == nullptr)
        return;
    // Also covers a missing device2: a texture can exist only if device2 made it, so the tiling
    // query below needs no test of its own.
    if (texture == nullptr || globals.context2 == nullptr)
        return;
    SparseTextureD3D11 sparse;
    sparse.format = format;
    sparse.dxgiFormat = dxgi;
    // standardMips is how many of the top mips are cut into regular tiles; the smaller ones after
    // them are packed together. `shape` gives the texels a tile covers, which depends on the
    // format.
    globals.device2->GetResourceTiling(texture, &sparse.standardMips, &sparse.shape);
    d3d11::BufferDesc poolDesc;
    poolDesc.byteWidth = kSparsePoolStartTiles * kSparseTileBytes;
    poolDesc.usage = d3d11::kUsageDefault;
    poolDesc.miscFlags = d3d11::kMiscTilePool;
    result = globals.device->CreateBuffer(&poolDesc, nullptr, &sparse.pool);
    if (!d3d11::Succeeded(result) || sparse.pool == nullptr)
    {
        d3d11::ReleaseAndNull(sparse.pool);
        ConsolePrintf("d3d11: failed to create sparse texture tile pool id=%i [%x]\n", id,
                      static_cast<uint32_t>(result));
        return;
    }
    SetD3D11DebugName(sparse.pool, "SparseTexture-TilePool-%d", id);
    // Every tile reads pool tile 0 until it gets its own.
    const uint32_t reuse = d3d11::kTileRangeReuseSingleTile;
    const uint32_t start = 0;
    globals.context2->UpdateTileMappings(texture, 1, nullptr, nullptr, sparse.pool, 1, &reuse, &start, nullptr, 0);
    outTileSize[0] = static_cast<int32_t>(sparse.shape.widthInTexels);
    outTileSize[1] = static_cast<int32_t>(sparse.shape.heightInTexels);
    // The entry now owns the pool, and ForgetSparseTexture gives it back. Stored last, so a
    // texture is listed as sparse only once its tiles are mapped.
    m_SparseTextures[texture] = std::move(sparse);
}

void GfxDeviceD3D11::UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                                             const uint8_t* data, size_t size)
{
    const SparseTextureD3D11* sparse = FindSparseTextureD3D11(id);
    // The rows are taken as packed at the width of one tile. An id without sparse data gives pitch
    // 0, which does no harm because the call below fails the same lookup and returns before it
    // reads the pitch.
    const int32_t pitch =
        sparse != nullptr
            ? static_cast<int32_t>(RowPitchOf(static_cast<int32_t>(sparse->shape.widthInTexels), sparse->format))
            : 0;
    UploadSparseTextureTileD3D11(id, tileX, tileY, mip, data, size, pitch);
}

// Gives a tile pool memory of its own on its first upload and writes the data into it; null data
// does the opposite and hands the memory back. The tile is identified by x, y and mip together.
// The input is checked in full before the mapping changes, so a refused upload leaves the tile as
// it was.
void GfxDeviceD3D11::UploadSparseTextureTileD3D11(TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                                                  const uint8_t* data, size_t size, int32_t rowPitch)
{
    UnbindTexture(id);
    TextureD3D11* record = FindTextureD3D11(id);
    if (record == nullptr)
    {
        ORVEX_ERROR("Could not find texture for D3D11 sparse texture upload");
        return;
    }
    auto found = m_SparseTextures.find(record->texture);
    if (found == m_SparseTextures.end())
    {
        ORVEX_ERROR("Could not find tile pool for D3D11 sparse texture");
        return;
    }
    d3d11::DeviceContext2* context2 = GetD3D11Globals().context2;
    SparseTextureD3D11& sparse = found->second;
    const TextureExtentD3D11 extent = DescribeTextureD3D11(record->texture);
    const uint32_t tileWidth = std::max(1u, sparse.shape.widthInTexels);
    const uint32_t tileHeight = std::max(1u, sparse.shape.heightInTexels);
    // A tile exists if its first texel lies inside the mip, so a tile that sticks out over the
    // edge is accepted. With tiles 128 wide and a mip 300 wide, tiles 0 to 2 pass, as 2 x 128 =
    // 256 is below 300, and tile 3 at 384 does not.
    if (context2 == nullptr || mip < 0 || static_cast<uint32_t>(mip) >= extent.mips || tileX < 0 || tileY < 0 ||
        static_cast<uint32_t>(tileX) * tileWidth >= std::max(1u, extent.width >> mip) ||
        static_cast<uint32_t>(tileY) * tileHeight >= std::max(1u, extent.height >> mip))
    {
        ORVEX_ERROR("Sparse texture id=%i has no tile (%d, %d) in mip %d", id, tileX, tileY, mip);
        return;
    }
    d3d11::TiledResourceCoordinate coord;
    coord.x = static_cast<uint32_t>(tileX);
    coord.y = static_cast<uint32_t>(tileY);
    coord.subresource = static_cast<uint32_t>(mip);
    d3d11::TileRegionSize region;
    const uint32_t one = 1;
    size_t index = 0;
    // A linear search through the tiles that hold memory of their own; stopping at the end of the
    // list means that this tile does not.
    while (index < sparse.tiles.size() &&
           !(sparse.tiles[index].x == tileX && sparse.tiles[index].y == tileY && sparse.tiles[index].mip == mip))
        ++index;
    const bool mapped = index < sparse.tiles.size();
    if (data == nullptr)
    {
        // Such a tile already reads the shared pool tile, so there is nothing to give back.
        if (!mapped)
            return;
        sparse.freeTiles.push_back(sparse.tiles[index].poolTile);
        // Fills the gap with the last entry instead of shifting the rest, so the order of the list
        // carries no meaning. The pool tile has to be saved before this line overwrites it.
        sparse.tiles[index] = sparse.tiles.back();
        sparse.tiles.pop_back();
        // Points the tile back to pool tile 0, the one that tiles without data share since
        // creation, rather than leaving it unmapped.
        const uint32_t shared = 0;
        context2->UpdateTileMappings(record->texture, 1, &coord, &region, sparse.pool, 1, nullptr, &shared, &one, 0);
        return;
    }
    // One tile of the tile's shape, or the whole packed mip.
    const bool standard = static_cast<uint32_t>(mip) < sparse.standardMips;
    const int32_t width = standard ? static_cast<int32_t>(tileWidth) : static_cast<int32_t>(extent.width >> mip);
    const int32_t height = standard ? static_cast<int32_t>(tileHeight) : static_cast<int32_t>(extent.height >> mip);
    const int32_t w = std::max(1, width);
    const int32_t h = std::max(1, height);
    const bool convert = sparse.dxgiFormat == d3d11::kFormatR8G8B8A8Unorm && sparse.format != kTexFormatRGBA32;
    const uint32_t sourceRow = RowPitchOf(w, sparse.format);
    const int32_t rows = RowCountOf(h, sparse.format);
    // The last row needs only its own bytes, not a full pitch. For 128 rows of 512 bytes lying 600
    // apart that is 600 x 127 + 512 = 76,712 bytes. For block formats the rows counted are rows of
    // blocks.
    if (rowPitch < static_cast<int32_t>(sourceRow) ||
        static_cast<uint64_t>(rowPitch) * static_cast<uint64_t>(rows - 1) + sourceRow > size)
    {
        ORVEX_ERROR("Sparse texture id=%i: %zu bytes with rows %d apart do not hold tile (%d, %d) of mip %d", id, size,
                    rowPitch, tileX, tileY, mip);
        return;
    }
    if (!mapped)
    {
        uint32_t tile = 0;
        // Returned tiles are used up before the pool grows, so a texture that streams tiles in and
        // out settles at the largest number it has held at once.
        if (!sparse.freeTiles.empty())
        {
            tile = sparse.freeTiles.back();
            sparse.freeTiles.pop_back();
        }
        else
        {
            tile = sparse.handedOut + 1;
            // Tile numbers start at 0, so a number equal to the capacity is already outside. With
            // a capacity of 16, tile 16 doubles the pool to 32.
            if (tile >= sparse.capacity)
            {
                const uint32_t grown = sparse.capacity * 2;
                if (!d3d11::Succeeded(context2->ResizeTilePool(
                        sparse.pool, static_cast<uint64_t>(grown) * static_cast<uint64_t>(kSparseTileBytes))))
                {
                    ORVEX_ERROR("d3d11: the tile pool of sparse texture id=%i could not grow to %u tiles", id, grown);
                    return;
                }
                sparse.capacity = grown;
            }
            // Recorded only after a resize, if one was needed, has succeeded, so a failure does
            // not use up a number.
            sparse.handedOut = tile;
        }
        context2->UpdateTileMappings(record->texture, 1, &coord, &region, sparse.pool, 1, nullptr, &tile, &one,
                                     d3d11::kTileMappingNoOverwrite);
        sparse.tiles.push_back({tileX, tileY, mip, tile});
    }
    std::vector<uint8_t> packed;
    const uint8_t* bytes = data;
    uint32_t pitch = static_cast<uint32_t>(rowPitch);
    if (convert)
    {
        packed.resize(static_cast<size_t>(w) * h * 4);
        // If the conversion is refused, the bytes and pitch still refer to the caller's data.
        if (ConvertRowsToFourBytes(data, static_cast<size_t>(rowPitch), sparse.format, w, h, packed.data(),
                                   static_cast<size_t>(w) * 4, kTexFormatRGBA32))
        {
            bytes = packed.data();
            pitch = static_cast<uint32_t>(w) * 4;
        }
    }
    if (standard)
    {
        // A tile is written packed: its rows one after the other.
        const uint32_t rowBytes = convert ? static_cast<uint32_t>(w) * 4 : sourceRow;
        // UpdateTiles reads a whole tile from this buffer, so it has the full tile size, and zeros
        // stand in for what the rows do not fill.
        std::vector<uint8_t> tileBytes(kSparseTileBytes, 0);
        const int32_t tileRows = convert ? h : rows;
        // Keeps the copy inside the buffer. A tile of 128 x 128 four-byte texels has rows of 512
        // bytes, and 65,536 / 512 = 128 of them fit.
        const int32_t fit =
            std::min<int32_t>(tileRows, static_cast<int32_t>(kSparseTileBytes / std::max(1u, rowBytes)));
        CopyRows(tileBytes.data(), rowBytes, bytes, pitch, std::min<size_t>(rowBytes, kSparseTileBytes), fit);
        context2->UpdateTiles(record->texture, &coord, &region, tileBytes.data(), 0);
    }
    else
        Context()->UpdateSubresource(record->texture, static_cast<uint32_t>(mip), nullptr, bytes, pitch, 0);
}

// --- Names and pointers ------------------------------------------------------

void GfxDeviceD3D11::SetTextureName(TextureID id, const char* name)
{
    TextureD3D11* record = FindTextureD3D11(id);
    // The name is passed as an argument, not as the format string, so a percent sign in it is
    // printed as it stands.
    if (record != nullptr && name != nullptr)
        SetD3D11DebugName(record->texture, "%s", name);
}

void* GfxDeviceD3D11::GetNativeTexturePointer(TextureID id)
{
    TextureD3D11* record = FindTextureD3D11(id);
    // The pointer is lent without an added reference: it stays good only until the texture is
    // deleted or made again by an upload with another layout. An unknown id gives null, as does a
    // record whose texture could not be created.
    return record != nullptr ? record->texture : nullptr;
}
