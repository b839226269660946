#pragma once

// Four particles' values side by side: the particle code processes particles
// four at a time (lane k is particle base + k), so its kernels take and give
// 16-byte lane vectors. Plain scalar loops; the compiler widens them.

#include <bit>
#include <cstdint>

// `whenTrue` where `condition` holds, else `whenFalse`, by their bits: the
// compiler keeps a float `?:` between two computed values as a branch (either
// side could raise a floating-point exception), which stops a loop from
// widening; this select is plain integer work, bit for bit the `?:`.
inline float SelectFloat(bool condition, float whenTrue, float whenFalse)
{
    const uint32_t mask = 0u - uint32_t(condition);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(whenTrue) & mask) |
                                (std::bit_cast<uint32_t>(whenFalse) & ~mask));
}

struct alignas(16) Lanes4
{
    float v[4];

    Lanes4() : v{0.0f, 0.0f, 0.0f, 0.0f} {}
    explicit Lanes4(float all) : v{all, all, all, all} {}
    Lanes4(float a, float b, float c, float d) : v{a, b, c, d} {}

    float& operator[](int k) { return v[k]; }
    float operator[](int k) const { return v[k]; }
};

inline Lanes4 operator+(const Lanes4& a, const Lanes4& b)
{
    return Lanes4(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}
inline Lanes4 operator-(const Lanes4& a, const Lanes4& b)
{
    return Lanes4(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}
inline Lanes4 operator*(const Lanes4& a, const Lanes4& b)
{
    return Lanes4(a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]);
}

// f applied to each lane.
template<class F>
Lanes4 MapLanes(const Lanes4& t, F f)
{
    return Lanes4(f(t[0]), f(t[1]), f(t[2]), f(t[3]));
}

// A batch's three vectors into three arrays (x, y, z) at `index`, stored or
// added to what is there.
inline void StoreLanes3(float* x, float* y, float* z, uint32_t index, const Lanes4& vx, const Lanes4& vy,
                        const Lanes4& vz)
{
    for (int k = 0; k < 4; ++k)
    {
        x[index + uint32_t(k)] = vx[k];
        y[index + uint32_t(k)] = vy[k];
        z[index + uint32_t(k)] = vz[k];
    }
}

inline void AddLanes3(float* x, float* y, float* z, uint32_t index, const Lanes4& vx, const Lanes4& vy,
                      const Lanes4& vz)
{
    for (int k = 0; k < 4; ++k)
    {
        x[index + uint32_t(k)] += vx[k];
        y[index + uint32_t(k)] += vy[k];
        z[index + uint32_t(k)] += vz[k];
    }
}
