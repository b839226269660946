#pragma once

// The build settings of one agent type: the agent's size and abilities, the
// voxel (cell) size and the tile size. The record is copied by value
// everywhere; scripts see the same 52-byte layout (each flag is one byte
// followed by padding to 4). The project keeps one per agent type, every
// navigation data asset the effective one its tiles were built with, and the
// tile set one per surface.
//
// Stored as "NavMeshBuildSettings", version 2: the thirteen fields in
// declaration order, each flag aligned to 4 after it.
//
// ValidationReport turns a requested record into the effective one and
// explains each correction; it reads only its arguments, so the run-time
// builder calls it on worker threads too.
//
// Threading: plain value, no lock. Ownership: none.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

namespace orvex
{
struct NavMeshBuildSettings
{
    int32_t agentTypeID = 0;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentSlope = 45.0f;
    float agentClimb = 0.4f;
    float ledgeDropHeight = 0.0f;
    float maxJumpAcrossDistance = 0.0f;
    float minRegionArea = 2.0f;
    bool manualCellSize = false;
    float cellSize = 1.0f / 6.0f;
    bool manualTileSize = false;
    int32_t tileSize = 256;
    bool accuratePlacement = false;

    static const char* GetTypeString() { return "NavMeshBuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The fields laid into 52 bytes with zero padding after each flag: the
    // image hashes and comparisons read (a record's own padding is
    // indeterminate).
    void WriteCanonicalBytes(uint8_t out[52]) const;
    // The record of a 52-byte image (a script's value); a flag byte other
    // than 0 reads as true.
    static NavMeshBuildSettings FromCanonicalBytes(const uint8_t in[52]);

    // The effective settings of `requested` for a build inside `bounds`
    // into `effective`; with `report`, one message per correction in the
    // order of the checks.
    static void ValidationReport(NavMeshBuildSettings& effective, dynamic_array<CoreString>* report,
                                 const NavMeshBuildSettings& requested, const AABB& bounds);
};
static_assert(sizeof(NavMeshBuildSettings) == 52, "the build settings are 52 bytes");
} // namespace orvex
