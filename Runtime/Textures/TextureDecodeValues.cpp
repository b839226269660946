/*
 * Maps a usage mode to a four-float constant through two independent switches that share no state;
 * the second also works in an intensity.
 */
#include "Runtime/Textures/TextureDecodeValues.h"

#include <cmath>

#include "Runtime/Core/Math/ColorConversion.h"

Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 1:
    case 7:
        return Vector4f(linear ? GammaToLinearSpace(2.0f) : 2.0f, 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        return linear ? Vector4f(std::pow(5.0f, 2.2f), 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureHDRDecodeValues(int usageMode, bool linear, int intensityInGamma, float intensity)
{
    const float converted = intensityInGamma == 1 ? GammaToLinearSpace(intensity) : intensity;
    switch (usageMode)
    {
    case 0:
        return Vector4f(converted, 1.0f, 0.0f, 0.0f);
    case 1:
    case 7:
    {
        // Starts from the raw intensity, not the converted one: in linear space the doubled value
        // is converted as a whole, so converting first would apply the curve twice.
        const float doubled = 2.0f * intensity;
        return Vector4f(linear ? GammaToLinearSpace(doubled) : doubled, 1.0f, 0.0f, 0.0f);
    }
    case 2:
    case 5:
        // Converts the raw intensity here whatever the flag says, and scales 5 raised to 2.2,
        // about 34.5, by it.
        return linear ? Vector4f(std::pow(5.0f, 2.2f) * GammaToLinearSpace(intensity), 2.2f, 0.0f, 1.0f)
                      : Vector4f(5.0f * converted, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
