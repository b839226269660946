/*
 * Runs one stripifier over the list and copies its strip out before releasing it; every failure
 * returns false with out left empty.
 */
#include "Runtime/Renderers/StripifyTriangleList.h"

#include "Runtime/Core/Math/TriStripper.h"

bool StripifyTriangleList(const uint32_t* indices, uint32_t indexCount, std::vector<uint32_t>& out)
{
    out.clear();
    if (indexCount == 0 || indices == nullptr)
        return false;
    TriangleStripifier stripifier;
    // The division drops an incomplete triangle: 7 indices count as 2 triangles.
    TriangleStripInput input = {indexCount / 3, indices, nullptr};
    TriangleStripResult result = {};
    bool ok = stripifier.Init(input) && stripifier.Compute(result) && result.stripCount == 1 &&
              result.lengths != nullptr && result.lengths[0] > 0 && result.vertices != nullptr;
    if (ok)
        out.assign(result.vertices, result.vertices + result.lengths[0]);
    stripifier.Release();
    return ok;
}
