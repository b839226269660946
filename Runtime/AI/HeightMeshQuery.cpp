#include "Runtime/AI/HeightMeshQuery.h"

#include "Runtime/AI/NavMeshData.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace orvex
{
HeightMeshQuery::HeightMeshQuery() : m_Meshes(kMemAI) {}
HeightMeshQuery::~HeightMeshQuery() = default;

bool HeightMeshQuery::IsValidHeightMesh(const HeightMeshData& mesh)
{
    const uint32_t vertexCount = mesh.m_Vertices.size();
    if (mesh.m_Indices.size() % 3 != 0)
        return false;
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || uint32_t(index) >= vertexCount)
            return false;
    const int64_t triangleCount = int64_t(mesh.m_Indices.size() / 3);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t at = 0; at < nodeCount; ++at)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[uint32_t(at)];
        if (node.i >= 0)
        {
            if (node.n < 0 || int64_t(node.i) + int64_t(node.n) > triangleCount)
                return false;
        }
        else if (at - int64_t(node.i) > nodeCount)
            return false;
    }
    return true;
}

void HeightMeshQuery::AddHeightData(int32_t surfaceId, const NavMeshData& data, float, float)
{
    for (const HeightMeshData& mesh : data.GetHeightMeshes())
    {
        if (!IsValidHeightMesh(mesh))
        {
            ORVEX_ERROR("Height mesh of NavMeshData '%s' is damaged and is not used.", data.GetName());
            continue;
        }
        m_Meshes.push_back(Entry{surfaceId, &mesh});
    }
}

void HeightMeshQuery::RemoveHeightData(int32_t surfaceId)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_Meshes.size(); ++i)
        if (m_Meshes[i].surfaceId != surfaceId)
            m_Meshes[kept++] = m_Meshes[i];
    m_Meshes.resize_uninitialized(kept);
}

int HeightMeshQuery::GetHeightMeshCount(int32_t surfaceId) const
{
    int count = 0;
    for (const Entry& entry : m_Meshes)
        count += entry.surfaceId == surfaceId;
    return count;
}

void HeightMeshQuery::AdjustHeight(Vector3f&) const {}
} // namespace orvex
