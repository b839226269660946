#pragma once

// The Direct3D 12 back end's format and view-dimension tables: the upload
// format of each engine texture format (a linear and an sRGB DXGI format,
// textureFormat -1 where the back end has none), the resource and
// clear-value formats of the render-texture formats, and the view
// dimensions of the engine texture dimensions (2 2D, 3 3D, 4 cube, 5 2D
// array, 6 cube array).
//
// Threading: the table is filled by the device factory on the main thread
// before the device exists and only read afterwards.

#include <cstdint>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

namespace d3d12backend
{
struct UploadFormat
{
    int32_t textureFormat;
    int32_t linearFormat;
    int32_t srgbFormat;

    // The colour-space rule: 1 selects the sRGB format, anything else the
    // linear one.
    int32_t ForColorSpace(int32_t colorSpace) const { return colorSpace == 1 ? srgbFormat : linearFormat; }
};

constexpr int32_t kUploadFormatCount = 62;

// Fills records 1..27 (ids 0 and 28..61 stay {-1, 0, 0}).
void InitUploadFormatTable();
// Record `id` (BGRA32, id 14, is a constant record); an id the back end has
// no format for prints "Invalid argument passed to GetUploadFormat.
// Returning unknown\n" (not for id 0) and gives DXGI_FORMAT_UNKNOWN.
const UploadFormat& GetUploadFormat(int32_t id);
// False without an upload format (no device query) or when the device
// cannot sample the format as a 2D, 3D or cube texture.
bool IsTextureFormatSupportedD3D12(d3d12::Device* device, int32_t id);

// The render-texture formats 0..23: the resource format of a colour surface
// and the format of its optimized clear value, resolves and read-backs; -1
// for none.
int32_t GetRenderTextureResourceFormat(int32_t renderTextureFormat);
int32_t GetRenderTextureClearFormat(int32_t renderTextureFormat);

// View dimensions (the D3D12 enumerations' values); an unknown dimension
// logs an error and gives 0.
uint32_t GetRenderTargetViewDimension(int32_t dimension, bool multisampled);
uint32_t GetShaderResourceViewDimension(int32_t dimension, bool multisampled);
uint32_t GetUnorderedAccessViewDimension(int32_t dimension);
uint32_t GetDepthStencilViewDimension(bool multisampled);
// The format of a texture's shader-resource view: the resource's own,
// except that YUY2 is viewed as R8G8B8A8_UINT.
uint32_t GetShaderResourceViewFormat(uint32_t resourceFormat);

// DXGI format numbers the tables use.
enum : uint32_t
{
    kDxgiUnknown = 0,
    kDxgiR8G8B8A8Uint = 30,
    kDxgiB8G8R8A8Unorm = 87,
    kDxgiYuy2 = 107,
};
} // namespace d3d12backend
