// The script-facing operations of NavMeshAgent (NavMeshAgent.h): each one
// forwards to the crowd or the navigation manager through the agent's crowd
// handle, or answers its neutral value on an agent that is not placed.

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using namespace orvex;

namespace
{
// AreaInRange accepts 0 to 31, and GetAreaCost indexes costPerArea with whatever it lets through.
constexpr uint32_t kAreaCount = 32;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

NavMeshManager* Manager()
{
    return GetNavMeshManager();
}

// Looked up again on each call rather than cached. A non-null crowd implies a non-null manager, so
// methods that have already tested Crowd() can use Manager() without a test of their own.
CrowdManager* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowdManager() : nullptr;
}

const NavMesh* Mesh()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetNavMesh() : nullptr;
}

// The index is unsigned, so a negative number converted to it fails the same test: -1 becomes
// 4294967295, which is not below 32.
bool AreaInRange(uint32_t area)
{
    if (area < kAreaCount)
        return true;
    ORVEX_ERROR("Area index out of bounds");
    return false;
}

OffMeshLinkData EmptyLinkData()
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    return OffMeshLinkData{0, 0, 0, 0, zero, zero};
}

// Writes only what the link record itself holds. The two end points are left to the callers, which
// take them from different places: the crowd's link state for the current link, the mesh for the
// next one.
void FillLinkRecord(const OffMeshLinkRecord& link, OffMeshLinkData& data)
{
    data.valid = 1;
    data.activated = link.flags != 0 ? 1 : 0;
    data.instanceID = int32_t(intptr_t(link.owner));
    data.linkType = int32_t(link.linkType);
}
} // namespace

