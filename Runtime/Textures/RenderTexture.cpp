/*
 * Turns a texture description into device surfaces and binds them as render targets. The setters
 * edit m_Desc, most of them refusing once surfaces exist; CreateInternal checks it against the
 * device, adjusts some values, makes the colour, resolve and depth surfaces with their texture ids
 * and enters them in shared tables, and DestroySurfaces undoes this. SetActive leads through
 * SetActiveSurfaces to ApplyRenderTargetSetup, which resolves outgoing multisampled targets before
 * it binds new ones. A list of live textures lets a device reset drop and remake surfaces, and a
 * locked map leads from a surface back to its texture.
 */
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Textures/TextureFormat.h"

ORVEX_IMPLEMENT_CLASS(RenderTexture, 84)

namespace
{
// Never destroyed: records may outlive the static destructors' order.
dynamic_array<RenderTexture*>& LiveTextures()
{
    static dynamic_array<RenderTexture*>* s_Live = ORVEX_NEW(dynamic_array<RenderTexture*>, kMemTexture, kMemTexture);
    return *s_Live;
}

const RenderTextureReleaseHooks kNoHooks = {};
// Points at the empty kNoHooks when nothing is installed, so code tests the single hook it needs
// but not this pointer.
const RenderTextureReleaseHooks* s_Hooks = &kNoHooks;
uint64_t s_RenderTextureMemory = 0;

// Surface handle -> owning texture, under a spinning reader/writer word.
// Never destroyed (see LiveTextures).
struct SurfaceOwnerMap
{
    ReadWriteSpinLock lock;
    std::unordered_map<uintptr_t, RenderTexture*> owners;
};
SurfaceOwnerMap& SurfaceOwners()
{
    static SurfaceOwnerMap* s_Map = ORVEX_NEW(SurfaceOwnerMap, kMemTexture);
    return *s_Map;
}

// The largest side or depth a stored description may give.
constexpr int32_t kMaxStoredSize = 16384;
constexpr int32_t kMaxSamples = 8;
constexpr int32_t kMinShrunkSide = 4;
// The last index of kColorBytes. The table and this limit have to grow together, because
// RenderTextureBytes clamps a format to it before indexing.
constexpr int32_t kMaxRenderTextureFormat = 23;

// Surface creation flags of the device.
constexpr uint32_t kSurfaceMipMaps = 0x2;
constexpr uint32_t kSurfaceSRGB = 0x4;
constexpr uint32_t kSurfaceShadowMap = 0x8;
constexpr uint32_t kSurfaceRandomWrite = 0x10;
constexpr uint32_t kSurfaceSampleOnly = 0x20;
constexpr uint32_t kSurfaceAutoMips = 0x80;
constexpr uint32_t kSurfaceVR = 0x400;

// Where the device supports them natively, these two formats store depth alone: Create then
// samples the depth surface, and the size estimate counts no colour.
constexpr int32_t kDepthOnlyFormat = 1;
constexpr int32_t kShadowMapFormat = 3;

// Bytes per pixel of the render texture formats, and of the depth formats.
constexpr uint8_t kColorBytes[24] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4};
constexpr uint8_t kDepthBytes[3] = {0, 2, 4};

// Clears the caller's handle and id through the references, so a second call with the same fields
// does nothing.
void DestroySurface(GfxDevice& device, RenderSurfaceHandle& surface, TextureID& id)
{
    if (surface != nullptr)
        device.DestroyRenderSurface(surface);
    surface = nullptr;
    if (id != 0)
        device.FreeTextureID(id);
    id = 0;
}

// The device can report failure in two ways: by no surface, or by a surface that carries the
// failed flag and still has to be destroyed.
bool Failed(RenderSurfaceHandle surface)
{
    return surface == nullptr || (surface->flags & RenderSurface::kCreateFailed) != 0;
}

bool TextureOriginAtTop()
{
    // The capability record keeps the opposite: coordinates start at the bottom.
    return !GetGraphicsCaps().usesNativeDepthRange;
}

bool CanRenderIntoMips(int32_t dimension)
{
    (void)dimension;
    return GetGraphicsCaps().supportsMipLevelRendering;
}

// Finds the largest sample count, by halving, that both the colour and the depth format support.
// In the masks bit n stands for n samples. With 8 requested, a colour mask of 0x114 (2, 4, 8) and
// a depth mask of 0x14 (2, 4), 8 fails on depth and 4 is returned. A format outside the tables
// gives 1.
int32_t FitRenderTextureSampleCount(int32_t samples, int32_t format, int32_t depthFormat, bool srgb)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (format < 0 || format >= kRenderTextureFormatCount)
        return 1;
    const uint32_t colorMask = srgb ? caps.renderTextureSampleMaskSRGB[format] : caps.renderTextureSampleMask[format];
    // Without a depth buffer, or with a format that has no entry, the mask is all ones and puts no
    // limit on the count.
    const uint32_t depthMask = depthFormat > 0 && depthFormat < 3 ? caps.msaaDepthSampleBits[depthFormat] : ~0u;
    while (samples > 1 && ((colorMask & (1u << samples)) == 0 || (depthMask & (1u << samples)) == 0))
        samples /= 2;
    return samples;
}

