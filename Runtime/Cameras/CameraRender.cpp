// Rendering one culled camera: the pre-render messages, the depth textures,
// the camera's target, viewport, matrices and built-in shader values, the
// render loop, the after-render steps and the clean-up; the camera's clear
// and skybox steps that the render loops call; pixel-space helpers. With a
// scriptable render pipeline active the camera goes to the managed pipeline
// in place of the render loop and its after-render drawing
// (ScriptableRenderContext.h).
//
// Not here yet (their subsystems come later): the
// renderer scene's per-render preparation, the depth passes of the render
// loop, halos, flares, the GUI layer, the realtime GI debug view and
// command-buffer lists (events only reach the event hook).

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/FlareManager.h"
#include "Runtime/Cameras/GUILayer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Halo.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;
constexpr uint32_t kClearAll = kClearColor | kClearDepth | kClearStencil;
// The hide flag the destroy calls refuse: scripts cannot destroy the camera
// from its pre-render messages.
constexpr uint32_t kHideFlagDontDestroy = kHideAndDontSaveOrDestroy & ~kHideAndDontSave;
constexpr int32_t kRTFormatARGB32 = 0;
constexpr int32_t kRTFormatDepth = 1;
constexpr int32_t kDepth24Stencil = 2;
// Tested as a group where the question is just whether both eyes are drawn in one pass, whichever
// way the device does it.
constexpr uint32_t kStereoFlags =
    kRenderFlagSinglePassStereo | kRenderFlagStereoInstancing | kRenderFlagStereoMultiview;

int32_t Name(const char* text)
{
    return FastPropertyName(text).index;
}

// A keyword for which the map returns a negative index is skipped silently, so callers need not
// check for it.
void SetKeyword(ShadingContext& context, const char* keyword, bool enabled)
{
    const int32_t index = ShaderKeywordMap::Create(keyword);
    if (index < 0)
        return;
    if (enabled)
        context.keywords.Enable(index);
    else
        context.keywords.Disable(index);
}

// Built-in names go to the device's built-in values, the others into the
// pass context.
void SetVector(ShadingContext& context, const char* name, const Vector4f& value)
{
    const int32_t id = Name(name);
    if (IsVectorBuiltinPropertyId(id))
    {
        // A built-in id whose index lies outside the device's array is dropped here and does not
        // fall through to the pass context. The return below keeps built-in names out of the
        // context's own values.
        const int32_t index = BuiltinPropertyIndex(id);
        if (index >= 0 && index < kBuiltinVectorCount)
            GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
        return;
    }
    context.values.SetVector(id, value);
}

void SetMatrix(ShadingContext& context, const char* name, const Matrix4x4f& value)
{
    // Same routing as SetVector, with the matrix array and its own bound.
    const int32_t id = Name(name);
    if (IsMatrixBuiltinPropertyId(id))
    {
        const int32_t index = BuiltinPropertyIndex(id);
        if (index >= 0 && index < kBuiltinMatrixCount)
            GetGfxDevice().GetBuiltinParamValues().matrices[index] = value;
        return;
    }
    context.values.SetMatrix(id, value);
}

// Mirrors a view matrix with a z scale of -1. The shader-side world-to-camera matrices are built
// this way, while the device is given the unflipped view; mixing the two up would turn view depth
// around.
Matrix4x4f FlipZ(const Matrix4x4f& view)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f out;
    MultiplyMatrices4x4(&scale, &view, &out);
    return out;
}

// Viewports and scissors go to the device on whole pixels, so a fractional camera rect is rounded
// in one place and clears cover the same pixels as the drawing.
Rectf WholePixels(const Rectf& rect)
{
    const RectInt r = RectfRoundToRectInt(rect);
    return Rectf(float(r.x), float(r.y), float(r.width), float(r.height));
}

void RunEvent(Camera& camera, int32_t event)
{
    ExecuteCameraEvent(camera, event);
}

// The result is a valid reference in each case: built-in defaults stand in when there are no
// settings or the current index is out of range. The sign is tested before the cast, since -1 as
// unsigned would be a huge index.
const QualitySetting& ActiveQualityLevel()
{
    static const QualitySetting kDefaults;
    const QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr || quality->m_CurrentQuality < 0 ||
        uint32_t(quality->m_CurrentQuality) >= quality->m_QualitySettings.size())
        return kDefaults;
    return quality->m_QualitySettings[uint32_t(quality->m_CurrentQuality)];
}

void SendCameraMessage(Camera& camera, const ScriptMessageId& message)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr || message.GetMessageIndex() < 0)
        return;
    MessageData data;
    gameObject->SendMessageAny(message, data);
}

