#pragma once

// The least form of the carving system the navigation manager keeps: it
// hands out obstacle handles and does nothing else (no tile is carved); the
// carving of the navigation mesh core replaces it.
//
// Threading: main thread. Ownership: the navigation manager owns it.

#include <cstdint>

namespace orvex
{
class NavMeshCarving
{
public:
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    uint32_t AddObstacle() { return m_NextHandle++; }
    void RemoveObstacle(uint32_t& handle) { handle = kNoHandle; }
    void ApplyPendingResults() {}
    void MarkSurfaceForRecarving(int32_t) {}
    void UpdateTiles() {}
    void RebuildTiles() {}

private:
    uint32_t m_NextHandle = 0;
};
} // namespace orvex
