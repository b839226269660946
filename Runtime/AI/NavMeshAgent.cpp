/*
 * Ties a game object's Transform to a simulated agent in the crowd. Settings are clamped, scaled
 * by the Transform and pushed to the crowd; activation adds the crowd agent at the foot point, and
 * deactivation removes it. Simulated position and heading flow back through SyncTransform, while
 * outside moves of the Transform reach the crowd through OnTransformChanged. The two directions do
 * not feed each other because the sync writes without notification. The crowd handle is the shared
 * state: 0 means not placed, and the code that talks to the crowd has to cope with that.
 */
#include "Runtime/AI/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/Renderer.h"

using namespace orvex;

namespace
{
// The floor applies twice: to the stored sizes in CheckConsistency and again to the scaled sizes
// in MakeCrowdParameters.
const float kMinimumSize = 1e-5f;
// Speeds get squared; 1e15 squared is 1e30, which still fits in a float.
const float kMaximumSpeed = 1e15f;

// The cast is unchecked and relies on the callback being registered for NavMeshAgent's type only.
// The message data carries the change mask.
void HandleAgentTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(int32_t(data.data));
}

// Keeps the value when it is greater than 0 (NaN fails), else 0.
float Positive(float value)
{
    return value > 0.0f ? value : 0.0f;
}
float AtLeastMinimum(float value)
{
    return value > kMinimumSize ? value : kMinimumSize;
}

// Null when there is no manager or it has no crowd, so callers test the result before use.
CrowdManager* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowdManager() : nullptr;
}
} // namespace

ORVEX_IMPLEMENT_UNLISTED_CLASS(NavMeshAgent, 195, .initCallback = NavMeshAgent::InitializeClass,
                      .postInitCallback = NavMeshAgent::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    // The order and names of these calls define the stored layout, including the one name without
    // the m_ prefix; changing either breaks the reading of existing data. Runtime state such as
    // the crowd handle, the cached link and the update flags is not stored.
    Super::Transfer(transfer);
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Pads after the three bools so that m_Height starts aligned.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    // An enumeration: the converting reader takes whatever integer kind was
    // stored.
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

void NavMeshAgent::InitializeClass()
{
    GetClassOrderTable().Set(NavMeshAgent::GetTypeStatic(), 15, -100);
}

// The handler joins once the messages are numbered.
void NavMeshAgent::PostInitializeClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(NavMeshAgent::GetTypeStatic(), kOnTransformChanged,
                                                    HandleAgentTransformChanged, &MessageParameterTypes::Int);
}

Transform* NavMeshAgent::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

void NavMeshAgent::AwakeAfterLoad(int32_t awakeMode)
{
    // The stored values are clamped before the registration below can place
    // the agent with them.
    CheckConsistency();
    Super::AwakeAfterLoad(awakeMode);
    // Matters when values are loaded into an agent that is already placed: its crowd record takes
    // them over. Without a handle this only repeats the clamps.
    UpdateCrowdParameters();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    // NaN needs its own test, since both range comparisons are false for it. Positive infinity
    // falls to the upper limit.
    if (std::isnan(m_Speed) || m_Speed < 0.0f)
        m_Speed = 0.0f;
    else if (m_Speed > kMaximumSpeed)
        m_Speed = kMaximumSpeed;
    // These three turn negatives and NaN into 0 but let positive infinity through.
    m_StoppingDistance = Positive(m_StoppingDistance);
    m_Acceleration = Positive(m_Acceleration);
    m_AngularSpeed = Positive(m_AngularSpeed);
    // Infinite sizes would make every neighbour query cover the world.
    m_Height = std::isfinite(m_Height) ? AtLeastMinimum(m_Height) : kMinimumSize;
    m_Radius = std::isfinite(m_Radius) ? AtLeastMinimum(m_Radius) : kMinimumSize;
    if (!std::isfinite(m_BaseOffset))
        m_BaseOffset = 0.0f;
    if (m_ObstacleAvoidanceType < 0 || m_ObstacleAvoidanceType >= CrowdManager::kParamSetCount)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "NavMeshAgent '%s': obstacle avoidance type %d is outside 0..4 and was clamped", GetName(),
                     int(m_ObstacleAvoidanceType));
        // The clamped value is written back, so the warning does not repeat on the next check.
        m_ObstacleAvoidanceType = std::clamp(m_ObstacleAvoidanceType, 0, CrowdManager::kParamSetCount - 1);
    }
}

