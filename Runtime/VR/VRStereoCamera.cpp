// The stereo camera side of VRDevice: per-eye view and projection matrices,
// the combined culling frustum, eye viewports, aspect and separation, the
// start of an eye's render, and the tracked nodes that move stereo cameras
// (VRNodeTracker).

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRNodeTracker.h"

namespace
{
// Answered by GetStereoSeparation without a node tracker.
constexpr float kDefaultSeparation = 0.064f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

Transform* CameraTransform(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

const char* EyeNodeName(int32_t eye)
{
    // Any index besides 0 and 1 means the centre eye; CullingMatrices passes 2 for it.
    return eye == 0 ? kVRNodeLeftEye : (eye == 1 ? kVRNodeRightEye : kVRNodeCenterEye);
}

// A runtime's matrix counts only when it is finite and not all zero.
bool UsableMatrix(const float (&m)[16])
{
    bool nonZero = false;
    for (float value : m)
    {
        if (!std::isfinite(value))
            return false;
        nonZero = nonZero || value != 0.0f;
    }
    return nonZero;
}
} // namespace

int32_t GetVRSinglePassStereoMode()
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Missing settings count as path 0, which ends in mode 0.
    const int32_t path = settings != nullptr ? settings->m_StereoRenderingPath : 0;
    // Path 1 takes whatever mode the graphics capabilities report, while path 2 asks for mode 2
    // and falls back to 0 without instancing.
    if (path == 1)
        return GetGraphicsCaps().singlePassStereoMode;
    if (path == 2)
        return GetGraphicsCaps().supportsInstancing ? 2 : 0;
    return 0;
}

Matrix4x4f VRDevice::StereoView(const Camera& camera, int32_t eye) const
{
    // Without tracked nodes the eyes are made from the camera's own view matrix and separation;
    // with them the camera's matrix is not used at all.
    if (m_NodeTracker == nullptr)
    {
        Matrix4x4f view = camera.GetWorldToCameraMatrix();
        if (eye == 0 || eye == 1)
        {
            const float half = camera.GetStereoSeparation() * 0.5f;
            // A view matrix moves the world and not the eye, so the left eye takes the positive
            // shift: a separation of 0.064 gives 0.032 for the left and -0.032 for the right. The
            // record can swap the two.
            float x = eye == 0 ? half : -half;
            if (m_Record.swapEyeOffset)
                x = -x;
            view.Translate(Vector3f(x, 0.0f, 0.0f));
        }
        return view;
    }
    const Transform* transform = CameraTransform(camera);
    // A camera without a transform asks with id 0, as GetLocalPosition and GetLocalRotation do.
    return m_NodeTracker->GetNodeViewMatrix(CoreString(EyeNodeName(eye), kMemVR),
                                            transform != nullptr ? transform->GetInstanceID() : 0);
}

Matrix4x4f VRDevice::CalculateProjection(const Camera& camera, int32_t eye, float nearOffset, float farOffset) const
{
    const CameraSettings& settings = camera.GetSettings();
    // The offsets are zero for an eye's own projection; culling passes the length of its origin
    // offset for both planes.
    const float nearPlane = settings.nearClip + nearOffset;
    const float farPlane = settings.farClip + farOffset;
    Matrix4x4f out;
    if (m_Record.getProjectionMatrix != nullptr)
    {
        // Starts at zero so that a runtime that answers true without writing anything is turned
        // down by UsableMatrix, and the perspective below is used.
        float matrix[16] = {};
        if (m_Record.getProjectionMatrix(eye, nearPlane, farPlane, matrix) && UsableMatrix(matrix))
        {
            // Copied element for element, so the runtime's matrix must already have the layout of
            // Matrix4x4f.
            for (int32_t i = 0; i < 16; ++i)
                out[i] = matrix[i];
            return out;
        }
    }
    // A field of view given by the record wins over the camera's, here and in
    // GetCullingOriginOffset, so that projection and culling offset agree.
    const float fieldOfView = HasFieldOfViewValue() ? m_Record.fieldOfView : camera.GetFov();
    const float aspect = AspectOf(settings.normalizedViewPortRect, eye, camera.GetSinglePassStereoMode());
    out.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
    return out;
}

Matrix4x4f& VRDevice::GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    out = StereoView(camera, eye);
    return out;
}

Matrix4x4f& VRDevice::GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    out = CalculateProjection(camera, eye, 0.0f, 0.0f);
    return out;
}

Vector3f VRDevice::GetCullingOriginOffset(const Camera& camera, float separation) const
{
    const float fieldOfView = HasFieldOfViewValue() ? m_Record.fieldOfView : camera.GetFov();
    const float tangent = std::tan(fieldOfView * 0.5f * kDegreesToRadians);
    // This is the distance at which half the separation spans half the field of view. A separation
    // of 0.064 at 90 degrees gives 0.032, and at 60 degrees about 0.055. A zero or non-finite
    // tangent gives no offset instead of an infinite one.
    const float d = tangent != 0.0f && std::isfinite(tangent) ? (separation * 0.5f) / tangent : 0.0f;
    Vector3f scale(1.0f, 1.0f, 1.0f);
    const Transform* transform = CameraTransform(camera);
    // The camera's local space is scaled by its parent, so the offset is scaled along; a camera
    // without a parent uses 1.
    if (transform != nullptr && transform->GetParent() != nullptr)
        scale = transform->GetParent()->GetLossyScale();
    return Vector3f(d * scale.x, d * scale.y, d * scale.z);
}

