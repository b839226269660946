#pragma once

// Writes baked occlusion data blocks (the "m_PVSData" bytes of an occlusion
// culling data asset) from a description, for tests, fuzz seeds and the
// sample games; the player only reads them. This writer shares no code with
// the runtime's reader (Runtime/Occlusion): it lays the format out from its
// own table of offsets, so that reader and writer check each other instead
// of agreeing by construction.
//
// A block: the 0x14C-byte header, then each present array on a 16-byte
// boundary, in header order. What a description leaves out is absent (its
// offset 0). Tiles come as a regular grid only (TileGrid), optionally with
// portals between its cells, and optionally a cluster per cell.
//
// Threading: plain functions.

#include <cstdint>
#include <string>
#include <vector>

struct OcclusionSceneDescription
{
    struct StaticObject
    {
        float boxMin[3] = {0.0f, 0.0f, 0.0f};
        float boxMax[3] = {0.0f, 0.0f, 0.0f};
        // The distance record: nearest and farthest squared distances of
        // the range box.
        float rangeMin[3] = {0.0f, 0.0f, 0.0f};
        float nearestSquared = 0.0f;
        float rangeMax[3] = {0.0f, 0.0f, 0.0f};
        float farthestSquared = 0.0f;
        int32_t userId = 0;
        // The light-direction answers, per direction cell (6 x 16 x 16,
        // face * 256 + w * 16 + u): bit form, a pass flag; code form, the
        // upper half of the float distance limit (0x7F7F: none). At most 16
        // different limits per face.
        std::vector<uint8_t> lightPasses;
        std::vector<uint16_t> lightLimits;
        float referencePoint[3] = {0.0f, 0.0f, 0.0f};
    };

    struct ClusterPortal
    {
        uint32_t target = 0;
        bool outside = false;
        // Gated: open only while every listed portal-state bit is set;
        // geometry: centre, normal, (d, inner radius, outer radius), then
        // the opening's corners, three floats each.
        bool gated = false;
        std::vector<int32_t> gates;
        std::vector<float> geometry;
        // Ungated: the quantised plane coordinate and rectangle words.
        uint32_t words[3] = {0, 0, 0};
        uint32_t axis = 0;
    };

    struct Cluster
    {
        std::vector<ClusterPortal> portals;
    };

    enum LightForm
    {
        kNoLight,
        kLightBits,
        kLightCodes,
    };

    // A regular tile tree over the bounds: 2^depth leaf tiles (none at 0),
    // splitting x, y, z by turns at the middle, each leaf a tile of
    // 2^cellDepth cells behind a cell tree split the same way, the static
    // objects shared out to the cells in order (one object run a cell).
    // With `leafWidth` the leaf entries take that many bits (at least what
    // they need, at most 31); with `planeSplit` each leaf holds a plane
    // tree of one plane across its middle in z, the low half cell 2j and
    // the high half (z >= the middle) cell 2j + 1 of leaf j.
    struct TileGrid
    {
        uint32_t depth = 0;
        uint32_t cellDepth = 0;
        uint32_t leafWidth = 0;
        bool planeSplit = false;
        // Every inner node a coarse tile too (cells as a leaf's), and the
        // LOD distance of every node.
        bool coarseTiles = false;
        float lodDistance = 0.0f;
        // Portals between every two cells sharing a face (the rectangle
        // they share), and outside portals on the faces that lie on the
        // data bounds' faces set in `outsideFaces` (bit 2 axis + 1 for the
        // high face); none through the wall on plane `wallPosition` of
        // axis `wallAxis` (-1: no wall) but within its door, which is gated
        // by portal-state bit `doorGate` (-1: an open doorway).
        bool portals = false;
        uint32_t outsideFaces = 0;
        int32_t wallAxis = -1;
        float wallPosition = 0.0f;
        float doorMin[3] = {0.0f, 0.0f, 0.0f};
        float doorMax[3] = {0.0f, 0.0f, 0.0f};
        int32_t doorGate = -1;
        // Rooms: with `walledCells` every face between two cells is a wall
        // but for the listed doors, each the middle half of the face its two
        // cells (global indices) share, gated by portal-state bit `gate`
        // (-1: an open doorway).
        struct Door
        {
            uint32_t from = 0;
            uint32_t to = 0;
            int32_t gate = -1;
        };
        bool walledCells = false;
        std::vector<Door> doors;
        // Every cell in a cluster of its own, numbered by the cell's global
        // index (the description's clusters must reach that far).
        bool cellClusters = false;
    };

    uint32_t magic = 0xD600;
    uint32_t version = 18;
    // Every word reversed: the other byte order.
    bool otherByteOrder = false;
    float baseSizeThreshold = 0.0f;
    float boundsMin[3] = {-10.0f, -10.0f, -10.0f};
    float boundsMax[3] = {10.0f, 10.0f, 10.0f};
    std::vector<StaticObject> objects;
    bool distanceRecords = false;
    // Without user ids the block carries the no-user-id marker.
    bool userIds = true;
    std::vector<int32_t> portalUserIds;
    std::vector<Cluster> clusters;
    LightForm lightForm = kNoLight;
    TileGrid tiles;
};

// With `manifest`, also a JSON text of what was written, for checks that
// share nothing with the runtime: the bounds, the object count, the object
// boxes (minimum then maximum corner), with grid portals the outside faces
// and the wall (axis, position as a one-entry list, the door's box, its
// gate bit or -1), and each tile's node, box, cells (index in the tile,
// global index, object range, world box as the quantised box stands for it)
// and plane trees (leaf, plane (a, b, c, d), the cells of its negative and
// positive side).
std::vector<uint8_t> WriteOcclusionData(const OcclusionSceneDescription& description,
                                        std::string* manifest = nullptr);

// Rooms on a grid: every cell of `grid` (its depths, outside faces and
// doors; its other portal fields are set here) a room walled from its
// neighbours but for the doors, each holding `objectsPerRoom` small boxes
// (a tenth of the room's least extent each side of their centres) spaced
// evenly in z through its middle, the objects in room order; a portal (user
// id 100 + bit) for every gate bit the doors use. With the grid's
// `cellClusters` each room is a cluster and each door a cluster portal both
// ways (the door's rectangle, or its gate bit and its opening's square). The
// manifest also lists the doors.
std::vector<uint8_t> WriteBoxRooms(const OcclusionSceneDescription::TileGrid& grid, uint32_t objectsPerRoom,
                                   std::string* manifest = nullptr);

// A tree's stream as the format lays it out: the 2-bit codes (level order,
// 16 a word from the lowest bits; 3 a leaf), then the rank directory that
// counts their inner nodes, written from its own count.
std::vector<uint32_t> WriteTreeCodes(const std::vector<uint8_t>& codes);

// The blocks of the sample games: one static object (static renderer 0, a
// unit cube at the origin) and one portal (user id 1, after the renderer),
// version 18 in this machine's byte order ("v18"), in the other ("v18-swapped"),
// or version 17 ("v17"). Empty for another name.
std::vector<uint8_t> WriteOcclusionGameData(const char* variant);
