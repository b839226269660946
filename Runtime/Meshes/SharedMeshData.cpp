/*
 * Keeps mesh records shared until somebody writes, and reads and writes the stored form of a
 * submesh. Create and Clone hand out records, Release gives them back, and UnshareMeshData joins
 * the last two so that a writer ends up as the sole holder. The memory label stored at
 * construction is the one later used to clone and to free.
 */
#include "Runtime/Meshes/SharedMeshData.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

uint32_t CountPrimitives(int32_t topology, uint32_t indexCount)
{
    // Counts above INT32_MAX are clamped first, so the cast cannot turn negative.
    const int32_t count = GetPrimitiveCount(topology, int32_t(std::min<uint32_t>(indexCount, INT32_MAX)));
    // Three quads are reported as 6.
    return topology == kPrimitiveQuads ? uint32_t(count) * 2 : uint32_t(count);
}

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    // Version 1 has the strip flag in the place where topology now sits, so it must be read here,
    // before firstVertex.
    if (transfer.IsOldVersion(1))
    {
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    }
    else
        transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

INSTANTIATE_TEMPLATE_TRANSFER(SubMesh)

SharedMeshData::SharedMeshData(MemoryLabel label)
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(label), m_BindPose(kMemVertexData), m_Skin(kMemVertexData),
      m_Skin2(kMemVertexData), m_Skin1(kMemVertexData)
{
    memoryLabel = static_cast<int32_t>(label);
    m_VertexData.SetMemoryLabel(label);
}

SharedMeshData* SharedMeshData::Create(MemoryLabel label)
{
    return ORVEX_NEW_ALIGNED(SharedMeshData, label, 16, label);
}

// The base is not in the initializer list, so it is default-constructed: the source's reference
// count is not carried over.
SharedMeshData::SharedMeshData(const SharedMeshData& source, MemoryLabel label)
    : m_VertexData(source.m_VertexData, source.m_VertexData.GetChannelMask(), label),
      m_IndexBuffer(source.m_IndexBuffer), m_SubMeshes(source.m_SubMeshes), m_BindPose(source.m_BindPose),
      m_Skin(source.m_Skin), m_Skin2(source.m_Skin2), m_Skin1(source.m_Skin1)
{
    memoryLabel = static_cast<int32_t>(label);
}

SharedMeshData* SharedMeshData::Clone() const
{
    return ORVEX_NEW_ALIGNED(SharedMeshData, GetMemoryLabel(), 16, *this, GetMemoryLabel());
}

void SharedMeshData::Release()
{
    // The release half publishes this holder's work; the acquire half lets the last holder see
    // everyone's before it destroys the record.
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(this, GetMemoryLabel());
}

void SharedMeshData::ClearSkinCaches()
{
    m_Skin2.clear_dealloc();
    m_Skin1.clear_dealloc();
}

void UnshareMeshData(SharedMeshData*& data)
{
    if (data == nullptr || data->GetRefCount() == 1)
        return;
    // Cloned before the release: the caller's own reference keeps the source alive while it is
    // copied, even if the other holders let go meanwhile.
    SharedMeshData* copy = data->Clone();
    data->Release();
    data = copy;
}
