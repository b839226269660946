// The internal calls of the navigation components (classes of
// OrvexEngine.AI): NavMeshAgent (its settings, path and link operations),
// NavMeshObstacle (its shape and carving settings) and OffMeshLink with
// OffMeshLinkData's look-up of its link. Each call checks its instance first
// (a null or destroyed component raises NullReferenceException without a
// message, before any native work), converts its arguments (vectors by
// address, bools as bytes, a script's NavMeshPath to its native path, null
// raising "(null)") and runs one operation of the component; what an agent
// that is not placed answers is the operation's own (NavMeshAgent.h). Main
// thread.

#include "Bindings/NavMeshBindings.h"

#include <cstdint>

#include <iterator>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The native path of a script's path argument; null (with the exception
// raised) for a null path or one whose native path is gone.
NavMeshPath* PathArgument(MonoObject* path)
{
    if (Scripting::RaiseIfNull(path))
        return nullptr;
    return Bindings::GetOwnedRef<NavMeshPath>(path);
}

MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A plain field getter and its store-and-update setter.
template<class T, T (NavMeshAgent::*Get)() const>
T AgentGet(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? (agent->*Get)() : T();
}
template<class T, void (NavMeshAgent::*Set)(T)>
void AgentSet(MonoObject* self, T value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        (agent->*Set)(value);
}
template<bool (NavMeshAgent::*Get)() const>
uint8_t AgentGetBool(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && (agent->*Get)() ? 1 : 0;
}
template<void (NavMeshAgent::*Set)(bool)>
void AgentSetBool(MonoObject* self, uint8_t value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        (agent->*Set)(value != 0);
}
template<Vector3f (NavMeshAgent::*Get)() const>
void AgentGetVector(MonoObject* self, Vector3f* value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        WriteStruct((agent->*Get)(), value);
}
template<void (NavMeshAgent::*Run)()>
void AgentRun(MonoObject* self)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        (agent->*Run)();
}
// The update switches: one bit each of the update flags.
template<uint8_t Bit>
uint8_t AgentGetFlag(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && (agent->GetUpdateFlags() & Bit) != 0 ? 1 : 0;
}
template<uint8_t Bit>
void AgentSetFlag(MonoObject* self, uint8_t value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetUpdateFlags(value != 0 ? uint8_t(agent->GetUpdateFlags() | Bit)
                                         : uint8_t(agent->GetUpdateFlags() & ~Bit));
}

void Agent_set_destination(MonoObject* self, const Vector3f* value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetDestination(ReadStruct(value));
}
uint8_t Agent_SetDestination(MonoObject* self, const Vector3f* target)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && agent->SetDestination(ReadStruct(target)) ? 1 : 0;
}
void Agent_set_velocity(MonoObject* self, const Vector3f* value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetVelocity(ReadStruct(value));
}
void Agent_set_nextPosition(MonoObject* self, const Vector3f* value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetNextPosition(ReadStruct(value));
}
void Agent_set_isStopped(MonoObject* self, uint8_t stopped)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return;
    if (stopped != 0)
        agent->Stop();
    else
        agent->Resume();
}
uint32_t Agent_get_walkableMask(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? agent->GetWalkableMask() : 0u;
}
void Agent_set_walkableMask(MonoObject* self, uint32_t mask)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetWalkableMask(mask);
}
void Agent_ActivateCurrentOffMeshLink(MonoObject* self, uint8_t activated)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->ActivateCurrentOffMeshLink(activated != 0);
}
void Agent_GetCurrentOffMeshLinkData(MonoObject* self, OffMeshLinkData* data)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
    {
        OffMeshLinkData record;
        agent->GetCurrentOffMeshLinkData(record);
        WriteStruct(record, data);
    }
}
void Agent_GetNextOffMeshLinkData(MonoObject* self, OffMeshLinkData* data)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
    {
        OffMeshLinkData record;
        agent->GetNextOffMeshLinkData(record);
        WriteStruct(record, data);
    }
}
uint8_t Agent_Warp(MonoObject* self, const Vector3f* position)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && agent->Warp(ReadStruct(position)) ? 1 : 0;
}
void Agent_Move(MonoObject* self, const Vector3f* offset)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->Move(ReadStruct(offset));
}
uint8_t Agent_SetPath(MonoObject* self, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshPath* native = PathArgument(path);
    return native != nullptr && agent->SetPath(*native) ? 1 : 0;
}
void Agent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return;
    if (NavMeshPath* native = PathArgument(path))
        agent->CopyPathTo(*native);
}
uint8_t Agent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool found = agent->FindClosestEdge(result);
    WriteStruct(result, hit);
    return found ? 1 : 0;
}
uint8_t Agent_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool blocked = agent->Raycast(ReadStruct(target), result);
    WriteStruct(result, hit);
    return blocked ? 1 : 0;
}
uint8_t Agent_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshPath* native = PathArgument(path);
    return native != nullptr && agent->CalculatePolygonPath(ReadStruct(target), *native) > 0 ? 1 : 0;
}
uint8_t Agent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool found = agent->SamplePathPosition(uint32_t(areaMask), maxDistance, result);
    WriteStruct(result, hit);
    return found ? 1 : 0;
}
// A negative script index is a large unsigned one, out of bounds.
void Agent_SetAreaCost(MonoObject* self, int32_t area, float cost)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetAreaCost(uint32_t(area), cost);
}
float Agent_GetAreaCost(MonoObject* self, int32_t area)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? agent->GetAreaCost(uint32_t(area)) : 0.0f;
}
MonoObject* Agent_GetOwnerInternal(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? WrapperOf(agent->GetCurrentLinkOwner()) : nullptr;
}

