#pragma once

// The Direct3D 9 back end on its kit: the kit's module registered with the
// Windows kit's module table and the back end's module hooks pointed at it,
// as the shell does; the platform hooks give a window of 800 x 600 and the
// profile's memory. Each test installs a profile and a command line (Use)
// and creates the device (Create), whose console lines land in `printed`.
// Tear-down destroys the device and forgets the back end's module state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/D3D9/D3D9Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Support/EngineFixture.h"

class D3D9KitFixture : public EngineFixture
{
public:
    static inline int32_t s_VideoMemoryMB = 1024;
    // The screen code's display records as the back end reads them, and
    // what it asked of their windows ("create <index> <x> <y> <w> <h>",
    // "show <window>", "destroy <window>"; windows are 0x100 + index).
    static inline std::vector<D3D9DisplayInfo> s_Displays;
    static inline std::vector<std::string> s_WindowCalls;

protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        const D3D9PlatformHooks hooks = {&Window,      &WindowSize,          &VideoMemory,       nullptr,
                                         &DisplayInfo, &CreateDisplayWindow, &ShowDisplayWindow, &DestroyDisplayWindow};
        SetD3D9PlatformHooks(&hooks);
        s_VideoMemoryMB = 1024;
        s_Displays.clear();
        s_WindowCalls.clear();
        GetGraphicsCaps().Reset();
    }
    void TearDown() override
    {
        DestroyDevice();
        CleanupD3D9();
        GetD3D9Globals() = D3D9Globals();
        d3d9kit::UnregisterD3D9KitModules();
        d3d9kit::ResetDeviceProfile();
        SetD3DSystemModules(nullptr);
        SetD3D9PlatformHooks(nullptr);
        gfxtest::SetCommandLine({});
        ResetGfxDeviceArgs();
        GetGraphicsCaps().Reset();
        EngineFixture::TearDown();
    }

    void Use(const d3d9kit::DeviceProfile& profile, const std::vector<std::string>& options = {})
    {
        d3d9kit::SetDeviceProfile(profile);
        d3d9kit::RegisterD3D9KitModules();
        d3d9kit::ClearCalls();
        gfxtest::SetCommandLine(options);
        ParseGfxDeviceArgs();
    }

    GfxDeviceD3D9* Create(bool reference = false)
    {
        testing::internal::CaptureStdout();
        m_Device = static_cast<GfxDeviceD3D9*>(CreateGfxDeviceD3D9(reference));
        printed = testing::internal::GetCapturedStdout();
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device != nullptr)
            ORVEX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    // The kit's calls that start with `prefix`.
    static std::vector<std::string> CallsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : d3d9kit::GetCalls())
        {
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        }
        return found;
    }

    GfxDeviceD3D9* m_Device = nullptr;
    std::string printed;

private:
    static void* KitLoad(const char* name) { return win32::LoadLibrary(name, nullptr); }
    static void* KitExport(void* module, const char* name) { return win32::GetProcAddress(module, name, nullptr); }
    static void* Window() { return reinterpret_cast<void*>(0x1234); }
    static void WindowSize(int32_t* width, int32_t* height)
    {
        *width = 800;
        *height = 600;
    }
    static int32_t VideoMemory(void*, const char** method)
    {
        *method = "test";
        return s_VideoMemoryMB;
    }
    static bool DisplayInfo(int32_t index, D3D9DisplayInfo* out)
    {
        if (index < 0 || static_cast<size_t>(index) >= s_Displays.size())
            return false;
        *out = s_Displays[static_cast<size_t>(index)];
        return true;
    }
    static void* CreateDisplayWindow(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        s_WindowCalls.push_back("create " + std::to_string(index) + " " + std::to_string(x) + " " + std::to_string(y) +
                                " " + std::to_string(width) + " " + std::to_string(height));
        return reinterpret_cast<void*>(static_cast<intptr_t>(0x100 + index));
    }
    static void ShowDisplayWindow(void* window)
    {
        s_WindowCalls.push_back("show " + std::to_string(reinterpret_cast<intptr_t>(window)));
    }
    static void DestroyDisplayWindow(void* window)
    {
        s_WindowCalls.push_back("destroy " + std::to_string(reinterpret_cast<intptr_t>(window)));
    }
};
