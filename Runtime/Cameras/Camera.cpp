#include "Runtime/Cameras/Camera.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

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
