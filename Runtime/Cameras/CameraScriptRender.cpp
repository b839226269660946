// The camera's renders outside the render manager's loops: the stereo path,
// the render from script and the cubemap faces.

#include <algorithm>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderStereoCamera.h"
#include "Runtime/Cameras/SavedRenderState.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Yields the device's query table when it exists, has an isActive query and that query answers
// true, and null otherwise, so callers need a single null test. The other function pointers in the
// table may still be null, which is why RenderStereoCamera tests them one by one before calling.
const VRDeviceQueries* VRDevice()
{
    const VRDeviceQueries* vr = GetCameraServices().vr;
    return vr != nullptr && vr->isActive != nullptr && vr->isActive() ? vr : nullptr;
}

// Explicit view and projection (an on-centre projection is the plain one
// too).
void SetEyeMatrices(Camera& camera, const Matrix4x4f& view, const Matrix4x4f& projection)
{
    // These setters replace the camera's own matrices, so whoever calls this must have saved them
    // first, as RenderStereoCamera does with SaveMatrices.
    camera.SetWorldToCameraMatrix(view);
    camera.SetProjectionMatrix(projection);
}

// Needed where CameraCullingParameters is filled by hand: the camera's occlusion setting reaches
// CustomCull through this flag.
uint32_t OcclusionFlag(const Camera& camera)
{
    return camera.GetSettings().occlusionCulling ? kCullFlagOcclusionCull : 0u;
}

// Texture formats a cubemap face can be read into, and the render-texture
// format drawn first: RGB24, RGBA32 and ARGB32 through ARGB32, RGBAHalf
// through ARGBHalf, RGBAFloat through ARGBFloat.
int32_t CubemapRenderFormat(int32_t textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
        return 0;
    case kTexFormatRGBAHalf:
        return 2;
    case kTexFormatRGBAFloat:
        return 11;
    default:
        // A negative result means the format can't be used. The caller has to test for it before
        // using the value as an index into the caps array.
        return -1;
    }
}

