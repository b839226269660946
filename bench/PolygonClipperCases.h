#pragma once

// The seeded clipping loads shared by the polygon clipper's benchmark and its
// peer: the composite collider's merges on its 10^7 grid. Plain integer
// paths, so that the peer needs nothing of the engine.
//
// Threading: built once per process; read only afterwards.
// Ownership: the cases are values.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace polyclip_bench
{
using Path = std::vector<int64_t>; // x, y, x, y, ...
using Paths = std::vector<Path>;

enum class Operation
{
    Union,
    Difference,
    Xor,
};

struct Case
{
    const char* name;
    Paths subjects;
    Paths clips;
    Operation operation;
};

constexpr int64_t kUnit = 10000000; // grid units per world unit

// 100 x 100 unit squares with 20% left out.
inline Case TileMap(int64_t offset = 0)
{
    Case c{"tile_map", {}, {}, Operation::Union};
    std::mt19937 random(130);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int64_t i = 0; i < 100; ++i)
        for (int64_t j = 0; j < 100; ++j)
        {
            if (chance(random) < 0.2)
                continue;
            const int64_t x = offset + i * kUnit, y = offset + j * kUnit;
            c.subjects.push_back({x, y, x + kUnit, y, x + kUnit, y + kUnit, x, y + kUnit});
        }
    return c;
}

inline Path Polygon(double cx, double cy, double outer, double inner, int points, double phase)
{
    Path p;
    for (int k = 0; k < points; ++k)
    {
        const double r = (k % 2 == 0) ? outer : inner;
        const double a = phase + 6.283185307179586 * k / points;
        p.push_back(static_cast<int64_t>(cx + r * std::cos(a)));
        p.push_back(static_cast<int64_t>(cy + r * std::sin(a)));
    }
    return p;
}

// 1,000 octagons of radius 1.5 units over a 90 x 90 unit field.
inline Case Octagons()
{
    Case c{"octagons", {}, {}, Operation::Union};
    std::mt19937 random(131);
    std::uniform_real_distribution<double> at(2.0 * kUnit, 92.0 * kUnit);
    for (int k = 0; k < 1000; ++k)
        c.subjects.push_back(Polygon(at(random), at(random), 1.5 * kUnit, 1.5 * kUnit, 8, 0.3927));
    return c;
}

// Two 1,000-vertex stars, the second shifted and turned.
inline Case Stars(Operation operation)
{
    Case c{operation == Operation::Xor ? "stars_xor" : "stars_difference", {}, {}, operation};
    c.subjects.push_back(Polygon(50.0 * kUnit, 50.0 * kUnit, 45.0 * kUnit, 30.0 * kUnit, 1000, 0.0));
    c.clips.push_back(Polygon(53.0 * kUnit, 51.0 * kUnit, 44.0 * kUnit, 31.0 * kUnit, 1000, 0.0031));
    return c;
}

// Area and ring counts of a result, for the plausibility line.
struct Summary
{
    double area = 0.0;
    size_t outers = 0;
    size_t holes = 0;
};
} // namespace polyclip_bench
