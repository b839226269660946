#include "Runtime/Occlusion/OcclusionDepthBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/FloatExceptionMask.h"
#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalFootprint.h"
#include "Runtime/Occlusion/PortalTraversal.h"

namespace
{
const uint32_t kTileTop[4] = {0xFFFF, 0xFFF0, 0xFF00, 0xF000};
const uint32_t kTileBottom[4] = {0xFFFF, 0x000F, 0x00FF, 0x0FFF};
const uint32_t kTileLeft[4] = {0xFFFF, 0xEEEE, 0xCCCC, 0x8888};
const uint32_t kTileRight[4] = {0xFFFF, 0x1111, 0x3333, 0x7777};

// The 32 floats of coverage block (bx, by).
float* BlockFloats(float* buffer, int32_t bx, int32_t by)
{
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
    for (uint32_t rest = word; rest != 0; rest &= rest - 1)
    {
        float& value = floats[std::countr_zero(rest)];
        value = std::max(value, depth);
    }
}
} // namespace

void DepthTarget::WriteCoverageDepth(const CoverageMask& mask, float depth)
{
    // Nothing stored can exceed a new farthest depth: whole blocks are set.
    const bool newFarthest = depth >= farthest;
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
        for (; i < width; ++i, floats += 32)
            WriteWordDepth(floats, row[i], depth, newFarthest);
    }
}

bool DepthRectVisible(const CoverageMask& mask, const int32_t pixels[4], const float* input, float depth)
{
    const int32_t x0 = std::max(pixels[0], 0), y0 = std::max(pixels[1], 0);
    const int32_t x1 = std::min(pixels[2], 64), y1 = std::min(pixels[3], 64);
    if (x0 >= x1 || y0 >= y1 || mask.words == nullptr)
        return false;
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
            uint32_t bits = (mask.Word(bx, ty) >> (16 * (tx & 1))) & 0xFFFF;
            if (ty == firstRow)
                bits &= kTileTop[y0 % 4];
            if (ty == lastRow)
                bits &= kTileBottom[y1 % 4];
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
    for (int32_t k = 0; k < 3; ++k)
        corner[k] = n[k] > 0.0f ? min[k] : max[k];
    const float z = m[8] * corner[0] + m[9] * corner[1] + m[10] * corner[2] + m[11];
    const float w = m[12] * corner[0] + m[13] * corner[1] + m[14] * corner[2] + m[15];
    float depth = z <= 0.0f ? 0.0f : float(double(z) / double(w));
    if (depth == 0.0f || !(depth == depth))
        return true;
    depth = std::min(depth, 1.0f);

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
