// The OpenGL device's render targets: render surfaces, the framebuffers of
// each context, resolve, read-back and grab.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr int32_t kDimensionCube = 4;

bool IsBackBufferSurface(RenderSurfaceHandle surface)
{
    return surface == nullptr || surface->backBuffer != 0;
}
} // namespace

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr)
        return false;
    return CreateColorRenderSurfaceGL(m_Api, m_Textures, *AsRenderSurfaceGLES(surface), format);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr)
        return false;
    return CreateDepthRenderSurfaceGL(m_Api, m_Textures, *AsRenderSurfaceGLES(surface), format);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    if (m_Contexts != nullptr)
        m_Contexts->ForEach([&](GfxContextGLES& context, bool current)
                            { context.Framebuffers().OnSurfaceDestroyed(m_Api, surface, current); });
    bool active = m_ActiveTargets.depth == surface;
    for (int32_t i = 0; i < m_ActiveTargets.colorCount && i < 8; ++i)
        active = active || m_ActiveTargets.colors[i] == surface;
    if (active)
    {
        if (!m_DestroyedActiveReported)
            ORVEX_WARNING("RenderTexture warning: Destroying active render texture. Switching to main context.");
        m_DestroyedActiveReported = true;
        SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    }
    DestroyRenderSurfaceGL(m_Api, *AsRenderSurfaceGLES(surface));
}

void GfxDeviceGLES::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                     int32_t mipLevel, int32_t face, uint32_t)
{
    colorCount = std::clamp(colorCount, 0, 8);
    bool backBuffer = IsBackBufferSurface(depth);
    for (int32_t i = 0; i < colorCount; ++i)
        backBuffer = backBuffer && IsBackBufferSurface(colors != nullptr ? colors[i] : nullptr);
    if (colorCount == 0 && depth == nullptr)
        backBuffer = true;
    m_ActiveTargets.Set(backBuffer ? 1 : colorCount, backBuffer ? nullptr : colors, backBuffer ? nullptr : depth);
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    GfxContextGLES& context = *m_Contexts->Current();
    m_RenderTextureActive = !backBuffer;
    if (backBuffer)
    {
        m_ActiveFramebuffer = context.FrameBuffer().DefaultFramebuffer();
    }
    else
    {
        FramebufferKeyGLES key;
        key.colorCount = colorCount;
        for (int32_t i = 0; i < colorCount; ++i)
            key.colors[i] = colors[i];
        key.depth = depth;
        key.mipLevel = mipLevel;
        const RenderSurfaceBase* first = colorCount > 0 ? colors[0] : depth;
        key.face = first != nullptr && first->dimension == kDimensionCube ? std::clamp(face, 0, 5) : -1;
        m_ActiveFramebuffer = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), key);
    }
    BindActiveTarget();
    UpdatePlaceholderFlags();
    m_State.SetSRGBWrite(m_State.srgbRequested, backBuffer, false);
}

void GfxDeviceGLES::BindActiveTarget()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
    if (!m_RenderTextureActive)
    {
        frameBuffer.ActivateBackBuffer();
        return;
    }
    m_Api.BindFramebuffer(true, m_ActiveFramebuffer);
}

void GfxDeviceGLES::ActiveTargetSize(int32_t& width, int32_t& height) const
{
    const RenderSurfaceHandle color = m_ActiveTargets.Color(0, m_BackBufferColor);
    const RenderSurfaceHandle surface = color != nullptr ? color : m_ActiveTargets.Depth(m_BackBufferDepth);
    width = surface != nullptr ? surface->width : 0;
    height = surface != nullptr ? surface->height : 0;
}

