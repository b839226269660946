/*
 * Keeps a camera's settings and derives from them its view, projection and clip matrices, its
 * pixel rectangle and its render targets. Setters write the settings and raise dirty flags in
 * m_Matrices; const getters rebuild a stale matrix on demand, so a change costs nothing until
 * someone reads the result. A matrix set explicitly clears its implicit flag and holds until the
 * matching reset. Cameras sit in a list of living objects from construction on, and separately in
 * the render manager between AddToManager and RemoveFromManager. VR, screen and time data come
 * through replaceable service tables, and static hooks let render textures and shaders ask about
 * cameras.
 */
#include "Runtime/Cameras/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
// The viewport rectangle is stored as a "Rectf" of node version 2.
struct ViewportRect
{
    // A reference into the settings, so reading stored data through this wrapper writes straight
    // into the camera's own rectangle and needs no copy back.
    Rectf& rect;

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

constexpr int32_t kDefaultHDRRenderTextureFormat = 7;
constexpr int32_t kARGB32RenderTextureFormat = 0;
// Serves as the limit for a usable w both in Unproject and in WorldToScreenPoint, so both
// directions refuse to divide below the same magnitude.
constexpr float kUnprojectEpsilon = 0.0000001f;

// A function-local static is built on first use, so a camera constructed during static
// initialisation still finds a ready list. Each camera remembers its own slot in
// m_AllCamerasIndex, so entries may be moved only together with that index.
std::vector<Camera*>& CameraList()
{
    static std::vector<Camera*> s_Cameras;
    return s_Cameras;
}

// An empty table stands in when no services are installed. s_Services is therefore never null and
// callers test just the individual members.
const CameraServices kNoServices{};
const CameraServices* s_Services = &kNoServices;

// Returns the device table if a device is active right now, otherwise null. Each entry of the
// table is optional, so callers still test the function pointer they want after getting a non-null
// result.
const VRDeviceQueries* ActiveVR()
{
    const VRDeviceQueries* vr = s_Services->vr;
    return vr != nullptr && vr->isActive != nullptr && vr->isActive() ? vr : nullptr;
}

bool VREnabled()
{
    const VRDeviceQueries* vr = s_Services->vr;
    return vr != nullptr && vr->isEnabled != nullptr && vr->isEnabled();
}

// The matrix elements lie column by column: d[4] is row 0 of column 1, d[12] to d[14] are the
// translation, and d[3], d[7], d[11] and d[15] form the last row, which yields w.
Vector4f Multiply(const Matrix4x4f& m, const Vector4f& v)
{
    const float* d = m.m_Data;
    return Vector4f(d[0] * v.x + d[4] * v.y + d[8] * v.z + d[12] * v.w,
                    d[1] * v.x + d[5] * v.y + d[9] * v.z + d[13] * v.w,
                    d[2] * v.x + d[6] * v.y + d[10] * v.z + d[14] * v.w,
                    d[3] * v.x + d[7] * v.y + d[11] * v.z + d[15] * v.w);
}

// The point of normalised device coordinates through an inverse projection;
// false when w is (nearly) zero.
bool Unproject(const Matrix4x4f& inverse, const Vector3f& ndc, Vector3f& out)
{
    const Vector4f p = Multiply(inverse, Vector4f(ndc.x, ndc.y, ndc.z, 1.0f));
    if (std::fabs(p.w) <= kUnprojectEpsilon)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    return true;
}

// Gives null in three cases: no game object, no transform on it, or a transform that has no
// hierarchy yet. Callers then use a fallback such as the origin.
Transform* CameraTransform(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr && transform->GetTransformAccess().hierarchy != nullptr ? transform : nullptr;
}

// Re-fits the depth range of a projection from (oldNear, far) to
// (newNear, far).
Matrix4x4f RefitNear(const Matrix4x4f& projection, float oldNear, float newNear, float farPlane)
{
    Matrix4x4f out = projection;
    out.AdjustDepthRange(oldNear, newNear, farPlane);
    return out;
}

// The cast relies on the registration in PostInitializeClass, which ties this handler to the
// Camera type. Registering it for another type would make the cast invalid.
void HandleTransformChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

Rectf PixelRectHook(const Camera& camera)
{
    return camera.GetPixelRect(true);
}

Rectf RenderTargetRectHook(const Camera& camera)
{
    return camera.GetRenderTargetRect();
}

int32_t TargetColorFormatHook(const Camera& camera)
{
    return camera.GetTargetColorFormat(camera.GetSettings().hdr);
}

// On false the outputs are left untouched, so the caller must not read them unless the function
// succeeded. The rectangle is the rounded one used for rendering, without its offset.
bool CurrentCameraRenderSize(int32_t& width, int32_t& height)
{
    const Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return false;
    const RectInt rect = camera->GetRenderRectangle();
    width = rect.width;
    height = rect.height;
    return true;
}

bool CurrentCameraStereoPixelRect(Rectf& rect)
{
    const Camera* camera = GetCurrentCamera();
    if (camera == nullptr || !camera->GetStereoEnabled())
        return false;
    rect = camera->GetPixelRect(true);
    return true;
}

bool CurrentCameraViewportRect(Rectf& rect)
{
    const Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return false;
    rect = camera->GetSettings().normalizedViewPortRect;
    return true;
}

void ScreenSizeHook(int32_t& width, int32_t& height)
{
    GetShellScreenSize(width, height);
}

// The VR device's eye viewports; none without a VR device.
bool EyeViewportHook(int32_t eye, const Rectf& normalized, Rectf& out)
{
    const VRDeviceQueries* vr = GetCameraServices().vr;
    return vr != nullptr && vr->getEyeViewport != nullptr && vr->getEyeViewport(eye, normalized, out);
}

// Filled by position, so the order here must follow the order of the members in
// RenderTextureReleaseHooks. The table has static lifetime because InitializeClass hands out its
// address.
const RenderTextureReleaseHooks kReleaseHooks = {&Camera::OnRenderBufferReleased,
                                                 &Camera::OnTargetTextureReleased,
                                                 &CurrentCameraRenderSize,
                                                 &CurrentCameraStereoPixelRect,
                                                 &CurrentCameraViewportRect,
                                                 &ScreenSizeHook,
                                                 &EyeViewportHook};

const ShaderCameraHooks kShaderCameraHooks = {&GetCurrentCamera, &PixelRectHook, &RenderTargetRectHook,
                                              &TargetColorFormatHook};
} // namespace

ORVEX_IMPLEMENT_CLASS(Camera, 20, .initCallback = Camera::InitializeClass,
                      .postInitCallback = Camera::PostInitializeClass, .cleanupCallback = Camera::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

void SetCameraServices(const CameraServices* services)
{
    s_Services = services != nullptr ? services : &kNoServices;
}

const CameraServices& GetCameraServices()
{
    return *s_Services;
}

// Without a time manager the answer is 0, which makes UpdateVelocity report a standing camera
// instead of dividing by a missing time step.
float GetCameraInverseDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

// The shaders' times follow the time since the level loaded, as at start-up.
bool GetCameraShaderTimes(float& time, float& timeSinceLevelLoad, float& deltaTime, float& smoothDeltaTime)
{
    const TimeManager* manager = GetTimeManagerPtr();
    if (manager == nullptr)
        return false;
    time = -1.0f;
    timeSinceLevelLoad = float(manager->GetTimeSinceLevelLoad());
    deltaTime = manager->GetDeltaTime();
    smoothDeltaTime = manager->GetSmoothDeltaTime();
    return true;
}

// The fallback 0 matches neither of the two paths that GetSinglePassStereoMode handles, so without
// player settings single-pass stereo stays off.
int32_t GetPlayerStereoRenderingPath()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->m_StereoRenderingPath : 0;
}

