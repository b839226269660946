#pragma once

// The detail objects of a terrain (grass, flowers, small meshes): a square
// grid of m_PatchCount² patches, each holding per detail layer present an
// S x S map of object counts (S = m_PatchSamples, one byte per sample; the
// count of sample (x, y) of layer slot k at x + S * (y + k * S)), the
// layers' prototypes, the waving-grass settings, the placement generator's
// state and the loading side's atlas inputs. The terrain's tree database
// travels in its stream.
//
// Stored form "DetailDatabase", version 2: "m_Patches", "m_DetailPrototypes"
// (each "DetailPrototype" version 2; a version-1 prototype reads
// usePrototypeMesh 1 when its "prototype" reference resolves), "m_PatchCount",
// "m_PatchSamples", "m_RandomRotations", "WavingGrassTint",
// "m_WavingGrassStrength", "m_WavingGrassAmount", "m_WavingGrassSpeed", the
// tree fields, "m_PreloadTextureAtlasData". Stored data are game data: a
// patch array that is not m_PatchCount² long leaves no details (patch count
// 0), a patch whose counts are not its layers x S² drops its layers, and
// m_PatchSamples is kept inside 1..1000 (each with one error naming the
// asset and its file).
//
// Density operations take rectangles in detail samples over the whole
// terrain (0 .. m_PatchCount * S - 1 on each axis) and maps of width x
// height ints, row after row; the patches a rectangle touches are its
// "patch window" (PatchWindow).
//
// The prototype refresh (Details/DetailPrototypeGeometry.cpp) gives every
// prototype its source geometry (a texture prototype the fixed quad, a mesh
// prototype its prefab's mesh; one that cannot be had none) and packs the
// prototype textures into the atlas (hide flags 61, clamped, at most 2048 on
// a side), whose rectangles the texture coordinates are mapped into. The
// loading side may pack the atlas from m_PreloadTextureAtlasData (one
// texture per prototype, in prototype order; another length, a texture that
// does not resolve or a failed packing leave the packing to the main
// thread); the refresh then adopts it. A packing that fails keeps the old
// atlas and gives every prototype the empty rectangle.
//
// Patch meshes (Details/DetailPatchMesh.cpp): one mesh per patch and render
// mode, every object placed by the generator reseeded per sample, thinned
// by the 8 x 8 ordered dither, at most 65000 vertices and 390000 indices.
//
// Threading: main thread; the loading side marks prototypes dirty and runs
// SetupPreloadedAtlas, which touches only the atlas it makes.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class GameObject;
class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;

enum DetailRenderMode : int32_t
{
    kDetailGrassBillboard = 0,
    kDetailVertexLit = 1,
    kDetailGrass = 2,
};

struct DetailPatch
{
    // Kept as stored.
    AABB bounds;
    // Not stored: a count changed since the last ResetDirtyDetails.
    bool dirty = false;
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int32_t renderMode = kDetailGrass;
    int32_t usePrototypeMesh = 0;

    // Not stored: the source geometry of one copy (the refresh's), the
    // texture coordinates already inside the prototype's atlas rectangle.
    dynamic_array<Vector3f> vertices{kMemTerrain};
    dynamic_array<Vector3f> normals{kMemTerrain};
    dynamic_array<Vector2f> uvs{kMemTerrain};
    dynamic_array<ColorRGBA32> colors{kMemTerrain};
    dynamic_array<uint16_t> triangles{kMemTerrain};

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    // The most detail samples per patch side (the scripts' limit too).
    static constexpr int32_t kMaxPatchSamples = 1000;

    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The patches a rectangle touches, with each one's local sample range.
    struct PatchRange
    {
        int32_t patchX, patchY;
        int32_t startX, endX; // local samples [startX, endX)
        int32_t startY, endY;
    };
    // Calls visit(const PatchRange&) for each patch of the window whose
    // local range is not empty, row by row.
    template<class Visit>
    void PatchWindow(int32_t xBase, int32_t yBase, int32_t width, int32_t height, Visit&& visit) const;

