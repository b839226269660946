// The VR module's registration (kModuleVR): its creation makes the VR device
// manager (Runtime/VR/VRDeviceManager.h), its clean-up unloads the device
// and deletes the manager; its internal-call registration binds the calls
// of VRSettings, VRDevice, VRStats and InputTracking (OrvexEngine.VR) and
// of the test class VRTestMock (OrvexEngine.Internal.VR), whose calls do
// nothing in the player. Every call reads the current device and answers
// neutrally without one (false, 0, "", zero, identity). Main thread.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceManager.h"

namespace
{
// Fetched anew on each call and never stored: loading a device by name can change which one is
// current, so a pointer kept between calls could go stale. Callers have to test the result for
// null.
VRDevice* Device()
{
    return GetVRDevice();
}

// False covers two cases a script can't tell apart here: no device at all, or a device that is
// switched off. VRDevice_get_isPresent and VRSettings_get_isDeviceActive ask the other questions.
bool VRSettings_get_enabled()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsEnabled();
}

// The switch goes through the manager's static call, not through the device as the other setters
// do; the device is looked up only to decide whether the request counts. Without one the request
// is dropped, not remembered for a device loaded later.
void VRSettings_set_enabled(bool on)
{
    if (Device() != nullptr)
        VRDeviceManager::SetVREnabled(on);
}

bool VRSettings_get_isDeviceActive()
{
    VRDevice* device = Device();
    return device != nullptr && device->IsActive();
}

bool VRSettings_get_showDeviceView()
{
    const VRDevice* device = Device();
    return device != nullptr && device->GetShowDeviceView();
}

// The value is not kept when there is no device, so a script that sets it and reads it back then
// gets false.
void VRSettings_set_showDeviceView(bool on)
{
    if (VRDevice* device = Device())
        device->SetShowDeviceView(on);
}

// The neutral answer is 0, not 1, so a script that multiplies a size by this scale gets 0 while no
// device is loaded.
float VRSettings_get_renderScale()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetRenderScale() : 0.0f;
}

// The scale is handed on as it came; no range is applied here, so limits are a matter for the
// device.
void VRSettings_set_renderScale(float scale)
{
    if (VRDevice* device = Device())
        device->SetRenderScale(scale);
}

int32_t VRSettings_get_eyeTextureWidth()
{
    VRDevice* device = Device();
    return device != nullptr ? device->GetEyeTextureWidth() : 0;
}

int32_t VRSettings_get_eyeTextureHeight()
{
    VRDevice* device = Device();
    return device != nullptr ? device->GetEyeTextureHeight() : 0;
}

// Kept apart from renderScale: each has its own getter and setter on the device, and setting one
// here doesn't touch the other.
float VRSettings_get_renderViewportScaleInternal()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetRenderViewportScale() : 0.0f;
}

void VRSettings_set_renderViewportScaleInternal(float scale)
{
    if (VRDevice* device = Device())
        device->SetRenderViewportScale(scale);
}

// Also VRDevice.family.
MonoString* VRSettings_get_loadedDeviceName()
{
    VRDevice* device = Device();
    return Bindings::NewString(CoreString(device != nullptr ? device->GetDeviceName() : "", kMemVR));
}

// The list keeps the script's names in managed order. The enabled state is taken from the device
// that is current before the load and passed along, since afterwards that device may no longer be
// the current one; with no device it is false.
void VRSettings_LoadDeviceByName(MonoArray* names)
{
    dynamic_array<CoreString> list(kMemVR);
    Bindings::ScriptingStringArrayToVector(names, list);
    const VRDevice* device = Device();
    VRDeviceManager::LoadDeviceByName(list, device != nullptr && device->IsEnabled());
}

// Asks the manager, not the current device, so the list doesn't depend on a device being loaded.
MonoArray* VRSettings_get_supportedDevices()
{
    dynamic_array<CoreString> names(kMemVR);
    VRDeviceManager::GetSupportedVRDevices(names);
    return Bindings::NewStringArray(names);
}

bool VRDevice_get_isPresent()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsPresent();
}

MonoString* VRDevice_get_model()
{
    VRDevice* device = Device();
    return Bindings::NewString(CoreString(device != nullptr ? device->GetDeviceModel() : "", kMemVR));
}

float VRDevice_get_refreshRate()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetRefreshRate() : 0.0f;
}

// 0 is also the answer without a device, so a script that must tell the cases apart has to check
// isPresent or loadedDeviceName as well.
int32_t VRDevice_GetTrackingSpaceType()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetTrackingSpaceType() : 0;
}

