/*
 * Keeps a 64 x 64 grid of farthest depths and tests boxes against it. WriteCoverageDepth raises
 * the floats under a coverage mask. The box tests widen, clip and project a box, reduce it to one
 * nearest depth and a pixel rectangle, and DepthRectVisible then looks for a pixel whose stored
 * depth is not in front of it. Doubtful cases, such as no usable record or a projection that is
 * not finite, lean towards visible. The drawing code reads the same floats back through the
 * inverse projection. All of it depends on a float's place in its block of 32 being its coverage
 * bit's number.
 */
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/FloatExceptionMask.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionMath.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalFootprint.h"
#include "Runtime/Occlusion/PortalTraversal.h"

namespace
{
// A tile is 16 bits, four to a pixel row with the leftmost column lowest, and the index is a
// rectangle edge modulo 4. Top and left drop what lies before a starting edge: y0 = 5 gives index
// 1 and 0xFFF0, without the first row. Bottom and right keep what lies before an exclusive end: y1
// = 5 gives 0x000F, the first row alone. Index 0 is a tile boundary, so all four tables keep the
// whole tile there.
const uint32_t kTileTop[4] = {0xFFFF, 0xFFF0, 0xFF00, 0xF000};
const uint32_t kTileBottom[4] = {0xFFFF, 0x000F, 0x00FF, 0x0FFF};
const uint32_t kTileLeft[4] = {0xFFFF, 0xEEEE, 0xCCCC, 0x8888};
const uint32_t kTileRight[4] = {0xFFFF, 0x1111, 0x3333, 0x7777};

// The 32 floats of coverage block (bx, by).
float* BlockFloats(float* buffer, int32_t bx, int32_t by)
{
    // A row of blocks is 64 x 4 pixels or 256 floats, so block (2, 1) starts at 256 + 64 = 320.
    return buffer + by * 256 + bx * 32;
}
} // namespace

namespace
{
// One block's 32 floats under one coverage word.
void WriteWordDepth(float* floats, uint32_t word, float depth, bool newFarthest)
{
    if (word == 0)
        return;
    if (word == 0xFFFFFFFFu)
    {
        for (int32_t i = 0; i < 32; ++i)
            floats[i] = newFarthest ? depth : std::max(floats[i], depth);
        return;
    }
    // Clearing the lowest set bit each time gives one pass per covered pixel: a word of 0b1010
    // visits floats 1 and 3 only.
    for (uint32_t rest = word; rest != 0; rest &= rest - 1)
    {
        float& value = floats[std::countr_zero(rest)];
        value = std::max(value, depth);
    }
}
} // namespace

// Relies on farthest being no smaller than any float in the buffer, or whole blocks would be
// overwritten with a nearer depth. A NaN depth changes nothing: its comparisons are false, and
// std::max then returns its first argument.
void DepthTarget::WriteCoverageDepth(const CoverageMask& mask, float depth)
{
    // Nothing stored can exceed a new farthest depth: whole blocks are set.
    const bool newFarthest = depth >= farthest;
    // This rises even when the mask has no words, so farthest is an upper bound of the buffer and
    // need not be stored in it.
    farthest = std::max(farthest, depth);
    if (mask.words == nullptr)
        return;
    const int32_t width = mask.Width();
    for (int32_t by = mask.by0; by < mask.by1; ++by)
    {
        const uint32_t* row = &mask.Word(mask.bx0, by);
        float* floats = BlockFloats(buffer, mask.bx0, by);
        int32_t i = 0;
        // Four words side by side are 128 consecutive floats: a group
        // wholly clear or wholly set is skipped or filled in one pass.
        for (; i + 4 <= width; i += 4, floats += 128)
        {
            const uint32_t all = row[i] & row[i + 1] & row[i + 2] & row[i + 3];
            const uint32_t any = row[i] | row[i + 1] | row[i + 2] | row[i + 3];
            if (any == 0)
                continue;
            if (all == 0xFFFFFFFFu)
            {
                if (newFarthest)
                    std::fill(floats, floats + 128, depth);
                else
                    for (int32_t f = 0; f < 128; ++f)
                        floats[f] = std::max(floats[f], depth);
                continue;
            }
            for (int32_t w = 0; w < 4; ++w)
                WriteWordDepth(floats + 32 * w, row[i + w], depth, newFarthest);
        }
        // Up to three words remain when the width is no multiple of four: a width of 6 takes one
        // group, then two single words.
        for (; i < width; ++i, floats += 32)
            WriteWordDepth(floats, row[i], depth, newFarthest);
    }
}

