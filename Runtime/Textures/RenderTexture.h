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
// The description (RenderTextureDesc) may change freely until the texture
// is created; creation checks it against the device's capabilities (and may
// shrink the size, lower the sample count or drop mips), and from then on
// every setter refuses with an error until the surfaces are released. The
// bytes of every created texture (times its sample count) are summed in a
// 64-bit counter.
//
// Every record is listed while it lives, so that a device reset can re-create
// the surfaces of all created ones (GfxDeviceHooks::recreateAllRenderTextures,
// filled by the texture library's wiring, TexturesWiring.h). The active render texture is the
// owner of the device's active colour surface (or depth surface), looked up in
// the surface-owner map that created textures enter their surfaces into; none
// is the back buffer. SetActive and SetActiveSurfaces make a target current:
// they resolve multisampled textures that stop being targets, carry the
// surfaces' load and store actions, set the viewport (and the per-eye
// viewports of single-pass stereo) and flip the projection for textures that
// allow it on devices whose texture origin is at the top. What they need of
// the camera being rendered, the screen and a VR device comes through
// RenderTextureReleaseHooks, which the rendering library fills.
//
// Storing a render texture under a global shader property needs the shading
// context of the layer above: SetRenderTextureGlobalShaderProperty
// (Runtime/Shaders/RenderTextureProperty.h).
//
// Threading: main thread (the thread that owns the device).
//
// Where the pieces live (render textures, the temporary pool and the default
// texture values): Runtime/Textures/RenderTexture.h, RenderBufferManager.h,
// DefaultTextureValues.h; a render texture as a global shader property:
// Runtime/Shaders/RenderTextureProperty.h.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

// What a render texture is made as; also the temporary pool's key.
struct RenderTextureDesc
{
    enum : uint32_t
    {
        kMipMap = 0x01,
        kAutoGenerateMips = 0x02,
        kSRGB = 0x04,
        kEyeTexture = 0x08,
        kRandomWrite = 0x10,
        kCreatedFromScript = 0x20,
        kSampleOnlyDepth = 0x40,
        kAllowVerticalFlip = 0x80,
    };
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    // 0 no depth buffer, 1 16-bit, 2 24-bit with stencil.
    int32_t depthFormat = 2;
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kAutoGenerateMips | kAllowVerticalFlip;
};

// Render-target flags of SetActive and SetActiveSurfaces.
enum : uint32_t
{
    kRTNoViewport = 0x01,
    kRTResolveEvenIfBound = 0x02,
    kRTDontLoadColor = 0x04,
    kRTDontLoadDepth = 0x08,
    kRTDeviceFlag = 0x10,
    kRTNoResolve = 0x20,
};

