#pragma once

// The occlusion depth buffer a query can leave behind: for every pixel of
// the 64 x 64 coverage grid the farthest normalised depth (0 near, 1 far) at
// which something may still be seen there; 0 where nothing is. The floats
// lie in 4 x 4-pixel tiles of 16 (row yl at 4 yl .. 4 yl + 3), 16 tiles a
// tile row: two tiles side by side are the 8 x 4 block of one coverage word
// (CoverageMask.h), and a pixel's float in that block of 32 is the pixel's
// coverage bit.
//
// Threading: one query's own memory, one thread.

#include <cstdint>

struct CoverageMask;

inline constexpr int32_t kOcclusionDepthFloats = 64 * 64;

// The float of pixel (x, y).
inline int32_t DepthIndex(int32_t x, int32_t y)
{
    return (y >> 2) * 256 + (x >> 2) * 16 + (y & 3) * 4 + (x & 3);
}

// The buffer a query writes (zeroed when the query starts) and the largest
// depth written.
struct DepthTarget
{
    // buffer = max(buffer, depth) at every pixel set in the mask; far too.
    void WriteCoverageDepth(const CoverageMask& mask, float depth);

    float* buffer;
    float farthest;
};

// Whether a pixel of [x0, x1) x [y0, y1) is set in the mask with depth at
// or before the input buffer's value there.
bool DepthRectVisible(const CoverageMask& mask, const int32_t pixels[4], const float* input, float depth);

// Tests of boxes against a camera query's depth record, for what the baked
// data does not list (dynamic renderers, lights, culling-group spheres). A
// box is hidden when its nearest point lies behind the recorded depth at
// every pixel it covers. A null or invalid record hides nothing.
struct OcclusionDepthRecord;

// Whether a box may be visible, with floating-point exceptions masked.
bool TestBoxAgainstDepthRecord(const OcclusionDepthRecord* record, const float boxMin[3], const float boxMax[3]);
// The test proper, for a valid record.
bool DepthRecordBoxVisible(const OcclusionDepthRecord& record, const float boxMin[3], const float boxMax[3]);
// Whether a pixel of [x0, x1) x [y0, y1) records a depth at or beyond
// `depth`.
bool DepthRecordRectVisible(const OcclusionDepthRecord& record, const int32_t pixels[4], float depth);

class OcclusionStatisticsSink;

// The record's depths drawn through the sink as a surface in the world: the
// 64 x 64 height field in quads (runs of up to 16 equal-depth columns over
// a row pair), and walls from its borders to the near plane. Nothing without
// a sink or depth data.
void DrawOcclusionDepthRecord(const OcclusionDepthRecord& record, OcclusionStatisticsSink* sink);
