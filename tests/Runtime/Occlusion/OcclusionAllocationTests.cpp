// A visibility object whose allocation fails part way leaves nothing
// behind: the parts already made are freed and the answer is null, so no
// half object reaches a destroy that would free a part twice or one that
// was never made. The memory manager refuses a block of more than 4 GiB;
// the sanitizer flavours allocate through malloc, which grants one, so the
// test runs in the plain flavour.

#include <gtest/gtest.h>

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace occlusiontest;

#if !ORVEX_MEMORY_PASSTHROUGH
TEST(OcclusionAllocation, AFailedPartLeavesNoHalfVisibilityObject)
{
    OcclusionSceneDescription d;
    d.objects = {UnitBox(0.0f, 0)};
    std::vector<uint8_t> bytes = WriteOcclusionData(d);
    // Cluster entries of 4 bytes each: 0x40000001 of them exceed the limit.
    SetWord(bytes, occlusion::kHeaderClusterCount, 0x40000001u);
    PlacedBlock placed(bytes, 0);
    int32_t buffer[1];
    LogCapture log;
    for (int32_t* objectBuffer : {buffer, static_cast<int32_t*>(nullptr)})
    {
        OcclusionVisibility* visibility = CreateOcclusionVisibility(placed.Block(), objectBuffer, kMemTempJobAlloc);
        EXPECT_EQ(visibility, nullptr);
        DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
    }
    EXPECT_EQ(log.Count("Overflow in memory allocator."), 2) << "the one refused block, each time";
}
#endif
