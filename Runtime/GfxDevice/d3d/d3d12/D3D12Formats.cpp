/*
 * Translates the engine's texture formats, render-texture formats and texture dimensions into the
 * DXGI formats and view dimensions Direct3D 12 expects, by fixed tables and small case choices.
 * InitUploadFormatTable has to run before the upload lookups, because until then every id except
 * 14 reads as unknown. Unknown formats come back as -1 and unsupported render-target or
 * shader-resource dimensions as 0, so callers must check before creating anything.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace d3d12backend
{
namespace
{
struct UploadFormatTable
{
    // The constructor marks every record unknown with -1, so ids that InitUploadFormatTable does
    // not fill are still recognisable.
    UploadFormat records[kUploadFormatCount];
    UploadFormatTable()
    {
        for (UploadFormat& record : records)
            record = {-1, 0, 0};
    }
};
UploadFormatTable g_Upload;

const UploadFormat kBGRA32 = {14, kDxgiB8G8R8A8Unorm, kDxgiB8G8R8A8Unorm};

// Ids 1..27: linear and sRGB DXGI formats; 14 is the constant record.
const int32_t kFilled[27][2] = {
    {65, 65}, {28, 29}, {28, 29},   {28, 29}, {28, 29}, {2, 2},   {28, 29}, {28, 29}, {56, 56},
    {71, 72}, {74, 75}, {77, 78},   {28, 29}, {0, 0},   {54, 54}, {34, 34}, {10, 10}, {41, 41},
    {16, 16}, {2, 2},   {107, 107}, {67, 67}, {6, 6},   {95, 95}, {98, 99}, {80, 80}, {83, 83},
};

// Render-texture formats 0..23: resource format, clear-value format.
const int32_t kRenderTexture[24][2] = {
    {27, 28}, {44, 20}, {9, 10},  {53, 55}, {85, 85}, {115, 115}, {86, 86}, {-1, -1},
    {23, 24}, {-1, -1}, {9, 11},  {1, 2},   {15, 16}, {33, 34},   {39, 41}, {53, 54},
    {60, 61}, {1, 4},   {15, 18}, {39, 43}, {90, 87}, {-1, -1},   {26, 26}, {33, 35},
};

// D3D12_FORMAT_SUPPORT1 TEXTURE2D, TEXTURE3D, TEXTURECUBE.
constexpr uint32_t kSampledTextureKinds = 0x20 | 0x40 | 0x80;

// Values of the D3D12 view-dimension enumerations. Render-target and shader-resource views number
// these 2D and 3D kinds alike, so the kRtv names serve both; depth-stencil views count
// differently, where 5 means multisampled 2D and not a 2D array.
enum : uint32_t
{
    kRtvTexture2D = 4,
    kRtvTexture2DArray = 5,
    kRtvTexture2DMs = 6,
    kRtvTexture2DMsArray = 7,
    kRtvTexture3D = 8,
    kSrvTextureCube = 9,
    kSrvTextureCubeArray = 10,
    kDsvTexture2D = 3,
    kDsvTexture2DMs = 5,
};

// The multisampled column is the same for both view kinds.
uint32_t MultisampledViewDimension(int32_t dimension)
{
    return dimension == 2 ? kRtvTexture2DMs : dimension == 3 ? kRtvTexture3D : kRtvTexture2DMsArray;
}
} // namespace

// Row id - 1 belongs to id, so id 10 takes {71, 72}. Row 14 of the list holds zeros, which is why
// the lookups test for 14 before they use the table.
void InitUploadFormatTable()
{
    for (int32_t id = 1; id <= 27; ++id)
        g_Upload.records[id] = {id == 14 ? 14 : id, kFilled[id - 1][0], kFilled[id - 1][1]};
}

const UploadFormat& GetUploadFormat(int32_t id)
{
    if (id == 14)
        return kBGRA32;
    // Ids outside the table fall back to record 0, which stays unknown. Only positive ids print
    // the message; 0 and negative ids return unknown silently.
    const UploadFormat& record = g_Upload.records[id >= 0 && id < kUploadFormatCount ? id : 0];
    if (record.textureFormat == -1 && id > 0)
        ConsolePrintf("Invalid argument passed to GetUploadFormat. Returning unknown\n");
    return record;
}

bool IsTextureFormatSupportedD3D12(d3d12::Device* device, int32_t id)
{
    // Looks the record up directly rather than through GetUploadFormat, so probing an unknown id
    // prints nothing.
    const UploadFormat& record = id == 14 ? kBGRA32 : g_Upload.records[id >= 0 && id < kUploadFormatCount ? id : 0];
    if (record.textureFormat == -1 || device == nullptr)
        return false;
    d3d12::FeatureDataFormatSupport support = {static_cast<uint32_t>(record.linearFormat), 0, 0};
    if (!d3d12::Succeeded(device->CheckFeatureSupport(d3d12::kFeatureFormatSupport, &support, sizeof(support))))
        return false;
    // One supported kind is enough: a format with only the 0x20 bit, 2D, passes.
    if ((support.support1 & kSampledTextureKinds) != 0)
        return true;
    ConsolePrintf("Orvex format does not support all texture types (most likely 3D/Cube)\n");
    return false;
}

// This is the format to create the resource with, often a typeless one: format 0 gives 27, and
// GetRenderTextureClearFormat gives the typed 28, since a clear value cannot be typeless. Formats
// 7, 9 and 21 have no entry and return -1, like ids out of range.
int32_t GetRenderTextureResourceFormat(int32_t format)
{
    return format >= 0 && format < 24 ? kRenderTexture[format][0] : -1;
}

int32_t GetRenderTextureClearFormat(int32_t format)
{
    return format >= 0 && format < 24 ? kRenderTexture[format][1] : -1;
}

uint32_t GetRenderTargetViewDimension(int32_t dimension, bool multisampled)
{
    if (dimension < 2 || dimension > 6)
    {
        ORVEX_ERROR("d3d12: Unsupported render target view dimension.");
        return 0;
    }
    if (multisampled)
        return MultisampledViewDimension(dimension);
    // Cubes (4) and cube arrays (6) are rendered through a 2D array view, each face being a slice.
    return dimension == 2 ? kRtvTexture2D : dimension == 3 ? kRtvTexture3D : kRtvTexture2DArray;
}

uint32_t GetShaderResourceViewDimension(int32_t dimension, bool multisampled)
{
    if (dimension < 2 || dimension > 6)
    {
        ORVEX_ERROR("d3d12: Unsupported shader resource view dimension.");
        return 0;
    }
    // Direct3D 12 has no multisampled cube view, so multisampled cubes also become 2D multisampled
    // arrays.
    if (multisampled)
        return MultisampledViewDimension(dimension);
    switch (dimension)
    {
    case 2:
        return kRtvTexture2D;
    case 3:
        return kRtvTexture3D;
    case 4:
        return kSrvTextureCube;
    case 5:
        return kRtvTexture2DArray;
    // Only 6 gets here, as the range check has removed everything else.
    default:
        return kSrvTextureCubeArray;
    }
}

uint32_t GetUnorderedAccessViewDimension(int32_t dimension)
{
    // There is no range check here: whatever is neither 3 nor 5 gets a plain 2D view.
    return dimension == 3 ? kRtvTexture3D : dimension == 5 ? kRtvTexture2DArray : kRtvTexture2D;
}

uint32_t GetDepthStencilViewDimension(bool multisampled)
{
    return multisampled ? kDsvTexture2DMs : kDsvTexture2D;
}

uint32_t GetShaderResourceViewFormat(uint32_t resourceFormat)
{
    // YUY2 is a packed video format, so it is viewed as four unsigned bytes per element and the
    // shader reads the raw luma and chroma values.
    return resourceFormat == kDxgiYuy2 ? kDxgiR8G8B8A8Uint : resourceFormat;
}
} // namespace d3d12backend
