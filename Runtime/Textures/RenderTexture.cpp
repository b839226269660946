#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(RenderTexture, 84)

namespace
{
// Never destroyed: records may outlive the static destructors' order.
dynamic_array<RenderTexture*>& LiveTextures()
{
    static dynamic_array<RenderTexture*>* s_Live = ORVEX_NEW(dynamic_array<RenderTexture*>, kMemTexture, kMemTexture);
    return *s_Live;
}

RenderTexture* s_Active = nullptr;
const RenderTextureReleaseHooks* s_ReleaseHooks = nullptr;

// The largest side or depth a stored description may give.
constexpr int32_t kMaxStoredSize = 16384;
constexpr int32_t kMaxSamples = 8;

// Surface creation flags of the device.
constexpr uint32_t kSurfaceMipMaps = 1u << 1;
constexpr uint32_t kSurfaceSRGB = 1u << 2;
constexpr uint32_t kSurfaceAutoMips = 1u << 7;

void DestroySurface(GfxDevice& device, RenderSurfaceHandle& surface, TextureID& id)
{
    if (surface != nullptr)
        device.DestroyRenderSurface(surface);
    surface = nullptr;
    if (id != 0)
        device.FreeTextureID(id);
    id = 0;
}

bool Failed(RenderSurfaceHandle surface)
{
    return surface == nullptr || (surface->flags & RenderSurface::kCreateFailed) != 0;
}

void SetBackBufferActive(int32_t mipLevel, int32_t face)
{
    RenderTexture::SetActive(nullptr);
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return;
    GfxDevice& device = *current;
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    if (color == nullptr)
        return;
    device.SetRenderTargets(1, &color, device.GetBackBufferDepthSurface(), mipLevel, face, 0);
}
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The surfaces carry identifiers of their own.
    ReleaseTextureID(m_TexID);
    UpdateTexelSize();
    LiveTextures().push_back(this);
}

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples)
    : RenderTexture(kMemTexture, kObjectCreateRegisterLocked)
{
    m_Width = std::max(width, 1);
    m_Height = std::max(height, 1);
    m_DepthFormat = depthFormat;
    m_ColorFormat = colorFormat;
    m_AntiAliasing = std::max(samples, 1);
    m_TextureSettings.m_WrapMode = 1;
    UpdateTexelSize();
}

RenderTexture::~RenderTexture()
{
    Release();
    if (s_Active == this)
        s_Active = nullptr;
    dynamic_array<RenderTexture*>& live = LiveTextures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void RenderTexture::CleanupBeforeDestroy()
{
    if (s_ReleaseHooks != nullptr && s_ReleaseHooks->textureDestroyed != nullptr)
        s_ReleaseHooks->textureDestroyed(*this);
    Release();
    if (s_Active == this)
        s_Active = nullptr;
    Texture::CleanupBeforeDestroy();
}

void RenderTexture::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, kMaxSamples);
    if (m_Dimension == kTexDimCube || m_Dimension == kTexDimCubeArray)
        m_Height = m_Width;
    UpdateTexelSize();
}

void RenderTexture::UpdateTexelSize()
{
    m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
}

void RenderTexture::SetWidth(int32_t width)
{
    m_Width = std::max(width, 1);
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int32_t height)
{
    m_Height = std::max(height, 1);
    UpdateTexelSize();
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    m_VolumeDepth = std::max(depth, 1);
}

void RenderTexture::SetSampleCount(int32_t samples)
{
    m_AntiAliasing = std::clamp(samples, 1, kMaxSamples);
}

TextureID RenderTexture::GetTextureID() const
{
    return m_ResolvedColorTextureID != 0 ? m_ResolvedColorTextureID : m_ColorTextureID;
}

void RenderTexture::GenerateMips()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (!IsCreated() || device == nullptr || !GetMipMap())
        return;
    device->GenerateMips(GetTextureID());
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return false;
    GfxDevice& device = *current;
    uint32_t flags = 0;
    if (GetMipMap())
        flags |= kSurfaceMipMaps | (GetAutoGenerateMips() ? kSurfaceAutoMips : 0);
    if (GetSRGBReadWrite())
        flags |= kSurfaceSRGB;
    // Only 3D and array targets have slices.
    const bool sliced = m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray || m_Dimension == kTexDimCubeArray;
    const int32_t slices = sliced ? m_VolumeDepth : 1;
    device.CreateTextureID(m_ColorTextureID);
    m_ColorSurface = device.CreateRenderColorSurface(m_ColorTextureID, m_Width, m_Height, m_AntiAliasing, slices,
                                                     m_Dimension, m_ColorFormat, flags);
    bool created = !Failed(m_ColorSurface);
    if (created && m_AntiAliasing > 1)
    {
        device.CreateTextureID(m_ResolvedColorTextureID);
        m_ResolvedColorSurface = device.CreateRenderColorSurface(m_ResolvedColorTextureID, m_Width, m_Height, 1,
                                                                 slices, m_Dimension, m_ColorFormat, flags);
        created = !Failed(m_ResolvedColorSurface);
    }
    if (created && m_DepthFormat != 0)
    {
        TextureID noTexture = 0;
        m_DepthSurface = device.CreateRenderDepthSurface(noTexture, m_Width, m_Height, m_AntiAliasing, slices,
                                                         m_Dimension, m_DepthFormat, 0);
        created = !Failed(m_DepthSurface);
    }
    if (!created)
    {
        Release();
        return false;
    }
    ApplySettings();
    return true;
}

