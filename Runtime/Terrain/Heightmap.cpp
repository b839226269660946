/*
 * Holds a terrain's square grid of 16-bit heights and derives from it patch errors, patch height
 * ranges, normals, patch vertices and a physics height field. Edits enter through SetHeights,
 * which writes the grid, passes the change to physics, refreshes the patch tables of the touched
 * region and last notifies the owner. Patches form a pyramid: level 0 is the finest, and a patch
 * one level up covers four below it, so tables are filled from level 0 upwards. An edit may
 * postpone the costly error values by marking them infinite, and RecomputeInvalidPatches later
 * settles them. The height field is made on first request and replaced or patched afterwards, with
 * collider links told each time.
 */
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
// Doubles as the mark of a postponed patch error in m_PrecomputedError. A computed error is
// finite, so the two can't be confused.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The second 16 bits of every physics sample: material 0 with the
// tessellation bit, second material 0.
constexpr uint16_t kPhysicsSampleMaterials = 0x0080;
constexpr float kConvexEdgeThreshold = 4.0f;

struct PhysicsSample
{
    // The raw grid value, unscaled, so grid samples are copied across without conversion.
    int16_t height;
    uint16_t materials;
};
static_assert(sizeof(PhysicsSample) == 4, "the kit's sample is four bytes");

// Shared by all heightmaps. Allocation and release both consult it, so it must not change while a
// sample buffer is still held, or the buffer would go back to the wrong allocator.
const Heightmap::SampleAllocator* s_SampleAllocator = nullptr;

// Returns null for a count of zero and for more than 0x7FFFFFFF bytes, so callers must handle
// null. At four bytes a sample, a grid of side 16385 needs 1,073,872,900 bytes and passes, while
// side 32769 exceeds the limit.
void* AllocateSamples(uint64_t count)
{
    const uint64_t bytes = count * sizeof(PhysicsSample);
    if (count == 0 || bytes > uint64_t(0x7FFFFFFF))
        return nullptr;
    if (s_SampleAllocator != nullptr)
        return s_SampleAllocator->allocate(size_t(bytes));
    return ORVEX_MALLOC_NULL(kMemTempAlloc, size_t(bytes));
}

void ReleaseSamples(const void* samples)
{
    if (samples == nullptr)
        return;
    if (s_SampleAllocator != nullptr)
        s_SampleAllocator->release(const_cast<void*>(samples));
    else
        ORVEX_FREE(kMemTempAlloc, const_cast<void*>(samples));
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Integer division truncates towards zero, so negative numerators are negated and rounded up
    // first. For -1 / 16 this gives -((1 + 15) / 16) = -1, where plain division would give 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// Picks the level count whose grid is near the requested resolution. For 500: 500 / 17 = 29, the
// next power of two is 32, so 5 levels and a side of 513. Small or huge requests end at 1 level or
// kMaxLevels.
int32_t LevelsForResolution(int32_t resolution)
{
    const int32_t power = NextPowerOfTwo(resolution / 17);
    int32_t levels = 0;
    while ((1 << levels) < power)
        ++levels;
    return std::min(std::max(1, levels), Heightmap::kMaxLevels);
}

// There are 2^levels patches along a side, and neighbouring patches share their border sample,
// hence the single extra one: 1 level gives 16 * 2 + 1 = 33.
int32_t SideForLevels(int32_t levels)
{
    return Heightmap::kPatchCells * (1 << levels) + 1;
}

// A zero vector comes back unchanged, which avoids a division by zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : v;
}

// A normalised coordinate as a grid position, NaN as 0 and kept inside the
// grid (outside it every index clamps to the edge anyway).
float GridPosition(float t, int32_t side)
{
    const float position = t * float(side - 1);
    // The test is negated on purpose: comparisons with NaN are false, so NaN takes this branch
    // along with negative positions.
    if (!(position >= 0.0f))
        return 0.0f;
    return std::min(position, float(side - 1));
}
} // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // The links go before the height field is released, so the list holds no collider once the
    // field is gone.
    m_Colliders.clear();
    if (m_PhysicsHeightField != nullptr)
        if (PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface())
            physics->ReleaseKitObject(m_PhysicsHeightField);
    m_PhysicsHeightField = nullptr;
}

