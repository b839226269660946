#pragma once

// Colour helpers: black-body colour temperature, colour text parsing,
// scaling one channel of a packed pixel, the sRGB transfer curve of one
// channel and of colours (alpha kept), the conversions that depend on the
// project's colour space, and float-to-nearest-integer rounding.
//
// GetActiveColorSpace reads the provider that the player settings install
// (SetActiveColorSpaceProvider, CoreHooks.h); without one it answers -1, as
// for missing player settings.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/FloatConversion.h" // RoundToInt, beside the colour utilities

ColorRGBAf ColorTemperatureToRGB(float kelvin);

// Names (ASCII case-insensitive) or "#" with 3, 4, 6 or 8 hex digits. The
// output is white whenever false is returned.
bool ParseHtmlColor(const char* text, ColorRGBA32& out);

// min(factor * channel / 510, 255) back at its place; factor = 2 * alpha
// premultiplies the channel by alpha.
uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift);

// One channel through the sRGB curve; values above 1 follow the plain power
// 2.2 (and 1/2.2 back), 1 maps to 1 exactly.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

int GetActiveColorSpace();

// r, g and b through the curve; alpha unchanged.
ColorRGBAf GammaToLinearColor(const ColorRGBAf& color);
ColorRGBAf LinearToGammaColor(const ColorRGBAf& color);
// Converted only when the active colour space is linear (unchanged without
// player settings).
ColorRGBAf LinearColorFromGammaIfNeeded(const ColorRGBAf& color);
ColorRGBAf GammaColorFromLinearIfNeeded(const ColorRGBAf& color);
// Converted only when the active colour space is gamma.
ColorRGBAf GammaColorFromLinearInGammaSpace(const ColorRGBAf& color);