bool GetPlayerGPUSkinning()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->gpuSkinning;
}

// Holds cameras that are not registered for rendering as well. The order is not creation order
// once a camera has left, because removal moves the last entry into the gap. Creating or
// destroying a camera while walking this reference changes the list underneath the loop.
const std::vector<Camera*>& AllCameraObjects()
{
    return CameraList();
}

void Camera::InitializeClass()
{
    // Ties a differently spelled stored name to the one Transfer uses, so data written under that
    // name still reaches the orthographic setting.
    RegisterSerializedFieldRename("Camera", "is ortho graphic", "orthographic");
    SetRenderTextureReleaseHooks(&kReleaseHooks);
}

void Camera::CleanupClass()
{
    SetRenderTextureReleaseHooks(nullptr);
}

// The handler joins once the messages are numbered.
void Camera::PostInitializeClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Camera::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}

// The index is taken before the push, so it equals the slot the camera is about to occupy. With
// two cameras already present the new one gets index 2. LeaveAllCameraObjects depends on this
// match.
Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_IntermediateRenderers(std::make_unique<IntermediateRenderers>()),
      m_CommandBuffers(std::make_unique<CommandBufferList>(kCameraEventCount)),
      m_RenderLoop(ORVEX_NEW(RenderLoop, kMemRenderer)), m_ShadowMapCache(std::make_unique<ShadowMapCache>())
{
    std::vector<Camera*>& cameras = CameraList();
    m_AllCamerasIndex = int32_t(cameras.size());
    cameras.push_back(this);
}

// Swap with the last.
void Camera::LeaveAllCameraObjects()
{
    // Index -1 means the camera has already left, which lets both CleanupBeforeDestroy and the
    // destructor call this. With A, B, C in the list and A leaving, C moves to slot 0, takes index
    // 0, and the list becomes C, B. When the leaving camera is itself last, it is copied onto
    // itself and then popped; its index becomes -1 at the very end so that the line before cannot
    // overwrite it.
    if (m_AllCamerasIndex >= 0)
    {
        std::vector<Camera*>& cameras = CameraList();
        cameras[size_t(m_AllCamerasIndex)] = cameras.back();
        cameras.back()->m_AllCamerasIndex = m_AllCamerasIndex;
        cameras.pop_back();
        m_AllCamerasIndex = -1;
    }
}

Camera::~Camera()
{
    // A camera destroyed without its clean-up (a class prototype) leaves the
    // list here.
    LeaveAllCameraObjects();
    // The loop is held by a raw pointer and was allocated under kMemRenderer, so it has to be
    // released by hand and under that same label. The other members built in the constructor are
    // unique pointers and free themselves.
    if (m_RenderLoop != nullptr)
        ORVEX_DELETE(m_RenderLoop, kMemRenderer);
}

// Puts back the fields listed here and leaves the rest of the settings as they are; cullingMask,
// for instance, keeps its value. Every cached matrix that can go stale is marked dirty at the end,
// since the clip planes, angle and aspect were written directly instead of through their setters.
void Camera::Reset()
{
    Super::Reset();
    CameraSettings& s = m_Settings;
    // The viewport and the background colour take the initial values of a fresh CameraSettings, so
    // those two defaults live in one place, the struct's own definition.
    const CameraSettings defaults;
    s.normalizedViewPortRect = defaults.normalizedViewPortRect;
    s.backGroundColor = defaults.backGroundColor;
    s.depth = 0.0f;
    s.nearClip = 0.3f;
    s.farClip = 1000.0f;
    s.renderingPath = -1;
    s.orthographic = false;
    s.orthographicSize = 5.0f;
    s.fieldOfView = 60.0f;
    s.clearFlags = 1;
    s.targetDisplay = 0;
    s.targetEye = 3;
    s.hdr = true;
    s.allowMSAA = true;
    m_Runtime.aspect = 1.0f;
    m_Matrices.implicitAspect = true;
    m_Runtime.savedFieldOfView = 0.0f;
    m_Runtime.opaqueSortMode = 0;
    if (const GraphicsSettings* settings = GetGraphicsSettings())
    {
        m_Runtime.transparencySortMode = settings->m_TransparencySortMode;
        m_Runtime.transparencySortAxis = settings->m_TransparencySortAxis;
    }
    m_Runtime.transparencySortFromSettings = true;
    m_Matrices.dirtyView = m_Matrices.dirtyProjection = m_Matrices.dirtyWorldToClip =
        m_Matrices.dirtyPlainProjection = true;
}

// The strings are the stored names and the sequence is the stored layout, including the Align
// calls, so changing either changes what existing data means. Only m_Settings goes through here.
// The aspect, the velocity and the matrices are not stored, which is why AwakeAfterLoad rebuilds
// the aspect and marks the matrices dirty.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    CameraSettings& s = m_Settings;
    transfer.Transfer(s.clearFlags, "m_ClearFlags");
    transfer.Transfer(s.backGroundColor, "m_BackGroundColor");
    ViewportRect viewport{s.normalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(s.nearClip, "near clip plane");
    transfer.Transfer(s.farClip, "far clip plane");
    transfer.Transfer(s.fieldOfView, "field of view");
    transfer.Transfer(s.orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(s.orthographicSize, "orthographic size");
    transfer.Transfer(s.depth, "m_Depth");
    transfer.Transfer(s.cullingMask, "m_CullingMask");
    transfer.Transfer(s.renderingPath, "m_RenderingPath");
    transfer.Transfer(s.targetTexture, "m_TargetTexture");
    transfer.Transfer(s.targetDisplay, "m_TargetDisplay");
    transfer.Transfer(s.targetEye, "m_TargetEye");
    transfer.Transfer(s.hdr, "m_HDR");
    transfer.Transfer(s.allowMSAA, "m_AllowMSAA");
    transfer.Transfer(s.forceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(s.occlusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(s.stereoConvergence, "m_StereoConvergence");
    transfer.Transfer(s.stereoSeparation, "m_StereoSeparation");
    transfer.Transfer(s.stereoMirrorMode, "m_StereoMirrorMode");
}

// The near plane is raised first, because the far plane is then measured against the corrected
// value. A perspective camera with near 0 and far 0 ends with 0.01 and 0.02; one with near 0.3 and
// far 0.2 gets far 0.31. An orthographic camera may keep a near plane of zero or below.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    CameraSettings& s = m_Settings;
    s.renderingPath = std::clamp(s.renderingPath, -1, 3);
    if (!s.orthographic && s.nearClip < 0.01f)
        s.nearClip = 0.01f;
    if (s.nearClip + 0.01f > s.farClip)
        s.farClip = s.nearClip + 0.01f;
}

void Camera::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    RenderManager& manager = GetRenderManager();
    // A camera already registered leaves and enters again, so that the manager takes it in with
    // the settings just loaded. An unregistered one is left out, since AddToManager will bring it
    // in.
    if ((awakeMode & 1) == 0 && manager.IsRegistered(*this))
    {
        manager.RemoveCamera(*this);
        manager.AddCamera(*this);
    }
    // A camera loaded onto a game object whose behaviours are already
    // enabled: their image effects register again, with this camera.
    if ((awakeMode & 4) != 0)
        if (GameObject* gameObject = GetGameObjectPtr())
            for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i));
                if (behaviour != nullptr && behaviour->GetEnabled() && behaviour->IsAddedToManager())
                    behaviour->AddImageEffect();
            }
    m_Matrices.dirtyView = m_Matrices.dirtyProjection = m_Matrices.dirtyWorldToClip =
        m_Matrices.dirtyPlainProjection = true;
    // Comes after the settings are in place because the aspect depends on the loaded viewport,
    // target texture and display. An aspect set by SetAspect is not touched.
    ResetImplicitAspect();
}