class RenderTexture : public Texture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    // The factory's form: the description's defaults, clamped wrapping.
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    // A 2D texture made in code; depthFormat 0: no depth buffer.
    RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples = 1);
    ~RenderTexture() override;

    ORVEX_DECLARE_CLASS(RenderTexture, Texture)

    // Flags word bits kept by the stored form.
    enum : uint32_t
    {
        kFlagMipMap = RenderTextureDesc::kMipMap,
        kFlagGenerateMips = RenderTextureDesc::kAutoGenerateMips,
        kFlagSRGB = RenderTextureDesc::kSRGB,
    };

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void ApplySettings() override;
    int64_t GetRuntimeMemorySize() const override;
    // The bytes the texture's surfaces would take at `scale` times its size
    // (each side floored); 0 when a scaled side is below 1, not finite or
    // beyond the device's render-texture limit.
    int64_t EstimateMemorySize(float scale) const;
    TextureID GetTextureID() const override;
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetDimension() const override { return m_Desc.dimension; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int32_t GetSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    int32_t GetDeviceImageCount() const override;
    bool HasReloadableData() const override { return false; }
    bool GetIsReadable() const override { return true; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int32_t GetWidth() const { return m_Desc.width; }
    int32_t GetHeight() const { return m_Desc.height; }
    int32_t GetDepthFormat() const { return m_Desc.depthFormat; }
    int32_t GetColorFormat() const { return m_Desc.colorFormat; }
    int32_t GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int32_t GetVolumeDepth() const { return m_Desc.volumeDepth; }
    int32_t GetVRUsage() const { return m_Desc.vrUsage; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    bool GetMipMap() const { return (m_Desc.flags & kFlagMipMap) != 0; }
    bool GetAutoGenerateMips() const { return (m_Desc.flags & kFlagGenerateMips) != 0; }
    bool GetSRGBReadWrite() const { return (m_Desc.flags & kFlagSRGB) != 0; }
    bool GetEyeTexture() const { return (m_Desc.flags & RenderTextureDesc::kEyeTexture) != 0; }
    bool GetEnableRandomWrite() const { return (m_Desc.flags & RenderTextureDesc::kRandomWrite) != 0; }
    bool GetCreatedFromScript() const { return (m_Desc.flags & RenderTextureDesc::kCreatedFromScript) != 0; }
    bool IsDepthTexture() const;
    bool UsesRenderFormatOneOrThree() const override { return IsDepthTexture(); }
    // Width and height are both powers of two (0 counts as one).
    bool IsPowerOfTwo() const;
    // The depth buffer has stencil (depth format above 1, the 24-bit one);
    // null asks the same of the device's back buffer (false without a device).
    static bool SupportsStencil(const RenderTexture* texture);

    // The description's setters: on a created texture each logs its
    // "Setting ... of already created render texture is not supported!"
    // error and changes nothing.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGBReadWrite(bool srgb);
    void SetVRUsage(int32_t usage);
    void SetEyeTexture(bool eye);
    void SetEnableRandomWrite(bool randomWrite);
    void SetDimension(int32_t dimension);
    void SetCreatedFromScript(bool fromScript);
    // The whole description, then the setters' own resolutions again.
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    // Only for the shadow-map format 3.
    void SetShadowSamplingMode(int32_t mode);

    // Has the device fill the mip chain; refused with an error for a texture
    // without a colour surface, without mips, or whose mips the device makes.
    void GenerateMips();

    // Creates the device surfaces when not yet created (or aliases the given
    // outside surfaces); false, with the reason logged, when the description
    // cannot be made on this device (the texture then stays uncreated).
    bool Create();
    // Where a texture made for a VR runtime's swap chain keeps what creation
    // gave it (either pointer may be null): the colour identifier (a non-zero
    // slot is reused, so the texture keeps the first identifier it received
    // across creations) and the colour surface's native texture.
    struct EyeSlots
    {
        TextureID* textureId = nullptr;
        void** nativeTexture = nullptr;
    };
    bool CreateInternal(RenderSurfaceHandle outsideColor, RenderSurfaceHandle outsideDepth,
                        const EyeSlots* eyeSlots = nullptr);
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // Makes the back buffer active first when this texture is the active
    // target (with an error), then destroys the surfaces.
    void Release();
    // Makes the back buffer active and releases every render texture.
    static void ReleaseAll();
    void DiscardContents() { DiscardContents(true, true); }
    void DiscardContents(bool discardColor, bool discardDepth);
    void MarkRestoreExpected();

    // 0 until created.
    TextureID GetColorTextureID() const { return m_ColorTextureID; }
    // The multisampled texture's resolved colour texture; 0 for one sample.
    TextureID GetResolvedColorTextureID() const { return m_ResolvedColorTextureID; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }
    bool IsDepthSampleable() const { return m_DepthSampleable; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }
    // The bytes this texture added to the render texture memory counter.
    uint64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }

    // 1 / width and 1 / height; the height's sign tells the vertical
    // orientation (negative: not flipped).
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetFlipped(bool flipped);
    // On a device whose texture origin is at the top, the texel height's
    // sign (SetFlipped); elsewhere nothing.
    void SetTexelHeightSign(bool positive);
    // AllowVerticalFlip on a device whose texture origin is at the top.
    bool NeedsVerticalFlip() const;

    // 1 bilinear; the device's sampler state follows once created.
    int32_t GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    void SetFilterMode(int32_t mode);

    // Copies that area of the current render target into the texture (its
    // resolved surface when multisampled), created first, clamped as
    // ClampRectToSize does.
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    // Negative x or y shrink the width or height and become 0; the rectangle
    // then ends inside the texture.
    void ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

    // Makes `texture` (created first; null or uncreatable: the back buffer)
    // the render target at that mip level, cube face (-1 none) and slice.
    static void SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1,
                          int32_t depthSlice = 0, uint32_t flags = 0);
    // Binds raw surfaces; `texture` (may be null) is the render texture they
    // belong to. Null surfaces are the back buffer's.
    static void SetActiveSurfaces(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                  uint32_t flags);

    // Re-creates the surfaces of every created render texture, and of those
    // released for a device reset.
    static void RecreateAll();
    // Releases the surfaces of every created render texture before the device
    // is reset (a device that loses its video memory refuses the reset while
    // they live); RecreateAll makes them again.
    static void ReleaseAllForDeviceReset();
    static int32_t GetLiveCount();

private:
    void SetFlag(uint32_t flag, bool set) { m_Desc.flags = set ? m_Desc.flags | flag : m_Desc.flags & ~flag; }
    // The refusal of a setter on a created texture: true after logging.
    bool RefuseWhenCreated(const char* what) const;
    void UpdateTexelSizeAndMipCount(bool mipMaps);
    void DestroySurfaces();

    RenderTextureDesc m_Desc;
    bool m_ReleasedForReset = false;
    bool m_DepthSampleable = false;
    TextureID m_ColorTextureID = 0;
    TextureID m_ResolvedColorTextureID = 0;
    TextureID m_SecondaryTextureID = 0;
    // A depth-only texture's sampled depth surface.
    TextureID m_DepthTextureID = 0;
    RenderSurfaceHandle m_ColorSurface = nullptr;
    RenderSurfaceHandle m_ResolvedColorSurface = nullptr;
    RenderSurfaceHandle m_DepthSurface = nullptr;
    uint64_t m_RegisteredMemorySize = 0;
};