bool IsSliced(int32_t dimension)
{
    // For these dimensions volumeDepth is the slice count; for the others it is ignored.
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

bool Contains(const RenderSurfaceHandle* surfaces, int32_t count, RenderSurfaceHandle surface)
{
    for (int32_t i = 0; i < count; ++i)
        if (surfaces[i] == surface)
            return true;
    return false;
}

// Rounds half up; values below 0 round down.
int32_t RoundViewportValue(float value)
{
    // A plain cast would cut towards zero and move negative values the other way: -1.6 has to
    // become -2, not -1.
    return int32_t(std::floor(value + 0.5f));
}

// Runs in a fixed order: resolve what is bound now, bind the new setup, then set viewports and
// projection for it. The resolve asks the device for its active targets, so after the bind it
// would see the new ones. setup.flags holds the rearranged bits, flags the caller's own.
void ApplyRenderTargetSetup(GfxDevice& device, const RenderTargetSetup& setup, RenderTexture* texture, uint32_t flags)
{
    if ((setup.flags & kRTNoResolve) == 0)
    {
        const int32_t active = device.GetActiveRenderTargetCount();
        // Runs at least once, so that a pass with no colour target still reaches its texture
        // through the depth surface.
        for (int32_t i = 0; i < std::max(active, 1); ++i)
        {
            RenderSurfaceHandle surface = i < active ? device.GetActiveRenderColorSurface(i) : nullptr;
            if (surface == nullptr)
                surface = device.GetActiveRenderDepthSurface();
            if (surface == nullptr)
                continue;
            // A colour surface that stays bound is still being drawn to and is not resolved yet,
            // unless bit 0x08 asks for it.
            if (Contains(setup.color, setup.colorCount, surface) && (setup.flags & 0x08) == 0)
                continue;
            RenderTexture* owner = FindRenderSurfaceOwner(surface);
            // The resolve surface is tested as well, because Create may have fitted the sample
            // count down to 1 and made none.
            if (owner != nullptr && owner->GetAntiAliasing() > 1 && owner->GetResolvedColorSurface() != nullptr)
                device.ResolveColorSurface(owner->GetColorSurface(), owner->GetResolvedColorSurface());
        }
    }
    device.SetRenderTargetsAndRemember(setup);

    RenderSurfaceHandle first = setup.color[0];
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    const bool eye = texture != nullptr && texture->GetEyeTexture();
    const int32_t mip = setup.mipLevel;
    // Size of the bound mip level, at least 1 on each side: a 1024 x 4 surface at level 3 gives
    // 128 x 1.
    int32_t mipWidth = first != nullptr ? std::max(1, first->width >> mip) : 1;
    int32_t mipHeight = first != nullptr ? std::max(1, first->height >> mip) : 1;
    if ((flags & kRTNoViewport) == 0)
    {
        Rectf viewport;
        Rectf stereo;
        // An ordinary texture is covered whole at the bound mip level. The back buffer and eye
        // textures prefer the camera's stereo rectangle; without one, an eye texture uses its own
        // size and the back buffer the screen size, or the surface size when no hook supplies it.
        if (!backBuffer && !eye)
            viewport = Rectf(0.0f, 0.0f, float(mipWidth), float(mipHeight));
        else if (s_Hooks->currentCameraStereoPixelRect != nullptr && s_Hooks->currentCameraStereoPixelRect(stereo))
        {
            const RectInt whole = RectfRoundToRectInt(stereo);
            viewport = Rectf(float(whole.x), float(whole.y), float(whole.width), float(whole.height));
        }
        else if (eye)
            viewport = Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
        else
        {
            int32_t width = first != nullptr ? first->width : 0;
            int32_t height = first != nullptr ? first->height : 0;
            if (s_Hooks->screenSize != nullptr)
                s_Hooks->screenSize(width, height);
            viewport = Rectf(0.0f, 0.0f, float(width), float(height));
        }
        device.SetViewport(viewport);
    }
    if (device.GetSinglePassStereo() == 1 && s_Hooks->eyeViewport != nullptr)
    {
        // The full unit rectangle stands in when the target is no eye texture or the camera hook
        // is not installed.
        Rectf normalized(0.0f, 0.0f, 1.0f, 1.0f);
        if (eye && s_Hooks->currentCameraViewportRect != nullptr)
            s_Hooks->currentCameraViewportRect(normalized);
        for (int32_t e = 0; e < 2; ++e)
        {
            Rectf rect;
            if (!s_Hooks->eyeViewport(e, normalized, rect))
                continue;
            // The hook answers in fractions of the target. With a mip width of 2000, an x of 0.5
            // becomes pixel 1000.
            rect = Rectf(float(RoundViewportValue(rect.x * float(mipWidth))),
                         float(RoundViewportValue(rect.y * float(mipHeight))),
                         float(RoundViewportValue(rect.width * float(mipWidth))),
                         float(RoundViewportValue(rect.height * float(mipHeight))));
            device.SetStereoViewport(e, rect);
        }
    }
    // The projection is inverted for textures that allow a flip, on devices whose textures start
    // at the top. The back buffer is left as it is.
    const bool invert = !backBuffer && texture != nullptr &&
                        (texture->GetFlags() & RenderTextureDesc::kAllowVerticalFlip) != 0 && TextureOriginAtTop();
    device.SetInvertProjectionMatrix(invert);
}
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The surfaces carry identifiers of their own.
    ReleaseTextureID(m_TexID);
    // Wrap mode 1 is the starting value here and also what AwakeAfterLoad falls back to.
    m_TextureSettings.m_WrapMode = 1;
    UpdateTexelSizeAndMipCount(false);
    LiveTextures().push_back(this);
}

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t samples)
    : RenderTexture(kMemTexture, kObjectCreateRegisterLocked)
{
    m_Desc.width = std::max(width, 1);
    m_Desc.height = std::max(height, 1);
    m_Desc.depthFormat = depthFormat;
    m_Desc.colorFormat = colorFormat;
    m_Desc.antiAliasing = std::clamp(samples, 1, kMaxSamples);
    // The delegated constructor worked out the texel size from the default description, so it is
    // computed again for the real one.
    UpdateTexelSizeAndMipCount(false);
}

RenderTexture::~RenderTexture()
{
    // Usually finds nothing left to do, as CleanupBeforeDestroy has released the surfaces already;
    // a second Release is harmless because the handles are null by then.
    Release();
    dynamic_array<RenderTexture*>& live = LiveTextures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // This id is kept while surfaces come and go, so DestroySurfaces leaves it alone and it is
    // freed with the object.
    if (m_SecondaryTextureID != 0)
        if (GfxDevice* device = GetGfxDevicePointer())
            device->FreeTextureID(m_SecondaryTextureID);
}

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    // DestroySurfaces unmaps the colour, resolve and depth ids; the secondary id outlives the
    // surfaces and has to be unmapped here.
    if (m_SecondaryTextureID != 0)
        RemoveTextureIDEntries(m_SecondaryTextureID);
    if (s_Hooks->textureDestroyed != nullptr)
        s_Hooks->textureDestroyed(*this);
    Texture::CleanupBeforeDestroy();
}

