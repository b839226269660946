#pragma once

// RenderTexture in its least form: a plain record of a texture the device
// renders into (size, colour and depth formats, sample count), with the
// device surfaces it creates on demand and the texture identifiers of those
// surfaces (the colour texture, and for a multisampled texture the resolved
// one). The asset class, its serialized form and the script surface come with
// the renderer components; what the shader layer's grab passes need is here
// because they cannot call upward.
//
// Every record is listed while it lives, so that a device reset can re-create
// the surfaces of all created ones (GfxDeviceHooks::recreateAllRenderTextures,
// filled by InstallRenderTextureDeviceHooks). The active render texture is the one
// last made active, or none for the back buffer; making the back buffer
// active (GfxDeviceHooks::setBackBufferActive) sets it to none.
//
// Storing a render texture under a global shader property needs the shading
// context of the layer above: SetRenderTextureGlobalShaderProperty
// (Runtime/Shaders/RenderTextureProperty.h).
//
// Threading: main thread (the thread that owns the device).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture
{
public:
    // depthFormat 0: no depth buffer.
    RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples = 1);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDepthFormat() const { return m_DepthFormat; }
    int32_t GetColorFormat() const { return m_ColorFormat; }
    int32_t GetSampleCount() const { return m_Samples; }
    const CoreString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

    // Creates the device surfaces when not yet created; false when there is
    // no device or a surface could not be made (the texture then stays
    // uncreated).
    bool Create();
    bool IsCreated() const { return m_ColorSurface != nullptr; }
    // Destroys the device surfaces and frees their texture identifiers.
    void Release();

    // 0 until created.
    TextureID GetColorTextureID() const { return m_ColorTextureID; }
    // The multisampled texture's resolved colour texture; 0 for one sample.
    TextureID GetResolvedColorTextureID() const { return m_ResolvedColorTextureID; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }

    // 1 / width and 1 / height; the height's sign tells the vertical
    // orientation (negative: not flipped).
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetFlipped(bool flipped);

    // 1 bilinear; the device's sampler state follows once created.
    int32_t GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(int32_t mode);

    // Copies that area of the current render target into the texture (its
    // resolved surface when multisampled), clipped as ClipRectToTexture does.
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    // Negative x or y shrink the width or height and become 0; width and
    // height are limited to the texture's size.
    void ClipRectToTexture(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

    // The texture made active, or null for the back buffer.
    static RenderTexture* GetActive();
    static void SetActive(RenderTexture* texture);

    // Re-creates the surfaces of every created render texture.
    static void RecreateAll();
    static int32_t GetLiveCount();

private:
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_DepthFormat;
    int32_t m_ColorFormat;
    int32_t m_Samples;
    int32_t m_FilterMode = 1;
    float m_TexelSizeX;
    float m_TexelSizeY;
    CoreString m_Name;
    TextureID m_ColorTextureID = 0;
    TextureID m_ResolvedColorTextureID = 0;
    RenderSurfaceHandle m_ColorSurface = nullptr;
    RenderSurfaceHandle m_ResolvedColorSurface = nullptr;
    RenderSurfaceHandle m_DepthSurface = nullptr;
};

// The render texture owning the active colour surface, or null for the back
// buffer; `index` is the colour target (0).
RenderTexture* GetActiveRenderTexture(int32_t index = 0);

// The two "default" render texture formats made concrete for the current
// device: 7 becomes its default format, 9 its default HDR format; every
// other value stays.
int32_t ResolveRenderTextureFormat(int32_t format);

// Fills the device layer's texture entries (GfxDeviceHooks): re-creating all
// render textures after a device reset, and making the back buffer active.
void InstallRenderTextureDeviceHooks();
