/*
 * Finds repeated positions with a chained hash table and squeezes the arrays down to the first
 * occurrence of each, overwriting the input as it goes. WeldVerticesWithAttributes does the work;
 * WeldVertices passes it an empty attribute array. One pass fills the remap and moves kept
 * vertices forward, and only when something merged are the arrays shrunk and the indices
 * rewritten.
 */
#include "Runtime/PlayerLoop/VertexWelding.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"

namespace
{
constexpr uint32_t kAttributeFloats = 8;

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t HashPosition(const Vector3f& position, uint32_t mask)
{
    // The factors 1, 11 and -17 are odd, so a sign bit changes only the top bit of the sum, which
    // the mask drops. Thus 0.0 and -0.0 share a bucket, as SamePosition needs to match them.
    uint32_t h = (Bits(position.x) + 11u * Bits(position.y) - 17u * Bits(position.z)) & 0x7fffffffu;
    h = ((((h >> 10) ^ h) >> 12) ^ h) & mask;
    return h;
}

bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

bool WeldVerticesWithAttributes(dynamic_array<Vector3f>& positions, dynamic_array<float>& attributes,
                                dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const uint32_t count = positions.size();
    // 16-bit indices address at most 65,536 vertices.
    ORVEX_ERROR_RETURN(count <= 0x10000u, false, "Cannot weld %u vertices with 16-bit indices.", count);
    remap.resize_uninitialized(count);
    if (count == 0)
        return false;
    const bool withAttributes = attributes.size() == count * kAttributeFloats;
    // A power of two lets buckets - 1 serve as the mask: 5 vertices give 8 buckets and a table of
    // 13 entries.
    uint32_t buckets = 1;
    while (buckets < count)
        buckets <<= 1;
    // Bucket heads, then one chain link per kept vertex.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_with_value(buckets + count, -1);
    int32_t* heads = table.data();
    int32_t* chain = table.data() + buckets;

    uint32_t kept = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const Vector3f position = positions[j];
        const uint32_t h = HashPosition(position, buckets - 1);
        int32_t found = -1;
        for (int32_t k = heads[h]; k >= 0; k = chain[k])
        {
            if (SamePosition(positions[static_cast<uint32_t>(k)], position))
            {
                found = k;
                break;
            }
        }
        if (found >= 0)
        {
            remap[j] = static_cast<uint16_t>(found);
            continue;
        }
        // kept never exceeds j, so the writes below touch no unread vertex. Positions A, B, A, C
        // give remap 0, 1, 0, 2, and C moves from slot 3 to slot 2.
        remap[j] = static_cast<uint16_t>(kept);
        positions[kept] = position;
        if (withAttributes && kept != j)
            std::memmove(&attributes[kept * kAttributeFloats], &attributes[j * kAttributeFloats],
                         kAttributeFloats * sizeof(float));
        chain[kept] = heads[h];
        heads[h] = static_cast<int32_t>(kept);
        ++kept;
    }
    if (kept == count)
        return false;
    positions.resize_uninitialized(kept);
    if (withAttributes)
        attributes.resize_uninitialized(kept * kAttributeFloats);
    // An index at or past the old count has no remap entry and stays as it is.
    for (uint16_t& index : indices)
        if (index < count)
            index = remap[index];
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    dynamic_array<float> noAttributes(kMemTempAlloc);
    return WeldVerticesWithAttributes(positions, noAttributes, indices, remap);
}
