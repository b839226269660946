/*
 * Groups enabled cameras that draw into the same place into stacks and picks the texture each
 * stack renders into. BuildCameraStacks compares one key per camera, merges the cameras' flags and
 * then limits HDR and MSAA to what the tier, the quality level and the device allow.
 * CameraStackState takes over one finished stack, or a single camera, and derives a target mode
 * from its flags and key. GetRenderTarget then answers from that mode and makes an intermediate on
 * first use, so a setup call has to come before it. ReleaseTemporaries ends the cycle by handing
 * the textures back to the pool.
 */
#include "Runtime/Cameras/CameraStack.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int32_t kFormatARGBHalf = 2;
constexpr int32_t kFormatRGB111110Float = 22;
constexpr int32_t kFormatDefault = 7;
constexpr int32_t kRendererOpenGLES2 = 8;

// The active tier is clamped into the table, so a tier of -1 reads entry 0 and one past the end
// reads the last entry. Null without graphics settings, which TierUsesHDR and CreateIntermediate
// both take as no HDR.
const TierGraphicsSettings* ActiveTier()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    const int32_t tier = std::clamp(GetGraphicsCaps().activeTier, 0, int32_t(GraphicsSettings::kTierCount) - 1);
    return &settings->m_TierSettings[tier];
}

bool TierUsesHDR()
{
    const TierGraphicsSettings* tier = ActiveTier();
    return tier != nullptr && tier->useHDR;
}

// The current quality level's anti-aliasing, clamped to 1..8.
int32_t QualityAntiAliasing()
{
    // Stays 0 when there are no quality settings or the level lies outside the table, and the
    // clamp then makes it 1, meaning no multisampling. A setting of 4 stays 4 and one of 16
    // becomes 8.
    int32_t antiAliasing = 0;
    if (const QualitySettings* quality = GetQualitySettings())
    {
        const int32_t level = quality->m_CurrentQuality;
        if (level >= 0 && size_t(level) < quality->m_QualitySettings.size())
            antiAliasing = quality->m_QualitySettings[size_t(level)].antiAliasing;
    }
    return std::clamp(antiAliasing, 1, 8);
}

// Some sample count above 1 for the device's default render-texture format
// (bit 1 << samples of the sample mask).
bool DeviceSupportsMSAA()
{
    if (GetGfxDevicePointer() == nullptr)
        return false;
    const int32_t format = ResolveRenderTextureFormat(kFormatDefault);
    if (format < 0 || format >= kRenderTextureFormatCount)
        return false;
    // Masking with ~0x3 drops bits 0 and 1, so one sample alone does not count. A mask of 0x16 (1,
    // 2 and 4 samples) leaves 0x14 and passes, while 0x2 leaves 0.
    return (GetGraphicsCaps().renderTextureSampleMask[format] & ~0x3u) != 0;
}

bool IsDeferredPath(int32_t path)
{
    return path == 2 || path == 3;
}

// Indexes the caps table without a range check, so pass only valid format numbers, as
// CreateIntermediate does with its constants.
bool FormatSupported(int32_t format)
{
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}
} // namespace

CameraStackKey CameraStackKey::FromCamera(const Camera& camera)
{
    CameraStackKey key;
    const CameraRuntimeSettings& runtime = camera.GetRuntimeSettings();
    key.viewportRect = camera.GetSettings().normalizedViewPortRect;
    key.targetTexture = camera.GetTargetTexture();
    for (int32_t i = 0; i < kCameraMaxTargetColorSurfaces; ++i)
    {
        const RenderSurfaceHandle surface = i < runtime.targetColorCount ? runtime.targetColorSurfaces[i] : nullptr;
        key.colorSurfaces[i] = surface;
        // A back buffer surface is still stored in the key and compared, but it does not raise the
        // count that ComputeTargetMode tests.
        if (surface != nullptr && surface->backBuffer == 0)
            ++key.colorCount;
    }
    key.depthSurface = runtime.targetDepthSurface;
    key.targetDisplay = camera.GetSettings().targetDisplay;
    key.stereo = camera.GetStereoEnabled();
    key.singlePassStereoMode = camera.GetSinglePassStereoMode();
    return key;
}

// The rectangles are compared exactly, with no tolerance, so viewports that differ by a rounding
// error end up in separate stacks. Cameras that differ only in single-pass mode do share one.
bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    const Rectf& a = viewportRect;
    const Rectf& b = other.viewportRect;
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           targetTexture == other.targetTexture &&
           std::equal(std::begin(colorSurfaces), std::end(colorSurfaces), std::begin(other.colorSurfaces)) &&
           colorCount == other.colorCount && depthSurface == other.depthSurface &&
           targetDisplay == other.targetDisplay && stereo == other.stereo;
}

bool CameraHasImageEffects(const Camera& camera)
{
    return RenderLoop::GetImageFilters(camera.GetRenderLoop()).HasAnyFilters();
}

