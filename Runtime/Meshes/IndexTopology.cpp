/*
 * Turns triangle strips into lists, and lists into a single strip. The 16-bit and 32-bit entry
 * points share one template writer; the append forms count the kept triangles first, grow the
 * array by exactly that much and let the writer fill the new tail. The opposite direction runs a
 * TriangleStripifier and copies its result out.
 */
#include "Runtime/Meshes/IndexTopology.h"

#include "Runtime/Core/Math/TriStripper.h"

namespace
{
bool IsDegenerate(uint32_t a, uint32_t b, uint32_t c)
{
    return a == b || a == c || b == c;
}

template<class Index>
int32_t WriteStripAsList(const uint16_t* strip, int32_t count, Index* output, int32_t outputLength)
{
    int32_t written = 0;
    for (int32_t i = 0; i + 2 < count && written + 3 <= outputLength; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Strip 0 1 2 3 gives (0, 1, 2) at position 0 and (2, 1, 3) at position 1. Using i rather
        // than the number of triangles written keeps the parity right after a skipped one.
        const bool odd = (i & 1) != 0;
        output[written++] = odd ? b : a;
        output[written++] = odd ? a : b;
        output[written++] = c;
    }
    return written;
}

template<class Index>
void AppendStripAsList(const uint16_t* strip, int32_t count, dynamic_array<Index>& indices)
{
    const uint32_t length = 3u * uint32_t(CountTrianglesInStrip(strip, count));
    if (length == 0)
        return;
    // The resize may move the array's storage, so the old size is kept as an offset and data() is
    // read afterwards; strip must not point into indices.
    const uint32_t start = indices.size();
    indices.resize_uninitialized(start + length);
    WriteStripAsList(strip, count, indices.data() + start, int32_t(length));
}
} // namespace

int32_t CountTrianglesInStrip(const uint16_t* strip, int32_t count)
{
    int32_t triangles = 0;
    for (int32_t i = 0; i + 2 < count; ++i)
        if (!IsDegenerate(strip[i], strip[i + 1], strip[i + 2]))
            ++triangles;
    return triangles;
}

int32_t ConvertStripToTriangleList16(const uint16_t* strip, int32_t count, uint16_t* output, int32_t outputLength)
{
    return WriteStripAsList(strip, count, output, outputLength);
}

int32_t ConvertStripToTriangleList32(const uint16_t* strip, int32_t count, uint32_t* output, int32_t outputLength)
{
    return WriteStripAsList(strip, count, output, outputLength);
}

void AppendStripAsTriangleList16(const uint16_t* strip, int32_t count, dynamic_array<uint16_t>& indices)
{
    AppendStripAsList(strip, count, indices);
}

void AppendStripAsTriangleList32(const uint16_t* strip, int32_t count, dynamic_array<uint32_t>& indices)
{
    AppendStripAsList(strip, count, indices);
}

bool ConvertTriangleListToStrip(const uint32_t* indices, int32_t indexCount, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    if (indexCount <= 0 || indices == nullptr)
        return false;
    TriangleStripifier stripifier;
    const TriangleStripInput input = {uint32_t(indexCount) / 3, indices, nullptr};
    TriangleStripResult result = {};
    // The order matters: result is looked at only after Init and Compute succeed, and lengths[0]
    // only after the null check.
    const bool ok = stripifier.Init(input) && stripifier.Compute(result) && result.stripCount == 1 &&
                    result.lengths != nullptr && result.lengths[0] > 0 && result.vertices != nullptr;
    if (ok)
    {
        strip.resize_uninitialized(result.lengths[0]);
        for (uint32_t i = 0; i < result.lengths[0]; ++i)
            strip[i] = result.vertices[i];
    }
    // Runs on failure too, and after the copy, because result.vertices is a pointer obtained from
    // the stripifier.
    stripifier.Release();
    return ok;
}