void RenderTexture::AwakeAfterLoad(int32_t awakeMode)
{
    Texture::AwakeAfterLoad(awakeMode);
    // A stored description may hold zero or negative values. They are raised here, before anything
    // divides by the sides or multiplies by the depth.
    m_Desc.width = std::max(m_Desc.width, 1);
    m_Desc.height = std::max(m_Desc.height, 1);
    m_Desc.volumeDepth = std::max(m_Desc.volumeDepth, 1);
    m_Desc.antiAliasing = std::clamp(m_Desc.antiAliasing, 1, kMaxSamples);
    if (IsDepthTexture())
        SetFlag(kFlagMipMap, false);
    // Cube faces are square, and the width decides.
    if (m_Desc.dimension == kTexDimCube || m_Desc.dimension == kTexDimCubeArray)
        m_Desc.height = m_Desc.width;
    // Wrap mode 0 is not kept for sides that are no power of two, and a depth texture gets mode 1
    // whatever it had.
    if ((!IsPowerOfTwo() && m_TextureSettings.m_WrapMode == 0) || IsDepthTexture())
        m_TextureSettings.m_WrapMode = 1;
    // Comes last, because the steps above may have changed the sides and the mip flag.
    UpdateTexelSizeAndMipCount(GetMipMap());
}

// Derives the texel size and mip count from the current sides. With a side of 0 the texel size
// keeps its old value, which avoids a division by zero. The height comes out positive again, so a
// sign set through SetFlipped is lost.
void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMaps)
{
    m_MipCount = 1;
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Desc.width);
    m_TexelSizeY = 1.0f / float(m_Desc.height);
    if (mipMaps)
        m_MipCount = CalculateMipMapCount3D(m_Desc.width, m_Desc.height, 1);
}

bool RenderTexture::IsDepthTexture() const
{
    return IsDepthRTFormat(m_Desc.colorFormat);
}

bool RenderTexture::IsPowerOfTwo() const
{
    // A side of 0 counts as a power of two, so a description that is not filled in yet is not
    // treated as an odd size.
    return (m_Desc.width == 0 || ::IsPowerOfTwo(m_Desc.width)) &&
           (m_Desc.height == 0 || ::IsPowerOfTwo(m_Desc.height));
}

// Depth formats run from 0 to 2, so format 2 is the one that answers yes. Null asks about the back
// buffer, and without a device the answer is no.
bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (texture != nullptr)
        return texture->GetDepthFormat() > 1;
    const GfxDevice* device = GetGfxDevicePointer();
    return device != nullptr && device->GetBackBufferDepthFormat() > 1;
}

// A cube array answers with its volume depth as it stands, not multiplied by 6; a plain cube
// answers 6.
int32_t RenderTexture::GetDeviceImageCount() const
{
    if (IsSliced(m_Desc.dimension))
        return m_Desc.volumeDepth;
    return m_Desc.dimension == kTexDimCube ? 6 : 1;
}

namespace
{
// Estimates the bytes of a texture: colour per slice or face, a third more for mips, plus depth,
// times the samples. 1024 x 1024 in format 0 (4 bytes) with depth format 2 (4 bytes) and 4 samples
// gives (4194304 + 4194304) * 4 = 33554432. The 64-bit sides matter: 16384 * 16384 * 16 is already
// 4294967296.
int64_t RenderTextureBytes(const RenderTextureDesc& desc, int64_t width, int64_t height, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t format = std::clamp(desc.colorFormat, 0, kMaxRenderTextureFormat);
    const int64_t pixels = width * height;
    int64_t color = pixels * kColorBytes[format];
    if ((format == kDepthOnlyFormat && caps.hasDepthRenderTexture) ||
        (format == kShadowMapFormat && caps.hasShadowMapRenderTexture))
        color = 0;
    if (IsSliced(desc.dimension))
        color *= desc.volumeDepth;
    else if (desc.dimension == kTexDimCube)
        color *= 6;
    // Each level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mipMap && CanRenderIntoMips(desc.dimension))
        color += color / 3;
    const int64_t depth = pixels * kDepthBytes[std::clamp(desc.depthFormat, 0, 2)];
    return (color + depth) * std::max(desc.antiAliasing, 1);
}
}

int64_t RenderTexture::EstimateMemorySize(float scale) const
{
    // Scaled in double, so that a large scale gives a large number to compare with the limit
    // instead of overflowing an integer. 1025 at a scale of 0.5 becomes 512.
    const double width = std::floor(double(m_Desc.width) * double(scale));
    const double height = std::floor(double(m_Desc.height) * double(scale));
    // Written as a negated comparison so that a NaN from the scale is also turned away.
    if (!(width >= 1.0) || !(height >= 1.0))
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The general texture limit is used when the device gives none for render textures.
    const double limit = double(caps.maxRenderTextureSize > 0 ? caps.maxRenderTextureSize : caps.maxTextureSize);
    if (width > limit || height > limit)
        return 0;
    return RenderTextureBytes(m_Desc, int64_t(width), int64_t(height), GetMipMap());
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return RenderTextureBytes(m_Desc, m_Desc.width, m_Desc.height, GetMipMap());
}

// Shared guard of the setters: true means surfaces exist, the error has been logged and the caller
// has to leave m_Desc untouched, so that the description keeps matching the surfaces.
bool RenderTexture::RefuseWhenCreated(const char* what) const
{
    if (!IsCreated())
        return false;
    ORVEX_REPORT(kLogModeError, GetInstanceID(), "Setting %s of already created render texture is not supported!",
                 what);
    return true;
}

