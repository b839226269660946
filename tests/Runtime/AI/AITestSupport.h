#pragma once

// Shared helpers of the navigation asset and runtime suites.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AI/NavMeshData.h"
#include "Support/LogCapture.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace aitest
{
// The logged texts without the line breaks the log appends.
inline std::vector<std::string> Logged(const LogCapture& log)
{
    std::vector<std::string> texts = log.Get();
    for (std::string& text : texts)
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
    return texts;
}

// Makes `data` one tile of 4 x 4 unit quads at the origin (cell size 1,
// tile size 4) with the given agent climb.
inline void FillQuadGround(NavMeshData& data, float climb)
{
    orvex::NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 4;
    settings.agentClimb = climb;
    data.SetNavMeshBuildSettings(settings);
    orvex::NavMeshTileFixture fixture;
    fixture.quadsX = fixture.quadsZ = 4;
    const std::vector<uint32_t> words = fixture.Build();
    NavMeshTileData tile;
    tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
    std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
    data.GetNavMeshTiles().push_back(tile);
}
} // namespace aitest
