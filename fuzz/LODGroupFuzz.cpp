// LODGroup objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: the consistency check leaves at most 8
// levels, a group without a game object registers no record and tags no
// renderer, forcing a level and the bounds touch nothing past the levels,
// and the group written back reads again to the same writing.

#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(LODGroup& group)
{
    group.CheckConsistency();
    FUZZ_CHECK(group.GetLODCount() <= 8);
    FUZZ_CHECK(group.GetLODGroupIndex() == -1);
    group.ForceLOD(group.GetLODCount());
    group.ForceLOD(0);
    Vector3f min, max;
    group.CalculateLocalBoundsMinMax(min, max);
    MinMaxAABB box;
    CalculateLODGroupPrototypeBounds(group, box);
    FUZZ_CHECK(!group.LastLevelIsSingleBillboard() || group.GetLODCount() > 0);
    FUZZ_CHECK(group.GetRegisteredRendererCount() == 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(LODGroup, CheckKept)