// The aspect is settled before UpdatePreviousViewProjection, which builds the projection from it.
// Storing the current position and a zero velocity keeps the first UpdateVelocity from measuring a
// jump from some older place, and the previous view-projection starts out equal to the current
// one.
void Camera::AddToManager()
{
    GetRenderManager().AddCamera(*this);
    ResetImplicitAspect();
    const Transform* transform = CameraTransform(*this);
    m_Runtime.lastPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    m_Runtime.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    UpdatePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    ClearIntermediateRenderers(0);
    GetRenderManager().RemoveCamera(*this);
}

void Camera::ClearIntermediateRenderers(size_t start)
{
    m_IntermediateRenderers->ClearFrom(start);
}

// Cuts the ties that other systems hold to this camera while it is still whole: command buffers,
// target texture, render manager, level-of-detail caches and the list of cameras. The base class
// cleans up last, after these steps have used the object.
void Camera::CleanupBeforeDestroy()
{
    m_CommandBuffers->RemoveAll();
    if (RenderTexture* texture = GetTargetTexture())
        texture->Release();
    if (GetRenderManager().IsRegistered(*this))
        GetRenderManager().RemoveCamera(*this);
    // The level-of-detail selections cached for this camera.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(*this, managers, false);
    for (LODGroupManager* manager : managers)
        if (manager != nullptr)
            manager->RemoveCameraData(this);
    LeaveAllCameraObjects();
    Super::CleanupBeforeDestroy();
}

bool Camera::IsValidToRender() const
{
    const CameraSettings& s = m_Settings;
    const Rectf& r = s.normalizedViewPortRect;
    // Written so that NaN fails every test.
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f))
        return false;
    // Asks that the viewport overlap the unit square. An x of 1 lies just outside on the right and
    // fails; x -0.5 with width 0.5 ends exactly at 0 and fails too, while width 0.6 leaves a
    // visible strip and passes.
    if (!(r.x < 1.0f) || !(r.x + r.width > 0.0f) || !(r.y < 1.0f) || !(r.y + r.height > 0.0f))
        return false;
    if (!(s.nearClip < s.farClip))
        return false;
    // Negative sizes and angles pass, because only a magnitude near zero would collapse the
    // projection. A perspective camera also needs a near plane in front of it, whereas an
    // orthographic one may start behind itself.
    if (s.orthographic)
        return std::fabs(s.orthographicSize) >= 0.000001f;
    return s.nearClip > 0.0f && std::fabs(s.fieldOfView) >= 0.000001f;
}

// Path -1 means the choice comes from the graphics settings of the active tier, or 1 when there
// are none. Paths 2 and 3 then hold only if the hardware supports them, the camera is perspective
// and its projection is centred; otherwise the result is 1. A camera asking for 3 with a
// projection shifted sideways therefore renders with 1. Other values are returned without these
// tests.
int32_t Camera::CalculateRenderingPath() const
{
    int32_t path = m_Settings.renderingPath;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettings();
        // The tier is used as an array index, so it is clamped to the table before the lookup.
        const int32_t tier = std::clamp(caps.activeTier, 0, int32_t(GraphicsSettings::kTierCount) - 1);
        path = settings != nullptr ? settings->m_TierSettings[tier].renderingPath : 1;
    }
    if (path != 2 && path != 3)
        return path;
    const bool supported = path == 2 ? caps.supportsLegacyDeferred : caps.supportsDeferredShading;
    const Matrix4x4f& projection = GetProjectionMatrix();
    const bool onCentre = projection.Get(0, 2) == 0.0f && projection.Get(1, 2) == 0.0f;
    return supported && !m_Settings.orthographic && onCentre ? path : 1;
}

// The projection, the plain projection and the combined world-to-clip matrix all depend on the
// lens settings and go stale together. Leaving out dirtyWorldToClip would let RefreshWorldToClip
// return a product with the old projection. The view does not depend on the lens and stays valid.
void Camera::MarkProjectionDirty()
{
    m_Matrices.dirtyProjection = m_Matrices.dirtyWorldToClip = m_Matrices.dirtyPlainProjection = true;
}

// Called whenever the size of the output may have changed. An aspect chosen through SetAspect
// clears implicitAspect and so survives changes of viewport, display and target until ResetAspect
// is called.
void Camera::ResetImplicitAspect()
{
    if (m_Matrices.implicitAspect)
        ResetAspect();
}

// Takes the value as given, as the other lens setters do; the limits on the clip planes are
// applied in CheckConsistency and not here.
void Camera::SetNear(float value)
{
    m_Settings.nearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_Settings.farClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Settings.orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_Settings.orthographicSize = value;
    MarkProjectionDirty();
}

namespace
{
// The VR device owns the field of view of a stereo camera of type 8, or of
// type 1 in play mode.
bool VROwnsFieldOfView(const Camera& camera)
{
    if (s_Services->vr == nullptr || !VREnabled() || !camera.GetStereoEnabled())
        return false;
    const int32_t type = camera.GetRuntimeSettings().cameraType;
    return type == 8 || (type == 1 && IsPlayModeActiveThisFrame());
}
} // namespace

float Camera::GetFov() const
{
    // A true answer from VROwnsFieldOfView already means that the vr table exists, so the second
    // test and the call below may dereference it.
    if (!VROwnsFieldOfView(*this) || s_Services->vr->getFieldOfView == nullptr)
        return m_Settings.fieldOfView;
    const float deviceFov = s_Services->vr->getFieldOfView();
    // A device without a field of view of its own answers 0.
    if (!(deviceFov > 0.0f))
        return m_Settings.fieldOfView;
    if (deviceFov != m_Settings.fieldOfView)
    {
        // The getter keeps the value the device replaced, for RestoreFieldOfView.
        Camera& self = const_cast<Camera&>(*this);
        self.m_Runtime.savedFieldOfView = m_Settings.fieldOfView;
        self.m_Settings.fieldOfView = deviceFov;
    }
    return deviceFov;
}

void Camera::SetFov(float value)
{
    // While the device owns the angle the call logs a warning and changes nothing, so the stored
    // value and the cached projection both stay as they were.
    if (VROwnsFieldOfView(*this))
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(), "Cannot set field of view on this camera while VR is enabled.");
        return;
    }
    m_Settings.fieldOfView = value;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_Settings.fieldOfView = 60.0f;
    MarkProjectionDirty();
}

void Camera::RestoreFieldOfView()
{
    if (m_Runtime.savedFieldOfView != 0.0f)
    {
        SetFov(m_Runtime.savedFieldOfView);
        m_Runtime.savedFieldOfView = 0.0f;
    }
}

void Camera::SetAspect(float value)
{
    m_Runtime.aspect = value;
    m_Matrices.implicitAspect = false;
    MarkProjectionDirty();
}

// The aspect follows the pixel rectangle, not the whole target: a viewport of half width on a 1920
// by 1080 target gives 960 / 1080, about 0.89. A rectangle without height gives 1, which avoids a
// division by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Runtime.aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_Matrices.implicitAspect = true;
    MarkProjectionDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_Settings.normalizedViewPortRect = rect;
    ResetImplicitAspect();
}

