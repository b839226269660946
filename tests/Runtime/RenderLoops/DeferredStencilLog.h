#pragma once

// The stencil states a light pass set on the recording device: each
// enabled state set right after its own creation, as the passes make them.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace deferredtest
{
struct StencilUse
{
    int32_t readMask, writeMask, func, passOp, reference;
};

// Reads the device's log; `firstState` is the count of stencil states the
// device had made when the log was cleared.
inline std::vector<StencilUse> StencilUsesSince(const gfxtest::TestGfxDevice& device, size_t firstState)
{
    std::vector<StencilUse> uses;
    size_t created = firstState;
    bool justCreated = false;
    for (const std::string& line : device.log)
    {
        if (line.rfind("CreateStencilState(", 0) == 0)
        {
            ++created;
            justCreated = true;
            continue;
        }
        int32_t reference = 0;
        if (justCreated && std::sscanf(line.c_str(), "SetStencilState(enabled=1, ref=%d)", &reference) == 1)
        {
            const StencilStateDesc& desc = device.stencilStates[created - 1];
            uses.push_back(StencilUse{desc.readMask, desc.writeMask, desc.front.func, desc.front.passOp, reference});
        }
        justCreated = false;
    }
    return uses;
}
} // namespace deferredtest