// Keeps the pointer, not a copy, so the allocator must outlive its use here. Null returns to the
// engine's temporary allocator.
void Heightmap::SetPhysicsSampleAllocator(const SampleAllocator* allocator)
{
    s_SampleAllocator = allocator;
}

void Heightmap::NotifyOwner(int32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

// Needed after the height field object has been replaced, because the old one was released. Call
// it after RecreatePhysicsHeightField, not before.
void Heightmap::RebuildColliderShapes()
{
    m_Colliders.ForEach([](HeightmapColliderLink& link) { link.RebuildShape(); });
}

// --- size -------------------------------------------------------------------------

int32_t Heightmap::GetAdjustedSize(int32_t size)
{
    // Runs the same calculation as SetResolution, so it tells the side a request would give
    // without touching the grid.
    return SideForLevels(LevelsForResolution(size));
}

// One error per patch and two floats, low then high, per patch. The zeros are right for a flat
// grid at height 0; with other heights UpdatePatchesInRegion must follow.
void Heightmap::ResizeTables()
{
    const uint32_t patches = uint32_t(GetPatchCount());
    m_PrecomputedError.clear();
    m_PrecomputedError.resize_with_value(patches, 0.0f);
    m_MinMaxPatchHeights.clear();
    m_MinMaxPatchHeights.resize_with_value(patches * 2, 0.0f);
}

// Discards the old heights. m_Scale is per cell and stays, so the world size changes with the
// side: going from 33 to 65 samples doubles x and z until SetSize is called.
void Heightmap::SetResolution(int32_t resolution)
{
    m_Levels = LevelsForResolution(resolution);
    m_Width = m_Height = SideForLevels(m_Levels);
    m_Heights.clear_dealloc();
    m_Heights.resize_with_value(uint32_t(m_Width) * uint32_t(m_Height), int16_t(0));
    ResizeTables();
    RecreatePhysicsHeightField();
    RebuildColliderShapes();
    NotifyOwner(kTerrainHeightsChanged);
}

// Resets the grid and tables but neither scale, thickness, physics nor colliders, and notifies
// nobody. It serves the loading paths, which need valid sizes before anything else is read from
// them.
void Heightmap::ResetToEmpty()
{
    m_Levels = 1;
    m_Width = m_Height = SideForLevels(1);
    m_Heights.clear_dealloc();
    m_Heights.resize_with_value(uint32_t(m_Width) * uint32_t(m_Height), int16_t(0));
    ResizeTables();
}

// x and z are stored as the width of one cell, y as the full height range. A size of 1000 on a
// side of 513 gives 1000 / 512 = 1.953125. Heights and patch tables are normalised, so they need
// no update.
void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale.x = size.x / float(m_Width - 1);
    m_Scale.y = size.y;
    m_Scale.z = size.z / float(m_Height - 1);
    RecreatePhysicsHeightField();
    RebuildColliderShapes();
    NotifyOwner(kTerrainHeightsChanged);
}

Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

// The owner isn't notified, since neither the heights nor the patch tables depend on the
// thickness.
void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreatePhysicsHeightField();
    RebuildColliderShapes();
}

// --- samples -------------------------------------------------------------------------

int32_t Heightmap::GetRawHeight(int32_t x, int32_t y) const
{
    if (m_Heights.empty())
        return 0;
    // Positions outside the grid read the nearest edge sample. The normal calculation relies on
    // this, as it asks for neighbours one step beyond the border.
    x = Clamp(x, 0, m_Width - 1);
    y = Clamp(y, 0, m_Height - 1);
    // Samples with the same x lie together, y running fastest: on a side of 33, (2, 3) is 2 * 33 +
    // 3 = 69.
    return m_Heights[uint32_t(x * m_Height + y)];
}

float Heightmap::GetHeight(int32_t x, int32_t y) const
{
    return float(GetRawHeight(x, y)) * (m_Scale.y / kMaxHeightValue);
}