// Turns pixels into fractions of the target. On a target of 800 by 600 the rectangle (200, 150,
// 400, 300) becomes (0.25, 0.25, 0.5, 0.5). The fractions are what is kept, so the pixel size
// follows if the target is resized later. A target without area cannot be divided by, and a
// default-constructed rectangle is stored.
void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf target = GetTargetSize();
    Rectf normalized;
    if (target.width > 0.0f && target.height > 0.0f)
        normalized = Rectf((rect.x - target.x) / target.width, (rect.y - target.y) / target.height,
                           rect.width / target.width, rect.height / target.height);
    m_Settings.normalizedViewPortRect = normalized;
    ResetImplicitAspect();
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_Settings.targetDisplay = display;
    ResetImplicitAspect();
}

// A camera in use leaves the render manager and enters it again, so that it is taken in under its
// new depth. Going through AddToManager has side effects: intermediate renderers are cleared, the
// velocity returns to zero and the previous view-projection is replaced by the current one.
void Camera::SetDepth(float depth)
{
    m_Settings.depth = depth;
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    // Motion vectors depend on the depth texture, so asking for them alone adds the depth flag and
    // logs a warning. Reading the mode back can therefore show one flag more than was set.
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        mode |= kDepthTextureDepth;
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Motion vectors require depth texture. Adding this flag to depthTexureMode");
    }
    m_Runtime.depthTextureMode = mode;
}

// Clearing the flag marks the mode as the camera's own choice. ResetTransparencySortSettings
// merely raises the flag again and leaves the stored mode as it is.
void Camera::SetTransparencySortMode(int32_t mode)
{
    m_Runtime.transparencySortMode = mode;
    m_Runtime.transparencySortFromSettings = false;
}

void Camera::ResetTransparencySortSettings()
{
    m_Runtime.transparencySortFromSettings = true;
}

void Camera::SetReplacementShader(Shader* shader, const char* tag)
{
    m_Runtime.replacementShader = PPtr<Shader>(shader);
    // A null tag is turned into an empty string before the string object is built, so callers may
    // omit it.
    m_Runtime.replacementTag = CoreString(tag != nullptr ? tag : "");
}

void Camera::ResetReplacementShader()
{
    m_Runtime.replacementShader = PPtr<Shader>();
    m_Runtime.replacementTag = CoreString();
}

Shader* Camera::GetReplacementShader() const
{
    return m_Runtime.replacementShader.Resolve();
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    CameraMatrices& m = m_Matrices;
    if (m.implicitView && m.dirtyView)
    {
        // Camera space looks down its negative z axis, while the transform's forward is positive
        // z, hence the flip in front of the world-to-local matrix. A point 5 units ahead of the
        // camera gets z -5. The transform's scale is left out so that a scaled object does not
        // distort the view. Without a transform the view is the flip alone.
        m.view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        if (const Transform* transform = CameraTransform(*this))
            m.view *= transform->GetWorldToLocalMatrixNoScale();
        m.dirtyView = false;
    }
    return m.view;
}

// Prefers the transform, even when the view matrix was set explicitly, so the answer can differ
// from the position that the view matrix implies. The inverse of the view serves when there is no
// usable transform.
Vector3f Camera::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    if (transform != nullptr && transform->GetTransformAccess().hierarchy != nullptr)
        return transform->GetPosition();
    return GetCameraToWorldMatrix().GetPosition();
}

// Computed anew on each call, so a caller that needs several parts should keep the result. Because
// the view flips z, the z axis of this matrix points backwards, and the point conversions below
// negate it to get the forward direction.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

void Camera::CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect,
                                       Matrix4x4f& out) const
{
    if (m_Settings.orthographic)
    {
        // The orthographic size is half the visible height. Size 5 with aspect 2 covers -10 to 10
        // across and -5 to 5 up and down. The field of view plays no part in this case.
        const float size = m_Settings.orthographicSize;
        out.SetOrtho(-size * aspect, size * aspect, -size, size, nearPlane, farPlane);
    }
    else
        out.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    CameraMatrices& m = m_Matrices;
    if (m.implicitProjection && m.dirtyProjection)
    {
        // GetFov may take over a device's angle and write it into the settings, so the angle is
        // asked for here instead of being read from the field.
        CalculateProjectionMatrix(m_Settings.nearClip, m_Settings.farClip, GetFov(), m_Runtime.aspect, m.projection);
        m.dirtyProjection = false;
    }
    return m.projection;
}

// The product applies the view first and the projection second. It has a dirty flag of its own, so
// code that alters the view or the projection must raise dirtyWorldToClip as well; the flags of
// the two inputs are not looked at here.
const Matrix4x4f& Camera::RefreshWorldToClip() const
{
    CameraMatrices& m = m_Matrices;
    if (m.dirtyWorldToClip)
    {
        MultiplyMatrices4x4(&GetProjectionMatrix(), &GetWorldToCameraMatrix(), &m.worldToClip);
        m.dirtyWorldToClip = false;
    }
    return m.worldToClip;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    return RefreshWorldToClip();
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    // By default culling follows the camera and the copy is renewed on each call. After
    // SetCullingMatrix the stored matrix is returned unchanged, however the camera moves, until
    // ResetCullingMatrix.
    if (m_Matrices.implicitCulling)
        m_Matrices.culling = RefreshWorldToClip();
    return m_Matrices.culling;
}

// Serves callers that want a projection without a sideways shift and with a near plane of their
// own choice. The cached matrix is built with the camera's near plane and never changed by the
// request; the refit works on a copy, so calls with different near planes do not disturb one
// another.
Matrix4x4f Camera::GetPlainProjectionMatrix(float nearPlane) const
{
    CameraMatrices& m = m_Matrices;
    if (m.implicitPlainProjection && m.dirtyPlainProjection)
    {
        CalculateProjectionMatrix(m_Settings.nearClip, m_Settings.farClip, GetFov(), m_Runtime.aspect,
                                  m.plainProjection);
        m.dirtyPlainProjection = false;
    }
    return RefitNear(m.plainProjection, m_Settings.nearClip, nearPlane, m_Settings.farClip);
}

Matrix4x4f Camera::GetNonJitteredProjectionMatrix() const
{
    return m_Matrices.explicitNonJittered ? m_Matrices.nonJitteredProjection : GetProjectionMatrix();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_Matrices.implicitView = false;
    m_Matrices.view = matrix;
    m_Matrices.dirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_Matrices.implicitView = true;
    m_Matrices.dirtyView = m_Matrices.dirtyWorldToClip = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Matrices.implicitProjection = false;
    m_Matrices.projection = matrix;
    m_Matrices.dirtyWorldToClip = true;
    // A centred matrix also becomes the plain projection. A shifted one, for instance with 0.1 in
    // row 0 of column 2, leaves the plain projection as it was, so GetPlainProjectionMatrix goes
    // on answering without the shift.
    if (matrix.Get(0, 2) == 0.0f && matrix.Get(1, 2) == 0.0f)
    {
        m_Matrices.plainProjection = matrix;
        m_Matrices.implicitPlainProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_Matrices.implicitProjection = true;
    m_Matrices.implicitPlainProjection = true;
    MarkProjectionDirty();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    // The override lasts until the next UpdatePreviousViewProjection, which clears
    // explicitNonJittered. After that the ordinary projection is returned again unless the matrix
    // is set anew.
    m_Matrices.nonJitteredProjection = matrix;
    m_Matrices.explicitNonJittered = true;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_Matrices.culling = matrix;
    m_Matrices.implicitCulling = false;
}

void Camera::ResetCullingMatrix()
{
    m_Matrices.implicitCulling = true;
}

namespace
{
// One flag covers both eyes. After one eye is set, the other is no longer computed either and
// reads whatever its slot last held, so a caller normally sets the two together. An eye index
// other than 0 or 1 is ignored and leaves the flag alone.
void SetEyeMatrix(Matrix4x4f (&slots)[2], bool& implicit, int32_t eye, const Matrix4x4f& matrix)
{
    if (eye < 0 || eye > 1)
        return;
    slots[eye] = matrix;
    implicit = false;
}
} // namespace

void Camera::SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    SetEyeMatrix(m_Matrices.stereoView, m_Matrices.implicitStereoView, eye, matrix);
}

