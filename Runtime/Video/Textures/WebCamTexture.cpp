#include "Runtime/Video/Textures/WebCamTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

ORVEX_IMPLEMENT_CLASS(WebCamTexture, 158)

namespace
{
struct WebCamProvider
{
    CoreString name;
    bool flag = false;
    WebCamTextureCreator creator = nullptr;
};

struct WebCamRegistry
{
    std::vector<WebCamProvider> providers;
    WebCamSystemDeviceSource source = nullptr;
    dynamic_array<CoreString> systemDevices{kMemVideo};
    bool counted = false;
};

WebCamRegistry& Registry()
{
    static WebCamRegistry s_Registry;
    return s_Registry;
}

const dynamic_array<CoreString>& SystemDevices(bool refresh)
{
    WebCamRegistry& registry = Registry();
    if (refresh || !registry.counted)
    {
        registry.systemDevices.clear();
        if (registry.source != nullptr)
            registry.source(registry.systemDevices);
        registry.counted = true;
    }
    return registry.systemDevices;
}
} // namespace

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture() = default;

void WebCamTexture::Play()
{
    m_IsRunning = true;
    BaseVideoTexture::Play();
}

void WebCamTexture::Pause()
{
    BaseVideoTexture::Pause();
}

void WebCamTexture::Stop()
{
    m_IsRunning = false;
    m_DidUpdateThisFrame = false;
    BaseVideoTexture::Stop();
}

CoreString WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    const dynamic_array<WebCamDeviceEntry> devices = GetWebCamDevices(false);
    return devices.empty() ? CoreString("no camera available.") : devices[0].name;
}

void WebCamTexture::SetFrame(int32_t width, int32_t height, const uint8_t* rgba)
{
    if (width < 0 || height < 0)
        return;
    SetSize(width, height);
    m_Format = kTexFormatRGBA32;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    m_ImageData.resize_uninitialized(bytes);
    if (bytes != 0)
        std::memcpy(m_ImageData.data(), rgba, bytes);
    m_DidUpdateThisFrame = true;
}

dynamic_array<WebCamDeviceEntry> GetWebCamDevices(bool refresh)
{
    dynamic_array<WebCamDeviceEntry> devices(kMemVideo);
    for (const CoreString& name : SystemDevices(refresh))
    {
        WebCamDeviceEntry entry;
        entry.name = name;
        entry.flags = 1;
        devices.push_back(entry);
    }
    for (const WebCamProvider& provider : Registry().providers)
    {
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const WebCamDeviceEntry& entry) { return entry.name == provider.name; });
        if (listed)
            continue;
        WebCamDeviceEntry entry;
        entry.name = provider.name;
        entry.flags = provider.flag ? 1 : 0;
        devices.push_back(entry);
    }
    return devices;
}

void SetWebCamSystemDeviceSource(WebCamSystemDeviceSource source)
{
    WebCamRegistry& registry = Registry();
    registry.source = source;
    registry.counted = false;
}

void RegisterWebCamProvider(const char* name, bool flag, WebCamTextureCreator creator)
{
    UnregisterWebCamProvider(name);
    WebCamProvider provider;
    provider.name = name;
    provider.flag = flag;
    provider.creator = creator;
    Registry().providers.push_back(provider);
}

void UnregisterWebCamProvider(const char* name)
{
    std::vector<WebCamProvider>& providers = Registry().providers;
    providers.erase(std::remove_if(providers.begin(), providers.end(),
                                   [name](const WebCamProvider& provider) { return provider.name == name; }),
                    providers.end());
}

WebCamTexture* CreateWebCamTextureFromProvider(const char* deviceName)
{
    for (const WebCamProvider& provider : Registry().providers)
        if (provider.name == deviceName && provider.creator != nullptr)
            return provider.creator();
    return nullptr;
}
