#pragma once

// The Direct3D 12 back end on its kit (real vkd3d on Mesa's software
// device): the kit's modules registered with the Windows kit's module table
// and the back end's module hooks pointed at it, as the shell does. A test
// installs a profile and a command line (Use), then starts the back end
// (Start: the start-up alone) or makes the core device (Create); their
// console lines land in `printed`. Tear-down destroys the device, shuts the
// back end down and checks the kit holds no object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Support/EngineFixture.h"

class D3D12KitFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (std::getenv("VK_ICD_FILENAMES") == nullptr && ORVEX_LAVAPIPE_ICD[0] != '\0')
            setenv("VK_ICD_FILENAMES", ORVEX_LAVAPIPE_ICD, 1);
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        GetGraphicsCaps().Reset();
        d3d12backend::ResetD3D12DeviceRemoved();
    }
    void TearDown() override
    {
        DestroyDevice();
        d3d12backend::ShutdownD3D12();
        d3d12backend::SetD3D12FenceTimeoutForTests(0.0);
        d3d12backend::ResetD3D12DeviceRemoved();
        d3d12kit::UnregisterD3D12KitModules();
        d3d12kit::ResetDeviceProfile();
        dxgi::SetFactoryProfile(nullptr);
        SetD3DSystemModules(nullptr);
        gfxtest::SetCommandLine({});
        ResetGfxDeviceArgs();
        GetGraphicsCaps().Reset();
        EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
        EngineFixture::TearDown();
    }

    // `register_` false leaves "d3d12.dll" out, as on a machine without it.
    void Use(const d3d12kit::DeviceProfile& profile, const std::vector<std::string>& options, bool register_ = true)
    {
        d3d12kit::SetDeviceProfile(profile);
        if (register_)
        {
            ASSERT_TRUE(d3d12kit::RegisterD3D12KitModules());
        }
        gfxtest::SetCommandLine(options);
        ParseGfxDeviceArgs();
        d3d12kit::ClearCallLog();
    }
    bool Start()
    {
        testing::internal::CaptureStdout();
        const bool started = d3d12backend::InitializeD3D12();
        printed = testing::internal::GetCapturedStdout();
        return started;
    }
    GfxDeviceD3D12* Create()
    {
        testing::internal::CaptureStdout();
        m_Device = CreateGfxDeviceD3D12();
        printed = testing::internal::GetCapturedStdout();
        return static_cast<GfxDeviceD3D12*>(m_Device);
    }
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            ORVEX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    static int Count(const std::string& prefix)
    {
        int count = 0;
        for (const std::string& line : d3d12kit::GetCallLog())
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    static bool Logged(const std::string& line)
    {
        for (const std::string& entry : d3d12kit::GetCallLog())
            if (entry == line)
                return true;
        return false;
    }

    GfxDevice* m_Device = nullptr;
    std::string printed;

private:
    static void* KitLoad(const char* name) { return win32::LoadLibrary(name, nullptr); }
    static void* KitExport(void* module, const char* name) { return win32::GetProcAddress(module, name, nullptr); }
};
