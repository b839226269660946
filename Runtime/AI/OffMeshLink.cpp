/*
 * Keeps one link of the navigation mesh in step with the component's fields and its two end
 * Transforms. Two registrations are held apart: m_ManagerIndex is the place in the manager's list
 * of components (-1 when unlisted), m_LinkRef the link itself (0 when there is none). Listing only
 * flags an update; UpdateIfNeeded later runs UpdatePositions, which removes the old link and adds
 * a new one. A link is replaced when its geometry or area changes, while cost and activation are
 * written to the existing one.
 */
#include "Runtime/AI/OffMeshLink.h"

#include <algorithm>

#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_UNLISTED_CLASS(OffMeshLink, 191)
IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if (transfer.IsOldVersion(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}

bool OffMeshLink::IsLive() const
{
    return IsAddedToManager();
}

void OffMeshLink::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (!IsLive())
        return;
    // Loading may have changed any field, so the old link is replaced at once. A component not yet
    // listed skips this and gets its link through the update that RegisterActive flags.
    RemoveLink();
    RegisterLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::RegisterActive()
{
    // An index other than -1 means the component is already listed, so a second call changes
    // nothing.
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || m_ManagerIndex != -1)
        return;
    manager->RegisterOffMeshLink(*this, m_ManagerIndex);
    m_NeedsUpdate = true;
}

void OffMeshLink::UnregisterActive()
{
    // The link goes before the listing, and even when the component is not listed, so no link
    // outlives an inactive component.
    RemoveLink();
    if (m_ManagerIndex == -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(m_ManagerIndex);
    m_ManagerIndex = -1;
}

// Expects m_LinkRef to be 0: callers run RemoveLink first, since a reference overwritten here
// could no longer be used to remove its link. An early return leaves it at 0, which
// EnsureRegistered takes as a cue to try again.
void OffMeshLink::RegisterLink()
{
    Transform* start = m_Start.Resolve();
    Transform* end = m_End.Resolve();
    NavMeshManager* manager = GetNavMeshManager();
    if (start == nullptr || end == nullptr || m_AreaIndex == 1 || manager == nullptr)
        return;
    const Vector3f startPoint = start->GetPosition();
    const Vector3f endPoint = end->GetPosition();
    m_LinkRef = manager->AddOffMeshLink(startPoint, endPoint, GetInstanceID(), m_BiDirectional, uint8_t(m_AreaIndex),
                                        m_AgentTypeID);
    if (m_LinkRef == 0)
    {
        // Later moves are measured from where the Transforms stood.
        m_RegisteredStart = startPoint;
        m_RegisteredEnd = endPoint;
        return;
    }
    manager->SetLinkCostOverride(m_LinkRef, m_CostOverride);
    manager->SetLinkActivated(m_LinkRef, m_Activated);
    manager->GetOffMeshLinkEndPoints(m_LinkRef, m_RegisteredStart, m_RegisteredEnd);
    float radius = 0.0f, climb = 0.0f;
    manager->GetAgentTypeRadiusAndClimb(m_AgentTypeID, radius, climb);
    m_UpdateThreshold = std::min(radius, climb);
}

void OffMeshLink::UpdatePositions()
{
    if (!IsLive())
        return;
    RemoveLink();
    RegisterLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::EnsureRegistered()
{
    if (m_LinkRef == 0)
        UpdatePositions();
}

void OffMeshLink::RemoveLink()
{
    // The reference is cleared even when the manager is already gone, so repeated calls do
    // nothing.
    if (m_LinkRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLink(m_LinkRef);
    m_LinkRef = 0;
}

void OffMeshLink::UpdateIfNeeded()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && EndsHaveMoved()))
        UpdatePositions();
}

bool OffMeshLink::EndsHaveMoved() const
{
    const Transform* start = m_Start.Resolve();
    const Transform* end = m_End.Resolve();
    if (start == nullptr || end == nullptr)
        return false;
    const float limit = m_UpdateThreshold * m_UpdateThreshold;
    return SqrMagnitude(start->GetPosition() - m_RegisteredStart) > limit ||
           SqrMagnitude(end->GetPosition() - m_RegisteredEnd) > limit;
}

void OffMeshLink::SetAreaIndex(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    UpdatePositions();
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    NavMeshManager* manager = GetNavMeshManager();
    // The link keeps its reference here. Without a link the value is just stored, and RegisterLink
    // passes it on later.
    if (m_LinkRef != 0 && manager != nullptr)
        manager->SetLinkCostOverride(m_LinkRef, cost);
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    NavMeshManager* manager = GetNavMeshManager();
    if (m_LinkRef != 0 && manager != nullptr)
        manager->SetLinkActivated(m_LinkRef, activated);
}

// Only stored: an existing link keeps its direction until RegisterLink next runs.
void OffMeshLink::SetBiDirectional(bool biDirectional)
{
    m_BiDirectional = biDirectional;
}

bool OffMeshLink::IsOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return m_LinkRef != 0 && manager != nullptr && manager->IsOffMeshLinkOccupied(m_LinkRef);
}

Transform* OffMeshLink::GetStartTransform() const
{
    return m_Start.Resolve();
}

Transform* OffMeshLink::GetEndTransform() const
{
    return m_End.Resolve();
}

void OffMeshLink::SetEnd(PPtr<Transform>& field, Transform* transform)
{
    if (field.Resolve() == transform)
        return;
    field = PPtr<Transform>(transform);
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void OffMeshLink::SetStartTransform(Transform* transform)
{
    SetEnd(m_Start, transform);
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    SetEnd(m_End, transform);
}
