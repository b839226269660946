#include "Runtime/Occlusion/OcclusionDepthBuffer.h"

#include <algorithm>
#include <bit>

#include "Runtime/Occlusion/CoverageMask.h"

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
