// The display-mode list of the screen window (ScreenWindow.h).

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32Displays.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenWindow.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"

namespace
{
// A reported 1 Hz means unknown, as 0 does.
int32_t KnownRefreshRate(uint32_t rate)
{
    return rate == 1 ? 0 : static_cast<int32_t>(rate);
}

// The current settings of the monitor's device (the default device for a
// negative monitor).
void ReadDesktopMode(int32_t monitor, int32_t& width, int32_t& height, int32_t& refreshRate)
{
    const DisplayInfo* info = monitor >= 0 ? GetDisplayInfo(monitor) : nullptr;
    win32::DevMode mode;
    if (!win32::EnumDisplaySettingsA(info != nullptr ? info->deviceName : nullptr, win32::kEnumCurrentSettings, mode))
        return;
    width = static_cast<int32_t>(mode.pelsWidth);
    height = static_cast<int32_t>(mode.pelsHeight);
    refreshRate = (mode.fields & win32::kDmDisplayFrequency) != 0 ? KnownRefreshRate(mode.displayFrequency) : 0;
}

template<class T>
void ReleaseObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
} // namespace

bool DisplayModeLess(const DisplayMode& a, const DisplayMode& b)
{
    const bool aPortrait = a.width < a.height;
    const bool bPortrait = b.width < b.height;
    if (aPortrait != bPortrait)
        return !aPortrait;
    if (a.width != b.width)
        return a.width < b.width;
    return a.height < b.height;
}

void ScreenWindow::UpdateDesktopMetrics()
{
    virtualX = win32::GetSystemMetrics(win32::kSmXVirtualScreen);
    virtualY = win32::GetSystemMetrics(win32::kSmYVirtualScreen);
    virtualWidth = win32::GetSystemMetrics(win32::kSmCxVirtualScreen);
    virtualHeight = win32::GetSystemMetrics(win32::kSmCyVirtualScreen);
    ReadDesktopMode(-1, desktopWidth, desktopHeight, desktopRefreshRate);
}

int32_t ScreenWindow::AddDisplayMode(int32_t width, int32_t height)
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return static_cast<int32_t>(i);
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && !settings->IsAspectRatioSupported(width, height))
        return -1;
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    modes.push_back(mode);
    return static_cast<int32_t>(modes.size() - 1);
}

void ScreenWindow::EnumerateDisplayModes()
{
    const int32_t monitor = PlayerPrefsGetInt("OrvexSelectMonitor", -1);
    if (enumerated && monitor == enumeratedMonitor)
        return;
    modes.clear();
    enumeratedMonitor = monitor;
    if (!IsGfxDevice())
        return;
    const int32_t renderer = GetGfxDevice().GetRenderer();
    const DisplayInfo* info = monitor >= 0 ? GetDisplayInfo(monitor) : nullptr;
    if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12 || renderer == kGfxRendererVulkan)
    {
        const int32_t originX = info != nullptr ? info->systemLeft : 0;
        const int32_t originY = info != nullptr ? info->systemTop : 0;
        dxgi::Factory* factory = nullptr;
        if (dxgi::CreateDXGIFactory(&factory) == dxgi::kOk)
        {
            dxgi::Adapter* adapter = nullptr;
            for (uint32_t a = 0; factory->EnumAdapters(a, &adapter) == dxgi::kOk; ++a)
            {
                dxgi::Output* output = nullptr;
                for (uint32_t o = 0; adapter->EnumOutputs(o, &output) == dxgi::kOk; ++o)
                {
                    dxgi::OutputDesc desc;
                    uint32_t count = 0;
                    if (output->GetDesc(desc) == dxgi::kOk && desc.desktopCoordinates.left == originX &&
                        desc.desktopCoordinates.top == originY &&
                        output->GetDisplayModeList(dxgi::kFormatR8G8B8A8Unorm, 0, &count, nullptr) == dxgi::kOk &&
                        count > 0)
                    {
                        std::vector<dxgi::ModeDesc> list(count);
                        if (output->GetDisplayModeList(dxgi::kFormatR8G8B8A8Unorm, 0, &count, list.data()) == dxgi::kOk)
                        {
                            for (uint32_t m = 0; m < count; ++m)
                            {
                                const dxgi::ModeDesc& mode = list[m];
                                int32_t index = AddDisplayMode(int32_t(mode.width), int32_t(mode.height));
                                if (index < 0)
                                    continue;
                                const uint32_t rate = mode.refreshRate.denominator != 0
                                                          ? mode.refreshRate.numerator / mode.refreshRate.denominator
                                                          : 0;
                                modes[index].refreshes.push_back({static_cast<int32_t>(rate), 32});
                            }
                        }
                    }
                    ReleaseObject(output);
                }
                ReleaseObject(adapter);
            }
            ReleaseObject(factory);
        }
    }
    else
    {
        win32::DevMode setting;
        const char* deviceName = info != nullptr ? info->deviceName : nullptr;
        for (uint32_t number = 0; win32::EnumDisplaySettingsA(deviceName, number, setting); ++number)
        {
            if (setting.pelsWidth <= 511 || setting.pelsHeight <= 383 || setting.bitsPerPel <= 14)
                continue;
            if (win32::ChangeDisplaySettingsExA(deviceName, &setting, win32::kCdsTest) != win32::kDispChangeSuccessful)
                continue;
            int32_t index = AddDisplayMode(int32_t(setting.pelsWidth), int32_t(setting.pelsHeight));
            if (index < 0)
                continue;
            modes[index].refreshes.push_back(
                {KnownRefreshRate(setting.displayFrequency), static_cast<int32_t>(setting.bitsPerPel)});
        }
    }
    if (modes.empty())
    {
        DisplayMode mode;
        mode.width = win32::GetDeviceCaps(win32::kHorzRes);
        mode.height = win32::GetDeviceCaps(win32::kVertRes);
        mode.refreshes.push_back({0, win32::GetDeviceCaps(win32::kPlanes) * win32::GetDeviceCaps(win32::kBitsPixel)});
        modes.push_back(mode);
    }
    ReadDesktopMode(monitor, desktopWidth, desktopHeight, desktopRefreshRate);
    std::stable_sort(modes.begin(), modes.end(), DisplayModeLess);
    ConsolePrintf("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", desktopWidth, desktopHeight, desktopRefreshRate,
                  virtualWidth, virtualHeight, virtualX, virtualY);
    enumerated = true;
}