void RenderTexture::SetWidth(int32_t width)
{
    // Width and height are refused on a created texture even when the value is the same; setters
    // that compare first accept an unchanged value silently.
    if (RefuseWhenCreated("width"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("height"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1 || samples > kMaxSamples || !::IsPowerOfTwo(samples))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    // The comparison stands before the guard, so that setting the current value on a created
    // texture logs no error.
    if (samples == m_Desc.antiAliasing || RefuseWhenCreated("anti-aliasing"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhenCreated("volume depth"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    // Format 7 is replaced by the device's default at once. Without a device it is stored as 7 and
    // resolved when the surfaces are created.
    if (format == 7)
        if (GfxDevice* device = GetGfxDevicePointer())
            format = device->GetDefaultRenderTextureFormat();
    if (format < 0 || format > kMaxRenderTextureFormat)
    {
        ORVEX_ERROR("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("color format"))
        return;
    m_Desc.colorFormat = format;
    if (IsDepthRTFormat(format) || GetEyeTexture())
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format > 2)
    {
        ORVEX_ERROR("Invalid DepthBufferFormat!");
        return;
    }
    if (format == m_Desc.depthFormat || RefuseWhenCreated("depth format"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("mipmap mode"))
        return;
    // A device that cannot render into mip levels gets the request turned off here, so the flag
    // and the mip count agree.
    if (!CanRenderIntoMips(m_Desc.dimension))
        mipMap = false;
    SetFlag(kFlagMipMap, mipMap);
    UpdateTexelSizeAndMipCount(mipMap);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (generate == GetAutoGenerateMips() || RefuseWhenCreated("mipmap generation"))
        return;
    SetFlag(kFlagGenerateMips, generate);
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    GfxDevice* device = GetGfxDevicePointer();
    // Without a device, -1 is a value no accepted format has, so the comparison below has no
    // effect.
    const int32_t hdr = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : -1;
    // sRGB applies in colour space 1 and not to the default HDR format. The resulting value is
    // compared with the current flag, so a request that comes to nothing raises no error on a
    // created texture.
    const bool effective = srgb && GetActiveColorSpace() == 1 && m_Desc.colorFormat != hdr;
    if (effective == GetSRGBReadWrite() || RefuseWhenCreated("sRGB mode"))
        return;
    SetFlag(kFlagSRGB, effective);
}

void RenderTexture::SetVRUsage(int32_t usage)
{
    if (usage == m_Desc.vrUsage || RefuseWhenCreated("VR usage"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetEyeTexture(bool eye)
{
    if (eye == GetEyeTexture() || RefuseWhenCreated("eye texture"))
        return;
    SetFlag(RenderTextureDesc::kEyeTexture, eye);
}

void RenderTexture::SetEnableRandomWrite(bool randomWrite)
{
    if (randomWrite == GetEnableRandomWrite() || RefuseWhenCreated("random write mode"))
        return;
    SetFlag(RenderTextureDesc::kRandomWrite, randomWrite);
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are "
                     "supported)",
                     dimension);
        return;
    }
    if (dimension == m_Desc.dimension || RefuseWhenCreated("dimension"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetCreatedFromScript(bool fromScript)
{
    // Has no guard, because the pool changes this flag on textures that already have surfaces.
    SetFlag(RenderTextureDesc::kCreatedFromScript, fromScript);
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (IsCreated())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Setting render texture desc of already created render texture is not supported!");
        return;
    }
    // Brings over the fields that no setter below handles, such as the volume depth, the VR usage
    // and the random-write flag.
    m_Desc = desc;
    // The setters' resolutions (default format, mip and sRGB capability,
    // validation) apply to the copied values; invalid ones keep the defaults.
    const RenderTextureDesc defaults;
    m_Desc.colorFormat = defaults.colorFormat;
    m_Desc.depthFormat = defaults.depthFormat;
    m_Desc.antiAliasing = defaults.antiAliasing;
    m_Desc.dimension = defaults.dimension;
    SetWidth(desc.width);
    SetHeight(desc.height);
    // Has to come before SetSRGBReadWrite, which looks at the stored colour format to decide
    // whether sRGB applies.
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kFlagMipMap) != 0);
    m_Desc.flags &= ~kFlagSRGB;
    SetSRGBReadWrite((desc.flags & kFlagSRGB) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetDimension(desc.dimension);
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    // The mode has a meaning for the shadow map format alone. It may change on a created texture,
    // so ApplySettings runs right away.
    if (m_Desc.colorFormat != kShadowMapFormat || mode == m_Desc.shadowSamplingMode)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

// Picks the id to sample: the resolve surface's when there is one, since a multisampled colour
// surface has no id of its own, then the colour id, and last the depth id of a depth-only texture.
TextureID RenderTexture::GetTextureID() const
{
    if (m_ResolvedColorTextureID != 0)
        return m_ResolvedColorTextureID;
    return m_ColorTextureID != 0 ? m_ColorTextureID : m_DepthTextureID;
}

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a "
                     "color surface.");
        return;
    }
    if (!GetMipMap())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to "
                     "true).");
        return;
    }
    if (GetAutoGenerateMips())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                     "automatically (set autoGenerateMips to false to disable that behavior).");
        return;
    }
    if (GfxDevice* device = GetGfxDevicePointer())
        device->GenerateMips(GetTextureID());
}

bool RenderTexture::Create()
{
    return CreateInternal(nullptr, nullptr);
}

// Makes the surfaces that m_Desc asks for, or wraps outside ones when they are given. The checks
// come first and return before anything is made; later failures all go through one clean-up block.
// m_Desc itself can change: sides may shrink, a missing depth format may be filled in, and the
// shadow mode is reset.
bool RenderTexture::CreateInternal(RenderSurfaceHandle outsideColor, RenderSurfaceHandle outsideDepth,
                                   const EyeSlots* eyeSlots)
{
    // Makes repeated calls cheap, which SetActive, GrabPixels and GetCreatedRenderTexture rely on
    // when they call Create each time.
    if (IsCreated())
        return true;
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return false;
    GfxDevice& device = *current;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t instance = GetInstanceID();
    RenderTextureDesc& d = m_Desc;
    if (d.width < 1 || d.height < 1)
    {
        ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (d.dimension == kTexDimCube && (!IsPowerOfTwo() || d.width != d.height))
    {
        ORVEX_REPORT(kLogModeError, instance,
                     "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!device.CheckRenderTargetSize(d.width, d.height))
    {
        // Only powers of two are shrunk, as halving keeps them powers of two; other sizes fail.
        if (!IsPowerOfTwo())
        {
            ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        if (caps.maxRenderTextureSize < kMinShrunkSide)
        {
            ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                         caps.maxRenderTextureSize);
            return false;
        }
        // Halved together until the device takes the size; a texture that
        // does not fit even at 4 x 4 fails.
        while (!device.CheckRenderTargetSize(d.width, d.height))
        {
            if (d.width <= kMinShrunkSide && d.height <= kMinShrunkSide)
            {
                ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: requested size is too large.");
                return false;
            }
            // A side stops at 4 while the other goes on: with a limit of 4096, 16384 x 8 becomes
            // 8192 x 4 and then 4096 x 4. The result is stored in the description.
            d.width = std::max(d.width / 2, kMinShrunkSide);
            d.height = std::max(d.height / 2, kMinShrunkSide);
        }
    }
    const int32_t deviceFormat = ResolveRenderTextureFormat(d.colorFormat);
    // The range test has to come first, as the number indexes the capability tables below.
    const bool formatKnown = deviceFormat >= 0 && deviceFormat < kRenderTextureFormatCount;
    if (!formatKnown || !caps.supportsRenderTextureFormat[deviceFormat])
    {
        ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: format unsupported - %d.", d.colorFormat);
        return false;
    }
    if (GetEnableRandomWrite() && !caps.supportsRandomWriteRenderTextureFormat[deviceFormat])
    {
        ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: format unsupported for random writes - %d.",
                     d.colorFormat);
        return false;
    }
    if (!IsPowerOfTwo() && caps.npotRenderTextureSupport == 0)
    {
        ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    const char* dimensionProblem = nullptr;
    if (d.dimension == kTexDimCube && (!caps.supportsRenderToCubemap || IsDepthTexture()))
        dimensionProblem = "RenderTexture.Create failed: cubemap not supported.";
    else if (d.dimension == kTexDim3D &&
             (!caps.supports3DTextures || (!caps.supports3DRenderTextures && !GetEnableRandomWrite())))
        dimensionProblem = "RenderTexture.Create failed: volume texture not supported.";
    else if (d.dimension == kTexDim2DArray && !caps.supports2DArrayTextures)
        dimensionProblem = "RenderTexture.Create failed: 2DArray textures are not supported.";
    else if (d.dimension == kTexDimCubeArray && !caps.supportsCubemapArrayTextures)
        dimensionProblem = "RenderTexture.Create failed: CubeArray textures are not supported.";
    if (dimensionProblem != nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, instance, dimensionProblem);
        return false;
    }
    const bool depthOnly = (d.colorFormat == kDepthOnlyFormat && caps.hasDepthRenderTexture) ||
                           (d.colorFormat == kShadowMapFormat && caps.hasShadowMapRenderTexture);
    // A depth-only texture without a depth surface would have nothing to sample. This runs before
    // the sample count is fitted, which depends on the depth format.
    if (depthOnly && d.depthFormat == 0)
    {
        ORVEX_REPORT(kLogModeWarning, instance,
                     "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing "
                     "to a 16 bit depth buffer.");
        d.depthFormat = 1;
    }
    bool mips = GetMipMap() && CanRenderIntoMips(d.dimension);
    // Support level 1 allows sizes that are no power of two, but without mips; level 2 allows
    // both.
    if (!IsPowerOfTwo() && caps.npotRenderTextureSupport < 2)
        mips = false;

    int32_t samples = std::clamp(d.antiAliasing, 1, kMaxSamples);
    // The count in the description stays as requested; samples holds what this device can do, and
    // the surfaces are made with it.
    samples = FitRenderTextureSampleCount(samples, deviceFormat, d.depthFormat, GetSRGBReadWrite());
    if (d.dimension != kTexDim2D)
        samples = 1;
    if (samples > 1)
        mips = false;

    // Texture ids: the colour surface samples through its own (a multisampled
    // one through its resolve surface's); a depth-only texture samples its
    // depth surface.
    const int32_t slices = IsSliced(d.dimension) ? d.volumeDepth : 1;
    TextureID colorID = 0;
    TextureID depthID = 0;
    m_DepthSampleable = false;
    if (depthOnly)
    {
        // A multisampled depth-only texture gets no id for its depth surface.
        if (samples == 1)
            device.CreateTextureID(depthID);
    }
    else
    {
        if (samples == 1)
        {
            // A caller's slot that already holds an id supplies the colour id; an empty slot
            // receives the new one.
            TextureID* kept = eyeSlots != nullptr ? eyeSlots->textureId : nullptr;
            if (kept != nullptr && *kept != 0)
                colorID = *kept;
            else
                device.CreateTextureID(colorID);
            if (kept != nullptr)
                *kept = colorID;
        }
        // Depth can be sampled beside colour for 2D and 2D array textures with a single sample, on
        // devices that support it.
        if ((d.dimension == kTexDim2D || d.dimension == kTexDim2DArray) && d.depthFormat != 0 && samples == 1 &&
            caps.hasSampledDepthStencil)
        {
            // Made once and used again for later surfaces, so the depth keeps the same id when the
            // texture is created anew.
            if (m_SecondaryTextureID == 0)
                device.CreateTextureID(m_SecondaryTextureID);
            depthID = m_SecondaryTextureID;
            m_DepthSampleable = true;
        }
    }
    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kSurfaceMipMaps;
    if (GetAutoGenerateMips())
        colorFlags |= kSurfaceAutoMips;
    if (GetSRGBReadWrite())
        colorFlags |= kSurfaceSRGB;
    if (GetEnableRandomWrite())
        colorFlags |= kSurfaceRandomWrite;
    if (d.vrUsage != 0)
        colorFlags |= kSurfaceVR;
    m_ColorTextureID = colorID;
    if (outsideColor != nullptr)
    {
        // Wraps the outside surface under this texture's id instead of making a colour surface
        // from the description.
        m_ColorSurface = device.CloneRenderSurfaceForTexture(colorID, outsideColor);
    }
    else
    {
        m_ColorSurface = device.CreateRenderColorSurface(colorID, d.width, d.height, samples, slices, d.dimension,
                                                         deviceFormat, colorFlags);
    }
    bool created = !Failed(m_ColorSurface);
    // The multisampled surface was made with id 0 and cannot be sampled, so a single-sample
    // surface of the same size takes the resolved image and carries the id.
    if (created && samples > 1)
    {
        device.CreateTextureID(m_ResolvedColorTextureID);
        m_ResolvedColorSurface = device.CreateRenderColorSurface(m_ResolvedColorTextureID, d.width, d.height, 1,
                                                                 slices, d.dimension, deviceFormat, colorFlags);
        created = !Failed(m_ResolvedColorSurface);
    }
    uint32_t depthFlags = 0;
    if (d.colorFormat == kShadowMapFormat)
    {
        depthFlags |= kSurfaceShadowMap;
        // Every creation of a shadow map starts from mode 0, so a mode chosen earlier has to be
        // set again afterwards.
        d.shadowSamplingMode = 0;
    }
    if ((d.flags & RenderTextureDesc::kSampleOnlyDepth) != 0)
        depthFlags |= kSurfaceSampleOnly;
    if (created && outsideDepth != nullptr)
    {
        m_DepthSurface = device.CloneRenderSurfaceForTexture(depthID, outsideDepth);
        created = !Failed(m_DepthSurface);
    }
    else if (created && d.depthFormat != 0)
    {
        m_DepthSurface = device.CreateRenderDepthSurface(depthID, d.width, d.height, samples, slices, d.dimension,
                                                         d.depthFormat, depthFlags);
        created = !Failed(m_DepthSurface);
    }
    if (!created)
    {
        ORVEX_REPORT(kLogModeError, instance, "RenderTexture.Create failed");
        // The failed surfaces were made: they go like created ones.
        m_RegisteredMemorySize = 0;
        DestroySurfaces();
        // The depth id is not in m_DepthTextureID yet, so DestroySurfaces did not free it. The
        // secondary id is spared because it belongs to the object, not to this attempt.
        if (depthID != 0 && depthID != m_SecondaryTextureID)
            device.FreeTextureID(depthID);
        m_DepthSampleable = false;
        // The colour id has been freed with the surfaces, so the caller's slot must not go on
        // offering it.
        if (eyeSlots != nullptr && eyeSlots->textureId != nullptr)
            *eyeSlots->textureId = 0;
        return false;
    }
    // Set for depth-only textures alone; a depth that is sampled beside colour is found through
    // m_SecondaryTextureID.
    m_DepthTextureID = depthOnly ? depthID : 0;
    if (eyeSlots != nullptr && eyeSlots->nativeTexture != nullptr)
        *eyeSlots->nativeTexture = colorID != 0 ? device.GetNativeTexturePointer(colorID) : nullptr;
    // The amount is remembered so that DestroySurfaces takes the same number off the total that
    // was added here.
    m_RegisteredMemorySize = uint64_t(GetRuntimeMemorySize());
    s_RenderTextureMemory += m_RegisteredMemorySize;
    const char* name = GetName();
    if (name != nullptr && name[0] != '\0')
    {
        device.SetRenderSurfaceName(m_ColorSurface, name);
        if (m_DepthSurface != nullptr)
            device.SetRenderSurfaceName(m_DepthSurface, name);
    }
    // From here on the device's active surfaces lead back to this texture, which
    // GetActiveRenderTexture and the resolve step use.
    RegisterRenderSurfaceOwner(m_ColorSurface, this);
    RegisterRenderSurfaceOwner(m_DepthSurface, this);
    // The ids it is sampled under find the texture again (property sheets
    // and scripts map a texture id back to its texture).
    for (TextureID id : {m_ColorTextureID, m_ResolvedColorTextureID, m_DepthTextureID})
        AddTextureIDEntry(id, this);
    if (m_DepthSampleable)
        AddTextureIDEntry(m_SecondaryTextureID, this);
    SetStoredColorSpace(GetSRGBReadWrite() ? 1 : 0);
    // Counts the mips that were really made, which may be none although the flag asks for them.
    UpdateTexelSizeAndMipCount(mips);
    // Comes after the surfaces and ids exist, because ApplySettings returns early without them.
    ApplySettings();
    return true;
}

// Takes everything out of the shared tables first and destroys the surfaces last. It does not look
// at what is bound: Release does that for its callers. The secondary id and m_DepthSampleable are
// left in place.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated() && m_ResolvedColorSurface == nullptr)
        return;
    // Colour and depth are what Create registers. They are removed before they are destroyed, so
    // that a dead handle does not lead to this texture.
    UnregisterRenderSurfaceOwner(m_ColorSurface);
    UnregisterRenderSurfaceOwner(m_DepthSurface);
    for (TextureID id : {m_ColorTextureID, m_ResolvedColorTextureID, m_DepthTextureID})
        if (id != 0)
            RemoveTextureIDEntries(id);
    // The minimum keeps the unsigned total from wrapping below zero.
    s_RenderTextureMemory -= std::min(s_RenderTextureMemory, m_RegisteredMemorySize);
    m_RegisteredMemorySize = 0;
    // Called while the handles and ids are still set, so the hook can tell which surfaces are
    // about to go.
    if (s_Hooks->surfacesReleased != nullptr)
        s_Hooks->surfacesReleased(*this);
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
    {
        // The device and its surfaces are already gone.
        m_ColorSurface = m_ResolvedColorSurface = m_DepthSurface = nullptr;
        m_ColorTextureID = m_ResolvedColorTextureID = m_DepthTextureID = 0;
        return;
    }
    GfxDevice& device = *current;
    // The local copy is freed and cleared with the depth surface. For a depth sampled beside
    // colour it is 0, so nothing is freed twice.
    TextureID depthID = m_DepthTextureID;
    DestroySurface(device, m_DepthSurface, depthID);
    m_DepthTextureID = 0;
    DestroySurface(device, m_ResolvedColorSurface, m_ResolvedColorTextureID);
    DestroySurface(device, m_ColorSurface, m_ColorTextureID);
}

void RenderTexture::Release()
{
    // Clears the mark, so that a texture released on purpose is not brought back by the next
    // RecreateAll.
    m_ReleasedForReset = false;
    if (IsCreated())
    {
        RenderTexture* active = GetActiveRenderTexture(0);
        if (active == this)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Releasing render texture that is set to be RenderTexture.active!");
            // The back buffer is bound before the surfaces go, so the device is not left with a
            // destroyed target.
            SetActive(nullptr, 0, -1, 0, 0);
        }
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Unbinding first keeps the loop from reaching a texture that is still active, which would log
    // an error for it.
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture : LiveTextures())
        texture->Release();
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (IsCreated())
        DiscardRenderTargetContents(this, discardColor, discardDepth);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    for (RenderSurfaceHandle surface : {m_ColorSurface, m_DepthSurface, m_ResolvedColorSurface})
        if (surface != nullptr)
            device->MarkSurfaceRestoreExpected(surface);
}

void RenderTexture::SetFlipped(bool flipped)
{
    // Despite the flag's sense, flipped gives the positive height: with 256 rows, true stores
    // 1/256 and false -1/256.
    const float height = 1.0f / float(std::max(m_Desc.height, 1));
    m_TexelSizeY = flipped ? height : -height;
}

void RenderTexture::SetTexelHeightSign(bool positive)
{
    // Where textures start at the bottom the sign is left as it is.
    if (TextureOriginAtTop())
        SetFlipped(positive);
}

bool RenderTexture::NeedsVerticalFlip() const
{
    return (m_Desc.flags & RenderTextureDesc::kAllowVerticalFlip) != 0 && TextureOriginAtTop();
}

void RenderTexture::SetFilterMode(int32_t mode)
{
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

// Sends the sampler settings to the device for each id the texture is sampled under. Before
// creation it does nothing; the settings stay in the object and Create applies them.
void RenderTexture::ApplySettings()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (!IsCreated() || device == nullptr)
        return;
    // Written into the stored settings, so anisotropy stays off for these textures even if it was
    // set before.
    if (IsDepthTexture() || m_DepthSampleable || GetEyeTexture())
        m_TextureSettings.m_Aniso = 0;
    // The stored colour space counts while the project runs in colour space 1; otherwise 0 is
    // passed.
    const int32_t colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    const bool npot = !IsPowerOfTwo();
    const TextureID id = GetTextureID();
    if (id != 0)
        m_TextureSettings.Apply(*device, id, m_Desc.dimension, HasMipMap(), colorSpace, GetSamplingMode(), npot);
    // Depth beside colour has an id of its own, and so needs the same settings a second time.
    if (m_DepthSampleable)
        m_TextureSettings.Apply(*device, m_SecondaryTextureID, m_Desc.dimension, HasMipMap(), colorSpace,
                                GetSamplingMode(), npot);
}

// Cuts a rectangle down to the texture. For a width of 100, x -10 with width 50 becomes x 0 with
// width 40, x 80 with width 50 keeps 20, and x 120 becomes x 100 with width 0.
void RenderTexture::ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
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
    // The rectangle ends inside the texture, whatever its origin.
    x = std::min(x, m_Desc.width);
    y = std::min(y, m_Desc.height);
    // x is at most the texture's width by now, so the upper bound is not below 0, as std::clamp
    // requires.
    width = std::clamp(width, 0, m_Desc.width - x);
    height = std::clamp(height, 0, m_Desc.height - y);
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr || !Create())
        return;
    RenderSurfaceHandle target = m_Desc.antiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    // Stands after Create, which may have shrunk the sides.
    ClampRectToSize(x, y, width, height);
    if (width <= 0 || height <= 0)
        return;
    device->GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
}

void RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    // A texture whose surfaces cannot be made is replaced by the back buffer, so drawing goes on
    // there.
    if (texture != nullptr && !texture->Create())
        texture = nullptr;
    RenderSurfaceHandle color = texture != nullptr ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = texture != nullptr ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    if (texture == nullptr || !texture->HasMipMap())
        mipLevel = 0;
    SetActiveSurfaces(1, &color, depth, texture, mipLevel, cubeFace, depthSlice, flags);
}