// A temporary of the camera's size for one of its depth textures; null when
// the camera has no pixels or the pool made none.
RenderTexture* TakeCameraTexture(const Camera& camera, int32_t colorFormat, uint32_t renderFlags, const char* name)
{
    const RectInt rect = camera.GetRenderRectangle();
    if (rect.width <= 0 || rect.height <= 0)
        return nullptr;
    // Instanced stereo draws into an array texture with two slices, one per eye. The other modes
    // get a plain texture with a depth of 1.
    const bool array = (renderFlags & kRenderFlagStereoInstancing) != 0;
    // A VR device chooses the depth format of its cameras' depth buffers.
    const VRDeviceQueries* vr = GetCameraServices().vr;
    const int32_t depthFormat =
        vr != nullptr && vr->getDepthBufferFormat != nullptr ? vr->getDepthBufferFormat() : kDepth24Stencil;
    // The texture is on loan from the pool. The camera keeps it in a member and hands it back
    // through ReleaseCameraTexture.
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithFlags(
        rect.width, rect.height, depthFormat, colorFormat, array ? kRTFlag2DArray : 0u, array ? 2 : 1, 0,
        GetRenderBufferManager().GetDefaultVRUsage(), 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    return texture;
}

// Takes the pointer by reference and nulls it, so a second release does nothing and later null
// tests see that the texture is gone.
void ReleaseCameraTexture(RenderTexture*& texture)
{
    if (texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
    texture = nullptr;
}
} // namespace

// --- Camera::Render ----------------------------------------------------------

void Camera::Render(CullResults& results, ShadingContext& context, uint32_t renderFlags,
                    CameraRenderLoopCallback callback, const CameraRenderMatrices* matrices)
{
    // This exit comes before m_Rendering is set and before callbacks run, so an invalid camera or
    // results that were not culled leave no state to undo.
    if (!IsValidToRender() || !results.culled)
        return;
    // Messages and callbacks further down run foreign code that may ask this same camera to
    // render. A nested render would replace the targets, depth textures and loop context still in
    // use, so it is refused with a warning.
    if (m_Rendering)
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Attempting to render from a camera that is currently rendering. Create a copy of the "
                          "camera (Camera.CopyFrom) if you wish to do this.");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // Set before the first callback, so that the test above already catches a render started from
    // the pre-render callbacks.
    m_Rendering = true;
    GetGlobalCallbacks().cameraPreRender.Invoke(this);

    if ((renderFlags & kRenderFlagNoMessages) == 0)
    {
        RendererScene& scene = GetRendererScene();
        // Culling is already done when these scripts run, so changes to the renderer scene are
        // held off until the matching call below; the cull results must still fit the scene.
        scene.SetPreventAddRemove(true);
        // The flags are saved so that the end of this block can tell a bit added here from one the
        // camera already had.
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | kHideFlagDontDestroy);
        // Remembered to notice a script that swaps the target in OnPreRender. The new texture is
        // then created if needed and bound at once.
        RenderTexture* const active = m_ActiveTexture;
        SendCameraMessage(*this, kOnPreRender);
        if (m_ActiveTexture != active)
        {
            if (m_ActiveTexture != nullptr && !m_ActiveTexture->IsCreated())
                m_ActiveTexture->Create();
            BindRenderTargets();
        }
        if (const auto fire = GetCameraScriptHooks().fireOnPreRender)
            fire(*this);
        // Just the bit added above is taken off, and from the current flags rather than the saved
        // ones, so other hide flags that a script changed in the meantime survive.
        if ((hideFlags & kHideFlagDontDestroy) == 0)
            SetHideFlags(GetHideFlags() & ~kHideFlagDontDestroy);
        scene.SetPreventAddRemove(false);
    }

    // The scripts may have changed the camera, so the validity test at the top no longer proves
    // anything.
    if (!IsValidToRender())
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "After executing OnPreRender callback Camera is no longer valid to render.");
        // The flag must drop on this exit too, or later renders of this camera would be refused as
        // still rendering.
        m_Rendering = false;
        return;
    }

    PrepareRendererSceneForRender();
    RenderSceneData& data = results.PrepareRenderSceneData();
    // Taken after the pre-render messages, so a camera moved by a script is drawn from its new
    // place. Matrices given by the caller win for the main drawing; the depth texture passes use
    // the camera's own.
    const CameraRenderMatrices cameraMatrices = matrices != nullptr ? *matrices : GetCameraMatrices();
    m_ActiveTexture = GetTargetTexture();

    // Read once, so a script that switches the camera on or off while it draws cannot make the two
    // later tests disagree.
    const bool explicitOrEnabled = (renderFlags & kRenderFlagExplicitRender) != 0 || GetEnabled();
    // The managed pipeline stands in for the depth textures, the render loop, the post-render
    // messages, halos, flares and image effects. The GUI layer, the last event and the clean-up
    // further down run either way.
    if (IsScriptableRenderPipelineActive())
    {
        // The managed pipeline draws the camera; a camera of type 4 draws
        // nothing while a pipeline is active.
        if (m_Runtime.cameraType != 4)
        {
            Camera* self = this;
            RenderWithScriptablePipeline(&self, 1);
        }
    }
    else
    {
        // Depth textures come first because drawing them makes their own textures active and loads
        // the camera's own matrices. SetupCameraProperties below then loads the matrices chosen
        // above and, if the flags ask for it, binds the real target.
        SetupRenderState(results, data, renderFlags);
        // Within a stack the camera draws into the stack's target. This must precede
        // SetupCameraProperties, which reads m_ActiveTexture for the HDR keyword and for the
        // target it binds.
        if (CameraStackState* stack = GetRenderManager().GetCurrentCameraStack())
            m_ActiveTexture = stack->GetRenderTarget();
        SetupCameraProperties(context, cameraMatrices, renderFlags);
        DoRender(results, data, renderFlags, callback);
        // Scripts that draw after each camera's scene ("OnRenderObject").
        if ((renderFlags & kRenderFlagNoMessages) == 0)
            GetRenderManager().InvokeOnRenderObject();

        if (explicitOrEnabled)
        {
            // PostRender, at the end of DoRender, has switched stereo off, so it is set up again
            // for halos, flares and image effects.
            SetupStereoMatrices(device, context, renderFlags);
            if (results.replacement.shader == nullptr)
                RenderHalosAndFlares(results, context, renderFlags);
            RenderImageEffects(*m_RenderLoop, false);
            ResetStereoKeywords(device, context, renderFlags);
        }
    }

    // The camera goes back from the stack's target to its own, and stops counting as rendering,
    // before the GUI layer and the last event.
    m_ActiveTexture = GetTargetTexture();
    m_Rendering = false;

    if (explicitOrEnabled)
    {
        if ((renderFlags & kRenderFlagNoMessages) == 0)
        {
            SetupStereoMatrices(device, context, renderFlags);
            RenderGUILayer(context, renderFlags);
            ResetStereoKeywords(device, context, renderFlags);
        }
        // The last event gets an empty queue of its own, not the one that the two-argument
        // ExecuteCameraEvent would look up in the loop context.
        RenderNodeQueue empty(kMemTempAlloc);
        ExecuteCameraEvent(*this, kCameraEventAfterEverything, empty);
    }

    // Syncing comes before the clean-up gives back the textures, shadow map cache and loop context
    // that this render used.
    results.SyncJobs();
    CleanupAfterRender(&results);
}