void RenderTexture::Release()
{
    m_ReleasedForReset = false;
    if (!IsCreated() && m_DepthSurface == nullptr && m_ResolvedColorSurface == nullptr)
        return;
    if (s_ReleaseHooks != nullptr && s_ReleaseHooks->surfacesReleased != nullptr)
        s_ReleaseHooks->surfacesReleased(*this);
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
    {
        // The device and its surfaces are already gone.
        m_ColorSurface = m_ResolvedColorSurface = m_DepthSurface = nullptr;
        m_ColorTextureID = m_ResolvedColorTextureID = 0;
        return;
    }
    GfxDevice& device = *current;
    TextureID noTexture = 0;
    DestroySurface(device, m_DepthSurface, noTexture);
    DestroySurface(device, m_ResolvedColorSurface, m_ResolvedColorTextureID);
    DestroySurface(device, m_ColorSurface, m_ColorTextureID);
}

void RenderTexture::SetFlipped(bool flipped)
{
    const float height = 1.0f / float(m_Height);
    m_TexelSizeY = flipped ? height : -height;
}

void RenderTexture::SetFilterMode(int32_t mode)
{
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void RenderTexture::ApplySettings()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (!IsCreated() || device == nullptr)
        return;
    const int32_t wrap = m_TextureSettings.m_WrapMode;
    const int32_t wraps[3] = {wrap, wrap, wrap};
    device->SetTextureParams(GetTextureID(), m_Dimension, m_TextureSettings.m_FilterMode, wraps, 1, 0.0f);
}

void RenderTexture::ClipRectToTexture(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (!IsCreated() || device == nullptr)
        return;
    ClipRectToTexture(x, y, width, height);
    if (width <= 0 || height <= 0)
        return;
    RenderSurfaceHandle target = m_ResolvedColorSurface != nullptr ? m_ResolvedColorSurface : m_ColorSurface;
    device->GrabIntoRenderTexture(target, nullptr, x, y, width, height);
}

RenderTexture* RenderTexture::GetActive()
{
    return s_Active;
}

void RenderTexture::SetActive(RenderTexture* texture)
{
    s_Active = texture;
}

void RenderTexture::RecreateAll()
{
    for (RenderTexture* texture : LiveTextures())
    {
        if (!texture->IsCreated() && !texture->m_ReleasedForReset)
            continue;
        texture->Release();
        texture->Create();
    }
}

void RenderTexture::ReleaseAllForDeviceReset()
{
    for (RenderTexture* texture : LiveTextures())
    {
        if (!texture->IsCreated())
            continue;
        texture->Release();
        texture->m_ReleasedForReset = true;
    }
}

int32_t RenderTexture::GetLiveCount()
{
    return int32_t(LiveTextures().size());
}

RenderTexture* GetActiveRenderTexture(int32_t index)
{
    return index == 0 ? RenderTexture::GetActive() : nullptr;
}

void SetRenderTextureReleaseHooks(const RenderTextureReleaseHooks* hooks)
{
    s_ReleaseHooks = hooks;
}

void InstallRenderTextureDeviceHooks()
{
    GfxDeviceHooks hooks = {};
    hooks.recreateAllRenderTextures = &RenderTexture::RecreateAll;
    hooks.setBackBufferActive = &SetBackBufferActive;
    SetGfxDeviceHooks(&hooks);
}

int32_t ResolveRenderTextureFormat(int32_t format)
{
    constexpr int32_t kDefaultFormat = 7;
    constexpr int32_t kDefaultHDRFormat = 9;
    if (format == kDefaultFormat)
        return GetGfxDevice().GetDefaultRenderTextureFormat();
    if (format == kDefaultHDRFormat)
        return GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    return format;
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t width = m_Width, height = m_Height, samples = m_AntiAliasing;
    int32_t depthFormat = m_DepthFormat, colorFormat = m_ColorFormat;
    int32_t dimension = m_Dimension, volumeDepth = m_VolumeDepth;
    // Single bytes: any non-zero byte read sets its bit.
    uint8_t mipMap = GetMipMap() ? 1 : 0, generateMips = GetAutoGenerateMips() ? 1 : 0;
    uint8_t srgb = GetSRGBReadWrite() ? 1 : 0;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(samples, "m_AntiAliasing");
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    transfer.TransferWithTypeString(mipMap, "m_MipMap", "bool", kNoTransferFlags);
    transfer.TransferWithTypeString(generateMips, "m_GenerateMips", "bool", kNoTransferFlags);
    transfer.TransferWithTypeString(srgb, "m_SRGB", "bool", kNoTransferFlags);
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(dimension, "m_Dimension");
    transfer.Transfer(volumeDepth, "m_VolumeDepth");
    if constexpr (TransferFunction::IsReading())
    {
        const char* problem = nullptr;
        if (width > kMaxStoredSize || height > kMaxStoredSize || volumeDepth > kMaxStoredSize)
            problem = "a side or depth above 16384";
        else if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
            problem = "a dimension outside 2..6";
        else if (depthFormat < 0 || colorFormat < 0)
            problem = "a negative format";
        if (problem != nullptr)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its description is dropped",
                         GetName(), transfer.GetCachedReader().GetPathName(), problem);
            return;
        }
        m_Width = width;
        m_Height = height;
        m_AntiAliasing = samples;
        m_DepthFormat = depthFormat;
        m_ColorFormat = colorFormat;
        m_Dimension = dimension;
        m_VolumeDepth = volumeDepth;
        SetFlag(kFlagMipMap, mipMap != 0);
        SetFlag(kFlagGenerateMips, generateMips != 0);
        SetFlag(kFlagSRGB, srgb != 0);
        UpdateTexelSize();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