// The values repeat the member initializers in the class, and the two lists must be kept in step.
// The crowd handle and the manager index are not reset here, since they describe a live
// registration and not a setting.
void NavMeshAgent::Reset()
{
    Super::Reset();
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_CachedLinkOwner = 0;
    m_CachedLinkRef = 0;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = m_AutoBraking = m_AutoRepath = true;
    m_UpdateFlags = 7;
}

void NavMeshAgent::ResetFromContext()
{
    FitToRenderers();
}

// Builds the crowd's record from the settings and the current scale without changing the
// component. The angular speed is absent because turning is done here, in UpdateRotation.
CrowdAgentParams NavMeshAgent::MakeCrowdParameters() const
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (Transform* transform = GetTransformPtr())
        scale = transform->GetLossyScale();
    CrowdAgentParams params;
    // One radius has to cover both horizontal axes, so the larger scale counts, and the absolute
    // value handles mirrored objects. A radius of 0.5 under scale (2, 1, -3) becomes 1.5.
    const float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float height = m_Height * std::fabs(scale.y);
    // The stored radius is already above the floor, but a scale of zero would bring the product
    // back to 0.
    params.radius = radius > kMinimumSize ? radius : kMinimumSize;
    params.height = height > kMinimumSize ? height : kMinimumSize;
    params.acceleration = m_Acceleration;
    params.speed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The scale is turned round for the crowd: 0 becomes 99, 50 becomes 49 and 99 becomes 0.
    params.priority = uint8_t(99 - std::clamp(m_AvoidancePriority, 0, 99));
    // Avoidance type 0 is passed on as a cleared avoidance flag as well as a type.
    params.updateFlags =
        uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdUpdateObstacleAvoidance : 0) |
                (m_AutoTraverseOffMeshLink ? kCrowdUpdateAutoTraverseOffMeshLinks : 0) |
                (m_AutoBraking ? kCrowdUpdateAutoBraking : 0) | (m_AutoRepath ? kCrowdUpdateAutoRepath : 0));
    params.obstacleAvoidanceType = uint8_t(std::clamp(m_ObstacleAvoidanceType, 0, CrowdManager::kParamSetCount - 1));
    return params;
}

void NavMeshAgent::UpdateCrowdParameters()
{
    // The clamps run even when no crowd agent exists, so a setter called on an unplaced agent
    // still leaves valid fields behind.
    CheckConsistency();
    CrowdManager* crowd = Crowd();
    if (m_AgentHandle == 0 || crowd == nullptr)
        return;
    crowd->SetAgentParameters(m_AgentHandle, MakeCrowdParameters());
    crowd->SetAgentFilter(m_AgentHandle, m_WalkableMask, m_AgentTypeID);
}

void NavMeshAgent::RegisterActive()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    CreateCrowdAgent();
}

