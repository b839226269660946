#include "Kits/DXGI/DxgiFactory.h"

#include "Kits/Win32/Win32Displays.h"

namespace dxgi
{
namespace
{
// The attached monitors with a rectangle, as output indices into the source.
bool OutputMonitor(uint32_t index, size_t& monitor)
{
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    uint32_t seen = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        if (!monitors[i].attached || !monitors[i].hasMonitor)
            continue;
        if (seen++ == index)
        {
            monitor = i;
            return true;
        }
    }
    return false;
}

FactoryProfile* g_Profile = nullptr;
SwapChainMaker g_SwapChainMaker = nullptr;
uint32_t g_WindowAssociation = 0;

uint32_t AdapterCount()
{
    return g_Profile == nullptr ? 1u : static_cast<uint32_t>(g_Profile->adapters.size());
}
} // namespace

void SetFactoryProfile(const FactoryProfile* profile)
{
    delete g_Profile;
    g_Profile = profile == nullptr ? nullptr : new FactoryProfile(*profile);
}

const FactoryProfile* GetFactoryProfile()
{
    return g_Profile;
}

void* Output::Find(const d3d11::InterfaceId& id)
{
    return id == d3d11::kIidDxgiOutput ? static_cast<d3d11::DxgiOutput*>(this) : nullptr;
}

int32_t Output::GetDesc(OutputDesc& out)
{
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    if (m_Monitor >= monitors.size())
        return kNotFound;
    const win32::SourceMonitor& monitor = monitors[m_Monitor];
    out = OutputDesc();
    for (size_t i = 0; i + 1 < 32 && i < monitor.deviceName.size(); ++i)
        out.deviceName[i] = static_cast<unsigned char>(monitor.deviceName[i]);
    out.desktopCoordinates = monitor.rect;
    out.attachedToDesktop = monitor.attached;
    return kOk;
}

int32_t Output::GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, ModeDesc* modes)
{
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    if (count == nullptr || m_Monitor >= monitors.size())
        return kInvalidCall;
    const std::vector<win32::SourceMode>& listed = monitors[m_Monitor].modes;
    uint32_t matching = 0;
    for (const win32::SourceMode& mode : listed)
        matching += mode.bitsPerPixel == 32 ? 1 : 0;
    if (format != kFormatR8G8B8A8Unorm)
        matching = 0;
    if (modes == nullptr)
    {
        *count = matching;
        return kOk;
    }
    uint32_t written = 0;
    for (const win32::SourceMode& mode : listed)
    {
        if (format != kFormatR8G8B8A8Unorm || mode.bitsPerPixel != 32)
            continue;
        if (written == *count)
            return kMoreData;
        ModeDesc& desc = modes[written++];
        desc.width = static_cast<uint32_t>(mode.width);
        desc.height = static_cast<uint32_t>(mode.height);
        desc.refreshRate.numerator = mode.refreshNumerator;
        desc.refreshRate.denominator = mode.refreshDenominator;
        desc.format = format;
    }
    *count = written;
    return kOk;
}

int32_t Adapter::EnumOutputs(uint32_t index, Output** out)
{
    if (out == nullptr)
        return kNotFound;
    *out = nullptr;
    size_t monitor = index;
    if (g_Profile == nullptr
            ? !OutputMonitor(index, monitor)
            : m_Index >= g_Profile->adapters.size() || index >= g_Profile->adapters[m_Index].outputCount)
        return kNotFound;
    *out = new Output(monitor);
    return kOk;
}

int32_t Adapter::EnumOutputs(uint32_t index, d3d11::DxgiOutput** out)
{
    Output* output = nullptr;
    int32_t result = EnumOutputs(index, &output);
    if (out != nullptr)
        *out = output;
    return result;
}

int32_t Adapter::GetDesc(d3d11::AdapterDesc* out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = d3d11::AdapterDesc();
    if (g_Profile != nullptr && m_Index < g_Profile->adapters.size())
        *out = g_Profile->adapters[m_Index].desc;
    return kOk;
}

void* Adapter::Find(const d3d11::InterfaceId& id)
{
    return id == d3d11::kIidDxgiAdapter ? static_cast<d3d11::DxgiAdapter*>(this) : nullptr;
}

