/*
 * Computes two-dimensional gradient noise over a lattice that repeats after 256 cells. A sample is
 * split into cell and fraction, the permutation table hashes the four cell corners, and their
 * gradient values are blended with smoothed weights. The table is filled once and read-only
 * afterwards, so a given input yields the same value on repeated calls.
 */
#include "Runtime/Core/Math/PerlinNoise.h"

#include <cmath>

namespace
{
// The reference permutation, twice, so that an index up to 511 needs no wrap.
struct Permutation
{
    int values[512];

    Permutation()
    {
        static const unsigned char kReference[256] = {
            151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
            69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
            94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
            171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
            60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
            1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
            164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
            255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
            119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
            19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
            238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
            181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
            222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
        };
        for (int i = 0; i < 512; ++i)
            values[i] = kReference[i & 255];
    }
};

const Permutation s_Permutation;

float Fade(float t)
{
    // 6t^5 - 15t^4 + 10t^3 takes 0 to 0, 0.5 to 0.5 and 1 to 1. Its first and second derivatives
    // vanish at both ends, which hides the seams between cells.
    return ((t * 6.0f - 15.0f) * t + 10.0f) * t * t * t;
}

float Lerp(float t, float a, float b)
{
    return a + (b - a) * t;
}

float Gradient(int hash, float x, float y)
{
    // The low four bits choose a direction: 0 to 3 give ±x ±y, 4 to 7 give ±x, 8 to 11 give ±y. Of
    // the rest, 12 is y + x, 14 is y - x, and 13 and 15 are -y.
    const int h = hash & 15;
    const float a = (h & 8) == 0 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((h & 1) != 0 ? -a : a) + ((h & 2) != 0 ? -b : b);
}

// The lattice cell (0..255) of a non-negative coordinate and the fraction
// within it (at most 1). A coordinate that is not finite yields cell 0 and
// a NaN fraction.
float Split(float value, int& cell)
{
    const float whole = std::trunc(value);
    // Wrapping before the cast keeps large coordinates within int range. For 257.25 the cell is 1
    // and the fraction 0.25.
    const float wrapped = std::fmod(whole, 256.0f);
    cell = std::isfinite(wrapped) ? int(wrapped) : 0;
    const float fraction = value - whole;
    return fraction > 1.0f ? 1.0f : fraction;
}
} // namespace

const int* GetPerlinPermutation()
{
    return s_Permutation.values;
}

float PerlinNoise(float x, float y)
{
    const int* p = s_Permutation.values;
    int X = 0;
    int Y = 0;
    // Taking absolute values mirrors the noise about both axes.
    const float fx = Split(std::fabs(x), X);
    const float fy = Split(std::fabs(y), Y);
    const float u = Fade(fx);
    const float v = Fade(fy);
    // p[X] and Y are at most 255, so A + 1 and B + 1 reach 511 at most, the last entry of the
    // doubled table.
    const int A = p[X] + Y;
    const int B = p[X + 1] + Y;
    const int AA = p[A];
    const int AB = p[A + 1];
    const int BA = p[B];
    const int BB = p[B + 1];
    // Blends along x by u, then along y by v. Offsets are measured from the corner concerned, so
    // at whole coordinates the result is 0.
    return Lerp(v, Lerp(u, Gradient(AA, fx, fy), Gradient(BA, fx - 1.0f, fy)),
                Lerp(u, Gradient(AB, fx, fy - 1.0f), Gradient(BB, fx - 1.0f, fy - 1.0f)));
}

float PerlinNoiseNormalized(float x, float y)
{
    // Maps -0.69 to 0 and 0.793 to 1; noise of 0 becomes about 0.465. The result is not clamped.
    return float(double(PerlinNoise(x, y) + 0.69f) / double(1.483f));
}
