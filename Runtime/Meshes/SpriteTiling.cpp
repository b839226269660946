/*
 * Turns a sprite and a requested size into vertices and indices, in two steps: the calling thread
 * sizes the buffers, then a job fills them. The entry point converts the sprite to world units,
 * cuts it into slices, counts the quads and resizes the target mesh; the job then derives the same
 * tile layout from the slices and writes four vertices and six indices per tile. Everything the
 * job needs is copied into one heap record, so the target mesh is the one object both sides touch.
 * The entry's reference on that mesh passes to the job, or is dropped by the entry itself when it
 * writes the fallback quad.
 */
#include "Runtime/Meshes/SpriteTiling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"

namespace
{
// Both limits are compared with a strict less-than. Quads come in fours, so the largest mesh
// accepted has 65532 vertices, its highest index is 65531, and every index fits in uint16_t. That
// mesh needs 98298 indices, so the vertex limit is reached first.
constexpr uint64_t kMaxTiledVertices = 65535;
constexpr uint64_t kMaxTiledIndices = 0x2FFFD;

// Self-contained input of the fill job. The slices are held by value and no pointer to the sprite
// is kept, so the job does not read the sprite. The record carries one reference on the target,
// which the job releases.
struct TiledSpriteJobData
{
    Vector4f outerUV;
    float threshold = 0.0f;
    Vector2f spriteSize;
    SharedMeshData* target = nullptr;
    int32_t drawMode = 0;
    int32_t sliceCount = 0;
    bool adaptive = false;
    SpriteSlice slices[9];
};

// Whole tiles per axis of adaptive tiling.
float AdaptiveCount(float ratio, float threshold, float sourceSize)
{
    // The part left over after the whole tiles is compared with the threshold times the source
    // size. With threshold 0.5 and source size 1, a ratio of 2.6 gives 3 tiles because 0.5 < 0.6;
    // with source size 2 the limit is 1.0 and it gives 2. The minimum of 1 keeps a slice smaller
    // than its source visible and keeps the later division by the count away from zero.
    const float whole = std::floor(ratio);
    const float n = threshold * sourceSize < ratio - whole ? whole + 1.0f : whole;
    return std::max(1.0f, n);
}

// ceil of a ratio as a count, clamped in double so that a huge size
// saturates instead of overflowing the conversion.
uint64_t CountOf(double value)
{
    // Written as a negated comparison so that NaN also gives 0, along with zero and negative
    // values; converting NaN to an integer would be undefined.
    if (!(value > 0.0))
        return 0;
    return uint64_t(std::min(std::ceil(value), 4294967295.0));
}

// Two counts of up to 2^32 - 1 still multiply within 64 bits, but the further factor of 4 or 6 may
// not. The division tests for this before multiplying, and the check for zero protects the
// division.
uint64_t SaturatedMultiply(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

// Both channels must already exist and the index must lie below the vertex count, so ResizeTarget
// has to run first. The values are copied as raw bytes: three floats of position with z at 0, then
// two floats of texture coordinate.
void WriteVertex(SharedMeshData& data, uint32_t index, float x, float y, float u, float v)
{
    const Vector3f position(x, y, 0.0f);
    std::memcpy(data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, index).address, &position,
                sizeof(position));
    const float uv[2] = {u, v};
    std::memcpy(data.m_VertexData.GetChannelDataPointer(kVertexChannelTexCoord0, index).address, uv, sizeof(uv));
}

// Leaves the mesh with exactly the two channels WriteVertex fills, whatever it held before:
// missing ones are requested and extra ones dropped. Indices take two bytes each and start
// uninitialized, so the code that fills the mesh has to write them.
void ResizeTarget(SharedMeshData& data, uint32_t vertexCount, uint32_t indexCount)
{
    const uint32_t wanted = (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0);
    const uint32_t current = data.m_VertexData.GetChannelMask();
    data.m_VertexData.Resize(vertexCount, wanted & ~current, current & ~wanted, kVertexStreamsSingle,
                             kDefaultChannelFormats);
    data.m_IndexBuffer.resize_uninitialized(indexCount * 2);
}

void SetSingleSubMesh(SharedMeshData& data, uint32_t indexCount, uint32_t vertexCount)
{
    // The target may still hold submeshes from an earlier mesh, so they go first. Fields not set
    // here keep the defaults of SubMesh.
    data.m_SubMeshes.clear();
    SubMesh& submesh = data.m_SubMeshes.emplace_back();
    submesh.indexCount = indexCount;
    submesh.topology = kPrimitiveTriangles;
    submesh.vertexCount = vertexCount;
}

void GenerateTiledSpriteQuads(const TiledSpriteJobData& job)
{
    SharedMeshData& data = *job.target;
    // The buffer sizes serve as the limits for writing; the job never resizes, because the entry
    // has done so before scheduling.
    const uint32_t vertexCapacity = data.m_VertexData.GetVertexCount();
    const uint32_t indexCapacity = data.m_IndexBuffer.size() / 2;
    uint16_t* indices = reinterpret_cast<uint16_t*>(data.m_IndexBuffer.data());
    const Vector4f& uv = job.outerUV;
    uint32_t vertices = 0, written = 0;
    for (int32_t s = 0; s < job.sliceCount; ++s)
    {
        const SpriteSlice& slice = job.slices[s];
        const SpriteSliceTileLayout layout = GetSliceTileLayout(slice, job.drawMode, job.adaptive, job.threshold);
        const double tiles = double(layout.counts.x) * double(layout.counts.y);
        if (tiles * 4.0 + vertices > vertexCapacity || tiles * 6.0 + written > indexCapacity)
        {
            ORVEX_ERROR("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int32_t(vertexCapacity),
                        int32_t(indexCapacity), int32_t(std::min(tiles * 4.0 + vertices, 2147483647.0)),
                        int32_t(std::min(tiles * 6.0 + written, 2147483647.0)));
            return;
        }
        // Maps the slice's place in the sprite linearly into the sprite's outer UV rectangle. With
        // u from 0.25 to 0.75, sprite width 4, and a slice starting at 1 with width 2, uLo is
        // 0.375 and uHi is 0.625.
        const float uLo = uv.x + (slice.sourceOrigin.x / job.spriteSize.x) * (uv.z - uv.x);
        const float vLo = uv.y + (slice.sourceOrigin.y / job.spriteSize.y) * (uv.w - uv.y);
        const float uHi = uv.x + ((slice.sourceOrigin.x + slice.sourceSize.x) / job.spriteSize.x) * (uv.z - uv.x);
        const float vHi = uv.y + ((slice.sourceOrigin.y + slice.sourceSize.y) / job.spriteSize.y) * (uv.w - uv.y);
        for (int32_t iy = 0; float(iy) < layout.counts.y; ++iy)
            for (int32_t ix = 0; float(ix) < layout.counts.x; ++ix)
            {
                // The capacity check counts fractional tiles; whole ones are
                // written, so it is checked again per tile.
                if (vertices + 4 > vertexCapacity || written + 6 > indexCapacity)
                    return;
                // The share of this tile that is drawn. For a count of 2.5 the loop runs ix = 0,
                // 1, 2 and the last tile gets 0.5, so its right edge and its u coordinate both
                // stop halfway and the texture is cut, not squeezed. Adaptive counts are whole, so
                // nothing is cut there.
                const float fx = job.adaptive ? 1.0f : std::min(1.0f, layout.counts.x - float(ix));
                const float fy = job.adaptive ? 1.0f : std::min(1.0f, layout.counts.y - float(iy));
                const float x0 = slice.position.x + float(ix) * layout.tileSize.x;
                const float x1 = slice.position.x + (float(ix) + fx) * layout.tileSize.x;
                const float y0 = slice.position.y + float(iy) * layout.tileSize.y;
                const float y1 = slice.position.y + (float(iy) + fy) * layout.tileSize.y;
                const float uCut = (1.0f - fx) * uLo + fx * uHi;
                const float vCut = (1.0f - fy) * vLo + fy * vHi;
                const uint32_t b = vertices;
                WriteVertex(data, b, x0, y0, uLo, vLo);
                WriteVertex(data, b + 1, x1, y0, uCut, vLo);
                WriteVertex(data, b + 2, x1, y1, uCut, vCut);
                WriteVertex(data, b + 3, x0, y1, uLo, vCut);
                // Corners run bottom-left, bottom-right, top-right, top-left, and both triangles
                // are wound clockwise with y up. The casts lose nothing because the entry refuses
                // meshes with 65535 or more vertices.
                const uint16_t quad[6] = {uint16_t(b), uint16_t(b + 2), uint16_t(b + 1),
                                          uint16_t(b), uint16_t(b + 3), uint16_t(b + 2)};
                std::memcpy(indices + written, quad, sizeof(quad));
                vertices += 4;
                written += 6;
            }
    }
    SetSingleSubMesh(data, indexCapacity, vertexCapacity);
}

// Owns the record it is given and frees it. It runs on a worker, or directly inside the entry when
// there is no job system. The mesh must be filled before the release, which may drop the last
// reference, and the record goes last because it holds the target pointer.
void TiledSpriteMeshJob(void* userData)
{
    TiledSpriteJobData* job = static_cast<TiledSpriteJobData*>(userData);
    GenerateTiledSpriteQuads(*job);
    // The job's reference ends with it.
    job->target->Release();
    ORVEX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

bool SpriteTilingProperty::operator==(const SpriteTilingProperty& o) const
{
    // All values are compared exactly except the threshold, which may differ by 1e-6. A NaN in the
    // border or the threshold makes a property unequal even to itself, so it counts as changed.
    return border.x == o.border.x && border.y == o.border.y && border.z == o.border.z && border.w == o.border.w &&
           pivot == o.pivot && spriteSize == o.spriteSize && targetSize == o.targetSize && drawMode == o.drawMode &&
           adaptive == o.adaptive && std::fabs(adaptiveThreshold - o.adaptiveThreshold) <= 1e-6f;
}

int32_t ComputeNineSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& targetSize,
                          const Vector2f& spriteSize, SpriteSlice slices[9])
{
    // Sizes are worked out from absolute values and the sign is kept apart, so a negative target
    // size changes where slices are placed while their own sizes stay positive.
    const float ax = std::fabs(targetSize.x), ay = std::fabs(targetSize.y);
    const float gx = targetSize.x < 0.0f ? -1.0f : 1.0f;
    const float gy = targetSize.y < 0.0f ? -1.0f : 1.0f;
    const float L = border.x, B = border.y, R = border.z, T = border.w;
    // Borders that do not fit are shrunk in proportion. With L = R = 2 and a target width of 3 the
    // factor is 0.75, so each border becomes 1.5 wide. The division is reached only when L + R
    // exceeds a non-negative width, so it cannot divide by zero.
    const float fx = ax < L + R ? ax / (L + R) : 1.0f;
    const float fy = ay < B + T ? ay / (B + T) : 1.0f;
    struct Band
    {
        float source, destination;
        float sourceStart = 0.0f, destinationStart = 0.0f;
        // The band's place before empty ones were dropped. With no left border the centre is the
        // first band stored but still has number 1, which keeps slice numbers stable.
        int32_t number = 0;
    };
    auto walk = [](const float(&bands)[3][2], float sign, Band out[3])
    {
        int32_t used = 0;
        float source = 0.0f, destination = 0.0f;
        for (int32_t i = 0; i < 3; ++i)
        {
            const float s = bands[i][0], d = bands[i][1];
            // A band needs extent on both sides: GetSliceTileLayout divides by the source size,
            // and a band without destination would draw nothing.
            if (s > 0.0f && d > 0.0f)
            {
                out[used].source = s;
                out[used].destination = d;
                out[used].sourceStart = source;
                out[used].destinationStart = destination;
                out[used].number = i;
                ++used;
                source += s;
                destination += sign * d;
            }
            else
            {
                // The source position moves on even when a band is dropped, so later bands sample
                // the right part. With a sprite 10 wide, borders of 2 and the centre squeezed out,
                // the right band still starts at source 8.
                source += std::max(s, 0.0f);
                destination += std::max(d, 0.0f);
            }
        }
        return used;
    };
    // Pairs of source size and destination size. The centre takes what the unscaled borders leave,
    // which is negative when they do not fit, and walk then drops it.
    const float columns[3][2] = {{L, L * fx}, {spriteSize.x - L - R, ax - (L + R)}, {R, R * fx}};
    const float rows[3][2] = {{B, B * fy}, {spriteSize.y - B - T, ay - (B + T)}, {T, T * fy}};
    Band usedColumns[3], usedRows[3];
    const int32_t columnCount = walk(columns, gx, usedColumns);
    const int32_t rowCount = walk(rows, gy, usedRows);
    int32_t count = 0;
    for (int32_t r = 0; r < rowCount; ++r)
        for (int32_t c = 0; c < columnCount; ++c)
        {
            const Band& row = usedRows[r];
            const Band& column = usedColumns[c];
            SpriteSlice& slice = slices[count++];
            slice.number = 3 * row.number + column.number;
            slice.sourceOrigin = Vector2f(column.sourceStart, row.sourceStart);
            slice.sourceSize = Vector2f(column.source, row.source);
            slice.size = Vector2f(column.destination, row.destination);
            // The position is the lower-left corner of the slice. For a negative size the bands
            // run the other way, so the slice's own size is subtracted: with origin 0 and a left
            // band 2 wide, the slice covers -2 to 0.
            slice.position = Vector2f(origin.x + column.destinationStart - (gx < 0.0f ? column.destination : 0.0f),
                                      origin.y + row.destinationStart - (gy < 0.0f ? row.destination : 0.0f));
        }
    return count;
}

SpriteSliceTileLayout GetSliceTileLayout(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold)
{
    SpriteSliceTileLayout layout;
    if (drawMode == kSpriteDrawModeSliced)
    {
        layout.tileSize = slice.size;
        layout.counts = Vector2f(1.0f, 1.0f);
        return layout;
    }
    // Corners at full size have a ratio of 1 on both axes and so stay single tiles, while an edge
    // repeats along its length only. A corner shrunk to 0.75 is cut in continuous tiling and
    // squeezed in adaptive tiling.
    const Vector2f ratio(slice.size.x / slice.sourceSize.x, slice.size.y / slice.sourceSize.y);
    if (adaptive)
    {
        layout.counts = Vector2f(AdaptiveCount(ratio.x, threshold, slice.sourceSize.x),
                                 AdaptiveCount(ratio.y, threshold, slice.sourceSize.y));
        // Whole tiles are resized to fill the slice exactly. A slice of 5 over a source of 2 has
        // ratio 2.5; with threshold 0.2 the limit is 0.4, so 3 tiles of about 1.67 are drawn.
        // Continuous tiling keeps tiles of 2 and a count of 2.5.
        layout.tileSize = Vector2f(slice.size.x / layout.counts.x, slice.size.y / layout.counts.y);
        return layout;
    }
    layout.tileSize = slice.sourceSize;
    layout.counts = ratio;
    return layout;
}

void CountTiledSpriteGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices,
                              int32_t sliceCount, uint64_t& vertexCount, uint64_t& indexCount)
{
    vertexCount = 0;
    indexCount = 0;
    for (int32_t s = 0; s < sliceCount; ++s)
    {
        // Outside tiled mode a slice is one quad, so nine slices need 36 vertices and 54 indices.
        uint64_t tiles = 1;
        if (drawMode == kSpriteDrawModeTiled)
        {
            const SpriteSlice& slice = slices[s];
            const double rx = double(slice.size.x) / double(slice.sourceSize.x);
            const double ry = double(slice.size.y) / double(slice.sourceSize.y);
            if (adaptive)
                tiles = SaturatedMultiply(CountOf(AdaptiveCount(float(rx), threshold, slice.sourceSize.x)),
                                          CountOf(AdaptiveCount(float(ry), threshold, slice.sourceSize.y)));
            else
                tiles = SaturatedMultiply(CountOf(rx), CountOf(ry));
        }
        vertexCount = std::min<uint64_t>(vertexCount + SaturatedMultiply(tiles, 4), UINT32_MAX);
        indexCount = std::min<uint64_t>(indexCount + SaturatedMultiply(tiles, 6), UINT32_MAX);
    }
}

