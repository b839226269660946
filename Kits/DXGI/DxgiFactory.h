#pragma once

// The graphics infrastructure's factory, adapters and outputs, over the
// Windows kit's display source (Kits/Win32/Win32Displays.h): by default one
// adapter whose outputs are the source's attached monitors in source order,
// each listing its modes (every mode in the one 32-bit format asked for).
// A device kit over a real graphics API installs an adapter source
// (SetAdapterSource): the factory then lists the machine's adapters, adapter
// 0 keeping the display source's monitors as its outputs. A test sets a
// factory profile instead (SetFactoryProfile): its adapters with their
// descriptions, output counts and memory, whether the later factory
// interfaces, windowed stereo and a software adapter exist, and failures to
// inject.
//
// The objects implement the back end's interfaces
// (Runtime/GfxDevice/d3d/DxgiInterfaces.h) in the shape of
// DxgiObject.h. Results are HRESULT values (0 success).
//
// Threading: main thread.

#include <cstdint>

#include <vector>

#include "Kits/DXGI/DxgiObject.h"
#include "Kits/Win32/Win32User.h"

namespace dxgi
{
enum Result : int32_t
{
    kOk = 0,
    kMoreData = static_cast<int32_t>(0x887A0003u),
    kNotFound = static_cast<int32_t>(0x887A0002u),
    kInvalidCall = static_cast<int32_t>(0x887A0001u),
};

enum Format : uint32_t
{
    kFormatR8G8B8A8Unorm = 28,
};

struct Rational
{
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

struct ModeDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    Rational refreshRate;
    uint32_t format = 0;
};

struct OutputDesc
{
    char16_t deviceName[32] = {};
    win32::Rect desktopCoordinates;
    bool attachedToDesktop = false;
};

struct AdapterProfile
{
    d3d11::AdapterDesc desc;
    // Outputs 0.. of this adapter stand for the display source's attached
    // monitors of the same index.
    uint32_t outputCount = 1;
    // The local memory's budget and usage in bytes; -1 keeps the source's.
    int64_t budget = -1;
    int64_t usage = -1;
};

struct FactoryProfile
{
    std::vector<AdapterProfile> adapters;
    bool hasFactory2 = true;
    // The factory 4 and 5 interfaces, and 5 alone dropped (4 kept).
    bool hasFactory5 = true;
    bool dropsFactory5 = false;
    bool windowedStereo = false;
    // EnumWarpAdapter finds the source's software adapter (false: none).
    bool warpAdapter = true;
    // The tearing feature's answer; -1 keeps the source's.
    int32_t allowTearing = -1;
    // The exports "dxgi.dll" has (the kit harness registers the module).
    bool exportsFactory1 = true;
    bool exportsFactory = true;
    // The result of creating a factory (a failure creates none).
    int32_t createResult = kOk;
};

// Null restores the default (one adapter over the display source, no
// description). The profile is copied.
void SetFactoryProfile(const FactoryProfile* profile);
const FactoryProfile* GetFactoryProfile();

// One adapter of the machine as the device kit describes it.
struct SourceAdapter
{
    d3d11::AdapterDesc desc;
    // A CPU-type device: the one EnumWarpAdapter gives.
    bool software = false;
    // The local memory's budget in bytes.
    uint64_t budget = 0;
};

// The machine's adapters, from the device kit that runs on them. Every
// factory holds the source while it lives (acquire answering false, or no
// adapter listed: the factory falls back to one bare adapter).
struct AdapterSource
{
    bool (*acquire)() = nullptr;
    void (*release)() = nullptr;
    // In the device kit's order (its adapter index is the place here).
    std::vector<SourceAdapter> (*adapters)() = nullptr;
    // The bytes of the live resources on the adapter's devices.
    uint64_t (*usage)(uint32_t index) = nullptr;
    // Whether presentation without waiting for the vertical blank exists.
    bool (*allowTearing)() = nullptr;
};
// Null removes it. The source is copied.
void SetAdapterSource(const AdapterSource* source);

// The software adapter's identity, as the system's own reports it.
constexpr uint32_t kWarpVendorId = 0x1414;
constexpr uint32_t kWarpDeviceId = 0x8C;

class Output : public Object<d3d11::DxgiOutput>
{
public:
    explicit Output(size_t monitor) : Object("Output"), m_Monitor(monitor) {}
    int32_t GetDesc(OutputDesc& out);
    // With null modes *count is the number of modes; else at most *count are
    // written (kMoreData when more exist).
    int32_t GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, ModeDesc* modes);

protected:
    void* Find(const d3d11::InterfaceId& id) override;

private:
    size_t m_Monitor;
};

class Factory;