// The type goes to the device unchecked. False means either that there was no device to ask or
// that the device turned the type down; the && keeps the call from being made on null.
bool VRDevice_SetTrackingSpaceType(int32_t type)
{
    VRDevice* device = Device();
    return device != nullptr && device->SetTrackingSpaceType(type);
}

// The handle is written whole: a pointer is eight bytes here.
void VRDevice_GetNativePtr(void** out)
{
    const VRDevice* device = Device();
    *out = device != nullptr ? device->GetNativeHandle() : nullptr;
}

// One body serves all three statistics: the template arguments name the validity byte and the
// value field of the callbacks record, so a row must pair the fields that belong together. The
// record is read directly, with no call into the device beyond getting its provider.
template<class T, uint8_t VRDeviceCallbacks::*Valid, T VRDeviceCallbacks::*Value>
bool TryGetStatistic(T* out)
{
    const VRDevice* device = Device();
    const VRDeviceCallbacks* record = device != nullptr ? device->GetStatsProvider().record : nullptr;
    // Three cases end here: no device, a provider without a record, and a record whose value is
    // marked invalid. The output is still written, so the script reads 0 and not whatever its
    // variable held; a valid count of 0 differs only in the true result.
    if (record == nullptr || !(record->*Valid))
    {
        *out = T(0);
        return false;
    }
    *out = record->*Value;
    return true;
}

// The device looks nodes up by name, so the number is first turned into one. The temporary string
// lives until the whole statement ends, which covers the device's call. The vector goes back
// through the pointer, and it is written in both cases.
void InputTracking_GetLocalPosition(int32_t node, Vector3f* out)
{
    const VRDevice* device = Device();
    *out = device != nullptr ? device->GetLocalPosition(CoreString(VRDevice::GetNodeName(node), kMemVR))
                             : Vector3f(0.0f, 0.0f, 0.0f);
}

// Works as InputTracking_GetLocalPosition does, but the neutral answer is the identity and not
// four zeros, which would be no valid rotation.
void InputTracking_GetLocalRotation(int32_t node, Quaternionf* out)
{
    const VRDevice* device = Device();
    *out = device != nullptr ? device->GetLocalRotation(CoreString(VRDevice::GetNodeName(node), kMemVR))
                             : Quaternionf::Identity();
}

void InputTracking_Recenter()
{
    if (VRDevice* device = Device())
        device->Recenter();
}

bool InputTracking_get_disablePositionalTracking()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsPositionalTrackingDisabled();
}

void InputTracking_set_disablePositionalTracking(bool disabled)
{
    if (VRDevice* device = Device())
        device->SetPositionalTrackingDisabled(disabled);
}

// Every call of the test class.
void VRTestMock_Nothing() {}

// One row of a call table: the full managed name, namespace and class included, and the function's
// address. A null name ends a table.
struct VRCall
{
    const char* name;
    const void* function;
};

// The cast drops the function's signature, so the compiler can't compare it with the managed
// declaration. Whoever changes a parameter or return type above has to change the managed side
// with it.
template<class F>
const void* Call(F function)
{
    return reinterpret_cast<const void*>(function);
}

