#pragma once

// What the shader suites share: the property-name map for the test (made
// when the process has none, dropped again afterwards) and a device that
// reports the renderer a test picks, installed as the main device.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace shadertest
{
class ScopedPropertyNames
{
public:
    ScopedPropertyNames() : m_Own(!HasShaderPropertyNameMap())
    {
        if (m_Own)
            InitializeShaderPropertyNames();
    }
    ~ScopedPropertyNames()
    {
        if (m_Own)
            CleanupShaderPropertyNames();
    }
    ScopedPropertyNames(const ScopedPropertyNames&) = delete;
    ScopedPropertyNames& operator=(const ScopedPropertyNames&) = delete;

private:
    bool m_Own;
};

// A null device reporting `renderer`, with the Direct3D 11 feature-level
// class given; the previous main device and capabilities come back after.
class ScopedRendererDevice : public NullGfxDevice
{
public:
    ScopedRendererDevice(int32_t renderer, int32_t featureLevelClass)
        : m_PreviousDevice(GetMainGfxDevice()), m_PreviousCaps(GetGraphicsCaps())
    {
        m_Renderer = renderer;
        GetGraphicsCaps().d3d11FeatureLevelClass = featureLevelClass;
        SetMainGfxDevice(this);
    }
    ~ScopedRendererDevice() override
    {
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }

private:
    GfxDevice* m_PreviousDevice;
    GraphicsCaps m_PreviousCaps;
};
} // namespace shadertest