// Writes normalised heights, without m_Scale.y, and orders them the other way round from the grid:
// in `out` x runs fastest. With an empty grid `out` is left untouched.
void Heightmap::GetHeights(int32_t xBase, int32_t yBase, int32_t width, int32_t height, float* out) const
{
    if (m_Heights.empty())
        return;
    const int64_t last = int64_t(m_Heights.size()) - 1;
    const float normalise = 1.0f / kMaxHeightValue;
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
        {
            // The flat index is clamped, not each coordinate. This keeps the read inside the
            // array, but the caller must pass a rectangle inside the grid to get the samples it
            // means.
            const int64_t at = std::clamp(int64_t(xBase + i) * m_Height + (yBase + j), int64_t(0), last);
            out[j * width + i] = float(m_Heights[uint32_t(at)]) * normalise;
        }
}

// Takes normalised heights in the layout GetHeights writes. The grid is written even when the
// temporary physics copy can't be allocated; that failure merely changes how the height field is
// updated.
void Heightmap::SetHeights(int32_t xBase, int32_t yBase, int32_t width, int32_t height, const float* heights,
                           bool delayLOD)
{
    if (width <= 0 || height <= 0 || m_Heights.empty())
        return;
    auto* samples = static_cast<PhysicsSample*>(AllocateSamples(uint64_t(width) * uint64_t(height)));
    const int64_t last = int64_t(m_Heights.size()) - 1;
    for (int32_t i = 0; i < width; ++i)
        for (int32_t j = 0; j < height; ++j)
        {
            const float scaled = heights[j * width + i] * kMaxHeightValue;
            // Rounds to the nearest step, then limits the result before the cast to 16 bits. The
            // negated comparison sends NaN to 0 together with negative values.
            float rounded = std::floor(scaled + 0.5f);
            if (!(rounded >= 0.0f))
                rounded = 0.0f;
            rounded = std::min(rounded, kMaxHeightValue);
            const int16_t value = int16_t(rounded);
            const int64_t at = std::clamp(int64_t(xBase + i) * m_Height + (yBase + j), int64_t(0), last);
            m_Heights[uint32_t(at)] = value;
            if (samples != nullptr)
                samples[i * height + j] = {value, kPhysicsSampleMaterials};
        }

    if (m_PhysicsHeightField != nullptr)
    {
        if (samples != nullptr)
        {
            // Describes just the edited rectangle. Grid x becomes the field's rows and y its
            // columns, matching the order i * height + j used for the copy above.
            PhysicsHeightFieldDesc desc;
            desc.rows = uint32_t(width);
            desc.columns = uint32_t(height);
            desc.sampleCount = uint32_t(width) * uint32_t(height);
            desc.sampleStride = sizeof(PhysicsSample);
            desc.samples = samples;
            desc.thickness = -m_Thickness;
            desc.convexEdgeThreshold = kConvexEdgeThreshold;
            // The start column comes before the start row, so yBase precedes xBase.
            if (PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface())
                physics->ModifyHeightFieldSamples(m_PhysicsHeightField, yBase, xBase, desc, false);
            // The field is still the same object, so the links are told of new heights and need no
            // rebuilt shape.
            m_Colliders.ForEach([](HeightmapColliderLink& link) { link.HeightsModified(); });
        }
        else
        {
            // Without the temporary copy the field is made anew from the
            // whole grid (its own failure is reported there).
            RecreatePhysicsHeightField();
            RebuildColliderShapes();
        }
    }
    ReleaseSamples(samples);
    // Must come after the grid is written, because errors and ranges are read from it. With
    // delayLOD the errors stay infinite until RecomputeInvalidPatches, and the owner gets a
    // different flag below.
    UpdatePatchesInRegion(xBase, yBase, width, height, delayLOD);
    NotifyOwner(delayLOD ? kTerrainHeightsChangedDelayedLOD : kTerrainHeightsChanged);
}

// --- queries -------------------------------------------------------------------------

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    return GetInterpolatedHeightAtGrid(GridPosition(u, m_Width), GridPosition(v, m_Height));
}