// NavMeshObstacle.
template<class T, T (NavMeshObstacle::*Get)() const>
T ObstacleGet(MonoObject* self)
{
    NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self);
    return obstacle != nullptr ? (obstacle->*Get)() : T();
}
template<class T, void (NavMeshObstacle::*Set)(T)>
void ObstacleSet(MonoObject* self, T value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        (obstacle->*Set)(value);
}
template<bool (NavMeshObstacle::*Get)() const>
uint8_t ObstacleGetBool(MonoObject* self)
{
    NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self);
    return obstacle != nullptr && (obstacle->*Get)() ? 1 : 0;
}
template<void (NavMeshObstacle::*Set)(bool)>
void ObstacleSetBool(MonoObject* self, uint8_t value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        (obstacle->*Set)(value != 0);
}
template<const Vector3f& (NavMeshObstacle::*Get)() const>
void ObstacleGetVector(MonoObject* self, Vector3f* value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        WriteStruct((obstacle->*Get)(), value);
}
template<void (NavMeshObstacle::*Set)(const Vector3f&)>
void ObstacleSetVector(MonoObject* self, const Vector3f* value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        (obstacle->*Set)(ReadStruct(value));
}
void Obstacle_get_size(MonoObject* self, Vector3f* value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        WriteStruct(obstacle->GetExtents() * 2.0f, value);
}
void Obstacle_set_size(MonoObject* self, const Vector3f* value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        obstacle->SetExtents(ReadStruct(value) * 0.5f);
}
void Obstacle_FitExtents(MonoObject* self)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        obstacle->FitExtents();
}

// OffMeshLink.
template<class T, T (OffMeshLink::*Get)() const>
T LinkGet(MonoObject* self)
{
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr ? (link->*Get)() : T();
}
template<class T, void (OffMeshLink::*Set)(T)>
void LinkSet(MonoObject* self, T value)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        (link->*Set)(value);
}
template<bool (OffMeshLink::*Get)() const>
uint8_t LinkGetBool(MonoObject* self)
{
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr && (link->*Get)() ? 1 : 0;
}
template<void (OffMeshLink::*Set)(bool)>
void LinkSetBool(MonoObject* self, uint8_t value)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        (link->*Set)(value != 0);
}
template<Transform* (OffMeshLink::*Get)() const>
MonoObject* LinkGetTransform(MonoObject* self)
{
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr ? WrapperOf((link->*Get)()) : nullptr;
}
template<void (OffMeshLink::*Set)(Transform*)>
void LinkSetTransform(MonoObject* self, MonoObject* transform)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        (link->*Set)(transform != nullptr ? static_cast<Transform*>(Bindings::GetNativePointer(transform)) : nullptr);
}
void Link_UpdatePositions(MonoObject* self)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        link->UpdatePositions();
}
int32_t Link_get_area(MonoObject* self)
{
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr ? int32_t(link->GetAreaIndex()) : 0;
}
void Link_set_area(MonoObject* self, int32_t area)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        link->SetAreaIndex(uint32_t(area));
}
MonoObject* LinkData_GetOffMeshLinkInternal(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(OffMeshLink::GetTypeStatic()) ? WrapperOf(object) : nullptr;
}
} // namespace

