/*
 * Lists the active agent and link components, ties them to the crowd and the navmesh, and runs the
 * frame's crowd step. Each component keeps its own position in the list, so removal moves the last
 * entry into the gap and rewrites that component's index; list order therefore means nothing. The
 * crowd step runs first on the calling thread, then jobs write the agents' poses back, and only
 * after they finish are the transform changes queued for other components. The link calls work on
 * navmesh records by reference and cope with there being no navmesh.
 */
#include <algorithm>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"

namespace
{
// Bounds both the number of slices and the size of the slice table in AgentSyncJob.
const int kMaxSyncJobs = 16;

// One agent's write-back, filled before the jobs start. An agent without a Transform has a null
// hierarchy and node -1, yet still gets its SyncTransform call.
struct AgentSyncEntry
{
    NavMeshAgent* agent;
    Transform* transform;
    const TransformHierarchy* hierarchy;
    int32_t node;
    // The only field a job writes: the result of SyncTransform, where 0 means there is nothing to
    // announce.
    uint32_t changed;
};

struct AgentSyncJob
{
    AgentSyncEntry* entries = nullptr;
    // Slice i covers entries begin[i] up to but not including begin[i + 1], hence one element more
    // than the slice limit.
    int32_t begin[kMaxSyncJobs + 1] = {};
    float deltaTime = 0.0f;
};

// Slices never overlap, so each job writes its entries without a lock.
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
    // An index of -1 means not listed, so a component that is merely present on the game object
    // raises no warning.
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
    // Comes after the index is set, because the check reads the agent's manager index and stays
    // silent while it is -1.
    WarnIfAgentAndObstacleActive(agent);
}

void NavMeshManager::UnregisterAgent(int32_t& index)
{
    if (index < 0 || uint32_t(index) >= m_Agents.size())
    {
        index = -1;
        return;
    }
    // The last entry fills the gap: removing index 0 from A, B, C leaves C, B, and C's index
    // becomes 0.
    NavMeshAgent* last = m_Agents.back();
    m_Agents[uint32_t(index)] = last;
    last->ManagerIndex() = index;
    m_Agents.pop_back();
    // Must stay the final step: when the leaving entry is itself the last one, the code above has
    // just written its old index back to it.
    index = -1;
}

void NavMeshManager::RecreateAgentsAndLinks()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->EnsureCrowdAgent();
    for (uint32_t i = 0; i < m_LinkComponents.size(); ++i)
        m_LinkComponents[i]->EnsureRegistered();
}

// The lists themselves are kept, so RecreateAgentsAndLinks can later bring back the same
// components. Neither call may add or remove list entries, since the loops hold iterators.
void NavMeshManager::DetachAgentsAndLinks()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveCrowdAgent();
    for (OffMeshLink* link : m_LinkComponents)
        link->RemoveLink();
}

// Link components.

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link, int32_t& index)
{
    // The navmesh is made before the link joins the list, so nothing done during creation meets a
    // half-registered link.
    if (m_NavMesh == nullptr)
        InitializeNavMesh();
    index = int32_t(m_LinkComponents.size());
    m_LinkComponents.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int32_t& index)
{
    if (index < 0 || uint32_t(index) >= m_LinkComponents.size())
    {
        index = -1;
        return;
    }
    OffMeshLink* last = m_LinkComponents.back();
    m_LinkComponents[uint32_t(index)] = last;
    last->ManagerIndex() = index;
    m_LinkComponents.pop_back();
    index = -1;
}

void NavMeshManager::UpdateOffMeshLinks()
{
    // A refresh may not change the list, but it is walked by index all the
    // same.
    const bool playing = IsPlayModeActive();
    for (uint32_t i = 0; i < m_LinkComponents.size(); ++i)
    {
        if (playing)
            m_LinkComponents[i]->UpdateIfNeeded();
        else
            m_LinkComponents[i]->UpdatePositions();
    }
}

