#pragma once

// The one scene of the outside comparison and its benchmark: a 40 x 40 m
// plane (top at y = 0.1) inside tile (0, 0) with box obstacles, some
// blocking, some walkable on top, and a patch of area 3; built into one tile
// through the run-time builder's pipeline with the default settings.
//
// WritePeerTile is a tile visitor that writes the same meshes through
// Detour's own writer (for the comparison tool and the benchmark only).
//
// Threading: any one thread. Ownership: the blobs are the caller's (Detour's
// is freed by the Detour navmesh it is given to).

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"

namespace navmeshcompare
{
constexpr float kPlaneTop = 0.1f;
// The square the sampled points come from (a little beyond the plane).
constexpr float kSceneMin = 0.0f;
constexpr float kSceneMax = 42.0f;

// The scene's boxes in tile (0, 0): the plane first, then the obstacles
// (blocking ones of area 1, walkable ones of area 0, one turned about y)
// and the modifier box of area 3.
struct SceneBox
{
    float size[3];
    float centre[3];
    int area;
    float yawDegrees;
    bool modifier;
};
constexpr SceneBox kSceneBoxes[] = {
    {{40.0f, 0.2f, 40.0f}, {21.0f, 0.0f, 21.0f}, 0, 0.0f, false},
    {{6.0f, 2.0f, 1.0f}, {12.0f, 1.0f, 14.0f}, 1, 0.0f, false},
    {{1.0f, 2.0f, 9.0f}, {26.0f, 1.0f, 20.0f}, 1, 0.0f, false},
    {{5.0f, 2.0f, 2.0f}, {30.0f, 1.0f, 32.0f}, 1, 30.0f, false},
    {{4.0f, 0.3f, 4.0f}, {10.0f, 0.15f, 30.0f}, 0, 0.0f, false},
    {{3.0f, 1.5f, 3.0f}, {33.0f, 0.75f, 9.0f}, 0, 0.0f, false},
    {{6.0f, 1.0f, 6.0f}, {18.0f, 0.0f, 34.0f}, 3, 0.0f, true},
};

// Builds the scene's tile with the effective settings into `settings` and
// `blob`; the visitor sees the meshes before they are written.
bool BuildSceneTile(orvex::NavMeshBuildSettings& settings, dynamic_array<uint8_t>& blob,
                    orvex::RuntimeNavMeshBuilder::TileMeshVisitor visitor, void* visitorData);
// Detour's blob of a tile's meshes: data null when Detour refused them.
struct PeerTile
{
    unsigned char* data = nullptr;
    int size = 0;
};
// A TileMeshVisitor whose user data is a PeerTile.
void WritePeerTile(void* userData, const rcPolyMesh& mesh, const rcPolyMeshDetail& detail,
                   const orvex::NavMeshVoxelConfig& tileConfig);

// The scene's sources spread over `tiles` x `tiles` tiles of the default
// settings (the plane and obstacles repeated), for a full rebuild.
void TiledSceneSources(int tiles, dynamic_array<orvex::NavMeshBuildSource>& out, AABB& bounds);
} // namespace navmeshcompare
