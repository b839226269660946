#pragma once

// Float rectangle. Serialized as "Rectf" with fields "x", "y", "width",
// "height". RectInt: the same in whole pixels.

#include <cstdint>

#include "Runtime/Core/Math/FloatConversion.h"

struct Rectf
{
    float x, y, width, height;

    Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    Rectf(float inX, float inY, float w, float h) : x(inX), y(inY), width(w), height(h) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct RectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Whole pixels: x and y rounded (RoundToInt), width and height the rounded
// right and top edges minus those. Any input is defined: NaN gives 0, values
// beyond the int32 range saturate.
inline RectInt RectfRoundToRectInt(const Rectf& rect)
{
    RectInt out;
    out.x = RoundToInt(rect.x);
    out.y = RoundToInt(rect.y);
    out.width = SaturateToInt32(int64_t(RoundToInt(rect.x + rect.width)) - out.x);
    out.height = SaturateToInt32(int64_t(RoundToInt(rect.y + rect.height)) - out.y);
    return out;
}
