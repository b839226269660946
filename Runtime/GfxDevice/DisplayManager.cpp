/*
 * Keeps a global, non-owning pointer to the registered display manager, and implements the base
 * class that takes two surface records from its device and gives them back on destruction.
 */
#include "Runtime/GfxDevice/DisplayManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
DisplayManager* g_DisplayManager = nullptr;
} // namespace

// The device is kept by reference and used again in the destructor, so it must outlive the
// manager.
DisplayManager::DisplayManager(GfxDevice& device) : m_Device(device)
{
    m_Color = device.AllocRenderSurface(true);
    m_Depth = device.AllocRenderSurface(false);
}

DisplayManager::~DisplayManager()
{
    // Another manager may have been registered since; its registration is left alone.
    if (g_DisplayManager == this)
        g_DisplayManager = nullptr;
    m_Device.DeallocRenderSurface(m_Color);
    m_Device.DeallocRenderSurface(m_Depth);
}

bool DisplayManager::SetDisplayTarget(int32_t)
{
    return false;
}

bool DisplayManager::ActivateDisplay(int32_t)
{
    return false;
}

bool DisplayManager::DeactivateDisplay(int32_t)
{
    return false;
}

void DisplayManager::PresentDisplays() {}

bool DisplayManager::ResizeDisplay(int32_t, int32_t, int32_t)
{
    return false;
}

bool DisplayManager::GetDisplaySurfaces(int32_t, RenderSurfaceHandle&, RenderSurfaceHandle&)
{
    return false;
}

// Colour and depth are handled independently, so a null handle leaves that record as it was.
void DisplayManager::CopySurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Color != nullptr && color != nullptr)
        m_Device.CopyRenderSurfaceHandle(m_Color, color);
    if (m_Depth != nullptr && depth != nullptr)
        m_Device.CopyRenderSurfaceHandle(m_Depth, depth);
}

void SetDisplayManager(DisplayManager* manager)
{
    g_DisplayManager = manager;
}

DisplayManager* GetDisplayManager()
{
    return g_DisplayManager;
}
