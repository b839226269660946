#pragma once

// Saving and loading the current device's world, view and projection
// matrices around drawing that sets its own (warm-up draws, full-screen
// passes). The scopes put the matrices back and then recompute the device's
// frustum planes (the built-in "orvex_CameraWorldClipPlanes0".."5") from
// them, so shaders never see the planes of the pass's own matrices.
//
// Threading: the thread that owns the device.

#include "Runtime/Core/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices and puts them
// back, with the frustum planes, when the scope ends.
class GfxDeviceMatricesScope
{
public:
    GfxDeviceMatricesScope();
    // The same for the given device.
    explicit GfxDeviceMatricesScope(GfxDevice& device);
    ~GfxDeviceMatricesScope();
    GfxDeviceMatricesScope(const GfxDeviceMatricesScope&) = delete;
    GfxDeviceMatricesScope& operator=(const GfxDeviceMatricesScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves the device's view and projection matrices and puts them back, with
// the frustum planes, when the scope ends.
class GfxDeviceViewProjScope
{
public:
    explicit GfxDeviceViewProjScope(GfxDevice& device);
    ~GfxDeviceViewProjScope();
    GfxDeviceViewProjScope(const GfxDeviceViewProjScope&) = delete;
    GfxDeviceViewProjScope& operator=(const GfxDeviceViewProjScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// While the device has a single-pass stereo mode when the scope starts, its
// stereo constants are saved then and restored when the scope ends;
// otherwise the scope does nothing.
class StereoConstantsScope
{
public:
    explicit StereoConstantsScope(GfxDevice& device);
    ~StereoConstantsScope();
    StereoConstantsScope(const StereoConstantsScope&) = delete;
    StereoConstantsScope& operator=(const StereoConstantsScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// The six planes of the device's projection x view as its built-in
// "orvex_CameraWorldClipPlanes0".."5" (left, right, bottom, top, near, far;
// normal and distance).
void UpdateDeviceFrustumPlanes(GfxDevice& device);

// World and view identity, projection the orthographic one over the unit
// square (0..1 on both axes) from `zNear` to `zFar`.
void LoadFullScreenOrthoMatrix(float zNear = -1.0f, float zFar = 100.0f);
// The same on the given device.
void LoadFullScreenOrthoMatrix(float zNear, float zFar, GfxDevice& device);
