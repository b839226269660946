#include "Runtime/VR/VRWiring.h"

#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/VR/VRCameraQueries.h"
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

// The camera services with the VR member set; the other members are kept
// as whoever filled them left them.
CameraServices s_CameraServices;

void PublishCameraQueries(const VRDeviceQueries* queries)
{
    s_CameraServices = GetCameraServices();
    s_CameraServices.vr = queries;
    SetCameraServices(&s_CameraServices);
}
} // namespace

void InstallVRWiring()
{
    GfxDeviceHooks hooks = {};
    hooks.issueVREvent = &IssueVREvent;
    SetGfxDeviceHooks(&hooks);
    PublishCameraQueries(&GetVRCameraQueries());
}

void UninstallVRWiring()
{
    // The device layer keeps installed entries over null ones: put back an
    // answer of no VR.
    GfxDeviceHooks hooks = {};
    hooks.issueVREvent = &NoVREvent;
    SetGfxDeviceHooks(&hooks);
    if (GetCameraServices().vr == &GetVRCameraQueries())
        PublishCameraQueries(nullptr);
}