void Camera::ResetStereoViewMatrices()
{
    m_Matrices.implicitStereoView = true;
}

void Camera::SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    SetEyeMatrix(m_Matrices.stereoProjection, m_Matrices.implicitStereoProjection, eye, matrix);
}

void Camera::ResetStereoProjectionMatrices()
{
    m_Matrices.implicitStereoProjection = true;
}

// Explicit matrices win over the device, and the device over the computed fallback. In the
// implicit case the slot is rewritten on each call, so a reference kept from an earlier call
// changes with the next one for the same eye. Eye indices outside 0 and 1 are clamped.
const Matrix4x4f& Camera::GetStereoViewMatrix(int32_t eye) const
{
    eye = std::clamp(eye, 0, 1);
    const VRDeviceQueries* vr = s_Services->vr;
    if (!m_Matrices.implicitStereoView)
        return m_Matrices.stereoView[eye];
    if (vr != nullptr && vr->getEyeViewMatrix != nullptr && GetStereoEnabled())
        m_Matrices.stereoView[eye] = vr->getEyeViewMatrix(*this, eye);
    else
    {
        // Without a device the eyes follow the camera: its view moved by
        // half the separation to each side.
        Matrix4x4f view = GetWorldToCameraMatrix();
        const float half = GetStereoSeparation() * 0.5f;
        // The eyes get opposite offsets of half the separation: a separation of 0.06 gives 0.03
        // for eye 0 and -0.03 for eye 1. A view matrix moves the world and not the eye, so the eye
        // on the left has the positive sign.
        view.Translate(Vector3f(eye == 0 ? half : -half, 0.0f, 0.0f));
        m_Matrices.stereoView[eye] = view;
    }
    return m_Matrices.stereoView[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int32_t eye) const
{
    eye = std::clamp(eye, 0, 1);
    const VRDeviceQueries* vr = s_Services->vr;
    if (!m_Matrices.implicitStereoProjection)
        return m_Matrices.stereoProjection[eye];
    // The device is asked on each call and nothing is cached as clean, so a changed eye projection
    // takes effect at once. Without a device both eyes share the camera's own projection.
    if (vr != nullptr && vr->getEyeProjectionMatrix != nullptr && GetStereoEnabled())
        m_Matrices.stereoProjection[eye] = vr->getEyeProjectionMatrix(*this, eye);
    else
        m_Matrices.stereoProjection[eye] = GetProjectionMatrix();
    return m_Matrices.stereoProjection[eye];
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int32_t eye) const
{
    eye = std::clamp(eye, 0, 1);
    MultiplyMatrices4x4(&GetStereoProjectionMatrix(eye), &GetStereoViewMatrix(eye),
                        &m_Matrices.stereoWorldToClip[eye]);
    return m_Matrices.stereoWorldToClip[eye];
}

void Camera::GetStereoProjectionForNear(int32_t eye, float nearPlane, Matrix4x4f& out) const
{
    out = RefitNear(GetStereoProjectionMatrix(eye), m_Settings.nearClip, nearPlane, m_Settings.farClip);
}

namespace
{
// An explicit projection whose upper-left 3x3 is diagonal: its planes can be
// read back from it.
bool PlanesReadable(const Matrix4x4f& p)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && p.Get(row, column) != 0.0f)
                return false;
    return true;
}
} // namespace

// An implicit projection was built from the settings, so the stored plane is the answer. Otherwise
// the near plane is the sum of the last two rows, and its distance is the offset over the length
// of the normal. With -2 and -3 in row 2 and -1 and 0 in row 3 (columns 2 and 3), the normal is
// (0, 0, -3) and the distance is 3 / 3 = 1.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    if (m_Matrices.implicitProjection || !PlanesReadable(p))
        return m_Settings.nearClip;
    const Vector3f plane(p.Get(3, 0) + p.Get(2, 0), p.Get(3, 1) + p.Get(2, 1), p.Get(3, 2) + p.Get(2, 2));
    return -(p.Get(2, 3) + p.Get(3, 3)) / Magnitude(plane);
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    if (m_Matrices.implicitProjection || !PlanesReadable(p))
        return m_Settings.farClip;
    // The far plane is the last row minus the third. For the matrix in the example at
    // GetProjectionNear the normal is (0, 0, 1) and the offset 0 + 3, which gives a far distance
    // of 3.
    const Vector3f plane(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    return (p.Get(3, 3) - p.Get(2, 3)) / Magnitude(plane);
}

void Camera::UpdatePreviousViewProjection()
{
    // Works on a copy, because the device conversion below must not reach the cached projection
    // that the other getters return.
    Matrix4x4f projection = GetProjectionMatrix();
    // The texture-orientation capability and its negation.
    if (const GfxDevice* device = GetGfxDevicePointer())
    {
        const bool orientation = GetGraphicsCaps().usesNativeDepthRange;
        device->CalculateDeviceProjectionMatrix(projection, orientation, !orientation);
    }
    MultiplyMatrices4x4(&projection, &GetWorldToCameraMatrix(), &m_Matrices.previousViewProjection);
    // Ends the life of a non-jittered override once the matrices of this frame have been recorded.
    m_Matrices.explicitNonJittered = false;
}

// Pairs with RestoreMatrices. The combined world-to-clip matrix is not saved, since it can be
// rebuilt from the parts.
Camera::SavedMatrices Camera::SaveMatrices() const
{
    return SavedMatrices{m_Matrices.view,         m_Matrices.projection,         m_Matrices.plainProjection,
                         m_Matrices.implicitView, m_Matrices.implicitProjection, m_Matrices.implicitPlainProjection};
}

void Camera::RestoreMatrices(const SavedMatrices& saved)
{
    m_Matrices.view = saved.view;
    m_Matrices.projection = saved.projection;
    m_Matrices.plainProjection = saved.plainProjection;
    m_Matrices.implicitView = saved.implicitView;
    m_Matrices.implicitProjection = saved.implicitProjection;
    m_Matrices.implicitPlainProjection = saved.implicitPlainProjection;
    // Marking everything dirty makes implicit matrices rebuild from the present transform and
    // settings, while explicit ones keep the restored values because their getters skip the
    // rebuild. The flag for the world-to-clip matrix matters in both cases, as the cached product
    // belongs to the matrices used in between.
    m_Matrices.dirtyView = m_Matrices.dirtyProjection = m_Matrices.dirtyWorldToClip =
        m_Matrices.dirtyPlainProjection = true;
}

// Moving the camera leaves the lens alone, so the projection caches stay valid. An explicit view
// ignores dirtyView, and the product is then rebuilt from unchanged inputs.
void Camera::OnTransformChanged()
{
    m_Matrices.dirtyView = m_Matrices.dirtyWorldToClip = true;
}

bool Camera::GetStereoEnabled() const
{
    const VRDeviceQueries* vr = ActiveVR();
    const bool deviceStereo = vr != nullptr && m_Settings.targetEye != 0;
    // A camera that renders into a texture is mono unless it is of type 8 or marked as a stereo
    // target. This test comes before the screen and device answers, so neither can turn stereo on
    // for such a camera.
    if (!m_Settings.targetTexture.IsNull() && m_Runtime.cameraType != 8 && !m_StereoTarget)
        return false;
    const ShellScreenHooks& screen = GetShellScreenHooks();
    const bool screenStereo = screen.isStereoscopic != nullptr && screen.isStereoscopic();
    return screenStereo || deviceStereo;
}

