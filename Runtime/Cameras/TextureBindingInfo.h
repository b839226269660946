#pragma once

// What the render loops bind a texture with: its device id, dimension, VR
// usage (0: no texture class has another yet), texel size, size and the
// decode constants of its usage mode in its effective colour space.
//
// Threading: main thread (reads the texture).

#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;

struct TextureBindingInfo
{
    TextureID textureID = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    float texelSize[2] = {0.0f, 0.0f};
    float size[2] = {0.0f, 0.0f};
    Vector4f decodeValues = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    // A null texture stores id 0 and nothing else. `useDeviceSize`: the
    // texture's own device id and its GPU size; otherwise the id it answers
    // (GetTextureID) and its data size.
    void Init(const Texture* texture, bool useDeviceSize);
};