// Works in three passes: collect the enabled cameras and their keys, assign each camera a stack
// number, then merge settings into the stacks. Whatever the output vector held before is dropped.
void BuildCameraStacks(const std::vector<int32_t>& cameras, std::vector<CameraStack>& stacks)
{
    stacks.clear();
    std::vector<Camera*> enabled;
    for (int32_t id : cameras)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(id).Resolve();
        if (camera != nullptr && camera->GetEnabled())
            enabled.push_back(camera);
    }
    std::vector<CameraStackKey> keys;
    keys.reserve(enabled.size());
    for (const Camera* camera : enabled)
        keys.push_back(CameraStackKey::FromCamera(*camera));

    // Each camera joins the stack of the first earlier camera with an equal
    // key, else opens the next one.
    std::vector<size_t> stackOf(enabled.size());
    for (size_t i = 0; i < enabled.size(); ++i)
    {
        // A match equal to i means none was found yet. With keys A, B, A the third camera finds j
        // = 0, so stackOf becomes 0, 1, 0 and two stacks are made; the cameras of a stack need not
        // be neighbours in the list.
        size_t match = i;
        for (size_t j = 0; j < i && match == i; ++j)
            if (keys[j] == keys[i])
                match = j;
        if (match == i)
        {
            stackOf[i] = stacks.size();
            stacks.emplace_back();
        }
        else
            stackOf[i] = stackOf[match];
    }
    for (size_t i = 0; i < enabled.size(); ++i)
    {
        const Camera& camera = *enabled[i];
        const CameraSettings& settings = camera.GetSettings();
        CameraStack& stack = stacks[stackOf[i]];
        stack.cameras.push_back(camera.GetInstanceID());
        // The flags only ever turn on here: one camera with image effects, HDR, MSAA or a deferred
        // path sets the flag for the whole stack.
        stack.needsIntermediate = stack.needsIntermediate || CameraHasImageEffects(camera) || settings.forceIntoRT;
        stack.hdr = stack.hdr || settings.hdr;
        stack.msaa = stack.msaa || settings.allowMSAA;
        stack.deferred = stack.deferred || IsDeferredPath(camera.CalculateRenderingPath());
        // Written for each camera, so the stack keeps the key of its last one. That matters only
        // for the single-pass mode, the one field that may differ between equal keys.
        stack.key = keys[i];
    }
    // Device, quality and tier limits are applied after the merge because a deferred camera
    // anywhere in the stack turns MSAA off for all of it, even if it comes last.
    const bool deviceMSAA = DeviceSupportsMSAA();
    const int32_t antiAliasing = QualityAntiAliasing();
    const bool tierHDR = TierUsesHDR();
    for (CameraStack& stack : stacks)
    {
        if (stack.deferred || !deviceMSAA || antiAliasing < 2)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

// The order of the tests decides. Stereo wins over everything, then a target texture, even for a
// deferred stack. Target buffers without a texture select texture mode only when the stack is not
// deferred; a deferred one goes on to an intermediate. The back buffer is left for a stack that
// needs none of these.
void CameraStackState::ComputeTargetMode(int32_t cameraCount)
{
    if (key.stereo)
        targetMode = kStackTargetStereo;
    else if (key.targetTexture != nullptr || (!deferred && key.colorCount > 0))
        targetMode = kStackTargetTexture;
    else if (needsIntermediate || hdr || deferred || msaa)
        targetMode = kStackTargetIntermediate;
    else
        targetMode = kStackTargetBackBuffer;
    perEye = targetMode == kStackTargetStereo && cameraCount > 1;
}

void CameraStackState::SetupFromStack(const CameraStack& stack)
{
    needsIntermediate = stack.needsIntermediate;
    hdr = stack.hdr;
    deferred = stack.deferred;
    msaa = stack.msaa;
    key = stack.key;
    // Either pointer is null when the stack is empty or its id no longer resolves. The current
    // camera is not set here; until SetCurrentCamera is called, CreateIntermediate falls back to
    // the first one.
    firstCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>::FromInstanceID(stack.cameras.front()).Resolve();
    lastCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>::FromInstanceID(stack.cameras.back()).Resolve();
    ComputeTargetMode(int32_t(stack.cameras.size()));
}

void CameraStackState::SetupForSingleCamera(Camera& camera)
{
    const CameraSettings& settings = camera.GetSettings();
    key = CameraStackKey::FromCamera(camera);
    needsIntermediate = CameraHasImageEffects(camera) || settings.forceIntoRT;
    hdr = settings.hdr && TierUsesHDR();
    deferred = IsDeferredPath(camera.CalculateRenderingPath());
    msaa = settings.allowMSAA && !deferred && DeviceSupportsMSAA() && QualityAntiAliasing() >= 2;
    // Must be set before GetRenderTarget below, because CreateIntermediate takes its size from the
    // current camera.
    currentCamera = firstCamera = lastCamera = &camera;
    ComputeTargetMode(1);
    perEye = false;
    camera.SetActiveTexture(GetRenderTarget());
}

RenderTexture* CameraStackState::CreateIntermediate() const
{
    const Camera* camera = currentCamera != nullptr ? currentCamera : firstCamera;
    if (camera == nullptr || GetGfxDevicePointer() == nullptr)
        return nullptr;
    int32_t format = kFormatDefault;
    const TierGraphicsSettings* tier = ActiveTier();
    const bool gles2Deferred = deferred && GetGfxDevice().GetRenderer() == kRendererOpenGLES2;
    if (hdr && tier != nullptr && tier->useHDR && !gles2Deferred)
    {
        // The tier's choice is tried first and half float is the fallback. With hdrMode 2 and no
        // support for the packed float format, the texture becomes half float if that is
        // supported, else it keeps the default format.
        if (tier->hdrMode == 1 && FormatSupported(kFormatARGBHalf))
            format = kFormatARGBHalf;
        else if (tier->hdrMode == 2 && FormatSupported(kFormatRGB111110Float))
            format = kFormatRGB111110Float;
        else if (FormatSupported(kFormatARGBHalf))
            format = kFormatARGBHalf;
    }
    const int32_t samples = msaa && DeviceSupportsMSAA() ? QualityAntiAliasing() : 1;
    const RectInt size = camera->GetRenderRectangle();
    uint32_t flags = 0;
    int32_t volumeDepth = 1;
    // Single-pass mode 2 gets a texture array with one slice per eye. Otherwise the VR device may
    // ask for a cube, and without that answer the texture stays plain 2D.
    if (key.singlePassStereoMode == 2)
    {
        flags |= kRTFlag2DArray;
        volumeDepth = 2;
    }
    else if (const VRDeviceQueries* vr = GetCameraServices().vr;
             vr != nullptr && vr->getEyeTextureDimension != nullptr && vr->getEyeTextureDimension() == kTexDimCube)
        flags |= kRTFlagCube;
    const int32_t vrUsage = key.stereo ? 2 : 0;
    // Width and height are raised to at least 1, so a camera with an empty rectangle still gets a
    // valid texture.
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithFlags(
        std::max(size.width, 1), std::max(size.height, 1), 2, format, flags, volumeDepth, 0, vrUsage, samples);
    if (texture != nullptr)
        texture->Create();
    return texture;
}

RenderTexture* CameraStackState::GetRenderTarget()
{
    if (targetMode == kStackTargetBackBuffer)
        currentTarget = nullptr;
    else if (targetMode == kStackTargetTexture)
        currentTarget = key.targetTexture;
    else
    {
        // The reference lets one branch serve all three slots. The first camera of a stack fills
        // the slot and later ones get the same texture; if creation failed, the slot stays null
        // and the next call tries again.
        RenderTexture*& slot = perEye ? eyeIntermediates[currentEye == 1 ? 1 : 0] : intermediate;
        if (slot == nullptr)
            slot = CreateIntermediate();
        currentTarget = slot;
    }
    return currentTarget;
}

void CameraStackState::ReleaseTemporaries()
{
    ReleaseBuiltinRenderTextures(builtinTemporaries);
    RenderBufferManager& pool = GetRenderBufferManager();
    // Each slot is cleared after its release, so a second call gives nothing back twice and the
    // next GetRenderTarget takes a fresh texture.
    for (RenderTexture** slot : {&eyeIntermediates[0], &eyeIntermediates[1], &intermediate})
    {
        if (*slot != nullptr)
            pool.ReleaseTempBuffer(*slot);
        *slot = nullptr;
    }
    currentTarget = nullptr;
}

void Camera::CopyStackTargetIntoCamera()
{
    RenderTexture* active = GetActiveTexture();
    RenderTexture* target = GetTargetTexture();
    // Nothing to copy when the camera already renders into its own target, or when it has no
    // active texture.
    if (active == nullptr || active == target || GetGfxDevicePointer() == nullptr)
        return;
    // The camera's pixel rectangle, rows counted from the bottom as the device
    // counts a render texture's (and mirrors the back buffer's) when it grabs.
    const RectInt rect = GetRenderRectangle();
    // Render textures whose origin is at the bottom: the screen's pixels go
    // through a temporary of their own, blitted into the active texture.
    const bool bottomOrigin = GetGraphicsCaps().usesNativeDepthRange;
    RenderTexture* previous = GetActiveRenderTexture();
    RenderTexture* temporary = nullptr;
    if (bottomOrigin && target == nullptr)
        temporary = GetRenderBufferManager().GetTempBuffer(std::max(rect.width, 1), std::max(rect.height, 1), 0,
                                                           active->GetColorFormat());
    // The grab reads from the active target, so the camera's own target, or the back buffer when
    // it is null, has to be made active first. The previous one is restored at the end.
    RenderTexture::SetActive(target);
    RenderTexture& into = temporary != nullptr ? *temporary : *active;
    into.GrabPixels(rect.x, rect.y, rect.width, rect.height);
    if (temporary != nullptr)
    {
        BlitToCurrentTarget(temporary, active);
        GetRenderBufferManager().ReleaseTempBuffer(temporary);
    }
    RenderTexture::SetActive(previous);
}