// The loud form of the placement test: it logs the operation's name before answering false.
// Methods that must stay quiet on an unplaced agent repeat the condition inline instead. Passing
// proves a handle and a crowd, not that GetAgent finds an agent, so callers still test that
// pointer.
bool NavMeshAgent::CheckPlaced(const char* operation) const
{
    if (m_AgentHandle != 0 && Crowd() != nullptr)
        return true;
    ORVEX_REPORT(kLogModeError, GetInstanceID(),
                 "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation);
    return false;
}

// Raises a point on the mesh to the height of the transform by going along the agent's surface up
// direction. It uses Crowd() untested, so the agent must be known to be placed before the call.
Vector3f NavMeshAgent::WorldPoint(const Vector3f& foot) const
{
    const Transform* transform = GetTransformPtr();
    // The offset is in local units and grows with the vertical scale: an offset of 0.5 under a
    // scale of 2 lifts the point by 1.0.
    const float k = transform != nullptr ? transform->GetLossyScale().y * m_BaseOffset : m_BaseOffset;
    return foot + Crowd()->GetAgentSurfaceUp(m_AgentHandle) * k;
}

// Shared last step of Move and SetNextPosition. The target is a foot point, without the base
// offset, and the caller must have checked placement.
void NavMeshAgent::MoveFootTo(const Vector3f& target)
{
    CrowdManager* crowd = Crowd();
    crowd->MoveAgent(m_AgentHandle, target);
    // Read after MoveAgent, so the transform follows the position the crowd settled on instead of
    // the raw target.
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    Transform* transform = GetTransformPtr();
    // Puts the local point m_BaseOffset below the pivot onto the foot position. Without
    // kUpdatePosition the crowd agent still moves, and the transform stays where it is.
    if (agent != nullptr && transform != nullptr && (m_UpdateFlags & kUpdatePosition))
        transform->MoveToAlignLocalPoint(agent->npos, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!CheckPlaced("SetDestination"))
        return false;
    return Crowd()->SetAgentDestination(m_AgentHandle, target);
}

// Without a placement the answer is infinite in all three axes, which can't be mistaken for a real
// destination the way a zero vector could. No error is logged.
Vector3f NavMeshAgent::GetDestination() const
{
    if (m_AgentHandle == 0 || Crowd() == nullptr)
        return Vector3f(kInfinity, kInfinity, kInfinity);
    return Crowd()->GetAgentDestination(m_AgentHandle);
}

Vector3f NavMeshAgent::GetVelocity() const
{
    // The handle is tested first, so an unplaced agent never reaches the crowd. The same quiet
    // lookup opens the other getters that read the CrowdAgent directly.
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr ? agent->vel : Vector3f(0.0f, 0.0f, 0.0f);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (m_AgentHandle != 0 && Crowd() != nullptr)
        Crowd()->SetAgentVelocity(m_AgentHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr ? agent->dvel : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f NavMeshAgent::GetNextPosition() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    if (agent != nullptr)
        return WorldPoint(agent->npos);
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    if (m_AgentHandle == 0 || Crowd() == nullptr)
        return;
    // WorldPoint of the origin is the lift alone, so subtracting it undoes what GetNextPosition
    // adds. With an up of (0, 1, 0) and a lift of 1, position (3, 5, 2) becomes foot point (3, 4,
    // 2).
    MoveFootTo(position - WorldPoint(Vector3f(0.0f, 0.0f, 0.0f)));
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!CheckPlaced("Move"))
        return;
    const CrowdAgent* agent = Crowd()->GetAgent(m_AgentHandle);
    // The offset is added to npos, which is already a foot point, so no base offset is removed
    // here as it is in SetNextPosition.
    if (agent != nullptr)
        MoveFootTo(agent->npos + offset);
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    if (m_AgentHandle != 0 && Crowd() != nullptr)
        return Crowd()->GetAgentSteeringTarget(m_AgentHandle);
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Infinity on an unplaced agent keeps a test such as "remaining distance below a threshold" from
// reading as arrival.
float NavMeshAgent::GetRemainingDistance() const
{
    if (!CheckPlaced("GetRemainingDistance"))
        return kInfinity;
    return Crowd()->GetRemainingDistance(m_AgentHandle);
}

void NavMeshAgent::ResetPath()
{
    if (CheckPlaced("ResetPath"))
        Crowd()->ResetAgentPath(m_AgentHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && (agent->flags & kCrowdAgentRequestPending) != 0;
}

bool NavMeshAgent::HasPath() const
{
    return m_AgentHandle != 0 && Crowd() != nullptr && Crowd()->AgentHasPath(m_AgentHandle);
}

// 0 is a complete path, 1 a partial one and 2 no valid path, which also covers an unplaced agent.
// CopyPathTo stores this number unchanged in NavMeshPath::status, so the two numberings must stay
// in step.
int32_t NavMeshAgent::GetPathStatus() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr || !agent->corridor.IsValid())
        return 2;
    return agent->corridor.IsPartial() ? 1 : 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && !agent->corridor.IsCurrent();
}

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    if (agent != nullptr)
        return agent->corridor.target;
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void NavMeshAgent::Stop()
{
    if (CheckPlaced("Stop"))
        Crowd()->SetAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (CheckPlaced("Resume"))
        Crowd()->SetAgentStopped(m_AgentHandle, false);
}

// False has two meanings: the agent is not stopped, or it is not placed. Only the second logs an
// error.
bool NavMeshAgent::IsStopped() const
{
    return CheckPlaced("IsStopped") && Crowd()->IsAgentStopped(m_AgentHandle);
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    return agent != nullptr && agent->state == kCrowdAgentOnLink;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (CheckPlaced("CompleteOffMeshLink"))
        Crowd()->CompleteOffMeshLink(m_AgentHandle);
}

void NavMeshAgent::SetAreaCost(uint32_t area, float cost)
{
    if (CheckPlaced("SetAreaCost") && AreaInRange(area))
        Crowd()->SetAgentAreaCost(m_AgentHandle, int32_t(area), cost);
}

float NavMeshAgent::GetAreaCost(uint32_t area) const
{
    if (!CheckPlaced("GetAreaCost") || !AreaInRange(area))
        return 0.0f;
    const QueryFilter* filter = Crowd()->GetAgentFilter(m_AgentHandle);
    return filter != nullptr ? filter->costPerArea[area] : 0.0f;
}

bool NavMeshAgent::FindClosestEdge(NavMeshQueryHit& hit) const
{
    // Reset before any check, so a caller that ignores the return value reads a miss and not the
    // contents of an earlier query.
    hit = NavMeshQueryHit::Miss();
    if (!CheckPlaced("DistanceToEdge"))
        return false;
    const CrowdAgent* agent = Crowd()->GetAgent(m_AgentHandle);
    const QueryFilter* filter = Crowd()->GetAgentFilter(m_AgentHandle);
    return agent != nullptr && filter != nullptr && Manager()->FindClosestEdge(hit, agent->corridor.position, *filter);
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshQueryHit& hit) const
{
    hit = NavMeshQueryHit::Miss();
    if (!CheckPlaced("Raycast"))
        return false;
    const CrowdAgent* agent = Crowd()->GetAgent(m_AgentHandle);
    const QueryFilter* filter = Crowd()->GetAgentFilter(m_AgentHandle);
    return agent != nullptr && filter != nullptr && Manager()->Raycast(hit, agent->corridor.position, target, *filter);
}

// The early returns leave path untouched, so a caller that reuses a path object must look at the
// result before reading it.
int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const
{
    if (!CheckPlaced("CalculatePolygonPath"))
        return 0;
    if (!IsFiniteVector(target))
        return 0;
    const CrowdAgent* agent = Crowd()->GetAgent(m_AgentHandle);
    const QueryFilter* filter = Crowd()->GetAgentFilter(m_AgentHandle);
    if (agent == nullptr || filter == nullptr)
        return 0;
    return Manager()->CalculatePath(path, agent->corridor.position, target, *filter);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!CheckPlaced("SetPath"))
        return false;
    CrowdManager* crowd = Crowd();
    // An unusable path also clears the one the agent was following, so a false result does not
    // mean that nothing changed.
    if (path.status == NavMeshPath::kInvalid || path.polygons.empty())
    {
        crowd->ResetAgentPath(m_AgentHandle);
        return false;
    }
    crowd->SetAgentPath(m_AgentHandle, path.sourcePoint, path.targetPoint, path.polygons.data(),
                        int(path.polygons.size()), path.status == NavMeshPath::kPartial);
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    // Success is judged by reading the corridor back: it must end on the same polygon as the given
    // path. If the agent can't be found, 0 is compared in its place.
    const NavMeshPolyRef last = agent != nullptr ? agent->corridor.LastPoly() : 0;
    return last == path.polygons.back();
}

void NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
    {
        // Only the polygons and the status are reset here. sourcePoint and targetPoint keep their
        // old values, so the status has to be read first.
        path.polygons.resize_uninitialized(0);
        path.status = NavMeshPath::kInvalid;
        return;
    }
    const PathCorridor& corridor = agent->corridor;
    const uint32_t count = uint32_t(corridor.pathCount);
    // Rounds the capacity up to a multiple of 32, which saves reallocations when the same path
    // object is filled repeatedly: 33 polygons reserve 64, 32 reserve 32, and 0 reserves nothing.
    path.polygons.reserve((count + 31u) & ~31u);
    path.polygons.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(path.polygons.data(), corridor.path.data(), count * sizeof(NavMeshPolyRef));
    path.sourcePoint = corridor.position;
    path.targetPoint = corridor.target;
    path.status = GetPathStatus();
}

// Walks the agent's corner points up to maxDistance, casting a ray along each leg. True means that
// something blocked the way; false with a hit distance of maxDistance means the full length was
// clear.
bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshQueryHit& hit) const
{
    hit = NavMeshQueryHit::Miss();
    if (!CheckPlaced("SamplePathPosition"))
        return false;
    const CrowdAgent* agent = Crowd()->GetAgent(m_AgentHandle);
    const QueryFilter* agentFilter = Crowd()->GetAgentFilter(m_AgentHandle);
    const NavMesh* mesh = Mesh();
    if (agent == nullptr || agentFilter == nullptr || mesh == nullptr)
        return false;
    // Written as a negated comparison so that a NaN distance also ends here, along with zero and
    // negative ones.
    if (agent->cornerCount == 0 || !(maxDistance > 0.0f))
    {
        hit.position = agent->npos;
        hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
        hit.distance = 0.0f;
        hit.mask = int32_t(GetCurrentAreaMask());
        hit.hit = 0;
        return false;
    }
    // A copy, so the mask narrows this query and leaves the agent's own filter alone. The AND can
    // only remove areas: bits set in areaMask that the agent doesn't allow have no effect.
    QueryFilter filter = *agentFilter;
    filter.allowedFlags &= areaMask;
    const PathCorridor& corridor = agent->corridor;
    // The agent already stands on an area the narrowed filter excludes, so the hit is at the start
    // with distance 0 and no ray is cast.
    if ((mesh->GetRefFlags(corridor.FirstPoly()) & filter.allowedFlags) == 0)
    {
        hit.position = corridor.position;
        hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
        hit.distance = 0.0f;
        hit.mask = int32_t(GetCurrentAreaMask());
        hit.hit = 1;
        return true;
    }
    Vector3f previous = corridor.position;
    float travelled = 0.0f;
    for (int i = 0; i < agent->cornerCount; ++i)
    {
        Vector3f corner = agent->cornerPoints[i];
        const float w = Magnitude(corner - previous);
        float remaining = maxDistance - travelled;
        // The leg reaches the limit, so it is cut there. With maxDistance 10, 7 travelled and a
        // leg of 6, t is 3 / 6 = 0.5 and the ray stops halfway along the leg. The zero length test
        // prevents 0 / 0.
        if (w >= remaining)
        {
            const float t = w > 0.0f ? remaining / w : 1.0f;
            corner = corner * t + previous * (1.0f - t);
            remaining = 0.0f;
        }
        if (Manager()->Raycast(hit, previous, corner, filter))
        {
            // Raycast measures from the start of its own leg; adding the earlier legs makes it a
            // distance along the path. A block 2 units into a leg after 7 travelled gives 9.
            hit.distance += travelled;
            return true;
        }
        // An exact comparison is enough, because the cut above assigns exactly 0 to the leg that
        // reaches the limit.
        if (remaining == 0.0f)
        {
            hit.distance = maxDistance;
            return false;
        }
        previous = corner;
        travelled += w;
    }
    return false;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    data = EmptyLinkData();
    // IsOnOffMeshLink is true only with a handle, a crowd and an agent, which is why Crowd() is
    // used below without another test.
    if (!IsOnOffMeshLink() || Mesh() == nullptr)
        return false;
    const AgentLinkState* state = Crowd()->GetAgentLinkState(m_AgentHandle);
    const OffMeshLinkRecord* link = state != nullptr ? Mesh()->GetOffMeshLinkByRef(state->linkRef) : nullptr;
    if (link == nullptr)
        return false;
    FillLinkRecord(*link, data);
    data.startPos = state->linkStart;
    data.endPos = state->linkEnd;
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    data = EmptyLinkData();
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    const NavMesh* mesh = Mesh();
    if (agent == nullptr || mesh == nullptr || !agent->corridor.IsValid())
        return false;
    const PathCorridor& corridor = agent->corridor;
    int at = -1;
    const OffMeshLinkRecord* link = nullptr;
    // Starts at 1, so a link at the front of the corridor is not reported as the next one, and
    // index at - 1 below always exists. The loop stops at the first link found, with its index in
    // at.
    for (int i = 1; i < corridor.pathCount && link == nullptr; ++i)
    {
        link = mesh->GetOffMeshLinkByRef(corridor.path[uint32_t(i)]);
        at = i;
    }
    if (link == nullptr)
        return false;
    FillLinkRecord(*link, data);
    const NavMeshPolyRef linkRef = corridor.path[uint32_t(at)];
    const NavMeshPolyRef prev = corridor.path[uint32_t(at - 1)];
    // 0 stands for no following polygon when the link is the last entry of the corridor.
    const NavMeshPolyRef next = at + 1 < corridor.pathCount ? corridor.path[uint32_t(at + 1)] : 0;
    NavMeshStatus status;
    if (link->width > 0.0f)
    {
        // A link with width can be entered at more than one point, so the first corner flagged as
        // off-mesh selects where. The agent's own position serves when no corner carries the flag.
        Vector3f entry = agent->npos;
        for (int i = 0; i < agent->cornerCount; ++i)
            if (agent->cornerFlags[i] & kCornerOffMesh)
            {
                entry = agent->cornerPoints[i];
                break;
            }
        status = mesh->GetOffMeshLinkTraversePoints(prev, linkRef, next, entry, data.startPos, data.endPos);
    }
    else
        status = mesh->GetOffMeshLinkEnds(prev, linkRef, data.startPos, data.endPos);
    if (NavMeshStatusFailed(status))
    {
        // The record fields were already filled in, so they are cleared again and a failed call
        // doesn't return half a link.
        data = EmptyLinkData();
        return false;
    }
    return true;
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    // Returning here leaves the cached link in place, so an activation attempted off a link
    // doesn't lose it. Getting past this line also proves that the manager exists.
    if (!IsOnOffMeshLink())
        return;
    NavMeshManager* manager = Manager();
    if (!activated)
    {
        // Remembers which link was switched off. A later activation works on this cached pair and
        // not on the link the agent is on at that time.
        m_CachedLinkRef = GetCurrentLinkReference();
        m_CachedLinkOwner = manager->GetReferenceOwner(m_CachedLinkRef);
    }
    // Prefers the owning OffMeshLink component, so its own activated state changes too. A link
    // whose owner is absent or of another type is switched by its reference through the manager.
    Object* owner = m_CachedLinkOwner != 0 ? InstanceIDToObject(m_CachedLinkOwner) : nullptr;
    if (owner != nullptr && owner->IsDerivedFrom(OffMeshLink::GetTypeStatic()))
    {
        OffMeshLink& link = *static_cast<OffMeshLink*>(owner);
        if (link.GetActivated() != activated)
        {
            // The component's own reference: it may have registered again.
            link.SetActivated(activated);
        }
    }
    else
        manager->SetLinkActivated(m_CachedLinkRef, activated);
    if (activated)
    {
        m_CachedLinkRef = 0;
        m_CachedLinkOwner = 0;
    }
}