// Renders with the global shading context and does nothing without one. The null callback makes
// DoRender pick DefaultRenderLoopCallback.
void Camera::Render(CullResults& results, uint32_t renderFlags)
{
    if (ShadingContext* context = ShadingContext::GetGlobal())
        Render(results, *context, renderFlags, nullptr);
}

void Camera::DoRender(CullResults& results, RenderSceneData& data, uint32_t renderFlags,
                      CameraRenderLoopCallback callback)
{
    // Validity is asked again because the depth passes ran camera events in the meantime. On this
    // exit no loop context is made and PostRender is skipped.
    if (!IsValidToRender())
        return;
    // Paired with ReleaseContext in CleanupAfterRender. Events run from here on can find this
    // render's node queue through the context; the depth texture events, which ran earlier, could
    // not count on it.
    RenderLoop::CreateContext(*this, data, *m_RenderLoop);
    if (ShadingContext* context = ShadingContext::GetGlobal())
        SetupStereoMatrices(GetGfxDevice(), *context, renderFlags);

    // Clear flags 3 and 4 leave the colour as it is, so the first camera of such a stack needs the
    // earlier picture put into the stack's target before it draws. Later cameras simply draw over
    // what the first one left.
    const CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack != nullptr &&
        (stack->targetMode == kStackTargetIntermediate || stack->targetMode == kStackTargetStereo) &&
        stack->firstCamera == this && (m_Settings.clearFlags == 3 || m_Settings.clearFlags == 4))
        CopyStackTargetIntoCamera();

    (callback != nullptr ? callback : &DefaultRenderLoopCallback)(*this, results.sceneParams.renderingPath, results);
    // Runs after a custom callback as well as the default loop, so a callback need not send
    // messages or switch stereo off itself.
    PostRender(renderFlags);
}

// Ends the camera's scene drawing: scripts are told first, while the stereo state of the loop is
// still in place, and the device is brought back to a neutral state after them.
void Camera::PostRender(uint32_t renderFlags)
{
    if ((renderFlags & kRenderFlagNoMessages) == 0)
    {
        SendCameraMessage(*this, kOnPostRender);
        if (const auto fire = GetCameraScriptHooks().fireOnPostRender)
            fire(*this);
    }
    // The realtime lighting debug view, for an explicit render or an
    // enabled camera.
    if ((renderFlags & kRenderFlagExplicitRender) != 0 || GetEnabled())
        if (GIModuleInterface* gi = GetGIModuleInterface(); gi != nullptr && gi->HasGIDebugVisualisation())
            gi->GetGIDebugVisualisation(*this);
    GfxDevice& device = GetGfxDevice();
    // The keywords live in the shading context. Without one there are none to turn off, and just
    // the device's mode is dropped.
    if (device.GetSinglePassStereo() != 0)
    {
        if (ShadingContext* context = ShadingContext::GetGlobal())
            ResetStereoKeywords(device, *context, renderFlags);
        else
            device.SetSinglePassStereo(0);
    }
    // Shaders whose variants turned out unsupported in this render.
    Shader::ProcessUnsupportedShaders();
    // What a mirrored renderer left would flip the faces of later passes.
    device.SetRasterFlag(false);
}

// Gives back what one render borrowed, in the camera and in the lights it saw. With null results
// the lights are skipped and the camera's own things are still released.
void Camera::CleanupAfterRender(CullResults* results)
{
    // What the command buffers of this render took: the camera's and those
    // of every light it saw.
    m_CommandBuffers->ReleaseTempResources();
    // Lights are looked up again by instance id, not held by pointer, because scripts ran during
    // the render; one that no longer resolves is skipped.
    if (results != nullptr)
        for (const VisibleLightEntry& entry : results->visibleLights.entries)
            if (entry.lightData != nullptr)
                if (Light* light = PPtr<Light>::FromInstanceID(entry.lightData->m_OwnerInstanceID).Resolve())
                    light->GetCommandBufferList().ReleaseTempResources();
    RenderLoop::ReleaseContext(*m_RenderLoop);
    ReleaseShadowMapCache(*m_ShadowMapCache);
    // The depth textures live from SetupRenderState to this point. A pointer to one kept past the
    // render would refer to a texture that is back in the pool.
    ReleaseCameraTexture(m_DepthTexture);
    ReleaseCameraTexture(m_DepthNormalsTexture);
}

void DefaultRenderLoopCallback(Camera& camera, int32_t renderingPath, CullResults& results)
{
    DoRenderLoop(camera.GetRenderLoop(), renderingPath, results, camera.GetShadowMapCache(), false);
}

// --- Depth textures --------------------------------------------------------------

namespace
{
// No replacement shader, or one whose active sub-shader casts shadows.
bool ReplacementKeepsShadows(const ShaderReplacement& replacement)
{
    if (replacement.shader == nullptr)
        return true;
    // A replacement shader without a runtime part or without sub-shaders counts as casting no
    // shadows, so it does not bring on the depth pass for screen-space shadows.
    const RuntimeShader* runtime = replacement.shader->GetRuntimeShader();
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 && runtime->GetActiveSubShader().castsShadows;
}

bool AnyVisibleLightHasShadows(const VisibleLights& lights)
{
    for (const VisibleLightEntry& entry : lights.entries)
        if (entry.lightData != nullptr && entry.lightData->m_Shadows.type != 0)
            return true;
    return false;
}
} // namespace

