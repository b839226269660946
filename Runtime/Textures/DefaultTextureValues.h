#pragma once

// The texture value a shader property lookup answers when it finds nothing
// usable: one per texture dimension (2D, 3D, cube, 2D array, cube array).
// Until the built-in textures exist (BuiltinTextures.h, which fills them)
// every identifier is 0 (no texture), with a texel size of 1 x 1.
//
// Threading: read from any thread; filled on the main thread.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct DefaultTextureValue
{
    TextureID textureId = 0;
    int32_t dimension = 0;
    float texelWidth = 1.0f;
    float texelHeight = 1.0f;
};

struct DefaultTextureValues
{
    // Indexed by texture dimension code; codes outside 2..6 answer the 2D value.
    static const DefaultTextureValue& Get(int32_t dimension);
    // Codes outside 2..6 are ignored.
    static void Set(int32_t dimension, const DefaultTextureValue& value);
};