// Off a link, this answers with the owner of the first polygon in the corridor, so a result other
// than null does not prove that the agent is on a link.
Object* NavMeshAgent::GetCurrentLinkOwner() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
        return nullptr;
    const NavMeshPolyRef ref = IsOnOffMeshLink() ? GetCurrentLinkReference() : agent->corridor.FirstPoly();
    const int32_t owner = Manager()->GetReferenceOwner(ref);
    return owner != 0 ? InstanceIDToObject(owner) : nullptr;
}

// 0 means no link, whether the agent is unplaced or the crowd has no link state for it.
uint64_t NavMeshAgent::GetCurrentLinkReference() const
{
    CrowdManager* crowd = m_AgentHandle != 0 ? Crowd() : nullptr;
    const AgentLinkState* state = crowd != nullptr ? crowd->GetAgentLinkState(m_AgentHandle) : nullptr;
    return state != nullptr ? state->linkRef : 0;
}

void NavMeshAgent::SetCurrentLinkReference(uint64_t reference)
{
    if (m_AgentHandle != 0 && Crowd() != nullptr)
        Crowd()->SetAgentLinkRef(m_AgentHandle, reference);
}

uint32_t NavMeshAgent::GetCurrentAreaMask() const
{
    const CrowdAgent* agent = m_AgentHandle != 0 && Crowd() != nullptr ? Crowd()->GetAgent(m_AgentHandle) : nullptr;
    const NavMesh* mesh = Mesh();
    if (mesh == nullptr)
        return 0;
    // Stays 0 when there is no agent, so the mesh is then asked for the flags of reference 0. On a
    // link the link's flags are returned, not those of the corridor's first polygon.
    NavMeshPolyRef ref = 0;
    if (IsOnOffMeshLink())
        ref = GetCurrentLinkReference();
    else if (agent != nullptr)
        ref = agent->corridor.FirstPoly();
    return mesh->GetRefFlags(ref);
}