// Goes tile by tile, cuts the 16 coverage bits down to the rectangle and stops at the first
// visible pixel. An empty rectangle or a mask without words gives false. Equal depths count as
// visible. A NaN depth would fail every comparison and read as hidden, so callers have to deal
// with it first.
bool DepthRectVisible(const CoverageMask& mask, const int32_t pixels[4], const float* input, float depth)
{
    const int32_t x0 = std::max(pixels[0], 0), y0 = std::max(pixels[1], 0);
    const int32_t x1 = std::min(pixels[2], 64), y1 = std::min(pixels[3], 64);
    if (x0 >= x1 || y0 >= y1 || mask.words == nullptr)
        return false;
    // The end is exclusive, so the last tile is the one holding pixel x1 - 1: x1 = 8 gives 11 / 4
    // - 1 = 1, and x1 = 9 gives 12 / 4 - 1 = 2.
    const int32_t firstColumn = x0 / 4, lastColumn = (x1 + 3) / 4 - 1;
    const int32_t firstRow = y0 / 4, lastRow = (y1 + 3) / 4 - 1;
    for (int32_t ty = firstRow; ty <= lastRow; ++ty)
    {
        if (ty < mask.by0 || ty >= mask.by1)
            continue;
        for (int32_t tx = firstColumn; tx <= lastColumn; ++tx)
        {
            const int32_t bx = tx / 2;
            if (bx < mask.bx0 || bx >= mask.bx1)
                continue;
            // A word spans two tiles: the even tile column is its low 16 bits, the odd one its
            // high 16.
            uint32_t bits = (mask.Word(bx, ty) >> (16 * (tx & 1))) & 0xFFFF;
            if (ty == firstRow)
                bits &= kTileTop[y0 % 4];
            if (ty == lastRow)
                bits &= kTileBottom[y1 % 4];
            // A rectangle inside one tile column takes both side masks: x0 = 1 and x1 = 3 leave
            // 0xEEEE & 0x7777 = 0x6666, columns 1 and 2.
            if (tx == firstColumn)
                bits &= kTileLeft[x0 % 4];
            if (tx == lastColumn)
                bits &= kTileRight[x1 % 4];
            const float* tile = input + ty * 256 + tx * 16;
            for (uint32_t rest = bits; rest != 0; rest &= rest - 1)
                if (depth <= tile[std::countr_zero(rest)])
                    return true;
        }
    }
    return false;
}

namespace
{
// The whole screen covered: the depth record's tests read every pixel.
const CoverageMask& WholeScreen()
{
    // The mask only points at these words, so they must live as long as it does. Its initialiser
    // fills them once, on the first call, before the mask can be read.
    static uint32_t words[128];
    static const CoverageMask mask = [] {
        std::fill(words, words + 128, 0xFFFFFFFFu);
        return CoverageMask{0, 0, 8, 16, words};
    }();
    return mask;
}
} // namespace

bool DepthRecordRectVisible(const OcclusionDepthRecord& record, const int32_t pixels[4], float depth)
{
    const float* depths = record.depths != nullptr ? record.depths : record.depthData;
    return DepthRectVisible(WholeScreen(), pixels, depths, depth);
}

