#include "Runtime/Cameras/Camera.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
// The viewport rectangle is stored as a "Rectf" of node version 2.
struct ViewportRect
{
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
} // namespace

namespace
{
Camera* s_CurrentCamera = nullptr;

constexpr int32_t kDefaultHDRRenderTextureFormat = 7;
constexpr int32_t kARGB32RenderTextureFormat = 0;

void TargetSize(float& width, float& height)
{
    width = 0.0f;
    height = 0.0f;
    const GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    width = float(device->GetActiveRenderTargetWidth());
    height = float(device->GetActiveRenderTargetHeight());
}

Rectf PixelRect(const Camera& camera)
{
    return camera.GetPixelRect(true);
}

Rectf RenderTargetRect(const Camera& camera)
{
    return camera.GetRenderTargetRect();
}

int32_t TargetColorFormat(const Camera& camera)
{
    return camera.GetTargetColorFormat(camera.GetSettings().hdr);
}

Camera* CurrentCamera()
{
    return s_CurrentCamera;
}

const ShaderCameraHooks kShaderCameraHooks = {&CurrentCamera, &PixelRect, &RenderTargetRect, &TargetColorFormat};
} // namespace

ORVEX_IMPLEMENT_CLASS(Camera, 20)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::Reset()
{
    Super::Reset();
    m_Settings = CameraSettings();
}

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

Rectf Camera::GetPixelRect(bool clipToTarget) const
{
    float width, height;
    TargetSize(width, height);
    const Rectf& viewport = m_Settings.normalizedViewPortRect;
    float x0 = viewport.x * width;
    float y0 = viewport.y * height;
    float x1 = (viewport.x + viewport.width) * width;
    float y1 = (viewport.y + viewport.height) * height;
    if (clipToTarget)
    {
        x0 = std::clamp(x0, 0.0f, width);
        y0 = std::clamp(y0, 0.0f, height);
        x1 = std::clamp(x1, 0.0f, width);
        y1 = std::clamp(y1, 0.0f, height);
    }
    Rectf rect;
    rect.x = x0;
    rect.y = y0;
    rect.width = std::max(x1 - x0, 0.0f);
    rect.height = std::max(y1 - y0, 0.0f);
    return rect;
}

Rectf Camera::GetRenderTargetRect() const
{
    Rectf rect;
    TargetSize(rect.width, rect.height);
    return rect;
}

int32_t Camera::GetTargetColorFormat(bool hdr) const
{
    return hdr ? kDefaultHDRRenderTextureFormat : kARGB32RenderTextureFormat;
}

Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    if (transform != nullptr && transform->GetTransformAccess().hierarchy != nullptr)
        view *= transform->GetWorldToLocalMatrixNoScale();
    return view;
}

void Camera::CleanupBeforeDestroy()
{
    if (s_CurrentCamera == this)
        s_CurrentCamera = nullptr;
    Super::CleanupBeforeDestroy();
}

Camera* GetCurrentCamera()
{
    return s_CurrentCamera;
}

void SetCurrentCamera(Camera* camera)
{
    s_CurrentCamera = camera;
}

void InstallCameraShaderHooks()
{
    SetShaderCameraHooks(&kShaderCameraHooks);
}
