#pragma once

// Saving and loading the current device's world, view and projection
// matrices around drawing that sets its own (warm-up draws, full-screen
// passes).
//
// Threading: the thread that owns the device.

#include "Runtime/Core/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices and puts them
// back when the scope ends.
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

// Saves the device's view and projection matrices and puts them back when
// the scope ends.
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

// World and view identity, projection the orthographic one over the unit
// square (0..1 on both axes) from `zNear` to `zFar`.
void LoadFullScreenOrthoMatrix(float zNear = -1.0f, float zFar = 100.0f);
// The same on the given device.
void LoadFullScreenOrthoMatrix(float zNear, float zFar, GfxDevice& device);