bool GenerateNineSliceSpriteMesh(JobFence& fence, SharedMeshData* target, const Vector2f& targetSize, int32_t drawMode,
                                 bool adaptive, float threshold, const Sprite& sprite)
{
    const float ppu = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector4f& b = sprite.GetBorder();
    const Vector4f border(b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu);
    const Vector2f spriteSize(rect.width / ppu, rect.height / ppu);
    const Vector2f& pivot = sprite.GetPivot();
    // The offset from the pivot to the lower-left corner, scaled to the target: pivot 0.5 and a
    // target width of 10 give -5. A negative target size flips its sign.
    const Vector2f origin(-(pivot.x * rect.width) * targetSize.x / rect.width,
                          -(pivot.y * rect.height) * targetSize.y / rect.height);

    TiledSpriteJobData* job = ORVEX_NEW(TiledSpriteJobData, kMemTempJobAlloc);
    job->sliceCount = ComputeNineSlices(border, origin, targetSize, spriteSize, job->slices);
    uint64_t vertexCount = 0, indexCount = 0;
    CountTiledSpriteGeometry(threshold, drawMode, adaptive, job->slices, job->sliceCount, vertexCount, indexCount);
    // Zero counts, for instance from a target size of 0 on one axis, also take the fallback path,
    // but without the error message, which is kept for sizes that are too big.
    if (vertexCount < kMaxTiledVertices && indexCount < kMaxTiledIndices && vertexCount > 0 && indexCount > 0)
    {
        job->outerUV = sprite.GetOuterUV();
        job->threshold = threshold;
        job->spriteSize = spriteSize;
        job->target = target;
        job->drawMode = drawMode;
        job->adaptive = adaptive;
        // Must come before scheduling, since the job takes its limits from these buffer sizes and
        // may start at once.
        ResizeTarget(*target, uint32_t(vertexCount), uint32_t(indexCount));
        // Without a job system the fill finishes here and the fence is left untouched, yet the
        // result is still true. Either way the record and the target reference now belong to the
        // job and must not be used after this.
        if (IsJobSystemCreated())
            ScheduleJob(fence, &TiledSpriteMeshJob, job);
        else
            TiledSpriteMeshJob(job);
        return true;
    }
    if (vertexCount != 0 && indexCount != 0)
        ORVEX_ERROR("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d "
                    "indices",
                    int32_t(std::min<uint64_t>(vertexCount, INT32_MAX)),
                    int32_t(std::min<uint64_t>(indexCount, INT32_MAX)));
    const Vector4f uv = sprite.GetOuterUV();
    ResizeTarget(*target, 4, 6);
    // The target size keeps its sign here, so a negative size places the far corners on the other
    // side of the origin.
    const float ox = origin.x, oy = origin.y, sx = targetSize.x, sy = targetSize.y;
    WriteVertex(*target, 0, ox, oy, uv.x, uv.y);
    WriteVertex(*target, 1, ox, oy + sy, uv.x, uv.w);
    WriteVertex(*target, 2, ox + sx, oy + sy, uv.z, uv.w);
    WriteVertex(*target, 3, ox + sx, oy, uv.z, uv.y);
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(target->m_IndexBuffer.data(), quad, sizeof(quad));
    // The one submesh the renderer's mesh check wants.
    SetSingleSubMesh(*target, 6, 4);
    // No job will run on this path, so the entry gives up the target reference and frees the
    // record itself. The release follows the last write to the mesh.
    target->Release();
    ORVEX_DELETE(job, kMemTempJobAlloc);
    return false;
}