class Adapter : public Object<d3d11::DxgiAdapter3>
{
public:
    explicit Adapter(uint32_t index, bool warp = false) : Object("Adapter"), m_Index(index), m_Warp(warp) {}
    int32_t EnumOutputs(uint32_t index, Output** out);
    int32_t EnumOutputs(uint32_t index, d3d11::DxgiOutput** out) override;
    // The profile's description, else the source's; zeros without either.
    int32_t GetDesc(d3d11::AdapterDesc* out) override;
    // The local group: the budget and the kit's live bytes (the profile's
    // where it sets them); the other group is empty.
    d3d11::HResult QueryVideoMemoryInfo(uint32_t node, uint32_t group, d3d11::VideoMemoryInfo* out) override;
    // Recorded (GetVideoMemoryReservation).
    d3d11::HResult SetVideoMemoryReservation(uint32_t node, uint32_t group, uint64_t bytes) override;
    // The adapter's place in the factory's list (the device kits make their
    // device on the machine's adapter of that place).
    uint32_t GetIndex() const { return m_Index; }

protected:
    void* Find(const d3d11::InterfaceId& id) override;

private:
    uint32_t m_Index;
    bool m_Warp;
};

// The last SetVideoMemoryReservation's bytes of the local group (0 before
// any).
uint64_t GetVideoMemoryReservation();

// A swap chain as a factory was asked for it (either description).
struct SwapChainRequest
{
    void* window = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshNumerator = 0;
    uint32_t format = 0;
    uint32_t bufferUsage = 0;
    uint32_t bufferCount = 1;
    uint32_t swapEffect = 0;
    uint32_t flags = 0;
    bool stereo = false;
    // Made through the later factory's CreateSwapChainForHwnd.
    bool later = false;
};
// What makes the swap chains: their buffers are the device kit's textures,
// so the Direct3D 11 kit installs its maker (null: creation fails).
typedef d3d11::HResult (*SwapChainMaker)(d3d11::Unknown* device, const SwapChainRequest& request,
                                         d3d11::DxgiSwapChain** out);
void SetSwapChainMaker(SwapChainMaker maker);
// What makes the swap chains of a Direct3D 12 queue (the Direct3D 12 kit's
// maker; null: none). Such a queue is not an object of this kit's interface
// family, so it reaches the factory as the untyped address of the queue
// (cast to the device argument's type, never called through it); the maker
// is asked first and answers false, touching nothing, for an address that is
// not one of its queues, which then goes to the device maker above.
typedef bool (*QueueSwapChainMaker)(void* queue, const SwapChainRequest& request, d3d11::DxgiSwapChain** out,
                                    d3d11::HResult* result);
void SetQueueSwapChainMaker(QueueSwapChainMaker maker);
// The last MakeWindowAssociation flags (0 before any).
uint32_t GetWindowAssociationFlags();

class Factory : public Object<d3d11::DxgiFactory5>
{
public:
    Factory();
    int32_t EnumAdapters(uint32_t index, Adapter** out);
    int32_t EnumAdapters(uint32_t index, d3d11::DxgiAdapter** out) override;
    bool IsWindowedStereoEnabled() override;
    d3d11::HResult CreateSwapChain(d3d11::Unknown* device, d3d11::SwapChainDesc* desc,
                                   d3d11::DxgiSwapChain** out) override;
    d3d11::HResult MakeWindowAssociation(void* window, uint32_t flags) override;
    // Stereo only where windowed stereo is enabled.
    d3d11::HResult CreateSwapChainForHwnd(d3d11::Unknown* device, void* window, const d3d11::SwapChainDesc1* desc,
                                          const d3d11::SwapChainFullscreenDesc* fullscreen,
                                          d3d11::DxgiOutput* restrictTo, d3d11::DxgiSwapChain1** out) override;
    // The source's first software adapter, described as the system's.
    d3d11::HResult EnumWarpAdapter(const d3d11::InterfaceId& id, void** out) override;
    d3d11::HResult CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) override;

protected:
    ~Factory() override;
    void* Find(const d3d11::InterfaceId& id) override;

private:
    bool m_HoldsSource = false;
};

int32_t CreateDXGIFactory(Factory** out);
// The exports of "dxgi.dll": both ask for any factory interface by id.
d3d11::HResult CreateDXGIFactory1Export(const d3d11::InterfaceId& id, void** out);
d3d11::HResult CreateDXGIFactoryExport(const d3d11::InterfaceId& id, void** out);
// The later export (the flags ask for nothing this factory has).
d3d11::HResult CreateDXGIFactory2Export(uint32_t flags, const d3d11::InterfaceId& id, void** out);
} // namespace dxgi
