#pragma once

// Blocks for the occlusion suites: made by the data writer
// (tools/occlusion-data), loaded through the runtime, or copied unloaded to
// a chosen alignment; and words patched or appended in place.

#include <algorithm>
#include <cstdint>
#include <cstring>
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
} // namespace occlusiontest
