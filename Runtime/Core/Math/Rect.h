#pragma once

// Float rectangle. Serialized as "Rectf" with fields "x", "y", "width",
// "height".

struct Rectf
{
    float x, y, width, height;

    Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    Rectf(float inX, float inY, float w, float h) : x(inX), y(inY), width(w), height(h) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