int32_t Camera::GetSinglePassStereoMode() const
{
    if (!GetStereoEnabled())
        return 0;
    // Without mirror mode, single-pass needs both eyes, which is targetEye 3, and matrices that
    // nobody has overridden. Mirror mode skips this requirement, but the device must still support
    // single-pass. Any failed test gives 0, meaning no single-pass mode.
    const bool implicitStereo = m_Matrices.implicitStereoView && m_Matrices.implicitStereoProjection;
    if (!m_Settings.stereoMirrorMode && !(implicitStereo && m_Settings.targetEye == 3))
        return 0;
    const VRDeviceQueries* vr = ActiveVR();
    if (vr == nullptr || vr->supportsSinglePass == nullptr || !vr->supportsSinglePass())
        return 0;
    const int32_t path = GetPlayerStereoRenderingPath();
    if (path == 1)
        return vr->getSinglePassCapability != nullptr ? vr->getSinglePassCapability() : 0;
    if (path == 2)
        return vr->supportsStereoInstancing != nullptr && vr->supportsStereoInstancing() ? 2 : 0;
    return 0;
}

float Camera::GetStereoSeparation() const
{
    const VRDeviceQueries* vr = s_Services->vr;
    // The device's separation applies while the view matrices are implicit. With explicit eye
    // views the stored setting is returned.
    if (m_Matrices.implicitStereoView && vr != nullptr && vr->isStereo != nullptr && vr->isStereo() &&
        vr->getEyeSeparation != nullptr)
        return vr->getEyeSeparation();
    return m_Settings.stereoSeparation;
}

// The first source that applies decides the size: the target texture, then the first color surface
// if it is not the back buffer, then a secondary display, the VR eye texture, the screen, and
// finally the device's active target. The order matters, since an offscreen target must win over
// the screen the game is shown on. The origin is zero in each case.
Rectf Camera::GetTargetSize() const
{
    if (const RenderTexture* texture = GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
    const RenderSurfaceHandle first = m_Runtime.targetColorSurfaces[0];
    if (first != nullptr && first->backBuffer == 0)
        return Rectf(0.0f, 0.0f, float(first->width), float(first->height));
    int32_t width = 0, height = 0;
    const ShellScreenHooks& screen = GetShellScreenHooks();
    if (m_Settings.targetDisplay > 0 && screen.getDisplaySize != nullptr &&
        screen.getDisplaySize(m_Settings.targetDisplay, width, height))
        return Rectf(0.0f, 0.0f, float(width), float(height));
    const VRDeviceQueries* vr = ActiveVR();
    if (vr != nullptr && vr->getEyeTextureSize != nullptr && GetStereoEnabled())
    {
        vr->getEyeTextureSize(width, height);
        return Rectf(0.0f, 0.0f, float(width), float(height));
    }
    if (!GetShellScreenSize(width, height))
    {
        if (const GfxDevice* device = GetGfxDevicePointer())
        {
            width = device->GetActiveRenderTargetWidth();
            height = device->GetActiveRenderTargetHeight();
        }
    }
    return Rectf(0.0f, 0.0f, float(width), float(height));
}

// Clipping moves the edges, not the origin and size, so a viewport hanging over the left side
// loses only the hidden part. With x -0.25 and width 1 on a target 800 wide, the edges are -200
// and 600; clipped, the rectangle starts at 0 and is 600 wide. The final maximum turns a viewport
// that lies wholly outside into an empty one instead of one with negative size.
Rectf Camera::GetPixelRect(bool clipToTarget) const
{
    const Rectf target = GetTargetSize();
    const Rectf& v = m_Settings.normalizedViewPortRect;
    float x = v.x * target.width + target.x;
    float y = v.y * target.height + target.y;
    float right = x + v.width * target.width;
    float top = y + v.height * target.height;
    if (clipToTarget)
    {
        x = std::max(x, target.x);
        y = std::max(y, target.y);
        right = std::min(right, target.x + target.width);
        top = std::min(top, target.y + target.height);
    }
    return Rectf(x, y, std::max(right - x, 0.0f), std::max(top - y, 0.0f));
}

RectInt Camera::GetRenderRectangle() const
{
    return RectfRoundToRectInt(GetPixelRect());
}

// While rendering goes to a texture that is neither the camera's target nor its first color
// texture, the whole of that texture is used. The viewport applies again once the real target is
// active.
Rectf Camera::GetRenderTargetRect() const
{
    const RenderTexture* active = m_ActiveTexture;
    if (active != nullptr && active != m_Runtime.targetColorTextures[0] && active != GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(active->GetWidth()), float(active->GetHeight()));
    return GetPixelRect();
}

int32_t Camera::GetTargetColorFormat(bool hdr) const
{
    return hdr ? kDefaultHDRRenderTextureFormat : kARGB32RenderTextureFormat;
}

// Maps x and y from -1..1 to the pixel rectangle: 0.5 on a rectangle 800 wide at x 0 gives 1.5 *
// 800 * 0.5 = 600. The z returned is the distance along the camera's forward axis in world units,
// not a depth value, which is what ScreenToWorldPoint expects back. A point behind the camera has
// a negative z and still counts as ok.
Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    const RectInt rect = GetRenderRectangle();
    const Vector4f clip = Multiply(RefreshWorldToClip(), Vector4f(point.x, point.y, point.z, 1.0f));
    if (std::fabs(clip.w) <= kUnprojectEpsilon)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f position = cameraToWorld.GetPosition();
    if (ok != nullptr)
        *ok = true;
    return Vector3f((clip.x / clip.w + 1.0f) * float(rect.width) * 0.5f + float(rect.x),
                    (clip.y / clip.w + 1.0f) * float(rect.height) * 0.5f + float(rect.y),
                    Dot(forward, point - position));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, bool* ok) const
{
    if (ok != nullptr)
        *ok = false;
    const RectInt rect = GetRenderRectangle();
    Matrix4x4f inverse;
    InvertMatrix4x4Full(RefreshWorldToClip(), inverse);
    // The inverse of the mapping in WorldToScreenPoint: pixel 600 of 800 gives 0.5 again. The
    // depth 0.95 is just a place inside the volume at which to find one point under the pixel; the
    // wanted distance is applied afterwards.
    const Vector3f ndc(2.0f * (screen.x - float(rect.x)) / float(rect.width) - 1.0f,
                       2.0f * (screen.y - float(rect.y)) / float(rect.height) - 1.0f, 0.95f);
    Vector3f world;
    if (!Unproject(inverse, ndc, world))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f position = cameraToWorld.GetPosition();
    // Measures how far the found point lies along the forward axis. The result is scaled by the
    // inverse of this distance further down, so a value near zero is treated as a failure.
    const float along = Dot(forward, world - position);
    if (std::fabs(along) < 0.000001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (ok != nullptr)
        *ok = true;
    // The inverse of an orthographic projection keeps the last row 0, 0, 0, 1, so any other last
    // row means perspective. The test reads the matrix and not the orthographic setting, because
    // an explicit projection may differ from it.
    const bool perspective =
        inverse.Get(3, 0) != 0.0f || inverse.Get(3, 1) != 0.0f || inverse.Get(3, 2) != 0.0f || inverse.Get(3, 3) != 1.0f;
    // In perspective the point slides along the line through the camera: if it was found 4 units
    // ahead and 10 are wanted, the offset is multiplied by 2.5. In the orthographic case the lines
    // of sight are parallel, so the same request moves the point 6 units straight forward.
    if (perspective)
        return position + (world - position) * (screen.z / along);
    return world - forward * (along - screen.z);
}

// The ray starts on the near plane, not at the camera. In perspective its direction comes from a
// second point under the same pixel, 1000 units further away, which gives a long base for the
// difference. If either conversion fails, the ray starts at the camera and points along world z.
Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    const Ray fallback(position, Vector3f(0.0f, 0.0f, 1.0f));
    const float nearPlane = m_Settings.nearClip;
    bool ok = false;
    const Vector3f origin = ScreenToWorldPoint(Vector3f(point.x, point.y, nearPlane), &ok);
    if (!ok)
        return fallback;
    if (m_Settings.orthographic)
        return Ray(origin, -cameraToWorld.GetAxisZ());
    const Vector3f far = ScreenToWorldPoint(Vector3f(point.x, point.y, nearPlane + 1000.0f), &ok);
    if (!ok)
        return fallback;
    return Ray(origin, Normalize(far - origin));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    // No ok pointer is passed on, so a point whose w is near zero arrives as the viewport position
    // of screen point (0, 0, 0) and cannot be told apart from a real result.
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

Ray Camera::ViewportPointToRay(const Vector2f& point) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(point.x, point.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

// Gives the corners in camera space in the order bottom left, top left, top right, bottom right.
// Eye 2 selects the camera's own projection; other values go to the stereo projection, which
// clamps them to 0 or 1.
void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4]) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(eye == 2 ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye), inverse);
    const Vector2f corners[4] = {{viewport.x, viewport.y},
                                 {viewport.x, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y}};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f corner;
        if (!Unproject(inverse, Vector3f(2.0f * corners[i].x - 1.0f, 2.0f * corners[i].y - 1.0f, 0.95f), corner))
        {
            out[i] = corner;
            continue;
        }
        // Camera space has negative z in front, so z is flipped to make depth positive, and the
        // corner is then stretched until its z equals the distance. The corner (1, 2, -4) at
        // distance 8 becomes (1, 2, 4) times 2, that is (2, 4, 8).
        corner.z = -corner.z;
        out[i] = corner * (distance / corner.z);
    }
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const float nearPlane = m_Settings.nearClip;
    Vector3f camera;
    Unproject(inverse,
              Vector3f(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f, 2.0f * (point.z - nearPlane) / m_Settings.farClip - 1.0f),
              camera);
    camera.z = point.z;
    return camera;
}

