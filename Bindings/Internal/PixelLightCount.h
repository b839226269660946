#pragma once

// The pixel-light count of the current quality level, shared by the
// QualitySettings and Light calls of that name: the getter reads the level
// (the level default without quality settings), the setter calls the
// settings' setter (nothing without them).

#include <cstdint>

namespace Bindings
{
int32_t GetPixelLightCount();
void SetPixelLightCount(int32_t count);
} // namespace Bindings
