#pragma once

// The textures of one GI system or atlas, by GITextureType: the name
// ("Orvex GI (WxH)" and the type's suffix), texture format, usage mode,
// colour-space field and filter of each type. A made texture is a hidden
// runtime object (hide flags 61) with zeroed private pixels, uploaded once;
// the caller owns it and destroys it with DestroyAndFreeObject.
//
// Threading: main thread.

#include <cstdint>

class Texture2D;

enum GITextureType
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

// A width x height texture of the type; null when the texture cannot be
// made (a size the textures refuse). A type outside the table logs an error
// and gets the defaults (format 4, usage 0, colour space 1).
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type);
