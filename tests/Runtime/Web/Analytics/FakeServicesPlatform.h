#pragma once

// A preference store and fixed machine facts for the analytics suites,
// installed as the services' platform record while an instance lives.

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Web/Services/WebServicesPlatform.h"

namespace analyticstest
{
class FakeServicesPlatform
{
public:
    FakeServicesPlatform()
    {
        s_Current = this;
        m_Record.getStringPreference = &GetPreference;
        m_Record.setStringPreference = &SetPreference;
        m_Record.getOSVersion = [] { return CoreString(s_Current->osVersion.c_str()); };
        m_Record.getProcessorName = [] { return CoreString("Test CPU"); };
        m_Record.getProcessorCount = []() -> uint32_t { return 8; };
        m_Record.getProcessorFrequencyMHz = []() -> uint32_t { return 3000; };
        m_Record.getPhysicalMemoryMB = []() -> uint32_t { return 16384; };
        m_Record.getDeviceModel = [] { return CoreString("Test Model"); };
        m_Record.getHardwareIdentifier = [] { return CoreString("hw-1234"); };
        m_Record.getSystemLanguage = []() -> int32_t { return 10; };
        m_Record.getScreenDpi = []() -> float { return 96.7f; };
        m_Record.getCurrentDisplayMode = [](int32_t& width, int32_t& height) {
            width = 1920;
            height = 1080;
            return true;
        };
        m_Record.isMultiTouchEnabled = [] { return false; };
        SetWebServicesPlatform(&m_Record);
    }
    ~FakeServicesPlatform()
    {
        SetWebServicesPlatform(nullptr);
        s_Current = nullptr;
    }
    FakeServicesPlatform(const FakeServicesPlatform&) = delete;
    FakeServicesPlatform& operator=(const FakeServicesPlatform&) = delete;

    std::map<std::string, std::string> preferences;
    int writes = 0;
    std::string osVersion = "Windows 10 (10.0.0) 64bit";

private:
    static CoreString GetPreference(const CoreString& key, const CoreString& defaultValue)
    {
        auto found = s_Current->preferences.find(key.c_str());
        return found != s_Current->preferences.end() ? CoreString(found->second.c_str()) : defaultValue;
    }
    static bool SetPreference(const CoreString& key, const CoreString& value)
    {
        s_Current->preferences[key.c_str()] = value.c_str();
        ++s_Current->writes;
        return true;
    }

    WebServicesPlatform m_Record;
    static inline FakeServicesPlatform* s_Current = nullptr;
};
} // namespace analyticstest
