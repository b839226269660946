// The display side of VideoPlayer: the output texture, the camera hook, the
// material binding of render mode 3 and the quad drawn behind or in front of
// a camera's scene or into a render texture, fitted by the aspect rule.

#include <algorithm>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
// Quad depths: behind the scene (mode 0) and in front of it.
constexpr float kFarPlaneDepth = -100.0f;
// Both depths fit the -1 to 100 range that DrawInto loads: -100 mirrors the far bound and this
// value stops just short of 1, the near bound mirrored. Change the range and the depths together.
constexpr float kNearPlaneDepth = 0.99999899f;
// Colour, depth and stencil.
constexpr uint32_t kClearAll = 7;

// The composite of the output texture over the target: a textured quad at
// `depth` in the unit-square projection, through the decode material's
// composite pass with `alpha` as its opacity (nothing is drawn without it).
void DrawCompositeQuad(Texture& texture, const Rectf& rect, float depth, float alpha)
{
    // The rectangle goes over as two opposite corners, and the texture coordinates 0 to 1 take in
    // the whole frame.
    DrawVideoComposite(&texture, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, depth, 0.0f, 0.0f, 1.0f,
                       1.0f, alpha);
}
} // namespace

Camera* VideoPlayer::GetHookedCamera() const
{
    // Id 0 stands for no hook and skips the lookup. The lookup runs on each call, so a camera
    // destroyed in the meantime is never reached through an old pointer.
    Object* camera = m_HookedCameraID != 0 ? InstanceIDToObject(m_HookedCameraID) : nullptr;
    // The type test guards the cast, since the id map answers with a plain Object.
    return camera != nullptr && camera->IsDerivedFrom(Camera::GetTypeStatic()) ? static_cast<Camera*>(camera)
                                                                               : nullptr;
}

Material* VideoPlayer::GetBoundMaterial() const
{
    // Works like GetHookedCamera: a destroyed material gives null, which UpdateMaterialTarget
    // accepts when it unbinds.
    Object* material = m_BoundMaterialID != 0 ? InstanceIDToObject(m_BoundMaterialID) : nullptr;
    return material != nullptr && material->IsDerivedFrom(Material::GetTypeStatic())
               ? static_cast<Material*>(material)
               : nullptr;
}

void VideoPlayer::ReleaseTexture()
{
    if (m_Texture == nullptr)
        return;
    Texture* texture = m_Texture;
    // Cleared before the texture is let go, so that each path below leaves the player without a
    // pointer to it.
    m_Texture = nullptr;
    // Gone already when the object world or the pool was cleaned up first.
    if (InstanceIDToObject(m_TextureID) != texture)
    {
        // The old pointer was only compared, not dereferenced, because the object behind it may no
        // longer exist.
        m_TextureIsTemporary = false;
        return;
    }
    // A pooled buffer has to go back to the pool, while the Texture2D belongs to the player and is
    // destroyed. The flag must therefore still describe this texture here and is reset only
    // afterwards.
    if (m_TextureIsTemporary)
        GetRenderBufferManager().ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
    else
        DestroyAndFreeObject(texture);
    m_TextureIsTemporary = false;
}

// Takes a pooled render texture for GPU conversion or creates a Texture2D for CPU conversion,
// sized like the video. It can leave m_Texture null, so callers have to test for that.
void VideoPlayer::EnsureTexture()
{
    if (!IsActiveAndEnabled())
        return;
    // A source value other than 0 or 1 counts as no source, even if a clip or a URL is stored.
    const bool hasSource = (m_DataSource == 0 && GetClip() != nullptr) || (m_DataSource == 1 && !m_Url.empty());
    if (!hasSource || m_Playback == nullptr || m_Playback->GetWidth() == 0 || m_Playback->GetHeight() == 0)
        return;
    const int32_t width = int32_t(m_Playback->GetWidth());
    const int32_t height = int32_t(m_Playback->GetHeight());
    if (m_GpuConversion)
    {
        // This path exchanges the buffer on every call, so m_Texture may change. A material bound
        // to the old one needs UpdateMaterialTarget afterwards.
        ReleaseTexture();
        RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(width, height, 0, 0);
        // Point sampling, as for the Texture2D below (the pool resets the
        // settings when it hands the texture out again).
        if (texture != nullptr)
            texture->SetFilterMode(0);
        m_Texture = texture;
        m_TextureIsTemporary = texture != nullptr;
        // ReleaseTexture looks this id up to learn whether the texture still exists.
        m_TextureID = m_Texture != nullptr ? m_Texture->GetInstanceID() : 0;
        return;
    }
    // Unlike the pooled path, an existing Texture2D is kept, so a second call costs nothing.
    // ReleaseTexture has to run before another one is made.
    if (m_Texture != nullptr)
        return;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->SetHideFlags(kHideAndDontSave);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1))
    {
        // The members are not set yet, so m_Texture stays null and a later call tries again.
        DestroyAndFreeObject(texture);
        return;
    }
    // Point sampling: the composite quad shows the frame texel for texel at
    // the video's own size (the device's immediate quad samples a bilinear
    // texture off the texel centres, blurring each edge).
    texture->SetFilterMode(0);
    m_Texture = texture;
    m_TextureIsTemporary = false;
    m_TextureID = texture->GetInstanceID();
}

