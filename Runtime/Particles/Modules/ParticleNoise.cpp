// The particles' gradient noise with derivatives (ParticleNoise.h).

#include "Runtime/Particles/Modules/ParticleNoise.h"

#include <cmath>

#include "Runtime/Core/Math/PerlinNoise.h"

namespace
{
// Picked by hash & 7. A corner that draws a zero vector has v = 0 and g = 0, so it adds nothing to
// either derivative.
const float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
// Picked by hash & 15. The last four rows repeat rows 0, 1, 9 and 11, so a mask can choose among
// twelve directions without a modulo.
const float kGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
const float kSqrt2 = 1.4142135f;

// The quintic 6f^5 - 15f^4 + 10f^3: 0 at f = 0, 0.5 at 0.5 and 1 at 1. Its first and second
// derivatives vanish at both ends, so the sampled derivatives join without a jump from one cell to
// the next.
float Fade(float f)
{
    return f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
}

float FadeDerivative(float f)
{
    // Fade's derivative factored to 30 f^2 (f - 1)^2; at f = 0.5 it is 1.875.
    const float g = f - 1.0f;
    return 30.0f * f * f * g * g;
}

// The lattice cell (0..255) below q and the fraction above it. Values too
// large for an exact cell (and NaN) take cell 0; their fraction carries
// what they are.
float Split(float q, int& cell)
{
    // Floor, not truncation, keeps the fraction non-negative below zero: q = -0.25 gives cell 255
    // and fraction 0.75.
    const float whole = std::floor(q);
    // From 2^24 on a float no longer holds every integer. NaN and infinity fail the test too, so
    // the integer conversion never meets a value it cannot represent.
    if (std::fabs(whole) < 16777216.0f)
        cell = int(int64_t(whole) & 255);
    else
        cell = 0;
    // 0 for a large finite q, which is already whole; NaN for an infinite or NaN q.
    return q - whole;
}

// One corner's weight along an axis and that weight's derivative.
struct AxisWeights
{
    float w[2];
    float dw[2];

    explicit AxisWeights(float f)
    {
        const float s = Fade(f);
        const float ds = FadeDerivative(f);
        w[0] = 1.0f - s;
        w[1] = s;
        // The two weights sum to 1 at every f, so their derivatives must cancel.
        dw[0] = -ds;
        dw[1] = ds;
    }
};

float Sample1D(float x, float frequency)
{
    const int* perm = GetPerlinPermutation();
    int i = 0;
    const float f = Split(x * frequency, i);
    const float ga = (perm[i] & 1) ? -1.0f : 1.0f;
    // For cell 255 this reads entry 256, so the table has to run past its first 256 entries.
    const float gb = (perm[i + 1] & 1) ? -1.0f : 1.0f;
    const float va = ga * f;
    const float vb = gb * (f - 1.0f);
    const float s = Fade(f);
    // The product rule on va + s (vb - va), where va and vb have slopes ga and gb. With ga = 1, gb
    // = -1 and f = 0.5, va = vb = 0.5 and the result is 1 - 1 + 0 = 0, the top of the bump.
    return ga + s * (gb - ga) + FadeDerivative(f) * (vb - va);
}

void Sample2D(float x, float y, float frequency, float& dx, float& dy)
{
    const int* perm = GetPerlinPermutation();
    int i = 0;
    int j = 0;
    const float f[2] = {Split(x * frequency, i), Split(y * frequency, j)};
    const AxisWeights wx(f[0]);
    const AxisWeights wy(f[1]);
    dx = 0.0f;
    dy = 0.0f;
    for (int oy = 0; oy < 2; ++oy)
        for (int ox = 0; ox < 2; ++ox)
        {
            // The hash is chained one axis at a time. With entries up to 255 the outer index
            // reaches 255 + 255 + 1 = 511.
            const float* g = kGradients2D[perm[perm[i + ox] + j + oy] & 7];
            const float v = g[0] * (f[0] - float(ox)) + g[1] * (f[1] - float(oy));
            // Only wx and v change with x, hence one term with wx.dw and one with v's slope g[0];
            // dy mirrors this for y.
            dx += wx.dw[ox] * wy.w[oy] * v + wx.w[ox] * wy.w[oy] * g[0];
            dy += wx.w[ox] * wy.dw[oy] * v + wx.w[ox] * wy.w[oy] * g[1];
        }
}

void Sample3D(float x, float y, float z, float frequency, float& dx, float& dy)
{
    const int* perm = GetPerlinPermutation();
    int i = 0;
    int j = 0;
    int k = 0;
    const float f[3] = {Split(x * frequency, i), Split(y * frequency, j), Split(z * frequency, k)};
    const AxisWeights wx(f[0]);
    const AxisWeights wy(f[1]);
    const AxisWeights wz(f[2]);
    dx = 0.0f;
    dy = 0.0f;
    for (int oz = 0; oz < 2; ++oz)
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox)
            {
                const float* g = kGradients3D[perm[perm[perm[i + ox] + j + oy] + k + oz] & 15];
                // The corner's linear ramp, zero at the corner itself.
                const float v = g[0] * (f[0] - float(ox)) + g[1] * (f[1] - float(oy)) + g[2] * (f[2] - float(oz));
                const float w = wx.w[ox] * wy.w[oy] * wz.w[oz];
                // The z derivative is not computed, as a result has just two rows; z still shapes
                // both through its weights and the hash.
                dx += wx.dw[ox] * wy.w[oy] * wz.w[oz] * v + w * g[0];
                dy += wx.w[ox] * wy.dw[oy] * wz.w[oz] * v + w * g[1];
            }
}

