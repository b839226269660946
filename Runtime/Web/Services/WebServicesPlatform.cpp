#include "Runtime/Web/Services/WebServicesPlatform.h"

namespace
{
const WebServicesPlatform kNoPlatform;
const WebServicesPlatform* s_Platform = &kNoPlatform;

CoreString CallText(CoreString (*function)())
{
    return function != nullptr ? function() : CoreString();
}

uint32_t CallNumber(uint32_t (*function)())
{
    return function != nullptr ? function() : 0u;
}
} // namespace

void SetWebServicesPlatform(const WebServicesPlatform* platform)
{
    s_Platform = platform != nullptr ? platform : &kNoPlatform;
}

const WebServicesPlatform& GetWebServicesPlatform()
{
    return *s_Platform;
}

CoreString PlatformGetStringPreference(const CoreString& key, const CoreString& defaultValue)
{
    if (s_Platform->getStringPreference == nullptr)
        return defaultValue;
    return s_Platform->getStringPreference(key, defaultValue);
}

bool PlatformSetStringPreference(const CoreString& key, const CoreString& value)
{
    return s_Platform->setStringPreference != nullptr && s_Platform->setStringPreference(key, value);
}

CoreString PlatformGetOSVersion()
{
    return CallText(s_Platform->getOSVersion);
}

CoreString PlatformGetProcessorName()
{
    return CallText(s_Platform->getProcessorName);
}

uint32_t PlatformGetProcessorCount()
{
    return CallNumber(s_Platform->getProcessorCount);
}

uint32_t PlatformGetProcessorFrequencyMHz()
{
    return CallNumber(s_Platform->getProcessorFrequencyMHz);
}

uint32_t PlatformGetPhysicalMemoryMB()
{
    return CallNumber(s_Platform->getPhysicalMemoryMB);
}

CoreString PlatformGetDeviceModel()
{
    return CallText(s_Platform->getDeviceModel);
}

CoreString PlatformGetHardwareIdentifier()
{
    return CallText(s_Platform->getHardwareIdentifier);
}

int32_t PlatformGetSystemLanguage()
{
    return s_Platform->getSystemLanguage != nullptr ? s_Platform->getSystemLanguage() : 0;
}

float PlatformGetScreenDpi()
{
    return s_Platform->getScreenDpi != nullptr ? s_Platform->getScreenDpi() : 0.0f;
}

bool PlatformGetCurrentDisplayMode(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    return s_Platform->getCurrentDisplayMode != nullptr && s_Platform->getCurrentDisplayMode(width, height);
}

bool PlatformIsMultiTouchEnabled()
{
    return s_Platform->isMultiTouchEnabled != nullptr && s_Platform->isMultiTouchEnabled();
}
