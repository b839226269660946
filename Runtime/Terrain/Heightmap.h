#pragma once

// The height field of a terrain (stored inside TerrainData as
// "m_Heightmap"): a square grid of 16-bit samples 0..32766 (value / 32766
// is the normalised height, times the scale's y the world height), with the
// world scale, two per-patch tables for the level-of-detail quad tree, the
// physics height field and the list of terrain colliders built on it.
//
// Addressing: sample (x, y) is element x * m_Height + y (x major); x runs
// along world x, y along world z. The sides are 16 * 2^m_Levels + 1 once a
// resolution was set. A patch is 16 x 16 cells at its level: at level l the
// step is 2^l and there are 2^(m_Levels - l) patches per side, level
// m_Levels being the single root patch. Both tables hold every level, finest
// first, each level row by row in y with x fastest (GetPatchIndex): the
// precomputed error (normalised, 0 at level 0, +infinity while a delayed
// edit left it uncomputed) and the patch's minimum and maximum (two floats,
// normalised).
//
// Stored form "Heightmap", version 2: "m_Heights" (aligned),
// "m_PrecomputedError", "m_MinMaxPatchHeights", "m_Width", "m_Height",
// "m_Thickness", "m_Levels", "m_Scale". The converting read of version 1
// recomputes every patch. Stored data are game data: levels outside 1..11 or
// a sample count other than the sides' product reset the heightmap to an
// empty 33 x 33 one (one error naming the asset and its file), and the
// sides are always recomputed from the levels.
//
// Physics: the height field is a kit object of the 3D physics module, made
// and released through its query slot (PhysicsQueryModuleInterface) from a
// PhysicsHeightFieldDesc; with the slot empty none is made. Its samples
// carry 0x0080 in their second 16 bits (the tessellation bit), so the kit
// splits every cell along (x, y)-(x + 1, y + 1), the diagonal of
// GetInterpolatedHeight's two triangles.
//
// Colliders: a terrain collider links its HeightmapColliderLink while it has
// a shape on the height field; the setters that change the shape walk the
// list (RebuildShape), in-place sample edits tell it HeightsModified. The
// heightmap unlinks every node when destroyed and tells nobody.
//
// Threading: main thread; the stored form is read on the loading thread.
//
// Where the terrain's pieces live: the asset and its change flags
// TerrainData.h; splat layers, alphamaps and the base map SplatDatabase.h;
// trees TreeDatabase.h; details DetailDatabase.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/List.h"

class TerrainData;
struct PhysicsHeightFieldDesc;

// A terrain collider's membership of a heightmap's collider list.
class HeightmapColliderLink
{
public:
    HeightmapColliderLink() : m_HeightmapNode(this) {}
    virtual ~HeightmapColliderLink() = default;
    HeightmapColliderLink(const HeightmapColliderLink&) = delete;
    HeightmapColliderLink& operator=(const HeightmapColliderLink&) = delete;

    // The height field, size or thickness changed: make the shape anew.
    virtual void RebuildShape() = 0;
    // Samples of the existing height field were changed in place.
    virtual void HeightsModified() = 0;

    ListNode<HeightmapColliderLink>& GetHeightmapNode() { return m_HeightmapNode; }
    bool IsLinkedToHeightmap() const { return m_HeightmapNode.IsInList(); }

private:
    ListNode<HeightmapColliderLink> m_HeightmapNode;
};

// The terrains next to one for rendering (each may be missing): lookups past
// an edge continue in the neighbour's heightmap.
struct HeightmapNeighbours
{
    const TerrainData* top = nullptr;
    const TerrainData* right = nullptr;
    const TerrainData* bottom = nullptr;
    const TerrainData* left = nullptr;
};

class Heightmap
{
public:
    static constexpr int32_t kMaxLevels = 11;
    static constexpr int32_t kPatchCells = 16;
    static constexpr float kMaxHeightValue = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetOwner() const { return m_Owner; }

