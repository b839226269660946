#pragma once

// Real roots of a·t² + b·t + c = 0. With |a| below 0.00001 the equation is
// taken as linear (one root −c / b when |b| is above 0.00001, else none);
// otherwise none for a negative discriminant, else the two roots
// (√disc − b) / 2a and (−√disc − b) / 2a, in that order. Returns the number of
// roots written; the outputs beyond it are left untouched.

#include <cmath>

inline int SolveQuadratic(float a, float b, float c, float& root0, float& root1)
{
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) > 0.00001f)
        {
            root0 = -c / b;
            return 1;
        }
        return 0;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    root0 = (root - b) / (2.0f * a);
    root1 = (-root - b) / (2.0f * a);
    return 2;
}
