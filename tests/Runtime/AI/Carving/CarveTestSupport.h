/*
 * Supplies the inputs of the carving tests. A fixture is built into a blob that the tile struct
 * owns and then parsed into a view, while the obstacle builder turns a centre, half extents and a
 * rotation into axes and world bounds.
 */
#pragma once

// Shared helpers of the carving suites: fixture tiles kept with their view,
// and box obstacles as the obstacle component fills them.

#include <vector>

#include "Runtime/AI/Carving/CarveObstacleHulls.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace orvex
{
struct CarveTestTile
{
    // Held as 32-bit words so that the blob starts on a four-byte boundary for the header cast.
    // Declared before the view because the constructor parses the finished words.
    std::vector<uint32_t> words;
    NavMeshTile view;

    explicit CarveTestTile(const NavMeshTileFixture& fixture) : words(fixture.Build())
    {
        InitTileViewFromData(view, Bytes(), Size());
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
    int32_t Size() const { return int32_t(words.size() * 4); }
    Vector3f Centre() const
    {
        const NavMeshDataHeader& h = *view.header;
        return Vector3f((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f,
                        (h.bmin[2] + h.bmax[2]) * 0.5f);
    }
};

inline CarveObstacleData CarveTestObstacle(int32_t shape, const Vector3f& centre, const Vector3f& extents,
                                           const Quaternionf& rotation = Quaternionf::Identity())
{
    CarveObstacleData o;
    o.shape = shape;
    o.centre = centre;
    o.extents = extents;
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    o.axisX = Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    o.axisY = Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    o.axisZ = Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    o.bounds = MinMaxAABB();
    // The low three bits of i pick the sign along each axis, so i = 5 is the corner at +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        o.bounds.Encapsulate(centre + o.axisX * ((i & 1) ? extents.x : -extents.x) +
                             o.axisY * ((i & 2) ? extents.y : -extents.y) +
                             o.axisZ * ((i & 4) ? extents.z : -extents.z));
    return o;
}
} // namespace orvex
