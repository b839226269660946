/*
 * Keeps a job record and its bone node indices in one aligned block, so a single free returns
 * both.
 */
#include "Runtime/Renderers/SkinnedMeshAnimatorJob.h"

#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/SharedMeshData.h"

namespace
{
size_t NodesOffset()
{
    // Rounds up to a multiple of 16: a record of 72 bytes would put the nodes at offset 80.
    return (sizeof(SkinnedMeshAnimatorJobData) + 15) & ~size_t(15);
}
} // namespace

SkinnedMeshAnimatorJobData* AllocateSkinnedMeshAnimatorJobData(int32_t boneCount)
{
    // A negative count is treated as zero and still gives a valid record.
    const size_t count = boneCount > 0 ? size_t(boneCount) : 0;
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, NodesOffset() + sizeof(uint16_t) * count, 16);
    if (memory == nullptr)
        return nullptr;
    SkinnedMeshAnimatorJobData* data = new (memory) SkinnedMeshAnimatorJobData();
    data->boneCount = int32_t(count);
    data->boneNodeIndices = GetSkinnedMeshAnimatorJobNodes(*data);
    return data;
}

uint16_t* GetSkinnedMeshAnimatorJobNodes(SkinnedMeshAnimatorJobData& data)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&data) + NodesOffset());
}

void FreeSkinnedMeshAnimatorJobData(SkinnedMeshAnimatorJobData* data)
{
    if (data == nullptr)
        return;
    // Must come before the destructor, while the record's pointer may still be read.
    if (data->bindPoseOwner != nullptr)
        data->bindPoseOwner->Release();
    data->~SkinnedMeshAnimatorJobData();
    ORVEX_FREE(kMemTempJobAlloc, data);
}