// Works out which depth textures the camera needs and renders them. It starts from the modes set
// on the camera, adds or removes bits by rendering path and shadows, and draws what is left. For
// example, a forward camera with no mode set still gets a depth texture when a visible light has
// cascaded shadows, while a deferred one on a device that reads g-buffer depth gets neither
// texture.
void Camera::SetupRenderState(CullResults& results, RenderSceneData& data, uint32_t renderFlags)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    // Off first, so that the setting of a camera drawn earlier does not carry over. It goes on
    // again below once there is depth for particles to read.
    if (context != nullptr)
        SetKeyword(*context, "SOFTPARTICLES_ON", false);
    const bool softParticles = !m_Settings.orthographic && ActiveQualityLevel().softParticles;
    uint32_t modes = m_Runtime.depthTextureMode;
    const int32_t path = CalculateRenderingPath();
    const bool deferred = path == 2 || path == 3;
    // Deferred paths must decide here: with readable g-buffer depth no depth bit remains, and the
    // early return below would skip the later switch.
    if (softParticles && deferred && context != nullptr)
        SetKeyword(*context, "SOFTPARTICLES_ON", true);
    const bool gbufferDepth = GetGraphicsCaps().readsGBufferDepth;
    if (deferred && !gbufferDepth)
        modes |= kDepthTextureDepth;
    // A forward camera's directional shadows in cascades are collected in
    // screen space from its depth texture.
    if (!deferred && TierUsesCascadedShadowMaps() && ReplacementKeepsShadows(results.replacement) &&
        AnyVisibleLightHasShadows(results.visibleLights) && ScreenSpaceShadowsAvailable())
        modes |= kDepthTextureDepth;
    // The g-buffer already holds depth, so a separate pass would draw the scene again for nothing.
    // This takes out the bit even when the camera's own mode asked for it.
    if (deferred && gbufferDepth)
        modes &= ~kDepthTextureDepth;
    if (deferred)
        modes &= ~kDepthTextureDepthNormals;
    // Other bits of the mode ask for no pass here, so they must not keep the test below from
    // returning early.
    const uint32_t depthModes = modes & (kDepthTextureDepth | kDepthTextureDepthNormals);
    if (depthModes == 0 || !GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender() ||
        context == nullptr)
        return;
    // Soft particles do not request a depth texture themselves. A forward camera gets them just
    // when something else has already caused one to be drawn.
    if (softParticles && (depthModes & kDepthTextureDepth) != 0)
        SetKeyword(*context, "SOFTPARTICLES_ON", true);
    if ((depthModes & kDepthTextureDepth) != 0)
        RenderDepthTexture(results, data, *context, renderFlags);
    if ((depthModes & kDepthTextureDepthNormals) != 0)
        RenderDepthNormalsTexture(results, data, *context, renderFlags);
    // The passes left their own texture active. On the OpenGL renderers the camera's target is
    // made active again straight away, and just when a texture was in fact made.
    const int32_t renderer = GetGfxDevice().GetRenderer();
    const bool rendered = m_DepthTexture != nullptr || m_DepthNormalsTexture != nullptr;
    if (rendered && (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                     renderer == kGfxRendererOpenGLCore))
        RenderTexture::SetActive(m_ActiveTexture);
}