// Builds the complete setup for one bind: surfaces, load and store actions, mip, face, slice and
// flags. texture names the owner for viewport and flip decisions and may be null.
void RenderTexture::SetActiveSurfaces(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                      uint32_t flags)
{
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return;
    GfxDevice& device = *current;
    RenderTargetSetup setup;
    // There is at least one colour target and at most 8. Slots that the caller leaves out or
    // passes as null get the back buffer.
    setup.colorCount = std::clamp(count, 1, 8);
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceHandle surface = i < count && colors != nullptr ? colors[i] : nullptr;
        setup.color[i] = surface != nullptr ? surface : device.GetBackBufferColorSurface();
    }
    setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    // A back end without surfaces of its own binds nothing.
    if (setup.color[0] == nullptr)
        return;
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        setup.colorLoadAction[i] = setup.color[i]->loadAction;
        setup.colorStoreAction[i] = setup.color[i]->storeAction;
        // The actions recorded on a surface hold for one bind. They are taken over and reset to 0,
        // so the next bind does not repeat them.
        setup.color[i]->loadAction = setup.color[i]->storeAction = 0;
        if ((flags & kRTDontLoadColor) != 0)
            setup.colorLoadAction[i] = 2;
    }
    if (setup.depth != nullptr)
    {
        setup.depthLoadAction = setup.depth->loadAction;
        setup.depthStoreAction = setup.depth->storeAction;
        setup.depth->loadAction = setup.depth->storeAction = 0;
    }
    if ((flags & kRTDontLoadDepth) != 0)
        setup.depthLoadAction = 2;
    RenderSurfaceHandle first = setup.color[0];
    // The back buffer has no mip chain, so its level is forced to 0; for others the level is held
    // within the chain of the first colour surface.
    const int32_t mipCount = first->backBuffer != 0 ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(mipCount - 1, 0));
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    // Moves the request bits into the setup's order: bits 2 and 3 go to 0 and 1, bit 1 goes to bit
    // 3, and bits 4 and 5 stay. 0x16 gives 1 | 8 | 0x10 = 0x19.
    setup.flags = ((flags >> 2) & 3) | ((flags & 2) << 2) | (flags & 0x30);
    ApplyRenderTargetSetup(device, setup, texture, flags);
}

