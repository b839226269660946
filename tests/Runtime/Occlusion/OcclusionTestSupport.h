#pragma once

// Blocks for the occlusion suites: made by the data writer
// (tools/occlusion-data), loaded through the runtime, or copied unloaded to
// a chosen alignment; and words patched or appended in place.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace occlusiontest
{
// A loaded block, freed with the holder.
struct LoadedBlock
{
    explicit LoadedBlock(const std::vector<uint8_t>& bytes)
        : block(LoadOcclusionData(bytes.data(), int32_t(bytes.size())))
    {
    }
    ~LoadedBlock() { FreeOcclusionData(block); }
    LoadedBlock(const LoadedBlock&) = delete;
    LoadedBlock& operator=(const LoadedBlock&) = delete;

    OcclusionDataHeader* block;
};

// The bytes at `remainder` past a 16-byte boundary, never loaded.
struct PlacedBlock
{
    PlacedBlock(const std::vector<uint8_t>& bytes, size_t remainder) : storage(bytes.size() + 32, 0)
    {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15);
        at = reinterpret_cast<uint8_t*>(start) + remainder;
        std::memcpy(at, bytes.data(), bytes.size());
    }
    OcclusionDataHeader* Block() { return reinterpret_cast<OcclusionDataHeader*>(at); }

    std::vector<uint8_t> storage;
    uint8_t* at;
};

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline void SetWord(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Appends words on a 16-byte boundary and grows the stored total length;
// answers their offset.
inline uint32_t AppendWords(std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words)
{
    bytes.resize((bytes.size() + 15) & ~size_t(15), 0);
    const uint32_t at = uint32_t(bytes.size());
    bytes.resize(bytes.size() + words.size() * 4, 0);
    for (size_t i = 0; i < words.size(); ++i)
        SetWord(bytes, at + uint32_t(i * 4), words[i]);
    bytes.resize((bytes.size() + 15) & ~size_t(15), 0);
    SetWord(bytes, 0x08, uint32_t(bytes.size()));
    return at;
}

// A camera at (x, y, z) looking along +z, near 0.5, far 100, 90 degrees.
inline OcclusionView CameraAlongZ(float x, float y, float z)
{
    OcclusionView view;
    const float n = 0.5f, f = 100.0f;
    const float rows[16] = {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, f / (f - n), -z * f / (f - n) - n * f / (f - n),
                            0, 0, 1, -z};
    std::copy(rows, rows + 16, view.worldToClip);
    view.cameraPosition[0] = x, view.cameraPosition[1] = y, view.cameraPosition[2] = z;
    return view;
}

inline OcclusionSceneDescription::StaticObject UnitBox(float x, int32_t userId)
{
    OcclusionSceneDescription::StaticObject object;
    for (int k = 0; k < 3; ++k)
    {
        object.boxMin[k] = (k == 0 ? x : 0.0f) - 0.5f;
        object.boxMax[k] = (k == 0 ? x : 0.0f) + 0.5f;
    }
    object.userId = userId;
    return object;
}
// Tile t of the depth-3 grid over (-10..10)^3 is node 7 + t (x, y, z split
// by turns); its four cells split x, then y.
inline void CellBox(uint32_t global, float min[3], float max[3])
{
    uint32_t path[4], depth = 0;
    for (uint32_t n = 7 + global / 4; n != 0; n = (n - 1) / 2)
        path[depth++] = n;
    for (int32_t k = 0; k < 3; ++k)
        min[k] = -10.0f, max[k] = 10.0f;
    const auto split = [&](uint32_t node, int32_t axis) {
        const float middle = 0.5f * (min[axis] + max[axis]);
        (node % 2 == 1 ? max[axis] : min[axis]) = middle;
    };
    for (uint32_t level = 0; level < depth; ++level)
        split(path[depth - 1 - level], int32_t(level % 3));
    split(3 + global % 4 < 5 ? 1 : 2, 0);
    split((global % 4) % 2 == 0 ? 1 : 2, 1);
}

// One small box at the centre of each of the 32 cells (object g in cell g),
// the sky beyond z = 10 and, with `wallAxis` 2, a wall on z = 0 whose door
// (gated by portal-state bit `doorGate`, or an open doorway for -1) is the
// face of the cell x -10..-5, y -10..-5.
inline std::vector<uint8_t> Rooms(int32_t wallAxis, int32_t doorGate, bool withDoor, std::string* manifest = nullptr)
{
    OcclusionSceneDescription d;
    for (uint32_t g = 0; g < 32; ++g)
    {
        float min[3], max[3];
        CellBox(g, min, max);
        OcclusionSceneDescription::StaticObject object;
        for (int32_t k = 0; k < 3; ++k)
        {
            object.boxMin[k] = 0.5f * (min[k] + max[k]) - 0.5f;
            object.boxMax[k] = 0.5f * (min[k] + max[k]) + 0.5f;
        }
        object.userId = int32_t(g);
        d.objects.push_back(object);
    }
    d.portalUserIds = {100};
    d.tiles.depth = 3;
    d.tiles.cellDepth = 2;
    d.tiles.portals = true;
    d.tiles.outsideFaces = 1u << 5; // the sky beyond z = 10
    d.tiles.wallAxis = wallAxis;
    d.tiles.wallPosition = 0.0f;
    // The door: the face of the cell x -10..-5, y -10..-5 on z = 0.
    const float doorMin[3] = {-10.0f, -10.0f, 0.0f}, doorMax[3] = {-5.0f, -5.0f, 0.0f};
    if (withDoor)
    {
        std::copy(doorMin, doorMin + 3, d.tiles.doorMin);
        std::copy(doorMax, doorMax + 3, d.tiles.doorMax);
    }
    d.tiles.doorGate = doorGate;
    return WriteOcclusionData(d, manifest);
}

} // namespace occlusiontest