void Camera::RenderDepthTexture(CullResults& results, RenderSceneData& data, ShadingContext& context,
                                uint32_t renderFlags)
{
    // The old texture goes back before a new one is taken, so the camera holds at most one depth
    // texture. If the pool gives none, the member stays null and SetupRenderState sees that
    // nothing was rendered.
    ReleaseCameraTexture(m_DepthTexture);
    m_DepthTexture = TakeCameraTexture(*this, kRTFormatDepth, renderFlags, "Camera DepthTexture");
    if (m_DepthTexture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Must precede the clear, which works on the active target. Depth is cleared to 1, and colour,
    // depth and stencil go together.
    RenderTexture::SetActive(m_DepthTexture);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(kClearAll, white, 1.0f, 0);
    // Flags of 0 keep this call from binding the camera's own target over the depth texture just
    // made active. Stereo then follows separately with the real flags.
    SetupCameraProperties(context, GetCameraMatrices(), 0);
    SetupStereoMatrices(device, context, renderFlags);
    RunEvent(*this, kCameraEventBeforeDepthTexture);
    RenderDepthPassForQueue(data, results.replacement, false, context);
    ResetStereoKeywords(device, context, renderFlags);
    device.SetRasterFlag(false);
    // Both names are set before the after-event, so its command buffers can already sample the
    // finished texture.
    SetRenderTextureGlobalShaderProperty(*m_DepthTexture, Name("_CameraDepthTexture"), context);
    SetRenderTextureGlobalShaderProperty(*m_DepthTexture, Name("_LastCameraDepthTexture"), context);
    RunEvent(*this, kCameraEventAfterDepthTexture);
}

void Camera::RenderDepthNormalsTexture(CullResults& results, RenderSceneData& data, ShadingContext& context,
                                       uint32_t renderFlags)
{
    (void)results;
    const GraphicsSettings* settings = GetGraphicsSettings();
    // A mode of 0 or an unset shader turns the pass off before a texture is taken from the pool.
    if (settings == nullptr || settings->m_DepthNormals.m_Mode == 0 || settings->m_DepthNormals.m_Shader.IsNull())
        return;
    // A reference that is set may still resolve to null. The scene pass is then skipped, but the
    // texture is cleared and published all the same, so shaders read the clear colour.
    Shader* depthNormalsShader = settings->m_DepthNormals.m_Shader.Resolve();
    ReleaseCameraTexture(m_DepthNormalsTexture);
    m_DepthNormalsTexture = TakeCameraTexture(*this, kRTFormatARGB32, renderFlags, "Camera DepthNormalsTexture");
    if (m_DepthNormalsTexture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(m_DepthNormalsTexture);
    const float normalUp[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device.Clear(kClearAll, normalUp, 1.0f, 0);
    // As in the depth pass, flags of 0 leave the texture made active above in place.
    SetupCameraProperties(context, GetCameraMatrices(), 0);
    SetupStereoMatrices(device, context, renderFlags);
    RunEvent(*this, kCameraEventBeforeDepthNormalsTexture);
    // The scene with the depth-normals shader replacing each material's by its
    // "RenderType" tag.
    if (depthNormalsShader != nullptr)
        RenderReplacementPassForQueue(data, depthNormalsShader, "RenderType", context);
    ResetStereoKeywords(device, context, renderFlags);
    device.SetRasterFlag(false);
    SetRenderTextureGlobalShaderProperty(*m_DepthNormalsTexture, Name("_CameraDepthNormalsTexture"), context);
    SetRenderTextureGlobalShaderProperty(*m_DepthNormalsTexture, Name("_LastCameraDepthNormalsTexture"), context);
    RunEvent(*this, kCameraEventAfterDepthNormalsTexture);
}

// --- Camera properties -----------------------------------------------------------

CameraRenderMatrices Camera::GetCameraMatrices() const
{
    CameraRenderMatrices matrices;
    matrices.view = GetWorldToCameraMatrix();
    // This is the projection that ApplyMatricesToDevice calls jittered, so the main drawing and
    // both depth passes share the same jitter and their pixels line up.
    matrices.projection = GetProjectionMatrix();
    return matrices;
}

void Camera::SetCameraShaderProps(ShadingContext& context, uint32_t renderFlags)
{
    SetupCameraProperties(context, GetCameraMatrices(), renderFlags);
}

// Loads a camera into the device and the shading context. The steps build on one another:
// m_ActiveTexture decides the HDR keyword, the target comes before its viewport, and the matrices
// come before the shader values. It draws nothing, so it can be repeated whenever another pass has
// changed the state.
void Camera::SetupCameraProperties(ShadingContext& context, const CameraRenderMatrices& matrices, uint32_t renderFlags)
{
    // Temporaries made meanwhile follow the flags' stereo; the pool's usage
    // is put back as it was (an image-effect stage keeps its own for its
    // whole duration).
    RenderBufferManager& pool = GetRenderBufferManager();
    const int32_t usage = pool.GetDefaultVRUsage();
    pool.SetDefaultVRUsage((renderFlags & kStereoFlags) != 0 ? 2 : 0);
    // With no active texture the camera counts as not HDR, and the keyword is turned off rather
    // than left from the camera before.
    m_RenderingHDR = m_ActiveTexture != nullptr && IsFloatRenderTextureFormat(m_ActiveTexture->GetColorFormat());
    SetKeyword(context, "ORVEX_HDR_ON", m_RenderingHDR);

    GfxDevice& device = GetGfxDevice();
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0)
    {
        // Creation comes first because BindRenderTargets takes the colour and depth surfaces
        // straight from the texture.
        if (m_ActiveTexture != nullptr && !m_ActiveTexture->IsCreated())
            m_ActiveTexture->Create();
        const bool backBuffer = BindRenderTargets();
        // On the back buffer the camera covers its pixel rect; in a texture the viewport is the
        // render target rect. What was bound decides, as surfaces set on the camera may lead to
        // either.
        device.SetViewport(WholePixels(backBuffer ? GetPixelRect() : GetRenderTargetRect()));
    }
    // The matrices go in before the shader values, since SetBuiltinCameraShaderValues updates the
    // frustum planes on the device and asks it about its projection.
    device.SetProjectionMatrix(matrices.projection);
    device.SetViewMatrix(matrices.view);
    SetBuiltinCameraShaderValues(context, matrices);
    const QualitySettings* quality = GetQualitySettings();
    // Billboards take the camera's own view and position, not the matrices passed in, so a
    // caller's special view does not turn them.
    SetBillboardShaderState(context.keywords, device.GetBuiltinParamValues(),
                            quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition,
                            GetWorldToCameraMatrix(), GetPosition());
    pool.SetDefaultVRUsage(usage);
}

// Fills the built-in values shaders read about the camera. View and projection come from the
// matrices given, but the position, the near and far planes and the orthographic size come from
// the camera itself. A caller with its own matrices should keep the two in agreement.
void Camera::SetBuiltinCameraShaderValues(ShadingContext& context, const CameraRenderMatrices& matrices)
{
    float time = 0.0f, sinceLevelLoad = 0.0f, delta = 0.0f, smoothDelta = 0.0f;
    // When no times are to be had, the time values set earlier stay as they are.
    if (GetCameraShaderTimes(time, sinceLevelLoad, delta, smoothDelta))
        SetShaderTimeValues(time, sinceLevelLoad, delta, smoothDelta);
    GfxDevice& device = GetGfxDevice();
    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    const Vector3f position = GetPosition();
    SetVector(context, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0f));

    const Matrix4x4f worldToCamera = FlipZ(matrices.view);
    Matrix4x4f cameraToWorld;
    // A view matrix is affine, so the cheaper 3x4 inverse is enough here; the projection further
    // down needs the full one.
    InvertMatrix3x4(worldToCamera, cameraToWorld);
    SetMatrix(context, "orvex_WorldToCamera", worldToCamera);
    SetMatrix(context, "orvex_CameraToWorld", cameraToWorld);

    Matrix4x4f rotation = worldToCamera;
    // Elements 12 to 14 hold the translation. With them at zero the matrix turns directions
    // without moving them.
    rotation.m_Data[12] = rotation.m_Data[13] = rotation.m_Data[14] = 0.0f;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(&rotation, &flipY, &reflection);
    context.values.SetMatrix(Name("_Reflection"), reflection);

    // The planes are derived from what the device holds, so the caller must have set its matrices
    // by now.
    UpdateDeviceFrustumPlanes(device);

    // A far plane of 0 would divide by zero, so 1 is used. With near 0.3 and far 1000 the vector
    // is (1, 0.3, 1000, 0.001), and its x is -1 when the device inverts the projection.
    const float inverseFar = farPlane != 0.0f ? 1.0f / farPlane : 1.0f;
    SetVector(context, "_ProjectionParams",
              Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, inverseFar));

    const Rectf pixels = GetPixelRect();
    // The last two parts are one plus the size of a pixel: a rect of 1920 by 1080 gives about
    // 1.00052 and 1.00093.
    SetVector(context, "_ScreenParams",
              Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height));

    // Factors that turn a depth value d into linear depth: 1 / (x * d + y) is the fraction of the
    // far plane, 1 / (z * d + w) the distance. With near 0.5 and far 100 the ratio is 200 and the
    // vector is (-199, 200, -1.99, 2), so d = 0 gives 0.005 and distance 0.5, and d = 1 gives 1
    // and distance 100.
    const float ratio = farPlane / nearPlane;
    Vector4f zBuffer(1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane);
    // With reversed depth d runs from 1 at the near plane to 0 at the far one, so 1 - d is worked
    // into the factors. The example above becomes (199, 1, 1.99, 0.01): d = 1 gives 0.005 and d =
    // 0 gives 1, and shader formulas stay the same.
    if (GetGraphicsCaps().usesReversedZBuffer)
        zBuffer = Vector4f(-zBuffer.x, zBuffer.y + zBuffer.x, -zBuffer.z, zBuffer.w + zBuffer.z);
    SetVector(context, "_ZBufferParams", zBuffer);

    const Matrix4x4f& p = matrices.projection;
    // Judged by the matrix in use, not the camera's setting, so matrices from a caller are told
    // apart correctly. An orthographic projection has a last row of exactly 0, 0, 0, 1, which a
    // perspective one does not.
    const bool orthographic = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    const float size = m_Settings.orthographicSize;
    // Half sizes of the view: size 5 at aspect 1.6 gives 8 and 5. They are filled in for
    // perspective cameras too, so shaders must look at w before using them.
    SetVector(context, "orvex_OrthoParams", Vector4f(size * m_Runtime.aspect, size, 0.0f, orthographic ? 1.0f : 0.0f));

    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(p, inverseProjection);
    SetMatrix(context, "orvex_CameraProjection", p);
    SetMatrix(context, "orvex_CameraInvProjection", inverseProjection);
    // Slot 2 belongs to neither eye. SetupStereoMatrices writes the same kinds into slots 0 and 1,
    // so drawing without stereo has its own set.
    device.SetStereoMatrix(2, kStereoMatrixKind17, inverseProjection);
    device.SetStereoMatrix(2, kStereoMatrixKind4, worldToCamera);
    device.SetStereoMatrix(2, kStereoMatrixKind5, cameraToWorld);
}