void RenderTexture::RecreateAll()
{
    for (RenderTexture* texture : LiveTextures())
    {
        // Textures that had no surfaces before the reset are left without; they are created at
        // first use.
        if (!texture->IsCreated() && !texture->m_ReleasedForReset)
            continue;
        texture->DestroySurfaces();
        texture->m_ReleasedForReset = false;
        texture->Create();
    }
}

// First half of a device reset: drops the surfaces and marks the textures that had some, so that
// RecreateAll can tell them from those that were not created. Descriptions and objects stay.
void RenderTexture::ReleaseAllForDeviceReset()
{
    for (RenderTexture* texture : LiveTextures())
    {
        if (!texture->IsCreated())
            continue;
        texture->DestroySurfaces();
        texture->m_ReleasedForReset = true;
    }
}

int32_t RenderTexture::GetLiveCount()
{
    return int32_t(LiveTextures().size());
}

RenderTexture* GetCreatedRenderTexture(RenderTexture* texture)
{
    return texture != nullptr && texture->Create() ? texture : nullptr;
}

// Answers null when the bound surface has no registered owner, as well as when nothing is bound.
// The depth surface is tried when the slot has no colour target.
RenderTexture* GetActiveRenderTexture(int32_t index)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceHandle surface = device->GetActiveRenderColorSurface(index);
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface();
    return surface != nullptr ? FindRenderSurfaceOwner(surface) : nullptr;
}