void RegisterNavMeshAgentInternalCalls()
{
    static const BindingEntry agent[] = {
        {"INTERNAL_get_destination", BindingFunction(&AgentGetVector<&NavMeshAgent::GetDestination>)},
        {"INTERNAL_set_destination", BindingFunction(&Agent_set_destination)},
        {"get_stoppingDistance", BindingFunction(&AgentGet<float, &NavMeshAgent::GetStoppingDistance>)},
        {"set_stoppingDistance", BindingFunction(&AgentSet<float, &NavMeshAgent::SetStoppingDistance>)},
        {"INTERNAL_get_velocity", BindingFunction(&AgentGetVector<&NavMeshAgent::GetVelocity>)},
        {"INTERNAL_set_velocity", BindingFunction(&Agent_set_velocity)},
        {"INTERNAL_get_nextPosition", BindingFunction(&AgentGetVector<&NavMeshAgent::GetNextPosition>)},
        {"INTERNAL_set_nextPosition", BindingFunction(&Agent_set_nextPosition)},
        {"INTERNAL_get_steeringTarget", BindingFunction(&AgentGetVector<&NavMeshAgent::GetSteeringTarget>)},
        {"INTERNAL_get_desiredVelocity", BindingFunction(&AgentGetVector<&NavMeshAgent::GetDesiredVelocity>)},
        {"get_remainingDistance", BindingFunction(&AgentGet<float, &NavMeshAgent::GetRemainingDistance>)},
        {"get_baseOffset", BindingFunction(&AgentGet<float, &NavMeshAgent::GetBaseOffset>)},
        {"set_baseOffset", BindingFunction(&AgentSet<float, &NavMeshAgent::SetBaseOffset>)},
        {"get_isOnOffMeshLink", BindingFunction(&AgentGetBool<&NavMeshAgent::IsOnOffMeshLink>)},
        {"get_autoTraverseOffMeshLink", BindingFunction(&AgentGetBool<&NavMeshAgent::GetAutoTraverseOffMeshLink>)},
        {"set_autoTraverseOffMeshLink", BindingFunction(&AgentSetBool<&NavMeshAgent::SetAutoTraverseOffMeshLink>)},
        {"get_autoBraking", BindingFunction(&AgentGetBool<&NavMeshAgent::GetAutoBraking>)},
        {"set_autoBraking", BindingFunction(&AgentSetBool<&NavMeshAgent::SetAutoBraking>)},
        {"get_autoRepath", BindingFunction(&AgentGetBool<&NavMeshAgent::GetAutoRepath>)},
        {"set_autoRepath", BindingFunction(&AgentSetBool<&NavMeshAgent::SetAutoRepath>)},
        {"get_hasPath", BindingFunction(&AgentGetBool<&NavMeshAgent::HasPath>)},
        {"get_pathPending", BindingFunction(&AgentGetBool<&NavMeshAgent::IsPathPending>)},
        {"get_isPathStale", BindingFunction(&AgentGetBool<&NavMeshAgent::IsPathStale>)},
        {"get_pathStatus", BindingFunction(&AgentGet<int32_t, &NavMeshAgent::GetPathStatus>)},
        {"INTERNAL_get_pathEndPosition", BindingFunction(&AgentGetVector<&NavMeshAgent::GetPathEndPosition>)},
        {"get_isStopped", BindingFunction(&AgentGetBool<&NavMeshAgent::IsStopped>)},
        {"set_isStopped", BindingFunction(&Agent_set_isStopped)},
        {"get_walkableMask", BindingFunction(&Agent_get_walkableMask)},
        {"get_areaMask", BindingFunction(&Agent_get_walkableMask)},
        {"set_walkableMask", BindingFunction(&Agent_set_walkableMask)},
        {"set_areaMask", BindingFunction(&Agent_set_walkableMask)},
        {"get_speed", BindingFunction(&AgentGet<float, &NavMeshAgent::GetSpeed>)},
        {"set_speed", BindingFunction(&AgentSet<float, &NavMeshAgent::SetSpeed>)},
        {"get_angularSpeed", BindingFunction(&AgentGet<float, &NavMeshAgent::GetAngularSpeed>)},
        {"set_angularSpeed", BindingFunction(&AgentSet<float, &NavMeshAgent::SetAngularSpeed>)},
        {"get_acceleration", BindingFunction(&AgentGet<float, &NavMeshAgent::GetAcceleration>)},
        {"set_acceleration", BindingFunction(&AgentSet<float, &NavMeshAgent::SetAcceleration>)},
        {"get_updatePosition", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdatePosition>)},
        {"set_updatePosition", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdatePosition>)},
        {"get_updateRotation", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdateRotation>)},
        {"set_updateRotation", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdateRotation>)},
        {"get_updateUpAxis", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdateUpAxis>)},
        {"set_updateUpAxis", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdateUpAxis>)},
        {"get_radius", BindingFunction(&AgentGet<float, &NavMeshAgent::GetRadius>)},
        {"set_radius", BindingFunction(&AgentSet<float, &NavMeshAgent::SetRadius>)},
        {"get_height", BindingFunction(&AgentGet<float, &NavMeshAgent::GetHeight>)},
        {"set_height", BindingFunction(&AgentSet<float, &NavMeshAgent::SetHeight>)},
        {"get_obstacleAvoidanceType", BindingFunction(&AgentGet<int32_t, &NavMeshAgent::GetObstacleAvoidanceType>)},
        {"set_obstacleAvoidanceType", BindingFunction(&AgentSet<int32_t, &NavMeshAgent::SetObstacleAvoidanceType>)},
        {"get_avoidancePriority", BindingFunction(&AgentGet<int32_t, &NavMeshAgent::GetAvoidancePriority>)},
        {"set_avoidancePriority", BindingFunction(&AgentSet<int32_t, &NavMeshAgent::SetAvoidancePriority>)},
        {"get_isOnNavMesh", BindingFunction(&AgentGetBool<&NavMeshAgent::IsOnNavMesh>)},
        {"INTERNAL_CALL_SetDestination", BindingFunction(&Agent_SetDestination)},
        {"ActivateCurrentOffMeshLink", BindingFunction(&Agent_ActivateCurrentOffMeshLink)},
        {"GetCurrentOffMeshLinkDataInternal", BindingFunction(&Agent_GetCurrentOffMeshLinkData)},
        {"GetNextOffMeshLinkDataInternal", BindingFunction(&Agent_GetNextOffMeshLinkData)},
        {"CompleteOffMeshLink", BindingFunction(&AgentRun<&NavMeshAgent::CompleteOffMeshLink>)},
        {"INTERNAL_CALL_Warp", BindingFunction(&Agent_Warp)},
        {"INTERNAL_CALL_Move", BindingFunction(&Agent_Move)},
        {"StopInternal", BindingFunction(&AgentRun<&NavMeshAgent::Stop>)},
        {"Resume", BindingFunction(&AgentRun<&NavMeshAgent::Resume>)},
        {"ResetPath", BindingFunction(&AgentRun<&NavMeshAgent::ResetPath>)},
        {"SetPath", BindingFunction(&Agent_SetPath)},
        {"CopyPathTo", BindingFunction(&Agent_CopyPathTo)},
        {"FindClosestEdge", BindingFunction(&Agent_FindClosestEdge)},
        {"INTERNAL_CALL_Raycast", BindingFunction(&Agent_Raycast)},
        {"INTERNAL_CALL_CalculatePathInternal", BindingFunction(&Agent_CalculatePathInternal)},
        {"SamplePathPosition", BindingFunction(&Agent_SamplePathPosition)},
        {"SetAreaCost", BindingFunction(&Agent_SetAreaCost)},
        {"SetLayerCost", BindingFunction(&Agent_SetAreaCost)},
        {"GetAreaCost", BindingFunction(&Agent_GetAreaCost)},
        {"GetLayerCost", BindingFunction(&Agent_GetAreaCost)},
        {"GetOwnerInternal", BindingFunction(&Agent_GetOwnerInternal)},
    };
    static_assert(std::size(agent) == 73, "the agent's table has 73 calls");
    RegisterBindings("OrvexEngine.AI.NavMeshAgent", agent);
}

