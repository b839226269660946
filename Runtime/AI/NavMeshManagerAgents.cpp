#include <algorithm>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"

namespace
{
const int kMaxSyncJobs = 16;

struct AgentSyncEntry
{
    NavMeshAgent* agent;
    Transform* transform;
    const TransformHierarchy* hierarchy;
    int32_t node;
    uint32_t changed;
};

struct AgentSyncJob
{
    AgentSyncEntry* entries = nullptr;
    int32_t begin[kMaxSyncJobs + 1] = {};
    float deltaTime = 0.0f;
};

void SyncAgentSlice(void* userData, unsigned index)
{
    AgentSyncJob& job = *static_cast<AgentSyncJob*>(userData);
    for (int32_t i = job.begin[index]; i < job.begin[index + 1]; ++i)
    {
        AgentSyncEntry& entry = job.entries[i];
        entry.changed = entry.agent->SyncTransform(job.deltaTime, entry.transform);
    }
}
} // namespace

void NavMeshManager::WarnIfAgentAndObstacleActive(const Component& registering)
{
    const GameObject* gameObject = registering.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const auto* agent =
        static_cast<const NavMeshAgent*>(gameObject->QueryComponentByType(NavMeshAgent::GetTypeStatic()));
    const auto* obstacle =
        static_cast<const NavMeshObstacle*>(gameObject->QueryComponentByType(NavMeshObstacle::GetTypeStatic()));
    if (agent == nullptr || obstacle == nullptr || agent->GetManagerIndex() == -1 || obstacle->GetManagerIndex() == -1)
        return;
    ORVEX_REPORT(kLogModeWarning, registering.GetInstanceID(),
                 "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to "
                 "errorneous behavior.");
}

void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int32_t& index)
{
    index = int32_t(m_Agents.size());
    m_Agents.push_back(&agent);
    WarnIfAgentAndObstacleActive(agent);
}

void NavMeshManager::UnregisterAgent(int32_t& index)
{
    if (index < 0 || uint32_t(index) >= m_Agents.size())
    {
        index = -1;
        return;
    }
    NavMeshAgent* last = m_Agents.back();
    m_Agents[uint32_t(index)] = last;
    last->ManagerIndex() = index;
    m_Agents.pop_back();
    index = -1;
}

void NavMeshManager::RecreateAgentsAndLinks()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->EnsureCrowdAgent();
}

void NavMeshManager::DetachAgentsAndLinks()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveCrowdAgent();
}

void NavMeshManager::UpdateAgents(float deltaTime)
{
    if (deltaTime == 0.0f || m_Crowd == nullptr || (m_Agents.empty() && m_Crowd->GetAgentCount() == 0))
        return;
    m_Crowd->Simulate(deltaTime);
    const int count = int(m_Agents.size());
    if (count == 0)
        return;

    // Agents whose Transforms share a hierarchy share its storage, and the
    // write-back of a child reads its parent: one job takes the whole
    // hierarchy, parents (lower nodes) first.
    dynamic_array<AgentSyncEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(uint32_t(count));
    for (int i = 0; i < count; ++i)
    {
        NavMeshAgent* agent = m_Agents[uint32_t(i)];
        Transform* transform = agent->GetTransformPtr();
        const TransformAccess access =
            transform != nullptr ? transform->GetTransformAccess() : TransformAccess{nullptr, -1};
        entries[uint32_t(i)] = AgentSyncEntry{agent, transform, access.hierarchy, access.index, 0};
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AgentSyncEntry& a, const AgentSyncEntry& b)
                     { return a.hierarchy != b.hierarchy ? a.hierarchy < b.hierarchy : a.node < b.node; });
    AgentSyncJob job;
    job.entries = entries.data();
    job.deltaTime = deltaTime;
    const int jobs = std::min(count / 10 + 1, kMaxSyncJobs);
    int slices = 0;
    int start = 0;
    for (int s = 0; s < jobs && start < count; ++s)
    {
        int end = s == jobs - 1 ? count : start + (count - start) / (jobs - s);
        end = std::max(end, start + 1);
        while (end < count && entries[uint32_t(end)].hierarchy != nullptr &&
               entries[uint32_t(end)].hierarchy == entries[uint32_t(end - 1)].hierarchy)
            ++end;
        job.begin[slices] = start;
        job.begin[++slices] = end;
        start = end;
    }
    if (IsJobSystemCreated())
    {
        JobFence fence;
        ScheduleJobForEach(fence, SyncAgentSlice, &job, slices, nullptr);
        SyncFence(fence);
    }
    else
        for (int s = 0; s < slices; ++s)
            SyncAgentSlice(&job, unsigned(s));

    // Other components of the game objects hear of the moves; the agents
    // themselves do not react to their own write-back.
    MessageHandler& handler = GetMessageHandler();
    const uint32_t agentClass = NavMeshAgent::GetTypeStatic().runtimeTypeIndex;
    handler.SetDeliveryEnabled(agentClass, kOnTransformChanged, false);
    for (const AgentSyncEntry& entry : entries)
        if (entry.changed != 0 && entry.transform != nullptr && entry.hierarchy != nullptr)
            QueueTransformChanges(*const_cast<TransformHierarchy*>(entry.hierarchy), entry.node, int(entry.changed));
    handler.SetDeliveryEnabled(agentClass, kOnTransformChanged, true);
}
