/*
 * Turns the runtime's eye size, formats and mode bits into render textures and hands out the right
 * ones for each frame. Configure only stores its values; Create makes and clears the textures from
 * them and leaves no set selected, so GetEyeTexture answers null until SelectSets has run. The
 * back end can ask which eye a runtime texture belongs to while it is still being made, so the
 * set, the identifier slots and the index of the set in progress are filled before the surfaces
 * exist. The Find methods search the runtime's sets, not the resolve set.
 */
#include "Runtime/VR/VREyeTextures.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr float kMinScale = 0.01f;
constexpr float kMaxScale = 10.0f;
constexpr int64_t kDoubleWidePadding = 128;
constexpr uint32_t kHideFlagsEyeTexture = 61;
constexpr uint32_t kFlagResolveAlways = 1u << 0;
constexpr uint32_t kFlagNoVerticalFlip = 1u << 1;
constexpr uint32_t kFlagArrayForMode3 = 1u << 2;
constexpr uint32_t kFlagNoPadding = 1u << 3;

float ClampScale(float scale)
{
    // The negated comparison also catches NaN, which compares false and so becomes 0.01.
    if (!(scale >= kMinScale))
        return kMinScale;
    return scale > kMaxScale ? kMaxScale : scale;
}

// The largest side of a render texture on this device.
int64_t TextureSideLimit()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.maxRenderTextureSize > 0 ? caps.maxRenderTextureSize : caps.maxTextureSize;
}

int64_t PadTo(int64_t value, int64_t multiple)
{
    // Rounds up for a positive multiple: 1000 becomes (1000 + 127) / 128 * 128 = 1024, and 1024
    // stays 1024.
    return (value + multiple - 1) / multiple * multiple;
}

// Width and height of a texture of the mode; false when a side is not
// positive or above the device's limit.
bool TextureSize(const VREyeTextureManager::Settings& settings, int32_t mode, float scale, int32_t& width,
                 int32_t& height)
{
    int64_t w = VREyeSide(settings.eyeTextureWidth, scale);
    const int64_t h = VREyeSide(settings.eyeTextureHeight, scale);
    if (mode == kVRStereoDoubleWide)
    {
        // Padding comes before the doubling, so the second eye also starts at a multiple of 128: a
        // side of 1000 gives 2 x 1024 = 2048, not 2000.
        if ((settings.eyeTextureFlags & kFlagNoPadding) == 0)
            w = PadTo(w, kDoubleWidePadding);
        w *= 2;
    }
    // The comparison is made in 64 bits: the largest native side times 10 is about 2.1e10, which
    // would not survive the narrowing below.
    const int64_t limit = TextureSideLimit();
    if (w <= 0 || h <= 0 || w > limit || h > limit)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}
} // namespace

