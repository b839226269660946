#pragma once

// What the online services read from the shell: the player preferences (the
// same store scripts see) and the facts about the machine that go into the
// device record and the session header. Each member is a function the shell
// fills from its start-up steps (Platform/Windows/ShellStartupSteps.cpp); a
// member left null answers the safe default through the Platform* helpers
// below (an empty text, 0, false, a refused write).
//
// Threading: installed on the main thread before the services start; the
// helpers are called on the main thread (the preferences from the services'
// main-thread steps only).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

struct WebServicesPlatform
{
    CoreString (*getStringPreference)(const CoreString& key, const CoreString& defaultValue) = nullptr;
    bool (*setStringPreference)(const CoreString& key, const CoreString& value) = nullptr;
    CoreString (*getOSVersion)() = nullptr;
    CoreString (*getProcessorName)() = nullptr;
    uint32_t (*getProcessorCount)() = nullptr;
    uint32_t (*getProcessorFrequencyMHz)() = nullptr;
    uint32_t (*getPhysicalMemoryMB)() = nullptr;
    CoreString (*getDeviceModel)() = nullptr;
    CoreString (*getHardwareIdentifier)() = nullptr;
    // The system-language number of the language tables (0 when unknown).
    int32_t (*getSystemLanguage)() = nullptr;
    // The screen manager's dots per inch; 0 without a screen manager.
    float (*getScreenDpi)() = nullptr;
    // The current display mode of the default display device; false when
    // there is none.
    bool (*getCurrentDisplayMode)(int32_t& width, int32_t& height) = nullptr;
    bool (*isMultiTouchEnabled)() = nullptr;
};
// Null restores the defaults.
void SetWebServicesPlatform(const WebServicesPlatform* platform);
const WebServicesPlatform& GetWebServicesPlatform();
ORVEX_HOOK_PROVIDERS(WebServicesPlatform, "the shell's start-up steps (orvex_platform)")
ORVEX_HOOK_MEMBERS(WebServicesPlatform, getStringPreference, setStringPreference, getOSVersion, getProcessorName,
                   getProcessorCount, getProcessorFrequencyMHz, getPhysicalMemoryMB, getDeviceModel,
                   getHardwareIdentifier, getSystemLanguage, getScreenDpi, getCurrentDisplayMode,
                   isMultiTouchEnabled)

// The installed functions, or their defaults.
CoreString PlatformGetStringPreference(const CoreString& key, const CoreString& defaultValue);
bool PlatformSetStringPreference(const CoreString& key, const CoreString& value);
CoreString PlatformGetOSVersion();
CoreString PlatformGetProcessorName();
uint32_t PlatformGetProcessorCount();
uint32_t PlatformGetProcessorFrequencyMHz();
uint32_t PlatformGetPhysicalMemoryMB();
CoreString PlatformGetDeviceModel();
CoreString PlatformGetHardwareIdentifier();
int32_t PlatformGetSystemLanguage();
float PlatformGetScreenDpi();
bool PlatformGetCurrentDisplayMode(int32_t& width, int32_t& height);
bool PlatformIsMultiTouchEnabled();
