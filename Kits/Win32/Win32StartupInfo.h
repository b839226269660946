#pragma once

// The process's start-up information as a host passes it to a new process.
// A process started here gets none of it: no size, no position, no show
// command.

#include <cstdint>

namespace win32
{
enum StartupInfoFlags : uint32_t
{
    kStartfUseShowWindow = 0x1,
    kStartfUseSize = 0x2,
};

enum : int32_t
{
    kUseDefault = static_cast<int32_t>(0x80000000u),
};

struct StartupInfo
{
    uint32_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t showWindow = 0;
};

void GetStartupInfo(StartupInfo& out);
} // namespace win32