namespace
{
// The Sobel normal over a sample lookup in world units.
template<class Sample>
Vector3f SobelNormal(int32_t x, int32_t y, const Vector3f& scale, Sample h)
{
    // Weights 1, 2, 1 on both sides, two cells apart, sum to eight times the slope, which is why
    // the vector below has 8 as its y. A rise of 1 per unit along x gives (-8, 8, 0), a tilt of 45
    // degrees.
    const float dx = (h(x + 1, y - 1) + 2.0f * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x - 1, y) -
                      h(x - 1, y + 1)) /
                     scale.x;
    const float dz = (h(x - 1, y + 1) + 2.0f * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x, y - 1) -
                      h(x + 1, y - 1)) /
                     scale.z;
    return NormalizedOrZero(Vector3f(-dx, 8.0f, -dz));
}
} // namespace

// At the border the missing sample repeats the edge one, so the slope across the border counts
// half. ComputeNormalRespectingNeighbors reads the adjoining terrain instead.
Vector3f Heightmap::ComputeNormalAtSample(int32_t x, int32_t y) const
{
    return SobelNormal(x, y, m_Scale, [this](int32_t sx, int32_t sy) { return GetHeight(sx, sy); });
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (m_Heights.empty())
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float fx = GridPosition(u, m_Width), fy = GridPosition(v, m_Height);
    // On the last row or column x0 + 1 or y0 + 1 is outside the grid, but the fraction is then 0,
    // so that normal has no weight.
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const float a = fx - float(x0), b = fy - float(y0);
    const Vector3f n00 = ComputeNormalAtSample(x0, y0), n10 = ComputeNormalAtSample(x0 + 1, y0);
    const Vector3f n01 = ComputeNormalAtSample(x0, y0 + 1), n11 = ComputeNormalAtSample(x0 + 1, y0 + 1);
    const Vector3f bottom = n00 + (n10 - n00) * a;
    const Vector3f top = n01 + (n11 - n01) * a;
    // Blending unit vectors shortens them, so the result is normalised again.
    return NormalizedOrZero(bottom + (top - bottom) * b);
}

