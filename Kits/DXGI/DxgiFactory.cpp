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
} // namespace

uint32_t Unknown::Release()
{
    uint32_t left = --m_References;
    if (left == 0)
        delete this;
    return left;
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
    size_t monitor = 0;
    if (out == nullptr || !OutputMonitor(index, monitor))
        return kNotFound;
    *out = new Output(monitor);
    return kOk;
}

int32_t Factory::EnumAdapters(uint32_t index, Adapter** out)
{
    if (out == nullptr || index > 0)
        return kNotFound;
    *out = new Adapter();
    return kOk;
}

int32_t CreateDXGIFactory(Factory** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = new Factory();
    return kOk;
}
} // namespace dxgi