void RegisterRenderSurfaceOwner(RenderSurfaceHandle surface, RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    SurfaceOwnerMap& map = SurfaceOwners();
    // Changes to the map take the lock exclusively, while FindRenderSurfaceOwner shares it with
    // other readers.
    map.lock.Lock();
    map.owners[reinterpret_cast<uintptr_t>(surface)] = texture;
    map.lock.Unlock();
}

void UnregisterRenderSurfaceOwner(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    SurfaceOwnerMap& map = SurfaceOwners();
    map.lock.Lock();
    map.owners.erase(reinterpret_cast<uintptr_t>(surface));
    map.lock.Unlock();
}

RenderTexture* FindRenderSurfaceOwner(RenderSurfaceHandle surface)
{
    SurfaceOwnerMap& map = SurfaceOwners();
    // The lock covers the lookup and not the life of the texture that is returned.
    ReadWriteSpinLock::SharedLock shared(map.lock);
    auto found = map.owners.find(reinterpret_cast<uintptr_t>(surface));
    return found != map.owners.end() ? found->second : nullptr;
}

// Null means the back buffer. Surfaces are not created for this: a texture without them has
// nothing to discard.
void DiscardRenderTargetContents(RenderTexture* texture, bool discardColor, bool discardDepth)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : device->GetBackBufferColorSurface();
    RenderSurfaceHandle resolve = texture != nullptr ? texture->GetResolvedColorSurface() : nullptr;
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface() : device->GetBackBufferDepthSurface();
    if (discardColor)
    {
        if (color != nullptr)
            device->DiscardContents(color);
        // The resolve surface holds a second copy of the colour and is discarded with it.
        if (resolve != nullptr)
            device->DiscardContents(resolve);
    }
    if (discardDepth && depth != nullptr)
        device->DiscardContents(depth);
}

