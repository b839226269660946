#pragma once

// Collects every networking text logged while an instance lives, from any
// thread.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Networking/NetworkLog.h"

class NetworkLogCapture
{
public:
    NetworkLogCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Texts().clear();
        m_Previous = SetNetworkLogSink(&Sink);
    }
    ~NetworkLogCapture() { SetNetworkLogSink(m_Previous); }
    NetworkLogCapture(const NetworkLogCapture&) = delete;
    NetworkLogCapture& operator=(const NetworkLogCapture&) = delete;

    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Texts();
    }
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return static_cast<int>(std::count(Texts().begin(), Texts().end(), text));
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static void Sink(const char* text)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Texts().push_back(text);
    }
    NetworkLogSink m_Previous;
};
