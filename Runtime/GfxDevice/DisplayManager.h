#pragma once

// DisplayManager: the base of a back end's manager of additional displays
// (monitors beyond the main one that a game switches on). It holds one
// colour and one depth surface record, allocated from the device that makes
// it and freed with it: the handles through which the engine renders a
// display (GetDisplaySurfaces copies a display's surfaces into them). A
// back end derives its manager, makes one instance with its device and
// registers it (SetDisplayManager); every operation of the base refuses.
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

class DisplayManager
{
public:
    explicit DisplayManager(GfxDevice& device);
    virtual ~DisplayManager();
    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

    // Renders into display `index` from now on; false without one.
    virtual bool SetDisplayTarget(int32_t index);
    // Switches display `index` on (a window and its swap chain); false when
    // the display cannot be or already is active.
    virtual bool ActivateDisplay(int32_t index);
    virtual bool DeactivateDisplay(int32_t index);
    // Presents every active display other than the main one.
    virtual void PresentDisplays();
    virtual bool ResizeDisplay(int32_t index, int32_t width, int32_t height);
    // The display's current colour and eye-0 depth surfaces, copied into
    // the manager's two records, which are handed out; false (outputs
    // untouched) without the display.
    virtual bool GetDisplaySurfaces(int32_t index, RenderSurfaceHandle& color, RenderSurfaceHandle& depth);

protected:
    // The device's copies of the two surfaces into the manager's records.
    void CopySurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    GfxDevice& GetDevice() const { return m_Device; }
    RenderSurfaceHandle GetColorSurface() const { return m_Color; }
    RenderSurfaceHandle GetDepthSurface() const { return m_Depth; }

private:
    GfxDevice& m_Device;
    RenderSurfaceHandle m_Color = nullptr;
    RenderSurfaceHandle m_Depth = nullptr;
};

// The one registered manager (null: none); the device that made it sets and
// clears it.
void SetDisplayManager(DisplayManager* manager);
DisplayManager* GetDisplayManager();
