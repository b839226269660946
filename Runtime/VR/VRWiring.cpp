#include "Runtime/VR/VRWiring.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
// Graphics thread: the main thread waits for the event's call, so the device
// stays what it was when the event was sent.
intptr_t IssueVREvent(int32_t event, intptr_t data)
{
    VRDevice* device = GetVRDevice();
    return device != nullptr ? device->OnRenderThreadEvent(event, data) : 0;
}

intptr_t NoVREvent(int32_t, intptr_t)
{
    return 0;
}
} // namespace

void InstallVRWiring()
{
    GfxDeviceHooks hooks = {};
    hooks.issueVREvent = &IssueVREvent;
    SetGfxDeviceHooks(&hooks);
}

void UninstallVRWiring()
{
    // The device layer keeps installed entries over null ones: put back an
    // answer of no VR.
    GfxDeviceHooks hooks = {};
    hooks.issueVREvent = &NoVREvent;
    SetGfxDeviceHooks(&hooks);
}
