/*
 * Supplies a fixed navigation world and the readers that turn fuzz bytes into arguments for the
 * crowd. World's constructor builds two tiles, adds them to the mesh, spans the left tile's hole
 * with a link and registers one height triangle. The readers draw from one shared FuzzInput, so
 * the order of calls decides what each byte means. TakePoint calls TakeFloat three times, and
 * TakeRef makes polygon references out of the tile bases the constructor stored.
 */
#pragma once

// The crowd targets' world: the two-tile fixture with an off-mesh link over
// its hole and a height mesh over one corner, and the readers of fuzzed
// floats, points and agent parameters.

#include <cmath>
#include <vector>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMeshData.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace crowdfuzz
{
using namespace orvex;

// A float: a few special values, or a coarse grid over the fixture.
inline float TakeFloat(FuzzInput& in)
{
    // Codes 6 to 15 read a second byte, so a float takes one or two bytes. A second byte of 72
    // gives 72/16 - 4 = 0.5; the grid runs from -4 to 11.9375.
    const uint8_t code = in.Take<uint8_t>() % 16;
    switch (code)
    {
    case 0:
        return std::nanf("");
    case 1:
        return INFINITY;
    case 2:
        return -INFINITY;
    case 3:
        return 1e30f;
    case 4:
        return -1e30f;
    case 5:
        return 0.0f;
    default:
        return float(in.Take<uint8_t>()) / 16.0f - 4.0f;
    }
}

inline Vector3f TakePoint(FuzzInput& in)
{
    // x and y go through locals because C++ does not fix the order in which arguments are
    // evaluated.
    const float x = TakeFloat(in);
    const float y = TakeFloat(in);
    return Vector3f(x, y, TakeFloat(in));
}

// The components clamp these before they reach the crowd.
inline CrowdAgentParams TakeParams(FuzzInput& in)
{
    CrowdAgentParams params;
    params.radius = 0.05f + float(in.Take<uint8_t>() % 16) / 16.0f;
    params.height = 0.5f + float(in.Take<uint8_t>() % 8) / 4.0f;
    params.speed = float(in.Take<uint8_t>() % 32) / 4.0f;
    params.acceleration = float(in.Take<uint8_t>() % 32);
    params.updateFlags = in.Take<uint8_t>() & 0xF;
    params.obstacleAvoidanceType = in.Take<uint8_t>() % 5;
    return params;
}

struct World
{
    // Declared before navMesh, so the tile bytes passed to AddTile are destroyed after it; meshes
    // stands before heights in the same way.
    std::vector<uint32_t> blobs[2];
    NavMesh navMesh;
    NavMeshPolyRef bases[2] = {0, 0};
    NavMeshPolyRef link = 0;
    HeightMeshData mesh;
    dynamic_array<HeightMeshData> meshes;
    HeightMeshQuery heights;

    World()
    {
        NavMeshTileFixture left;
        left.quadsX = left.quadsZ = 4;
        left.height = [](int, int k) { return 0.25f * float(k); };
        left.hole = [](int i, int k) { return i >= 1 && i <= 2 && k >= 1; };
        left.flags = [](int i, int) { return i == 3 ? 2u : 1u; };
        // The copy keeps the slope and flags. The new hole closes rows 0 and 1 of the border
        // column, so the tiles meet on the ground only in rows 2 and 3.
        NavMeshTileFixture right = left;
        right.tileX = 1;
        right.hole = [](int i, int k) { return (i == 0 && k <= 1) || (i == 2 && k >= 2); };
        blobs[0] = left.Build();
        blobs[1] = right.Build();
        SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
        surface->settings.cellSize = 1.0f;
        surface->settings.tileSize = 4;
        for (int t = 0; t < 2; ++t)
            navMesh.AddTile(reinterpret_cast<uint8_t*>(blobs[t].data()), int32_t(blobs[t].size() * 4), 0, 1, &bases[t]);
        OffMeshLinkParams params;
        params.startPoint = Vector3f(0.5f, 0.875f, 3.5f);
        params.endPoint = Vector3f(3.5f, 0.875f, 3.5f);
        link = navMesh.AddOffMeshLink(params, 0.25f, 1.0f);
        const Vector3f corners[3] = {Vector3f(0, 0.2f, 0), Vector3f(0, 0.2f, 2), Vector3f(2, 0.2f, 0)};
        for (const Vector3f& c : corners)
            mesh.m_Vertices.push_back(c);
        for (int i = 0; i < 3; ++i)
            mesh.m_Indices.push_back(i);
        mesh.m_Bounds = AABB(Vector3f(1, 0.2f, 1), Vector3f(1, 0, 1));
        mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0.2f, 0), Vector3f(2, 0.2f, 2), 0, 1});
        meshes.push_back(mesh);
        heights.AddSurface(1, 0.25f, 0.5f, meshes.data(), meshes.size(), nullptr, 0, "fuzz");
    }

    NavMeshPolyRef TakeRef(FuzzInput& in) const
    {
        // A pick of 6 gives bases[0] | 3, and 5 gives bases[1] | 2. The index is not checked
        // against the tile's polygons, so a reference may name none.
        const uint8_t pick = in.Take<uint8_t>();
        if (pick == 255)
            return link;
        if (pick == 254)
            return 0;
        const NavMeshPolyRef base = bases[pick & 1];
        return base | NavMeshPolyRef((pick >> 1) % 16);
    }
};

} // namespace crowdfuzz