// Binds the active texture, or else the surfaces set on the camera, with the back buffer filling
// in for those missing. The return value tells SetupCameraProperties which rect the viewport must
// follow.
bool Camera::BindRenderTargets()
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colors[kCameraMaxTargetColorSurfaces] = {};
    RenderSurfaceHandle depth = nullptr;
    RenderTexture* owner = nullptr;
    int32_t count = 1;
    if (m_ActiveTexture != nullptr)
    {
        colors[0] = m_ActiveTexture->GetColorSurface();
        depth = m_ActiveTexture->GetDepthSurface();
        owner = m_ActiveTexture;
    }
    else
    {
        // At least one colour surface is bound even when the count is 0, and the upper bound keeps
        // the loop inside the local array.
        count = std::clamp(m_Runtime.targetColorCount, 1, kCameraMaxTargetColorSurfaces);
        for (int32_t i = 0; i < count; ++i)
            colors[i] = m_Runtime.targetColorSurfaces[i];
        if (colors[0] == nullptr)
            colors[0] = device.GetBackBufferColorSurface();
        depth =
            m_Runtime.targetDepthSurface != nullptr ? m_Runtime.targetDepthSurface : device.GetBackBufferDepthSurface();
        owner = m_Runtime.targetColorTextures[0];
        // The camera now names the texture it is really drawing into, or null for surfaces without
        // one, so later reads of m_ActiveTexture match what is bound.
        m_ActiveTexture = owner;
    }
    const int32_t stereoMode = GetSinglePassStereoMode();
    const int32_t slice = owner != nullptr && (stereoMode == 2 || stereoMode == 3) ? -1 : 0;
    RenderTexture::SetActiveSurfaces(count, colors, depth, owner, 0, -1, slice, 0);
    // A missing first colour surface counts as the back buffer, so the viewport then follows the
    // camera's pixel rect.
    return colors[0] == nullptr || colors[0]->backBuffer != 0;
}

// --- Stereo ------------------------------------------------------------------------

bool Camera::SetStereoKeywords(uint32_t renderFlags, ShadingContext& context, GfxDevice& device)
{
    // The stereo flags are treated as alternatives and the first match sets both the device's mode
    // and the matching keyword. False means that nothing was changed, which lets
    // SetupStereoMatrices stop at once for an ordinary camera.
    if ((renderFlags & kRenderFlagSinglePassStereo) != 0)
    {
        device.SetSinglePassStereo(GetGraphicsCaps().singlePassStereoMode);
        SetKeyword(context, "ORVEX_SINGLE_PASS_STEREO", true);
        return true;
    }
    if ((renderFlags & kRenderFlagStereoInstancing) != 0)
    {
        device.SetSinglePassStereo(2);
        SetKeyword(context, "STEREO_INSTANCING_ON", true);
        return true;
    }
    if ((renderFlags & kRenderFlagStereoMultiview) != 0)
    {
        device.SetSinglePassStereo(GetGraphicsCaps().singlePassStereoMode);
        SetKeyword(context, "STEREO_MULTIVIEW_ON", true);
        return true;
    }
    return false;
}

void Camera::ResetStereoKeywords(GfxDevice& device, ShadingContext& context, uint32_t renderFlags)
{
    // The device's mode tells whether there is something to undo, so a second call is harmless.
    // That lets PostRender and the passes reset without knowing of one another.
    if (device.GetSinglePassStereo() == 0)
        return;
    device.SetSinglePassStereo(0);
    // The flags choose the keyword to turn off, so they must be the ones stereo was set up with;
    // otherwise a keyword would stay on for later cameras.
    if ((renderFlags & kRenderFlagStereoInstancing) != 0)
        SetKeyword(context, "STEREO_INSTANCING_ON", false);
    else if ((renderFlags & kRenderFlagStereoMultiview) != 0)
        SetKeyword(context, "STEREO_MULTIVIEW_ON", false);
    else
        SetKeyword(context, "ORVEX_SINGLE_PASS_STEREO", false);
}

