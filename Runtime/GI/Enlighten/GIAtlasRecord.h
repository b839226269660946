#pragma once

// One realtime lightmap atlas of the scene, in engine memory under "GI":
// the instance ids of its three textures (slot 0 irradiance, slot 1
// directionality, slot 2 the copy of the systems' RGBX textures used with
// directional output), a dirty and a written byte per slot, the reference
// count (1 at creation; each kit system on the atlas holds two, one per
// output, and gives them back on the worker) and the busy count (0 at rest).

#include <atomic>
#include <cstdint>

struct GIAtlasRecord
{
    static const int32_t kSlotCount = 3;

    int32_t m_TextureInstanceIds[kSlotCount] = {0, 0, 0};
    uint8_t m_Dirty[kSlotCount] = {0, 0, 0};
    uint8_t m_Written[kSlotCount] = {0, 0, 0};
    std::atomic<int32_t> m_ReferenceCount{1};
    std::atomic<int32_t> m_BusyCount{0};
};
