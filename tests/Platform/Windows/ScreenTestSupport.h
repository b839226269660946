#pragma once

// Shared by the display, display-mode, placement and screen-manager suites:
// configured monitors, a test device installed as the process's device, and
// a preference store of the test's own.

#include <string>
#include <vector>

#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32Registry.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"

namespace screentest
{
inline win32::SourceMode Mode(int32_t width, int32_t height, uint32_t hz = 60, int32_t bits = 32)
{
    win32::SourceMode mode;
    mode.width = width;
    mode.height = height;
    mode.refreshNumerator = hz;
    mode.bitsPerPixel = bits;
    return mode;
}

inline win32::SourceMonitor Monitor(const char* name, int32_t left, int32_t top, int32_t width, int32_t height,
                                    std::vector<win32::SourceMode> modes = {})
{
    win32::SourceMonitor monitor;
    monitor.deviceName = name;
    monitor.rect = win32::Rect{left, top, left + width, top + height};
    monitor.current = Mode(width, height);
    monitor.modes = modes.empty() ? std::vector<win32::SourceMode>{monitor.current} : modes;
    return monitor;
}

// A top-level window of a plain class, with the style and client size.
inline win32::WindowHandle MakeWindow(uint32_t style, int32_t width = 640, int32_t height = 480)
{
    if (win32::FindClass("ScreenTestWindow", nullptr, nullptr) == 0)
    {
        win32::WindowClassDesc desc;
        desc.name = "ScreenTestWindow";
        desc.procedure = &win32::DefWindowProc;
        win32::RegisterClass(desc, nullptr);
    }
    win32::Rect rect{0, 0, width, height};
    win32::AdjustWindowRectEx(rect, style, false, 0);
    win32::CreateWindowDesc desc;
    desc.className = "ScreenTestWindow";
    desc.style = style;
    desc.x = 0;
    desc.y = 0;
    desc.width = rect.right - rect.left;
    desc.height = rect.bottom - rect.top;
    return win32::CreateWindowEx(desc, nullptr);
}

// Player settings in slot 0 (company "Studio", product "Game"), preferences
// under a scratch registry, the kit's windows fresh, and the monitors the
// test configures.
class ScreenFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        win32::ResetUserState();
        m_Root = testsupport::MakeScratchFolder("screen");
        win32::SetRegistryRoot(m_Root.c_str());
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->companyName = "Studio";
        m_Settings->productName = "Game";
        SetManagerInContext(kPlayerSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        UseDevice(nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        win32::SetFakeDisplays({});
        SetDisplayScreenHooks(DisplayScreenHooks());
        ResetDisplays();
        win32::ResetUserState();
        win32::SetRegistryRoot(nullptr);
        testsupport::RemoveTree(m_Root);
        // A failed mode switch appends to the process-wide start-up error
        // text: later tests start with none.
        ClearStartupErrorText();
        EngineFixture::TearDown();
    }

    void UseMonitors(const std::vector<win32::SourceMonitor>& monitors)
    {
        win32::SetFakeDisplays(monitors);
        ResetDisplays();
        InitializeDisplays();
    }

    void UseDevice(gfxtest::TestGfxDevice* device)
    {
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
    }

    std::string m_Root;
    PlayerSettings* m_Settings = nullptr;
};
} // namespace screentest
