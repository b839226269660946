#pragma once

// Real roots of a·t² + b·t + c = 0. With |a| below 0.00001 the equation is
// taken as linear: one root −c / b (in double, stored as float) when |b| is
// above 0.00001, else none. Otherwise the discriminant b² − 4ac (in double)
// decides: none when negative, else root0 = (√D − b)·f and root1 =
// (−√D − b)·f with f = 0.5 / a rounded to float; the roots are not sorted.
// Returns the number of roots written; the outputs beyond it are left
// untouched.

#include <cmath>

inline int SolveQuadraticPolynomial(float a, float b, float c, float& root0, float& root1)
{
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) > 0.00001f)
        {
            root0 = float(-double(c) / double(b));
            return 1;
        }
        return 0;
    }
    const double discriminant = double(b) * double(b) - 4.0 * double(a) * double(c);
    if (discriminant < 0.0)
        return 0;
    const double root = std::sqrt(discriminant);
    const double factor = float(0.5 / double(a));
    root0 = float((root - b) * factor);
    root1 = float((-root - b) * factor);
    return 2;
}
