/*
 * Inline value arithmetic: the operators return new vectors or a bool and leave their operands
 * alone, and Magnitude builds on Dot.
 */
#pragma once

// Two-component float vector. Serialized as "Vector2f" with fields "x", "y".

#include <cmath>

struct Vector2f
{
    float x, y;

    Vector2f() : x(0.0f), y(0.0f) {}
    Vector2f(float inX, float inY) : x(inX), y(inY) {}

    Vector2f operator+(const Vector2f& o) const { return Vector2f(x + o.x, y + o.y); }
    Vector2f operator-(const Vector2f& o) const { return Vector2f(x - o.x, y - o.y); }
    Vector2f operator*(float s) const { return Vector2f(x * s, y * s); }
    // Exact comparison without tolerance; a NaN component makes a vector unequal even to itself.
    bool operator==(const Vector2f& o) const { return x == o.x && y == o.y; }
};

inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}
