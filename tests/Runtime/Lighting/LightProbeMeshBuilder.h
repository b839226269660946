#pragma once

// Probe meshes for the light probe tests, the benchmark and the fuzz seeds:
// probes with hull rays, inner cells with the matrix that maps (point -
// vertex 3) to weights 0..2, outer cells over hull triangles with the
// coefficients of their polynomial in t (the moved triangle's plane through
// the point: a cubic normalised by its t^3 term, or a quadratic, marker -2,
// when that term vanishes), and neighbours found by shared faces.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Lighting/LightProbes.h"

namespace lightprobetest
{
struct Vec
{
    double x, y, z;
};

inline Vec ToVec(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
inline Vec Sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec Add(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec CrossV(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double DotV(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct MeshBuilder
{
    LightProbeData data;

    int32_t AddProbe(const Vector3f& position, const Vector3f& ray = Vector3f(0.0f, 0.0f, 0.0f))
    {
        data.m_Positions.push_back(position);
        data.m_Tetrahedralization.m_HullRays.push_back(ray);
        return int32_t(data.m_Positions.size()) - 1;
    }
    Vec P(int32_t probe) const { return ToVec(data.m_Positions[size_t(probe)]); }
    Vec R(int32_t probe) const { return ToVec(data.m_Tetrahedralization.m_HullRays[size_t(probe)]); }

    int32_t AddInner(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        Tetrahedron cell;
        const int32_t v[4] = {a, b, c, d};
        std::copy(v, v + 4, cell.indices);
        const Vec e[3] = {Sub(P(a), P(d)), Sub(P(b), P(d)), Sub(P(c), P(d))};
        // Rows of the inverse of the matrix whose columns are e0, e1, e2.
        const double det = DotV(e[0], CrossV(e[1], e[2]));
        const Vec rows[3] = {CrossV(e[1], e[2]), CrossV(e[2], e[0]), CrossV(e[0], e[1])};
        for (int r = 0; r < 3; ++r)
        {
            cell.matrix.Get(r, 0) = float(rows[r].x / det);
            cell.matrix.Get(r, 1) = float(rows[r].y / det);
            cell.matrix.Get(r, 2) = float(rows[r].z / det);
        }
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        return int32_t(data.m_Tetrahedralization.m_Tetrahedra.size()) - 1;
    }

    // The outer cell over triangle (a, b, c) of the hull; `inside` is a probe
    // on the inner side (it orders the triangle so that its normal e2 x e1
    // points outward).
    int32_t AddOuter(int32_t a, int32_t b, int32_t c, int32_t inside)
    {
        const Vec n = CrossV(Sub(P(c), P(a)), Sub(P(b), P(a)));
        if (DotV(Sub(P(inside), P(a)), n) > 0.0)
            std::swap(b, c);
        Tetrahedron cell;
        cell.indices[0] = a;
        cell.indices[1] = b;
        cell.indices[2] = c;
        const Vec v0 = P(a), r0 = R(a);
        const Vec e1 = Sub(P(b), v0), e2 = Sub(P(c), v0);
        const Vec f1 = Sub(R(b), r0), f2 = Sub(R(c), r0);
        const Vec g0 = CrossV(e1, e2), g2 = CrossV(f1, f2);
        const Vec g1 = Add(CrossV(e1, f2), CrossV(f1, e2));
        // det(e1 + t f1, e2 + t f2, (p - v0) - t r0) = c3 t^3 + c2 t^2 + c1 t + c0.
        const double c3 = -DotV(r0, g2);
        struct Row
        {
            Vec linear;
            double constant;
        } rows[3] = {{g2, -DotV(v0, g2) - DotV(r0, g1)}, {g1, -DotV(v0, g1) - DotV(r0, g0)}, {g0, -DotV(v0, g0)}};
        double scale = 1.0;
        if (std::fabs(c3) > 1e-9)
        {
            cell.indices[3] = -1;
            scale = 1.0 / c3;
        }
        else
            cell.indices[3] = -2;
        for (int r = 0; r < 3; ++r)
        {
            cell.matrix.Get(r, 0) = float(rows[r].linear.x * scale);
            cell.matrix.Get(r, 1) = float(rows[r].linear.y * scale);
            cell.matrix.Get(r, 2) = float(rows[r].linear.z * scale);
            cell.matrix.Get(r, 3) = float(rows[r].constant * scale);
        }
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        return int32_t(data.m_Tetrahedralization.m_Tetrahedra.size()) - 1;
    }

    // Every face shared by two cells links them; an unshared face links the
    // cell to itself.
    void Link()
    {
        dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
        std::map<std::array<int32_t, 3>, std::vector<std::pair<int32_t, int>>> faces;
        for (size_t i = 0; i < cells.size(); ++i)
            for (int k = 0; k < 4; ++k)
                faces[FaceOpposite(cells[i], k)].push_back({int32_t(i), k});
        for (size_t i = 0; i < cells.size(); ++i)
            for (int k = 0; k < 4; ++k)
            {
                cells[i].neighbors[k] = int32_t(i);
                for (const auto& [cell, vertex] : faces[FaceOpposite(cells[i], k)])
                    if (cell != int32_t(i))
                        cells[i].neighbors[k] = cell;
            }
    }

    static std::array<int32_t, 3> FaceOpposite(const Tetrahedron& cell, int k)
    {
        std::array<int32_t, 3> face{};
        int n = 0;
        for (int j = 0; j < 4; ++j)
            if (j != k)
                face[size_t(n++)] = cell.indices[3] < 0 && j == 3 ? -1 : cell.indices[j];
        std::sort(face.begin(), face.end());
        return face;
    }
};

// n x n x n probes `spacing` apart from the origin, each cube of eight split
// into the six cells around its main diagonal, the boundary closed by outer
// cells with hull rays pointing away from the grid's centre.
inline void AddGridMesh(MeshBuilder& mesh, int32_t n, float spacing)
{
    const float centre = 0.5f * float(n - 1) * spacing;
    const auto id = [n](int32_t x, int32_t y, int32_t z) { return (z * n + y) * n + x; };
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                const Vector3f p(float(x) * spacing, float(y) * spacing, float(z) * spacing);
                Vector3f ray(p.x - centre, p.y - centre, p.z - centre);
                const float length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
                mesh.AddProbe(p, length > 0.0f ? Vector3f(ray.x / length, ray.y / length, ray.z / length) : ray);
            }
    // The six monotone paths from corner 000 to corner 111.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::map<std::array<int32_t, 3>, int> faceUse;
    std::map<std::array<int32_t, 3>, int32_t> faceInside;
    for (int32_t z = 0; z + 1 < n; ++z)
        for (int32_t y = 0; y + 1 < n; ++y)
            for (int32_t x = 0; x + 1 < n; ++x)
                for (const auto& path : axes)
                {
                    int32_t c[3] = {x, y, z};
                    int32_t v[4];
                    v[0] = id(c[0], c[1], c[2]);
                    for (int s = 0; s < 3; ++s)
                    {
                        ++c[path[s]];
                        v[s + 1] = id(c[0], c[1], c[2]);
                    }
                    const int32_t cell = mesh.AddInner(v[0], v[1], v[2], v[3]);
                    for (int k = 0; k < 4; ++k)
                    {
                        const auto face = MeshBuilder::FaceOpposite(mesh.data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)], k);
                        ++faceUse[face];
                        faceInside[face] = v[k];
                    }
                }
    for (const auto& [face, uses] : faceUse)
        if (uses == 1)
            mesh.AddOuter(face[0], face[1], face[2], faceInside[face]);
    mesh.Link();
}
} // namespace lightprobetest
