/*
 * Creates skinning records as single aligned blocks and ends their life by reference count.
 * AllocateSkinMeshInfo hands out the first reference and points `release` at ReleaseSkinMeshInfo,
 * so a holder can drop its share through the record itself. The arrays lie inside the block and
 * vanish with it.
 */
#include "Runtime/GfxDevice/GpuSkinning.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
// The header rounded to the matrices' alignment.
constexpr size_t kSkinMeshInfoHeaderSize = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);
} // namespace

SkinMeshInfo* AllocateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount, bool reserveOneMatrix)
{
    // Negative counts are treated as 0. The counts only size the block: `boneCount` and
    // `activeBlendShapeCount` in the record stay 0 until the caller sets them.
    const size_t matrixCount = boneCount > 0 ? size_t(boneCount) : (reserveOneMatrix ? 1u : 0u);
    const size_t weightCount = blendShapeCount > 0 ? size_t(blendShapeCount) : 0u;
    const size_t size = kSkinMeshInfoHeaderSize + matrixCount * sizeof(Matrix4x4f) + weightCount * sizeof(float);
    void* memory = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64);
    if (memory == nullptr)
        return nullptr;
    // Clears the trailing arrays too. It must precede the constructor, which sets non-zero
    // defaults such as a `refCount` of 1.
    std::memset(memory, 0, size);
    SkinMeshInfo* info = new (memory) SkinMeshInfo();
    uint8_t* trailing = static_cast<uint8_t*>(memory) + kSkinMeshInfoHeaderSize;
    if (matrixCount != 0)
    {
        info->boneMatrices = reinterpret_cast<Matrix4x4f*>(trailing);
        info->matrices = info->boneMatrices;
    }
    if (weightCount != 0)
        info->blendWeights = reinterpret_cast<float*>(trailing + matrixCount * sizeof(Matrix4x4f));
    info->release = &ReleaseSkinMeshInfo;
    return info;
}

void RetainSkinMeshInfo(SkinMeshInfo* info)
{
    if (info != nullptr)
        __atomic_add_fetch(&info->refCount, 1, __ATOMIC_RELAXED);
}

void ReleaseSkinMeshInfo(const SkinMeshInfo* constInfo)
{
    SkinMeshInfo* info = const_cast<SkinMeshInfo*>(constInfo);
    if (info == nullptr || __atomic_sub_fetch(&info->refCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    // The animator job may still be writing matrices into this block, so it has to finish before
    // the memory goes.
    if (!info->animatorFence.IsEmpty())
        SyncFence(info->animatorFence);
    if (GfxRefCountedObject* data = info->meshDataReference)
    {
        if (__atomic_sub_fetch(&data->refCount, 1, __ATOMIC_ACQ_REL) == 0)
            ORVEX_DELETE(data, static_cast<MemoryLabel>(data->memoryLabel));
    }
    info->~SkinMeshInfo();
    ORVEX_FREE(kMemTempJobAlloc, info);
}