// Measured between the two ends of the viewport's lower edge at the far distance, so it follows
// explicit matrices as well as the settings.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = GetPixelRect();
    const float farPlane = m_Settings.farClip;
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, farPlane));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, farPlane));
    return Magnitude(right - left);
}

// A null texture selects the back buffer surfaces, or null surfaces when there is no device yet.
// The texture is passed as owner too, so that the offscreen test in SetTargetBuffersInternal
// recognises it.
void Camera::SetTargetTexture(RenderTexture* texture)
{
    const GfxDevice* device = GetGfxDevicePointer();
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface()
                                                   : (device != nullptr ? device->GetBackBufferColorSurface() : nullptr);
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface()
                                                   : (device != nullptr ? device->GetBackBufferDepthSurface() : nullptr);
    RenderTexture* owner = texture;
    SetTargetBuffersInternal(texture, 1, &color, depth, &owner);
}

// Everything is checked before anything is stored, so a refused call leaves the camera on its
// former targets. At least one color buffer is read, even for a count of 0, so colors must point
// to one or more entries. Buffers without a surface stand for the back buffer.
void Camera::SetTargetBuffers(int32_t count, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth)
{
    count = std::clamp(count, 1, kCameraMaxTargetColorSurfaces);
    const GfxDevice* device = GetGfxDevicePointer();
    RenderSurfaceHandle surfaces[kCameraMaxTargetColorSurfaces] = {};
    RenderTexture* owners[kCameraMaxTargetColorSurfaces] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        surfaces[i] = colors[i].surface != nullptr
                          ? colors[i].surface
                          : (device != nullptr ? device->GetBackBufferColorSurface() : nullptr);
        owners[i] = PPtr<RenderTexture>::FromInstanceID(colors[i].textureInstanceID).Resolve();
    }
    RenderSurfaceHandle depthSurface =
        depth.surface != nullptr ? depth.surface : (device != nullptr ? device->GetBackBufferDepthSurface() : nullptr);
    const RenderTexture* depthOwner = PPtr<RenderTexture>::FromInstanceID(depth.textureInstanceID).Resolve();

    // A buffer whose texture ID resolves to nothing counts as belonging to the screen. The color
    // buffers, and then the depth buffer, must all come from textures or all from the screen.
    for (int32_t i = 1; i < count; ++i)
        if ((owners[i] != nullptr) != (owners[0] != nullptr))
        {
            ORVEX_ERROR("You're trying to mix color buffers from RenderTexture and from screen.");
            return;
        }
    if ((owners[0] != nullptr) != (depthOwner != nullptr))
    {
        ORVEX_ERROR("You're trying to mix color and depth buffers from RenderTexture and from screen.");
        return;
    }
    // A null surface has no size and matches anything. Comparing each surface with the first is
    // enough, since equal sizes carry over from one to the next.
    const auto sameSize = [first = surfaces[0]](RenderSurfaceHandle other) {
        return first == nullptr || other == nullptr || (first->width == other->width && first->height == other->height);
    };
    bool sizesMatch = sameSize(depthSurface);
    for (int32_t i = 1; i < count; ++i)
        sizesMatch = sizesMatch && sameSize(surfaces[i]);
    if (!sizesMatch)
    {
        ORVEX_ERROR("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
        return;
    }
    SetTargetBuffersInternal(nullptr, count, surfaces, depthSurface, owners);
}

void Camera::SetTargetBuffersInternal(RenderTexture* texture, int32_t count, const RenderSurfaceHandle* colors,
                                      RenderSurfaceHandle depth, RenderTexture* const* owners)
{
    count = std::clamp(count, 0, kCameraMaxTargetColorSurfaces);
    CameraRuntimeSettings& r = m_Runtime;
    // Setting the same texture again changes nothing and returns early. When both are null the
    // surfaces must be compared too, because the camera may be moving between the screen and
    // buffers set through SetTargetBuffers.
    if (texture == GetTargetTexture())
    {
        if (texture != nullptr)
            return;
        bool same = count == r.targetColorCount && depth == r.targetDepthSurface;
        for (int32_t i = 0; same && i < count; ++i)
            same = colors[i] == r.targetColorSurfaces[i];
        if (same)
            return;
    }
    RenderManager& manager = GetRenderManager();
    // These three answers are taken before the targets change and before the camera leaves the
    // manager, as both steps would alter what they report.
    const bool registered = manager.IsRegistered(*this);
    const bool current = manager.GetCurrentCamera() == this;
    const bool wasOffscreen = !m_Settings.targetTexture.IsNull() || r.targetColorTextures[0] != nullptr;

    m_Settings.targetTexture = PPtr<RenderTexture>(texture);
    m_ActiveTexture = texture;
    // Slots beyond the count are cleared, so that a later call with fewer buffers leaves no
    // surface behind from an earlier one.
    for (int32_t i = 0; i < kCameraMaxTargetColorSurfaces; ++i)
    {
        r.targetColorSurfaces[i] = i < count ? colors[i] : nullptr;
        r.targetColorTextures[i] = i < count && owners != nullptr ? owners[i] : nullptr;
    }
    r.targetColorCount = count;
    r.targetDepthSurface = depth;
    ResetImplicitAspect();

    if (registered)
    {
        manager.RemoveCamera(*this);
        manager.AddCamera(*this);
        // Makes the camera current again after re-registration, but only when it goes from one
        // offscreen target to another. Changes to or from the screen leave the current camera as
        // the manager has it.
        if (current && wasOffscreen && (texture != nullptr || r.targetColorTextures[0] != nullptr))
            manager.SetCurrentCameraOnly(this);
    }
}

