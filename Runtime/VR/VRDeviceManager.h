#pragma once

// The VR device manager: one global record, made by the VR module's start
// and deleted at its end, that decides which VRDevice exists. It builds the
// requested device names (the "-vrmode" option's names, split at ",", in
// front of the build settings' list; "None" alone when the build lists
// none), creates the device of the first name whose definition exists and
// initialises, unloads it (keeping its render scales under its name),
// reloads it at the next frame start when scripts or the device ask for
// other names, and runs the VR frame start (loop order 7).
//
// Over start-up: before the graphics device is created the built-in
// definitions register and the first requested device is made without
// initialising (the back end asks it for the adapter); before the first
// scene loads it is initialised (or the list is tried again), then
// activated.
//
// The engine-wide lists it registers on: before the graphics device is
// created, the scene loads, the audio output's start, every paused frame,
// quitting, leaving play mode, before the first scene loads and the
// graphics device events.
//
// Threading: main thread.

#include <map>
#include <string>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class VRDeviceManager
{
public:
    // Makes the global manager (and writes loop slot 7) / unloads the device
    // and deletes it. Creating twice keeps the first.
    static void Create();
    static void Destroy();
    static VRDeviceManager* Get();

    static void UnloadDevice();
    static void GetRequestedDevices(dynamic_array<CoreString>& out);
    // The load happens at the next frame start; nothing without a manager.
    static void LoadDeviceByName(const dynamic_array<CoreString>& names, bool enable);
    static void SetVREnabled(bool on);
    static bool IsEnableRequested();
    static void GetSupportedVRDevices(dynamic_array<CoreString>& out);

    // The frame start (loop order 7) and its first step alone (each paused
    // frame).
    static void BeginFrame();
    static void HandleQuitAndPause();
    // The start-up steps: before the graphics device is created, before
    // the first scene loads.
    static void BeforeGraphicsDeviceCreated();
    static void BeforeFirstSceneLoad();

    const CoreString& GetLoadedDeviceName() const { return m_LoadedDeviceName; }
    bool IsInitialised() const { return m_Initialised; }
    bool IsReloadPending() const { return m_ReloadPending; }

private:
    friend void CreateVRDevice(const dynamic_array<CoreString>& names, bool initialise);

    bool m_ReloadPending = false;
    bool m_EnableOnLoad = false;
    dynamic_array<CoreString> m_RequestedDevices;
    CoreString m_LoadedDeviceName;
    bool m_Initialised = false;
    // Render scale and render viewport scale by device name.
    std::map<std::string, std::pair<float, float>> m_SavedScales;
};

// Unloads the current device, then makes the device of the first usable
// name (initialising it when asked); "None" ends the search with no device.
void CreateVRDevice(const dynamic_array<CoreString>& names, bool initialise);
