#pragma once

// A hash grid of boxes in the x-z plane (the grid's y is the world's z),
// rebuilt every frame: a fixed item pool, power-of-two bucket heads and the
// bounds of the occupied cells. A box adds one item per covered cell, row by
// row, until the pool is full. Cell coordinates are clamped to the 16-bit
// range of the items and boxes that are not finite are not added, so far or
// broken positions cost nothing and never overflow the hash.
//
// Threading: filled on one thread; queries may then run in parallel.
// Ownership: the grid owns its pool and buckets (AI label).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
class ProximityGrid
{
public:
    struct Item
    {
        uint64_t handle;
        int32_t next;
        int16_t x;
        int16_t y;
    };

    ProximityGrid();
    void Init(int maxItems);
    void Clear(float cellSizeX, float cellSizeZ);
    void AddItem(uint64_t handle, float minX, float minZ, float maxX, float maxZ);
    // The number of distinct handles written (a single cell writes its items
    // without the duplicate check), nearer cells first.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint64_t* handles, int maxHandles) const;

    int GetItemCount() const { return m_ItemCount; }
    int GetMaxItems() const { return int(m_Pool.size()); }
    int GetBucketCount() const { return int(m_Buckets.size()); }
    float GetInverseCellSizeX() const { return m_InvCellX; }
    float GetInverseCellSizeZ() const { return m_InvCellZ; }
    // min x, min y, max x, max y.
    const int32_t* GetBounds() const { return m_Bounds; }
    static uint32_t HashCell(int32_t x, int32_t y);

private:
    int32_t m_ItemCount = 0;
    dynamic_array<Item> m_Pool;
    dynamic_array<int32_t> m_Buckets;
    float m_InvCellX = 1.0f;
    float m_InvCellZ = 1.0f;
    int32_t m_Bounds[4];
};
} // namespace orvex