void VRDevice::CullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation) const
{
    view = StereoView(camera, 2);
    // The distance comes from the same source as the views in StereoView: tracked eyes when there
    // is a tracker, else the camera's setting.
    const float s = m_NodeTracker != nullptr ? m_NodeTracker->GetEyeDistance() : camera.GetStereoSeparation();
    separation = s;
    const Vector3f offset = GetCullingOriginOffset(camera, s);
    // The elements (2,0) to (2,2) form the view's depth axis in world space, so the shift runs
    // along the line of sight and draws the culling viewpoint back from the centre eye.
    view.Translate(Vector3f(-offset.x * view.Get(2, 0), -offset.y * view.Get(2, 1), -offset.z * view.Get(2, 2)));
    const float length = Magnitude(offset);
    projection = CalculateProjection(camera, 2, length, length);
}

void VRDevice::GetStereoCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    CullingMatrices(camera, view, projection, separation);
}

Rectf VRDevice::ComputeEyeViewport(const Rectf& viewport, int32_t eye, int32_t singlePassMode) const
{
    const float v = m_RenderViewportScale;
    // Both eyes share one target here, each taking its own half. This case is tested first, so it
    // wins over a viewport given by the runtime.
    const bool sideBySide =
        RenderSetMode() == 2 || (m_Definition.isStereoDisplay == 0 && m_Record.eyeTextureSetCount == 0);
    if (sideBySide)
    {
        // Mode 1 keeps the full width and no shift. Otherwise the right eye with a full viewport
        // and a scale of 0.8 gets x 0.5, width 0.4 and height 0.8.
        const float k = singlePassMode == 1 ? 1.0f : 0.5f;
        const float shift = singlePassMode == 1 ? 0.0f : eye * 0.5f;
        return Rectf(viewport.x * v * k + shift, viewport.y * v, viewport.width * v * k, viewport.height * v);
    }
    // The runtime's rectangle is passed on as it is: neither the camera's viewport nor the render
    // scale changes it.
    if (m_Record.hasEyeViewport)
        return Rectf(m_Record.eyeViewport[0], m_Record.eyeViewport[1], m_Record.eyeViewport[2],
                     m_Record.eyeViewport[3]);
    return Rectf(viewport.x * v, viewport.y * v, viewport.width * v, viewport.height * v);
}

bool VRDevice::GetSinglePassEyeViewport(int32_t eye, const Rectf& in, Rectf& out)
{
    // Outside mode 1 the answer is false and `out` is left unwritten, so callers must test the
    // result first.
    if (GetVRSinglePassStereoMode() != 1)
        return false;
    const float v = m_RenderViewportScale;
    // The right eye with a full input and a scale of 0.8 gets x 0.5, width 0.4 and height 0.8.
    out = Rectf((eye + in.x) * 0.5f, in.y, in.width * 0.5f * v, in.height * v);
    return true;
}

float VRDevice::AspectOf(const Rectf& viewport, int32_t eye, int32_t singlePassMode) const
{
    // The runtime's aspect counts only while the device is active; before that the texture size
    // decides.
    if (m_Active && m_Record.hasAspect)
        return m_Record.aspect;
    const Rectf r = ComputeEyeViewport(viewport, eye, singlePassMode);
    // The viewport's share matters: a 2000 x 1000 target with half the width for this eye is 1000
    // by 1000, an aspect of 1.
    const double width = static_cast<double>(EyeTextureWidth()) * r.width;
    const double height = static_cast<double>(EyeTextureHeight()) * r.height;
    // Written as negated tests so that NaN is caught as well as zero; an unusable size gives 1 and
    // not a division by zero.
    if (!(height > 0.0) || !(width > 0.0))
        return 1.0f;
    return static_cast<float>(width / height);
}

float VRDevice::GetAspect(const Rectf& viewport, int32_t eye, int32_t singlePassMode)
{
    return AspectOf(viewport, eye, singlePassMode);
}

float VRDevice::GetStereoSeparation()
{
    if (m_NodeTracker == nullptr)
        return kDefaultSeparation;
    return m_NodeTracker->GetEyeDistance();
}