    // --- size ---
    // Sides 16 * 2^levels + 1 with levels = max(1, log2(NextPowerOfTwo(
    // resolution / 17))), at most 11; every sample and table entry zero; the
    // height field re-created, every collider rebuilt, the owner told 1.
    void SetResolution(int32_t resolution);
    // What SetResolution would make of `size`; changes nothing.
    static int32_t GetAdjustedSize(int32_t size);
    // Scale from the world size; re-creates, rebuilds and notifies 1.
    void SetSize(const Vector3f& size);
    Vector3f GetSize() const;
    const Vector3f& GetScale() const { return m_Scale; }
    float GetThickness() const { return m_Thickness; }
    // An equal value changes nothing; otherwise re-creates and rebuilds (the
    // owner is not told).
    void SetThickness(float thickness);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetLevels() const { return m_Levels; }

    // --- samples ---
    // The raw sample at (x, y), each index clamped into the grid.
    int32_t GetRawHeight(int32_t x, int32_t y) const;
    // The sample in world units (scale.y / 32766), indices clamped.
    float GetHeight(int32_t x, int32_t y) const;
    // out[j * width + i] = sample(xBase + i, yBase + j) / 32766; a linear
    // index past the samples reads the last one.
    void GetHeights(int32_t xBase, int32_t yBase, int32_t width, int32_t height, float* out) const;
    // Writes normalised heights (heights[j * width + i] to sample (xBase +
    // i, yBase + j), rounded, clamped to 0..32766, the linear index clamped
    // into the samples), changes the height field's samples in place (or
    // re-creates it when its temporary copy cannot be had) and tells the
    // colliders, updates the touched patches (errors left +infinity with
    // `delayLOD`) and notifies the owner 4 with `delayLOD`, else 1.
    void SetHeights(int32_t xBase, int32_t yBase, int32_t width, int32_t height, const float* heights, bool delayLOD);
    const dynamic_array<int16_t>& GetSamples() const { return m_Heights; }

    // --- queries (u, v normalised over the whole grid) ---
    // World height over the cell's triangle: (x0,y0), (x1,y0), (x1,y1) when
    // the x fraction exceeds the y fraction, else (x0,y0), (x0,y1), (x1,y1).
    float GetInterpolatedHeight(float u, float v) const;
    // The same at a grid position (fx, fy) inside [0, width - 1] x
    // [0, height - 1]: the per-query path of height sampling, inline.
    float GetInterpolatedHeightAtGrid(float fx, float fy) const;
    // Sobel normal (-dx, 8, -dz), normalised, over clamped neighbours.
    Vector3f ComputeNormalAtSample(int32_t x, int32_t y) const;
    // The four sample normals around (u, v) blended bilinearly; a zero
    // blend stays zero.
    Vector3f GetInterpolatedNormal(float u, float v) const;
    // Degrees between the interpolated normal and up.
    float GetSteepness(float u, float v) const;

    // --- patches ---
    int32_t GetPatchIndex(int32_t x, int32_t y, int32_t level) const;
    int32_t GetPatchCount() const { return GetPatchIndex(0, 0, m_Levels) + 1; }
    // Terrain-space box of a patch; a half height below 0.0001 is raised to
    // it.
    AABB GetPatchBounds(int32_t x, int32_t y, int32_t level) const;
    float GetPatchError(int32_t x, int32_t y, int32_t level) const;
    // The largest error of the patch's samples against the per-cell bilinear
    // prediction from its coarse corners, normalised (0 at level 0).
    float ComputePatchError(int32_t x, int32_t y, int32_t level) const;
    void UpdatePatchMinMax(int32_t x, int32_t y, int32_t level);
    // Every patch, finest level first, whose extended span [16 * 2^l * p,
    // 16 * 2^l * p + 17 * 2^l] meets [x, x + width] and [y, y + height]
    // (inclusive): its error (+infinity with `delayLOD`) and its minimum and
    // maximum.
    void UpdatePatchesInRegion(int32_t x, int32_t y, int32_t width, int32_t height, bool delayLOD);
    // Computes every +infinity error (with its minimum and maximum), finest
    // level first, listing the patch indices in `changed` (cleared first).
    void RecomputeInvalidPatches(dynamic_array<int32_t>& changed);
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

