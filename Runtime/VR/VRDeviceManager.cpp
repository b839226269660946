/*
 * Chooses which VR device exists, creates and deletes it, and drives it from global callbacks and
 * a player-loop hook. A first device is made before the graphics device, without being
 * initialised; before the first scene loads it is initialised, or replaced by walking the
 * requested names again, and then activated. After that, BeginFrame runs the quit, pause and
 * presence checks and carries out reloads that LoadDeviceByName has only recorded. The single
 * manager holds the pending request, the flags and the saved scales, while the device itself is
 * reached through GetVRDevice, which UnloadDevice clears before the object is deleted.
 */
#include "Runtime/VR/VRDeviceManager.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
VRDeviceManager* s_Manager = nullptr;

bool IsNoneDefinition(const VRDeviceDefinition& definition)
{
    // The compare is bounded by the field length, so a name that fills the whole field without a
    // terminator is not read past its end.
    return std::strncmp(definition.name, "None", kVRNameLength) == 0;
}

void OnBeforeGraphicsDeviceCreated()
{
    VRDeviceManager::BeforeGraphicsDeviceCreated();
}

void OnBeforeFirstSceneLoad()
{
    VRDeviceManager::BeforeFirstSceneLoad();
}

void OnSceneLoaded(int32_t, void*, int32_t loadMode)
{
    // A scene that replaces the others starts the tracked nodes afresh.
    if (loadMode != kSceneLoadSingle)
        return;
    if (VRDevice* device = GetVRDevice())
        device->ResetNodes();
}

void OnAudioOutputStarting()
{
    if (VRDevice* device = GetVRDevice())
        device->ApplyAudioDevices();
}

void OnPausedFrame()
{
    VRDeviceManager::HandleQuitAndPause();
}

// Quitting only deactivates the device; the object stays published until UnloadDevice deletes it.
void OnQuitting()
{
    if (VRDevice* device = GetVRDevice())
        device->DeactivateIfActive();
}

void OnExitPlayMode()
{
    VRDeviceManager::UnloadDevice();
}

// The event number is ignored: whatever happens to the graphics device, an active VR device is
// deactivated first and stays loaded.
void OnGraphicsDeviceEvent(int32_t)
{
    if (VRDevice* device = GetVRDevice())
        device->DeactivateIfActive();
}

// Installs or removes the whole set. Both halves must list the same functions, since a callback
// left registered would still run after Destroy.
void RegisterCallbacks(bool install)
{
    GlobalCallbacks& lists = GetGlobalCallbacks();
    if (install)
    {
        lists.beforeGraphicsDeviceCreated.Register(&OnBeforeGraphicsDeviceCreated);
        lists.sceneLoaded.Register(&OnSceneLoaded);
        lists.audioOutputStarting.Register(&OnAudioOutputStarting);
        lists.pausedFrame.Register(&OnPausedFrame);
        lists.playerQuitting.Register(&OnQuitting);
        lists.exitPlayMode.Register(&OnExitPlayMode);
        lists.beforeFirstSceneLoad.Register(&OnBeforeFirstSceneLoad);
        lists.graphicsDeviceEvent.Register(&OnGraphicsDeviceEvent);
        // The frame start is a single slot in the hook table, not a list, so installing overwrites
        // it and removal writes null.
        GetPlayerLoopHookTable()[PlayerLoopSlot::VRBeginFrame] = &VRDeviceManager::BeginFrame;
        return;
    }
    lists.beforeGraphicsDeviceCreated.Unregister(&OnBeforeGraphicsDeviceCreated);
    lists.sceneLoaded.Unregister(&OnSceneLoaded);
    lists.audioOutputStarting.Unregister(&OnAudioOutputStarting);
    lists.pausedFrame.Unregister(&OnPausedFrame);
    lists.playerQuitting.Unregister(&OnQuitting);
    lists.exitPlayMode.Unregister(&OnExitPlayMode);
    lists.beforeFirstSceneLoad.Unregister(&OnBeforeFirstSceneLoad);
    lists.graphicsDeviceEvent.Unregister(&OnGraphicsDeviceEvent);
    GetPlayerLoopHookTable()[PlayerLoopSlot::VRBeginFrame] = nullptr;
}

bool GraphicsDeviceIsNull()
{
    // The existence test comes first, so GetGfxDevice is not reached without a device; having no
    // device counts as null too.
    return !IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull;
}
} // namespace

void VRDeviceManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new VRDeviceManager();
    s_Manager->m_RequestedDevices = dynamic_array<CoreString>(kMemVR);
    s_Manager->m_LoadedDeviceName = "None";
    RegisterCallbacks(true);
}

void VRDeviceManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    // The device goes first, while s_Manager is still set: UnloadDevice returns at once without a
    // manager and would leave the device alive.
    UnloadDevice();
    RegisterCallbacks(false);
    delete s_Manager;
    s_Manager = nullptr;
}

VRDeviceManager* VRDeviceManager::Get()
{
    return s_Manager;
}

// Replaces the current device with the first name in the list that has a definition and, when
// `initialise` is set, whose runtime accepts. Unknown names and refusals move on to the next one,
// so the order of the names is their priority.
void CreateVRDevice(const dynamic_array<CoreString>& names, bool initialise)
{
    VRDeviceManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    VRDeviceManager::UnloadDevice();
    for (const CoreString& name : names)
    {
        const VRDeviceDefinition* found = FindVRDeviceDefinition(name.c_str());
        if (found == nullptr)
            continue;
        if (IsNoneDefinition(*found))
        {
            // "None" is a successful choice that leaves no device: it ends the search, and later
            // names are not tried.
            manager->m_ReloadPending = false;
            manager->m_LoadedDeviceName = "None";
            manager->m_Initialised = initialise;
            return;
        }
        VRDevice* device = new VRDevice(*found);
        PublishVRDevice(device);
        // m_ReloadPending must still be set here during a reload, because IsEnableRequested then
        // answers with the caller's `enable`; once it is cleared the answer is true.
        if (initialise && !device->Initialize(VRDeviceManager::IsEnableRequested()))
        {
            // The device was already published, so a refusal has to withdraw it before deleting
            // it, or GetVRDevice would return a dangling pointer.
            device->Shutdown();
            PublishVRDevice(nullptr);
            delete device;
            continue;
        }
        manager->m_LoadedDeviceName = device->GetDeviceName();
        manager->m_Initialised = initialise;
        manager->m_ReloadPending = false;
        // Scales outlive the device object: a device unloaded at render scale 1.5 gets 1.5 again
        // when it is next created under that name.
        auto saved = manager->m_SavedScales.find(std::string(name.c_str()));
        if (saved != manager->m_SavedScales.end())
        {
            device->SetRenderScale(saved->second.first);
            device->SetRenderViewportScale(saved->second.second);
        }
        if (initialise)
            ConsolePrintf("[VRDevice] Successfully created device %s.\n", name.c_str());
        return;
    }
}

void VRDeviceManager::UnloadDevice()
{
    if (s_Manager == nullptr)
        return;
    if (VRDevice* device = GetVRDevice())
    {
        // The scales are read before the shutdown and delete, keyed by device name; a later unload
        // of the same device overwrites the entry.
        s_Manager->m_SavedScales[std::string(device->GetDeviceName())] =
            std::make_pair(device->GetRenderScale(), device->GetRenderViewportScale());
        device->Shutdown();
        PublishVRDevice(nullptr);
        delete device;
    }
    s_Manager->m_LoadedDeviceName = "None";
    s_Manager->m_Initialised = false;
}

// Builds the priority list: names from the `vrmode` argument first, then those enabled in the
// build settings. The result is never empty, and with no device enabled in the build it is just
// "None", whatever the command line says.
void VRDeviceManager::GetRequestedDevices(dynamic_array<CoreString>& out)
{
    out.clear();
    if (const BuildSettings* build = GetBuildSettings())
    {
        for (const CoreString& name : build->GetEnabledVRDevices())
            out.push_back(name);
    }
    if (out.empty())
    {
        out.push_back(CoreString("None"));
        return;
    }
    if (!HasCommandLineArgument("vrmode"))
        return;
    const char* value = GetFirstValueForCommandLineArgument("vrmode");
    if (value == nullptr || value[0] == '\0')
        return;
    dynamic_array<CoreString> front(kMemVR);
    const char* start = value;
    // Splits at commas and skips empty pieces: "a,,b" with "c" enabled in the build gives a, b, c.
    // The loop also handles the terminator, so the last piece needs no comma after it. Duplicates
    // are kept.
    for (const char* cursor = value;; ++cursor)
    {
        if (*cursor != ',' && *cursor != '\0')
            continue;
        if (cursor > start)
            front.push_back(CoreString(start, static_cast<CoreString::size_type>(cursor - start), kMemString));
        if (*cursor == '\0')
            break;
        start = cursor + 1;
    }
    for (const CoreString& name : out)
        front.push_back(name);
    out = front;
}