// Removes the old hook first, then adds one for the two camera modes. Any other mode, or a missing
// target camera, just leaves the player unhooked.
void VideoPlayer::UpdateCameraHook(int32_t mode)
{
    if (Camera* previous = GetHookedCamera())
        previous->RemoveRenderCallback(&VideoPlayer::CameraDrawCallback, this, m_HookedStage);
    // Reset ahead of the early returns, so the members never describe a hook that was removed.
    m_HookedCameraID = 0;
    m_HookedStage = kVideoNoCameraHook;
    if (mode != kVideoRenderCameraFarPlane && mode != kVideoRenderCameraNearPlane)
        return;
    Camera* camera = GetTargetCamera();
    if (camera == nullptr)
        return;
    int32_t stage = 0;
    if (mode == kVideoRenderCameraNearPlane)
    {
        const int32_t alphaMode = m_Playback != nullptr ? m_Playback->GetAlphaMode() : 0;
        // Stage 2 is for a picture that may let the scene show through, stage 1 for the rest. With
        // alpha 0.5 the result is 2; with alpha 1 and alpha mode 0 it is 1. The choice is made
        // only here, so a changed alpha needs another call to move the hook.
        stage = m_TargetCameraAlpha < 1.0f || alphaMode == 1 || alphaMode == 3 ? 2 : 1;
    }
    camera->AddRenderCallback(&VideoPlayer::CameraDrawCallback, this, stage);
    m_HookedCameraID = camera->GetInstanceID();
    m_HookedStage = stage;
}

void VideoPlayer::UpdateMaterialTarget(int32_t mode)
{
    // The old binding goes first, whatever the new mode, so a call without a texture or with
    // another mode serves as a plain unbind.
    if (m_BoundProperty != -1)
    {
        if (Material* material = GetBoundMaterial())
            material->SetTexture(m_BoundProperty, nullptr);
        m_BoundMaterialID = 0;
        m_BoundProperty = -1;
    }
    if (m_Texture == nullptr || mode != kVideoRenderMaterialOverride)
        return;
    Renderer* renderer = GetTargetMaterialRenderer();
    if (renderer == nullptr)
        return;
    Material* material = nullptr;
    // Stops at the first match. An empty name accepts the first slot that holds a material.
    for (int32_t i = 0; i < renderer->GetMaterialCount() && material == nullptr; ++i)
    {
        Object* candidate = renderer->GetMaterial(i).Resolve();
        if (candidate == nullptr || !candidate->IsDerivedFrom(Material::GetTypeStatic()))
            continue;
        if (m_TargetMaterialName.empty() || m_TargetMaterialName == candidate->GetName())
            material = static_cast<Material*>(candidate);
    }
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const SerializedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return;
    // -1 means not found, the same value m_BoundProperty uses for no binding.
    int32_t property = -1;
    for (const SerializedProperty& candidate : parsed->m_PropInfo.m_Props)
    {
        if (candidate.m_Type != kSerializedPropertyTexture)
            continue;
        // An empty property name takes the first texture property in the shader's list.
        if (m_TargetMaterialProperty.empty() || m_TargetMaterialProperty == candidate.m_Name)
        {
            property = InternShaderPropertyName(candidate.m_Name.c_str());
            break;
        }
    }
    if (property == -1)
        return;
    // Sets the size and texel size with the texture and refreshes the
    // material's hash and cached passes.
    material->SetTexture(property, m_Texture);
    // Stored only after a successful bind, so the next call clears exactly this property on this
    // material.
    m_BoundMaterialID = material->GetInstanceID();
    m_BoundProperty = property;
}

