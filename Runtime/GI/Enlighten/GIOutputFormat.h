#pragma once

// The irradiance output format of realtime GI, process-wide: 22 (the RGB9e5
// shared-exponent format) when the graphics device supports it, else 4.
// SelectGIOutputFormat runs whenever the graphics capabilities are
// (re)initialised; the manager reads the result. Main thread.

#include <cstdint>

void SelectGIOutputFormat();
int32_t GetGIOutputFormat();
bool IsGIOutputFormatRGB9e5();