void VRDeviceManager::LoadDeviceByName(const dynamic_array<CoreString>& names, bool enable)
{
    if (s_Manager == nullptr)
        return;
    VRDevice* device = GetVRDevice();
    if (device != nullptr && device->GetRecord().cannotBeDisabled)
    {
        ORVEX_WARNING("VRDevice %s cannot be unloaded on this platform. Requested VRDevice %s will not be loaded.",
                      device->GetDeviceName(), names.empty() ? "" : names[0].c_str());
        return;
    }
    // Nothing is loaded here. The request waits for BeginFrame, and a second call before then
    // replaces the first.
    s_Manager->m_ReloadPending = true;
    s_Manager->m_RequestedDevices = names;
    s_Manager->m_EnableOnLoad = enable;
}

void VRDeviceManager::SetVREnabled(bool on)
{
    VRDevice* device = GetVRDevice();
    if (s_Manager == nullptr || device == nullptr)
        return;
    if (device->GetRecord().cannotBeDisabled)
    {
        ORVEX_WARNING("VRDevice %s cannot be disabled on this platform.", device->GetDeviceName());
        return;
    }
    device->SetEnabled(on);
}

// Without a pending reload the answer is true; with one, it is what the caller of LoadDeviceByName
// asked for.
bool VRDeviceManager::IsEnableRequested()
{
    return s_Manager != nullptr && (!s_Manager->m_ReloadPending || s_Manager->m_EnableOnLoad);
}

void VRDeviceManager::GetSupportedVRDevices(dynamic_array<CoreString>& out)
{
    GetRequestedDevices(out);
}

void VRDeviceManager::HandleQuitAndPause()
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return;
    // A quit request counts only while the device is active, and it takes the place of that
    // frame's pause handling.
    if (device->IsActive() && device->GetRecord().shouldQuit != nullptr && device->GetRecord().shouldQuit())
        SetApplicationQuitFlags(true);
    else
        device->HandlePauseRequests();
}

void VRDeviceManager::BeginFrame()
{
    if (s_Manager == nullptr)
        return;
    HandleQuitAndPause();
    if (VRDevice* device = GetVRDevice())
        device->UpdatePresence();
    // With no usable graphics device the request stays pending and is looked at again next frame.
    if (s_Manager->m_ReloadPending && !GraphicsDeviceIsNull())
    {
        // A copy, so the list being walked stays unchanged even if a new request is recorded
        // during creation.
        const dynamic_array<CoreString> names = s_Manager->m_RequestedDevices;
        CreateVRDevice(names, true);
    }
    // Enabling waits for the reload: the device that is still there until
    // then is not the one asked for.
    VRDevice* device = GetVRDevice();
    if (s_Manager->m_EnableOnLoad && !s_Manager->m_ReloadPending && device != nullptr)
    {
        device->Activate();
        // The flag is dropped only once the device is really active, so a failed activation is
        // tried again next frame.
        if (device->IsActive())
            s_Manager->m_EnableOnLoad = false;
    }
    if (device != nullptr)
        device->DestroyFinishedSplashScreen();
}

void VRDeviceManager::BeforeGraphicsDeviceCreated()
{
    if (s_Manager == nullptr)
        return;
    // Definitions must be registered before the names are looked up, or none of the built-in ones
    // would be found.
    RegisterBuiltinVRDeviceDefinitions();
    dynamic_array<CoreString> names(kMemVR);
    GetRequestedDevices(names);
    CreateVRDevice(names, false);
}

void VRDeviceManager::BeforeFirstSceneLoad()
{
    if (s_Manager == nullptr)
        return;
    dynamic_array<CoreString> names(kMemVR);
    GetRequestedDevices(names);
    VRDevice* device = GetVRDevice();
    // The early device is kept only if it is the first choice. With names A, B and only B known
    // earlier, B is unloaded and the list is walked again, giving A another chance.
    if (device != nullptr && !names.empty() && std::strcmp(device->GetDeviceName(), names[0].c_str()) != 0)
        UnloadDevice();
    device = GetVRDevice();
    if (!s_Manager->m_Initialised && device != nullptr)
    {
        s_Manager->m_Initialised = device->Initialize(IsEnableRequested());
        // The device made before the graphics device is created only now:
        // the log tells of it as of one made initialised.
        if (s_Manager->m_Initialised)
            ConsolePrintf("[VRDevice] Successfully created device %s.\n", names[0].c_str());
    }
    // Reached when no device was left to initialise or its runtime refused; the refused device is
    // unloaded by the call before the names are tried from the start.
    if (!s_Manager->m_Initialised)
        CreateVRDevice(names, true);
    if (VRDevice* current = GetVRDevice())
        current->Activate();
}
