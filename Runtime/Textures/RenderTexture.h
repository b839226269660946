#pragma once

// RenderTexture (persistent id 84, registered as "RenderTexture"): a
// texture the device renders into (size, colour and depth formats, sample
// count, dimension and volume depth, the mip-map, automatic-mip and sRGB
// flags), with the device surfaces it creates on demand and the texture
// identifiers of those surfaces (the colour texture, and for a multisampled
// texture the resolved one). The Texture base's own identifier is not used:
// GetTextureID answers the sampled colour texture. Records made in code
// (the temporary pool, grab passes) are plain objects; stored ones come
// through the class factory.
//
// Stored form: the name, "m_Width", "m_Height", "m_AntiAliasing",
// "m_DepthFormat", "m_ColorFormat", the bools "m_MipMap", "m_GenerateMips"
// and "m_SRGB" (bits 0, 1 and 2 of the flags word; a read sets or clears
// only those bits), aligned to 4, "m_TextureSettings", "m_Dimension",
// "m_VolumeDepth". A read never creates surfaces; a description with a
// side or depth above 16384, a dimension outside 2..6 or a negative format
// logs a corrupt-data error naming the texture and the file and is dropped
// for the defaults. AwakeAfterLoad keeps sides and depth at least 1, the
// sample count in 1..8 and a cube map square.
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

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

class RenderTexture : public Texture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    // The factory's form: 256 x 256, colour format 0, depth format 2, one
    // sample, 2D.
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    // A 2D texture made in code; depthFormat 0: no depth buffer.
    RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples = 1);
    ~RenderTexture() override;

    ORVEX_DECLARE_CLASS(RenderTexture, Texture)

    // Flags word bits kept by the stored form.
    enum : uint32_t
    {
        kFlagMipMap = 1u << 0,
        kFlagGenerateMips = 1u << 1,
        kFlagSRGB = 1u << 2,
    };

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void ApplySettings() override;
    TextureID GetTextureID() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_Dimension; }
    bool HasMipMap() const override { return (m_Flags & kFlagMipMap) != 0; }
    bool HasReloadableData() const override { return false; }
    bool GetIsReadable() const override { return false; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDepthFormat() const { return m_DepthFormat; }
    int32_t GetColorFormat() const { return m_ColorFormat; }
    int32_t GetSampleCount() const { return m_AntiAliasing; }
    int32_t GetVolumeDepth() const { return m_VolumeDepth; }
    uint32_t GetFlags() const { return m_Flags; }
    bool GetMipMap() const { return (m_Flags & kFlagMipMap) != 0; }
    bool GetAutoGenerateMips() const { return (m_Flags & kFlagGenerateMips) != 0; }
    bool GetSRGBReadWrite() const { return (m_Flags & kFlagSRGB) != 0; }

    // The description; a created texture keeps its surfaces until released
    // and created again. Sides and depth below 1 become 1.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetVolumeDepth(int32_t depth);
    void SetColorFormat(int32_t format) { m_ColorFormat = format; }
    void SetDepthFormat(int32_t format) { m_DepthFormat = format; }
    void SetDimension(int32_t dimension) { m_Dimension = dimension; }
    void SetSampleCount(int32_t samples);
    void SetMipMap(bool mipMap) { SetFlag(kFlagMipMap, mipMap); }
    void SetAutoGenerateMips(bool generate) { SetFlag(kFlagGenerateMips, generate); }
    void SetSRGBReadWrite(bool srgb) { SetFlag(kFlagSRGB, srgb); }
    // Has the device fill the mip chain of the sampled colour texture; only
    // for a created texture with mip maps.
    void GenerateMips();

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
    int32_t GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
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

    // Re-creates the surfaces of every created render texture, and of those
    // released for a device reset.
    static void RecreateAll();
    // Releases the surfaces of every created render texture before the device
    // is reset (a device that loses its video memory refuses the reset while
    // they live); RecreateAll makes them again.
    static void ReleaseAllForDeviceReset();
    static int32_t GetLiveCount();

private:
    void SetFlag(uint32_t flag, bool set) { m_Flags = set ? m_Flags | flag : m_Flags & ~flag; }
    void UpdateTexelSize();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    uint32_t m_Flags = 0;
    bool m_ReleasedForReset = false;
    int32_t m_Dimension = kTexDim2D;
    int32_t m_VolumeDepth = 1;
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

// Who renders into a texture hears of it going: `surfacesReleased` before a
// created texture's surfaces are released, `textureDestroyed` before a
// stored texture is destroyed (the cameras fill them, dropping it as their
// target). Null clears them.
struct RenderTextureReleaseHooks
{
    void (*surfacesReleased)(RenderTexture& texture) = nullptr;
    void (*textureDestroyed)(RenderTexture& texture) = nullptr;
};
void SetRenderTextureReleaseHooks(const RenderTextureReleaseHooks* hooks);

// Fills the device layer's texture entries (GfxDeviceHooks): re-creating all
// render textures after a device reset, and making the back buffer active.
void InstallRenderTextureDeviceHooks();
