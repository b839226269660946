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