bool DepthRecordBoxVisible(const OcclusionDepthRecord& record, const float boxMin[3], const float boxMax[3])
{
    const OcclusionViewState& view = record.view;
    float min[4], max[4];
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = boxMin[k] - view.marginVector[k];
        max[k] = boxMax[k] + view.marginVector[k];
    }
    min[3] = max[3] = 1.0f;
    if (!view.BoxInside(min, max))
        return false;
    int32_t planes[1 + kOcclusionMaxViewPlanes];
    if (ActivePlanes(view, min, max, planes))
        ClipBoxToPlanes(view, planes, min, max);

    // The nearest corner's depth; a box reaching the near plane is seen.
    const float* n = view.planes[kOcclusionNearPlane];
    const float* m = view.worldToClip;
    float corner[3];
    // Picks the corner with the smallest dot product with the near plane's normal: a normal of (0,
    // 0, 1) takes min z.
    for (int32_t k = 0; k < 3; ++k)
        corner[k] = n[k] > 0.0f ? min[k] : max[k];
    const float z = m[8] * corner[0] + m[9] * corner[1] + m[10] * corner[2] + m[11];
    const float w = m[12] * corner[0] + m[13] * corner[1] + m[14] * corner[2] + m[15];
    // With z at or below 0 there is no division, so w does not matter. NaN must be caught below,
    // because the pixel test would take it for hidden.
    float depth = z <= 0.0f ? 0.0f : float(double(z) / double(w));
    if (depth == 0.0f || !(depth == depth))
        return true;
    // A box reaching past the far plane is compared as depth 1, so pixels that still record 1 show
    // it.
    depth = std::min(depth, 1.0f);

    // A box wholly to the right of the screen leaves low[0] at 1, which becomes pixel 64 and so an
    // empty rectangle.
    float low[2] = {1.0f, 1.0f}, high[2] = {-1.0f, -1.0f};
    bool finite = true;
    for (int32_t c = 0; c < 8; ++c)
    {
        const float p[3] = {(c & 1) != 0 ? max[0] : min[0], (c & 2) != 0 ? max[1] : min[1],
                            (c & 4) != 0 ? max[2] : min[2]};
        const float cw = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
        const float r = FastReciprocal(cw);
        for (int32_t a = 0; a < 2; ++a)
        {
            const float v = (m[4 * a] * p[0] + m[4 * a + 1] * p[1] + m[4 * a + 2] * p[2] + m[4 * a + 3]) * r;
            finite &= std::isfinite(v);
            low[a] = std::min(low[a], v);
            high[a] = std::max(high[a], v);
        }
    }
    const int32_t* rect = view.jobRect;
    int32_t pixels[4] = {rect[0], rect[1], rect[2], rect[3]};
    // A corner that does not project finitely: the whole rectangle.
    if (finite)
    {
        for (int32_t a = 0; a < 2; ++a)
        {
            low[a] = std::clamp(low[a], -1.0f, 1.0f);
            high[a] = std::clamp(high[a], -1.0f, 1.0f);
        }
        // Clip -1..1 becomes pixels 0..64. The start is truncated and the exclusive end is raised
        // by just under 1: a low of 0.1 is 35.2 and gives 35, a high of 0.1 gives 36, while a high
        // of 0 stays at 32 and does not take in pixel 32.
        pixels[0] = std::max(TruncateToInt(32.0f * low[0] + 32.0f), rect[0]);
        pixels[1] = std::max(TruncateToInt(32.0f * low[1] + 32.0f), rect[1]);
        pixels[2] = std::min(TruncateToInt(32.0f * high[0] + 32.999996f), rect[2]);
        pixels[3] = std::min(TruncateToInt(32.0f * high[1] + 32.999996f), rect[3]);
    }
    return DepthRecordRectVisible(record, pixels, depth);
}

bool TestBoxAgainstDepthRecord(const OcclusionDepthRecord* record, const float boxMin[3], const float boxMax[3])
{
    if (record == nullptr || !record->valid)
        return true;
    ScopedFloatExceptionMask masked;
    return DepthRecordBoxVisible(*record, boxMin, boxMax);
}

