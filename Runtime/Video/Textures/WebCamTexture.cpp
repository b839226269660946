#include "Runtime/Video/Textures/WebCamTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Video/Platform/WebcamCapture.h"

ORVEX_IMPLEMENT_CLASS(WebCamTexture, 158, .initCallback = InitializeWebCamTextureClass,
                      .cleanupCallback = CleanupWebCamTextureClass)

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
    int32_t count = 0;
};

WebCamRegistry& Registry()
{
    static WebCamRegistry s_Registry;
    return s_Registry;
}

void CaptureDeviceNames(dynamic_array<CoreString>& names)
{
    const int count = WebcamCapture::ListDevices();
    for (int i = 0; i < count && i < kMaxWebcamDevices; ++i)
        names.push_back(CoreString(WebcamCapture::GetDeviceName(i)));
}

const dynamic_array<CoreString>& SystemDevices(bool rescan)
{
    WebCamRegistry& registry = Registry();
    if (rescan || registry.count == 0)
    {
        registry.systemDevices.clear();
        if (registry.source != nullptr)
            registry.source(registry.systemDevices);
        else
            CaptureDeviceNames(registry.systemDevices);
        registry.count = int32_t(registry.systemDevices.size());
    }
    return registry.systemDevices;
}

bool Listed(const dynamic_array<WebCamDeviceEntry>& list, const CoreString& name)
{
    return std::any_of(list.begin(), list.end(), [&](const WebCamDeviceEntry& entry) { return entry.name == name; });
}

CoreString MakeUniqueWebcamName(const dynamic_array<WebCamDeviceEntry>& list, const CoreString& name)
{
    CoreString unique = name;
    for (int number = 1; Listed(list, unique); ++number)
        unique += (" " + std::to_string(number)).c_str();
    return unique;
}
} // namespace

void InitializeWebCamTextureClass()
{
    // The capture kit's test switch (an environment variable only the webcam
    // check sets) may register its virtual camera first.
    orvexds::RegisterVirtualDevicesFromEnvironment();
    CreateWebcamCapture();
}

void CleanupWebCamTextureClass()
{
    DestroyWebcamCapture();
}

void EnumerateWebcams(dynamic_array<WebCamDeviceEntry>& list, bool rescan)
{
    const dynamic_array<CoreString>& names = SystemDevices(rescan);
    list.clear();
    for (const CoreString& name : names)
    {
        WebCamDeviceEntry entry;
        entry.name = MakeUniqueWebcamName(list, name);
        entry.flags = 1;
        list.push_back(entry);
    }
}

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    m_DeviceIndex = ORVEX_NEW(int32_t, kMemVideo, -1);
}

WebCamTexture::~WebCamTexture()
{
    ORVEX_DELETE(m_DeviceIndex, kMemVideo);
}

int32_t WebCamTexture::OpenDevice(const CoreString& name)
{
    dynamic_array<WebCamDeviceEntry> devices(kMemVideo);
    EnumerateWebcams(devices, false);
    if (name.empty())
    {
        if (!devices.empty())
            return 0;
        ORVEX_REPORT_TEXT(kLogModeError, 0,
                          "No available webcams are found. Either there is no webcam connected, or they are all in use "
                          "by other applications (like Skype).");
        return -1;
    }
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return int32_t(i);
    ORVEX_REPORT(kLogModeError, 0, "Cannot find webcam device %s.", name.c_str());
    return -1;
}

void WebCamTexture::Open()
{
    const int32_t index = OpenDevice(m_DeviceName);
    *m_DeviceIndex = index;
    if (index == -1)
        return;
    m_IsCreated = false;
    WebcamCapture& capture = GetWebcamCapture();
    if (m_RequestedFPS > 0.0f)
        capture.SetIdealFramerate(index, int(m_RequestedFPS));
    if (capture.StartDeviceWithSize(index, m_RequestedWidth, m_RequestedHeight))
    {
        m_IsCreated = true;
        InitVideoMemory(capture.GetWidth(index), capture.GetHeight(index));
    }
    else
    {
        m_IsCreated = false;
        *m_DeviceIndex = -1;
    }
}

void WebCamTexture::Play()
{
    if (m_ExternalFeed)
    {
        m_FeedRunning = true;
        BaseVideoTexture::Play();
        return;
    }
    if (!m_IsCreated)
        Open();
    if (!m_IsCreated)
        return;
    BaseVideoTexture::Play();
}

void WebCamTexture::Stop()
{
    if (m_DeviceIndex != nullptr && *m_DeviceIndex >= 0)
    {
        GetWebcamCapture().StopDevice(*m_DeviceIndex);
        *m_DeviceIndex = -1;
        m_IsCreated = false;
        ReleaseVideoMemory();
    }
    m_FeedRunning = false;
    BaseVideoTexture::Stop();
}

void WebCamTexture::Update()
{
    if (!m_IsCreated)
        return;
    WebcamCapture& capture = GetWebcamCapture();
    const int result = capture.IsFrameNew(*m_DeviceIndex);
    if (result == 0)
        return;
    if (result == -1)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Error capturing camera feed. Maybe the camera has been disconnected?");
        Stop();
        return;
    }
    if (GetImageBuffer() != nullptr && capture.GetPixels(*m_DeviceIndex, GetImageBuffer(), m_Width * 4))
        UploadTextureData();
}

CoreString WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    dynamic_array<WebCamDeviceEntry> devices(kMemVideo);
    EnumerateWebcams(devices, false);
    return devices.empty() ? CoreString("no camera available.") : devices[0].name;
}

void WebCamTexture::SetFrame(int32_t width, int32_t height, const uint8_t* rgba)
{
    if (width < 0 || height < 0)
        return;
    m_ExternalFeed = true;
    InitVideoMemory(width, height);
    uint8_t* image = GetImageBuffer();
    if (image == nullptr)
        return;
    for (size_t i = 0, count = size_t(width) * size_t(height); i < count; ++i)
    {
        image[i * 4 + 0] = rgba[i * 4 + 3];
        image[i * 4 + 1] = rgba[i * 4 + 0];
        image[i * 4 + 2] = rgba[i * 4 + 1];
        image[i * 4 + 3] = rgba[i * 4 + 2];
    }
    UploadTextureData();
    m_DidUpdateThisFrame = true;
}

dynamic_array<WebCamDeviceEntry> GetWebCamDevices(bool refresh)
{
    dynamic_array<WebCamDeviceEntry> devices(kMemVideo);
    EnumerateWebcams(devices, refresh);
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
    registry.count = 0;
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