void Camera::SetupStereoMatrices(GfxDevice& device, ShadingContext& context, uint32_t renderFlags)
{
    if (!SetStereoKeywords(renderFlags, context, device))
        return;
    const bool mirror = m_Settings.stereoMirrorMode;
    // Bit 1 of targetEye stands for eye 0 and bit 2 for eye 1. A value of 3 runs the loop over
    // both, 1 over eye 0, 2 over eye 1, and 0 over none. Mirror mode handles eye 0 alone, whatever
    // the bits say.
    const int32_t first = mirror || (m_Settings.targetEye & 1) != 0 ? 0 : 1;
    const int32_t end = !mirror && (m_Settings.targetEye & 2) != 0 ? 2 : 1;
    const Rectf target = GetTargetSize();
    const RectInt render = GetRenderRectangle();
    // The camera's rect must start at the origin and match the target's size exactly. A camera on
    // part of the target must not be spread over the eye halves below.
    const bool wholeTarget =
        render.x == 0 && render.y == 0 && float(render.width) == target.width && float(render.height) == target.height;
    for (int32_t eye = first; eye < end; ++eye)
    {
        const Matrix4x4f& projection = GetStereoProjectionMatrix(eye);
        const Matrix4x4f& view = GetStereoViewMatrix(eye);
        Matrix4x4f inverseProjection;
        // The inverses are worked out per eye, as the eyes differ in both view and projection. The
        // flipped matrix goes under the same kinds as in the slot without stereo.
        InvertMatrix4x4Full(projection, inverseProjection);
        const Matrix4x4f worldToCamera = FlipZ(view);
        Matrix4x4f cameraToWorld;
        InvertMatrix3x4(worldToCamera, cameraToWorld);
        device.SetStereoMatrix(eye, kStereoMatrixProjection, projection);
        device.SetStereoMatrix(eye, kStereoMatrixView, view);
        device.SetStereoMatrix(eye, kStereoMatrixKind16, projection);
        device.SetStereoMatrix(eye, kStereoMatrixKind17, inverseProjection);
        device.SetStereoMatrix(eye, kStereoMatrixKind4, worldToCamera);
        device.SetStereoMatrix(eye, kStereoMatrixKind5, cameraToWorld);
        // No VR device gives eye viewports yet: a camera over the whole
        // target splits it in halves, any other keeps the device's viewport.
        Rectf viewport = device.GetViewport();
        if (wholeTarget)
        {
            const float width = float(device.GetActiveRenderTargetWidth());
            const float height = float(device.GetActiveRenderTargetHeight());
            // Adding 0.5 before the floor rounds to whole pixels. On a target 1920 wide, eye 0
            // starts at 0 and eye 1 at 960, both 960 wide and as high as the target.
            viewport = Rectf(std::floor(float(eye) * width * 0.5f + 0.5f), 0.0f, std::floor(width * 0.5f + 0.5f),
                             std::floor(height + 0.5f));
        }
        device.SetStereoViewport(eye, viewport);
    }
}

void Camera::ApplyMatricesToDevice(bool jittered) const
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(jittered ? GetProjectionMatrix() : GetNonJitteredProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix());
}

void Camera::SetupCurrent()
{
    GetRenderManager().SetCurrentCameraOnly(this);
    // Prepares the device as an explicit render would, target and viewport included, but draws
    // nothing. Without a shading context just the current camera changes.
    if (ShadingContext* context = ShadingContext::GetGlobal())
        SetupCameraProperties(*context, GetCameraMatrices(), kRenderFlagExplicitRender | kRenderFlagSetRenderTarget);
}

// --- Clears and the skybox -------------------------------------------------------

Material* Camera::GetSkyboxMaterial() const
{
    // The camera's own enabled Skybox with a material wins.
    if (const GameObject* gameObject = GetGameObjectPtr())
    {
        const Skybox* skybox = static_cast<const Skybox*>(gameObject->QueryComponentByType(Skybox::GetTypeStatic()));
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    // Reached when the camera has no Skybox, a disabled one, or one without a material. A null
    // result means no skybox at all, which Clear and RenderSkybox both handle.
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::Clear(bool colorOnly)
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    // Under a skybox the colour is transparent black, since the sky will cover it. With clear
    // flags 1 but no skybox material, the background colour shows instead and is converted to
    // linear where needed.
    const ColorRGBAf color = hasSkybox && m_Settings.clearFlags == 1
                                 ? ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}
                                 : LinearColorFromGammaIfNeeded(m_Settings.backGroundColor);
    ClearWithClearFlags(m_Settings.clearFlags, GetRenderTargetRect(), color, hasSkybox, colorOnly);
}

void Camera::ClearWithClearFlags(uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color, bool hasSkybox,
                                 bool colorOnly)
{
    // Flag values without a case of their own keep this and clear colour, depth and stencil.
    uint32_t what = kClearAll;
    switch (clearFlags)
    {
    case 1:
        // The skybox will fill the colour anyway, so colour is cleared beneath it just on devices
        // whose caps ask for that. Without a skybox it must be cleared, or the old picture would
        // show through.
        what = hasSkybox && !GetGraphicsCaps().clearColorUnderSkybox ? kClearDepth | kClearStencil : kClearAll;
        break;
    case 3:
        what = kClearDepth | kClearStencil;
        break;
    case 4:
        return;
    default:
        break;
    }
    // Masking may leave nothing: clear flags 3 give depth and stencil, 2 | 4 = 6, and 6 & 1 is 0.
    // The test below then skips the clear.
    if (colorOnly)
        what &= kClearColor;
    if (what != 0)
        ClearRect(what, rect, color);
}

