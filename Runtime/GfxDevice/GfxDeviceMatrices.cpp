/*
 * Saves and restores device transform state around a piece of drawing, and sets up a full-screen
 * projection. The scope objects read the state when constructed and put it back when destroyed;
 * the two matrix scopes then recompute the camera clip planes from the restored matrices.
 */
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GfxDeviceMatricesScope::GfxDeviceMatricesScope() : GfxDeviceMatricesScope(GetGfxDevice()) {}

// The matrices are read through m_Device, so the class must declare that member before them.
GfxDeviceMatricesScope::GfxDeviceMatricesScope(GfxDevice& device)
    : m_Device(device), m_World(m_Device.GetWorldMatrix()), m_View(m_Device.GetViewMatrix()),
      m_Projection(m_Device.GetProjectionMatrix())
{
}

GfxDeviceMatricesScope::~GfxDeviceMatricesScope()
{
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    m_Device.SetProjectionMatrix(m_Projection);
    // Must come last, since it reads the view and projection back from the device.
    UpdateDeviceFrustumPlanes(m_Device);
}

// The world matrix is not saved, so changes to it outlive this scope.
GfxDeviceViewProjScope::GfxDeviceViewProjScope(GfxDevice& device)
    : m_Device(device), m_View(m_Device.GetViewMatrix()), m_Projection(m_Device.GetProjectionMatrix())
{
}

GfxDeviceViewProjScope::~GfxDeviceViewProjScope()
{
    m_Device.SetViewMatrix(m_View);
    m_Device.SetProjectionMatrix(m_Projection);
    UpdateDeviceFrustumPlanes(m_Device);
}

StereoConstantsScope::StereoConstantsScope(GfxDevice& device)
    : m_Device(device), m_Saved(device.GetSinglePassStereo() != 0)
{
    // The decision is kept in m_Saved, so the restore pairs with the save even if the stereo mode
    // changes in between.
    if (m_Saved)
        m_Device.SaveStereoConstants(nullptr);
}

StereoConstantsScope::~StereoConstantsScope()
{
    if (m_Saved)
        m_Device.RestoreStereoConstants(nullptr);
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f worldToClip;
    // Projection times view, without the world matrix, so the planes come out in world space.
    MultiplyMatrices4x4(&device.GetProjectionMatrix(), &device.GetViewMatrix(), &worldToClip);
    ExtractProjectionPlaneVectors(worldToClip,
                                  &device.GetBuiltinParamValues().vectors[kBuiltinVectorCameraWorldClipPlanes0]);
}

void LoadFullScreenOrthoMatrix(float zNear, float zFar)
{
    LoadFullScreenOrthoMatrix(zNear, zFar, GetGfxDevice());
}

// Overwrites all three matrices without saving them; a GfxDeviceMatricesScope around the call
// brings them back. The volume spans 0 to 1 in x and y, so (0.5, 0.5) is its centre.
void LoadFullScreenOrthoMatrix(float zNear, float zFar, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());
}