void VRDevice::BeginEyeRender(Camera& camera, int32_t eye, int32_t singlePassMode)
{
    if (!m_Active)
        return;
    // The first eye rendered after the flag was set opens the frame for the runtime, and clearing
    // the flag keeps the other eye from opening it again. On both event paths the viewport scale
    // goes out before the render begin it applies to.
    if (m_CamerasFinished)
    {
        const int32_t frame = static_cast<int32_t>(m_Record.frameIndex);
        SendMainEventFloat(kVRMainFrameViewportScale, m_RenderViewportScale);
        SendMainEvent(kVRMainFrameRenderBegin, frame);
        // The render event carries an integer, so the scale travels as its float bits.
        SendRenderEvent(kVRRenderFrameViewportScale, FloatBitsOf(m_RenderViewportScale));
        SendRenderEvent(kVRRenderFrameRenderBegin, frame);
        m_CamerasFinished = 0;
    }
    m_ActiveEye = eye;
    if (IsGfxDevice())
    {
        // The eye index shaders read: 1 for the right eye.
        GetGfxDevice().SetStereoActiveEye(eye);
        GetGfxDevice().SetStereoEyeIndexFlag(eye == 1);
    }
    // Eye textures take precedence: the back buffers of a stereo display are chosen only when the
    // runtime has no texture sets.
    if (m_Record.eyeTextureSetCount > 0)
    {
        if (RenderTexture* texture = GetEyeTexture(eye))
        {
            camera.SetTargetTexture(texture);
            GetRenderManager().SetCurrentCameraOnly(&camera);
        }
    }
    else if (m_Definition.isStereoDisplay && IsGfxDevice())
    {
        // The left (1) or right (2) back buffer of a quad-buffered window.
        GetGfxDevice().SetStereoTargetMode(eye == 1 ? 2 : 1);
    }
    camera.SetNormalizedViewportRect(
        ComputeEyeViewport(camera.GetSettings().normalizedViewPortRect, eye, singlePassMode));
}

// --- Tracked nodes ---

void VRDevice::CreateNodeTracker()
{
    // The null test keeps a second call from replacing and leaking the tracker. The tracker holds
    // a reference to m_Record, so the record must outlive it.
    if (m_Record.hasTrackedNodes && m_NodeTracker == nullptr)
        m_NodeTracker = new VRNodeTracker(m_Record);
}

void VRDevice::DeleteNodeTracker()
{
    delete m_NodeTracker;
    // A null pointer is what the other methods read as no tracking, so it must not be left
    // dangling.
    m_NodeTracker = nullptr;
}

void VRDevice::ResetNodes()
{
    if (m_NodeTracker != nullptr)
        m_NodeTracker->Reset();
}

const char* VRDevice::GetNodeName(int32_t index)
{
    return GetVRNodeName(index);
}

Vector3f VRDevice::GetLocalPosition(const CoreString& name) const
{
    // Id 0 asks for the node outside any camera. Without a tracker the answer is the origin, and
    // GetLocalRotation answers identity.
    return m_NodeTracker != nullptr ? m_NodeTracker->GetNodePosition(name, 0) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf VRDevice::GetLocalRotation(const CoreString& name) const
{
    return m_NodeTracker != nullptr ? m_NodeTracker->GetNodeRotation(name, 0) : Quaternionf::Identity();
}

void VRDevice::SetPositionalTrackingDisabled(bool disabled)
{
    // The setting lives in the tracker: without one it is dropped, and a newly created tracker
    // starts with positional tracking enabled.
    if (m_NodeTracker != nullptr)
        m_NodeTracker->SetPositionalTrackingDisabled(disabled);
}

bool VRDevice::IsPositionalTrackingDisabled() const
{
    return m_NodeTracker != nullptr && m_NodeTracker->IsPositionalTrackingDisabled();
}

void VRDevice::UpdateCameraNode(Camera& camera)
{
    if (m_NodeTracker == nullptr || !camera.GetMatrixState().implicitStereoView)
        return;
    Transform* transform = CameraTransform(camera);
    if (transform == nullptr)
        return;
    // Binding must come before the pose is written: on first sight it stores the local pose as the
    // origin, which would otherwise already be the head pose and leave Reset nothing to restore.
    m_NodeTracker->BindCamera(*transform);
    const int32_t id = transform->GetInstanceID();
    const CoreString centre(kVRNodeCenterEye, kMemVR);
    transform->SetLocalPosition(m_NodeTracker->GetNodePosition(centre, id));
    transform->SetLocalRotation(m_NodeTracker->GetNodeRotation(centre, id));
}

void VRDevice::UpdateCameraNodes()
{
    // Cameras are moved only in play mode, so poses are not written into the scene outside it.
    if (!m_Active || m_NodeTracker == nullptr || !IsPlayModeActiveThisFrame())
        return;
    const RenderManager& manager = GetRenderManager();
    for (const std::vector<int32_t>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
    {
        for (int32_t id : *list)
        {
            // The lists hold ids, so a camera may have been destroyed since; the type is checked
            // before the cast.
            Object* object = InstanceIDToObject(id);
            if (object == nullptr || !object->IsDerivedFrom(Camera::GetTypeStatic()))
                continue;
            Camera& camera = *static_cast<Camera*>(object);
            // Target eye 0 means the camera renders to no eye, as the splash camera does behind a
            // layer, so the head must not move it.
            if (camera.GetSettings().targetEye != 0)
                UpdateCameraNode(camera);
        }
    }
}

void VRDevice::PollTrackedNodes(bool controllers)
{
    if (m_NodeTracker == nullptr)
        return;
    m_NodeTracker->PollNodes();
    // Controllers are optional, so a caller can refresh the poses without touching the joystick
    // input.
    if (controllers)
        m_NodeTracker->PollControllers();
}
