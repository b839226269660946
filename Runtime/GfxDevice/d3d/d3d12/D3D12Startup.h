#pragma once

// Start-up of the Direct3D 12 device: the two system libraries loaded by
// name through the shell's module hooks (d3d11/D3D11Modules.h), the optional
// debug layer, the DXGI factory, the adapter and output the options choose,
// the device at feature level 11.0, the direct and copy queues, the
// descriptor increments, the binding tier and the highest feature level, and
// the tearing query. The objects are process-wide (one core device at a
// time); ShutdownD3D12 releases them all and unloads the libraries, and a
// failed start-up calls it before it returns.
//
// Every message goes to the console and begins "d3d12: ", with the failing
// result in hexadecimal.
//
// The accessors live in namespace d3d12backend: the device layer's plug-in
// answers of the same names (GfxDeviceServices.h) are the untyped ones the
// back end installs its getters behind.
//
// Threading: start-up and shutdown on the main thread; the accessors are
// plain reads, safe anywhere once the start-up returned.

#include <cstdint>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

namespace d3d12backend
{
// Three byte counts: the local reservation handed to the adapter, the
// headroom kept below the budget when a default-heap resource is placed,
// and the free memory needed before evicted textures come back.
struct D3D12MemorySettings
{
    uint64_t videoMemoryReservation = 0;
    uint64_t budgetHeadroom = 0;
    uint64_t restoreHeadroom = 0;
};

// The whole start-up; false after a failure (everything released).
bool InitializeD3D12();
void ShutdownD3D12();

d3d12::Device* GetD3D12Device();
d3d12::CommandQueue* GetD3D12DirectQueue();
d3d12::CommandQueue* GetD3D12CopyQueue();
int32_t GetD3D12FeatureLevel();
uint32_t GetD3D12ResourceBindingTier();
d3d11::DxgiFactory4* GetDXGIFactory();
d3d11::DxgiAdapter3* GetDXGIAdapter();
d3d11::DxgiOutput* GetDXGIOutput();
d3d12::SerializeRootSignatureFunction GetD3D12RootSignatureSerializer();
bool IsD3D12Warp();
bool IsTearingSupported();
bool IsD3D12DebugLayerEnabled();

// GetDescriptorHandleIncrementSize per heap type 0..3 (CBV/SRV/UAV, sampler,
// RTV, DSV).
extern uint32_t D3D12DescriptorIncrement[4];

// Null does nothing; otherwise the values are kept and the reservation goes
// to the adapter when there is one.
void SetD3D12MemorySettings(const D3D12MemorySettings* settings);
const D3D12MemorySettings& GetD3D12MemorySettings();

// The steps start-up is made of, each usable alone by tests.
bool EnableD3D12DebugLayer();
// The adapter `index` (EnumAdapters from 0, the ones passed over released);
// null when the enumeration stops first.
d3d11::DxgiAdapter* FindDXGIAdapter(d3d11::DxgiFactory* factory, uint32_t index);
// Output `index` of the adapter: 0 gives none, as does an index past the
// outputs.
d3d11::DxgiOutput* FindDXGIOutput(d3d11::DxgiAdapter* adapter, uint32_t index);
void FilterD3D12DebugMessages(d3d12::Device* device);

// The message identifiers the debug layer's storage filter denies.
constexpr int32_t kD3D12DeniedMessages[3] = {820, 821, 679};
} // namespace d3d12backend
