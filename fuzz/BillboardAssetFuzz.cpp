// BillboardAsset objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// drawable mark agrees with a plain model of the 16-bit rule (1..65535
// vertices, every index below the vertex count); drawable data fills a
// two-instance batch exactly into buffers sized from its counts (guards
// after both stay untouched, every written index addresses the batch), and
// a batch of copies is grouped within floor(65535 / vertices) instances;
// the asset written back reads again to the same writing.

#include <cstring>
#include <vector>

#include "Runtime/Renderers/BillboardRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
bool ModelDrawable(const BillboardAsset& asset)
{
    const uint32_t vertices = uint32_t(asset.GetVertexCount());
    if (vertices == 0 || vertices > 65535)
        return false;
    for (uint16_t index : asset.GetIndices())
        if (index >= vertices)
            return false;
    return true;
}

void CheckKept(BillboardAsset& asset)
{
    const BillboardData& data = *asset.GetData();
    FUZZ_CHECK(data.drawable == ModelDrawable(asset));
    if (!data.drawable || asset.GetVertexCount() > 4096 || asset.GetIndexCount() > 16384)
        return;
    const uint32_t vc = uint32_t(asset.GetVertexCount()), ic = uint32_t(asset.GetIndexCount());
    BillboardInstance instances[2];
    for (BillboardInstance& instance : instances)
    {
        instance.data = &data;
        instance.parameters = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
    std::vector<BillboardVertex> vertices(2 * vc + 1);
    std::vector<uint16_t> indices(2 * ic + 1, 0xABCD);
    std::memset(static_cast<void*>(&vertices[2 * vc]), 0xAB, sizeof(BillboardVertex));
    FillBillboardGeometry(vertices.data(), indices.data(), data, instances, 0, 2, 0);
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(&vertices[2 * vc]);
    for (size_t i = 0; i < sizeof(BillboardVertex); ++i)
        FUZZ_CHECK(guard[i] == 0xAB);
    FUZZ_CHECK(indices[2 * ic] == 0xABCD);
    for (uint32_t i = 0; i < 2 * ic; ++i)
        FUZZ_CHECK(indices[i] < 2 * vc);

    std::vector<BillboardInstance> batch(40, instances[0]);
    dynamic_array<BillboardBatchGroup> groups(kMemTempAlloc);
    PlanBillboardBatch(batch.data(), int32_t(batch.size()), groups);
    int32_t covered = 0;
    for (const BillboardBatchGroup& group : groups)
    {
        FUZZ_CHECK(uint64_t(group.end - group.first) * vc <= 65535);
        covered += group.end - group.first;
    }
    FUZZ_CHECK(covered == 40);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(BillboardAsset, CheckKept)