void NavMeshAgent::UnregisterActive()
{
    // The crowd agent goes first, the reverse of the order in RegisterActive.
    RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

// Adds the crowd agent and stores its handle. It expects that no handle is held, because the old
// one would be overwritten and its agent could no longer be removed; EnsureCrowdAgent and Warp see
// to that. On failure the handle stays 0.
void NavMeshAgent::CreateCrowdAgent()
{
    if (!IsPlayModeActive() || !IsAddedToManager())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = Crowd();
    Transform* transform = GetTransformPtr();
    if (manager == nullptr || manager->GetNavMesh() == nullptr || crowd == nullptr || transform == nullptr)
    {
        ORVEX_WARNING("Failed to create agent because there is no valid NavMesh");
        return;
    }
    // The crowd tracks the foot, which lies m_BaseOffset below the pivot in local space;
    // TransformPoint applies the scale and rotation to that offset.
    const Vector3f foot = transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    m_AgentHandle = crowd->AddAgent(foot, m_WalkableMask, m_AgentTypeID, MakeCrowdParameters());
    if (m_AgentHandle == 0)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Failed to create agent because it is not close enough to the NavMesh");
        return;
    }
    // A new crowd agent starts from the project's area costs, or 1 for every area when there are
    // no settings. This also happens after each Warp.
    float costs[CrowdManager::kAreaCount];
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    for (int i = 0; i < CrowdManager::kAreaCount; ++i)
        costs[i] = settings != nullptr ? settings->GetAreaCost(uint32_t(i)) : 1.0f;
    crowd->SetAgentAreaCosts(m_AgentHandle, costs, CrowdManager::kAreaCount);
}

void NavMeshAgent::RemoveCrowdAgent()
{
    if (m_AgentHandle == 0)
        return;
    if (CrowdManager* crowd = Crowd())
        crowd->RemoveAgent(m_AgentHandle);
    // Cleared even when the crowd is already gone, so that a stale handle cannot be used later.
    m_AgentHandle = 0;
}

void NavMeshAgent::EnsureCrowdAgent()
{
    if (m_AgentHandle == 0)
        CreateCrowdAgent();
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // Removing the agent before moving the Transform makes OnTransformChanged return early, so the
    // old agent is not dragged along. The new one is then placed from the new position. A false
    // result still leaves the Transform moved.
    RemoveCrowdAgent();
    if (Transform* transform = GetTransformPtr())
        transform->SetPosition(position);
    CreateCrowdAgent();
    return m_AgentHandle != 0;
}

uint32_t NavMeshAgent::SyncTransform(float deltaTime, Transform*& outTransform)
{
    // Set before the early return, so the caller gets the Transform even when the result is 0.
    outTransform = GetTransformPtr();
    CrowdManager* crowd = Crowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr || outTransform == nullptr)
        return 0;
    Transform& transform = *outTransform;
    uint32_t changed = 0;
    const Vector3f up = crowd->GetAgentSurfaceUp(m_AgentHandle);
    if (m_UpdateFlags & kUpdatePosition)
    {
        const float offset = transform.GetLossyScale().y * m_BaseOffset;
        // Written without notification, otherwise the change would return through
        // OnTransformChanged as an outside move; the returned bits tell the caller what was
        // written. With a lossy scale of 2 and a base offset of 0.5 the pivot ends up 1 unit above
        // the foot.
        transform.SetPositionWithoutNotification(agent->npos + up * offset);
        changed |= 1;
    }
    if (m_UpdateFlags & kUpdateUpAxis)
    {
        const Vector3f current = transform.TransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        // The turn takes the current up axis to the surface's up and is applied from the left, in
        // world space. It has to precede UpdateRotation, which yaws about the local y axis and so
        // relies on that axis being upright on the surface.
        const Quaternionf turn = FromToQuaternionSafe(current, up);
        transform.SetRotationWithoutNotification(Normalize(turn * transform.GetRotation()));
        changed |= 2;
    }
    if (m_UpdateFlags & kUpdateRotation)
    {
        UpdateRotation(deltaTime, transform);
        changed |= 2;
    }
    return changed;
}

