/*
 * Finds the handles of boxes near an area by hashing the grid cells they cover into linked lists.
 * Init sizes the pool and buckets, Clear empties the lists and sets the cell size for the coming
 * round, AddItem files boxes and QueryItems walks the cells of its area. Adding and querying share
 * the inverse cell size, so Clear must not run between them. Different cells may share a bucket,
 * which is why items carry their cell coordinates and queries compare them.
 */
#include "Runtime/AI/Crowd/ProximityGrid.h"

#include <algorithm>
#include <cmath>

namespace orvex
{
namespace
{
// Lies outside the 16-bit cell range, so the first box replaces all four bounds, and a query on an
// empty grid gets a minimum above its maximum and ends early.
const int32_t kEmptyBound = 0xFFFF;

// The handles written from the cells examined so far, for the duplicate
// check of the multi-cell query: open addressing over twice the most handles
// a query may write (the rest go through the plain list).
class SeenHandles
{
public:
    static constexpr int kSlots = 256;

    // At most 128 handles use the table, so at least half of its slots stay empty and the probing
    // loops in Contains and Insert come to an end. With a higher limit the table is left unset and
    // must not be read.
    explicit SeenHandles(int maxHandles) : m_Usable(maxHandles * 2 <= kSlots)
    {
        if (m_Usable)
            std::fill(m_Slots, m_Slots + kSlots, uint64_t(0));
    }
    bool Usable() const { return m_Usable; }
    bool Contains(uint64_t handle) const
    {
        for (uint32_t i = Hash(handle);; i = (i + 1) & (kSlots - 1))
        {
            if (m_Slots[i] == handle)
                return true;
            if (m_Slots[i] == 0)
                return false;
        }
    }
    void Insert(uint64_t handle)
    {
        uint32_t i = Hash(handle);
        while (m_Slots[i] != 0 && m_Slots[i] != handle)
            i = (i + 1) & (kSlots - 1);
        m_Slots[i] = handle;
    }

private:
    static uint32_t Hash(uint64_t handle) { return uint32_t((handle * 0x9E3779B97F4A7C15ull) >> 56) & (kSlots - 1); }
    uint64_t m_Slots[kSlots];
    bool m_Usable;
};

int32_t CellOf(float v, float inverse)
{
    const float c = std::floor(v * inverse);
    // Clamped while still a float, because converting a float outside the integer's range is
    // undefined.
    return int32_t(std::clamp(c, -32768.0f, 32767.0f));
}
} // namespace

ProximityGrid::ProximityGrid() : m_Pool(kMemAI), m_Buckets(kMemAI)
{
    m_Bounds[0] = m_Bounds[1] = kEmptyBound;
    m_Bounds[2] = m_Bounds[3] = -kEmptyBound;
}

uint32_t ProximityGrid::HashCell(int32_t x, int32_t y)
{
    return (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
}

void ProximityGrid::Init(int maxItems)
{
    maxItems = std::max(maxItems, 0);
    m_Pool.resize_initialized(uint32_t(maxItems));
    // The count must be a power of two, since cells are mapped with a mask of size minus one. 100
    // items round up to 128 and give 64 buckets; very small pools get 4.
    uint32_t buckets = 1;
    while (buckets < uint32_t(maxItems))
        buckets *= 2;
    m_Buckets.resize_initialized(std::max(buckets / 2, 4u));
    Clear(1.0f, 1.0f);
}

void ProximityGrid::Clear(float cellSizeX, float cellSizeZ)
{
    for (int32_t& head : m_Buckets)
        head = -1;
    m_Bounds[0] = m_Bounds[1] = kEmptyBound;
    m_Bounds[2] = m_Bounds[3] = -kEmptyBound;
    m_ItemCount = 0;
    m_InvCellX = 1.0f / cellSizeX;
    m_InvCellZ = 1.0f / cellSizeZ;
}

void ProximityGrid::AddItem(uint64_t handle, float minX, float minZ, float maxX, float maxZ)
{
    if (!std::isfinite(minX) || !std::isfinite(minZ) || !std::isfinite(maxX) || !std::isfinite(maxZ) ||
        m_Buckets.empty())
        return;
    const int32_t ix0 = CellOf(minX, m_InvCellX), ix1 = CellOf(maxX, m_InvCellX);
    const int32_t iy0 = CellOf(minZ, m_InvCellZ), iy1 = CellOf(maxZ, m_InvCellZ);
    m_Bounds[0] = std::min(m_Bounds[0], ix0);
    m_Bounds[1] = std::min(m_Bounds[1], iy0);
    m_Bounds[2] = std::max(m_Bounds[2], ix1);
    m_Bounds[3] = std::max(m_Bounds[3], iy1);
    const uint32_t mask = uint32_t(m_Buckets.size()) - 1;
    for (int32_t y = iy0; y <= iy1; ++y)
        for (int32_t x = ix0; x <= ix1; ++x)
        {
            if (m_ItemCount >= int32_t(m_Pool.size()))
                return;
            const uint32_t bucket = HashCell(x, y) & mask;
            Item& item = m_Pool[uint32_t(m_ItemCount)];
            item.handle = handle;
            item.x = int16_t(x);
            item.y = int16_t(y);
            // Items are pushed at the head of their bucket's list, so a query meets the latest one
            // first. Links are pool indices, with -1 as the end.
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = m_ItemCount++;
        }
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint64_t* handles, int maxHandles) const
{
    if (!std::isfinite(minX) || !std::isfinite(minZ) || !std::isfinite(maxX) || !std::isfinite(maxZ) ||
        m_Buckets.empty() || maxHandles <= 0)
        return 0;
    // Cutting the area to the occupied bounds keeps a huge query from walking empty cells.
    const int32_t ix0 = std::max(CellOf(minX, m_InvCellX), m_Bounds[0]);
    const int32_t iy0 = std::max(CellOf(minZ, m_InvCellZ), m_Bounds[1]);
    const int32_t ix1 = std::min(CellOf(maxX, m_InvCellX), m_Bounds[2]);
    const int32_t iy1 = std::min(CellOf(maxZ, m_InvCellZ), m_Bounds[3]);
    if (ix0 > ix1 || iy0 > iy1)
        return 0;
    const uint32_t mask = uint32_t(m_Buckets.size()) - 1;
    int n = 0;
    if (ix0 == ix1 && iy0 == iy1)
    {
        for (int32_t i = m_Buckets[HashCell(ix0, iy0) & mask]; i != -1 && n < maxHandles; i = m_Pool[uint32_t(i)].next)
        {
            const Item& item = m_Pool[uint32_t(i)];
            if (item.x == ix0 && item.y == iy0)
                handles[n++] = item.handle;
        }
        return n;
    }
    const int32_t cx = (ix0 + ix1) / 2, cy = (iy0 + iy1) / 2;
    // An odd side gives the spiral a middle cell. For cells 0 to 3 the centre is 1 and the side 5,
    // so the walk spans -1 to 3 and misses none; cells outside the area are skipped.
    const int64_t side = std::max((int64_t(ix1) - ix0 + 1) | 1, (int64_t(iy1) - iy0 + 1) | 1);
    SeenHandles seen(maxHandles);
    int64_t x = 0, y = 0, dx = 0, dy = -1;
    for (int64_t step = 0; step < side * side; ++step)
    {
        const int64_t gx = cx + x, gy = cy + y;
        if (gx >= ix0 && gx <= ix1 && gy >= iy0 && gy <= iy1)
        {
            // One AddItem call files a box once per cell, so its repeats can only come from cells
            // walked earlier. That is why the check stops at this mark and the set is filled after
            // the cell is done.
            const int first = n;
            for (int32_t i = m_Buckets[HashCell(int32_t(gx), int32_t(gy)) & mask]; i != -1;
                 i = m_Pool[uint32_t(i)].next)
            {
                const Item& item = m_Pool[uint32_t(i)];
                if (item.x != gx || item.y != gy)
                    continue;
                // Handle 0 marks an empty slot of the set: it takes the list.
                const bool earlier = seen.Usable() && item.handle != 0
                                         ? seen.Contains(item.handle)
                                         : std::find(handles, handles + first, item.handle) != handles + first;
                if (earlier)
                    continue;
                handles[n++] = item.handle;
                if (n == maxHandles)
                    return n;
            }
            if (seen.Usable())
                for (int k = first; k < n; ++k)
                    if (handles[k] != 0)
                        seen.Insert(handles[k]);
        }
        // Turns at the corners of a square spiral. The offsets run (0,0), (1,0), (1,1), (0,1),
        // (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), then step out to (2,-1), so each ring is
        // finished before the next one begins.
        if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y))
        {
            const int64_t t = dx;
            dx = -dy;
            dy = t;
        }
        x += dx;
        y += dy;
    }
    return n;
}
} // namespace orvex