float Heightmap::GetSteepness(float u, float v) const
{
    // Rounding can push y slightly above 1, for which acos returns NaN. The next line turns
    // radians into degrees: y = 0.7071 gives about 45.
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

// --- patches -------------------------------------------------------------------------

int32_t Heightmap::GetPatchIndex(int32_t x, int32_t y, int32_t level) const
{
    // Levels are stored one after another, finest first, row by row. With m_Levels = 2 they hold
    // 16, 4 and 1 patches, so (1, 1) at level 1 is 16 + 1 * 2 + 1 = 19. Nothing checks the range;
    // callers do.
    int32_t index = 0;
    for (int32_t k = 0; k < level; ++k)
    {
        const int32_t side = 1 << (m_Levels - k);
        index += side * side;
    }
    return index + y * (1 << (m_Levels - level)) + x;
}

// The box is relative to the terrain's own corner. Without table entries the patch counts as flat
// at height 0.
AABB Heightmap::GetPatchBounds(int32_t x, int32_t y, int32_t level) const
{
    const float span = float(kPatchCells * (1 << level));
    const uint32_t index = uint32_t(GetPatchIndex(x, y, level));
    float low = 0.0f, high = 0.0f;
    if (2 * index + 1 < m_MinMaxPatchHeights.size())
    {
        low = m_MinMaxPatchHeights[2 * index];
        high = m_MinMaxPatchHeights[2 * index + 1];
    }
    const Vector3f min(span * float(x) * m_Scale.x, low * m_Scale.y, span * float(y) * m_Scale.z);
    const Vector3f max(span * float(x + 1) * m_Scale.x, high * m_Scale.y, span * float(y + 1) * m_Scale.z);
    Vector3f extent = (max - min) * 0.5f;
    // Keeps a flat patch from having a box of zero height.
    extent.y = std::max(extent.y, 0.0001f);
    return AABB((min + max) * 0.5f, extent);
}

float Heightmap::GetPatchError(int32_t x, int32_t y, int32_t level) const
{
    const uint32_t index = uint32_t(GetPatchIndex(x, y, level));
    return index < m_PrecomputedError.size() ? m_PrecomputedError[index] : 0.0f;
}

// Finds how far the patch strays from the real heights when drawn with every 2^level-th sample:
// the largest gap between a bilinear surface over the coarse samples and the grid. If coarse
// samples are 0 and 0 with 100 raw units between them, the error is 100 / kMaxHeightValue. Level 0
// uses each sample, hence 0.
float Heightmap::ComputePatchError(int32_t patchX, int32_t patchY, int32_t level) const
{
    if (level <= 0)
        return 0.0f;
    const int32_t step = 1 << level;
    const int32_t x0 = kPatchCells * step * patchX, y0 = kPatchCells * step * patchY;
    const float inverseStep = 1.0f / float(step), inverseArea = inverseStep * inverseStep;
    // The coefficients of the coarse cells of the current cell column,
    // refreshed at the first sample row of each cell.
    struct Cell
    {
        float c0, c1, c2, c3;
    } cells[kPatchCells];
    // A patch lies inside the grid: its samples are read directly.
    if (int64_t(x0) + kPatchCells * step >= m_Width || int64_t(y0) + kPatchCells * step >= m_Height ||
        m_Heights.size() != uint32_t(m_Width) * uint32_t(m_Height))
        return 0.0f;
    const int16_t* samples = m_Heights.data();
    auto sample = [&](int32_t x, int32_t y) { return float(samples[size_t(x) * size_t(m_Height) + size_t(y)]); };
    float largest = 0.0f;
    for (int32_t i = 0; i <= kPatchCells * step; ++i)
    {
        // The patch's last column would fall into a cell past the end, so it joins the last cell
        // with a = step. At level 1, i = 32 gives cell 15 and a = 2.
        const int32_t cellX = std::min(i / step, kPatchCells - 1);
        const int32_t a = i - cellX * step;
        if (a == 0)
            for (int32_t cellY = 0; cellY < kPatchCells; ++cellY)
            {
                const int32_t cx = x0 + cellX * step, cy = y0 + cellY * step;
                const float h00 = sample(cx, cy), h10 = sample(cx + step, cy);
                const float h01 = sample(cx, cy + step), h11 = sample(cx + step, cy + step);
                // The bilinear surface as c0 + c1 a + c2 b + c3 a b. At a = b = step the terms add
                // up to h11, so the surface meets the grid at all four corners.
                cells[cellY] = {h00, (h10 - h00) * inverseStep, (h01 - h00) * inverseStep,
                                (h11 - h01 - (h10 - h00)) * inverseArea};
            }
        const int16_t* column = samples + size_t(x0 + i) * size_t(m_Height) + size_t(y0);
        const float fa = float(a);
        for (int32_t cellY = 0; cellY < kPatchCells; ++cellY)
        {
            const Cell& cell = cells[cellY];
            // Along the cell: c0 + c1 a + (c2 + c3 a) b; the last cell also
            // takes the patch's last row (b = s).
            const float base = cell.c0 + cell.c1 * fa, slope = cell.c2 + cell.c3 * fa;
            const int32_t rows = cellY == kPatchCells - 1 ? step + 1 : step;
            const int16_t* cellRows = column + cellY * step;
            for (int32_t b = 0; b < rows; ++b)
                largest = std::max(largest, std::fabs(base + slope * float(b) - float(cellRows[b])));
        }
    }
    return largest / kMaxHeightValue;
}

// Level 0 scans its 17 x 17 samples, shared borders included. Higher levels merge the ranges of
// their four children, so those must already be current; callers therefore go from level 0
// upwards.
void Heightmap::UpdatePatchMinMax(int32_t patchX, int32_t patchY, int32_t level)
{
    float low, high;
    if (level == 0)
    {
        int32_t lowest = 32767, highest = -32768;
        const int32_t x0 = kPatchCells * patchX, y0 = kPatchCells * patchY;
        for (int32_t i = 0; i <= kPatchCells; ++i)
            for (int32_t j = 0; j <= kPatchCells; ++j)
            {
                const int32_t h = GetRawHeight(x0 + i, y0 + j);
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
            }
        low = float(lowest) / kMaxHeightValue;
        high = float(highest) / kMaxHeightValue;
    }
    else
    {
        low = kInfinity;
        high = -kInfinity;
        for (int32_t child = 0; child < 4; ++child)
        {
            // Bit 0 of child picks x and bit 1 picks y: for patch (1, 0) the children are (2, 0),
            // (3, 0), (2, 1) and (3, 1).
            const uint32_t at = uint32_t(GetPatchIndex(2 * patchX + (child & 1), 2 * patchY + (child >> 1), level - 1));
            low = std::min(low, m_MinMaxPatchHeights[2 * at]);
            high = std::max(high, m_MinMaxPatchHeights[2 * at + 1]);
        }
    }
    const uint32_t index = uint32_t(GetPatchIndex(patchX, patchY, level));
    m_MinMaxPatchHeights[2 * index] = low;
    m_MinMaxPatchHeights[2 * index + 1] = high;
}

void Heightmap::UpdatePatchesInRegion(int32_t x, int32_t y, int32_t width, int32_t height, bool delayLOD)
{
    // Without tables of the right size there is nothing to index, so the call does nothing.
    if (m_Levels <= 0 || m_PrecomputedError.size() != uint32_t(GetPatchCount()))
        return;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        // A border sample belongs to patches on both sides, and `extended` reaches one step past
        // the patch to include them. At level 0, x = 16 with width 1 gives first = ceil(-1 / 16) =
        // 0 and last = floor(17 / 16) = 1, so patches 0 and 1 are updated.
        const int64_t span = int64_t(kPatchCells) << level, extended = int64_t(17) << level;
        const int64_t last = (int64_t(1) << (m_Levels - level)) - 1;
        // Patches p with span * p <= end and span * p + extended >= start.
        const int64_t firstX = std::max<int64_t>(0, CeilDiv(int64_t(x) - extended, span));
        const int64_t lastX = std::min<int64_t>(last, FloorDiv(int64_t(x) + width, span));
        const int64_t firstY = std::max<int64_t>(0, CeilDiv(int64_t(y) - extended, span));
        const int64_t lastY = std::min<int64_t>(last, FloorDiv(int64_t(y) + height, span));
        for (int64_t py = firstY; py <= lastY; ++py)
            for (int64_t px = firstX; px <= lastX; ++px)
            {
                const uint32_t index = uint32_t(GetPatchIndex(int32_t(px), int32_t(py), level));
                // Errors can wait, but the height ranges below are refreshed in either case, so
                // GetPatchBounds is right straight after an edit.
                m_PrecomputedError[index] = delayLOD ? kInfinity : ComputePatchError(int32_t(px), int32_t(py), level);
                UpdatePatchMinMax(int32_t(px), int32_t(py), level);
            }
    }
}

