#include "Runtime/VR/VRCameraQueries.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VREyeTextures.h"

namespace
{
VRDevice* Active()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsActive() ? device : nullptr;
}

bool IsActive()
{
    return Active() != nullptr;
}

bool IsEnabled()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsEnabled();
}

bool IsStereo()
{
    VRDevice* device = Active();
    return device != nullptr && device->IsStereoRenderingAllowed();
}

float FieldOfView()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->HasFieldOfView() ? device->GetFieldOfView() : 0.0f;
}

float EyeSeparation()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetStereoSeparation() : 0.0f;
}

void EyeTextureSize(int32_t& width, int32_t& height)
{
    const VRDevice* device = GetVRDevice();
    width = device != nullptr ? device->EyeTextureWidth() : 0;
    height = device != nullptr ? device->EyeTextureHeight() : 0;
}

Matrix4x4f EyeView(const Camera& camera, int32_t eye)
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->StereoView(camera, eye) : camera.GetWorldToCameraMatrix();
}

Matrix4x4f EyeProjection(const Camera& camera, int32_t eye)
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr ? device->CalculateProjection(camera, eye, 0.0f, 0.0f) : camera.GetProjectionMatrix();
}

bool SupportsSinglePass()
{
    return IsActive();
}

bool EyeViewport(int32_t eye, const Rectf& normalized, Rectf& out)
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->GetSinglePassEyeViewport(eye, normalized, out);
}

int32_t SinglePassCapability()
{
    return GetGraphicsCaps().singlePassStereoMode;
}

bool SupportsStereoInstancing()
{
    return GetGraphicsCaps().supportsInstancing;
}

bool ShouldRenderStereo()
{
    return IsStereo();
}

int32_t EyeTextureDimension()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->RenderSetMode() == kVRStereoArray ? kTexDim2DArray : kTexDim2D;
}

float Aspect(const Rectf& viewport, int32_t eye, int32_t singlePassMode)
{
    const VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return viewport.height != 0.0f ? viewport.width / viewport.height : 1.0f;
    return device->AspectOf(viewport, eye, singlePassMode);
}

void CullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection)
{
    if (const VRDevice* device = GetVRDevice())
    {
        float separation = 0.0f;
        device->CullingMatrices(camera, view, projection, separation);
    }
}

void BeginStereo(Camera& camera, bool combinedCulling)
{
    if (VRDevice* device = GetVRDevice())
        device->BeginCameraRender(camera, combinedCulling);
}

void EndStereo(Camera& camera)
{
    if (VRDevice* device = GetVRDevice())
        device->EndCameraRender(camera);
}

void BeginEye(Camera& camera, int32_t eye, int32_t singlePassMode)
{
    if (VRDevice* device = GetVRDevice())
        device->BeginEyeRender(camera, eye, singlePassMode);
}

void EndEye(Camera& camera, int32_t eye)
{
    if (VRDevice* device = GetVRDevice())
        device->EndEyeRender(camera, eye);
}

bool NonStandardSkybox()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && !device->UsesStandardSkybox();
}

int32_t DepthBufferFormat()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr ? device->GetDepthBufferFormat() : 2;
}

void OcclusionMesh(const Rectf& viewport)
{
    if (VRDevice* device = GetVRDevice())
        device->DrawOcclusionMesh(viewport);
}

VRDeviceQueries MakeQueries()
{
    VRDeviceQueries queries;
    queries.isActive = &IsActive;
    queries.isEnabled = &IsEnabled;
    queries.isStereo = &IsStereo;
    queries.getFieldOfView = &FieldOfView;
    queries.getEyeSeparation = &EyeSeparation;
    queries.getEyeTextureSize = &EyeTextureSize;
    queries.getEyeViewMatrix = &EyeView;
    queries.getEyeProjectionMatrix = &EyeProjection;
    queries.supportsSinglePass = &SupportsSinglePass;
    queries.getEyeViewport = &EyeViewport;
    queries.getSinglePassCapability = &SinglePassCapability;
    queries.supportsStereoInstancing = &SupportsStereoInstancing;
    queries.shouldRenderStereo = &ShouldRenderStereo;
    queries.getEyeTextureDimension = &EyeTextureDimension;
    queries.getAspect = &Aspect;
    queries.getCullingMatrices = &CullingMatrices;
    queries.beginStereoRendering = &BeginStereo;
    queries.endStereoRendering = &EndStereo;
    queries.beginEye = &BeginEye;
    queries.endEye = &EndEye;
    queries.deviceStateQuery = &NonStandardSkybox;
    queries.getDepthBufferFormat = &DepthBufferFormat;
    queries.drawOcclusionMesh = &OcclusionMesh;
    return queries;
}
} // namespace

const VRDeviceQueries& GetVRCameraQueries()
{
    static const VRDeviceQueries queries = MakeQueries();
    return queries;
}