// Works in pixels, then divides by the target size. For a 640 x 480 video in a 1920 x 1080 target,
// rule 3 compares 1.33 with 1.78 and fits by height: 1440 x 1080, giving x 0.125, y 0, width 0.75,
// height 1.
Rectf VideoPlayer::ComputeAspectRect(int32_t rule, float targetWidth, float targetHeight, float videoWidth,
                                     float videoHeight)
{
    const float w = videoWidth;
    // At least 1, so the divisions by h below are defined for a video without a height.
    const float h = std::max(videoHeight, 1.0f);
    const float W = targetWidth;
    const float H = targetHeight;
    float width = W;
    float height = H;
    const auto byHeight = [&]()
    {
        height = H;
        width = w * H / h;
    };
    const auto byWidth = [&]()
    {
        width = W;
        height = h * W / std::max(w, 1.0f);
    };
    switch (rule)
    {
    case 0:
        width = w;
        height = h;
        break;
    case 1:
        byHeight();
        break;
    case 2:
        byWidth();
        break;
    case 3:
        if (w / h > W / std::max(H, 1.0f))
            byWidth();
        else
            byHeight();
        break;
    case 4:
        // The opposite test to rule 3, so the video covers the target and may overhang it. The
        // same example fits by width to 1920 x 1440, giving y about -0.167 and height about 1.333.
        if (w / h < W / std::max(H, 1.0f))
            byWidth();
        else
            byHeight();
        break;
    default:
        break;
    }
    // A target without extent gives zeros instead of a division by zero.
    const float x = W > 0.0f ? (W / 2.0f - width / 2.0f) / W : 0.0f;
    const float y = H > 0.0f ? (H / 2.0f - height / 2.0f) / H : 0.0f;
    return Rectf(x, y, W > 0.0f ? width / W : 0.0f, H > 0.0f ? height / H : 0.0f);
}

void VideoPlayer::DrawInto(const Rectf& target)
{
    const int32_t mode = m_RenderMode;
    if (m_Playback == nullptr ||
        (mode != kVideoRenderCameraFarPlane && mode != kVideoRenderCameraNearPlane && mode != kVideoRenderTexture))
        return;
    // Read before SetActive below replaces it, so it can be put back at the end.
    RenderTexture* previous = GetActiveRenderTexture();
    RenderTexture* texture = mode == kVideoRenderTexture ? GetTargetTexture() : nullptr;
    Rectf area = target;
    if (texture != nullptr)
    {
        area = Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
        RenderTexture::SetActive(texture);
    }
    // The inner block ends the matrix scope before the previous target is made active again.
    GfxDevice& device = GetGfxDevice();
    {
        GfxDeviceMatricesScope matrices(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        DrawFrame(area, device);
    }
    if (texture != nullptr)
        RenderTexture::SetActive(previous);
}

void VideoPlayer::DrawIntoActiveTexture(RenderTexture& texture)
{
    // DrawFrame reads the playback's size without a null test of its own, so both of its callers
    // check first.
    if (m_Playback == nullptr || m_RenderMode != kVideoRenderTexture)
        return;
    DrawFrame(Rectf(0.0f, 0.0f, float(texture.GetWidth()), float(texture.GetHeight())), GetGfxDevice());
}

void VideoPlayer::DrawFrame(const Rectf& area, GfxDevice& device)
{
    const int32_t mode = m_RenderMode;
    // Returns before the clear, so a player that is not prepared leaves the target's contents as
    // they were.
    if (!IsPrepared() || m_Texture == nullptr)
        return;
    // The rectangle changes only with the rule, the target's or the video's
    // size: it is computed again only then.
    const float inputs[5] = {float(m_AspectRatio), area.width, area.height, float(m_Playback->GetWidth()),
                             float(m_Playback->GetHeight())};
    // The stored inputs start at -1, which no video size matches, so the first draw always
    // computes the rectangle.
    if (!std::equal(inputs, inputs + 5, m_AspectInputs))
    {
        m_AspectRect = ComputeAspectRect(m_AspectRatio, area.width, area.height, inputs[3], inputs[4]);
        std::copy(inputs, inputs + 5, m_AspectInputs);
    }
    const Rectf& rect = m_AspectRect;
    if (mode == kVideoRenderTexture)
    {
        // The fitted rectangle may leave bars, which become transparent black. The camera modes
        // skip the clear because it would wipe the scene.
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearAll, clear, 1.0f, 0);
    }
    DrawCompositeQuad(*m_Texture, rect, mode == kVideoRenderCameraFarPlane ? kFarPlaneDepth : kNearPlaneDepth,
                      m_TargetCameraAlpha);
}

void VideoPlayer::CameraDrawCallback(Camera& camera, void* user)
{
    // The pointer is the `this` that UpdateCameraHook registered, so the hook must be removed
    // before the player is destroyed.
    VideoPlayer& player = *static_cast<VideoPlayer*>(user);
    // Tested on each call, since the hook itself does not depend on the player being enabled or on
    // play mode.
    if (!player.IsActiveAndEnabled() || !IsPlayModeActive())
        return;
    player.DrawInto(camera.GetRenderTargetRect());
}
