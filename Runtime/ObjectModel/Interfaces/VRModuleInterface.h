#pragma once

// The VR module as the frame sees it (Runtime/PlayerLoop/PlayerLoop.h,
// order 3): a device that paces frames itself replaces the frame-rate wait;
// the screen manager asks whether stereoscopic 3D is on, the present
// whether the device presents itself, and the splash screen whether the
// device draws the splash (all false unless a module says so).
// The player's pause asks it whether a new pause state is allowed and tells it
// the paused state; a device that keeps the player running without focus
// owns the run-in-background setting.
//
// The graphics back ends ask for eye textures and the eye depth format.
//
// Threading: main thread (the eye textures: the thread that owns the
// graphics device).

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class CoreString;

class VRModuleInterface
{
public:
    virtual ~VRModuleInterface() {}
    virtual bool PacesFramesItself() = 0;
    virtual bool IsStereoscopic3DEnabled() { return false; }
    virtual bool PresentsItself() { return false; }
    // The device shows the start-up splash itself; the player's splash
    // screen then draws nothing.
    virtual bool DrawsSplashScreen() { return false; }
    // The active device's name and model texts (the device record of the
    // online services); false when no device is active.
    virtual bool GetActiveDevice(CoreString& name, CoreString& model)
    {
        (void)name;
        (void)model;
        return false;
    }
    // The locally unique id (low and high 32-bit halves) of the graphics
    // adapter the headset is connected to; false when the module has none.
    virtual bool GetAdapterLuid(uint32_t* lowPart, int32_t* highPart)
    {
        (void)lowPart;
        (void)highPart;
        return false;
    }
    // The depth format of the eye textures the module renders into: 1 16-bit
    // depth; anything else means 24-bit depth with stencil (2, the default).
    virtual int32_t GetEyeTextureDepthFormat() { return 2; }
    // The quality settings changed anti-aliasing or vertical sync.
    virtual void NotifyDisplaySettingsChanged() {}
    // The texture of a colour render surface flagged as an eye texture,
    // made by the module on the graphics API's device (`device`: the API's
    // native device, `surface`: the device layer's surface record): true
    // when the module made it, with one reference for the caller in
    // *texture (the API's texture object) and an extra answer in *flag that
    // the back ends do not read; false leaves the making to the back end.
    virtual bool CreateEyeTexture(void* device, void* surface, bool* flag, void** texture)
    {
        (void)device;
        (void)surface;
        (void)flag;
        (void)texture;
        return false;
    }
    // The surface's eye texture goes back to the module (before the back end
    // drops its own reference).
    virtual void ReleaseEyeTexture(void* device, void* surface)
    {
        (void)device;
        (void)surface;
    }
    // Whether the player may go to pause state `state` (0 running, 1 pause
    // requested, 2 paused).
    virtual bool AllowsPauseState(int32_t state)
    {
        (void)state;
        return true;
    }
    // The player was paused (true) or resumed (false).
    virtual void SetPaused(bool paused) { (void)paused; }
    virtual bool KeepsPlayerRunning() { return false; }
};