    // --- rendering across neighbouring terrains ---
    // The sample in world units, past an edge in the neighbour's heightmap
    // (scaled by the neighbour's own scale.y); clamped into whichever
    // heightmap is chosen.
    float GetHeightRespectingNeighbors(int32_t x, int32_t y, const HeightmapNeighbours* neighbours) const;
    Vector3f ComputeNormalRespectingNeighbors(int32_t x, int32_t y, const HeightmapNeighbours* neighbours) const;
    // The 17 x 17 vertices of a patch (vertex i * 17 + j for sample column i,
    // row j) into three caller streams with byte strides: positions in
    // terrain space, neighbour-aware normals, uv over the whole grid.
    void FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                           Vector2f* uvs, size_t uvStride, int32_t patchX, int32_t patchY, int32_t level,
                           const HeightmapNeighbours* neighbours) const;

    // --- physics ---
    // The description of the whole grid (samples in storage order); false
    // with "Insufficient memory for allocating terrain physics data of %lld
    // bytes" when the samples cannot be had. Free them with
    // FreePhysicsHeightFieldSamples.
    bool FillPhysicsHeightFieldDesc(PhysicsHeightFieldDesc& desc) const;
    static void FreePhysicsHeightFieldSamples(PhysicsHeightFieldDesc& desc);
    // Nothing without the physics module; otherwise the old field released
    // and a new one made (null when the description fails).
    void CreatePhysicsHeightField();
    // CreatePhysicsHeightField, only when a field exists.
    void RecreatePhysicsHeightField();
    // Made on first use.
    void* GetPhysicsHeightField();
    void* PeekPhysicsHeightField() const { return m_PhysicsHeightField; }

    // --- colliders ---
    // At the front, so a collider that rebuilds inside RebuildColliderShapes
    // (unlinking and linking itself again) is not visited twice.
    void AddCollider(HeightmapColliderLink& link) { m_Colliders.push_front(link.GetHeightmapNode()); }
    void RemoveCollider(HeightmapColliderLink& link) { link.GetHeightmapNode().RemoveFromList(); }
    size_t GetColliderCount() const { return m_Colliders.size(); }
    void RebuildColliderShapes();

    // --- loading ---
    // Sides from the levels; zeros for a sample count that differs; tables
    // of the wrong size re-sized and every patch recomputed.
    void CheckConsistency();
    // Levels 1, 33 x 33 zero samples, flat tables.
    void ResetToEmpty();

    // The temporary physics samples are allocated through this (null restores
    // the engine's temporary allocator); a refusing one shows the failure
    // paths.
    struct SampleAllocator
    {
        void* (*allocate)(size_t bytes) = nullptr;
        void (*release)(void* block) = nullptr;
    };
    static void SetPhysicsSampleAllocator(const SampleAllocator* allocator);

private:
    void ResizeTables();
    void ReportDamagedData(const char* path, const char* problem);
    void NotifyOwner(int32_t flags);

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    List<HeightmapColliderLink> m_Colliders;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    void* m_PhysicsHeightField = nullptr;
};

inline float Heightmap::GetInterpolatedHeightAtGrid(float fx, float fy) const
{
    if (m_Heights.empty())
        return 0.0f;
    // Only the +1 neighbours clamp.
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const float a = fx - float(x0), b = fy - float(y0);
    const int32_t nextX = x0 < m_Width - 1 ? m_Height : 0, nextY = y0 < m_Height - 1 ? 1 : 0;
    const int16_t* at = m_Heights.data() + size_t(x0) * size_t(m_Height) + size_t(y0);
    // Over (x0,y0), (x1,y0), (x1,y1) when a > b, else (x0,y0), (x0,y1),
    // (x1,y1): the barycentric weights are 1 - hi, hi - lo and lo of the two
    // fractions' larger and smaller. The middle corner is chosen by its
    // offset, without a branch: over scattered queries either half is as
    // likely, and a mispredicted branch would stall the sample reads.
    const int32_t xFirst = int32_t(a > b);
    const int32_t middleStep = nextY + (nextX - nextY) * xFirst;
    const float hi = std::max(a, b), lo = std::min(a, b);
    const float k = m_Scale.y / kMaxHeightValue;
    const float h00 = float(at[0]) * k;
    const float middle = float(at[middleStep]) * k;
    const float h11 = float(at[nextX + nextY]) * k;
    return h00 * (1.0f - hi) + middle * (hi - lo) + h11 * lo;
}
