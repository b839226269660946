#include "Runtime/AI/CrowdManager.h"

namespace orvex
{
CrowdManager::CrowdManager()
{
    for (float& cost : m_AreaCosts)
        cost = 1.0f;
}

CrowdManager::~CrowdManager() = default;

bool CrowdManager::Prepare(int capacity)
{
    if (capacity <= 0)
        return false;
    m_Capacity = capacity;
    for (ObstacleAvoidanceParams& params : m_Params)
        params = ObstacleAvoidanceParams();
    return true;
}

bool CrowdManager::Initialize(const NavMesh* navMesh, const HeightMeshQuery* heightQuery, int maxNodes)
{
    if (navMesh == nullptr || maxNodes <= 0)
        return false;
    m_NavMesh = navMesh;
    m_HeightQuery = heightQuery;
    return true;
}

ObstacleAvoidanceParams CrowdManager::GetObstacleAvoidanceParams(int index) const
{
    if (index < 0 || index >= kParamSetCount)
        return ObstacleAvoidanceParams();
    return m_Params[index];
}

void CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kParamSetCount)
        m_Params[index] = params;
}

void CrowdManager::Update(float) {}

uint64_t CrowdManager::AddObstacle()
{
    ++m_ObstacleCount;
    return m_NextObstacleHandle++;
}

void CrowdManager::RemoveObstacle(uint64_t handle)
{
    if (handle != 0 && m_ObstacleCount > 0)
        --m_ObstacleCount;
}

void CrowdManager::SetAreaCost(int32_t area, float cost)
{
    if (area >= 0 && area < kAreaCount)
        m_AreaCosts[area] = cost;
}

float CrowdManager::GetAreaCost(int32_t area) const
{
    return area >= 0 && area < kAreaCount ? m_AreaCosts[area] : 1.0f;
}
} // namespace orvex
