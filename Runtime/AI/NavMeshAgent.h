#pragma once

// NavMeshAgent (persistent id 195): the Behaviour that makes its game object
// a member of the crowd. It keeps the agent's settings and, while active and
// placed on the navigation mesh, the handle of its crowd agent; its settings
// become the crowd's parameter record whenever they change, and once a frame
// the navigation manager copies the simulated position and heading back
// into the Transform (SyncTransform, in jobs).
//
// Serialized after the Behaviour fields: m_AgentTypeID, m_Radius, m_Speed,
// m_Acceleration, avoidancePriority, m_AngularSpeed, m_StoppingDistance,
// m_AutoTraverseOffMeshLink, m_AutoBraking, m_AutoRepath (aligned),
// m_Height, m_BaseOffset, m_WalkableMask, m_ObstacleAvoidanceType (an
// enumeration; the converting reader takes any stored integer kind). The
// consistency clamps run on load before a value reaches the crowd and write
// back into the fields: a NaN speed becomes 0 and an avoidance type outside
// 0..4 is clamped with one warning naming the agent.
//
// The script-facing operations (NavMeshAgentOperations.cpp) work on the
// crowd agent. A guarded operation on an agent that is not placed (no crowd
// handle) logs the error "\"Name\" can only be called on an active agent
// that has been placed on a NavMesh." with its own name, and every one
// answers its neutral value there; none raises. Points go between the
// crowd's foot point and the world point: foot + up * (lossy scale y *
// m_BaseOffset), up the crowd agent's surface up.
//
// Threading: main thread, except SyncTransform, which the manager runs in
// jobs over agents whose Transforms share no hierarchy with another job's.
// Ownership: the crowd owns the agent record; the component holds only its
// handle.

#include <cstdint>

#include "Runtime/AI/Crowd/CrowdTypes.h"
#include "Runtime/ObjectModel/Behaviour.h"

class Transform;
struct NavMeshPath;
struct NavMeshQueryHit;

// An off-mesh link as scripts see it (40 bytes): valid and activated as
// 0 or 1, the owner's instance id, the link type, the two end points. All
// zeros when empty.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t instanceID;
    int32_t linkType;
    Vector3f startPos;
    Vector3f endPos;
};
static_assert(sizeof(OffMeshLinkData) == 40, "an off-mesh link record is 40 bytes");

class NavMeshAgent : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    NavMeshAgent(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(NavMeshAgent, Behaviour)

    static void InitializeClass();
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromContext() override;
    uint32_t GetMessageInterestMask() const override { return 0; }
    void RegisterActive() override;
    void UnregisterActive() override;

    void CreateCrowdAgent();
    void RemoveCrowdAgent();
    void EnsureCrowdAgent();
    void UpdateCrowdParameters();
    orvex::CrowdAgentParams MakeCrowdParameters() const;
    bool Warp(const Vector3f& position);
    // Bit 0 position written, bit 1 rotation written; 0 when not placed.
    uint32_t SyncTransform(float deltaTime, Transform*& transform);
    void UpdateRotation(float deltaTime, Transform& transform);
    void OnTransformChanged(int32_t mask);
    void SetBaseOffset(float offset);
    void FitToRenderers();

    // Script-facing operations.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetNextPosition() const;
    void SetNextPosition(const Vector3f& position);
    void Move(const Vector3f& offset);
    Vector3f GetSteeringTarget() const;
    float GetRemainingDistance() const;
    void ResetPath();
    bool IsPathPending() const;
    bool HasPath() const;
    int32_t GetPathStatus() const;
    bool IsPathStale() const;
    Vector3f GetPathEndPosition() const;
    void Stop();
    void Resume();
    bool IsStopped() const;
    bool IsOnOffMeshLink() const;
    void CompleteOffMeshLink();
    // Areas 32 and above: "Area index out of bounds" on a placed agent.
    void SetAreaCost(uint32_t area, float cost);
    float GetAreaCost(uint32_t area) const;
    bool FindClosestEdge(NavMeshQueryHit& hit) const;
    bool Raycast(const Vector3f& target, NavMeshQueryHit& hit) const;
    // 0 for a target that is not finite, quietly.
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const;
    bool SetPath(const NavMeshPath& path);
    void CopyPathTo(NavMeshPath& path) const;
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshQueryHit& hit) const;
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    // Deactivating remembers the link and its owner, so that activating
    // again reaches that link even after the agent moved on.
    void ActivateCurrentOffMeshLink(bool activated);
    Object* GetCurrentLinkOwner() const;
    bool IsOnNavMesh() const { return m_AgentHandle != 0; }
    // For the navigation manager: the link the agent crosses (0 when not
    // placed), written back after the link's component registered again.
    uint64_t GetCurrentLinkReference() const;
    void SetCurrentLinkReference(uint64_t reference);
    uint32_t GetCurrentAreaMask() const;

    orvex::CrowdHandle GetCrowdHandle() const { return m_AgentHandle; }
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    Transform* GetTransformPtr() const;

    // Plain settings: each stores, then the crowd parameters follow.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value)
    {
        m_Radius = value;
        UpdateCrowdParameters();
    }
    float GetHeight() const { return m_Height; }
    void SetHeight(float value)
    {
        m_Height = value;
        UpdateCrowdParameters();
    }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value)
    {
        m_Speed = value;
        UpdateCrowdParameters();
    }
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value)
    {
        m_Acceleration = value;
        UpdateCrowdParameters();
    }
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value)
    {
        m_AngularSpeed = value;
        UpdateCrowdParameters();
    }
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value)
    {
        m_StoppingDistance = value;
        UpdateCrowdParameters();
    }
    int32_t GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int32_t value)
    {
        m_AvoidancePriority = value;
        UpdateCrowdParameters();
    }
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t value)
    {
        m_ObstacleAvoidanceType = value;
        UpdateCrowdParameters();
    }
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t value)
    {
        m_WalkableMask = value;
        UpdateCrowdParameters();
    }
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value)
    {
        m_AutoTraverseOffMeshLink = value;
        UpdateCrowdParameters();
    }
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value)
    {
        m_AutoBraking = value;
        UpdateCrowdParameters();
    }
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value)
    {
        m_AutoRepath = value;
        UpdateCrowdParameters();
    }
    float GetBaseOffset() const { return m_BaseOffset; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeIDForTest(int32_t id) { m_AgentTypeID = id; }
    uint8_t GetUpdateFlags() const { return m_UpdateFlags; }
    void SetUpdateFlags(uint8_t flags) { m_UpdateFlags = flags; }

    enum : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
        kUpdateUpAxis = 4,
    };

private:
    // True when placed, else the guard message of `operation`.
    bool CheckPlaced(const char* operation) const;
    Vector3f WorldPoint(const Vector3f& foot) const;
    // The crowd moves the foot toward the target; the Transform follows
    // with updatePosition.
    void MoveFootTo(const Vector3f& target);

    int32_t m_AgentTypeID = 0;
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    float m_BaseOffset = 0.0f;
    float m_Speed = 3.5f;
    float m_AngularSpeed = 120.0f;
    float m_Acceleration = 8.0f;
    float m_StoppingDistance = 0.0f;
    orvex::CrowdHandle m_AgentHandle = 0;
    int32_t m_CachedLinkOwner = 0;
    uint64_t m_CachedLinkRef = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType = 4;
    uint32_t m_WalkableMask = 0xFFFFFFFFu;
    int32_t m_AvoidancePriority = 50;
    bool m_AutoTraverseOffMeshLink = true;
    bool m_AutoBraking = true;
    bool m_AutoRepath = true;
    uint8_t m_UpdateFlags = 7;
};