// Creates a given texture if needed; the texture when it is created then,
// else null.
RenderTexture* GetCreatedRenderTexture(RenderTexture* texture);

// The render texture owning the device's active colour surface `index` (or,
// with none, its active depth surface), or null for the back buffer.
RenderTexture* GetActiveRenderTexture(int32_t index = 0);

// The map from device surfaces to the render texture that owns them; any
// thread may look up while the main thread creates and destroys.
void RegisterRenderSurfaceOwner(RenderSurfaceHandle surface, RenderTexture* texture);
void UnregisterRenderSurfaceOwner(RenderSurfaceHandle surface);
RenderTexture* FindRenderSurfaceOwner(RenderSurfaceHandle surface);

// Discards the contents of the texture's surfaces (the back buffer's for
// null).
void DiscardRenderTargetContents(RenderTexture* texture, bool discardColor, bool discardDepth);

// The bytes of every created render texture, times their sample counts.
uint64_t GetRenderTextureMemorySize();

// The two "default" render texture formats made concrete for the current
// device: 7 becomes its default format, 9 its default HDR format; every
// other value stays.
int32_t ResolveRenderTextureFormat(int32_t format);

// What render textures need of the rendering library above: who renders
// into a texture hears of it going (`surfacesReleased` before a created
// texture's surfaces are released, `textureDestroyed` before a stored
// texture is destroyed: the cameras drop it as their target), and the
// camera being rendered, the screen and the VR device for viewports and
// sizes. Null members answer as their comments say.
struct RenderTextureReleaseHooks
{
    void (*surfacesReleased)(RenderTexture& texture) = nullptr;
    void (*textureDestroyed)(RenderTexture& texture) = nullptr;
    // The current camera's render rectangle size; false without a current
    // camera (default).
    bool (*currentCameraRenderSize)(int32_t& width, int32_t& height) = nullptr;
    // The current camera's pixel rectangle when the camera renders in stereo;
    // false otherwise (default).
    bool (*currentCameraStereoPixelRect)(Rectf& rect) = nullptr;
    // The current camera's normalised viewport rectangle; false without one
    // (default).
    bool (*currentCameraViewportRect)(Rectf& rect) = nullptr;
    // The screen's size. Default: the back buffer's size.
    void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
    // The VR device's viewport of `eye` inside `normalized`; false without a
    // VR device (default).
    bool (*eyeViewport)(int32_t eye, const Rectf& normalized, Rectf& out) = nullptr;
};
void SetRenderTextureReleaseHooks(const RenderTextureReleaseHooks* hooks);
const RenderTextureReleaseHooks& GetRenderTextureReleaseHooks();
ORVEX_HOOK_PROVIDERS(RenderTextureReleaseHooks, "the cameras (orvex_rendering)")
ORVEX_HOOK_MEMBERS(RenderTextureReleaseHooks, surfacesReleased, textureDestroyed, currentCameraRenderSize,
                   currentCameraStereoPixelRect, currentCameraViewportRect, screenSize, eyeViewport)