uint64_t GetRenderTextureMemorySize()
{
    return s_RenderTextureMemory;
}

void SetRenderTextureReleaseHooks(const RenderTextureReleaseHooks* hooks)
{
    // Keeps the pointer and makes no copy, so the table has to live as long as it is installed.
    s_Hooks = hooks != nullptr ? hooks : &kNoHooks;
}

const RenderTextureReleaseHooks& GetRenderTextureReleaseHooks()
{
    return *s_Hooks;
}

// Turns the two placeholder numbers, 7 and 9, into the device's real formats. Other formats, and
// every format when there is no device, come back unchanged.
int32_t ResolveRenderTextureFormat(int32_t format)
{
    constexpr int32_t kDefaultFormat = 7;
    constexpr int32_t kDefaultHDRFormat = 9;
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return format;
    if (format == kDefaultFormat)
        return device->GetDefaultRenderTextureFormat();
    if (format == kDefaultHDRFormat)
        return device->GetDefaultHDRRenderTextureFormat();
    return format;
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Works on local copies, so that the values read can be checked together before any of them
    // reaches m_Desc. The order of the calls is the stored order.
    int32_t width = m_Desc.width, height = m_Desc.height, samples = m_Desc.antiAliasing;
    int32_t depthFormat = m_Desc.depthFormat, colorFormat = m_Desc.colorFormat;
    int32_t dimension = m_Desc.dimension, volumeDepth = m_Desc.volumeDepth;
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
    // Three single bytes stand before this; reading and writing both have to align here, or the
    // fields after it would shift.
    transfer.Align();
    // Read straight into the member, so the sampler settings are taken even when the description
    // is dropped below.
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(dimension, "m_Dimension");
    transfer.Transfer(volumeDepth, "m_VolumeDepth");
    if constexpr (TransferFunction::IsReading())
    {
        const char* problem = nullptr;
        // Only values too large or out of range are refused. Sides below 1 and odd sample counts
        // pass, because AwakeAfterLoad clamps them.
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
        // Written directly instead of through the setters, which would refuse or log on a texture
        // that already has surfaces.
        m_Desc.width = width;
        m_Desc.height = height;
        m_Desc.antiAliasing = samples;
        m_Desc.depthFormat = depthFormat;
        m_Desc.colorFormat = colorFormat;
        m_Desc.dimension = dimension;
        m_Desc.volumeDepth = volumeDepth;
        SetFlag(kFlagMipMap, mipMap != 0);
        SetFlag(kFlagGenerateMips, generateMips != 0);
        SetFlag(kFlagSRGB, srgb != 0);
        UpdateTexelSizeAndMipCount(GetMipMap());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