orvex::NavMeshPolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t owner,
                                                     bool bidirectional, uint8_t area, int32_t agentTypeID)
{
    if (m_NavMesh == nullptr)
        return 0;
    orvex::OffMeshLinkParams params;
    params.startPoint = start;
    params.endPoint = end;
    params.width = 0.0f;
    params.costOverride = -1.0f;
    params.bidirectional = bidirectional ? 1 : 0;
    // The mask keeps the shift below 32: area 3 gives flag 8, and so would area 35.
    params.flags = 1u << (area & 31u);
    params.area = area;
    params.linkType = 0;
    // The owner's instance ID is carried in the pointer field as a plain number and must not be
    // dereferenced.
    params.owner = reinterpret_cast<void*>(intptr_t(owner));
    params.agentTypeID = agentTypeID;
    // The caller asks for the radius and climb itself and reports an
    // unknown agent type once.
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    const orvex::NavMeshBuildSettings* settings = project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr;
    const float radius = settings != nullptr ? settings->agentRadius : m_DefaultLinkExtents.x;
    const float climb = settings != nullptr ? settings->agentClimb : m_DefaultLinkExtents.y;
    return m_NavMesh->AddOffMeshLink(params, radius, climb);
}

void NavMeshManager::RemoveOffMeshLink(orvex::NavMeshPolyRef ref)
{
    if (m_NavMesh != nullptr && m_NavMesh->GetOffMeshLinkByRef(ref) != nullptr)
        m_NavMesh->RemoveOffMeshLink(ref);
}

void NavMeshManager::SetLinkCostOverride(orvex::NavMeshPolyRef ref, float cost)
{
    // A cost of 0 is kept as a real override; NaN fails the comparison and is stored as -1 like a
    // negative cost.
    if (m_NavMesh != nullptr)
        m_NavMesh->SetOffMeshLinkCostOverride(ref, cost >= 0.0f ? cost : -1.0f);
}

void NavMeshManager::SetLinkActivated(orvex::NavMeshPolyRef ref, bool activated)
{
    const orvex::OffMeshLinkRecord* record = m_NavMesh != nullptr ? m_NavMesh->GetOffMeshLinkByRef(ref) : nullptr;
    if (record == nullptr)
        return;
    // Flags change only on a real switch between zero and non-zero, so repeating a call writes
    // nothing and flags already set are kept.
    if (activated && record->flags == 0)
        m_NavMesh->SetOffMeshLinkFlags(ref, 1u << (record->area & 31u));
    else if (!activated && record->flags != 0)
        m_NavMesh->SetOffMeshLinkFlags(ref, 0);
}

bool NavMeshManager::GetOffMeshLinkEndPoints(orvex::NavMeshPolyRef ref, Vector3f& start, Vector3f& end) const
{
    // The outputs are left untouched when the reference has no link.
    const orvex::OffMeshLinkRecord* record = m_NavMesh != nullptr ? m_NavMesh->GetOffMeshLinkByRef(ref) : nullptr;
    if (record == nullptr)
        return false;
    start = record->ends[0].pos;
    end = record->ends[1].pos;
    return true;
}

bool NavMeshManager::IsOffMeshLinkOccupied(orvex::NavMeshPolyRef ref) const
{
    return m_Crowd != nullptr && m_Crowd->IsLinkOccupied(ref);
}

void NavMeshManager::GetAgentTypeRadiusAndClimb(int32_t agentTypeID, float& radius, float& climb) const
{
    const Vector3f extents = GetLinkConnectExtents(agentTypeID);
    radius = extents.x;
    climb = extents.y;
}

void NavMeshManager::UpdateAgents(float deltaTime)
{
    // With no listed components the crowd still steps as long as it holds agents of its own.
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
    // About one job per ten agents: 25 agents give 25 / 10 + 1 = 3, and from 150 on the limit of
    // 16 applies.
    const int jobs = std::min(count / 10 + 1, kMaxSyncJobs);
    int slices = 0;
    int start = 0;
    for (int s = 0; s < jobs && start < count; ++s)
    {
        // The remainder is shared out again at each step. With 25 agents and 3 jobs the first
        // slice ends at 8; if a hierarchy stretches it to 12, the next ends at 12 + 13 / 2 = 18
        // and the last takes the rest.
        int end = s == jobs - 1 ? count : start + (count - start) / (jobs - s);
        // With 1 agent left for 2 slices the division gives 0; this keeps the slice from being
        // empty.
        end = std::max(end, start + 1);
        // Entries without a hierarchy share no storage, so a slice may end between them.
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
        // The job data and entries are locals of this call, so it must wait here before reading
        // the results or returning.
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