void RegisterNavMeshObstacleInternalCalls()
{
    static const BindingEntry obstacle[] = {
        {"get_height", BindingFunction(&ObstacleGet<float, &NavMeshObstacle::GetHeight>)},
        {"set_height", BindingFunction(&ObstacleSet<float, &NavMeshObstacle::SetHeight>)},
        {"get_radius", BindingFunction(&ObstacleGet<float, &NavMeshObstacle::GetRadius>)},
        {"set_radius", BindingFunction(&ObstacleSet<float, &NavMeshObstacle::SetRadius>)},
        {"INTERNAL_get_velocity", BindingFunction(&ObstacleGetVector<&NavMeshObstacle::GetVelocity>)},
        {"INTERNAL_set_velocity", BindingFunction(&ObstacleSetVector<&NavMeshObstacle::SetVelocity>)},
        {"get_carving", BindingFunction(&ObstacleGetBool<&NavMeshObstacle::GetCarving>)},
        {"set_carving", BindingFunction(&ObstacleSetBool<&NavMeshObstacle::SetCarving>)},
        {"get_carveOnlyStationary", BindingFunction(&ObstacleGetBool<&NavMeshObstacle::GetCarveOnlyStationary>)},
        {"set_carveOnlyStationary", BindingFunction(&ObstacleSetBool<&NavMeshObstacle::SetCarveOnlyStationary>)},
        {"get_carvingMoveThreshold", BindingFunction(&ObstacleGet<float, &NavMeshObstacle::GetMoveThreshold>)},
        {"set_carvingMoveThreshold", BindingFunction(&ObstacleSet<float, &NavMeshObstacle::SetMoveThreshold>)},
        {"get_carvingTimeToStationary", BindingFunction(&ObstacleGet<float, &NavMeshObstacle::GetTimeToStationary>)},
        {"set_carvingTimeToStationary", BindingFunction(&ObstacleSet<float, &NavMeshObstacle::SetTimeToStationary>)},
        {"get_shape", BindingFunction(&ObstacleGet<int32_t, &NavMeshObstacle::GetShape>)},
        {"set_shape", BindingFunction(&ObstacleSet<int32_t, &NavMeshObstacle::SetShape>)},
        {"INTERNAL_get_center", BindingFunction(&ObstacleGetVector<&NavMeshObstacle::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&ObstacleSetVector<&NavMeshObstacle::SetCenter>)},
        {"INTERNAL_get_size", BindingFunction(&Obstacle_get_size)},
        {"INTERNAL_set_size", BindingFunction(&Obstacle_set_size)},
        {"FitExtents", BindingFunction(&Obstacle_FitExtents)},
    };
    static_assert(std::size(obstacle) == 21, "the obstacle's table has 21 calls");
    RegisterBindings("OrvexEngine.AI.NavMeshObstacle", obstacle);
}