void NavMeshAgent::UpdateRotation(float deltaTime, Transform& transform)
{
    CrowdManager* crowd = Crowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
        return;
    const Vector3f v = transform.InverseTransformDirection(agent->vel);
    const float d = v.x * v.x + v.z * v.z;
    // Below a horizontal speed of about 0.03 the direction is mostly noise, so the heading is
    // kept. The negated test also stops on NaN.
    if (!(d > 0.001f))
        return;
    // In local space forward is +z, so this angle is the heading error itself: 0 when moving
    // straight ahead, positive towards +x.
    const float error = std::atan2(v.x, v.z);
    const float maxRate = m_AngularSpeed / 360.0f * 6.2831855f;
    // The turn rate grows with speed and error up to the angular speed, given in degrees: 120
    // becomes about 2.09 radians per second. At speed 3 with an error of 0.5 the rate is 4 * 0.5 =
    // 2, and a step of 0.02 seconds turns 0.04 radians.
    const float rate = std::min(maxRate, (std::sqrt(d) + 1.0f) * std::fabs(error));
    // Limiting the step to the error keeps a long frame from turning past the target heading.
    const float step = std::copysign(std::min(std::fabs(error), rate * deltaTime), error);
    const Quaternionf yaw(0.0f, std::sin(step * 0.5f), 0.0f, std::cos(step * 0.5f));
    transform.SetRotationWithoutNotification(Normalize(transform.GetRotation() * yaw));
}

void NavMeshAgent::OnTransformChanged(int32_t mask)
{
    if (m_AgentHandle == 0)
        return;
    // With position updates switched off the Transform and the simulated agent move independently,
    // so an outside move is not passed on.
    if ((mask & 1) && (m_UpdateFlags & kUpdatePosition))
    {
        CrowdManager* crowd = Crowd();
        Transform* transform = GetTransformPtr();
        if (crowd != nullptr && transform != nullptr)
            crowd->SetAgentPosition(m_AgentHandle, transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)));
    }
    // The crowd's radius and height contain the Transform's scale and are computed afresh here.
    if (mask & 8)
        UpdateCrowdParameters();
}

void NavMeshAgent::SetBaseOffset(float offset)
{
    m_BaseOffset = offset;
    CrowdManager* crowd = Crowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    Transform* transform = GetTransformPtr();
    // The foot stays where the simulation has it and the Transform shifts instead, so a new offset
    // shows at once without moving the crowd agent.
    if (agent != nullptr && transform != nullptr && (m_UpdateFlags & kUpdatePosition))
        transform->MoveToAlignLocalPoint(agent->npos, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Measures the renderers in local space, sets the base offset from them and picks the agent type
// whose build settings fit best. Without renderers the default sizes are used.
void NavMeshAgent::FitToRenderers()
{
    float radius = 0.5f, height = 2.0f, baseOffset = 0.0f;
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateRendererLocalBounds(*GetGameObjectPtr(), bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        radius = std::max(c.x + e.x, c.z + e.z);
        height = 2.0f * (c.y + e.y);
        baseOffset = c.y + e.y;
    }
    SetBaseOffset(baseOffset);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (Transform* transform = GetTransformPtr())
        scale = transform->GetLossyScale();
    // The build settings are compared in world units, so the measured sizes are scaled first, by
    // the same rule as in MakeCrowdParameters. The base offset above stays in local units.
    radius *= std::max(std::fabs(scale.x), std::fabs(scale.z));
    height *= std::fabs(scale.y);
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    const int count = settings != nullptr ? settings->GetSettingsCount() : 0;
    int32_t best = 0;
    float bestScore = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const NavMeshBuildSettings* entry = settings->GetSettingsByIndex(i);
        if (entry == nullptr)
            continue;
        const float dr = entry->agentRadius - radius;
        // The radius difference is squared while the height difference is not. For a radius of 0.6
        // and height of 1.8, settings of 0.5 and 2.0 score 0.01 + 0.2 = 0.21 and lose to 1.0 and
        // 1.8 with 0.16.
        const float score = dr * dr + std::fabs(entry->agentHeight - height);
        if (i == 0 || score < bestScore)
        {
            bestScore = score;
            best = entry->agentTypeID;
        }
    }
    m_AgentTypeID = best;
}
