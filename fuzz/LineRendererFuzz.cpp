// LineRenderer objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: the vertex
// count stays within 64 bits and matches what the ribbon builder writes
// (built into a buffer sized from it, for lines of at most 4,096 points),
// the bounds are computed, the consistency check holds the corner and cap
// counts to 0..90, and the line written back reads again to the same
// writing.

#include <vector>

#include "Runtime/Renderers/LineRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void BuildWithin(LineRenderer& line)
{
    const int64_t count = line.GetVertexCount();
    FUZZ_CHECK(count >= 0);
    const int32_t points = line.GetPositionCount();
    if (points < 2 || points > 4096 || count > (int64_t(1) << 22))
        return;
    // One guard vertex after the counted ones.
    std::vector<LineVertex> out(static_cast<size_t>(count) + 1);
    std::memset(static_cast<void*>(&out[size_t(count)]), 0xAB, sizeof(LineVertex));
    LineStripInput input;
    input.output = out.data();
    input.parameters = &line.GetParameters();
    input.points = line.GetPointStorage()->points.data();
    input.pointCount = points + (line.GetLoop() ? 1 : 0);
    input.loop = line.GetLoop();
    BuildLineStrip(input);
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(&out[size_t(count)]);
    for (size_t i = 0; i < sizeof(LineVertex); ++i)
        FUZZ_CHECK(guard[i] == 0xAB);
}

void CheckKept(LineRenderer& line)
{
    BuildWithin(line);
    line.UpdateTransformInfo(1);
    line.CheckConsistency();
    const LineParameters& params = line.GetParameters();
    FUZZ_CHECK(params.numCornerVertices >= 0 && params.numCornerVertices <= 90);
    FUZZ_CHECK(params.numCapVertices >= 0 && params.numCapVertices <= 90);
    FUZZ_CHECK(params.widthMultiplier >= 0.0f || params.widthMultiplier != params.widthMultiplier);
    FUZZ_CHECK(params.colorGradient.m_NumColorKeys <= 8 && params.colorGradient.m_NumAlphaKeys <= 8);
    BuildWithin(line);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(LineRenderer, CheckKept)