bool GfxDeviceGLES::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                  int32_t destinationPitch, int32_t format)
{
    if (destination == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return false;
    // 8-bit RGB, RGBA, ARGB and BGRA destinations; other formats are not
    // read back.
    const int32_t bytes = format == kTexFormatRGB24 ? 3 : 4;
    if (format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatRGB24 &&
        format != kTexFormatBGRA32)
        return false;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    ActiveTargetSize(targetWidth, targetHeight);
    if (left < 0 || bottom < 0 || width <= 0 || height <= 0 || left + width > targetWidth ||
        bottom + height > targetHeight || destinationPitch < width * bytes)
    {
        ORVEX_ERROR("ReadPixels: the rectangle (%d, %d, %d, %d) lies outside the %dx%d render target", left, bottom,
                    width, height, targetWidth, targetHeight);
        return false;
    }
    const ContextObjectHandle source =
        m_RenderTextureActive ? m_ActiveFramebuffer : m_Contexts->Current()->FrameBuffer().DefaultFramebuffer();
    m_Api.BindFramebuffer(false, source);
    m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come bottom first, as the engine's images keep them.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int32_t y = 0; y < height; ++y)
    {
        m_Api.gl.glReadPixels(left, bottom + y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        uint8_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(destinationPitch);
        if (format == kTexFormatRGBA32)
        {
            std::memcpy(out, row.data(), row.size());
            continue;
        }
        // Each destination channel's source channel in the RGBA row.
        static const int32_t kARGB[4] = {3, 0, 1, 2};
        static const int32_t kBGRA[4] = {2, 1, 0, 3};
        static const int32_t kRGB[4] = {0, 1, 2, 3};
        const int32_t* order = format == kTexFormatARGB32 ? kARGB : format == kTexFormatBGRA32 ? kBGRA : kRGB;
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bytes; ++c)
                out[x * bytes + c] = row[x * 4 + order[c]];
    }
    return true;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    if (source->colorSurface == 0 || destination->colorSurface == 0)
    {
        ORVEX_ERROR("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    GfxContextGLES& context = *m_Contexts->Current();
    FramebufferKeyGLES from;
    from.colorCount = 1;
    from.colors[0] = source;
    FramebufferKeyGLES to = from;
    to.colors[0] = destination;
    const ContextObjectHandle read = IsBackBufferSurface(source)
                                         ? context.FrameBuffer().DefaultFramebuffer()
                                         : context.Framebuffers().GetOrCreate(m_Api, context.Handle(), from);
    const ContextObjectHandle draw = IsBackBufferSurface(destination)
                                         ? context.FrameBuffer().DefaultFramebuffer()
                                         : context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
    const int32_t width = std::min(source->width, destination->width);
    const int32_t height = std::min(source->height, destination->height);
    m_Api.BlitFramebufferRect(read, 0, draw, width, height, 0);
    BindActiveTarget();
}

// The active target's depth blitted into the depth texture of a render
// texture (the deferred light passes read the scene's depth from it). With
// framebuffer blits only; the destination's colour takes part only when it
// has storage of its own.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (depth == nullptr || IsBackBufferSurface(depth) || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    GfxContextGLES& context = *m_Contexts->Current();
    FramebufferKeyGLES to;
    const RenderSurfaceGLES* destinationColor = color != nullptr ? AsRenderSurfaceGLES(color) : nullptr;
    if (destinationColor != nullptr && destinationColor->backBuffer == 0 &&
        (destinationColor->texture != 0 || destinationColor->renderbuffer != 0))
    {
        to.colorCount = 1;
        to.colors[0] = color;
    }
    to.depth = depth;
    const ContextObjectHandle read =
        m_RenderTextureActive ? m_ActiveFramebuffer : context.FrameBuffer().DefaultFramebuffer();
    const ContextObjectHandle draw = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
    constexpr int32_t kBlitDepth = 1;
    m_Api.BlitFramebufferRect(read, 1, draw, depth->width, depth->height, kBlitDepth);
    BindActiveTarget();
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y,
                                          int32_t width, int32_t height)
{
    if (color == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    const RenderSurfaceGLES* target = AsRenderSurfaceGLES(color);
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    ActiveTargetSize(sourceWidth, sourceHeight);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > sourceWidth || y + height > sourceHeight ||
        width > target->width || height > target->height || target->texture == 0)
    {
        ORVEX_ERROR("GrabIntoRenderTexture: the rectangle (%d, %d, %d, %d) lies outside the %dx%d render target or "
                    "the texture",
                    x, y, width, height, sourceWidth, sourceHeight);
        return;
    }
    const ContextObjectHandle source =
        m_RenderTextureActive ? m_ActiveFramebuffer : m_Contexts->Current()->FrameBuffer().DefaultFramebuffer();
    m_Api.BindFramebuffer(false, source);
    m_Api.BindTexture(target->texture, target->target);
    m_Api.gl.glCopyTexSubImage2D(target->target, 0, 0, 0, x, y, width, height);
}