int32_t VRDepthFormatFromRuntime(int32_t code, bool warn)
{
    switch (code)
    {
    case 0:
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 0;
    default:
        if (warn)
            ORVEX_WARNING("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
        return 2;
    }
}

int32_t VRRequestedStereoMode(int32_t singlePassMode, uint32_t eyeTextureFlags)
{
    switch (singlePassMode)
    {
    case 1:
        return kVRStereoDoubleWide;
    case 2:
        return kVRStereoArray;
    case 3:
        return (eyeTextureFlags & kFlagArrayForMode3) != 0 ? kVRStereoArray : kVRStereoPerEye;
    default:
        return kVRStereoPerEye;
    }
}

int32_t VRRuntimeStereoMode(uint32_t stereoModes, int32_t requested)
{
    if (stereoModes == 0)
        return kVRStereoNone;
    // With modes 5 (per-eye and array), a request of 4 shares bit 4 and gives array; a request of
    // 2 shares nothing and falls back to per-eye.
    const uint32_t shared = stereoModes & static_cast<uint32_t>(requested);
    if (shared != 0)
        return static_cast<int32_t>(shared);
    if ((stereoModes & 1u) != 0)
        return kVRStereoPerEye;
    return static_cast<int32_t>(stereoModes);
}

int64_t VREyeSide(int32_t native, float scale)
{
    // Adding 0.5 before the floor rounds halves up: 1001 at scale 0.5 is 500.5 and gives 501.
    const double side = std::floor(static_cast<double>(native) * static_cast<double>(scale) + 0.5);
    // A NaN, zero or negative product ends here as 0, which TextureSize rejects.
    if (!(side > 0.0))
        return 0;
    // Converting a double beyond the 64-bit range is undefined, so very large values are capped
    // first.
    return side > 9.0e18 ? INT64_MAX : static_cast<int64_t>(side);
}

VREyeTextureManager::~VREyeTextureManager()
{
    Destroy();
}

// Existing textures are left as they are; the new values shape the textures of the next Create.
void VREyeTextureManager::Configure(int32_t requestedMode, bool linear, const Settings& settings)
{
    m_RequestedMode = requestedMode;
    m_Linear = linear ? 1 : 0;
    m_Settings = settings;
}

RenderTexture* VREyeTextureManager::CreateEyeTexture(int32_t mode, int32_t eye, int32_t index, bool runtime,
                                                     RenderTexture*& slot)
{
    int32_t width = 0, height = 0;
    if (!TextureSize(m_Settings, mode, m_Scale, width, height))
        return nullptr;
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemVR, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = m_Settings.eyeTextureColorFormat;
    // With a resolve set the cameras draw into that set and the runtime's texture only receives
    // the finished image, so it gets no depth buffer.
    desc.depthFormat = runtime && m_UsesResolve ? 0 : VRDepthFormatFromRuntime(m_Settings.depthFormat, true);
    desc.antiAliasing = 1;
    desc.vrUsage = mode == kVRStereoPerEye ? 1 : 2;
    desc.flags |= RenderTextureDesc::kEyeTexture;
    if (m_Linear)
        desc.flags |= RenderTextureDesc::kSRGB;
    if ((m_Settings.eyeTextureFlags & kFlagNoVerticalFlip) != 0)
        desc.flags &= ~RenderTextureDesc::kAllowVerticalFlip;
    else
        desc.flags |= RenderTextureDesc::kAllowVerticalFlip;
    if (mode == kVRStereoArray)
    {
        // One slice per eye; the width and height stay those of a single eye.
        desc.dimension = kTexDim2DArray;
        desc.volumeDepth = 2;
    }
    texture->SetHideFlags(kHideFlagsEyeTexture);
    texture->SetRenderTextureDesc(desc);
    char name[64];
    if (mode == kVRStereoPerEye)
        std::snprintf(name, sizeof(name), "RTEyeTexture%s%d", eye == 0 ? "Left" : "Right", index);
    else if (mode == kVRStereoDoubleWide)
        std::snprintf(name, sizeof(name), "RTEyeTextureDoubleWide%d", index);
    else
        std::snprintf(name, sizeof(name), "RTEyeTextureArray%d", index);
    texture->SetName(name);
    texture->AwakeAfterLoad(4);
    // The set holds the texture before its surfaces exist: a graphics
    // thread that makes them asks the device which eye they are.
    slot = texture;
    // Runtime textures keep their eye's identifier and native texture in the
    // eye's slots, so that the back end asks the runtime for their colour
    // surface (VRDevice::CreateEyeRenderSurface).
    RenderTexture::EyeSlots slots;
    if (runtime)
    {
        // Cleared first, so that FindTextureId can't match an identifier left by the same eye of
        // the previous set.
        m_TextureIdSlots[eye] = 0;
        m_NativeTextureSlots[eye] = nullptr;
        slots.textureId = &m_TextureIdSlots[eye];
        slots.nativeTexture = &m_NativeTextureSlots[eye];
    }
    // A zero estimate counts as failure before any surface is requested. Only runtime textures are
    // created with the eye slots.
    if (texture->EstimateMemorySize(1.0f) == 0 ||
        !(runtime ? texture->CreateInternal(nullptr, nullptr, &slots) : texture->Create()))
    {
        // The slot is emptied before the texture is freed, so the set never points at a destroyed
        // object.
        slot = nullptr;
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    return texture;
}

bool VREyeTextureManager::CreateSet(VREyeTextureSet& set, int32_t mode, int32_t index, bool runtime)
{
    set.mode = mode;
    // A runtime that accepts no stereo mode gets empty sets, and that counts as success.
    if (mode == kVRStereoNone)
        return true;
    const int32_t count = mode == kVRStereoPerEye ? 2 : 1;
    bool ok = true;
    for (int32_t eye = 0; eye < count; ++eye)
    {
        // The second eye is still tried when the first fails. Whatever was made stays in the set
        // until Destroy.
        CreateEyeTexture(mode, eye, index, runtime, set.textures[eye]);
        ok = ok && set.textures[eye] != nullptr;
    }
    return ok;
}

// Destroy must run before this is called again: the sets are overwritten here without freeing the
// textures they hold.
bool VREyeTextureManager::Create(float renderScale)
{
    m_Scale = ClampScale(renderScale);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        m_TextureIdSlots[eye] = 0;
        m_NativeTextureSlots[eye] = nullptr;
    }
    const int32_t runtimeMode = VRRuntimeStereoMode(m_Settings.stereoModes, m_RequestedMode);
    // For example, a request for double-wide (2) on a runtime that only takes per-eye (1) needs
    // the resolve set. The flag forces one even when the modes agree.
    m_UsesResolve = runtimeMode != m_RequestedMode || (m_Settings.eyeTextureFlags & kFlagResolveAlways) != 0 ? 1 : 0;
    const int32_t setCount = m_Settings.eyeTextureSetCount > 0 ? m_Settings.eyeTextureSetCount : 0;
    m_Sets.assign(static_cast<size_t>(setCount), VREyeTextureSet());
    bool ok = true;
    const int32_t mode = m_UsesResolve ? runtimeMode : m_RequestedMode;
    for (int32_t i = 0; i < setCount; ++i)
    {
        // Tells FindTextureId which set the identifier slots currently belong to.
        m_CreatingSet = i;
        // CreateSet stands before "&& ok" so that one failed set doesn't stop the later ones from
        // being created.
        ok = CreateSet(m_Sets[static_cast<size_t>(i)], mode, i, true) && ok;
    }
    // Ends the slot lookup; from here on identifiers are found through the finished textures
    // alone.
    m_CreatingSet = -1;
    if (m_UsesResolve)
        ok = CreateSet(m_ResolveSet, m_RequestedMode, 0, false) && ok;
    // Runs even after a partial failure; missing textures are skipped.
    ClearTextures();
    m_RenderSet = nullptr;
    m_RuntimeSet = nullptr;
    return ok;
}

void VREyeTextureManager::ClearTextures()
{
    if (!IsGfxDevice())
        return;
    // The active target is remembered because clearing has to activate every texture in turn; it
    // is restored at the end.
    RenderTexture* previous = GetActiveRenderTexture();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto clearSet = [&](const VREyeTextureSet& set)
    {
        for (RenderTexture* texture : set.textures)
        {
            if (texture == nullptr)
                continue;
            // Activation selects a single slice, so an array texture needs one clear per eye.
            const int32_t slices = texture->GetDimension() == kTexDim2DArray ? texture->GetVolumeDepth() : 1;
            for (int32_t slice = 0; slice < slices; ++slice)
            {
                RenderTexture::SetActive(texture, 0, -1, slice);
                GetGfxDevice().Clear(1 | 2 | 4, black, 1.0f, 0);
            }
        }
    };
    for (const VREyeTextureSet& set : m_Sets)
        clearSet(set);
    clearSet(m_ResolveSet);
    RenderTexture::SetActive(previous);
}

// Also run by the destructor. A repeated call finds nothing and returns 0.
int32_t VREyeTextureManager::Destroy()
{
    int32_t destroyed = 0;
    auto destroySet = [&](VREyeTextureSet& set)
    {
        for (RenderTexture*& texture : set.textures)
        {
            if (texture != nullptr)
            {
                DestroyAndFreeObject(texture);
                ++destroyed;
            }
            texture = nullptr;
        }
        set.surfaces[0] = set.surfaces[1] = nullptr;
    };
    destroySet(m_ResolveSet);
    for (VREyeTextureSet& set : m_Sets)
        destroySet(set);
    m_Sets.clear();
    // Both pointers may refer to elements of the vector just cleared, so they must not outlive it.
    m_RenderSet = nullptr;
    m_RuntimeSet = nullptr;
    return destroyed;
}

void VREyeTextureManager::SelectSets(uint32_t frameIndex)
{
    if (m_Sets.empty())
        return;
    // The sets are used in rotation: with three sets, frame 7 takes set 7 % 3 = 1.
    VREyeTextureSet& set = m_Sets[frameIndex % m_Sets.size()];
    if (m_UsesResolve)
    {
        // The resolve set is the same every frame; only the runtime's destination rotates.
        m_RenderSet = &m_ResolveSet;
        m_RuntimeSet = &set;
    }
    else
    {
        m_RenderSet = &set;
        m_RuntimeSet = nullptr;
    }
}

RenderTexture* VREyeTextureManager::GetEyeTexture(int32_t eye) const
{
    if (m_RenderSet == nullptr)
        return nullptr;
    // Both eyes share the first texture in these modes, whatever eye is asked for.
    if (m_RenderSet->mode == kVRStereoDoubleWide || m_RenderSet->mode == kVRStereoArray)
        return m_RenderSet->textures[0];
    return m_RenderSet->textures[eye == 1 ? 1 : 0];
}

// The outputs are written only on a match. A resolve texture is not found, since it belongs to no
// runtime set.
bool VREyeTextureManager::FindTexture(const RenderTexture* texture, int32_t& set, int32_t& eye) const
{
    for (size_t i = 0; i < m_Sets.size(); ++i)
        for (int32_t e = 0; e < 2; ++e)
            if (texture != nullptr && m_Sets[i].textures[e] == texture)
            {
                set = static_cast<int32_t>(i);
                eye = e;
                return true;
            }
    return false;
}

bool VREyeTextureManager::FindTextureId(int32_t textureId, int32_t& set, int32_t& eye) const
{
    // Zero is the value of an unfilled slot, so it must not match below.
    if (textureId == 0)
        return false;
    for (size_t i = 0; i < m_Sets.size(); ++i)
        for (int32_t e = 0; e < 2; ++e)
            if (m_Sets[i].textures[e] != nullptr && m_Sets[i].textures[e]->GetColorTextureID() == textureId)
            {
                set = static_cast<int32_t>(i);
                eye = e;
                return true;
            }
    if (m_CreatingSet < 0)
        return false;
    // The texture in progress is recognised by its slot, which the creation fills before the
    // texture itself is complete.
    for (int32_t e = 0; e < 2; ++e)
        if (m_TextureIdSlots[e] == textureId)
        {
            set = m_CreatingSet;
            eye = e;
            return true;
        }
    return false;
}

bool VREyeTextureManager::FindSurface(const void* surface, int32_t& set, int32_t& eye) const
{
    for (size_t i = 0; i < m_Sets.size(); ++i)
        for (int32_t e = 0; e < 2; ++e)
            if (surface != nullptr && m_Sets[i].surfaces[e] == surface)
            {
                set = static_cast<int32_t>(i);
                eye = e;
                return true;
            }
    return false;
}

void VREyeTextureManager::RememberSurface(int32_t set, int32_t eye, void* surface)
{
    // Out-of-range sets or eyes are ignored. The pointer is only noted for FindSurface; Destroy
    // drops it without releasing it.
    if (set >= 0 && static_cast<size_t>(set) < m_Sets.size() && (eye == 0 || eye == 1))
        m_Sets[static_cast<size_t>(set)].surfaces[eye] = surface;
}

void VREyeTextureManager::ForgetSurface(int32_t set, int32_t eye)
{
    RememberSurface(set, eye, nullptr);
}

int64_t VREyeTextureManager::EstimateAtScale(float scale) const
{
    // Returns -1 when there is nothing to measure, which keeps that case apart from an estimate of
    // 0.
    if (m_RenderSet == nullptr || m_RenderSet->textures[0] == nullptr)
        return -1;
    return m_RenderSet->textures[0]->EstimateMemorySize(scale);
}