// Settles the errors left infinite by delayed edits and returns their flat GetPatchIndex values,
// finest level first. The list is cleared first, so it's empty when nothing was pending.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int32_t>& changed)
{
    changed.clear();
    if (m_Levels <= 0 || m_PrecomputedError.size() != uint32_t(GetPatchCount()))
        return;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t side = 1 << (m_Levels - level);
        for (int32_t py = 0; py < side; ++py)
            for (int32_t px = 0; px < side; ++px)
            {
                const int32_t index = GetPatchIndex(px, py, level);
                if (m_PrecomputedError[uint32_t(index)] != kInfinity)
                    continue;
                m_PrecomputedError[uint32_t(index)] = ComputePatchError(px, py, level);
                UpdatePatchMinMax(px, py, level);
                changed.push_back(index);
            }
    }
}

// --- neighbours ---------------------------------------------------------------------

float Heightmap::GetHeightRespectingNeighbors(int32_t x, int32_t y, const HeightmapNeighbours* neighbours) const
{
    const Heightmap* map = this;
    if (neighbours != nullptr)
    {
        if (x < 0 && neighbours->left != nullptr)
        {
            map = &neighbours->left->GetHeightmap();
            // Adjoining terrains share their border samples: x = -1 here is one step in from the
            // neighbour's last sample, so with a side of 33 it becomes 31.
            x += map->m_Width - 1;
        }
        else if (x >= m_Width && neighbours->right != nullptr)
        {
            map = &neighbours->right->GetHeightmap();
            // The neighbour's sample 0 is this grid's last one, so x = 33 on a side of 33 becomes
            // 1.
            x += 1 - m_Width;
        }
        if (y < 0 && neighbours->bottom != nullptr)
        {
            map = &neighbours->bottom->GetHeightmap();
            y += map->m_Height - 1;
        }
        else if (y >= m_Height && neighbours->top != nullptr)
        {
            map = &neighbours->top->GetHeightmap();
            y += 1 - m_Height;
        }
    }
    // The height is scaled by the map it came from. Where no neighbour was given, GetHeight clamps
    // to the edge.
    return map->GetHeight(x, y);
}

