/*
 * Keeps the process-wide capability record, derives the deferred flags from it and words the first
 * unmet start-up requirement. InitCommon reads `shaderCaps`, the render texture formats, `maxMRTs`
 * and `renderLoopCapabilityByte` as they stand, so a back end has to fill them before calling it.
 * CheckRequirements combines the record with the renderer of the current device and changes
 * nothing but its output string.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Internal/GfxDeviceInternal.h"

namespace
{
GraphicsCaps g_GraphicsCaps;

// The device layer's reaction to the announcement: the render loops read the
// back end's capability byte from their own global.
void CopyRenderLoopCapabilityByte()
{
    SetRenderLoopCapabilityByte(g_GraphicsCaps.renderLoopCapabilityByte);
}

int32_t CurrentRenderer()
{
    GfxDevice* device = GetGfxDevicePointer();
    return device != nullptr ? device->GetRenderer() : -1;
}

constexpr int kDepthRenderTextureFormat = 1;
constexpr uint32_t kMinimumDeferredMemoryMB = 450;
} // namespace

GraphicsCaps& GetGraphicsCaps()
{
    return g_GraphicsCaps;
}

// Assigns over the same object, so references from GetGraphicsCaps stay valid. The defaults are
// not all zero: `maxMRTs` returns to 1 and `hasShadows` to true.
void GraphicsCaps::Reset()
{
    *this = GraphicsCaps();
}

void GraphicsCaps::InitCommon()
{
    const uint32_t memoryMB = GetGfxDeviceHooks().physicalMemoryMB();
    // A reported memory size of 0 passes the test; otherwise 449 fails and 450 passes. With
    // `shaderCaps` 30, the depth format, 1024 MB and `maxMRTs` 2, this flag is true but the next
    // one stays false, as it also wants 4 targets.
    supportsLegacyDeferred = shaderCaps >= 30 && supportsRenderTextureFormat[kDepthRenderTextureFormat] &&
                             (memoryMB == 0 || memoryMB >= kMinimumDeferredMemoryMB);
    supportsDeferredShading = supportsLegacyDeferred && maxMRTs >= 4;

    CallbackArray<>& announce = GetGlobalCallbacks().graphicsCapsInitialized;
    // The check keeps a repeated InitCommon from registering the copy twice. Registering comes
    // before Invoke so that the first announcement already copies the byte.
    if (!announce.IsRegistered(&CopyRenderLoopCapabilityByte))
        announce.Register(&CopyRenderLoopCapabilityByte);
    announce.Invoke();
}

void GraphicsCaps::CheckRequirements(CoreString& out) const
{
    out = "";
    const int32_t renderer = CurrentRenderer();
    const char* gpu = rendererString.c_str();
    // Tested ahead of the version rules and returns at once, so a later message cannot replace
    // this one.
    if (GetGfxDeviceHooks().isLinearColorSpace() && renderer != kGfxRendererNull && !hasSRGBReadWrite)
    {
        out = FormatString("Your GPU (%s) or driver doesn't support linear rendering", gpu);
        return;
    }
    // Folds the version into one number for the comparisons below: 3.1 becomes 31.
    const int32_t version = gl.glMajorVersion * 10 + gl.glMinorVersion;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        // The level picks the minimum: version 3.0 gives 30, which passes at level 2 but fails at
        // levels 3 and 4. Level 2 tests for 0 before the range check, since 0 is also below 30 and
        // would otherwise be reported as OpenGL 0.0. Other levels leave the text empty.
        if (gl.glLevel == 1 && version < 20)
            out =
                FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                             gpu, gl.glMajorVersion, gl.glMinorVersion);
        else if (gl.glLevel == 2 && version == 0)
            out = FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
        else if (gl.glLevel == 2 && version < 30)
            out =
                FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                             gpu, gl.glMajorVersion, gl.glMinorVersion);
        else if ((gl.glLevel == 3 || gl.glLevel == 4) && version < 31)
            out =
                FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                             gpu, gl.glMajorVersion, gl.glMinorVersion);
        return;
    }
    if (renderer == kGfxRendererOpenGLCore)
    {
        if (version < 32)
            out = FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                               gpu, gl.glMajorVersion, gl.glMinorVersion);
        return;
    }
    if (renderer == kGfxRendererD3D9)
    {
        const uint16_t shaderModel2 = 0x0200;
        // The high byte is the major version and the low byte the minor, so 0x0104 prints as 1.4.
        // A vertex version of 0 is let through, a pixel version of 0 is not.
        if ((d3d9VertexShaderVersion != 0 && d3d9VertexShaderVersion < shaderModel2) ||
            d3d9PixelShaderVersion < shaderModel2)
            out = FormatString("DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader "
                               "Model %i.%i",
                               gpu, d3d9PixelShaderVersion >> 8, d3d9PixelShaderVersion & 0xFF);
        else if (!supportsRenderTextureFormat[0])
            out = FormatString("Render-to-texture GPU support is required.\r\nYour GPU (%s)\r\nseems to not support it",
                               gpu);
        else if ((d3d9BlendCaps & (1u << 2)) == 0 || (d3d9DestBlendCaps & (1u << 8)) == 0)
            out = FormatString("Blend operation SrcColor and DstColor support is required.\r\nYour GPU (%s)\r\nseems "
                               "to not support it",
                               gpu);
        else if ((d3d9StencilCaps & (1u << 8)) == 0)
            out = FormatString(
                "Two-sided stencil buffer support is required.\r\nYour GPU (%s)\r\nseems to not support it", gpu);
    }
}
