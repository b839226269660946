// One detail patch turned into the mesh of one render mode:
// DetailDatabase::CountPatchGeometry and DetailDatabase::BuildPatchMesh.
//
// The placement generator is reseeded per sample with
// (px * P + py) * 1013 + q (q the sample's index in numberOfObjects), so a
// patch's mesh depends on nothing but its own counts, the prototypes, the
// heightmap and the density. Object counts are thinned with the 8 x 8
// ordered dither in double precision.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// The standard 8 x 8 ordered-dither index matrix, row by row.
const uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// 1..64.
int32_t BayerDither(int32_t sx, int32_t sy)
{
    // Masking with 7 repeats the matrix every 8 samples in both directions, so any non-negative
    // sample index is in range. Sample (9, 2) reads row 2, column 1, which is 44, and returns 45.
    return int32_t(kBayer[sy & 7][sx & 7]) + 1;
}

// truncate((dither - 0.5) / 64 + n * d), in double.
int64_t ThinnedCount(int32_t dither, uint64_t n, float density)
{
    // The dither adds between 0.5/64 and 63.5/64 before truncation, so the fraction of n * d
    // becomes the share of samples that get one object more. With n * d = 2.5, dithers 33 to 64
    // give 3 and dithers 1 to 32 give 2. At density 1 the offset stays below one and n comes back
    // unchanged.
    return int64_t((double(dither) - 0.5) * 0.015625 + double(n) * double(density));
}

// How many objects of I vertices and J indices still fit.
uint64_t ObjectRoom(uint64_t vertices, uint64_t indices, uint64_t vertexLimit, uint64_t indexLimit, uint64_t I, uint64_t J)
{
    const uint64_t byVertices = vertices < vertexLimit ? (vertexLimit - vertices) / I : 0;
    // A prototype without triangles is limited by its vertices alone, and the division by J is
    // avoided.
    if (J == 0)
        return byVertices;
    const uint64_t byIndices = indices < indexLimit ? (indexLimit - indices) / J : 0;
    return std::min(byVertices, byIndices);
}

bool DrawsInMode(const DetailPrototype& prototype, int32_t mode)
{
    // CountPatchGeometry and BuildPatchMesh both choose layers with this test. They have to agree,
    // since the first sizes the arrays that the second fills.
    return prototype.renderMode == mode && !prototype.vertices.empty();
}

// The per-build scratch arrays: inside the object when small, else in
// temporary memory.
class PatchScratch
{
public:
    // The block is uninitialized and belongs to this object, so it must not be used after the
    // object is gone or after another call that resizes the heap array.
    uint8_t* Get(size_t bytes)
    {
        if (bytes < sizeof(m_Local))
            return m_Local;
        m_Heap.resize_uninitialized(uint32_t(bytes + 16));
        // The 16 spare bytes leave room to round the start up to a multiple of 16: an address
        // ending in 0x8 moves on by 8 bytes and the requested size still fits.
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Heap.data()) + 15) & ~uintptr_t(15));
    }

private:
    alignas(16) uint8_t m_Local[2000];
    dynamic_array<uint8_t> m_Heap{kMemTempAlloc};
};

// Rounding each size up to a multiple of 16 keeps the next array aligned when the arrays are laid
// end to end. 36 bytes take 48, and 48 stay 48.
size_t ScratchAligned(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

// Blends from the dry colour at t = 0 to the healthy one at t = 1, then clamps and rounds to
// bytes. A blend of 0.5 becomes 128. The comparisons are arranged so that NaN ends as 0 before the
// integer conversion.
ColorRGBA32 DetailObjectColor(const DetailPrototype& prototype, float t)
{
    auto byte = [t](float dry, float healthy)
    {
        const float value = dry * (1.0f - t) + healthy * t;
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        return uint8_t(clamped * 255.0f + 0.5f);
    };
    const ColorRGBAf &dry = prototype.dryColor, &healthy = prototype.healthyColor;
    return ColorRGBA32(byte(dry.r, healthy.r), byte(dry.g, healthy.g), byte(dry.b, healthy.b), byte(dry.a, healthy.a));
}

// Adding 1 to the object's channel makes 255 the exact neutral value: 256 * p >> 8 is p. An object
// channel of 127 with a prototype channel of 160 gives 128 * 160 >> 8 = 80.
ColorRGBA32 ModulateColor(const ColorRGBA32& object, const ColorRGBA32& prototype)
{
    auto channel = [](uint8_t o, uint8_t p) { return uint8_t(((uint32_t(o) + 1u) * uint32_t(p)) >> 8); };
    return ColorRGBA32(channel(object.r, prototype.r), channel(object.g, prototype.g), channel(object.b, prototype.b),
                       channel(object.a, prototype.a));
}
} // namespace

