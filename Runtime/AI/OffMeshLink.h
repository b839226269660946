#pragma once

// OffMeshLink (persistent id 191): the Behaviour that joins two points of
// the navigation mesh no walkable surface joins, from the position of its
// start Transform to that of its end Transform. While active and enabled it
// is listed with the navigation manager; the link itself is registered with
// the navigation mesh at the manager's next update (or at once on load and
// by UpdatePositions), and again whenever its area changes or, with
// auto-update on, an end Transform moved farther than the update threshold
// (the smaller of the agent type's radius and climb). Area 1 ("Not
// Walkable") is never registered; missing Transforms register nothing and
// log nothing. Every registration gives a new link reference; the manager
// re-points the agents crossing the old one.
//
// Stored form (version 3): m_AreaIndex (version 2 called it
// m_NavMeshLayer), m_AgentTypeID, m_Start, m_End, m_CostOverride (aligned),
// m_BiDirectional, m_Activated, m_AutoUpdatePositions. Any stored area is
// kept; only the low byte reaches the navigation mesh, whose area masks are
// taken modulo 32.
//
// Threading: main thread. Ownership: the navigation mesh owns the link
// record; the component holds only its reference.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"

class Transform;

class OffMeshLink : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()
    ORVEX_DECLARE_CLASS(OffMeshLink, Behaviour)

    OffMeshLink(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override {}
    void ResetFromContext() override {}
    uint32_t GetMessageInterestMask() const override { return 0; }
    void RegisterActive() override;
    void UnregisterActive() override;

    // Registration of the link with the navigation mesh.
    void RegisterLink();
    void UpdatePositions();
    void EnsureRegistered();
    void RemoveLink();
    void UpdateIfNeeded();
    bool EndsHaveMoved() const;

    void SetAreaIndex(uint32_t area);
    uint32_t GetAreaIndex() const { return m_AreaIndex; }
    void SetCostOverride(float cost);
    float GetCostOverride() const { return m_CostOverride; }
    void SetActivated(bool activated);
    bool GetActivated() const { return m_Activated; }
    void SetBiDirectional(bool biDirectional);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetAutoUpdatePositions(bool autoUpdate) { m_AutoUpdatePositions = autoUpdate; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    bool IsOccupied() const;

    // The ends as script objects: a changed Transform takes effect at the
    // next manager update when auto-update is on, else at the next
    // registration.
    Transform* GetStartTransform() const;
    Transform* GetEndTransform() const;
    void SetStartTransform(Transform* transform);
    void SetEndTransform(Transform* transform);

    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t id) { m_AgentTypeID = id; }
    uint64_t GetLinkReference() const { return m_LinkRef; }
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    float GetUpdateThreshold() const { return m_UpdateThreshold; }
    const Vector3f& GetRegisteredStart() const { return m_RegisteredStart; }
    const Vector3f& GetRegisteredEnd() const { return m_RegisteredEnd; }

private:
    static constexpr float kInf = __builtin_huge_valf();
    static inline const Vector3f kUnregistered = Vector3f(kInf, kInf, kInf);

    void SetEnd(PPtr<Transform>& field, Transform* transform);
    bool IsLive() const;

    uint64_t m_LinkRef = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_RegisteredEnd = kUnregistered;
    Vector3f m_RegisteredStart = kUnregistered;
    float m_UpdateThreshold = 0.5f;
    float m_CostOverride = -1.0f;
    uint32_t m_AreaIndex = 0;
    int32_t m_AgentTypeID = 0;
    int32_t m_ManagerIndex = -1;
    bool m_AutoUpdatePositions = false;
    bool m_NeedsUpdate = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};