Vector3f Heightmap::ComputeNormalRespectingNeighbors(int32_t x, int32_t y, const HeightmapNeighbours* neighbours) const
{
    return SobelNormal(x, y, m_Scale,
                       [this, neighbours](int32_t sx, int32_t sy)
                       { return GetHeightRespectingNeighbors(sx, sy, neighbours); });
}

// Writes 17 x 17 = 289 vertices whatever the level. Any of the three arrays may be null and is
// then skipped; the strides are in bytes, so they may point into one interleaved buffer.
void Heightmap::FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                                  Vector2f* uvs, size_t uvStride, int32_t patchX, int32_t patchY, int32_t level,
                                  const HeightmapNeighbours* neighbours) const
{
    const int32_t step = 1 << level;
    const float k = m_Scale.y / kMaxHeightValue;
    const float toU = 1.0f / float(m_Width - 1), toV = 1.0f / float(m_Height - 1);
    auto at = [](auto* base, size_t stride, int32_t vertex)
    { return reinterpret_cast<decltype(base)>(reinterpret_cast<uint8_t*>(base) + stride * size_t(vertex)); };
    for (int32_t i = 0; i <= kPatchCells; ++i)
        for (int32_t j = 0; j <= kPatchCells; ++j)
        {
            // At level 1, patch 1 and i = 3 give x = 2 * (16 + 3) = 38. Normals use the samples
            // directly beside that one at every level, so coarse patches keep the fine shading.
            const int32_t x = step * (kPatchCells * patchX + i), y = step * (kPatchCells * patchY + j);
            const int32_t vertex = i * (kPatchCells + 1) + j;
            if (positions != nullptr)
                *at(positions, positionStride, vertex) =
                    Vector3f(float(x) * m_Scale.x, float(GetRawHeight(x, y)) * k, float(y) * m_Scale.z);
            if (uvs != nullptr)
                *at(uvs, uvStride, vertex) = Vector2f(float(x) * toU, float(y) * toV);
            if (normals != nullptr)
                *at(normals, normalStride, vertex) = ComputeNormalRespectingNeighbors(x, y, neighbours);
        }
}

// --- physics ---------------------------------------------------------------------------

bool Heightmap::FillPhysicsHeightFieldDesc(PhysicsHeightFieldDesc& desc) const
{
    desc = PhysicsHeightFieldDesc();
    const uint64_t count = uint64_t(m_Heights.size());
    // After success the caller owns the samples and must hand the desc to
    // FreePhysicsHeightFieldSamples. An empty grid also ends in the error branch, since a count of
    // 0 yields null.
    auto* samples = static_cast<PhysicsSample*>(AllocateSamples(count));
    if (samples == nullptr)
    {
        ORVEX_REPORT(kLogModeError, m_Owner != nullptr ? m_Owner->GetInstanceID() : 0,
                     "Insufficient memory for allocating terrain physics data of %lld bytes",
                     static_cast<long long>(count * sizeof(PhysicsSample)));
        return false;
    }
    for (uint32_t i = 0; i < m_Heights.size(); ++i)
        samples[i] = {m_Heights[i], kPhysicsSampleMaterials};
    desc.rows = uint32_t(m_Width);
    desc.columns = uint32_t(m_Height);
    desc.format = kPhysicsHeightFieldFormatS16TM;
    desc.sampleCount = uint32_t(count);
    desc.sampleStride = sizeof(PhysicsSample);
    desc.samples = samples;
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = kConvexEdgeThreshold;
    desc.flags = 0;
    return true;
}