void RegisterOffMeshLinkInternalCalls()
{
    static const BindingEntry data[] = {
        {"GetOffMeshLinkInternal", BindingFunction(&LinkData_GetOffMeshLinkInternal)},
    };
    RegisterBindings("OrvexEngine.AI.OffMeshLinkData", data);
    static const BindingEntry link[] = {
        {"get_activated", BindingFunction(&LinkGetBool<&OffMeshLink::GetActivated>)},
        {"set_activated", BindingFunction(&LinkSetBool<&OffMeshLink::SetActivated>)},
        {"get_occupied", BindingFunction(&LinkGetBool<&OffMeshLink::IsOccupied>)},
        {"get_costOverride", BindingFunction(&LinkGet<float, &OffMeshLink::GetCostOverride>)},
        {"set_costOverride", BindingFunction(&LinkSet<float, &OffMeshLink::SetCostOverride>)},
        {"get_biDirectional", BindingFunction(&LinkGetBool<&OffMeshLink::GetBiDirectional>)},
        {"set_biDirectional", BindingFunction(&LinkSetBool<&OffMeshLink::SetBiDirectional>)},
        {"UpdatePositions", BindingFunction(&Link_UpdatePositions)},
        {"get_navMeshLayer", BindingFunction(&Link_get_area)},
        {"get_area", BindingFunction(&Link_get_area)},
        {"set_navMeshLayer", BindingFunction(&Link_set_area)},
        {"set_area", BindingFunction(&Link_set_area)},
        {"get_autoUpdatePositions", BindingFunction(&LinkGetBool<&OffMeshLink::GetAutoUpdatePositions>)},
        {"set_autoUpdatePositions", BindingFunction(&LinkSetBool<&OffMeshLink::SetAutoUpdatePositions>)},
        {"get_startTransform", BindingFunction(&LinkGetTransform<&OffMeshLink::GetStartTransform>)},
        {"set_startTransform", BindingFunction(&LinkSetTransform<&OffMeshLink::SetStartTransform>)},
        {"get_endTransform", BindingFunction(&LinkGetTransform<&OffMeshLink::GetEndTransform>)},
        {"set_endTransform", BindingFunction(&LinkSetTransform<&OffMeshLink::SetEndTransform>)},
    };
    static_assert(std::size(link) == 18, "the link's table has 18 calls");
    RegisterBindings("OrvexEngine.AI.OffMeshLink", link);
}
