#pragma once

// Colour value types. ColorRGBAf is serialized as "ColorRGBA" with fields
// "r", "g", "b", "a"; ColorRGBA32 as "ColorRGBA" with one field "rgba" of type
// "unsigned int" (r in the low byte of the little-endian word).

#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    uint32_t GetPacked() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    bool operator==(const ColorRGBA32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A channel of 0..1 as a byte: clamped, times 255, rounded half up; NaN is 0.
inline uint8_t NormalizedFloatToByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}