void Heightmap::FreePhysicsHeightFieldSamples(PhysicsHeightFieldDesc& desc)
{
    ReleaseSamples(desc.samples);
    // Cleared so that a second call with the same desc releases nothing.
    desc.samples = nullptr;
}

// The old field is released before the new one is built, so a failure leaves null and the next
// GetPhysicsHeightField tries again. Without a physics module nothing changes.
void Heightmap::CreatePhysicsHeightField()
{
    PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface();
    if (physics == nullptr)
        return;
    if (m_PhysicsHeightField != nullptr)
        physics->ReleaseKitObject(m_PhysicsHeightField);
    m_PhysicsHeightField = nullptr;
    PhysicsHeightFieldDesc desc;
    if (!FillPhysicsHeightFieldDesc(desc))
        return;
    m_PhysicsHeightField = physics->CreateHeightField(&desc);
    FreePhysicsHeightFieldSamples(desc);
}

// Does nothing until a field was first requested, so a terrain no one asked physics data of
// doesn't pay for it.
void Heightmap::RecreatePhysicsHeightField()
{
    if (m_PhysicsHeightField != nullptr)
        CreatePhysicsHeightField();
}

// May return null, when physics is absent or creation failed. The heightmap keeps ownership, and
// the pointer goes stale when size, resolution or thickness changes.
void* Heightmap::GetPhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightField();
    return m_PhysicsHeightField;
}

// --- loading ---------------------------------------------------------------------------

void Heightmap::CheckConsistency()
{
    // The level count is settled first because the side, sample count and patch count below are
    // computed from it.
    if (m_Levels < 1 || m_Levels > kMaxLevels)
        ResetToEmpty();
    m_Width = m_Height = SideForLevels(m_Levels);
    const uint32_t samples = uint32_t(m_Width) * uint32_t(m_Height);
    if (m_Heights.size() != samples)
    {
        m_Heights.clear_dealloc();
        m_Heights.resize_with_value(samples, int16_t(0));
    }
    const uint32_t patches = uint32_t(GetPatchCount());
    // Tables of the right size are kept as they are; otherwise they are rebuilt from the heights
    // at once, errors included.
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches)
        return;
    ResizeTables();
    UpdatePatchesInRegion(0, 0, m_Width, m_Height, false);
}

void Heightmap::ReportDamagedData(const char* path, const char* problem)
{
    ORVEX_REPORT(kLogModeError, m_Owner != nullptr ? m_Owner->GetInstanceID() : 0,
                 "Corrupt terrain data '%s' in '%s': %s; the heightmap is reset to an empty 33 x 33 one",
                 m_Owner != nullptr ? m_Owner->GetName() : "", path, problem);
    // Leaves a consistent 33 x 33 state, so the reading code can carry on after the report.
    ResetToEmpty();
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Heights, "m_Heights");
    // The sample count is odd for any valid side, so the 16-bit array ends off a four-byte
    // boundary: 1089 samples take 2178 bytes.
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    if constexpr (TransferFunction::IsReading())
    {
        // The sides always follow the levels; data that cannot be a
        // heightmap leave an empty one before anything is sized from them.
        if (m_Levels < 1 || m_Levels > kMaxLevels)
            ReportDamagedData(TerrainStoredPath(transfer), "its level count is outside 1..11");
        // After a reset above this gives 33, and the 1089 samples pass the next check, so one bad
        // level count isn't reported twice.
        m_Width = m_Height = SideForLevels(m_Levels);
        if (m_Heights.size() != uint32_t(m_Width) * uint32_t(m_Height))
            ReportDamagedData(TerrainStoredPath(transfer), "its sample count does not match its size");
        if constexpr (TransferFunction::IsMatchingReader())
            if (transfer.IsOldVersion(1))
            {
                // For version 1 data the stored tables are dropped and computed anew from the
                // heights.
                ResizeTables();
                UpdatePatchesInRegion(0, 0, m_Width, m_Height, false);
            }
    }
}
INSTANTIATE_TERRAIN_TRANSFER(Heightmap, Transfer)