// Cameras that use the texture fall back to the back buffer through the common path, so their
// aspect and registration follow. The comparison is by instance ID, which does not require
// resolving the reference. A disabled camera is moved too, but without an error in the log.
void Camera::OnTargetTextureReleased(RenderTexture& texture)
{
    const GfxDevice* device = GetGfxDevicePointer();
    RenderSurfaceHandle color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceHandle depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    // Copied: a camera may leave and re-enter the manager's lists meanwhile.
    const std::vector<Camera*> cameras = CameraList();
    for (Camera* camera : cameras)
    {
        if (camera->m_Settings.targetTexture.GetInstanceID() != texture.GetInstanceID())
            continue;
        RenderTexture* none = nullptr;
        camera->SetTargetBuffersInternal(nullptr, 1, &color, depth, &none);
        if (camera->GetEnabled())
            ORVEX_REPORT_TEXT(kLogModeError, camera->GetInstanceID(),
                              "Releasing render texture that is set as Camera.targetTexture!");
    }
}

// Clears surface handles that are about to go stale, whether the camera got them through its
// target texture or through SetTargetBuffers. The target texture reference itself stays in place.
// With a null first surface GetTargetSize passes on to its next source.
void Camera::OnRenderBufferReleased(RenderTexture& texture)
{
    const RenderSurfaceHandle color = texture.GetColorSurface();
    const RenderSurfaceHandle depth = texture.GetDepthSurface();
    for (Camera* camera : CameraList())
    {
        CameraRuntimeSettings& r = camera->m_Runtime;
        const bool isTarget = camera->m_Settings.targetTexture.GetInstanceID() == texture.GetInstanceID();
        // Found before the handles are cleared below, since the comparison would fail afterwards
        // and the error message depends on it. Null surfaces are excluded, otherwise a texture
        // without a depth surface would match each camera that has none.
        bool bySurface = false;
        for (int32_t i = 0; i < r.targetColorCount; ++i)
            bySurface = bySurface || (color != nullptr && r.targetColorSurfaces[i] == color);
        bySurface = bySurface || (depth != nullptr && r.targetDepthSurface == depth);
        if (isTarget || bySurface)
        {
            for (int32_t i = 0; i < kCameraMaxTargetColorSurfaces; ++i)
            {
                r.targetColorSurfaces[i] = nullptr;
                r.targetColorTextures[i] = nullptr;
            }
            r.targetDepthSurface = nullptr;
            r.targetColorCount = 1;
        }
        if (camera->m_ActiveTexture == &texture)
            camera->m_ActiveTexture = nullptr;
        if (camera->m_Settings.targetTexture.IsNull() && bySurface && camera->GetEnabled())
            ORVEX_REPORT_TEXT(
                kLogModeError, camera->GetInstanceID(),
                "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!");
    }
}

std::vector<CoreString> Camera::GetCameraBufferWarnings() const
{
    std::vector<CoreString> warnings;
    const int32_t path = CalculateRenderingPath();
    int32_t antiAliasing = 0;
    if (const QualitySettings* quality = GetQualitySettings())
        antiAliasing = quality->GetCurrent().antiAliasing;
    if (antiAliasing == 0 && m_Settings.allowMSAA)
        warnings.emplace_back("MSAA is requested by the camera but not enabled in quality settings. This camera will "
                              "render without MSAA buffers. If you want MSAA enable it in the quality settings.");
    if (m_Settings.allowMSAA && (path == 2 || path == 3))
        warnings.emplace_back("Deferred and MultisampleAntiAliasing is not supported. This camera will render "
                              "without MSAA buffers. Disable Deferred if you want to use MSAA.");
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t hdrFormat = caps.defaultHDRRenderTextureFormat;
    // The format number is checked against the table's range before it is used as an index, so an
    // unset or unknown format counts as unsupported.
    if (hdrFormat < 0 || hdrFormat >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[hdrFormat])
        warnings.emplace_back(
            "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    return warnings;
}

// Function, user pointer and key together identify a callback. Adding the same three again does
// nothing, so one removal is enough, while the same function may be registered under several keys
// or users.
void Camera::AddRenderCallback(CameraRenderCallback function, void* user, int32_t key)
{
    for (const RenderCallback& callback : m_RenderCallbacks)
        if (callback.function == function && callback.user == user && callback.key == key)
            return;
    m_RenderCallbacks.push_back({function, user, key});
}

void Camera::RemoveRenderCallback(CameraRenderCallback function, void* user, int32_t key)
{
    for (auto it = m_RenderCallbacks.begin(); it != m_RenderCallbacks.end(); ++it)
        if (it->function == function && it->user == user && it->key == key)
        {
            // Erasing keeps the order of the remaining callbacks, which is the order in which they
            // are invoked. The return follows at once because the iterator is no longer valid.
            m_RenderCallbacks.erase(it);
            return;
        }
}

void Camera::InvokeRenderCallbacks(int32_t key)
{
    // By index: a callback may add another.
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
        if (m_RenderCallbacks[i].key == key)
            m_RenderCallbacks[i].function(*this, m_RenderCallbacks[i].user);
}

void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = CameraTransform(*this);
    const Transform* otherTransform = CameraTransform(other);
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        // Normalised so that rounding drift in the other transform's quaternion is not passed on.
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && other.GetGameObjectPtr() != nullptr)
        gameObject->SetLayer(other.GetGameObjectPtr()->GetLayer());
    // The previous view-projection and the non-jittered projection stay
    // this camera's own.
    const Matrix4x4f previous = m_Matrices.previousViewProjection;
    const Matrix4x4f nonJittered = m_Matrices.nonJitteredProjection;
    const bool explicitNonJittered = m_Matrices.explicitNonJittered;
    // Settings, runtime state and matrices are copied whole, together with their implicit and
    // dirty flags, so an explicit matrix of the other camera stays explicit here. Render
    // callbacks, command buffers and intermediate renderers are not part of the copy.
    m_Settings = other.m_Settings;
    m_Runtime = other.m_Runtime;
    m_Matrices = other.m_Matrices;
    m_Matrices.previousViewProjection = previous;
    m_Matrices.nonJitteredProjection = nonJittered;
    m_Matrices.explicitNonJittered = explicitNonJittered;
}

// Moves the stored position forward, so each call measures the distance since the one before. A
// move of 0.5 with an inverse time step of 60 gives a speed of 30 units per second. Calling it
// twice in one frame would make the second result zero for a camera that has not moved in between.
void Camera::UpdateVelocity()
{
    const Transform* transform = CameraTransform(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const float inverseDelta = GetCameraInverseDeltaTime();
    m_Runtime.velocity = (position - m_Runtime.lastPosition) * inverseDelta;
    m_Runtime.lastPosition = position;
}

Camera* GetCurrentCamera()
{
    return GetRenderManager().GetCurrentCamera();
}

void SetCurrentCamera(Camera* camera)
{
    GetRenderManager().SetCurrentCameraOnly(camera);
}

// Separate from InitializeClass, which installs the render texture hooks; the shader side gets its
// camera queries through this call.
void InstallCameraShaderHooks()
{
    SetShaderCameraHooks(&kShaderCameraHooks);
}