// Limits the clear with the scissor, so a camera on part of the target leaves its neighbours
// alone. In stereo the rect given is not used; the eye areas come from the size of the active
// target.
void Camera::ClearRect(uint32_t what, const Rectf& rect, const ColorRGBAf& color)
{
    GfxDevice& device = GetGfxDevice();
    const int32_t stereoMode = device.GetSinglePassStereo();
    if (stereoMode != 0)
    {
        // Both eyes share the target: each eye's scissor covers its half side
        // by side, the whole target otherwise.
        const int32_t targetWidth = device.GetActiveRenderTargetWidth();
        const int32_t targetHeight = device.GetActiveRenderTargetHeight();
        // A size of 0 or less becomes 1, so the scissor rects are not empty.
        const float width = float(targetWidth > 0 ? targetWidth : 1);
        const float height = float(targetHeight > 0 ? targetHeight : 1);
        Rectf eyes[2] = {Rectf(0.0f, 0.0f, width, height), Rectf(0.0f, 0.0f, width, height)};
        if (stereoMode == 1)
        {
            // In mode 1 the eyes lie side by side: a target 2000 wide gives two halves of 1000,
            // the second starting at 1000.
            const float half = std::floor(width * 0.5f + 0.5f);
            eyes[0] = Rectf(0.0f, 0.0f, half, height);
            eyes[1] = Rectf(half, 0.0f, half, height);
        }
        device.SetStereoScissorRects(eyes);
    }
    else
        device.SetScissorRect(WholePixels(rect));
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GfxDeviceStats& stats = device.GetFrameStats();
    // The clock is read just while statistics are recorded, so an ordinary frame does not pay for
    // the timing.
    const double start = stats.recording ? EngineSeconds() : 0.0;
    device.Clear(what, rgba, 1.0f, 0);
    if (stats.recording)
        stats.AddClearTime(EngineSeconds() - start);
    // A scissor left on would clip the drawing that follows.
    device.DisableScissor();
}

void Camera::RenderSkybox()
{
    // Both tests come before the events, so command buffers hung on the skybox events do not run
    // for a camera that draws no sky.
    if (m_Settings.clearFlags != 1)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    RunEvent(*this, kCameraEventBeforeSkybox);
    RenderSkyboxMaterial(material, *this);
    RunEvent(*this, kCameraEventAfterSkybox);
}

void Camera::RenderGUILayer(ShadingContext& context, uint32_t renderFlags)
{
    const GameObject* gameObject = GetGameObjectPtr();
    // The component serves as a switch: the drawing call is static and takes just the rect, the
    // culling mask and the context, so what this layer holds is not passed on.
    const GUILayer* layer = gameObject != nullptr
                                ? static_cast<GUILayer*>(gameObject->QueryComponentByType(GUILayer::GetTypeStatic()))
                                : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    // Single-pass stereo draws into the viewport the device has.
    const Rectf rect = (renderFlags & kRenderFlagSinglePassStereo) != 0 ? GetGfxDevice().GetViewport() : GetPixelRect();
    GUILayer::Render(rect, m_Settings.cullingMask.m_Bits, context);
}

void Camera::RenderHalosAndFlares(CullResults& results, ShadingContext& context, uint32_t renderFlags)
{
    // In stereo once per eye with that eye's view, then both eyes again.
    const bool stereo = (renderFlags & kStereoFlags) != 0;
    GfxDevice& device = GetGfxDevice();
    HaloList* halos = GetHaloList();
    for (int32_t eye = 0; eye < (stereo ? 2 : 1); ++eye)
    {
        // The active eye is a set of bits: eye 0 gives 1, eye 1 gives 2, and the 3 after the loop
        // selects both. Leaving out that last call would keep the flares and later drawing in eye
        // 1 alone.
        if (stereo)
            device.SetStereoActiveEye(eye + 1);
        const Matrix4x4f& view = stereo ? GetStereoViewMatrix(eye) : GetWorldToCameraMatrix();
        if (halos != nullptr)
            halos->Render(results, context, view);
    }
    if (stereo)
        device.SetStereoActiveEye(3);
    // Flares are drawn once, outside the loop, with the flags telling them about stereo.
    RenderCameraFlares(*this, renderFlags);
}

// --- Pixel-space helpers ---------------------------------------------------------

void GetScreenPixelSize(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    // The shell's screen size wins. When it has none to give, the active render target is
    // measured, so the result then depends on what is bound at the time of the call.
    if (!GetShellScreenSize(width, height))
    {
        GfxDevice& device = GetGfxDevice();
        width = device.GetActiveRenderTargetWidth();
        height = device.GetActiveRenderTargetHeight();
    }
}

void SetupScreenPixelMatrices()
{
    GfxDevice& device = GetGfxDevice();
    int32_t width = 0, height = 0;
    GetScreenPixelSize(width, height);
    device.SetViewport(Rectf(0.0f, 0.0f, float(width), float(height)));
    Matrix4x4f projection;
    // One unit is one pixel, with y growing upwards: at 1280 by 720, x runs from 0 to 1280 and y
    // from 0 to 720. The depth range of -1 to 100 keeps geometry at z = 0 inside the volume.
    projection.SetOrtho(0.0f, float(width), 0.0f, float(height), -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView)
{
    Matrix4x4f projection;
    // Maps the rect's own coordinates, not its size alone: a rect at (10, 20) of 100 by 50 shows x
    // from 10 to 110 and y from 20 to 70. The viewport is left to the caller.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    // Without the identity view, the view matrix already on the device stays and applies on top of
    // the pixel projection.
    if (identityView)
        device.SetViewMatrix(Matrix4x4f());
}

void SetViewportRect(const Rectf& rect)
{
    GetGfxDevice().SetViewport(WholePixels(rect));
}

// Draws the camera's skybox over the current target. Without a camera or a material it returns
// before touching the device, so even the requested depth clear does not happen. The matrices set
// here stay on the device afterwards; a caller that goes on drawing must load its own.
void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr)
        return;
    Material* material = camera->GetSkyboxMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Built anew from the near clip plane, so a projection the caller loaded earlier has no
    // influence on the sky.
    const Matrix4x4f projection = camera->GetPlainProjectionMatrix(camera->GetSettings().nearClip);
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    // Follows the two matrix calls, as the planes must match the matrices the sky is drawn with.
    UpdateDeviceFrustumPlanes(device);
    if (clearDepth)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Colour is not in the mask, since the sky is about to cover it, so the black passed along
        // has no effect. The clear must come before the sky is drawn, not after.
        device.Clear(kClearDepth | kClearStencil, black, 1.0f, 0);
    }
    RenderSkyboxMaterial(material, *camera);
}
