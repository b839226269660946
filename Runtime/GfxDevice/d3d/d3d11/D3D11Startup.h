#pragma once

// Start-up of the Direct3D 11 device: the two system libraries loaded by
// name through the shell's module hooks (D3D11Modules.h), the DXGI factory,
// the adapter and output the options choose, the feature-level list, device
// and immediate context creation (WARP after a failed hardware creation only
// in batch mode), the optional later interfaces, and the clean-up that
// releases everything again. The objects are process-wide: one device at a
// time. A failed start-up leaves nothing held; the libraries stay loaded.
//
// Every message goes to the console and begins "d3d11: ", with the failing
// result in hexadecimal.
//
// Threading: main thread (start-up and clean-up); GetD3D11Device may be read
// anywhere.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

// Everything start-up holds, for the device object and for tests.
struct D3D11Globals
{
    void* d3d11Module = nullptr;
    void* dxgiModule = nullptr;
    d3d11::DxgiFactory* factory = nullptr;
    d3d11::DxgiFactory2* factory2 = nullptr;
    d3d11::DxgiAdapter* adapter = nullptr;
    d3d11::DxgiOutput* output = nullptr;
    d3d11::Device* device = nullptr;
    d3d11::Device1* device1 = nullptr;
    d3d11::Device2* device2 = nullptr;
    d3d11::DxgiDevice3* dxgiDevice3 = nullptr;
    d3d11::DeviceContext* context = nullptr;
    d3d11::DeviceContext1* context1 = nullptr;
    d3d11::DeviceContext2* context2 = nullptr;
    int32_t featureLevel = 0;
    bool usesWarp = false;
};
const D3D11Globals& GetD3D11Globals();

d3d11::HResult LoadD3D11Libraries();
d3d11::HResult InitDXGIFactory();
uint32_t GetD3D11CreationFlags();
int32_t GetD3D11DriverType();
// Chooses the adapter for the driver type (WARP: none) and rewrites the
// driver type (unknown with an adapter, hardware without one).
d3d11::DxgiAdapter* ChooseD3D11Adapter(int32_t& driverType);
d3d11::DxgiOutput* GetAdapterOutput(int32_t index, d3d11::DxgiAdapter* adapter);
std::vector<int32_t> BuildD3D11FeatureLevelList(bool allow11_1);
d3d11::HResult CreateD3D11DeviceAndContext(int32_t driverType, uint32_t flags, bool allow11_1, int32_t* level);
d3d11::HResult QueryD3D11Interfaces();
void CleanupD3D11Device();
// The whole sequence; false after a failure (everything released).
bool InitializeD3D11();

// Names an object for debugging tools (its debug-name private data is
// cleared first, then set to the text); null objects are skipped.
void SetD3D11DebugName(d3d11::Unknown* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Forgets the loaded libraries, so the next start-up loads them again (a
// test that swaps the modules it stands on).
void ForgetD3D11Libraries();

// The process-wide device, without adding a reference.
d3d11::Device* GetD3D11Device();
// The factory's adapter of that index (the caller releases it), or null.
d3d11::DxgiAdapter* GetDXGIAdapterByIndex(uint32_t index);