    // Discards every patch and makes patchCount² empty ones (no notice).
    void SetDetailResolution(int32_t patchCount, int32_t samplesPerPatch);
    // Writes the map (clamped to 0..255) into `layer`'s counts, drops slots
    // that became all zero, notifies the users 16 and clears the dirty
    // marks.
    void SetLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* map);
    // Copies `layer`'s counts out; cells of patches without it are left.
    void GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* map) const;
    // How many distinct layers the touched patches hold; their indices in
    // increasing order into `out` when given.
    int32_t GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t* out) const;
    void ResetDirtyDetails();
    // Removes slots of layers past the prototypes, one "Detail removed:
    // invalid detail layer %d" per index, ascending.
    void ValidateDetails();
    // Replaces the prototypes, refreshes them and notifies the users 8.
    void SetDetailPrototypes(const DetailPrototype* prototypes, int32_t count);
    // Prototypes are removed in the editor only: logs and changes nothing.
    void RemoveDetailPrototype(int32_t index);
    // Every prototype's geometry and the atlas, then prototypes-dirty clear.
    void RefreshPrototypes();
    // Fills each prototype's geometry and its texture slot (`slots`: one per
    // prototype; null for none); a prototype that fails has none.
    void SetupPrototypes(Texture2D** slots);
    // The loading side's steps.
    void SetDetailPrototypesDirty() { m_PrototypesDirty = true; }
    void SetupPreloadedAtlas();

    // The most vertices and indices of one patch mesh.
    static constexpr uint32_t kPatchVertexBudget = 65000;
    static constexpr uint64_t kPatchIndexBudget = 390000;
    struct PatchGeometryCount
    {
        uint32_t vertices = 0;
        uint64_t indices = 0;
    };
    // What the patch's mesh of `mode` at `density` needs, each layer cut at
    // the budget with one warning.
    PatchGeometryCount CountPatchGeometry(const DetailPatch& patch, int32_t mode, float density) const;
    // A new mesh (hide flags 61, the caller's to destroy) of patch (px, py)
    // for `mode`, or null when it has no objects of that mode.
    Mesh* BuildPatchMesh(int32_t px, int32_t py, const Vector3f& terrainSize, int32_t mode, float density);
    bool IsPrototypesDirty() const { return m_PrototypesDirty; }

    int32_t GetPatchCount() const { return m_PatchCount; }
    int32_t GetPatchSamples() const { return m_PatchSamples; }
    int32_t GetResolution() const { return m_PatchCount * m_PatchSamples; }
    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    dynamic_array<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    dynamic_array<DetailPatch>& GetPatches() { return m_Patches; }
    const dynamic_array<Vector3f>& GetRandomRotations() const { return m_RandomRotations; }
    const dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() const { return m_PreloadTextureAtlasData; }
    void SetPreloadTextureAtlasData(const PPtr<Texture2D>* textures, int32_t count);
    // The loading side's rectangles, until the refresh applies them.
    const dynamic_array<Rectf>& GetPreloadRects() const { return m_PreloadRects; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }
    Random& GetRandom() { return m_Random; }
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    void DestroyAtlasTexture();

private:
    void ReportDamagedData(const char* path, const char* problem);
    void MapTextureCoordinates(const Rectf* rects, uint32_t count);
    bool AdoptPreloadedAtlas();
    int32_t OwnerID() const;

    bool m_PrototypesDirty = true;
    dynamic_array<DetailPatch> m_Patches{kMemTerrain};
    dynamic_array<DetailPrototype> m_DetailPrototypes{kMemTerrain};
    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    dynamic_array<Vector3f> m_RandomRotations{kMemTerrain};
    Texture2D* m_AtlasTexture = nullptr;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    // The placement generator's state (Random seeded with 0).
    Random m_Random{0};
    dynamic_array<PPtr<Texture2D>> m_PreloadTextureAtlasData{kMemTerrain};
    dynamic_array<Rectf> m_PreloadRects{kMemTerrain};
};

template<class Visit>
void DetailDatabase::PatchWindow(int32_t xBase, int32_t yBase, int32_t width, int32_t height, Visit&& visit) const
{
    const int32_t count = m_PatchCount, samples = m_PatchSamples;
    if (count <= 0 || samples <= 0)
        return;
    auto clamp = [](int64_t value, int64_t low, int64_t high)
    { return int32_t(value < low ? low : (value > high ? high : value)); };
    const int32_t firstX = clamp(xBase / samples, 0, count - 1),
                  lastX = clamp((int64_t(xBase) + width) / samples, 0, count - 1);
    const int32_t firstY = clamp(yBase / samples, 0, count - 1),
                  lastY = clamp((int64_t(yBase) + height) / samples, 0, count - 1);
    for (int32_t py = firstY; py <= lastY; ++py)
        for (int32_t px = firstX; px <= lastX; ++px)
        {
            PatchRange range;
            range.patchX = px;
            range.patchY = py;
            range.startX = clamp(int64_t(xBase) - int64_t(px) * samples, 0, samples - 1);
            range.endX = clamp(int64_t(xBase) + width - int64_t(px) * samples, 0, samples);
            range.startY = clamp(int64_t(yBase) - int64_t(py) * samples, 0, samples - 1);
            range.endY = clamp(int64_t(yBase) + height - int64_t(py) * samples, 0, samples);
            if (range.startX < range.endX && range.startY < range.endY)
                visit(range);
        }
}