// Adds up the thinned object counts of the layers drawn in this mode and cuts them to the patch
// budgets. The result is the upper bound for what BuildPatchMesh writes, so thinning and layer
// choice must stay the same in both.
DetailDatabase::PatchGeometryCount DetailDatabase::CountPatchGeometry(const DetailPatch& patch, int32_t mode,
                                                                      float density) const
{
    PatchGeometryCount count;
    const int32_t S = m_PatchSamples;
    const uint32_t blockSize = uint32_t(S) * uint32_t(S);
    for (uint32_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const uint32_t layer = patch.layerIndices[k];
        if (layer >= m_DetailPrototypes.size() || !DrawsInMode(m_DetailPrototypes[layer], mode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const uint64_t I = prototype.vertices.size(), J = prototype.triangles.size();
        // The counts hold one S x S block per entry of layerIndices, in that order. The block is
        // found by the position k, not by the prototype number: with S = 16, the second entry
        // starts at byte 256.
        const uint8_t* counts = patch.numberOfObjects.data() + size_t(k) * blockSize;
        uint64_t sum = 0;
        for (int32_t sy = 0; sy < S; ++sy)
            for (int32_t sx = 0; sx < S; ++sx)
                if (const uint8_t n = counts[sx + S * sy])
                    sum += uint64_t(std::max<int64_t>(0, ThinnedCount(BayerDither(sx, sy), n, density)));
        // The room is what earlier layers left over, so when a patch is too full the later layers
        // in layerIndices lose objects first.
        const uint64_t room = ObjectRoom(count.vertices, count.indices, kPatchVertexBudget, kPatchIndexBudget, I, J);
        if (sum > room)
        {
            ORVEX_REPORT(kLogModeWarning, OwnerID(),
                         "The combined number of detail object vertices in one single patch is exceeding the limit "
                         "(65k). Try decreasing detail density or detail resolution per patch.");
            sum = room;
        }
        count.vertices += uint32_t(sum * I);
        count.indices += sum * J;
    }
    return count;
}

// Returns a new mesh that the caller must destroy, or null when the patch is outside the grid,
// there is no owner, or nothing is drawn in this mode. The prototypes' geometry must be set up
// beforehand, because empty prototypes are skipped. The member generator m_Random is reseeded on
// the way.
Mesh* DetailDatabase::BuildPatchMesh(int32_t px, int32_t py, const Vector3f& terrainSize, int32_t mode, float density)
{
    const int32_t P = m_PatchCount, S = m_PatchSamples;
    if (px < 0 || py < 0 || px >= P || py >= P || m_Owner == nullptr)
        return nullptr;
    const DetailPatch& patch = m_Patches[uint32_t(px + py * P)];
    const PatchGeometryCount count = CountPatchGeometry(patch, mode, density);
    if (count.vertices == 0 || count.indices == 0)
        return nullptr;
    Mesh* mesh = CreateMeshObject(0, kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->SetHideFlags(kHideAndDontSave);

    const bool billboard = mode == kDetailGrassBillboard;
    const size_t V = count.vertices, N = size_t(count.indices);
    // The order of the sizes must match the order of the take calls below. Tangents are stored for
    // billboards only and take no space in the other modes.
    const size_t sizes[7] = {ScratchAligned(V * sizeof(Vector3f)), ScratchAligned(V * sizeof(Vector2f)), ScratchAligned(V * sizeof(Vector2f)),
                             ScratchAligned(V * sizeof(ColorRGBA32)), ScratchAligned(V * sizeof(Vector3f)),
                             ScratchAligned(N * sizeof(uint16_t)), billboard ? ScratchAligned(V * sizeof(Vector4f)) : 0};
    size_t total = 0;
    for (size_t size : sizes)
        total += size;
    PatchScratch scratch;
    uint8_t* at = scratch.Get(total);
    auto take = [&at](size_t bytes)
    {
        uint8_t* block = at;
        at += bytes;
        return block;
    };
    auto* positions = reinterpret_cast<Vector3f*>(take(sizes[0]));
    auto* uvs = reinterpret_cast<Vector2f*>(take(sizes[1]));
    auto* uvs2 = reinterpret_cast<Vector2f*>(take(sizes[2]));
    auto* colors = reinterpret_cast<ColorRGBA32*>(take(sizes[3]));
    auto* normals = reinterpret_cast<Vector3f*>(take(sizes[4]));
    auto* indices = reinterpret_cast<uint16_t*>(take(sizes[5]));
    auto* tangents = billboard ? reinterpret_cast<Vector4f*>(take(sizes[6])) : nullptr;

    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const uint32_t blockSize = uint32_t(S) * uint32_t(S);
    const float PS = float(P) * float(S), invPS = 1.0f / PS;
    // v and n count the vertices and indices written so far. They are also where the next object
    // starts, and v is the offset added to its triangle indices.
    size_t v = 0, n = 0;
    float hwMax = 0.0f, hMax = 0.0f;
    for (uint32_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const uint32_t layer = patch.layerIndices[k];
        if (layer >= m_DetailPrototypes.size() || !DrawsInMode(m_DetailPrototypes[layer], mode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const uint32_t I = prototype.vertices.size(), J = prototype.triangles.size();
        // A prototype whose normals are not one per vertex (the quad has
        // none) gives its turned objects the up vector.
        const bool ownNormals = prototype.normals.size() == I;
        const uint8_t* counts = patch.numberOfObjects.data() + size_t(k) * blockSize;
        for (int32_t sy = 0; sy < S; ++sy)
            for (int32_t sx = 0; sx < S; ++sx)
            {
                const uint8_t stored = counts[sx + S * sy];
                if (stored == 0)
                    continue;
                const uint32_t q = k * blockSize + uint32_t(sy * S + sx);
                // Reseeding for each sample keeps an edit local: changing one sample's count
                // leaves the random numbers of the others alone. With P = 4, patch (1, 2) and q =
                // 5 the seed is (4 + 2) * 1013 + 5 = 6083.
                m_Random.SetSeed((uint32_t(px) * uint32_t(P) + uint32_t(py)) * 1013u + q);
                const uint64_t room = ObjectRoom(v, n, kPatchVertexBudget, kPatchIndexBudget, I, J);
                // Never past the arrays as counted (a cut layer counts its
                // budget once, the placement sample by sample).
                const int64_t objects =
                    std::min<int64_t>(ThinnedCount(BayerDither(sx, sy), std::min<uint64_t>(stored, room), density),
                                      int64_t(ObjectRoom(v, n, V, N, I, J)));
                for (int64_t o = 0; o < objects; ++o)
                {
                    // The order of the draws is part of the result: first x, then z, then the turn
                    // for objects that are not billboards. Adding or moving a draw would shift the
                    // objects that follow in the sample.
                    const float r1 = m_Random.GetFloat();
                    const float r2 = m_Random.GetFloat();
                    // The sample's corner plus a random step inside the sample, as a fraction of
                    // the terrain. With P = 4, S = 8, px = 1 and sx = 3, nx starts at 3/32 + 1/4 =
                    // 0.34375 and spans 1/32.
                    const float nx = (float(sx) / PS + float(px) / float(P)) + r1 * invPS;
                    const float nz = (float(sy) / PS + float(py) / float(P)) + r2 * invPS;
                    const Vector3f p(terrainSize.x * nx, heightmap.GetInterpolatedHeight(nx, nz), terrainSize.z * nz);
                    // One noise value drives both colour and size, so the larger objects are also
                    // the healthier coloured ones, and neighbours vary smoothly together.
                    const float t = PerlinNoiseNormalized(p.x * prototype.noiseSpread, p.z * prototype.noiseSpread);
                    const ColorRGBA32 color = DetailObjectColor(prototype, t);
                    if (billboard)
                    {
                        // Half the blended width, because the corners lie on both sides of the
                        // centre. Widths 1 to 2 with t = 0.5 give 0.75, half of 1.5.
                        const float hw = t * (prototype.maxWidth - prototype.minWidth) * 0.5f + prototype.minWidth * 0.5f;
                        const float h = t * (prototype.maxHeight - prototype.minHeight) + prototype.minHeight;
                        hwMax = std::max(hwMax, hw);
                        hMax = std::max(hMax, h);
                        const Vector3f up = heightmap.GetInterpolatedNormal(nx, nz);
                        // All of a billboard's vertices share the point p, and the corner offset
                        // travels in the tangent, so the triangles have no area until that offset
                        // is applied. The corner order matches kQuadVertices: bottom left, top
                        // left, top right, bottom right.
                        const Vector4f corners[4] = {{-hw, 0.0f, 0.0f, 0.0f}, {-hw, h, 0.0f, 0.0f},
                                                     {hw, h, 0.0f, 0.0f}, {hw, 0.0f, 0.0f, 0.0f}};
                        for (uint32_t i = 0; i < I; ++i)
                        {
                            positions[v + i] = p;
                            tangents[v + i] = corners[i & 3];
                            normals[v + i] = up;
                        }
                    }
                    else
                    {
                        const float r3 = m_Random.GetFloat();
                        const float angle = r3 * 6.283185f;
                        const Quaternionf rotation(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
                        // This is the full width, unlike the billboard's half width, since the
                        // quad prototype already spans -0.5 to 0.5.
                        const float w = prototype.maxWidth * t + prototype.minWidth * (1.0f - t);
                        const float h = prototype.maxHeight * t + prototype.minHeight * (1.0f - t);
                        Matrix4x4f matrix;
                        matrix.SetTRS(p, rotation, Vector3f(w, h, w));
                        const bool grass = mode == kDetailGrass;
                        const Vector3f up = grass ? heightmap.GetInterpolatedNormal(nx, nz) : Vector3f(0.0f, 1.0f, 0.0f);
                        for (uint32_t i = 0; i < I; ++i)
                        {
                            positions[v + i] = matrix.MultiplyPoint3(prototype.vertices[i]);
                            normals[v + i] = !grass && ownNormals ? RotateVectorByQuat(rotation, prototype.normals[i])
                                                                  : up;
                        }
                    }
                    for (uint32_t i = 0; i < I; ++i)
                    {
                        uvs[v + i] = prototype.uvs.size() == I ? prototype.uvs[i] : Vector2f(0.0f, 0.0f);
                        // White stands in when the colours are not one per vertex. ModulateColor
                        // with 255 returns the object's own channel unchanged.
                        colors[v + i] = ModulateColor(color, prototype.colors.size() == I ? prototype.colors[i]
                                                                                      : ColorRGBA32(255, 255, 255, 255));
                        uvs2[v + i] = Vector2f(nx, nz);
                    }
                    for (uint32_t j = 0; j < J; ++j)
                        indices[n + j] = uint16_t(prototype.triangles[j] + v);
                    v += I;
                    n += J;
                }
            }
    }

    // The mesh object already exists here, so it has to be destroyed and not just dropped when no
    // object was placed.
    if (v == 0)
    {
        DestroyAndFreeObject(mesh);
        return nullptr;
    }
    mesh->Clear(false);
    mesh->SetVertices(positions, uint32_t(v));
    mesh->SetNormals(normals, uint32_t(v));
    mesh->SetColors32(colors, uint32_t(v));
    mesh->SetUV(0, &uvs[0].x, 2, uint32_t(v));
    mesh->SetUV(1, &uvs2[0].x, 2, uint32_t(v));
    if (billboard)
        mesh->SetTangents(tangents, uint32_t(v));
    mesh->SetIndicesForSubMesh16(indices, uint32_t(n), -1, kPrimitiveTriangles, false);
    mesh->MarkDataDirty(true, true);
    mesh->RecalculateBounds();
    // The computed bounds cover only the base points of billboards. They grow by the tallest
    // height, and sideways by the larger of height and half width, because a tilted up axis can
    // lean the full height over. With hMax = 2 and hwMax = 0.5 the centre rises by 1, and the
    // extents grow by 2, 1 and 2.
    if (billboard)
    {
        const float m = std::max(hwMax, hMax);
        AABB bounds = mesh->GetBounds();
        bounds.m_Center.y += hMax * 0.5f;
        bounds.m_Extent += Vector3f(m, hMax * 0.5f, m);
        mesh->SetBounds(bounds);
    }
    return mesh;
}