// 29 calls on 28 functions, as loadedDeviceName and family share one. Names have to match the
// managed declarations to the letter, the INTERNAL_CALL_ prefix included, and the null row has to
// stay last.
const VRCall kVRCalls[] = {
    {"OrvexEngine.VR.VRSettings::get_enabled", Call(&VRSettings_get_enabled)},
    {"OrvexEngine.VR.VRSettings::set_enabled", Call(&VRSettings_set_enabled)},
    {"OrvexEngine.VR.VRSettings::get_isDeviceActive", Call(&VRSettings_get_isDeviceActive)},
    {"OrvexEngine.VR.VRSettings::get_showDeviceView", Call(&VRSettings_get_showDeviceView)},
    {"OrvexEngine.VR.VRSettings::set_showDeviceView", Call(&VRSettings_set_showDeviceView)},
    {"OrvexEngine.VR.VRSettings::get_renderScale", Call(&VRSettings_get_renderScale)},
    {"OrvexEngine.VR.VRSettings::set_renderScale", Call(&VRSettings_set_renderScale)},
    {"OrvexEngine.VR.VRSettings::get_eyeTextureWidth", Call(&VRSettings_get_eyeTextureWidth)},
    {"OrvexEngine.VR.VRSettings::get_eyeTextureHeight", Call(&VRSettings_get_eyeTextureHeight)},
    {"OrvexEngine.VR.VRSettings::get_renderViewportScaleInternal", Call(&VRSettings_get_renderViewportScaleInternal)},
    {"OrvexEngine.VR.VRSettings::set_renderViewportScaleInternal", Call(&VRSettings_set_renderViewportScaleInternal)},
    {"OrvexEngine.VR.VRSettings::get_loadedDeviceName", Call(&VRSettings_get_loadedDeviceName)},
    {"OrvexEngine.VR.VRSettings::LoadDeviceByName", Call(&VRSettings_LoadDeviceByName)},
    {"OrvexEngine.VR.VRSettings::get_supportedDevices", Call(&VRSettings_get_supportedDevices)},
    {"OrvexEngine.VR.VRDevice::get_isPresent", Call(&VRDevice_get_isPresent)},
    {"OrvexEngine.VR.VRDevice::get_family", Call(&VRSettings_get_loadedDeviceName)},
    {"OrvexEngine.VR.VRDevice::get_model", Call(&VRDevice_get_model)},
    {"OrvexEngine.VR.VRDevice::get_refreshRate", Call(&VRDevice_get_refreshRate)},
    {"OrvexEngine.VR.VRDevice::GetTrackingSpaceType", Call(&VRDevice_GetTrackingSpaceType)},
    {"OrvexEngine.VR.VRDevice::SetTrackingSpaceType", Call(&VRDevice_SetTrackingSpaceType)},
    {"OrvexEngine.VR.VRDevice::INTERNAL_CALL_GetNativePtr", Call(&VRDevice_GetNativePtr)},
    {"OrvexEngine.VR.VRStats::TryGetGPUTimeLastFrame",
     Call(&TryGetStatistic<float, &VRDeviceCallbacks::gpuTimeValid, &VRDeviceCallbacks::gpuTimeLastFrame>)},
    {"OrvexEngine.VR.VRStats::TryGetDroppedFrameCount",
     Call(
         &TryGetStatistic<int32_t, &VRDeviceCallbacks::droppedFrameCountValid, &VRDeviceCallbacks::droppedFrameCount>)},
    {"OrvexEngine.VR.VRStats::TryGetFramePresentCount",
     Call(
         &TryGetStatistic<int32_t, &VRDeviceCallbacks::framePresentCountValid, &VRDeviceCallbacks::framePresentCount>)},
    {"OrvexEngine.VR.InputTracking::INTERNAL_CALL_GetLocalPosition", Call(&InputTracking_GetLocalPosition)},
    {"OrvexEngine.VR.InputTracking::INTERNAL_CALL_GetLocalRotation", Call(&InputTracking_GetLocalRotation)},
    {"OrvexEngine.VR.InputTracking::Recenter", Call(&InputTracking_Recenter)},
    {"OrvexEngine.VR.InputTracking::get_disablePositionalTracking", Call(&InputTracking_get_disablePositionalTracking)},
    {"OrvexEngine.VR.InputTracking::set_disablePositionalTracking", Call(&InputTracking_set_disablePositionalTracking)},
    {nullptr, nullptr},
};

// All ten names share the one empty function. The rows are still needed: Mono raises
// MissingMethodException when a script calls an internal call that was never registered.
const VRCall kVRTestCalls[] = {
    {"OrvexEngine.Internal.VR.VRTestMock::Reset", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::AddTrackedDevice", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateTrackedDevice", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftEye", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightEye", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftHand", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightHand", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::AddController", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::UpdateControllerAxis", Call(&VRTestMock_Nothing)},
    {"OrvexEngine.Internal.VR.VRTestMock::UpdateControllerButton", Call(&VRTestMock_Nothing)},
    {nullptr, nullptr},
};

// Name by name, up to the table's null name.
void RegisterTable(const VRCall* calls)
{
    // Only the name is tested, so a table without its null row would be read past its end, and
    // rows placed after that one would never be registered.
    for (const VRCall* call = calls; call->name != nullptr; ++call)
        Scripting::RegisterInternalCall(call->name, call->function);
}

void RegisterVRInternalCalls()
{
    RegisterTable(kVRCalls);
    RegisterTable(kVRTestCalls);
}

void CreateVRModule()
{
    VRDeviceManager::Create();
}

void DestroyVRModule()
{
    VRDeviceManager::Destroy();
}

// Only collects the three functions; none of them runs here. The registry decides when each is
// called.
ModuleEntryPoints VREntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterVRInternalCalls;
    entries.initialize = &CreateVRModule;
    entries.cleanup = &DestroyVRModule;
    return entries;
}

// Constructed during static initialisation, which is what announces the module. Objects of one
// source file are initialised in the order they are defined, so the two tables above are filled in
// before this runs.
const ModuleRegistration s_VRModule(kModuleVR, VREntryPoints());
} // namespace
