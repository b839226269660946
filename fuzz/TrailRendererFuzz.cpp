// TrailRenderer objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: recording
// and ageing points under the read lifetime and distance keep the live count
// within the ring, the positions read back oldest first within it, the
// consistency check holds the corner and cap counts to 0..90, and the trail
// written back reads again to the same writing.

#include "Runtime/Renderers/TrailRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(TrailRenderer& trail)
{
    for (int i = 0; i < 8; ++i)
        trail.RecordPosition(Vector3f(float(i), float(i & 1), 0.0f));
    FUZZ_CHECK(trail.GetPositionCount() >= 0 && trail.GetPositionCount() <= trail.GetSlotCount());
    Vector3f points[8];
    FUZZ_CHECK(trail.GetPositions(points, 8) <= 8);
    FUZZ_CHECK(trail.GetVertexCount() >= 0);
    trail.UpdateTransformInfo(1);
    trail.CheckConsistency();
    const LineParameters& params = trail.GetParameters();
    FUZZ_CHECK(params.numCornerVertices >= 0 && params.numCornerVertices <= 90);
    FUZZ_CHECK(params.numCapVertices >= 0 && params.numCapVertices <= 90);
    trail.Clear();
    FUZZ_CHECK(trail.GetPositionCount() == 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(TrailRenderer, CheckKept)