int32_t Factory::EnumAdapters(uint32_t index, Adapter** out)
{
    if (out == nullptr)
        return kNotFound;
    *out = nullptr;
    if (index >= AdapterCount())
        return kNotFound;
    *out = new Adapter(index);
    return kOk;
}

int32_t Factory::EnumAdapters(uint32_t index, d3d11::DxgiAdapter** out)
{
    Adapter* adapter = nullptr;
    int32_t result = EnumAdapters(index, &adapter);
    if (out != nullptr)
        *out = adapter;
    return result;
}

bool Factory::IsWindowedStereoEnabled()
{
    return g_Profile != nullptr && g_Profile->windowedStereo;
}

void SetSwapChainMaker(SwapChainMaker maker)
{
    g_SwapChainMaker = maker;
}

uint32_t GetWindowAssociationFlags()
{
    return g_WindowAssociation;
}

d3d11::HResult Factory::CreateSwapChain(d3d11::Unknown* device, d3d11::SwapChainDesc* desc, d3d11::DxgiSwapChain** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    if (device == nullptr || desc == nullptr || desc->window == nullptr || g_SwapChainMaker == nullptr)
        return kInvalidCall;
    SwapChainRequest request;
    request.window = desc->window;
    request.width = desc->mode.width;
    request.height = desc->mode.height;
    request.refreshNumerator = desc->mode.refreshNumerator;
    request.format = desc->mode.format;
    request.bufferUsage = desc->bufferUsage;
    request.bufferCount = desc->bufferCount;
    request.swapEffect = desc->swapEffect;
    request.flags = desc->flags;
    return g_SwapChainMaker(device, request, out);
}

d3d11::HResult Factory::MakeWindowAssociation(void*, uint32_t flags)
{
    g_WindowAssociation = flags;
    return kOk;
}

d3d11::HResult Factory::CreateSwapChainForHwnd(d3d11::Unknown* device, void* window, const d3d11::SwapChainDesc1* desc,
                                               const d3d11::SwapChainFullscreenDesc* fullscreen, d3d11::DxgiOutput*,
                                               d3d11::DxgiSwapChain1** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    if (device == nullptr || window == nullptr || desc == nullptr || g_SwapChainMaker == nullptr ||
        (desc->stereo && !IsWindowedStereoEnabled()))
        return kInvalidCall;
    SwapChainRequest request;
    request.window = window;
    request.width = desc->width;
    request.height = desc->height;
    request.refreshNumerator = fullscreen != nullptr ? fullscreen->refreshNumerator : 0;
    request.format = desc->format;
    request.bufferUsage = desc->bufferUsage;
    request.bufferCount = desc->bufferCount;
    request.swapEffect = desc->swapEffect;
    request.flags = desc->flags;
    request.stereo = desc->stereo;
    request.later = true;
    d3d11::DxgiSwapChain* made = nullptr;
    const d3d11::HResult result = g_SwapChainMaker(device, request, &made);
    *out = static_cast<d3d11::DxgiSwapChain1*>(made);
    return result;
}

void* Factory::Find(const d3d11::InterfaceId& id)
{
    if (id == d3d11::kIidDxgiFactory)
        return static_cast<d3d11::DxgiFactory*>(this);
    if (id == d3d11::kIidDxgiFactory2 && (g_Profile == nullptr || g_Profile->hasFactory2))
        return static_cast<d3d11::DxgiFactory2*>(this);
    return nullptr;
}

int32_t CreateDXGIFactory(Factory** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    if (g_Profile != nullptr && g_Profile->createResult < 0)
        return g_Profile->createResult;
    *out = new Factory();
    return kOk;
}

d3d11::HResult CreateDXGIFactory1Export(const d3d11::InterfaceId& id, void** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    Factory* factory = nullptr;
    int32_t result = CreateDXGIFactory(&factory);
    if (result < 0)
        return result;
    result = factory->QueryInterface(id, out);
    factory->Release();
    return result;
}

d3d11::HResult CreateDXGIFactoryExport(const d3d11::InterfaceId& id, void** out)
{
    return CreateDXGIFactory1Export(id, out);
}
} // namespace dxgi