// The octave sum of a sampler taking (rows, frequency lanes).
template<class Sampler>
ParticleNoiseResult Fractal(Sampler sample, int32_t octaves, Lanes4 frequency, const Lanes4& octaveScale,
                            const Lanes4& octaveMultiplier)
{
    // The first octave has weight 1 and is taken whatever the count.
    ParticleNoiseResult sum = sample(frequency);
    Lanes4 weight(1.0f);
    Lanes4 total(1.0f);
    for (int32_t octave = 1; octave < octaves; ++octave)
    {
        // With frequency 0.5, scale 2, multiplier 0.5 and three octaves, the frequencies are 0.5,
        // 1, 2 and the weights 1, 0.5, 0.25, total 1.75. The samplers already multiply by
        // frequency, so here each octave's derivatives come in at equal strength.
        frequency = frequency * octaveScale;
        weight = weight * octaveMultiplier;
        const ParticleNoiseResult next = sample(frequency);
        sum.a = sum.a + next.a * weight;
        sum.b = sum.b + next.b * weight;
        total = total + weight;
    }
    // The total is at least 1 while the multiplier is not negative, so the division is then
    // defined.
    for (int k = 0; k < 4; ++k)
    {
        sum.a[k] /= total[k];
        sum.b[k] /= total[k];
    }
    return sum;
}
} // namespace

ParticleNoiseResult ParticleNoise::Sample1D4(const Lanes4& x, const Lanes4& frequency)
{
    ParticleNoiseResult out;
    // Sample1D differentiates by the lattice coordinate x F; the factor F turns that into a
    // derivative by position.
    for (int k = 0; k < 4; ++k)
        out.a[k] = 2.0f * frequency[k] * Sample1D(x[k], frequency[k]);
    return out;
}

ParticleNoiseResult ParticleNoise::Sample2D4(const Lanes4& x, const Lanes4& y, const Lanes4& frequency)
{
    ParticleNoiseResult out;
    for (int k = 0; k < 4; ++k)
    {
        float dx = 0.0f;
        float dy = 0.0f;
        Sample2D(x[k], y[k], frequency[k], dx, dy);
        out.a[k] = kSqrt2 * frequency[k] * dx;
        out.b[k] = kSqrt2 * frequency[k] * dy;
    }
    return out;
}

ParticleNoiseResult ParticleNoise::Sample3D4(const Lanes4& x, const Lanes4& y, const Lanes4& z, const Lanes4& frequency)
{
    ParticleNoiseResult out;
    for (int k = 0; k < 4; ++k)
    {
        float dx = 0.0f;
        float dy = 0.0f;
        Sample3D(x[k], y[k], z[k], frequency[k], dx, dy);
        out.a[k] = frequency[k] * dx;
        out.b[k] = frequency[k] * dy;
    }
    return out;
}

ParticleNoiseResult ParticleNoise::Fractal1D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                                              const Lanes4& octaveScale, const Lanes4& octaveMultiplier)
{
    return Fractal([&](const Lanes4& f) { return Sample1D4(position[0], f); }, octaves, frequency, octaveScale,
                   octaveMultiplier);
}

ParticleNoiseResult ParticleNoise::Fractal2D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                                              const Lanes4& octaveScale, const Lanes4& octaveMultiplier)
{
    return Fractal([&](const Lanes4& f) { return Sample2D4(position[0], position[1], f); }, octaves, frequency,
                   octaveScale, octaveMultiplier);
}

ParticleNoiseResult ParticleNoise::Fractal3D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                                              const Lanes4& octaveScale, const Lanes4& octaveMultiplier)
{
    return Fractal([&](const Lanes4& f) { return Sample3D4(position[0], position[1], position[2], f); }, octaves,
                   frequency, octaveScale, octaveMultiplier);
}
