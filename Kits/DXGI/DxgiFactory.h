#pragma once

// The graphics infrastructure's factory, adapters and outputs, over the
// Windows kit's display source (Kits/Win32/Win32Displays.h): by default one
// adapter whose outputs are the source's attached monitors in source order,
// each listing its modes (every mode in the one 32-bit format asked for).
// A test sets a factory profile instead (SetFactoryProfile): its adapters
// with their descriptions and output counts, whether the factory 2
// interface and windowed stereo exist, and failures to inject.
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
};

struct FactoryProfile
{
    std::vector<AdapterProfile> adapters;
    bool hasFactory2 = true;
    bool windowedStereo = false;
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

class Adapter : public Object<d3d11::DxgiAdapter>
{
public:
    explicit Adapter(uint32_t index) : Object("Adapter"), m_Index(index) {}
    int32_t EnumOutputs(uint32_t index, Output** out);
    int32_t EnumOutputs(uint32_t index, d3d11::DxgiOutput** out) override;
    // The profile's description; zeros without a profile.
    int32_t GetDesc(d3d11::AdapterDesc* out) override;
    // The adapter's place in the factory's list (the device kits make their
    // device on the machine's adapter of that place).
    uint32_t GetIndex() const { return m_Index; }

protected:
    void* Find(const d3d11::InterfaceId& id) override;

private:
    uint32_t m_Index;
};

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
// The last MakeWindowAssociation flags (0 before any).
uint32_t GetWindowAssociationFlags();

class Factory : public Object<d3d11::DxgiFactory2>
{
public:
    Factory() : Object("Factory") {}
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

protected:
    void* Find(const d3d11::InterfaceId& id) override;
};

int32_t CreateDXGIFactory(Factory** out);
// The exports of "dxgi.dll": both ask for any factory interface by id.
d3d11::HResult CreateDXGIFactory1Export(const d3d11::InterfaceId& id, void** out);
d3d11::HResult CreateDXGIFactoryExport(const d3d11::InterfaceId& id, void** out);
} // namespace dxgi
