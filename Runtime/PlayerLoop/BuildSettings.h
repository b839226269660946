#pragma once

// The global manager that says what the build contains (manager table slot
// 10). Only what start-up needs so far is kept: the native plug-ins to load
// before anything else. Each constructed manager registers
// PreloadNativePlugins in GlobalCallbacks::engineSettingsLoaded and removes
// that registration again when it is destroyed.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

class BuildSettings : public GlobalGameManager
{
public:
    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    ~BuildSettings() override;

    ORVEX_DECLARE_CLASS(BuildSettings, GlobalGameManager)

    // "preloadedPlugins": plug-in names, loaded in this order.
    const dynamic_array<CoreString>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    void SetPreloadedPlugins(const CoreString* names, uint32_t count);

private:
    dynamic_array<CoreString> m_PreloadedPlugins;
};

// The manager of slot 10, or null.
BuildSettings* GetBuildSettings();

// The reaction to engineSettingsLoaded: loads each "preloadedPlugins" name in
// order, and after each one sends the loaded plug-ins a graphics device event
// with no device, renderer 4 (none yet) and event type 0.
void PreloadNativePlugins();
