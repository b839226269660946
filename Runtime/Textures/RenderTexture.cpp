#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

namespace
{
// Never destroyed: records may outlive the static destructors' order.
dynamic_array<RenderTexture*>& LiveTextures()
{
    static dynamic_array<RenderTexture*>* s_Live = ORVEX_NEW(dynamic_array<RenderTexture*>, kMemTexture, kMemTexture);
    return *s_Live;
}

RenderTexture* s_Active = nullptr;

constexpr int32_t kTextureDimension2D = 2;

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

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples)
    : m_Width(std::max(width, 1)), m_Height(std::max(height, 1)), m_DepthFormat(depthFormat),
      m_ColorFormat(colorFormat), m_Samples(std::max(samples, 1)), m_TexelSizeX(1.0f / float(m_Width)),
      m_TexelSizeY(1.0f / float(m_Height)), m_Name(kMemTexture)
{
    LiveTextures().push_back(this);
}

RenderTexture::~RenderTexture()
{
    Release();
    if (s_Active == this)
        s_Active = nullptr;
    dynamic_array<RenderTexture*>& live = LiveTextures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return false;
    GfxDevice& device = *current;
    device.CreateTextureID(m_ColorTextureID);
    m_ColorSurface = device.CreateRenderColorSurface(m_ColorTextureID, m_Width, m_Height, m_Samples, 1,
                                                     kTextureDimension2D, m_ColorFormat, 0);
    bool created = !Failed(m_ColorSurface);
    if (created && m_Samples > 1)
    {
        device.CreateTextureID(m_ResolvedColorTextureID);
        m_ResolvedColorSurface = device.CreateRenderColorSurface(m_ResolvedColorTextureID, m_Width, m_Height, 1, 1,
                                                                 kTextureDimension2D, m_ColorFormat, 0);
        created = !Failed(m_ResolvedColorSurface);
    }
    if (created && m_DepthFormat != 0)
    {
        TextureID noTexture = 0;
        m_DepthSurface = device.CreateRenderDepthSurface(noTexture, m_Width, m_Height, m_Samples, 1,
                                                         kTextureDimension2D, m_DepthFormat, 0);
        created = !Failed(m_DepthSurface);
    }
    if (!created)
    {
        Release();
        return false;
    }
    SetFilterMode(m_FilterMode);
    return true;
}

void RenderTexture::Release()
{
    if (!IsCreated() && m_DepthSurface == nullptr && m_ResolvedColorSurface == nullptr)
        return;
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
    m_FilterMode = mode;
    GfxDevice* device = GetGfxDevicePointer();
    if (!IsCreated() || device == nullptr)
        return;
    const int32_t clamp[3] = {1, 1, 1};
    const TextureID sampled = m_ResolvedColorTextureID != 0 ? m_ResolvedColorTextureID : m_ColorTextureID;
    device->SetTextureParams(sampled, kTextureDimension2D, mode, clamp, 1, 0.0f);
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
        if (!texture->IsCreated())
            continue;
        texture->Release();
        texture->Create();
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
