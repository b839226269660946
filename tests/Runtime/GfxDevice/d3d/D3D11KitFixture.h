#pragma once

// The Direct3D 11 back end on its kit: the kit's modules registered with the
// Windows kit's module table and the back end's module hooks pointed at it,
// as the shell does; each test installs a profile and a command line (Use)
// and creates the device (Create), whose console lines land in `printed`.
// Tear-down destroys the device and forgets everything the back end loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/D3D11/D3D11Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Support/EngineFixture.h"

class D3D11KitFixture : public EngineFixture
{
public:
    // An adapter of the profile with a description and 2 GB of video memory.
    static dxgi::AdapterProfile MakeAdapter(const char16_t* name, uint32_t vendor, uint32_t device)
    {
        dxgi::AdapterProfile adapter;
        for (size_t i = 0; name[i] != 0 && i < 127; ++i)
            adapter.desc.description[i] = name[i];
        adapter.desc.vendorId = vendor;
        adapter.desc.deviceId = device;
        adapter.desc.dedicatedVideoMemory = 2048ull << 20;
        return adapter;
    }

protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        GetGraphicsCaps().Reset();
    }
    void TearDown() override
    {
        DestroyDevice();
        CleanupD3D11Device();
        ForgetD3D11Libraries();
        d3d11kit::UnregisterD3D11KitModules();
        d3d11kit::ResetDeviceProfile();
        SetD3DSystemModules(nullptr);
        gfxtest::SetCommandLine({});
        ResetGfxDeviceArgs();
        GetGraphicsCaps().Reset();
        EngineFixture::TearDown();
    }

    void Use(const d3d11kit::DeviceProfile& profile, const std::vector<std::string>& options)
    {
        ForgetD3D11Libraries();
        d3d11kit::SetDeviceProfile(profile);
        d3d11kit::RegisterD3D11KitModules();
        d3d11kit::ClearCreateDeviceCalls();
        gfxtest::SetCommandLine(options);
        ParseGfxDeviceArgs();
    }

    GfxDevice* Create()
    {
        testing::internal::CaptureStdout();
        m_Device = CreateGfxDeviceD3D11();
        printed = testing::internal::GetCapturedStdout();
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device != nullptr)
            ORVEX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    GfxDevice* m_Device = nullptr;
    std::string printed;

private:
    static void* KitLoad(const char* name) { return win32::LoadLibrary(name, nullptr); }
    static void* KitExport(void* module, const char* name) { return win32::GetProcAddress(module, name, nullptr); }
};