namespace
{
// Grid points of a depth record in the world: (x, y) in pixel units 0..64
// at normalised depth z, through the inverse of the record's projection.
struct DepthSurface
{
    // Borrows the record's floats, so the record must outlive the surface. The matrix is copied
    // because the inversion overwrites its input.
    explicit DepthSurface(const OcclusionDepthRecord& record) : depths(record.depths)
    {
        std::copy(record.view.worldToClip, record.view.worldToClip + 16, clipToWorld);
        InvertMatrix4x4InPlace(clipToWorld);
    }
    float Depth(int32_t row, int32_t column) const { return depths[DepthIndex(column, row)]; }
    Vector3f Point(int32_t x, int32_t y, float z) const
    {
        const float p[4] = {float(x) / 32.0f - 1.0f, float(y) / 32.0f - 1.0f, z, 1.0f};
        float q[4];
        for (int32_t r = 0; r < 4; ++r)
            q[r] = clipToWorld[r * 4] * p[0] + clipToWorld[r * 4 + 1] * p[1] + clipToWorld[r * 4 + 2] * p[2] +
                   clipToWorld[r * 4 + 3] * p[3];
        return Vector3f(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    }
    // The quad of columns c0..c1 over rows r, r + 1 of the height field.
    void Quad(OcclusionStatisticsSink& sink, int32_t row, int32_t c0, int32_t c1) const
    {
        const Vector3f corners[4] = {Point(c0, row, Depth(row, c0)), Point(c1, row, Depth(row, c1)),
                                     Point(c1, row + 1, Depth(row + 1, c1)), Point(c0, row + 1, Depth(row + 1, c0))};
        Vector3f diagonal = corners[2] - corners[0];
        const float length = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
        // Coinciding corners leave a zero diagonal, which skips the division and shades 0.5. A
        // unit diagonal has a dot product of -1..1 with the direction below, hence a shade of
        // 0..1.
        if (length > 0.0f)
            diagonal = Vector3f(diagonal.x / length, diagonal.y / length, diagonal.z / length);
        const float shade =
            0.5f + 0.5f * (diagonal.x * 0.57735026f + diagonal.y * 0.57735026f + diagonal.z * 0.57735026f);
        sink.DrawQuad(corners, Vector4f(0.0f, shade, 0.0f, 0.5f));
    }
    // A border segment from (x0, y0) to (x1, y1) down to the near plane.
    void Wall(OcclusionStatisticsSink& sink, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              const Vector4f& colour) const
    {
        const Vector3f corners[4] = {Point(x0, y0, Depth(y0, x0)), Point(x1, y1, Depth(y1, x1)),
                                     Point(x1, y1, 0.0f), Point(x0, y0, 0.0f)};
        sink.DrawQuad(corners, colour);
    }

    const float* depths;
    float clipToWorld[16];
};
} // namespace

void DrawOcclusionDepthRecord(const OcclusionDepthRecord& record, OcclusionStatisticsSink* sink)
{
    if (sink == nullptr || record.depths == nullptr)
        return;
    ScopedFloatExceptionMask masked;
    const DepthSurface surface(record);
    // Ends at row 62 because each strip also reads row + 1.
    for (int32_t row = 0; row < 63; ++row)
    {
        for (int32_t column = 0; column <= 62;)
        {
            // Columns of the run's depth in both rows join it, 16 at most.
            int32_t end = column + 1;
            const float depth = surface.Depth(row, column);
            if (depth == surface.Depth(row + 1, column))
            {
                int32_t last = column;
                // The limit keeps last at column + 15 or 62 at most. The next quad starts at the
                // column where this one ends, so no gap opens. A row pair of one depth is cut at
                // 0, 15, 30, 45, 60, 62 and 63: six quads.
                const int32_t limit = std::min(column + 16, 63);
                while (last + 1 < limit && surface.Depth(row, last + 1) == depth &&
                       surface.Depth(row + 1, last + 1) == depth)
                    ++last;
                if (last > column)
                    end = last;
            }
            surface.Quad(*sink, row, column, end);
            column = end;
        }
    }
    const Vector4f sides(0.0f, 0.5f, 0.0f, 0.5f), ends(0.0f, 1.0f, 0.0f, 0.5f);
    for (int32_t at = 0; at < 63; ++at)
    {
        surface.Wall(*sink, 0, at, 0, at + 1, sides);
        surface.Wall(*sink, 63, at, 63, at + 1, sides);
        surface.Wall(*sink, at, 0, at + 1, 0, ends);
        surface.Wall(*sink, at, 63, at + 1, 63, ends);
    }
}