void ScreenWindow::GetDisplayModeSizes(std::vector<std::pair<int32_t, int32_t>>& out)
{
    EnumerateDisplayModes();
    out.clear();
    for (const DisplayMode& mode : modes)
        out.emplace_back(mode.width, mode.height);
}

int32_t ScreenWindow::ChooseRefreshRate(int32_t modeIndex, int32_t requestedRate) const
{
    if (modeIndex < 0 || modeIndex >= static_cast<int32_t>(modes.size()))
        return 0;
    std::set<int32_t> allDepths;
    std::map<int32_t, std::set<int32_t>> depthsByRate;
    for (const DisplayRefresh& refresh : modes[modeIndex].refreshes)
    {
        allDepths.insert(refresh.bitsPerPixel);
        depthsByRate[refresh.refreshRate].insert(refresh.bitsPerPixel);
    }
    const int32_t target = requestedRate != 0 ? requestedRate : desktopRefreshRate;
    int32_t best = 0;
    int64_t bestDistance = -1;
    for (const auto& [rate, depths] : depthsByRate)
    {
        if (depths.size() < allDepths.size())
            continue;
        const int64_t distance = std::llabs(int64_t(target) - int64_t(rate));
        if (bestDistance < 0 || distance < bestDistance)
        {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t ScreenWindow::FindBestModeIndex(int32_t width, int32_t height, bool fullscreenMode) const
{
    if (modes.empty())
        return -1;
    int32_t best = 0;
    int64_t bestScore = -1;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const DisplayMode& mode = modes[i];
        int64_t d = std::llabs(int64_t(width) - mode.width) + std::llabs(int64_t(height) - mode.height);
        int64_t score = 0;
        if (fullscreenMode)
            score = mode.width <= desktopWidth && mode.height <= desktopHeight ? d : 8 * d;
        else
            score = mode.width < desktopWidth && mode.height < desktopHeight ? d : d + 0x100000;
        if (mode.width < mode.height)
            score <<= 4;
        if (bestScore < 0 || score < bestScore)
        {
            best = static_cast<int32_t>(i);
            bestScore = score;
        }
    }
    return best;
}

bool ScreenWindow::TestDisplayMode(int32_t modeIndex, int32_t requestedRate) const
{
    if (modeIndex < 0 || modeIndex >= static_cast<int32_t>(modes.size()))
        return false;
    win32::DevMode mode;
    mode.bitsPerPel = 32;
    mode.pelsWidth = static_cast<uint32_t>(modes[modeIndex].width);
    mode.pelsHeight = static_cast<uint32_t>(modes[modeIndex].height);
    mode.fields = win32::kDmBitsPerPel | win32::kDmPelsWidth | win32::kDmPelsHeight;
    const int32_t rate = ChooseRefreshRate(modeIndex, requestedRate);
    if (rate != 0)
    {
        mode.fields |= win32::kDmDisplayFrequency;
        mode.displayFrequency = static_cast<uint32_t>(rate);
    }
    return win32::ChangeDisplaySettingsA(&mode, win32::kCdsTest) == win32::kDispChangeSuccessful;
}
