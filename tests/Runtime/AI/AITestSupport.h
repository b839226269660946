#pragma once

// Shared helpers of the navigation asset and runtime suites.

#include <string>
#include <vector>

#include "Support/LogCapture.h"

namespace aitest
{
// The logged texts without the line breaks the log appends.
inline std::vector<std::string> Logged(const LogCapture& log)
{
    std::vector<std::string> texts = log.Get();
    for (std::string& text : texts)
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
    return texts;
}
} // namespace aitest