// The view rotation rows of the six faces, +X, -X, +Y, -Y, +Z, -Z.
const float kFaceBases[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Builds a world-to-view matrix from a face's base rows. The third row is the negated viewing
// direction, so the view looks down its own negative Z. The second row points down instead of up:
// +Z gives the diagonal 1, -1, -1 rather than 1, 1, -1, which also reverses triangle winding.
Matrix4x4f FaceViewMatrix(int32_t face, const Vector3f& position)
{
    Matrix4x4f view;
    view.SetIdentity();
    const float(&rows)[3][3] = kFaceBases[face];
    for (int32_t row = 0; row < 3; ++row)
    {
        for (int32_t column = 0; column < 3; ++column)
            view.Get(row, column) = rows[row][column];
        // The translation is the negated dot product of the row and the position, which puts the
        // camera at the view's origin. For face 0 and position (2, 3, 4) the last column becomes
        // (4, 3, 2), and a point one unit along +X, (3, 3, 4), lands at view (0, 0, -1), straight
        // ahead.
        view.Get(row, 3) = -(rows[row][0] * position.x + rows[row][1] * position.y + rows[row][2] * position.z);
    }
    return view;
}

// A camera without a game object or transform counts as standing at the world origin.
Vector3f CameraPosition(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// Has the signature RenderStereoCamera calls through its render argument, so it can be passed
// there when no special drawing is wanted.
void DefaultCameraRenderFunction(Camera& camera, CullResults& results, uint32_t renderFlags)
{
    camera.Render(results, renderFlags);
}

// Saves the camera's state, culls once for both eyes or once per eye, draws through the callback
// and puts the state back. Without a callback or an active VR device it returns before touching
// the camera.
void RenderStereoCamera(Camera& camera, uint32_t renderFlags, uint32_t cullFlags, StereoRenderFunction render)
{
    const VRDeviceQueries* vr = VRDevice();
    if (render == nullptr || vr == nullptr)
        return;
    const CameraSettings& settings = camera.GetSettings();
    const Rectf viewport = settings.normalizedViewPortRect;
    const Camera::SavedMatrices saved = camera.SaveMatrices();
    // Read before SetAspect below; the flag decides later whether the aspect is reset along with
    // the viewport.
    const bool implicitAspect = camera.GetMatrixState().implicitAspect;
    // The device points the camera at each eye's texture; the camera's own
    // target comes back after the eyes, or the next frame would see a camera
    // rendering into a texture and leave stereo out.
    RenderTexture* const ownTarget = camera.GetTargetTexture();
    camera.SetStereoTarget(true);

    const bool mirror = settings.stereoMirrorMode;
    // The eyes drawn are the range from first up to, but not including, end. A targetEye of 3
    // gives 0 to 2, 1 gives 0 to 1, 2 gives 1 to 2, and 0 gives 1 to 1, which draws nothing.
    // Mirror mode ignores targetEye and draws eye 0 alone.
    const int32_t first = mirror || (settings.targetEye & 1) != 0 ? 0 : 1;
    const int32_t end = !mirror && (settings.targetEye & 2) != 0 ? 2 : 1;
    const int32_t mode = camera.GetSinglePassStereoMode();
    const float aspect =
        vr->getAspect != nullptr ? vr->getAspect(viewport, first, mode) : camera.GetAspect();
    camera.SetAspect(aspect);

    const CameraMatrices& matrices = camera.GetMatrixState();
    // One cull can serve both eyes when their view and projection are both implicit and both eyes
    // are targeted. If either stereo matrix was set explicitly, the eyes are culled separately.
    // Mirror mode takes the shared path whatever the matrices are.
    const bool combined = (camera.GetStereoEnabled() && matrices.implicitStereoView &&
                           matrices.implicitStereoProjection && settings.targetEye == 3) ||
                          mirror;
    if (vr->beginStereoRendering != nullptr)
        vr->beginStereoRendering(camera, combined);

    // Both eyes' matrices before any of them becomes the camera's own.
    Matrix4x4f eyeView[2], eyeProjection[2];
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        eyeView[eye] = camera.GetStereoViewMatrix(eye);
        eyeProjection[eye] = camera.GetStereoProjectionMatrix(eye);
    }
    CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();

    CullResults results[2];
    if (combined)
    {
        // The camera's own matrices are the fallback for the shared cull when the device offers no
        // culling matrices.
        Matrix4x4f view = camera.GetWorldToCameraMatrix();
        Matrix4x4f projection = camera.GetProjectionMatrix();
        if (vr->getCullingMatrices != nullptr)
            vr->getCullingMatrices(camera, view, projection);
        SetEyeMatrices(camera, view, projection);
        camera.Cull(results[0], cullFlags | kCullFlagStereo);
    }
    else
    {
        // Separate culls run with the stereo target off, each with its eye's own matrices. The
        // combined path keeps it on until the drawing is done.
        camera.SetStereoTarget(false);
        for (int32_t eye = first; eye < end; ++eye)
        {
            SetEyeMatrices(camera, eyeView[eye], eyeProjection[eye]);
            CameraCullingParameters parameters;
            parameters.camera = &camera;
            parameters.cullFlags = cullFlags | kCullFlagNeedsLighting | OcclusionFlag(camera);
            // Fills only the entries from first to end. The drawing loop below walks the same
            // range, so it never reads a result that wasn't culled.
            camera.CustomCull(parameters, results[eye]);
        }
    }
    camera.UpdateVelocity();

    // A single pass needs both eyes, a shared cull and a nonzero mode. Mirror mode fails the test
    // because its end is 1, so it goes through the per-eye loop with the shared result.
    if (first == 0 && end == 2 && combined && mode != 0)
    {
        if (vr->beginEye != nullptr)
            vr->beginEye(camera, 0, mode);
        if (stack != nullptr)
            stack->currentEye = 0;
        // The one draw call covers both eyes, yet the camera carries eye 0's matrices meanwhile;
        // the mode flag tells the renderer which stereo technique is in use.
        SetEyeMatrices(camera, eyeView[0], eyeProjection[0]);
        // Mode 1 selects single-pass stereo and mode 2 instancing; any other nonzero mode falls
        // through to multiview.
        const uint32_t modeFlag = mode == 1   ? kRenderFlagSinglePassStereo
                                  : mode == 2 ? kRenderFlagStereoInstancing
                                              : kRenderFlagStereoMultiview;
        render(camera, results[0], renderFlags | modeFlag);
        if (vr->endEye != nullptr)
            vr->endEye(camera, 0);
    }
    else
    {
        for (int32_t eye = first; eye < end; ++eye)
        {
            // The device is given mode 0 here, even if the camera reports another one, because
            // this loop draws one eye at a time.
            if (vr->beginEye != nullptr)
                vr->beginEye(camera, eye, 0);
            if (stack != nullptr)
                stack->currentEye = eye;
            SetEyeMatrices(camera, eyeView[eye], eyeProjection[eye]);
            render(camera, combined ? results[0] : results[eye], renderFlags);
            if (vr->endEye != nullptr)
                vr->endEye(camera, eye);
            // The viewport goes back after each eye so that the next one starts from the camera's
            // own rectangle and not from what the previous eye left.
            camera.SetNormalizedViewportRect(viewport);
            if (implicitAspect)
                camera.ResetAspect();
        }
    }

    camera.SetStereoTarget(false);
    if (camera.GetTargetTexture() != ownTarget)
        camera.SetTargetTexture(ownTarget);
    camera.ClearIntermediateRenderers(0);
    // Back to the back buffer; a camera that renders into a texture keeps it.
    if (camera.GetTargetTexture() == nullptr)
        if (const GfxDevice* device = GetGfxDevicePointer())
        {
            RenderSurfaceHandle color = device->GetBackBufferColorSurface();
            RenderTexture* none = nullptr;
            camera.SetTargetBuffersInternal(nullptr, 1, &color, device->GetBackBufferDepthSurface(), &none);
        }
    if (vr->endStereoRendering != nullptr)
        vr->endStereoRendering(camera);

    // Comes after the target has been restored, so the active texture and the bound targets follow
    // the camera's own target and not the last eye's texture.
    camera.SetActiveTexture(camera.GetTargetTexture());
    camera.BindRenderTargets();
    ReleaseShadowMapCache(*camera.GetShadowMapCache());
    camera.SetNormalizedViewportRect(viewport);
    if (implicitAspect)
        camera.ResetAspect();
    // The matrices saved on entry replace the eye or culling matrices set along the way.
    camera.RestoreMatrices(saved);
    camera.ResetAspect();
}

// Renders this camera once, outside the normal frame loop: prepare the scene, make the camera
// current with a stack of its own, cull, open a device frame, draw and undo. With
// kRenderFlagDontRestore the saved render state is skipped, but the manager's stack pointer is
// still put back.
void Camera::RenderFromScript(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag)
{
    renderFlags |= kRenderFlagExplicitRender;
    PrepareRendererSceneForRender();
    PrepareSceneForCamera(GetRendererScene());
    // The canvases' batches are ready for any camera but a UI camera (type 4).
    if (m_Runtime.cameraType != 4)
        RunCanvasWillRender();

    ShadingContext* context = ShadingContext::GetGlobal();
    const bool restore = (renderFlags & kRenderFlagDontRestore) == 0;
    RenderManager& manager = GetRenderManager();
    // The stack state of this render never outlives it in the manager.
    CameraStackState* const stackBefore = manager.GetCurrentCameraStack();
    SavedRenderState saved;
    // Must run before SetCurrentCamera below, so that what is saved describes the situation before
    // this render.
    if (restore)
        saved.Save(context);

    CameraStackState state;
    state.Init();
    state.SetupForSingleCamera(*this);
    manager.SetCurrentCamera(this, &state);
    ResetImplicitAspect();

    CullResults results;
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    // The tag counts only with a replacement shader: a tag passed with a null shader still gives
    // 0. A null tag is turned into an empty string so that Intern never receives null.
    parameters.replacementTag =
        replacementShader != nullptr ? ShaderTag::Intern(replacementTag != nullptr ? replacementTag : "") : 0;
    parameters.cullFlags =
        kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | OcclusionFlag(*this);
    CustomCull(parameters, results);

    ScopedDeviceFrame frame;
    frame.Open();
    // Culling is already done at this point, but nothing has been drawn. This exit has to undo the
    // same things as the normal end: the frame, the stack's temporaries and the current camera.
    if (!frame.ok)
    {
        frame.Close();
        state.ReleaseTemporaries();
        if (restore)
            saved.Restore(context);
        else
            manager.SetCurrentCamera(this, stackBefore);
        return;
    }
    if (replacementShader != nullptr)
        renderFlags |= kRenderFlagNoMessages;
    UpdateVelocity();
    // Without a shading context the draw is skipped, while the cleanup below still runs.
    if (context != nullptr)
        Render(results, *context, renderFlags, nullptr);
    ClearIntermediateRenderers(0);
    // Without restoring, the camera the render left stays current.
    if (restore)
        saved.Restore(context);
    else
        manager.SetCurrentCamera(manager.GetCurrentCamera(), stackBefore);
    frame.Close();
    state.ReleaseTemporaries();
}

// Draws the faces selected by faceMask into a square 2D temporary and copies each one to the
// target, a readable Cubemap or a cube RenderTexture. Bit n stands for face n, so a mask of 5
// draws +X and +Y and leaves the others untouched. Unsuitable targets are refused before any
// camera state changes.
bool Camera::RenderToCubemap(Texture* target, int32_t faceMask, int32_t cullingWordA, int32_t cullingWordB)
{
    if (target == nullptr || GetGfxDevicePointer() == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    int32_t format = device.GetDefaultRenderTextureFormat();
    Cubemap* cubemap = nullptr;
    RenderTexture* cubeTarget = nullptr;
    if (target->IsDerivedFrom(Cubemap::GetTypeStatic()))
    {
        cubemap = static_cast<Cubemap*>(target);
        if (!cubemap->GetIsReadable())
        {
            ORVEX_ERROR("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        int32_t textureFormat = cubemap->GetTextureFormat();
        if (textureFormat == -1)
            textureFormat = kTexFormatARGB32;
        format = CubemapRenderFormat(textureFormat);
        // The sign test must come first, since format is used as an index. RGBAHalf, for example,
        // becomes 2 and then needs entry 2 of the caps array to be set.
        if (format < 0 || !GetGraphicsCaps().supportsRenderTextureFormat[format])
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                              "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, "
                              "RGB24, RGBAFloat or RGBAHalf");
            return false;
        }
    }
    else if (target->IsDerivedFrom(RenderTexture::GetTypeStatic()))
    {
        cubeTarget = static_cast<RenderTexture*>(target);
        if (cubeTarget->GetDimension() != kTexDimCube)
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Render texture must be a cubemap");
            return false;
        }
        // The temporary takes the target's colour format here and its anti-aliasing below; a
        // Cubemap target uses one sample.
        format = cubeTarget->GetColorFormat();
    }
    else
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "A valid Cubemap texture or render texture must be provided");
        return false;
    }
    if (!GetGraphicsCaps().supportsRenderToCubemap)
        return false;

    ScopedDeviceFrame frame;
    frame.Open();
    // From here on the device frame has been opened, so each early return has to close it.
    if (!frame.ok)
    {
        frame.Close();
        return false;
    }
    PrepareRendererSceneForRender();
    PrepareSceneForCamera(GetRendererScene());
    const int32_t size = target->GetDataWidth();
    const int32_t antiAliasing = cubeTarget != nullptr ? cubeTarget->GetAntiAliasing() : 1;
    RenderTexture* temporary = GetRenderBufferManager().GetTempBuffer(size, size, 2, format, 0, 0, 0, antiAliasing);
    if (temporary == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Error while rendering to cubemap - failed to get temporary render texture");
        frame.Close();
        return false;
    }

    ShadingContext* context = ShadingContext::GetGlobal();
    SavedRenderState saved;
    saved.Save(context);
    const PPtr<RenderTexture> savedTarget = m_Settings.targetTexture;
    SetTargetTexture(temporary);
    CameraStackState state;
    state.Init();
    state.SetupForSingleCamera(*this);
    GetRenderManager().SetCurrentCamera(this, &state);

    const int32_t savedPath = m_Settings.renderingPath;
    const float savedFov = m_Settings.fieldOfView;
    const float savedAspect = m_Runtime.aspect;
    const bool savedImplicitAspect = m_Matrices.implicitAspect;
    // A 90 degree field of view with an aspect of 1 covers exactly one cube face, so the six views
    // meet at their edges without gaps or overlap.
    m_Settings.fieldOfView = 90.0f;
    m_Runtime.savedFieldOfView = 0.0f;
    SetAspect(1.0f);
    // Paths 1 and 3 are kept; any other path is switched to 1 for the faces and put back after the
    // loop.
    if (m_Settings.renderingPath != 1 && m_Settings.renderingPath != 3)
        m_Settings.renderingPath = 1;

    // Stays on for the whole loop, as the face matrices flip the view vertically and with it the
    // winding, and goes off again once the camera is restored.
    device.SetUserBackfaceMode(true);
    const Vector3f position = CameraPosition(*this);
    for (int32_t face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Has to be repeated for each face, because copying the previous one into a cube
        // RenderTexture leaves that cube face active instead of the temporary.
        SetActiveTexture(temporary);
        RenderTexture::SetActive(temporary);
        SetWorldToCameraMatrix(FaceViewMatrix(face, position));
        CullResults results;
        CameraCullingParameters parameters;
        parameters.camera = this;
        parameters.cullFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | OcclusionFlag(*this);
        // Both words go to the culling unchanged; nothing here interprets them.
        parameters.singleOcclusionJob = cullingWordA;
        parameters.reserved = cullingWordB;
        CustomCull(parameters, results);
        UpdateVelocity();
        Render(results, kRenderFlagExplicitRender | kRenderFlagSetRenderTarget);
        ClearIntermediateRenderers(0);
        // Reads the face just drawn into the cubemap's pixel data, which is why the cubemap had to
        // be readable. The flip argument comes from the temporary's own orientation.
        if (cubemap != nullptr)
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, temporary->NeedsVerticalFlip(), false);
        else if (Material* copy = GetBlitCopyMaterial(false); copy != nullptr && context != nullptr)
        {
            // The copy overwrites the face, so its old colour and depth needn't be loaded.
            RenderTexture::SetActive(cubeTarget, 0, face, 0, kRTDontLoadColor | kRTDontLoadDepth);
            BlitWithMaterialToBoundTarget(*context, temporary, *copy, 0);
        }
    }

    m_Settings.renderingPath = savedPath;
    // Written straight to the fields, because SetAspect above was the call that changed them and
    // calling it again would not bring the implicit flag back.
    m_Matrices.implicitAspect = savedImplicitAspect;
    m_Settings.fieldOfView = savedFov;
    m_Runtime.aspect = savedAspect;
    // Without this the camera would keep looking along the last face drawn. The projection is
    // reset after the field of view and aspect are back, so it is derived from the restored values
    // and not from the 90 degree square.
    ResetWorldToCameraMatrix();
    ResetProjectionMatrix();
    MarkProjectionDirty();
    SetTargetTexture(savedTarget.Resolve());
    saved.Restore(context);
    device.SetUserBackfaceMode(false);
    // Released only after the camera's target and the saved render state have been put back, so
    // the camera no longer renders into it.
    GetRenderBufferManager().ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceApply(cubemap->GetStoredColorSpace());
        // Runs once after the loop, so a single update covers all the faces read above.
        cubemap->UpdateImageDataDontTouchMipmap();
    }
    state.ReleaseTemporaries();
    frame.Close();
    return true;
}
